#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "core/kovinput.h"

namespace {

struct Frame {
    uint32_t repeat, pressed, released, held8;
};

// Feeds the live state one word per frame, as polling does.
std::vector<Frame> runLive(InputInf& in, const std::vector<uint32_t>& words) {
    std::vector<Frame> out;
    for (uint32_t w : words) {
        in.m_prev = in.m_cur;
        in.m_cur = w;
        in.update();
        out.push_back({in.m_repeat, in.m_pressed, in.m_released, in.m_held8});
    }
    return out;
}

}  // namespace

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
    const auto f = runLive(in, {0, kBtnUp | kBtnLeft, 0, kBtnUp});
    EXPECT_EQ(f[1].pressed, kBtnUp | kBtnLeft);
    EXPECT_EQ(f[1].released, 0u);
    EXPECT_EQ(f[2].pressed, 0u);
    EXPECT_EQ(f[2].released, kBtnUp | kBtnLeft);
    EXPECT_EQ(f[3].pressed, kBtnUp);
    EXPECT_EQ(in.m_lastHold[5], 1u);  // left was held one frame
    EXPECT_EQ(in.m_holdCount[5], 0u);
}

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
    EXPECT_EQ(in.m_lastHold[32], 3u);
    EXPECT_EQ(in.m_gameHeld8, 0u);
    EXPECT_EQ(in.m_held8, kBtnShot);
    EXPECT_EQ(in.m_gamePressed, 0u);  // pressed on the first game frame only
    EXPECT_EQ(in.m_gameCur, kBtnShot);
}

TEST(InputRecord, AllRecordsStartWithTheDefaultMap) {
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
