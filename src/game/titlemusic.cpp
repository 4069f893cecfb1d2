// The title's music room: the songs of "musiccmt.txt", played on decide, with their comments, and
// a warning in place of the comment for a song not yet heard in the game.
#include <cmath>
#include <cstdlib>

#include "core/kovfile.h"
#include "core/sound.h"
#include "core/sprtanim.h"
#include "core/sprttext.h"
#include "game/menucursor.h"
#include "game/mother.h"
#include "game/score.h"
#include "game/title.h"
#include "game/titleoptions.h"

namespace {
constexpr const char* kCommentFile = "musiccmt.txt";
constexpr int kFrameScript = 130;
constexpr int kRowTexture = 13;     // of "title.anm": the rows' text images
constexpr int kCommentTexture = 0;  // of "text.anm": the comment lines' text images
constexpr int kMenuEntries = 6;     // the pushed cursor's count until the file is read
// Two rows are made in each of frames 1 to 9, so 18 rows at most; a longer list needs this raised.
constexpr int kRowsUntil = 10;      // rows are made in the frames before this one
constexpr int kFirstOutputFrames = 5;
constexpr int kLeaveFrames = 10;
constexpr float kRowX = 64.0f, kRowY = 96.0f, kRowStep = 20.0f;
constexpr float kCursorShift = 4.0f;
constexpr float kGlideLimit = 40.0f;  // nearer rows glide to their place, farther ones jump
constexpr float kGlideShare = 0.25f;  // of the way left, each frame
constexpr float kGlideDone = 0.5f;
constexpr int kIntEnd = 1, kIntLit = 2, kIntDim = 3;
constexpr int kIntRewrite = 3;  // the comment lines fade in anew
bool heard(int song) {
    // With no score loaded, or for a song outside the score's table, the answer is false, so such
    // a song plays only after its warning is confirmed.
    return g_score && song >= 0 && song < kScoreSongCount && g_score->m_system.m_songHeard[song] != 0;
}

SprtGroupTexInf* textureOf(SprtGroupInf* g, int entry) {
    return g && entry < g->m_entryCount ? &g->m_textures[entry] : nullptr;
}
}  // namespace

// Clearing the pointer makes a second call harmless: the room calls this both before loading the
// file and on leaving.
void TitleInf::freeMusicText() {
    std::free(m_musicFile);
    m_musicFile = nullptr;
}

// A row's target is its distance from m_musicTop in steps of 20, and the row under the cursor
// stands 4 further left. Rows whose sprite does not exist yet are skipped, so this can run while
// the list is still being built.
void TitleInf::placeSongRows(bool jump) {
    for (int i = 0; i < m_musicText.m_songCount; i++) {
        SprtInf* s = m_sprites[kMusicRowScript + i].getSprt();
        if (!s) continue;
        const int shownAt = i - m_musicTop;
        const float x = kRowX - (i == m_mainCursor.m_cursor ? kCursorShift : 0.0f);
        const float y = kRowY + kRowStep * static_cast<float>(shownAt);
        Vec3& p = s->m_entityPos;
        // A scroll by one row leaves 20 to go: the row moves 5, then 3.75, and so on, and snaps on
        // the 13th frame, when under 0.5 is left. A scroll by two rows is 40 and jumps. Without
        // the snap the row would only creep closer.
        if (jump || std::fabs(x - p.x) >= kGlideLimit || std::fabs(y - p.y) >= kGlideLimit) {
            p = {x, y, 0.0f};
        } else {
            p.x += (x - p.x) * kGlideShare;
            p.y += (y - p.y) * kGlideShare;
            if (std::fabs(x - p.x) < kGlideDone) p.x = x;
            if (std::fabs(y - p.y) < kGlideDone) p.y = y;
        }
        // Visibility follows the target place, not the gliding position, so a row that scrolls out
        // is hidden at once.
        const bool shown = shownAt >= 0 && shownAt < kMusicRowsShown;
        shown ? m_sprites[kMusicRowScript + i].show() : m_sprites[kMusicRowScript + i].hide();
    }
}

void TitleInf::writeCommentLine() {
    // One line is written on each even frame of timer A, which spreads the text output over
    // several frames. Setting m_commentLine to 0 starts the text again.
    if (m_commentLine >= kMusicCommentLines || m_timerA.m_cur % 2 != 0) return;
    const int k = m_commentLine++;
    SprtInf* s = m_commentSprts[k].getSprt();
    if (!s) return;
    uint32_t colour = 0;
    const char* line =
        musicCommentLine(m_musicText, m_selectedSong, k, heard(m_selectedSong), m_musicWarning != 0, &colour);
    // The text goes through "%s" so that a percent sign in it is not taken as a format.
    sprtTextOut(s, 0, 0, colour, 0, 0, "%s", line);
}

// Sub-state 0 builds the room, 1 lets the comment start before input is read, 2 handles the cursor
// and the buttons, and 3 waits for the sprites to end and returns to the main menu.
void TitleInf::musicRoom() {
    const InputInf& in = g_input[0];
    switch (m_subState) {
        case 0: {
            const int t = m_timerA.m_cur;
            if (t == 1) {
                // The main menu's cursor is kept here and comes back with the pop in the last
                // sub-state, so every way out must pass through it.
                m_mainCursor.push();
                menuCursorReset(m_mainCursor, kMenuEntries, 1, 0);
                createSprt(kFrameScript);
                createSprt(kMusicPanelScript);
                if (SprtGroupTexInf* tex = textureOf(g_mother.m_textGroup, kCommentTexture))
                    clearTexture(tex);
                if (SprtGroupTexInf* tex = textureOf(m_titleAnm.load(), kRowTexture)) clearTexture(tex);
                freeMusicText();
                int size = 0;
                m_musicFile = loadFile(kCommentFile, &size, 0);
                readMusicComments(m_musicFile, m_musicFile ? static_cast<size_t>(size) : 0, &m_musicText);
                // Only the songs with a row of their own are listed.
                if (m_musicText.m_songCount > kMusicRows) m_musicText.m_songCount = kMusicRows;
                // Set after the cut to kMusicRows, so the cursor cannot reach a song without a
                // row.
                m_mainCursor.m_count = m_musicText.m_songCount;
                m_mainCursor.m_cursor = 0;
                m_musicTop = 0;
                if (g_sprtCtrl && g_mother.m_textGroup) {
                    const Vec3 origin = {0.0f, 0.0f, 0.0f};
                    for (int k = 0; k < kMusicCommentLines; k++)
                        g_sprtCtrl->createSprt(&m_commentSprts[k].m_id, &origin, g_mother.m_textGroup,
                                               kMusicCommentScript + k, kTitleLayer, 0);
                }
                m_selectedSong = m_commentLine = m_musicWarning = 0;
            }
            if (t >= 1 && t < kRowsUntil) {
                // Frame 1 makes rows 0 and 1, frame 2 rows 2 and 3, and so on.
                for (int i = 2 * (t - 1); i < 2 * t && i < m_musicText.m_songCount; i++) {
                    const int script = kMusicRowScript + i;
                    createSprt(script);
                    SprtInf* s = m_sprites[script].getSprt();
                    if (!s) continue;
                    char row[kMusicFieldBytes];
                    musicRowText(m_musicText, i, heard(i), row, sizeof row);
                    sprtTextOut(s, 0, 0, kMusicTextColour, 0, 0, "%s", row);
                    interrupt(script, i == m_mainCursor.m_cursor ? kIntLit : kIntDim);
                }
                placeSongRows(true);
            }
            if (t >= kRowsUntil) setSubState(1);
            return;
        }
        case 1:
            writeCommentLine();
            placeSongRows(false);
            if (m_timerA.m_cur >= kFirstOutputFrames) setSubState(2);
            return;
        case 2: {
            writeCommentLine();
            if (menuCursorUpDown(m_mainCursor, in.m_pressed | in.m_repeat)) {
                const int c = m_mainCursor.m_cursor;
                // The window scrolls only as far as needed to keep the cursor inside it: if ten
                // rows were shown from 0, moving to row 10 would make the top 1.
                if (c < m_musicTop) m_musicTop = c;
                if (c > m_musicTop + kMusicRowsShown - 1) m_musicTop = c - (kMusicRowsShown - 1);
                for (int i = 0; i < m_musicText.m_songCount; i++)
                    interrupt(kMusicRowScript + i, i == c ? kIntLit : kIntDim);
                // The flag is read anew for each line, so dropping it before the last line is out
                // would mix the warning with the comment. Until then it stays set even though the
                // cursor has moved.
                if (m_commentLine >= kMusicCommentLines) m_musicWarning = 0;
            }
            placeSongRows(false);
            // An empty list ignores decide, but cancel still works.
            if ((in.m_pressed & kTitleDecide) && m_musicText.m_songCount > 0) {
                const int song = m_mainCursor.m_cursor;
                for (SprtID& c : m_commentSprts) c.interrupt(kIntRewrite);
                // The warning was for this song: the second decide plays it.
                const bool confirmed = m_musicWarning && m_selectedSong == song;
                // Must follow the test above, which compares with the song chosen before.
                m_selectedSong = song;
                m_commentLine = 0;
                m_timerA.set(0);
                if (heard(song) || confirmed) {
                    loadBgm(0, m_musicText.m_files[song]);
                    playBgm(0, 0);
                    m_musicWarning = 0;
                } else {
                    // The first decide on an unheard song stops the music and shows the warning; a
                    // second one on the same song plays it.
                    haltBgm();
                    m_musicWarning = 1;
                }
            } else if (in.m_pressed & kTitleCancel) {
                // From here on only the song count of m_musicText is used, not its text.
                freeMusicText();
                for (int i = 0; i < m_musicText.m_songCount; i++) interrupt(kMusicRowScript + i, kIntEnd);
                for (SprtID& c : m_commentSprts) c.interrupt(kIntEnd);
                setSubState(3);
            }
            return;
        }
        default:
            if (m_timerA.m_cur < kLeaveFrames) return;
            g_sound.playSe(kMenuSeCancel);
            interrupt(kFrameScript, kIntEnd);
            interrupt(kMusicPanelScript, kIntEnd);
            setState(kTitleMainMenu);
            // The title's music replaces the chosen song, or the silence a warning left.
            loadBgm(0, kTitleMusic);
            playBgm(0, 0);
            m_mainCursor.pop();
            return;
    }
}
