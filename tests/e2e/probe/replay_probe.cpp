// The program as the player starts it, recording one attempt at the first scene with scripted
// random input, saving it as a replay, then playing that replay back from the title twice: once at
// one calc pass a frame and once with Ctrl held in stretches (fast-forward). After every game frame
// of the three runs it writes the game's state hash, so that a test can compare them frame by
// frame. It draws on the null device on the clock that never waits, so it runs as fast as it can.
// Usage: mv_replay_probe REPORT FRAMES RETRY CHARACTER FRAMESKIP
//   RETRY 1 records the second attempt (a retry after kRetryAfter frames of the first).
// Or: mv_replay_probe REPORT demo N: plays demo N from the data archive as the title does, writing
// the hash every frame, until it is back at the title.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/hooks.h"
#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "e2e/support/rushclock.h"
#include "game/bullet.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/laser.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/replaykeys.h"
#include "game/statehash.h"
#include "game/title.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/input.h"

namespace {

// Every pass: after the managers (26) and before the fast-forward task (30), which ends a pass
// early, so that the probe sees every game frame of a fast-forwarded replay too.
constexpr int kProbePriority = 28;
constexpr int kPromptPriority = 5;  // after input polling, before the pause screen
constexpr int kTitleFrames = 80;
constexpr int kRetryAfter = 150;
constexpr int kGiveUpFrames = 60000;
constexpr int kCtrlStretch = 200;  // fast-forward on and off every this many game frames
constexpr uint32_t kInputSeed = 0x13572468u;
constexpr float kShieldRadius = 40.0f;
constexpr const char* kSlot = "mv580_01.rpy";

RushClock s_clock;

enum Phase { kWarmUp, kRecord, kPlay, kPlayFast, kDemo, kDone };
const char* const kPhaseNames[] = {"warm", "rec", "play", "fast", "demo", "done"};

FILE* g_out = nullptr;
mvp::ScriptedInput s_keys;
int g_frames = 0;
Phase g_phase = kWarmUp;
int g_gameFrames = 0;  // of the current phase
int g_lastFrame = -1;  // the replay's frame counter when last seen
int g_titleSeen = 0;
int g_wantFrames = 3600;
bool g_retry = false;
int g_character = 0;
int g_frameSkip = 0;
int g_demo = -1;  // the demo to play, or -1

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
    // A direction held for a random stretch; shot, second and slow at random.
    mvp::KeySet keys() {
        static const mvp::Key kDirs[4] = {mvp::KeyLeft, mvp::KeyRight, mvp::KeyUp, mvp::KeyDown};
        if (m_hold-- <= 0) {
            const uint32_t r = next();
            m_hold = 4 + static_cast<int>(r % 30);
            m_dir = 0;
            for (int i = 0; i < 4; i++)
                if ((r >> (8 + i)) & 1) m_dir |= mvp::keyBit(kDirs[i]);
        }
        const uint32_t r = next();
        mvp::KeySet k = m_dir;
        if ((r & 3) != 0) k |= mvp::keyBit(mvp::KeyZ);
        if (((r >> 2) & 15) == 0) k |= mvp::keyBit(mvp::KeyX);
        if (((r >> 6) & 7) == 0) k |= mvp::keyBit(mvp::KeyLShift);
        return k;
    }
} g_script;

int liveBullets() {
    if (!g_bullet || !g_bullet->m_bullets) return 0;
    int n = 0;
    for (int i = 0; i < kBulletCount; i++) n += g_bullet->m_bullets[i].m_state != kBulletFree;
    return n;
}

void nextPhase(Phase p) {
    std::fprintf(g_out, "phase %s frames %d\n", kPhaseNames[g_phase], g_gameFrames);
    g_phase = p;
    g_gameFrames = 0;
    g_lastFrame = -1;
    g_titleSeen = 0;
    g_script = InputScriptInf();
}

// The title, once it has run a while, starts the next run.
void fromTitle() {
    if (!g_title || g_game || g_mother.m_scene != kSceneTitle || g_mother.m_nextScene != kSceneTitle) return;
    if (g_phase == kDemo && g_gameFrames > 0) {
        std::fprintf(g_out, "back at the title\n");
        nextPhase(kDone);
        return;
    }
    if (++g_titleSeen != kTitleFrames) return;
    if (g_demo >= 0) {
        char name[32];
        std::snprintf(name, sizeof name, REPLAY_DEMO_FORMAT, g_demo);
        g_gameState.m_flags |= kGameStateDemo;
        const int r = selectReplay(name);
        std::fprintf(g_out, "select %d character %d\n", r, g_gameState.m_character);
        g_mother.setNextScene(kSceneReplay);
        nextPhase(kDemo);
        return;
    }
    if (g_phase == kWarmUp) {
        g_gameState.m_character = g_character;
        g_mother.setNextScene(kSceneGame);
        if (!g_retry) nextPhase(kRecord);
        return;
    }
    const int r = selectReplay(kSlot);
    std::fprintf(g_out, "select %d\n", r);
    g_mother.setNextScene(kSceneReplay);
}

// The shield: the idle-looking player of a recording would be shot down at once. Protected lasers
// too; an infinite beam hurts along its whole length, so one that crosses the shield goes whole.
void shieldPlayer() {
    if (!g_player) return;
    if (g_bullet) g_bullet->cancelInCircle(g_player->m_pos, kShieldRadius);
    if (g_laser)
        for (LaserDataInf* l = g_laser->first(); l; l = l->m_next) {
            if (l->m_state == kLaserDeleted) continue;
            if (l->m_kind == kLaserInfinite &&
                g_player->overlapRotatedBox(l->m_pos, l->m_angle, kShieldRadius, l->m_length))
                l->cancel(0, 0);
            else l->cancelInCircle(g_player->m_pos, kShieldRadius, 0, 0);
        }
}

// One game frame of the run: the shield where asked, the hash.
void gameFrame(bool shield) {
    if (shield) shieldPlayer();
    const GameStateHashInf h = gameStateHash();
    std::fprintf(g_out, "%s %d enemies %d bullets %d lasers %d", kPhaseNames[g_phase], g_gameFrames,
                 g_enemyCtrl ? g_enemyCtrl->m_count : 0, liveBullets(), g_laser ? g_laser->m_count : 0);
    for (uint64_t p : h.m_parts) std::fprintf(g_out, " %016llx", static_cast<unsigned long long>(p));
    std::fprintf(g_out, "\n");
    g_gameFrames++;
}

// A tutorial prompt (play only, never in playback) stops the game, and with it the probe, until
// a decide button is pressed: this task runs before the pause screen and presses Enter on every
// other frame while a prompt shows. Its frames are paused ones, which the recorder leaves out.
int promptPress(void*) {
    static int ticks = 0;
    const bool prompt = g_game && !(g_game->m_flags & kGameInitialising) && g_pause &&
                        g_pause->m_state >= PauseInf::kPromptOpening &&
                        g_pause->m_state <= PauseInf::kPromptClosing;
    if (!prompt) return kTaskNext;
    s_keys.push(++ticks % 2 ? mvp::keyBit(mvp::KeyEnter) : 0);
    return kTaskNext;
}

int probe(void*) {
    if (auto* d = dynamic_cast<mvp::NullGfxDevice*>(g_main.m_device)) d->m_calls.clear();
    if (++g_frames >= kGiveUpFrames) {
        std::fprintf(g_out, "gave up in %s\n", kPhaseNames[g_phase]);
        return kTaskQuit;
    }
    if (g_phase == kDone) return kTaskQuit;
    fromTitle();
    const bool live = g_game && !(g_game->m_flags & (kGameInitialising | kGameSetupFailed)) && g_replay &&
                      g_replay->m_frame >= 0 && g_mother.m_nextScene == kSceneGame;
    mvp::KeySet keys = 0;
    if (live && g_replay->m_frame != g_lastFrame) {
        g_lastFrame = g_replay->m_frame;
        if (g_phase == kWarmUp) {
            // The first attempt of a retried recording: played, then retried.
            keys = g_script.keys();
            if (++g_gameFrames == kRetryAfter) {
                g_mother.setNextScene(kSceneRetry);
                nextPhase(kRecord);
            }
        } else if (g_phase == kRecord) {
            gameFrame(true);
            keys = g_script.keys();
            if (g_gameFrames == g_wantFrames) {
                const int saved = g_replay->saveReplay(kSlot, "PROBE", 1);
                std::fprintf(g_out, "saved %d frames %d\n", saved, g_replay->recordedFrames());
                nextPhase(kPlay);
                g_mother.setNextScene(kSceneTitle);
            }
        } else if (g_phase == kDemo) {
            gameFrame(false);
        } else {
            gameFrame(true);
            if (g_phase == kPlayFast && (g_gameFrames / kCtrlStretch) % 2 == 0)
                keys = mvp::keyBit(mvp::KeyLCtrl);
            if (g_gameFrames == g_wantFrames) {
                const Phase next = g_phase == kPlay ? kPlayFast : kDone;
                nextPhase(next);
                if (next != kDone) g_mother.setNextScene(kSceneTitle);
            }
        }
    } else if (live && g_phase == kPlayFast && (g_gameFrames / kCtrlStretch) % 2 == 0) {
        keys = mvp::keyBit(mvp::KeyLCtrl);
    }
    s_keys.push(keys);
    return kTaskNext;
}

int (*g_rootInitialize)() = nullptr;

int initialize() {
    int r = g_rootInitialize();
    // The settings file has been read by now: draw every (frame skip + 1)th frame.
    g_mother.m_config.m_frameSkip = static_cast<uint8_t>(g_frameSkip);
    if (r == 0 && g_funcCtrl) {
        g_funcCtrl->addCalcActive(promptPress, nullptr, kPromptPriority);
        g_funcCtrl->addCalcActive(probe, nullptr, kProbePriority);
    }
    return r;
}

mvp::GfxDevice* nullDevice(const mvp::DeviceDesc& desc) { return new mvp::NullGfxDevice(desc); }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[2]) == "demo") {
        g_demo = std::atoi(argv[3]);
    } else if (argc < 6) {
        std::fprintf(stderr,
                     "usage: mv_replay_probe REPORT FRAMES RETRY CHARACTER FRAMESKIP | REPORT demo N\n");
        return 2;
    }
    g_out = std::fopen(argv[1], "w");
    if (!g_out) return 2;
    if (g_demo < 0) {
        g_wantFrames = std::atoi(argv[2]);
        g_retry = std::atoi(argv[3]) != 0;
        g_character = std::atoi(argv[4]) == 1 ? 1 : 0;
        g_frameSkip = std::atoi(argv[5]);
    }
    mvp::setClock(&s_clock);
    installGameHooks();
    g_gameHooks.m_createDevice = nullDevice;
    mvp::setInput(&s_keys);
    g_rootInitialize = g_gameHooks.m_initialize;
    g_gameHooks.m_initialize = initialize;
    char* args[] = {argv[0], nullptr};
    const int r = mainEntry(1, args);
    std::fprintf(g_out, "end %s\n", kPhaseNames[g_phase]);
    std::fclose(g_out);
    mvp::setClock(nullptr);
    return r;
}
