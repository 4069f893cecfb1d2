// The bullet manager with 2,000 live bullets on the null device and the sample "bullet.anm": one
// calc pass (effect lists, motion, hit tests, sprite scripts, draw lists) and one draw pass per
// iteration. The pool is topped up before each frame by rings, fans and random spreads whose
// bullets accelerate, step and bounce, so the frame always holds the full pool. Reports the calc
// and the draw pass apart (calc_us, draw_us per frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bulletanm.h"
#include "core/hooks.h"
#include "core/kovtask.h"
#include "core/sprtctrl.h"
#include "game/bullet.h"
#include "game/config.h"
#include "game/game.h"
#include "game/player.h"
#include "memfiles.h"
#include "platform/gfx.h"
#include "playerdata.h"
#include "shared_locks.h"

namespace {

BulletShooterInf pattern(int k) {
    BulletShooterInf sh;
    sh.m_pos = {static_cast<float>((k * 37) % 300 - 150), static_cast<float>(60 + (k * 23) % 200), 0.0f};
    sh.m_type = static_cast<int16_t>(k % 17);
    sh.m_color = static_cast<int16_t>(k % 16);
    sh.m_aimMode = static_cast<uint16_t>(k % 9);
    sh.m_ways = 20;
    sh.m_rows = 2;
    sh.m_angle1 = 0.3f * static_cast<float>(k % 7);
    sh.m_angle2 = 0.15f;
    sh.m_speed1 = 1.5f;
    sh.m_speed2 = 0.8f;
    sh.m_ex[0] = {0.02f, -999.0f, 30, 0, kExAccel, 0};
    sh.m_ex[1] = {0.0f, 1.2f, 10, 3, kExStepToPlayer, 0};
    sh.m_ex[2] = {-999.0f, 0.0f, 2, 0xF, kExBounce, 0};
    return sh;
}

void BM_BulletFrame(benchmark::State& state) {
    g_files["bullet.anm"] = makeBulletAnm();
    g_files["player.sht"] = buildPlayerSht(PlayerShtSpec());
    g_files["player.anm"] = makePlayerAnm(0);
    g_arcMemberSize = memSize;
    g_arcReadMember = memRead;
    ConfigInf config;
    config.m_options &= ~ConfigInf::kOpt16BitTextures;
    g_gameHooks.m_settings = &config;
    mvp::NullGfxDevice dev;
    auto* ctrl = new SprtCtrlInf(&dev);
    ctrl->initQuadBuffer();
    g_funcCtrl = new FuncCtrlInf();
    ready(ctrl, "bullet.anm", kBulletAnmSlot);
    ready(ctrl, "player.anm", kPlayerAnmSlot);
    // The sample player at the bottom; while a message runs its hits do not count, so every frame
    // tests and grazes like the first.
    PlayerInf* player = PlayerInf::create(0);
    if (!player) {
        state.SkipWithError("the player did not load");
        return;
    }
    player->m_pos = {0.0f, 400.0f, 0.0f};
    g_gameManagers.messageRunning = [] { return true; };
    BulletInf* m = BulletInf::create();
    if (!m) {
        state.SkipWithError("bullet.anm did not load");
        return;
    }
    int k = 0;
    int64_t live = 0;
    double calcSec = 0.0, drawSec = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        state.PauseTiming();
        int n = 0;
        for (int i = 0; i < kBulletCount; i++) n += m->m_bullets[i].m_state != kBulletFree;
        while (n < kBulletCount) {
            BulletShooterInf sh = pattern(k++);
            m->shoot(&sh);
            int before = n;
            n = 0;
            for (int i = 0; i < kBulletCount; i++) n += m->m_bullets[i].m_state != kBulletFree;
            if (n == before) break;
        }
        live += n;
        dev.m_calls.clear();
        state.ResumeTiming();
        Clock::time_point t0 = Clock::now();
        m->calc();
        Clock::time_point t1 = Clock::now();
        BulletInf::onDraw(m);
        ctrl->flushBatch();
        Clock::time_point t2 = Clock::now();
        calcSec += std::chrono::duration<double>(t1 - t0).count();
        drawSec += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["calc_us"] = benchmark::Counter(calcSec * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["draw_us"] = benchmark::Counter(drawSec * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["bullets"] =
        benchmark::Counter(static_cast<double>(live), benchmark::Counter::kAvgIterations);
    BulletInf::release();
    PlayerInf::release();
    g_gameManagers = GameManagersInf();
    delete g_funcCtrl;
    g_funcCtrl = nullptr;
    delete ctrl;
    g_gameHooks.m_settings = nullptr;
}
BENCHMARK(BM_BulletFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
