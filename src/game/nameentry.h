// The eight-character name entry of the replay slots: a grid of 91 keys (13 columns by 7 rows),
// the characters of kNameEntryKeys, then space, back and end.
#pragma once
#include <cstdint>

#include "core/kovinput.h"

constexpr int kNameLength = 8;
constexpr int kNameKeyColumns = 13;
constexpr int kNameKeyCount = 91;
enum : int32_t { kNameKeySpace = 88, kNameKeyBack = 89, kNameKeyEnd = 90 };
extern const char kNameEntryKeys[];  // keys 0 to 87
// Sound effect of a finished name.
enum : int { kNameSeEntered = 18 };

class NameEntryInf {
public:
    enum Result : int32_t { kGoOn = 0, kEnd = 1, kLeave = -1 };
    char m_name[kNameLength + 1] = "        ";
    int32_t m_pos = 0;  // characters entered, 0 to 8
    MenuCursorInf m_keys;

    // Starts on `stored` (cut or space-padded to 8): the position after its last non-space, and the
    // key cursor on "end" unless it is all spaces.
    void begin(const char* stored);
    // One frame of input: kEnd when "end" was chosen, kLeave when cancelled with nothing entered.
    Result step(uint32_t pressed, uint32_t moving);
    // The glyph key k shows.
    static char keyGlyph(int k);

private:
    void put(char c);
};
