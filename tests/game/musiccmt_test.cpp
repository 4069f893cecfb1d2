// The music room's comment file reader and the texts the room writes from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/musiccmt.h"

namespace {

// A song block of "musiccmt.txt" with the given line end.
std::string song(const std::string& file, const std::string& title, const std::string& eol) {
    // A block is the "@" line with the file name, the title line, then the comment lines:
    // song("a.wav", "A", "\n") begins "@a.wav\nA\nline 0\n".
    std::string s = "@" + file + eol + title + eol;
    // The text carries its own index, so a reader that drops or shifts a line shows it as a wrong
    // number in the table.
    for (int k = 0; k < kMusicCommentLines; k++) s += "line " + std::to_string(k) + eol;
    return s;
}

int read(const std::string& text, MusicCommentsInf* out) {
    // The length goes along explicitly, so the end of the text comes from text.size() and not from
    // a terminating zero.
    return readMusicComments(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
}

// A CRLF pair has to count as one line end: taken as two, it would put a blank line after the file
// name, and the title would come out empty. The "#@" line checks that the mark counts just as the
// first character of a line.
TEST(MusicComments, LinesEndWithCrLfOrBothAndOnlyAtLinesStartSongs) {
    const std::string long70(70, 'x');
    const struct {
        const char* name;
        std::string text;
        int songs;
        std::vector<std::string> files, titles;
        std::string lastComment;  // line 7 of the last song
    } cases[] = {
        {"LF",
         song("a.wav", "A", "\n") + song("b.wav", "B", "\n"),
         2,
         {"a.wav", "b.wav"},
         {"A", "B"},
         "line 7"},
        {"CR",
         song("a.wav", "A", "\r") + song("b.wav", "B", "\r"),
         2,
         {"a.wav", "b.wav"},
         {"A", "B"},
         "line 7"},
        {"CRLF", song("a.wav", "A", "\r\n"), 1, {"a.wav"}, {"A"}, "line 7"},
        {"notes and blank lines between songs",
         "# a note\n\n" + song("a.wav", "A", "\n") + "#@not a song\nplain\n" + song("b.wav", "B", "\n"),
         2,
         {"a.wav", "b.wav"},
         {"A", "B"},
         "line 7"},
        {"a field of 70 characters keeps 63",
         song(long70, long70, "\n"),
         1,
         {long70.substr(0, 63)},
         {long70.substr(0, 63)},
         "line 7"},
        {"no line end at the end", "@a.wav\nA\n1\n2\n3\n4\n5\n6\n7\nlast", 1, {"a.wav"}, {"A"}, "last"},
        {"a song cut short", "@a.wav\nA\n1\n2", 1, {"a.wav"}, {"A"}, ""},
        {"only the mark", "@", 1, {""}, {""}, ""},
        {"nothing", "", 0, {}, {}, ""},
        {"no song at all", "# only notes\r\nand words\r\n", 0, {}, {}, ""},
    };
    // The table is filled anew in each round, so nothing read in one case can satisfy the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MusicCommentsInf t;
        std::memset(&t, 0x55, sizeof t);  // the reader clears what it does not fill
        EXPECT_EQ(read(c.text, &t), c.songs);
        // This one is an assertion because the checks below index the table and the expected lists
        // by the song count.
        ASSERT_EQ(t.m_songCount, c.songs);
        for (int i = 0; i < c.songs; i++) {
            EXPECT_EQ(t.m_files[i], c.files[i]) << i;
            EXPECT_EQ(t.m_titles[i], c.titles[i]) << i;
        }
        if (c.songs > 0) {
            // Index 7 is the last comment line of a full block. The song cut short has just "1"
            // and "2" at indexes 0 and 1, so index 7 must be empty and not hold leftover fill
            // bytes.
            EXPECT_EQ(t.m_comments[c.songs - 1][7], c.lastComment);
        }
        // The cases hold two songs at most, so this index stays inside the table of 32.
        EXPECT_STREQ(t.m_files[c.songs], "") << "the table past the last song is cleared";
        EXPECT_STREQ(t.m_comments[c.songs][0], "");
    }
}

TEST(MusicComments, AtMostThirtyTwoSongsAreRead) {
    std::string text;
    // The loop writes 33 songs, s0.wav to s32.wav. The last has no slot, so the count must stop at
    // 32 with s31.wav in the final entry.
    for (int i = 0; i < kMusicSongMax + 1; i++) text += song("s" + std::to_string(i) + ".wav", "T", "\n");
    MusicCommentsInf t;
    EXPECT_EQ(read(text, &t), kMusicSongMax);
    EXPECT_STREQ(t.m_files[kMusicSongMax - 1], "s31.wav");
}

// Both readers must stop at the same place, or fields and skipped lines would drift apart. "\r\n"
// is passed as one end (5 bytes of "abc\r\ndef"), while in "\n\r" the line ends after the "\n" (4
// bytes) and the "\r" belongs to the next line.
TEST(MusicComments, TheLineReadersStopAtTheEndOfTheBuffer) {
    const struct {
        std::string text;
        size_t skipped;  // bytes skipTextLine passes
        std::string field;
    } cases[] = {
        {"abc\r\ndef", 5, "abc"},
        {"abc\n\rdef", 4, "abc"},
        {"abc\r\rdef", 4, "abc"},
        {"abc", 3, "abc"},
        {"\n", 1, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto* p = reinterpret_cast<const uint8_t*>(c.text.data());
        const uint8_t* end = p + c.text.size();
        EXPECT_EQ(skipTextLine(p, end), p + c.skipped);
        char out[kMusicFieldBytes];
        // With no zero byte in the buffer beforehand, the string comparison below holds only if
        // readTextField writes the terminator itself.
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(readTextField(p, end, out), p + c.skipped);
        EXPECT_EQ(std::string(out), c.field);
    }
}

// Comment texts are data: a "%n" or "%s" in them is written as it stands.
TEST(MusicComments, TheRoomWritesTheCommentTheWarningOrTheRowAsTheyStand) {
    MusicCommentsInf t;
    read(song("a.wav", "Title %s%n", "\n") + "@b.wav\nB\n%n%s%d\n", &t);
    uint32_t colour = 0;
    EXPECT_STREQ(musicCommentLine(t, 0, 3, true, false, &colour), "line 3");
    EXPECT_EQ(colour, kMusicTextColour);
    EXPECT_STREQ(musicCommentLine(t, 1, 0, false, false, &colour), "%n%s%d") << "no warning up: the comment";
    EXPECT_EQ(colour, kMusicTextColour);
    EXPECT_STREQ(musicCommentLine(t, 1, 4, false, true, &colour), "Do you still want to play it?");
    EXPECT_EQ(colour, kMusicWarningColour);
    EXPECT_STREQ(musicCommentLine(t, 0, 4, true, true, &colour), "line 4")
        << "a heard song is never warned of";
    EXPECT_STREQ(musicCommentLine(t, 5, 0, true, false, &colour), "") << "no such song";
    char row[kMusicFieldBytes];
    musicRowText(t, 0, true, row, sizeof row);
    EXPECT_STREQ(row, "Title %s%n");
    // A song not yet heard hides its title: index 1 gives the number 2, counted from one, and
    // question marks.
    musicRowText(t, 1, false, row, sizeof row);
    EXPECT_STREQ(row, "No.2 ??????????????????????");
}

}  // namespace
