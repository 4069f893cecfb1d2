// Input records (button words with edges, repeats and hold counters), device polling and the
// list-menu cursor.
#pragma once
#include <cstdint>

#include "platform/input.h"

// Button bits of the button word.
enum : uint32_t {
    kBtnShot = 0x1,
    kBtnSecond = 0x2,
    kBtnSlow = 0x4,
    kBtnUp = 0x8,
    kBtnDown = 0x10,
    kBtnLeft = 0x20,
    kBtnRight = 0x40,
    kBtnCtrl = 0x80,
    kBtnQ = 0x10000,
    kBtnS = 0x20000,
    kBtnScreenshot = 0x40000,
    kBtnEnter = 0x80000,
    kBtnD = 0x100000,
    kBtnR = 0x200000,
    kBtnWindowMode = 0x800000,
    kBtnL = 0x2000000,
    kBtnC = 0x4000000,
    kBtnEsc = 0x8000000,
    kBtnJoypadPause = 0x10000000,
};

// Menu decisions shared by every list menu.
constexpr uint32_t kBtnDecide = kBtnShot | kBtnEnter;
constexpr uint32_t kBtnCancel = kBtnSecond | kBtnSlow | kBtnEsc;

constexpr int kJoypadMapSize = 9;
constexpr int kJoypadButtonCount = mvp::kJoyButtons;  // raw buttons a map entry may name
constexpr int kJoypadButtonBytes = 128;               // size of getJoypadButtons()
constexpr int kInputRecordCount = 3;

// One input record: the live state that polling fills and the game state that the replay
// recorder copies from it (or the replay player fills), with the same bookkeeping.
class InputInf {
public:
    // Live state.
    uint32_t m_cur = 0, m_prev = 0, m_repeat = 0, m_pressed = 0, m_released = 0;
    // Hold counters and last hold lengths: 0..31 live, 32..63 game.
    uint32_t m_holdCount[64] = {};
    uint32_t m_lastHold[64] = {};
    uint32_t m_unused = 0;
    // Game state.
    uint32_t m_gameCur = 0, m_gamePrev = 0, m_gameRepeat = 0, m_gamePressed = 0, m_gameReleased = 0;
    uint32_t m_held8 = 0;
    uint32_t m_gameHeld8 = 0;
    // Joypad button number per role: 0 shot, 1 second, 2 slow, 3 pause, 8 Ctrl (4-7 unused).
    int16_t m_joypadMap[kJoypadMapSize] = {0, 2, 1, 2, -1, -1, -1, -1, -1};

    // Bookkeeping of the live state after m_prev/m_cur were set.
    void update();
    // The same for the game state (counters 32..63).
    void updateGame();
};

extern InputInf g_input[kInputRecordCount];

// Joypad thresholds for the axis test (axes run -1000..1000); the settings set them.
extern int16_t g_joypadThresholdX;
extern int16_t g_joypadThresholdY;

// Main flag bits that initInputDevices sets.
constexpr uint32_t kMainFlagKeyboardDevice = 0x400;
constexpr uint32_t kMainFlagJoypadDevice = 0x800;

// Clears 0x400 and 0x800 in *mainFlags and chooses the read path: the primary one (left Shift and
// Ctrl only, joypad axes against the thresholds; sets 0x400, and 0x800 when a joypad is attached now)
// unless the settings' option 0x8 asks for the fall-back one (either Shift or Ctrl, joypad axes
// against a quarter of their range).
void initInputDevices(uint32_t* mainFlags, uint32_t configOptions);
// 0, or 1 (with a log line) when no joypad answers.
int detectJoypad();
// Keys held during start do not count as held.
void clearKeyboardState();
// One frame: keyboard (nothing while !active) and joypad (read even while inactive) into record
// 0's live state; returns the new button word.
uint32_t pollInput(int active);
// The word ORed with the joypad's mapped buttons and directions (unchanged without a joypad).
uint32_t readJoypad(uint32_t word);
// 128 raw button states read now, 0x80 = down (buttons 32 and up never are), for the key
// configuration screen.
const uint8_t* getJoypadButtons();

// The mappings behind polling, as pure functions.
uint32_t keyboardButtons(mvp::KeySet keys, int fallback);
uint32_t joypadButtons(const mvp::JoypadState& pad, const int16_t map[kJoypadMapSize], int16_t thresholdX,
                       int16_t thresholdY, int fallback);
// A key set that polls as the keyboard bits of word (for scripted input in tests).
mvp::KeySet keysForButtons(uint32_t word);

// A list-menu cursor with a stack of saved positions and a set of disabled entries.
class MenuCursorInf {
public:
    int32_t m_cursor = 0;
    int32_t m_unused = 0;
    int32_t m_count = 0;
    int32_t m_savedCursor[16] = {};
    int32_t m_savedCount[16] = {};
    int32_t m_depth = 0;
    int32_t m_disabled[16] = {};
    int32_t m_wrap = 0;
    int32_t m_disabledCount = 0;

    // Steps by delta over the entries, wrapping or clamping, skipping disabled entries. Gives up
    // (cursor unchanged) when no enabled entry is reached within m_count steps.
    int32_t move(int32_t delta);
    void push();
    void pop();
};
