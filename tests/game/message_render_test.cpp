// A message script on the OpenGL device with the sample "front.anm" and portraits: the portraits
// and the text box appear with their records, the speaker's portrait is bright and the other dim,
// the two text lines show their words from the frames their records run, and a portrait that
// leaves is gone once it has faded.
#include <gtest/gtest.h>

#include <string>

#include "core/kovtask.h"
#include "core/sprttext.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "faceanm.h"
#include "frontanm.h"
#include "game/front.h"
#include "game/game.h"
#include "game/message.h"
#include "game/mother.h"
#include "msgwriter.h"
#include "platform/fonts.h"
#include "platform/support/gldevice.h"
#include "platform/system.h"

namespace {

class MessageRender : public mvtest::SprtRenderSuite {
protected:
    FrontInf* front = nullptr;

    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        startSprites();
        initFonts();
        MemFiles::files()["front.anm"] = makeFrontAnm();
        MemFiles::files()["face0.anm"] = makeFaceAnm(0);
        MemFiles::files()["face1.anm"] = makeFaceAnm(1);
        MsgBuilder b;
        b.script()
            .op(0, kMsgOpFaceA)
            .op(0, kMsgOpFaceB)
            .op(0, kMsgOpBox)
            .op(0, kMsgOpSpeakerA)
            .text(10, kMsgOpNextLine, "HHHH HHHH HHHH")
            .text(30, kMsgOpNextLine, "HHHH HHHH")
            .op(60, kMsgOpFaceALeave)
            .op(200, kMsgOpEnd);
        MemFiles::files()["sp1.msg"] = b.build();
        for (const auto& [name, slot] : {std::pair<const char*, int>{"front.anm", kFrontAnmSlot},
                                         {"face0.anm", kFaceAnmSlot0},
                                         {"face1.anm", kFaceAnmSlot1}}) {
            SprtGroupInf* g = ctrl->preloadAnimFile(name, slot);
            ASSERT_NE(g, nullptr) << g_log.m_text;
            ASSERT_TRUE(mvtest::finishAnimNow(ctrl, g)) << g_log.m_text;
        }
        resetGameState(&g_gameState);
        g_gameState.m_sceneId = kMessageScene0;
        g_gameSpeed = 1.0f;
        front = FrontInf::create();
        ASSERT_NE(front, nullptr) << g_log.m_text;
        front->startMsg(0);
        ASSERT_TRUE(front->msgRunning());
        ctrl->resetBatch();
    }
    void TearDown() override {
        if (!ctrl) return;
        FrontInf::release();
        releaseFonts();
        mvp::removePrivateFonts();
        MemFiles::files().clear();
        resetGameState(&g_gameState);
        endSprites();
    }
    // Frames of the display and the sprite manager up to frame n; the picture of layer 23.
    int m_frame = 0;
    std::vector<uint32_t> frameAt(int n) {
        for (; m_frame < n; m_frame++) {
            front->calc();
            ctrl->calcWorldList();
        }
        startFrame();
        ctrl->drawLayer(kFrontLayer - 1);  // the text box
        ctrl->drawLayer(kFrontLayer);
        ctrl->flushBatch();
        return read();
    }
    static int inked(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1, uint32_t minChannel) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const uint32_t c = at(px, x, y);
                const uint32_t m = std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF});
                n += m >= minChannel;
            }
        return n;
    }
    static uint32_t red(uint32_t c) { return (c >> 16) & 0xFF; }
    static uint32_t blue(uint32_t c) { return c & 0xFF; }
};

TEST_F(MessageRender, PortraitsBoxAndLinesShowOnTheirFrames) {
    const int ax = static_cast<int>(kFaceLeftX), bx = static_cast<int>(kFaceRightX),
              y = static_cast<int>(kFaceY);
    // Frame 20: both portraits are in; speaker A (character 0's red) bright, B (blue) dimmed.
    std::vector<uint32_t> px = frameAt(20);
    EXPECT_GT(red(at(px, ax, y)), 0xB0u) << std::hex << at(px, ax, y);
    EXPECT_GT(blue(at(px, bx, y)), 0x40u) << std::hex << at(px, bx, y);
    EXPECT_LT(blue(at(px, bx, y)), 0x80u) << std::hex << at(px, bx, y);
    // The box across the lower play field.
    EXPECT_GT(inked(px, 200, 400, 440, 416, 8), 200 * 16 / 2);
    // Line 1 was written at frame 11 and has faded in; line 2 is still empty.
    const int line1 = inked(px, 148, 384, 620, 401, 160), line2Before = inked(px, 148, 404, 620, 421, 160);
    EXPECT_GT(line1, 40);
    EXPECT_EQ(line2Before, 0);
    // Frame 45: the second line shows below the first.
    px = frameAt(45);
    EXPECT_GT(inked(px, 148, 404, 620, 421, 160), 30);
    EXPECT_GT(inked(px, 148, 384, 620, 401, 160), 40);
    // Frame 80: portrait A left at frame 61 and has faded out; B stays.
    px = frameAt(80);
    EXPECT_LT(red(at(px, ax, y)), 0x20u) << std::hex << at(px, ax, y);
    EXPECT_GT(blue(at(px, bx, y)), 0x40u);
}

}  // namespace
