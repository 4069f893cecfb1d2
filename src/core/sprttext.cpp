/*
 * Draws formatted sprite texts on one shared off-screen bitmap and hands a scaled-down copy to the
 * installed upload function. A sprite call formats into a stack buffer, settles the x position,
 * takes rectangle and texture from the sprite's image record and chooses the outlined or the plain
 * drawing. Both drawings follow one sequence: give the surface alpha 0, invert the alpha,
 * rasterise, invert again, smooth the edges, then resample and upload. Surface, fonts and the two
 * function pointers are global, and a drawing overwrites the surface, so one text has to be
 * finished before the next starts. initFonts must have run first, because without a surface the
 * drawings return at once.
 */
#include "core/sprttext.h"

#include "core/sprtlib.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

TextSurfaceInf g_textSurface;

namespace {

// Searched in this order; the text functions handle A8R8G8B8 and A4R4G4B4.
const TextFormatInf kFormats[] = {
    {kTextFmtX8R8G8B8, 32, 0, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {kTextFmtA8R8G8B8, 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF, 1},
    {kTextFmtX1R5G5B5, 16, 0, 0x7C00, 0x03E0, 0x001F, 0},
    {kTextFmtR5G6B5, 16, 0, 0xF800, 0x07E0, 0x001F, 1},
    {kTextFmtA1R5G5B5, 16, 0x8000, 0x7C00, 0x03E0, 0x001F, 1},
    {kTextFmtA4R4G4B4, 16, 0xF000, 0x0F00, 0x00F0, 0x000F, 1},
    {kTextFmtNone, 0, 0, 0, 0, 0, 0},
};

// Indexed by font type. initFonts releases an entry before replacing it, and releaseFonts nulls
// the entries it has released, so no old handle stays behind.
mvp::Font* g_fonts[kTextFontCount];
TextUploadFunc g_upload = nullptr;
TextDrawFunc g_draw = mvp::drawText;

// Texts never show beyond the 64 rows: size 29 touches all of them.
constexpr int kMaxTextSize = 29;
// Surface coordinates are kept within this range before they reach the rasteriser; anything
// further out is off the surface anyway.
constexpr int64_t kCoordLimit = 1 << 20;
// The largest texture side the device creates.
constexpr int kMaxTextureSide = 4096;

// Takes 64 bits because callers double an int first: an x of 2000000000 becomes 4000000000, which
// an int cannot hold, and comes out as 1048576.
int clampCoord(int64_t v) {
    return (int)(v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : v);
}

int rowsOf(int rows) { return rows < 0 ? 0 : rows > kTextSurfaceHeight ? kTextSurfaceHeight : rows; }

// The pixel code below tests for A8R8G8B8 and treats everything else as 16-bit A4R4G4B4, so a
// drawing has to pass this gate before it touches the surface.
bool drawableFormat() {
    return g_textSurface.hasTextSurface() &&
           (g_textSurface.m_format == kTextFmtA8R8G8B8 || g_textSurface.m_format == kTextFmtA4R4G4B4);
}

// Keeps 2 × size + 6, the number of rows a drawing processes, within the surface: 17 gives 40 rows
// and 29 gives all 64.
int effectiveSize(int size) { return size <= 16 ? 17 : size > kMaxTextSize ? kMaxTextSize : size; }

// Loads the surface's picture, scaled down, into the rectangle of the texture.
void loadIntoTexture(void* texture, const TextRectInf& rect, int size) {
    // The differences are 64-bit because drawTextIntoImage can pass edges of INT32_MIN or
    // INT32_MAX, whose difference overflows an int.
    int64_t dw = (int64_t)rect.right - rect.left, dh = (int64_t)rect.bottom - rect.top;
    if (!g_upload || dw <= 0 || dh <= 0 || rect.left < 0 || rect.top < 0 || dw > kMaxTextureSide ||
        dh > kMaxTextureSide)
        return;
    // Slightly more than twice the target width is read, so 256 texels take 534 columns. From 501
    // texels on, the full 1024 columns are read and a wider rectangle gets them less reduced.
    int sw = (int)std::min<int64_t>(2 * dw + 22, kTextSurfaceWidth);
    // Stays inside the 2 × size + 6 rows that were inverted and smoothed: size 17 reads 36 of 40
    // rows. These rows are scaled to the rectangle's whole height.
    int sh = std::min(2 * size + 2, (int)kTextSurfaceHeight);
    std::vector<uint32_t> src((size_t)sw * sh);
    const bool argb = g_textSurface.m_format == kTextFmtA8R8G8B8;
    for (int y = 0; y < sh; ++y) {
        const uint8_t* row = g_textSurface.m_pixels + (size_t)y * g_textSurface.m_pitch;
        for (int x = 0; x < sw; ++x) {
            uint32_t v;
            if (argb) {
                v = loadNative32(row + 4 * x);
            } else {
                // Multiplying a 4-bit channel by 17 maps 0 to 15 exactly onto 0 to 255: 8 becomes
                // 136 and 15 becomes 255.
                uint32_t p = loadNative16(row + 2 * x);
                v = ((p >> 12) & 15) * 17u << 24 | ((p >> 8) & 15) * 17u << 16 | ((p >> 4) & 15) * 17u << 8 |
                    (p & 15) * 17u;
            }
            src[(size_t)y * sw + x] = v;
        }
    }
    std::vector<uint32_t> dst((size_t)dw * dh);
    resampleTextPixels(src.data(), sw, sh, sw, dst.data(), (int)dw, (int)dh);
    g_upload(texture, rect, dst.data());
}

// The surface colour of a 0x00BBGGRR colour with alpha 0, in the surface's format.
uint32_t surfaceColour(uint32_t colour) {
    // Red and blue change places: 0x00336699 becomes 0x00996633, or 0x0963 in A4R4G4B4.
    uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    if (g_textSurface.m_format == kTextFmtA4R4G4B4) return (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
    return r << 16 | g << 8 | b;
}

// One stroke of the text, in surface pixels, which are twice as fine as the shown size. dx is
// added to the start position, while dy is the y coordinate itself.
struct Pass {
    int dx, dy;
    bool shadow;
};

// Draws the text at the offsets, whole or cut into two-byte cells `spacing` apart.
void drawPasses(const mvp::Font* font, const char* text, int64_t x0, int64_t cellX0, int spacing,
                const Pass* passes, int count, uint32_t mainColour, uint32_t shadowColour) {
    int len = (int)strlen(text);
    mvp::TextBitmap* bmp = g_textSurface.m_bitmap;
    // Without a positive spacing the text goes out in one call per pass and the font's own advance
    // places the characters.
    if (spacing <= 0) {
        for (int p = 0; p < count; ++p)
            g_draw(bmp, font, clampCoord(x0 + passes[p].dx), passes[p].dy, text, len,
                   passes[p].shadow ? shadowColour : mainColour);
        return;
    }
    for (int i = 0; 2 * i < len; ++i) {
        // The spacing is in shown texels and is doubled for the surface: 8 puts the cells 16
        // pixels apart. It is above 0 here, so X only grows and the loop may stop at the first
        // cell past the right side.
        int64_t X = cellX0 + 2 * (int64_t)spacing * i;
        if (X > kTextSurfaceWidth + 8) break;  // every later cell lies further right
        // An odd length leaves the last byte alone, drawn with the terminating zero byte.
        const char* cell = text + 2 * i;
        for (int p = 0; p < count; ++p)
            g_draw(bmp, font, clampCoord(X + passes[p].dx), passes[p].dy, cell, 2,
                   passes[p].shadow ? shadowColour : mainColour);
    }
}

}  // namespace

TextSurfaceInf::TextSurfaceInf()
    : m_format(kTextFmtNone), m_width(0), m_height(0), m_size(0), m_pitch(0), m_bitmap(nullptr),
      m_pixels(nullptr) {}

TextSurfaceInf::~TextSurfaceInf() {
    // The release functions work on the global surface and fonts, so the end of another instance
    // must not trigger them.
    if (this == &g_textSurface) releaseFonts();
}

const TextFormatInf* findTextFormat(int32_t format) {
    if (format == kTextFmtNone) return nullptr;
    for (const TextFormatInf& f : kFormats) {
        if (f.format == kTextFmtNone) break;
        if (f.format == format) return &f;
    }
    return nullptr;
}

bool createTextSurface(int32_t format) {
    // The old surface goes first, even if the format then proves unknown or the bitmap cannot be
    // made. After a false return there is therefore no surface at all.
    releaseTextSurface();
    const TextFormatInf* f = findTextFormat(format);
    if (!f) return false;
    mvp::PixelLayout layout{f->bitsPerPixel, f->alphaMask, f->redMask, f->greenMask, f->blueMask};
    // One row more than the record counts, as the surface has always had.
    mvp::TextBitmap* bmp = mvp::createTextBitmap(kTextSurfaceWidth, kTextSurfaceHeight + 1, layout);
    if (!bmp) return false;
    TextSurfaceInf& s = g_textSurface;
    s.m_format = format;
    s.m_width = kTextSurfaceWidth;
    s.m_height = kTextSurfaceHeight;
    s.m_pitch = bmp->pitch;
    // Covers 64 rows, so clearTextSurface does not touch the bitmap's additional row.
    s.m_size = bmp->pitch * kTextSurfaceHeight;
    s.m_bitmap = bmp;
    s.m_pixels = bmp->pixels;
    return true;
}

bool releaseTextSurface() {
    TextSurfaceInf& s = g_textSurface;
    if (!s.m_bitmap) return false;
    mvp::releaseTextBitmap(s.m_bitmap);
    // Back to the constructor's values: hasTextSurface turns false and a second release returns
    // early instead of freeing the bitmap twice.
    s.m_format = kTextFmtNone;
    s.m_width = s.m_height = s.m_size = s.m_pitch = 0;
    s.m_bitmap = nullptr;
    s.m_pixels = nullptr;
    return true;
}

void clearTextSurface() {
    if (g_textSurface.hasTextSurface()) memset(g_textSurface.m_pixels, 0, (size_t)g_textSurface.m_size);
}

void initFonts() {
    // The 16-bit format is preferred. The 32-bit one is tried only when the first surface could
    // not be made.
    if (!createTextSurface(kTextFmtA4R4G4B4)) createTextSurface(kTextFmtA8R8G8B8);
    mvp::addPrivateFont("MVSpatial.ttf");
    // Type 1 has the settings of type 0: the message display asks for it by a style bit.
    struct {
        int height, weight, charset;
    } kFonts[kTextFontCount] = {
        {28, 400, mvp::kCharsetAnsi},
        {28, 400, mvp::kCharsetAnsi},
        {32, 600, mvp::kCharsetShiftJis},
        {15, 700, mvp::kCharsetShiftJis},
    };
    for (int i = 0; i < kTextFontCount; ++i) {
        // Lets initFonts run again without leaking the fonts of the previous run.
        mvp::releaseFont(g_fonts[i]);
        g_fonts[i] = mvp::createFont("MVSpatial", kFonts[i].height, kFonts[i].weight, kFonts[i].charset);
    }
}

void releaseFonts() {
    releaseTextSurface();
    for (mvp::Font*& f : g_fonts) {
        mvp::releaseFont(f);
        f = nullptr;
    }
}

const mvp::Font* textFont(int fontType) { return g_fonts[fontType >= 0 && fontType <= 2 ? fontType : 3]; }

// Called in pairs around the rasteriser. The first call turns the prepared alpha 0 into full
// alpha; after the second, untouched pixels are back at 0, and a pixel the drawing left with alpha
// 0 has become opaque. Glyphs get their alpha this way from colours that carry none. Both calls
// need the same `rows`, or some rows would stay inverted.
bool invertTextAlpha(int rows) {
    TextSurfaceInf& s = g_textSurface;
    if (!s.hasTextSurface()) return false;
    size_t n = (size_t)rowsOf(rows) * s.m_pitch;
    uint8_t* p = s.m_pixels;
    switch (s.m_format) {
        case kTextFmtA8R8G8B8:
            // The offsets here and in the next case reach the alpha bits of little-endian pixels:
            // byte 3 of four, or the upper half of byte 1 of two.
            for (size_t i = 3; i < n; i += 4) p[i] = (uint8_t)~p[i];
            return true;
        case kTextFmtA4R4G4B4:
            for (size_t i = 1; i < n; i += 2) p[i] ^= 0xF0;
            return true;
        case kTextFmtA1R5G5B5:
            for (size_t i = 0; i + 1 < n; i += 2) {
                // Unlike the other formats, a pixel that ends up transparent also loses its
                // colour: 0xFFFF becomes 0x0000, while 0x7FFF becomes 0xFFFF. Two calls therefore
                // do not restore every pixel.
                uint16_t v = loadNative16(p + i) ^ 0x8000;
                storeNative16(p + i, (v & 0x8000) ? v : 0);
            }
            return true;
        default: return false;
    }
}

// The later resampling averages colour without regard to alpha, so the black of a cleared pixel
// beside a glyph would darken its edge. This pass gives such pixels the glyph's colour and leaves
// them transparent.
void smoothTextEdges(int rows) {
    TextSurfaceInf& s = g_textSurface;
    if (!s.hasTextSurface()) return;
    const bool argb = s.m_format == kTextFmtA8R8G8B8;
    if (!argb && s.m_format != kTextFmtA4R4G4B4) return;
    const int bpp = argb ? 4 : 2;
    const int w = kTextSurfaceWidth, h = kTextSurfaceHeight;
    auto pixel = [&](int x, int y) -> uint32_t {
        const uint8_t* q = s.m_pixels + (size_t)y * s.m_pitch + (size_t)x * bpp;
        return argb ? loadNative32(q) : loadNative16(q);
    };
    auto opaque = [&](uint32_t v) { return argb ? (v >> 24) != 0 : (v >> 12) != 0; };
    const int shift = argb ? 8 : 4;
    const uint32_t chanMask = argb ? 0xFF : 0xF;
    const int last = rowsOf(rows);
    for (int y = 0; y < last; ++y) {
        for (int x = 0; x < w; ++x) {
            if (opaque(pixel(x, y))) continue;
            uint32_t sum[3] = {0, 0, 0};
            int k = 0;
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int i = 0; i < 4; ++i) {
                // Neighbours are limited by the surface, not by `last`, so the last smoothed row
                // still takes colour from the row beneath it.
                if (nx[i] < 0 || nx[i] >= w || ny[i] < 0 || ny[i] >= h) continue;
                uint32_t v = pixel(nx[i], ny[i]);
                if (!opaque(v)) continue;
                ++k;
                for (int c = 0; c < 3; ++c) sum[c] += (v >> (shift * c)) & chanMask;
            }
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                // Without an opaque neighbour the pixel becomes 0. The 4-bit format also halves
                // the mean: two neighbours with red 15 and 9 give 12, stored as 6.
                uint32_t m = k ? sum[c] / k : 0;
                if (!argb) m >>= 1;
                out |= m << (shift * c);
            }
            // Working in place is sound because `out` has alpha 0: a rewritten pixel still counts
            // as transparent, so its colour does not spread to the pixels visited after it.
            uint8_t* q = s.m_pixels + (size_t)y * s.m_pitch + (size_t)x * bpp;
            if (argb) storeNative32(q, out);
            else storeNative16(q, (uint16_t)out);
        }
    }
}

// The four shadow passes come before the main one, which then covers them. The order of the steps
// matters: smoothing relies on the alpha that the second inversion produces, and the copy to the
// texture must come last.
void drawTextOutlined(int fontType, const char* text, int x, const TextRectInf& rect, int size,
                      uint32_t mainColour, uint32_t shadowColour, void* texture, int spacing) {
    if (!text || !drawableFormat()) return;
    const mvp::Font* font = textFont(fontType);
    size = effectiveSize(size);
    const int rows = 2 * size + 6;
    clearTextSurface();
    invertTextAlpha(rows);
    static const Pass kWhole[] = {{2, 4, true}, {-2, 4, true}, {2, 0, true}, {-2, 0, true}, {0, 2, false}};
    // The same positions as kWhole, written 2 further right because cells start at x2 - 2. With x
    // 10 the main text lands on 20 either way: 20 + 0 whole, 18 + 2 in cells.
    static const Pass kCell[] = {{4, 4, true}, {0, 4, true}, {4, 0, true}, {0, 0, true}, {2, 2, false}};
    const int64_t x2 = 2 * (int64_t)x;
    drawPasses(font, text, x2, x2 - 2, spacing, spacing > 0 ? kCell : kWhole, 5, mainColour, shadowColour);
    invertTextAlpha(rows);
    smoothTextEdges(rows);
    loadIntoTexture(texture, rect, size);
}

void drawTextPlain(int fontType, const TextRectInf& rect, int x, int size, uint32_t colour, const char* text,
                   void* texture, int spacing) {
    if (!text || !drawableFormat()) return;
    const mvp::Font* font = textFont(fontType);
    size = effectiveSize(size);
    const int rows = 2 * size + 6;
    TextSurfaceInf& s = g_textSurface;
    // The whole surface is filled with the text colour at alpha 0 instead of black, so drawing
    // that blends with its background meets the same colour. The fill also replaces the clearing,
    // as it overwrites whatever the previous text left in the 64 rows.
    const uint32_t fill = surfaceColour(colour);
    const bool argb = s.m_format == kTextFmtA8R8G8B8;
    for (int y = 0; y < kTextSurfaceHeight; ++y) {
        uint8_t* row = s.m_pixels + (size_t)y * s.m_pitch;
        for (int i = 0; i < kTextSurfaceWidth; ++i)
            if (argb) storeNative32(row + 4 * i, fill);
            else storeNative16(row + 2 * i, (uint16_t)fill);
    }
    invertTextAlpha(rows);
    static const Pass kOnce[] = {{0, 2, false}};
    const int64_t x2 = 2 * (int64_t)x;
    drawPasses(font, text, x2, x2, spacing, kOnce, 1, colour, colour);
    invertTextAlpha(rows);
    smoothTextEdges(rows);
    loadIntoTexture(texture, rect, size);
}

void drawTextIntoImage(int size, int fontType, void* texture, const float imageRect[4], int x,
                       uint32_t mainColour, uint32_t shadowColour, const char* text, bool plain,
                       int spacing) {
    // Sizes 9 to 16 pass this test and are raised to 17 later, by effectiveSize.
    if (size <= 0) size = 17;
    if (size <= 8 || !imageRect) return;
    // Truncation towards zero; rectangles beyond the int range are refused by the load.
    auto trunc = [](float f) -> int32_t {
        // Converting a float outside the int range is undefined in C++, so such values are pinned.
        // NaN fails both comparisons and becomes INT32_MIN.
        if (!(f > -2147483520.0f && f < 2147483520.0f)) return f > 0 ? INT32_MAX : INT32_MIN;
        return (int32_t)f;
    };
    TextRectInf rect{trunc(imageRect[0]), trunc(imageRect[1]), trunc(imageRect[2]), trunc(imageRect[3])};
    if (plain) drawTextPlain(fontType, rect, x, size, mainColour, text, texture, spacing);
    else drawTextOutlined(fontType, text, x, rect, size, mainColour, shadowColour, texture, spacing);
}

// The text's right end meets the image's right edge. (A further 104 texels to the right would put
// the last dozen characters of every text beyond the image, and a short one wholly.)
int textRightX(float imageWidth, int len, int size) {
    if (size == 0) size = 17;
    double x = (double)imageWidth - std::floor((double)len * (size - 1) / 2.0);
    if (!(x > -1e9 && x < 1e9)) return x > 0 ? (int)1e9 : (int)-1e9;
    return (int)x;
}

// Half the width less half the text: width 256, 10 bytes and size 17 give 128 - 40 = 88. The cast
// applies before the division, so a width of 255.9 counts as 255 and its half as 127.
int textCentreX(float imageWidth, int len, int size) {
    if (size == 0) size = 17;
    double w = imageWidth;
    if (!(w > -1e9 && w < 1e9)) w = w > 0 ? 1e9 : -1e9;
    return (int)w / 2 - (int)std::floor((double)len * (size - 1) / 4.0);
}

int formatSpriteText(char* buf, int cap, const char* fmt, va_list args) {
    if (!buf || cap <= 0) return 0;
    // Set before the format is checked, so callers may draw the buffer even when nothing was
    // formatted.
    buf[0] = 0;
    if (!fmt) return 0;
    int n = vsnprintf(buf, (size_t)cap, fmt, args);
    if (n < 0) {
        buf[0] = 0;
        return 0;
    }
    // vsnprintf returns the length the full text would have had. A cut text must report what is
    // really in the buffer, since the aligned forms compute their position from it.
    return n < cap ? n : cap - 1;
}

namespace {

// Buffers of the sprite calls: 131 characters and the terminator; 127 for the centred form.
constexpr int kSpriteTextBuffer = 132;
constexpr int kCentreTextBuffer = 128;

// A sprite without an image draws nothing but is still made visible. The size goes through as
// given, and drawTextIntoImage resolves 0.
void textIntoSprite(SprtInf* s, int fontType, int spacing, uint32_t mainColour, uint32_t shadowColour, int x,
                    const char* text, int size) {
    if (const SprtDataInf* rec = s->m_image) {
        const float rect[4] = {rec->m_left, rec->m_top, rec->m_right, rec->m_bottom};
        drawTextIntoImage(size, fontType, rec->m_tex, rect, x, mainColour, shadowColour, text,
                          (s->m_flags2 & kSprt2PlainText) != 0, spacing);
    }
    s->m_flags |= kSprtVisible;
}

// Right-aligned or centred on the image's width in declared texels; the size byte's 0 is 17.
void alignedTextOut(SprtInf* s, uint32_t mainColour, uint32_t shadowColour, int fontType, int spacing,
                    bool centre, const char* fmt, va_list args) {
    // Guards both variadic wrappers, which pass the sprite on unchecked and still reach their
    // va_end after this return.
    if (!s) return;
    char buf[kSpriteTextBuffer];
    const int len = formatSpriteText(buf, centre ? kCentreTextBuffer : kSpriteTextBuffer, fmt, args);
    // Resolved here already because the position depends on the size, not just the drawing.
    const int size = s->m_textSize[0] ? s->m_textSize[0] : 17;
    const float w = s->m_image ? s->m_image->m_width : 0.0f;
    const int x = centre ? textCentreX(w, len, size) : textRightX(w, len, size);
    textIntoSprite(s, fontType, spacing, mainColour, shadowColour, x, buf, size);
}

}  // namespace

void sprtTextOut(SprtInf* s, int fontType, int spacing, uint32_t mainColour, uint32_t shadowColour, int x,
                 const char* fmt, ...) {
    if (!s) return;
    char buf[kSpriteTextBuffer];
    va_list args;
    va_start(args, fmt);
    formatSpriteText(buf, sizeof buf, fmt, args);
    va_end(args);
    textIntoSprite(s, fontType, spacing, mainColour, shadowColour, x, buf, s->m_textSize[0]);
}

void sprtTextOutRight(SprtInf* s, uint32_t mainColour, uint32_t shadowColour, int fontType, int spacing,
                      const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    alignedTextOut(s, mainColour, shadowColour, fontType, spacing, false, fmt, args);
    va_end(args);
}

void sprtTextOutCentre(SprtInf* s, uint32_t mainColour, uint32_t shadowColour, int fontType, int spacing,
                       const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    alignedTextOut(s, mainColour, shadowColour, fontType, spacing, true, fmt, args);
    va_end(args);
}

// Each destination pixel is the mean of the source area it covers, with the weight of a source
// pixel being its column share times its row share. The shares are computed once per axis, then
// combined for each pixel. Null pointers or empty sizes leave `dst` untouched.
void resampleTextPixels(const uint32_t* src, int sw, int sh, int srcStride, uint32_t* dst, int dw, int dh) {
    if (!src || !dst || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // Per axis: the source span [i × s / d, (i + 1) × s / d) of each destination pixel.
    // The weights of all taps of an axis live in one array, so a call allocates a few times, not
    // once per destination row and column.
    struct Tap {
        int first, count;
        const double* w;
    };
    struct Axis {
        std::vector<Tap> taps;
        std::vector<double> weights;
    };
    auto axis = [](int s, int d) {
        Axis ax;
        ax.taps.resize((size_t)d);
        const double scale = (double)s / d;
        std::vector<size_t> start((size_t)d);
        for (int i = 0; i < d; ++i) {
            // For 5 source and 2 destination pixels the scale is 2.5. Pixel 0 spans 0 to 2.5 and
            // takes sources 0, 1 and 2 with weights 1, 1 and 0.5; pixel 1 takes 2, 3 and 4 with
            // 0.5, 1 and 1. The limit s - 1 keeps a rounded-up end from reading past the source.
            double a = i * scale, b = (i + 1) * scale;
            int first = (int)std::floor(a);
            int last = std::min(s - 1, (int)std::ceil(b) - 1);
            ax.taps[i].first = first;
            start[i] = ax.weights.size();
            for (int j = first; j <= last; ++j) {
                double w = std::min(b, (double)j + 1) - std::max(a, (double)j);
                ax.weights.push_back(w > 0 ? w : 0);
            }
            ax.taps[i].count = (int)(ax.weights.size() - start[i]);
        }
        // The pointers are set only now because the growing vector may have moved its storage.
        // They survive the return, as moving a vector keeps its buffer, but a copied Axis would
        // still point into the original's weights.
        for (int i = 0; i < d; ++i) ax.taps[i].w = ax.weights.data() + start[i];
        return ax;
    };
    const Axis ax = axis(sw, dw), ay = axis(sh, dh);
    const std::vector<Tap>&tx = ax.taps, &ty = ay.taps;
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            double acc[4] = {0, 0, 0, 0}, total = 0;
            for (int j = 0; j < ty[y].count; ++j) {
                const uint32_t* row = src + (size_t)(ty[y].first + j) * srcStride;
                for (int i = 0; i < tx[x].count; ++i) {
                    double w = ty[y].w[j] * tx[x].w[i];
                    uint32_t v = row[tx[x].first + i];
                    for (int c = 0; c < 4; ++c) acc[c] += w * ((v >> (8 * c)) & 0xFF);
                    total += w;
                }
            }
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c) {
                // Dividing by the summed weights makes a mean of them, and 0.5 rounds it: values
                // 255, 255 and 0 with weights 1, 1 and 0.5 give 510 / 2.5 = 204.
                int v = total > 0 ? (int)(acc[c] / total + 0.5) : 0;
                out |= (uint32_t)(v > 255 ? 255 : v) << (8 * c);
            }
            dst[(size_t)y * dw + x] = out;
        }
    }
}

void setTextUpload(TextUploadFunc upload) { g_upload = upload; }

int uploadTextToTexture(mvp::GfxDevice* device, mvp::TextureId texture, const TextRectInf& rect,
                        const uint32_t* argb) {
    mvp::TextureDesc desc;
    if (!device || !argb || !device->textureDesc(texture, &desc)) return -1;
    const int64_t w = (int64_t)rect.right - rect.left;
    // An empty rectangle counts as success and returns before the texture is locked.
    if (w <= 0 || rect.bottom <= rect.top) return 0;
    int pitch = 0;
    uint8_t* px = device->lockTexture(texture, &pitch);
    if (!px) return -1;
    const int bpp = mvp::texFormatBytes(desc.m_format);
    // Only the loop bounds are clipped; the index into `argb` still uses the full width and the
    // original corner. With left at -2 the first texel written takes column 2 of the picture. If
    // nothing remains, the loops do not run and the unlock below still ends the lock, with a size
    // of 0.
    const int64_t x0 = std::max<int64_t>(rect.left, 0), x1 = std::min<int64_t>(rect.right, desc.m_width);
    const int64_t y0 = std::max<int64_t>(rect.top, 0), y1 = std::min<int64_t>(rect.bottom, desc.m_height);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
            mvp::writeTexel(desc.m_format, argb[(y - rect.top) * w + (x - rect.left)],
                            px + y * pitch + x * bpp);
    // Only the rows and columns written go to the device.
    device->unlockTextureRect(texture, static_cast<int>(x0), static_cast<int>(y0),
                              static_cast<int>(std::max<int64_t>(x1 - x0, 0)),
                              static_cast<int>(std::max<int64_t>(y1 - y0, 0)));
    return 0;
}
void setTextDraw(TextDrawFunc draw) { g_draw = draw ? draw : mvp::drawText; }
