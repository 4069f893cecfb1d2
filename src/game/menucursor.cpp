/*
 * Keeps a list menu's cursor and its set of disabled entries. The two direction tests reduce their
 * button bits to back and forward and share one step function, which moves the cursor and plays
 * the sound.
 */
#include "game/menucursor.h"

#include <algorithm>

#include "core/sound.h"

namespace {

constexpr int32_t kMaxDisabled = static_cast<int32_t>(sizeof(MenuCursorInf::m_disabled) / sizeof(int32_t));

bool step(MenuCursorInf& c, bool back, bool forward, int32_t n) {
    // Opposite directions held together cancel out, just like none at all.
    if (back == forward) return false;
    const int32_t before = c.m_cursor;
    c.move(back ? -n : n);
    // A move that ends on the same entry stays silent and reports no change.
    if (c.m_cursor == before) return false;
    g_sound.playSe(kMenuSeMove);
    return true;
}

}  // namespace

void menuCursorReset(MenuCursorInf& c, int32_t count, int32_t wrap, int32_t cursor) {
    c.m_count = count;
    c.m_wrap = wrap;
    c.m_cursor = cursor;
    c.m_disabledCount = 0;
}

void menuCursorDisable(MenuCursorInf& c, int32_t entry) {
    if (c.m_disabledCount < 0) c.m_disabledCount = 0;
    if (c.m_disabledCount >= kMaxDisabled) return;
    c.m_disabled[c.m_disabledCount++] = entry;
}

bool menuCursorDisabled(const MenuCursorInf& c, int32_t entry) {
    // The clamp keeps the read inside the array whatever the count says.
    for (int32_t d = 0; d < std::min(c.m_disabledCount, kMaxDisabled); d++)
        if (c.m_disabled[d] == entry) return true;
    return false;
}

bool menuCursorUpDown(MenuCursorInf& c, uint32_t moving, int32_t n) {
    return step(c, (moving & kBtnUp) != 0, (moving & kBtnDown) != 0, n);
}

bool menuCursorLeftRight(MenuCursorInf& c, uint32_t moving, int32_t n) {
    return step(c, (moving & kBtnLeft) != 0, (moving & kBtnRight) != 0, n);
}

uint32_t menuPressed() { return g_input[0].m_pressed; }

uint32_t menuMoving() { return g_input[0].m_pressed | g_input[0].m_repeat; }
