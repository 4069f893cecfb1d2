// The music room's comment file "musiccmt.txt": a line starting with "@" starts a song (the rest of
// the line is its music file name), the next line is its title and the eight after that its
// comment; every other line is skipped. Lines end with CR, LF or both.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kMusicSongMax = 32;     // songs read at most
constexpr int kMusicFieldBytes = 64;  // a field: 63 characters and the terminator
constexpr int kMusicCommentLines = 8;

struct MusicCommentsInf {
    char m_titles[kMusicSongMax][kMusicFieldBytes];
    char m_files[kMusicSongMax][kMusicFieldBytes];
    char m_comments[kMusicSongMax][kMusicCommentLines][kMusicFieldBytes];
    int32_t m_songCount;
};

// Skips one line and its end (CR, LF or CR LF) from `at`; the position after it, at most `end`.
const uint8_t* skipTextLine(const uint8_t* at, const uint8_t* end);
// Copies one line from `at` into out (at most kMusicFieldBytes - 1 characters, the rest of the line
// is dropped; always terminated) and returns the position after the line's end, at most `end`.
const uint8_t* readTextField(const uint8_t* at, const uint8_t* end, char out[kMusicFieldBytes]);
// Reads a whole file into *out (cleared first; fields a file leaves out are empty). The song
// count, 0 for no data.
int readMusicComments(const uint8_t* data, size_t size, MusicCommentsInf* out);

constexpr uint32_t kMusicTextColour = 0xFFFFFF;
constexpr uint32_t kMusicWarningColour = 0x8080FF;

// What the room writes as comment line k of song: the song's own line in kMusicTextColour when it
// has been heard or no warning is up, else warning line k in kMusicWarningColour (*colour).
const char* musicCommentLine(const MusicCommentsInf& t, int song, int k, bool heard, bool warning,
                             uint32_t* colour);
// The row of song i into out (cap bytes): its title when heard, else its number and question marks.
void musicRowText(const MusicCommentsInf& t, int i, bool heard, char* out, int cap);
