/*
 * Parses the bytes of a music comment file into fixed-size song entries and picks the text the
 * music room shows for them. readMusicComments moves one pointer through the buffer: each line
 * reader takes a position and returns the next, bounded by the end. The two text functions then
 * read the filled table, with fixed strings standing in for songs not heard.
 */
#include "game/musiccmt.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr uint8_t kSongMark = '@';
constexpr const char* kUnheardRow = "No.%d ??????????????????????";
constexpr const char* kWarning[kMusicCommentLines] = {
    "",
    "The song you've selected hasn't been played in the game yet.",
    " ",
    "Its comment may tell of what lies ahead in the game.",
    "Do you still want to play it?",
    "",
    "If so, press the select button once more.",
    "If not, then select another song.",
};

bool lineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// Past a line end at `at`: CR LF counts as one end, as does CR or LF alone.
const uint8_t* pastEnd(const uint8_t* at, const uint8_t* end) {
    if (at < end && *at == '\r') at++;
    if (at < end && *at == '\n') at++;
    return at;
}
}  // namespace

const uint8_t* skipTextLine(const uint8_t* at, const uint8_t* end) {
    while (at < end && !lineEnd(*at)) at++;
    return pastEnd(at, end);
}

const uint8_t* readTextField(const uint8_t* at, const uint8_t* end, char out[kMusicFieldBytes]) {
    int n = 0;
    while (at < end && !lineEnd(*at)) {
        // Characters past the 63rd are dropped but still stepped over, so the next field starts on
        // the next line and not in this one's tail.
        if (n < kMusicFieldBytes - 1) out[n++] = static_cast<char>(*at);
        at++;
    }
    out[n] = '\0';
    return pastEnd(at, end);
}

int readMusicComments(const uint8_t* data, size_t size, MusicCommentsInf* out) {
    std::memset(out, 0, sizeof *out);
    if (!data) return 0;
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    int songs = 0;
    while (at < end && songs < kMusicSongMax) {
        if (*at != kSongMark) {
            at = skipTextLine(at, end);
            continue;
        }
        at = readTextField(at + 1, end, out->m_files[songs]);
        at = readTextField(at, end, out->m_titles[songs]);
        // The mark is tested only between songs, so a comment line that starts with "@" is kept as
        // text. At the end of the data the remaining fields come out empty.
        for (int k = 0; k < kMusicCommentLines; k++) at = readTextField(at, end, out->m_comments[songs][k]);
        songs++;
    }
    out->m_songCount = songs;
    return songs;
}

const char* musicCommentLine(const MusicCommentsInf& t, int song, int k, bool heard, bool warning,
                             uint32_t* colour) {
    if (k < 0 || k >= kMusicCommentLines) k = 0;
    if (heard || !warning) {
        *colour = kMusicTextColour;
        // A song number outside the table gives an empty line here.
        return song >= 0 && song < t.m_songCount ? t.m_comments[song][k] : "";
    }
    *colour = kMusicWarningColour;
    return kWarning[k];
}

void musicRowText(const MusicCommentsInf& t, int i, bool heard, char* out, int cap) {
    if (cap <= 0) return;
    if (heard && i >= 0 && i < t.m_songCount)
        std::snprintf(out, static_cast<size_t>(cap), "%s", t.m_titles[i]);
    else std::snprintf(out, static_cast<size_t>(cap), kUnheardRow, i + 1);
}
