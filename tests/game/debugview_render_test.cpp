// The development screens' texts on the OpenGL device with the sample glyph file: each menu row
// shows at its place and the cursor marks the chosen row only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asciianm.h"
#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "game/ascii.h"
#include "game/debugview.h"
#include "game/mother.h"
#include "game/support/debugfolder.h"
#include "platform/fonts.h"
#include "platform/support/gldevice.h"

namespace {

class DebugViewRender : public mvtest::SprtRenderSuite {
protected:
    mvtest::DebugFolder folder;  // an empty data folder

    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        startSprites();
        const std::string font = privateFont();
        MemFiles::files()["ascii.anm"] = makeAsciiAnm(font.c_str());
        mvp::removePrivateFonts();
        ASSERT_NE(mvtest::loadAnimNow(ctrl, "ascii.anm", kAsciiAnmSlot), nullptr) << g_log.m_text;
        ASSERT_NE(createAsciiInf(), nullptr) << g_log.m_text;
        g_input[0] = InputInf();
    }
    void TearDown() override {
        if (!ctrl) return;
        SoundTestInf::release();
        EclViewInf::release();
        deleteAsciiInf();
        MemFiles::files().clear();
        g_input[0] = InputInf();
        endSprites();
    }
    // One frame of a screen: its calc with `pressed`, its draw, then the texts drawn.
    template <class Screen> std::vector<uint32_t> frame(Screen* s, uint32_t pressed = 0) {
        g_input[0].m_cur = g_input[0].m_pressed = pressed;
        startFrame();
        g_ascii->calc();
        s->calc();
        s->draw();
        AsciiInf::onDrawKey0(g_ascii);
        ctrl->flushBatch();
        return read();
    }
    static int inked(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += (at(px, x, y) & 0xFFFFFF) != 0;
        return n;
    }
    // Ink in text row k (10 pixels from y 16) from x, and of the cursor column.
    static int row(const std::vector<uint32_t>& px, int k, int x0 = 42, int x1 = 120) {
        return inked(px, x0, 16 + 10 * k, x1, 26 + 10 * k);
    }
    static int cursor(const std::vector<uint32_t>& px, int k) { return row(px, k, 30, 40); }
};

TEST_F(DebugViewRender, TheSoundTestShowsItsRowsAndTheCursorOnTheChosenOne) {
    SoundTestInf* t = SoundTestInf::create();
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> px = frame(t);
    px = frame(t);
    EXPECT_GT(inked(px, 0, 0, 90, 12), 20) << "the title";
    EXPECT_GT(row(px, 0), 20) << "the effect row";
    EXPECT_GT(row(px, 1), 10) << "quit";
    EXPECT_EQ(row(px, 2), 0);
    EXPECT_GT(cursor(px, 0), 4);
    EXPECT_EQ(cursor(px, 1), 0);
    px = frame(t, kBtnDown);
    EXPECT_EQ(cursor(px, 0), 0);
    EXPECT_GT(cursor(px, 1), 4);
    EXPECT_EQ(inked(px, 120, 40, 640, 480), 0) << "nothing else";
}

TEST_F(DebugViewRender, TheViewerWithoutFilesSaysSoAboveItsOtherRows) {
    EclViewInf* v = EclViewInf::create();
    ASSERT_NE(v, nullptr);
    frame(v);
    const std::vector<uint32_t> px = frame(v);
    // "File not found." is the longest row.
    EXPECT_GT(row(px, 0, 100, 160), 10);
    EXPECT_GT(row(px, 1), 20);
    EXPECT_GT(row(px, 2), 10);
    EXPECT_EQ(row(px, 2, 80, 160), 0) << "quit is short";
    EXPECT_GT(cursor(px, 0), 4);
}

}  // namespace
