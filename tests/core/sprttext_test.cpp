/*
 * Checks text drawing from the sprite calls down to the texels, with no graphics device. Text goes
 * onto a 1024 × 64 surface at about twice the image's scale, and is then resampled and handed to
 * an upload callback that writes plain memory. Two hooks expose the steps: setTextDraw swaps the
 * rasteriser for one that records calls or inspects the surface mid-draw, and setTextUpload
 * receives the finished texels. Surface, hooks, fonts and call log are global, so the fixture
 * resets them around its tests. The TextLayout tests go without it, as they check position,
 * formatting and filter functions that take all they need as arguments.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/sprtlib.h"
#include "core/sprttext.h"

namespace {

// What the rasteriser was asked to draw, and the surface row state it found.
struct DrawCall {
    // Surface pixels, not image texels: an image x of 10 arrives here as 20.
    int x, y;
    // Built from the length passed in, so it can hold a zero byte when a cell takes in the text's
    // terminator.
    std::string text;
    uint32_t colour;
};
// SetUp empties this once per test; a test that draws several times clears it by hand before it
// counts calls.
std::vector<DrawCall> g_calls;

// Ignores the bitmap and the font, so placement tests run without initFonts and leave the surface
// unmarked.
int recordDraw(mvp::TextBitmap*, const mvp::Font*, int x, int y, const char* text, int len, uint32_t colour) {
    g_calls.push_back({x, y, std::string(text, (size_t)len), colour});
    return 0;
}

// A 256 × 64 texture of 0xAARRGGBB texels that the upload writes into.
struct Texture {
    int w = 256, h = 64;
    std::vector<uint32_t> px = std::vector<uint32_t>((size_t)256 * 64, 0);
    // Tells "drawn but transparent" from "never drawn": a refused draw leaves the texels and this
    // count alone.
    int uploads = 0;
    TextRectInf last{};
};

// The source is packed, its row length being the rectangle's width. Texels past the right or
// bottom edge are skipped, but the source index still advances over them, so the rest of the row
// stays in step.
void uploadInto(void* texture, const TextRectInf& r, const uint32_t* argb) {
    Texture* t = (Texture*)texture;
    ++t->uploads;
    t->last = r;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (x < t->w && y < t->h)
                t->px[(size_t)y * t->w + x] = argb[(size_t)(y - r.top) * (r.right - r.left) + (x - r.left)];
}

// Reads a raw surface pixel in the current format, 16 or 32 bits wide. The pitch is in bytes,
// hence the byte pointer, and memcpy avoids an unaligned or aliased read. Row 64 can be read too,
// as the bitmap has 65 rows.
uint32_t pix(int x, int y) {
    const uint8_t* p = g_textSurface.m_pixels + (size_t)y * g_textSurface.m_pitch;
    if (g_textSurface.m_bitmap->layout.bitsPerPixel == 32) {
        uint32_t v;
        memcpy(&v, p + 4 * x, 4);
        return v;
    }
    uint16_t v;
    memcpy(&v, p + 2 * x, 2);
    return v;
}
// The counterpart of pix: the value must already be in the surface's own format, and a 16-bit
// surface keeps just its low half.
void setPix(int x, int y, uint32_t v) {
    uint8_t* p = g_textSurface.m_pixels + (size_t)y * g_textSurface.m_pitch;
    if (g_textSurface.m_bitmap->layout.bitsPerPixel == 32) memcpy(p + 4 * x, &v, 4);
    else {
        uint16_t s = (uint16_t)v;
        memcpy(p + 2 * x, &s, 2);
    }
}

class TextSurface : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        setTextUpload(uploadInto);
    }
    // A null draw hook brings the real rasteriser back, which RealTextLandsOnlyInsideItsRectangle
    // relies on when it runs after a test that set a hook. The hooks here also point at code that
    // uses a test's locals or statics, so they must not outlive it.
    void TearDown() override {
        setTextDraw(nullptr);
        setTextUpload(nullptr);
        releaseTextSurface();
        releaseFonts();
        mvp::removePrivateFonts();
    }
};

// The cases share one surface in sequence, so creating over an existing surface is tested as well:
// a refused format must also drop the surface the case before it left.
TEST_F(TextSurface, FormatsAndSurfaceLife) {
    struct {
        int32_t format;
        bool ok;
        int pitch;
    } cases[] = {
        {kTextFmtA4R4G4B4, true, 2048},
        {kTextFmtA8R8G8B8, true, 4096},
        {kTextFmtX8R8G8B8, true, 4096},
        {kTextFmtR5G6B5, true, 2048},
        {kTextFmtNone, false, 0},
        {99, false, 0},
        {20, false, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(createTextSurface(c.format), c.ok) << c.format;
        EXPECT_EQ(g_textSurface.hasTextSurface(), c.ok);
        EXPECT_EQ(g_textSurface.m_format, c.ok ? c.format : kTextFmtNone);
        EXPECT_EQ(g_textSurface.m_pitch, c.pitch);
        if (c.ok) {
            EXPECT_EQ(g_textSurface.m_width, 1024);
            EXPECT_EQ(g_textSurface.m_height, 64);
            // The size counts the 64 usable rows. The bitmap beneath has one more, which the next
            // check on rows covers.
            EXPECT_EQ(g_textSurface.m_size, c.pitch * 64);
            EXPECT_EQ(g_textSurface.m_bitmap->rows, 65);
        }
    }
    EXPECT_TRUE(createTextSurface(kTextFmtA4R4G4B4));
    EXPECT_TRUE(releaseTextSurface());
    // The result says whether there was a surface to release, so a second call is harmless and
    // returns false.
    EXPECT_FALSE(releaseTextSurface());
    EXPECT_EQ(g_textSurface.m_pixels, nullptr);
    const TextFormatInf* f = findTextFormat(kTextFmtA1R5G5B5);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->alphaMask, 0x8000u);
    EXPECT_EQ(findTextFormat(kTextFmtNone), nullptr);
}

// Inverting turns alpha a into its maximum minus a: 0x12 becomes 0xED in eight bits, 1 becomes E
// in four. Drawing depends on this, since the rasteriser writes pixels with zero alpha: one
// inversion before and one after leave written pixels opaque and untouched ones transparent.
// Formats without alpha return false and keep their pixels.
TEST_F(TextSurface, InvertAlphaPerFormat) {
    struct {
        int32_t format;
        uint32_t in, out;
        bool ok;
    } cases[] = {
        {kTextFmtA8R8G8B8, 0x12345678, 0xED345678, true}, {kTextFmtA4R4G4B4, 0x1234, 0xE234, true},
        {kTextFmtA1R5G5B5, 0x8123, 0x0000, true},  // ends transparent: cleared
        {kTextFmtA1R5G5B5, 0x0123, 0x8123, true},         {kTextFmtX8R8G8B8, 0x00345678, 0x00345678, false},
        {kTextFmtR5G6B5, 0x1234, 0x1234, false},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(createTextSurface(c.format));
        setPix(5, 2, c.in);
        setPix(5, 3, c.in);
        EXPECT_EQ(invertTextAlpha(3), c.ok);
        EXPECT_EQ(pix(5, 2), c.out) << c.format;
        EXPECT_EQ(pix(5, 3), c.in) << "row 3 lies outside the first 3 rows";
    }
    releaseTextSurface();
    EXPECT_FALSE(invertTextAlpha(10));
    ASSERT_TRUE(createTextSurface(kTextFmtA8R8G8B8));
    EXPECT_TRUE(invertTextAlpha(1000));  // clamped to the 64 rows
    EXPECT_EQ(pix(0, 63) >> 24, 0xFFu);
}

// Gives transparent pixels beside the glyphs a colour, so that the later resampling does not mix
// black into their edges. The result keeps zero alpha. In the first case the reds 8 and 4 average
// to 6 and the greens 0 and 2 to 1; halved in whole numbers they give 3 and 0, hence 0x0300.
TEST_F(TextSurface, EdgePassAveragesOpaqueNeighbours) {
    struct Case {
        int32_t format;
        uint32_t left, right, want;
    } cases[] = {
        {kTextFmtA4R4G4B4, 0xF800, 0xF420, 0x0300},              // means 6 and 1, halved
        {kTextFmtA8R8G8B8, 0xFF080000, 0xFF040200, 0x00060100},  // not halved
    };
    for (auto& c : cases) {
        ASSERT_TRUE(createTextSurface(c.format));
        setPix(9, 5, c.left);
        setPix(11, 5, c.right);
        setPix(500, 5, c.format == kTextFmtA8R8G8B8 ? 0x00FFFFFF : 0x0FFF);  // transparent, no neighbour
        setPix(20, 7, c.left);                                               // a single neighbour
        smoothTextEdges(10);
        EXPECT_EQ(pix(10, 5), c.want) << c.format;
        EXPECT_EQ(pix(500, 5), 0u) << "no opaque neighbour: black";
        uint32_t alone = c.format == kTextFmtA8R8G8B8 ? 0x00080000 : 0x0400;
        EXPECT_EQ(pix(21, 7), alone) << "one neighbour: its colour";
        EXPECT_EQ(pix(9, 5), c.left) << "opaque pixels stay";
    }
    // Neighbours never wrap around a row's ends, and rows past the pass stay as they were.
    ASSERT_TRUE(createTextSurface(kTextFmtA8R8G8B8));
    // In memory, (1023, 4) lies just before (0, 5), and (0, 7) just after (1023, 6). A pass that
    // steps through memory without checking the column would colour those two pixels green and
    // blue.
    setPix(0, 5, 0xFF00FF00);
    setPix(1023, 6, 0xFF0000FF);
    setPix(40, 9, 0xFFFFFFFF);
    setPix(40, 11, 0x00123456);
    smoothTextEdges(10);
    EXPECT_EQ(pix(1023, 4), 0u);
    EXPECT_EQ(pix(0, 7), 0u);
    EXPECT_EQ(pix(40, 10), 0u) << "row 10 lies outside a 10-row pass";
    EXPECT_EQ(pix(40, 11), 0x00123456u);
    // Row 8 lies inside the pass and takes its colour from the white pixel below it, so vertical
    // neighbours count as well.
    EXPECT_EQ(pix(40, 8), 0x00FFFFFFu);
}

// One call to drawTextIntoImage and the rasteriser calls it must lead to, in order.
struct PlaceCase {
    bool plain;
    int x, spacing;
    const char* text;
    std::vector<DrawCall> want;
};

// Image x doubles and the text sits 2 rows down, so x = 10 puts it at (20, 2). An outlined text
// first draws four shadows 2 pixels off diagonally, then the text itself, which must come last to
// lie on top. Positive spacing splits the text into two-byte cells 2 × spacing apart: with 16 they
// start at 20, 52 and 84. An odd last byte is paired with the terminator.
TEST_F(TextSurface, CopiesLandAtTheirSurfaceOffsets) {
    const uint32_t M = 0xF8F08F, S = 0x202020;
    const PlaceCase cases[] = {
        {false,
         10,
         0,
         "AB",
         {{22, 4, "AB", S}, {18, 4, "AB", S}, {22, 0, "AB", S}, {18, 0, "AB", S}, {20, 2, "AB", M}}},
        {true, 10, 0, "AB", {{20, 2, "AB", M}}},
        {true, 10, 16, "ABCDE", {{20, 2, "AB", M}, {52, 2, "CD", M}, {84, 2, std::string("E\0", 2), M}}},
        {true, 10, -3, "ABC", {{20, 2, "ABC", M}}},  // negative spacing: no cells
    };
    ASSERT_TRUE(createTextSurface(kTextFmtA4R4G4B4));
    setTextDraw(recordDraw);
    Texture t;
    const float rect[4] = {0, 0, 128, 16};
    for (const PlaceCase& c : cases) {
        g_calls.clear();
        drawTextIntoImage(16, 0, &t, rect, c.x, M, S, c.text, c.plain, c.spacing);
        ASSERT_EQ(g_calls.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < g_calls.size(); ++i) {
            EXPECT_EQ(g_calls[i].x, c.want[i].x) << c.text << " call " << i;
            EXPECT_EQ(g_calls[i].y, c.want[i].y) << c.text << " call " << i;
            EXPECT_EQ(g_calls[i].text, c.want[i].text) << c.text << " call " << i;
            EXPECT_EQ(g_calls[i].colour, c.want[i].colour) << c.text << " call " << i;
        }
    }
    // With spacing 16 the third cell of an outlined text is drawn around column 2x + 64.
    g_calls.clear();
    drawTextIntoImage(16, 0, &t, rect, 10, M, S, "ABCDEF", false, 16);
    // Three cells of five calls. Each cell is finished before the next begins, so calls 10 to 13
    // are the third cell's shadows and call 14 its text.
    ASSERT_EQ(g_calls.size(), 15u);
    EXPECT_EQ(g_calls[10].x, 86);
    EXPECT_EQ(g_calls[11].x, 82);
    EXPECT_EQ(g_calls[14].x, 84);
    EXPECT_EQ(g_calls[14].text, "EF");
}

// The rows the passes touch and the rows the load reads, per text size byte.
TEST_F(TextSurface, SizesChooseTheRowsTouched) {
    struct {
        int size;
        bool drawn;
        int rows;
    } cases[] = {
        {0, true, 40},  {-4, true, 40}, {5, false, 0},  {8, false, 0},   {12, true, 40},
        {16, true, 40}, {19, true, 44}, {29, true, 64}, {200, true, 64},
    };
    ASSERT_TRUE(createTextSurface(kTextFmtA8R8G8B8));
    const float rect[4] = {0, 0, 100, 20};
    for (auto& c : cases) {
        Texture t;
        // Outlined drawing: while drawing, rows 0..R-1 are opaque black and the rest transparent.
        static int s_rows;
        // Stays -1 if the hook is never called, which tells a refused size from a draw that found
        // no opaque rows. It is static so that the lambda can use it without a capture.
        s_rows = -1;
        setTextDraw([](mvp::TextBitmap*, const mvp::Font*, int, int, const char*, int, uint32_t) {
            // The limit of 65 takes in the spare row, so for the largest sizes the count has to
            // stop at row 64 because that row was not inverted, not because the loop ran out.
            int r = 0;
            while (r < 65 && (pix(0, r) >> 24) == 0xFF) ++r;
            s_rows = r;
            return 0;
        });
        drawTextIntoImage(c.size, 0, &t, rect, 0, 0xFFFFFF, 0, "A", false, 0);
        EXPECT_EQ(t.uploads, c.drawn ? 1 : 0) << c.size;
        EXPECT_EQ(s_rows, c.drawn ? c.rows : -1) << c.size;
    }
}

// Plain text has no outline to hide its edges, so the background already carries the text colour.
// 0x00EFDF8F holds red 8F, green DF and blue EF, whose top four bits make 8DE. The fill covers the
// rows below as well, but the inversion for size 17 stops after row 39.
TEST_F(TextSurface, PlainDrawingFillsTheColourAtZeroAlpha) {
    ASSERT_TRUE(createTextSurface(kTextFmtA4R4G4B4));
    static uint32_t s_seen[3];
    setTextDraw([](mvp::TextBitmap*, const mvp::Font*, int, int, const char*, int, uint32_t) {
        s_seen[0] = pix(7, 0), s_seen[1] = pix(7, 39), s_seen[2] = pix(7, 40);
        return 0;
    });
    Texture t;
    const float rect[4] = {0, 0, 64, 20};
    drawTextIntoImage(17, 2, &t, rect, 0, 0x00EFDF8F, 0, "x", true, 0);  // 0x00BBGGRR
    EXPECT_EQ(s_seen[0], 0xF8DEu) << "opaque (inverted) text colour in rows 0..39";
    EXPECT_EQ(s_seen[1], 0xF8DEu);
    EXPECT_EQ(s_seen[2], 0x08DEu) << "the text colour at zero alpha below";
}

// A real text: opaque texels inside its rectangle, none outside, and the surface end state.
TEST_F(TextSurface, RealTextLandsOnlyInsideItsRectangle) {
    for (int32_t format : {kTextFmtA4R4G4B4, kTextFmtA8R8G8B8}) {
        initFonts();
        // Made after initFonts so that the draw uses the format under test.
        ASSERT_TRUE(createTextSurface(format));
        ASSERT_NE(textFont(0), nullptr);
        Texture t;
        const float rect[4] = {10.9f, 20.2f, 110.7f, 40.0f};
        drawTextIntoImage(0, 0, &t, rect, 2, 0xFFFFFF, 0x000000, "Hello", false, 0);
        ASSERT_EQ(t.uploads, 1);
        // Fractions are cut off, not rounded: 10.9 becomes 10 and 110.7 becomes 110.
        EXPECT_EQ(t.last.left, 10);
        EXPECT_EQ(t.last.top, 20);
        EXPECT_EQ(t.last.right, 110);
        EXPECT_EQ(t.last.bottom, 40);
        int opaque = 0;
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < t.w; ++x) {
                uint32_t v = t.px[(size_t)y * t.w + x];
                bool inside = x >= 10 && x < 110 && y >= 20 && y < 40;
                if (!inside) EXPECT_EQ(v, 0u) << x << "," << y;
                else if ((v >> 24) >= 0x80) ++opaque;
            }
        EXPECT_GT(opaque, 30) << format;
        // On the surface: opaque pixels only where the copies can reach, within 2 × 17 + 6 rows.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 1024; ++x) {
                uint32_t v = pix(x, y);
                bool op = format == kTextFmtA8R8G8B8 ? (v >> 24) != 0 : (v >> 12) != 0;
                if (op) {
                    EXPECT_LT(y, 40);
                    // The start 2 × 2, the shadow's reach of 2, and at most 20 columns for each of
                    // the five letters.
                    EXPECT_LT(x, 4 + 2 + 5 * 20);
                }
            }
        releaseFonts();
    }
}

// For 600 texels the formula gives 1222 columns, more than the surface's 1024; the last texel must
// still come from painted red columns.
TEST_F(TextSurface, LoadReadsTwiceTheWidthPlus22) {
    // Columns below 221 opaque white, from 221 on opaque red. A 100-texel image reads 222 columns:
    // its last texel spans columns 219.78 to 222, one of them red (1.22 / 2.22 white = 0x8C).
    struct {
        float width;
        uint32_t lastTexel;
    } cases[] = {{100, 0xFFFF8C8C}, {600, 0xFFFF0000}};
    for (auto& c : cases) {
        ASSERT_TRUE(createTextSurface(kTextFmtA8R8G8B8));
        setTextDraw([](mvp::TextBitmap*, const mvp::Font*, int, int, const char*, int, uint32_t) {
            // Paint between the two alpha inversions: written pixels have alpha 0 and end opaque.
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 1024; ++x) setPix(x, y, x < 221 ? 0x00FFFFFF : 0x00FF0000);
            return 0;
        });
        Texture t;
        // Widened from the default 256, or uploadInto would skip the last texel of the 600-wide
        // image.
        t.w = 600;
        t.px.assign((size_t)600 * 64, 0);
        const float rect[4] = {0, 0, c.width, 16};
        drawTextIntoImage(17, 0, &t, rect, 0, 0, 0, "A", false, 0);
        ASSERT_EQ(t.uploads, 1);
        int w = (int)c.width;
        EXPECT_EQ(t.px[(size_t)5 * 600 + w - 1], c.lastTexel) << c.width;
        EXPECT_EQ(t.px[(size_t)5 * 600 + 0], 0xFFFFFFFFu);
    }
}

// A refused draw must not upload at all, as even a transparent upload would wipe what the texture
// held.
TEST_F(TextSurface, BadRectanglesAndMissingSurfaceLeaveTheTextureAlone) {
    Texture t;
    const float good[4] = {0, 0, 64, 16};
    drawTextIntoImage(17, 0, &t, good, 0, 0xFFFFFF, 0, "A", false, 0);
    EXPECT_EQ(t.uploads, 0) << "no surface";
    ASSERT_TRUE(createTextSurface(kTextFmtX8R8G8B8));
    drawTextIntoImage(17, 0, &t, good, 0, 0xFFFFFF, 0, "A", false, 0);
    EXPECT_EQ(t.uploads, 0) << "a format the text functions do not handle";
    ASSERT_TRUE(createTextSurface(kTextFmtA4R4G4B4));
    // Empty, reversed, negative and oversized rectangles. Converting 1e30 or infinity to int is
    // undefined in C++, so the range has to be checked while the values are still floats.
    const float bad[][4] = {{10, 0, 10, 16},  {20, 0, 10, 16},   {0, 16, 64, 0},         {-5, 0, 64, 16},
                            {0, 0, 1e9f, 16}, {0, 0, 64, 1e30f}, {0, 0, 1.0f / 0.0f, 16}};
    for (auto& r : bad) drawTextIntoImage(17, 0, &t, r, 0, 0xFFFFFF, 0, "A", false, 0);
    EXPECT_EQ(t.uploads, 0);
    drawTextIntoImage(17, 0, &t, good, 0, 0xFFFFFF, 0, nullptr, false, 0);
    drawTextIntoImage(17, 0, &t, nullptr, 0, 0xFFFFFF, 0, "A", false, 0);
    EXPECT_EQ(t.uploads, 0);
}

// Doubling x, or adding cell steps to it, would overflow an int for the extreme cases. Text that
// misses the surface is still a valid draw and uploads, so eight cases drawn outlined and plain
// make 16 uploads.
TEST_F(TextSurface, HostileTextsAndPositionsStayOnTheSurface) {
    // This also provides the surface: the test creates none itself, yet expects its draws to
    // upload.
    initFonts();
    std::string longText(300, 'W');
    struct {
        int x, spacing;
        const std::string text;
        int size;
    } cases[] = {
        {5000, 0, "abc", 17},
        {-5000, 0, "abc", 17},
        {0, 0, longText, 200},
        {0, 16, longText, 19},
        {2147483647, 2147483647, "abcdef", 17},
        {-2147483647 - 1, 2147483647, longText, 29},
        {3, 0, "\x82\xA0\x82", 17},
        {3, 7, "\x81\x81\x81", 17},
    };
    Texture t;
    const float rect[4] = {0, 0, 256, 64};
    for (auto& c : cases) {
        drawTextIntoImage(c.size, 3, &t, rect, c.x, 0xFFFFFF, 0x101010, c.text.c_str(), false, c.spacing);
        drawTextIntoImage(c.size, 2, &t, rect, c.x, 0xFFFFFF, 0x101010, c.text.c_str(), true, c.spacing);
    }
    EXPECT_EQ(t.uploads, 16);
    // Far-away texts leave the texture rectangle fully transparent.
    drawTextIntoImage(17, 0, &t, rect, 5000, 0xFFFFFF, 0, "abc", false, 0);
    // The rectangle covers the whole texture, so this last upload has replaced whatever the
    // earlier cases left there.
    for (uint32_t v : t.px) EXPECT_EQ(v >> 24, 0u);
}

// The sprite calls: the sprite's image rectangle and texture, its text size byte and plain flag,
// the x of each form, the visible bit, and a data text passed through "%s" staying literal.
TEST_F(TextSurface, SpriteCallsDrawIntoTheSpritesImage) {
    ASSERT_TRUE(createTextSurface(kTextFmtA4R4G4B4));
    setTextDraw(recordDraw);
    Texture t;
    SprtDataInf rec = {};
    // The texture pointer passes through the drawing code untouched, so a test object can stand in
    // for it; uploadInto casts it back.
    rec.m_tex = reinterpret_cast<SprtGroupTexInf*>(&t);
    rec.m_left = 8.5f, rec.m_top = 4, rec.m_right = 200.9f, rec.m_bottom = 24;
    rec.m_width = 256;  // declared texels: places the aligned forms
    SprtInf s;
    s.reset();
    // Cleared first, so that the check after the call proves sprtTextOut sets it.
    s.m_flags &= ~kSprtVisible;
    s.m_image = &rec;

    sprtTextOut(&s, 0, 0, 0xFFFFFF, 0x101010, 10, "%s", "50% %d");
    EXPECT_TRUE(s.m_flags & kSprtVisible);
    ASSERT_EQ(t.uploads, 1);
    EXPECT_EQ(t.last.left, 8);
    EXPECT_EQ(t.last.top, 4);
    EXPECT_EQ(t.last.right, 200);
    EXPECT_EQ(t.last.bottom, 24);
    ASSERT_EQ(g_calls.size(), 5u) << "outlined: four shadows and the text";
    EXPECT_EQ(g_calls[4].x, 20);
    EXPECT_EQ(g_calls[4].text, "50% %d");
    EXPECT_EQ(g_calls[0].colour, 0x101010u);

    g_calls.clear();
    s.m_flags2 |= kSprt2PlainText;
    sprtTextOut(&s, 2, 0, 0xFFFFFF, 0x101010, 3, "n=%d", 42);
    ASSERT_EQ(g_calls.size(), 1u) << "the plain-text flag draws once";
    EXPECT_EQ(g_calls[0].x, 6);
    EXPECT_EQ(g_calls[0].text, "n=42");
    s.m_flags2 &= ~kSprt2PlainText;

    // Right-aligned on a 256-texel image, size byte 0 read as 17, 10 bytes: x = 256 - 80.
    g_calls.clear();
    // The declared width of 256 counts here, not the 192 texels between the rectangle's edges.
    sprtTextOutRight(&s, 0xFFFFFF, 0, 0, 0, "%s", "0123456789");
    ASSERT_EQ(g_calls.size(), 5u);
    EXPECT_EQ(g_calls[4].x, 2 * 176);
    // Centred: 128 - floor(10 x 18 / 4) with size 19.
    g_calls.clear();
    s.m_textSize[0] = 19;
    sprtTextOutCentre(&s, 0xFFFFFF, 0, 0, 0, "%s", "0123456789");
    ASSERT_EQ(g_calls.size(), 5u);
    EXPECT_EQ(g_calls[4].x, 2 * (128 - 45));

    // A size of 1 to 8 draws nothing and still shows the sprite; no image, no sprite: no drawing.
    g_calls.clear();
    s.m_textSize[0] = 5;
    s.m_flags &= ~kSprtVisible;
    sprtTextOut(&s, 0, 0, 0xFFFFFF, 0, 0, "x");
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(s.m_flags & kSprtVisible);
    s.m_textSize[0] = 0;
    s.m_image = nullptr;
    sprtTextOutRight(&s, 0xFFFFFF, 0, 0, 0, "x");
    sprtTextOut(nullptr, 0, 0, 0xFFFFFF, 0, 0, "x");
    EXPECT_TRUE(g_calls.empty());
    // The outlined, plain, right-aligned and centred draws; the three calls since then added none.
    EXPECT_EQ(t.uploads, 4);

    // The buffers hold 131 and 127 characters.
    s.m_image = &rec;
    std::string big(300, 'q');
    g_calls.clear();
    sprtTextOut(&s, 0, 0, 0xFFFFFF, 0, 0, "%s", big.c_str());
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls[4].text.size(), 131u);
    g_calls.clear();
    sprtTextOutCentre(&s, 0xFFFFFF, 0, 0, 0, "%s", big.c_str());
    ASSERT_FALSE(g_calls.empty());
    // With no spacing the whole text is one cell, so the recorded length is what the buffer kept.
    EXPECT_EQ(g_calls[4].text.size(), 127u);
}

// A character counts as (size - 1) / 2 texels, so 8 for size 17 and 9 for size 19. Right-aligned
// text starts its full width before the edge, centred text half its width before the middle. For
// three characters of size 19 that is 27 and 13.5, the latter cut to 13. The image width loses its
// fraction too.
TEST(TextLayout, RightAndCentredStartPositions) {
    struct {
        float w;
        int len, size, right, centre;
    } cases[] = {
        {256, 10, 17, 176, 128 - 40},
        {256, 10, 0, 176, 128 - 40},  // size byte 0 reads as 17
        {256.9f, 3, 19, 256 - 27, 128 - 13},
        {101, 0, 18, 101, 50},
    };
    for (auto& c : cases) {
        EXPECT_EQ(textRightX(c.w, c.len, c.size), c.right) << c.w << " " << c.len;
        EXPECT_EQ(textCentreX(c.w, c.len, c.size), c.centre) << c.w << " " << c.len;
    }
}

// formatSpriteText takes a va_list, so a variadic wrapper is needed to call it with plain
// arguments.
int fmt(char* buf, int cap, const char* f, ...) {
    va_list a;
    va_start(a, f);
    int n = formatSpriteText(buf, cap, f, a);
    va_end(a);
    return n;
}

// The result is the number of characters kept, not the full length vsnprintf would report: 300
// letters into 132 bytes give 131, with the last byte left for the terminator.
TEST(TextLayout, FormattingIsCutAtTheBuffer) {
    char buf[132];
    std::string big(300, 'q');
    EXPECT_EQ(fmt(buf, 132, "%s", big.c_str()), 131);
    EXPECT_EQ(strlen(buf), 131u);
    EXPECT_EQ(fmt(buf, 128, "x%sy", big.c_str()), 127);
    EXPECT_EQ(fmt(buf, 132, "%s", "100% %s %n"), 10) << "a data text passed as an argument stays literal";
    EXPECT_STREQ(buf, "100% %s %n");
    EXPECT_EQ(fmt(buf, 132, "%d-%s", 42, "ab"), 5);
    EXPECT_STREQ(buf, "42-ab");
}

// Each channel is averaged on its own and alpha does not weight the colours, so transparent pixels
// count in full. That is why their colour matters on the surface. Blue 0 and 255 in equal parts
// give 127.5, rounded up to 0x80.
TEST(TextLayout, AreaFilterAveragesItsSourceSpan) {
    const uint32_t src2[] = {0xFF000000, 0xFF0000FF, 0x00FF0000, 0x00FFFFFF,
                             0xFF000000, 0xFF0000FF, 0x00FF0000, 0x00FFFFFF};
    uint32_t out[2];
    resampleTextPixels(src2, 4, 2, 4, out, 2, 1);  // exact 2 × 2 boxes
    EXPECT_EQ(out[0], 0xFF000080u);
    EXPECT_EQ(out[1], 0x00FF8080u);
    const uint32_t src3[] = {0x00, 0xFF, 0x5A};    // 0, 255, 90 in blue
    resampleTextPixels(src3, 3, 1, 3, out, 2, 1);  // each output covers 1.5 inputs
    // The middle input is shared half and half: (0 + 127.5) / 1.5 = 85 and (127.5 + 90) / 1.5 =
    // 145.
    EXPECT_EQ(out[0], 85u);
    EXPECT_EQ(out[1], 145u);
    uint32_t up[4];
    resampleTextPixels(src3, 3, 1, 3, up, 4, 1);  // upscaling stays within the source values
    // Each output spans 0.75 of an input, so the first and last lie wholly inside the end pixels
    // and keep their exact values.
    EXPECT_EQ(up[0], 0u);
    EXPECT_EQ(up[3], 90u);
}

}  // namespace
