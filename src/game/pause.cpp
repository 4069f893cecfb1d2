/*
 * Runs the overlay that stops play: the pause menu, the menu after a replay, the lost and cleared
 * screens, the prompts, and the replay slots with their name entry. calcIdle picks what opens,
 * pause saves the random state and the game speed, and calc then steps m_state with m_timer pacing
 * it. The menu sprites follow through numbered interrupts, while draw writes the texts from the
 * same state and cursor. Lists opened over a menu push the cursor and pop it on leaving. The
 * overlay closes through unpause, closeMenu or finish.
 */
#include "game/pause.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <new>

#include "core/kovfile.h"
#include "core/main.h"
#include "core/playfield.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "game/ascii.h"
#include "game/camera.h"
#include "game/front.h"
#include "game/game.h"
#include "game/help.h"
#include "game/loading.h"
#include "game/menucursor.h"
#include "game/mother.h"
#include "game/photo.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/scene.h"
#include "game/score.h"

// The current overlay or null. create sets it once nothing can fail any more, and the destructor
// clears it.
PauseInf* g_pause = nullptr;

namespace {

constexpr const char* kHintFile = "../../src/spt/help.txt";
constexpr int kOpenFrames = 10;
constexpr int kCloseFrames = 12;
constexpr int kManualFrame = 20;
constexpr int kPauseRefusedFrames = 30;
constexpr int kPromptCloseFrames = 15;
constexpr int kMenuPacing = 0, kScreenPacing = 1, kPlayPacing = 2;
constexpr int kUnlockFirstScene = 134, kUnlockLastScene = 138;
constexpr uint32_t kOpenButtons = kBtnEsc | kBtnJoypadPause;
constexpr uint32_t kHintColour = 0xFFFFE0C0u;
constexpr uint32_t kItemColour = 0xFFC0C0C0u, kItemChosen = 0xFFFFFF00u, kItemDisabled = 0xFF606060u;
constexpr float kPhotoFrameX = 240.0f, kPhotoFrameY = 128.0f, kPhotoShownScale = 0.5f;
constexpr float kBreakdownX = 352.0f, kBreakdownY = 64.0f;  // the shown photo's score column
constexpr float kPhotoCountX = 144.0f, kPhotoCountY = 216.0f;

// Interrupts the overlay sends to its sprites.
constexpr int kIntClose = 1;         // the capture, menu and prompt sprites leave
constexpr int kIntOpen = 3;          // a menu comes in
constexpr int kIntItemDisabled = 5;  // an item's sprite is greyed
constexpr int kIntItemChosen = 6;    // an item's sprite answers its choice
constexpr int kIntItemShown = 7;     // + item: the menu shows the item under the cursor
constexpr int kIntQuestion = 14;     // the yes/no question comes in over the menu
constexpr int kIntAnswerShown = 15;  // + answer: the question shows the answer under the cursor
// These numbers overlap kIntItemShown plus an item. They mean something else because they go to
// the photo sprite and not to the menu, so the target matters as much as the number.
constexpr int kIntPhotoHidden = 11, kIntPhotoShown = 12;  // the photo frame, around the slot list
// The photo frame while browsing: the shown photo leaves and the next one comes in, to the left
// for the next photo (right), to the right for the one before (left).
constexpr int kIntPhotoLeavesLeft = 7, kIntPhotoLeavesRight = 8;
constexpr int kIntPhotoEntersLeft = 9, kIntPhotoEntersRight = 10;
constexpr int kIntMarkerOn = 2, kIntMarkerOff = 3;  // the shown photo's marker, the one before

// The capture of the play field: a sprite of the root's text animation covering it.
constexpr int kCaptureScript = 75, kCaptureTintScript = 80;

constexpr float kPromptTextX = 200.0f, kPromptTextY = 112.0f;
constexpr const char* kPromptText = "Press the shot button to go on.";

// The cursor row indexes this list and kMenuItemSprites alike, so both must keep the same order,
// and a new item needs an entry in each.
const char* const kMenuItems[] = {"Resume", "Quit to title", "Save replay", "Manual", "Retry"};
// Each pause-menu item's child sprite, by item.
constexpr int kMenuItemSprites[] = {kPauseResumeItem, kPauseQuitItem, kPauseSaveItem, kPauseManualItem,
                                    kPauseRetryItem};
constexpr float kQuestionX = 256.0f, kQuestionY = 304.0f, kQuestionPitch = 20.0f;
// Quit and save must keep the same rows here and in kClearItems, 1 and 2, because calcResult tests
// kFailQuit and kFailSaveReplay on both screens.
const char* const kFailItems[] = {"Retry", "Quit to title", "Save replay", "Manual"};
const char* const kClearItems[] = {"Next scene", "Quit to title", "Save replay", "Retry"};
constexpr int kMenuItemCount = static_cast<int>(std::size(kMenuItems));
constexpr int kFailItemCount = static_cast<int>(std::size(kFailItems));
constexpr int kClearItemCount = static_cast<int>(std::size(kClearItems));

constexpr int kConfirmFrames = 20, kConfirmListen = 30, kConfirmLeave = 20;
// The answers are cursor rows and also offsets on kIntAnswerShown: "No" under the cursor sends 15
// + 1 = 16.
constexpr int kYes = 0, kNo = 1;
constexpr uint32_t kSlotGrey = 0xFF808080u, kSlotYellow = 0xFFFFFF00u;
constexpr float kSlotX = 144.0f, kSlotY = 64.0f, kSlotPitch = 15.0f;
constexpr float kEntryX = 198.0f, kEntryY = 224.0f, kCaretPitch = 9.0f;
constexpr float kKeysX = 208.0f, kKeysY = 320.0f, kKeyPitch = 18.0f, kKeyRowPitch = 16.0f;

// Slot numbers count from 1.
void slotFileName(int slot, char* out, size_t cap) { std::snprintf(out, cap, REPLAY_SLOT_FORMAT, slot); }

// Writes the attempt being recorded into the slot; a failed write keeps the slot's old file.
int saveReplayToSlot(int slot, const char* name, int endMarker) {
    char file[32];
    slotFileName(slot, file, sizeof file);
    // Having no recording gives -1 and takes the same way out as a failed write: a log line, and
    // the code handed back.
    const int r = g_replay ? g_replay->saveReplay(file, name, endMarker) : -1;
    if (r != 0) g_log.print("The replay could not be saved in slot %d.\r\n", slot);
    return r;
}

// The states of the slot list and of its name entry, from the pause menu and both result screens.
bool entersName(int state) {
    return state == PauseInf::kNameEntry || state == PauseInf::kFailName || state == PauseInf::kClearName;
}
// Name entry counts as showing the slots because drawSlots draws both views and calcSlots steps
// both.
bool showsSlots(int state) {
    return state == PauseInf::kSlotList || state == PauseInf::kFailSlots || state == PauseInf::kClearSlots ||
           entersName(state);
}

// The local date of a time stamp; all zero when it has none.
std::tm localDate(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) tm = std::tm{};
    return tm;
}

// Copies at most kHintLineChars characters of src.
void copyHintLine(char* dst, const char* src) {
    // dst needs room for kHintLineChars + 1 bytes, since the terminator goes right after the
    // copied characters.
    const size_t n = strnlen(src, kHintLineChars);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

// A "level:N" line opens a hint in group N and the next two text lines become its two lines. Blank
// lines and lines starting with "#" are passed over even between those two, "end" stops the
// reading, and text outside an open hint is ignored.
void parseHints(const uint8_t* data, size_t size, HintTableInf* out) {
    std::memset(out, 0, sizeof *out);
    if (!data) return;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    char line[TEXT_LINE_MAX + 1];
    char* target[2] = {nullptr, nullptr};  // the open hint's lines still to fill
    int pending = 0;
    while (p < end) {
        p = readTextLine(p, end, line, sizeof line);
        if (line[0] == 0 || line[0] == '#') continue;
        if (std::strncmp(line, "end", 3) == 0) break;
        if (std::strncmp(line, "level:", 6) == 0) {
            // atoi gives 0 when no number follows, so such a line opens a hint in group 0.
            const int g = std::atoi(line + 6);
            pending = 0;
            // Hints past the groups or a group's room are read and dropped.
            if (g < 0 || g >= kHintGroups || out->m_count[g] >= kHintsPerGroup) {
                target[0] = target[1] = nullptr;
                pending = 2;
                continue;
            }
            // The hint is counted before its text is read. One cut short by another "level:" line
            // or by the end of the file therefore still takes its turn, with the missing lines
            // empty.
            const int k = out->m_count[g]++;
            target[0] = out->m_lines[g][k][0];
            target[1] = out->m_lines[g][k][1];
            pending = 2;
            continue;
        }
        if (pending > 0) {
            // pending runs down from 2, so the first text line goes to target 2 - 2 = 0 and the
            // second to 2 - 1 = 1. For a dropped hint the targets are null and the lines are just
            // used up.
            char* dst = target[2 - pending];
            if (dst) copyHintLine(dst, line);
            --pending;
        }
    }
}

// ---- Creation ----

PauseInf* PauseInf::create(int mode) {
    // The old overlay goes first, so a failure further down leaves g_pause null and not pointing
    // at the previous one.
    release();
    int size = 0;
    uint8_t* file = loadFile(kHintFile, &size, 0);
    if (!file) {
        g_log.print("Couldn't find screen config data. Load failed.\r\n");
        return nullptr;
    }
    auto* p = new (std::nothrow) PauseInf();
    if (!p) {
        std::free(file);
        return nullptr;
    }
    parseHints(file, static_cast<size_t>(size), &p->m_hints);
    std::free(file);
    p->m_mode = mode;
    // Every level shows the hints of group 0.
    p->m_hintGroup = 0;
    if (g_funcCtrl) {
        // Both tasks start inactive and carry the object as a raw pointer. enable wakes them, and
        // the destructor has to cut them before the object is gone.
        p->m_calcTask = g_funcCtrl->addCalcInactive(onCalc, p, kPauseCalcPriority);
        p->m_drawTask = g_funcCtrl->addDrawInactive(onDraw, p, kPauseDrawPriority);
    }
    // If one of the two could not be added, deleting the object also cuts the one that was.
    if (!p->m_calcTask || !p->m_drawTask) {
        delete p;
        return nullptr;
    }
    p->m_cursor = MenuCursorInf();
    p->m_timer2.set(0);
    g_pause = p;
    return p;
}

// Deleting null does nothing and the destructor clears g_pause, so a second call has no effect.
void PauseInf::release() { delete g_pause; }

PauseInf::~PauseInf() {
    // The callbacks work on this object, so they are cut before the things they use are released.
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    if (m_help) HelpInf::release();
    freeSlotInfos();
    if (g_sprtCtrl) {
        if (m_menuSprite) g_sprtCtrl->deleteSprt(m_menuSprite);
        if (m_photoSprite) g_sprtCtrl->deleteSprt(m_photoSprite);
        if (m_photoLeavingSprite) g_sprtCtrl->deleteSprt(m_photoLeavingSprite);
        if (m_captureSprite) g_sprtCtrl->deleteSprt(m_captureSprite);
    }
    // This sprite belongs to g_mother and not to the overlay, so a tint still on it from tintField
    // has to be taken off here.
    if (m_fieldTinted && g_mother.m_screenSprt[kScreenSprtToBack])
        g_mother.m_screenSprt[kScreenSprtToBack]->m_color = 0xFFFFFFFFu;
    if (g_pause == this) g_pause = nullptr;
}

void PauseInf::enable() {
    if (m_calcTask) m_calcTask->setActive(true);
    if (m_drawTask) m_drawTask->setActive(true);
}

// ---- Opening and closing ----

void PauseInf::pause(int pacing) {
    if (g_game) g_game->m_flags |= kGamePaused;
    captureField();
    // The random state is put back on every way out, so numbers drawn while the overlay is up do
    // not shift the game's own sequence. The speed is held at 1 meanwhile, and unpause and finish
    // restore it.
    m_savedRand = g_rand;
    m_savedSpeed = g_gameSpeed;
    g_gameSpeed = 1.0f;
    selectSleepEntry(pacing);
    m_timer.set(0);
}

void PauseInf::unpause() {
    if (g_game) g_game->m_flags &= ~kGamePaused;
    interruptCapture(kIntClose);  // a prompt's close has not sent it
    g_rand = m_savedRand;
    g_sound.resumeSe();
    g_gameSpeed = m_savedSpeed;
    selectSleepEntry(kPlayPacing);
    // Pairs with the addPlayTime call made on opening. A replay is not stamped.
    if (g_game && m_mode == kGamePlay) g_game->stampPlayTime(&g_gameState);
}

// Replaces the menu sprite by one running `script` of the front animation. If the animation is not
// there or has no such script the id stays 0, the interrupt helpers then do nothing, and the menu
// still works through its texts.
int32_t PauseInf::menuSprite(int script) {
    if (g_sprtCtrl && m_menuSprite) g_sprtCtrl->deleteSprt(m_menuSprite);
    m_menuSprite = 0;
    SprtGroupInf* g = animInSlot(kFrontAnmSlot);
    if (g_sprtCtrl && g && script < g->m_scriptCount) g_sprtCtrl->createSprtUi(&m_menuSprite, g, script);
    return m_menuSprite;
}

void PauseInf::interruptMenu(int n) {
    if (g_sprtCtrl && m_menuSprite) g_sprtCtrl->setInterrupt(m_menuSprite, n);
}

// Interrupt n to the menu's child running `script` (an item's own sprite), when it has one.
void PauseInf::interruptItem(int script, int n) {
    if (!g_sprtCtrl || !m_menuSprite) return;
    if (const int32_t id = SprtID{m_menuSprite}.findChild(script)) g_sprtCtrl->setInterrupt(id, n);
}

// The capture sprite, and a request for the play field's screen rectangle into its image, served
// when this frame is presented.
void PauseInf::captureField() {
    if (!g_sprtCtrl) return;
    if (m_captureSprite) g_sprtCtrl->deleteSprt(m_captureSprite);
    m_captureSprite = 0;
    SprtGroupInf* g = g_sprtCtrl->m_slots[kAnmSlotText].load();
    // With the text animation not ready there is no capture, and the overlay opens without one.
    if (!g || !g->ready() || kCaptureScript >= g->m_scriptCount) return;
    g_sprtCtrl->createSprtUi(&m_captureSprite, g, kCaptureScript);
    SprtInf* s = g_sprtCtrl->getSprt(m_captureSprite);
    if (!s || !s->m_image) return;
    SprtCaptureInf* c = g_sprtCtrl->freeCapture();
    if (!c) {
        g_log.print("Pause: no capture slot free; the play field keeps its old picture.\r\n");
        return;
    }
    c->m_slot = kAnmSlotText;
    // The copy goes into the texture that the capture sprite itself shows, at its top left corner
    // and at the same size as the source.
    c->m_texture = s->m_image->m_entry;
    c->m_srcX = kPlayfieldScreenLeft, c->m_srcY = kPlayfieldScreenTop;
    c->m_srcW = c->m_dstW = kPlayfieldScreenWidth;
    c->m_srcH = c->m_dstH = kPlayfieldScreenHeight;
    c->m_dstX = c->m_dstY = 0;
    // The request is served by presenting a frame, hence the demand that this one is drawn.
    g_main.drawThisFrame();
}

void PauseInf::interruptCapture(int n) {
    if (g_sprtCtrl && m_captureSprite) g_sprtCtrl->setInterrupt(m_captureSprite, n);
}

// The capture's tint child gives its colour to the play field behind it; once the capture has
// gone the play field is white again.
void PauseInf::tintField() {
    SprtInf* field = g_mother.m_screenSprt[kScreenSprtToBack];
    SprtInf* capture = m_captureSprite && g_sprtCtrl ? g_sprtCtrl->getSprt(m_captureSprite) : nullptr;
    // After kIntClose the sprite ends by itself, so a lookup that finds nothing is the sign to
    // forget its id.
    if (!capture) m_captureSprite = 0;
    SprtInf* tint = capture ? SprtID{m_captureSprite}.findChildSprt(kCaptureTintScript) : nullptr;
    if (!field) return;
    if (tint) {
        // Alpha is forced to full, so a tint that fades passes on its colour without making the
        // play field transparent.
        field->m_color = tint->m_color | 0xFF000000u;
        m_fieldTinted = 1;
    } else if (m_fieldTinted) {
        // The flag makes this happen once after a tint. Otherwise the field's colour is left
        // alone, whoever set it.
        field->m_color = 0xFFFFFFFFu;
        m_fieldTinted = 0;
    }
}

// Brings the menu in but takes no input yet: calcMenu sets up the cursor and starts listening
// after kOpenFrames.
void PauseInf::openMenu() {
    if (g_game) g_game->addPlayTime(&g_gameState);
    m_state = kMenuOpening;
    m_replayMenu = 0;
    pause(kMenuPacing);
    menuSprite(m_mode == kGameReplay ? kPauseReplayPlayMenuScript : kPauseMenuScript);
    interruptMenu(kIntOpen);
    // The order matters: stopping the effects after playSe would cut off the opening sound as
    // well.
    stopAllSoundEffects();
    g_sound.playSe(kPauseSeOpened);
}

// The menu for a replay that has run out. m_replayMenu makes calcMenu disable resume, save and
// manual and ignore the shortcut buttons, which leaves quit and retry.
void PauseInf::openReplayMenu() {
    m_state = kReplayMenuOpening;
    m_replayMenu = 1;
    pause(kMenuPacing);
    menuSprite(kPauseReplayEndMenuScript);
    interruptMenu(kIntOpen);
    stopAllSoundEffects();
}

void PauseInf::openLostScreen() {
    if (m_mode == kGameReplay) openReplayMenu();
    else openFailScreen();
}

void PauseInf::openFailScreen() {
    if (g_game) g_game->addPlayTime(&g_gameState);
    // Called directly during a replay, this goes straight to the title. openLostScreen shows the
    // replay menu in that case.
    if (m_mode == kGameReplay) {
        g_mother.setNextScene(kSceneTitle);
        return;
    }
    m_state = kFailShown;
    m_timer.set(0);
    m_timer2.set(0);
    pause(kScreenPacing);
    // Must come after pause, which stores the current speed. finish then goes back to normal speed
    // and not to whatever the game ran at when it was lost.
    m_savedSpeed = 1.0f;
    // The group's counter names the hint to show and moves on, wrapping at the group's count.
    // Only groups with a counter in the score file rotate; the counters never reach the flags.
    const int n = m_hints.m_count[m_hintGroup];
    m_hintShown = -1;
    if (n > 0) {
        uint8_t* counter = g_score && m_hintGroup < kScoreHintGroups
                               ? &g_score->m_system.m_hintCounters[m_hintGroup]
                               : nullptr;
        // With 3 hints and a counter of 2, hint 2 is shown and (2 + 1) % 3 = 0 is stored. The
        // modulo also brings a counter left over from a longer list into range: 7 becomes hint 1.
        // Without a counter hint 0 is shown.
        m_hintShown = counter ? *counter % n : 0;
        if (counter) *counter = static_cast<uint8_t>((m_hintShown + 1) % n);
    }
}

void PauseInf::openClearScreen() {
    if (g_game) g_game->addPlayTime(&g_gameState);
    if (m_mode == kGameReplay) {
        g_mother.setNextScene(kSceneTitle);
        return;
    }
    m_state = kClearShown;
    pause(kScreenPacing);
    // The clear goes into the record as the screen opens, while applyUnlocks waits for it to close
    // and so already counts this clear.
    updateSceneRecord();
}

void PauseInf::openPrompt(int n) {
    if (m_mode == kGameReplay) return;
    // Only notes the request. calcIdle shows the prompt once nothing else is open, and a second
    // request before that replaces the first.
    m_promptRequest = 1;
    m_promptAsked = n;
}

void PauseInf::showPrompt(int n) {
    if (g_game) g_game->addPlayTime(&g_gameState);
    stopAllSoundEffects();
    g_sound.playSe(kPauseSeOpened);
    m_state = kPromptOpening;
    m_prompt = n;
    pause(kScreenPacing);
    // Prompts from 0 up use consecutive scripts, so prompt 2 runs kPausePromptScript + 2. A
    // negative number takes script 8 of the first face animation instead, and if that is not
    // loaded no sprite is made.
    if (n >= 0) {
        menuSprite(kPausePromptScript + n);
    } else if (g_sprtCtrl && g_front && g_front->m_faces[0]) {
        if (m_menuSprite) g_sprtCtrl->deleteSprt(m_menuSprite);
        m_menuSprite = 0;
        g_sprtCtrl->createSprtUi(&m_menuSprite, g_front->m_faces[0], 8);
    }
}

// Closes a result screen: the menu goes, the speed comes back, and the scene request follows.
void PauseInf::finish(int scene) {
    interruptCapture(kIntClose);
    interruptMenu(kIntClose);
    // The sprite is forgotten and not deleted, so that its script can play the leaving part it was
    // just sent. Keeping the id would let the destructor delete it halfway.
    m_menuSprite = 0;
    deletePhotoSprites();
    if (g_photo) g_photo->hideScoreBreakdown();
    g_rand = m_savedRand;
    g_gameSpeed = m_savedSpeed;
    if (g_game && m_mode == kGamePlay) g_game->stampPlayTime(&g_gameState);
    // calc does nothing in this state, so the scene is requested once and no more input is taken.
    // Unlike unpause, this leaves kGamePaused set, since another scene follows.
    m_state = kFinished;
    g_mother.setNextScene(scene);
}

// ---- Per frame ----

int PauseInf::onCalc(void* self) {
    static_cast<PauseInf*>(self)->calc();
    return kTaskNext;
}

int PauseInf::onDraw(void* self) {
    static_cast<PauseInf*>(self)->draw();
    return kTaskNext;
}

void PauseInf::calc() {
    switch (m_state) {
        case kIdle: calcIdle(); break;
        case kMenuOpening:
        case kReplayMenuOpening:
        case kMenu:
        case kMenuClosing:
        case kConfirmNo:
        case kConfirm:
        case kConfirmYes:
        case kSlotList:
        case kNameEntry:
        case kMenuManual: calcMenu(); break;
        case kFailShown:
            // The lost screen brings in its menu after one tick, where the cleared screen waits
            // kOpenFrames.
            if (m_timer.m_cur < 1) break;
            g_gameSpeed = 1.0f;
            menuSprite(kPauseFailScript);
            m_state = kFail;
            m_timer.set(0);
            menuCursorReset(m_cursor, kFailItemCount, 1, kFailRetry);
            showResultPhotos();
            break;
        case kFail:
        case kFailManual: calcResult(kFailClosing); break;
        case kFailSlots:
        case kFailName:
        case kClearSlots:
        case kClearName: calcSlots(); break;
        case kFailClosing:
            if (m_timer.m_cur < kCloseFrames) break;
            // Save and manual have states of their own in calcResult and do not come here, so the
            // choice is between retry and the title.
            finish(m_cursor.m_cursor == kFailRetry ? kSceneRetry : kSceneTitle);
            break;
        case kClearShown:
            if (m_timer.m_cur < kOpenFrames) break;
            m_state = kClear;
            m_timer.set(0);
            g_gameSpeed = 1.0f;
            menuSprite(kPauseClearScript);
            // The cursor starts on quit, a row that stays enabled even when the next scene is
            // disabled below.
            menuCursorReset(m_cursor, kClearItemCount, 1, kClearQuit);
            // In a level of 9 scenes, index 8 is the last and has no next scene. The item's sprite
            // is a child of the menu sprite, so the greying has to follow menuSprite.
            if (g_gameState.m_level >= 0 && g_gameState.m_level < kLevelCount &&
                g_gameState.m_index >= g_levelSceneCount[g_gameState.m_level] - 1) {
                menuCursorDisable(m_cursor, kClearNext);
                interruptItem(kPauseNextItem, kIntItemDisabled);
            }
            showResultPhotos();
            break;
        case kClear: calcResult(kClearClosing); break;
        case kClearClosing: {
            if (m_timer.m_cur < kCloseFrames) break;
            const int item = m_cursor.m_cursor;
            // Runs whichever item was chosen, and before finish asks for the next scene.
            applyUnlocks();
            finish(item == kClearNext ? kSceneNextScene : item == kClearRetry ? kSceneRetry : kSceneTitle);
            break;
        }
        case kPromptOpening:
            // The prompt does not listen until it has come in, so a press made during play does
            // not dismiss it unread.
            if (m_timer.m_cur >= kOpenFrames) {
                m_state = kPrompt;
                m_timer.set(0);
            }
            break;
        case kPrompt:
            if (menuPressed() & kBtnDecide) {
                g_sound.playSe(kMenuSeDecide);
                interruptMenu(kIntClose);
                m_menuSprite = 0;
                m_state = kPromptClosing;
                m_timer.set(0);
            }
            break;
        case kPromptClosing:
            // Play stays stopped while the prompt's sprite leaves. The capture is told to close
            // only in unpause.
            if (m_timer.m_cur >= kPromptCloseFrames) {
                m_state = kIdle;
                unpause();
            }
            break;
        default: break;
    }
    // The timers tick after the state's step, so a timer set to 0 above has already moved on when
    // the new state first runs.
    m_timer.tick();
    m_timer2.tick();
}

void PauseInf::calcIdle() {
    if (demoPlaying() || !g_game) return;
    // Guards the pause alone: it waits until the game's task is running, set up and
    // kPauseRefusedFrames old. Prompts and results do not wait for this.
    const bool ready = g_game->m_calcTask && g_game->m_calcTask->isActive() &&
                       !(g_game->m_flags & kGameInitialising) &&
                       g_game->m_frameTimer.m_cur >= kPauseRefusedFrames;
    // Opens on a button or when g_main is not active. One thing opens per call, in the order
    // pause, prompt, lost, cleared, and the requests passed over stay set until the overlay is
    // idle again.
    if (ready && ((menuPressed() & kOpenButtons) || !g_main.m_active)) {
        openMenu();
    } else if (m_promptRequest) {
        m_promptRequest = 0;
        showPrompt(m_promptAsked);
    } else if (m_failRequest) {
        m_failRequest = 0;
        openLostScreen();
    } else if (m_clearRequest) {
        m_clearRequest = 0;
        if (m_mode == kGameReplay) openReplayMenu();
        else openClearScreen();
    }
}

// Runs the manual while it is open; true once the player has left it.
bool PauseInf::runManual() {
    if (!m_help) {
        // The menu stays up for these frames so that the chosen item can be seen answering.
        if (m_timer.m_cur < kManualFrame) return false;
        if (g_sprtCtrl && m_menuSprite) g_sprtCtrl->deleteSprt(m_menuSprite);
        m_menuSprite = 0;
        m_help = HelpInf::create();
        // Reporting the manual as left makes the caller bring its menu back, so a failed creation
        // does not leave the player without one.
        if (!m_help) return true;
        return false;
    }
    if (!m_help->m_done.load()) return false;
    HelpInf::release();
    // The destructor releases the manual when this is set, so it has to be cleared together with
    // the release.
    m_help = nullptr;
    return true;
}

void PauseInf::calcMenu() {
    const uint32_t pressed = menuPressed();
    switch (m_state) {
        case kMenuOpening:
        case kReplayMenuOpening:
            if (m_timer.m_cur < kOpenFrames) break;
            if (m_replayMenu) {
                // Starts on quit because resume is disabled in this menu.
                menuCursorReset(m_cursor, kMenuItemCount, 1, kItemQuit);
                for (int i : {kItemResume, kItemSaveReplay, kItemManual}) menuCursorDisable(m_cursor, i);
            } else {
                menuCursorReset(m_cursor, kMenuItemCount, 1, kItemResume);
                if (m_mode == kGameReplay)
                    for (int i : {kItemSaveReplay, kItemManual}) menuCursorDisable(m_cursor, i);
            }
            m_state = kMenu;
            m_timer.set(0);
            // The sprite learns of the cursor through this interrupt alone, so one has to follow
            // each reset or move.
            interruptMenu(kIntItemShown + m_cursor.m_cursor);
            break;
        case kMenu:
            // A frame that moves the cursor handles no button, so a decide press cannot land on a
            // row just reached.
            if (menuCursorUpDown(m_cursor, menuMoving())) {
                interruptMenu(kIntItemShown + m_cursor.m_cursor);
            } else if (pressed & kBtnDecide) {
                g_sound.playSe(kMenuSeDecide);
                const int item = m_cursor.m_cursor;
                if (item != kItemResume) interruptItem(kMenuItemSprites[item], kIntItemChosen);
                switch (item) {
                    case kItemSaveReplay:
                        m_state = kConfirm;
                        m_confirmShown = 0;
                        m_timer.set(0);
                        break;
                    case kItemManual:
                        m_state = kMenuManual;
                        m_timer.set(0);
                        break;
                    default:
                        // Resume sends the menu and the capture away now, so they leave during the
                        // closing frames. Quit and retry keep the menu up until closeMenu, with
                        // the chosen item marked.
                        if (item == kItemResume) {
                            interruptCapture(kIntClose);
                            interruptMenu(kIntClose);
                        }
                        m_state = kMenuClosing;
                        m_timer.set(0);
                        break;
                }
            } else if (!m_replayMenu && (pressed & kBtnR)) {
                interruptItem(kPauseRetryItem, kIntItemChosen);
                interruptCapture(kIntClose);
                // closeMenu acts on the cursor row, so a shortcut has to set it. Without this, R
                // pressed on the resume row would resume the game.
                m_cursor.m_cursor = kItemRetry;
                m_state = kMenuClosing;
                m_timer.set(0);
            } else if (!m_replayMenu && (pressed & kBtnQ)) {
                interruptItem(kPauseQuitItem, kIntItemChosen);
                m_cursor.m_cursor = kItemQuit;
                m_state = kMenuClosing;
                m_timer.set(0);
            } else if (!m_replayMenu && (pressed & kOpenButtons)) {
                m_cursor.m_cursor = kItemResume;
                interruptCapture(kIntClose);
                interruptMenu(kIntClose);
                m_state = kMenuClosing;
                m_timer.set(0);
            }
            break;
        case kMenuClosing:
            if (m_timer.m_cur < kCloseFrames) break;
            closeMenu();
            break;
        case kConfirmNo:
        case kConfirm:
        case kConfirmYes: calcConfirm(); break;
        case kSlotList:
        case kNameEntry: calcSlots(); break;
        case kMenuManual:
            if (runManual()) {
                menuSprite(m_mode == kGameReplay ? kPauseReplayPlayMenuScript : kPauseMenuScript);
                interruptMenu(kIntItemShown + m_cursor.m_cursor);
                m_state = kMenu;
                m_timer.set(0);
            }
            break;
        default: break;
    }
}

void PauseInf::closeMenu() {
    m_state = kIdle;
    g_rand = m_savedRand;
    switch (m_cursor.m_cursor) {
        case kItemResume:
            m_menuSprite = 0;  // it ends on the interrupt it was sent
            unpause();
            break;
        case kItemQuit:
            interruptCapture(kIntClose);
            interruptMenu(kIntClose);
            m_menuSprite = 0;
            g_mother.setNextScene(kSceneTitle);
            break;
        case kItemRetry:
            interruptCapture(kIntClose);
            interruptMenu(kIntClose);
            m_menuSprite = 0;
            g_mother.setNextScene(m_mode == kGameReplay ? kSceneRetryReplay : kSceneRetry);
            break;
        default:
            // Save and manual go to states of their own, so this is a fallback that treats an
            // unexpected row as a resume.
            m_cursor.m_cursor = kItemResume;
            unpause();
            break;
    }
    // On resume unpause has already stamped the time; quit and retry depend on this call.
    if (g_game && m_mode == kGamePlay) g_game->stampPlayTime(&g_gameState);
}

void PauseInf::calcResult(int closingState) {
    const bool clear = closingState == kClearClosing;
    // The cleared screen has no manual, so it gets a value that stands for no state.
    const int manualState = clear ? -1 : kFailManual;
    if (m_state == manualState) {
        if (runManual()) {
            menuSprite(kPauseFailScript);
            m_state = kFail;
            m_timer.set(0);
        }
        return;
    }
    const uint32_t pressed = menuPressed();
    const uint32_t moving = menuMoving();
    if (menuCursorUpDown(m_cursor, moving)) return;
    // At most one kind of input is handled per frame: cursor, photo browsing, keeping the photo,
    // decide, then cancel.
    if (moving & (kBtnLeft | kBtnRight)) {
        browsePhotos((moving & kBtnLeft) ? -1 : 1);
        return;
    }
    if (pressed & kBtnS) {
        chooseShownPhoto();
        return;
    }
    if (pressed & kBtnDecide) {
        g_sound.playSe(kMenuSeDecide);
        const int item = m_cursor.m_cursor;
        // Result items run consecutive scripts, so item 2 is kPauseResultItem + 2, while the
        // next-scene and manual items have scripts of their own. interruptItem passes over a
        // script the menu has no child for.
        interruptItem(clear && item == kClearNext ? kPauseNextItem : kPauseResultItem + item, kIntItemChosen);
        if (!clear && item == kFailManualItem) interruptItem(kPauseManualItem, kIntItemChosen);
        if (item == kFailSaveReplay) {  // item 2 saves a replay on both screens
            // The slot list takes the photo's place on screen. leaveSlotList brings the frame and
            // the score column back.
            if (g_sprtCtrl && m_photoSprite) g_sprtCtrl->setInterrupt(m_photoSprite, kIntPhotoHidden);
            if (g_photo) g_photo->hideScoreBreakdown();
            openSlotList(clear ? kClearSlots : kFailSlots);
        } else if (!clear && item == kFailManualItem) {
            m_state = kFailManual;
            m_timer.set(0);
        } else {
            m_state = closingState;
            m_timer.set(0);
        }
        return;
    }
    if (pressed & kBtnCancel) {
        g_sound.playSe(kMenuSeCancel);
        // The first cancel only moves to quit. A second one leaves the cleared screen, but on the
        // lost screen quitting still takes a decide press.
        if (m_cursor.m_cursor != kFailQuit) {
            m_cursor.m_cursor = kFailQuit;
        } else if (clear) {
            m_state = closingState;
            m_timer.set(0);
        }
    }
}

// ---- Replay slots ----

// The yes/no question before the slot list.
void PauseInf::calcConfirm() {
    const uint32_t pressed = menuPressed();
    switch (m_state) {
        case kConfirm:
            if (!m_confirmShown) {
                if (m_timer.m_cur < kConfirmFrames) break;
                // Keeps the menu's cursor on the save row while the question uses a two-row cursor
                // of its own, starting on "No".
                m_cursor.push();
                menuCursorReset(m_cursor, 2, 0, kNo);
                interruptMenu(kIntQuestion);
                m_confirmShown = 1;
            }
            // The equality sends this once, on the frame the question starts to listen. Later
            // moves send their own.
            if (m_timer.m_cur == kConfirmListen) interruptMenu(kIntAnswerShown + m_cursor.m_cursor);
            if (m_timer.m_cur < kConfirmListen) break;
            if (menuCursorUpDown(m_cursor, menuMoving())) {
                interruptMenu(kIntAnswerShown + m_cursor.m_cursor);
            } else if (pressed & kBtnDecide) {
                const bool yes = m_cursor.m_cursor == kYes;
                g_sound.playSe(yes ? kMenuSeDecide : kMenuSeCancel);
                interruptItem(yes ? kPauseYesItem : kPauseNoItem, kIntItemChosen);
                m_state = yes ? kConfirmYes : kConfirmNo;
                m_timer.set(0);
            } else if (pressed & kBtnCancel) {
                g_sound.playSe(kMenuSeCancel);
                // Cancel on "Yes" only moves to "No", and cancel on "No" gives that answer.
                if (m_cursor.m_cursor == kYes) {
                    m_cursor.m_cursor = kNo;
                    interruptMenu(kIntAnswerShown + kNo);
                } else {
                    interruptItem(kPauseNoItem, kIntItemChosen);
                    m_state = kConfirmNo;
                    m_timer.set(0);
                }
            }
            break;
        case kConfirmNo:
            if (m_timer.m_cur < kConfirmLeave) break;
            m_cursor.pop();
            interruptMenu(kIntItemShown + m_cursor.m_cursor);  // the question goes, the item shows again
            m_state = kMenu;
            m_timer.set(0);
            break;
        case kConfirmYes:
            if (m_timer.m_cur < kConfirmLeave) break;
            // Undoes the question's push before openSlotList makes its own, so the single pop in
            // leaveSlotList is back at the menu's cursor.
            m_cursor.pop();
            openSlotList(kSlotList);
            break;
        default: break;
    }
}

void PauseInf::openSlotList(int state) {
    if (g_sprtCtrl && m_menuSprite) g_sprtCtrl->deleteSprt(m_menuSprite);
    m_menuSprite = 0;
    m_cursor.push();
    menuCursorReset(m_cursor, REPLAY_SLOT_COUNT, 0, 0);
    // The slot files are read once, on opening. After a save just the written slot is read again.
    loadSlotInfos();
    m_state = state;
    m_timer.set(0);
}

// Back from the slot list: the pause menu's ends the game, a result screen's shows its menu again.
void PauseInf::leaveSlotList() {
    g_sound.playSe(kMenuSeCancel);
    m_cursor.pop();
    freeSlotInfos();
    m_timer.set(0);
    if (m_state == kSlotList) {
        // The pop has brought back the save row, which closeMenu would take as a resume, so quit
        // is set explicitly.
        m_cursor.m_cursor = kItemQuit;
        m_state = kMenuClosing;
        return;
    }
    const bool clear = m_state == kClearSlots;
    menuSprite(clear ? kPauseClearScript : kPauseFailScript);
    if (g_sprtCtrl && m_photoSprite) g_sprtCtrl->setInterrupt(m_photoSprite, kIntPhotoShown);
    showBreakdown();
    m_state = clear ? kClear : kFail;
}

void PauseInf::loadSlotInfo(int i) {
    if (i < 0 || i >= REPLAY_SLOT_COUNT) return;
    // Also called to refresh a slot after a save, so info from an earlier load is destroyed first.
    ReplayInf::destroy(m_slotInfo[i]);
    char file[32];
    slotFileName(i + 1, file, sizeof file);
    // A missing or damaged file is an empty slot.
    m_slotInfo[i] = ReplayInf::loadInfo(file);
}

void PauseInf::loadSlotInfos() {
    for (int i = 0; i < REPLAY_SLOT_COUNT; i++) loadSlotInfo(i);
}

void PauseInf::freeSlotInfos() {
    for (ReplayInf*& info : m_slotInfo) {
        ReplayInf::destroy(info);
        info = nullptr;
    }
}

void PauseInf::calcSlots() {
    // The same kOpenFrames times the slide in drawSlots, so input starts when the chosen line has
    // arrived.
    if (m_timer.m_cur < kOpenFrames) return;
    const bool entry = entersName(m_state);
    const uint32_t pressed = menuPressed();
    if (!entry) {
        if (menuCursorUpDown(m_cursor, menuMoving())) return;
        if (pressed & kBtnDecide) {
            g_sound.playSe(kMenuSeDecide);
            m_nameEntry.begin(g_score ? g_score->m_system.m_name : nullptr);
            if (g_replay) g_replay->stampHeader();
            // Goes from a list to its name entry by adding 1, and the end of this method goes back
            // by taking 1 away. Each of the three name states must therefore stay numbered right
            // after its list state.
            m_state++;
            m_timer.set(0);
        } else if (pressed & kBtnCancel) {
            leaveSlotList();
        }
        return;
    }
    const NameEntryInf::Result r = m_nameEntry.step(pressed, menuMoving());
    // Past this point the entry is over: kEnd saves first, while kLeave goes back to the list with
    // nothing written.
    if (r == NameEntryInf::kGoOn) return;
    if (r == NameEntryInf::kEnd) {
        // Only the pause menu's save marks where the recording was cut.
        const int slot = m_cursor.m_cursor;
        m_saveResult = saveReplayToSlot(slot + 1, m_nameEntry.m_name, m_state == kNameEntry ? 1 : 0);
        // Shows what the file now holds and not what was meant to be saved, so after a failed
        // write the old replay stays listed.
        loadSlotInfo(slot);
        // The name is remembered even if the save failed. The length is that of the score file's
        // field, which must not exceed the nine bytes of m_nameEntry.m_name.
        if (g_score)
            std::memcpy(g_score->m_system.m_name, m_nameEntry.m_name, sizeof g_score->m_system.m_name);
    }
    m_state--;
    m_timer.set(0);
}

void PauseInf::drawSlots() {
    const bool entry = entersName(m_state);
    const int chosen = m_cursor.m_cursor;
    if (!entry) {
        for (int i = 0; i < REPLAY_SLOT_COUNT; i++) {
            g_ascii->setColor(i == chosen ? kSlotYellow : kSlotGrey);
            const Vec3 at{kSlotX, kSlotY + kSlotPitch * i, 0.0f};
            const ReplayInf* info = m_slotInfo[i];
            if (!info) {
                g_ascii->print(at, "No.%.2d -------- --/--/-- ------- ----", i + 1);
                continue;
            }
            const ReplayDataHeaderInf& d = info->m_file.m_data;
            // A stamp that cannot be converted prints as 00/01/00, since only the month has 1
            // added. A tm_year of 124 prints as 24.
            const std::tm tm = localDate(static_cast<std::time_t>(d.m_timeStamp));
            // sceneLabel takes characters first and levels from 2 on, so level 3 asks for label 5.
            g_ascii->print(at, "No.%.2d %s %.2d/%.2d/%.2d %s %s-%d", i + 1, d.m_name, tm.tm_year % 100,
                           tm.tm_mon + 1, tm.tm_mday, sceneLabel(d.m_character), sceneLabel(2 + d.m_level),
                           d.m_index + 1);
        }
        return;
    }
    // The chosen slot's line slides from its place in the list to the entry line.
    const float t = std::min(1.0f, static_cast<float>(m_timer.m_cur) / kOpenFrames);
    const float fromY = kSlotY + kSlotPitch * chosen;
    const float x = kSlotX + (kEntryX - kSlotX) * t, y = fromY + (kEntryY - fromY) * t;
    const std::tm tm = localDate(std::time(nullptr));
    g_ascii->setColor(kSlotYellow);
    g_ascii->print(Vec3{x, y, 0.0f}, "No.%.2d          %.2d/%.2d/%.2d %s %s-%d", chosen + 1, tm.tm_year % 100,
                   tm.tm_mon + 1, tm.tm_mday, sceneLabel(g_gameState.m_character),
                   sceneLabel(2 + g_gameState.m_level), g_gameState.m_index + 1);
    // "No.01 " fills six columns, so the name starts 6 * 9 = 54 further right, in the gap left by
    // the line above. Printing it apart allows its own colour.
    const float nameX = x + 6 * kCaretPitch;
    g_ascii->setColor(0xFFFFFFFFu);
    g_ascii->print(Vec3{nameX, y, 0.0f}, "%s", m_nameEntry.m_name);
    // A full name has m_pos 8, one past its last character. The caret then stays under the eighth,
    // which the next key would replace.
    const int caret = std::min(m_nameEntry.m_pos, kNameLength - 1);
    g_ascii->setColor(kSlotYellow);
    g_ascii->print(Vec3{nameX + kCaretPitch * caret, y, 0.0f}, "_");
    for (int k = 0; k < kNameKeyCount; k++) {
        g_ascii->setColor(k == m_nameEntry.m_keys.m_cursor ? kSlotYellow : kSlotGrey);
        // Key 30 is in column 30 % 13 = 4 and row 30 / 13 = 2, so it is drawn at x 208 + 72 = 280
        // and y 320 + 32 = 352.
        g_ascii->print(Vec3{kKeysX + kKeyPitch * (k % kNameKeyColumns),
                            kKeysY + kKeyRowPitch * (k / kNameKeyColumns), 0.0f},
                       "%c", NameEntryInf::keyGlyph(k));
    }
}

// ---- Photos ----

void PauseInf::showResultPhotos() {
    m_photoCount = g_player ? std::min(g_player->m_camera.m_bossPhotos, kPhotoBossRecords) : 0;
    // -1 means that no photo is shown. Browsing, keeping, the score column and the photo count in
    // draw each test for it.
    m_photoIndex = m_photoPrev = -1;
    if (g_photo) g_photo->hideScoreBreakdown();
    // Only boss photos are browsed; without one the photo area is hidden.
    const int best = g_photo && m_photoCount > 0 ? g_photo->bestPhotoIndex() : -1;
    if (best >= 0) showPhoto(best);
    else if (m_menuSprite) SprtID{SprtID{m_menuSprite}.findChild(kPausePhotoArea)}.hide();
}

void PauseInf::deletePhotoSprites() {
    if (g_sprtCtrl) {
        if (m_photoSprite) g_sprtCtrl->deleteSprt(m_photoSprite);
        if (m_photoLeavingSprite) g_sprtCtrl->deleteSprt(m_photoLeavingSprite);
    }
    m_photoSprite = m_photoLeavingSprite = 0;
}

// A delta of 0 puts photo b up in place. Any other value slides the old one out and the new one
// in, so for a while two photo sprites exist.
void PauseInf::showPhoto(int b, int delta) {
    if (!g_photo || b < 0 || b >= m_photoCount) return;
    if (delta != 0 && m_photoSprite && g_sprtCtrl) {
        // The one before leaves by itself; one still leaving from an earlier step goes at once.
        if (m_photoLeavingSprite) g_sprtCtrl->deleteSprt(m_photoLeavingSprite);
        m_photoLeavingSprite = m_photoSprite;
        g_sprtCtrl->setInterrupt(m_photoLeavingSprite,
                                 delta > 0 ? kIntPhotoLeavesLeft : kIntPhotoLeavesRight);
        m_photoSprite = 0;
    }
    if (g_sprtCtrl && m_photoSprite) g_sprtCtrl->deleteSprt(m_photoSprite);
    m_photoSprite = 0;
    // Remembered so that the old photo's marker can be switched off below.
    m_photoPrev = m_photoIndex;
    m_photoIndex = b;
    // The shown photo is softened once, as its best-photo file would be.
    g_photo->softenPhoto(b);
    showBreakdown();
    SprtGroupInf* g = animInSlot(kPhotoAnmSlot);
    // Each photo has two scripts and the framed view is the odd one: photo 3 uses script 7. The
    // index and the score column have already moved to b here, so a missing animation costs the
    // picture and the marker change.
    if (!g || 2 * b + 1 >= g->m_scriptCount) return;
    g_sprtCtrl->createSprtUi(&m_photoSprite, g, 2 * b + 1);
    SprtDataInf& img = g_photo->m_photoImages[b];
    if (SprtInf* s = g_sprtCtrl->getSprt(m_photoSprite); s && img.m_width > 0) {
        // The sprite borrows the image inside g_photo, which must stay in place while the sprite
        // shows it. A picture 256 wide is drawn at 256 * 0.5 = 128.
        s->m_image = &img;
        s->refreshImage();
        s->setSize(img.m_width * kPhotoShownScale, img.m_height * kPhotoShownScale);
        s->m_scriptPos = {kPhotoFrameX, kPhotoFrameY, 0.0f};
        s->m_flags |= kSprtVisible;
        if (delta != 0)
            g_sprtCtrl->setInterrupt(m_photoSprite, delta > 0 ? kIntPhotoEntersRight : kIntPhotoEntersLeft);
    }
    if (g_sprtCtrl) {
        if (m_photoPrev >= 0) g_sprtCtrl->setInterrupt(g_photo->m_markers[m_photoPrev].m_id, kIntMarkerOff);
        g_sprtCtrl->setInterrupt(g_photo->m_markers[b].m_id, kIntMarkerOn);
    }
}

// The shown photo's score column beside the result screen's menu, or none without a photo.
void PauseInf::showBreakdown() {
    if (!g_photo) return;
    // Hidden before the index is tested, so having no photo leaves no old column behind.
    g_photo->hideScoreBreakdown();
    if (m_photoIndex < 0 || m_photoIndex >= kPhotoRecords) return;
    const PhotoScoreInf b = readPhotoBreakdown(g_photo->m_records[m_photoIndex].m_header.m_breakdown);
    g_photo->showScoreBreakdown(Vec3{kBreakdownX, kBreakdownY, 0.0f}, b, 0);
}

void PauseInf::browsePhotos(int delta) {
    if (m_photoCount <= 0 || m_photoIndex < 0) return;
    // The extra count handles going left from the first photo, as % keeps the minus sign: with 5
    // photos, index 0 and delta -1 give (-1 + 5) % 5 = 4.
    const int next = ((m_photoIndex + delta) % m_photoCount + m_photoCount) % m_photoCount;
    // With a single photo the step comes back to the same one, so there is neither sound nor
    // slide.
    if (next == m_photoIndex) return;
    g_sound.playSe(kMenuSeMove);
    showPhoto(next, delta);
}

int PauseInf::chooseShownPhoto() {
    // Returns -1 with nothing changed when no photo is shown. The same goes below for a scene
    // without a record.
    if (!g_photo || !g_score || m_photoIndex < 0 || m_photoIndex >= m_photoCount) return -1;
    const int c = g_gameState.m_character, id = g_gameState.m_sceneId;
    ScoreSceneDataInf* scene = g_score->sceneData(c, id);
    BestShotDataInf* bs = g_score->bestShot(c, id);
    if (!scene || !bs) return -1;
    const PhotoDataInf& r = g_photo->m_records[m_photoIndex];
    // The best shot kept so far is released before its fields are filled from the new photo.
    g_score->freeBestShot(c, id);
    scene->markInUse();
    scene->m_flags |= kSceneBestShotKept;
    scene->m_bestShotTime = r.m_header.m_time;
    scene->m_bestShotScore = r.m_score;
    bs->m_header = r.m_header;
    std::memcpy(bs->m_attackName, r.m_cardName, std::min(sizeof bs->m_attackName, sizeof r.m_cardName));
    bs->m_photoIndex = m_photoIndex;
    bs->m_pending = 1;
    // Comes before the save, so it is heard whatever the save returns.
    g_sound.playSe(kPauseSeBestShot);
    // The save writes the photo first; the record names it only once it is in place.
    return g_score->save();
}

// ---- Score file ----

void PauseInf::updateSceneRecord() {
    if (!g_score) return;
    const int level = g_gameState.m_level, id = g_gameState.m_sceneId;
    // Negative values become 0 first: -1 cast straight to unsigned would be 4294967295 and beat
    // any real high score.
    const uint32_t score = static_cast<uint32_t>(std::max(0, g_gameState.m_score));
    const uint32_t clock = static_cast<uint32_t>(std::max(0, g_gameState.m_sceneClock.m_cur));
    const uint32_t photos =
        g_player ? static_cast<uint32_t>(std::max(0, g_player->m_camera.m_bossPhotos)) : 0u;
    auto write = [&](ScoreSceneDataInf* rec, int character) {
        if (!rec) return;
        // The clock goes with the score it was made with, so both change together. An equal score
        // keeps the older pair.
        if (score > rec->m_highScore) {
            rec->m_highScore = score;
            rec->m_highScoreClock = clock;
        }
        // Stays as it is once it is not 0. If the first clear had 0 photos, the second 4 and the
        // third 6, the record holds 4.
        if (rec->m_firstClearPhotos == 0) rec->m_firstClearPhotos = photos;
        rec->markInUse();
        rec->m_sceneId = static_cast<uint32_t>(id);
        rec->m_character = static_cast<uint32_t>(character);
        rec->m_flags |= kSceneCleared;
    };
    // Ordinary levels write the played character's record alone. A level outside 0 to kSpLevel
    // writes nothing.
    if (level >= 0 && level < kSpLevel) {
        write(g_score->sceneData(g_gameState.m_character, id), g_gameState.m_character);
    } else if (level == kSpLevel) {
        // Both characters' records; a lower score never replaces a higher one.
        for (int c = 0; c < SCORE_CHARACTERS; c++) write(g_score->sceneData(c, id), c);
    }
}

void PauseInf::applyUnlocks() {
    if (!g_score) return;
    bool all = true;
    for (int id = kUnlockFirstScene; id <= kUnlockLastScene; id++) {
        const ScoreSceneDataInf* rec = g_score->sceneData(0, id);
        // A missing record counts as not cleared. Only the records of character 0 are looked at.
        if (!rec || !rec->cleared()) all = false;
    }
    // Worked out afresh each time and not kept once earned: if one of the scenes is not cleared,
    // the announced flag is taken back along with the unlock.
    if (all) g_score->m_system.m_flags |= kScoreSecondCharacter;
    else g_score->m_system.m_flags &= ~(kScoreSecondCharacter | kScoreSecondAnnounced);
}

// ---- Drawing ----

void PauseInf::draw() {
    // Comes before the early return because the capture is still leaving after the overlay has
    // closed, and the play field has to follow its tint until it is gone.
    tintField();
    if (!g_ascii || !isShowing()) return;
    const char* const* items = nullptr;
    int count = 0;
    float x = 256.0f, y = 176.0f;
    // The pause menu's words stay while its yes / no question is put.
    if (m_state == kMenu || m_state == kConfirm || m_state == kConfirmNo || m_state == kConfirmYes) {
        items = kMenuItems;
        count = kMenuItemCount;
    } else if (m_state == kFail) {
        items = kFailItems;
        count = kFailItemCount;
        x = 160.0f;
        y = 240.0f;
    } else if (m_state == kClear) {
        items = kClearItems;
        count = kClearItemCount;
        x = 160.0f;
        y = 240.0f;
    }
    // While the question is put the cursor is its own: the save item stays marked.
    const bool asking = items == kMenuItems && m_state != kMenu;
    for (int i = 0; i < count; i++) {
        // Disabled is tested before chosen, so a disabled row stays grey even under the cursor.
        g_ascii->setColor(asking ? (i == kItemSaveReplay ? kItemChosen : kItemColour)
                          : menuCursorDisabled(m_cursor, i) ? kItemDisabled
                          : i == m_cursor.m_cursor          ? kItemChosen
                                                            : kItemColour);
        g_ascii->print(Vec3{x, y + 20.0f * i, 0.0f}, "%s", items[i]);
    }
    if (m_state == kConfirm && m_confirmShown) {
        const char* const lines[] = {"Save a replay?", "Yes", "No"};
        for (int i = 0; i < 3; i++) {
            g_ascii->setColor(i == 0 ? kItemColour : i - 1 == m_cursor.m_cursor ? kItemChosen : kItemColour);
            g_ascii->print(Vec3{kQuestionX, kQuestionY + kQuestionPitch * i, 0.0f}, "%s", lines[i]);
        }
    }
    if (showsSlots(m_state)) drawSlots();
    // The text goes as soon as the prompt starts to close, while its sprite is still leaving.
    if (m_state == kPromptOpening || m_state == kPrompt) {
        g_ascii->setColor(kItemChosen);
        g_ascii->print(Vec3{kPromptTextX, kPromptTextY, 0.0f}, "%s", kPromptText);
    }
    // The hint shows with the lost menu alone and makes way for the manual and the slot list. -1
    // means the group had no hints.
    if (m_state == kFail && m_hintShown >= 0) {
        g_ascii->setColor(kHintColour);
        for (int l = 0; l < 2; l++)
            g_ascii->print(Vec3{kHintX, kHintY + kHintPitch * l, 0.0f}, "%s",
                           m_hints.m_lines[m_hintGroup][m_hintShown][l]);
    }
    if ((m_state == kFail || m_state == kClear) && m_photoIndex >= 0) {
        g_ascii->setColor(kItemColour);
        g_ascii->print(Vec3{kPhotoCountX, kPhotoCountY, 0.0f}, "Photo %d/%d  S: keep", m_photoIndex + 1,
                       m_photoCount);
    }
    // g_ascii keeps its colour between prints and is shared, so it is set back to white for
    // whoever prints next.
    g_ascii->setColor(0xFFFFFFFFu);
}

// ---- Wiring ----

void installPauseManager() {
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrPause];
    h.create = [](int mode, const SceneDataInf*) { return PauseInf::create(mode) ? 0 : -1; };
    h.destroy = [] { PauseInf::release(); };
    h.enable = [] {
        if (g_pause) g_pause->enable();
    };
    // The overlay and its parsed hints stay in memory for the retry. Only the tasks go to sleep,
    // and the enable hook wakes them again.
    h.keepForRetry = [] {
        if (!g_pause) return;
        if (g_pause->m_calcTask) g_pause->m_calcTask->setActive(false);
        if (g_pause->m_drawTask) g_pause->m_drawTask->setActive(false);
    };
}
