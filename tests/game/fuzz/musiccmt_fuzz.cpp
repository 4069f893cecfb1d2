// Fuzz target of the music room's comment reader: the input is taken as a whole "musiccmt.txt";
// every field read must be terminated within its room and the song count stay within the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/musiccmt.h"

namespace {
void checkField(const char* f) {
    if (!std::memchr(f, 0, kMusicFieldBytes)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MusicCommentsInf table;
    const int n = readMusicComments(data, size, &table);
    if (n < 0 || n > kMusicSongMax || n != table.m_songCount) std::abort();
    for (int i = 0; i < kMusicSongMax; i++) {
        checkField(table.m_files[i]);
        checkField(table.m_titles[i]);
        for (const char* line : table.m_comments[i]) checkField(line);
        char row[kMusicFieldBytes];
        musicRowText(table, i, (i & 1) != 0, row, sizeof row);
        checkField(row);
        uint32_t colour = 0;
        if (!musicCommentLine(table, i, i % kMusicCommentLines, false, true, &colour)) std::abort();
    }
    return 0;
}
