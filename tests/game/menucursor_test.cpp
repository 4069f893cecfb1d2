// The game's menu steps over MenuCursorInf: moves by direction bits with wrap, clamp and disabled
// entries, and the cursor sound only when the cursor changed.
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/sound.h"
#include "game/menucursor.h"

namespace {

void clearSounds() {
    for (int i = 0; i < SE_REQUEST_SLOTS; i++) g_sound.m_reqIds[i] = -1;
}

bool moveSoundRequested() {
    for (int i = 0; i < SE_REQUEST_SLOTS; i++)
        if (g_sound.m_reqIds[i] == kMenuSeMove && g_sound.m_reqCounts[i] > 0) return true;
    return false;
}

struct StepCase {
    int count, wrap, start;
    std::initializer_list<int> disabled;
    uint32_t moving;
    int step;
    int expect;
};

TEST(MenuCursor, StepsByDirectionWithWrapClampAndDisabledEntries) {
    const StepCase cases[] = {
        {5, 1, 0, {}, kBtnDown, 1, 1},
        {5, 1, 0, {}, kBtnUp, 1, 4},             // wraps to the end
        {5, 0, 0, {}, kBtnUp, 1, 0},             // clamps
        {5, 0, 4, {}, kBtnDown, 1, 4},           // clamps at the end
        {5, 1, 1, {2, 3}, kBtnDown, 1, 4},       // skips disabled entries
        {4, 1, 1, {0, 2, 3}, kBtnDown, 1, 1},    // nothing else enabled
        {91, 1, 5, {}, kBtnDown, 13, 18},        // a grid row down
        {91, 1, 5, {}, kBtnUp, 13, 83},          // a grid row up, wrapping
        {5, 1, 2, {}, kBtnUp | kBtnDown, 1, 2},  // both directions cancel out
        {5, 1, 2, {}, kBtnShot, 1, 2},
    };
    for (const StepCase& c : cases) {
        MenuCursorInf m;
        menuCursorReset(m, c.count, c.wrap, c.start);
        for (int d : c.disabled) menuCursorDisable(m, d);
        clearSounds();
        const bool changed = menuCursorUpDown(m, c.moving, c.step);
        EXPECT_EQ(m.m_cursor, c.expect) << "count " << c.count << " start " << c.start;
        EXPECT_EQ(changed, c.expect != c.start);
        EXPECT_EQ(moveSoundRequested(), c.expect != c.start);
    }
}

TEST(MenuCursor, LeftRightAndResetClearDisabledEntries) {
    MenuCursorInf m;
    menuCursorReset(m, 3, 1, 0);
    menuCursorDisable(m, 1);
    EXPECT_TRUE(menuCursorLeftRight(m, kBtnRight));
    EXPECT_EQ(m.m_cursor, 2);
    EXPECT_FALSE(menuCursorUpDown(m, kBtnRight));
    menuCursorReset(m, 3, 1, 0);
    EXPECT_EQ(m.m_disabledCount, 0);
    EXPECT_TRUE(menuCursorLeftRight(m, kBtnRight));
    EXPECT_EQ(m.m_cursor, 1);
    for (int i = 0; i < 20; i++) menuCursorDisable(m, 0);
    EXPECT_EQ(m.m_disabledCount, 16);
}

TEST(MenuCursor, DisabledTestReadsOnlyTheSetsFilledPart) {
    MenuCursorInf m;
    menuCursorReset(m, 5, 1, 0);
    menuCursorDisable(m, 2);
    menuCursorDisable(m, 4);
    m.m_disabled[2] = 3;  // a stale entry past the count
    for (int i = 0; i < 5; i++) EXPECT_EQ(menuCursorDisabled(m, i), i == 2 || i == 4) << "entry " << i;
    m.m_disabledCount = -1;  // a damaged count disables nothing
    EXPECT_FALSE(menuCursorDisabled(m, 2));
    m.m_disabledCount = 99;  // nor reads past the set
    m.m_disabled[15] = 1;
    EXPECT_TRUE(menuCursorDisabled(m, 1));
}

}  // namespace
