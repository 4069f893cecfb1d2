// The head-up display on the OpenGL device with the sample "front.anm" and glyph file: the clock
// shows the digits of the time left at its places (and none without a clock), warns in colour at
// ten seconds, the frame columns frame the play field, and the queued scores appear at theirs.
#include <gtest/gtest.h>

#include <string>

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
#include "game/photo.h"
#include "photoanm.h"
#include "platform/fonts.h"
#include "platform/support/gldevice.h"
#include "platform/system.h"

namespace {

class FrontRender : public mvtest::SprtRenderSuite {
protected:
    FrontInf* front = nullptr;

    void load(const char* name, int slot) {
        SprtGroupInf* g = ctrl->preloadAnimFile(name, slot);
        ASSERT_NE(g, nullptr) << g_log.m_text;
        ASSERT_TRUE(mvtest::finishAnimNow(ctrl, g)) << g_log.m_text;
    }
    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        startSprites();
        const std::string font = privateFont();
        MemFiles::files()["ascii.anm"] = makeAsciiAnm(font.c_str());
        mvp::removePrivateFonts();
        MemFiles::files()["front.anm"] = makeFrontAnm();
        load("ascii.anm", kAsciiAnmSlot);
        load("front.anm", kFrontAnmSlot);
        ASSERT_NE(createAsciiInf(), nullptr) << g_log.m_text;
        resetGameState(&g_gameState);
        g_gameState.m_sceneId = 11;
        g_mother.m_freshStart = 0;
        front = FrontInf::create();
        ASSERT_NE(front, nullptr) << g_log.m_text;
        front->resetHud();
        ctrl->resetBatch();
    }
    void TearDown() override {
        if (!ctrl) return;
        FrontInf::release();
        deleteAsciiInf();
        MemFiles::files().clear();
        resetGameState(&g_gameState);
        endSprites();
    }
    // One frame of the display: its calc, its draw, then the key-1 texts it queued.
    std::vector<uint32_t> frame() {
        startFrame();
        g_ascii->calc();
        front->calc();
        front->draw();
        ctrl->flushBatch();
        AsciiInf::onDrawKey1(g_ascii);
        ctrl->flushBatch();
        return read();
    }
    static bool lit(uint32_t c) { return ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) > 150; }
    // Which of three segments of the clock digit centred at (cx, cy) are lit: the middle, the
    // lower left and the upper right, as a 3-bit number (middle 4, lower left 2, upper right 1).
    static int segments(const std::vector<uint32_t>& px, int cx, int cy) {
        const int x = cx - kFrontDigitW / 2, y = cy - kFrontDigitH / 2;
        return (lit(at(px, x + 5, y + 7)) ? 4 : 0) | (lit(at(px, x + 1, y + 12)) ? 2 : 0) |
               (lit(at(px, x + 10, y + 4)) ? 1 : 0);
    }
    static int digitSegments(int d) {
        static const int kBits[10] = {3, 1, 7, 5, 5, 4, 6, 1, 7, 5};  // middle, lower left, upper right
        return kBits[d];
    }
    static int inked(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += (at(px, x, y) & 0xFFFFFF) != 0;
        return n;
    }
    void setClock(int frames, float exact) {
        g_gameState.m_secondClock.set(1);
        g_gameState.m_sceneClock.set(frames);
        g_gameState.m_sceneClock.m_frac = exact;
    }
};

// A retry keeps the front display, its calc out of play through the set-up (the frame stays
// drawn), until the retry's frame 0 resets the display and turns it on again.
TEST_F(FrontRender, ARetryHoldsTheDisplaysCalcUntilItsFrameZero) {
    const GameManagersInf saved = g_gameManagers;
    installFrontManager();
    const GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrFront];
    ASSERT_NE(front->m_calcTask, nullptr);
    ASSERT_TRUE(front->m_calcTask->isActive());
    h.keepForRetry();
    EXPECT_FALSE(front->m_calcTask->isActive());
    EXPECT_TRUE(front->m_drawTask->isActive());
    h.sceneStart();
    EXPECT_TRUE(front->m_calcTask->isActive());
    g_gameManagers = saved;
}

TEST_F(FrontRender, TheClockShowsTheTimeLeftAtItsPlaces) {
    const struct {
        int frames;
        float exact;
        int digits[5];
    } cases[] = {
        {3599, 3599.94f, {0, 5, 9, 9, 9}},  // 59.999 s
        {7230, 7230.0f, {1, 2, 0, 5, 0}},   // 120.5 s
        {60 * 1200, 72000.0f, {9, 9, 9, 9, 9}},
    };
    const int x[5] = {static_cast<int>(kFrontClockX), static_cast<int>(kFrontClockX + kFrontClockPitch),
                      static_cast<int>(kFrontClockX + 2 * kFrontClockPitch),
                      static_cast<int>(kFrontClockX + kFrontClockTenthsX),
                      static_cast<int>(kFrontClockX + kFrontClockTenthsX + kFrontClockPitch)};
    for (const auto& c : cases) {
        setClock(c.frames, c.exact);
        frame();  // the sprites become visible one script frame after their start
        const std::vector<uint32_t> px = frame();
        for (int k = 0; k < 5; k++)
            EXPECT_EQ(segments(px, x[k], static_cast<int>(kFrontClockY)), digitSegments(c.digits[k]))
                << c.frames << " digit " << k;
    }
}

TEST_F(FrontRender, ASceneWithoutAClockShowsNoDigitsButTheFrame) {
    frame();
    const std::vector<uint32_t> px = frame();
    EXPECT_EQ(inked(px, 280, 28, 380, 52), 0);
    // The frame covers the two columns beside the play field and the strips above and below it,
    // so nothing drawn past the field's edges shows; nothing covers the play field.
    EXPECT_GT(inked(px, 0, 100, 128, 400), 128 * 300 * 9 / 10);
    EXPECT_GT(inked(px, 512, 100, 640, 400), 128 * 300 * 9 / 10);
    EXPECT_GT(inked(px, 0, 0, 640, 14), 640 * 14 * 9 / 10);
    EXPECT_GT(inked(px, 0, 466, 640, 480), 640 * 14 * 9 / 10);
    EXPECT_EQ(inked(px, 132, 60, 508, 460), 0);
}

// While the photo manager captures the screen the display draws nothing: no clock, no frame and
// no scores go into the photo; afterwards it shows again.
TEST_F(FrontRender, NothingIsDrawnWhileAPhotoCapturesTheScreen) {
    MemFiles::files()["photo.anm"] = makePhotoAnm();
    load("photo.anm", kPhotoAnmSlot);
    ASSERT_NE(PhotoInf::create(kGamePlay), nullptr) << g_log.m_text;
    g_gameState.m_highScore = 7654321;
    setClock(3599, 3599.94f);
    frame();
    std::vector<uint32_t> px = frame();
    EXPECT_GT(inked(px, 0, 100, 128, 400), 128 * 300 * 9 / 10);
    EXPECT_GT(inked(px, 128, 20, 200, 45), 30);
    g_photo->m_flags |= kPhotoCapturing;
    frame();  // the scores queued last frame show once more
    px = frame();
    EXPECT_EQ(inked(px, 0, 0, 640, 480), 0);
    g_photo->m_flags &= ~kPhotoCapturing;
    frame();
    px = frame();
    EXPECT_GT(inked(px, 0, 100, 128, 400), 128 * 300 * 9 / 10);
    EXPECT_GT(inked(px, 128, 20, 200, 45), 30);
    EXPECT_GT(inked(px, 280, 28, 380, 52), 0) << "the clock";
    delete g_photo;
}

// While the pause screen shows a fail or clear screen the clock is hidden; the frame and the
// scores stay. Its menu leaves the clock alone.
TEST_F(FrontRender, TheResultScreensHideTheClock) {
    const std::string hints = "hint 1\n";
    MemFiles::files()["help.txt"] = std::vector<uint8_t>(hints.begin(), hints.end());
    ASSERT_NE(PauseInf::create(kGamePlay), nullptr) << g_log.m_text;
    setClock(3599, 3599.94f);
    const struct {
        int32_t state;
        bool clock;
    } cases[] = {
        {PauseInf::kIdle, true},          {PauseInf::kMenu, true},         {13, false},
        {PauseInf::kFail, false},         {PauseInf::kFailClosing, false}, {PauseInf::kClearShown, false},
        {PauseInf::kClearClosing, false}, {PauseInf::kPrompt, true},
    };
    for (const auto& c : cases) {
        g_pause->m_state = c.state;
        frame();
        const std::vector<uint32_t> px = frame();
        EXPECT_EQ(inked(px, 280, 28, 380, 52) > 0, c.clock) << c.state;
        EXPECT_GT(inked(px, 0, 100, 128, 400), 128 * 300 * 9 / 10) << c.state;
    }
    PauseInf::release();
}

TEST_F(FrontRender, TheLastTenSecondsTurnTheClockYellow) {
    setClock(600, 600.0f);
    frame();
    std::vector<uint32_t> px = frame();
    const int cx = static_cast<int>(kFrontClockX + kFrontClockPitch), cy = static_cast<int>(kFrontClockY);
    const uint32_t before = at(px, cx - 6 + 1, cy - 8 + 12);  // ten seconds: the 1's lower left is dark
    EXPECT_FALSE(lit(before));
    setClock(599, 599.0f);  // 9.98 s: the ones digit 9 shows its middle in the warning colour
    frame();
    px = frame();  // the interrupt takes effect at the sprite's next script frame
    const uint32_t c = at(px, static_cast<int>(kFrontClockX + 2 * kFrontClockPitch) - 1, cy - 1);
    EXPECT_GT((c >> 16) & 0xFF, 200u) << std::hex << c;
    EXPECT_LT(c & 0xFF, 120u) << std::hex << c;  // little blue: yellow
}

TEST_F(FrontRender, TheQueuedScoresShowRightAlignedAtTheirPlaces) {
    g_gameState.m_highScore = 7654321;
    g_gameState.m_score = 5;
    frame();
    std::vector<uint32_t> px = frame();
    // The high score starts at x 128; the scene score of one digit ends at 507.
    EXPECT_GT(inked(px, 128, 20, 200, 45), 30);
    EXPECT_GT(inked(px, 490, 20, 508, 45), 10);
    EXPECT_EQ(inked(px, 420, 20, 488, 45), 0);
    g_gameState.m_score = 1234567;
    px = frame();
    EXPECT_GT(inked(px, 420, 20, 488, 45), 30);
    EXPECT_EQ(inked(px, 508, 20, 512, 45), 0) << "right-aligned: nothing past 507";
}

TEST(FrontHud, ClockDigitsAndAlphaFollowTheirRules) {
    const struct {
        int frames;
        float exact;
        int digits[5];
    } clocks[] = {{3599, 3599.94f, {0, 5, 9, 9, 9}},
                  {0, 0.0f, {0, 0, 0, 0, 0}},
                  {-30, -30.0f, {0, 0, 0, 0, 0}},
                  {60000, 60000.0f, {9, 9, 9, 9, 9}},
                  {90, 90.5f, {0, 0, 1, 5, 0}}};
    for (const auto& c : clocks) {
        int d[5];
        frontClockDigits(c.frames, c.exact, d);
        for (int k = 0; k < 5; k++) EXPECT_EQ(d[k], c.digits[k]) << c.frames << " " << k;
    }
    const struct {
        float y;
        int alpha;
    } alphas[] = {{-100, 64}, {63.9f, 64}, {64, 64}, {96, 159}, {127.9f, 254}, {128, 255}, {400, 255}};
    for (const auto& a : alphas) EXPECT_EQ(frontHudAlpha(a.y), a.alpha) << a.y;
}

}  // namespace
