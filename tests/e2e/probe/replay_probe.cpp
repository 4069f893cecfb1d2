// The program as the player starts it, recording one attempt at the first scene with scripted
// random input, saving it as a replay, then playing that replay back from the title twice: once at
// one calc pass a frame and once with Ctrl held in stretches (fast-forward). After every game frame
// of the three runs it writes the game's state hash, so that a test can compare them frame by
// frame. It draws on the null device on the clock that never waits, so it runs as fast as it can.
// Usage: mv_replay_probe REPORT FRAMES RETRY CHARACTER FRAMESKIP
//   RETRY 1 records the second attempt (a retry after kRetryAfter frames of the first).
// Or: mv_replay_probe REPORT demo N: plays demo N from the data archive as the title does, writing
// the hash every frame, until it is back at the title; then plays the demo's scene live, pressing
// the demo's recorded buttons from the demo's random state, writes the hash of that play too, saves
// it as a replay and says how the recording differs from the demo file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/hooks.h"
#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "e2e/support/gameseed.h"
#include "e2e/support/hashwrite.h"
#include "e2e/support/probedeadline.h"
#include "e2e/support/probestart.h"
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
constexpr int kEarlyPriority = 5;  // after input polling, before the pause screen
constexpr int kSeedPriority = 10;  // after the pause screen, before the orchestrator (11)
constexpr int kTitleFrames = 80;
constexpr int kRetryAfter = 150;
constexpr int kCtrlStretch = 200;  // fast-forward on and off every this many game frames
constexpr uint32_t kInputSeed = 0x13572468u;
constexpr float kShieldRadius = 40.0f;
constexpr const char* kSlot = "mv580_01.rpy";

RushClock s_clock;

enum Phase { kWarmUp, kRecord, kPlay, kPlayFast, kDemo, kLive, kDone };
const char* const kPhaseNames[] = {"warm", "rec", "play", "fast", "demo", "live", "done"};

FILE* g_out = nullptr;
mvp::ScriptedInput s_keys;
// From the program's start: a sanitizer's run of a demo and its live play takes minutes.
const ProbeDeadline g_giveUp;
Phase g_phase = kWarmUp;
int g_gameFrames = 0;  // of the current phase
int g_lastFrame = -1;  // the replay's frame counter when last seen
int g_titleSeen = 0;
int g_wantFrames = 3600;
bool g_retry = false;
int g_character = 0;
int g_frameSkip = 0;
int g_demo = -1;       // the demo to play, or -1
int g_demoFrames = 0;  // the frames the demo played
// What a player watching the demo saw: the photos taken, whether the player was shot down, and the
// game frame (the game's own clock, which the slowed aims hold back) of its last frame.
int g_demoPhotos = 0, g_demoLastGameFrame = -1;
bool g_demoShotDown = false;
// The demo file's recording, which the live play presses.
ReplayFileInf g_demoFile;
bool g_keysPushed = false;  // this pass's keys are in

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

void nextPhase(Phase p) {
    std::fprintf(g_out, "phase %s frames %d\n", kPhaseNames[g_phase], g_gameFrames);
    g_phase = p;
    g_gameFrames = 0;
    g_lastFrame = -1;
    g_titleSeen = 0;
    g_script = InputScriptInf();
}

// The keys that give the held buttons of one recorded frame.
mvp::KeySet keysFor(uint8_t held) {
    static const struct {
        uint8_t button;
        mvp::Key key;
    } kMap[] = {{kBtnShot, mvp::KeyZ},     {kBtnSecond, mvp::KeyX},  {kBtnSlow, mvp::KeyLShift},
                {kBtnUp, mvp::KeyUp},      {kBtnDown, mvp::KeyDown}, {kBtnLeft, mvp::KeyLeft},
                {kBtnRight, mvp::KeyRight}};
    mvp::KeySet k = 0;
    for (const auto& m : kMap)
        if (held & m.button) k |= mvp::keyBit(m.key);
    return k;
}

// In the live play: the demo's buttons of the frame the recorder takes next.
mvp::KeySet liveKeys() {
    const std::vector<uint8_t>& in = g_demoFile.m_stage.m_input;
    const int frames = static_cast<int>(in.size() / REPLAY_FRAME_BYTES);
    if (frames == 0) return 0;
    // The set-up thread makes the replay manager: it is read only once the set-up has ended (its
    // frame counter starts at frame 0, so until then the first frame's buttons are the ones).
    const bool ready = g_game && !(g_game->m_flags & kGameInitialising);
    int f = ready && g_replay && g_replay->m_frame > 0 ? g_replay->m_frame : 0;
    if (f >= frames) f = frames - 1;
    return keysFor(in[static_cast<size_t>(f) * REPLAY_FRAME_BYTES]);
}

// Hands the title over as its own menus do: left on its main menu, it would go on counting idle
// frames through the scene's set-up and start a demo, which stops the set-up's job thread.
void leaveTitle(int scene) {
    if (g_title) g_title->setState(kTitleWaitScene);
    g_mother.setNextScene(scene);
}

// Reads demo N as the title does; 0, or -1.
int readDemo(ReplayFileInf* out) {
    char name[32];
    std::snprintf(name, sizeof name, REPLAY_DEMO_FORMAT, g_demo);
    const uint32_t flags = g_gameState.m_flags;
    g_gameState.m_flags |= kGameStateDemo;
    ReplayInf* info = ReplayInf::loadInfo(name);
    g_gameState.m_flags = flags;
    if (!info) return -1;
    *out = info->m_file;
    ReplayInf::destroy(info);
    return 0;
}

// The live play of the demo's scene: the demo's character and scene, as a player starts it.
void startLive() {
    if (readDemo(&g_demoFile) != 0) {
        std::fprintf(g_out, "no live play: the demo cannot be read\n");
        nextPhase(kDone);
        return;
    }
    g_gameState.m_flags &= ~kGameStateDemo;
    g_gameState.m_character = g_demoFile.m_data.m_character;
    if (setCurrentScene(g_demoFile.m_data.m_level, g_demoFile.m_data.m_index, &g_gameState) != 0) {
        std::fprintf(g_out, "no live play: the scene cannot be set\n");
        nextPhase(kDone);
        return;
    }
    leaveTitle(kSceneGame);
}

// The live play has run as long as the demo (or its player was shot down): its recording, saved
// as a result screen saves it, against the demo file, field by field.
void finishLive(const char* why) {
    std::fprintf(g_out, "end of the live play: %s\n", why);
    const int saved = g_replay ? g_replay->saveReplay(kSlot, "LIVE", 0) : -1;
    ReplayInf* info = saved == 0 ? ReplayInf::loadInfo(kSlot) : nullptr;
    if (!info) {
        std::fprintf(g_out, "no live play: its recording cannot be saved\n");
        nextPhase(kDone);
        return;
    }
    const ReplayStageDataHeaderInf& a = g_demoFile.m_stage.m_header;
    const ReplayStageDataHeaderInf& b = info->m_file.m_stage.m_header;
    const struct {
        const char* name;
        int64_t demo, live;
    } fields[] = {
        {"character", g_demoFile.m_data.m_character, info->m_file.m_data.m_character},
        {"level", g_demoFile.m_data.m_level, info->m_file.m_data.m_level},
        {"index", g_demoFile.m_data.m_index, info->m_file.m_data.m_index},
        {"scene", a.m_sceneId, b.m_sceneId},
        {"random", a.m_randState, b.m_randState},
        {"score", a.m_score, b.m_score},
        {"gameVar", a.m_gameVar, b.m_gameVar},
        {"spare1", a.m_spare1, b.m_spare1},
        {"counterA", a.m_counterA, b.m_counterA},
        {"counterB", a.m_counterB, b.m_counterB},
        {"spare2", a.m_spare2, b.m_spare2},
        {"spare3", a.m_spare3, b.m_spare3},
        {"rank", a.m_rank, b.m_rank},
        {"rankLevel", a.m_rankLevel, b.m_rankLevel},
        {"playerX", a.m_playerX, b.m_playerX},
        {"playerY", a.m_playerY, b.m_playerY},
        {"spare4", a.m_spare4, b.m_spare4},
        {"spare5", a.m_spare5, b.m_spare5},
        {"moveMode", a.m_moveMode, b.m_moveMode},
        {"spare6", a.m_spare6, b.m_spare6},
        {"flags", a.m_flags, b.m_flags},
    };
    for (const auto& f : fields)
        if (f.demo != f.live)
            std::fprintf(g_out, "start state differs: %s demo %lld live %lld\n", f.name,
                         static_cast<long long>(f.demo), static_cast<long long>(f.live));
    const std::vector<uint8_t>& d = g_demoFile.m_stage.m_input;
    const std::vector<uint8_t>& l = info->m_file.m_stage.m_input;
    size_t same = 0;
    while (same < d.size() && same < l.size() && d[same] == l[same]) same++;
    std::fprintf(g_out, "recorded frames %d input agrees for %d\n",
                 static_cast<int>(l.size() / REPLAY_FRAME_BYTES),
                 static_cast<int>(same / REPLAY_FRAME_BYTES));
    ReplayInf::destroy(info);
    nextPhase(kDone);
}

// The title, once its loader has ended (the loader clears the demo flag) and it has run a while,
// starts the next run.
void fromTitle() {
    if (!g_title || g_game || g_mother.m_scene != kSceneTitle || g_mother.m_nextScene != kSceneTitle) return;
    if (g_phase == kDemo && g_gameFrames > 0) {
        std::fprintf(g_out, "back at the title\n");
        std::fprintf(g_out, "watched photos %d shot down %d last game frame %d\n", g_demoPhotos,
                     g_demoShotDown, g_demoLastGameFrame);
        g_demoFrames = g_gameFrames;
        nextPhase(kLive);
        return;
    }
    if (!g_title->m_ready.load() || ++g_titleSeen != kTitleFrames) return;
    if (g_phase == kLive) {
        startLive();
        return;
    }
    if (g_demo >= 0) {
        char name[32];
        std::snprintf(name, sizeof name, REPLAY_DEMO_FORMAT, g_demo);
        g_gameState.m_flags |= kGameStateDemo;
        const int r = selectReplay(name);
        std::fprintf(g_out, "select %d character %d\n", r, g_gameState.m_character);
        leaveTitle(kSceneReplay);
        nextPhase(kDemo);
        return;
    }
    if (g_phase == kWarmUp) {
        g_gameState.m_character = g_character;
        leaveTitle(kSceneGame);
        if (!g_retry) nextPhase(kRecord);
        return;
    }
    const int r = selectReplay(kSlot);
    std::fprintf(g_out, "select %d\n", r);
    leaveTitle(kSceneReplay);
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
    std::fprintf(g_out, "%s %d", kPhaseNames[g_phase], g_gameFrames);
    writeHashFrame(g_out);
    g_gameFrames++;
}

// Runs first in every pass, paused ones too. A tutorial prompt (play only, never in playback) stops
// the game, and with it the probe, until a decide button is pressed: while one shows this presses
// Enter on every other frame (with the live play's buttons held). Its frames are paused ones, which
// the recorder leaves out. In the live play it ends the play when its player was shot down (the
// fail screen stops the probe too).
int earlyTask(void*) {
    static int ticks = 0;
    g_keysPushed = false;
    if (g_phase == kDone) return kTaskQuit;
    const bool ready = g_game && !(g_game->m_flags & kGameInitialising);
    if (g_phase == kLive && ready && g_pause && g_pause->isFailScreen()) {
        finishLive("shot down");
        return kTaskNext;
    }
    const bool prompt = ready && g_pause && g_pause->m_state >= PauseInf::kPromptOpening &&
                        g_pause->m_state <= PauseInf::kPromptClosing;
    if (!prompt) return kTaskNext;
    mvp::KeySet k = g_phase == kLive && g_game ? liveKeys() : 0;
    if (++ticks % 2) k |= mvp::keyBit(mvp::KeyEnter);
    s_keys.push(k);
    g_keysPushed = true;
    return kTaskNext;
}

// In the live play the demo's random state goes in at the start of frame 0, so that the recorder
// takes it there.
int seedTask(void*) {
    seedGameStart(g_phase == kLive ? g_demoFile.m_stage.m_header.m_randState : -1);
    return kTaskNext;
}

int probe(void*) {
    if (auto* d = dynamic_cast<mvp::NullGfxDevice*>(g_main.m_device)) d->m_calls.clear();
    if (g_giveUp.passed()) {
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
            if (g_player) {
                g_demoPhotos = std::max(g_demoPhotos, static_cast<int>(g_player->m_camera.m_bossPhotos));
                g_demoShotDown |= g_player->m_state == kPlayerShotDown;
            }
            g_demoLastGameFrame = g_game->m_frameTimer.m_cur;
        } else if (g_phase == kLive) {
            gameFrame(false);
            if (g_gameFrames == g_demoFrames) finishLive("as long as the demo");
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
    // The live play holds the demo's buttons from its set-up on (never on the title's menu).
    if (g_phase == kLive) keys = g_game ? liveKeys() : 0;
    if (!g_keysPushed) s_keys.push(keys);
    return kTaskNext;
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
    const int r = runProbeGame(
        argv[0],
        {.m_input = &s_keys,
         .m_tasks = {{earlyTask, kEarlyPriority}, {seedTask, kSeedPriority}, {probe, kProbePriority}},
         .m_adjustHooks = [] { g_gameHooks.m_createDevice = nullDevice; },
         .m_afterInitialize =
             [] {
                 // The settings file has been read by now: draw every (frame skip + 1)th frame.
                 g_mother.m_config.m_frameSkip = static_cast<uint8_t>(g_frameSkip);
             }});
    std::fprintf(g_out, "end %s\n", kPhaseNames[g_phase]);
    std::fclose(g_out);
    mvp::setClock(nullptr);
    return r;
}
