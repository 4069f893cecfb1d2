// The replay name entry: where it starts from a stored name, and what each key does to the name,
// the position and the key cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/nameentry.h"

namespace {

// One call of step(): the shot and cancel buttons go in through pressed, the direction keys
// through moving.
struct Press {
    int key;  // -1: leave the cursor where it is
    uint32_t pressed, moving;
};

// expectLast is the result of the last press alone, and kGoOn for a case without presses.
struct EntryCase {
    const char* name;
    const char* stored;
    std::vector<Press> presses;
    std::string expectName;
    int expectPos;
    int expectKey;
    NameEntryInf::Result expectLast;
};

constexpr uint32_t kShot = kBtnShot, kEsc = kBtnEsc;

// The grid is 13 keys wide and its last row runs from 78 to 90, the end key. Down from 5 gives 5 +
// 13 = 18, up from 5 wraps to 5 + 78 = 83, left from 13 wraps to 25 and right from the end key to
// 78. Characters follow the key index: 2 is C, 25 is Z, 27 is b.
TEST(NameEntry, KeysEditTheNameAndMoveTheCursor) {
    const EntryCase cases[] = {
        {"blank name starts on key 0", "        ", {}, "        ", 0, 0, NameEntryInf::kGoOn},
        {"stored name starts on end", "AB      ", {}, "AB      ", 2, kNameKeyEnd, NameEntryInf::kGoOn},
        {"short stored name is padded", "Qi", {}, "Qi      ", 2, kNameKeyEnd, NameEntryInf::kGoOn},
        {"a key writes and advances",
         "",
         {{2, kShot, 0}, {27, kShot, 0}},
         "Cb      ",
         2,
         27,
         NameEntryInf::kGoOn},
        {"space key", "A", {{kNameKeySpace, kShot, 0}, {0, kShot, 0}}, "A A     ", 3, 0, NameEntryInf::kGoOn},
        {"the eighth character jumps to end",
         "ABCDEFG",
         {{2, kShot, 0}},
         "ABCDEFGC",
         8,
         kNameKeyEnd,
         NameEntryInf::kGoOn},
        {"a ninth replaces the eighth", "ABCDEFGH", {{25, kShot, 0}}, "ABCDEFGZ", 8, 25, NameEntryInf::kGoOn},
        {"back deletes the last",
         "ABC",
         {{kNameKeyBack, kShot, 0}},
         "AB      ",
         2,
         kNameKeyBack,
         NameEntryInf::kGoOn},
        {"back at position 0 does nothing",
         "",
         {{kNameKeyBack, kShot, 0}},
         "        ",
         0,
         kNameKeyBack,
         NameEntryInf::kGoOn},
        {"end finishes", "AB", {{-1, kShot, 0}}, "AB      ", 2, kNameKeyEnd, NameEntryInf::kEnd},
        {"cancel deletes, then leaves",
         "AB",
         {{-1, kEsc, 0}, {-1, kEsc, 0}, {-1, kEsc, 0}},
         "        ",
         0,
         kNameKeyEnd,
         NameEntryInf::kLeave},
        {"down moves a row", "", {{5, 0, kBtnDown}}, "        ", 0, 18, NameEntryInf::kGoOn},
        {"up wraps to the last row", "", {{5, 0, kBtnUp}}, "        ", 0, 83, NameEntryInf::kGoOn},
        {"left wraps within the row", "", {{13, 0, kBtnLeft}}, "        ", 0, 25, NameEntryInf::kGoOn},
        {"right wraps within the row",
         "",
         {{kNameKeyEnd, 0, kBtnRight}},
         "        ",
         0,
         78,
         NameEntryInf::kGoOn},
    };
    for (const EntryCase& c : cases) {
        NameEntryInf e;
        // Trailing blanks don't count as part of the name: "AB" followed by six blanks starts at
        // position 2 on the end key, while a name of blanks starts at position 0 on key 0.
        e.begin(c.stored);
        NameEntryInf::Result last = NameEntryInf::kGoOn;
        for (const Press& p : c.presses) {
            // Setting the cursor directly lets a case reach a key without a chain of moves; -1
            // keeps the place that begin() or the step before has left.
            if (p.key >= 0) e.m_keys.m_cursor = p.key;
            // For cancel on "AB" the position goes 2, 1, 0 over the first two presses, and the
            // third, with nothing left to delete, returns kLeave.
            last = e.step(p.pressed, p.moving);
        }
        // The whole string is compared, so the padding up to eight characters is checked too.
        EXPECT_EQ(std::string(e.m_name), c.expectName) << c.name;
        EXPECT_EQ(e.m_pos, c.expectPos) << c.name;
        EXPECT_EQ(e.m_keys.m_cursor, c.expectKey) << c.name;
        EXPECT_EQ(last, c.expectLast) << c.name;
    }
}

TEST(NameEntry, TheGridShowsEveryCharacterOnceAndTheThreeSpecialGlyphs) {
    std::string seen;
    // Joining the glyphs in key order checks their order as well as their presence, since the
    // result must equal the key string exactly.
    for (int k = 0; k < kNameKeySpace; k++) seen += NameEntryInf::keyGlyph(k);
    EXPECT_EQ(seen, std::string(kNameEntryKeys));
    // The cast matters where char is signed: there the glyph would be a negative number and could
    // not equal 0x81.
    EXPECT_EQ(static_cast<unsigned char>(NameEntryInf::keyGlyph(kNameKeySpace)), 0x81);
    EXPECT_EQ(static_cast<unsigned char>(NameEntryInf::keyGlyph(kNameKeyBack)), 0x7F);
    EXPECT_EQ(static_cast<unsigned char>(NameEntryInf::keyGlyph(kNameKeyEnd)), 0x80);
}

}  // namespace
