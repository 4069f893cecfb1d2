// Sprite manager and sprite batch: 2,000 bullet-sized sprites of one texture plus 200 others over
// two textures and two blend modes, run and drawn once per iteration, on the null and the OpenGL
// device. Reports calc and draw time per frame and draw calls per frame; a separate case times the
// calc pass alone for 4,000 sprites.
#include <benchmark/benchmark.h>

#include <time.h>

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

// `run` on an OpenGL device of its own window, without waiting for the display.
void onGlDevice(benchmark::State& state, void (*run)(benchmark::State&, mvp::GfxDevice*)) {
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
        run(state, dev);
        // Let the GL work of the last frames finish before the device goes.
        std::vector<uint8_t> px(640 * 480 * 4);
        dev->readBackBuffer(px.data(), 640 * 4);
    }
    delete dev;
    delete w;
}

void BM_SpriteFrameGl(benchmark::State& state) { onGlDevice(state, runFrames); }
BENCHMARK(BM_SpriteFrameGl)->Unit(benchmark::kMillisecond);

// A stage background's tiles and curved lasers: 400 3D quads of one texture through a perspective
// camera with fog, and 100 textured strips of 16 vertices, drawn and presented once per iteration.
// The argument scales the tiles, in percent (small ones show the cost of the calls rather than the
// fills). Reports CPU ms per frame (the driver's threads included; LP_NUM_THREADS=1 for the
// software driver on one thread) and draw calls per frame.
constexpr int kQuads3D = 400, kStrips = 100, kStripVertices = 16;

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

void runWorldFrames(benchmark::State& state, mvp::GfxDevice* dev) {
    SprtCtrlInf ctrl(dev);
    ctrl.initQuadBuffer();
    SprtGroupInf* g = loadScene(ctrl);
    if (!g) {
        state.SkipWithError("scene did not load");
        return;
    }
    for (int i = 0; i < kQuads3D; i++) {
        Vec3 p{static_cast<float>(-240 + (i * 37) % 480), static_cast<float>(-180 + (i * 53) % 360),
               static_cast<float>((i * 71) % 600)};
        int32_t id;
        ctrl.createSprt(&id, &p, g, 2, 10, 0);
        SprtInf* s = ctrl.getSprt(id);
        s->setRenderType(8);
        s->setScale(static_cast<float>(state.range(0)) / 100.0f, static_cast<float>(state.range(0)) / 100.0f);
    }
    int32_t stripId;
    ctrl.createSprt(&stripId, nullptr, g, 0, 12, 0);
    std::vector<sprtVERTEXC> strips(static_cast<size_t>(kStrips) * kStripVertices);
    for (int k = 0; k < kStrips; k++)
        for (int i = 0; i < kStripVertices; i++) {
            float x = 40.0f + 35.0f * static_cast<float>(i / 2), y = 20.0f + 4.4f * static_cast<float>(k);
            strips[static_cast<size_t>(k) * kStripVertices + i] = {
                x,
                y + ((i & 1) ? 12.0f : 0.0f) + 6.0f * static_cast<float>((i / 2 + k) % 3),
                0.0f,
                1.0f,
                0xC0FFFFFFu,
                static_cast<float>(i / 2) / 8.0f,
                (i & 1) ? 1.0f : 0.0f};
        }
    dev->setTransform(mvp::kTransformView, mvp::lookAtLH({0, 0, -400}, {0, 0, 0}, {0, -1, 0}));
    dev->setTransform(mvp::kTransformProjection, mvp::perspectiveFovLH(0.8f, 4.0f / 3.0f, 1.0f, 2000.0f));
    ctrl.calcWorldList();
    SprtInf* strip = ctrl.getSprt(stripId);
    double ms = 0;
    uint64_t calls0 = dev->drawCalls();
    for (auto _ : state) {
        double t0 = cpuMs();
        dev->beginScene();
        dev->clear(mvp::kClearColor | mvp::kClearDepth, 0xFF000000u, 1.0f);
        ctrl.resetBatch();
        ctrl.drawLayer(10);
        for (int k = 0; k < kStrips; k++)
            ctrl.drawStrip(strip, &strips[static_cast<size_t>(k) * kStripVertices], kStripVertices);
        ctrl.flushBatch();
        dev->endScene();
        dev->present();
        ms += cpuMs() - t0;
        if (auto* n = dynamic_cast<mvp::NullGfxDevice*>(dev)) n->m_calls.clear();
    }
    double frames = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = ms / frames;
    state.counters["draw_calls"] = static_cast<double>(dev->drawCalls() - calls0) / frames;
}

void BM_WorldQuadsAndStripsNull(benchmark::State& state) {
    mvp::NullGfxDevice dev;
    dev.m_record = false;
    runWorldFrames(state, &dev);
}
BENCHMARK(BM_WorldQuadsAndStripsNull)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_WorldQuadsAndStripsGl(benchmark::State& state) { onGlDevice(state, runWorldFrames); }
BENCHMARK(BM_WorldQuadsAndStripsGl)->Arg(100)->Arg(20)->Unit(benchmark::kMillisecond);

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
