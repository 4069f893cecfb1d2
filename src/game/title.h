// The title screen. This counterpart shows a few turning sprites of the sample scene file and
// waits for a decide (start a game) or Esc (quit).
#pragma once
#include <cstdint>

#include "core/kovtask.h"

class TitleInf {
public:
    funcChainInf* m_calcTask = nullptr;
    int32_t m_mode = 0;    // 0 after boot, 1 back from a game, 2 back from a replay
    int32_t m_frames = 0;  // the game set-up deletes the title once this passes 59
    int32_t m_sprites[3] = {};

    static TitleInf* create(int mode);
    ~TitleInf();
    static int calc(void* self);

private:
    TitleInf();
};

extern TitleInf* g_title;
