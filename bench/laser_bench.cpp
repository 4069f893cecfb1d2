// The laser manager with 256 live lasers (112 straight, 112 beams, 32 curved lasers of 100 nodes
// turning along their path) beside the bullet manager's 2,000 bullets, on the null device with the
// sample "bullet.anm" and the sample player under them. Per frame: the laser calc pass
// (laser_calc_us), the bullet calc pass (bullet_calc_us), and beside them, in the same run, a
// reference (ref_us): the bare arithmetic of the same frame in flat arrays (one step back and one
// box test per curved node, one box test per straight laser, one move and one circle test per
// bullet). ratio = (laser + bullet calc) / reference is the figure to watch; the target is the
// whole calc pass under 1 ms on one core. The item manager's 200 items run beside them
// (item_calc_us, topped up each frame as the player collects them); calc_us is the three together.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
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
#include "game/curvelaser.h"
#include "game/game.h"
#include "game/item.h"
#include "game/laser.h"
#include "game/player.h"
#include "memfiles.h"
#include "platform/gfx.h"
#include "playerdata.h"
#include "shared_locks.h"

namespace {

constexpr int kCurves = 32;
constexpr int kCurveNodes = 100;
constexpr int kLines = 112;
constexpr int kBeams = kLaserMax - kCurves - kLines;

BulletShooterInf bulletPattern(int k) {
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
    sh.m_ex[1] = {-999.0f, 0.0f, 2, 0xF, kExBounce, 0};
    return sh;
}

LaserParamInf curveBlock(int k) {
    LaserParamInf b;
    LaserCurveParamInf& c = b.m_curve;
    c.m_pos = {static_cast<float>((k * 53) % 300 - 150), 40.0f, 0.0f};
    c.m_angle = 1.2f + 0.02f * static_cast<float>(k % 9);
    c.m_width = 12.0f;
    c.m_speed = 2.0f;
    c.m_type = static_cast<int16_t>(k % 16);
    c.m_color = static_cast<int16_t>(k % 16);
    c.m_nodeCount = kCurveNodes;
    c.m_startSound = -1;
    c.m_exSound = -1;
    // An open turn from path time 20: the body follows the bend node by node.
    c.m_ex[0] = {0.0f, (k % 2 ? 0.02f : -0.02f), -1, 20, kExTurn, 0};
    return b;
}

LaserParamInf lineBlock(int k) {
    LaserParamInf b;
    LaserLineParamInf& l = b.m_line;
    l.m_pos = {static_cast<float>((k * 41) % 360 - 180), 20.0f, 0.0f};
    l.m_angle = 1.0f + 0.01f * static_cast<float>(k % 100);
    l.m_maxLength = 160.0f;
    l.m_width = 16.0f;
    l.m_speed = 3.0f;
    l.m_type = static_cast<int16_t>(k % 16);
    l.m_color = static_cast<int16_t>(k % 16);
    l.m_startSound = -1;
    l.m_exSound = -1;
    return b;
}

LaserParamInf beamBlock(int k) {
    LaserParamInf b;
    LaserInfiniteParamInf& f = b.m_infinite;
    f.m_pos = {static_cast<float>((k * 29) % 360 - 180), 30.0f, 0.0f};
    f.m_angle = 1.5f;
    f.m_angularSpeed = 0.005f;
    f.m_maxLength = 500.0f;
    f.m_startLength = 500.0f;
    f.m_maxWidth = 24.0f;
    f.m_warnFrames = 30;
    f.m_widenFrames = 10;
    f.m_fullFrames = 100000;
    f.m_narrowFrames = 10;
    f.m_startSound = -1;
    f.m_type = static_cast<int16_t>(k % 16);
    f.m_color = static_cast<int16_t>(k % 16);
    return b;
}

// Tops the list up to the mix: lasers that left the field are replaced.
void topUp(LaserInf* m, int* k) {
    int kinds[3] = {0, 0, 0};
    for (LaserDataInf* l = m->first(); l; l = l->m_next)
        if (l->m_state != kLaserDeleted && !l->m_deleteRequest && l->m_kind >= 0 && l->m_kind < 3)
            kinds[l->m_kind]++;
    for (; kinds[kLaserCurve] < kCurves; kinds[kLaserCurve]++) {
        LaserParamInf b = curveBlock((*k)++);
        m->spawn(&b, kLaserCurve);
    }
    for (; kinds[kLaserLine] < kLines; kinds[kLaserLine]++) {
        LaserParamInf b = lineBlock((*k)++);
        m->spawn(&b, kLaserLine);
    }
    for (; kinds[kLaserInfinite] < kBeams; kinds[kLaserInfinite]++) {
        LaserParamInf b = beamBlock((*k)++);
        m->spawn(&b, kLaserInfinite);
    }
}

// ---- The reference: the same frame's arithmetic in flat arrays

struct RefNode {
    float x, y, angle, speed;
};
struct RefFrame {
    std::vector<RefNode> curves;  // kCurves x kCurveNodes
    std::vector<float> lines;     // x, y, angle, length per straight laser or beam
    std::vector<float> bullets;   // x, y, vx, vy per bullet
    float px = 0.0f, py = 400.0f;
    int hits = 0;

    RefFrame() : curves(kCurves * kCurveNodes), lines((kLines + kBeams) * 4), bullets(kBulletCount * 4) {
        for (int i = 0; i < kCurves * kCurveNodes; i++) curves[i] = {0.0f, 0.0f, 0.1f * (i % 13), 2.0f};
        for (size_t i = 0; i < lines.size(); i++) lines[i] = static_cast<float>(i % 7);
        for (size_t i = 0; i < bullets.size(); i++) bullets[i] = static_cast<float>(i % 11) - 5.0f;
    }
    bool boxHit(float ox, float oy, float angle, float w, float len) const {
        const float c = cosF(angle), s = sinF(angle);
        const float dx = px - ox, dy = py - oy;
        const float u = dx * c + dy * s, v = -dx * s + dy * c;
        return u >= -1.0f && u <= len + 1.0f && v >= -w / 2.0f - 1.0f && v <= w / 2.0f + 1.0f;
    }
    void step(int frame) {
        for (int l = 0; l < kCurves; l++) {
            RefNode* n = &curves[l * kCurveNodes];
            n[0] = {n[0].x + cosF(n[0].angle) * 2.0f, n[0].y + sinF(n[0].angle) * 2.0f, n[0].angle + 0.02f,
                    2.0f};
            for (int i = 1; i < kCurveNodes; i++) {
                const float a = n[i - 1].angle - 0.02f;
                n[i] = {n[i - 1].x - cosF(a) * n[i - 1].speed, n[i - 1].y - sinF(a) * n[i - 1].speed, a,
                        2.0f};
                hits += boxHit(n[i].x, n[i].y, n[i].angle, 6.0f, 2.0f);
            }
        }
        for (size_t i = 0; i < lines.size(); i += 4) {
            lines[i] += 0.5f;
            lines[i + 2] += 0.001f * static_cast<float>(frame % 3);
            hits += boxHit(lines[i], lines[i + 1], lines[i + 2], 8.0f, 128.0f);
        }
        for (size_t i = 0; i < bullets.size(); i += 4) {
            bullets[i] += bullets[i + 2];
            bullets[i + 1] += bullets[i + 3];
            const float dx = bullets[i] - px, dy = bullets[i + 1] - py;
            hits += dx * dx + dy * dy < 16.0f;
            if (bullets[i] < -200.0f || bullets[i] > 200.0f) bullets[i + 2] = -bullets[i + 2];
            if (bullets[i + 1] < -10.0f || bullets[i + 1] > 460.0f) bullets[i + 3] = -bullets[i + 3];
        }
    }
};

void BM_LaserFrame(benchmark::State& state) {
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
    // While a message runs the player's hits do not count, so every frame tests like the first.
    PlayerInf* player = PlayerInf::create(0);
    if (!player) {
        state.SkipWithError("the player did not load");
        return;
    }
    player->m_pos = {0.0f, 400.0f, 0.0f};
    g_gameManagers.messageRunning = [] { return true; };
    BulletInf* bullets = BulletInf::create();
    LaserInf* lasers = LaserInf::create();
    ItemInf* items = ItemInf::create();
    if (!bullets || !lasers || !items) {
        state.SkipWithError("bullet.anm did not load");
        return;
    }
    RefFrame ref;
    int k = 0, frame = 0;
    int64_t nodes = 0;
    double laserSec = 0.0, bulletSec = 0.0, itemSec = 0.0, refSec = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        state.PauseTiming();
        for (int tries = 0; tries < 8; tries++) {
            int n = 0;
            for (int i = 0; i < kBulletCount; i++) n += bullets->m_bullets[i].m_state != kBulletFree;
            if (n >= kBulletCount) break;
            BulletShooterInf sh = bulletPattern(k++);
            bullets->shoot(&sh);
        }
        topUp(lasers, &k);
        for (int i = items->m_liveCount; i < kItemCount; i++)
            items->spawn(
                {static_cast<float>(-180 + (i * 37) % 360), static_cast<float>(20 + (i * 53) % 300), 0.0f},
                static_cast<int>(0xFFFFFFFFu));
        for (LaserDataInf* l = lasers->first(); l; l = l->m_next)
            if (l->m_kind == kLaserCurve) nodes += static_cast<LaserCurveInf*>(l)->nodeCount();
        state.ResumeTiming();
        const Clock::time_point t0 = Clock::now();
        lasers->calc();
        const Clock::time_point t1 = Clock::now();
        bullets->calc();
        const Clock::time_point t2 = Clock::now();
        ref.step(frame++);
        const Clock::time_point t3 = Clock::now();
        items->calc();
        const Clock::time_point t4 = Clock::now();
        laserSec += std::chrono::duration<double>(t1 - t0).count();
        bulletSec += std::chrono::duration<double>(t2 - t1).count();
        refSec += std::chrono::duration<double>(t3 - t2).count();
        itemSec += std::chrono::duration<double>(t4 - t3).count();
    }
    benchmark::DoNotOptimize(ref.hits);
    state.counters["laser_calc_us"] = benchmark::Counter(laserSec * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["bullet_calc_us"] =
        benchmark::Counter(bulletSec * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ref_us"] = benchmark::Counter(refSec * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["item_calc_us"] = benchmark::Counter(itemSec * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["calc_us"] =
        benchmark::Counter((laserSec + bulletSec + itemSec) * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = refSec > 0.0 ? (laserSec + bulletSec) / refSec : 0.0;
    state.counters["curve_nodes"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
    ItemInf::release();
    LaserInf::release();
    BulletInf::release();
    PlayerInf::release();
    g_gameManagers = GameManagersInf();
    delete g_funcCtrl;
    g_funcCtrl = nullptr;
    delete ctrl;
    g_gameHooks.m_settings = nullptr;
}
BENCHMARK(BM_LaserFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
