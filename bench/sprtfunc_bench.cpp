// One frame of sprite scripts: a pool's worth of sprites running a typical animation loop (image,
// fade, position interpolation, counted loop), and the same number waiting for an interrupt.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/sprtfunc.h"
#include "shared_locks.h"
#include "sprtscript.h"

namespace {

// Backs the group callbacks with one script and one 32x32 image that every sprite shares.
struct Anm {
    std::vector<uint8_t> script;
    SprtDataInf image = {};
};

Anm g_anm;

void install() {
    g_anm.image.m_width = g_anm.image.m_height = 32;
    g_anm.image.m_texWidth = g_anm.image.m_texHeight = 256;
    g_anm.image.m_scaleX = g_anm.image.m_scaleY = 1;
    g_sprtEnv = {};
    g_sprtEnv.groupReady = [](const SprtGroupInf*) { return 1; };
    g_sprtEnv.groupScript = [](SprtGroupInf*, int, uint32_t* bytes) {
        *bytes = (uint32_t)g_anm.script.size();
        return g_anm.script.data();
    };
    g_sprtEnv.groupImage = [](SprtGroupInf*, int) { return (const SprtDataInf*)&g_anm.image; };
}

void runFrames(benchmark::State& state, const SprtScript& sc) {
    install();
    // The script must be built before startScript, because groupScript reports this vector's
    // current size and data pointer. Leave it unchanged while sprites exist.
    g_anm.script = sc.build();
    // None of the installed callbacks looks at its group argument, so the address of g_anm serves
    // as a plain non-null handle.
    SprtGroupInf* group = reinterpret_cast<SprtGroupInf*>(&g_anm);
    std::vector<std::unique_ptr<SprtInf>> sprites;
    for (int k = 0; k < state.range(0); ++k) {
        sprites.push_back(std::make_unique<SprtInf>());
        sprites.back()->startScript(group, 0);
    }
    // Sprites are created and started outside the timed loop and keep their state between
    // iterations, so each iteration advances all of them by one call.
    for (auto _ : state)
        for (auto& s : sprites) benchmark::DoNotOptimize(s->runScript());
    // An item is one runScript call: with 4096 sprites, 10 iterations count as 40960 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SprtAnimatedLoop(benchmark::State& state) {
    SprtScript sc;
    sc.op(0, 3, {sI(0)}).op(0, 58, {sI(30), sI(0), sI(0x80)}).label("top");
    sc.op(0, 56, {sI(20), sI(4), sVarF(10012), sVarF(10012), sF(0)}).op(0, 8, {sI(10000), sI(1)});
    sc.op(20, 4, {sAt("top"), sI(0)});
    runFrames(state, sc);
}
BENCHMARK(BM_SprtAnimatedLoop)->Arg(4096);

void BM_SprtWaiting(benchmark::State& state) { runFrames(state, SprtScript().op(0, 3, {sI(0)}).op(0, 63)); }
BENCHMARK(BM_SprtWaiting)->Arg(4096);

}  // namespace
