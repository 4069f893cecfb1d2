// The result screens' photo browser in a game with a player and the photo manager: it starts on
// the best boss photo, pages through every boss photo with wrap, and S keeps the shown one as the
// scene's best shot, written to its best-photo file before the scene record names it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/screen.h"
#include "core/sound.h"
#include "core/support/anmfiles.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/photo.h"
#include "game/player.h"
#include "game/scene.h"
#include "game/score.h"
#include "game/support/anmload.h"
#include "game/support/gamerun.h"
#include "photoanm.h"
#include "playerdata.h"

namespace {

constexpr int kScores[] = {500, 900, 300};  // boss photos 0-2; the best is photo 1

struct PausePhotos : SprtManagerTest {
    FuncCtrlInf* m_tasks = nullptr;
    std::string m_folder;

    void SetUp() override {
        SprtManagerTest::SetUp();
        put("photo.anm", makePhotoAnm());
        ASSERT_NE(ready(kPhotoAnmSlot, "photo.anm"), nullptr) << log();
        put("player.sht", buildPlayerSht(PlayerShtSpec()));
        put("player.anm", makePlayerAnm(0));
        ASSERT_NE(ready(kPlayerAnmSlot, "player.anm"), nullptr) << log();
        const std::string hints = "level:0\na\nb\n";
        put("help.txt", std::vector<uint8_t>(hints.begin(), hints.end()));
        m_tasks = new FuncCtrlInf();
        g_funcCtrl = m_tasks;
        g_gameManagers = GameManagersInf();
        installPhotoManager();
        resetGameState(&g_gameState);
        ASSERT_EQ(setCurrentScene(1, 2, &g_gameState), 0);
        g_mother.m_freshStart = 1;
        g_mother.m_nextScene = kSceneGame;
        char tmpl[] = "/tmp/mvpausephotoXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_folder = std::string(tmpl) + "/";
        ASSERT_NE(ScoreInf::create(m_folder.c_str()), nullptr);
        ASSERT_EQ(g_gameManagers.m_mgr[kGameMgrPhoto].create(kGamePlay, g_currentScene), 0);
        ASSERT_NE(g_photo, nullptr);
        g_photo->m_clock = [] { return int64_t{1'760'000'000}; };
        ASSERT_NE(startGameAndWait(kGamePlay), nullptr);
        g_photo->setupSceneHud();
        ASSERT_NE(PlayerInf::create(0), nullptr) << log();
        for (int i = 0; i < 3; i++) shoot(i, kScores[i]);
        g_player->m_camera.m_bossPhotos = 3;
        ASSERT_NE(PauseInf::create(kGamePlay), nullptr) << log();
        g_input[0] = InputInf();
    }
    void TearDown() override {
        PauseInf::release();
        PlayerInf::release();
        delete g_game;
        g_mother.m_jobThread.stop();
        delete g_photo;
        ScoreInf::release();
        g_scorePhotoHooks = ScorePhotoHooksInf();
        g_gameManagers = GameManagersInf();
        g_funcCtrl = nullptr;
        delete m_tasks;
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        g_mother.m_nextScene = kSceneNone;
        g_screenNoGame = 0;
        g_input[0] = InputInf();
        drainMusicQueue();
        SprtManagerTest::TearDown();
        const int r = std::system(("rm -rf '" + m_folder + "'").c_str());
        (void)r;
    }
    static void shoot(int index, int score) {
        PhotoScoreInf b{};
        b.m_flags = kPhotoBoss;
        b.m_total = score;
        ASSERT_EQ(g_photo->takePhoto({0, 224, 0}, index, 100, 80, 0.0f, score, b, 1), 0);
        for (int pass = 0; pass < 35; pass++) g_photo->calc();
    }
    static void frame(uint32_t pressed = 0) {
        g_input[0].m_pressed = pressed;
        g_pause->calc();
        g_input[0].m_pressed = 0;
    }
    static bool soundRequested(int id) {
        for (int i = 0; i < SE_REQUEST_SLOTS; i++)
            if (g_sound.m_reqIds[i] == id && g_sound.m_reqCounts[i] > 0) return true;
        return false;
    }
    std::vector<uint8_t> bestPhotoFile() const {
        std::vector<uint8_t> bytes;
        FILE* f = std::fopen((m_folder + bestShotFileName(0, 1, 2)).c_str(), "rb");
        if (!f) return bytes;
        bytes.resize(1 << 20);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        return bytes;
    }
};

TEST_F(PausePhotos, TheBrowserStartsOnTheBestPhotoAndPagesThroughAllWithWrap) {
    for (bool clear : {false, true}) {
        if (clear) g_pause->openClearScreen();
        else g_pause->openFailScreen();
        for (int i = 0; i < 12; i++) frame();
        ASSERT_EQ(g_pause->m_state, clear ? PauseInf::kClear : PauseInf::kFail);
        EXPECT_EQ(g_pause->m_photoCount, 3);
        EXPECT_EQ(g_pause->m_photoIndex, 1);
        EXPECT_NE(g_pause->m_photoSprite, 0);
        std::vector<int> seen;
        for (uint32_t k : {kBtnRight, kBtnRight, kBtnRight, kBtnLeft, kBtnLeft}) {
            frame(k);
            seen.push_back(g_pause->m_photoIndex);
        }
        EXPECT_EQ(seen, (std::vector<int>{2, 0, 1, 0, 2})) << clear;
        EXPECT_EQ(g_pause->m_photoPrev, 0);
        // Browsing leaves the menu cursor where it was.
        EXPECT_EQ(g_pause->m_cursor.m_cursor, clear ? int{PauseInf::kClearQuit} : int{PauseInf::kFailRetry});
        PauseInf::release();
        ASSERT_NE(PauseInf::create(kGamePlay), nullptr);
    }
}

TEST_F(PausePhotos, SKeepsTheShownPhotoAndWritesItBeforeTheRecordNamesIt) {
    g_pause->openClearScreen();
    for (int i = 0; i < 12; i++) frame();
    ASSERT_EQ(g_pause->m_state, PauseInf::kClear);
    frame(kBtnRight);
    frame(kBtnRight);  // photo 0, not the best scoring one
    ASSERT_EQ(g_pause->m_photoIndex, 0);
    for (int i = 0; i < SE_REQUEST_SLOTS; i++) g_sound.m_reqIds[i] = -1;
    frame(kBtnS);
    EXPECT_TRUE(soundRequested(kPauseSeBestShot));
    const ScoreSceneDataInf* rec = g_score->sceneData(0, g_gameState.m_sceneId);
    EXPECT_EQ(rec->m_bestShotScore, kScores[0]);
    EXPECT_TRUE(rec->m_flags & kSceneBestShotKept);
    const std::vector<uint8_t> bytes = bestPhotoFile();
    ASSERT_FALSE(bytes.empty()) << log();
    BestShotHeaderInf h;
    char name[BESTSHOT_NAME_SIZE];
    uint8_t* image = nullptr;
    ASSERT_EQ(parseBestShotFile(bytes.data(), bytes.size(), &h, name, &image), 0);
    std::free(image);
    EXPECT_EQ(h.m_score, kScores[0]);
    EXPECT_EQ(rec->m_bestShotChecksum, h.m_checksum);
    EXPECT_EQ(g_score->currentBestShot()->m_pending, 0);
    // The scene's later photos never replace a kept one.
    shoot(3, 5000);
    EXPECT_EQ(g_score->sceneData(0, g_gameState.m_sceneId)->m_bestShotScore, kScores[0]);
}

}  // namespace
