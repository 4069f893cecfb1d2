#include "asciianm.h"

#include <cstring>
#include <string>

#include "anmbuild.h"
#include "platform/fonts.h"
#include "sprtscript.h"

namespace {

// How one image is drawn.
enum Kind { kBlank, kChar, kIcon, kPlate, kBackMark, kEndMark, kSpaceMark };
// Which face draws a character: the full font, the small font, the 10 and the 16 pixel digits.
enum Face { kFaceFull, kFaceSmall, kFaceDigits10, kFaceDigits16, kFaceCount };

struct ImageSpec {
    int w, h;
    Kind kind;
    char c;
    Face face;
    int alpha;  // 0-255, scales the glyph's coverage
};

std::vector<ImageSpec> imageSpecs() {
    std::vector<ImageSpec> v;
    auto ch = [&](int w, int h, char c, Face f, int alpha = 255) { v.push_back({w, h, kChar, c, f, alpha}); };
    auto blank = [&](int w, int h) { v.push_back({w, h, kBlank, 0, kFaceFull, 0}); };
    // 0-97: the full font from the space; 0x7F, 0x80 and 0x81 are the name entry's key marks.
    for (int c = 32; c < 127; c++) ch(9, 14, static_cast<char>(c), kFaceFull);
    v.push_back({9, 14, kBackMark, 0, kFaceFull, 255});
    v.push_back({9, 14, kEndMark, 0, kFaceFull, 255});
    v.push_back({9, 14, kSpaceMark, 0, kFaceFull, 255});
    // 98-193: the small font from the space (0x7F has no picture); 194 and 195 unused.
    for (int c = 32; c < 128; c++) ch(7, 9, static_cast<char>(c), kFaceSmall);
    blank(7, 9);
    blank(7, 9);
    // 196-226: score pop-up digits in three fading stages, and the minus sign.
    for (int d = 0; d < 10; d++) ch(8, 10, static_cast<char>('0' + d), kFaceDigits10);
    ch(8, 10, '-', kFaceDigits10);
    for (int d = 0; d < 10; d++) ch(8, 10, static_cast<char>('0' + d), kFaceDigits10, 160);
    for (int d = 0; d < 10; d++) ch(8, 10, static_cast<char>('0' + d), kFaceDigits10, 80);
    // 227-242: fonts 2 and 3.
    for (int d = 0; d < 10; d++) ch(7, 10, static_cast<char>('0' + d), kFaceDigits10);
    for (char c : {'/', ':', '-', '*', '%'}) ch(7, 10, c, kFaceDigits10);
    ch(4, 10, '.', kFaceDigits10);
    // 243-257: fonts 4 and 5.
    for (int d = 0; d < 10; d++) ch(12, 16, static_cast<char>('0' + d), kFaceDigits16);
    for (char c : {'/', '.', 's', '*'}) ch(12, 16, c, kFaceDigits16);
    ch(4, 16, ',', kFaceDigits16);
    // 258-274: fonts 6 and 7.
    for (int d = 0; d < 10; d++) ch(9, 10, static_cast<char>('0' + d), kFaceDigits10);
    ch(4, 10, '.', kFaceDigits10);
    for (char c : {'%', '*', '+', '/', '(', ')'}) ch(9, 10, c, kFaceDigits10);
    // 275-290: fonts 8 and 9.
    for (int d = 0; d < 10; d++) ch(8, 10, static_cast<char>('0' + d), kFaceDigits10);
    ch(14, 10, 'E', kFaceDigits10);
    ch(14, 10, 'A', kFaceDigits10);
    ch(6, 10, '/', kFaceDigits10);
    ch(8, 10, '-', kFaceDigits10);
    ch(6, 10, ':', kFaceDigits10);
    ch(6, 10, '.', kFaceDigits10);
    // 291 the loading icon, 292-294 unused, 295 the '$' of fonts 2 and 3, 296 unused, 297 the
    // picture of a negative image request (transparent), 298 the name plate.
    v.push_back({32, 32, kIcon, 0, kFaceFull, 255});
    for (int k = 0; k < 3; k++) blank(8, 8);
    ch(7, 10, '$', kFaceDigits10);
    blank(8, 8);
    blank(8, 8);
    v.push_back({kAsciiAnmPlateWidth, kAsciiAnmPlateHeight, kPlate, 0, kFaceFull, 255});
    return v;
}

// The faces: cell height, weight and the row the cell is drawn from (digit faces are drawn a
// little larger and higher, since digits have no descenders).
struct FaceSpec {
    int cellHeight, weight, top;
};
constexpr FaceSpec kFaces[kFaceCount] = {{14, 400, 0}, {9, 400, 0}, {12, 600, -1}, {19, 600, -2}};

struct Fonts {
    mvp::Font* m_face[kFaceCount] = {};
    bool m_ok = false;
    explicit Fonts(const char* path) {
        if (!path || mvp::addPrivateFont(path) != 0) return;
        m_ok = true;
        for (int f = 0; f < kFaceCount; f++) {
            m_face[f] =
                mvp::createFont("MVSpatial", kFaces[f].cellHeight, kFaces[f].weight, mvp::kCharsetAnsi);
            if (!m_face[f]) m_ok = false;
        }
    }
    ~Fonts() {
        for (mvp::Font* f : m_face)
            if (f) mvp::releaseFont(f);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
};

const mvp::PixelLayout kLayout{32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};

// Coverage of one character in a w x h cell, centred on its advance; empty without a font.
std::vector<uint8_t> rasterise(const Fonts& fonts, const ImageSpec& s) {
    std::vector<uint8_t> cov(static_cast<size_t>(s.w) * s.h, 0);
    const mvp::Font* font = fonts.m_face[s.face];
    mvp::TextBitmap* bmp = mvp::createTextBitmap(s.w, s.h, kLayout);
    if (!bmp) return cov;
    int advance = mvp::drawText(bmp, font, 0, kFaces[s.face].top, &s.c, 1, 0x00FFFFFFu);
    std::memset(bmp->pixels, 0, static_cast<size_t>(bmp->pitch) * bmp->rows);
    mvp::drawText(bmp, font, (s.w - advance) / 2, kFaces[s.face].top, &s.c, 1, 0x00FFFFFFu);
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
            uint32_t p;
            std::memcpy(&p, bmp->pixels + static_cast<size_t>(y) * bmp->pitch + 4 * x, 4);
            cov[static_cast<size_t>(y) * s.w + x] = static_cast<uint8_t>((p >> 16) & 0xFF);
        }
    mvp::releaseTextBitmap(bmp);
    return cov;
}

// Without a font: a block whose height follows the byte, so that neighbours still differ.
std::vector<uint8_t> block(const ImageSpec& s) {
    std::vector<uint8_t> cov(static_cast<size_t>(s.w) * s.h, 0);
    const int top = 1 + static_cast<uint8_t>(s.c) % (s.h > 3 ? s.h - 3 : 1);
    for (int y = top; y < s.h - 1; y++)
        for (int x = 1; x < s.w - 1; x++) cov[static_cast<size_t>(y) * s.w + x] = 255;
    return cov;
}

// The three key marks, the loading icon (a ring of eight dots, brightest at the top) and the plate.
std::vector<uint32_t> drawn(const ImageSpec& s) {
    std::vector<uint32_t> px(static_cast<size_t>(s.w) * s.h, 0);
    auto set = [&](int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < s.w && y < s.h) px[static_cast<size_t>(y) * s.w + x] = c;
    };
    const uint32_t white = 0xFFFFFFFFu;
    switch (s.kind) {
        case kBackMark:  // a left arrow
            for (int x = 1; x < 8; x++) set(x, 7, white);
            for (int k = 1; k < 4; k++) {
                set(1 + k, 7 - k, white);
                set(1 + k, 7 + k, white);
            }
            break;
        case kEndMark:  // a bent return arrow
            for (int y = 3; y < 8; y++) set(7, y, white);
            for (int x = 1; x < 8; x++) set(x, 8, white);
            set(2, 7, white);
            set(2, 9, white);
            break;
        case kSpaceMark:  // an open box
            for (int x = 1; x < 8; x++) set(x, 10, white);
            for (int y = 7; y < 10; y++) {
                set(1, y, white);
                set(7, y, white);
            }
            break;
        case kIcon:
            for (int k = 0; k < 8; k++) {
                static const int dx[8] = {0, 7, 10, 7, 0, -7, -10, -7}, dy[8] = {-10, -7, 0, 7, 10, 7, 0, -7};
                const uint32_t a = 255 - 26 * k;
                for (int y = -2; y <= 2; y++)
                    for (int x = -2; x <= 2; x++)
                        if (x * x + y * y <= 5) set(16 + dx[k] + x, 16 + dy[k] + y, (a << 24) | 0x00FFE080u);
            }
            break;
        case kPlate:
            for (int y = 0; y < s.h; y++)
                for (int x = 0; x < s.w; x++) set(x, y, (y == 1 || y == s.h - 2) ? 0xFFF0F0FFu : 0xA0202040u);
            break;
        default: break;
    }
    return px;
}

}  // namespace

AsciiSheetInf makeAsciiSheet(const char* fontPath) {
    AsciiSheetInf sheet;
    sheet.m_argb.assign(static_cast<size_t>(kAsciiAnmTexWidth) * kAsciiAnmTexHeight, 0);
    Fonts fonts(fontPath);
    sheet.m_fromFont = fonts.m_ok;
    // Shelves from the top left, one transparent texel around each image.
    int x = 0, y = 0, shelf = 0;
    for (const ImageSpec& s : imageSpecs()) {
        if (x + s.w + 2 > kAsciiAnmTexWidth) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        AsciiSheetInf::Rect r{x + 1, y + 1, s.w, s.h};
        x += s.w + 2;
        if (s.h + 2 > shelf) shelf = s.h + 2;
        sheet.m_images.push_back(r);
        if (r.y + r.h >= kAsciiAnmTexHeight) continue;  // cannot happen with the list above
        std::vector<uint32_t> px;
        if (s.kind == kChar && s.c != ' ') {
            std::vector<uint8_t> cov = fonts.m_ok ? rasterise(fonts, s) : block(s);
            px.resize(cov.size());
            for (size_t i = 0; i < cov.size(); i++)
                px[i] = (static_cast<uint32_t>(cov[i] * s.alpha / 255) << 24) | 0x00FFFFFFu;
            for (uint32_t& p : px)
                if ((p >> 24) == 0) p = 0;
        } else {
            px = drawn(s);
        }
        for (int j = 0; j < s.h; j++)
            for (int i = 0; i < s.w; i++)
                sheet.m_argb[static_cast<size_t>(r.y + j) * kAsciiAnmTexWidth + r.x + i] =
                    px[static_cast<size_t>(j) * s.w + i];
    }
    return sheet;
}

std::vector<uint8_t> makeAsciiAnm(const char* fontPath) {
    AsciiSheetInf sheet = makeAsciiSheet(fontPath);
    std::vector<uint8_t> px(sheet.m_argb.size() * 4);
    for (size_t i = 0; i < sheet.m_argb.size(); i++) {
        const uint32_t c = sheet.m_argb[i];
        px[4 * i + 0] = c & 0xFF;
        px[4 * i + 1] = (c >> 8) & 0xFF;
        px[4 * i + 2] = (c >> 16) & 0xFF;
        px[4 * i + 3] = c >> 24;
    }
    AnmBuilder b;
    AnmEntry& e = b.entry(kAsciiAnmTexWidth, kAsciiAnmTexHeight, 1, "ascii");
    e.embedded(1, kAsciiAnmTexWidth, kAsciiAnmTexHeight, px);
    for (const AsciiSheetInf::Rect& r : sheet.m_images)
        e.sprite(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
                 static_cast<float>(r.h));
    for (int k = 0; k < kAsciiAnmScripts; k++) {
        if (k == 1) {
            // The spell-card name plate.
            e.script(cardNameScript(kAsciiAnmPlate, kAsciiAnmPlateX, kAsciiAnmPlateY));
        } else if (k == 18) {
            // The loading icon: fades in and pulses until 1 fades it out and ends it.
            e.script(SprtScript()
                         .op(0, 3, {sI(kAsciiAnmLoadingIcon)})
                         .op(0, 51, {sI(0)})
                         .op(0, 58, {sI(15), sI(0), sI(255)})
                         .label("pulse")
                         .op(15, 58, {sI(30), sI(0), sI(96)})
                         .op(45, 58, {sI(30), sI(0), sI(255)})
                         .op(75, 4, {sAt("pulse"), sI(15)})
                         .op(0, 64, {sI(1)})
                         .op(0, 58, {sI(15), sI(0), sI(0)})
                         .op(15, 1)
                         .build());
        } else {
            e.script(SprtScript().build());
        }
    }
    return b.build();
}
