// The application root: for now only what the start-up and the loop need (settings record, main
// flags, job thread, a calc task that quits on a close request and cycles the window mode, a
// draw task that clears the frame, and the screenshot writer).
#pragma once
#include <cstdint>

#include "core/kovtask.h"
#include "core/kovthread.h"
#include "game/config.h"

class MotherInf {
public:
    ConfigInf m_config;
    uint32_t m_mainFlags = 0x4240;
    int32_t m_asyncPresent = 0;
    int32_t m_windowRect[4] = {};
    ThreadInf m_jobThread;
    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;
    uint32_t m_clearColour = 0xFF000000u;

    int loadConfig(const char* dataFolder);
    int initialize();
    void shutdown();
    static int calc(void* self);
    static int drawBegin(void* self);
};

extern MotherInf g_mother;

// Installs the root into core's start-up and loop (g_gameHooks).
void installGameHooks();

// Writes the back buffer to path as a 640x480 24-bit BMP: 0, or 1 for a 16-bit back buffer.
int snapShotScreen(const char* path);
