/*
 * Keeps an eight-character name and moves a cursor over a grid of keys to edit it. begin loads a
 * stored name, then step takes one frame of input, tries cursor moves before buttons, and tells
 * the caller whether to go on, finish or leave.
 */
#include "game/nameentry.h"

#include <cstring>

#include "core/sound.h"
#include "game/menucursor.h"

const char kNameEntryKeys[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-=.,!?@:;[]()_/{}|~^#$%&*";
static_assert(sizeof kNameEntryKeys - 1 == kNameKeySpace, "88 character keys");

namespace {

constexpr char kGlyphSpace = static_cast<char>(0x81), kGlyphBack = 0x7F, kGlyphEnd = static_cast<char>(0x80);

}  // namespace

char NameEntryInf::keyGlyph(int k) {
    if (k >= 0 && k < kNameKeySpace) return kNameEntryKeys[k];
    if (k == kNameKeySpace) return kGlyphSpace;
    return k == kNameKeyBack ? kGlyphBack : kGlyphEnd;
}

void NameEntryInf::begin(const char* stored) {
    // The name is padded to eight spaces, so taking a character back writes a space, not a
    // terminator.
    std::memset(m_name, ' ', kNameLength);
    m_name[kNameLength] = 0;
    for (int i = 0; stored && i < kNameLength && stored[i]; i++) m_name[i] = stored[i];
    m_pos = kNameLength;
    while (m_pos > 0 && m_name[m_pos - 1] == ' ') m_pos--;
    m_keys = MenuCursorInf();
    menuCursorReset(m_keys, kNameKeyCount, 1, m_pos > 0 ? kNameKeyEnd : 0);
}

void NameEntryInf::put(char c) {
    if (m_pos < kNameLength) {
        m_name[m_pos++] = c;
        // Filling the last place moves the cursor to "end", so the next decide press finishes the
        // name.
        if (m_pos == kNameLength) m_keys.m_cursor = kNameKeyEnd;
    } else {
        m_name[kNameLength - 1] = c;  // a ninth character replaces the eighth
    }
}

NameEntryInf::Result NameEntryInf::step(uint32_t pressed, uint32_t moving) {
    if (menuCursorUpDown(m_keys, moving, kNameKeyColumns)) return kGoOn;
    if (moving & (kBtnLeft | kBtnRight)) {
        const int row = m_keys.m_cursor / kNameKeyColumns, col = m_keys.m_cursor % kNameKeyColumns;
        // Left adds 12 in place of taking 1 away, which keeps the sum positive for the modulo:
        // column 0 goes to 12, and column 5 to 17 % 13 = 4.
        const int d = (moving & kBtnLeft) ? kNameKeyColumns - 1 : 1;
        m_keys.m_cursor = row * kNameKeyColumns + (col + d) % kNameKeyColumns;
        g_sound.playSe(kMenuSeMove);
        return kGoOn;
    }
    if (pressed & kBtnDecide) {
        const int k = m_keys.m_cursor;
        if (k == kNameKeyEnd) {
            g_sound.playSe(kNameSeEntered);
            return kEnd;
        }
        if (k == kNameKeyBack) {
            if (m_pos > 0) {
                m_name[--m_pos] = ' ';
                g_sound.playSe(kMenuSeCancel);
            }
            return kGoOn;
        }
        put(k == kNameKeySpace ? ' ' : kNameEntryKeys[k]);
        g_sound.playSe(kMenuSeDecide);
        return kGoOn;
    }
    if (pressed & kBtnCancel) {
        g_sound.playSe(kMenuSeCancel);
        // Cancel takes characters back one at a time and leaves only from an empty name.
        if (m_pos == 0) return kLeave;
        m_name[--m_pos] = ' ';
    }
    return kGoOn;
}
