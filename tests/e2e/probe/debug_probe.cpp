// The program with the development screens opened by hand once the title's menu is up (the
// title itself stands still meanwhile): the sound test plays and stops an effect chosen with the
// arrows, then the enemy-script viewer lists a script name from "../../data", loads that script
// from the sample archive with the in-game managers, plays one of its moving enemies, stops it
// with the joypad-only button and quits through its menu. Usage: mv_debug_probe REPORT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/hooks.h"
#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/sound.h"
#include "e2e/support/probedeadline.h"
#include "e2e/support/probestart.h"
#include "game/debugview.h"
#include "game/enemy.h"
#include "game/mother.h"
#include "game/title.h"
#include "platform/input.h"
#include "script/sptlib.h"

namespace {

constexpr int kProbePriority = 3;   // before the screens, after the input is polled
constexpr int kAfterPriority = 30;  // after them: the quit they request ends the program next frame
const ProbeDeadline g_giveUp;       // from the program's start
constexpr int kEffect = 3;
constexpr int kRunFrames = 180;
constexpr const char* kScript = "ecl1_b.ecl";  // a scene's script of the sample archive
constexpr const char* kSub = "Enemy0";         // one of its enemies, which drifts down as it fires

std::string g_report;
mvp::ScriptedInput s_keys;
int g_wait = 0, g_step = 0, g_count = 0;

struct Seen {
    int effect = -1, played = 0, stopped = 0;
    int listed = -1, subs = -1, loadFrames = 0, enemies = 0, moved = 0, stoppedEnemies = -1, quit = 0;
} g_seen;
float g_firstX = 0.0f, g_firstY = 0.0f;

void press(uint32_t buttons) {
    s_keys.push(keysForButtons(buttons));
    s_keys.push(0);
    g_wait = 3;
}

bool effectPlaying(int id) {
    const SeSlotInf& s = g_sound.m_slots[id];
    return s.m_buffer && s.m_buffer->isPlaying();
}

void writeReport() {
    FILE* f = std::fopen(g_report.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "effect %d played %d stopped %d\n", g_seen.effect, g_seen.played, g_seen.stopped);
    std::fprintf(f, "listed %d subs %d load frames %d\n", g_seen.listed, g_seen.subs, g_seen.loadFrames);
    std::fprintf(f, "enemies %d moved %d after stop %d quit %d\n", g_seen.enemies, g_seen.moved,
                 g_seen.stoppedEnemies, g_seen.quit);
    std::fclose(f);
}

// A data folder two levels above a working folder inside the per-user folder, holding the name.
void makeDataFolder() {
    const char* home = std::getenv("APPDATA");
    const std::filesystem::path root = std::filesystem::path(home ? home : "/tmp") / "debugprobe";
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "run" / "here");
    std::ofstream(root / "data" / kScript) << "listed only";
    std::filesystem::current_path(root / "run" / "here");
}

int subIndex(const SptResourceInf* r) {
    for (int i = 0; r && i < r->m_subCount; i++)
        if (std::strcmp(r->m_subTable[i].m_name, kSub) == 0) return i;
    return -1;
}

// One step of the visit, once the keys of the last one have been polled.
void visit() {
    TitleInf* t = g_title;
    switch (g_step) {
        case 0:
            if (!t || t->m_state != kTitleMainMenu || t->m_subState != 2) return;
            if (t->m_calcTask) t->m_calcTask->setActive(false);
            SoundTestInf::create();
            g_step++;
            g_wait = 2;
            return;
        case 1:
            if (g_soundTest->m_effect.m_cursor < kEffect) return press(kBtnRight);
            g_seen.effect = g_soundTest->m_effect.m_cursor;
            press(kBtnShot);
            g_step++;
            return;
        case 2:
            g_seen.played = effectPlaying(kEffect);
            press(kBtnSecond);
            g_step++;
            return;
        case 3:
            g_seen.stopped = !effectPlaying(kEffect);
            SoundTestInf::release();
            makeDataFolder();
            EclViewInf::create();
            g_step++;
            g_wait = 2;
            return;
        case 4:
            g_seen.listed = g_eclView->m_files.m_count;
            press(kBtnShot);
            g_step++;
            return;
        case 5: {
            if (g_eclView->m_state.load() == kDebugStateLoading) {
                g_seen.loadFrames++;
                return;
            }
            const SptResourceInf* r = g_enemyCtrl ? g_enemyCtrl->m_resource : nullptr;
            g_seen.subs = r ? r->m_subCount : 0;
            if (subIndex(r) < 0) {
                g_step = 9;
                return;
            }
            press(kBtnDown);
            g_step++;
            return;
        }
        case 6:
            if (g_eclView->m_subCursor.m_cursor != subIndex(g_enemyCtrl->m_resource)) return press(kBtnRight);
            press(kBtnShot);  // the sub starts when shot is let go
            g_step++;
            return;
        case 7:
            if (g_eclView->m_state.load() != kDebugStateRunning) return;
            if (g_count == 0) {
                g_firstX = g_eclView->m_pos.x;
                g_firstY = g_eclView->m_pos.y;
            }
            if (g_enemyCtrl->m_count > g_seen.enemies) g_seen.enemies = g_enemyCtrl->m_count;
            if (g_eclView->m_pos.x != g_firstX || g_eclView->m_pos.y != g_firstY) g_seen.moved = 1;
            if (++g_count < kRunFrames) return;
            // No joypad under test: its button goes straight into this frame's input.
            g_input[0].m_pressed |= kDebugStopButton;
            g_step++;
            g_wait = 2;
            return;
        case 8:
            g_seen.stoppedEnemies = g_enemyCtrl ? g_enemyCtrl->m_count : -1;
            press(kBtnDown);
            g_step++;
            return;
        case 9:
            if (g_eclView->m_menu.m_cursor != kDebugEntryQuit) return press(kBtnDown);
            press(kBtnShot);
            g_step++;
            return;
        default: break;
    }
}

// The screens' quit request is seen in the frame that makes it.
int after(void*) {
    if (g_mother.m_nextScene == kSceneQuit && !g_seen.quit) {
        g_seen.quit = 1;
        writeReport();
        // Nothing of the program deletes the screens: the probe that made them does.
        EclViewInf::release();
        SoundTestInf::release();
    }
    return kTaskNext;
}

int probe(void*) {
    if (g_wait > 0) g_wait--;
    else if (!g_seen.quit) visit();
    if (g_giveUp.passed()) {
        writeReport();
        return kTaskQuit;
    }
    return kTaskNext;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mv_debug_probe REPORT\n");
        return 2;
    }
    g_report = argv[1];
    return runProbeGame(argv[0],
                        {.m_input = &s_keys, .m_tasks = {{probe, kProbePriority}, {after, kAfterPriority}}});
}
