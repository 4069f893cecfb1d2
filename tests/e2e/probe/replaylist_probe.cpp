// The program as the player starts it, on a clock that never waits, with a replay saved in slot 3:
// the title's Replay entry opens the list, the saved replay is chosen and played to its end, the
// replay menu's Quit brings the list back on the replay's row, cancel returns to the menu, and the
// menu is left idle until a demo starts; the first demo is ended with a key, the second plays to
// its end (or, when the archive has no second demo, the menu stays idle), then two cancels quit.
// Demos missing from the data archive are served from the probe's own demo file in their place.
// Usage: mv_replaylist_probe REPORT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/hooks.h"
#include "core/kovfile.h"
#include "core/kovtask.h"
#include "core/kovthread.h"
#include "core/main.h"
#include "e2e/support/probedeadline.h"
#include "e2e/support/probestart.h"
#include "e2e/support/rushclock.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/replaykeys.h"
#include "game/title.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/system.h"
#include "replaywriter.h"

namespace {

// Before the pause screen, whose prompts stop the rest of the calc pass.
constexpr int kProbePriority = 5;
const ProbeDeadline g_giveUp;  // from the program's start
constexpr int kSlot = 3;       // the saved replay's slot: entry 2, the list's third row
constexpr int kReplayFrames = 240;
constexpr int kDemoFrames = 400;    // of the probe's own demo
constexpr int kDemoKeyFrame = 200;  // the first demo is ended by a key this far in
// After the first demo the idle count is moved on to this, and this many menu frames with no demo
// show that none comes.
constexpr int kSecondIdleStart = kTitleIdleFrames - 100;
constexpr int kNoDemoFrames = 300;
constexpr int kFrameSkip = 2;

std::string g_report;
mvp::ScriptedInput s_keys;
RushClock s_clock;
int g_waitKeys = 0;
std::vector<uint8_t> g_ownDemo;
int (*s_archiveSize)(const char*) = nullptr;
int (*s_archiveRead)(const char*, uint8_t*, int) = nullptr;

struct Seen {
    int frames = 0;
    std::string listRow;                              // the saved replay's row in the list
    int replayFrames = 0;                             // game frames of the replay from the list
    int replayMode = -1;                              // the game's mode while it played
    int recorded = -1;                                // the frames the file holds
    int endMenuAt = -1;                               // game frame the replay menu opened at
    int titles = 0;                                   // title objects seen
    int backPage = -1, backRow = -1, backState = -1;  // the title after the replay
    int demos = 0;                                    // demos started
    int demoScene[2] = {-1, -1};
    int demoFrames[2] = {0, 0};
    bool demoOwn[2] = {false, false};  // served from the probe's file
    int afterDemoState[2] = {-1, -1};
    int demoPhotos[2] = {0, 0};  // what a player watching saw: the photos taken, the player shot down
    bool demoShotDown[2] = {false, false};
    bool afterDemoReplaysCleared = false;
    int idleWithoutDemo = 0;  // menu frames after the last demo with no demo starting
    bool quit = false;
} g_seen;

enum Phase { kOpenList, kChoose, kReplay, kBackInList, kIdle, kDemo, kQuit };
Phase g_phase = kOpenList;
const TitleInf* g_lastTitle = nullptr;
bool g_inDemo = false;

void press(mvp::KeySet k) {
    s_keys.push(k);
    s_keys.push(0);
    g_waitKeys += 2;
}

bool ownDemo(const char* name) {
    char want[32];
    for (int n = 0; n < REPLAY_DEMO_COUNT; n++) {
        std::snprintf(want, sizeof want, "demo%d.rpy", n);
        if (strcasecmp(name, want) == 0) return s_archiveSize(name) <= 0 && n == 0;
    }
    return false;
}
int overlaySize(const char* name) {
    return ownDemo(name) ? static_cast<int>(g_ownDemo.size()) : s_archiveSize(name);
}
int overlayRead(const char* name, uint8_t* buf, int size) {
    if (!ownDemo(name)) return s_archiveRead(name, buf, size);
    if (size != static_cast<int>(g_ownDemo.size())) return -1;
    std::memcpy(buf, g_ownDemo.data(), g_ownDemo.size());
    return 0;
}
// The archive's readers are wrapped once the archive is open, and put back before the program ends.
void wrapArchive(bool on) {
    LockHoldInf hold(LOCK_FILES);
    if (on && !s_archiveRead && g_arcReadMember) {
        s_archiveSize = g_arcMemberSize;
        s_archiveRead = g_arcReadMember;
        g_arcMemberSize = overlaySize;
        g_arcReadMember = overlayRead;
    } else if (!on && s_archiveRead) {
        g_arcMemberSize = s_archiveSize;
        g_arcReadMember = s_archiveRead;
    }
}

ReplayBytes replayOf(int frames, uint32_t seed) {
    ReplaySpec s;
    s.name = "PROBE   ";
    s.timeStamp = 1772600760;
    s.score = 2500;
    s.slowRate = 1.0f;
    s.playerX = kPlayerStartX;
    s.playerY = kPlayerStartY;
    // Left and right in turns, the shot now and then.
    std::vector<uint8_t> held(frames);
    for (int i = 0; i < frames; i++) {
        seed = seed * 1103515245u + 12345u;
        held[i] = static_cast<uint8_t>(((i / 40) % 2 ? kBtnLeft : kBtnRight) |
                                       ((seed >> 16) % 7 == 0 ? uint32_t(kBtnShot) : 0u));
    }
    s.input = replayFrames(held);
    s.rates.assign((frames + REPLAY_RATE_PERIOD - 1) / REPLAY_RATE_PERIOD, 60);
    return buildReplayBytes(replayPayload(s));
}

void writeSlot() {
    const std::string folder = g_main.m_dataFolder + REPLAY_FOLDER;
    mvp::makeDir(folder);
    char name[32];
    std::snprintf(name, sizeof name, REPLAY_SLOT_FORMAT, kSlot);
    const ReplayBytes b = replayOf(kReplayFrames, 7);
    writeFile((folder + "/" + name).c_str(), b.data(), static_cast<int>(b.size()));
}

void writeReport() {
    FILE* f = std::fopen(g_report.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "list row [%s]\n", g_seen.listRow.c_str());
    std::fprintf(f, "replay mode %d frames %d recorded %d end menu at %d\n", g_seen.replayMode,
                 g_seen.replayFrames, g_seen.recorded, g_seen.endMenuAt);
    std::fprintf(f, "back page %d row %d state %d\n", g_seen.backPage, g_seen.backRow, g_seen.backState);
    std::fprintf(f, "demos %d\n", g_seen.demos);
    for (int d = 0; d < 2; d++)
        std::fprintf(f, "demo%d scene %d frames %d own %d then state %d photos %d shot down %d\n", d,
                     g_seen.demoScene[d], g_seen.demoFrames[d], g_seen.demoOwn[d], g_seen.afterDemoState[d],
                     g_seen.demoPhotos[d], g_seen.demoShotDown[d]);
    std::fprintf(f, "idle without demo %d\n", g_seen.idleWithoutDemo);
    std::fprintf(f, "quit %d frames %d titles %d\n", g_seen.quit, g_seen.frames, g_seen.titles);
    std::fclose(f);
}

bool menuReady(const TitleInf* t) { return t->m_state == kTitleMainMenu && t->m_subState == 2; }
bool listReady(const TitleInf* t) {
    return t->m_state == kTitleReplayList && t->m_subState == 1 && t->m_timerA.m_cur >= 30;
}

void watchGame() {
    if (!g_game || (g_game->m_flags & kGameInitialising)) return;
    if (demoPlaying()) {
        if (!g_inDemo) {
            g_inDemo = true;
            const int d = g_seen.demos < 2 ? g_seen.demos : 1;
            g_seen.demoScene[d] = g_gameState.m_sceneId;
            char name[32];
            std::snprintf(name, sizeof name, "demo%d.rpy", d);
            g_seen.demoOwn[d] = ownDemo(name);
            g_seen.demos++;
        }
        const int d = g_seen.demos - 1 < 2 ? g_seen.demos - 1 : 1;
        g_seen.demoFrames[d]++;
        if (g_player) {
            if (g_player->m_camera.m_bossPhotos > g_seen.demoPhotos[d])
                g_seen.demoPhotos[d] = g_player->m_camera.m_bossPhotos;
            g_seen.demoShotDown[d] |= g_player->m_state == kPlayerShotDown;
        }
        if (d == 0 && g_seen.demoFrames[d] == kDemoKeyFrame) press(mvp::keyBit(mvp::KeyEnter));
        return;
    }
    if (g_phase != kReplay) return;
    g_seen.replayFrames++;
    g_seen.replayMode = g_game->m_mode;
    if (g_replay) g_seen.recorded = g_replay->recordedFrames();
    if (!g_pause || g_waitKeys > 0) return;
    // A tutorial prompt waits for the shot button: pass it.
    if (g_pause->m_state >= PauseInf::kPromptOpening && g_pause->m_state <= PauseInf::kPromptClosing) {
        press(mvp::keyBit(mvp::KeyEnter));
    } else if (g_pause->m_replayMenu && g_pause->m_state == PauseInf::kMenu) {
        if (g_seen.endMenuAt < 0) g_seen.endMenuAt = g_seen.replayFrames;
        // The replay menu opens on Quit.
        press(mvp::keyBit(mvp::KeyEnter));
    }
}

void watchTitle(TitleInf* t) {
    if (t != g_lastTitle) {
        g_seen.titles++;
        g_lastTitle = t;
        if (g_inDemo) {
            g_inDemo = false;
            g_seen.afterDemoState[g_seen.demos - 1 < 2 ? g_seen.demos - 1 : 1] = -2;  // seen below
        }
    }
    for (int d = 0; d < 2; d++)
        if (g_seen.afterDemoState[d] == -2 && t->m_state != kTitleStart)
            g_seen.afterDemoState[d] = t->m_state;
    if (t->m_state == kTitleQuit || g_mother.m_nextScene == kSceneQuit) {
        if (!g_seen.quit) {
            g_seen.quit = true;
            writeReport();
            wrapArchive(false);
        }
        return;
    }
    if (g_waitKeys > 0 || g_game) return;
    switch (g_phase) {
        case kOpenList:
            if (!menuReady(t)) return;
            if (t->m_mainCursor.m_cursor != kTitleEntryReplay) press(mvp::keyBit(mvp::KeyDown));
            else {
                press(mvp::keyBit(mvp::KeyEnter));
                g_phase = kChoose;
            }
            return;
        case kChoose: {
            if (!listReady(t)) return;
            char row[160];
            if (t->replayRow(kSlot - 1, row, sizeof row) != 0) return;  // the job still reads
            if (t->m_itemCursor.m_cursor != kSlot - 1) {
                press(mvp::keyBit(mvp::KeyDown));
                return;
            }
            g_seen.listRow = row;
            press(mvp::keyBit(mvp::KeyEnter));
            g_phase = kReplay;
            return;
        }
        case kReplay:
            if (g_seen.titles < 2 || !listReady(t)) return;
            g_seen.backPage = t->m_mainCursor.m_cursor;
            g_seen.backRow = t->m_itemCursor.m_cursor;
            g_seen.backState = t->m_state;
            press(mvp::keyBit(mvp::KeyEsc));
            g_phase = kIdle;
            return;
        case kIdle:
            if (!menuReady(t)) return;
            // The second idle spell is shortened; its end is the same as the first's.
            if (g_seen.demos == 1 && g_seen.idleWithoutDemo == 0 && g_idleCount < kSecondIdleStart)
                g_idleCount = kSecondIdleStart;
            // Nothing is pressed: the idle count runs up to the demo.
            if (g_seen.demos >= 2 || (g_seen.demos == 1 && ++g_seen.idleWithoutDemo > kNoDemoFrames)) {
                press(mvp::keyBit(mvp::KeyEsc));
                g_phase = kQuit;
            }
            return;
        case kQuit:
            if (menuReady(t)) press(mvp::keyBit(mvp::KeyEsc));
            return;
        default: return;
    }
}

int probe(void*) {
    g_seen.frames++;
    if (g_seen.frames == 1) {
        writeSlot();
        // Two frames of three are not drawn: the run needs frames, not pictures.
        g_mother.m_config.m_frameSkip = kFrameSkip;
    }
    wrapArchive(true);
    if (g_waitKeys > 0) g_waitKeys--;
    if (getenv("MV_PROBE_TRACE") && g_seen.frames % 200 == 0)
        std::fprintf(stderr, "f %d phase %d title %d state %d sub %d game %d demo %d demos %d\n",
                     g_seen.frames, g_phase, g_title != nullptr, g_title ? g_title->m_state : -1,
                     g_title ? g_title->m_subState : -1, g_game != nullptr, demoPlaying(), g_seen.demos);
    watchGame();
    if (TitleInf* t = g_title) watchTitle(t);
    else g_lastTitle = nullptr;
    if (g_giveUp.passed()) {
        writeReport();
        wrapArchive(false);
        return kTaskQuit;
    }
    return kTaskNext;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mv_replaylist_probe REPORT\n");
        return 2;
    }
    g_report = argv[1];
    g_ownDemo = replayOf(kDemoFrames, 11);
    mvp::setClock(&s_clock);
    return runProbeGame(argv[0], {.m_input = &s_keys, .m_tasks = {{probe, kProbePriority}}});
}
