// What the sprites, the sprite manager and the screen effects see of a running game and of the
// root's stage camera, on the null device.
#include <gtest/gtest.h>

#include "core/kovtask.h"
#include "core/screen.h"
#include "core/support/anmfiles.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/support/gamerun.h"

namespace {

// Checks what a running game and the root hand to sprites and screen effects: the pause query, the
// world freeze, the stage camera and the no-game flag. The fixture loads two small scripts, and
// each test makes a sprite from one of them and runs world passes by hand, reading the effect from
// the sprite's variables or position. Variables 10000, 10004 and 10005 are read back as m_i[0],
// m_f[0] and m_f[1]. Several tests then delete the game to see which hooks remain.
constexpr int I0 = 10000, F0 = 10004, F1 = 10005;

struct GameWiring : SprtManagerTest {
    FuncCtrlInf* m_tasks = nullptr;
    SprtGroupInf* m_group = nullptr;
    CameraInf m_savedCameras[kBlockCount];

    void SetUp() override {
        SprtManagerTest::SetUp();
        // The root's cameras outlast the test, so they are copied here and put back in TearDown.
        for (int i = 0; i < kBlockCount; i++) m_savedCameras[i] = g_mother.m_cameras[i];
        AnmBuilder b;
        // 0: pause mode 1, I0 + 1 every frame. 1: reads the stage camera and follows it.
        b.entry(16, 16, 1, "@")
            .sprite(0, 0, 16, 16)
            .script(SprtScript()
                        .op(0, 111, {sI(1)})
                        .label("l")
                        .op(0, 8, {sI(I0), sI(1)})
                        .op(1, 4, {sAt("l"), sI(0)})
                        .build())
            .script(SprtScript()
                        .op(0, 7, {sVarF(F0), sVarF(10017)})
                        .op(0, 7, {sVarF(F1), sVarF(10021)})
                        .op(0, 74, {sI(1)})
                        .build());
        m_group = load(b);
        ASSERT_NE(m_group, nullptr) << log();
        m_tasks = new FuncCtrlInf();
        g_funcCtrl = m_tasks;
        g_gameManagers = GameManagersInf();
        resetGameState(&g_gameState);
        setCurrentScene(0, 0, &g_gameState);
        g_mother.m_freshStart = 1;
    }
    void TearDown() override {
        // The game goes while the task controller still exists, because its calc and draw tasks
        // belong to that controller.
        delete g_game;
        g_mother.m_jobThread.stop();
        g_funcCtrl = nullptr;
        delete m_tasks;
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        for (int i = 0; i < kBlockCount; i++) g_mother.m_cameras[i] = m_savedCameras[i];
        // Cleared by hand because a test can end with these set, such as the one that puts its own
        // function in gamePaused and expects it to stay.
        g_sprtEnv.stageCamera = nullptr;
        g_sprtEnv.gamePaused = nullptr;
        g_screenNoGame = 0;
        drainMusicQueue();
        SprtManagerTest::TearDown();
    }
    SprtInf* make(int script) {
        int32_t id = 0;
        m_ctrl->createSprt(&id, nullptr, m_group, script, 5, 0);
        return m_ctrl->getSprt(id);
    }
    // I0's gain over one world pass.
    int worldPassGain(SprtInf* s) {
        // Script 0 adds 1 to I0 in each frame it runs, so a gain above 0 means the pass ran the
        // script and a gain of 0 means the sprite stood still.
        int before = s->m_i[0];
        m_ctrl->calcWorldList();
        return s->m_i[0] - before;
    }
};

TEST_F(GameWiring, PauseModeOneSpritesStandStillWhileTheGameIsPaused) {
    GameInf* g = startGameAndWait(kGamePlay);
    ASSERT_NE(g, nullptr);
    SprtInf* s = make(0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->pauseMode(), 1);
    EXPECT_GT(worldPassGain(s), 0);
    g->m_flags |= kGamePaused;
    EXPECT_EQ(worldPassGain(s), 0);
    EXPECT_EQ(worldPassGain(s), 0);
    g->m_flags &= ~kGamePaused;
    EXPECT_GT(worldPassGain(s), 0);
    // A deleted game leaves no pause behind, even with its last flags paused.
    g->m_flags |= kGamePaused;
    delete g;
    EXPECT_EQ(g_sprtEnv.gamePaused, nullptr);
    EXPECT_GT(worldPassGain(s), 0);
}

TEST_F(GameWiring, TheWorldListStandsStillOnlyForACaptureFrameWithAWaitingPhotoOrTheSetUp) {
    GameInf* g = startGameAndWait(kGamePlay);
    ASSERT_NE(g, nullptr);
    SprtInf* s = make(0);
    ASSERT_NE(s, nullptr);
    const struct {
        uint32_t flags;
        bool frozen;
    } cases[] = {
        {kGameCaptureFrame | kGamePhotoWaits, true},
        {kGameCaptureFrame | kGameInitialising, true},
        {kGameCaptureFrame | kGamePhotoWaits | kGameInitialising, true},
        {kGameCaptureFrame, false},
        {kGamePhotoWaits | kGameInitialising, false},
        {kGameSetupFailed | kGameNotTimed, false},
    };
    for (const auto& c : cases) {
        // The whole word is replaced, so each row is judged by its own bits. The rows show that
        // kGameCaptureFrame is needed but not enough: it freezes the list only together with
        // kGamePhotoWaits or kGameInitialising.
        g->m_flags = c.flags;
        EXPECT_EQ(worldPassGain(s) == 0, c.frozen) << std::hex << c.flags;
    }
    // The game is deleted with freezing flags set, so that a hook left behind would show as a gain
    // of 0.
    g->m_flags = kGameCaptureFrame | kGamePhotoWaits;
    delete g;
    EXPECT_EQ(g_sprtCtrlHooks.worldFrozen, nullptr);
    EXPECT_GT(worldPassGain(s), 0) << "no game, no freeze";
}

TEST_F(GameWiring, ADeletedGameLeavesHooksThatOthersPutInPlace) {
    GameInf* g = startGameAndWait(kGamePlay);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g_sprtEnv.gamePaused, nullptr);
    ASSERT_NE(g_sprtCtrlHooks.worldFrozen, nullptr);
    // Functions that differ from the game's own, to show that its tear-down clears a hook only
    // while the hook is still the one it installed.
    int (*paused)() = [] { return 7; };
    int (*frozen)() = [] { return 9; };
    g_sprtEnv.gamePaused = paused;
    g_sprtCtrlHooks.worldFrozen = frozen;
    delete g;
    EXPECT_EQ(g_sprtEnv.gamePaused, paused);
    EXPECT_EQ(g_sprtCtrlHooks.worldFrozen, frozen);
}

TEST_F(GameWiring, SpritesReadAndFollowThePlayFieldCamera) {
    installSprtCtrlHooks();
    g_mother.m_cameras[0].m_position = {1.0f, 2.0f, 3.0f};
    g_mother.m_cameras[0].m_direction = {0.0f, 0.0f, 5.0f};
    g_mother.m_cameras[0].m_move = {0.5f, -1.0f, 0.0f};
    // The other two blocks are filled with nines, so that a value read from the wrong camera
    // cannot pass for the right one.
    for (int i : {1, 2}) {
        g_mother.m_cameras[i].m_position = {9.0f, 9.0f, 9.0f};
        g_mother.m_cameras[i].m_direction = {0.0f, 9.0f, 0.0f};
        g_mother.m_cameras[i].m_move = {9.0f, 9.0f, 9.0f};
    }
    SprtInf* s = make(1);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->m_f[0], 2.0f) << "position y of block 0";
    // The direction (0, 0, 5) has length 5, so its z becomes 5 / 5 = 1.
    EXPECT_FLOAT_EQ(s->m_f[1], 1.0f) << "its direction, made unit";
    const Vec3 p0 = s->m_entityPos;
    m_ctrl->calcWorldList();
    m_ctrl->calcWorldList();
    // Each world pass adds the camera's move of (0.5, -1, 0) once, so two passes give (1, -2, 0).
    EXPECT_FLOAT_EQ(s->m_entityPos.x - p0.x, 1.0f);
    EXPECT_FLOAT_EQ(s->m_entityPos.y - p0.y, -2.0f);
    EXPECT_FLOAT_EQ(s->m_entityPos.z - p0.z, 0.0f);
    // A camera without a direction gives none rather than NaNs.
    g_mother.m_cameras[0].m_direction = {0.0f, 0.0f, 0.0f};
    Vec3 pos, dir, move;
    g_sprtEnv.stageCamera(&pos, &dir, &move);
    EXPECT_EQ(dir.x, 0.0f);
    EXPECT_EQ(dir.y, 0.0f);
    EXPECT_EQ(dir.z, 0.0f);
}

TEST_F(GameWiring, ScreenEffectsRunWithTheGameAndEndOnceItIsDeleted) {
    g_screenNoGame = 1;  // as a previous game's tear-down leaves it
    GameInf* g = startGameAndWait(kGamePlay);
    ASSERT_NE(g, nullptr);
    ScreenInf* fade = ScreenInf::create(kScreenFadeInFull, 60, 0, 0, 49);
    ScreenInf* shake = ScreenInf::create(kScreenShake, 60, 2, 4, 49);
    ASSERT_NE(fade, nullptr);
    ASSERT_NE(shake, nullptr);
    // kTaskNext shows that the start has lowered the no-game flag raised above; otherwise both
    // effects would end on their first pass.
    EXPECT_EQ(ScreenInf::calcFadeIn(fade), kTaskNext);
    EXPECT_EQ(ScreenInf::calcShake(shake), kTaskNext);
    delete g;
    // Only one of the 60 frames has run, so the cut comes from the missing game and not from the
    // effect reaching its end.
    EXPECT_EQ(ScreenInf::calcFadeIn(fade), kTaskCallCut);
    EXPECT_EQ(ScreenInf::calcShake(shake), kTaskCallCut);
}

}  // namespace
