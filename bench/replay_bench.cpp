// Headless playback speed: the whole program on the null device, on a clock that never waits,
// plays a one-minute replay (the first sample demo from the data archive, as the title starts it)
// twice as fast as it can: once drawing every frame, once with Ctrl held (fast-forward: six game
// frames to a drawn one). Prints for each the game frames played, the wall-clock and processor
// seconds and the speed against real time (60 frames a second); the target is 100x. Lives beside
// the program so that it reads the same sample data.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "demowriter.h"
#include "e2e/support/rushclock.h"
#include "game/config.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/replay.h"
#include "game/title.h"
#include "platform/gfx.h"
#include "platform/input.h"

namespace {

constexpr int kWatchPriority = 28;  // every calc pass, before the fast-forward task ends one
constexpr int kTitleFrames = 80;
constexpr int kGiveUpFrames = 40000;
constexpr int kRuns = 2;  // plain, fast-forwarded
constexpr double kRealRate = 60.0;

RushClock s_clock;
mvp::ScriptedInput s_keys;

struct RunInf {
    int m_played = 0;
    double m_wall = 0.0, m_cpu = 0.0;
};
RunInf g_runs[kRuns];
int g_run = 0;
int g_frames = 0, g_titleSeen = 0, g_lastFrame = -1;
bool g_started = false, g_failed = false;
std::chrono::steady_clock::time_point g_wallStart;
std::clock_t g_cpuStart = 0;

int watch(void*) {
    if (auto* d = dynamic_cast<mvp::NullGfxDevice*>(g_main.m_device)) d->m_calls.clear();
    if (++g_frames >= kGiveUpFrames) {
        g_failed = true;
        return kTaskQuit;
    }
    if (!g_started && g_title && !g_game && g_mother.m_scene == kSceneTitle &&
        g_mother.m_nextScene == kSceneTitle && ++g_titleSeen == kTitleFrames) {
        char name[32];
        std::snprintf(name, sizeof name, REPLAY_DEMO_FORMAT, 0);
        g_gameState.m_flags |= kGameStateDemo;
        if (selectReplay(name) != 0) {
            g_failed = true;
            return kTaskQuit;
        }
        g_mother.setNextScene(kSceneReplay);
        g_started = true;
    }
    RunInf& run = g_runs[g_run];
    if (g_started && g_game && g_replay && g_replay->m_frame >= 0 && g_replay->m_frame != g_lastFrame) {
        if (g_lastFrame < 0) {
            g_wallStart = std::chrono::steady_clock::now();
            g_cpuStart = std::clock();
        }
        g_lastFrame = g_replay->m_frame;
        if (++run.m_played == kSampleDemoFrames) {
            run.m_wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - g_wallStart).count();
            run.m_cpu = static_cast<double>(std::clock() - g_cpuStart) / CLOCKS_PER_SEC;
            if (++g_run == kRuns) return kTaskQuit;
            g_started = false;
            g_titleSeen = 0;
            g_lastFrame = -1;
            g_mother.setNextScene(kSceneTitle);
        }
    } else if (g_started && !g_game && run.m_played > 0) {
        g_failed = true;  // the demo ended before its minute
        return kTaskQuit;
    }
    s_keys.push(g_run == 1 && g_started ? mvp::keyBit(mvp::KeyLCtrl) : 0);
    return kTaskNext;
}

int (*g_rootInitialize)() = nullptr;

int initialize() {
    int r = g_rootInitialize();
    g_mother.m_config.m_frameSkip = 0;
    if (r == 0 && g_funcCtrl) g_funcCtrl->addCalcActive(watch, nullptr, kWatchPriority);
    return r;
}

mvp::GfxDevice* nullDevice(const mvp::DeviceDesc& desc) { return new mvp::NullGfxDevice(desc); }

}  // namespace

int main(int, char** argv) {
    char tmpl[] = "/tmp/mvreplaybenchXXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    const std::string home = tmpl;
    const std::string folder = home + "/Ravenmoor/mv580/";
    if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) return 2;
    ConfigInf cfg;
    cfg.setDefaults();
    cfg.m_windowMode = 1;
    cfg.m_options &= ~ConfigInf::kOptAlwaysAsk;
    cfg.m_musicVolume = cfg.m_soundVolume = 0;
    if (cfg.save(folder.c_str()) != 0) return 2;
    setenv("APPDATA", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    if (!getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    mvp::setClock(&s_clock);
    installGameHooks();
    g_gameHooks.m_createDevice = nullDevice;
    mvp::setInput(&s_keys);
    g_rootInitialize = g_gameHooks.m_initialize;
    g_gameHooks.m_initialize = initialize;
    char* args[] = {argv[0], nullptr};
    mainEntry(1, args);
    mvp::setClock(nullptr);
    const int r = std::system(("rm -rf '" + home + "'").c_str());
    (void)r;
    const char* const names[kRuns] = {"every frame drawn", "fast-forward (Ctrl)"};
    for (int i = 0; i < kRuns; i++) {
        const RunInf& run = g_runs[i];
        if (run.m_played < kSampleDemoFrames) {
            std::printf("replay playback, %s: failed after %d game frames\n", names[i], run.m_played);
            return 1;
        }
        const double play = run.m_played / kRealRate;
        std::printf("replay playback, %s: %d game frames (%.1f s of play) in %.3f s wall clock, "
                    "%.3f s processor: %.1f x real time\n",
                    names[i], run.m_played, play, run.m_wall, run.m_cpu, play / run.m_wall);
    }
    return g_failed ? 1 : 0;
}
