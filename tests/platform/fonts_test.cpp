/*
 * Draws text into bitmaps in memory and judges it by which pixels changed, so no reference images
 * are needed. The fixture registers the private font, a test creates a font at some height and
 * weight, draws with it, and Bitmap::touched gives the count and bounds of the marks. The
 * registered fonts are state shared between tests, so the fixture clears them before and after
 * each of its own. The decoding of bytes into code points is checked separately, without a font.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/system.h"

namespace {

// Bits per pixel, then the masks of alpha, red, green and blue.
const mvp::PixelLayout k8888{32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
const mvp::PixelLayout k4444{16, 0xF000, 0x0F00, 0x00F0, 0x000F};

// The font the build copies beside the program (two folders above the test program).
std::string fontPath() {
    std::string p = mvp::programFolder() + "/../../MVSpatial.ttf";
    if (FILE* f = fopen(p.c_str(), "rb")) {
        fclose(f);
        return p;
    }
    // ADD_FAILURE marks the test as failed but lets it run on, so a path still has to be returned.
    ADD_FAILURE() << "the build did not copy the private font: " << p;
    return "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
}

// Owns its bitmap until the end of the scope, so a test that leaves early through an ASSERT still
// releases it. Rows are found by pitch, which may be larger than the width in bytes.
struct Bitmap {
    mvp::TextBitmap* b;
    explicit Bitmap(const mvp::PixelLayout& l, int w = 256, int rows = 64)
        : b(mvp::createTextBitmap(w, rows, l)) {}
    ~Bitmap() { mvp::releaseTextBitmap(b); }
    // A 16-bit pixel comes back with its upper half zero, so it compares directly with values such
    // as 0xF000.
    uint32_t at(int x, int y) const {
        const uint8_t* p = b->pixels + y * b->pitch + x * (b->layout.bitsPerPixel / 8);
        if (b->layout.bitsPerPixel == 32) {
            uint32_t v;
            memcpy(&v, p, 4);
            return v;
        }
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    void fill(uint32_t v) {
        for (int y = 0; y < b->rows; ++y)
            for (int x = 0; x < b->width; ++x) {
                uint8_t* p = b->pixels + y * b->pitch + x * (b->layout.bitsPerPixel / 8);
                if (b->layout.bitsPerPixel == 32) memcpy(p, &v, 4);
                else {
                    uint16_t s = (uint16_t)v;
                    memcpy(p, &s, 2);
                }
            }
    }
    // Bounds of the pixels that differ from `bg`; count of them.
    int touched(uint32_t bg, int* x0 = nullptr, int* x1 = nullptr, int* y0 = nullptr,
                int* y1 = nullptr) const {
        // The bounds start inverted so that the first hit sets all four. With no hit they keep
        // these values, so callers must look at the count before they use them.
        int n = 0, ax = 1 << 30, bx = -1, ay = 1 << 30, by = -1;
        for (int y = 0; y < b->rows; ++y)
            for (int x = 0; x < b->width; ++x)
                if (at(x, y) != bg) {
                    ++n;
                    ax = std::min(ax, x), bx = std::max(bx, x), ay = std::min(ay, y), by = std::max(by, y);
                }
        // Passing x0 means passing all four pointers; the other three are not tested.
        if (x0) *x0 = ax, *x1 = bx, *y0 = ay, *y1 = by;
        return n;
    }
};

class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests outside this fixture may have changed the registered fonts, so each test starts
        // from none.
        mvp::removePrivateFonts();
        ASSERT_EQ(mvp::addPrivateFont(fontPath().c_str()), 0);
    }
    void TearDown() override { mvp::removePrivateFonts(); }
};

struct DecodeCase {
    int charset;
    // A std::string because some inputs contain a zero byte, which would end a C string; those are
    // built with an explicit length.
    std::string bytes;
    std::vector<uint32_t> want;
};

TEST(FontText, DecodesTheBytesOfEachCharset) {
    // Some literals are split because a \x escape takes in every hex digit that follows: "\x01"
    // joined to "a" would become one character. Control and zero bytes yield nothing, so 01 'a' 00
    // 'b' decodes to just 'a', 'b'.
    const DecodeCase cases[] = {
        {mvp::kCharsetAnsi, "A\xE9~", {0x41, 0xE9, 0x7E}},
        {mvp::kCharsetAnsi, "\x80\x81\x9F", {0x20AC, 0x178}},  // 0x81 is undefined
        {mvp::kCharsetAnsi,
         std::string("\x01"
                     "a\0b",
                     4),
         {'a', 'b'}},
        {mvp::kCharsetShiftJis, "\x82\xA0", {0x3042}},
        {mvp::kCharsetShiftJis,
         "A\x83\x41"
         "b",
         {0x41, 0x30A2, 0x62}},
        {mvp::kCharsetShiftJis, "\xB1", {0xFF71}},              // half-width katakana
        {mvp::kCharsetShiftJis, "ab\x82", {'a', 'b'}},          // lead byte cut off by the end
        {mvp::kCharsetShiftJis, std::string("\x82\0", 2), {}},  // lead byte and a zero byte
        {mvp::kCharsetShiftJis, "\x82\x20z", {0x20, 'z'}},      // invalid trail: resynchronise
        {77,
         "\x80"
         "A",
         {0x20AC, 'A'}},  // other charsets read as 1252
    };
    for (const DecodeCase& c : cases) {
        uint32_t out[16];
        int n = mvp::decodeFontText(c.charset, c.bytes.data(), (int)c.bytes.size(), out, 16);
        EXPECT_EQ(std::vector<uint32_t>(out, out + n), c.want)
            << "charset " << c.charset << " bytes " << c.bytes;
    }
    uint32_t three[3];
    // The capacity counts code points, not bytes: six letters into three slots give 3, and four
    // Shift-JIS bytes into one slot give 1.
    EXPECT_EQ(mvp::decodeFontText(mvp::kCharsetAnsi, "abcdef", 6, three, 3), 3);
    EXPECT_EQ(mvp::decodeFontText(mvp::kCharsetShiftJis, "\x82\xA0\x82\xA2", 4, three, 1), 1);
    EXPECT_EQ(three[0], 0x3042u);
}

TEST_F(Fonts, TextTouchesOnlyGlyphPixelsWithTheColourAndClearedAlpha) {
    mvp::Font* f = mvp::createFont("MVSpatial", 28, 400, mvp::kCharsetAnsi);
    ASSERT_NE(f, nullptr);
    Bitmap bm(k8888);
    // The ground has full alpha and drawing clears alpha, so even a faintly covered pixel differs
    // from it.
    bm.fill(0xFF000000);
    int adv = mvp::drawText(bm.b, f, 20, 2, "A", 1, 0x000000FF);  // red as 0x00BBGGRR
    EXPECT_GT(adv, 8);
    int x0, x1, y0, y1;
    EXPECT_GT(bm.touched(0xFF000000, &x0, &x1, &y0, &y1), 40);
    // Two columns of slack allow for a glyph reaching past its advance. There is no slack in
    // height: the cell is exactly rows 2 to 29.
    EXPECT_GE(x0, 20 - 2);
    EXPECT_LE(x1, 20 + adv + 2);
    EXPECT_GE(y0, 2);
    EXPECT_LT(y1, 2 + 28);
    bool full = false;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            uint32_t v = bm.at(x, y);
            if (v == 0xFF000000) continue;
            // The mask takes in everything but the red bits. Partly covered edges are darker reds,
            // so the exact colour is required of just one pixel.
            EXPECT_EQ(v & 0xFF00FFFF, 0u) << "only red and no alpha at " << x << "," << y;
            full |= v == 0x00FF0000;
        }
    EXPECT_TRUE(full) << "a fully covered pixel takes the colour exactly";
    mvp::releaseFont(f);
}

TEST_F(Fonts, SixteenBitPixelsTakeTheColoursTopBits) {
    mvp::Font* f = mvp::createFont("MVSpatial", 32, 600, mvp::kCharsetShiftJis);
    ASSERT_NE(f, nullptr);
    Bitmap bm(k4444);
    bm.fill(0xF000);
    // Blue 0x40, green 0xC0, red 0xFF: the top four bits of each are 4, C and F, which with alpha
    // cleared pack into 0x0FC4.
    mvp::drawText(bm.b, f, 4, 2, "H", 1, 0x0040C0FF);
    bool full = false;
    int n = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            uint32_t v = bm.at(x, y);
            if (v == 0xF000) continue;
            ++n;
            EXPECT_EQ(v & 0xF000, 0u);
            full |= v == 0x0FC4;
        }
    EXPECT_GT(n, 40);
    EXPECT_TRUE(full);
    mvp::releaseFont(f);
}

TEST_F(Fonts, GlyphsStayInsideTheCell) {
    for (int h : {15, 28, 32}) {
        mvp::Font* f = mvp::createFont("MVSpatial", h, 400, mvp::kCharsetAnsi);
        ASSERT_NE(f, nullptr);
        Bitmap bm(k8888);
        // Accented capitals reach high in the cell, while the descenders, bar and underscore reach
        // low, so both edges are tested.
        mvp::drawText(bm.b, f, 0, 10, "\xC9gj\xC5|_", 6, 0xFFFFFF);
        int x0, x1, y0, y1;
        // Nothing was filled here: the comparison with 0 relies on a new bitmap starting as zeros.
        ASSERT_GT(bm.touched(0, &x0, &x1, &y0, &y1), 0);
        EXPECT_GE(y0, 10) << h;
        EXPECT_LT(y1, 10 + h) << h;
        // In whole pixels: at least 11 rows for 15, 21 for 28 and 24 for 32.
        EXPECT_GE(y1 - y0 + 1, h * 3 / 4) << "the glyphs fill most of a " << h << "-pixel cell";
        mvp::releaseFont(f);
    }
}

TEST_F(Fonts, FixedPitchAdvancesAndEmboldenedWeights) {
    mvp::Font* normal = mvp::createFont("MVSpatial", 28, 400, mvp::kCharsetAnsi);
    mvp::Font* bold = mvp::createFont("MVSpatial", 28, 700, mvp::kCharsetAnsi);
    ASSERT_TRUE(normal && bold);
    Bitmap a(k8888), b(k8888);
    // The advance of a narrow letter is the unit: four wide letters must take four of it, and
    // weight 700 adds one pixel to each character.
    int one = mvp::drawText(a.b, normal, 0, 0, "i", 1, 0xFFFFFF);
    EXPECT_EQ(mvp::drawText(a.b, normal, 0, 0, "iiii", 4, 0xFFFFFF), 4 * one);
    EXPECT_EQ(mvp::drawText(a.b, normal, 0, 0, "WWWW", 4, 0xFFFFFF), 4 * one);
    EXPECT_EQ(mvp::drawText(a.b, bold, 0, 0, "WWWW", 4, 0xFFFFFF), 4 * (one + 1));
    Bitmap c(k8888), d(k8888);
    mvp::drawText(c.b, normal, 0, 0, "Hello", 5, 0xFFFFFF);
    mvp::drawText(d.b, bold, 0, 0, "Hello", 5, 0xFFFFFF);
    // Compares ink and not width: if the normal text touches 200 pixels, the bold one must touch
    // more than 220.
    EXPECT_GT(d.touched(0), c.touched(0) * 11 / 10);
    mvp::releaseFont(normal);
    mvp::releaseFont(bold);
}

TEST_F(Fonts, TextIsClippedToTheBitmap) {
    mvp::Font* f = mvp::createFont("MVSpatial", 32, 400, mvp::kCharsetAnsi);
    ASSERT_NE(f, nullptr);
    std::string longText(300, 'M');
    // The last two x values lie within 648 of the limits of int, so adding advances to them
    // carelessly would overflow.
    struct Case {
        int x, y;
        const std::string text;
    } cases[] = {
        {-5000, 0, "MMMM"}, {5000, 0, "MMMM"},          {0, -100, "MMMM"},
        {0, 5000, "MMMM"},  {-10, -10, "MMMM"},         {230, 50, "MMMM"},
        {0, 0, longText},   {-2147483000, 0, longText}, {2147483000, 0, "MM"},
    };
    for (const Case& c : cases) {
        Bitmap bm(k8888, 256, 64);
        mvp::drawText(bm.b, f, c.x, c.y, c.text.data(), (int)c.text.size(), 0xFFFFFF);
        int x0, x1, y0, y1;
        // A text wholly off the bitmap may draw nothing, and then the bounds hold no usable
        // values.
        if (bm.touched(0, &x0, &x1, &y0, &y1) == 0) continue;
        // The start is clamped to the bitmap: -10 gives 0 and 230 stays. 5000 gives 256, one past
        // the last column, so any mark at all fails.
        EXPECT_GE(x0, std::max(0, std::min(c.x, 256))) << c.x << "," << c.y;
        EXPECT_GE(y0, std::max(0, c.y)) << "nothing wraps into rows above: " << c.x << "," << c.y;
    }
    // A text near the right edge must not spill into the next row's first columns.
    Bitmap bm(k8888, 256, 64);
    mvp::drawText(bm.b, f, 240, 0, "MMMM", 4, 0xFFFFFF);
    int x0, x1, y0, y1;
    ASSERT_GT(bm.touched(0, &x0, &x1, &y0, &y1), 0);
    // A spill into the next row would appear near column 0; the two columns below 240 are the
    // usual slack.
    EXPECT_GE(x0, 238);
    mvp::releaseFont(f);
}

TEST_F(Fonts, UnknownFacesFallBackToThePrivateFont) {
    mvp::Font* known = mvp::createFont("MVSpatial", 28, 400, mvp::kCharsetAnsi);
    mvp::Font* unknown = mvp::createFont("No Such Face", 28, 400, mvp::kCharsetAnsi);
    ASSERT_TRUE(known && unknown);
    EXPECT_STREQ(mvp::fontFamily(known), mvp::fontFamily(unknown));
    Bitmap a(k8888), b(k8888);
    mvp::drawText(a.b, known, 3, 1, "Text", 4, 0x80FF20);
    mvp::drawText(b.b, unknown, 3, 1, "Text", 4, 0x80FF20);
    // The same family name is not enough: the fallback must also draw identical pixels.
    EXPECT_EQ(memcmp(a.b->pixels, b.b->pixels, (size_t)a.b->pitch * 64), 0);
    mvp::releaseFont(known);
    mvp::releaseFont(unknown);
}

TEST(FontFiles, RefusesMissingAndBrokenFiles) {
    EXPECT_EQ(mvp::addPrivateFont("/nonexistent/dir/none.ttf"), -1);
    EXPECT_EQ(mvp::addPrivateFont(""), -1);
    EXPECT_EQ(mvp::addPrivateFont(nullptr), -1);
    char path[] = "/tmp/mvfontXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Starts with a zero byte, so its length has to come from sizeof; strlen would give 0.
    const char junk[] = "\0\1\0\0junk that is no font";
    ASSERT_EQ(write(fd, junk, sizeof junk), (ssize_t)sizeof junk);
    close(fd);
    // Unlike the paths above, this file exists and can be read, so the refusal has to come from
    // its content.
    EXPECT_EQ(mvp::addPrivateFont(path), -1);
    unlink(path);
    EXPECT_EQ(mvp::createFont("MVSpatial", 0, 400, 0), nullptr);
    Bitmap bm(k8888);
    EXPECT_EQ(mvp::drawText(bm.b, nullptr, 0, 0, "A", 1, 0), -1);
    EXPECT_EQ(mvp::drawText(nullptr, nullptr, 0, 0, "A", 1, 0), -1);
    EXPECT_EQ(mvp::createTextBitmap(0, 64, k8888), nullptr);
    EXPECT_EQ(mvp::createTextBitmap(16, 4, mvp::PixelLayout{24, 0, 0xFF0000, 0xFF00, 0xFF}), nullptr);
    // With no private font a system face still serves.
    mvp::removePrivateFonts();
    mvp::Font* f = mvp::createFont("MVSpatial", 15, 700, mvp::kCharsetShiftJis);
    ASSERT_NE(f, nullptr);
    EXPECT_GT(mvp::drawText(bm.b, f, 0, 0, "ok", 2, 0xFFFFFF), 0);
    mvp::releaseFont(f);
}

}  // namespace
