// The player's camera on the null device: the film gauge while charging, boosting, aiming and
// after the shutter; the game speed while aiming; which bosses and bullets a frame catches; the
// score and breakdown of hand-made photos; the photo count that clears the scene.
#include "game/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/kovinput.h"
#include "core/support/anmload.h"
#include "game/bullet.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/laser.h"
#include "game/photo.h"
#include "game/player.h"
#include "game/scene.h"
#include "photoanm.h"
#include "playerdata.h"
#include "support/bulletfix.h"

namespace {

// Absolute tolerance for the near comparisons. The smallest charge step checked below is 0.000625,
// so a gauge that is one frame off still fails.
constexpr float kTol = 1e-4f;

// c points into the player that p holds, so both are usable only between SetUp and TearDown, and
// p->reset() leaves them valid. m_boss owns the boss; m_enemies keeps just a raw pointer to it in
// slot 0.
struct CameraTest : BulletTest {
    PlayerInf* p = nullptr;
    PlayerCameraInf* c = nullptr;
    EnemyCtrlInf* m_enemies = nullptr;
    std::unique_ptr<EnemyInf> m_boss;
    SceneDataInf m_scene{};

    // The base SetUp runs first because put() and m_ctrl come from it. The globals and the
    // player's files must then be in place before PlayerInf::create, which is why creation comes
    // last.
    void SetUp() override {
        BulletTest::SetUp();
        g_gameState = GameStateInf{};
        // Scene 11 starts the gauge at 0.5, the value the charging tests count from. Scene 0 would
        // start it at 0.9.
        g_gameState.m_sceneId = 11;
        g_gameManagers = GameManagersInf();
        // Without a scene the camera asks for kMaxRequiredPhotos, so a test that wants a scene
        // cleared after a few photos has to set m_scene and reset the player.
        g_currentScene = nullptr;
        resetGameInput();
        put("player.sht", buildPlayerSht(PlayerShtSpec()));
        put("player.anm", makePlayerAnm(0));
        SprtGroupInf* g = m_ctrl->preloadAnimFile("player.anm", kPlayerAnmSlot);
        ASSERT_NE(g, nullptr) << log();
        ASSERT_TRUE(mvtest::finishAnimNow(m_ctrl, g)) << log();
        p = PlayerInf::create(0);
        ASSERT_NE(p, nullptr) << log();
        c = &p->m_camera;
    }
    // removeBoss() writes to the manager's slot, so it must come before the manager is deleted.
    void TearDown() override {
        PlayerInf::release();
        removeBoss();
        delete m_enemies;
        m_enemies = nullptr;
        // removeBoss() restores this global to the manager, so it is cleared once the manager is
        // gone and cannot be left dangling for the next test.
        g_enemyCtrl = nullptr;
        g_currentScene = nullptr;
        resetGameInput();
        BulletTest::TearDown();
    }
    // A boss in slot 0 at pos (an enemy manager with nothing else in it).
    EnemyInf* placeBoss(float x, float y) {
        // Replaces the boss of an earlier call. The returned pointer belongs to m_boss and is
        // valid until the next placeBoss() or removeBoss().
        removeBoss();
        // The boss is constructed while no enemy manager is published, matching removeBoss(),
        // which also destroys it with the global at null. The manager is published again right
        // after.
        g_enemyCtrl = nullptr;
        m_boss = std::make_unique<EnemyInf>(nullptr);
        // Created on the first call and reused afterwards, so a loop over several bosses keeps one
        // manager until TearDown.
        if (!m_enemies) m_enemies = new EnemyCtrlInf();
        g_enemyCtrl = m_enemies;
        m_enemies->m_bosses[0] = m_boss.get();
        m_boss->m_data.m_final.m_pos = {x, y, 0.0f};
        return m_boss.get();
    }
    // Does nothing harmful without a boss or a manager. The slot is emptied before the object is
    // destroyed, and the global manager pointer is only put aside during the destruction, so a
    // test can go on scoring without a boss.
    void removeBoss() {
        if (m_enemies) m_enemies->m_bosses[0] = nullptr;
        EnemyCtrlInf* keep = g_enemyCtrl;
        g_enemyCtrl = nullptr;
        m_boss.reset();
        g_enemyCtrl = keep;
    }
    // Plays one frame of the player with these buttons held. The old state must be saved before it
    // is overwritten, because a press is told from a hold by comparing the two: frame(0) then
    // frame(kBtnShot) is a fresh press, while a second frame(kBtnShot) is a hold.
    void frame(uint32_t buttons) {
        InputInf& in = g_input[0];
        in.m_gamePrev = in.m_gameCur;
        in.m_gameCur = buttons;
        in.updateGame();
        p->calc();
    }
    // Writes the frame directly, without a player update. A later frame() may move, turn or resize
    // it, so tests either evaluate at once or also fix the size limits as aimAt() does.
    void setFrame(float x, float y, float w, float h, float angle) {
        c->m_frameCentre = {x, y, 0.0f};
        c->m_frameSize = {w, h, 0.0f};
        c->m_frameAngle = angle;
    }
    // A laser manager with one still straight laser, 160 long from x = -100 along y = 200: pieces
    // centred at -92 + 16k, 15 points each.
    LaserInf* stillLaser() {
        // Gives nullptr if the manager or the laser cannot be made. Callers finish with
        // LaserInf::release(), since CameraTest's TearDown does not free lasers.
        LaserInf* lasers = LaserInf::create();
        if (!lasers) return nullptr;
        LaserParamInf b;
        b.m_line.m_pos = {-100.0f, 200.0f, 0.0f};
        // Starting at its maximum length, the laser has all 160 / 16 = 10 pieces from the
        // beginning, centred from x = -92 to x = 52.
        b.m_line.m_startLength = b.m_line.m_maxLength = 160.0f;
        b.m_line.m_width = 8.0f;
        b.m_line.m_startSound = b.m_line.m_exSound = -1;
        if (!lasers->spawn(&b, kLaserLine)) return nullptr;
        lasers->calc();
        return lasers;
    }
    // Starts aiming with a full gauge and puts a frame of w x h at (x, y), which keeps its size.
    void aimAt(float x, float y, float w, float h) {
        // An aim starts only from a full gauge; 0.99 is refused. Shot must also not have been held
        // on the frames before, or the press below is not fresh.
        c->m_gauge = 1.0f;
        frame(kBtnShot);
        setFrame(x, y, w, h, 0.0f);
        // During an aim the frame size is interpolated between these limits by the gauge. Making
        // them equal keeps w x h through the shutter frame, which would otherwise resize the frame
        // before taking the photo.
        c->m_minSize[0] = c->m_maxSize[0] = w;
        c->m_minSize[1] = c->m_maxSize[1] = h;
    }
    // Scores the frame exactly as it stands, with no enemies and no laser parts. Neither the
    // shutter nor the gauge is involved, so the flags and bonuses depend only on the frame, the
    // boss, the player and the arguments.
    PhotoScoreInf evaluate(int proximity = 0, BulletDataInf* bullets = nullptr) {
        PhotoScoreInf b;
        // Several cases expect a total of 0. Starting at -1 makes a total that was left unwritten
        // fail there.
        b.m_total = -1;
        p->evaluatePhoto(&b, bullets, 0, 0, proximity);
        return b;
    }
};

// ------------------------------------------------------------------ gauge and game speed

// The breakdown a photo header keeps: little-endian words in the record's order, floats as their
// bits, and what the header's score reads (its second word) is the total.
TEST(PhotoBreakdown, IsKeptAsLittleEndianWordsAndReadsBackWhole) {
    // The values are picked so that a wrong byte order or word position shows: four different
    // bytes in the flags, 12345 = 0x3039, 1.5 with bits 0x3FC00000, and a negative number in the
    // last word.
    PhotoScoreInf b{};
    b.m_flags = 0x01020304u;
    b.m_total = 12345;
    b.m_distanceMul = 1.5f;
    b.m_clearShotBonus = -600;
    b.m_rest[11] = -2;
    BestShotHeaderInf h{};
    writePhotoBreakdown(b, h.m_breakdown);
    const uint8_t* st = h.m_breakdown;
    const uint8_t flags[] = {0x04, 0x03, 0x02, 0x01}, total[] = {0x39, 0x30, 0x00, 0x00};
    const uint8_t half[] = {0x00, 0x00, 0xC0, 0x3F}, minus2[] = {0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(st, flags, 4), 0);
    EXPECT_EQ(std::memcmp(st + 4, total, 4), 0);
    EXPECT_EQ(std::memcmp(st + 24, half, 4), 0);  // the distance multiplier, the seventh word
    EXPECT_EQ(std::memcmp(st + kPhotoBreakdownBytes - 4, minus2, 4), 0);
    EXPECT_EQ(h.breakdownScore(), 12345u);
    const PhotoScoreInf back = readPhotoBreakdown(st);
    // Compares every byte, so the words that were not set above must also come back as zero.
    EXPECT_EQ(std::memcmp(&back, &b, sizeof b), 0);
    EXPECT_EQ(back.m_clearShotBonus, -600);
}

TEST_F(CameraTest, TheSceneStartsWithItsGaugeAndTheFrameAheadOfThePlayer) {
    // Scene 11 and no current scene, as SetUp left them.
    EXPECT_FLOAT_EQ(c->m_gauge, 0.5f);
    EXPECT_EQ(c->m_state, kCameraFollow);
    EXPECT_EQ(c->m_armed, 1);
    EXPECT_EQ(c->m_flags, kCameraFirstDisplay);
    EXPECT_FLOAT_EQ(c->m_distance, 56.0f);
    EXPECT_EQ(c->m_requiredPhotos, kMaxRequiredPhotos);
    // The start gauge depends on the scene number, and the required count is picked from the scene
    // by character: entry 0 gives 3 and entry 1 gives 5. The player is reset after each change so
    // that the camera starts again with the new values.
    g_gameState.m_sceneId = 0;
    m_scene.m_requiredPhotos[0] = 3;
    m_scene.m_requiredPhotos[1] = 5;
    g_currentScene = &m_scene;
    p->reset();
    EXPECT_FLOAT_EQ(c->m_gauge, 0.9f);
    EXPECT_EQ(c->m_requiredPhotos, 3);
    g_gameState.m_character = 1;
    p->reset();
    EXPECT_EQ(c->m_requiredPhotos, 5);
    EXPECT_FLOAT_EQ(c->m_maxSize[0], 256.0f);
    EXPECT_FLOAT_EQ(c->m_minSize[1], 130.0f);
}

// Worked out for 10 frames: 10 * 0.000625 + 45 / 48000 = 0.0071875 on top of 0.5. After 60 frames
// the gauge is at 0.574375 and the step has reached 0.001875, so 40 more add 0.075. At 300 frames
// the sum would pass 1, and the gauge stops there.
TEST_F(CameraTest, TheGaugeChargesFasterOverTheFirstSecondThenSteadily) {
    // From 0.5: sum over t < n of (0.000625 + t / 48000), then 0.001875 a frame.
    const struct {
        int frames;
        float gauge;
    } cases[] = {{1, 0.500625f}, {10, 0.5071875f}, {60, 0.574375f}, {100, 0.649375f}, {300, 1.0f}};
    for (const auto& k : cases) {
        p->reset();
        for (int i = 0; i < k.frames; i++) frame(0);
        EXPECT_NEAR(c->m_gauge, k.gauge, kTol) << k.frames << " frames";
    }
}

TEST_F(CameraTest, HoldingShotAndSlowBoostsTheChargeFromTheFifthFrame) {
    const uint32_t both = kBtnShot | kBtnSlow;
    // Frames 1-4 charge normally (t = 0..3), frames 5 and 6 boost with counters 5 and 6.
    const float boosted[] = {0.5f + 0.002625f, 0.5f + 0.002625f + 0.00125f + 15.0f / 56000.0f,
                             0.5f + 0.002625f + 0.0025f + 33.0f / 56000.0f};
    for (int i = 0; i < 4; i++) frame(both);
    EXPECT_NEAR(c->m_gauge, boosted[0], kTol);
    EXPECT_FALSE(c->m_flags & kCameraBoosting);
    frame(both);
    EXPECT_TRUE(c->m_flags & kCameraBoosting);
    EXPECT_NEAR(c->m_gauge, boosted[1], kTol);
    frame(both);
    EXPECT_NEAR(c->m_gauge, boosted[2], kTol);
    EXPECT_EQ(c->m_boostCounter, 6);
    // Letting go ends the boost; the charge timer restarted when it began.
    frame(kBtnSlow);
    EXPECT_FALSE(c->m_flags & kCameraBoosting);
    EXPECT_EQ(c->m_boostCounter, 0);
    EXPECT_NEAR(c->m_gauge, boosted[2] + 0.000625f, kTol);
    // Boosting stops at a full gauge.
    c->m_gauge = 0.999f;
    // Two ordinary frames add at least 0.00125 and so fill the last 0.001. The gauge is already
    // full when the fifth frame comes, and no boost is left running.
    for (int i = 0; i < 6; i++) frame(both);
    EXPECT_FLOAT_EQ(c->m_gauge, 1.0f);
    EXPECT_FALSE(c->m_flags & kCameraBoosting);
}

// From 0.35 upward the speed stays at a quarter. Below that it rises in a straight line to full
// speed at an empty gauge: 0.175 is halfway, so 1 - 0.75 / 2 = 0.625, and 0.07 is a fifth of the
// way, so 1 - 0.15 = 0.85.
TEST_F(CameraTest, TheGameSpeedWhileAimingFollowsTheGauge) {
    const struct {
        float gauge, speed;
    } cases[] = {{1.0f, 0.25f},    {0.5f, 0.25f},  {0.35f, 0.25f},
                 {0.175f, 0.625f}, {0.07f, 0.85f}, {0.0f, 1.0f}};
    for (const auto& k : cases) EXPECT_NEAR(aimingGameSpeed(k.gauge), k.speed, kTol) << k.gauge;
}

TEST_F(CameraTest, AimingSlowsTheGameDrainsTheGaugeAndTheShutterSpendsIt) {
    c->m_gauge = 1.0f;
    frame(kBtnShot);
    ASSERT_EQ(c->m_state, kCameraAiming);
    EXPECT_FLOAT_EQ(g_gameSpeed, 1.0f);  // the aim's first frame still ran at full speed
    // The state timer runs at a quarter speed: frame k of the aim sees 1 + (k - 2) / 4.
    int k = 2;
    // Twelve aim frames without any drain. The last, k = 13, sees a timer of 1 + 11 / 4 = 3.75.
    for (; k <= 13; k++) {
        frame(kBtnShot);
        ASSERT_FLOAT_EQ(c->m_gauge, 1.0f) << "aim frame " << k;
        ASSERT_FLOAT_EQ(g_gameSpeed, 0.25f);
    }
    // Frame 14 is the first to see a timer of 4, and there the drain begins at 1 / 42 a frame.
    // After these 20 frames the gauge is about 0.524, still above 0.35, so the game speed has not
    // begun to rise.
    for (int i = 1; i <= 20; i++, k++) {
        frame(kBtnShot);
        ASSERT_NEAR(c->m_gauge, 1.0f - i / 42.0f, kTol) << "aim frame " << k;
        ASSERT_NEAR(g_gameSpeed, aimingGameSpeed(c->m_gauge), kTol);
    }
    EXPECT_EQ(p->m_pos.y, 400.0f);
    // The frame's size follows the gauge between the minimum and the maximum.
    // (set before the frame's drain)
    EXPECT_NEAR(c->m_frameSize.x, 48.0f + 144.0f * (c->m_gauge + 1.0f / 42.0f), 0.01f);
    // Letting go of shot during an aim takes the photo. The first character pays with the whole
    // gauge, and without a boss in the frame only the total count goes up.
    frame(0);
    EXPECT_EQ(c->m_state, kCameraTaken);
    EXPECT_FLOAT_EQ(c->m_gauge, 0.0f);
    EXPECT_FLOAT_EQ(g_gameSpeed, 1.0f);
    EXPECT_EQ(c->m_totalPhotos, 1);
    EXPECT_EQ(c->m_bossPhotos, 0);
    // No charge until the camera recovers at state frame 60.
    for (int i = 0; i < 60; i++) frame(0);
    EXPECT_EQ(c->m_state, kCameraRecovering);
    EXPECT_FLOAT_EQ(c->m_gauge, 0.0f);
    // The recovering state was entered on the frame before with the gauge still at 0; this is the
    // first frame that charges again.
    frame(0);
    EXPECT_GT(c->m_gauge, 0.0f);
    for (int i = 0; i < 20; i++) frame(0);
    EXPECT_EQ(c->m_state, kCameraFollow);
}

// The shutter follows right after the first aim frame, before any drain has begun, so what is left
// is exactly 1 minus the second character's cost of one half.
TEST_F(CameraTest, TheSecondCharacterSpendsHalfAGauge) {
    g_gameState.m_character = 1;
    p->reset();
    c->m_gauge = 1.0f;
    frame(kBtnShot);
    frame(0);
    EXPECT_EQ(c->m_state, kCameraTaken);
    EXPECT_FLOAT_EQ(c->m_gauge, 0.5f);
}

TEST_F(CameraTest, AnEmptyGaugeEndsTheAimAtHalfAGauge) {
    c->m_gauge = 1.0f;
    frame(kBtnShot);
    // Counts the frames after the one that started the aim. The limit of 200 makes an aim that
    // never ends fail the state check instead of hanging.
    int frames = 0;
    while (c->m_state == kCameraAiming && frames < 200) frame(kBtnShot), frames++;
    // An aim that runs dry passes through the same state as a photo but adds nothing to the photo
    // count, and the gauge restarts at a half instead of at 0.
    EXPECT_EQ(c->m_state, kCameraTaken);
    EXPECT_FLOAT_EQ(c->m_gauge, 0.5f);
    EXPECT_FLOAT_EQ(g_gameSpeed, 1.0f);
    EXPECT_EQ(c->m_totalPhotos, 0);
    // 12 frames before the drain starts and 42 to empty the gauge (the last within rounding).
    EXPECT_GE(frames, 12 + 41);
    EXPECT_LE(frames, 12 + 43);
}

TEST_F(CameraTest, AnAimNeedsAFullGaugeAFreshShotAndNoSlowButton) {
    const struct {
        float gauge;
        uint32_t held;   // held for 10 frames before
        uint32_t press;  // then this frame
        bool aims;
    } cases[] = {
        {1.0f, 0, kBtnShot, true},
        {0.99f, 0, kBtnShot, false},
        {1.0f, 0, kBtnShot | kBtnSlow, false},
        {1.0f, kBtnShot, kBtnShot, false},  // held too long
    };
    for (const auto& k : cases) {
        p->reset();
        for (int i = 0; i < 10; i++) frame(k.held);
        // Set after the ten frames, because those frames charge the gauge themselves and would
        // blur the 0.99 case.
        c->m_gauge = k.gauge;
        frame(k.press);
        EXPECT_EQ(c->m_state == kCameraAiming, k.aims) << k.gauge << " " << k.held << " " << k.press;
    }
}

// ------------------------------------------------------------------ what the frame catches

TEST_F(CameraTest, ABossCountsOnlyWhollyInsideTheFrameAndThePlayField) {
    // The boss reaches 8 px from its centre. Upright, 42 + 8 = 50 just fits the half width, and
    // 222 + 8 = 230 the half height of 30. A quarter turn swaps the two, so y = 242 fits and x =
    // 42 does not. At an eighth turn (20, 220) lies 28.3 px along the width and 0 along the
    // height, while (40, 200) lies 28.3 px along both, too close to the 30 px edge.
    const struct {
        float x, y, angle;
        int count;
    } cases[] = {
        {0.0f, 200.0f, 0.0f, 1},     {42.0f, 200.0f, 0.0f, 1},    {43.0f, 200.0f, 0.0f, 0},  // edge at 50
        {0.0f, 222.0f, 0.0f, 1},     {0.0f, 223.0f, 0.0f, 0},      // top edge at 230
        {0.0f, 242.0f, kPi / 2, 1},  {42.0f, 200.0f, kPi / 2, 0},  // turned a quarter
        {40.0f, 200.0f, kPi / 4, 0}, {20.0f, 220.0f, kPi / 4, 1},  // turned an eighth
        {0.0f, 500.0f, 0.0f, 0},
    };
    for (const auto& k : cases) {
        placeBoss(k.x, k.y);
        setFrame(0.0f, 200.0f, 100.0f, 60.0f, k.angle);
        EXPECT_EQ(p->countBossesInFrame(nullptr), k.count) << k.x << "," << k.y << " at " << k.angle;
    }
    // Out of the play field or hidden: never.
    placeBoss(188.0f, 200.0f);
    // This frame reaches from x = 54 to 246 and holds the whole boss at 188. Only the play field's
    // edge at 192 rejects it, since the boss extends to 196.
    setFrame(150.0f, 200.0f, 192.0f, 256.0f, 0.0f);
    EXPECT_EQ(p->countBossesInFrame(nullptr), 0);
    placeBoss(150.0f, 200.0f)->m_data.m_flags |= kEnemyHidden;
    EXPECT_EQ(p->countBossesInFrame(nullptr), 0);
    // Assigned instead of or-ed in, so the hidden flag is gone and this flag alone has to keep the
    // boss from counting.
    m_boss->m_data.m_flags = kEnemyNoPhotoBoss;
    EXPECT_EQ(p->countBossesInFrame(nullptr), 0);
    m_boss->m_data.m_flags = 0;
    BossesInFrameInf out;
    // The same boss without flags does count, which shows that the two refusals before came from
    // the flags and not from its place. It stands on the frame centre, hence a nearest distance of
    // 0.
    EXPECT_EQ(p->countBossesInFrame(&out), 1);
    EXPECT_NEAR(out.m_nearest, 0.0f, kTol);
}

// The frame points up (angle -pi/2) at the scene start, so its 100 px width runs along y.
TEST_F(CameraTest, TheShutterPhotographsTheBulletsInTheTurnedFrameOnly) {
    // With the width along y the frame covers x from -30 to 30 and y from 150 to 250. The row at
    // (40, 200) tells the turned frame from an upright one, which would reach x = 50 and catch it.
    const struct {
        float x, y;
        bool caught;
    } cases[] = {{0.0f, 200.0f, true},   {25.0f, 180.0f, true}, {0.0f, 240.0f, true},
                 {40.0f, 200.0f, false}, {0.0f, 100.0f, false}, {120.0f, 200.0f, false}};
    // Speed 0 keeps the bullets on their exact start positions, so the loop below can recognise
    // them by comparing coordinates with ==.
    for (const auto& k : cases) spawn(one(k.x, k.y, 0.0f, 0.0f));
    c->m_gauge = 1.0f;
    frame(kBtnShot);
    ASSERT_EQ(c->m_state, kCameraAiming);
    // The angle of 0 does not last: the shutter's own update points the frame up again before the
    // bullets are collected.
    setFrame(0.0f, 200.0f, 100.0f, 60.0f, 0.0f);
    c->m_minSize[0] = c->m_maxSize[0] = 100.0f;
    c->m_minSize[1] = c->m_maxSize[1] = 60.0f;
    frame(0);
    EXPECT_EQ(c->m_state, kCameraTaken);
    int found = 0;
    for (int i = 0; i < kBulletCount; i++) {
        const BulletDataInf& b = m_mgr->m_bullets[i];
        if (b.m_state == kBulletFree) continue;
        for (const auto& k : cases)
            if (b.m_pos.x == k.x && b.m_pos.y == k.y) {
                found++;
                EXPECT_EQ(b.m_state == kBulletPhotographed, k.caught) << k.x << "," << k.y;
            }
    }
    // Every spawned bullet must have been matched, otherwise the checks inside the loop could pass
    // by not running.
    EXPECT_EQ(found, 6);
}

TEST_F(CameraTest, AFrameAngleNearAQuarterTurnSnapsToIt) {
    const struct {
        float in, out;
    } cases[] = {
        {1.55f, kPi / 2}, {1.50f, 1.50f}, {-1.56f, -kPi / 2},           {0.02f, 0.0f},
        {-0.029f, 0.0f},  {0.05f, 0.05f}, {3.12f, normalizeAngle(kPi)}, {-3.12f, normalizeAngle(kPi)}};
    for (const auto& k : cases) EXPECT_NEAR(snapFrameAngle(k.in), k.out, 1e-6f) << k.in;
}

// ------------------------------------------------------------------ scores

TEST_F(CameraTest, ABulletsValueFollowsItsAgeAndSpeed) {
    // A young bullet is worth half its value and one of age 20 all of it. Speed then multiplies: 1
    // up to speed 2, 1.5 at 2.5, 2 at 3 and 4 at 6. The row with value 7 shows that the half is
    // cut to a whole number first: 7 becomes 3, and 3 * 4 = 12.
    const struct {
        int value;
        float age, speed;
        int v;
    } cases[] = {
        {10, 4.0f, 1.0f, 5},   {10, 7.9f, 1.0f, 5},   {10, 8.0f, 1.0f, 5},   {10, 12.0f, 1.0f, 6},
        {10, 15.0f, 1.0f, 8},  {10, 20.0f, 1.0f, 10}, {10, 20.0f, 6.0f, 40}, {10, 20.0f, 3.0f, 20},
        {10, 20.0f, 2.5f, 15}, {7, 3.0f, 6.0f, 12},   {10, 20.0f, 2.0f, 10},
    };
    for (const auto& k : cases)
        EXPECT_EQ(bulletPhotoValue(k.value, k.age, k.speed), k.v)
            << k.value << " " << k.age << " " << k.speed;
}

TEST_F(CameraTest, HandMadePhotosScoreTheirBreakdown) {
    const uint32_t always = kPhotoAlways;
    // A boss alone and unobstructed in the frame gets all of these flags; the rows add those of
    // their own position, player or close-up bonus.
    const uint32_t bossClear = always | kPhotoBoss | kPhotoClearShot | kPhotoSubjectAlone | kPhotoAngle;
    // The close-up row in full: (600 + 100 + 100 + 700) * 2.0 * 1.5 = 4500. The proximity rows pay
    // 80 for each unit from 2 upward, so 24 gives 1920; 25 reaches 2000, and 90 gives no more than
    // that.
    const struct {
        const char* what;
        bool boss;
        float bx, by;  // boss
        float fx, fy;  // frame centre (192 x 256, angle 0)
        int proximity;
        int total;
        uint32_t flags;
        float distanceMul;
    } cases[] = {
        {"empty", false, 0, 0, 0, 100, 0, 0, always | kPhotoEmpty, 1.2f},
        {"only the player", false, 0, 0, 0, 350, 0, 120, always | kPhotoPlayerInside | kPhotoSubjectAlone,
         1.2f},
        // 600 clear + 100 alone + 100 position, times the distance.
        {"boss at the centre", true, 0, 200, 0, 200, 0, 1600, bossClear | kPhotoPosition100, 2.0f},
        {"boss 52 px off", true, 0, 148, 0, 200, 0, 1280, bossClear | kPhotoPosition100, 1.6f},
        // The player in the frame too: times 1.5 more.
        {"boss and player", true, 0, 300, 0, 300, 0, 2400,
         bossClear | kPhotoPosition100 | kPhotoPlayerWithBoss, 2.0f},
        // 50 px from the player, straight above: close-up (90 - 50) * 15 + 100 = 700.
        {"close-up", true, 0, 350, 0, 350, 0, 4500,
         bossClear | kPhotoPosition100 | kPhotoPlayerWithBoss | kPhotoCloseUp, 2.0f},
        {"proximity 1", false, 0, 0, 0, 100, 1, 0, always | kPhotoEmpty, 1.2f},
        {"proximity 2", false, 0, 0, 0, 100, 2, 160, always | kPhotoEmpty | kPhotoProximity, 1.2f},
        {"proximity 24", false, 0, 0, 0, 100, 24, 1920, always | kPhotoEmpty | kPhotoProximity, 1.2f},
        {"proximity 25", false, 0, 0, 0, 100, 25, 2000, always | kPhotoEmpty | kPhotoProximity, 1.2f},
        {"proximity 90", false, 0, 0, 0, 100, 90, 2000, always | kPhotoEmpty | kPhotoProximity, 1.2f},
    };
    for (const auto& k : cases) {
        // Takes away the boss of the row before, so that the later rows without one really score
        // an empty field.
        removeBoss();
        if (k.boss) placeBoss(k.bx, k.by);
        setFrame(k.fx, k.fy, 192.0f, 256.0f, 0.0f);
        const PhotoScoreInf b = evaluate(k.proximity);
        EXPECT_EQ(b.m_total, k.total) << k.what;
        EXPECT_EQ(b.m_flags, k.flags) << k.what << std::hex << " " << b.m_flags;
        EXPECT_NEAR(b.m_distanceMul, k.distanceMul, kTol) << k.what;
        EXPECT_EQ(b.m_proximity, k.proximity) << k.what;
        // The flag has to follow each evaluation in both directions: the proximity rows come after
        // boss rows and must find it cleared.
        EXPECT_EQ((c->m_flags & kCameraBossCaught) != 0, k.boss) << k.what;
    }
}

TEST_F(CameraTest, ThePlayerBesideOrAboveTheBossEarnsMoreAndATurnedFrameMultiplies) {
    // The player stays at (0, 400); the boss moves around it, the frame on the boss.
    const struct {
        // The angle multiplier is 0.98 + 0.32 * (turn from the ideal) / (pi / 2). A full quarter
        // gives 1.30, no turn gives 0.98 but counts as 1.0, and 0.4 gives 1.0615, which is kept as
        // 1.06.
        float bx, by, angle;
        int position;
        uint32_t flag;
        float angleMul;
    } cases[] = {
        {-150.0f, 400.0f, 0.0f, 200, kPhotoPosition200,
         1.3f},  // beside: the frame turned a quarter from the ideal
        {0.0f, 300.0f, 0.0f, 100, kPhotoPosition100, 1.0f},   // below the boss, frame upright
        {0.0f, 300.0f, 0.4f, 100, kPhotoPosition100, 1.06f},  // 0.98 + 0.4 * 0.32 / (pi / 2)
    };
    for (const auto& k : cases) {
        placeBoss(k.bx, k.by);
        setFrame(k.bx, k.by, 100.0f, 100.0f, k.angle);
        const PhotoScoreInf b = evaluate();
        EXPECT_EQ(b.m_positionBonus, k.position) << k.bx << "," << k.by;
        EXPECT_TRUE(b.m_flags & k.flag) << k.bx << "," << k.by;
        EXPECT_NEAR(b.m_angleMul, k.angleMul, kTol) << k.bx << "," << k.by;
        // 800 is 600 for the clear shot, 100 for the boss alone and 100 for the position; the last
        // is swapped for the row's own position bonus. The 2 is the distance multiplier of a
        // centred boss. The cast drops the fraction, as the score does.
        EXPECT_EQ(b.m_total,
                  static_cast<int>(b.m_angleMul * static_cast<float>((800 + k.position - 100) * 2)))
            << k.bx << "," << k.by;
    }
    // The player above the boss.
    placeBoss(0.0f, 430.0f);
    // The player now stands 130 px above the boss and well outside the small frame, which covers y
    // from 415 to 445.
    p->m_pos = {0.0f, 300.0f, 0.0f};
    setFrame(0.0f, 430.0f, 30.0f, 30.0f, 0.0f);
    EXPECT_EQ(evaluate().m_positionBonus, 300);
}

TEST_F(CameraTest, CaughtBulletsCountTheirColourGroups) {
    const struct {
        // The bonus is 300 for each group rewarded: one, three or seven. A single group needs 100
        // bullets, so 99 earn nothing, whereas three groups are enough with 20 each.
        std::vector<std::pair<int, int>> colours;  // (colour, bullets)
        int bonus;
        uint32_t flags;
    } cases[] = {
        {{{1, 100}}, 300, kPhotoColourGroup1},
        {{{14, 99}}, 0, 0},
        {{{3, 20}, {5, 20}, {9, 20}}, 900, kPhotoThreeGroups},
        {{{2, 1}, {4, 1}, {6, 1}, {8, 1}, {11, 1}, {13, 1}, {14, 1}}, 2100, kPhotoAllGroups},
        {{{0, 30}, {15, 30}, {3, 30}}, 0, 0},  // colours outside every group
    };
    for (const auto& k : cases) {
        m_mgr->reset();
        for (const auto& [colour, n] : k.colours)
            for (int i = 0; i < n; i++) {
                BulletShooterInf sh = one(0.0f, 100.0f, 0.0f, 0.0f);
                sh.m_color = static_cast<int16_t>(colour);
                spawn(sh);
            }
        setFrame(0.0f, 100.0f, 64.0f, 64.0f, 0.0f);
        const float size[3] = {64.0f, 64.0f, 0.0f};
        // Collecting marks the bullets as photographed and chains them through m_photoNext. The
        // list can therefore be handed to evaluate() and walked again afterwards.
        BulletDataInf* list = m_mgr->collectInRect(c->m_frameCentre, size, 0.0f);
        const PhotoScoreInf b = evaluate(0, list);
        int caught = 0;
        for (const auto& kc : k.colours) caught += kc.second;
        EXPECT_EQ(b.m_objectCount, caught);
        // The bullets also bring points of their own in m_base, so the colour bonus is what
        // remains of the total without it.
        EXPECT_EQ(b.m_total - b.m_base, k.bonus) << std::hex << b.m_flags;
        EXPECT_EQ(b.m_flags & ~kPhotoAlways, k.flags) << std::hex << b.m_flags;
        for (BulletDataInf* d = list; d; d = d->m_photoNext) EXPECT_EQ(d->m_state, kBulletPhotographed);
    }
}

TEST_F(CameraTest, ABulletOverTheBossSpoilsTheClearShot) {
    placeBoss(0.0f, 100.0f);
    setFrame(0.0f, 100.0f, 64.0f, 64.0f, 0.0f);
    spawn(one(0.0f, 100.0f, 0.0f, 0.0f));
    const float size[3] = {64.0f, 64.0f, 0.0f};
    PhotoScoreInf b = evaluate(0, m_mgr->collectInRect(c->m_frameCentre, size, 0.0f));
    EXPECT_FALSE(b.m_flags & kPhotoClearShot);
    EXPECT_EQ(b.m_clearShotBonus, 0);
    // Clears the bullet on the boss before the second try. The new one at (25, 125) is still
    // inside the frame, which reaches 32 px from its centre, but clear of the boss, which reaches
    // 8.
    m_mgr->reset();
    spawn(one(25.0f, 125.0f, 0.0f, 0.0f));
    b = evaluate(0, m_mgr->collectInRect(c->m_frameCentre, size, 0.0f));
    EXPECT_TRUE(b.m_flags & kPhotoClearShot);
    // An obstruction from the enemy manager spoils it too.
    m_mgr->reset();
    // No bullets are passed this time, so the obstruction value alone has to cost the clear shot.
    c->m_obstruction = 1;
    EXPECT_FALSE(evaluate().m_flags & kPhotoClearShot);
}

TEST_F(CameraTest, TheShutterCountsTheLaserPiecesInTheFrameAndScoresTheirPoints) {
    LaserInf* lasers = stillLaser();
    ASSERT_NE(lasers, nullptr) << log();
    // Their centres are at -76, -60 and -44. Whichever side of the frame runs along x, it reaches
    // 24 or 30 px from -60, so the neighbours at -92 and -28 stay out. Three pieces of 15 make the
    // 45 points below.
    aimAt(-60.0f, 200.0f, 48.0f, 60.0f);  // pieces 1 to 3
    ASSERT_EQ(c->m_state, kCameraAiming);
    frame(0);
    EXPECT_EQ(c->m_state, kCameraTaken);
    EXPECT_EQ(lasers->m_photoPoints, 45);
    EXPECT_NEAR(lasers->first()->m_length, 160.0f, kTol) << "the camera only counts";

    // The points and parts enter the score.
    const float size[3] = {48.0f, 60.0f, 0.0f};
    const int parts = lasers->countInRect(c->m_frameCentre, size, 0.0f, &c->m_obstruction);
    PhotoScoreInf s;
    // No bullets, no enemies and three laser parts: base and object count can only come from the
    // laser.
    p->evaluatePhoto(&s, nullptr, 0, parts, 0);
    EXPECT_EQ(s.m_base, 45);
    EXPECT_EQ(s.m_objectCount, 3);
    LaserInf::release();
}

TEST_F(CameraTest, TheRequiredBossPhotosClearTheScene) {
    m_scene.m_requiredPhotos[0] = 2;
    g_currentScene = &m_scene;
    // The reset reads the required count of 2 from the scene, so it has to follow the assignment
    // above.
    p->reset();
    placeBoss(0.0f, 200.0f);
    for (int shot = 1; shot <= 2; shot++) {
        c->m_gauge = 1.0f;
        // Forces the camera out of the state the previous photo left it in, instead of playing the
        // recovery. The idle frame after it releases shot, so the next press is fresh.
        c->m_state = kCameraFollow;
        frame(0);
        c->m_gauge = 1.0f;
        frame(kBtnShot);
        ASSERT_EQ(c->m_state, kCameraAiming) << shot;
        setFrame(0.0f, 200.0f, 192.0f, 256.0f, 0.0f);
        // Equal limits keep the frame at 192 x 256 through the shutter, with the boss at its
        // centre.
        c->m_minSize[0] = c->m_maxSize[0];
        c->m_minSize[1] = c->m_maxSize[1];
        frame(0);
        EXPECT_EQ(c->m_bossPhotos, shot);
        EXPECT_EQ(c->m_totalPhotos, shot);
    }
    // The first photo left the count at 1 of 2 and the camera could go on. The second meets the
    // requirement, so the camera ends in its final state and the player's own state changes with
    // it.
    EXPECT_EQ(c->m_state, kCameraDone);
    EXPECT_FLOAT_EQ(c->m_gauge, 0.0f);
    EXPECT_EQ(p->m_state, kPlayerCleared);
    EXPECT_EQ(p->m_stateTimer.m_cur, 1);  // from 0, then this frame's tick
}

TEST_F(CameraTest, TheFrameFollowsThePlayerTowardTheBoss) {
    // Without a boss the frame heads for 64 px above the player.
    for (int i = 0; i < 40; i++) frame(0);
    // The player stands at (0, 400), so the resting point is 400 - 64 = 336.
    EXPECT_NEAR(c->m_frameCentre.x, 0.0f, kTol);
    EXPECT_NEAR(c->m_frameCentre.y, 336.0f, 0.01f);
    // With one straight above, the distance settles into 44..48 and the frame points at it.
    placeBoss(0.0f, 100.0f);
    for (int i = 0; i < 100; i++) frame(0);
    EXPECT_GE(c->m_distance, 44.0f);
    EXPECT_LE(c->m_distance, 48.0f);
    EXPECT_NEAR(c->m_direction, -kPi / 2, 0.01f);
    EXPECT_NEAR(c->m_frameCentre.y, 400.0f - c->m_distance, 1.5f);
    // Focused, the distance stays within 56..88 as the frame closes on the boss.
    for (int i = 0; i < 100; i++) frame(kBtnSlow);
    EXPECT_GE(c->m_distance, 56.0f);
    EXPECT_LE(c->m_distance, 88.0f);
    // The frame centre never leaves its limits.
    placeBoss(-190.0f, 5.0f);
    for (int i = 0; i < 200; i++) frame(kBtnLeft | kBtnUp);
    // Boss and movement both pull toward the top left corner. The limits lie 16 px inside the
    // field, whose left edge is at x = -192 and whose top is at y = 0.
    EXPECT_GE(c->m_frameCentre.x, -176.0f);
    EXPECT_GE(c->m_frameCentre.y, 16.0f);
}

TEST_F(CameraTest, TheRotationButtonCyclesTheQuarterTurns) {
    // Each press adds a quarter turn to a rotation that starts at 0. The second one reaches the
    // half turn, which is written as -pi, and the fourth is back at 0.
    const float expected[] = {kPi / 2, -kPi, -kPi / 2, 0.0f, kPi / 2};
    for (float e : expected) {
        frame(kBtnSecond);
        EXPECT_NEAR(c->m_rotation, e, kTol);
        // Releasing the button makes the next press a new one; holding it would not step the
        // rotation again.
        frame(0);
    }
}

// ------------------------------------------------------------------ the camera's sprites

struct CameraSprtTest : CameraTest {
    // The base SetUp has already created the player, at a time when this art was not loaded. The
    // reset at the end starts the camera again so that it makes its sprites from it.
    void SetUp() override {
        CameraTest::SetUp();
        put("photo.anm", makePhotoAnm());
        SprtGroupInf* g = m_ctrl->preloadAnimFile("photo.anm", kPhotoAnmSlot);
        ASSERT_NE(g, nullptr) << log();
        ASSERT_TRUE(mvtest::finishAnimNow(m_ctrl, g)) << log();
        p->reset();
    }
    // A sprite that is already marked for deletion counts as gone, the same as an id that finds no
    // sprite.
    int scriptOf(SprtID& id) {
        SprtInf* s = id.getSprt();
        return s && !(s->m_flags & kSprtDelete) ? s->m_scriptNo : -1;
    }
    // The image numbers the four digits show, -1 for one not drawn.
    std::vector<int> digits() {
        std::vector<int> out;
        SprtGroupInf* g = m_ctrl->m_slots[kPhotoAnmSlot].load();
        for (int i = 0; i < kCameraDigits; i++) {
            const SprtInf& d = p->m_gaugeDigits[i];
            // The shown flag is checked as well as the image, because a digit that is not drawn
            // may still hold one. The image number is its offset in the group's sprite array.
            out.push_back(p->m_digitShown[i] && d.m_image ? static_cast<int>(d.m_image - g->m_sprites) : -1);
        }
        return out;
    }
};

TEST_F(CameraSprtTest, TheSampleArtHoldsEveryScriptAndImageTheCameraAddresses) {
    const SprtGroupInf* g = m_ctrl->m_slots[kPhotoAnmSlot].load();
    EXPECT_EQ(g->m_scriptCount, kPhotoAnmScriptCount);
    EXPECT_EQ(g->m_spriteCount, kPhotoAnmImageCount);
    // Digits fit their 9 px pitch; the frames are as large as the largest frame of each character.
    for (int i = kPhotoAnmDigit; i <= kPhotoAnmPercent; i++) EXPECT_LE(g->m_sprites[i].m_width, 9.0f) << i;
    EXPECT_EQ(g->m_sprites[kPhotoAnmFrame0].m_width, 192.0f);
    EXPECT_EQ(g->m_sprites[kPhotoAnmFrame0].m_height, 256.0f);
    EXPECT_EQ(g->m_sprites[kPhotoAnmFrame1].m_width, 256.0f);
    EXPECT_EQ(g->m_sprites[kPhotoAnmFrame1].m_height, 144.0f);
    for (int i = 0; i < kPhotoAnmPhotos; i++) EXPECT_EQ(g->m_sprites[i].m_width, 512.0f) << i;
}

TEST_F(CameraSprtTest, TheFrameAndCrosshairFollowTheFrameCentreAndTheDigitsShowTheGauge) {
    PlayerCameraInf& cam = p->m_camera;
    EXPECT_EQ(scriptOf(cam.m_frameSprt), 22);
    EXPECT_EQ(scriptOf(cam.m_crosshairSprt), 24);
    const struct {
        float gauge;
        // Image 19 is the digit 0, so 19 + n shows n, and 29 is the percent sign. Places before
        // the first digit stay empty: 0.07 reads "7%", while an empty gauge still shows one 0.
        std::vector<int> images;
    } cases[] = {{0.5f, {-1, 19 + 5, 19 + 0, 29}},
                 {0.07f, {-1, -1, 19 + 7, 29}},
                 {1.0f, {20, 19, 19, 29}},
                 {0.0f, {-1, -1, 19, 29}}};
    for (const auto& k : cases) {
        frame(0);
        cam.m_gauge = k.gauge;
        // frame(0) has already updated the sprites with its own gauge, so they are updated once
        // more after the gauge is replaced.
        p->updateCameraSprts();
        EXPECT_EQ(digits(), k.images) << k.gauge;
    }
    // Field coordinates become screen coordinates by adding (320, 16). The digits hang from the
    // same point: the percent sign 9 px to its left, the row 12 px above it.
    const Vec3 at{cam.m_frameCentre.x + 320.0f, cam.m_frameCentre.y + 16.0f, 0.0f};
    EXPECT_EQ(cam.m_frameSprt.getSprt()->m_entityPos.x, at.x);
    EXPECT_EQ(cam.m_frameSprt.getSprt()->m_entityPos.y, at.y);
    EXPECT_EQ(cam.m_frameSprt.getSprt()->m_rot.z, cam.m_frameAngle);
    EXPECT_EQ(p->m_gaugeDigits[3].m_entityPos.x, at.x - 9.0f);
    EXPECT_EQ(p->m_gaugeDigits[0].m_entityPos.y, at.y - 12.0f);
    // The second character's frame.
    g_gameState.m_character = 1;
    p->reset();
    EXPECT_EQ(scriptOf(cam.m_frameSprt), 23);
}

TEST_F(CameraSprtTest, TheReadyMarkShowsAFullGaugeAndTheFrameTurnsRedOnABoss) {
    PlayerCameraInf& cam = p->m_camera;
    // Sixty frames take the gauge from 0.5 to about 0.574, so it is charging but not full and the
    // not-ready mark has to be the one shown.
    for (int i = 0; i < 60; i++) frame(0);
    frame(0);
    EXPECT_EQ(scriptOf(cam.m_notReadySprt), 33);
    EXPECT_EQ(scriptOf(cam.m_readySprt), -1);
    cam.m_gauge = 1.0f;
    frame(0);
    EXPECT_EQ(scriptOf(cam.m_readySprt), 32);
    EXPECT_EQ(scriptOf(cam.m_notReadySprt), -1);
    EXPECT_EQ(cam.m_frameSprt.getSprt()->m_color, 0xFFFFFFFFu);
    // Centred on the frame, the boss is wholly inside it, and the next update changes the colour
    // from white to red.
    placeBoss(cam.m_frameCentre.x, cam.m_frameCentre.y);
    frame(0);
    EXPECT_EQ(cam.m_frameSprt.getSprt()->m_color, 0xFFFF2020u);
}

TEST_F(CameraSprtTest, AimingPutsCornersOnTheTurnedFrameUntilTheShutter) {
    PlayerCameraInf& cam = p->m_camera;
    cam.m_gauge = 1.0f;
    frame(kBtnShot);
    ASSERT_EQ(cam.m_state, kCameraAiming);
    for (int i = 0; i < 5; i++) EXPECT_EQ(scriptOf(cam.m_aimSprts[i]), 25 + i) << i;
    EXPECT_EQ(scriptOf(cam.m_readySprt), -1);
    frame(kBtnShot);
    const float a = cam.m_frameAngle, hw = cam.m_frameSize.x / 2.0f, hh = cam.m_frameSize.y / 2.0f;
    // Offsets from the centre in the frame's own axes, in the order of the sprites: right top,
    // left top, right bottom, left bottom. Turning them by the frame angle and adding the screen
    // offset gives the expected places.
    const float corner[4][2] = {{hw, -hh}, {-hw, -hh}, {hw, hh}, {-hw, hh}};
    for (int i = 0; i < 4; i++) {
        const SprtInf* s = cam.m_aimSprts[i].getSprt();
        ASSERT_NE(s, nullptr);
        const float x = corner[i][0], y = corner[i][1];
        EXPECT_NEAR(s->m_entityPos.x, cam.m_frameCentre.x + 320.0f + x * std::cos(a) - y * std::sin(a), 0.01f)
            << i;
        EXPECT_NEAR(s->m_entityPos.y, cam.m_frameCentre.y + 16.0f + x * std::sin(a) + y * std::cos(a), 0.01f)
            << i;
        EXPECT_EQ(s->m_rot.z, a);
    }
    // The fifth aim sprite shows the gauge as its size, twice the gauge value. On this second aim
    // frame nothing has drained yet, so it is 2.
    EXPECT_FLOAT_EQ(cam.m_aimSprts[4].getSprt()->m_scale.x, 2.0f * cam.m_gauge);
    frame(0);
    for (int i = 0; i < 5; i++) EXPECT_EQ(scriptOf(cam.m_aimSprts[i]), -1) << i;
}

TEST_F(CameraSprtTest, TheFrameDrawsAtItsAngleAndTheDrawTaskDrawsTheGaugeDigits) {
    PlayerCameraInf& cam = p->m_camera;
    frame(0);
    m_ctrl->calcWorldList();  // the frame's script runs
    SprtInf* s = cam.m_frameSprt.getSprt();
    ASSERT_NE(s, nullptr);
    // A quarter turn swaps the two sides. At an eighth turn both spans are (192 + 256) * 0.7071 =
    // 316.8.
    const struct {
        float angle, spanX, spanY;  // the drawn quad's extent for the 192 x 256 outline
    } cases[] = {{0.0f, 192, 256}, {-kPi / 2, 256, 192}, {kPi / 2, 256, 192}, {kPi / 4, 316.8f, 316.8f}};
    for (const auto& k : cases) {
        cam.m_frameAngle = k.angle;
        p->updateCameraSprts();
        Vec3 q[4];
        ASSERT_EQ(m_ctrl->calcCornersByType(s, q), 0);
        float x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
        for (const Vec3& v : q) {
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
            y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        }
        EXPECT_NEAR(x1 - x0, k.spanX, 1.0f) << k.angle;
        EXPECT_NEAR(y1 - y0, k.spanY, 1.0f) << k.angle;
    }
    // The priority-33 task draws the digits shown ("100%" all four, "50%" three) where they stand.
    for (const auto& [gauge, drawn] : {std::pair{1.0f, 4}, std::pair{0.5f, 3}}) {
        cam.m_gauge = gauge;
        p->updateCameraSprts();
        // Drawing fills in the corners with screen positions, which are positive here. A digit
        // whose corner is still -1 was therefore not drawn.
        for (SprtInf& d : p->m_gaugeDigits) d.m_corners[0] = {-1.0f, -1.0f, 0.0f};
        PlayerInf::onDrawCamera(p);
        int n = 0;
        for (const SprtInf& d : p->m_gaugeDigits) {
            if (d.m_corners[0].x < 0.0f) continue;
            n++;
            EXPECT_NEAR(d.m_corners[0].x, d.m_entityPos.x - d.m_image->m_width / 2.0f, 1.0f) << gauge;
        }
        EXPECT_EQ(n, drawn) << gauge;
    }
}

TEST_F(CameraSprtTest, ThePhotoManagersMultiplierScalesTheBaseScore) {
    ASSERT_NE(PhotoInf::create(0), nullptr) << log();
    // The frame ends at y = 100 + 128 = 228, well above the player at 400, so no other bonus mixes
    // with the base score.
    setFrame(0.0f, 100.0f, 192.0f, 256.0f, 0.0f);  // the player outside, no boss
    // Two enemies: a base of 2 x 170, scaled by the multiplier the enemy script set.
    const struct {
        // With nothing but the two enemies in the photo the total equals the base: 340 * 1.5 = 510
        // and 340 * 0.25 = 85.
        float k;
        int base;
    } cases[] = {{1.0f, 340}, {1.5f, 510}, {0.25f, 85}};
    for (const auto& k : cases) {
        g_photo->m_scoreMultiplier = k.k;
        PhotoScoreInf b;
        p->evaluatePhoto(&b, nullptr, 2, 0, 0);
        EXPECT_EQ(b.m_base, k.base) << k.k;
        EXPECT_EQ(b.m_total, k.base) << k.k;
    }
    // The photo manager is not part of the fixture, so a test that creates one deletes it.
    delete g_photo;
}

// A photo taken through a still straight laser: the shutter scores the pieces in the frame, the
// photo's image pass cuts exactly those pieces out (items where they were), and the laser goes on
// outside the frame in two parts.
TEST_F(CameraSprtTest, APhotoThroughALaserScoresItsPiecesAndCutsThemOut) {
    ASSERT_NE(PhotoInf::create(0), nullptr) << log();
    LaserInf* lasers = stillLaser();
    ASSERT_NE(lasers, nullptr) << log();
    const float whole[3] = {384.0f, 40.0f, 0.0f};  // the field's width around the laser
    ASSERT_EQ(lasers->countInRect({0.0f, 200.0f, 0.0f}, whole, 0.0f, nullptr), 10);
    // Their centres are at -60, -44 and -28. The frame reaches 24 or 30 px from -44, which leaves
    // out the neighbours at -76 and -12.
    aimAt(-44.0f, 200.0f, 48.0f, 60.0f);  // pieces 2 to 4
    ASSERT_EQ(c->m_state, kCameraAiming);
    const int itemsBefore = g_item->m_liveCount;
    frame(0);
    ASSERT_EQ(c->m_state, kCameraTaken);
    ASSERT_NE(g_photo->m_flags & kPhotoBusy, 0u);
    // The record holds the laser's score: 3 pieces of 15, nothing else in the frame.
    PhotoScoreInf kept;
    std::memcpy(&kept, g_photo->m_records[kPhotoOtherIndex].m_header.m_breakdown, sizeof kept);
    EXPECT_EQ(kept.m_objectCount, 3);
    EXPECT_EQ(kept.m_base, 45);
    EXPECT_EQ(g_photo->m_records[kPhotoOtherIndex].m_score, 45);
    EXPECT_EQ(lasers->countInRect({0.0f, 200.0f, 0.0f}, whole, 0.0f, nullptr), 10)
        << "not cut before the image";

    g_photo->calc();  // the capture request
    g_photo->calc();  // the image: the lasers in the frame are cut
    // The cut takes effect on the laser list in this pass, so the pieces are counted only after
    // it.
    lasers->calc();
    const float frameSize[3] = {48.0f, 60.0f, 0.0f};
    EXPECT_EQ(lasers->countInRect({-44.0f, 200.0f, 0.0f}, frameSize, 0.0f, nullptr), 0);
    EXPECT_EQ(lasers->countInRect({0.0f, 200.0f, 0.0f}, whole, 0.0f, nullptr), 7) << "the rest stays";
    int parts = 0;
    float length = 0.0f;
    for (LaserDataInf* l = lasers->first(); l; l = l->m_next)
        if (l->m_state != kLaserDeleted) parts++, length += l->m_length;
    EXPECT_EQ(parts, 2) << "the two pieces before the frame and the run after it";
    // Seven pieces of 16 px remain: 32 px before the frame and 80 px after it.
    EXPECT_NEAR(length, 112.0f, 0.01f);
    EXPECT_EQ(g_item->m_liveCount - itemsBefore, 3) << "an item for each piece cut";
    // Two passes were made above, so the count starts at 2 and runs the photo to its last step,
    // where the busy flag must be gone.
    for (int pass = 2; pass < kPhotoStepEnd; pass++) g_photo->calc();
    EXPECT_EQ(g_photo->m_flags & kPhotoBusy, 0u);
    LaserInf::release();
    delete g_photo;
}

}  // namespace
