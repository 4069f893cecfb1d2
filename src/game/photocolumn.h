// The score breakdown of a photo as a column of lines: a label image of the photo animation file
// and, to its right, the value, for the lines whose breakdown flag is set. In the game the column
// follows each shot beside the play field and fades while the player is underneath it; the result
// screens and the best-photo viewer show it with managed sprites that stay until hidden. The photo
// manager holds the column, updates it in its calc pass and the head-up display draws it.
#pragma once
#include <cstdint>

#include "core/kovmath.h"
#include "core/sprtctrl.h"
#include "core/sprtlib.h"
#include "game/camera.h"

constexpr int kPhotoColumnSlots = 30;
constexpr int kPhotoLabelScript = 36;        // an in-game label: waits its delay, shows, ends
constexpr int kPhotoResultLabelScript = 38;  // a result-screen label: waits its delay, stays
constexpr int32_t kPhotoColumnFaded = 0x8;

// The lines of a breakdown in display order.
enum PhotoLineFormat : int32_t { kLineNoValue, kLineCount, kLineBonus, kLineFactor };
struct PhotoLineInf {
    uint32_t m_flag;
    int32_t m_image;
    PhotoLineFormat m_format;
};
// The lines the breakdown's flags select, at most kPhotoColumnSlots, into out; their count.
int photoBreakdownLines(uint32_t flags, PhotoLineInf* out);
// The value text of a line of this breakdown ("" for a line without value).
void photoLineText(const PhotoLineInf& line, const PhotoScoreInf& b, char* out, int size);

class PhotoColumnInf {
public:
    SprtInf m_labels[kPhotoColumnSlots];        // the in-game column
    SprtID m_resultLabels[kPhotoColumnSlots];   // the column of the result screens and the viewer
    int32_t m_textIds[kPhotoColumnSlots] = {};  // the text renderer's entries; 0 without value
    int32_t m_labelCount = 0;
    Vec3 m_blockEnd{};
    uint32_t m_flags = 0;  // kPhotoColumnFaded

    PhotoColumnInf() = default;
    ~PhotoColumnInf();
    PhotoColumnInf(const PhotoColumnInf&) = delete;
    PhotoColumnInf& operator=(const PhotoColumnInf&) = delete;

    // Builds the column with its first line at (pos.x, pos.y + 16); inGame 1 uses the owned labels
    // and texts that expire, 0 managed labels and texts that stay.
    void showScoreBreakdown(const Vec3& pos, const PhotoScoreInf& b, int inGame);
    // The owned labels stop showing, and the text queue is emptied.
    void resetScoreTexts();
    // The result-screen labels go, and their ids are forgotten.
    void hideScoreBreakdown();
    // Once per calc pass: the texts follow their labels, the column fades while the player is under
    // it, and the labels run one script frame.
    void update();
    void draw();
};
