// The level and scene select run frame by frame on the null device with scripted keys: entering
// with its sprites, the image worker filling the title's textures, moving over scenes and levels,
// a closed level, starting a game with the scene chosen, and cancelling back to the main menu. The
// title's animation file is the sample data's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/waitfor.h"
#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "core/sound.h"
#include "core/support/anmfiles.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/scene.h"
#include "game/score.h"
#include "game/title.h"
#include "game/titleselect.h"
#include "missionart.h"
#include "missionwriter.h"
#include "platform/input.h"
#include "scorewriter.h"
#include "titleanm.h"

namespace {

// The image worker's queues of work and of results for the select.
constexpr int kWorkerQueues[] = {kQShotRequests, kQShotReleases, kQMissionRequests, kQRequiredPhotos,
                                 kQPendingPictures};
constexpr int kResultQueues[] = {kQShotResults, kQImageKeys};

struct SelectRunTest : SprtManagerTest {
    mvp::ScriptedInput m_in;
    std::vector<int> m_sounds;
    uint32_t m_mainFlags = 0;
    std::filesystem::path m_dir;
    SceneDataInf m_saved[kLevelCount][10];
    TitleInf* m_title = nullptr;

    void SetUp() override {
        SprtManagerTest::SetUp();
        installSprtCtrlHooks();
        g_main.m_device = &m_dev;  // the best photo goes into its texture through it
        m_mainFlags = g_mother.m_mainFlags;
        g_mother.m_mainFlags &= ~uint32_t(kMainCloseRequest | kMainQuit2);
        g_funcCtrl = new FuncCtrlInf();
        mvp::setInput(&m_in);
        g_gameSpeed = 1.0f;
        g_input[0] = InputInf();
        g_gameState.m_rank = 0;
        clearSounds();
        for (int l = 0; l < kLevelCount; l++)
            for (int i = 0; i < g_levelSceneCount[l]; i++) m_saved[l][i] = g_levelTable[l][i];
        m_dir = std::filesystem::temp_directory_path() /
                ("mv_select_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        ScoreInf::create((m_dir.string() + "/").c_str());
        put("title.anm", makeTitleAnm(TitleWords()));
        put("title_v.anm", makeTitleSecondAnm());
        put("mission.msg", buildMissionFile(sampleMissionEntries(), encodeMissionLine));
        for (const MissionArtFile& f : makeMissionArt()) put(f.m_name, f.m_png);
    }
    void TearDown() override {
        TitleInf::release();
        g_mother.m_jobThread.stop();
        ScoreInf::release();
        g_mother.m_mainFlags = m_mainFlags;
        g_main.m_device = nullptr;
        mvp::setInput(nullptr);
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        g_currentScene = nullptr;
        for (int l = 0; l < kLevelCount; l++)
            for (int i = 0; i < g_levelSceneCount[l]; i++) g_levelTable[l][i] = m_saved[l][i];
        std::filesystem::remove_all(m_dir);
        SprtManagerTest::TearDown();
    }
    void clearSounds() {
        for (int i = 0; i < SE_REQUEST_SLOTS; i++) {
            g_sound.m_reqIds[i] = -1;
            g_sound.m_reqCounts[i] = 0;
        }
    }
    void frame(uint32_t buttons = 0) {
        m_in.push(keysForButtons(buttons));
        pollInput(1);
        m_ctrl->postloadAnimStep();
        g_funcCtrl->runCalc();
        g_funcCtrl->runDraw();
        m_ctrl->calcWorldList();  // the title's sprites
        m_ctrl->calcUiList();
        for (int i = 0; i < SE_REQUEST_SLOTS; i++)
            if (g_sound.m_reqIds[i] >= 0) m_sounds.push_back(g_sound.m_reqIds[i]);
        clearSounds();
    }
    // What the image worker has left: work it has not done, results the select has not taken.
    struct WorkerLeft {
        bool work = false, results = false;
    };
    WorkerLeft workerLeft() {
        LockHoldInf hold(LOCK_TITLE_QUEUES);
        const TitleQueueInf* q = m_title->m_queues;
        WorkerLeft left;
        for (int i : kWorkerQueues) left.work = left.work || q[i].m_count > 0;
        left.work = left.work || m_title->m_selShotBusy;
        for (int i : kResultQueues) left.results = left.results || q[i].m_count > 0;
        left.results = left.results || m_title->m_selPictureCount > 0;
        return left;
    }
    // One frame, then until the worker has done all it was asked and the select has taken each of
    // its results: frames run only for results waiting, so that a slow worker does not change the
    // frames the select has seen, and the give-up is a generous wall-clock time.
    void settle() {
        frame();
        const bool settled = waitFor(
            [this] {
                const WorkerLeft left = workerLeft();
                return !left.work && !left.results;
            },
            [this] {
                if (workerLeft().results) frame();
            });
        if (!settled) ADD_FAILURE() << "the image worker did not settle";
    }
    void tap(uint32_t buttons) {
        frame(buttons);
        frame();
    }
    // A title whose loader has finished, put into the level select and past its first 30 frames.
    void enter() {
        m_title = TitleInf::create(kTitleFromBoot);
        ASSERT_NE(m_title, nullptr);
        waitFor([this] { return m_title->m_ready.load(); }, [this] { m_ctrl->postloadAnimStep(); });
        ASSERT_TRUE(m_title->m_ready.load()) << log();
        frame();  // state 0 goes to the main menu
        m_title->m_mainCursor.m_count = kTitleMainEntries;
        m_title->m_mainCursor.m_cursor = 0;
        m_title->setState(kTitleLevelSelect);
        for (int i = 0; i < 32; i++) frame();
        ASSERT_EQ(m_title->m_subState, 2);
        settle();
    }
    bool alive(int script) { return m_title->m_sprites[script].getSprt() != nullptr; }
    bool heard(int se) { return std::find(m_sounds.begin(), m_sounds.end(), se) != m_sounds.end(); }
    // A texel of a title texture, by default its middle one (0 on a cleared texture).
    uint32_t texel(int entry, int x = kPortraitSize / 2, int y = kPortraitSize / 2) {
        SprtGroupTexInf& t = m_title->m_titleAnm.load()->m_textures[entry];
        int pitch = 0;
        uint8_t* px = m_dev.lockTexture(t.m_texture, &pitch);
        if (px) px += y * pitch + x * 4;
        const uint32_t v = px ? px[0] | px[1] << 8 | px[2] << 16 | uint32_t(px[3]) << 24 : 0;
        if (px) m_dev.unlockTexture(t.m_texture);
        return v;
    }
};

TEST_F(SelectRunTest, EnteringShowsTheScreenAndTheWorkerFillsTheImageTextures) {
    enter();
    for (int s : {130, 132, 101, 103, 102, 43, 41, 42, 140}) EXPECT_TRUE(alive(s)) << s;
    EXPECT_FALSE(alive(144)) << "one character only";
    EXPECT_EQ(m_title->m_mainCursor.m_count, 3) << "a fresh score lists three levels";
    EXPECT_EQ(m_title->m_selectedSceneId, 0);
    EXPECT_EQ(g_currentScene, findScene(0, 0));
    EXPECT_NE(texel(2), 0u) << "mission image loaded";
    EXPECT_NE(texel(3), 0u) << "character picture loaded";
    for (int i = 0; i < 20; i++) frame();
    for (int s = 121; s <= 126; s++) EXPECT_TRUE(alive(s)) << "mission text sprite " << s;
    // The loaded pictures have faded in.
    for (int s : {42, 43}) EXPECT_EQ(m_title->m_sprites[s].getSprt()->m_color >> 24, 255u) << s;
    // Cells: six scenes on level 0, the rest hidden; each shown cell carries its scene's number.
    const SprtGroupInf* anm = m_title->m_titleAnm.load();
    for (int i = 0; i < 10; i++) {
        SprtInf* face = m_title->findChildSprt(103, 48 + 4 * i);
        ASSERT_NE(face, nullptr) << i;
        EXPECT_EQ((face->m_flags & kSprtShown) != 0, i < 6) << i;
        SprtInf* number = m_title->findChildSprt(103, 50 + 4 * i);
        ASSERT_NE(number, nullptr) << i;
        EXPECT_EQ((number->m_flags & kSprtShown) != 0, i < 6) << i;
        if (i < 6) {
            EXPECT_EQ(number->m_image, &anm->m_sprites[kTitleAnmImgDigit + i + 1]) << i;
        }
    }
}

TEST_F(SelectRunTest, MovingOverScenesAndLevelsThenStartingAGame) {
    enter();
    // The scene cursor stands on the row of the scene chosen, on entering and after each move.
    auto cursorRowY = [&] {
        SprtInf* cursor = m_title->findChildSprt(101, 90);
        return cursor ? cursor->m_parent->getWorldPos().y + cursor->getWorldPos().y : -1.0f;
    };
    auto cellY = [&](int i) { return m_title->findChildSprt(103, 48 + 4 * i)->getWorldPos().y; };
    EXPECT_FLOAT_EQ(cursorRowY(), cellY(0));
    tap(kBtnDown);
    EXPECT_EQ(m_title->m_selectedSceneId, 1);
    EXPECT_TRUE(heard(10));
    EXPECT_EQ(g_score->m_system.m_lastIndex, 1);
    settle();
    for (int i = 0; i < 10; i++) frame();  // the cursor glides there
    EXPECT_FLOAT_EQ(cursorRowY(), cellY(1));
    EXPECT_NE(cellY(1), cellY(0));
    // Level 2 is closed on a fresh score: its locked image comes, and decide does nothing there.
    tap(kBtnRight);
    for (int i = 0; i < 12; i++) frame();
    settle();
    EXPECT_EQ(m_title->m_mainCursor.m_cursor, 1);
    EXPECT_EQ(g_score->m_system.m_lastLevel, 1);
    tap(kBtnShot);
    EXPECT_EQ(m_title->m_state, kTitleLevelSelect) << "decide on a closed level";
    // Back to level 0 (its scene cursor stayed), and decide.
    tap(kBtnLeft);
    for (int i = 0; i < 12; i++) frame();
    EXPECT_EQ(m_title->m_selectedSceneId, 1);
    m_sounds.clear();
    frame(kBtnShot);
    EXPECT_TRUE(heard(7));
    EXPECT_EQ(m_title->m_state, kTitleStartGame);
    EXPECT_EQ(g_currentScene, findScene(0, 1));
    EXPECT_EQ(g_gameState.m_sceneId, 1);
    EXPECT_EQ(g_gameState.m_rank, 1);
    EXPECT_EQ(g_gameState.m_character, 0);
    EXPECT_TRUE(m_title->m_flags.load() & kTitleLeaving);
    EXPECT_EQ(m_title->m_mainCursor.m_count, kTitleMainEntries) << "the level cursor was popped";
    // The worker ends once the file it may be reading is in, however long that takes under load.
    waitFor([] { return !g_mother.m_jobThread.m_running.load(); });
    EXPECT_EQ(g_mother.m_jobThread.m_running.load(), 0) << "the image worker ended";
    EXPECT_FALSE(alive(121)) << "mission texts deleted";
}

TEST_F(SelectRunTest, CancelGoesBackToTheMainMenuWithItsCursor) {
    enter();
    tap(kBtnDown);
    tap(kBtnDown);
    settle();
    m_sounds.clear();
    frame(kBtnEsc);
    EXPECT_TRUE(heard(9));
    EXPECT_EQ(m_title->m_state, kTitleMainMenu);
    EXPECT_EQ(m_title->m_mainCursor.m_count, kTitleMainEntries);
    EXPECT_EQ(m_title->m_mainCursor.m_cursor, 0);
    EXPECT_EQ(g_currentScene, findScene(0, 2));
    EXPECT_EQ(m_title->m_particleColour[0], 255) << "blue";
}

TEST_F(SelectRunTest, ABestPhotoShowsAtItsSizeWithItsNameAndLOnlyLocksIt) {
    BestShotSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.score = 500;
    spec.name = "Card";
    uint32_t sum = 0;
    ScoreBytes file = buildBestShotFileBytes(spec, ScoreBytes(64 * 48 * 4, 0x80), 0, &sum);
    std::filesystem::create_directories(m_dir / "bestshot");
    {
        FILE* f = std::fopen((m_dir / bestShotFileName(0, 0, 0)).string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    ScoreSceneDataInf* rec = g_score->sceneData(0, 0);
    rec->markInUse();
    rec->m_bestShotTime = 99;
    rec->m_bestShotScore = 500;
    rec->m_bestShotChecksum = sum;
    enter();
    frame();
    SprtInf* photo = m_title->m_sprites[41].getSprt();
    ASSERT_NE(photo, nullptr);
    EXPECT_TRUE(photo->m_flags & kSprtShown);
    ASSERT_NE(photo->m_image, nullptr);
    EXPECT_FLOAT_EQ(photo->m_image->m_width, 64.0f);
    EXPECT_FLOAT_EQ(photo->m_image->m_uvRight, 64.0f / 512.0f);
    EXPECT_FLOAT_EQ(photo->m_image->m_uvBottom, 48.0f / 512.0f);
    EXPECT_STREQ(m_title->m_selShot.m_attackName, "Card");
    EXPECT_TRUE(alive(106)) << "the attack name";
    EXPECT_NE(texel(1, 8, 8), 0u) << "the photo is in texture 1";
    m_sounds.clear();
    tap(kBtnL);
    EXPECT_TRUE(rec->m_flags & kSceneBestShotKept);
    EXPECT_TRUE(heard(37));
    tap(kBtnL);
    EXPECT_FALSE(rec->m_flags & kSceneBestShotKept);
    // The next scene has no photo: it goes, and the record shown before is freed.
    tap(kBtnDown);
    settle();
    EXPECT_FALSE(photo->m_flags & kSprtShown);
    EXPECT_EQ(g_score->bestShot(0, 0)->m_image, nullptr);
}

TEST_F(SelectRunTest, TheSecondCharacterListsEveryLevelAndSpScenesKeepTheirCharacter) {
    g_score->m_system.m_flags |= kScoreSecondCharacter | kScoreSecondAnnounced;
    g_score->m_system.m_lastLevel = 13;  // clamped to the three levels listed
    g_score->m_system.m_lastIndex = 50;
    g_score->m_system.m_lastCharacter = 7;
    enter();
    EXPECT_TRUE(alive(144));
    EXPECT_EQ(m_title->m_charCount, 2);
    EXPECT_EQ(m_title->m_charCursor, 0) << "a stored character outside 0 and 1 is not taken";
    EXPECT_EQ(m_title->m_mainCursor.m_cursor, 2);
    EXPECT_EQ(m_title->m_sceneCursors[2].m_cursor, g_levelSceneCount[2] - 1);
    tap(kBtnC);
    EXPECT_EQ(m_title->m_charCursor, 1);
    EXPECT_EQ(g_gameState.m_character, 1);
    EXPECT_EQ(m_title->m_mainCursor.m_count, kLevelCount);
    for (int i = 0; i < 12; i++) frame();
    settle();
    // To the SP level (wrapping left), where C does nothing and the scene's own character holds.
    for (int k = 0; k < 3; k++) {
        tap(kBtnLeft);
        for (int i = 0; i < 12; i++) frame();
    }
    EXPECT_EQ(m_title->m_mainCursor.m_cursor, kLevelCount - 1);
    tap(kBtnC);
    EXPECT_EQ(m_title->m_charCursor, 1);
    settle();
    EXPECT_EQ(m_title->m_selectedSceneId, 130);
    m_title->m_mainCursor.m_cursor = kLevelCount - 1;
    frame(kBtnShot);  // level 13 is closed here: nothing starts
    EXPECT_EQ(m_title->m_state, kTitleLevelSelect);
}

}  // namespace
