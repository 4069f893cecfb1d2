// The frame-rate meter on a manual clock: the rate of each full second, the slow-down statistics
// (left alone while the game is paused or setting up), a clock stepping back, the frame skip, and
// its place in the after-present step next to what was there before.
#include <gtest/gtest.h>

#include <cmath>

#include "core/hooks.h"
#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/sound.h"
#include "game/fps.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/support/gamerun.h"

namespace {

double g_now = 0.0;
double manualClock() { return g_now; }

struct FpsTest : ::testing::Test {
    FuncCtrlInf* m_ctrl = nullptr;
    FPSInf* m_fps = nullptr;
    void SetUp() override {
        m_ctrl = new FuncCtrlInf();
        g_funcCtrl = m_ctrl;
        g_now = 10.0;
        g_mother.m_config.m_frameSkip = 0;
        m_fps = FPSInf::create();
        ASSERT_NE(m_fps, nullptr);
        m_fps->m_clock = manualClock;
        m_fps->m_secondStart = g_now;
    }
    void TearDown() override {
        FPSInf::release();
        EXPECT_EQ(g_fps, nullptr);
        g_funcCtrl = nullptr;
        delete m_ctrl;
        g_mother.m_config.m_frameSkip = 0;
    }
    // `frames` presents evenly spread over `seconds`.
    void run(int frames, double seconds) {
        const double start = g_now;
        for (int i = 1; i <= frames; i++) {
            g_now = start + seconds * i / frames;
            EXPECT_EQ(m_fps->measure(), 1);
        }
    }
};

TEST_F(FpsTest, SteadySixtyFramesASecondReadSixtyAndNoSlowDown) {
    run(60 * 3, 3.0);
    EXPECT_NEAR(m_fps->m_rate, 60.0f, 1.1f);
    EXPECT_FLOAT_EQ(m_fps->slowRate(), 0.0f);  // no game: no statistics
}

TEST_F(FpsTest, SlowRateIsANumberBeforeTheFirstSecond) {
    run(20, 0.5);
    EXPECT_FLOAT_EQ(m_fps->m_rate, 0.0f);
    EXPECT_FALSE(std::isnan(m_fps->slowRate()));
    EXPECT_FLOAT_EQ(m_fps->slowRate(), 0.0f);
}

TEST_F(FpsTest, AClockSteppingBackRestartsTheSecond) {
    run(30, 0.5);
    g_now = 5.0;  // earlier than the second's start
    m_fps->measure();
    EXPECT_DOUBLE_EQ(m_fps->m_secondStart, 5.0);
    EXPECT_GE(m_fps->m_rate, 0.0f);
    run(59, 59.0 / 60.0);
    EXPECT_FLOAT_EQ(m_fps->m_rate, 0.0f);  // the restarted second is not full yet
    run(1, 1.0 / 60.0);
    EXPECT_NEAR(m_fps->m_secondStart, 6.0, 1e-9);
    // The frames counted before the step stay in the restarted second.
    EXPECT_NEAR(m_fps->m_rate, 31.0f + 59.0f, 0.5f);
}

TEST_F(FpsTest, AFrameSkipOfOneCountsTwoFramesPerPresent) {
    g_mother.m_config.m_frameSkip = 1;
    run(30 * 2, 2.0);
    EXPECT_NEAR(m_fps->m_rate, 60.0f, 2.1f);
}

TEST_F(FpsTest, TheAfterPresentStepRunsTheMeterAndWhatWasThereBefore) {
    static int previousRuns = 0;
    previousRuns = 0;
    GameHooksInf saved = g_gameHooks;
    g_gameHooks.m_afterPresent = [] { previousRuns++; };
    installFpsMeter();
    installFpsMeter();  // a second install neither doubles nor loops
    const uint32_t before = m_fps->m_frames;
    g_gameHooks.m_afterPresent();
    EXPECT_EQ(previousRuns, 1);
    EXPECT_EQ(m_fps->m_frames, before + 1);
    g_gameHooks = saved;
    g_gameManagers = GameManagersInf();
}

// With a running game the counted seconds feed the statistics, except paused or initialising ones.
struct FpsGameTest : FpsTest {
    void SetUp() override {
        FpsTest::SetUp();
        for (InputInf& in : g_input) in = InputInf();
        g_gameManagers = GameManagersInf();
        resetGameState(&g_gameState);
        ASSERT_EQ(setCurrentScene(0, 1, &g_gameState), 0);
        g_mother.m_freshStart = 1;
        g_mother.m_nextScene = g_mother.m_scene = kSceneGame;
        ASSERT_NE(startGameAndWait(0), nullptr);
        ASSERT_FALSE(g_game->m_flags & kGameInitialising);
        m_fps->resetStatistics();
    }
    void TearDown() override {
        delete g_game;
        g_mother.m_jobThread.stop();
        drainMusicQueue();
        g_gameManagers = GameManagersInf();
        resetGameState(&g_gameState);
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        g_mother.m_scene = g_mother.m_nextScene = 0;
        FpsTest::TearDown();
    }
};

TEST_F(FpsGameTest, DroppedFramesGiveTheSlowRateAndPausedSecondsAreLeftOut) {
    const struct {
        int frames;
        uint32_t gameFlags;
        double measured, expected;  // added by this second
    } seconds[] = {
        {60, 0, 60, 60},
        {30, 0, 30, 60},                // half the frames dropped
        {58, 0, 60, 60},                // above 57 counts as full speed
        {10, kGamePaused, 0, 0},        // the pause menu
        {12, kGameInitialising, 0, 0},  // setting up
        {45, kGameNotTimed, 45, 60},    // only cleared
    };
    double measured = 0, expected = 0;
    for (const auto& s : seconds) {
        g_game->m_flags = s.gameFlags;
        run(s.frames, 1.0);
        measured += s.measured;
        expected += s.expected;
        EXPECT_NEAR(m_fps->m_rate, s.frames, 1.1) << s.frames;
        EXPECT_NEAR(m_fps->m_measured, measured, 1.1) << s.frames;
        EXPECT_DOUBLE_EQ(m_fps->m_expected, expected) << s.frames;
        EXPECT_FALSE(g_game->m_flags & kGameNotTimed);
    }
    EXPECT_NEAR(m_fps->slowRate(), 100.0 - 100.0 * measured / expected, 0.5);
    EXPECT_GT(m_fps->slowRate(), 10.0f);
}

}  // namespace

// The rate text starts at (588, 470) unless it would run past the screen's right or bottom edge.
TEST(FpsText, TheRateEndsInsideTheScreen) {
    const struct {
        int length;
        float advance, lineHeight;
        float x, y;
    } cases[] = {
        {7, 9.0f, 14.0f, 577.0f, 466.0f},   // "60.0fps" in the default font
        {6, 9.0f, 14.0f, 586.0f, 466.0f},   // "9.9fps"
        {4, 9.0f, 10.0f, 588.0f, 470.0f},   // fits where it is
        {7, 7.0f, 9.0f, 588.0f, 470.0f},    // a narrower font fits too
        {7, 18.0f, 28.0f, 514.0f, 452.0f},  // twice the size
    };
    for (const auto& c : cases) {
        const FpsTextPosInf at = fpsTextPos(c.length, c.advance, c.lineHeight);
        EXPECT_FLOAT_EQ(at.x, c.x) << c.length << " x " << c.advance;
        EXPECT_FLOAT_EQ(at.y, c.y) << c.length << " x " << c.advance;
    }
}
