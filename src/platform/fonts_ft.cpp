// The text rasteriser on FreeType. Each font owns its own FreeType library object, so fonts may be
// released in any order, also by static destructors at exit.
#include "platform/fonts.h"

#include "platform/system.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <iconv.h>
#include <strings.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace mvp {

namespace {

// The face used when no private font was added (Debian's fonts-dejavu-core, a build dependency).
constexpr const char* kSystemFace = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Coverage below this (of 255) leaves a pixel untouched, as the Windows rasteriser's quantised
// anti-aliasing does for the faintest edge pixels.
constexpr int kCoverageThreshold = 8;

// Holds only names and a path, with no open face; createFont opens the file again by `path` in the
// new font's own library.
struct PrivateFont {
    std::string path;
    std::string family;
    std::string stem;
};

// Built on the first call, so fonts can be added or looked up during static initialisation too.
std::vector<PrivateFont>& privateFonts() {
    static std::vector<PrivateFont> fonts;
    return fonts;
}

bool fileExists(const std::string& p) { return access(p.c_str(), R_OK) == 0; }

// Windows-1252 bytes 0x80-0x9F; 0 marks the five undefined ones.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// 0xA1-0xDF lie between the two ranges because they are one-byte half-width katakana.
bool isSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Converts one character per iconv call, so an invalid sequence costs one byte and not the rest of
// the text. Gives 0 characters when iconv has no CP932 converter.
int decodeSjis(const uint8_t* s, int len, uint32_t* out, int cap) {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == (iconv_t)-1) return 0;
    int n = 0;
    for (int i = 0; i < len && n < cap;) {
        int take = (isSjisLead(s[i]) && i + 1 < len) ? 2 : 1;
        if (isSjisLead(s[i]) && take == 1) break;  // a lead byte with no trail byte
        char in[2] = {(char)s[i], take == 2 ? (char)s[i + 1] : (char)0};
        unsigned char res[8];
        char* ip = in;
        char* op = (char*)res;
        size_t il = take, ol = sizeof res;
        // Puts the converter back in its initial state, so a failed character can't affect the
        // next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        // Success means all input bytes were used and exactly one 4-byte code point came out.
        if (r == (size_t)-1 || il != 0 || sizeof res - ol != 4) {
            // The second byte is then tried as a character of its own: 0x81 0x20 loses the 0x81
            // and still yields a space.
            ++i;  // invalid: drop the first byte and resynchronise on the next
            continue;
        }
        uint32_t cp = res[0] | (res[1] << 8) | (res[2] << 16) | ((uint32_t)res[3] << 24);
        if (cp >= 0x20) out[n++] = cp;
        i += take;
    }
    iconv_close(cd);
    return n;
}

// Reads one channel as 8 bits (the channel's bits replicated).
int channelGet(uint32_t px, uint32_t mask) {
    // A zero mask must leave here: its shift would be 32 and its maximum 0, a division by zero
    // below.
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    uint32_t max = mask >> shift;
    // Scales the channel's maximum to 255, rounding down: in a 5-bit channel 31 gives 255 and 16
    // gives 131.
    return (int)(((px & mask) >> shift) * 255 / max);
}

// Writes an 8-bit value into a channel: its top bits, as the Windows rasteriser quantises.
uint32_t channelPut(int v, uint32_t mask) {
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    // Needs a contiguous mask of at most 8 bits and v in 0..255. For mask 0x7C00, v = 200 becomes
    // 200 >> 3 = 25, stored as 25 << 10 = 0x6400.
    return ((uint32_t)v >> (8 - bits)) << shift;
}

}  // namespace

// Owns both FreeType handles. The face belongs to `lib`, so it has to be closed before the
// library.
struct Font {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    int cellHeight = 0;
    int ascent = 0;  // baseline below the cell's top, pixels
    int charset = 0;
    bool bold = false;
    std::string family;
};

TextBitmap* createTextBitmap(int width, int rows, const PixelLayout& layout) {
    if (width < 1 || rows < 1 || (layout.bitsPerPixel != 16 && layout.bitsPerPixel != 32)) return nullptr;
    // 5 pixels of 16 bits need 10 bytes and get a pitch of 12.
    int pitch = ((layout.bitsPerPixel * width / 8) + 3) & ~3;
    uint8_t* px = (uint8_t*)calloc((size_t)pitch * rows, 1);
    if (!px) return nullptr;
    TextBitmap* bmp = new TextBitmap{px, width, rows, pitch, layout};
    return bmp;
}

void releaseTextBitmap(TextBitmap* bmp) {
    if (!bmp) return;
    free(bmp->pixels);
    delete bmp;
}

int decodeFontText(int charset, const char* text, int len, uint32_t* out, int cap) {
    if (!text || !out || len <= 0 || cap <= 0) return 0;
    const uint8_t* s = (const uint8_t*)text;
    if (charset == kCharsetShiftJis) return decodeSjis(s, len, out, cap);
    int n = 0;
    for (int i = 0; i < len && n < cap; ++i) {
        uint32_t cp = s[i];
        if (cp >= 0x80 && cp < 0xA0) cp = kCp1252High[cp - 0x80];
        // Undefined bytes became 0 in the table and drop out here with the control characters;
        // 0x7F is dropped as well. Bytes from 0xA0 up equal their code points.
        if (cp >= 0x20 && cp != 0x7F) out[n++] = cp;
    }
    return n;
}

// Opens the face in a temporary library just to prove it readable and to take its family name,
// then closes both.
int addPrivateFont(const char* path) {
    if (!path || !*path) return -1;
    std::string p(path);
    if (p[0] != '/') {
        std::string folder = programFolder();
        // When nothing is found beside the program the path stays relative, so createFont resolves
        // it against the directory current at that time.
        if (!folder.empty() && fileExists(folder + "/" + p)) p = folder + "/" + p;
    }
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return -1;
    FT_Face face;
    int rc = -1;
    if (FT_New_Face(lib, p.c_str(), 0, &face) == 0) {
        PrivateFont f;
        f.path = p;
        f.family = face->family_name ? face->family_name : "";
        size_t slash = p.rfind('/');
        f.stem = p.substr(slash == std::string::npos ? 0 : slash + 1);
        size_t dot = f.stem.rfind('.');
        if (dot != std::string::npos) f.stem.resize(dot);
        privateFonts().push_back(f);
        FT_Done_Face(face);
        rc = 0;
    }
    FT_Done_FreeType(lib);
    return rc;
}

void removePrivateFonts() { privateFonts().clear(); }

// Collects candidate files in order of preference (name matches, first private font, system face)
// and takes the first that opens. A matching file that no longer opens therefore also falls
// through to the next.
Font* createFont(const char* faceName, int cellHeight, int weight, int charset) {
    if (cellHeight < 1) return nullptr;
    std::vector<std::string> tries;
    for (const PrivateFont& f : privateFonts())
        if (faceName && (!strcasecmp(faceName, f.family.c_str()) || !strcasecmp(faceName, f.stem.c_str())))
            tries.push_back(f.path);
    if (!privateFonts().empty()) tries.push_back(privateFonts().front().path);
    tries.push_back(kSystemFace);

    Font* font = new Font;
    if (FT_Init_FreeType(&font->lib)) {
        delete font;
        return nullptr;
    }
    for (const std::string& p : tries)
        if (FT_New_Face(font->lib, p.c_str(), 0, &font->face) == 0) break;
        else font->face = nullptr;
    // Only outline faces can be scaled to any cell height. releaseFont copes with a half-built
    // font, so the failure paths use it.
    if (!font->face || !FT_IS_SCALABLE(font->face)) {
        releaseFont(font);
        return nullptr;
    }
    FT_Face face = font->face;
    // decodeFontText yields Unicode code points, and drawText looks glyphs up by them.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // The cell height is the face's Windows ascent + descent; scale so that they fill it.
    double asc = face->ascender, desc = -face->descender;
    if (TT_OS2* os2 = (TT_OS2*)FT_Get_Sfnt_Table(face, FT_SFNT_OS2)) {
        // Without an OS/2 table, or with both values zero, the face's general ascender and
        // descender stay in use.
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
    }
    if (asc + desc <= 0) {
        asc = face->units_per_EM;
        desc = 0;
    }
    // Character size in 1/64 pixel; at 72 dpi a point is a pixel. With 1000 units per em, ascent
    // 900, descent 300 and a cell of 20, this is 20 * 64 * 1000 / 1200 = 1067, about 16.7 pixels.
    FT_F26Dot6 ppem = (FT_F26Dot6)std::llround(cellHeight * 64.0 * face->units_per_EM / (asc + desc));
    if (FT_Set_Char_Size(face, 0, ppem < 64 ? 64 : ppem, 72, 72)) {
        releaseFont(font);
        return nullptr;
    }
    font->cellHeight = cellHeight;
    // In the same example the baseline lies 900 * 20 / 1200 = 15 pixels below the cell's top.
    font->ascent = (int)std::lround(asc * cellHeight / (asc + desc));
    font->charset = charset;
    font->bold = weight >= 600;
    font->family = face->family_name ? face->family_name : "";
    return font;
}

void releaseFont(Font* font) {
    if (!font) return;
    if (font->face) FT_Done_Face(font->face);
    if (font->lib) FT_Done_FreeType(font->lib);
    delete font;
}

// The pointer belongs to the font and is valid until releaseFont.
const char* fontFamily(const Font* font) { return font ? font->family.c_str() : ""; }

int drawText(TextBitmap* bmp, const Font* font, int x, int y, const char* text, int len, uint32_t colour) {
    if (!bmp || !bmp->pixels || !font || !font->face) return -1;
    if (!text || len <= 0) return 0;
    // A character takes at least one byte, so `len` slots are enough.
    std::vector<uint32_t> cps((size_t)len);
    int n = decodeFontText(font->charset, text, len, cps.data(), len);
    const PixelLayout& L = bmp->layout;
    const int tr = colour & 0xFF, tg = (colour >> 8) & 0xFF, tb = (colour >> 16) & 0xFF;
    const int bpp = L.bitsPerPixel / 8;
    FT_Face face = font->face;
    // 64 bits keep extreme start positions and long texts from overflowing.
    int64_t pen = x;
    const int64_t baseline = (int64_t)y + font->ascent;
    for (int i = 0; i < n; ++i) {
        // A character the face lacks gives index 0, the face's missing-glyph shape.
        FT_UInt gi = FT_Get_Char_Index(face, cps[i]);
        if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP)) continue;
        FT_GlyphSlot slot = face->glyph;
        // Widens the outline by 64/64, one pixel, horizontally only; the advance grows by the same
        // pixel below.
        if (font->bold && slot->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_EmboldenXY(&slot->outline, 64, 0);
        // Rounds 1/64 pixels to whole ones: 672 (10.5 pixels) gives 11.
        int64_t advance = (slot->advance.x + 32) >> 6;
        if (font->bold) advance += 1;
        // Nothing of a glyph starting past the right edge can show; stop the walk there.
        if (pen > bmp->width + 64) break;
        // Glyphs well left of the bitmap are not rendered but still move the pen. The 64 pixels
        // leave room for shapes that reach beyond their advance.
        if (pen + advance + 64 >= 0 && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& g = slot->bitmap;
            // bitmap_top counts upwards from the baseline: with the baseline at row 15 and a top
            // of 12, the glyph starts at row 3.
            int64_t ox = pen + slot->bitmap_left, oy = baseline - slot->bitmap_top;
            for (unsigned row = 0; row < g.rows; ++row) {
                int64_t py = oy + row;
                if (py < 0 || py >= bmp->rows) continue;
                const uint8_t* src = g.buffer + (ptrdiff_t)row * g.pitch;
                for (unsigned col = 0; col < g.width; ++col) {
                    int64_t px = ox + col;
                    if (px < 0 || px >= bmp->width) continue;
                    int c = src[col];
                    if (c < kCoverageThreshold) continue;
                    uint8_t* d = bmp->pixels + py * bmp->pitch + px * bpp;
                    uint32_t old = 0;
                    if (bpp == 4) memcpy(&old, d, 4);
                    else {
                        uint16_t o16;
                        memcpy(&o16, d, 2);
                        old = o16;
                    }
                    int r = channelGet(old, L.redMask), gr = channelGet(old, L.greenMask),
                        b = channelGet(old, L.blueMask);
                    // Moves the old value towards the text colour by c/255: from 100 to 200 at
                    // coverage 128 adds 12927 / 255 = 50, giving 150. The result stays between the
                    // two values, within the range channelPut needs.
                    r += ((tr - r) * c + 127) / 255;
                    gr += ((tg - gr) * c + 127) / 255;
                    b += ((tb - b) * c + 127) / 255;
                    // Built from the three colour channels alone, which is what clears the alpha
                    // bits.
                    uint32_t v =
                        channelPut(r, L.redMask) | channelPut(gr, L.greenMask) | channelPut(b, L.blueMask);
                    if (bpp == 4) memcpy(d, &v, 4);
                    else {
                        uint16_t v16 = (uint16_t)v;
                        memcpy(d, &v16, 2);
                    }
                }
            }
        }
        pen += advance;
    }
    int64_t adv = pen - x;
    return adv > 0x7FFFFFFF ? 0x7FFFFFFF : (int)adv;
}

}  // namespace mvp
