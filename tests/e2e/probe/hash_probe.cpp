// The program as the player starts it, playing the first scene five times in one process with
// the same scripted random input and the same random state at frame 0: twice started fresh from
// the title, then three times as a retry, the last one paused with Esc for a while in the middle.
// After every game frame it writes the game's state hash, so that a test can compare the runs
// frame by frame. Usage: mv_hash_probe REPORT [FRAMES]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "e2e/support/hashwrite.h"
#include "e2e/support/probedeadline.h"
#include "e2e/support/probestart.h"
#include "game/bullet.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/item.h"
#include "game/laser.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/player.h"
#include "game/statehash.h"
#include "game/title.h"
#include "platform/input.h"

namespace {

constexpr int kSeedPriority = 10;    // after the title, before the game's calc task
constexpr int kProbePriority = 90;   // after every manager's calc task
constexpr int kOverlayPriority = 5;  // after input polling, before the pause screen
constexpr int kRuns = 5;             // runs 0 and 1 fresh from the title, 2 to 4 retries
constexpr int kPausedRun = 4;        // paused after its game frame kPauseFrame
constexpr int kPauseFrame = 200;
constexpr int kPausedPasses = 40;     // passes the menu shows before Esc closes it
constexpr int kMenuCloseFrames = 12;  // the closing menu's frames before the game goes on
constexpr int kDefaultFrames = 480;
constexpr int kTitleFrames = 80;  // the loaded title runs this long before each fresh start
const ProbeDeadline g_giveUp;     // from the program's start
constexpr uint16_t kFrameZeroRandom = 0x5a3c;
constexpr uint32_t kInputSeed = 0x2468ace1u;
constexpr float kShieldRadius = 40.0f;
// Photos of the boss drop items only late in the scene: the probe drops a few itself.
constexpr int kItemFrames[] = {100, 300};
constexpr int kItemDrops = 5;

std::string g_report;
FILE* g_out = nullptr;
mvp::ScriptedInput s_keys;
int g_run = 0;        // the run being played
int g_runFrame = -1;  // game frames of this run so far; -1 before its frame 0
int g_titleSeen = 0;
// The paused run: the keys held when the pause opened, the ones the game's next frame takes, and
// the passes the menu has shown.
mvp::KeySet g_heldKeys = 0, g_resumeKeys = 0;
int g_pausedPasses = 0;

// The scripted player: a direction held for a random stretch, the shot and slow buttons at
// random; the same sequence every run, since it starts from the same seed at frame 0.
struct InputScriptInf {
    uint32_t m_state = kInputSeed;
    int m_hold = 0;
    mvp::KeySet m_dir = 0;

    uint32_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    mvp::KeySet keys() {
        static const mvp::Key kDirs[4] = {mvp::KeyLeft, mvp::KeyRight, mvp::KeyUp, mvp::KeyDown};
        if (m_hold-- <= 0) {
            const uint32_t r = next();
            m_hold = 6 + static_cast<int>(r % 24);
            m_dir = 0;
            for (int i = 0; i < 4; i++)
                if ((r >> (8 + i)) & 1) m_dir |= mvp::keyBit(kDirs[i]);
        }
        const uint32_t r = next();
        mvp::KeySet k = m_dir;
        if ((r & 3) != 0) k |= mvp::keyBit(mvp::KeyZ);
        if (((r >> 2) & 7) == 0) k |= mvp::keyBit(mvp::KeyLShift);
        return k;
    }
} g_script;

int g_runFrames = kDefaultFrames;

// The game's frame 0 is about to run: every run starts from the same random state.
int seedFrameZero(void*) {
    if (g_game && !(g_game->m_flags & kGameInitialising) && g_game->m_frameTimer.m_prev < 0 &&
        g_runFrame < 0) {
        g_rand.m_state = kFrameZeroRandom;
        g_rand.m_count = 0;
    }
    return kTaskNext;
}

void startRun() {
    g_runFrame = 0;
    g_script = InputScriptInf();
}

void endRun() {
    g_run++;
    g_runFrame = -1;
    g_titleSeen = 0;
    s_keys.push(0);
    if (g_run >= kRuns) return;
    // The second run goes back to the title and starts afresh; the later ones retry the scene.
    g_mother.setNextScene(g_run == 1 ? kSceneTitleMenu : kSceneRestartScene);
}

bool g_overlayKeysPushed = false;  // this frame's keys came from the overlay task
int g_overlayTicks = 0;

// The paused run's menu: the keys stay as they were when it opened, Esc closes it after a while,
// and the pass on which the game goes on gets the keys its next frame would have had unpaused.
bool pausedRunMenu() {
    const int32_t state = g_pause->m_state;
    if (g_run != kPausedRun || state < PauseInf::kMenuOpening || state > PauseInf::kMenuClosing) return false;
    // On its last pass the menu closes before the game's frame: the probe gives the keys after it.
    if (state == PauseInf::kMenuClosing && g_pause->m_timer.m_cur >= kMenuCloseFrames) return true;
    const bool resume = state == PauseInf::kMenuClosing && g_pause->m_timer.m_cur == kMenuCloseFrames - 1;
    mvp::KeySet k = resume ? g_resumeKeys : g_heldKeys;
    if (state == PauseInf::kMenu && ++g_pausedPasses == kPausedPasses) k |= mvp::keyBit(mvp::KeyEsc);
    if (resume) std::fprintf(g_out, "paused run %d for %d passes of the menu\n", g_run, g_pausedPasses);
    s_keys.push(k);
    // The game's next frame takes its keys from here, the frame after it from the script again.
    g_overlayKeysPushed = !resume;
    return true;
}

// A tutorial prompt stops the game, and with it the probe, until the shot button is pressed: this
// task presses Enter on every other frame while one shows. Any other screen ends the probe, which
// would otherwise wait for ever.
int overlay(void*) {
    // The set-up thread makes the pause screen: it is looked at only once the set-up has ended.
    if ((gameFlags() & kGameInitialising) || !g_pause) return kTaskNext;
    // The scripted player is shot down now and then: its runs play on past that, the same way
    // each time, instead of stopping at the fail screen.
    g_pause->m_failRequest = 0;
    if (!g_pause->isShowing()) return kTaskNext;
    if (pausedRunMenu()) return kTaskNext;
    if (g_pause->m_state < PauseInf::kPromptOpening || g_pause->m_state > PauseInf::kPromptClosing) {
        std::fprintf(g_out, "screen %d run %d\n", g_pause->m_state, g_run);
        return kTaskQuit;
    }
    s_keys.push(++g_overlayTicks % 2 ? mvp::keyBit(mvp::KeyEnter) : 0);
    g_overlayKeysPushed = true;
    return kTaskNext;
}

int probe(void*) {
    const bool overlayKeys = g_overlayKeysPushed;
    g_overlayKeysPushed = false;
    if (g_giveUp.passed()) {
        std::fprintf(g_out, "gave up run %d\n", g_run);
        return kTaskQuit;
    }
    if (g_run >= kRuns) return kTaskQuit;
    // Fresh runs start from the title once its loader has written the scene table (the game's
    // set-up reads it) and the title has run a while, as a player's start from the menu would.
    if (g_title && g_title->m_ready.load() && !g_game && g_mother.m_scene == kSceneTitle &&
        g_mother.m_nextScene == kSceneTitle && (g_run == 0 || g_run == 1) && ++g_titleSeen == kTitleFrames)
        g_mother.setNextScene(kSceneGame);
    if (!g_game || (g_game->m_flags & kGameInitialising)) return kTaskNext;
    if (g_game->m_flags & kGameSetupFailed) {
        std::fprintf(g_out, "setup failed run %d\n", g_run);
        return kTaskQuit;
    }
    if (g_runFrame < 0) {
        // A run begins on the pass its game's frame 0 ran (the frame timer's first tick); the
        // game left over from the last run waits for the scene switch to replace it.
        if (g_game->m_frameTimer.m_prev != 0 || g_game->m_frameTimer.m_cur != 1) return kTaskNext;
        startRun();
    }
    // The idle-looking player would be shot down at once: bullets and lasers near it go, after
    // the frame's hit tests, the same way in every run.
    if (g_bullet && g_player) g_bullet->cancelInCircle(g_player->m_pos, kShieldRadius);
    if (g_laser && g_player) g_laser->cancelInCircle(g_player->m_pos, kShieldRadius, 0);
    for (int f : kItemFrames)
        if (g_runFrame == f && g_item)
            for (int i = 0; i < kItemDrops; i++) g_item->spawn(Vec3{-120.0f + 60.0f * i, 80.0f, 0.0f}, i);
    std::fprintf(g_out, "run %d frame %d", g_run, g_runFrame);
    writeHashFrame(g_out);
    if (g_run == kPausedRun && g_runFrame == kPauseFrame) {
        // The next pass opens the menu instead of playing: the held keys stay, with Esc.
        g_resumeKeys = g_script.keys();
        g_pausedPasses = 0;
        s_keys.push(g_heldKeys | mvp::keyBit(mvp::KeyEsc));
    } else if (!overlayKeys) {
        g_heldKeys = g_script.keys();
        s_keys.push(g_heldKeys);
    }
    if (++g_runFrame >= g_runFrames) endRun();
    return kTaskNext;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mv_hash_probe REPORT [FRAMES]\n");
        return 2;
    }
    g_report = argv[1];
    if (argc > 2) g_runFrames = std::atoi(argv[2]);
    if (g_runFrames <= 0) g_runFrames = kDefaultFrames;
    g_out = std::fopen(g_report.c_str(), "w");
    if (!g_out) return 2;
    const int r = runProbeGame(
        argv[0],
        {.m_input = &s_keys,
         .m_tasks = {{seedFrameZero, kSeedPriority}, {probe, kProbePriority}, {overlay, kOverlayPriority}}});
    std::fprintf(g_out, "runs %d\n", g_run);
    std::fclose(g_out);
    return r;
}
