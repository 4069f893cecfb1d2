// Boot loading: the first scene. This counterpart loads the shared animation files on its loader
// thread, then makes the render targets and hands over to the title (also when a file is
// missing: the scenes then show nothing).
#pragma once
#include <atomic>
#include <cstdint>

#include "core/kovtask.h"
#include "core/kovthread.h"

class LoadingInf {
public:
    funcChainInf* m_calcTask = nullptr;
    int32_t m_frames = 0;
    std::atomic<int32_t> m_loaded{0};
    int32_t m_handedOver = 0;
    ThreadInf m_thread;  // the loader

    // The boot loader with its calc task (priority 3), or null when it cannot be made.
    static LoadingInf* create();
    ~LoadingInf();
    static int calc(void* self);

private:
    LoadingInf();
};

extern LoadingInf* g_loading;

// Animation slots of the shared files.
enum : int { kAnmSlotText = 0, kAnmSlotScene = 24 };
