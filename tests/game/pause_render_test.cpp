// The pause screen on the OpenGL device with the sample glyph file: the pause menu and the result
// screens show each of their items, the chosen one in yellow, a disabled one dimmed, and the fail
// screen its hint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asciianm.h"
#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/sprtrender.h"
#include "game/ascii.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/support/anmload.h"
#include "platform/fonts.h"
#include "platform/support/gldevice.h"
#include "platform/system.h"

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

}  // namespace
