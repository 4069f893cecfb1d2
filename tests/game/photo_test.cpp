// The photo manager: the box and corners of a frame, its clipping to the play field, the image's
// border, fades and transparent outside, and the passes of one photo in a running game on the
// null device (the game held still, the record, the score and the scene's best photo).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "core/screen.h"
#include "core/support/anmfiles.h"
#include "frontanm.h"
#include "game/enemy.h"
#include "game/fps.h"
#include "game/front.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/photo.h"
#include "game/player.h"
#include "game/scene.h"
#include "game/score.h"
#include "game/support/gamerun.h"
#include "photoanm.h"
#include "playerdata.h"

namespace {

// ---- Box and corners ----

TEST(PhotoShape, BoxAndCornersFollowTheFrameSizeAndAngle) {
    const struct {
        float w, h, angle;
        int boxW, boxH;
        float firstX, firstY;  // the left-most inner corner in box coordinates
    } cases[] = {
        // upright: E = 53, F = 43; the top-left corner comes first
        {100, 80, 0.0f, 110, 90, 5, 5},
        // turned a little: the bottom-left corner is the left-most; E = 57, F = 48
        {100, 80, 0.1f, 118, 100, 6, 84},
        // an eighth turn: the left-most corner is the one on the left point
        {100, 100, kPi / 4, 2 * 74 + 4, 2 * 74 + 4, 2 + 74 - 70, 2 + 74},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        PhotoShapeInf s;
        photoShape(c.w, c.h, c.angle, &s);
        EXPECT_EQ(s.m_width, c.boxW);
        EXPECT_EQ(s.m_height, c.boxH);
        EXPECT_NEAR(s.m_inner[0].x, c.firstX, 1.0f);
        EXPECT_NEAR(s.m_inner[0].y, c.firstY, 1.0f);
        // Both sets go round in the same sense, each grown corner 3 px further out.
        for (int i = 0; i < 4; i++) {
            const float cx = c.boxW / 2.0f, cy = c.boxH / 2.0f;
            const float din = std::hypot(s.m_inner[i].x - cx, s.m_inner[i].y - cy);
            const float dout = std::hypot(s.m_outer[i].x - cx, s.m_outer[i].y - cy);
            EXPECT_NEAR(dout - din, 3.0f * std::sqrt(2.0f), 1.5f) << i;
            EXPECT_LE(s.m_outer[i].x, c.boxW - 2.0f);
            EXPECT_GE(s.m_outer[i].x, 2.0f);
        }
        const Vec3& a = s.m_inner[0];
        const Vec3& b = s.m_inner[1];
        const Vec3& d = s.m_inner[2];
        EXPECT_GT((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), 0.0f) << "clockwise on screen";
    }
}

// ---- Clipping ----

TEST(PhotoClip, TheBoxIsCutToThePlayFieldAndTheImageOriginKeptInside) {
    const struct {
        float x, y;
        int clipped[4];
        int srcX, srcY, w, h;
    } cases[] = {
        // inside: the grown frame plus one pixel each side
        {0, 224, {0, 0, 0, 0}, 266, 196, 108, 88},
        // cut by the left edge: the box starts at 95, 33 px off the field
        {-170, 224, {1, 0, 0, 0}, 128, 196, 77, 88},
        // cut at the top: the box starts at -19
        {0, 10, {0, 1, 0, 0}, 266, 16, 108, 55},
        // the bottom-right corner: the box spans 445-555 and 411-501
        {180, 440, {0, 0, 1, 1}, 446, 412, 66, 52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        PhotoShapeInf s;
        photoShape(100, 80, 0.0f, &s);
        PhotoClipInf clip;
        clipPhotoShape({c.x, c.y, 0}, &s, &clip);
        for (int i = 0; i < 4; i++) EXPECT_EQ(clip.m_clipped[i], c.clipped[i]) << i;
        EXPECT_EQ(clip.m_x, c.srcX);
        EXPECT_EQ(clip.m_y, c.srcY);
        EXPECT_EQ(clip.m_width, c.w);
        EXPECT_EQ(clip.m_height, c.h);
        EXPECT_EQ(s.m_width, clip.m_width);
        EXPECT_EQ(s.m_height, clip.m_height);
        // The capture never reads outside the play field.
        EXPECT_GE(clip.m_x, 128);
        EXPECT_LE(clip.m_x + clip.m_width, 512);
        EXPECT_GE(clip.m_y, 16);
        EXPECT_LE(clip.m_y + clip.m_height, 464);
    }
}

TEST(PhotoClip, AFrameWhollyOffTheFieldMakesAnEmptyImage) {
    PhotoShapeInf s;
    photoShape(40, 40, 0.0f, &s);
    PhotoClipInf clip;
    clipPhotoShape({-400, 224, 0}, &s, &clip);
    EXPECT_EQ(s.m_width, 0);
    EXPECT_EQ(clip.m_width, 0);
}

// ---- The image ----

// An opaque image whose pixels all read `fill` in every colour byte.
struct Image {
    int w, h, bpp;
    std::vector<uint8_t> px;
    Image(int w_, int h_, int bpp_, uint8_t fill = 100)
        : w(w_), h(h_), bpp(bpp_), px(size_t(w_) * h_ * bpp_, fill) {
        if (bpp == 4)
            for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    }
    const uint8_t* at(int x, int y) const { return px.data() + (size_t(y) * w + x) * bpp; }
    bool filled(int x, int y, uint8_t v) const {
        for (int c = 0; c < bpp; c++)
            if (at(x, y)[c] != v) return false;
        return true;
    }
};

Image processed(float angle, const int32_t clipped[4], int bpp, PhotoShapeInf* shape) {
    photoShape(100, 80, angle, shape);
    Image img(shape->m_width, shape->m_height, bpp);
    postProcessPhoto(img.px.data(), img.w * bpp, img.w, img.h, bpp, *shape, clipped);
    return img;
}

TEST(PhotoImage, AnUprightFrameInsideGetsAThreePixelBorderAndNoFades) {
    const int32_t none[4] = {};
    for (int bpp : {4, 2}) {
        SCOPED_TRACE(bpp);
        PhotoShapeInf s;
        Image img = processed(0.0f, none, bpp, &s);
        const int mx = img.w / 2, my = img.h / 2;
        for (int k = 0; k < 3; k++) {
            EXPECT_TRUE(img.filled(mx, k, 254)) << k;
            EXPECT_TRUE(img.filled(mx, img.h - 1 - k, 254)) << k;
            EXPECT_TRUE(img.filled(k, my, 254)) << k;
            EXPECT_TRUE(img.filled(img.w - 1 - k, my, 254)) << k;
        }
        // Inside the band nothing changed.
        for (int x : {3, mx, img.w - 4})
            for (int y : {3, my, img.h - 4}) EXPECT_EQ(img.at(x, y)[0], 100) << x << "," << y;
        if (bpp == 4) {
            EXPECT_EQ(img.at(3, my)[3], 255);
        }
    }
}

TEST(PhotoImage, AClippedEdgeFadesTwelvePixelsAt32BitsAndKeepsItsBorderAt16) {
    const struct {
        int edge;  // 0 left, 1 top, 2 right, 3 bottom
    } cases[] = {{0}, {1}, {2}, {3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        int32_t clipped[4] = {};
        clipped[c.edge] = 1;
        PhotoShapeInf s;
        Image img = processed(0.0f, clipped, 4, &s);
        const int mx = img.w / 2, my = img.h / 2;
        // Pixel k steps in from the edge (the columns start at the second one, rows at the first).
        auto px = [&](int k) -> const uint8_t* {
            switch (c.edge) {
                case 0: return img.at(k, my);
                case 1: return img.at(mx, k - 1);
                case 2: return img.at(img.w - 1 - k, my);
                default: return img.at(mx, img.h - k);
            }
        };
        for (int k = 1; k <= 12; k++) {
            EXPECT_EQ(px(k)[3], 255 * 19 * k / 255) << k;
            EXPECT_EQ(px(k)[0], 100) << "colour kept " << k;
        }
        EXPECT_EQ(px(13)[3], 255);
        Image img16 = processed(0.0f, clipped, 2, &s);
        const int x = c.edge == 0 ? 0 : c.edge == 2 ? img16.w - 1 : mx;
        const int y = c.edge == 1 ? 0 : c.edge == 3 ? img16.h - 1 : my;
        EXPECT_TRUE(img16.filled(x, y, 254));
    }
}

TEST(PhotoImage, ATurnedFrameIsClearOutsideWithALightBandBetweenTheFrames) {
    const int32_t none[4] = {};
    PhotoShapeInf s;
    Image img = processed(0.6f, none, 4, &s);
    int inside = 0, band = 0, clear = 0;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            const uint8_t* p = img.at(x, y);
            const float px = x + 0.5f, py = y + 0.5f;
            bool inInner = hitPointRotRect(img.w / 2.0f, img.h / 2.0f, 96, 76, 0.6f, px, py);
            bool outOuter = !hitPointRotRect(img.w / 2.0f, img.h / 2.0f, 110, 90, 0.6f, px, py);
            if (inInner) inside += p[0] == 100 && p[3] == 255;
            else if (outOuter) clear += p[0] == 0 && p[3] == 0;
            else if (hitPointRotRect(img.w / 2.0f, img.h / 2.0f, 104, 84, 0.6f, px, py) &&
                     !hitPointRotRect(img.w / 2.0f, img.h / 2.0f, 102, 82, 0.6f, px, py))
                band += img.filled(x, y, 254);
        }
    // Points well inside, well outside and in the middle of the band, each as the image says.
    int innerTotal = 0, outerTotal = 0;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            innerTotal += hitPointRotRect(img.w / 2.0f, img.h / 2.0f, 96, 76, 0.6f, x + 0.5f, y + 0.5f);
            outerTotal += !hitPointRotRect(img.w / 2.0f, img.h / 2.0f, 110, 90, 0.6f, x + 0.5f, y + 0.5f);
        }
    EXPECT_EQ(inside, innerTotal);
    EXPECT_EQ(clear, outerTotal);
    EXPECT_GT(band, 300);
}

// ---- One photo in a running game ----

struct PhotoGame : SprtManagerTest {
    FuncCtrlInf* m_tasks = nullptr;
    std::string m_folder;

    void SetUp() override {
        SprtManagerTest::SetUp();
        put("photo.anm", makePhotoAnm());
        ASSERT_NE(ready(kPhotoAnmSlot, "photo.anm"), nullptr) << log();
        m_tasks = new FuncCtrlInf();
        g_funcCtrl = m_tasks;
        g_gameManagers = GameManagersInf();
        installPhotoManager();
        resetGameState(&g_gameState);
        ASSERT_EQ(setCurrentScene(1, 2, &g_gameState), 0);
        g_mother.m_freshStart = 1;
        char tmpl[] = "/tmp/mvphotoXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_folder = std::string(tmpl) + "/";
        ASSERT_NE(ScoreInf::create(m_folder.c_str()), nullptr);
        ASSERT_EQ(g_gameManagers.m_mgr[kGameMgrPhoto].create(kGamePlay, g_currentScene), 0);
        ASSERT_NE(g_photo, nullptr);
        g_photo->m_clock = [] { return int64_t{1'760'000'000}; };
        ASSERT_NE(startGameAndWait(kGamePlay), nullptr);
        g_photo->setupSceneHud();
    }
    void TearDown() override {
        delete g_game;
        g_mother.m_jobThread.stop();
        delete g_photo;
        ScoreInf::release();
        g_gameManagers = GameManagersInf();
        g_funcCtrl = nullptr;
        delete m_tasks;
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        g_screenNoGame = 0;
        drainMusicQueue();
        SprtManagerTest::TearDown();
        std::system(("rm -rf '" + m_folder + "'").c_str());
    }
    static PhotoScoreInf breakdown(uint32_t flags, int total) {
        PhotoScoreInf b{};
        b.m_flags = flags;
        b.m_total = total;
        return b;
    }
};

TEST_F(PhotoGame, APhotoHoldsTheGameForItsPassesAndASecondIsRefusedMeanwhile) {
    const PhotoScoreInf b = breakdown(kPhotoBoss | kPhotoAlways, 700);
    ASSERT_EQ(g_photo->takePhoto({0, 224, 0}, 0, 100, 80, 0.0f, 700, b, 1), 0);
    EXPECT_NE(g_game->m_flags & kGamePhotoWaits, 0u);
    EXPECT_EQ(g_photo->takePhoto({50, 100, 0}, 1, 60, 60, 0.3f, 5, b, 1), -1);
    EXPECT_EQ(g_photo->m_index, 0);
    EXPECT_EQ(g_photo->m_frameW, 100);
    EXPECT_EQ(g_photo->m_records[1].m_score, 0);

    // Pass by pass: which game flags hold and when the manager's capture flag is up.
    for (int pass = 1; pass <= 36; pass++) {
        SCOPED_TRACE(pass);
        g_photo->calc();
        const uint32_t f = g_game->m_flags;
        EXPECT_EQ(g_photo->m_flags & kPhotoCapturing ? 1 : 0, pass == 1 ? 1 : 0);
        if (pass < 35) {
            EXPECT_EQ(f & (kGamePhotoWaits | kGameCaptureFrame), kGameCaptureFrame);
            EXPECT_NE(g_photo->m_flags & kPhotoBusy, 0u);
        } else {
            EXPECT_EQ(f & (kGamePhotoWaits | kGameCaptureFrame), 0u);
            EXPECT_EQ(g_photo->m_flags & kPhotoBusy, 0u);
        }
        if (pass == 1) {
            // The capture of the grown frame, served when this frame is presented.
            const SprtCaptureInf& c = m_ctrl->m_captures[0];
            EXPECT_EQ(c.m_slot, kPhotoAnmSlot);
            EXPECT_EQ(c.m_texture, 0);
            EXPECT_EQ(c.m_srcX, 266);
            EXPECT_EQ(c.m_srcY, 196);
            EXPECT_EQ(c.m_srcW, 108);
            EXPECT_EQ(c.m_srcH, 88);
            EXPECT_EQ(c.m_dstX, 0);
            EXPECT_EQ(c.m_dstW, 108);
        }
    }
    // A boss photo adds its score; the record holds the header the best photo file needs.
    EXPECT_EQ(g_gameState.m_score, 700);
    const BestShotHeaderInf& h = g_photo->m_records[0].m_header;
    EXPECT_EQ(std::memcmp(h.m_magic, "BST2", 4), 0);
    EXPECT_EQ(h.m_version, 5);
    EXPECT_EQ(h.m_bytesPerPixel, 4);
    EXPECT_EQ(h.m_level, 2);
    EXPECT_EQ(h.m_index, 3);
    EXPECT_EQ(h.m_word10, 0x100);
    EXPECT_EQ(h.m_width, 108);
    EXPECT_EQ(h.m_height, 88);
    EXPECT_EQ(h.m_visibleWidth, 108);
    EXPECT_EQ(h.m_halfHeight, 44);
    EXPECT_EQ(h.m_time, 1'760'000'000);
    EXPECT_EQ(h.m_score, 700);
    EXPECT_EQ(h.breakdownScore(), 700u);
    // The photo's sprite shows the captured part of its texture at the photo's place.
    SprtInf* s = g_photo->m_photoSprts[0].getSprt();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->m_image, nullptr);
    EXPECT_FLOAT_EQ(s->m_image->m_uvRight - s->m_image->m_uvLeft, 108.0f / 512.0f);
    EXPECT_FLOAT_EQ(s->m_image->m_width, 108.0f);
    // And a next photo is taken again.
    EXPECT_EQ(g_photo->takePhoto({50, 100, 0}, 1, 60, 60, 0.3f, 5, b, 1), 0);
}

TEST_F(PhotoGame, TheEmptyGaugePhotoCapturesNothingScoresNothingAndStillHoldsTheGame) {
    ASSERT_EQ(g_photo->takePhoto({0, 224, 0}, kPhotoOtherIndex, 64, 48, 0.0f, 0, PhotoScoreInf{}, 0), 0);
    g_photo->calc();
    EXPECT_NE(g_photo->m_flags & kPhotoNoCapture, 0u);
    for (const SprtCaptureInf& c : m_ctrl->m_captures) EXPECT_LT(c.m_slot, 0);
    for (int pass = 2; pass < 35; pass++) g_photo->calc();
    EXPECT_NE(g_game->m_flags & kGameCaptureFrame, 0u);
    g_photo->calc();
    EXPECT_EQ(g_game->m_flags & kGameCaptureFrame, 0u);
    EXPECT_EQ(g_gameState.m_score, 0);
    EXPECT_EQ(g_score->currentSceneData()->m_photoCount, 0u);
}

// Takes one photo and runs it to its end.
void shoot(int index, int score, uint32_t flags = kPhotoBoss) {
    PhotoScoreInf b{};
    b.m_flags = flags;
    b.m_total = score;
    ASSERT_EQ(g_photo->takePhoto({0, 224, 0}, index, 100, 80, 0.0f, score, b, 1), 0);
    for (int pass = 0; pass < 35; pass++) g_photo->calc();
}

TEST_F(PhotoGame, TheScenesBestPhotoIsChosenOnlyWhenBetterAndNotKept) {
    ScoreSceneDataInf* scene = g_score->currentSceneData();
    BestShotDataInf* bs = g_score->currentBestShot();
    shoot(0, 500);
    EXPECT_EQ(scene->m_photoCount, 1u);
    EXPECT_EQ(bs->m_pending, 1);
    EXPECT_EQ(bs->m_photoIndex, 0);
    EXPECT_EQ(scene->m_bestShotScore, 500);
    EXPECT_EQ(bs->m_header.m_score, 500);
    shoot(1, 400);  // worse: the first stays chosen
    EXPECT_EQ(bs->m_photoIndex, 0);
    shoot(kPhotoOtherIndex, 9000, 0);  // no boss: never the best photo, and no score
    EXPECT_EQ(bs->m_photoIndex, 0);
    EXPECT_EQ(g_gameState.m_score, 900);
    shoot(2, 800);
    EXPECT_EQ(bs->m_photoIndex, 2);
    EXPECT_EQ(scene->m_bestShotScore, 800);
    EXPECT_EQ(scene->m_photoCount, 4u);
    // A stored photo marked to stay is never replaced.
    scene->m_flags |= kSceneBestShotKept;
    shoot(3, 5000);
    EXPECT_EQ(bs->m_photoIndex, 2);
}

TEST_F(PhotoGame, ReplayPhotosAreNotCountedNorKept) {
    g_photo->m_mode = kGameReplay;
    shoot(0, 500);
    EXPECT_EQ(g_score->currentSceneData()->m_photoCount, 0u);
    EXPECT_EQ(g_score->currentBestShot()->m_pending, 0);
    EXPECT_EQ(g_gameState.m_score, 500);
}

TEST_F(PhotoGame, TheChosenPhotoIsWrittenAsTheScenesBestPhotoFile) {
    shoot(0, 500);
    ASSERT_EQ(g_score->save(), 0) << log();
    const std::string file = m_folder + bestShotFileName(0, 1, 2);
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr) << file;
    std::vector<uint8_t> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    BestShotHeaderInf h;
    char name[80];
    uint8_t* image = nullptr;
    ASSERT_EQ(parseBestShotFile(bytes.data(), bytes.size(), &h, name, &image), 0);
    EXPECT_EQ(h.m_width, 108);
    EXPECT_EQ(h.m_height, 88);
    EXPECT_EQ(h.m_score, 500);
    std::free(image);
    EXPECT_EQ(g_score->currentSceneData()->m_bestShotScore, 500);
}

TEST_F(PhotoGame, TheDarkeningFadesInWhenAimingStartsAndOutAtTheShutter) {
    SprtInf* d = g_photo->m_frameSprts;
    ASSERT_TRUE(d[0].hasScript());
    ASSERT_TRUE(d[1].hasScript());
    for (int pass = 0; pass < 20; pass++) g_photo->calc();
    EXPECT_EQ(d[0].m_color >> 24, 0u) << "unseen at rest";
    EXPECT_EQ(d[1].m_color >> 24, 0u);
    // Aiming runs the game slowly; the darkening comes in real frames all the same.
    g_gameSpeed = 0.25f;
    g_photo->interruptFrameSprts();
    g_photo->calc();
    EXPECT_GT(d[1].m_scale.x, 1.0f) << "the second layer closes in from farther out";
    uint32_t prev = d[0].m_color >> 24;
    for (int pass = 0; pass < 12; pass++) {
        g_photo->calc();
        EXPECT_GE(d[0].m_color >> 24, prev) << pass;
        prev = d[0].m_color >> 24;
    }
    EXPECT_EQ(d[0].m_color >> 24, static_cast<uint32_t>(kPhotoAnmDarkenAlpha));
    EXPECT_GT(d[1].m_color >> 24, 0u);
    EXPECT_FLOAT_EQ(d[1].m_scale.x, 1.0f);
    EXPECT_FLOAT_EQ(d[0].m_scale.y, 1.0f);
    g_gameSpeed = 1.0f;
    // The shutter fades both out, while the photo's passes run.
    ASSERT_EQ(g_photo->takePhoto({0, 224, 0}, 0, 100, 80, 0.0f, 10, breakdown(kPhotoBoss, 10), 1), 0);
    for (int pass = 0; pass < 12; pass++) g_photo->calc();
    EXPECT_EQ(d[0].m_color >> 24, 0u);
    EXPECT_EQ(d[1].m_color >> 24, 0u);
}

TEST_F(PhotoGame, TheCaptureFrameIsDrawnWhateverTheFrameSkip) {
    SettingsInf settings;
    settings.m_frameSkip = 2;
    SettingsInf* old = g_gameHooks.m_settings;
    g_gameHooks.m_settings = &settings;
    const struct {
        int real;
        int counter;  // after the capture-request pass
    } cases[] = {{1, 2}, {0, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.real);
        g_main.m_drawCounter = -3;
        ASSERT_EQ(g_photo->takePhoto({0, 224, 0}, kPhotoOtherIndex, 64, 48, 0.0f, 0, PhotoScoreInf{}, c.real),
                  0);
        g_photo->calc();
        // The frame loop counts this frame next and draws it at frame skip + 1.
        EXPECT_EQ(g_main.m_drawCounter, c.counter);
        for (int pass = 1; pass < kPhotoStepEnd; pass++) g_photo->calc();
    }
    g_gameHooks.m_settings = old;
    g_main.m_drawCounter = 0;
}

// With the head-up display's file for the markers and a player whose camera counts the photos.
struct PhotoHudGame : PhotoGame {
    SceneDataInf m_scene{};
    void SetUp() override {
        PhotoGame::SetUp();
        put("front.anm", makeFrontAnm());
        ASSERT_NE(ready(kFrontAnmSlot, "front.anm"), nullptr) << log();
        put("player.sht", buildPlayerSht(PlayerShtSpec()));
        put("player.anm", makePlayerAnm(0));
        ASSERT_NE(ready(kPlayerAnmSlot, "player.anm"), nullptr) << log();
        ASSERT_NE(PlayerInf::create(0), nullptr) << log();
        m_scene = *g_currentScene;
        g_currentScene = &m_scene;
    }
    void TearDown() override {
        PlayerInf::release();
        PhotoGame::TearDown();
    }
    // The scene requires n photos; the markers are made anew.
    void require(int n) {
        m_scene.m_requiredPhotos[0] = m_scene.m_requiredPhotos[1] = static_cast<uint8_t>(n);
        g_player->m_camera.m_requiredPhotos = n;
        g_photo->releaseEffects();
        g_photo->setupSceneHud();
    }
    static Vec3 markerAt(int i) { return {i < 5 ? 64.0f : 576.0f, 400.0f - 80.0f * (i % 5), 0.0f}; }
};

TEST_F(PhotoHudGame, TheSceneStartSetsAMarkerPerRequiredPhotoInTheSideColumns) {
    for (int n : {1, 5, 6, 10}) {
        SCOPED_TRACE(n);
        require(n);
        for (int i = 0; i < kPhotoBossRecords; i++) {
            SprtInf* m = g_photo->m_markers[i].getSprt();
            if (i >= n) {
                EXPECT_EQ(m, nullptr) << i;
                continue;
            }
            ASSERT_NE(m, nullptr) << i;
            EXPECT_EQ(m->m_scriptNo, 13);
            EXPECT_EQ(m->m_group, m_ctrl->m_slots[kFrontAnmSlot].load());
            EXPECT_FLOAT_EQ(m->m_entityPos.x, markerAt(i).x) << i;
            EXPECT_FLOAT_EQ(m->m_entityPos.y, markerAt(i).y) << i;
        }
        // A scene start with markers keeps them.
        const int32_t first = g_photo->m_markers[0].m_id;
        g_photo->setupSceneHud();
        EXPECT_EQ(g_photo->m_markers[0].m_id, first);
        EXPECT_EQ(g_photo->m_markers[n - 1].getSprt() != nullptr, true);
    }
}

TEST_F(PhotoHudGame, ABossPhotoMarksItsMarkerTellsWhatRemainsAndPinsThePhoto) {
    const struct {
        int required, index;  // the photo's record: boss photos taken before it
        Vec3 player;
        int words, number;  // scripts of the notice; -1 none
        float y;            // screen y of the notice
    } cases[] = {
        {3, 0, {0, 400, 0}, 45, 47, 16},    // two to go
        {5, 0, {0, 400, 0}, 45, 49, 16},    // four to go
        {3, 1, {0, 400, 0}, 46, -1, 16},    // the last one
        {3, 1, {50, 250, 0}, 46, -1, 112},  // lower, out of the player's way
        {3, 0, {150, 250, 0}, 45, 47, 16},  // beside the band: not moved
        {2, 1, {0, 400, 0}, -1, -1, 0},     // the scene's photos are complete
        {10, 9, {0, 400, 0}, -1, -1, 0},    // the tenth uses record, marker and pin slot 9
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.required * 100 + c.index * 10 + static_cast<int>(c.y));
        require(c.required);
        g_player->m_pos = c.player;
        const int32_t marker = g_photo->m_markers[c.index].m_id;
        ASSERT_NE(marker, 0);
        ASSERT_EQ(g_photo->takePhoto({0, 224, 0}, c.index, 100, 80, 0.0f, 10, breakdown(kPhotoBoss, 10), 1),
                  0);
        g_player->m_camera.m_bossPhotos = c.index + 1;  // as the shutter counts it
        g_photo->m_notices[0] = g_photo->m_notices[1] = SprtID{};
        for (int pass = 1; pass < kPhotoStepMarkers; pass++) g_photo->calc();
        EXPECT_EQ(m_ctrl->getSprt(marker)->m_pendingInt, 0);
        EXPECT_EQ(g_photo->m_notices[0].m_id, 0);
        g_photo->calc();
        EXPECT_EQ(m_ctrl->getSprt(marker)->m_pendingInt, 1) << "the marker flashes";
        for (int k = 0; k < 2; k++) {
            const int script = k == 0 ? c.words : c.number;
            SprtInf* n = g_photo->m_notices[k].getSprt();
            if (script < 0) {
                EXPECT_EQ(n, nullptr) << k;
                continue;
            }
            ASSERT_NE(n, nullptr) << k;
            EXPECT_EQ(n->m_scriptNo, script);
            EXPECT_EQ(n->m_layer, 23);
            EXPECT_FLOAT_EQ(n->m_entityPos.x, 320.0f);
            EXPECT_FLOAT_EQ(n->m_entityPos.y, c.y);
        }
        for (int pass = kPhotoStepMarkers + 1; pass < kPhotoStepEnd; pass++) g_photo->calc();
        EXPECT_EQ(g_photo->m_markers[c.index].m_id, marker);
        g_photo->calc();
        // The pin takes the marker's place in the set, on the photo: 0.3 of its height above the
        // centre, and its head 6 px higher.
        EXPECT_EQ(g_photo->m_flags & kPhotoBusy, 0u);
        SprtInf* photo = g_photo->m_photoSprts[c.index].getSprt();
        SprtInf* pin = g_photo->m_markers[c.index].getSprt();
        SprtInf* head = g_photo->m_pins[c.index].getSprt();
        ASSERT_NE(photo, nullptr);
        ASSERT_NE(pin, nullptr);
        ASSERT_NE(head, nullptr);
        EXPECT_NE(g_photo->m_markers[c.index].m_id, marker);
        EXPECT_EQ(pin->m_scriptNo, 11);
        EXPECT_EQ(head->m_scriptNo, 12);
        EXPECT_FLOAT_EQ(pin->m_entityPos.x, photo->m_entityPos.x);
        EXPECT_NEAR(pin->m_entityPos.y, photo->m_entityPos.y - 0.3f * 88.0f, 0.01f);
        EXPECT_NEAR(head->m_entityPos.y, pin->m_entityPos.y - 6.0f, 0.01f);
    }
}

TEST_F(PhotoHudGame, APhotoWithoutABossLeavesTheMarkersAndPinsAlone) {
    require(3);
    g_player->m_pos = {0, 250, 0};
    int32_t before[kPhotoBossRecords];
    for (int i = 0; i < kPhotoBossRecords; i++) before[i] = g_photo->m_markers[i].m_id;
    for (int real : {1, 0}) {
        ASSERT_EQ(g_photo->takePhoto({0, 224, 0}, kPhotoOtherIndex, 100, 80, 0.0f, 0, breakdown(0, 0), real),
                  0);
        for (int pass = 0; pass < kPhotoStepEnd; pass++) g_photo->calc();
    }
    for (int i = 0; i < kPhotoBossRecords; i++) {
        EXPECT_EQ(g_photo->m_markers[i].m_id, before[i]) << i;
        EXPECT_EQ(g_photo->m_pins[i].m_id, 0) << i;
        if (SprtInf* m = g_photo->m_markers[i].getSprt()) {
            EXPECT_EQ(m->m_pendingInt, 0) << i;
        }
    }
    EXPECT_EQ(g_photo->m_notices[0].m_id, 0);
}

TEST_F(PhotoGame, APhotosSlowRateComesFromTheFrameRateMeterAndReachesTheBestPhotoOnlyWithIt) {
    const bool made = g_fps == nullptr;
    if (made) {
        ASSERT_NE(FPSInf::create(), nullptr);
    }
    const struct {
        int index, score;
        double measured;  // of 600 expected frames
        float rate;       // the photo's
        float bestRate;   // the best photo's after it
    } cases[] = {
        {0, 500, 540.0, 10.0f, 10.0f},
        {1, 400, 480.0, 20.0f, 10.0f},  // worse: the best photo keeps its own
        {2, 900, 570.0, 5.0f, 5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        g_fps->m_measured = c.measured;
        g_fps->m_expected = 600.0;
        shoot(c.index, c.score);
        EXPECT_NEAR(g_photo->m_records[c.index].m_header.m_slowRate, c.rate, 1e-4f);
        EXPECT_NEAR(g_score->currentBestShot()->m_header.m_slowRate, c.bestRate, 1e-4f);
    }
    if (made) FPSInf::release();
}

}  // namespace
