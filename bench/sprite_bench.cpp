// Sprite manager and sprite batch: 2,000 bullet-sized sprites of one texture plus 200 others over
// two textures and two blend modes, run and drawn once per iteration, on the null and the OpenGL
// device. Reports calc and draw time per frame and draw calls per frame; a separate case times the
// calc pass alone for 4,000 sprites.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "anmbuild.h"
#include "core/hooks.h"
#include "core/sprtctrl.h"
#include "memfiles.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "shared_locks.h"
#include "sprtscript.h"

namespace {

SprtGroupInf* loadScene(SprtCtrlInf& ctrl) {
    g_arcMemberSize = memSize;
    g_arcReadMember = memRead;
    // Scripts: show image n, then wait for ever.
    AnmBuilder b;
    b.entry(256, 256, 1, "@")
        .sprite(0, 0, 16, 16)
        .sprite(16, 0, 64, 64)
        .script(SprtScript().op(0, 3, {sI(0)}).build())
        .script(SprtScript().op(0, 3, {sI(1)}).build());
    b.entry(256, 256, 1, "@").sprite(0, 0, 48, 48).script(SprtScript().op(0, 3, {sI(2)}).build());
    g_files["bench.anm"] = b.build();
    return ctrl.loadAnim("bench.anm");
}

// The scene: bullets on layer 10, the others on layer 11 in runs of 20 that switch texture and
// blend mode.
void populate(SprtCtrlInf& ctrl, SprtGroupInf* g, int bullets, int others) {
    for (int i = 0; i < bullets; i++) {
        Vec3 p{static_cast<float>(40 + (i * 7) % 560), static_cast<float>(20 + (i * 13) % 440), 0};
        int32_t id;
        ctrl.createSprt(&id, &p, g, 0, 10, 0);
        SprtInf* s = ctrl.getSprt(id);
        s->setRenderType(1);
        s->m_rot.z = 0.01f * i;
    }
    for (int i = 0; i < others; i++) {
        Vec3 p{static_cast<float>(60 + (i * 29) % 520), static_cast<float>(40 + (i * 17) % 400), 0};
        int32_t id;
        ctrl.createSprt(&id, &p, g, (i / 20) % 2 ? 2 : 1, 11, 0);
        SprtInf* s = ctrl.getSprt(id);
        if ((i / 40) % 2) s->m_flags |= 1u << kSprtBlendShift;
    }
}

void runFrames(benchmark::State& state, mvp::GfxDevice* dev) {
    SprtCtrlInf ctrl(dev);
    ctrl.initQuadBuffer();
    SprtGroupInf* g = loadScene(ctrl);
    if (!g) {
        state.SkipWithError("scene did not load");
        return;
    }
    populate(ctrl, g, 2000, 200);
    double calc = 0, draw = 0;
    uint64_t calls0 = dev->drawCalls();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ctrl.calcUiList();
        ctrl.calcWorldList();
        auto t1 = std::chrono::steady_clock::now();
        dev->beginScene();
        ctrl.resetBatch();
        ctrl.drawLayer(10);
        ctrl.drawLayer(11);
        ctrl.flushBatch();
        dev->endScene();
        auto t2 = std::chrono::steady_clock::now();
        calc += std::chrono::duration<double, std::milli>(t1 - t0).count();
        draw += std::chrono::duration<double, std::milli>(t2 - t1).count();
        if (auto* n = dynamic_cast<mvp::NullGfxDevice*>(dev)) n->m_calls.clear();
    }
    double frames = static_cast<double>(state.iterations());
    state.counters["calc_ms"] = calc / frames;
    state.counters["draw_ms"] = draw / frames;
    state.counters["draw_calls"] = static_cast<double>(dev->drawCalls() - calls0) / frames;
}

void BM_SpriteFrameNull(benchmark::State& state) {
    mvp::NullGfxDevice dev;
    dev.m_record = false;
    runFrames(state, &dev);
}
BENCHMARK(BM_SpriteFrameNull)->Unit(benchmark::kMillisecond);

void BM_SpriteFrameGl(benchmark::State& state) {
    mvp::WindowDesc wd;
    wd.m_title = "sprite bench";
    mvp::Window* w = mvp::Window::create(wd);
    mvp::GfxDevice* dev = nullptr;
    if (w) {
        mvp::DeviceDesc dd;
        dd.m_swapInterval = 0;
        dev = mvp::createGlDevice(*w, dd, nullptr);
    }
    if (!dev) {
        state.SkipWithError("no OpenGL device (set SDL_VIDEODRIVER=offscreen)");
    } else {
        runFrames(state, dev);
        // Let the GL work of the last frames finish before the device goes.
        std::vector<uint8_t> px(640 * 480 * 4);
        dev->readBackBuffer(px.data(), 640 * 4);
    }
    delete dev;
    delete w;
}
BENCHMARK(BM_SpriteFrameGl)->Unit(benchmark::kMillisecond);

void BM_CalcPass4000(benchmark::State& state) {
    mvp::NullGfxDevice dev;
    SprtCtrlInf ctrl(&dev);
    SprtGroupInf* g = loadScene(ctrl);
    if (!g) {
        state.SkipWithError("scene did not load");
        return;
    }
    populate(ctrl, g, 3800, 200);
    for (auto _ : state) {
        ctrl.calcWorldList();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CalcPass4000)->Unit(benchmark::kMicrosecond);

}  // namespace
