// Boot loading: the first scene. This counterpart makes the render targets and hands over to the
// title on its first pass.
#pragma once
#include <cstdint>

#include "core/kovtask.h"

class LoadingInf {
public:
    funcChainInf* m_calcTask = nullptr;
    int32_t m_frames = 0;

    // The boot loader with its calc task (priority 3), or null when it cannot be made.
    static LoadingInf* create();
    ~LoadingInf();
    static int calc(void* self);

private:
    LoadingInf();
};

extern LoadingInf* g_loading;
