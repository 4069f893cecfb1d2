// The program as the player starts it, driven through the title's options and music room with
// scripted keys and a scripted joypad: the music and effect volumes are turned down, the shot is
// moved to joypad button 2 (taking it from the two entries that held it), Back leaves; the moved
// button then chooses the music room, where a heard song plays at once, an unheard one after the
// warning, and cancel brings back the title music; two cancels quit. A calc task notes what it saw
// and writes the report when the title asks to quit. Usage: mv_options_probe REPORT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/hooks.h"
#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/sound.h"
#include "e2e/support/probedeadline.h"
#include "e2e/support/probestart.h"
#include "game/mother.h"
#include "game/title.h"
#include "game/titleoptions.h"
#include "platform/input.h"

namespace {

constexpr int kProbePriority = 5;
const ProbeDeadline g_giveUp;      // from the program's start
constexpr int kSettleFrames = 30;  // for music commands to be worked off
constexpr int kNewShotButton = 2;
constexpr int kMusicTarget = 90, kEffectTarget = 60;

std::string g_report;
mvp::ScriptedInput s_keys;

struct Seen {
    int frames = 0;
    int levelBefore = 1, levelAfter = 1, effectLevel = 1;
    int musicVolume = -1, effectVolume = -1;
    int working[4] = {-9, -9, -9, -9};
    int live[4] = {-9, -9, -9, -9};
    int padOpened = 0;  // the music room was chosen with the joypad's new shot button
    std::string heard, afterWarning, back;
    int warned = 0, stoppedOnWarning = 0;
    int optionsLeft = 0, roomLeft = 0;
    bool quit = false;
} g_seen;

int g_phase = 0;
int g_waitKeys = 0;
int g_settle = 0;

void press(mvp::KeySet k) {
    s_keys.push(k);
    s_keys.push(0);
    g_waitKeys += 2;
}

void pressPad(int button) {
    mvp::JoypadState down, up;
    down.buttons = 1u << button;
    s_keys.push(0, down);
    s_keys.push(0, up);
    g_waitKeys += 2;
}

// The playing stream's slot-0 track and level, or false when nothing plays.
bool musicPlaying(std::string* track, int* level) {
    CStreamingSound* s = g_sound.m_stream;
    mvp::AudioBuffer* b = s ? s->GetBuffer() : nullptr;
    if (!b || !b->isPlaying()) return false;
    *track = g_sound.m_bgmNames[0];
    *level = b->volume();
    return true;
}

std::string playingTrack() {
    std::string track;
    int level = 0;
    return musicPlaying(&track, &level) ? track : "-";
}

void writeReport() {
    FILE* f = std::fopen(g_report.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "music level before %d after %d\n", g_seen.levelBefore, g_seen.levelAfter);
    std::fprintf(f, "volumes music %d effect %d effect level %d\n", g_seen.musicVolume, g_seen.effectVolume,
                 g_seen.effectLevel);
    std::fprintf(f, "working %d %d %d %d\n", g_seen.working[0], g_seen.working[1], g_seen.working[2],
                 g_seen.working[3]);
    std::fprintf(f, "live %d %d %d %d\n", g_seen.live[0], g_seen.live[1], g_seen.live[2], g_seen.live[3]);
    std::fprintf(f, "options left %d pad opened %d\n", g_seen.optionsLeft, g_seen.padOpened);
    std::fprintf(f, "heard %s warned %d stopped %d after warning %s\n", g_seen.heard.c_str(), g_seen.warned,
                 g_seen.stoppedOnWarning, g_seen.afterWarning.c_str());
    std::fprintf(f, "room left %d back %s\n", g_seen.roomLeft, g_seen.back.c_str());
    std::fprintf(f, "quit %d frames %d\n", g_seen.quit, g_seen.frames);
    std::fclose(f);
}

// Presses up or down until the cursor is on `target`; true once it is.
bool steer(const MenuCursorInf& c, int target) {
    if (c.m_cursor == target) return true;
    press(mvp::keyBit(c.m_cursor > target ? mvp::KeyUp : mvp::KeyDown));
    return false;
}

void step(TitleInf* t) {
    const bool menu = t->m_state == kTitleMainMenu && t->m_subState == 2;
    const bool options = t->m_state == kTitleOptions && t->m_timerA.m_cur > kOptionInputFrames;
    const bool room = t->m_state == kTitleMusicRoom && t->m_subState == 2;
    ConfigInf& cfg = g_mother.m_config;
    std::string track;
    int level = 0;
    switch (g_phase) {
        case 0:  // to the options
            if (menu && steer(t->m_mainCursor, kTitleEntryOptions)) {
                press(mvp::keyBit(mvp::KeyEnter));
                g_phase++;
            }
            return;
        case 1:  // the music volume down twice
            if (!options) return;
            if (musicPlaying(&track, &level) && g_seen.levelBefore == 1) g_seen.levelBefore = level;
            if (!steer(t->m_mainCursor, kOptionItemMusic)) return;
            if (cfg.m_musicVolume > kMusicTarget) {
                press(mvp::keyBit(mvp::KeyLeft));
                return;
            }
            if (++g_settle < kSettleFrames) return;
            g_settle = 0;
            if (musicPlaying(&track, &level)) g_seen.levelAfter = level;
            g_phase++;
            return;
        case 2:  // the effect volume down, until its sample has played at the new level
            if (!steer(t->m_mainCursor, kOptionItemEffects)) return;
            if (cfg.m_soundVolume > kEffectTarget) {
                press(mvp::keyBit(mvp::KeyLeft));
                return;
            }
            if (++g_settle < 2 * kOptionSamplePeriod) return;
            g_settle = 0;
            if (mvp::AudioBuffer* b = g_sound.m_slots[kOptionSampleSe].m_buffer)
                g_seen.effectLevel = b->volume();
            g_phase++;
            return;
        case 3:  // the shot button onto joypad button 2
            if (!steer(t->m_mainCursor, kOptionItemFirstButton)) return;
            pressPad(kNewShotButton);
            g_phase++;
            return;
        case 4:  // down to Back, which leaves
            for (int e = 0; e < 4; e++) g_seen.working[e] = t->m_optJoypad[e];
            if (steer(t->m_mainCursor, kOptionItemBack)) {
                press(mvp::keyBit(mvp::KeyEnter));
                g_phase++;
            }
            return;
        case 5:  // on the menu again: the new shot button chooses the music room
            if (!menu) return;
            g_seen.optionsLeft = 1;
            g_seen.musicVolume = cfg.m_musicVolume;
            g_seen.effectVolume = cfg.m_soundVolume;
            for (int e = 0; e < 4; e++) g_seen.live[e] = g_input[0].m_joypadMap[e];
            if (steer(t->m_mainCursor, kTitleEntryMusicRoom)) {
                pressPad(kNewShotButton);
                g_phase++;
            }
            return;
        case 6:  // the first song has been heard (the title plays it): it plays at once
            if (t->m_state == kTitleMusicRoom) g_seen.padOpened = 1;
            if (!room) return;
            if (g_settle == 0) press(mvp::keyBit(mvp::KeyEnter));
            if (++g_settle < kSettleFrames) return;
            g_settle = 0;
            g_seen.heard = playingTrack();
            press(mvp::keyBit(mvp::KeyDown));
            g_phase++;
            return;
        case 7:  // the second has not: a warning and no music first, then it plays
            if (g_settle == 0) press(mvp::keyBit(mvp::KeyEnter));
            if (++g_settle < kSettleFrames) return;
            g_settle = 0;
            g_seen.warned = t->m_musicWarning;
            g_seen.stoppedOnWarning = playingTrack() == "-";
            press(mvp::keyBit(mvp::KeyEnter));
            g_phase++;
            return;
        case 8:
            if (++g_settle < kSettleFrames) return;
            g_settle = 0;
            g_seen.afterWarning = playingTrack();
            press(mvp::keyBit(mvp::KeyEsc));
            g_phase++;
            return;
        case 9:  // cancel: the menu and the title music again
            if (!menu) return;
            if (++g_settle < kSettleFrames) return;
            g_seen.roomLeft = 1;
            g_seen.back = playingTrack();
            g_phase++;
            return;
        default:  // cancel jumps to Quit, a second cancel quits
            if (menu) press(mvp::keyBit(mvp::KeyEsc));
            return;
    }
}

int probe(void*) {
    g_seen.frames++;
    if (getenv("MV_PROBE_TRACE") && g_seen.frames % 100 == 0)
        std::fprintf(stderr, "f %d phase %d state %d sub %d\n", g_seen.frames, g_phase,
                     g_title ? g_title->m_state : -1, g_title ? g_title->m_subState : -1);
    if (g_waitKeys > 0) g_waitKeys--;
    TitleInf* t = g_title;
    if (t && t->m_started) {
        if (t->m_state == kTitleQuit ||
            (t->m_state == kTitleWaitScene && g_mother.m_nextScene == kSceneQuit)) {
            if (!g_seen.quit) {
                g_seen.quit = true;
                writeReport();
            }
        } else if (g_waitKeys == 0) {
            step(t);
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
        std::fprintf(stderr, "usage: mv_options_probe REPORT\n");
        return 2;
    }
    g_report = argv[1];
    return runProbeGame(argv[0], {.m_input = &s_keys, .m_tasks = {{probe, kProbePriority}}});
}
