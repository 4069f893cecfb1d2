#include "core/main.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/kovtask.h"
#include "game/config.h"
#include "platform/clock.h"
#include "support/anmfiles.h"

namespace {

// The loop on a manual clock and the null device: one calc task and one draw task that record
// the frame they ran in; hooks record what the loop asks of the root.
struct Loop : ::testing::Test {
    mvp::ManualClock clk;
    ConfigInf cfg;
    std::atomic<uint32_t> flags{0};
    int32_t async = 0;
    int32_t rect[4] = {};
    mvp::NullGfxDevice* dev = nullptr;
    static inline int calcs, draws, jobStops;
    static inline int calcReport;
    static inline int setCounterAt;  // calc pass that sets the draw counter to 99
    static inline std::vector<int> drawnFrames;
    static inline std::vector<std::string> shots;

    static int calcTask(void*) {
        calcs++;
        if (calcs == setCounterAt) g_main.m_drawCounter = 99;
        return calcReport;
    }
    static int drawTask(void*) {
        draws++;
        drawnFrames.push_back(calcs);
        return 1;
    }

    void SetUp() override {
        TearDown();  // table cases start afresh
        calcs = draws = jobStops = 0;
        calcReport = 1;
        setCounterAt = -1;
        drawnFrames.clear();
        shots.clear();
        clk.m_now = 1000000;
        mvp::setClock(&clk);
        g_main.m_clockStart = 0;
        g_main.m_clockOrigin = 0;
        g_main.m_windowFlags = 0;
        g_main.m_window = nullptr;
        g_main.m_modeKeyCountdown = 0;
        g_main.resetSleepTable();
        g_main.m_drawCounter = -4;
        g_main.m_frameStart = g_main.m_prevReading = g_main.m_nextTick = getTime();
        g_main.m_lastPresentEnd = g_main.m_rasterRef = getTime();
        cfg.setDefaults();
        g_gameHooks = GameHooksInf();
        g_gameHooks.m_settings = &cfg;
        g_gameHooks.m_mainFlags = &flags;
        g_gameHooks.m_asyncPresent = &async;
        g_gameHooks.m_windowRect = rect;
        g_gameHooks.m_stopJobThread = [] { jobStops++; };
        g_gameHooks.m_snapShotScreen = [](const char* p) {
            shots.push_back(p);
            return 0;
        };
        mvp::DeviceDesc d;
        d.m_swapInterval = 0;
        dev = new mvp::NullGfxDevice(d);
        g_main.m_device = dev;
        g_funcCtrl = new FuncCtrlInf();
        g_funcCtrl->addCalcActive(calcTask, nullptr, 1);
        g_funcCtrl->addDrawActive(drawTask, nullptr, 1);
    }
    void TearDown() override {
        mvp::setClock(&clk);
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        delete dev;
        dev = nullptr;
        g_main.m_device = nullptr;
        g_gameHooks = GameHooksInf();
        mvp::setClock(nullptr);
    }
    void advanceMs(double ms) { clk.advance(static_cast<int64_t>(ms * 1000)); }
};

TEST_F(Loop, FrameSkipDrawsEveryNthFrameAfterFourUndrawnFrames) {
    struct Case {
        int skip;
        std::vector<int> drawn;
    } cases[] = {{0, {5, 6, 7, 8, 9}}, {1, {6, 8, 10, 12}}, {2, {7, 10, 13}}};
    for (const Case& c : cases) {
        SetUp();
        cfg.m_frameSkip = static_cast<uint8_t>(c.skip);
        for (int i = 0; i < 13; i++) ASSERT_EQ(g_main.frameBody(0), 0);
        std::vector<int> expect = c.drawn;
        drawnFrames.resize(std::min(drawnFrames.size(), expect.size()));
        EXPECT_EQ(drawnFrames, expect) << "frame skip " << c.skip;
        EXPECT_EQ(calcs, 13);
        EXPECT_EQ(dev->count(mvp::NullGfxDevice::kPresent), draws);
        TearDown();
    }
}

TEST_F(Loop, CounterSetTo99DuringCalcDrawsThatFrameAndRestartsTheCount) {
    cfg.m_frameSkip = 2;
    setCounterAt = 8;
    for (int i = 0; i < 12; i++) g_main.frameBody(0);
    EXPECT_EQ(drawnFrames, (std::vector<int>{7, 8, 11}));
}

TEST_F(Loop, CalcReportDecidesTheFrameResult) {
    struct Case {
        int taskCode;
        int result;
        int jobStops;
    } cases[] = {{kTaskQuit, 1, 1}, {kTaskRestart, 2, 1}, {kTaskStop, 0, 0}, {kTaskNext, 0, 0}};
    for (const Case& c : cases) {
        SetUp();
        calcReport = c.taskCode;
        EXPECT_EQ(g_main.frameBody(0), c.result) << c.taskCode;
        EXPECT_EQ(jobStops, c.jobStops) << c.taskCode;
        EXPECT_EQ(draws, 0);
        TearDown();
    }
}

TEST_F(Loop, TimerPacingRunsOnlyPastTheTickAndDropsMissedTicks) {
    double tick0 = g_main.m_nextTick;
    // Exactly at the tick: not past it.
    EXPECT_EQ(g_main.runFrameTimer(), 0);
    EXPECT_EQ(calcs, 0);
    // Just past: runs, next tick one frame on; a request 1 ms later is not due.
    advanceMs(0.5);
    g_main.runFrameTimer();
    EXPECT_EQ(calcs, 1);
    EXPECT_NEAR(g_main.m_nextTick, tick0 + 1.0 / 60, 1e-9);
    // 3.5 frames late: one body, and the next tick jumps past now.
    advanceMs(1000.0 * 3.5 / 60);
    g_main.runFrameTimer();
    EXPECT_EQ(calcs, 2);
    EXPECT_GE(g_main.m_nextTick, getTime() - 0.0011);
    EXPECT_LT(g_main.m_nextTick - getTime(), 1.0 / 60);
    EXPECT_NEAR(std::fmod(g_main.m_nextTick - tick0 + 1e-9, 1.0 / 60), 0.0, 1e-6);
}

TEST_F(Loop, TimerPacingSleepsOnlyWithAtLeastOneAndAHalfMillisecondsLeft) {
    struct Case {
        double leftMs;
        int64_t slept;
    } cases[] = {{1.6, 1000}, {1.5, 1000}, {1.4, 0}, {10.0, 1000}};
    for (const Case& c : cases) {
        SetUp();
        g_main.m_nextTick = getTime() + c.leftMs / 1000.0;
        clk.m_slept = 0;
        EXPECT_EQ(g_main.runFrameTimer(), 0);
        EXPECT_EQ(clk.m_slept, c.slept) << c.leftMs;
        TearDown();
    }
}

TEST_F(Loop, ClockGoingBackRestartsTheTickFromNow) {
    advanceMs(1);
    g_main.runFrameTimer();
    ASSERT_EQ(calcs, 1);
    clk.advance(-500000);
    EXPECT_EQ(g_main.runFrameTimer(), 0);
    EXPECT_NEAR(g_main.m_nextTick, getTime() - 0.0, 0.0011);
    advanceMs(0.2);
    g_main.runFrameTimer();
    EXPECT_EQ(calcs, 2);
}

TEST_F(Loop, GetTimeNeverGoesBelowZero) {
    double a = getTime();
    clk.advance(-5000000);
    EXPECT_EQ(getTime(), 0.0);
    advanceMs(10);
    EXPECT_NEAR(getTime(), 0.010, 1e-9);
    EXPECT_GE(a, 0.0);
}

// Whole loop iterations (no events waiting) for one second of the manual clock, after a first
// second (whose first four undrawn frames do not wait in raster and vsync pacing).
TEST_F(Loop, EachPacingModeRunsSixtyCalcPassesASecond) {
    struct Case {
        const char* what;
        bool raster;
        int swap;
    } cases[] = {{"timer", false, 0}, {"raster", true, 0}, {"vsync without a blocking swap", false, 1}};
    for (const Case& c : cases) {
        SetUp();
        cfg.m_frameSkip = 0;
        if (c.raster) g_main.m_windowFlags |= kWinFlagRaster;
        dev->setSwapInterval(c.swap);
        int guard = 0;
        for (int second = 0; second < 2; second++) {
            calcs = 0;
            double end = getTime() + 1.0;
            while (getTime() < end && guard++ < 100000) {
                ASSERT_EQ(g_main.loopStep(), 0);
                clk.advance(100);  // the loop's own work
            }
        }
        EXPECT_NEAR(calcs, 60, 1) << c.what;
        TearDown();
    }
}

// A late frame does not move the frames after it: with a swap that does not wait (vsync asked
// for, nothing blocking) and in the raster mode, presents after one long frame fall back on the
// 1/60 s grid of those before it.
TEST_F(Loop, ALateFrameDoesNotMoveTheNextPresents) {
    struct Case {
        const char* what;
        bool raster;
        int swap;
    } cases[] = {{"vsync without a blocking swap", false, 1}, {"raster", true, 0}};
    static std::vector<double> presents;
    for (const Case& c : cases) {
        SetUp();
        cfg.m_frameSkip = 0;
        if (c.raster) g_main.m_windowFlags |= kWinFlagRaster;
        dev->setSwapInterval(c.swap);
        presents.clear();
        g_gameHooks.m_afterPresent = [] { presents.push_back(getTime()); };
        const int lateFrame = 20, frames = 40;
        int guard = 0;
        while (presents.size() < static_cast<size_t>(frames) && guard++ < 100000) {
            size_t before = presents.size();
            ASSERT_EQ(g_main.loopStep(), 0);
            clk.advance(1000);  // the loop's own work
            // One frame whose work takes a tick and a half.
            if (presents.size() != before && presents.size() == static_cast<size_t>(lateFrame))
                clk.advance(25000);
        }
        ASSERT_EQ(presents.size(), static_cast<size_t>(frames)) << c.what;
        // The grid of the frames before the late one, from their average phase.
        const double tick = 1.0 / 60.0;
        // Distance of a present from the grid through `ref`, either side.
        auto offGrid = [&](double t, double ref) {
            double d = std::fmod(std::fabs(t - ref), tick);
            return std::min(d, tick - d);
        };
        double ref = presents[lateFrame - 2];
        for (int k = lateFrame - 8; k < lateFrame; k++)
            EXPECT_LT(offGrid(presents[k], ref), 0.0005) << c.what << " before, frame " << k;
        for (int k = lateFrame + 4; k < frames; k++) {
            EXPECT_LT(offGrid(presents[k], ref), 0.0011) << c.what << " after, frame " << k;
            EXPECT_NEAR(presents[k] - presents[k - 1], tick, 0.0011) << c.what << " frame " << k;
        }
        TearDown();
    }
}

TEST_F(Loop, RasterSleepTableLearnsTheIdleTime) {
    struct Case {
        int current, counter;
        double sinceLastPresentMs;
        int expectCurrent, expectCounter;
    } cases[] = {
        {15, 0, 2.0, 12, 0},   // over budget: current := remaining (16.67 - 2 - 2.5 -> 12)
        {10, 0, 2.0, 10, 1},   // under budget: count
        {10, 14, 2.0, 11, 0},  // the 15th time: one more millisecond
        {15, 14, 0.0, 14, 0},  // never beyond what remains
        {5, 0, 20.0, 0, 0},    // late: nothing remains
    };
    for (const Case& c : cases) {
        SetUp();
        SleepEntryInf& e = g_main.m_sleepTable[0];
        e.m_current = c.current;
        e.m_counter = c.counter;
        g_main.m_lastPresentEnd = getTime() - c.sinceLastPresentMs / 1000.0;
        g_main.m_rasterRef = getTime() - 0.1;  // long ago: no wait, and current - 1 when positive
        g_main.presentRaster();
        int wantCurrent = c.expectCurrent > 0 ? c.expectCurrent - 1 : 0;
        EXPECT_EQ(e.m_current, wantCurrent) << c.current << "/" << c.counter << "/" << c.sinceLastPresentMs;
        EXPECT_EQ(e.m_counter, c.expectCounter);
        TearDown();
    }
}

TEST_F(Loop, RasterPresentWaitsForTheNextSixtiethAfterTheReferenceThenSleepsTheLearnedTime) {
    g_main.m_rasterRef = getTime();
    g_main.m_lastPresentEnd = getTime();
    g_main.m_sleepTable[0] = {15, 4, 0};
    double start = getTime();
    g_main.presentRaster();
    EXPECT_NEAR(g_main.m_rasterRef, start + 1.0 / 60, 1e-6);
    EXPECT_EQ(dev->count(mvp::NullGfxDevice::kPresent), 1);
    // Remaining 14 ms > 4: counted; then the learned 4 ms after presenting.
    EXPECT_NEAR(getTime(), start + 1.0 / 60 + 0.004, 0.0011);
}

TEST_F(Loop, DeviceResetFlagIsClearedOnlyAfterAFrameWhoseCalcRan) {
    flags |= kMainDeviceReset;
    g_main.m_nextTick = getTime() + 0.010;
    ASSERT_EQ(g_main.loopStep(), 0);  // not due
    EXPECT_EQ(calcs, 0);
    EXPECT_TRUE(flags & kMainDeviceReset);
    advanceMs(12);
    ASSERT_EQ(g_main.loopStep(), 0);
    EXPECT_EQ(calcs, 1);
    EXPECT_FALSE(flags & kMainDeviceReset);
}

TEST_F(Loop, ModeChangeGoesThroughTheResetPath) {
    static int released, setUp;
    released = setUp = 0;
    g_gameHooks.m_releaseRenderTargets = [] { released++; };
    g_gameHooks.m_setupRenderTargets = [] { setUp++; };
    cfg.m_frameSkip = 1;  // no raster pacing
    cfg.m_presentMode = 0;
    g_main.setWindowMode(2);
    g_main.m_windowFlags |= kWinFlagModeChange | kWinFlagRaster;
    ASSERT_EQ(g_main.loopStep(), 0);
    EXPECT_EQ(calcs, 0);
    EXPECT_EQ(g_main.m_modeKeyCountdown, 10);
    EXPECT_TRUE(flags & kMainDeviceReset);
    EXPECT_FALSE(g_main.m_windowFlags & kWinFlagModeChange);
    EXPECT_FALSE(g_main.m_windowFlags & kWinFlagRaster);  // re-chosen for the new mode
    EXPECT_EQ(released, 1);
    EXPECT_EQ(setUp, 1);
    EXPECT_EQ(dev->count(mvp::NullGfxDevice::kSetRenderStates), 1);
}

// A sprite manager holding an image and a render-target texture, on the device of the loop.
struct ResetWithSprites : SprtManagerTest {
    std::atomic<uint32_t> flags{0};
    static inline SprtGroupInf* group;
    static inline std::vector<mvp::TextureId> seenAtSetup;

    void SetUp() override {
        SprtManagerTest::SetUp();
        g_gameHooks.m_mainFlags = &flags;
        g_gameHooks.m_setupRenderTargets = [] { seenAtSetup.push_back(group->m_textures[1].m_texture); };
        g_main.m_device = &m_dev;
        g_main.m_window = nullptr;
        g_main.m_windowFlags = 0;
        AnmBuilder b;
        b.entry(640, 480, 1, "@");
        b.entry(640, 480, 1, "@R");
        group = load(b);
        seenAtSetup.clear();
    }
    void TearDown() override {
        g_main.m_device = nullptr;
        g_main.m_windowFlags = 0;
        g_gameHooks = GameHooksInf();
        SprtManagerTest::TearDown();
    }
    // The sprite manager believes it knows the device's blend mode and texture.
    void cacheSomething() {
        m_ctrl->m_cacheBlend = 2;
        m_ctrl->m_cacheTexture = group->m_textures[0].m_texture;
    }
    // The render target was made again and the root took the new texture; the image was kept and
    // the manager's state cache forgotten.
    void expectRemade(mvp::TextureId image, mvp::TextureId oldTarget) {
        mvp::TextureId target = group->m_textures[1].m_texture;
        EXPECT_FALSE(m_dev.textureExists(oldTarget));
        EXPECT_NE(target, 0u);
        EXPECT_NE(target, oldTarget);
        EXPECT_TRUE(m_dev.textureExists(target));
        EXPECT_EQ(seenAtSetup, (std::vector<mvp::TextureId>{target}));
        EXPECT_EQ(group->m_textures[0].m_texture, image);
        EXPECT_EQ(m_ctrl->m_cacheBlend, 7);
        EXPECT_NE(m_ctrl->m_cacheTexture, image);
    }
};

TEST_F(ResetWithSprites, ModeChangeRemakesRenderTargetTexturesAndForgetsTheStateCache) {
    ASSERT_NE(group, nullptr);
    mvp::TextureId image = group->m_textures[0].m_texture, target = group->m_textures[1].m_texture;
    ASSERT_TRUE(m_dev.textureExists(target));
    cacheSomething();
    g_main.setWindowMode(1);
    g_main.m_windowFlags |= kWinFlagModeChange;
    g_main.resetDevice();
    expectRemade(image, target);
    EXPECT_TRUE(flags & kMainDeviceReset);
}

TEST_F(ResetWithSprites, FailedPresentRemakesRenderTargetTexturesAndForgetsTheStateCache) {
    ASSERT_NE(group, nullptr);
    mvp::TextureId image = group->m_textures[0].m_texture, target = group->m_textures[1].m_texture;
    cacheSomething();
    m_dev.m_presentResult = -1;
    g_main.presentTimer();
    expectRemade(image, target);
    // A present that works leaves everything as it is.
    m_dev.m_presentResult = 0;
    target = group->m_textures[1].m_texture;
    g_main.presentTimer();
    EXPECT_EQ(group->m_textures[1].m_texture, target);
    EXPECT_EQ(seenAtSetup.size(), 1u);
}

struct PresentCase {
    const char* what;
    int mode, skip, present;
    bool async;
    int hz;
    bool raster;
    int swap;
    bool not60;
};

TEST(ChoosePresentation, OneRuleForCreationAndModeChanges) {
    const PresentCase cases[] = {
        {"defaults, full screen", 0, 0, 2, false, 60, true, 0, false},
        {"window at 60 Hz, raster", 1, 0, 2, false, 60, true, 0, false},
        {"window at 75 Hz", 2, 0, 2, false, 75, false, 0, true},
        {"window at 59 Hz counts as 60", 1, 0, 0, false, 59, false, 1, false},
        {"window, plain vsync", 3, 0, 0, false, 60, false, 1, false},
        {"no vsync byte", 1, 0, 3, false, 60, false, 0, false},
        {"frame skip leaves raster", 1, 1, 2, false, 60, false, 1, false},
        {"full screen async", 0, 0, 0, true, 60, false, 0, false},
        {"full screen vsync", 0, 1, 1, false, 60, false, 1, false},
        {"full screen on 144 Hz", 0, 0, 0, false, 144, false, 0, false},
        {"unknown refresh window", 1, 0, 0, false, 0, false, 0, true},
    };
    for (const PresentCase& c : cases) {
        PresentChoiceInf p = choosePresentation(c.mode, c.skip, c.present, c.async, c.hz);
        EXPECT_EQ(p.m_raster, c.raster) << c.what;
        EXPECT_EQ(p.m_swapInterval, c.swap) << c.what;
        EXPECT_EQ(p.m_refreshNot60, c.not60) << c.what;
    }
}

std::string tempDir() {
    char tmpl[] = "/tmp/mvmainXXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "") + "/";
}

void touch(const std::string& p) {
    FILE* f = fopen(p.c_str(), "wb");
    if (f) fclose(f);
}

TEST(SnapshotNames, FirstFreeNumberAndNothingWhenAllExist) {
    std::string d = tempDir();
    mkdir((d + "snapshot").c_str(), 0755);
    EXPECT_EQ(nextSnapshotPath(d), d + "snapshot\\mv000.bmp");
    for (int n : {0, 1, 3}) {
        char name[32];
        snprintf(name, sizeof name, "snapshot/mv%.3d.bmp", n);
        touch(d + name);
    }
    EXPECT_EQ(nextSnapshotPath(d), d + "snapshot\\mv002.bmp");
    for (int n = 0; n < 1000; n++) {
        char name[32];
        snprintf(name, sizeof name, "snapshot/mv%.3d.bmp", n);
        touch(d + name);
    }
    EXPECT_EQ(nextSnapshotPath(d), "");
}

TEST_F(Loop, ScreenshotKeyWritesTheNextFreeNameOnlyOnItsPressedEdge) {
    std::string d = tempDir();
    g_main.m_dataFolder = d;
    g_input[0].m_pressed = 0;
    g_main.takeSnapshots();
    EXPECT_TRUE(shots.empty());
    g_input[0].m_pressed = kBtnScreenshot;
    g_main.takeSnapshots();
    g_input[0].m_pressed = 0;
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0], d + "snapshot\\mv000.bmp");
    struct stat st;
    EXPECT_EQ(stat((d + "snapshot").c_str(), &st), 0);
    g_main.m_dataFolder.clear();
}

TEST_F(Loop, WindowProcedureMapsEvents) {
    g_main.setWindowMode(1);
    mvp::WindowEvent maximize{mvp::kWinMaximized, 0};
    wndProc(nullptr, maximize);
    EXPECT_FALSE(g_main.m_windowFlags & kWinFlagModeChange);  // the loop does not run yet
    g_main.m_windowFlags |= kWinFlagLoopRuns;
    wndProc(nullptr, maximize);
    EXPECT_TRUE(g_main.m_windowFlags & kWinFlagModeChange);
    EXPECT_EQ(g_main.windowMode(), 0);

    flags = kMainQuit2;
    wndProc(nullptr, {mvp::kWinClose, 0});
    EXPECT_EQ(flags, kMainCloseRequest);

    wndProc(nullptr, {mvp::kWinActivate, 0});
    EXPECT_EQ(g_main.m_active, 0);
    EXPECT_EQ(g_main.m_showCursor, 1);
    EXPECT_TRUE(flags & kMainDeviceReset);  // full screen lost its focus
    wndProc(nullptr, {mvp::kWinActivate, 1});
    EXPECT_EQ(g_main.m_active, 1);
    EXPECT_EQ(g_main.m_showCursor, 0);
}

TEST_F(Loop, ModeDialogOutcomes) {
    struct Case {
        const char* what;
        int (*run)(mvp::ModeDialogState*);
        uint32_t options;
        int mode;
        uint32_t windowFlags;
    } cases[] = {
        {"start game",
         [](mvp::ModeDialogState* s) {
             s->m_mode = 3;
             s->m_alwaysAsk = false;
             return 1;
         },
         0, 3, 0},
        {"closed",
         [](mvp::ModeDialogState* s) {
             s->m_mode = 2;
             return 0;
         },
         ConfigInf::kOptAlwaysAsk, 0, kWinFlagDialogClosed},
        {"not shown", [](mvp::ModeDialogState*) { return -1; }, ConfigInf::kOptAlwaysAsk, 0, 0},
    };
    for (const Case& c : cases) {
        cfg.setDefaults();  // always ask, full screen
        g_main.m_windowFlags = 0;
        showModeDialog(c.run);
        EXPECT_EQ(cfg.m_options & ConfigInf::kOptAlwaysAsk, c.options) << c.what;
        EXPECT_EQ(cfg.m_windowMode, c.mode) << c.what;
        EXPECT_EQ(g_main.m_windowFlags & (kWinFlagDialogClosed | kWinFlagDialogOpen), c.windowFlags)
            << c.what;
    }
}

TEST_F(Loop, ModeDialogStartsFromTheSettings) {
    cfg.m_windowMode = 2;
    cfg.m_options &= ~ConfigInf::kOptAlwaysAsk;
    static mvp::ModeDialogState seen;
    showModeDialog([](mvp::ModeDialogState* s) {
        seen = *s;
        EXPECT_TRUE(g_main.m_windowFlags & kWinFlagDialogOpen);
        return 1;
    });
    EXPECT_EQ(seen.m_mode, 2);
    EXPECT_FALSE(seen.m_alwaysAsk);
}

}  // namespace

#include <filesystem>

#include "game/loading.h"
#include "game/mother.h"
#include "platform/input.h"

namespace {

// The root's own tasks on the loop, with scripted keys, a manual clock and the null device.
struct RootLoop : ::testing::Test {
    mvp::ManualClock clk;
    mvp::ScriptedInput in;
    mvp::NullGfxDevice dev;
    static inline int stops;
    std::string dataDir;  // the boot loader reads and writes the score file here

    void SetUp() override {
        stops = 0;
        char tmpl[] = "/tmp/mvrootXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dataDir = std::string(tmpl) + "/";
        g_main.m_dataFolder = dataDir;
        mvp::setClock(&clk);
        mvp::setInput(&in);
        g_mother.m_config.setDefaults();
        g_mother.m_config.m_frameSkip = 1;  // timer pacing
        g_mother.m_mainFlags = 0;
        g_gameHooks = GameHooksInf();
        g_gameHooks.m_settings = &g_mother.m_config;
        g_gameHooks.m_mainFlags = &g_mother.m_mainFlags;
        g_gameHooks.m_stopJobThread = [] { stops++; };
        g_main.m_device = &dev;
        g_main.m_window = nullptr;
        g_main.m_windowFlags = kWinFlagLoopRuns;
        g_main.m_active = 1;
        g_main.setWindowMode(0);
        g_main.m_modeKeyCountdown = 0;
        g_main.m_drawCounter = -4;
        g_main.m_clockStart = 0;
        g_main.m_clockOrigin = 0;
        g_main.m_frameStart = g_main.m_prevReading = g_main.m_nextTick = getTime();
        g_funcCtrl = new FuncCtrlInf();
        // The loop is under test, not the boot: without data files the boot loader would quit.
        g_mother.m_sceneOps = defaultSceneOps();
        g_mother.m_sceneOps.createLoading = [] { return 0; };
        g_mother.initialize();
    }
    void TearDown() override {
        g_mother.m_sceneOps = defaultSceneOps();
        delete g_loading;
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        g_main.m_device = nullptr;
        g_main.m_windowFlags = 0;
        g_gameHooks = GameHooksInf();
        mvp::setInput(nullptr);
        mvp::setClock(nullptr);
        g_main.m_dataFolder.clear();
        std::filesystem::remove_all(dataDir);
    }
};

// F10 through the root's calc task and the loop's reset path: the mode cycles 0 -> 1 -> 2 ->
// 3 -> 0, and after each reset the key is ignored for 9 root passes and acts from the 10th.
TEST_F(RootLoop, WindowModeKeyCyclesThroughTheResetPathAndWaitsTenPassesAfterEach) {
    // One key press per root pass: press, release, press, ...
    for (int i = 0; i < 200; i++) in.push(i % 2 ? 0 : mvp::keyBit(mvp::KeyF10));
    std::vector<int> modes;
    std::vector<int> passesBetween;
    int passes = 0, lastChange = 0;
    int prevMode = g_main.windowMode();
    for (int step = 0; step < 4000 && modes.size() < 4; step++) {
        clk.advance(2000);
        ASSERT_EQ(g_main.loopStep(), 0);
        passes = static_cast<int>(in.m_next);
        if (!(g_main.m_windowFlags & kWinFlagModeChange) && g_main.windowMode() != prevMode) {
            modes.push_back(g_main.windowMode());
            passesBetween.push_back(passes - lastChange);
            lastChange = passes;
            prevMode = g_main.windowMode();
            EXPECT_EQ(g_main.m_modeKeyCountdown, 10);
        }
    }
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 3, 0}));
    // The first press acts at once; later ones wait out 9 passes and act on the first pressed
    // pass from the 10th on (press frames are the odd pass numbers here).
    ASSERT_EQ(passesBetween.size(), 4u);
    EXPECT_EQ(passesBetween[0], 1);
    for (size_t i = 1; i < passesBetween.size(); i++) {
        EXPECT_GE(passesBetween[i], 10);
        EXPECT_LE(passesBetween[i], 11);
    }
}

// A close request reaches the root's calc task, which ends the loop with quit.
TEST_F(RootLoop, CloseRequestEndsTheLoopThroughTheRoot) {
    int r = 0;
    for (int i = 0; i < 20 && r == 0; i++) {
        clk.advance(17000);
        r = g_main.loopStep();
    }
    EXPECT_EQ(r, 0);
    wndProc(nullptr, {mvp::kWinClose, 0});
    for (int i = 0; i < 5 && r == 0; i++) {
        clk.advance(17000);
        r = g_main.loopStep();
    }
    EXPECT_EQ(r, 1);
    EXPECT_EQ(stops, 1);
}

}  // namespace
