// The text renderer on the OpenGL device with the sample glyph file: a queued number shows its
// glyphs texel for texel where the layout puts them, in the text's colour, and nothing around them.
#include <gtest/gtest.h>

#include <string>

#include "asciianm.h"
#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "game/ascii.h"
#include "platform/fonts.h"
#include "platform/support/gldevice.h"
#include "platform/system.h"

namespace {

class AsciiRender : public mvtest::SprtRenderSuite {
protected:
    AsciiInf* ascii = nullptr;
    AsciiSheetInf sheet;

    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        startSprites();
        const std::string font = privateFont();
        sheet = makeAsciiSheet(font.c_str());
        EXPECT_TRUE(sheet.m_fromFont) << "the build did not copy the private font: " << font;
        MemFiles::files()["ascii.anm"] = makeAsciiAnm(font.c_str());
        mvp::removePrivateFonts();
        SprtGroupInf* g = ctrl->preloadAnimFile("ascii.anm", kAsciiAnmSlot);
        ASSERT_NE(g, nullptr) << g_log.m_text;
        ASSERT_TRUE(mvtest::finishAnimNow(ctrl, g)) << g_log.m_text;
        ascii = createAsciiInf();
        ASSERT_NE(ascii, nullptr) << g_log.m_text;
        ctrl->resetBatch();
    }
    void TearDown() override {
        if (!ctrl) return;
        deleteAsciiInf();
        MemFiles::files().clear();
        endSprites();
    }
    std::vector<uint32_t> drawKey0() {
        AsciiInf::onDrawKey0(ascii);
        ctrl->flushBatch();
        return read();
    }
    // Image `image` drawn at (x, y) in `colour` over black, point-filtered: each pixel is the
    // colour scaled by the texel's alpha.
    void expectGlyph(const std::vector<uint32_t>& px, int image, int x, int y, uint32_t colour) {
        const AsciiSheetInf::Rect& r = sheet.m_images[image];
        int inked = 0;
        for (int j = 0; j < r.h; j++) {
            for (int i = 0; i < r.w; i++) {
                const uint32_t a = sheet.at(r.x + i, r.y + j) >> 24;
                uint32_t want = 0xFF000000u;
                for (int s = 0; s < 24; s += 8) want |= (((colour >> s) & 0xFF) * a / 255) << s;
                inked += a > 128 ? 1 : 0;
                EXPECT_TRUE(mvtest::nearColour(at(px, x + i, y + j), want, 3))
                    << "image " << image << " texel " << i << "," << j << ": " << std::hex
                    << at(px, x + i, y + j) << " want " << want;
            }
        }
        EXPECT_GT(inked, 3) << "image " << image << " has too little ink to show anything";
    }
};

TEST_F(AsciiRender, AQueuedNumberDrawsItsGlyphsTexelForTexel) {
    ascii->setFont(5);  // the 12 x 16 digits, point-filtered
    ascii->setColor(0xFFFFC040u);
    ascii->print({100.0f, 100.0f, 0.0f}, "%d,%d", 1, 5);
    std::vector<uint32_t> px = drawKey0();
    expectGlyph(px, 244, 100, 100, 0xFFFFC040u);  // '1'
    expectGlyph(px, 257, 112, 103, 0xFFFFC040u);  // ',' three pixels lower
    expectGlyph(px, 248, 116, 100, 0xFFFFC040u);  // '5'
    // Nothing left of the text, above it, or past its end.
    for (int y = 90; y < 125; y++) {
        for (int x : {90, 95, 99, 128, 140}) EXPECT_EQ(at(px, x, y), 0xFF000000u) << x << "," << y;
    }
    for (int x = 95; x < 135; x++) EXPECT_EQ(at(px, x, 99), 0xFF000000u) << x;
}

TEST_F(AsciiRender, RightAlignedTextEndsAtItsAnchorOverItsShadow) {
    dev->clear(mvp::kClearColor, 0xFF808080u, 1.0f);
    ascii->setFont(7);  // the 9 x 10 digits, point-filtered
    ascii->setAlign(kAsciiAlignEnd);
    ascii->setShadow(1);
    ascii->printNumber(42, {300.0f, 200.0f, 0.0f});
    std::vector<uint32_t> px = drawKey0();
    // "42" is 18 pixels wide and ends at x 300: '4' from 282, '2' from 291 (image 258 + digit).
    const struct { int image, x; } glyphs[] = {{262, 282}, {260, 291}};
    auto inGlyph = [&](int x, int y) { return y >= 200 && y < 210 && x >= 282 && x < 300; };
    int shadowInk = 0;
    for (const auto& g : glyphs) {
        const AsciiSheetInf::Rect& r = sheet.m_images[g.image];
        for (int j = 0; j < r.h; j++) {
            for (int i = 0; i < r.w; i++) {
                const uint32_t a = sheet.at(r.x + i, r.y + j) >> 24;
                // Where only the shadow lies: black at half the alpha, 2 pixels lower right.
                const int sx = g.x + i + 2, sy = 200 + j + 2;
                if (inGlyph(sx, sy)) continue;
                const uint32_t v = 0x80 - 0x80 * (0x7F * a) / (255 * 255);
                shadowInk += a > 128 ? 1 : 0;
                EXPECT_TRUE(mvtest::nearColour(at(px, sx, sy), 0xFF000000u | v << 16 | v << 8 | v, 3))
                    << "shadow of image " << g.image << " at " << sx << "," << sy << ": " << std::hex
                    << at(px, sx, sy);
            }
        }
    }
    EXPECT_GT(shadowInk, 2);
    // Left of the text and past the shadow: the background.
    for (int y = 195; y < 215; y++) {
        EXPECT_EQ(at(px, 281, y), 0xFF808080u) << y;
        EXPECT_EQ(at(px, 302, y), 0xFF808080u) << y;
    }
}

}  // namespace
