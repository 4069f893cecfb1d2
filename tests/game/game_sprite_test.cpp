// The game with the sprite manager: the sample scene's sprites stand in only while no manager exists.
#include <gtest/gtest.h>

#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "game/game.h"
#include "game/loading.h"
#include "game/mother.h"
#include "game/support/gamerun.h"
#include "sampleanm.h"

namespace {

// Runs a real game object against a sprite manager holding one loaded scene animation, to pin down
// when the game's four sample sprites exist. The fixture loads the animation into the scene slot
// and selects a scene before start() waits for the set-up. The tests then step calc() by hand and
// expect the sprites from frame 0 on only if no manager hook is filled in.
struct GameSprites : SprtManagerTest {
    FuncCtrlInf* m_tasks = nullptr;
    void SetUp() override {
        SprtManagerTest::SetUp();
        put("testscene.anm", makeSceneAnm());
        SprtGroupInf* g = m_ctrl->preloadAnimFile("testscene.anm", kAnmSlotScene);
        ASSERT_NE(g, nullptr) << log();
        ASSERT_TRUE(mvtest::finishAnimNow(m_ctrl, g)) << log();
        m_tasks = new FuncCtrlInf();
        g_funcCtrl = m_tasks;
        g_gameManagers = GameManagersInf();
        resetGameState(&g_gameState);
        setCurrentScene(0, 0, &g_gameState);
        g_mother.m_freshStart = 1;
    }
    void TearDown() override {
        // The job thread stops before the task controller is deleted, so no set-up job can still
        // be using it.
        g_mother.m_jobThread.stop();
        g_gameManagers = GameManagersInf();
        g_funcCtrl = nullptr;
        delete m_tasks;
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        drainMusicQueue();
        SprtManagerTest::TearDown();
    }
    GameInf* start() { return startGameAndWait(kGamePlay); }
};

TEST_F(GameSprites, SampleSpritesShowWithoutManagersAndGoWithTheGame) {
    GameInf* g = start();
    ASSERT_NE(g, nullptr);
    for (int32_t id : g->m_testSprites) EXPECT_EQ(id, 0) << "none before frame 0";
    g->calc();
    // Copied out, because m_testSprites goes away with the game and the ids are still needed after
    // the delete.
    int32_t ids[4];
    for (int i = 0; i < 4; i++) {
        ids[i] = g->m_testSprites[i];
        EXPECT_NE(m_ctrl->getSprt(ids[i]), nullptr) << i;
    }
    delete g;
    // Marked for deletion; the manager's next pass removes them.
    for (int32_t id : ids) {
        SprtInf* s = m_ctrl->getSprt(id);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s->m_flags & kSprtDelete, 0u);
    }
}

TEST_F(GameSprites, AnyManagerTakesTheirPlace) {
    // One create hook is enough: with it in place, frame 0 leaves the ids at zero.
    g_gameManagers.m_mgr[kGameMgrBackGround].create = [](int, const SceneDataInf*) { return 0; };
    GameInf* g = start();
    ASSERT_NE(g, nullptr);
    g->calc();
    for (int32_t id : g->m_testSprites) EXPECT_EQ(id, 0);
    delete g;
}

}  // namespace
