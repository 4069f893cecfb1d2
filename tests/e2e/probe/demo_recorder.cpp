// Records the text source of a sample demo. The program as the player starts it, headless (the
// null device, the clock that never waits, a fresh per-user folder of its own), starts demo N's
// scene as the demo does (its character, level and scene, its random state at frame 0, the player
// at the start), lets the careful scripted player play it for the demo's minute and writes the
// buttons the program's own recorder took, frame by frame, as the demo's source. The last photo a
// scene needs is held back, so that the demo shows its whole minute of play and not the clear.
// It fails (and writes nothing) when the player was shot down or took no photo.
// Usage: mv_demo_recorder N OUT.keys

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "demowriter.h"
#include "e2e/support/careful.h"
#include "e2e/support/gameseed.h"
#include "e2e/support/probedeadline.h"
#include "e2e/support/proberun.h"
#include "e2e/support/probestart.h"
#include "e2e/support/rushclock.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/replaykeys.h"
#include "game/scene.h"
#include "game/title.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/input.h"

namespace {

constexpr int kEarlyPriority = 5;   // after input polling, before the pause screen
constexpr int kSeedPriority = 10;   // before the game's calc task (11)
constexpr int kWatchPriority = 28;  // after the managers
constexpr int kTitleFrames = 80;    // the idle main menu before the scene is started
// Recorded past the demo's end frame, so that the input never runs out before the demo ends.
constexpr int kTailFrames = 30;
// Wall-clock seconds: a pass on the rushing clock takes microseconds while the loader threads may
// take seconds on a loaded machine, so a count of passes would be no limit at all.
constexpr double kGiveUpSeconds = 300.0;
constexpr const char* kSlot = "mv580_01.rpy";

enum Phase { kTitle, kPlay, kDone };

RushClock s_clock;
mvp::ScriptedInput s_keys;
CarefulPlayerInf s_careful;
DemoKeysInf s_demo;  // the start, then the recorded buttons
Phase s_phase = kTitle;
int s_titleSeen = 0;
const ProbeDeadline s_giveUp(kGiveUpSeconds);  // from the program's start
int s_lastFrame = -1;
int s_photos = 0;
bool s_shotDown = false;
bool s_recorded = false;
bool s_keysPushed = false;
mvp::KeySet s_lastKeys = 0;
std::string s_failure;

void fail(const std::string& why) {
    s_failure = why;
    s_phase = kDone;
}

// The careful player's keys, the scene's last photo held back: its aim is not begun, and it goes
// on waiting below the boss with the film full.
mvp::KeySet playKeys() {
    const mvp::KeySet k = carefulKeys(&s_careful);
    const PlayerCameraInf& c = g_player->m_camera;
    if (s_careful.m_phase == CarefulPlayerInf::kAim && c.m_bossPhotos + 1 >= c.m_requiredPhotos) {
        s_careful.m_phase = CarefulPlayerInf::kApproach;
        s_careful.m_phaseFrames = 0;
        return 0;
    }
    return k;
}

// The recording, saved as a result screen saves it and read back: the held buttons of its frames.
void takeRecording() {
    const int saved = g_replay ? g_replay->saveReplay(kSlot, "DEMO", 0) : -1;
    ReplayInf* info = saved == 0 ? ReplayInf::loadInfo(kSlot) : nullptr;
    if (!info) return fail("the recording cannot be saved");
    const ReplayStageDataHeaderInf& h = info->m_file.m_stage.m_header;
    if (h.m_randState != s_demo.m_randState)
        fail("the recording starts from random state " + std::to_string(h.m_randState));
    const std::vector<uint8_t>& in = info->m_file.m_stage.m_input;
    for (size_t i = 0; i + REPLAY_FRAME_BYTES <= in.size(); i += REPLAY_FRAME_BYTES) {
        if (in[i] == REPLAY_END_BYTE && in[i + 1] == REPLAY_END_BYTE && in[i + 2] == REPLAY_END_BYTE) break;
        s_demo.m_held.push_back(in[i]);
    }
    ReplayInf::destroy(info);
    s_recorded = s_failure.empty();
    s_phase = kDone;
}

// Runs first in every pass, paused ones too: a tutorial prompt stops the game until a decide
// button is pressed, so while one shows Enter goes down on every other frame. Its frames are
// paused ones, which the recorder leaves out.
int earlyTask(void*) {
    static int ticks = 0;
    s_keysPushed = false;
    // Here, since a game held on a screen that waits for keys stops the rest of the pass.
    if (s_giveUp.passed()) fail("gave up after " + std::to_string(static_cast<int>(kGiveUpSeconds)) + " s");
    if (s_phase == kDone) return kTaskQuit;
    const bool ready = g_game && !(g_game->m_flags & kGameInitialising);
    const bool prompt = ready && g_pause && g_pause->m_state >= PauseInf::kPromptOpening &&
                        g_pause->m_state <= PauseInf::kPromptClosing;
    if (!prompt) return kTaskNext;
    s_keys.push(s_lastKeys | ((++ticks % 2) ? mvp::keyBit(mvp::KeyEnter) : mvp::KeySet{0}));
    s_keysPushed = true;
    return kTaskNext;
}

int seedTask(void*) {
    seedGameStart(s_phase == kPlay ? s_demo.m_randState : -1);
    return kTaskNext;
}

// The title, once its loader has ended and its main menu has stood a while, hands over to the
// demo's scene as its own menus do.
void fromTitle() {
    if (!g_title || g_game || g_mother.m_scene != kSceneTitle || g_mother.m_nextScene != kSceneTitle) return;
    if (!g_title->m_ready.load() || g_title->m_state != kTitleMainMenu || ++s_titleSeen != kTitleFrames)
        return;
    g_gameState.m_flags &= ~kGameStateDemo;
    g_gameState.m_character = s_demo.m_character;
    if (setCurrentScene(s_demo.m_level, s_demo.m_index, &g_gameState) != 0) return fail("no such scene");
    g_title->setState(kTitleWaitScene);
    g_mother.setNextScene(kSceneGame);
    s_phase = kPlay;
}

int watch(void*) {
    if (s_phase == kDone) return kTaskQuit;
    if (s_phase == kTitle) fromTitle();
    mvp::KeySet keys = 0;
    const bool live = s_phase == kPlay && g_game &&
                      !(g_game->m_flags & (kGameInitialising | kGameSetupFailed)) && g_replay &&
                      g_replay->m_frame >= 0 && g_mother.m_nextScene == kSceneGame;
    if (s_phase == kPlay && g_game && (g_game->m_flags & kGameSetupFailed)) fail("the scene's set-up failed");
    if (live && g_player) {
        if (g_replay->m_frame != s_lastFrame) {
            s_lastFrame = g_replay->m_frame;
            const PlayerCameraInf& c = g_player->m_camera;
            if (c.m_bossPhotos > s_photos) s_photos = c.m_bossPhotos;
            if (g_player->m_state == kPlayerShotDown) s_shotDown = true;
        }
        if (s_shotDown) {
            fail("the careful player was shot down at game frame " +
                 std::to_string(g_game->m_frameTimer.m_cur));
        } else if (g_game->m_frameTimer.m_cur >= kSampleDemoFrames + kTailFrames) {
            if (s_photos == 0) fail("the careful player took no photo in the minute");
            else takeRecording();
        } else {
            const bool held = g_game->m_flags & (kGamePhotoWaits | kGameCaptureFrame);
            keys = held ? mvp::KeySet{0} : playKeys();
        }
    }
    s_lastKeys = keys;
    if (!s_keysPushed) s_keys.push(keys);
    return kTaskNext;
}

mvp::GfxDevice* nullDevice(const mvp::DeviceDesc& desc) { return new mvp::NullGfxDevice(desc); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || argv[1][0] < '0' || argv[1][0] >= '0' + kSampleDemoCount || argv[1][1] != '\0') {
        std::fprintf(stderr, "usage: mv_demo_recorder N OUT.keys (N 0 to %d)\n", kSampleDemoCount - 1);
        return 2;
    }
    const int n = argv[1][0] - '0';
    // The program works in its own folder.
    const std::string outPath = std::filesystem::absolute(argv[2]).string();
    s_demo = sampleDemoStart(n);
    // A fresh per-user folder of its own, sound off.
    std::string home;
    if (!makeProbeHome(&home, 0, 0)) {
        std::fprintf(stderr, "mv_demo_recorder: no per-user folder\n");
        return 1;
    }
    setProbeEnvironment(home);
    mvp::setClock(&s_clock);
    const int r = runProbeGame(
        argv[0],
        {.m_input = &s_keys,
         .m_tasks = {{earlyTask, kEarlyPriority}, {seedTask, kSeedPriority}, {watch, kWatchPriority}},
         .m_adjustHooks = [] { g_gameHooks.m_createDevice = nullDevice; },
         .m_afterInitialize = [] { g_mother.m_config.m_frameSkip = 0; }});
    mvp::setClock(nullptr);
    const std::string log = home + "/Ravenmoor/mv580/log.txt";
    if (!s_recorded) {
        std::fprintf(stderr, "mv_demo_recorder: demo %d not recorded: %s (program %d, log %s)\n", n,
                     s_failure.empty() ? "the program ended first" : s_failure.c_str(), r, log.c_str());
        return 1;
    }
    removeProbeHome(home);
    char comment[512];
    std::snprintf(comment, sizeof comment,
                  "Sample demo %d: the buttons held in each frame, as the program recorded them while the\n"
                  "careful scripted player played (%d photos, not shot down). Made by mv_demo_recorder;\n"
                  "run scripts/record-demos.sh to make them again after the data of the first level changes.",
                  n, s_photos);
    std::ofstream out(outPath, std::ios::binary);
    out << demoKeysText(s_demo, comment);
    if (!out.good()) {
        std::fprintf(stderr, "mv_demo_recorder: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("demo %d: %zu frames, %d photos, closest %.1f px, cornered %d\n", n, s_demo.m_held.size(),
                s_photos, static_cast<double>(s_careful.m_closest), s_careful.m_cornered);
    return 0;
}
