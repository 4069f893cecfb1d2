#include "selectanm.h"

#include <algorithm>

#include "arttext.h"
#include "game/titleselect.h"
#include "sprtscript.h"

namespace {

constexpr int kFadeIn = 12;
constexpr int kFadeOut = 10;
constexpr float kSlide = 220.0f;

// The panels' centres and sizes on the 640 x 480 screen (see selectPanelRect).
constexpr float kLevelX = 120.0f, kLevelY = 181.0f;                  // the level list, 200 x 270
constexpr float kCardX = kSelectPictureX, kCardY = kSelectPictureY;  // the character plate, 200 x 140
constexpr float kMissionX = 312.0f, kMissionY = 125.0f, kMissionScale = 0.6f;
constexpr float kPhotoX = 540.0f, kPhotoY = 125.0f, kPhotoScale = 0.3f;
constexpr float kInfoX = 428.0f, kInfoY = 291.0f;  // the info plate, 392 x 170
constexpr float kPictureScale = 0.5f;
constexpr float kMissionImage = 256.0f;  // textures 2 and 3 of "title.anm"
constexpr float kPhotoImage = 512.0f;    // texture 1, the largest a best photo can be

// The scene cells: rows below the level name, the cursor left of them.
constexpr float kCellX = 100.0f, kCellY = 96.0f, kCellStep = 22.0f;
constexpr float kCursorX = 36.0f;
constexpr float kGradeX = kCellX + 70.0f, kTrimDX = 40.0f;
constexpr float kLevelNameY = 66.0f, kArrowDX = 62.0f;

// Where the title's record texts fall on the info plate's dark strip: the lock mark between the
// photo counts and the date, the threshold's anchor right of the counts (the title writes the
// number 40 pixels right of it, right-aligned), the attack name right-aligned above it.
constexpr float kLockX = 420.0f, kLockY = 358.0f;
constexpr float kThresholdX = kSelectThresholdRight - 40.0f, kThresholdY = kSelectThresholdY - 5.0f;
constexpr float kAttackX = kSelectAttackX, kAttackY = kSelectAttackY;  // its 320-texel image ends at x 608

// Appends the end label: fade out, then the sprite ends.
SprtScript& endOn1(SprtScript& s) {
    return s.op(0, 64, {sI(1)}).op(0, 58, {sI(kFadeOut), sI(0), sI(0)}).op(kFadeOut, 1);
}

// A plain sprite: image at (x, y), fading in, waiting, ending on 1. Extra labels may go between.
SprtScript plain(int image, float x, float y, int alpha = 255) {
    SprtScript s;
    s.op(0, 3, {sI(image)})
        .op(0, 48, {sF(x), sF(y), sF(0.0f)})
        .op(0, 51, {sI(0)})
        .op(0, 58, {sI(kFadeIn), sI(0), sI(alpha)})
        .label("wait")
        .op(0, 63);
    return s;
}

// A picture that 5 fades out and 4 fades in; with onOff, 2 and 3 show and hide it too (the photo
// while it loads), else they leave it as it is.
std::vector<uint8_t> picture(int image, float x, float y, float scale, bool onOff) {
    SprtScript s;
    s.op(0, 3, {sI(image)})
        .op(0, 48, {sF(x), sF(y), sF(0.0f)})
        .op(0, 50, {sF(scale), sF(scale)})
        .op(0, 51, {sI(0)})
        .label("wait")
        .op(0, 63)
        .op(0, 64, {sI(4)})
        .op(0, 58, {sI(kFadeIn), sI(0), sI(255)})
        .op(0, 4, {sAt("wait"), sI(0)})
        .op(0, 64, {sI(5)})
        .op(0, 58, {sI(kFadeOut), sI(0), sI(0)})
        .op(0, 4, {sAt("wait"), sI(0)});
    if (onOff)
        s.op(0, 64, {sI(2)})
            .op(0, 58, {sI(kFadeIn), sI(0), sI(255)})
            .op(0, 4, {sAt("wait"), sI(0)})
            .op(0, 64, {sI(3)})
            .op(0, 51, {sI(0)})
            .op(0, 4, {sAt("wait"), sI(0)});
    else
        s.op(0, 64, {sI(2)}).op(0, 4, {sAt("wait"), sI(0)}).op(0, 64, {sI(3)}).op(0, 4, {sAt("wait"), sI(0)});
    s.op(0, 64, {sI(9)}).op(0, 4, {sAt("wait"), sI(0)}).op(0, 64, {sI(10)}).op(0, 4, {sAt("wait"), sI(0)});
    return endOn1(s).build();
}

// A child that lights on 2 and dims on 3.
std::vector<uint8_t> lit(int image, float x, float y) {
    SprtScript s = plain(image, x, y, 160);
    s.op(0, 64, {sI(2)})
        .op(0, 58, {sI(6), sI(0), sI(255)})
        .op(0, 4, {sAt("wait"), sI(0)})
        .op(0, 64, {sI(3)})
        .op(0, 58, {sI(6), sI(0), sI(160)})
        .op(0, 4, {sAt("wait"), sI(0)});
    return endOn1(s).build();
}

std::vector<uint8_t> still(int image, float x, float y, int alpha = 255) {
    SprtScript s = plain(image, x, y, alpha);
    return endOn1(s).build();
}

// The scene cells: the children at time 0, sliding in on 9 and 10 and out (and away) on 7 and 8.
std::vector<uint8_t> cells() {
    SprtScript s;
    for (int i = 0; i < 10; i++)
        for (int k = 0; k < 4; k++) s.op(0, 88, {sI(48 + 4 * i + k)});
    s.label("wait").op(0, 63);
    const struct {
        int n;
        float from, to;
        bool away;
    } moves[] = {{9, -kSlide, 0, false}, {10, kSlide, 0, false}, {7, 0, kSlide, true}, {8, 0, -kSlide, true}};
    for (auto& m : moves) {
        s.op(0, 64, {sI(m.n)}).op(0, 48, {sF(m.from), sF(0.0f), sF(0.0f)});
        s.op(0, 56, {sI(kFadeIn), sI(1), sF(m.to), sF(0.0f), sF(0.0f)});
        if (m.away) s.op(kFadeIn, 1);
        else s.op(0, 4, {sAt("wait"), sI(0)});
    }
    return endOn1(s).build();
}

// Panel 101, the info plate: its children are the scene cursor, the records' alpha, the lock and
// the threshold anchor, placed relative to the plate as the sprites draw them.
std::vector<uint8_t> infoPanel(const SelectAnmImages& img) {
    SprtScript t;
    t.op(0, 3, {sI(img.m_light)})
        .op(0, 48, {sF(kInfoX), sF(kInfoY), sF(0.0f)})
        .op(0, 51, {sI(0)})
        .op(0, 88, {sI(90)})
        .op(0, 88, {sI(98)})
        .op(0, 88, {sI(99)})
        .op(0, 88, {sI(100)})
        .op(0, 58, {sI(kFadeIn), sI(0), sI(230)})
        .label("wait")
        .op(0, 63)
        .op(0, 64, {sI(2)})
        .op(0, 4, {sAt("wait"), sI(0)})
        .op(0, 64, {sI(3)})
        .op(0, 4, {sAt("wait"), sI(0)});
    return endOn1(t).build();
}

// A child of the info plate at the screen position (x, y).
std::vector<uint8_t> infoChild(int image, float x, float y, int alpha = 255) {
    return still(image, x - kInfoX, y - kInfoY, alpha);
}

// The scene cursor beside the cells: 7 + k moves it to row k.
std::vector<uint8_t> cursor(int image) {
    const float x = kCursorX - kInfoX;
    SprtScript s = plain(image, x, kCellY - kInfoY, 255);
    for (int k = 0; k < 10; k++)
        s.op(0, 64, {sI(7 + k)})
            .op(0, 56, {sI(6), sI(1), sF(x), sF(kCellY + kCellStep * k - kInfoY), sF(0.0f)})
            .op(0, 4, {sAt("wait"), sI(0)});
    return endOn1(s).build();
}

// The art's images: the info plate (a light top for the mission lines over a dark strip for the
// records), the level list's panel, the character plate's frame and the mark.
constexpr int kInfoW = 392, kInfoH = 170, kInfoLightH = 112;
constexpr int kLevelW = 200, kLevelH = 270;
constexpr int kCardW = 200, kCardH = 140;
constexpr int kMarkSize = 16;
// The totals' plate: the screen's top right corner down to just above the panels.
constexpr int kTotalsX = 484, kTotalsW = 640 - kTotalsX, kTotalsH = 46;
constexpr int kArtRects[kSelectArtImages][4] = {
    {0, 0, kInfoW, kInfoH},
    {0, kInfoH, kLevelW, kLevelH},
    {kLevelW + kCardW, kInfoH, kMarkSize, kMarkSize},
    {kLevelW, kInfoH, kCardW, kCardH},
    {0, kInfoH + kLevelH + 2, kTotalsW, kTotalsH},  // two spare rows above, two columns right
};
// The labels: the totals' beside their rows, the records' left of theirs on the dark strip.
constexpr const char* kTotalLabels[kSelectTotals] = {"Total score", "Cleared", "Play time"};
constexpr int kLabelInset = 6, kLabelH = 13, kLabelSize = 12;
constexpr uint32_t kLabelColour = 0xA8B4D8;
constexpr struct {
    const char* m_text;
    float m_y;  // the row's top on the screen
} kRecordLabels[] = {{"High score", 323.0f}, {"Photos taken", 338.0f}, {"At first clear", 353.0f}};
constexpr float kRecordLabelX = 240.0f, kRecordLabelEnd = 338.0f;
// The score threshold's label, on its row and left of the number, which has room for seven digits.
constexpr const char* kThresholdLabel = "Target score";

void centred(float x, float y, float w, float h, float r[4]) {
    r[0] = x - w / 2.0f;
    r[1] = y - h / 2.0f;
    r[2] = w;
    r[3] = h;
}

}  // namespace

void selectArtRect(int k, float r[4]) {
    for (int i = 0; i < 4; i++) r[i] = static_cast<float>(kArtRects[k][i]);
}

void selectTextRect(int k, float r[4]) {
    r[0] = 0;
    r[1] = 20.0f * k;
    r[2] = 320;
    r[3] = 20;
}

void selectPanelRect(int panel, float r[4]) {
    switch (panel) {
        case kSelectPanelLevels: centred(kLevelX, kLevelY, kLevelW, kLevelH, r); break;
        case kSelectPanelCard: centred(kCardX, kCardY, kCardW, kCardH, r); break;
        case kSelectPanelMission:
            centred(kMissionX, kMissionY, kMissionImage * kMissionScale, kMissionImage * kMissionScale, r);
            break;
        case kSelectPanelPhoto:
            centred(kPhotoX, kPhotoY, kPhotoImage * kPhotoScale, kPhotoImage * kPhotoScale, r);
            break;
        default: centred(kInfoX, kInfoY, kInfoW, kInfoH, r); break;
    }
}

void selectRecordsRect(float r[4]) {
    r[0] = kInfoX - kInfoW / 2.0f;
    r[1] = kInfoY - kInfoH / 2.0f + kInfoLightH;
    r[2] = kInfoW;
    r[3] = kInfoH - kInfoLightH;
}

void selectTotalsRect(float r[4]) {
    r[0] = kTotalsX;
    r[1] = 0;
    r[2] = kTotalsW;
    r[3] = kTotalsH;
}

std::vector<uint32_t> selectArt(const char* fontPath) {
    ArtFont label(fontPath, kLabelSize);
    std::vector<uint32_t> p(static_cast<size_t>(kSelectArtW) * kSelectArtH, 0);
    auto fill = [&](int x0, int y0, int w, int h, uint32_t edge, uint32_t inside) {
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) {
                const bool border = x < x0 + 2 || y < y0 + 2 || x >= x0 + w - 2 || y >= y0 + h - 2;
                p[static_cast<size_t>(y) * kSelectArtW + x] = border ? edge : inside;
            }
    };
    fill(0, 0, kInfoW, kInfoLightH, 0xFFA0A8C0u, 0xFFF4F0E6u);
    fill(0, kInfoLightH, kInfoW, kInfoH - kInfoLightH, 0xFFA0A8C0u, 0xFF202838u);
    fill(0, kInfoH, kLevelW, kLevelH, 0xFF6070A0u, 0xC0182030u);
    // The character plate is a frame: the picture, made before it, shows through its middle.
    fill(kLevelW, kInfoH, kCardW, kCardH, 0xFF6070A0u, 0x00000000u);
    const int tx = kArtRects[kSelectArtTotals][0], ty = kArtRects[kSelectArtTotals][1];
    // It sits in the screen's corner: edged only on its left and bottom.
    fill(tx, ty - 2, kTotalsW + 2, kTotalsH + 2, 0xFF6070A0u, 0xE8141A2Au);
    for (int k = 0; k < kSelectTotals; k++) {
        const int y = ty + static_cast<int>(kSelectTotalY[k]);
        writeArtText(p, kSelectArtW, tx + kLabelInset, std::max(ty, y),
                     static_cast<int>(kSelectTotalsLabelEnd) - kTotalsX - kLabelInset, kLabelH, label,
                     kTotalLabels[k], kLabelColour);
    }
    const float infoTop = kInfoY - kInfoH / 2.0f, infoLeft = kInfoX - kInfoW / 2.0f;
    for (const auto& l : kRecordLabels)
        writeArtText(p, kSelectArtW, static_cast<int>(kRecordLabelX - infoLeft),
                     static_cast<int>(l.m_y - infoTop), static_cast<int>(kRecordLabelEnd - kRecordLabelX),
                     kLabelH, label, l.m_text, kLabelColour);
    writeArtText(p, kSelectArtW, static_cast<int>(kSelectThresholdLabelX - infoLeft),
                 static_cast<int>(kSelectThresholdY - infoTop),
                 static_cast<int>(kSelectThresholdLabelEnd - kSelectThresholdLabelX), kLabelH, label,
                 kThresholdLabel, kLabelColour);
    const int mx = kArtRects[kSelectArtMark][0], my = kArtRects[kSelectArtMark][1];
    for (int y = 0; y < kMarkSize; y++)
        for (int x = 0; x < kMarkSize; x++) {
            const float dx = x - 7.5f, dy = y - 7.5f;
            if (dx * dx + dy * dy <= 56.0f)
                p[static_cast<size_t>(my + y) * kSelectArtW + mx + x] = 0xFFFFFFFFu;
        }
    return p;
}

std::vector<uint8_t> selectAnmScript(int script, const SelectAnmImages& img) {
    if (script >= 48 && script <= 87) {
        const int i = (script - 48) / 4, k = (script - 48) % 4;
        const float y = kCellY + kCellStep * i;
        // 48 + 4i the cell face, 49 + 4i the grade mark; 50 + 4i the scene's number (levels have
        // at most nine scenes), 51 + 4i the cell's trim.
        if (k == 0) return lit(img.m_mark, kCellX, y);
        if (k == 1) return lit(img.m_mark, kGradeX, y);
        if (k == 2) return lit(i + 1 < 10 ? img.m_digit + i + 1 : img.m_mark, kCellX - kTrimDX, y);
        return lit(img.m_mark, kCellX + kTrimDX, y);
    }
    switch (script) {
        case 41: return picture(img.m_photo, kPhotoX, kPhotoY, kPhotoScale, true);
        case 42: return picture(img.m_mission, kMissionX, kMissionY, kMissionScale, false);
        case 43: return picture(img.m_picture, kCardX, kCardY, kPictureScale, false);
        // The level name's children, relative to it.
        case 45: return still(img.m_mark, 0.0f, 0.0f);
        case 46: return still(img.m_mark, -kArrowDX, 0.0f);
        case 47: return still(img.m_mark, kArrowDX, 0.0f);
        case 90: return cursor(img.m_mark);
        case 98: return infoChild(img.m_mark, -1000.0f, -1000.0f);  // its alpha is the records' alpha
        case 99: return infoChild(img.m_mark, kLockX, kLockY);
        case 100: return infoChild(img.m_mark, kThresholdX, kThresholdY, 0);
        case 101: return infoPanel(img);
        case 102: {
            SprtScript s;
            s.op(0, 3, {sI(img.m_mark)})
                .op(0, 48, {sF(kLevelX), sF(kLevelNameY), sF(0.0f)})
                .op(0, 88, {sI(45)})
                .op(0, 88, {sI(46)})
                .op(0, 88, {sI(47)})
                .label("wait")
                .op(0, 63);
            return endOn1(s).build();
        }
        case 103: return cells();
        case 106: return still(img.m_text[6], kAttackX, kAttackY);
        case 121:
        case 122:
        case 123:
        case 124:
        case 125:
        case 126: {
            const int k = script - 121;
            return still(img.m_text[k], kSelectLineX, kSelectLineY + kSelectLineStep * k);
        }
        case 132: {
            // The level list's panel carries the totals' plate at the top right.
            SprtScript s;
            s.op(0, 88, {sI(kSelectTotalsScript)});
            s.op(0, 3, {sI(img.m_panel)})
                .op(0, 48, {sF(kLevelX), sF(kLevelY), sF(0.0f)})
                .op(0, 51, {sI(0)})
                .op(0, 58, {sI(kFadeIn), sI(0), sI(220)})
                .op(0, 63);
            return endOn1(s).build();
        }
        case kSelectTotalsScript:
            return still(img.m_totals, kTotalsX + kTotalsW / 2.0f - kLevelX, kTotalsH / 2.0f - kLevelY);
        case 140:
        case 144: return still(img.m_card, kCardX, kCardY, script == 144 ? 255 : 200);
        default: return {};
    }
}
