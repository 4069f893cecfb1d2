// The photo score breakdown column on the OpenGL device with the sample photo and glyph files: the
// label images and the right-aligned value texts land line by line where the column puts them,
// with the gaps before the multipliers and the total, and nothing outside the column.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asciianm.h"
#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "game/ascii.h"
#include "game/photo.h"
#include "photoanm.h"
#include "platform/fonts.h"
#include "platform/support/gldevice.h"
#include "platform/system.h"

namespace {

class PhotoColumnRender : public mvtest::SprtRenderSuite {
protected:
    SprtGroupInf* load(const char* name, int slot) { return mvtest::loadAnimNow(ctrl, name, slot); }
    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        startSprites();
        const std::string font = privateFont();
        MemFiles::files()["ascii.anm"] = makeAsciiAnm(font.c_str());
        MemFiles::files()["photo.anm"] = makePhotoAnm(font.c_str());
        mvp::removePrivateFonts();
        ASSERT_NE(load("ascii.anm", kAsciiAnmSlot), nullptr) << g_log.m_text;
        ASSERT_NE(load("photo.anm", kPhotoAnmSlot), nullptr) << g_log.m_text;
        ASSERT_NE(createAsciiInf(), nullptr) << g_log.m_text;
        ASSERT_NE(PhotoInf::create(0), nullptr) << g_log.m_text;
        ctrl->resetBatch();
    }
    void TearDown() override {
        if (!ctrl) return;
        delete g_photo;
        deleteAsciiInf();
        MemFiles::files().clear();
        endSprites();
    }
    // Lit pixels (any channel above 0x40) in [x0, x1) x [y0, y1).
    static int ink(const std::vector<uint32_t>& px, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const uint32_t p = at(px, x, y);
                n += ((p & 0xFF) > 0x40 || ((p >> 8) & 0xFF) > 0x40 || ((p >> 16) & 0xFF) > 0x40) ? 1 : 0;
            }
        return n;
    }
};

TEST_F(PhotoColumnRender, AnEmptyPhotosLinesShowLabelAndValueRowByRow) {
    PhotoScoreInf b;
    std::memset(&b, 0, sizeof b);
    b.m_flags = kPhotoAlways | kPhotoEmpty;
    g_photo->showScoreBreakdown({160.0f, 80.0f, 0.0f}, b, 1);
    // Past every line's delay and fade-in.
    for (int i = 0; i < 40; i++) {
        g_photo->calc();
        g_ascii->calc();
    }
    g_photo->drawScoreLabels();
    AsciiInf::onDrawKey1(g_ascii);
    ctrl->flushBatch();
    const std::vector<uint32_t> px = read();
    // Lines at y 96 (base), 114 (multiplier, after the 6 px gap), 138 (total, after 12 more); each
    // 12 high: the label from x 160, the value ending at x 295.
    const int rows[3] = {96, 114, 138};
    for (int y : rows) {
        EXPECT_GT(ink(px, 160, 256, y, y + 12), 20) << "label at " << y;
        EXPECT_GT(ink(px, 262, 296, y, y + 12), 6) << "value at " << y;
        EXPECT_EQ(ink(px, 296, 330, y, y + 12), 0) << "nothing past the value's end at " << y;
    }
    // The gaps hold nothing, and nothing lies above, left of or below the column.
    EXPECT_EQ(ink(px, 150, 330, 108, 114), 0);
    EXPECT_EQ(ink(px, 150, 330, 126, 138), 0);
    EXPECT_EQ(ink(px, 0, 640, 0, 95), 0);
    EXPECT_EQ(ink(px, 0, 159, 0, 480), 0);
    EXPECT_EQ(ink(px, 0, 640, 151, 480), 0);
    // The labels differ: "Base" and "Total" are not the same picture.
    int differ = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 160; x < 256; x++) differ += at(px, x, 96 + y) != at(px, x, 138 + y);
    EXPECT_GT(differ, 10);
}

}  // namespace
