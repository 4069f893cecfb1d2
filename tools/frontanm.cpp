#include "frontanm.h"

#include <cstring>
#include <initializer_list>

#include "anmbuild.h"
#include "arttext.h"
#include "platform/fonts.h"
#include "sprtscript.h"

namespace {

constexpr int kTextW = 512, kTextH = 128;
constexpr int kTexW = 512, kTexH = 512;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kPanel = 0xFF182038u, kEdge = 0xFF8090C0u, kGold = 0xFFE0B040u,
                   kBlue = 0xFF3050A0u, kRed = 0xFFB03030u, kBox = 0xC0101828u;
constexpr int kLayer = 23;
constexpr int kUpperUiLayer = 31, kLowerUiLayer = 32;

struct Rect {
    int x, y, w, h;
};

// The frame's halves, half the screen's size each: the left one covers x 0-320 and the
// right one x 320-640 of the screen outside the play field (128, 16)-(512, 464), so nothing drawn
// past the field's edges shows.
constexpr int kFrameScale = 2;
constexpr int kFieldLeft = 128 / kFrameScale, kFieldTop = 16 / kFrameScale, kFieldRight = 512 / kFrameScale,
              kFieldBottom = 464 / kFrameScale, kHalfW = 320 / kFrameScale, kHalfH = 480 / kFrameScale;

const Rect kDot{140, 0, 4, 4}, kLeft{1, 257, kHalfW, kHalfH}, kRight{kHalfW + 3, 257, kHalfW, kHalfH},
    kBanner{0, 40, 128, 24}, kTitleBar{0, 64, 160, 20}, kTextBox{0, 88, 192, 32}, kDemo{128, 40, 128, 24},
    kMarker{192, 88, 24, 24}, kPin{216, 88, 8, 8}, kPanelRect{0, 128, 64, 64}, kItemBarRect{72, 128, 16, 16};
constexpr int kTitleX = 260, kTitleY = 4, kTitlePitch = 24, kTitleW = 160, kTitleH = 20;
const char* const kSongTitles[kFrontAnmTitleCount] = {"Ridge Lanterns", "Glass Harbour", "Moth Wing Waltz",
                                                      "Under Ashen Sky", "The Last Shutter"};
Rect titleRect(int i) { return {kTitleX, kTitleY + kTitlePitch * i, kTitleW, kTitleH}; }
// What each prompt of the first scene teaches (the code adds the line that says how to go on).
constexpr int kPromptX = 100, kPromptY = 130, kPromptPitch = 24, kPromptW = 376, kPromptH = 22;
const char* const kPromptWords[kFrontAnmPromptCount] = {
    "Hold Z to aim, let go to take a photo", "Each boss photo moves the boss on",
    "A photo spends film; it fills up again", "Take the mission's photos to clear it",
    "More bullets in a photo, more points"};
Rect promptRect(int i) { return {kPromptX, kPromptY + kPromptPitch * i, kPromptW, kPromptH}; }
// The result panels' captions, in the texture right of the frame's halves.
const char* const kCaptionWords[2] = {"Shot down", "Scene clear"};
constexpr int kCaptionX = 330, kCaptionY = 260, kCaptionPitch = 26;
Rect captionRect(int k) {
    return {kCaptionX, kCaptionY + kCaptionPitch * k, static_cast<int>(kFrontCaptionW),
            static_cast<int>(kFrontCaptionH)};
}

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
    uint32_t get(int x, int y) const {
        if (x < 0 || y < 0 || x >= kTexW || y >= kTexH) return 0;
        size_t i = (static_cast<size_t>(y) * kTexW + x) * 4;
        return static_cast<uint32_t>(m_px[i]) | (static_cast<uint32_t>(m_px[i + 1]) << 8) |
               (static_cast<uint32_t>(m_px[i + 2]) << 16) | (static_cast<uint32_t>(m_px[i + 3]) << 24);
    }
    void fill(const Rect& r, uint32_t c) {
        for (int j = 0; j < r.h; j++)
            for (int i = 0; i < r.w; i++) put(r.x + i, r.y + j, c);
    }
    void outline(const Rect& r, uint32_t c) {
        fill({r.x, r.y, r.w, 1}, c);
        fill({r.x, r.y + r.h - 1, r.w, 1}, c);
        fill({r.x, r.y, 1, r.h}, c);
        fill({r.x + r.w - 1, r.y, 1, r.h}, c);
    }
};

// Seven segments, 2 texels thick: a top, b top-right, c bottom-right, d bottom, e bottom-left,
// f top-left, g middle.
void drawDigit(Canvas& cv, int x, int y, int d) {
    static const uint8_t kSegs[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const uint8_t s = kSegs[d];
    const int w = kFrontDigitW - 2, h = kFrontDigitH, m = h / 2;
    if (s & 0x01) cv.fill({x + 1, y, w, 2}, kWhite);
    if (s & 0x02) cv.fill({x + w, y, 2, m}, kWhite);
    if (s & 0x04) cv.fill({x + w, y + m, 2, m}, kWhite);
    if (s & 0x08) cv.fill({x + 1, y + h - 2, w, 2}, kWhite);
    if (s & 0x10) cv.fill({x, y + m, 2, m}, kWhite);
    if (s & 0x20) cv.fill({x, y, 2, m}, kWhite);
    if (s & 0x40) cv.fill({x + 1, y + m - 1, w, 2}, kWhite);
}

const mvp::PixelLayout kTextLayout{32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};

constexpr int kBannerFontHeight = 16, kBannerFontWeight = 600;

// `text` in white, centred in r over what is there, with a dark shadow a texel down and right.
void writeWords(Canvas& cv, const mvp::Font* font, const Rect& r, const char* text) {
    if (!font) return;
    mvp::TextBitmap* bmp = mvp::createTextBitmap(r.w, r.h, kTextLayout);
    if (!bmp) return;
    const int len = static_cast<int>(std::strlen(text));
    const int top = (r.h - kBannerFontHeight) / 2;
    const int advance = mvp::drawText(bmp, font, 0, top, text, len, 0x00FFFFFFu);
    std::memset(bmp->pixels, 0, static_cast<size_t>(bmp->pitch) * bmp->rows);
    mvp::drawText(bmp, font, (r.w - advance) / 2, top, text, len, 0x00FFFFFFu);
    auto blend = [&](int x, int y, int cover, uint32_t ink) {
        const uint32_t c = cv.get(x, y);
        uint32_t out = 0xFF000000u;
        for (int k = 0; k < 24; k += 8) {
            const int a = static_cast<int>((c >> k) & 0xFF), b = static_cast<int>((ink >> k) & 0xFF);
            out |= static_cast<uint32_t>(a + (b - a) * cover / 255) << k;
        }
        cv.put(x, y, out);
    };
    for (const auto& [dx, ink] : {std::pair<int, uint32_t>{1, 0xFF000000u}, {0, 0xFFFFFFFFu}})
        for (int y = 0; y + dx < r.h; y++)
            for (int x = 0; x + dx < r.w; x++) {
                uint32_t p;
                std::memcpy(&p, bmp->pixels + static_cast<size_t>(y) * bmp->pitch + 4 * x, 4);
                const int cover = static_cast<int>((p >> 16) & 0xFF);
                if (cover) blend(r.x + x + dx, r.y + y + dx, cover, ink);
            }
    mvp::releaseTextBitmap(bmp);
}

Canvas drawArt(const char* fontPath) {
    Canvas cv;
    for (int d = 0; d < 10; d++) drawDigit(cv, d * 14, 0, d);
    cv.fill(kDot, kWhite);
    // The frame's halves: a panel with a window over the play field and a light edge around it.
    // Filtering blends a scaled texel boundary over about a pixel each way, so the window reaches
    // one texel past the field's edges and the field itself stays clear; a panel texel around each
    // half keeps the screen's edges opaque.
    for (const Rect& half : {kLeft, kRight})
        cv.fill({half.x - 1, half.y - 1, half.w + 2, half.h + 2}, kPanel);
    for (const Rect& half : {kLeft, kRight}) {
        const bool isLeft = half.x == kLeft.x;
        const int left = half.x + (isLeft ? kFieldLeft - 1 : 0);
        const int right = half.x + (isLeft ? kHalfW : kFieldRight - kHalfW + 1);
        const int top = half.y + kFieldTop - 1, bottom = half.y + kFieldBottom + 1;
        cv.fill(half, kPanel);
        // The edge runs along the field's sides, not along the seam at the screen's middle.
        const int edgeLeft = isLeft ? left - 1 : left, edgeRight = isLeft ? right : right + 1;
        cv.fill({edgeLeft, top - 1, edgeRight - edgeLeft, bottom - top + 2}, kEdge);
        // The window also clears the border texel at the seam, which filtering reads there.
        const int clearLeft = isLeft ? left : left - 1, clearRight = isLeft ? right + 1 : right;
        cv.fill({clearLeft, top, clearRight - clearLeft, bottom - top}, 0);
    }
    cv.fill(kBanner, kGold);
    cv.outline(kBanner, kWhite);
    cv.fill(kTitleBar, kBlue);
    cv.outline(kTitleBar, kWhite);
    cv.fill(kTextBox, kBox);
    cv.outline(kTextBox, kEdge);
    cv.fill(kDemo, kRed);
    cv.outline(kDemo, kWhite);
    for (int i = 0; i < kFrontAnmTitleCount; i++) {
        cv.fill(titleRect(i), kBlue);
        cv.outline(titleRect(i), kWhite);
    }
    const ArtFont font(fontPath, kBannerFontHeight, kBannerFontWeight);
    writeWords(cv, font.m_font, kBanner, "READY");
    writeWords(cv, font.m_font, kDemo, "DEMO PLAY");
    for (int i = 0; i < kFrontAnmTitleCount; i++) writeWords(cv, font.m_font, titleRect(i), kSongTitles[i]);
    for (int i = 0; i < kFrontAnmPromptCount; i++)
        writeWords(cv, font.m_font, promptRect(i), kPromptWords[i]);
    for (int k = 0; k < 2; k++) writeWords(cv, font.m_font, captionRect(k), kCaptionWords[k]);
    cv.outline(kMarker, kEdge);
    cv.fill(kPin, kRed);
    cv.fill(kPanelRect, kBox);
    cv.outline(kPanelRect, kEdge);
    cv.fill(kItemBarRect, kWhite);
    return cv;
}

void image(AnmEntry& e, const Rect& r) {
    e.sprite(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
             static_cast<float>(r.h));
}

SprtArg f(float v) { return sF(v); }

// A text line the dialogue writes into: hidden until written (label 2), blanked by 3, fading out
// and ending on 1.
std::vector<uint8_t> textLine(int img, float x, float y) {
    SprtScript s;
    s.op(0, 3, {sI(img)}).op(0, 48, {f(x), f(y), f(0)}).op(0, 72, {sI(0)}).op(0, 63);
    s.label("l2")
        .op(0, 64, {sI(2)})
        .op(0, 72, {sI(1)})
        .op(0, 51, {sI(0)})
        .op(0, 58, {sI(8), sI(0), sI(255)})
        .op(0, 63);
    s.op(0, 64, {sI(3)}).op(0, 51, {sI(0)}).op(0, 63);
    s.op(0, 64, {sI(1)}).op(0, 58, {sI(10), sI(0), sI(0)}).op(10, 1);
    return s.build();
}

// A clock sprite at (x, y): drawn only from time 1 (the code sets its digit), yellow on 7 and
// red on 8; `img` >= 0 shows that image of its own.
std::vector<uint8_t> clockSprite(int img, float x, float y, float scale) {
    SprtScript s;
    s.op(0, 48, {f(x), f(y), f(0)}).op(0, 50, {f(scale), f(scale)});
    if (img >= 0) s.op(1, 3, {sI(img)});
    s.op(1, 72, {sI(1)}).op(1, 63);
    s.op(1, 64, {sI(7)}).op(1, 52, {sI(255), sI(224), sI(64)}).op(1, 63);
    s.op(1, 64, {sI(8)}).op(1, 52, {sI(255), sI(64), sI(64)}).op(1, 63);
    return s.build();
}

// A half of the frame, centred at (x, 240) and scaled up to 320 x 480.
std::vector<uint8_t> frameColumn(int img, float x) {
    const float k = static_cast<float>(kFrameScale);
    return SprtScript()
        .op(0, 3, {sI(img)})
        .op(0, 48, {f(x), f(240), f(0)})
        .op(0, 50, {f(k), f(k)})
        .op(0, 63)
        .build();
}

// A banner at (x, y) in colour (r, g, b): slides in, holds, fades and ends; 1 ends it early.
std::vector<uint8_t> banner(int img, float x, float y, int r, int g, int b, int hold) {
    SprtScript s;
    s.op(0, 3, {sI(img)}).op(0, 52, {sI(r), sI(g), sI(b)}).op(0, 51, {sI(0)});
    s.op(0, 48, {f(x + 40), f(y), f(0)}).op(0, 56, {sI(20), sI(0), f(x), f(y), f(0)});
    s.op(0, 58, {sI(20), sI(0), sI(255)});
    s.op(20 + hold, 58, {sI(20), sI(0), sI(0)}).op(40 + hold, 1);
    s.op(0, 64, {sI(1)}).op(0, 58, {sI(10), sI(0), sI(0)}).op(10, 1);
    return s.build();
}

// The scene-start banner: waits for interrupt 2, then shows itself for two seconds.
std::vector<uint8_t> startBanner() {
    SprtScript s;
    s.op(0, 3, {sI(kFrontAnmBanner)}).op(0, 48, {f(320), f(200), f(0)}).op(0, 72, {sI(0)}).op(0, 63);
    s.op(0, 64, {sI(2)}).op(0, 72, {sI(1)}).op(0, 51, {sI(0)}).op(0, 58, {sI(15), sI(0), sI(255)});
    s.op(105, 58, {sI(15), sI(0), sI(0)}).op(120, 1);
    return s.build();
}

// The dialogue box: tinted by the speaker (2 speaker A, 3 speaker B, 8 narration), ends on 1.
std::vector<uint8_t> textBox() {
    SprtScript s;
    // One layer below the dialogue's texts, which are made before it.
    s.op(0, 3, {sI(kFrontAnmTextBox)})
        .op(0, 68, {sI(kLayer - 1)})
        .op(0, 48, {f(320), f(408), f(0)})
        .op(0, 50, {f(2), f(2)});
    s.op(0, 51, {sI(0)}).op(0, 58, {sI(10), sI(0), sI(255)}).op(0, 63);
    for (const auto& t :
         {std::initializer_list<int>{2, 255, 240, 160}, {3, 160, 170, 255}, {8, 216, 216, 216}}) {
        const int* v = t.begin();
        s.op(0, 64, {sI(v[0])}).op(0, 52, {sI(v[1]), sI(v[2]), sI(v[3])}).op(0, 63);
    }
    s.op(0, 64, {sI(1)}).op(0, 58, {sI(10), sI(0), sI(0)}).op(10, 1);
    return s.build();
}

// Shows `img` at (x, y) until interrupt 1 ends it; other interrupts leave it as it is.
std::vector<uint8_t> marker(int img) {
    SprtScript s;
    s.op(0, 3, {sI(img)}).op(0, 63);
    for (int n : {2, 3}) s.op(0, 64, {sI(n)}).op(0, 63);
    s.op(0, 64, {sI(1)}).op(0, 58, {sI(10), sI(0), sI(0)}).op(10, 1);
    return s.build();
}

// A panel of the pause and result screens at (x, y), w x h pixels: it runs while the game is
// paused, fades in, and fades out and ends on 1. Its item children (UI children, so that they run
// and show while the game is paused) are made at once. Children made in a sprite's first frame
// come before it in the list, so the panel is drawn on the lower UI layer (32, after the capture
// of the play field made before it) and its items on the upper one.
std::vector<uint8_t> screenPanel(float x, float y, float w, float h, int r, int g, int b,
                                 std::initializer_list<int> children = {}) {
    SprtScript s;
    s.op(0, 111, {sI(0)}).op(0, 3, {sI(kFrontAnmPanel)}).op(0, 68, {sI(kLowerUiLayer)});
    s.op(0, 48, {f(x), f(y), f(0)}).op(0, 50, {f(w / 64.0f), f(h / 64.0f)});
    for (int c : children) s.op(0, 90, {sI(c)});
    s.op(0, 52, {sI(r), sI(g), sI(b)}).op(0, 51, {sI(0)}).op(0, 58, {sI(8), sI(0), sI(224)}).op(0, 63);
    s.op(0, 64, {sI(1)}).op(0, 58, {sI(10), sI(0), sI(0)}).op(10, 1);
    return s.build();
}

// The panels' sizes and where their items' words stand (the words are drawn by the code).
struct PanelInf {
    float x, y, w, h;
};
constexpr PanelInf kMenuPanel{320, 232, 224, 128},
    kResultPanel{kFrontResultPanelX, 240, kFrontResultPanelW, 320};
constexpr float kMenuItemX = 256, kMenuItemY = 176, kResultItemX = 160, kResultItemY = 240;
constexpr float kItemPitch = 20, kItemBarW = 128, kItemBarH = 18;
constexpr float kQuestionY = 324;  // the yes / no lines under the pause menu
constexpr float kPhotoAreaX = 240, kPhotoAreaY = 128, kPhotoAreaW = 200, kPhotoAreaH = 150;

// An item's bar: w x h at screen (x, y) (top left) on a panel, which scales its children with it.
// Dim at rest; `own` >= 0 is the interrupt that marks it chosen (the others of 7-11 unmark it),
// 6 flashes it, 5 greys it, 1 fades it out and ends it. `shownBy` > 0: hidden until that
// interrupt, and hidden again by 7-11.
std::vector<uint8_t> itemBar(const PanelInf& p, float x, float y, float w, float h, int own,
                             int shownBy = 0) {
    const int kDim[3] = {60, 70, 120}, kLit[3] = {255, 208, 96};
    const int restAlpha = shownBy > 0 ? 0 : 112;
    SprtScript s;
    // The panel scales its children by its size over its 64-pixel image.
    const float kx = 64.0f / p.w / kItemBarRect.w, ky = 64.0f / p.h / kItemBarRect.h;
    s.op(0, 111, {sI(0)}).op(0, 3, {sI(kFrontAnmItemBar)}).op(0, 68, {sI(kUpperUiLayer)});
    s.op(0, 48, {f(x + w / 2 - p.x), f(y + h / 2 - p.y), f(0)});
    s.op(0, 50, {f(w * kx), f(h * ky)});
    s.op(0, 52, {sI(kDim[0]), sI(kDim[1]), sI(kDim[2])}).op(0, 51, {sI(0)});
    s.op(0, 58, {sI(8), sI(0), sI(restAlpha)}).op(0, 63);
    if (shownBy > 0) s.op(0, 64, {sI(shownBy)}).op(0, 58, {sI(6), sI(0), sI(112)}).op(0, 63);
    for (int n = 7; n <= 11; n++) {
        s.op(0, 64, {sI(n)});
        if (n == own && shownBy == 0)
            s.op(0, 52, {sI(kLit[0]), sI(kLit[1]), sI(kLit[2])}).op(0, 51, {sI(176)});
        else s.op(0, 52, {sI(kDim[0]), sI(kDim[1]), sI(kDim[2])}).op(0, 51, {sI(shownBy > 0 ? 0 : 112)});
        s.op(0, 63);
    }
    if (shownBy > 0)
        for (int n : {15, 16}) {
            s.op(0, 64, {sI(n)});
            if (n == own + 8) s.op(0, 52, {sI(kLit[0]), sI(kLit[1]), sI(kLit[2])}).op(0, 51, {sI(176)});
            else s.op(0, 52, {sI(kDim[0]), sI(kDim[1]), sI(kDim[2])}).op(0, 51, {sI(112)});
            s.op(0, 63);
        }
    s.op(0, 64, {sI(6)}).op(0, 52, {sI(255), sI(255), sI(255)}).op(0, 51, {sI(255)});
    s.op(0, 58, {sI(12), sI(0), sI(176)}).op(0, 63);
    s.op(0, 64, {sI(5)}).op(0, 52, {sI(72), sI(72), sI(72)}).op(0, 51, {sI(64)}).op(0, 63);
    s.op(0, 64, {sI(1)}).op(0, 58, {sI(10), sI(0), sI(0)}).op(10, 1);
    return s.build();
}

std::vector<uint8_t> menuItem(int k) {
    return itemBar(kMenuPanel, kMenuItemX - 4, kMenuItemY + kItemPitch * k, kItemBarW, kItemBarH, 7 + k);
}
std::vector<uint8_t> resultItem(int k) {
    return itemBar(kResultPanel, kResultItemX - 4, kResultItemY + kItemPitch * k, kItemBarW, kItemBarH, -1);
}
// The yes (k 0) and no (1) lines of the question before the replay slots: shown by 14, marked by
// 15 + k.
std::vector<uint8_t> questionItem(int k) {
    return itemBar(kMenuPanel, kMenuItemX - 4, kQuestionY + kItemPitch * k, kItemBarW, kItemBarH, 7 + k, 14);
}
// A result panel's caption (k 0 fail, 1 clear) on its upper layer: fades in with the panel and
// out and away with it on 1.
std::vector<uint8_t> resultCaption(int k) {
    SprtScript s;
    const float kx = 64.0f / kResultPanel.w, ky = 64.0f / kResultPanel.h;
    s.op(0, 111, {sI(0)}).op(0, 3, {sI(kFrontAnmResultCaption + k)}).op(0, 68, {sI(kUpperUiLayer)});
    s.op(0, 48, {f(kFrontCaptionX - kResultPanel.x), f(kFrontCaptionY - kResultPanel.y), f(0)});
    s.op(0, 50, {f(kx), f(ky)});
    s.op(0, 51, {sI(0)}).op(0, 58, {sI(8), sI(0), sI(255)}).op(0, 63);
    s.op(0, 64, {sI(1)}).op(0, 58, {sI(10), sI(0), sI(0)}).op(10, 1);
    return s.build();
}
// The frame behind the result photo; the code hides it when there is no photo.
std::vector<uint8_t> photoArea() {
    return itemBar(kResultPanel, kPhotoAreaX - kPhotoAreaW / 2, kPhotoAreaY - kPhotoAreaH / 2, kPhotoAreaW,
                   kPhotoAreaH, -1);
}

// A prompt's words on its panel, above the line the code prints at y 112: they fade in with the
// panel and fade out and end with it on 1.
constexpr PanelInf kPromptPanel{320, 112, 384, 80};
constexpr float kPromptWordsY = 88;
std::vector<uint8_t> promptWords(int n) {
    SprtScript s;
    const float k = 64.0f / kPromptPanel.w, ky = 64.0f / kPromptPanel.h;
    s.op(0, 111, {sI(0)}).op(0, 3, {sI(kFrontAnmPromptWords + n)}).op(0, 68, {sI(kUpperUiLayer)});
    s.op(0, 48, {f(0), f(kPromptWordsY - kPromptPanel.y), f(0)}).op(0, 50, {f(k), f(ky)});
    s.op(0, 51, {sI(0)}).op(0, 58, {sI(8), sI(0), sI(255)}).op(0, 63);
    s.op(0, 64, {sI(1)}).op(0, 58, {sI(10), sI(0), sI(0)}).op(10, 1);
    return s.build();
}

}  // namespace

uint32_t FrontArtInf::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const size_t i = (static_cast<size_t>(y) * m_width + x) * 4;
    return static_cast<uint32_t>(m_px[i]) | (static_cast<uint32_t>(m_px[i + 1]) << 8) |
           (static_cast<uint32_t>(m_px[i + 2]) << 16) | (static_cast<uint32_t>(m_px[i + 3]) << 24);
}

FrontArtInf makeFrontArt(const char* fontPath) {
    FrontArtInf a;
    a.m_width = kTexW;
    a.m_height = kTexH;
    a.m_px = drawArt(fontPath).m_px;
    for (int d = 0; d < 10; d++) a.m_images.push_back({d * 14, 0, kFrontDigitW, kFrontDigitH});
    for (const Rect& r :
         {kDot, kLeft, kRight, kBanner, kTitleBar, kTextBox, kDemo, kMarker, kPin, kPanelRect})
        a.m_images.push_back({r.x, r.y, r.w, r.h});
    for (int i = 0; i < kFrontAnmTitleCount; i++) {
        const Rect r = titleRect(i);
        a.m_images.push_back({r.x, r.y, r.w, r.h});
    }
    a.m_images.push_back({kItemBarRect.x, kItemBarRect.y, kItemBarRect.w, kItemBarRect.h});
    for (int i = 0; i < kFrontAnmPromptCount; i++) {
        const Rect r = promptRect(i);
        a.m_images.push_back({r.x, r.y, r.w, r.h});
    }
    for (int k = 0; k < 2; k++) {
        const Rect r = captionRect(k);
        a.m_images.push_back({r.x, r.y, r.w, r.h});
    }
    return a;
}

std::vector<uint8_t> makeFrontAnm(const char* fontPath) {
    AnmBuilder b;
    AnmEntry& text = b.entry(kTextW, kTextH, 1, "@");
    for (int i = 0; i < 4; i++) text.sprite(0, 24.0f * i, 480, 18);
    for (int s = 0; s < 4; s++) text.script(textLine(s, 140.0f + 240.0f, s % 2 == 0 ? 392.0f : 412.0f));

    const FrontArtInf art = makeFrontArt(fontPath);
    AnmEntry& e = b.entry(kTexW, kTexH, 1, "frontart");
    e.embedded(1, kTexW, kTexH, art.m_px);
    for (const FrontArtInf::Rect& r : art.m_images) image(e, {r.x, r.y, r.w, r.h});

    // Scripts 0-3 sit in the text entry; the rest follow here.
    const float x0 = kFrontClockX, p = kFrontClockPitch, y = kFrontClockY;
    for (int s = 4; s < kFrontAnmScriptCount; s++) {
        switch (s) {
            case 4: e.script(startBanner()); break;
            case 5: e.script(clockSprite(-1, x0, y, 1.0f)); break;
            case 6: e.script(clockSprite(-1, x0 + p, y, 1.0f)); break;
            case 7: e.script(clockSprite(-1, x0 + 2 * p, y, 1.0f)); break;
            case 8: e.script(clockSprite(kFrontAnmDot, x0 + kFrontClockPointX, y + 6, 1.0f)); break;
            case 9: e.script(clockSprite(-1, x0 + kFrontClockTenthsX, y, 1.0f)); break;
            case 10: e.script(clockSprite(-1, x0 + kFrontClockTenthsX + p, y, 1.0f)); break;
            case 11: e.script(marker(kFrontAnmPin)); break;
            case 12: e.script(marker(kFrontAnmPin)); break;
            case 13: e.script(marker(kFrontAnmMarker)); break;
            case 14:
            case 15:
            case 16:
            case 17:
            case 18:
                e.script(banner(kFrontAnmTitle + (s - 14), 420, 440, 160 + 20 * (s - 14), 200, 255, 180));
                break;
            case 20: e.script(frameColumn(kFrontAnmFrameLeft, 160)); break;
            case 21: e.script(frameColumn(kFrontAnmFrameRight, 480)); break;
            case 22: e.script(banner(kFrontAnmDemoBar, 320, 440, 255, 255, 255, 3600)); break;
            case 24:
            case 25:
            case 26:
            case 27:
            case 28:
                e.script(screenPanel(kPromptPanel.x, kPromptPanel.y, kPromptPanel.w, kPromptPanel.h, 255, 240,
                                     200, {kFrontAnmPromptWordsScript + (s - kFrontAnmPrompt)}));
                break;
            case 73:
            case 74:
            case 75:
            case 76:
            case 77: e.script(promptWords(s - kFrontAnmPromptWordsScript)); break;
            case 45:
            case 46:
            case 47:
                e.script(
                    screenPanel(kMenuPanel.x, kMenuPanel.y, kMenuPanel.w, kMenuPanel.h, 255, 255, 255,
                                {kFrontAnmResumeItem, 33, 34, 70, 35, kFrontAnmYesItem, kFrontAnmNoItem}));
                break;
            case 54:
                e.script(screenPanel(kResultPanel.x, kResultPanel.y, kResultPanel.w, kResultPanel.h, 255, 200,
                                     200,
                                     {kFrontAnmPhotoArea, 50, 51, 52, 53, kFrontAnmResultCaptionScript}));
                break;
            case 64:
                e.script(screenPanel(
                    kResultPanel.x, kResultPanel.y, kResultPanel.w, kResultPanel.h, 200, 220, 255,
                    {kFrontAnmPhotoArea, kFrontAnmNextItem, 51, 52, 53, kFrontAnmResultCaptionScript + 1}));
                break;
            case kFrontAnmResumeItem: e.script(menuItem(0)); break;
            case 33: e.script(menuItem(1)); break;
            case 34: e.script(menuItem(2)); break;
            case 70: e.script(menuItem(3)); break;
            case 35: e.script(menuItem(4)); break;
            case kFrontAnmYesItem: e.script(questionItem(0)); break;
            case kFrontAnmNoItem: e.script(questionItem(1)); break;
            case 50:
            case 51:
            case 52:
            case 53: e.script(resultItem(s - 50)); break;
            case kFrontAnmNextItem: e.script(resultItem(0)); break;
            case kFrontAnmPhotoArea: e.script(photoArea()); break;
            case kFrontAnmResultCaptionScript:
            case kFrontAnmResultCaptionScript + 1:
                e.script(resultCaption(s - kFrontAnmResultCaptionScript));
                break;
            case 72: e.script(textBox()); break;
            default: e.script(SprtScript().build()); break;
        }
    }
    return b.build();
}
