// The sample stage (the first level's "world01.std" from its text source, with its animation
// file): the background's calc and draw per frame on the null and the OpenGL device, with the
// instances drawn and culled per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/main.h"
#include "core/sprtctrl.h"
#include "game/background.h"
#include "game/mother.h"
#include "memfiles.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "shared_locks.h"
#include "stdwriter.h"

namespace {

// Returns false as soon as a step fails. The text is found relative to the path of this source
// file, so the source tree must still be in place when the benchmark runs.
bool loadSample(SprtCtrlInf& ctrl) {
    std::string src = __FILE__;
    src = src.substr(0, src.rfind('/')) + "/../data/stage/world01.txt";
    std::ifstream in(src);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> stage;
    std::string error;
    if (stdFromText(text.str(), &stage, &error) != 0) return false;
    // Both files must be in g_files before the preload and the background's creation. Both reader
    // callbacks are installed because loadFile goes to disk while either one is null.
    g_files["world01.std"] = stage;
    g_files["stage01.anm"] = makeStageAnm();
    g_arcMemberSize = memSize;
    g_arcReadMember = memRead;
    SprtGroupInf* g = ctrl.preloadAnimFile("stage01.anm", kBgAnmSlotBase);
    if (!g) return false;
    g->m_cursor.store(1);
    // The loop relies on postloadAnim to bring the cursor down from 1 to 0; a failed call leaves
    // at once.
    while (g->m_cursor.load() > 0)
        if (!ctrl.postloadAnim(g)) return false;
    return true;
}

void runFrames(benchmark::State& state, mvp::GfxDevice* dev) {
    SprtCtrlInf ctrl(dev);
    ctrl.initQuadBuffer();
    g_main.m_device = dev;
    g_mother.m_mainFlags |= kMainPlayFieldViewport;
    g_mother.initCameras();
    g_mother.m_fogState = g_mother.m_depthWriteState = 0xFF;
    // The background is created only when the sample loaded, so a failure of either step ends in
    // the same null test.
    BackGroundInf* bg = loadSample(ctrl) ? BackGroundInf::create("world01.std", 0) : nullptr;
    if (!bg) {
        state.SkipWithError("the sample stage did not load");
        // The device belongs to the caller and is destroyed after this function returns, so both
        // exits clear the global pointer.
        g_main.m_device = nullptr;
        return;
    }
    bg->restart();
    double calc = 0, draw = 0;
    int64_t drawn = 0, culled = 0;
    for (auto _ : state) {
        // Three clock readings split the frame: calc is t1 - t0, while draw is t2 - t1 and
        // includes the scene calls and the batch flush. Nothing is presented, so no buffer swap is
        // timed.
        auto t0 = std::chrono::steady_clock::now();
        bg->calc();
        auto t1 = std::chrono::steady_clock::now();
        // The counts are cleared each frame and added to the 64-bit totals after drawing.
        bg->m_drawn = bg->m_culled = 0;
        dev->beginScene();
        ctrl.resetBatch();
        bg->draw();
        bg->drawTopLayers();
        ctrl.flushBatch();
        dev->endScene();
        auto t2 = std::chrono::steady_clock::now();
        drawn += bg->m_drawn;
        culled += bg->m_culled;
        calc += std::chrono::duration<double, std::milli>(t1 - t0).count();
        draw += std::chrono::duration<double, std::milli>(t2 - t1).count();
        // Emptying the null device's call list each frame keeps it from growing. It happens after
        // t2, so it is left out of draw_ms but still counts in the benchmark's own time.
        if (auto* n = dynamic_cast<mvp::NullGfxDevice*>(dev)) n->m_calls.clear();
    }
    double frames = static_cast<double>(state.iterations());
    // The totals become averages per frame: 300 ms over 600 frames reports 0.5.
    state.counters["calc_ms"] = calc / frames;
    state.counters["draw_ms"] = draw / frames;
    state.counters["drawn"] = static_cast<double>(drawn) / frames;
    state.counters["culled"] = static_cast<double>(culled) / frames;
    // The background goes while ctrl and the device it was drawn with still exist.
    delete bg;
    g_main.m_device = nullptr;
}

void BM_StageFrameNull(benchmark::State& state) {
    mvp::NullGfxDevice dev;
    dev.m_record = false;
    runFrames(state, &dev);
}
BENCHMARK(BM_StageFrameNull)->Unit(benchmark::kMicrosecond);

void BM_StageFrameGl(benchmark::State& state) {
    mvp::WindowDesc wd;
    wd.m_title = "stage bench";
    mvp::Window* w = mvp::Window::create(wd);
    mvp::GfxDevice* dev = nullptr;
    if (w) {
        mvp::DeviceDesc dd;
        // Swap interval 0 turns off waiting for the display's refresh.
        dd.m_swapInterval = 0;
        dev = mvp::createGlDevice(*w, dd, nullptr);
    }
    if (!dev) {
        state.SkipWithError("no OpenGL device (set SDL_VIDEODRIVER=offscreen)");
    } else {
        runFrames(state, dev);
        // Four bytes per pixel make rows of 2560 bytes. The read-back follows the measured loop,
        // so no counter includes it.
        std::vector<uint8_t> px(640 * 480 * 4);
        dev->readBackBuffer(px.data(), 640 * 4);
    }
    // The device was created on the window, so it is deleted first; deleting null is harmless when
    // either creation failed.
    delete dev;
    delete w;
}
BENCHMARK(BM_StageFrameGl)->Unit(benchmark::kMicrosecond);

}  // namespace
