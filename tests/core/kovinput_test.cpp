/*
 * Tests how button words become edges, hold counts and repeats, how a menu cursor moves and nests,
 * and how keys and pad state turn into button words. The record tests set m_prev and m_cur by hand
 * and call update, while the Polling tests take the longer path from a scripted source through
 * pollInput into g_input[0]. The mapping tests call the conversion functions directly with tables
 * of cases. The Polling tests share the global input source, g_input[0], the log and the chosen
 * device path, so their fixture resets these around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/kovinput.h"
#include "core/kovlib.h"
#include "platform/input.h"

namespace {

// One snapshot per update, because the record holds just the newest frame's words and the tests
// check earlier frames after the run.
struct Frame {
    uint32_t repeat, pressed, released, held8;
};

// Feeds the live state one word per frame, as polling does.
std::vector<Frame> runLive(InputInf& in, const std::vector<uint32_t>& words) {
    std::vector<Frame> out;
    for (uint32_t w : words) {
        // The old word must move to m_prev before m_cur is overwritten. In the other order both
        // would hold the same word and no press or release would show.
        in.m_prev = in.m_cur;
        in.m_cur = w;
        in.update();
        out.push_back({in.m_repeat, in.m_pressed, in.m_released, in.m_held8});
    }
    return out;
}

}  // namespace

// The hold counter fires at 26 and drops back to 18, so the next repeat needs 8 more frames: 26,
// 34, 42, 50, 58. The trailing 0 word is frame 61, stored at index 60, where the release appears.
TEST(InputRecord, HeldButtonRepeatsOnFrame26ThenEvery8) {
    InputInf in;
    std::vector<uint32_t> words(60, kBtnShot);
    words.push_back(0);
    const auto f = runLive(in, words);
    for (int frame = 1; frame <= 60; ++frame) {
        SCOPED_TRACE(frame);
        const Frame& x = f[frame - 1];
        const bool repeats = frame == 26 || frame == 34 || frame == 42 || frame == 50 || frame == 58;
        EXPECT_EQ(x.repeat, repeats ? kBtnShot : 0u);
        // held8 is a level that stays on from the 8th held frame until release, while repeat is a
        // pulse of one frame.
        EXPECT_EQ(x.held8, frame >= 8 ? kBtnShot : 0u);
        EXPECT_EQ(x.pressed, frame == 1 ? kBtnShot : 0u);
        EXPECT_EQ(x.released, 0u);
    }
    EXPECT_EQ(f[60].released, kBtnShot);
    EXPECT_EQ(f[60].held8, 0u);
    EXPECT_EQ(in.m_holdCount[0], 0u);
    // The last hold length stays after release: after frame 58's repeat the counter reads 18, so 20 at 60.
    EXPECT_EQ(in.m_lastHold[0], 20u);
}

TEST(InputRecord, ShortPressGivesPressedThenReleasedOnTheNextFrame) {
    InputInf in;
    // The leading 0 puts the press at index 1. Edges and counters work per bit, so the later press
    // of up alone must leave left's counters untouched.
    const auto f = runLive(in, {0, kBtnUp | kBtnLeft, 0, kBtnUp});
    EXPECT_EQ(f[1].pressed, kBtnUp | kBtnLeft);
    EXPECT_EQ(f[1].released, 0u);
    EXPECT_EQ(f[2].pressed, 0u);
    EXPECT_EQ(f[2].released, kBtnUp | kBtnLeft);
    EXPECT_EQ(f[3].pressed, kBtnUp);
    EXPECT_EQ(in.m_lastHold[5], 1u);  // left was held one frame
    EXPECT_EQ(in.m_holdCount[5], 0u);
}

// Live and game state use separate halves of the counter arrays: the live shot counter is slot 0
// and the game one is slot 32. Ten live updates and three game updates must leave 10 and 3, with
// neither side disturbing the other.
TEST(InputRecord, GameStateKeepsItsOwnCounters) {
    InputInf in;
    for (int i = 0; i < 10; ++i) {
        in.m_prev = in.m_cur;
        in.m_cur = kBtnShot;
        in.update();
    }
    for (int i = 0; i < 3; ++i) {
        in.m_gamePrev = in.m_gameCur;
        in.m_gameCur = in.m_cur;  // the recorder copies the live word
        in.updateGame();
    }
    EXPECT_EQ(in.m_holdCount[0], 10u);
    EXPECT_EQ(in.m_holdCount[32], 3u);
    // The button is still down here, so m_lastHold follows the count during a hold and is not just
    // written at release.
    EXPECT_EQ(in.m_lastHold[32], 3u);
    EXPECT_EQ(in.m_gameHeld8, 0u);
    EXPECT_EQ(in.m_held8, kBtnShot);
    EXPECT_EQ(in.m_gamePressed, 0u);  // pressed on the first game frame only
    EXPECT_EQ(in.m_gameCur, kBtnShot);
}

TEST(InputRecord, AllRecordsStartWithTheDefaultMap) {
    // Entries are joypad button numbers, and -1 leaves an action without a button.
    const int16_t expected[9] = {0, 2, 1, 2, -1, -1, -1, -1, -1};
    InputInf fresh;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(fresh.m_joypadMap[i], expected[i]);
    EXPECT_EQ(g_input[2].m_joypadMap[2], 1);
}

struct CursorCase {
    const char* name;
    int32_t count, wrap, start, delta;
    std::initializer_list<int32_t> disabled;
    int32_t expected;
};

// A move adds delta, wraps or clamps, then goes on in the same direction while the entry is
// disabled. From 4 of 5 with wrap, +1 gives 5, which wraps to 0, and if 0 is disabled the cursor
// ends on 1. Without wrap, 3 + 1 lands on disabled 4 with nothing beyond it, so the cursor stays
// at 3. A step of 12 from 1 gives 13, which wraps to 3. The search must also end when all entries
// are disabled or delta is 0.
TEST(MenuCursor, MovesWrapsClampsAndSkipsDisabledEntries) {
    const CursorCase cases[] = {
        {"down", 5, 0, 1, 1, {}, 2},
        {"clamp at last", 5, 0, 4, 1, {}, 4},
        {"clamp at first", 5, 0, 0, -1, {}, 0},
        {"wrap past last", 5, 1, 4, 1, {}, 0},
        {"wrap past first", 5, 1, 0, -1, {}, 4},
        {"wrap skips disabled 0", 5, 1, 4, 1, {0}, 1},
        {"skip two disabled", 6, 0, 1, 1, {2, 3}, 4},
        {"wrap up over disabled", 4, 1, 1, -1, {0, 3}, 2},
        {"clamped onto disabled stays", 5, 0, 3, 1, {4}, 3},
        {"all disabled ends", 3, 1, 0, 1, {0, 1, 2}, 0},
        {"delta 0 on disabled ends", 3, 1, 1, 0, {1}, 1},
        {"no entries", 0, 1, 2, 1, {}, 2},
        {"large step wraps", 5, 1, 1, 12, {}, 3},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        MenuCursorInf m;
        m.m_count = c.count;
        m.m_wrap = c.wrap;
        m.m_cursor = c.start;
        for (int32_t d : c.disabled) m.m_disabled[m.m_disabledCount++] = d;
        EXPECT_EQ(m.move(c.delta), c.expected);
        EXPECT_EQ(m.m_cursor, c.expected);
    }
}

TEST(MenuCursor, PushAndPopRestoreNestedMenus) {
    MenuCursorInf m;
    m.m_count = 4;
    m.m_cursor = 3;
    m.m_disabled[0] = 1;
    m.m_disabledCount = 1;
    // push saves the outer menu and empties the disabled list, so entries disabled outside do not
    // block the nested menu.
    m.push();
    EXPECT_EQ(m.m_depth, 1);
    EXPECT_EQ(m.m_disabledCount, 0);
    m.m_count = 9;
    m.m_cursor = 7;
    m.pop();
    EXPECT_EQ(m.m_depth, 0);
    EXPECT_EQ(m.m_cursor, 3);
    EXPECT_EQ(m.m_count, 4);
    m.pop();  // nothing saved: depth stays 0
    EXPECT_EQ(m.m_depth, 0);
}

// There are 16 slots. Pushes 0 to 15 fill them, then 16 and 17 land in slot 15 in turn, so the
// values 15 and 16 are lost. The pops therefore give 17 and then 14.
TEST(MenuCursor, DeepStackOverwritesTheLastSlotAndRestoresIt) {
    MenuCursorInf m;
    for (int i = 0; i < 18; ++i) {
        m.m_cursor = i;
        m.m_count = 100 + i;
        m.push();
    }
    EXPECT_EQ(m.m_savedCursor[15], 17);  // pushes past 16 overwrite slot 15
    m.pop();
    EXPECT_EQ(m.m_cursor, 17);
    EXPECT_EQ(m.m_count, 117);
    m.pop();
    EXPECT_EQ(m.m_cursor, 14);
}

namespace {

// ORs one bit per key, so order and duplicates do not matter and an empty list gives 0.
mvp::KeySet keys(std::initializer_list<mvp::Key> ks) {
    mvp::KeySet s = 0;
    for (mvp::Key k : ks) s |= mvp::keyBit(k);
    return s;
}

// Entries 1 and 3 both name button 2, which is why that button gives second and pause together.
const int16_t kDefaultMap[9] = {0, 2, 1, 2, -1, -1, -1, -1, -1};

}  // namespace

// A diagonal pad key sets two direction bits. Opposite directions do not cancel: 8, 2, 4 and 6
// together set all four bits.
TEST(InputMapping, KeyboardTable) {
    using namespace mvp;
    const struct {
        const char* name;
        KeySet keys;
        int fallback;
        uint32_t expected;
    } cases[] = {
        {"Z", keys({KeyZ}), 0, kBtnShot},
        {"pad 9 is up-right", keys({KeyKp9}), 0, kBtnUp | kBtnRight},
        {"pad 7 is up-left", keys({KeyKp7}), 0, kBtnUp | kBtnLeft},
        {"pad 1 is down-left", keys({KeyKp1}), 0, kBtnDown | kBtnLeft},
        {"pad 3 is down-right", keys({KeyKp3}), 0, kBtnDown | kBtnRight},
        {"pad 8 2 4 6", keys({KeyKp8, KeyKp2, KeyKp4, KeyKp6}), 0, kBtnUp | kBtnDown | kBtnLeft | kBtnRight},
        {"left Shift and Ctrl", keys({KeyLShift, KeyLCtrl}), 0, kBtnSlow | kBtnCtrl},
        {"right Shift and Ctrl not on the primary path", keys({KeyRShift, KeyRCtrl, KeyKpEnter}), 0, 0},
        {"right Shift and Ctrl on the fall-back path", keys({KeyRShift, KeyRCtrl, KeyKpEnter}), 1,
         kBtnSlow | kBtnCtrl | kBtnEnter},
        {"P and Home both take screenshots", keys({KeyP}), 0, kBtnScreenshot},
        {"Home", keys({KeyHome}), 1, kBtnScreenshot},
        {"letters", keys({KeyQ, KeyS, KeyD, KeyR, KeyL, KeyC}), 0,
         kBtnQ | kBtnS | kBtnD | kBtnR | kBtnL | kBtnC},
        {"Enter Esc F10 X", keys({KeyEnter, KeyEsc, KeyF10, KeyX}), 0,
         kBtnEnter | kBtnEsc | kBtnWindowMode | kBtnSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyboardButtons(c.keys, c.fallback), c.expected);
    }
}

// Both comparisons are strict. The primary path uses the thresholds passed in, so 600 is no press
// and 601 is. The fall-back path uses 500 instead, so 501 counts there while 550 does nothing on
// the primary path. Negative y is up.
TEST(InputMapping, JoypadTable) {
    int16_t ctrlMap[9] = {0, 2, 1, 2, -1, -1, -1, -1, 5};
    // Of the first four entries only 31 names one of the 32 button bits. The others must be
    // rejected before any shift, since shifting a 32-bit word by a count outside 0 to 31 is
    // undefined.
    int16_t wideMap[9] = {31, 32, 1000, -7, -1, -1, -1, -1, -1};
    const struct {
        const char* name;
        const int16_t* map;
        int32_t x, y;
        uint32_t buttons;
        int fallback;
        uint32_t expected;
    } cases[] = {
        {"button 0 shoots", kDefaultMap, 0, 0, 0x1, 0, kBtnShot},
        {"button 2 is second and pause", kDefaultMap, 0, 0, 0x4, 0, kBtnSecond | kBtnJoypadPause},
        {"button 1 is slow", kDefaultMap, 0, 0, 0x2, 0, kBtnSlow},
        {"entry 8 gives Ctrl", ctrlMap, 0, 0, 0x20, 0, kBtnCtrl},
        {"unmapped button", kDefaultMap, 0, 0, 0x100, 0, 0},
        {"button 31; entries past the buttons never match", wideMap, 0, 0, 0xFFFFFFFFu, 0, kBtnShot},
        {"axis at the threshold is not pressed", kDefaultMap, -600, 600, 0, 0, 0},
        {"axis past the threshold", kDefaultMap, -601, 601, 0, 0, kBtnLeft | kBtnDown},
        {"up and right", kDefaultMap, 1000, -1000, 0, 0, kBtnUp | kBtnRight},
        {"fall-back: a quarter of the range", kDefaultMap, 501, -550, 0, 1, kBtnRight | kBtnUp},
        {"fall-back: at the quarter", kDefaultMap, -500, 500, 0, 1, 0},
        {"primary ignores the quarter", kDefaultMap, 550, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mvp::JoypadState pad;
        pad.x = c.x;
        pad.y = c.y;
        pad.buttons = c.buttons;
        EXPECT_EQ(joypadButtons(pad, c.map, 600, 600, c.fallback), c.expected);
    }
}

// keysForButtons reverses keyboardButtons for bits that have a key. Bits without one, such as
// kBtnJoypadPause, are dropped, so a word of all ones comes back as keyboardBits.
TEST(InputMapping, KeysForButtonsPollAsTheSameWord) {
    const uint32_t keyboardBits = kBtnShot | kBtnSecond | kBtnSlow | kBtnUp | kBtnDown | kBtnLeft |
                                  kBtnRight | kBtnCtrl | kBtnQ | kBtnS | kBtnScreenshot | kBtnEnter | kBtnD |
                                  kBtnR | kBtnWindowMode | kBtnL | kBtnC | kBtnEsc;
    for (uint32_t w : {0u, kBtnShot | kBtnUp | kBtnLeft, kBtnSlow | kBtnCtrl, keyboardBits, 0xFFFFFFFFu}) {
        SCOPED_TRACE(w);
        EXPECT_EQ(keyboardButtons(keysForButtons(w), 0), w & keyboardBits);
    }
}

class Polling : public ::testing::Test {
protected:
    mvp::ScriptedInput m_src;
    // Starts with all bits set, so any flag that initInputDevices clears becomes visible.
    uint32_t m_flags = 0xFFFFFFFFu;
    void SetUp() override {
        // The source is a member of the fixture and is gone after the test, so TearDown must
        // unhook it.
        mvp::setInput(&m_src);
        g_input[0] = InputInf();
        g_log.clear();
    }
    void TearDown() override {
        mvp::setInput(nullptr);
        g_input[0] = InputInf();
        uint32_t flags = 0;
        initInputDevices(&flags, 0);  // back to the primary path for other tests
        // Comes last because initInputDevices can write to the log.
        g_log.clear();
    }
    std::string logText() const { return g_log.m_text; }
};

TEST_F(Polling, PrimaryPathWithAJoypad) {
    mvp::JoypadState pad;
    m_src.m_current.padAttached = 1;  // attached at start
    initInputDevices(&m_flags, 0x100);
    EXPECT_EQ(m_flags, 0xFFFFFFFFu);
    EXPECT_EQ(logText(), "DirectInput was initialized normally\r\nValid joypad detected\r\n");

    pad.x = -800;
    pad.buttons = 0x1;
    // Slow comes from the keys, shot and left from the pad; pollInput merges them into one word.
    m_src.push(keysForButtons(kBtnSlow) | mvp::keyBit(mvp::KeyRShift), pad);
    EXPECT_EQ(pollInput(1), kBtnSlow | kBtnShot | kBtnLeft);
    EXPECT_EQ(g_input[0].m_cur, kBtnSlow | kBtnShot | kBtnLeft);
    EXPECT_EQ(g_input[0].m_pressed, kBtnSlow | kBtnShot | kBtnLeft);
}

// The 0x8 option selects the fall-back path, which clears bits 10 and 11 (0xC00) of the flags and
// logs nothing during set-up.
TEST_F(Polling, FallbackPathWithoutJoypad) {
    initInputDevices(&m_flags, 0x8);
    EXPECT_EQ(m_flags, 0xFFFFF3FFu);
    EXPECT_EQ(logText(), "");
    // A result of 1 means that no joypad was found.
    EXPECT_EQ(detectJoypad(), 1);
    EXPECT_EQ(logText(), "Can't seem to detect your joypad, too bad.\r");

    m_src.push(mvp::keyBit(mvp::KeyRShift) | mvp::keyBit(mvp::KeyRCtrl));
    EXPECT_EQ(pollInput(1), kBtnSlow | kBtnCtrl);
    // Without a pad, readJoypad hands its argument back unchanged, so buttons gathered before it
    // survive.
    EXPECT_EQ(readJoypad(0x123u), 0x123u);
}

// Each poll takes the next pushed frame. The pad button is down in frames 1 and 2, so on the
// second poll just shot and Esc are new. Frame 3 has no pad, so the pad's bits are released
// together with Esc. Shot is down in polls 2 and 3, hence its count of 2.
TEST_F(Polling, InactiveWindowReadsOnlyTheJoypad) {
    initInputDevices(&m_flags, 0);
    EXPECT_EQ(m_flags & (kMainFlagKeyboardDevice | kMainFlagJoypadDevice), kMainFlagKeyboardDevice);
    mvp::JoypadState pad;
    pad.buttons = 0x4;
    m_src.push(keysForButtons(kBtnShot | kBtnEsc), pad);
    m_src.push(keysForButtons(kBtnShot | kBtnEsc), pad);
    m_src.push(keysForButtons(kBtnShot));
    EXPECT_EQ(pollInput(0), kBtnSecond | kBtnJoypadPause);
    EXPECT_EQ(pollInput(1), kBtnShot | kBtnEsc | kBtnSecond | kBtnJoypadPause);
    EXPECT_EQ(g_input[0].m_pressed, kBtnShot | kBtnEsc);
    EXPECT_EQ(pollInput(1), kBtnShot);
    EXPECT_EQ(g_input[0].m_released, kBtnEsc | kBtnSecond | kBtnJoypadPause);
    EXPECT_EQ(g_input[0].m_holdCount[0], 2u);
    EXPECT_EQ(detectJoypad(), 1);  // the last frame has no pad attached
}

TEST_F(Polling, RawJoypadButtonsForKeyConfiguration) {
    mvp::JoypadState pad;
    // Bits 0, 2 and 31 are set, which covers both ends of the button range.
    pad.buttons = 0x80000005u;
    m_src.push(0, pad);
    m_src.beginFrame();
    const uint8_t* raw = getJoypadButtons();
    for (int b = 0; b < kJoypadButtonBytes; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(raw[b], (b == 0 || b == 2 || b == 31) ? 0x80 : 0);
    }
    m_src.beginFrame();  // unplugged
    EXPECT_EQ(getJoypadButtons()[0], 0);
}

TEST_F(Polling, ClearKeyboardStateForgetsKeysHeldAtStart) {
    m_src.push(mvp::keyBit(mvp::KeyZ));
    // Makes the pushed frame current; clearing before this would leave Z to be read afterwards.
    m_src.beginFrame();
    clearKeyboardState();
    EXPECT_EQ(m_src.m_clearCount, 1);
    EXPECT_EQ(m_src.readKeys(), 0u);
}
