/*
 * Builds a 32-bit button word each frame from keyboard and joypad and derives edges, hold times
 * and auto-repeat from it. initInputDevices picks one of two read paths; pollInput then maps both
 * devices through tables, shifts the word into record 0 and runs its bookkeeping. The same
 * bookkeeping serves a second, game-side word with its own half of the counter arrays. A separate
 * list cursor steps over menu entries and keeps a small stack for nested menus.
 */
#include "core/kovinput.h"

#include <cstring>

#include "core/kovlib.h"

constinit InputInf g_input[kInputRecordCount];
int16_t g_joypadThresholdX = 600;
int16_t g_joypadThresholdY = 600;

namespace {

using mvp::Key;

struct KeyButton {
    Key key;
    uint32_t bits;
    int fallbackOnly;  // the keyboard-state path reads either Shift, Ctrl or Enter key
};

// The first entry of each bit is the key keysForButtons presses for it.
const KeyButton kKeyTable[] = {
    {mvp::KeyZ, kBtnShot, 0},
    {mvp::KeyX, kBtnSecond, 0},
    {mvp::KeyLShift, kBtnSlow, 0},
    {mvp::KeyRShift, kBtnSlow, 1},
    {mvp::KeyUp, kBtnUp, 0},
    {mvp::KeyKp8, kBtnUp, 0},
    {mvp::KeyDown, kBtnDown, 0},
    {mvp::KeyKp2, kBtnDown, 0},
    {mvp::KeyLeft, kBtnLeft, 0},
    {mvp::KeyKp4, kBtnLeft, 0},
    {mvp::KeyRight, kBtnRight, 0},
    {mvp::KeyKp6, kBtnRight, 0},
    {mvp::KeyKp7, kBtnUp | kBtnLeft, 0},
    {mvp::KeyKp9, kBtnUp | kBtnRight, 0},
    {mvp::KeyKp1, kBtnDown | kBtnLeft, 0},
    {mvp::KeyKp3, kBtnDown | kBtnRight, 0},
    {mvp::KeyLCtrl, kBtnCtrl, 0},
    {mvp::KeyRCtrl, kBtnCtrl, 1},
    {mvp::KeyQ, kBtnQ, 0},
    {mvp::KeyS, kBtnS, 0},
    {mvp::KeyP, kBtnScreenshot, 0},
    {mvp::KeyHome, kBtnScreenshot, 0},
    {mvp::KeyEnter, kBtnEnter, 0},
    {mvp::KeyKpEnter, kBtnEnter, 1},
    {mvp::KeyD, kBtnD, 0},
    {mvp::KeyR, kBtnR, 0},
    {mvp::KeyF10, kBtnWindowMode, 0},
    {mvp::KeyL, kBtnL, 0},
    {mvp::KeyC, kBtnC, 0},
    {mvp::KeyEsc, kBtnEsc, 0},
};

// Map entries read here and the bit each one feeds.
const struct {
    int entry;
    uint32_t bit;
} kJoypadRoles[] = {{0, kBtnShot}, {1, kBtnSecond}, {2, kBtnSlow}, {3, kBtnJoypadPause}, {8, kBtnCtrl}};

int g_fallbackPath = 0;
uint8_t g_joypadButtons[kJoypadButtonBytes];

// One state's bookkeeping; counters and last holds point at that state's 32 entries.
void updateState(uint32_t cur, uint32_t prev, uint32_t* repeat, uint32_t* pressed, uint32_t* released,
                 uint32_t* held8, uint32_t* counters, uint32_t* lastHold) {
    *repeat = 0;
    *held8 = 0;
    for (int i = 0; i < 32; ++i) {
        const uint32_t bit = 1u << i;
        if (cur & bit) {
            uint32_t c = counters[i] + 1;
            if (c >= 8) *held8 |= bit;
            // The first repeat fires on frame 26 of a hold; the counter then drops to 18 and needs
            // 8 more frames, so repeats follow on frames 34, 42 and so on.
            if (c >= 26) {
                *repeat |= bit;
                c -= 8;
            }
            counters[i] = c;
            // Kept after release, when the counter goes to 0. It takes the reduced count, so a
            // hold of 26 frames reads 18.
            lastHold[i] = c;
        } else {
            counters[i] = 0;
        }
    }
    *pressed = (cur ^ prev) & cur;
    *released = (cur ^ prev) & ~cur;
}

}  // namespace

void InputInf::update() {
    updateState(m_cur, m_prev, &m_repeat, &m_pressed, &m_released, &m_held8, m_holdCount, m_lastHold);
}

void InputInf::updateGame() {
    updateState(m_gameCur, m_gamePrev, &m_gameRepeat, &m_gamePressed, &m_gameReleased, &m_gameHeld8,
                m_holdCount + 32, m_lastHold + 32);
}

uint32_t keyboardButtons(mvp::KeySet keys, int fallback) {
    uint32_t word = 0;
    // Bits are ORed with no cancelling, so Up and Down held together set both bits.
    for (const KeyButton& k : kKeyTable)
        if ((keys & mvp::keyBit(k.key)) && (fallback || !k.fallbackOnly)) word |= k.bits;
    return word;
}

// Up with Left gives the two arrow keys: KeyUp covers the Up bit, so the later KeyKp8 entry is
// passed over. Bits without a table key, such as kBtnJoypadPause, are dropped.
mvp::KeySet keysForButtons(uint32_t word) {
    mvp::KeySet keys = 0;
    uint32_t covered = 0;
    for (const KeyButton& k : kKeyTable) {
        // Single-bit keys only: the diagonals come out of their two directions.
        if ((k.bits & (k.bits - 1)) || !(word & k.bits) || (covered & k.bits) || k.fallbackOnly) continue;
        keys |= mvp::keyBit(k.key);
        covered |= k.bits;
    }
    return keys;
}

uint32_t joypadButtons(const mvp::JoypadState& pad, const int16_t map[kJoypadMapSize], int16_t thresholdX,
                       int16_t thresholdY, int fallback) {
    uint32_t word = 0;
    for (const auto& role : kJoypadRoles) {
        // An entry of -1 fails the range test and leaves its role unassigned. Roles may share a
        // button: the default map gives entries 1 and 3 button 2, which sets both bits.
        const int b = map[role.entry];
        if (b >= 0 && b < mvp::kJoyButtons && ((pad.buttons >> b) & 1u)) word |= role.bit;
    }
    // The fall-back path takes a quarter of the axis range from the centre.
    const int32_t tx = fallback ? mvp::kJoyAxisMax / 2 : thresholdX;
    const int32_t ty = fallback ? mvp::kJoyAxisMax / 2 : thresholdY;
    // The tests are strict: with a threshold of 600, an axis at 600 gives nothing and 601 counts.
    if (pad.x < -tx) word |= kBtnLeft;
    if (pad.y < -ty) word |= kBtnUp;
    if (pad.x > tx) word |= kBtnRight;
    if (pad.y > ty) word |= kBtnDown;
    return word;
}

void initInputDevices(uint32_t* mainFlags, uint32_t configOptions) {
    *mainFlags &= ~(kMainFlagKeyboardDevice | kMainFlagJoypadDevice);
    // The fall-back path leaves both device flags clear and skips the probe, yet pollInput still
    // reads the joypad.
    if (configOptions & 0x8) {
        g_fallbackPath = 1;
        return;
    }
    g_fallbackPath = 0;
    g_log.print("DirectInput was initialized normally\r\n");
    *mainFlags |= kMainFlagKeyboardDevice;
    mvp::JoypadState pad;
    if (mvp::input().readJoypad(&pad) == 0) {
        g_log.print("Valid joypad detected\r\n");
        *mainFlags |= kMainFlagJoypadDevice;
    }
}

int detectJoypad() {
    mvp::JoypadState pad;
    if (mvp::input().readJoypad(&pad) != 0) {
        g_log.print("Can't seem to detect your joypad, too bad.\r");
        return 1;
    }
    return 0;
}

void clearKeyboardState() { mvp::input().clearKeys(); }

uint32_t readJoypad(uint32_t word) {
    mvp::JoypadState pad;
    if (mvp::input().readJoypad(&pad) != 0) return word;
    return word |
           joypadButtons(pad, g_input[0].m_joypadMap, g_joypadThresholdX, g_joypadThresholdY, g_fallbackPath);
}

uint32_t pollInput(int active) {
    mvp::input().beginFrame();
    // Read even while inactive, so that taps noted then do not arrive with the next active frame.
    const mvp::KeySet keys = mvp::input().readKeys();
    // Going inactive zeroes the keyboard part, so keys still held show as released in that frame.
    uint32_t word = active ? keyboardButtons(keys, g_fallbackPath) : 0;
    word = readJoypad(word);
    InputInf& in = g_input[0];
    // m_prev must take the old word before m_cur is replaced, or update would see no edges.
    in.m_prev = in.m_cur;
    in.m_cur = word;
    in.update();
    return word;
}

// The buffer is shared: the next call clears and refills it.
const uint8_t* getJoypadButtons() {
    std::memset(g_joypadButtons, 0, sizeof g_joypadButtons);
    mvp::JoypadState pad;
    if (mvp::input().readJoypad(&pad) == 0)
        for (int b = 0; b < mvp::kJoyButtons; ++b)
            if ((pad.buttons >> b) & 1u) g_joypadButtons[b] = 0x80;
    return g_joypadButtons;
}

int32_t MenuCursorInf::move(int32_t delta) {
    if (m_count <= 0) return m_cursor;
    const int32_t start = m_cursor;
    int32_t cur = m_cursor;
    // Every enabled entry is reached within m_count steps of any nonzero delta that is coprime
    // with the count; past that (all disabled, or delta 0 on a disabled entry) give up.
    for (int32_t step = 0; step < m_count; ++step) {
        cur += delta;
        if (cur > m_count - 1) {
            if (m_wrap) {
                cur %= m_count;
            } else {
                // If the end entry is disabled, each remaining step lands on it again, so the
                // search runs out and the cursor stays where it began.
                cur = m_count - 1;
            }
        } else if (cur < 0) {
            if (m_wrap) {
                cur %= m_count;
                // The remainder keeps the sign: from entry 1 of 5 with delta -3, cur is -2, and
                // adding 5 gives entry 3.
                if (cur < 0) cur += m_count;
            } else {
                cur = 0;
            }
        }
        bool disabled = false;
        const int32_t n = m_disabledCount < 0 ? 0 : (m_disabledCount > 16 ? 16 : m_disabledCount);
        for (int32_t i = 0; i < n; ++i)
            if (m_disabled[i] == cur) disabled = true;
        if (!disabled) {
            m_cursor = cur;
            return m_cursor;
        }
    }
    m_cursor = start;
    return m_cursor;
}

// Saves cursor and count but leaves both unchanged, so the caller sets those of the nested menu.
// The disabled set is not saved: push and pop both empty it, and it must be refilled after either.
// A push at depth 16 overwrites slot 15.
void MenuCursorInf::push() {
    const int32_t slot = m_depth < 0 ? 0 : (m_depth > 15 ? 15 : m_depth);
    m_savedCursor[slot] = m_cursor;
    m_savedCount[slot] = m_count;
    if (m_depth < 16) ++m_depth;
    m_disabledCount = 0;
}

// With nothing pushed, the depth stays 0 and slot 0 is restored, whatever it last held.
void MenuCursorInf::pop() {
    if (m_depth > 0) --m_depth;
    const int32_t slot = m_depth > 15 ? 15 : m_depth;
    m_cursor = m_savedCursor[slot];
    m_count = m_savedCount[slot];
    m_disabledCount = 0;
}
