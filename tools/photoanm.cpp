#include "photoanm.h"

#include <cstring>

#include "anmbuild.h"
#include "arttext.h"
#include "sprtscript.h"

namespace {

constexpr int kTexW = 512, kTexH = 512;
constexpr int kPhotoAnmShownFrames = 90, kPhotoAnmFadeFrames = 30;
constexpr int kRenderRotated = 1;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGreen = 0xFF40E060u, kRed = 0xFFE04040u, kGold = 0xFFFFD040u,
                   kGrey = 0xFFB0B0B0u, kShade = 0x80000000u;

struct Rect {
    int x, y, w, h;
};

const Rect kFrame0{0, 0, 192, 256}, kFrame1{192, 0, 256, 144}, kCrosshair{448, 0, 32, 32},
    kCentre{480, 0, 16, 16}, kReady{192, 160, 64, 16}, kNotReady{256, 160, 64, 16},
    kFlashBoss{320, 160, 32, 32}, kFlash{352, 160, 32, 32}, kSpare{500, 500, 4, 4};
const Rect kCorners[4] = {{448, 32, 16, 16}, {464, 32, 16, 16}, {448, 48, 16, 16}, {464, 48, 16, 16}};
constexpr int kLabelX = 200, kLabelY = 200, kLabelColumn = 104, kLabelsPerColumn = 16;
constexpr int kLabelFontHeight = 11;
constexpr int kLabelEnd = kPhotoAnmNoticeMore;  // one past the last label
// The notices of the photos still to take, below the top of the play field.
const Rect kNotices[2] = {{0, 300, kPhotoAnmNoticeW, kPhotoAnmNoticeH},
                          {0, 320, kPhotoAnmNoticeW, kPhotoAnmNoticeH}};
constexpr const char* kNoticeTexts[2] = {"photos to go", "Last photo!"};
constexpr float kNoticeY = 120.0f, kNoticeTextX = 28.0f, kNoticeNumberX = -64.0f;
constexpr float kNoticeNumberScale = 2.0f, kNoticeTextScale = 1.5f;
constexpr int kNoticeFadeFrames = 10, kNoticeShownFrames = 100;
constexpr int kFieldW = 384, kFieldH = 448;
constexpr int kDarkenFadeFrames = 10;
// A result screen's photo frame: browsing slides a photo this far out or in, fading, in this long.
constexpr float kResultSlide = 48.0f;
constexpr int kResultSlideFrames = 8;
constexpr int kVarPosX = 10013, kVarPosY = 10014, kVarF0 = 10004;
constexpr float kDarkenZoom = 1.25f;   // the second layer closes in on the frame from here
constexpr int kLabelDelayVar = 10000;  // I0: frames before the label shows
constexpr int kLabelShowFrames = 184, kLabelFadeFrames = 16, kLabelFadeInFrames = 8;

// Lines 35-65 of the breakdown, in image order.
constexpr const char* kLabelTexts[] = {
    "Distance", "Self-shot", "Two-shot", "Timing",  "Close call",    "Bonus",        "Red",
    "Magenta",  "Blue",      "Cyan",     "Green",   "Yellow",        "Orange",       "Three tones",
    "Rainbow",  "Empty",     "Solo",     "Solo+",   "Extra",         "Extra+",       "Base",
    "Total",    "Angle",     "Close-up", "Framing", "Great framing", "Good framing", "Clear shot",
    "",         "",          "Special",
};
static_assert(sizeof(kLabelTexts) / sizeof(kLabelTexts[0]) == kLabelEnd - kPhotoAnmLabel);

constexpr int kDigitX = 192, kDigitY = 144, kDigitW = 9, kDigitH = 12, kDigitPitch = 10;

class Canvas {
public:
    std::vector<uint8_t> m_px = std::vector<uint8_t>(static_cast<size_t>(kTexW) * kTexH * 4, 0);
    void put(int x, int y, uint32_t argb) {
        if (x < 0 || y < 0 || x >= kTexW || y >= kTexH) return;
        size_t i = (static_cast<size_t>(y) * kTexW + x) * 4;
        m_px[i + 0] = argb & 0xFF;
        m_px[i + 1] = (argb >> 8) & 0xFF;
        m_px[i + 2] = (argb >> 16) & 0xFF;
        m_px[i + 3] = argb >> 24;
    }
    void fill(int x, int y, int w, int h, uint32_t c) {
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) put(x + i, y + j, c);
    }
    // An outline `t` texels thick, with a dark edge inside it so it reads on any background.
    void outline(const Rect& r, int t, uint32_t c) {
        fill(r.x, r.y, r.w, t, c);
        fill(r.x, r.y + r.h - t, r.w, t, c);
        fill(r.x, r.y, t, r.h, c);
        fill(r.x + r.w - t, r.y, t, r.h, c);
    }
};

// Seven segments: a top, b top-right, c bottom-right, d bottom, e bottom-left, f top-left, g middle.
void drawDigit(Canvas& cv, int x, int y, int d) {
    static const uint8_t kSegs[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const uint8_t s = kSegs[d];
    const int w = kDigitW - 2, h = kDigitH, m = h / 2;
    if (s & 0x01) cv.fill(x + 1, y, w, 2, kWhite);
    if (s & 0x02) cv.fill(x + w - 1, y, 2, m, kWhite);
    if (s & 0x04) cv.fill(x + w - 1, y + m, 2, m, kWhite);
    if (s & 0x08) cv.fill(x + 1, y + h - 2, w, 2, kWhite);
    if (s & 0x10) cv.fill(x, y + m, 2, m, kWhite);
    if (s & 0x20) cv.fill(x, y, 2, m, kWhite);
    if (s & 0x40) cv.fill(x + 1, y + m - 1, w, 2, kWhite);
}

void drawPercent(Canvas& cv, int x, int y) {
    cv.fill(x, y, 3, 3, kWhite);
    cv.fill(x + 6, y + 9, 3, 3, kWhite);
    for (int i = 0; i < kDigitH; i++) cv.fill(x + 8 - i * 9 / kDigitH, y + i, 2, 1, kWhite);
}

void drawDisc(Canvas& cv, const Rect& r, uint32_t c) {
    const int cx = r.x + r.w / 2, cy = r.y + r.h / 2, rad = r.w / 2 - 1;
    for (int y = -rad; y <= rad; y++)
        for (int x = -rad; x <= rad; x++)
            if (x * x + y * y <= rad * rad) cv.put(cx + x, cy + y, c);
}

void drawTexts(Canvas& cv, const char* fontPath);

Canvas drawArt(const char* fontPath) {
    Canvas cv;
    for (const Rect& f : {kFrame0, kFrame1}) {
        cv.outline(f, 2, kWhite);
        cv.outline({f.x + 2, f.y + 2, f.w - 4, f.h - 4}, 1, kShade);
    }
    // Crosshair: a ring broken at the four axes, and a dot.
    for (int y = 0; y < kCrosshair.h; y++)
        for (int x = 0; x < kCrosshair.w; x++) {
            const int dx = 2 * x + 1 - kCrosshair.w, dy = 2 * y + 1 - kCrosshair.h, d2 = dx * dx + dy * dy;
            const bool ring = d2 >= 24 * 24 && d2 <= 28 * 28 && dx * dx > 16 && dy * dy > 16;
            if (ring || d2 <= 9) cv.put(kCrosshair.x + x, kCrosshair.y + y, kWhite);
        }
    // Corner brackets, each opening toward the frame's middle.
    for (int k = 0; k < 4; k++) {
        const Rect& r = kCorners[k];
        const bool right = k == 0 || k == 2, bottom = k >= 2;
        cv.fill(r.x, bottom ? r.y + r.h - 3 : r.y, r.w, 3, kGold);
        cv.fill(right ? r.x + r.w - 3 : r.x, r.y, 3, r.h, kGold);
    }
    cv.outline({kCentre.x + 5, kCentre.y + 5, 6, 6}, 2, kGold);
    for (int d = 0; d < 10; d++) drawDigit(cv, kDigitX + d * kDigitPitch, kDigitY, d);
    drawPercent(cv, kDigitX + 10 * kDigitPitch, kDigitY);
    cv.fill(kReady.x, kReady.y, kReady.w, kReady.h, 0xA0000000u);
    cv.outline(kReady, 2, kGreen);
    cv.fill(kReady.x + 6, kReady.y + 6, kReady.w - 12, 4, kGreen);
    cv.fill(kNotReady.x, kNotReady.y, kNotReady.w, kNotReady.h, 0xA0000000u);
    cv.outline(kNotReady, 2, kRed);
    drawDisc(cv, kFlashBoss, kGold);
    drawDisc(cv, kFlash, kGrey);
    cv.fill(kSpare.x, kSpare.y, kSpare.w, kSpare.h, kWhite);
    drawTexts(cv, fontPath);
    return cv;
}

Rect textRect(int n) {
    if (n >= kLabelEnd) return kNotices[n - kLabelEnd];
    const int i = n - kPhotoAnmLabel;
    return {kLabelX + (i / kLabelsPerColumn) * kLabelColumn,
            kLabelY + (i % kLabelsPerColumn) * kPhotoAnmLabelH, kPhotoAnmLabelW, kPhotoAnmLabelH};
}

// The labels and notices: white text with a dark edge, left-aligned in its cell; a bar without a
// font.
void drawTexts(Canvas& cv, const char* fontPath) {
    const ArtFont font(fontPath, kLabelFontHeight, 600);
    for (int n = kPhotoAnmLabel; n < kPhotoAnmDarkening; n++) {
        const char* text = photoAnmLabelText(n);
        const Rect r = textRect(n);
        const int len = static_cast<int>(std::strlen(text));
        if (len == 0) continue;
        std::vector<uint8_t> cov = artTextCoverage(font, text, r.w, r.h, 1);
        if (!font.m_font) {
            const int end = len * 6 < r.w - 2 ? len * 6 : r.w - 2;
            for (int y = 3; y < r.h - 3; y++)
                for (int x = 1; x < end; x++) cov[static_cast<size_t>(y) * r.w + x] = 255;
        }
        // The edge first: every covered texel darkens its neighbours, then the text over it.
        for (int y = 0; y < r.h; y++)
            for (int x = 0; x < r.w; x++) {
                if (cov[static_cast<size_t>(y) * r.w + x] < 96) continue;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        const int u = x + dx, v = y + dy;
                        if (u >= 0 && v >= 0 && u < r.w && v < r.h) cv.put(r.x + u, r.y + v, 0xC0000000u);
                    }
            }
        for (int y = 0; y < r.h; y++)
            for (int x = 0; x < r.w; x++) {
                const uint32_t c = cov[static_cast<size_t>(y) * r.w + x];
                if (c >= 96) cv.put(r.x + x, r.y + y, (0xFFu << 24) | 0x00FFFFFFu);
                else if (c > 0) cv.put(r.x + x, r.y + y, (0xC0u << 24) | (c * 0x010101u));
            }
    }
}

// A breakdown label: anchored at its top-left corner, unseen for I0 frames, then fading in. The
// in-game one stays for the value texts' life and fades out; the result screens' one stays.
std::vector<uint8_t> labelScript(bool ends) {
    SprtScript s;
    s.op(0, 65, {sPair(1, 1)}).op(0, 51, {sI(0)}).label("delay");
    s.op(1, 5, {sVar(kLabelDelayVar), sAt("delay"), sI(0)});
    s.op(1, 58, {sI(kLabelFadeInFrames), sI(0), sI(255)});
    if (!ends) return s.op(1, 63).build();
    return s.op(1 + kLabelShowFrames, 58, {sI(kLabelFadeFrames), sI(0), sI(0)})
        .op(1 + kLabelShowFrames + kLabelFadeFrames, 1)
        .build();
}

void image(AnmEntry& e, const Rect& r) {
    e.sprite(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
             static_cast<float>(r.h));
}

// Shows `img` and waits; each interrupt in `resting` shows it again and waits; interrupt 1 ends
// the sprite when `endOnOne`.
// A turned sprite (`rotated`) draws with the render type that applies its angle.
std::vector<uint8_t> persisting(int img, std::initializer_list<int> resting, bool endOnOne,
                                bool rotated = false) {
    SprtScript s;
    if (rotated) s.op(0, 67, {sI(kRenderRotated)});
    // Without an image of its own the sprite shows what its owner sets, made visible here.
    auto show = [&s, img] {
        if (img >= 0) s.op(0, 3, {sI(img)});
        else s.op(0, 72, {sI(1)});
    };
    show();
    s.op(0, 63);
    for (int n : resting) {
        s.op(0, 64, {sI(n)});
        show();
        s.op(0, 63);
    }
    if (endOnOne) s.op(0, 64, {sI(1)}).op(0, 1);
    return s.build();
}

// A notice of the photos still to take: `img` at x below the top of the play field, fading in, held,
// fading out, then gone.
std::vector<uint8_t> notice(int img, float x, float scale) {
    return SprtScript()
        .op(0, 3, {sI(img)})
        .op(0, 48, {sF(x), sF(kNoticeY), sF(0)})
        .op(0, 50, {sF(scale), sF(scale)})
        .op(0, 51, {sI(0)})
        .op(0, 58, {sI(kNoticeFadeFrames), sI(0), sI(255)})
        .op(kNoticeShownFrames, 58, {sI(kNoticeFadeFrames), sI(0), sI(0)})
        .op(kNoticeShownFrames + kNoticeFadeFrames, 1)
        .build();
}

// One layer of the darkening outside the frame: unseen at rest; aiming (2) fades it in, closing in
// from `zoom` to the frame; the shutter (3) fades it out. The code places it and draws it only
// where the frame is not.
std::vector<uint8_t> darkening(float zoom) {
    const int alpha = zoom > 1.0f ? kPhotoAnmDarkenAlpha / 3 : kPhotoAnmDarkenAlpha;
    SprtScript s;
    // In real frames: the aim runs the game slowly, the darkening comes at once.
    s.op(0, 65, {sPair(1, 1)})
        .op(0, 86, {sI(1)})
        .op(0, 3, {sI(kPhotoAnmDarkening)})
        .op(0, 51, {sI(0)})
        .op(0, 63);
    s.op(0, 64, {sI(2)})
        .op(0, 50, {sF(zoom), sF(zoom)})
        .op(0, 60, {sI(kDarkenFadeFrames), sI(0), sF(1.0f), sF(1.0f)})
        .op(0, 58, {sI(kDarkenFadeFrames), sI(0), sI(alpha)})
        .op(0, 63);
    s.op(0, 64, {sI(3)}).op(0, 58, {sI(kDarkenFadeFrames), sI(0), sI(0)}).op(0, 63);
    return s.build();
}

// Shows `img` for `frames`, then ends.
std::vector<uint8_t> brief(int img, int frames) {
    return SprtScript().op(0, 3, {sI(img)}).op(frames, 1).build();
}

// A new photo: its image is set by the photo manager (a part of its texture); it stays a while
// after the game goes on, then fades out and ends.
std::vector<uint8_t> photoShown() {
    return SprtScript()
        .op(kPhotoAnmShownFrames, 58, {sI(kPhotoAnmFadeFrames), sI(0), sI(0)})
        .op(kPhotoAnmShownFrames + kPhotoAnmFadeFrames, 1)
        .build();
}

// A photo in a result screen's frame, placed and sized by the code: browsing sends the shown one out
// (7 to the left, 8 to the right: it slides and fades, then ends) and the next one in (9 from the
// left, 10 from the right); the slot list hides it (11) and shows it again (12).
std::vector<uint8_t> resultPhoto() {
    SprtScript s;
    s.op(0, 63);
    for (const auto& [label, dx] : {std::pair{7, -kResultSlide}, std::pair{8, kResultSlide}}) {
        s.op(0, 64, {sI(label)})
            .op(0, 19, {sVarF(kVarF0), sVarF(kVarPosX), sF(dx)})
            .op(0, 56, {sI(kResultSlideFrames), sI(0), sVarF(kVarF0), sVarF(kVarPosY), sF(0.0f)})
            .op(0, 58, {sI(kResultSlideFrames), sI(0), sI(0)})
            .op(kResultSlideFrames, 1);
    }
    for (const auto& [label, dx] : {std::pair{9, -kResultSlide}, std::pair{10, kResultSlide}}) {
        s.op(0, 64, {sI(label)})
            .op(0, 7, {sVarF(kVarF0), sVarF(kVarPosX)})
            .op(0, 19, {sVarF(kVarPosX), sVarF(kVarPosX), sF(dx)})
            .op(0, 51, {sI(0)})
            .op(0, 56, {sI(kResultSlideFrames), sI(0), sVarF(kVarF0), sVarF(kVarPosY), sF(0.0f)})
            .op(0, 58, {sI(kResultSlideFrames), sI(0), sI(255)})
            .op(0, 63);
    }
    s.op(0, 64, {sI(11)}).op(0, 69);
    s.op(0, 64, {sI(12)}).op(0, 63);
    return s.build();
}

}  // namespace

const char* photoAnmLabelText(int n) {
    if (n >= kPhotoAnmLabel && n < kLabelEnd) return kLabelTexts[n - kPhotoAnmLabel];
    if (n >= kLabelEnd && n < kPhotoAnmDarkening) return kNoticeTexts[n - kLabelEnd];
    return "";
}

std::vector<uint8_t> makePhotoAnm(const char* fontPath, int photoFormat) {
    AnmBuilder b;
    for (int i = 0; i < kPhotoAnmPhotos; i++)
        b.entry(kPhotoAnmPhotoSize, kPhotoAnmPhotoSize, photoFormat, "@")
            .sprite(0, 0, kPhotoAnmPhotoSize, kPhotoAnmPhotoSize);
    const Canvas art = drawArt(fontPath);
    AnmEntry& e = b.entry(kTexW, kTexH, 1, "photoart");
    e.embedded(1, kTexW, kTexH, art.m_px);
    image(e, kFrame0);
    image(e, kFrame1);
    image(e, kCrosshair);
    for (const Rect& r : kCorners) image(e, r);
    image(e, kCentre);
    for (int d = 0; d <= 10; d++) image(e, {kDigitX + d * kDigitPitch, kDigitY, kDigitW, kDigitH});
    image(e, kReady);
    image(e, kNotReady);
    image(e, kFlashBoss);
    image(e, kFlash);
    for (int i = kPhotoAnmFlash + 1; i < kPhotoAnmLabel; i++) image(e, kSpare);
    for (int i = kPhotoAnmLabel; i < kPhotoAnmDarkening; i++) image(e, textRect(i));

    for (int s = 0; s < kPhotoAnmScriptCount; s++) {
        if (s < 2 * kPhotoAnmPhotos) {
            e.script(s % 2 == 0 ? photoShown() : resultPhoto());
            continue;
        }
        switch (s) {
            case 22: e.script(persisting(kPhotoAnmFrame0, {2, 3, 5}, true, true)); break;
            case 23: e.script(persisting(kPhotoAnmFrame1, {2, 3, 5}, true, true)); break;
            case 24: e.script(persisting(kPhotoAnmCrosshair, {2, 3, 5}, true)); break;
            case 25:
            case 26:
            case 27:
            case 28: e.script(persisting(kPhotoAnmCorner + (s - 25), {2, 3}, false, true)); break;
            case 29: e.script(persisting(kPhotoAnmCentre, {2, 3}, false)); break;
            case 32: e.script(persisting(kPhotoAnmReady, {5}, false)); break;
            case 33: e.script(persisting(kPhotoAnmNotReady, {5}, false)); break;
            case 34: e.script(brief(kPhotoAnmFlashBoss, 30)); break;
            case 35: e.script(brief(kPhotoAnmFlash, 30)); break;
            case 36: e.script(labelScript(true)); break;
            case 37: e.script(persisting(-1, {2, 3}, false)); break;
            case 38: e.script(labelScript(false)); break;
            case kPhotoAnmNoticeCount:
                e.script(notice(kPhotoAnmNoticeMore, kNoticeTextX, kNoticeTextScale));
                break;
            case kPhotoAnmNoticeOne: e.script(notice(kPhotoAnmNoticeLast, 0.0f, kNoticeTextScale)); break;
            case kPhotoAnmDarkenFrom: e.script(darkening(1.0f)); break;
            case kPhotoAnmDarkenFrom + 1: e.script(darkening(kDarkenZoom)); break;
            default:
                if (s >= kPhotoAnmNoticeCount + 2 && s <= kPhotoAnmNoticeCount + 9)
                    e.script(notice(kPhotoAnmDigit + s - kPhotoAnmNoticeCount, kNoticeNumberX,
                                    kNoticeNumberScale));
                else e.script(SprtScript().build());
                break;
        }
    }
    // The darkening: the play field's size, so that its top-left anchor and scale zoom it about the
    // frame centre.
    AnmEntry& dark = b.entry(kFieldW, kFieldH, 1, "photodark");
    std::vector<uint8_t> black(static_cast<size_t>(kFieldW) * kFieldH * 4, 0);
    for (size_t i = 3; i < black.size(); i += 4) black[i] = 0xFF;
    dark.embedded(1, kFieldW, kFieldH, black);
    dark.sprite(0, 0, kFieldW, kFieldH);
    return b.build();
}
