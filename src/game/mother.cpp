#include "game/mother.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/hooks.h"
#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/main.h"

MotherInf g_mother;

int MotherInf::loadConfig(const char* dataFolder) { return m_config.load(dataFolder, &m_asyncPresent); }

int MotherInf::initialize() {
    m_calcTask = funcChainInf::create(calc);
    m_drawTask = funcChainInf::create(drawBegin);
    if (!m_calcTask || !m_drawTask) return 0;
    m_calcTask->setActive(true);
    m_calcTask->m_user = this;
    m_drawTask->setActive(true);
    m_drawTask->m_user = this;
    int r = g_funcCtrl->addCalc(m_calcTask, 1);
    g_funcCtrl->addDraw(m_drawTask, 1);
    return r;
}

void MotherInf::shutdown() { m_jobThread.stop(); }

int MotherInf::calc(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    // A close request counts once no job runs.
    if ((m->m_mainFlags & 0x180) == 0x80 && !m->m_jobThread.m_running) return kTaskQuit;
    pollInput(g_main.m_active);
    if (g_main.m_modeKeyCountdown > 0 && --g_main.m_modeKeyCountdown > 0) return kTaskNext;
    if (g_input[0].m_pressed & kBtnWindowMode) {
        g_main.m_windowFlags |= kWinFlagModeChange;
        g_main.setWindowMode((g_main.windowMode() + 1) & 3);
    }
    return kTaskNext;
}

int MotherInf::drawBegin(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    if (mvp::GfxDevice* d = g_main.m_device) {
        d->setViewport(mvp::Viewport());
        d->clear(mvp::kClearColor | mvp::kClearDepth, m->m_clearColour, 1.0f);
    }
    return kTaskNext;
}

namespace {
void put16(uint8_t* p, uint32_t v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}
}  // namespace

int snapShotScreen(const char* path) {
    mvp::GfxDevice* d = g_main.m_device;
    if (!d) return 1;
    if (d->is16bit()) {
        g_log.print("Couldn't use 16 bit.\r\n");
        return 0;
    }
    constexpr int w = 640, h = 480, pixelBytes = w * h * 3;
    std::vector<uint8_t> src(static_cast<size_t>(w) * h * 4);
    if (d->readBackBuffer(src.data(), w * 4) != 0) return 1;
    std::vector<uint8_t> file(54 + pixelBytes, 0);
    uint8_t* f = file.data();
    f[0] = 'B';
    f[1] = 'M';
    put32(f + 2, 54 + pixelBytes);
    put32(f + 10, 54);
    put32(f + 14, 40);
    put32(f + 18, w);
    put32(f + 22, h);
    put16(f + 26, 1);
    put16(f + 28, 24);
    uint8_t* out = f + 54;
    for (int y = h - 1; y >= 0; y--) {  // bottom-up
        const uint8_t* row = src.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; x++) {
            *out++ = row[4 * x + 0];
            *out++ = row[4 * x + 1];
            *out++ = row[4 * x + 2];
        }
    }
    writeFile(path, file.data(), static_cast<int>(file.size()));
    return 0;
}

void installGameHooks() {
    GameHooksInf& h = g_gameHooks;
    h.m_config = &g_mother.m_config;
    h.m_mainFlags = &g_mother.m_mainFlags;
    h.m_asyncPresent = &g_mother.m_asyncPresent;
    h.m_windowRect = g_mother.m_windowRect;
    h.m_loadConfig = [](const char* folder) { return g_mother.loadConfig(folder); };
    h.m_initialize = [] { return g_mother.initialize(); };
    h.m_shutdown = [] { g_mother.shutdown(); };
    h.m_stopJobThread = [] { g_mother.m_jobThread.stop(); };
    h.m_snapShotScreen = snapShotScreen;
}
