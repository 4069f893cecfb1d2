// The orchestrator with every manager replaced by a recorder of what it was asked to do.
#include "game/game.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/main.h"
#include "core/screen.h"
#include "core/sound.h"
#include "game/mother.h"
#include "game/replay.h"
#include "game/support/gamerun.h"
#include "game/title.h"

namespace {

// Checks the game object's life mainly by reading back a log of hook calls. Each manager slot gets
// hooks that append a word to Rec::log: + for a create, - for a destroy that found something, and
// on:, ss:, keep: and rs: for the other calls. A test starts a game through the fixture, which
// waits for the set-up job, then steps calc() or deletes the game and compares the words from
// take(). The recorder, the game state, the root and the music queue are globals, so SetUp and
// TearDown reset them around each test.
const char* const kNames[kGameMgrCount] = {"player", "front",  "bullet", "item",   "smoll", "enemy", "laser",
                                           "pause",  "replay", "bg",     "effect", "card",  "photo"};

// The members are static so that the hooks, lambdas that capture nothing, can reach them without
// an object.
struct Rec {
    static inline std::string log;
    static inline int failAt = -1;  // the manager whose create fails
    // Set by a create that succeeds and cleared by destroy, so destroying a manager that was not
    // made leaves no word in the log.
    static inline bool exists[kGameMgrCount] = {};
    // Each entry is command * 10 + argument, so a preload into slot 1 reads BGM_CMD_PRELOAD * 10 +
    // 1. The code stays unambiguous only for arguments 0 to 9.
    static inline std::vector<int> musicAtLaser;  // queued music commands when the lasers are made
    static inline std::string musicNames;
    static inline bool message = false;
    static inline std::atomic<bool> laserMade{false};
    static inline int64_t playTime = 0;
    static void add(const std::string& s) { log += (log.empty() ? "" : " ") + s; }
};

// The manager index is a template argument rather than a captured value: each instantiation gives
// its own lambdas, which capture nothing and still know which manager they speak for.
template <int I> GameManagerHooksInf hooksFor() {
    GameManagerHooksInf h;
    h.create = [](int mode, const SceneDataInf* scene) {
        // Only the replay manager's word carries the mode, giving +replay0 in play and +replay1 in
        // a replay.
        Rec::add(std::string("+") + kNames[I] + (I == kGameMgrReplay ? std::to_string(mode) : ""));
        if (I == kGameMgrEnemy && scene) Rec::add(scene->m_enemyScriptFile);
        if (I == kGameMgrLaser) {
            Rec::musicAtLaser.clear();
            Rec::musicNames.clear();
            // The queue is read under the music lock because another thread may be working on it;
            // the first entry with command 0 ends it.
            LockHoldInf hold(LOCK_MUSIC);
            for (const BgmCommandInf& c : g_sound.m_queue) {
                if (!c.m_command) break;
                Rec::musicAtLaser.push_back(c.m_command * 10 + c.m_argument);
                if (c.m_command == BGM_CMD_PRELOAD) Rec::musicNames += c.m_name;
            }
            // Raised after the queue has been copied, since start() hands this flag out as the
            // sign that the queue may be emptied. It is raised before the failure test below, so a
            // laser manager that is told to fail still ends the wait.
            Rec::laserMade = true;
        }
        // The word is logged by now but exists stays false, so a failed manager shows as a + with
        // no - later.
        if (I == Rec::failAt) return -1;
        Rec::exists[I] = true;
        return 0;
    };
    h.destroy = [] {
        if (!Rec::exists[I]) return;
        Rec::exists[I] = false;
        Rec::add(std::string("-") + kNames[I]);
    };
    h.enable = [] { Rec::add(std::string("on:") + kNames[I]); };
    h.sceneStart = [] { Rec::add(std::string("ss:") + kNames[I]); };
    h.keepForRetry = [] { Rec::add(std::string("keep:") + kNames[I]); };
    h.retrySetup = [] { Rec::add(std::string("rs:") + kNames[I]); };
    return h;
}

// The fold makes one assignment per index in the pack, so the length of the sequence alone decides
// how many managers get hooks.
template <int... I> void installAll(std::integer_sequence<int, I...>) {
    ((g_gameManagers.m_mgr[I] = hooksFor<I>()), ...);
}

void drainMusic() { drainMusicQueue(); }

// Reads the queue without changing it and encodes entries as Rec::musicAtLaser does, so the two
// can be compared with the same constants.
std::vector<int> queuedMusic() {
    std::vector<int> v;
    LockHoldInf hold(LOCK_MUSIC);
    for (const BgmCommandInf& c : g_sound.m_queue) {
        if (!c.m_command) break;
        v.push_back(c.m_command * 10 + c.m_argument);
    }
    return v;
}

struct GameTest : ::testing::Test {
    FuncCtrlInf* m_ctrl = nullptr;
    void SetUp() override {
        m_ctrl = new FuncCtrlInf();
        g_funcCtrl = m_ctrl;
        for (InputInf& in : g_input) in = InputInf();  // no buttons left held by an earlier test
        Rec::log.clear();
        Rec::failAt = -1;
        Rec::message = false;
        Rec::playTime = 0;
        for (bool& e : Rec::exists) e = false;
        g_gameManagers = GameManagersInf();
        installAll(std::make_integer_sequence<int, kGameMgrCount>());
        g_gameManagers.spawnAppear = [] { Rec::add("appear"); };
        g_gameManagers.restartPlayer = [] { Rec::add("restart:player"); };
        g_gameManagers.restartBackground = [] { Rec::add("restart:bg"); };
        g_gameManagers.messageRunning = [] { return Rec::message; };
        // Encodes both arguments in the result: character 1 and scene id 1 give 1000 * 1 + 1 =
        // 1001, which the fresh set-up test expects as the high score.
        g_gameManagers.highScore = [](int c, int id) { return 1000 * c + id; };
        g_gameManagers.addPlayTime = [](int64_t h) { Rec::playTime += h; };
        resetGameState(&g_gameState);
        ASSERT_EQ(setCurrentScene(0, 1, &g_gameState), 0);
        g_mother.m_freshStart = 1;
        g_mother.m_mainFlags = kMainAtStart;
        g_mother.m_nextScene = g_mother.m_scene = kSceneGame;
        drainMusic();
        g_log.clear();
    }
    void TearDown() override {
        // The game goes first, while the hooks and the task controller its tear-down uses are
        // still in place. A test that has deleted its game leaves g_game null, and deleting null
        // does nothing.
        delete g_game;
        g_mother.m_jobThread.stop();
        g_gameManagers = GameManagersInf();
        g_funcCtrl = nullptr;
        delete m_ctrl;
        drainMusic();
        resetGameState(&g_gameState);
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        g_mother.m_scene = g_mother.m_nextScene = 0;
        for (InputInf& in : g_input) in = InputInf();
    }
    // Starts a game and waits for its set-up job to end.
    // Starts a game and waits for its set-up job to end; the music queue is worked off once the
    // lasers have recorded what the set-up queued.
    GameInf* start(int mode) {
        // Without managers no laser hook would ever raise laserMade, so a flag that is true from
        // the start takes its place. With the recorder installed, the wait on laserMade keeps the
        // queue whole until the hook has sampled it.
        static std::atomic<bool> always{true};
        GameInf* g =
            startGameAndWait(mode, g_gameManagers.m_mgr[kGameMgrLaser].create ? &Rec::laserMade : &always);
        EXPECT_NE(g, nullptr);
        EXPECT_EQ(g_mother.m_jobThread.m_running.load(), 0);
        // Lowered again so that a second start() in the same test waits for its own laser create.
        Rec::laserMade = false;
        return g;
    }
    // Hands over the words logged since the last call and empties the log, so that each comparison
    // covers one step only.
    std::string take() {
        std::string s = Rec::log;
        Rec::log.clear();
        return s;
    }
};

TEST_F(GameTest, FreshSetUpBuildsEveryManagerInOrderThenEnablesTheTasks) {
    g_gameState.m_character = 1;
    // The score and the speed get values a new game must not keep, so that the resets done by the
    // set-up show.
    g_gameState.m_score = 55;
    g_gameSpeed = 0.5f;
    GameInf* g = start(kGamePlay);
    EXPECT_EQ(g_gameSpeed, 1.0f);
    EXPECT_EQ(g_gameState.m_score, 0);
    EXPECT_EQ(
        take(),
        "+player +front +bullet +item +smoll +enemy ecl1_b.ecl +laser +pause +replay0 +bg +effect +card");
    EXPECT_EQ(g->m_flags & (kGameInitialising | kGameSetupFailed), 0u);
    ASSERT_NE(g->m_calcTask, nullptr);
    ASSERT_NE(g->m_drawTask, nullptr);
    EXPECT_TRUE(g->m_calcTask->isActive());
    EXPECT_TRUE(g->m_drawTask->isActive());
    EXPECT_EQ(g->m_calcTask->m_priority, 11);
    EXPECT_EQ(g->m_drawTask->m_priority, 60);
    EXPECT_EQ(g_gameState.m_highScore, 1001);
    EXPECT_EQ(g_gameState.m_counterA, 2);
    EXPECT_EQ(g->m_sceneId, 1);
    EXPECT_EQ(g_screenNoGame, 0);
    // Stop, then preload the stage music of level 0 into slot 0.
    EXPECT_EQ(Rec::musicAtLaser, (std::vector<int>{BGM_CMD_STOP * 10, BGM_CMD_PRELOAD * 10}));
    EXPECT_EQ(Rec::musicNames, "mv580_01.wav");
}

TEST_F(GameTest, RetryKeepsTheLongLivedManagersAndTheMusic) {
    // Zero here makes the start a retry: front, bullet, item and smoll are not made again, and the
    // enemy manager gets only its retry set-up.
    g_mother.m_freshStart = 0;
    g_gameState.m_counterA = 7;
    auto t0 = std::chrono::steady_clock::now();
    GameInf* g = start(kGameReplay);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // A lower bound only, so a slow machine cannot break it: a retry's set-up has to last at least
    // 60 ms.
    EXPECT_GE(ms, 60);
    EXPECT_EQ(take(), "+player rs:enemy +laser +pause +replay1 +bg +effect +card");
    EXPECT_EQ(g_gameState.m_counterA, 7);
    EXPECT_TRUE(Rec::musicAtLaser.empty());
    g->calc();
    EXPECT_TRUE(queuedMusic().empty()) << "a retry keeps the music that plays";
    take();
    // In the retry form six managers are told to keep their contents first. Of these only pause is
    // then deleted; front, bullet, item and enemy get no - word and stay for the next game, and so
    // does smoll.
    delete g;
    EXPECT_EQ(
        take(),
        "keep:pause keep:bullet keep:item keep:enemy keep:photo keep:front -laser -pause +photo -player "
        "-replay -bg -effect -card");
    EXPECT_EQ(g_game, nullptr);
    EXPECT_EQ(g_screenNoGame, 1);
}

TEST_F(GameTest, FreshTearDownDeletesEveryManagerAndRemakesThePhotoManager) {
    GameInf* g = start(kGamePlay);
    take();
    drainMusic();
    delete g;
    EXPECT_EQ(take(),
              "-front -bullet -item -smoll -enemy -laser -pause +photo -player -replay -bg -effect -card");
    EXPECT_EQ(queuedMusic(), std::vector<int>{BGM_CMD_STOP * 10});
}

TEST_F(GameTest, EachFailingCreationFailsTheSetUpAndQuitsAtFrameZero) {
    // The loop ends before kGameMgrPhoto because the set-up does not make the photo manager; it is
    // made when the game is deleted.
    for (int fail = 0; fail < kGameMgrPhoto; fail++) {
        SCOPED_TRACE(kNames[fail]);
        Rec::failAt = fail;
        GameInf* g = start(kGamePlay);
        EXPECT_NE(g->m_flags & kGameSetupFailed, 0u);
        ASSERT_NE(g->m_calcTask, nullptr);
        EXPECT_TRUE(g->m_calcTask->isActive()) << "the calc pass must see the failure";
        EXPECT_NE(std::strstr(g_log.m_text, "could not be made"), nullptr);
        take();
        EXPECT_EQ(g->calc(), kTaskNext);
        EXPECT_EQ(g_mother.m_nextScene, kSceneQuit);
        EXPECT_EQ(take(), "") << "no scene start after a failed set-up";
        delete g;
        // Only what was made is deleted; the photo manager is made again.
        for (int i = 0; i < kGameMgrPhoto; i++) EXPECT_FALSE(Rec::exists[i]) << kNames[i];
        EXPECT_TRUE(Rec::exists[kGameMgrPhoto]);
        // Cleared by hand, as the photo manager outlives the game; left set, it would let the next
        // round's check pass without a new creation.
        Rec::exists[kGameMgrPhoto] = false;
        take();
        g_mother.m_nextScene = kSceneGame;
        g_log.clear();
    }
}

TEST_F(GameTest, AQuitRequestWhileWaitingForAnimationsFailsTheSetUp) {
    g_mother.m_mainFlags |= kMainCloseRequest;
    SprtCtrlInf ctrl;
    SprtCtrlInf* saved = g_sprtCtrl;
    g_sprtCtrl = &ctrl;
    auto* pending = new SprtGroupInf();
    // A group whose cursor is not finished counts as still loading, so the set-up would go on
    // waiting for slot 5. The close request set above is what ends that wait.
    pending->m_cursor.store(1);  // textures still to be made
    ctrl.m_slots[5].store(pending);
    GameInf* g = start(kGamePlay);
    // The group belongs to the test, so it is taken out of the slot before it is deleted;
    // otherwise ctrl would hold a dangling pointer.
    ctrl.m_slots[5].store(nullptr);
    delete pending;
    EXPECT_NE(g->m_flags & kGameSetupFailed, 0u);
    // Not even the player manager was asked for: the animations are waited for before the first
    // create.
    EXPECT_EQ(take(), "");
    g->calc();
    EXPECT_EQ(g_mother.m_nextScene, kSceneQuit);
    // Deleted here rather than in TearDown, so that the game does not outlive the local ctrl it
    // was set up with.
    delete g;
    g_sprtCtrl = saved;
}

TEST_F(GameTest, NoSceneSelectedFailsTheSetUpWithALogLine) {
    g_currentScene = nullptr;
    g_gameState.m_level = 14;
    GameInf* g = start(kGamePlay);
    EXPECT_NE(g->m_flags & kGameSetupFailed, 0u);
    EXPECT_NE(std::strstr(g_log.m_text, "no scene"), nullptr) << g_log.m_text;
    g->calc();
    EXPECT_EQ(g_mother.m_nextScene, kSceneQuit);
}

TEST_F(GameTest, FrameZeroStartsTheSceneInOrderAndPlaysTheMusic) {
    GameInf* g = start(kGamePlay);
    take();
    drainMusic();
    // Leftovers that the scene start has to clear: a frame count, pressed and held buttons, and a
    // hold count.
    g_gameState.m_sceneFrames[0] = 9;
    g_input[0].m_gamePressed = g_input[0].m_gameCur = 0x13;
    g_input[0].m_holdCount[40] = 5;
    EXPECT_EQ(g->calc(), kTaskNext);
    EXPECT_EQ(take(),
              "restart:bg ss:bullet ss:player ss:item ss:enemy ss:laser ss:replay appear ss:front on:pause "
              "restart:player on:bullet on:enemy on:item on:laser on:effect on:smoll on:card ss:photo");
    EXPECT_EQ(queuedMusic(), std::vector<int>{BGM_CMD_PLAY * 10 + 0});
    EXPECT_EQ(g_input[0].m_gamePressed | g_input[0].m_gameCur | g_input[0].m_holdCount[40], 0u);
    EXPECT_EQ(g_gameState.m_sceneFrames[0], 1) << "zeroed at scene start, then counted";
    EXPECT_EQ(g->m_frameTimer.m_cur, 1);
    g->calc();
    EXPECT_EQ(take(), "") << "the scene starts once";
}

TEST_F(GameTest, Scene130PlaysSlotOneAlsoOnARetry) {
    for (int fresh : {1, 0}) {
        SCOPED_TRACE(fresh);
        g_mother.m_freshStart = fresh;
        ASSERT_EQ(setCurrentScene(13, 0, &g_gameState), 0);
        GameInf* g = start(kGamePlay);
        // A fresh start queues mv580_06.wav and then mv580_01.wav, while a retry queues the second
        // alone. In both cases the last preload goes into slot 1, which is the slot that frame 0
        // plays.
        EXPECT_EQ(Rec::musicNames, fresh ? "mv580_06.wavmv580_01.wav" : "mv580_01.wav");
        ASSERT_FALSE(Rec::musicAtLaser.empty());
        EXPECT_EQ(Rec::musicAtLaser.back(), BGM_CMD_PRELOAD * 10 + 1);
        drainMusic();
        g->calc();
        EXPECT_EQ(queuedMusic(), std::vector<int>{BGM_CMD_PLAY * 10 + 1});
        delete g;
        drainMusic();
    }
}

TEST_F(GameTest, PauseStopsThePassAndFreezesTheClocks) {
    GameInf* g = start(kGamePlay);
    g->calc();
    g_gameState.setSceneClock(100);
    g->m_flags |= kGamePaused;
    // A paused pass returns kTaskStop instead of kTaskNext, and five in a row must leave the frame
    // timer at 1 and the clock at 100.
    for (int i = 0; i < 5; i++) EXPECT_EQ(g->calc(), kTaskStop);
    EXPECT_EQ(g->m_frameTimer.m_cur, 1);
    EXPECT_EQ(g_gameState.m_sceneClock.m_cur, 100);
    g->m_flags &= ~kGamePaused;
    EXPECT_EQ(g->calc(), kTaskNext);
    EXPECT_EQ(g_gameState.m_sceneClock.m_cur, 99);
    // A message script holds the clock but not the frame timer.
    Rec::message = true;
    g->calc();
    EXPECT_EQ(g_gameState.m_sceneClock.m_cur, 99);
    // Frame 0, the pass after the pause and the pass with the message count one each, which makes
    // 3; the five paused passes add nothing.
    EXPECT_EQ(g->m_frameTimer.m_cur, 3);
}

TEST(GameState, SceneClockStopsAtZeroAndScoreIsCapped) {
    GameStateInf st{};
    st.setSceneClock(2);
    // setSceneClock(2) loaded both clocks. Five ticks take the scene clock to 0 and not to -3,
    // leave the second clock at 2 and raise both frame counts to 5.
    for (int i = 0; i < 5; i++) tickSceneClock(&st);
    EXPECT_EQ(st.m_sceneClock.m_cur, 0);
    EXPECT_EQ(st.m_secondClock.m_cur, 2) << "only the scene clock counts down";
    EXPECT_EQ(st.m_sceneFrames[0], 5);
    EXPECT_EQ(st.m_sceneFrames[1], 5);
    // From 5 below the cap, adding 3 is exact and ends 2 below it; the large amount that follows
    // must land on the cap itself.
    st.m_score = kMaxSceneScore - 5;
    st.addScore(3);
    EXPECT_EQ(st.m_score, kMaxSceneScore - 2);
    st.addScore(2000000000);
    EXPECT_EQ(st.m_score, kMaxSceneScore);
    st.m_score = 1;
    resetGameState(&st);
    EXPECT_EQ(st.m_score, 0);
    EXPECT_EQ(st.m_rank, 1);
    EXPECT_EQ(st.m_gameVarBounds[0], 0);
    EXPECT_EQ(st.m_gameVarBounds[1], 1);
    // The expected values give the offsets: x moves by 128 - (-192) = 320 and y by 464 - 448 = 16,
    // while z passes through unchanged.
    Vec3 in = {-192.0f, 448.0f, 3.0f}, out;
    playfieldToScreen(&out, &in);
    EXPECT_EQ(out.x, 128.0f);
    EXPECT_EQ(out.y, 464.0f);
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_EQ(playfieldToScreenStatic(&in)->x, 128.0f);
}

TEST_F(GameTest, DemoEndsOnInputFromFrame70OrAtFrame3600) {
    struct {
        int frame;
        uint32_t held;
        bool paused;
        int32_t scene;
    } cases[] = {
        {69, kBtnShot, false, kSceneGame},    {70, kBtnShot, false, kSceneTitle},
        {70, kBtnSecond, false, kSceneTitle}, {70, kBtnEnter, false, kSceneTitle},
        {70, kBtnEsc, false, kSceneTitle},    {70, kBtnSlow, false, kSceneGame},
        {70, 0, true, kSceneTitle},           {3599, 0, false, kSceneGame},
        {3600, 0, false, kSceneTitle},
    };
    g_gameState.m_flags |= kGameStateDemo;
    GameInf* g = start(kGameReplay);
    // Runs frame 0 first, so that the scene start is over before the cases move the timer about.
    g->calc();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        // The pass judges the value set here and counts it up only afterwards. Otherwise the row
        // for 69 would already act as frame 70 and end the demo.
        g->m_frameTimer.set(c.frame);
        g_input[0].m_cur = c.held;
        // The whole flag word is replaced, so nothing carries over between rows. The paused row
        // holds no button, which shows that a pause alone ends a demo at frame 70.
        g->m_flags = c.paused ? uint32_t{kGamePaused} : 0u;
        g_mother.m_nextScene = kSceneGame;
        g->calc();
        EXPECT_EQ(g_mother.m_nextScene, c.scene);
    }
    g_input[0].m_cur = 0;
    // Outside a demo, input and frame 3600 end nothing.
    g_gameState.m_flags = 0;
    g->m_flags = 0;
    g->m_frameTimer.set(3600);
    g_mother.m_nextScene = kSceneGame;
    g_input[0].m_cur = kBtnShot;
    g->calc();
    EXPECT_EQ(g_mother.m_nextScene, kSceneGame);
    g_input[0].m_cur = 0;
}

// The draw tasks at a priority in the controller's draw chain.
int drawTasksAt(FuncCtrlInf* c, int priority) {
    int n = 0;
    // A node without an owner is passed over, since there is no task whose priority could be read.
    for (funcChainNode* p = c->m_drawRoot.m_node.m_next; p; p = p->m_next)
        if (p->m_owner && p->m_owner->m_priority == priority) n++;
    return n;
}

TEST_F(GameTest, FrameFiveChoosesPacingTwoAndADemoFadesOutFromFrame3540) {
    g_gameState.m_flags |= kGameStateDemo;
    GameInf* g = start(kGameReplay);
    EXPECT_EQ(g_main.m_sleepIndex, 0);
    // Five passes run frames 0 to 4 and leave the index at 0; the sixth runs frame 5 and selects
    // 2.
    for (int i = 0; i < 5; i++) g->calc();
    EXPECT_EQ(g_main.m_sleepIndex, 0);
    g->calc();
    EXPECT_EQ(g_main.m_sleepIndex, 2);
    // The next pass runs frame 3539 and makes no fade, the one after it runs 3540 and makes one,
    // and the pass for 3541 must not add a second.
    g->m_frameTimer.set(3539);
    g->calc();
    EXPECT_EQ(drawTasksAt(m_ctrl, 49), 0);
    g->calc();
    EXPECT_EQ(drawTasksAt(m_ctrl, 49), 1) << "one full-screen fade at draw priority 49";
    g->calc();
    EXPECT_EQ(drawTasksAt(m_ctrl, 49), 1) << "started once";
    EXPECT_EQ(g_mother.m_nextScene, kSceneGame);
    // The pacing index lives in g_main and outlasts the test, so it is put back to 0 for the tests
    // that follow.
    selectSleepEntry(0);
}

TEST_F(GameTest, TheTitleGoesOnceItsMenuHasFadedAndAFailedSetUpAbortsTheLoadingIcon) {
    g_mother.m_loadingIconState = 1;
    Rec::failAt = kGameMgrBackGround;
    GameInf* g = start(kGamePlay);
    // The failing background create takes the icon's state from 1 to 2, while the set-up that
    // succeeds below leaves it at 0.
    EXPECT_EQ(g_mother.m_loadingIconState, 2);
    delete g;
    Rec::failAt = -1;
    g_mother.m_loadingIconState = 1;
    g = start(kGamePlay);
    EXPECT_EQ(g_mother.m_loadingIconState, 0) << "ended, not aborted";
    TitleInf* t = TitleInf::create(kTitleFromBoot);
    ASSERT_NE(t, nullptr);
    t->m_state = kTitleWaitScene;  // the title has asked for the game
    t->calcStep();
    g->calc();
    EXPECT_EQ(g_title, t) << "the menu was never hidden";
    t->hideMenuSprts();
    // In each round the game looks first and the title steps after it, so the title must survive
    // kTitleHideFrames looks. Only the look after the last step finds the menu faded and deletes
    // the title.
    for (int i = 0; i < kTitleHideFrames; i++) {
        g->calc();
        ASSERT_EQ(g_title, t) << "frame " << i << " of the menu's fade";
        t->calcStep();
    }
    g->calc();
    EXPECT_EQ(g_title, nullptr);
}

TEST_F(GameTest, PlayTimeIsBookedInPlayOnlyAndNotWhileQuitting) {
    struct {
        int mode;
        int32_t next;
        double stampAgo;  // seconds
        bool booked;
    } cases[] = {
        {kGamePlay, kSceneGame, 2.0, true},    {kGameReplay, kSceneGame, 2.0, false},
        {kGamePlay, -1, 2.0, false},           {kGamePlay, kSceneQuit, 2.0, false},
        {kGamePlay, kSceneTitle, -5.0, false},
    };
    GameInf* g = start(kGamePlay);
    for (const auto& c : cases) {
        // One game serves all the rows: the mode and the next scene are set directly, and
        // addPlayTime() is called without a calc pass.
        g->m_mode = c.mode;
        g_mother.m_nextScene = c.next;
        Rec::playTime = 0;
        double now = getTime();
        g_gameState.m_playTimeStamp = now - c.stampAgo;
        g->addPlayTime(&g_gameState);
        if (c.booked) {
            // Two seconds come out as 200, so play time is booked in hundredths of a second. The
            // upper limit allows almost a second for a slow run.
            EXPECT_GE(Rec::playTime, 200);
            EXPECT_LT(Rec::playTime, 300);
        } else {
            EXPECT_EQ(Rec::playTime, 0);
        }
        // Where no new stamp is due, the old one must remain, two seconds before now; where one is
        // due, the stamp has to lie at now or later.
        bool restamped = c.mode == kGamePlay && c.next != -1 && c.next != kSceneQuit;
        EXPECT_EQ(g_gameState.m_playTimeStamp >= now, restamped);
    }
    g->m_mode = kGameReplay;
    // Stamping does nothing in a replay, so the planted value 1.0 has to survive the call.
    g_gameState.m_playTimeStamp = 1.0;
    g->stampPlayTime(&g_gameState);
    EXPECT_EQ(g_gameState.m_playTimeStamp, 1.0);
}

// Esc belongs to the pause screen: the orchestrator itself never leaves on it.
TEST_F(GameTest, WithoutManagersTheGameStillStartsAndEscIsNotItsOwn) {
    g_gameManagers = GameManagersInf();
    GameInf* g = start(kGamePlay);
    EXPECT_EQ(g->m_flags & kGameSetupFailed, 0u);
    const int32_t before = g_mother.m_nextScene;
    g->calc();
    g_input[0].m_pressed = kBtnEsc;
    g->calc();
    g_input[0].m_pressed = 0;
    EXPECT_EQ(g_mother.m_nextScene, before);
    EXPECT_EQ(g->m_flags & kGamePaused, 0u);
}

// The recorder is what copies the live buttons into the game's input in play; a replay whose
// file cannot be read fails the set-up and goes back to the title instead of quitting.
TEST_F(GameTest, TheRecorderPassesTheLiveButtonsAndAReplayThatCannotStartGoesToTheTitle) {
    // Drops the recorder's hooks, so that the real replay manager installed next is the only
    // manager of this game.
    g_gameManagers = GameManagersInf();
    installReplayManager();
    std::snprintf(g_replayFileName, sizeof g_replayFileName, "%s", "mv580_none.rpy");
    {
        GameInf* g = start(kGamePlay);
        ASSERT_EQ(g->m_flags & kGameSetupFailed, 0u);
        ASSERT_NE(g_replay, nullptr);
        // The passes go through the controller rather than g->calc(), so that the other tasks
        // registered with it run along with the game's. This first one runs frame 0 with no button
        // held.
        m_ctrl->runCalc();
        g_input[0].m_cur = kBtnLeft | kBtnShot;
        m_ctrl->runCalc();
        EXPECT_EQ(g_input[0].m_gameCur, uint32_t{kBtnLeft | kBtnShot});
        EXPECT_EQ(g_input[0].m_gamePressed, uint32_t{kBtnLeft | kBtnShot});
        g_input[0].m_cur = kBtnLeft;
        m_ctrl->runCalc();
        EXPECT_EQ(g_input[0].m_gameCur, uint32_t{kBtnLeft});
        EXPECT_EQ(g_input[0].m_gameReleased, uint32_t{kBtnShot});
        // One frame is recorded per pass, and the first pass counts although no button was down.
        EXPECT_EQ(g_replay->recordedFrames(), 3);
        delete g_game;
        g_mother.m_jobThread.stop();
    }
    // Removes the left button still held from the first half, so that the replay starts from clean
    // input.
    g_input[0] = InputInf();
    GameInf* g = start(kGameReplay);
    EXPECT_NE(g->m_flags & kGameSetupFailed, 0u);
    EXPECT_EQ(g_replay, nullptr);
    g_input[0].m_cur = kBtnLeft;
    g->calc();
    EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
    // With no replay manager alive nothing copies m_cur, so the game's own buttons stay empty
    // although left is held.
    EXPECT_EQ(g_input[0].m_gameCur, 0u);
    g_input[0].m_cur = 0;
}

TEST_F(GameTest, DrawClearsTheSpriteFrameBlockOnceSetUp) {
    SprtCtrlInf ctrl;
    SprtCtrlInf* saved = g_sprtCtrl;
    g_sprtCtrl = &ctrl;
    GameInf* g = start(kGamePlay);
    for (uint32_t flags : {uint32_t{kGameInitialising}, 0u}) {
        // The counters start at 3 so that a clear can be seen: drawing leaves them alone during
        // the set-up and zeroes them once the flags are 0.
        for (std::atomic<int32_t>& c : ctrl.m_frameCounters) c = 3;
        g->m_flags = flags;
        EXPECT_EQ(GameInf::onDraw(g), kTaskNext);
        for (int32_t c : ctrl.m_frameCounters) EXPECT_EQ(c, flags ? 3 : 0);
    }
    delete g;
    g_sprtCtrl = saved;
}

}  // namespace

namespace {

TEST_F(GameTest, TheRootsSwitchRetriesTheSameSceneAndGoesOnToTheNext) {
    g_mother.m_sceneOps = defaultSceneOps();
    ASSERT_EQ(setCurrentScene(3, 2, &g_gameState), 0);
    g_mother.m_scene = kSceneTitle;
    g_mother.m_nextScene = kSceneGame;
    g_mother.switchScene();
    waitForSetUpJob();
    ASSERT_NE(g_game, nullptr);
    EXPECT_EQ(g_game->m_mode, kGamePlay);
    EXPECT_NE(take().find("+front"), std::string::npos) << "a fresh start";
    // A wrong id is planted so that the 32 expected below proves the retry selected the scene
    // afresh. Ids are level * 10 + scene, so level 3, scene 2 gives 32.
    g_gameState.m_sceneId = 77;

    g_mother.setNextScene(kSceneRetryReplay);
    g_mother.switchScene();
    waitForSetUpJob();
    ASSERT_NE(g_game, nullptr);
    EXPECT_EQ(g_game->m_mode, kGameReplay);
    std::string log = take();
    EXPECT_NE(log.find("keep:bullet"), std::string::npos) << log;
    EXPECT_EQ(log.find("+front"), std::string::npos) << log;
    EXPECT_EQ(g_currentScene, findScene(3, 2));
    EXPECT_EQ(g_gameState.m_sceneId, 32);
    EXPECT_EQ(g_game->m_sceneId, 32);

    // Moving on is a full tear-down and a fresh start, unlike the retry above: front is deleted
    // and made again, and the scene goes from 32 to 33.
    g_mother.setNextScene(kSceneNextScene);
    g_mother.switchScene();
    waitForSetUpJob();
    ASSERT_NE(g_game, nullptr);
    log = take();
    EXPECT_NE(log.find("-front"), std::string::npos) << log;
    EXPECT_NE(log.find("+front"), std::string::npos) << log;
    EXPECT_EQ(g_currentScene, findScene(3, 3));
    EXPECT_EQ(g_game->m_sceneId, 33);
    EXPECT_EQ(g_gameState.m_selectedSceneId, 33);

    g_mother.setNextScene(kSceneTitle);
    g_mother.switchScene();
    EXPECT_EQ(g_game, nullptr);
    EXPECT_NE(g_title, nullptr);
    // The switch made this title, and the fixture's TearDown deletes only a game, so the test has
    // to delete it.
    delete g_title;
    g_mother.m_sceneOps = defaultSceneOps();
}

}  // namespace

namespace {

TEST_F(GameTest, AQuitRequestEndsTheWaitForTheMusicQueue) {
    // Nobody works the queue off; a close request must not wait out the whole bound.
    g_mother.m_mainFlags |= kMainCloseRequest;
    auto t0 = std::chrono::steady_clock::now();
    // This flag stays false, so the helper does not work the queue off and the set-up sees its own
    // commands stay queued.
    static const std::atomic<bool> never{false};
    GameInf* g = startGameAndWait(kGamePlay, &never);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(queuedMusic().empty()) << "the queue was left as it was";
    EXPECT_LT(ms, 2000);
    // The set-up still succeeds, unlike when a quit request cuts short the wait for animations,
    // which counts as a failure.
    EXPECT_EQ(g->m_flags & (kGameInitialising | kGameSetupFailed), 0u);
}

}  // namespace
