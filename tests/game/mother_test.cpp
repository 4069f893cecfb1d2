/*
 * Tests the root object `g_mother` with the globals around it: the scene switch, the job thread,
 * the cameras, the frame composition, the music requests and the screenshots. Tests write the
 * state directly, call one method, then compare what it left behind with a log of scene
 * operations, the sound queue, a null graphics device's call list or a file on disk. Because the
 * state under test is global and outlives a test, the fixtures set it up before a test and put it
 * back afterwards. Device pointers must be cleared before the local device they point to goes out
 * of scope.
 */
#include "game/mother.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/waitfor.h"
#include "core/hooks.h"
#include "core/kovinput.h"
#include "core/main.h"
#include "core/sound.h"
#include "platform/input.h"

namespace {

// Scene objects as a log of what the switch asked for: "L+" boot loader made, "T+1" title in
// mode 1, "G+0" game for play, "G-" game deleted, "re"/"nx" the scene re-selected / advanced ...
struct SceneLog {
    // These members are static because the lambdas in `ops()` capture nothing: a test sets the
    // answers here, the switch asks through the table, and the log gathers what it did.
    static inline std::string log;
    static inline bool loadingFails = false;
    static inline bool titleExists = false;
    static inline int gameMode = -1;
    // Called in the middle of a switch, when the game is deleted, so that a test can make a
    // request at that moment. Null means nothing extra happens.
    static inline void (*onReleaseGame)() = nullptr;
    static void add(const std::string& s) { log += (log.empty() ? "" : " ") + s; }

    static SceneOpsInf ops() {
        SceneOpsInf o;
        // The only operation here that reports failure. A -1 makes the switch turn a boot into a
        // quit, which the log shows as "L!" followed by the releases.
        o.createLoading = [] {
            add(loadingFails ? "L!" : "L+");
            return loadingFails ? -1 : 0;
        };
        o.releaseLoading = [] { add("L-"); };
        o.createTitle = [](int mode) { add("T+" + std::to_string(mode)); };
        o.releaseTitle = [] { add("T-"); };
        o.titleExists = [] { return titleExists; };
        o.createGame = [](int mode) { add("G+" + std::to_string(mode)); };
        o.releaseGame = [] {
            add("G-");
            if (onReleaseGame) onReleaseGame();
        };
        o.gameMode = [] { return gameMode; };
        o.releaseReplay = [] { add("R-"); };
        o.reselectScene = [] { add("re"); };
        o.selectNextScene = [] { add("nx"); };
        return o;
    }
};

struct MotherTest : ::testing::Test {
    void SetUp() override {
        SceneLog::log.clear();
        SceneLog::loadingFails = false;
        SceneLog::titleExists = false;
        SceneLog::gameMode = -1;
        SceneLog::onReleaseGame = nullptr;
        g_mother.m_sceneOps = SceneLog::ops();
        g_mother.m_mainFlags = kMainAtStart;
        g_mother.m_freshStart = 5;  // neither value the switch writes
        g_mother.m_clearColour = 0x12345678u;
    }
    void TearDown() override {
        // The job thread is stopped first, so that a test's job cannot run on while the scene
        // table, flags and scene codes are put back.
        g_mother.m_jobThread.stop();
        g_mother.m_sceneOps = defaultSceneOps();
        g_mother.m_mainFlags = kMainAtStart;
        g_mother.m_scene = g_mother.m_nextScene = 0;
    }
};

// ---- The scene switch as a table ----

struct SwitchCase {
    int32_t from, request;
    int gameMode;  // of the running game
    bool titleExists;
    bool loadingFails;
    // Quitting and restarting ask for "G-" even when no game was made: the failed boot row logs it
    // with game mode -1. "T-" appears only in the quit row where the title exists.
    const char* log;  // what the switch made and deleted, in order
    // The scene codes after the switch. Requests such as 10 or 16 are rewritten to the scene they
    // end in: from 7, request 10 leaves 7 in both fields, so the next frame sees nothing to do.
    int32_t current, next;
    int32_t fresh;  // 5: untouched
    // What `switchScene` returns: 1 to carry on, 4 to quit, 5 to restart the program.
    int result;
};

// The running game's mode picks the title's mode for request 4: -1 (no game) gives "T+0", 0 gives
// "T+1" and 1 gives "T+2". Request 16 gives "T+1" even from scene 2 with no game. A retry carries
// the old mode over, so mode 1 logs "G- re G+1".
const SwitchCase kSwitchCases[] = {
    {4, 4, -1, false, false, "", 4, 4, 5, 1},             // the same request: nothing
    {-2, 0, -1, false, false, "L+", 1, 1, 5, 1},          // boot
    {-2, 0, -1, false, true, "L! G- L- R-", 3, 3, 1, 4},  // no boot loader: quit
    {4, 3, -1, true, false, "G- T- L- R-", 3, 3, 1, 4},   // quit deletes every scene
    {1, 4, -1, false, false, "T+0", 4, 4, 5, 1},          // title after boot
    {2, 4, -1, false, false, "T+0", 4, 4, 5, 1},          // title after debug
    {7, 4, 0, false, false, "G- T+1", 4, 4, 1, 1},        // title after a game
    {7, 4, 1, false, false, "G- T+2", 4, 4, 1, 1},        // title after a replay
    {4, 7, -1, true, false, "G+0", 7, 7, 1, 1},           // game; the title stays
    {7, 10, 0, false, false, "G- re G+0", 7, 7, 0, 1},    // retry
    {7, 11, 1, false, false, "G- re G+1", 7, 7, 0, 1},    // retry as replay
    {7, 12, 0, false, false, "G- nx G+0", 7, 7, 1, 1},    // next scene
    {4, 13, -1, true, false, "G+1", 7, 7, 1, 1},          // replay
    {7, 14, 0, false, false, "G- G+0", 7, 7, 0, 1},       // restart the scene
    {2, 16, -1, false, false, "T+1", 4, 4, 5, 1},         // back to the title menu
    {7, 16, 0, false, false, "G- T+1", 4, 4, 1, 1},
    {7, 17, 0, false, false, "G- L- R-", 17, 17, 1, 5},  // restart the program
    {1, 2, -1, false, false, "", 2, 2, 5, 1},            // debug: nothing
    {7, 5, 0, false, false, "", 7, 7, 5, 1},             // unknown codes are dropped
    {7, 9, 0, false, false, "", 7, 7, 5, 1},
    {7, 99, 0, false, false, "", 7, 7, 5, 1},
};

TEST_F(MotherTest, SceneSwitchActsOnEachCodeAsItsRowSays) {
    for (const SwitchCase& c : kSwitchCases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " request " + std::to_string(c.request));
        // The fixture's own `SetUp` runs once per test, not once per row, so it is called again
        // here to empty the log and restore the markers. It must come before the row's values,
        // which it would otherwise overwrite.
        SetUp();
        SceneLog::gameMode = c.gameMode;
        SceneLog::titleExists = c.titleExists;
        SceneLog::loadingFails = c.loadingFails;
        g_mother.m_scene = c.from;
        // -7 is no scene code in the table, so finding it afterwards proves that the switch left
        // the previous scene alone.
        g_mother.m_prevScene = -7;
        g_mother.m_nextScene = c.request;
        EXPECT_EQ(g_mother.switchScene(), c.result);
        EXPECT_EQ(SceneLog::log, c.log);
        EXPECT_EQ(g_mother.m_scene, c.current);
        EXPECT_EQ(g_mother.m_nextScene, c.next);
        EXPECT_EQ(g_mother.m_freshStart, c.fresh);
        bool dropped = c.request == 5 || c.request == 9 || c.request == 99;
        // Requests for the current scene and unknown codes must leave the previous scene
        // untouched. The others record it and set the clear colour to opaque black, even 1 to 2,
        // which makes and deletes nothing.
        bool acted = c.from != c.request && !dropped;
        if (acted) {
            EXPECT_EQ(g_mother.m_prevScene, c.from);
            EXPECT_EQ(g_mother.m_clearColour, 0xFF000000u);
        } else {
            EXPECT_EQ(g_mother.m_prevScene, -7);
        }
    }
}

// The debug flag acts when the request is made: the game request stored before it was set stays as
// it was, and even a quit request becomes the debug scene afterwards.
TEST_F(MotherTest, DebugModeTurnsEveryRequestIntoSceneTwo) {
    g_mother.setNextScene(kSceneGame);
    EXPECT_EQ(g_mother.m_nextScene, kSceneGame);
    g_mother.m_mainFlags |= kMainDebugScenes;
    g_mother.setNextScene(kSceneGame);
    EXPECT_EQ(g_mother.m_nextScene, kSceneDebug);
    g_mother.setNextScene(kSceneQuit);
    EXPECT_EQ(g_mother.m_nextScene, kSceneDebug);
}

// A request made while the switch works (a job ending, say) is not overwritten by the switch's
// own rewrite of the request: the next frame acts on it.
TEST_F(MotherTest, ARequestArrivingDuringTheSwitchIsKept) {
    g_mother.m_scene = kSceneGame;
    g_mother.m_nextScene = kSceneRetry;
    // The retry deletes the game first, and that call asks for the title. When the switch then
    // rewrites its own request from retry to game, it must notice that the field has changed and
    // leave the title request in place.
    SceneLog::onReleaseGame = [] { g_mother.setNextScene(kSceneTitle); };
    EXPECT_EQ(g_mother.switchScene(), 1);
    EXPECT_EQ(g_mother.m_scene, kSceneGame);
    EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
    // The hook is removed before the second pass, so that this pass acts on the request kept from
    // the first one and not on a new one.
    SceneLog::onReleaseGame = nullptr;
    SceneLog::log.clear();
    SceneLog::gameMode = 0;
    EXPECT_EQ(g_mother.switchScene(), 1);
    EXPECT_EQ(SceneLog::log, "G- T+1");
    EXPECT_EQ(g_mother.m_scene, kSceneTitle);
}

// ---- The job thread and the close request ----

std::atomic<int> g_jobGate{0};
// Raised by the job itself as it begins, so a test can tell that a job is really running and not
// merely started.
std::atomic<int> g_jobRuns{0};

// Waits for the gate, then ends as every job does.
unsigned gatedJob(void*) {
    g_jobRuns++;
    // Either the gate or a quit request ends the wait. With the gate shut, only a stop from
    // outside can end the job, which is what the restart test relies on.
    while (!g_jobGate.load() && !g_mother.m_jobThread.m_quitRequest.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The quit request is stored before the running flag is cleared. `waitIdle` returns as soon as
    // the flag is 0, and a test may read the quit request right after that, expecting 1.
    g_mother.m_jobThread.m_quitRequest.store(1);
    g_mother.m_jobThread.m_running.store(0);
    return 0;
}

// Watches only the running flag, so it suits jobs that clear it themselves. The result has to be
// checked, because false means the job was still running when the wait gave up.
bool waitIdle(ThreadInf& t) {
    return waitFor([&t] { return !t.m_running.load(); });
}

struct JobTest : MotherTest {
    mvp::ScriptedInput in;
    void SetUp() override {
        MotherTest::SetUp();
        mvp::setInput(&in);
        g_jobGate = 0;
        g_jobRuns = 0;
        g_mother.m_scene = g_mother.m_nextScene = kSceneTitle;
    }
    void TearDown() override {
        // The gate opens before the base class stops the thread, so that a job still waiting from
        // a failed test can end.
        g_jobGate = 1;
        MotherTest::TearDown();
        // The scripted input is a member of this fixture and dies with it, so the global pointer
        // must let go of it here.
        mvp::setInput(nullptr);
        g_mother.m_mainFlags = kMainAtStart;
    }
};

// While the job runs, the close request stays pending and the root pass changes nothing, however
// often it is called. The first pass after the job has ended turns it into a quit.
TEST_F(JobTest, CloseRequestWaitsForTheRunningJob) {
    ASSERT_EQ(g_mother.StartSubThread(gatedJob), 0);
    g_mother.m_mainFlags |= kMainCloseRequest;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(g_mother.calcStep(), kTaskNext);
        EXPECT_EQ(g_mother.m_scene, kSceneTitle);
    }
    g_jobGate = 1;
    ASSERT_TRUE(waitIdle(g_mother.m_jobThread));
    EXPECT_EQ(g_mother.calcStep(), kTaskQuit);
    EXPECT_EQ(g_mother.m_scene, kSceneQuit);
}

// With both bits set the close request is held back but not lost: clearing the second bit alone is
// enough for the next pass to quit.
TEST_F(JobTest, CloseRequestCountsOnlyWhileTheSecondQuitBitIsClear) {
    g_mother.m_mainFlags |= kMainCloseRequest | kMainQuit2;
    EXPECT_EQ(g_mother.calcStep(), kTaskNext);
    g_mother.m_mainFlags &= ~kMainQuit2;
    EXPECT_EQ(g_mother.calcStep(), kTaskQuit);
}

TEST_F(JobTest, StartingAJobStopsThePreviousOneFirst) {
    ASSERT_EQ(g_mother.StartSubThread(gatedJob), 0);
    ASSERT_EQ(g_mother.StartSubThread(gatedJob), 0);  // the first notices its quit request
    // `StartSubThread` can return before the new thread has counted itself, so the count is
    // polled, 5000 times with a pause of at least 1 ms, instead of being read once.
    for (int i = 0; i < 5000 && g_jobRuns.load() < 2; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_jobRuns.load(), 2);
    EXPECT_EQ(g_mother.m_jobThread.m_running.load(), 1);
    // Stopping the first job raised the quit request. It must be 0 again for the second, or that
    // job would end at once although the gate is shut.
    EXPECT_EQ(g_mother.m_jobThread.m_quitRequest.load(), 0);
    g_jobGate = 1;
    EXPECT_TRUE(waitIdle(g_mother.m_jobThread));
    EXPECT_EQ(g_mother.m_jobThread.m_quitRequest.load(), 1);
}

// A job that asks for a scene (a set-up that failed): the next root pass acts on it.
TEST_F(JobTest, ARequestFromAJobIsActedOnByTheNextPass) {
    // The scene is requested before the running flag drops, so once `waitIdle` has seen the job
    // end, the request is certain to be there for the next pass.
    g_mother.StartSubThread([](void*) -> unsigned {
        g_mother.setNextScene(kSceneQuit);
        g_mother.m_jobThread.m_quitRequest.store(1);
        g_mother.m_jobThread.m_running.store(0);
        return 0;
    });
    ASSERT_TRUE(waitIdle(g_mother.m_jobThread));
    EXPECT_EQ(g_mother.calcStep(), kTaskQuit);
}

// Quitting stops the job thread; a job that takes lock 5 (the clock does) meanwhile must not
// deadlock the switch.
TEST_F(JobTest, QuitWithARunningJobStopsItWithoutHoldingTheSceneLock) {
    // The locks must exist before the job starts taking the scene lock, and are deleted only after
    // the switch has stopped the job.
    initSharedLocks();
    SceneLog::titleExists = true;
    g_mother.StartSubThread([](void*) -> unsigned {
        g_jobRuns++;
        // The job holds the lock for about 200 microseconds in each round and looks at the quit
        // request only between rounds. A switch that kept the lock while waiting for the thread
        // would block it inside the loop, and neither could go on.
        while (!g_mother.m_jobThread.m_quitRequest.load()) {
            LockHoldInf hold(LOCK_SCENE);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return 0;
    });
    while (!g_jobRuns.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_mother.m_nextScene = kSceneQuit;
    // The switch runs on a thread of its own so that this one can time out if it hangs.
    auto done = std::async(std::launch::async, [] { return g_mother.switchScene(); });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "the scene switch deadlocked with the job\n");
        // Leaving the test normally would not help after a deadlock: the destructor of a future
        // from `std::async` waits for its task, so the test would hang as well. Ending the process
        // at once avoids that.
        std::_Exit(1);
    }
    EXPECT_EQ(done.get(), kTaskQuit);
    EXPECT_FALSE(g_mother.m_jobThread.m_handle.joinable());
    EXPECT_EQ(SceneLog::log, "G- T- L- R-");
    deleteSharedLocks();
}

// ---- The window-mode key ----

TEST_F(JobTest, WindowModeKeyWaitsOutTheCountdownAndWraps) {
    g_main.m_windowFlags = 0;
    g_main.setWindowMode(3);
    g_main.m_active = 1;
    // Each pass takes one off, so 2 are left on pass 8, where the press is ignored, and none on
    // pass 10, where it acts.
    g_main.m_modeKeyCountdown = 10;
    // Presses on passes 8 (ignored: the countdown runs) and 10 (acts); releases between.
    for (int pass = 1; pass <= 10; pass++) in.push(pass == 8 || pass == 10 ? mvp::keyBit(mvp::KeyF10) : 0);
    for (int pass = 1; pass <= 10; pass++) {
        g_mother.calcStep();
        bool acted = (g_main.m_windowFlags & kWinFlagModeChange) != 0;
        EXPECT_EQ(acted, pass == 10) << "pass " << pass;
    }
    EXPECT_EQ(g_main.windowMode(), 0);  // full screen after the largest window
    EXPECT_EQ(g_main.m_modeKeyCountdown, 0);
    g_main.m_windowFlags = 0;
}

// ---- View blocks ----

// v * M for the row-vector matrices, divided by w.
mvp::Vec3 project(const mvp::Vec3& v, const mvp::Mat4& view, const mvp::Mat4& proj) {
    // w starts as 1 so that the translation in the matrix's last row counts. `mid` holds the point
    // after the view matrix and `out` the point after the projection, and dividing by out[3] gives
    // the perspective.
    float in[4] = {v.x, v.y, v.z, 1.0f}, mid[4] = {}, out[4] = {};
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) mid[c] += in[r] * view.m[r][c];
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) out[c] += mid[r] * proj.m[r][c];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

TEST_F(MotherTest, ViewBlocksStartWithTheirViewports) {
    // Viewports are listed as x, y, width, height. The flag narrows blocks 0 and 2 to the play
    // field, while block 1 stays 640 wide either way.
    struct {
        uint32_t flags;
        int vp0[4], vp2[4];
    } cases[] = {
        {kMainPlayFieldViewport, {128, 16, 384, 448}, {109, 0, 422, 480}},
        {0, {0, 0, 640, 480}, {0, 0, 512, 512}},
    };
    for (const auto& c : cases) {
        g_mother.m_mainFlags = c.flags;
        g_mother.initCameras();
        const CameraInf* b = g_mother.m_cameras;
        int got0[4] = {b[0].m_viewport.m_x, b[0].m_viewport.m_y, b[0].m_viewport.m_width,
                       b[0].m_viewport.m_height};
        int got2[4] = {b[2].m_viewport.m_x, b[2].m_viewport.m_y, b[2].m_viewport.m_width,
                       b[2].m_viewport.m_height};
        EXPECT_TRUE(std::equal(std::begin(got0), std::end(got0), c.vp0));
        EXPECT_TRUE(std::equal(std::begin(got2), std::end(got2), c.vp2));
        EXPECT_EQ(b[1].m_viewport.m_width, 640);
        EXPECT_EQ(b[1].m_flag, 1u);
        EXPECT_EQ(b[1].m_position.z, 0.0f);
        EXPECT_EQ(b[0].m_position.z, 1000.0f);
        EXPECT_EQ(b[2].m_position.z, 1000.0f);
        // Pi / 6, that is 30 degrees in radians.
        EXPECT_FLOAT_EQ(b[0].m_fov, 0.5235988f);
        EXPECT_EQ(b[0].m_up.y, 1.0f);
    }
}

TEST_F(MotherTest, TwoDimensionalCameraMapsTheViewportCorners) {
    mvp::NullGfxDevice dev;
    g_main.m_device = &dev;
    g_mother.m_mainFlags = kMainPlayFieldViewport;
    g_mother.initCameras();
    g_mother.selectCamera2D(0);  // 384 x 448
    const mvp::Mat4& v = dev.transform(mvp::kTransformView);
    const mvp::Mat4& p = dev.transform(mvp::kTransformProjection);
    // The 2D camera takes pixels of its own viewport with y pointing down: (0, 0) lands on (-1, 1)
    // and (384, 448) on (1, -1), so x = 192 would fall on 0. The corner is relative to the
    // viewport, not to the screen, where it lies at x = 128.
    mvp::Vec3 tl = project({0, 0, 0}, v, p), br = project({384, 448, 0}, v, p);
    EXPECT_NEAR(tl.x, -1.0f, 1e-4f);
    EXPECT_NEAR(tl.y, 1.0f, 1e-4f);
    EXPECT_NEAR(br.x, 1.0f, 1e-4f);
    EXPECT_NEAR(br.y, -1.0f, 1e-4f);
    EXPECT_EQ(dev.viewport().m_x, 128);
    EXPECT_EQ(g_mother.m_cameraIndex, 0);
    g_main.m_device = nullptr;
}

TEST_F(MotherTest, ThreeDimensionalCameraLooksAlongItsDirection) {
    mvp::NullGfxDevice dev;
    g_main.m_device = &dev;
    g_mother.initCameras();
    CameraInf& c = g_mother.m_cameras[0];
    c.m_position = {0, 0, 0};
    c.m_eyeOffset = {0, 0, -100};
    c.m_direction = {0, 0, 1};
    g_mother.selectCamera(0);
    // The side vector is direction x up: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
    EXPECT_FLOAT_EQ(c.m_side.x, -1.0f);
    EXPECT_FLOAT_EQ(c.m_side.y, 0.0f);
    // (0, 0, 500) lies straight ahead along the view direction, so it must land in the middle of
    // the view, at a depth between the near and far planes.
    mvp::Vec3 centre =
        project({0, 0, 500}, dev.transform(mvp::kTransformView), dev.transform(mvp::kTransformProjection));
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
    EXPECT_GT(centre.z, 0.0f);
    EXPECT_LT(centre.z, 1.0f);
    // A block with no direction gives a zero side vector, never NaN.
    c.m_direction = {0, 0, 0};
    g_mother.applyCamera(&c);
    EXPECT_EQ(c.m_side.x, 0.0f);
    EXPECT_FALSE(std::isnan(c.m_side.y));
    g_main.m_device = nullptr;
}

TEST_F(MotherTest, FogAndDepthWritesChangeTheDeviceOnlyWhenTheirStateChanges) {
    mvp::NullGfxDevice dev;
    g_main.m_device = &dev;
    // 0xFF matches neither on nor off, so the first call has to reach the device whatever an
    // earlier test left in the cached state.
    g_mother.m_fogState = 0xFF;
    g_mother.m_depthWriteState = 0xFF;
    int before = dev.count(mvp::NullGfxDevice::kSetRenderStates);
    g_mother.enableFog();
    g_mother.enableFog();
    EXPECT_TRUE(dev.renderStates().m_fogEnable);
    g_mother.disableFog();
    g_mother.disableFog();
    EXPECT_FALSE(dev.renderStates().m_fogEnable);
    g_mother.disableDepthWrite();
    g_mother.disableDepthWrite();
    EXPECT_FALSE(dev.renderStates().m_depthWrite);
    // Six calls but three real changes: fog on, fog off, depth writes off. The repeated call in
    // each pair finds its state already set.
    EXPECT_EQ(dev.count(mvp::NullGfxDevice::kSetRenderStates) - before, 3);
    g_main.m_device = nullptr;
    // The cached states describe a device that is about to go, so they are marked unknown again
    // for the next one.
    g_mother.m_fogState = g_mother.m_depthWriteState = 0xFF;
}

// ---- Music commands ----

struct MusicTest : ::testing::Test {
    void SetUp() override { clearQueue(); }
    void TearDown() override {
        clearQueue();
        g_mother.m_config.setDefaults();
        g_gameSpeed = 1.0f;
    }
    // Entries are reset in place. The tests read commands by position from entry 0, so leftovers
    // would shift what they find.
    static void clearQueue() {
        for (BgmCommandInf& c : g_sound.m_queue) c = BgmCommandInf();
    }
    static float fadeSeconds(const BgmCommandInf& c) {
        float s;
        // The command carries the float's bits in its integer argument, so the bytes are copied
        // back. A cast would convert the integer's value instead.
        std::memcpy(&s, &c.m_argument, sizeof s);
        return s;
    }
};

TEST_F(MusicTest, LoadAsksForTheWaveOfTheName) {
    struct {
        const char* name;
        const char* wav;
    } cases[] = {
        {"bgm/mv580_01.mid", "bgm/mv580_01.wav"},
        {"mv580_00.wav", "mv580_00.wav"},
        {"track", "track.wav"},                // no extension
        {"a.b", "a.wav"},                      // a short one
        {"my.dir/track", "my.dir/track.wav"},  // a dot in a folder name is none
        {"", ".wav"},
    };
    for (const auto& c : cases) {
        char out[BGM_NAME_SIZE];
        bgmWavName(c.name, out, sizeof out);
        EXPECT_STREQ(out, c.wav);
    }
    loadBgm(3, "bgm/mv580_04.mid");
    EXPECT_EQ(g_sound.m_queue[0].m_command, BGM_CMD_PRELOAD);
    EXPECT_EQ(g_sound.m_queue[0].m_argument, 3);
    EXPECT_STREQ(g_sound.m_queue[0].m_name, "bgm/mv580_04.wav");
    char small[6];
    // The buffer size includes the terminator: 6 bytes leave room for five characters, so the name
    // is cut to "abcde" and the extension is lost.
    bgmWavName("abcdefgh.mid", small, sizeof small);
    EXPECT_STREQ(small, "abcde");
}

TEST_F(MusicTest, PlayAndHaltFollowTheMemoryOption) {
    playBgm(2, 0);
    haltBgm();
    EXPECT_EQ(g_sound.m_queue[0].m_command, BGM_CMD_PLAY);
    EXPECT_EQ(g_sound.m_queue[0].m_argument, 2);
    EXPECT_STREQ(g_sound.m_queue[0].m_name, "dummy");
    EXPECT_EQ(g_sound.m_queue[1].m_command, BGM_CMD_STOP);
    clearQueue();
    // With the option on, playing first deletes the music that is loaded, and halting deletes it
    // too instead of only stopping. The queue then reads delete, play, delete: two entries from
    // `playBgm` and one from `haltBgm`.
    g_mother.m_config.m_options |= ConfigInf::kOptMusicInMemory;
    playBgm(1, 0);
    haltBgm();
    int cmds[3] = {g_sound.m_queue[0].m_command, g_sound.m_queue[1].m_command, g_sound.m_queue[2].m_command};
    EXPECT_EQ(cmds[0], BGM_CMD_DELETE);
    EXPECT_EQ(cmds[1], BGM_CMD_PLAY);
    EXPECT_EQ(g_sound.m_queue[1].m_argument, 1);
    EXPECT_EQ(cmds[2], BGM_CMD_DELETE);
}

TEST_F(MusicTest, FadeFollowsASlowGameAndCountsWholeSeconds) {
    struct {
        float speed, seconds, queued;
    } cases[] = {
        {1.0f, 2.5f, 2.0f},  {0.5f, 1.5f, 3.0f},  // slowed: the fade lasts as long in game time
        {0.25f, 0.2f, 0.0f},                      // under a second: stops at once
        {0.0f, 3.0f, 3.0f},                       // no speed: as given
        {2.0f, 3.0f, 3.0f},                       // faster than 1: as given
        {1.0f, -4.0f, 0.0f},
    };
    for (const auto& c : cases) {
        clearQueue();
        g_gameSpeed = c.speed;
        // For speeds between 0 and 1 the time is divided by the speed and then cut to whole
        // seconds: 1.5 / 0.5 = 3, while 0.2 / 0.25 = 0.8 becomes 0. A negative time is queued as
        // 0.
        fadeOutBgm(c.seconds);
        EXPECT_EQ(g_sound.m_queue[0].m_command, BGM_CMD_FADE);
        EXPECT_EQ(fadeSeconds(g_sound.m_queue[0]), c.queued) << c.speed << " " << c.seconds;
    }
    g_mother.m_config.m_musicMode = 0;
    // The result reads like an error code, not a truth value: -1 means music is off and 0 means it
    // is on.
    EXPECT_EQ(bgmEnabled(), -1);
    g_mother.m_config.m_musicMode = 2;
    EXPECT_EQ(bgmEnabled(), 0);
}

TEST(DataVersion, KeyLinesCarryTwoNumbers) {
    const char text[] = "KEY12 3 4\r\nabcde 10 -2\r\nshort\r\n";
    // The copy leaves out the terminating zero, so the search has to stop by `m_versionSize`. It
    // comes from `malloc` to match the `free` below.
    g_mother.m_versionText = static_cast<uint8_t*>(std::malloc(sizeof text - 1));
    std::memcpy(g_mother.m_versionText, text, sizeof text - 1);
    g_mother.m_versionSize = sizeof text - 1;
    EXPECT_EQ(checkVersionKey("KEY12", 3, 4), 0);
    EXPECT_EQ(checkVersionKey("KEY12", 3, 5), -1);
    EXPECT_EQ(checkVersionKey("abcde", 10, -2), 0);
    // A line without numbers does not count as 0 0. The name "debug" is accepted although the text
    // has no such line, but with no text loaded a key that matched before fails.
    EXPECT_EQ(checkVersionKey("short", 0, 0), -1);
    EXPECT_EQ(checkVersionKey("debug", 7, 7), 0);
    std::free(g_mother.m_versionText);
    g_mother.m_versionText = nullptr;
    g_mother.m_versionSize = 0;
    EXPECT_EQ(checkVersionKey("KEY12", 3, 4), -1);
}

// ---- Screenshots ----

std::vector<uint8_t> readFileBytes(const std::string& p) {
    // A file that cannot be opened gives an empty vector, which then fails the size check in
    // `expectShot`.
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The top byte is widened to unsigned before the shift, since shifting a set high bit into an
// int's sign bit would spoil the value.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

std::string makeTempDir() {
    // `mkdtemp` writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/mvmotherXXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? std::string(d) + "/" : "";
}

// Three marked pixels: the corners (0, 0), (639, 0) and (0, 479), on a grey frame.
void paintFrame(mvp::NullGfxDevice& dev) {
    // A clear reaches only the current viewport, so a 1 x 1 viewport paints one pixel. The grey
    // clear has to come first, or it would wipe out the marks.
    auto paint = [&](int x, int y, uint32_t c) {
        mvp::Viewport vp;
        vp.m_x = x;
        vp.m_y = y;
        vp.m_width = vp.m_height = 1;
        dev.setViewport(vp);
        dev.clear(mvp::kClearColor, c, 1.0f);
    };
    dev.setViewport(mvp::Viewport());
    dev.clear(mvp::kClearColor, 0xFF808080u, 1.0f);
    paint(0, 0, 0xFF112233u);
    paint(639, 0, 0xFF445566u);
    paint(0, 479, 0xFFAABBCCu);
}

void expectShot(const std::vector<uint8_t>& f) {
    // 54 is the 14-byte file header plus the 40-byte info header, and 921600 is 640 x 480 x 3. A
    // row takes 1920 bytes, a multiple of 4, so the format adds no padding.
    ASSERT_EQ(f.size(), 54u + 921600u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(le32(&f[2]), 921654u);
    EXPECT_EQ(le32(&f[6]), 0u);
    EXPECT_EQ(le32(&f[10]), 54u);
    EXPECT_EQ(le32(&f[14]), 40u);
    EXPECT_EQ(le32(&f[18]), 640u);
    EXPECT_EQ(le32(&f[22]), 480u);
    EXPECT_EQ(f[26] | f[27] << 8, 1);
    EXPECT_EQ(f[28] | f[29] << 8, 24);
    for (int i = 30; i < 54; i++) EXPECT_EQ(f[i], 0) << "header byte " << i;
    const uint8_t* px = &f[54];
    // Bottom row first: its first pixel is screen (0, 479); the last row is screen row 0.
    EXPECT_EQ(px[0], 0xCC);
    // Pixels are stored blue, green, red: 0xFFAABBCC becomes CC BB AA, and the fourth byte already
    // belongs to the grey neighbour.
    EXPECT_EQ(px[1], 0xBB);
    EXPECT_EQ(px[2], 0xAA);
    EXPECT_EQ(px[3], 0x80);
    const uint8_t* top = px + 479 * 640 * 3;
    EXPECT_EQ(top[0], 0x33);
    EXPECT_EQ(top[1], 0x22);
    EXPECT_EQ(top[2], 0x11);
    EXPECT_EQ(top[639 * 3 + 0], 0x66);
    EXPECT_EQ(top[639 * 3 + 2], 0x44);
}

TEST(SnapShot, KeyWritesNumberedBitmapsOfTheBackBuffer) {
    std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    mvp::NullGfxDevice dev;
    paintFrame(dev);
    g_main.m_device = &dev;
    g_main.m_dataFolder = dir;
    // Installing the game's hooks changes a global table, so the old one is kept and put back at
    // the end.
    GameHooksInf saved = g_gameHooks;
    installGameHooks();
    g_input[0].m_pressed = kBtnScreenshot;
    g_main.takeSnapshots();
    // A second call with the key still pressed must take the next free number and not overwrite
    // the first picture.
    g_main.takeSnapshots();
    g_input[0].m_pressed = 0;
    g_main.takeSnapshots();  // no key: no file
    expectShot(readFileBytes(dir + "snapshot/mv000.bmp"));
    expectShot(readFileBytes(dir + "snapshot/mv001.bmp"));
    struct stat st;
    EXPECT_NE(stat((dir + "snapshot/mv002.bmp").c_str(), &st), 0);
    g_gameHooks = saved;
    g_main.m_device = nullptr;
    g_main.m_dataFolder.clear();
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(SnapShot, FailuresWriteNoFileAndReportFailure) {
    std::string dir = makeTempDir();
    mvp::DeviceDesc d16;
    d16.m_16bit = true;
    mvp::NullGfxDevice dev16(d16);
    g_main.m_device = &dev16;
    // Emptied first, so that the message found below can only come from this call.
    g_log.clear();
    EXPECT_EQ(snapShotScreen((dir + "a.bmp").c_str()), 1);
    EXPECT_NE(std::strstr(g_log.m_text, "Couldn't use 16 bit.\r\n"), nullptr);
    struct stat st;
    EXPECT_NE(stat((dir + "a.bmp").c_str(), &st), 0);
    mvp::NullGfxDevice dev;
    g_main.m_device = &dev;
    // The same device succeeds on the next line, so this failure is due to the missing folder,
    // which is not created.
    EXPECT_EQ(snapShotScreen((dir + "no/such/folder/b.bmp").c_str()), 1);
    EXPECT_EQ(snapShotScreen((dir + "c.bmp").c_str()), 0);
    EXPECT_EQ(stat((dir + "c.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 921654);
    g_main.m_device = nullptr;
    EXPECT_EQ(snapShotScreen((dir + "d.bmp").c_str()), 1);  // no device
    g_log.clear();
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

namespace {

// ---- The frame composition's targets ----

struct TargetStep {
    int kind;
    // For a target switch `a` is the texture id, 0 being the back buffer, and `b` is 0. For a
    // clear `a` holds the flags and `b` the colour.
    uint32_t a, b;
};

// Render-target switches and clears of one drawn frame, in order.
std::vector<TargetStep> composeFrame(mvp::NullGfxDevice& dev) {
    // The device's call list grows from its creation on, so it is emptied to leave just this
    // frame's calls.
    dev.m_calls.clear();
    TaskFunc steps[] = {MotherInf::drawClear,   MotherInf::drawIntoB,  MotherInf::drawAIntoB,
                        MotherInf::drawIntoA,   MotherInf::drawBIntoA, MotherInf::drawToBack,
                        MotherInf::drawAToBack, MotherInf::drawEnd};
    for (TaskFunc f : steps) EXPECT_EQ(f(&g_mother), kTaskNext);
    std::vector<TargetStep> out;
    for (const auto& c : dev.m_calls)
        if (c.m_kind == mvp::NullGfxDevice::kSetRenderTarget || c.m_kind == mvp::NullGfxDevice::kClear)
            out.push_back({c.m_kind, c.m_a, c.m_kind == mvp::NullGfxDevice::kClear ? c.m_b : 0});
    return out;
}

TEST(Composition, FrameGoesThroughAAndBAndBackToTheBackBuffer) {
    mvp::NullGfxDevice dev;
    g_main.m_device = &dev;
    g_mother.m_mainFlags = kMainAtStart;
    g_mother.initCameras();
    g_mother.m_clearColour = 0xFF204060u;
    mvp::TextureDesc rt;
    rt.m_width = 640;
    rt.m_height = 480;
    rt.m_format = mvp::TexFormat::X8R8G8B8;
    rt.m_renderTarget = true;
    mvp::TextureId a = dev.createTexture(rt), b = dev.createTexture(rt);
    // An id of 0 would look like the back buffer in the log, and the comparison below could not
    // tell them apart.
    ASSERT_NE(a, 0u);
    g_mother.m_targetA = a;
    g_mother.m_targetB = b;
    const int T = mvp::NullGfxDevice::kSetRenderTarget, C = mvp::NullGfxDevice::kClear;
    const uint32_t both = mvp::kClearColor | mvp::kClearDepth, cc = 0xFF204060u;
    // The targets run back buffer, A, B, A, back buffer, each cleared right after it is selected.
    // Only the first clear is white; the rest use the root's clear colour.
    std::vector<TargetStep> want = {{T, 0, 0}, {C, both, 0xFFFFFFFFu}, {T, a, 0}, {C, both, cc},
                                    {T, b, 0}, {C, both, cc},          {T, a, 0}, {C, both, cc},
                                    {T, 0, 0}, {C, both, cc}};
    std::vector<TargetStep> got = composeFrame(dev);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].a, want[i].a) << i;
        EXPECT_EQ(got[i].b, want[i].b) << i;
    }
    EXPECT_EQ(dev.currentRenderTarget(), 0u);
    EXPECT_EQ(dev.renderStates().m_blendOp, mvp::BlendOp::Add);
    EXPECT_EQ(g_mother.m_cameraIndex, 1);

    // Once A's texture is gone (its file was released) the frame is drawn to the back buffer.
    dev.releaseTexture(a);
    got = composeFrame(dev);
    // The detour is dropped as a whole: one switch to the back buffer and one clear in the root's
    // colour, without the white clear, although B still exists.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, T);
    EXPECT_EQ(got[0].a, 0u);
    EXPECT_EQ(got[1].b, cc);
    // The targets are released while the device that made them is still reachable through
    // `g_main`.
    g_mother.releaseRenderTargets();
    g_main.m_device = nullptr;
}

}  // namespace
