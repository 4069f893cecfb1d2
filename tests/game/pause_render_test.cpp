// The pause screen on the OpenGL device with the sample glyph file: the pause menu and the result
// screens show each of their items, the chosen one in yellow, a disabled one dimmed, and the fail
// screen its hint; with the sample text and front art, the captured play field under the menu and
// the bar of the chosen item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asciianm.h"
#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "frontanm.h"
#include "game/ascii.h"
#include "game/front.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/pause.h"
#include "platform/fonts.h"
#include "platform/support/gldevice.h"
#include "platform/system.h"
#include "sampleanm.h"

namespace {

enum Ink { kNone, kYellow, kGrey, kDim };

Ink classify(uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (r > 150 && g > 150 && b < 60) return kYellow;
    const bool neutral = std::abs(r - g) < 12 && std::abs(r - b) < 12;
    if (neutral && r > 120) return kGrey;
    if (neutral && r > 40) return kDim;
    return kNone;
}

class PauseRender : public mvtest::SprtRenderSuite {
protected:
    AsciiInf* ascii = nullptr;

    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        startSprites();
        const std::string font = privateFont();
        MemFiles::files()["ascii.anm"] = makeAsciiAnm(font.c_str());
        MemFiles::files()["front.anm"] = makeFrontAnm(font.c_str());
        MemFiles::files()["text.anm"] = makeTextAnm();
        mvp::removePrivateFonts();
        const std::string hints = "level:0\nKeep moving\nand aim well\n";
        MemFiles::files()["help.txt"] = std::vector<uint8_t>(hints.begin(), hints.end());
        SprtGroupInf* g = ctrl->preloadAnimFile("ascii.anm", kAsciiAnmSlot);
        ASSERT_NE(g, nullptr) << g_log.m_text;
        ASSERT_TRUE(mvtest::finishAnimNow(ctrl, g)) << g_log.m_text;
        ascii = createAsciiInf();
        ASSERT_NE(ascii, nullptr) << g_log.m_text;
        ctrl->resetBatch();
        resetGameState(&g_gameState);
        g_input[0] = InputInf();
    }
    void TearDown() override {
        if (!ctrl) return;
        PauseInf::release();
        g_mother.m_screenSprt[kScreenSprtToBack] = nullptr;
        deleteAsciiInf();
        MemFiles::files().clear();
        endSprites();
        g_gameSpeed = 1.0f;
        g_mother.m_nextScene = kSceneNone;
    }
    void frames(PauseInf* p, int n, uint32_t pressed = 0) {
        for (int i = 0; i < n; i++) {
            g_input[0].m_pressed = i == 0 ? pressed : 0;
            p->calc();
        }
        g_input[0].m_pressed = 0;
    }
    std::vector<uint32_t> drawn(PauseInf* p) {
        dev->clear(mvp::kClearColor, 0xFF000000u, 1.0f);
        ascii->clearQueue();
        p->draw();
        AsciiInf::onDrawKey0(ascii);
        ctrl->flushBatch();
        return read();
    }
    // The sprites of the screen's two layers as drawn now.
    std::vector<uint32_t> drawnLayers() {
        dev->clear(mvp::kClearColor, 0xFF000000u, 1.0f);
        ctrl->drawLayer(32);
        ctrl->drawLayer(31);
        ctrl->flushBatch();
        return read();
    }
    // A pass of the overlay with the UI sprites it made, `pressed` newly pressed.
    void uiFrames(PauseInf* p, int n, uint32_t pressed = 0) {
        for (int i = 0; i < n; i++) {
            ctrl->calcUiList();
            g_input[0].m_pressed = i == 0 ? pressed : 0;
            p->calc();
        }
        g_input[0].m_pressed = 0;
    }
    // The ink of each kind in the band of one text line at (x, y).
    static int inkIn(const std::vector<uint32_t>& px, int x, int y, Ink kind) {
        int n = 0;
        for (int j = y; j < y + 18; j++)
            for (int i = x; i < x + 120; i++) n += classify(at(px, i, j)) == kind;
        return n;
    }
    void expectRows(const std::vector<uint32_t>& px, int x, int y, const std::vector<Ink>& rows,
                    const char* what) {
        for (size_t r = 0; r < rows.size(); r++) {
            const int ry = y + 20 * static_cast<int>(r);
            for (Ink k : {kYellow, kGrey, kDim}) {
                if (rows[r] == kGrey && k == kDim) continue;  // the edges of grey glyphs are dimmer grey
                if (k == rows[r]) EXPECT_GT(inkIn(px, x, ry, k), 20) << what << " row " << r << " ink " << k;
                else EXPECT_LT(inkIn(px, x, ry, k), 3) << what << " row " << r << " ink " << k;
            }
        }
    }
};

TEST_F(PauseRender, ThePauseMenuShowsItsFiveItemsWithTheChosenOneInYellow) {
    PauseInf* p = PauseInf::create(kGamePlay);
    ASSERT_NE(p, nullptr);
    p->openMenu();
    std::vector<uint32_t> px = drawn(p);
    expectRows(px, 256, 176, {kNone, kNone, kNone, kNone, kNone}, "opening");
    frames(p, 11);
    px = drawn(p);
    expectRows(px, 256, 176, {kYellow, kGrey, kGrey, kGrey, kGrey}, "open");
    frames(p, 1, kBtnDown);
    px = drawn(p);
    expectRows(px, 256, 176, {kGrey, kYellow, kGrey, kGrey, kGrey}, "after down");
}

TEST_F(PauseRender, InReplayPlaybackSaveAndManualAreDimmed) {
    PauseInf* p = PauseInf::create(kGameReplay);
    ASSERT_NE(p, nullptr);
    p->openMenu();
    frames(p, 11);
    expectRows(drawn(p), 256, 176, {kYellow, kGrey, kDim, kDim, kGrey}, "replay");
}

TEST_F(PauseRender, TheClearScreenOfALastSceneShowsNextDimmedAndQuitChosen) {
    PauseInf* p = PauseInf::create(kGamePlay);
    ASSERT_NE(p, nullptr);
    g_gameState.m_level = 0;
    g_gameState.m_index = 5;
    p->openClearScreen();
    frames(p, 12);
    ASSERT_EQ(p->m_state, PauseInf::kClear);
    expectRows(drawn(p), 160, 240, {kDim, kYellow, kGrey, kGrey}, "clear");
}

TEST_F(PauseRender, TheFailScreenShowsItsItemsAndItsHint) {
    PauseInf* p = PauseInf::create(kGamePlay);
    ASSERT_NE(p, nullptr);
    p->openFailScreen();
    frames(p, 3);
    ASSERT_EQ(p->m_state, PauseInf::kFail);
    std::vector<uint32_t> px = drawn(p);
    expectRows(px, 160, 240, {kYellow, kGrey, kGrey, kGrey}, "fail");
    // The hint's two lines in their warm white.
    for (int line = 0; line < 2; line++) {
        int warm = 0;
        for (int j = 368 + 20 * line; j < 386 + 20 * line; j++)
            for (int i = 144; i < 264; i++) {
                const uint32_t c = at(px, i, j);
                warm += ((c >> 16) & 0xFF) > 150 && (c & 0xFF) > 90 && ((c >> 16) & 0xFF) > (c & 0xFF) + 20;
            }
        EXPECT_GT(warm, 20) << "hint line " << line;
    }
}

TEST_F(PauseRender, TheCapturedPlayFieldStaysDimmedUnderTheMenuAndItsTintLeavesWithIt) {
    ASSERT_NE(mvtest::loadAnimNow(ctrl, "text.anm", 0), nullptr) << g_log.m_text;
    // The play field as it stands when the menu opens: grey, with a red square.
    dev->clear(mvp::kClearColor, 0xFF000000u, 1.0f);
    mvp::Viewport v;
    v.m_x = 128, v.m_y = 16, v.m_width = 384, v.m_height = 448;
    dev->setViewport(v);
    dev->clear(mvp::kClearColor, 0xFF606060u, 1.0f);
    v.m_x = 200, v.m_y = 100, v.m_width = 100, v.m_height = 100;
    dev->setViewport(v);
    dev->clear(mvp::kClearColor, 0xFFFF0000u, 1.0f);
    dev->setViewport(mvp::Viewport());
    SprtInf field;
    field.m_color = 0xFFFFFFFFu;
    g_mother.m_screenSprt[kScreenSprtToBack] = &field;
    PauseInf* p = PauseInf::create(kGamePlay);
    ASSERT_NE(p, nullptr);
    p->openMenu();
    ASSERT_NE(p->m_captureSprite, 0);
    ctrl->runPendingCaptures();  // as the present of this frame does
    uiFrames(p, 16);
    // The play field itself is gone now: what shows is the capture, dimmed.
    std::vector<uint32_t> px = drawnLayers();
    const uint32_t red = at(px, 250, 150), grey = at(px, 150, 300), outside = at(px, 560, 150);
    EXPECT_GT((red >> 16) & 0xFF, 110u) << std::hex << red;
    EXPECT_LT((red >> 16) & 0xFF, 200u) << std::hex << red;
    EXPECT_LT((red >> 8) & 0xFF, 30u) << std::hex << red;
    EXPECT_GT(grey & 0xFF, 40u) << std::hex << grey;
    EXPECT_LT((grey >> 8) & 0xFF, 0x60u) << std::hex << grey;
    EXPECT_EQ(outside & 0xFFFFFF, 0u) << std::hex << outside;
    // The play field behind takes the capture's tint, at full alpha.
    p->draw();
    EXPECT_EQ(field.m_color >> 24, 0xFFu);
    EXPECT_LT(field.m_color & 0xFF, 0xC0u) << std::hex << field.m_color;
    EXPECT_LT((field.m_color >> 16) & 0xFF, 0xC0u) << std::hex << field.m_color;
    // Resumed: the capture fades out and the play field is white again.
    uiFrames(p, 1, kBtnEsc);
    uiFrames(p, 30);
    EXPECT_EQ(p->m_state, PauseInf::kIdle);
    p->draw();
    EXPECT_EQ(p->m_captureSprite, 0);
    EXPECT_EQ(field.m_color, 0xFFFFFFFFu);
    px = drawnLayers();
    EXPECT_EQ(at(px, 250, 150) & 0xFFFFFF, 0u) << "the capture has gone";
}

TEST_F(PauseRender, TheChosenPauseItemsBarLightsUpUnderItsWords) {
    ASSERT_NE(mvtest::loadAnimNow(ctrl, "front.anm", kFrontAnmSlot), nullptr) << g_log.m_text;
    PauseInf* p = PauseInf::create(kGamePlay);
    ASSERT_NE(p, nullptr);
    p->openMenu();
    // A bar's colour right of its item's words: warm when chosen, cool otherwise.
    auto lit = [](const std::vector<uint32_t>& px, int item) {
        const uint32_t c = at(px, 370, 176 + 20 * item + 9);
        const int r = (c >> 16) & 0xFF, b = c & 0xFF;
        return r > b + 60 ? 1 : b > r ? 0 : -1;
    };
    uiFrames(p, 12);
    ASSERT_EQ(p->m_state, PauseInf::kMenu);
    std::vector<uint32_t> px = drawnLayers();
    EXPECT_EQ(lit(px, 0), 1);
    for (int k = 1; k < 5; k++) EXPECT_EQ(lit(px, k), 0) << k;
    uiFrames(p, 2, kBtnDown);
    px = drawnLayers();
    EXPECT_EQ(lit(px, 0), 0);
    EXPECT_EQ(lit(px, 1), 1);
    EXPECT_EQ(lit(px, 2), 0);
}

}  // namespace
