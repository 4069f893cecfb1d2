#include "titleanm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include "anmbuild.h"
#include "arttext.h"
#include "game/titleoptions.h"
#include "selectanm.h"
#include "sprtscript.h"

namespace {

constexpr int kArtW = 512, kArtH = 512;  // texture 0 of "title.anm"
constexpr int kEntryW = 224, kEntryH = 28, kEntryTop = 96;
// The backdrop tile, scaled up to the screen: its image lies a texel inside its area, whose edge
// texels repeat the image's own, so that the scaled-up edges filter only the tile's colours.
constexpr int kTileX = 448, kTileW = 64, kTileH = 48;
constexpr int kTileApron = 1;
constexpr int kTileImageW = kTileW - 2 * kTileApron;
constexpr float kTileScaleX = 640.0f / kTileImageW, kTileScaleY = 480.0f / kTileH;
constexpr int kTileBottom = kTileH + 2 * kTileApron;  // one past the tile's area
constexpr int kPanelX = 480, kPanelY = kTileBottom + 1, kPanelSize = 16;
constexpr int kDotX = 448, kDotY = kTileBottom + 1, kDotSize = 16;
constexpr int kLightX = 448, kLightY = kDotY + kDotSize + 1, kLightW = 64, kLightH = 8;
constexpr int kPlateX = 480, kPlateY = 80, kPlateSize = 16;
// The replay list's rows: 20 lines of text from (56, 88) down, 18 pixels apart, up to 64 characters.
constexpr float kRowsLeft = 44.0f, kRowsTop = 82.0f, kRowsRight = 604.0f, kRowsBottom = 452.0f;
constexpr int kDigitW = 16, kDigitH = 24, kDigitTop = 272;
constexpr int kNameW = 40, kNameH = 24, kNameTop = 300;
constexpr int kCellSize = 24, kCellTop = 352, kGradeTop = 380;
constexpr int kMenuX = 320, kMenuY = 292, kMenuStep = 30;
constexpr int kLevels = 14;
constexpr const char* kLevelNames[kLevels] = {" 1", " 2", " 3", " 4", " 5", " 6", " 7",
                                              " 8", " 9", "10", "11", "12", "EX", "SP"};
constexpr const char* kGrades[3] = {"A", "B", "C"};
// Interrupts the title sends.
constexpr int kIntEnd = 1, kIntChosen = 6, kIntLit = 7;

using Argb = std::vector<uint32_t>;

uint32_t mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int c = 0; c < 32; c += 8) {
        const float x = static_cast<float>((a >> c) & 0xFF), y = static_cast<float>((b >> c) & 0xFF);
        out |= static_cast<uint32_t>(std::lround(x + (y - x) * t)) << c;
    }
    return out;
}

void fill(Argb& img, int stride, int x, int y, int w, int h, uint32_t c) {
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) img[static_cast<size_t>(j) * stride + i] = c;
}

// The cards' big words: inset from the card's sides, bold, on at most two lines, shrunk down to
// this size at the least to fit.
constexpr int kCardWeight = 700, kCardMinSize = 16;
constexpr size_t kCardMaxLines = 2;

// A frame of camera-viewfinder corners inside the rectangle, `len` long and `t` thick.
void viewfinder(Argb& img, int stride, int x, int y, int w, int h, int len, int t, uint32_t c) {
    for (int cx : {0, 1})
        for (int cy : {0, 1}) {
            const int px = cx ? x + w - len : x, py = cy ? y + h - t : y;
            fill(img, stride, px, py, len, t, c);
            const int vx = cx ? x + w - t : x, vy = cy ? y + h - len : y;
            fill(img, stride, vx, vy, t, len, c);
        }
}

// Fades alpha in over `frames`, then waits.
SprtScript& fadeIn(SprtScript& s, int frames, int alpha = 255) {
    return s.op(0, 51, {sI(0)}).op(0, 58, {sI(frames), sI(0), sI(alpha)});
}
// Label 1: fade out over `frames`, then end.
SprtScript& endOnInt1(SprtScript& s, int frames) {
    return s.op(0, 64, {sI(kIntEnd)}).op(0, 58, {sI(frames), sI(0), sI(0)}).op(frames, 1);
}

// Scripts the code does not run yet (the other screens of the title): hidden until their
// interrupt 1 ends them.
std::vector<uint8_t> placeholder() {
    SprtScript s;
    s.op(0, 69);
    return endOnInt1(s, 0).build();
}

std::vector<uint8_t> backdropScript() {
    // The backdrop tile goes to the head of the world list, under everything else on the layer.
    SprtScript s;
    s.op(0, 91, {sI(1)}).op(0, 69);
    return endOnInt1(s, 20).build();
}

std::vector<uint8_t> backdropTileScript() {
    SprtScript s;
    s.op(0, 3, {sI(kTitleAnmImgBackdrop)})
        .op(0, 48, {sF(320.0f), sF(240.0f), sF(0.0f)})
        .op(0, 50, {sF(kTileScaleX), sF(kTileScaleY)});
    fadeIn(s, 30).op(0, 63);
    return endOnInt1(s, 20).build();
}

std::vector<uint8_t> logoScript() {
    SprtScript s;
    s.op(0, 3, {sI(kTitleAnmImgLogo)}).op(0, 48, {sF(320.0f), sF(136.0f), sF(0.0f)});
    fadeIn(s, 60).op(0, 63);
    return endOnInt1(s, 20).build();
}

std::vector<uint8_t> menuScript() {
    SprtScript s;
    s.op(0, 48, {sF(kMenuX), sF(kMenuY), sF(0.0f)});
    for (int k = 0; k < kTitleMenuEntries; k++) s.op(0, 88, {sI(kTitleAnmMenuEntry + k)});
    s.op(0, 69);
    // The entries fade with it; the menu goes once they have.
    return s.op(0, 64, {sI(kIntEnd)}).op(16, 1).build();
}

// Entry k: dim unless it is the lit one (interrupt 7 + k); every other interrupt of the menu
// (3, or another entry's 7 + n) dims it.
std::vector<uint8_t> entryScript(int k) {
    SprtScript s;
    s.op(0, 3, {sI(kTitleAnmImgEntry + k)})
        .op(0, 48, {sF(0.0f), sF(static_cast<float>(kMenuStep * k)), sF(0.0f)});
    fadeIn(s, 20, 160).op(0, 52, {sI(150), sI(150), sI(170)}).op(0, 63);
    s.op(0, 64, {sI(kIntLit + k)})
        .op(0, 57, {sI(6), sI(0), sI(255), sI(255), sI(255)})
        .op(0, 58, {sI(6), sI(0), sI(255)})
        .op(0, 60, {sI(6), sI(0), sF(1.1f), sF(1.1f)})
        .op(0, 63);
    s.op(0, 64, {sI(kIntChosen)}).op(0, 52, {sI(255), sI(230), sI(120)});
    for (int i = 0; i < 3; i++) s.op(4 + 8 * i, 51, {sI(90)}).op(8 + 8 * i, 51, {sI(255)});
    s.op(24, 63);
    endOnInt1(s, 14);
    s.op(0, 64, {sI(-1)})
        .op(0, 57, {sI(6), sI(0), sI(150), sI(150), sI(170)})
        .op(0, 58, {sI(6), sI(0), sI(160)})
        .op(0, 60, {sI(6), sI(0), sF(1.0f), sF(1.0f)})
        .op(0, 63);
    return s.build();
}

// A light mote: appears at a random column above the screen, drifts down and ends.
std::vector<uint8_t> particleScript() {
    constexpr int kLife = 300;
    SprtScript s;
    s.op(0, 87, {sI(1)})
        .op(0, 3, {sI(kTitleAnmImgParticle)})
        .op(0, 41, {sVarF(10004), sF(640.0f)})
        .op(0, 41, {sVarF(10005), sF(0.6f)})
        .op(0, 48, {sVarF(10004), sF(-12.0f), sF(0.0f)})
        .op(0, 50, {sF(0.5f), sF(0.5f)})
        .op(0, 60, {sI(kLife), sI(0), sF(1.2f), sF(1.2f)})
        .op(0, 56, {sI(kLife), sI(0), sVarF(10004), sF(500.0f), sF(0.0f)})
        .op(0, 66, {sI(1)});
    fadeIn(s, 40, 200).op(kLife - 60, 58, {sI(60), sI(0), sI(0)}).op(kLife, 1);
    return s.build();
}

// The frame's light: a bar under the captions, tinted by the level on the select, ending before
// the select's totals at the top right.
constexpr float kBarLeft = 32.0f, kBarRight = 476.0f, kBarY = 40.0f, kBarScaleY = 0.5f;
constexpr float kFrameX = 320.0f, kFrameY = 240.0f;

// The frame itself shows nothing: children are scaled by their parent, so the panel and the
// light are its children at their own scales.
std::vector<uint8_t> frameScript() {
    SprtScript s;
    s.op(0, 48, {sF(kFrameX), sF(kFrameY), sF(0.0f)})
        .op(0, 88, {sI(kTitleAnmFramePanel)})
        .op(0, 88, {sI(kTitleAnmFrameLight)})
        .op(0, 69);
    return s.op(0, 64, {sI(kIntEnd)}).op(20, 1).build();
}

std::vector<uint8_t> framePanelScript() {
    SprtScript s;
    s.op(0, 3, {sI(kTitleAnmImgPanel)}).op(0, 50, {sF(76.0f), sF(56.0f)});
    fadeIn(s, 20, 220).op(0, 63);
    return endOnInt1(s, 20).build();
}

std::vector<uint8_t> frameLightScript() {
    SprtScript s;
    s.op(0, 3, {sI(kTitleAnmImgLight)})
        .op(0, 48, {sF((kBarLeft + kBarRight) / 2.0f - kFrameX), sF(kBarY - kFrameY), sF(0.0f)})
        .op(0, 50, {sF((kBarRight - kBarLeft) / kLightW), sF(kBarScaleY)});
    fadeIn(s, 30).op(0, 63);
    return endOnInt1(s, 20).build();
}

std::vector<uint8_t> captionScript(int image) {
    SprtScript s;
    s.op(0, 3, {sI(image)}).op(0, 48, {sF(128.0f), sF(22.0f), sF(0.0f)});
    fadeIn(s, 20).op(0, 63);
    return endOnInt1(s, 20).build();
}

// A pale plate under the replay rows, so that both the white row and the dark grey ones read.
std::vector<uint8_t> replayPlateScript() {
    const float w = kRowsRight - kRowsLeft, h = kRowsBottom - kRowsTop;
    SprtScript s;
    s.op(0, 3, {sI(kTitleAnmImgReplayPlate)})
        .op(0, 48, {sF(kRowsLeft + w / 2), sF(kRowsTop + h / 2), sF(0.0f)})
        .op(0, 50, {sF(w / 8.0f), sF(h / 8.0f)});
    fadeIn(s, 20, 235).op(0, 63);
    return endOnInt1(s, 20).build();
}

// Texture 0 of "title.anm" and its 92 images.
Argb titleArt(const TitleWords& w, const char* fontPath, std::vector<std::array<int, 4>>* rects) {
    Argb img(static_cast<size_t>(kArtW) * kArtH, 0);
    rects->assign(kTitleAnmArtImages, {kArtW - 1, kArtH - 1, 1, 1});  // placeholders: one clear texel
    auto put = [&](int n, int x, int y, int ww, int hh) { (*rects)[n] = {x, y, ww, hh}; };
    ArtFont logo(fontPath, 64, 700), sub(fontPath, 18), entry(fontPath, 22, 600), small(fontPath, 20, 600);

    // Backdrop tile: night blue to violet with a faint horizon glow.
    // It changes only downwards, so every column of its area is alike.
    for (int y = 0; y < kTileBottom; y++) {
        const int row = std::clamp(y - kTileApron, 0, kTileH - 1);
        float t = static_cast<float>(row) / (kTileH - 1);
        uint32_t c = mix(0xFF0A1030u, 0xFF301848u, t);
        const float glow = std::exp(-std::pow((t - 0.72f) * 6.0f, 2.0f));
        c = mix(c, 0xFF6040A0u, 0.5f * glow);
        for (int x = 0; x < kTileW; x++) img[static_cast<size_t>(y) * kArtW + kTileX + x] = c;
    }
    put(kTitleAnmImgBackdrop, kTileX + kTileApron, kTileApron, kTileImageW, kTileH);

    // Logo: viewfinder corners around the name, the subtitle below.
    viewfinder(img, kArtW, 8, 4, 432, 88, 28, 4, 0xFFE8E0FFu);
    drawArtText(img, kArtW, 16, 6, 416, 66, logo, w.m_logo.c_str(), 0xF4F0FF, true);
    drawArtText(img, kArtW, 16, 68, 416, 22, sub, w.m_subtitle.c_str(), 0xB8B0E0, true);
    put(kTitleAnmImgLogo, 0, 0, 448, 96);

    // Menu entries: a pale bar with the word, tinted by the scripts.
    for (int k = 0; k < kTitleMenuEntries; k++) {
        const int y = kEntryTop + kEntryH * k;
        for (int j = 2; j < kEntryH - 2; j++)
            for (int i = 0; i < kEntryW; i++) {
                const float edge = std::min(i, kEntryW - 1 - i) / 40.0f;
                const uint32_t a = static_cast<uint32_t>(std::min(1.0f, edge) * 70.0f);
                img[static_cast<size_t>(y + j) * kArtW + i] = (a << 24) | 0x303050u;
            }
        drawArtText(img, kArtW, 0, y + 1, kEntryW, kEntryH - 2, entry, w.m_menu[k].c_str(), 0xFFFFFF, true);
        put(kTitleAnmImgEntry + k, 0, y, kEntryW, kEntryH);
    }

    // Particle: a soft white dot.
    for (int y = 0; y < kDotSize; y++)
        for (int x = 0; x < kDotSize; x++) {
            const float dx = x - 7.5f, dy = y - 7.5f, r = std::sqrt(dx * dx + dy * dy) / 7.5f;
            const uint32_t a = static_cast<uint32_t>(std::max(0.0f, 1.0f - r) * 255.0f);
            img[static_cast<size_t>(kDotY + y) * kArtW + kDotX + x] = (a << 24) | 0xFFFFFFu;
        }
    put(kTitleAnmImgParticle, kDotX, kDotY, kDotSize, kDotSize);
    fill(img, kArtW, kPanelX, kPanelY, kPanelSize, kPanelSize, 0xC0101828u);
    put(kTitleAnmImgPanel, kPanelX + 4, kPanelY + 4, 8, 8);
    fill(img, kArtW, kLightX, kLightY, kLightW, kLightH, 0xFFFFFFFFu);
    put(kTitleAnmImgLight, kLightX, kLightY, kLightW, kLightH);
    drawArtText(img, kArtW, kEntryW, kEntryTop, kEntryW, kEntryH, entry, w.m_manual.c_str(), 0xFFFFFF, true);
    put(kTitleAnmImgCaption, kEntryW, kEntryTop, kEntryW, kEntryH);
    fill(img, kArtW, kPlateX, kPlateY, kPlateSize, kPlateSize, 0xFF8C96AEu);
    put(kTitleAnmImgReplayPlate, kPlateX + 4, kPlateY + 4, 8, 8);
    drawArtText(img, kArtW, kEntryW, kEntryTop + kEntryH, kEntryW, kEntryH, entry, w.m_replay.c_str(),
                0xFFFFFF, true);
    put(kTitleAnmImgReplayCaption, kEntryW, kEntryTop + kEntryH, kEntryW, kEntryH);

    // Numbers the other screens select: digits, level names, scene cells, grade marks.
    for (int d = 0; d < 10; d++) {
        const char digit[2] = {static_cast<char>('0' + d), 0};
        drawArtText(img, kArtW, kDigitW * d, kDigitTop, kDigitW, kDigitH, small, digit, 0xFFFFFF, true);
        put(kTitleAnmImgDigit + d, kDigitW * d, kDigitTop, kDigitW, kDigitH);
    }
    for (int l = 0; l < kLevels; l++) {
        const int x = kNameW * (l % 12), y = kNameTop + kNameH * (l / 12);
        drawArtText(img, kArtW, x, y, kNameW, kNameH, small, kLevelNames[l], 0xFFFFFF, true);
        put(kTitleAnmImgLevelName + l, x, y, kNameW, kNameH);
        const uint32_t hue = mix(0xFF4060C0u, 0xFFC06040u, static_cast<float>(l) / (kLevels - 1));
        fill(img, kArtW, kCellSize * l + 2, kCellTop + 2, kCellSize - 4, kCellSize - 4, hue);
        put(kTitleAnmImgCell + l, kCellSize * l, kCellTop, kCellSize, kCellSize);
    }
    for (int g = 0; g < 3; g++) {
        drawArtText(img, kArtW, kCellSize * g, kGradeTop, kCellSize, kCellSize, small, kGrades[g], 0xFFE080,
                    true);
        put(kTitleAnmImgGrade + g, kCellSize * g, kGradeTop, kCellSize, kCellSize);
    }
    return img;
}

// A picture of w x h: a dark card with viewfinder corners and the words centred, the big words
// on one or two lines at the largest size that keeps them whole.
Argb card(int w, int h, uint32_t top, uint32_t bottom, const char* fontPath, int size, const char* line1,
          const char* line2) {
    Argb img(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; y++) fill(img, w, 0, y, w, 1, mix(top, bottom, static_cast<float>(y) / (h - 1)));
    viewfinder(img, w, 8, 8, w - 16, h - 16, h / 4, 4, 0xFFF0F0FFu);
    const int textW = w - 2 * kTitleCardInset;
    int bigSize = size;
    const std::vector<std::string> lines = titleCardLines(fontPath, line1, textW, &bigSize);
    ArtFont big(fontPath, bigSize, kCardWeight), line(fontPath, size / 2);
    const int n = static_cast<int>(lines.size());
    for (int k = 0; k < n; k++)
        drawArtText(img, w, kTitleCardInset, h / 2 - (n - k) * (bigSize + 8) + 8, textW, bigSize + 8, big,
                    lines[static_cast<size_t>(k)].c_str(), 0xFFFFFF, true);
    drawArtText(img, w, kTitleCardInset, h / 2 + 12, textW, size / 2 + 6, line, line2, 0xD0D0F0, true);
    return img;
}

}  // namespace

std::vector<std::string> titleCardLines(const char* fontPath, const char* text, int width, int* size) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    for (; *size > kCardMinSize; (*size)--) {
        ArtFont font(fontPath, *size, kCardWeight);
        if (!font.m_font) break;  // no font: nothing is drawn, any layout will do
        // Greedy lines, at most two.
        std::vector<std::string> lines;
        bool fits = true;
        for (const std::string& word : words) {
            const std::string longer = lines.empty() ? word : lines.back() + " " + word;
            if (!lines.empty() && artTextWidth(font, longer.c_str()) <= width) lines.back() = longer;
            else lines.push_back(word);
            fits = fits && artTextWidth(font, lines.back().c_str()) <= width;
        }
        if (fits && lines.size() <= kCardMaxLines) return lines;
    }
    return {text};
}

void titleFrameBarRect(float r[4]) {
    r[0] = kBarLeft;
    r[1] = kBarY - kLightH * kBarScaleY / 2.0f;
    r[2] = kBarRight - kBarLeft;
    r[3] = kLightH * kBarScaleY;
}

int parseTitleWords(const std::string& text, TitleWords* out, std::string* error) {
    TitleWords w;
    std::istringstream in(text);
    std::string line;
    int menu = 0, option = 0, number = 0;
    while (std::getline(in, line)) {
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            if (error) *error = "line " + std::to_string(number) + ": no key";
            return -1;
        }
        const std::string key = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "logo") w.m_logo = value;
        else if (key == "subtitle") w.m_subtitle = value;
        else if (key == "sig") w.m_sig = value;
        else if (key == "manual") w.m_manual = value;
        else if (key == "replay") w.m_replay = value;
        else if (key == "clear0") w.m_clear[0] = value;
        else if (key == "clear1") w.m_clear[1] = value;
        else if (key == "menu" && menu < kTitleMenuEntries) w.m_menu[menu++] = value;
        else if (key == "option" && option < kTitleOptionItems) w.m_option[option++] = value;
        else if (key == "optioncaption") w.m_optionCaption = value;
        else if (key == "musiccaption") w.m_musicCaption = value;
        else {
            if (error) *error = "line " + std::to_string(number) + ": unknown key or one entry too many";
            return -1;
        }
    }
    if (menu != 0 && menu != kTitleMenuEntries) {
        if (error) *error = "the menu needs six entries";
        return -1;
    }
    if (option != 0 && option != kTitleOptionItems) {
        if (error) *error = "the options need seven items";
        return -1;
    }
    *out = w;
    return 0;
}

std::vector<uint8_t> makeSigAnm(const TitleWords& w, const char* fontPath) {
    constexpr int kW = kTitleCardW, kH = 128;
    Argb img = card(kW, kH, 0xFF000000u, 0xFF000000u, fontPath, 56, w.m_logo.c_str(), w.m_sig.c_str());
    AnmBuilder b;
    AnmEntry& e = b.entry(kW, kH, 1, "sig");
    e.embedded(1, kW, kH, anmTexels(img));
    e.sprite(0, 0, kW, kH);
    // Fades in, stays, and has faded out again before the title takes the screen.
    SprtScript s;
    s.op(0, 3, {sI(0)}).op(0, 48, {sF(320.0f), sF(240.0f), sF(0.0f)});
    fadeIn(s, 30).op(130, 58, {sI(30), sI(0), sI(0)}).op(160, 63);
    e.script(s.build());
    return b.build();
}

// Images after texture 0's: 92 the best photo, 93 the mission images, 94 the character
// picture, 95 to 101 the select's text lines, then the select's own art.
constexpr int kSelectTextImage = kTitleAnmArtImages + 3;
// Texture 13's song rows follow the select's text lines, then the options' art (labels dim and
// lit, the two captions), then the select's own art.
constexpr int kMusicRowImage = kSelectTextImage + 7;
static_assert(kMusicRowImage + kMusicRows == kOptionLabelImage, "the options' labels follow the song rows");
constexpr int kOptionCaptionImage = kOptionLabelImage + 2 * kTitleOptionItems;
constexpr int kMusicCaptionImage = kOptionCaptionImage + 1;
constexpr int kSelectArtImage = kMusicCaptionImage + 1;
const SelectAnmImages kSelectImages = {kSelectArtImage + kSelectArtLevels,
                                       kSelectArtImage + kSelectArtInfo,
                                       kSelectArtImage + kSelectArtMark,
                                       kSelectArtImage + kSelectArtCard,
                                       kTitleAnmArtImages,
                                       kTitleAnmArtImages + 1,
                                       kTitleAnmArtImages + 2,
                                       {kSelectTextImage, kSelectTextImage + 1, kSelectTextImage + 2,
                                        kSelectTextImage + 3, kSelectTextImage + 4, kSelectTextImage + 5,
                                        kSelectTextImage + 6},
                                       kSelectArtImage + kSelectArtTotals,
                                       kTitleAnmImgDigit};

namespace {

// The options' and music room's layout: one line per item, the numbers to the right.
constexpr float kOptionLabelX = 208.0f, kOptionTop = 120.0f, kOptionStep = 40.0f;
constexpr float kOptionNumberX = 400.0f, kDigitStep = 16.0f;
constexpr float kCaptionX = 128.0f, kCaptionY = 22.0f;
constexpr int kOptionArtW = 512, kOptionArtH = 256;
constexpr int kLabelW = 224, kLabelH = 28, kLitColumn = 256;
constexpr int kRowTextW = 480, kRowTextH = 18, kRowTextStep = 20;
constexpr int kRowDim = 150;
constexpr int kCaptionScript = 23;  // the options' caption, a child of the panel

float optionY(int item) { return kOptionTop + kOptionStep * static_cast<float>(item); }

// An image at (x, y) that fades in, waits and ends on 1.
std::vector<uint8_t> stillAt(int image, float x, float y) {
    SprtScript s;
    s.op(0, 3, {sI(image)}).op(0, 48, {sF(x), sF(y), sF(0.0f)});
    fadeIn(s, 16).op(0, 63);
    return endOnInt1(s, 12).build();
}

// A parent that shows nothing and makes its children at time 0; it ends after they have faded.
std::vector<uint8_t> parentOf(const std::vector<int>& children) {
    SprtScript s;
    for (int c : children) s.op(0, 88, {sI(c)});
    s.op(0, 69);
    return s.op(0, 64, {sI(kIntEnd)}).op(16, 1).build();
}

// Song row i: its own text image, left and top anchored where the code places it; 2 lights it,
// 3 dims it.
std::vector<uint8_t> songRowScript(int i) {
    SprtScript s;
    s.op(0, 3, {sI(kMusicRowImage + i)}).op(0, 65, {sPair(1, 1)});
    fadeIn(s, 12, kRowDim).label("wait").op(0, 63);
    s.op(0, 64, {sI(2)}).op(0, 58, {sI(6), sI(0), sI(255)}).op(0, 4, {sAt("wait"), sI(0)});
    s.op(0, 64, {sI(3)}).op(0, 58, {sI(6), sI(0), sI(kRowDim)}).op(0, 4, {sAt("wait"), sI(0)});
    return endOnInt1(s, 10).build();
}

// The script of "title.anm" number n when the options or the music room run it, else empty.
std::vector<uint8_t> optionsMusicScript(int n) {
    if (n >= kOptionLabelScript && n < kOptionLabelScript + kTitleOptionItems) {
        const int k = n - kOptionLabelScript;
        return stillAt(kOptionLabelImage + 2 * k, kOptionLabelX, optionY(k));
    }
    if (n == kCaptionScript) return stillAt(kOptionCaptionImage, kCaptionX, kCaptionY);
    if (n == kOptionPanelScript) {
        std::vector<int> children;
        for (int k = 0; k < kTitleOptionItems; k++) children.push_back(kOptionLabelScript + k);
        children.push_back(kCaptionScript);
        return parentOf(children);
    }
    // Item k's button: tens and units.
    if (n >= kOptionButtonDigits && n < kOptionButtonDigits + 8) {
        const int k = (n - kOptionButtonDigits) / 2, d = (n - kOptionButtonDigits) % 2;
        return stillAt(kOptionDigitImage, kOptionNumberX + kDigitStep * d, optionY(k));
    }
    for (int item : {kOptionItemMusic, kOptionItemEffects}) {
        const int first = item == kOptionItemMusic ? kOptionMusicDigits : kOptionEffectDigits;
        if (n >= first && n < first + 3)
            return stillAt(kOptionDigitImage, kOptionNumberX - kDigitStep + kDigitStep * (n - first),
                           optionY(item));
    }
    if (n == kOptionSprtScript) {
        std::vector<int> children;
        for (int c = kOptionButtonDigits; c < kOptionButtonDigits + 8; c++) children.push_back(c);
        for (int c = 0; c < 3; c++) {
            children.push_back(kOptionMusicDigits + c);
            children.push_back(kOptionEffectDigits + c);
        }
        return parentOf(children);
    }
    if (n == kMusicPanelScript) return stillAt(kMusicCaptionImage, kCaptionX, kCaptionY);
    if (n >= kMusicRowScript && n < kMusicRowScript + kMusicRows) return songRowScript(n - kMusicRowScript);
    return {};
}

// The options' art: each item's label dim (left column) and lit (right column), then the captions
// of the options and of the music room.
Argb optionsArt(const TitleWords& w, const char* fontPath) {
    Argb img(static_cast<size_t>(kOptionArtW) * kOptionArtH, 0);
    ArtFont font(fontPath, 20, 600), caption(fontPath, 22, 600);
    for (int k = 0; k < kTitleOptionItems; k++)
        for (int lit : {0, 1}) {
            const int x = lit ? kLitColumn : 0, y = kLabelH * k;
            for (int j = 3; j < kLabelH - 3; j++)
                for (int i = 0; i < kLabelW; i++) {
                    const float edge = std::min(i, kLabelW - 1 - i) / 48.0f;
                    const uint32_t a = static_cast<uint32_t>(std::min(1.0f, edge) * (lit ? 150.0f : 50.0f));
                    img[static_cast<size_t>(y + j) * kOptionArtW + x + i] =
                        (a << 24) | (lit ? 0x5060A0u : 0x303050u);
                }
            drawArtText(img, kOptionArtW, x, y + 1, kLabelW, kLabelH - 2, font, w.m_option[k].c_str(),
                        lit ? 0xFFFFFF : 0x9090A8, true);
        }
    const int y = kLabelH * kTitleOptionItems;
    drawArtText(img, kOptionArtW, 0, y, kLabelW, kLabelH, caption, w.m_optionCaption.c_str(), 0xFFFFFF, true);
    drawArtText(img, kOptionArtW, kLitColumn, y, kLabelW, kLabelH, caption, w.m_musicCaption.c_str(),
                0xFFFFFF, true);
    return img;
}

}  // namespace

std::vector<uint8_t> makeTitleAnm(const TitleWords& w, const char* fontPath) {
    std::vector<std::array<int, 4>> rects;
    Argb art = titleArt(w, fontPath, &rects);
    AnmBuilder b;
    AnmEntry& e = b.entry(kArtW, kArtH, 1, "title");
    e.embedded(1, kArtW, kArtH, anmTexels(art));
    for (const auto& r : rects)
        e.sprite(static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                 static_cast<float>(r[3]));
    for (int n = 0; n < kTitleAnmScriptCount; n++) {
        if (n == kTitleAnmBackdrop) e.script(backdropScript());
        else if (n == kTitleAnmBackdropTile) e.script(backdropTileScript());
        else if (n == kTitleAnmMenu) e.script(menuScript());
        else if (n >= kTitleAnmMenuEntry && n < kTitleAnmMenuEntry + kTitleMenuEntries)
            e.script(entryScript(n - kTitleAnmMenuEntry));
        else if (n == kTitleAnmParticle) e.script(particleScript());
        else if (n == kTitleAnmLogo) e.script(logoScript());
        else if (n == kTitleAnmFrame) e.script(frameScript());
        else if (n == kTitleAnmFrameLight) e.script(frameLightScript());
        else if (n == kTitleAnmFramePanel) e.script(framePanelScript());
        else if (n == kTitleAnmManualCaption) e.script(captionScript(kTitleAnmImgCaption));
        else if (n == kTitleAnmReplayHead) e.script(captionScript(kTitleAnmImgReplayCaption));
        else if (n == kTitleAnmReplayPanel) e.script(replayPlateScript());
        else if (std::vector<uint8_t> own = optionsMusicScript(n); !own.empty()) e.script(own);
        else if (std::vector<uint8_t> own = selectAnmScript(n, kSelectImages); !own.empty()) e.script(own);
        else e.script(placeholder());
    }
    // Textures the code writes: 1 the best photo (512 x 512), 2 the mission images, 3 the
    // character picture, 4-12 text images, 13 the music room's rows; then the options' art.
    b.entry(512, 512, 1, "@").sprite(0, 0, 512, 512);
    b.entry(256, 256, 1, "@").sprite(0, 0, 256, 256);
    b.entry(256, 256, 1, "@").sprite(0, 0, 256, 256);
    AnmEntry& text = b.entry(kSelectTextW, kSelectTextH, 1, "@");
    for (int k = 0; k < 7; k++) {
        float r[4];
        selectTextRect(k, r);
        text.sprite(r[0], r[1], r[2], r[3]);
    }
    for (int t = 5; t < 13; t++) b.entry(8, 8, 1, "@");
    AnmEntry& rows = b.entry(512, 512, 1, "@");
    for (int i = 0; i < kMusicRows; i++)
        rows.sprite(0, static_cast<float>(kRowTextStep * i), kRowTextW, kRowTextH);
    AnmEntry& opt = b.entry(kOptionArtW, kOptionArtH, 1, "options");
    opt.embedded(1, kOptionArtW, kOptionArtH, anmTexels(optionsArt(w, fontPath)));
    for (int k = 0; k < kTitleOptionItems; k++)
        for (int lit : {0, 1})
            opt.sprite(static_cast<float>(lit ? kLitColumn : 0), static_cast<float>(kLabelH * k), kLabelW,
                       kLabelH);
    opt.sprite(0, static_cast<float>(kLabelH * kTitleOptionItems), kLabelW, kLabelH);
    opt.sprite(kLitColumn, static_cast<float>(kLabelH * kTitleOptionItems), kLabelW, kLabelH);
    // The level select's own art, after the textures the code knows by number.
    AnmEntry& sel = b.entry(kSelectArtW, kSelectArtH, 1, "select");
    sel.embedded(1, kSelectArtW, kSelectArtH, anmTexels(selectArt(fontPath)));
    for (int k = 0; k < kSelectArtImages; k++) {
        float r[4];
        selectArtRect(k, r);
        sel.sprite(r[0], r[1], r[2], r[3]);
    }
    return b.build();
}

std::vector<uint8_t> makeTitleSecondAnm() {
    AnmBuilder b;
    AnmEntry& e = b.entry(8, 8, 1, "title_v");
    e.embedded(1, 8, 8, std::vector<uint8_t>(8 * 8 * 4, 0xFF));
    e.sprite(0, 0, 8, 8);
    e.script(SprtScript().op(0, 69).build());
    return b.build();
}

std::vector<uint8_t> makeClearAnm(int k, const TitleWords& w, const char* fontPath) {
    constexpr int kW = kTitleCardW, kH = 256;
    k = k ? 1 : 0;
    const uint32_t top = k ? 0xFF402010u : 0xFF102040u, bottom = k ? 0xFF804020u : 0xFF204880u;
    Argb img = card(kW, kH, top, bottom, fontPath, 40, w.m_clear[k].c_str(), w.m_logo.c_str());
    AnmBuilder b;
    AnmEntry& e = b.entry(kW, kH, 1, k ? "clear1" : "clear0");
    e.embedded(1, kW, kH, anmTexels(img));
    e.sprite(0, 0, kW, kH);
    SprtScript s;
    s.op(0, 3, {sI(0)}).op(0, 48, {sF(320.0f), sF(240.0f), sF(0.0f)}).op(0, 50, {sF(1.2f), sF(1.2f)});
    fadeIn(s, 30).op(0, 63);
    e.script(endOnInt1(s, 50).build());
    return b.build();
}
