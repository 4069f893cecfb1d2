// The result screens' photo browser in a game with a player and the photo manager: it starts on
// the best boss photo, pages through every boss photo with wrap, and S keeps the shown one as the
// scene's best shot, written to its best-photo file before the scene record names it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/screen.h"
#include "core/sound.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/photo.h"
#include "game/player.h"
#include "game/scene.h"
#include "game/score.h"
#include "game/support/gamerun.h"
#include "photoanm.h"
#include "playerdata.h"

namespace {

// The best is neither the first nor the last photo, so a browser that opens on index 1 has really
// compared the scores.
constexpr int kScores[] = {500, 900, 300};  // boss photos 0-2; the best is photo 1

// The fixture runs a real game, player, photo manager and score store through their globals, then
// takes three boss photos before the pause screen is created. The sprite manager comes from the
// base fixture, so that one is set up first and torn down last.
struct PausePhotos : SprtManagerTest {
    FuncCtrlInf* m_tasks = nullptr;
    // The folder path ends in a slash, so a file name can be appended directly.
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
        // The manager table is emptied before installPhotoManager() fills in its entry; the other
        // way round would wipe the entry that create() uses below.
        g_gameManagers = GameManagersInf();
        installPhotoManager();
        resetGameState(&g_gameState);
        ASSERT_EQ(setCurrentScene(1, 2, &g_gameState), 0);
        g_mother.m_freshStart = 1;
        g_mother.m_nextScene = kSceneGame;
        // mkdtemp writes the final name over the X characters, so it needs a writable array and
        // not a string literal. Each test gets a new folder and can't find another test's
        // best-photo file.
        char tmpl[] = "/tmp/mvpausephotoXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_folder = std::string(tmpl) + "/";
        ASSERT_NE(ScoreInf::create(m_folder.c_str()), nullptr);
        ASSERT_EQ(g_gameManagers.m_mgr[kGameMgrPhoto].create(kGamePlay, g_currentScene), 0);
        ASSERT_NE(g_photo, nullptr);
        // A fixed clock makes the time the photo manager reads the same in every run.
        g_photo->m_clock = [] { return int64_t{1'760'000'000}; };
        ASSERT_NE(startGameAndWait(kGamePlay), nullptr);
        g_photo->setupSceneHud();
        ASSERT_NE(PlayerInf::create(0), nullptr) << log();
        for (int i = 0; i < 3; i++) shoot(i, kScores[i]);
        // shoot() goes straight to the photo manager and not through the player's camera, so the
        // camera's count is set by hand to match the three photos.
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
        g_gameManagers = GameManagersInf();
        // The global is cleared before the controller is deleted, so it is never left pointing at
        // freed memory.
        g_funcCtrl = nullptr;
        delete m_tasks;
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        g_mother.m_nextScene = kSceneNone;
        g_screenNoGame = 0;
        g_input[0] = InputInf();
        drainMusicQueue();
        SprtManagerTest::TearDown();
        // The result is kept just to be discarded: a folder that can't be removed doesn't fail the
        // test.
        const int r = std::system(("rm -rf '" + m_folder + "'").c_str());
        (void)r;
    }
    // Takes a boss photo with the score both as an argument and as the breakdown's total, then
    // runs the manager for 35 passes so that its work on the photo can go on before the caller
    // looks at it. A failed assertion here returns from this helper, not from the test that called
    // it.
    static void shoot(int index, int score) {
        PhotoScoreInf b{};
        b.m_flags = kPhotoBoss;
        b.m_total = score;
        ASSERT_EQ(g_photo->takePhoto({0, 224, 0}, index, 100, 80, 0.0f, score, b, 1), 0);
        for (int pass = 0; pass < 35; pass++) g_photo->calc();
    }
    // Runs the pause screen for one frame with the given buttons newly pressed. They are cleared
    // again afterwards, so a press lasts one frame. Sprite scripts are not stepped here; the tests
    // that look at positions or alpha call calcUiList() themselves.
    static void frame(uint32_t pressed = 0) {
        g_input[0].m_pressed = pressed;
        g_pause->calc();
        g_input[0].m_pressed = 0;
    }
    // A slot counts just when it holds the id and its request count is above zero, so an id left
    // in a used-up slot is not taken for a request.
    static bool soundRequested(int id) {
        for (int i = 0; i < SE_REQUEST_SLOTS; i++)
            if (g_sound.m_reqIds[i] == id && g_sound.m_reqCounts[i] > 0) return true;
        return false;
    }
    // Returns the bytes of the best-photo file for the scene that SetUp chose, or an empty vector
    // when the file can't be opened, which the callers assert against.
    std::vector<uint8_t> bestPhotoFile() const {
        std::vector<uint8_t> bytes;
        FILE* f = std::fopen((m_folder + bestShotFileName(0, 1, 2)).c_str(), "rb");
        if (!f) return bytes;
        // The vector is given room for 1 << 20 = 1048576 bytes, then cut to the number fread
        // returns. A longer file would be read in part.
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
        // Twelve frames take the screen through its opening, which the state check below confirms
        // before any key is pressed.
        for (int i = 0; i < 12; i++) frame();
        ASSERT_EQ(g_pause->m_state, clear ? PauseInf::kClear : PauseInf::kFail);
        EXPECT_EQ(g_pause->m_photoCount, 3);
        EXPECT_EQ(g_pause->m_photoIndex, 1);
        EXPECT_NE(g_pause->m_photoSprite, 0);
        std::vector<int> seen;
        // From photo 1, right gives 2, wraps to 0 and gives 1; left then gives 0 and wraps to 2.
        // The photo before that last step was 0, which m_photoPrev must hold.
        for (uint32_t k : {kBtnRight, kBtnRight, kBtnRight, kBtnLeft, kBtnLeft}) {
            frame(k);
            seen.push_back(g_pause->m_photoIndex);
        }
        EXPECT_EQ(seen, (std::vector<int>{2, 0, 1, 0, 2})) << clear;
        EXPECT_EQ(g_pause->m_photoPrev, 0);
        // Browsing leaves the menu cursor where it was.
        EXPECT_EQ(g_pause->m_cursor.m_cursor, clear ? int{PauseInf::kClearQuit} : int{PauseInf::kFailRetry});
        // A fresh pause screen for the second round makes it find the best photo again instead of
        // going on from index 2.
        PauseInf::release();
        ASSERT_NE(PauseInf::create(kGamePlay), nullptr);
    }
}

TEST_F(PausePhotos, BrowsingSlidesTheShownPhotoOutAndTheNextInFromTheSideItsWayPoints) {
    constexpr float kFrameX = 240.0f;  // where the result screens show a photo
    constexpr int kSlideFrames = 8;
    struct Case {
        uint32_t key;
        int index;      // the photo shown after the step, from photo 1
        float outSide;  // the side the shown photo leaves to (-1 left, 1 right)
    };
    // The photos move like a strip: paging right sends the shown one out to the left while the
    // next comes in from the right, and paging left mirrors that.
    const Case cases[] = {{kBtnRight, 2, -1.0f}, {kBtnLeft, 0, 1.0f}};
    for (const Case& c : cases) {
        g_pause->openFailScreen();
        for (int i = 0; i < 12; i++) frame();
        ASSERT_EQ(g_pause->m_photoIndex, 1);
        // The sprite's position comes from its script, so the script is stepped before the
        // position is compared with the frame.
        for (int i = 0; i < 2; i++) m_ctrl->calcUiList();
        const int32_t before = g_pause->m_photoSprite;
        ASSERT_NE(m_ctrl->getSprt(before), nullptr);
        EXPECT_FLOAT_EQ(m_ctrl->getSprt(before)->m_scriptPos.x, kFrameX);
        frame(c.key);
        ASSERT_EQ(g_pause->m_photoIndex, c.index);
        // During the slide two sprites are alive, and the old one is held separately so that it
        // can finish leaving after the new one has taken its place.
        EXPECT_EQ(g_pause->m_photoLeavingSprite, before);
        const int32_t after = g_pause->m_photoSprite;
        ASSERT_NE(after, before);
        // Halfway: the one before on its way out to its side, the next coming from the other.
        for (int i = 0; i < kSlideFrames / 2; i++) m_ctrl->calcUiList();
        SprtInf* out = m_ctrl->getSprt(before);
        SprtInf* in = m_ctrl->getSprt(after);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(in, nullptr);
        // Multiplying by the side folds both directions into one check. For the right key, an
        // outgoing photo at x = 220 gives (220 - 240) * -1 = 20, above 10, and an incoming one at
        // x = 260 gives -20, below -10.
        EXPECT_GT((out->m_scriptPos.x - kFrameX) * c.outSide, 10.0f) << c.key;
        EXPECT_LT((in->m_scriptPos.x - kFrameX) * c.outSide, -10.0f) << c.key;
        // The top byte of the colour is the alpha: halfway, both photos are partly transparent and
        // the outgoing one has not vanished yet.
        EXPECT_LT(out->m_color >> 24, 255u);
        EXPECT_GT(out->m_color >> 24, 0u);
        EXPECT_LT(in->m_color >> 24, 255u);
        // Done: the next one stands in the frame, whole; the one before is gone.
        for (int i = 0; i < kSlideFrames; i++) m_ctrl->calcUiList();
        // The 4 + 8 = 12 passes since the key exceed the slide's 8, so the old id must no longer
        // find a sprite.
        EXPECT_EQ(m_ctrl->getSprt(before), nullptr) << c.key;
        in = m_ctrl->getSprt(after);
        ASSERT_NE(in, nullptr);
        EXPECT_FLOAT_EQ(in->m_scriptPos.x, kFrameX);
        EXPECT_EQ(in->m_color >> 24, 255u);
        EXPECT_TRUE(in->m_flags & kSprtVisible);
        PauseInf::release();
        ASSERT_NE(PauseInf::create(kGamePlay), nullptr);
        g_input[0] = InputInf();
    }
}

// Hiding is judged by what the sprite would show, so the test doesn't depend on whether the screen
// deletes it, clears its flag or fades it out.
TEST_F(PausePhotos, TheSlotListHidesTheShownPhotoAndLeavingItShowsItAgain) {
    g_pause->openFailScreen();
    for (int i = 0; i < 12; i++) frame();
    ASSERT_EQ(g_pause->m_state, PauseInf::kFail);
    // The sprite list is stepped once before looking, so that a change asked for in the last frame
    // has reached the sprite. An id that finds no sprite counts as not shown.
    auto shown = [this] {
        m_ctrl->calcUiList();
        SprtInf* s = g_sprtCtrl->getSprt(g_pause->m_photoSprite);
        return s && (s->m_flags & kSprtVisible) && (s->m_color >> 24) > 0;
    };
    ASSERT_TRUE(shown());
    frame(kBtnDown);
    frame(kBtnDown);
    ASSERT_EQ(g_pause->m_cursor.m_cursor, int{PauseInf::kFailSaveReplay});
    frame(kBtnEnter);
    ASSERT_EQ(g_pause->m_state, PauseInf::kFailSlots);
    EXPECT_FALSE(shown());
    // The list stays open for 20 frames, so the photo has to come back after a longer stay and not
    // just after a one-frame visit.
    for (int i = 0; i < 20; i++) frame();
    frame(kBtnEsc);
    ASSERT_EQ(g_pause->m_state, PauseInf::kFail);
    EXPECT_TRUE(shown());
}

TEST_F(PausePhotos, SKeepsTheShownPhotoAndWritesItBeforeTheRecordNamesIt) {
    g_pause->openClearScreen();
    for (int i = 0; i < 12; i++) frame();
    ASSERT_EQ(g_pause->m_state, PauseInf::kClear);
    frame(kBtnRight);
    frame(kBtnRight);  // photo 0, not the best scoring one
    ASSERT_EQ(g_pause->m_photoIndex, 0);
    // Emptying the slots first means that the sound found below was requested by the S key and not
    // by the paging before it.
    for (int i = 0; i < SE_REQUEST_SLOTS; i++) g_sound.m_reqIds[i] = -1;
    frame(kBtnS);
    EXPECT_TRUE(soundRequested(kPauseSeBestShot));
    // The record is reached through a pointer into the score data, so the checks below see what
    // the key press stored there.
    const ScoreSceneDataInf* rec = g_score->sceneData(0, g_gameState.m_sceneId);
    EXPECT_EQ(rec->m_bestShotScore, kScores[0]);
    EXPECT_TRUE(rec->m_flags & kSceneBestShotKept);
    const std::vector<uint8_t> bytes = bestPhotoFile();
    ASSERT_FALSE(bytes.empty()) << log();
    BestShotHeaderInf h;
    char name[BESTSHOT_NAME_SIZE];
    uint8_t* image = nullptr;
    // The parser hands over the image in memory that the caller must release with free().
    ASSERT_EQ(parseBestShotFile(bytes.data(), bytes.size(), &h, name, &image), 0);
    std::free(image);
    EXPECT_EQ(h.m_score, kScores[0]);
    // The record and the file header must carry the same checksum, which ties the record to
    // exactly this file.
    EXPECT_EQ(rec->m_bestShotChecksum, h.m_checksum);
    EXPECT_EQ(g_score->currentBestShot()->m_pending, 0);
    // The scene's later photos never replace a kept one.
    shoot(3, 5000);
    // 5000 is above all three earlier scores, so a scene that still chose by score would have
    // replaced the kept 500.
    EXPECT_EQ(g_score->sceneData(0, g_gameState.m_sceneId)->m_bestShotScore, kScores[0]);
}

// Photo 1's image as w x h rows of 4 bytes, read from its texture or written into it.
std::vector<uint8_t> photoPixels(mvp::NullGfxDevice& dev, int b, int w, int h, const uint8_t* put = nullptr) {
    SprtGroupInf* g = g_sprtCtrl->m_slots[kPhotoAnmSlot].load();
    int pitch = 0;
    // The distance between texture rows is the pitch, which may be larger than w * 4, so the rows
    // are copied one at a time into a packed buffer.
    uint8_t* p = dev.lockTexture(g->m_textures[b].m_texture, &pitch);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; y++) {
        uint8_t* row = p + static_cast<size_t>(y) * pitch;
        // When there is something to write, the row is written first and then read back, so the
        // returned pixels are those now in the texture.
        if (put) std::memcpy(row, put + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
        std::memcpy(out.data() + static_cast<size_t>(y) * w * 4, row, static_cast<size_t>(w) * 4);
    }
    dev.unlockTexture(g->m_textures[b].m_texture);
    return out;
}

TEST_F(PausePhotos, TheShownPhotoIsSoftenedAtItsEdgesOnceAndTheBestPhotoFileKeepsThatImage) {
    // This is a reference to the live record, not a copy, so the half sizes checked later are
    // those stored once the photo has been shown.
    const BestShotHeaderInf& head = g_photo->m_records[1].m_header;
    const int w = head.m_width, h = head.m_height;
    // The bands take 3 pixels on either side, 6 in all, so a size above 8 leaves an inside to
    // compare with.
    ASSERT_GT(w, 8);
    ASSERT_GT(h, 8);
    ASSERT_EQ(head.m_bytesPerPixel, 4);
    // A light band of alpha 254 around a dark opaque inside, as the photo's post-processing leaves it.
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool band = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
            // Rows are packed, so pixel (x, y) starts at byte (y * w + x) * 4, with its alpha as
            // the fourth byte.
            uint8_t* px = &raw[(static_cast<size_t>(y) * w + x) * 4];
            px[0] = band ? 254 : 160, px[1] = band ? 254 : 30, px[2] = band ? 254 : 20,
            px[3] = band ? 254 : 255;
        }
    photoPixels(m_dev, 1, w, h, raw.data());
    // Taking a photo must not soften it; that is left to the first time it is shown, and the mark
    // here is what prevents a second pass.
    ASSERT_EQ(g_photo->m_records[1].m_softened, 0u);
    g_pause->openFailScreen();
    for (int i = 0; i < 12; i++) frame();
    ASSERT_EQ(g_pause->m_photoIndex, 1);
    const std::vector<uint8_t> shown = photoPixels(m_dev, 1, w, h);
    EXPECT_EQ(g_photo->m_records[1].m_softened, 1u);
    EXPECT_EQ(head.m_halfWidth, w / 2);
    EXPECT_EQ(head.m_halfHeight, h / 2);
    // The band next to the inside takes on its colour; the inside and the far corner stay.
    auto at = [w](const std::vector<uint8_t>& px, int x, int y) {
        return std::vector<uint8_t>(px.begin() + (static_cast<size_t>(y) * w + x) * 4,
                                    px.begin() + (static_cast<size_t>(y) * w + x) * 4 + 4);
    };
    // Column 2 is the innermost of the left band and row h - 3 the innermost of the bottom one, so
    // both touch the dark inside. The corner (0, 0) is 3 pixels away from it both ways and keeps
    // its colour.
    EXPECT_NE(at(shown, 2, h / 2), at(raw, 2, h / 2));
    EXPECT_NE(at(shown, w / 2, h - 3), at(raw, w / 2, h - 3));
    EXPECT_EQ(at(shown, w / 2, h / 2), at(raw, w / 2, h / 2));
    EXPECT_EQ(at(shown, 0, 0), at(raw, 0, 0));
    EXPECT_EQ(shown[(static_cast<size_t>(h / 2) * w + 2) * 4 + 3], 254) << "the band keeps its alpha";
    // Paging away and back shows it again without a second pass of the filter.
    frame(kBtnRight);
    // Right goes to photo 2 and left returns to photo 1. A second pass would blend the band
    // further, and the images would differ.
    frame(kBtnLeft);
    ASSERT_EQ(g_pause->m_photoIndex, 1);
    EXPECT_EQ(photoPixels(m_dev, 1, w, h), shown);
    // Kept as the best shot, the file holds the image as shown, not softened twice.
    frame(kBtnS);
    const std::vector<uint8_t> bytes = bestPhotoFile();
    ASSERT_FALSE(bytes.empty()) << log();
    BestShotHeaderInf fileHead;
    char name[BESTSHOT_NAME_SIZE];
    uint8_t* image = nullptr;
    ASSERT_EQ(parseBestShotFile(bytes.data(), bytes.size(), &fileHead, name, &image), 0);
    ASSERT_NE(image, nullptr);
    // The file must match the pixels on screen byte for byte, so neither a raw copy from before
    // the filter nor a twice softened one passes.
    EXPECT_EQ(std::vector<uint8_t>(image, image + shown.size()), shown);
    std::free(image);
}

TEST_F(PausePhotos, TheShownPhotosScoreColumnStandsBesideTheMenuInItsResultForm) {
    PhotoColumnInf& col = g_photo->m_column;
    // The breakdown of each photo: photo 2 carries one line more than the others.
    for (int b = 0; b < 3; b++) {
        PhotoScoreInf sc{};
        // shoot() sets just the boss flag, so the breakdowns are written into the records here,
        // before the screen opens and builds its column from them.
        sc.m_flags = kPhotoBoss | 0x100000u | 0x200000u | (b == 2 ? 0x10u : 0u);
        sc.m_total = kScores[b];
        std::memcpy(g_photo->m_records[b].m_header.m_breakdown, &sc, sizeof sc);
    }
    g_pause->openClearScreen();
    for (int i = 0; i < 12; i++) frame();
    ASSERT_EQ(g_pause->m_photoIndex, 1);
    // Counts the labels whose sprites still exist. An id that is kept after its sprite has gone is
    // not counted, so hiding the column brings the count to 0.
    auto resultLabels = [&] {
        int n = 0;
        for (const SprtID& id : col.m_resultLabels) n += id.m_id != 0 && m_ctrl->getSprt(id.m_id) != nullptr;
        return n;
    };
    PhotoLineInf lines[kPhotoColumnSlots];
    PhotoScoreInf shown;
    std::memcpy(&shown, g_photo->m_records[1].m_header.m_breakdown, sizeof shown);
    EXPECT_EQ(resultLabels(), photoBreakdownLines(shown.m_flags, lines));
    // Without this check the comparison above would also pass with no lines expected and none
    // shown.
    EXPECT_GT(resultLabels(), 0);
    SprtInf* first = m_ctrl->getSprt(col.m_resultLabels[0].m_id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_scriptNo, kPhotoResultLabelScript);
    const Vec3* pos = m_ctrl->getSprtPos(col.m_resultLabels[0].m_id);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->x, 352.0f);
    EXPECT_EQ(pos->y, 64.0f + 16.0f);
    // The column follows the photo shown.
    frame(kBtnRight);
    ASSERT_EQ(g_pause->m_photoIndex, 2);
    std::memcpy(&shown, g_photo->m_records[2].m_header.m_breakdown, sizeof shown);
    // Photo 2 has one more line than photo 1, so a column left over from the previous photo would
    // give the wrong count.
    EXPECT_EQ(resultLabels(), photoBreakdownLines(shown.m_flags, lines));
    // The slot list hides it and the way back brings it again.
    frame(kBtnDown);  // save replay
    frame(kBtnShot);
    EXPECT_EQ(g_pause->m_state, PauseInf::kClearSlots);
    EXPECT_EQ(resultLabels(), 0);
    for (int i = 0; i < 10; i++) frame();
    frame(kBtnEsc);
    EXPECT_EQ(g_pause->m_state, PauseInf::kClear);
    // The copy in shown still holds photo 2's breakdown, so this also checks that the list
    // returned to the same photo.
    EXPECT_EQ(resultLabels(), photoBreakdownLines(shown.m_flags, lines));
    // Leaving the screen takes it away.
    frame(kBtnEsc);
    frame(kBtnEsc);
    // The frames let the screen close completely; the labels are counted after it has reached its
    // finished state.
    for (int i = 0; i < 13; i++) frame();
    EXPECT_EQ(g_pause->m_state, PauseInf::kFinished);
    EXPECT_EQ(resultLabels(), 0);
}

}  // namespace
