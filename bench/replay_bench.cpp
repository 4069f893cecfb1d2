// Headless playback speed: the whole program on the null device, on a clock that never waits,
// plays a one-minute replay (the first sample demo from the data archive, started from the
// title's main menu as the title starts an idle demo) twice as fast as it can: once drawing every
// frame, once with Ctrl held (fast-forward: six game frames to a drawn one). Prints for each the
// game frames played, the wall-clock and processor seconds and the speed against real time (60
// frames a second); the target is 100x. Each demo runs to its own end and back to the title. Lives
// beside the program so that it reads the same sample data.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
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
constexpr int kWatchdogPriority = 0;
// Wall-clock seconds: frames say nothing here, since a frame on this clock takes microseconds
// while the loader threads read the archive on a loaded machine.
constexpr double kGiveUpSeconds = 180.0;
constexpr int kRuns = 2;           // plain, fast-forwarded
constexpr int kMenuTakesKeys = 2;  // the main menu's sub-state that reads keys
constexpr double kRealRate = 60.0;

RushClock s_clock;
mvp::ScriptedInput s_keys;

struct RunInf {
    int m_played = 0;
    double m_wall = 0.0, m_cpu = 0.0;
};

enum Phase { kWaitMenu, kSetUp, kPlaying, kEnding, kDone };

RunInf g_runs[kRuns];
int g_run = 0;
Phase g_phase = kWaitMenu;
int g_lastFrame = -1;
bool g_gameSeen = false;
const char* g_failure = nullptr;
std::chrono::steady_clock::time_point g_wallStart;
std::clock_t g_cpuStart = 0;
const std::chrono::steady_clock::time_point g_programStart = std::chrono::steady_clock::now();

// The title's main menu as a player sees it: loaded (its loader, which clears the demo flag, has
// ended), on screen and taking keys, with no game.
bool menuReady() {
    return g_title && !g_game && g_title->m_state == kTitleMainMenu &&
           g_title->m_subState == kMenuTakesKeys && g_mother.m_scene == kSceneTitle &&
           g_mother.m_nextScene == kSceneTitle;
}

// The replay manager is made by the game's set-up thread: it is read only once the set-up ended.
bool playing() { return g_game && !(g_game->m_flags & (kGameInitialising | kGameSetupFailed)) && g_replay; }

int fail(const char* why) {
    g_failure = why;
    return kTaskQuit;
}

void startClock() {
    g_wallStart = std::chrono::steady_clock::now();
    g_cpuStart = std::clock();
}

void stopClock(RunInf* run) {
    run->m_wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_wallStart).count();
    run->m_cpu = static_cast<double>(std::clock() - g_cpuStart) / CLOCKS_PER_SEC;
}

int watch(void*) {
    if (auto* d = dynamic_cast<mvp::NullGfxDevice*>(g_main.m_device)) d->m_calls.clear();
    RunInf& run = g_runs[g_run];
    switch (g_phase) {
        case kWaitMenu:
            if (!menuReady()) break;
            // The first sample demo, started as the title starts its idle demos.
            g_demoNumber = 0;
            if (!g_title->startDemo()) return fail("the title could not start the first demo");
            g_gameSeen = false;
            g_lastFrame = -1;
            g_phase = kSetUp;
            break;
        case kSetUp:
        case kPlaying:
            if (g_game) g_gameSeen = true;
            if (g_gameSeen && !g_game)
                return fail(g_phase == kSetUp ? "the demo went back to the title before its first frame"
                                              : "the demo ended before its minute");
            if (!playing() || g_replay->m_frame < 0 || g_replay->m_frame == g_lastFrame) break;
            if (g_phase == kSetUp) {
                if (g_replay->recordedFrames() < kSampleDemoFrames)
                    return fail("the demo is shorter than a minute");
                startClock();
                g_phase = kPlaying;
            }
            g_lastFrame = g_replay->m_frame;
            if (++run.m_played == kSampleDemoFrames) {
                stopClock(&run);
                g_phase = kEnding;
            }
            break;
        case kEnding:
            if (g_game || !g_title) break;
            if (++g_run == kRuns) {
                g_phase = kDone;
                return kTaskQuit;
            }
            g_phase = kWaitMenu;
            break;
        case kDone: return kTaskQuit;
    }
    const bool ctrl = g_run == 1 && (g_phase == kSetUp || g_phase == kPlaying);
    s_keys.push(ctrl ? mvp::keyBit(mvp::KeyLCtrl) : 0);
    return kTaskNext;
}

// A run whose calc chain stands still (a pause that waits for keys) still draws: it is ended here.
int watchdog(void*) {
    const double since =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - g_programStart).count();
    if (since > kGiveUpSeconds && g_phase != kDone && !g_failure) {
        g_failure = "no end within the time limit";
        g_mother.setNextScene(kSceneQuit);
    }
    return kTaskNext;
}

int (*g_rootInitialize)() = nullptr;

int initialize() {
    int r = g_rootInitialize();
    g_mother.m_config.m_frameSkip = 0;
    if (r == 0 && g_funcCtrl) {
        g_funcCtrl->addCalcActive(watch, nullptr, kWatchPriority);
        g_funcCtrl->addDrawActive(watchdog, nullptr, kWatchdogPriority);
    }
    return r;
}

mvp::GfxDevice* nullDevice(const mvp::DeviceDesc& desc) { return new mvp::NullGfxDevice(desc); }

void printLog(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::printf("the program's log:\n");
    while (std::getline(in, line)) std::printf("  %s\n", line.c_str());
}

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
    const bool done = g_phase == kDone && !g_failure;
    if (!done) {
        std::printf("replay playback failed in run %d (%d game frames played): %s\n", g_run + 1,
                    g_run < kRuns ? g_runs[g_run].m_played : 0, g_failure ? g_failure : "the program ended");
        printLog(folder + "log.txt");
    }
    const int r = std::system(("rm -rf '" + home + "'").c_str());
    (void)r;
    const char* const names[kRuns] = {"every frame drawn", "fast-forward (Ctrl)"};
    for (int i = 0; i < kRuns; i++) {
        const RunInf& run = g_runs[i];
        if (run.m_played < kSampleDemoFrames) continue;  // not measured to its end
        const double play = run.m_played / kRealRate;
        std::printf("replay playback, %s: %d game frames (%.1f s of play) in %.3f s wall clock, "
                    "%.3f s processor: %.1f x real time\n",
                    names[i], run.m_played, play, run.m_wall, run.m_cpu, play / run.m_wall);
    }
    return done ? 0 : 1;
}
