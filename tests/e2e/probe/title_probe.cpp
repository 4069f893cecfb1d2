// The program as the player starts it, driven through the title with scripted input: every
// main-menu entry is chosen and left again (the manual with Esc), Start plays the first scene, the
// game is sent back to the title, and two cancels quit. A calc task notes what the title did and
// writes the report when the title asks to quit. Usage: mv_title_probe REPORT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "e2e/support/probedeadline.h"
#include "e2e/support/probestart.h"
#include "game/game.h"
#include "game/help.h"
#include "game/loading.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/title.h"
#include "game/titleoptions.h"
#include "platform/input.h"

namespace {

// Before the pause screen, whose tutorial prompts stop the rest of the calc pass.
constexpr int kProbePriority = 5;
const ProbeDeadline g_giveUp;  // from the program's start
constexpr int kGameFramesBeforeReturn = 120;

std::string g_report;
mvp::ScriptedInput s_keys;
const auto g_start = std::chrono::steady_clock::now();

struct Seen {
    int frames = 0;
    uint32_t states = 0;  // bit per title state visited
    int helpOpened = 0, helpClosed = 0;
    int gameFrames = 0;       // game frames after its set-up
    int titleGoneAt = -1;     // game frame the title was deleted at
    int titles = 0;           // title objects seen
    int secondMode = -1;      // entry mode of the title after the game
    double firstDrawMs = -1;  // from the program's start to the title's first live frame
    double handOverMs = -1;   // to the boot loader's hand-over (the logo then still has its frames)
    bool quit = false;
    int sceneStarted = -1;  // scene id the game set-up found chosen
    int selectLeft = 0;     // the level select left by cancel
    int selectTexts = 0;    // mission text sprites seen on the level select
} g_seen;

const TitleInf* g_lastTitle = nullptr;
bool g_helpSeen = false;
int g_step = 0;      // index into the entries to visit
int g_waitKeys = 0;  // frames of queued keys still to run
bool g_returned = false;

// Entries in the order the probe visits them; Start last.
constexpr int kVisit[] = {kTitleEntryReplay, kTitleEntryMusicRoom, kTitleEntryOptions, kTitleEntryManual,
                          kTitleEntryStart};

void press(mvp::KeySet k) {
    s_keys.push(k);
    s_keys.push(0);
    g_waitKeys += 2;
}

bool menuReady(const TitleInf* t) { return t->m_state == kTitleMainMenu && t->m_subState == 2; }

void writeReport() {
    FILE* f = std::fopen(g_report.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "states");
    for (int s = 0; s < 12; s++)
        if (g_seen.states & (1u << s)) std::fprintf(f, " %d", s);
    std::fprintf(f, "\nhelp opened %d closed %d\n", g_seen.helpOpened, g_seen.helpClosed);
    std::fprintf(f, "titles %d second mode %d\n", g_seen.titles, g_seen.secondMode);
    std::fprintf(f, "game frames %d title gone at %d\n", g_seen.gameFrames, g_seen.titleGoneAt);
    std::fprintf(f, "quit %d frames %d\n", g_seen.quit, g_seen.frames);
    std::fprintf(f, "select scene %d cancelled %d texts %d\n", g_seen.sceneStarted, g_seen.selectLeft,
                 g_seen.selectTexts);
    std::fprintf(f, "first title frame ms %.1f hand-over ms %.1f\n", g_seen.firstDrawMs, g_seen.handOverMs);
    std::fclose(f);
}

int probe(void*) {
    g_seen.frames++;
    if (getenv("MV_PROBE_TRACE") && g_seen.frames % 100 == 0)
        std::fprintf(stderr, "f %d title %d state %d sub %d game %d help %d scene %d next %d\n",
                     g_seen.frames, g_title != nullptr, g_title ? g_title->m_state : -1,
                     g_title ? g_title->m_subState : -1, g_game != nullptr, g_help != nullptr,
                     g_mother.m_scene, g_mother.m_nextScene);
    if (g_waitKeys > 0) g_waitKeys--;
    TitleInf* t = g_title;
    if (t != g_lastTitle && t) {
        g_seen.titles++;
        if (g_seen.titles == 2) g_seen.secondMode = t->m_entryMode;
    }
    g_lastTitle = t;
    if (g_game && !(g_game->m_flags & kGameInitialising)) {
        g_seen.gameFrames++;
        // A tutorial prompt waits for the shot button: pass it.
        if (g_pause && g_pause->m_state >= PauseInf::kPromptOpening &&
            g_pause->m_state <= PauseInf::kPromptClosing && g_waitKeys == 0)
            press(mvp::keyBit(mvp::KeyEnter));
        if (!t && g_seen.titleGoneAt < 0) g_seen.titleGoneAt = g_seen.gameFrames;
        if (g_seen.gameFrames == kGameFramesBeforeReturn && !g_returned) {
            g_returned = true;
            g_mother.setNextScene(kSceneTitle);
        }
    }
    if (g_loading && g_loading->handedOver() && g_seen.handOverMs < 0)
        g_seen.handOverMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start).count();
    if (t) {
        if (t->m_started && g_seen.firstDrawMs < 0)
            g_seen.firstDrawMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start).count();
        g_seen.states |= 1u << (t->m_state & 31);
        if (g_help && !g_helpSeen) {
            g_helpSeen = true;
            g_seen.helpOpened++;
        }
        if (!g_help && g_helpSeen) {
            g_helpSeen = false;
            g_seen.helpClosed++;
        }
        // The manual's topic menu is left with Esc.
        if (g_help && g_help->m_state == HelpInf::kStateRun && g_help->m_step.load() == HelpInf::kStepMenu &&
            g_waitKeys == 0)
            press(mvp::keyBit(mvp::KeyEsc));
        // The options are left from Back (up from the first item), the music room with Esc.
        if (t->m_state == kTitleOptions && t->m_timerA.m_cur > kOptionInputFrames && g_waitKeys == 0)
            press(mvp::keyBit(t->m_mainCursor.m_cursor == kOptionItemBack ? mvp::KeyEnter : mvp::KeyUp));
        if (t->m_state == kTitleMusicRoom && t->m_subState == 2 && g_waitKeys == 0)
            press(mvp::keyBit(mvp::KeyEsc));
        if (t->m_state == kTitleQuit || t->m_state == kTitleWaitScene) {
            if (t->m_state == kTitleQuit || g_mother.m_nextScene == kSceneQuit) {
                g_seen.quit = true;
                writeReport();
            }
        }
        // The level select: on the first title the second scene is chosen and started, on the
        // title after the game it is cancelled.
        if (t->m_state == kTitleLevelSelect && t->m_subState == 2 && g_waitKeys == 0 && !g_game) {
            int texts = 0;
            for (int k = 121; k <= 126; k++) texts += t->m_sprites[k].getSprt() != nullptr;
            if (texts > g_seen.selectTexts) g_seen.selectTexts = texts;
            if (g_seen.titles == 2) {
                press(mvp::keyBit(mvp::KeyEsc));
                g_seen.selectLeft++;
            } else if (t->m_selectedSceneId == 0) {
                press(mvp::keyBit(mvp::KeyDown));
            } else if (texts == 6) {
                press(mvp::keyBit(mvp::KeyEnter));
            }
        }
        // The replay list is left with Esc once it takes keys.
        if (t->m_state == kTitleReplayList && t->m_subState == 1 && t->m_timerA.m_cur >= 30 &&
            g_waitKeys == 0)
            press(mvp::keyBit(mvp::KeyEsc));
        if (g_game && g_seen.sceneStarted < 0) g_seen.sceneStarted = g_gameState.m_sceneId;
        if (menuReady(t) && g_waitKeys == 0 && !g_game) {
            if (g_step < static_cast<int>(sizeof kVisit / sizeof kVisit[0]) && g_seen.titles == 1) {
                const int target = kVisit[g_step];
                if (t->m_mainCursor.m_cursor != target) press(mvp::keyBit(mvp::KeyDown));
                else {
                    press(mvp::keyBit(mvp::KeyEnter));
                    g_step++;
                }
            } else if (g_seen.titles == 2) {
                // Cancel jumps to Quit, a second cancel there quits.
                press(mvp::keyBit(mvp::KeyEsc));
            }
        }
    }
    if (g_giveUp.passed()) {
        writeReport();
        return kTaskQuit;
    }
    return kTaskNext;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mv_title_probe REPORT\n");
        return 2;
    }
    g_report = argv[1];
    return runProbeGame(argv[0], {.m_input = &s_keys, .m_tasks = {{probe, kProbePriority}}});
}
