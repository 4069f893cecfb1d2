// The bullet manager on the null device: emitter patterns, motion, the pool, cancels, the photo
// frame's queries and the photo hold.
#include <gtest/gtest.h>

#include <cmath>

#include "game/game.h"
#include "game/mother.h"
#include "game/scene.h"
#include "game/support/bulletfix.h"
#include "game/support/gamerun.h"

namespace {

// Brings an expected angle into -pi to pi by whole turns, so that it can be compared with the
// angle a bullet stores. Exactly pi stays as it is. For example, the aimed ring with a half step
// expects 1 + pi/4 + pi/2, about 3.356, which becomes about -2.927.
double wrapPi(double a) {
    while (a > M_PI) a -= 2 * M_PI;
    while (a < -M_PI) a += 2 * M_PI;
    return a;
}

// ------------------------------------------------------------------ type table

TEST(BulletTypeTable, ImagesAndCancelScriptsFollowTheirPatterns) {
    // One row of the table for a type and a colour, with the four numbers expected in m_images. A
    // colour past the type's own range has a row of zeros, as types 17 and 18 show at colours 3
    // and 8.
    struct Case {
        int type, colour;
        int images[4];
    } cases[] = {
        {0, 3, {3, 276, 291, 283}},                               // A
        {2, 15, {31, 275, 303, 339}},                             // B
        {4, 9, {73, 280, 297, 327}},                              // C with S2
        {17, 1, {273, 282, 288, 309}},                            // D
        {17, 3, {0, 0, 0, 0}},                                    // D has three colours
        {18, 7, {327, 282, 0, 355}},                              // E
        {18, 8, {0, 0, 0, 0}},         {24, 0, {-1, 0, 0, 347}},  // F: no remapping
        {27, 2, {370, 0, 0, 361}},                                // G
        {31, 2, {306, -1, 290, 313}},                             // H
    };
    // The fourth number goes with the cancel script. Type 4 has 327 here at colour 9, and a bullet
    // of colour 2 gets script 313 in the spawn test below: 14 less, two for each of the seven
    // colours between them.
    for (const Case& c : cases) {
        const BulletTypeInf* t = bulletType(c.type);
        ASSERT_NE(t, nullptr);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(t->m_images[c.colour][i], c.images[i]) << c.type << "/" << c.colour;
    }
    // 31 is the last valid type. Numbers on either side of the range give null instead of a
    // neighbouring entry, so a caller has to check the result.
    EXPECT_EQ(bulletType(32), nullptr);
    EXPECT_EQ(bulletType(-1), nullptr);
    EXPECT_EQ(bulletType(28)->m_photoValue, 400);
    EXPECT_FLOAT_EQ(bulletType(11)->m_hitSize, 2.8f);
}

// ------------------------------------------------------------------ manager

TEST_F(BulletTest, CreateWithoutTheFileLogsAndFails) {
    // The fixture has already built a manager and loaded the file. The manager, the loaded slot
    // and the stored file are all taken away, so that create has nothing left to find.
    BulletInf::release();
    m_ctrl->releaseAnim(kBulletAnmSlot);
    MemFiles::files().erase("bullet.anm");
    // Clearing the log first makes sure that the message found below comes from this call of
    // create.
    g_log.clear();
    EXPECT_EQ(BulletInf::create(), nullptr);
    EXPECT_EQ(g_bullet, nullptr);
    EXPECT_NE(log().find("Couldn't find enemy bullet data. Load failed.\r\n"), std::string::npos) << log();
}

TEST_F(BulletTest, TasksWaitForEnableAndTheSentinelStays) {
    ASSERT_NE(m_mgr->m_calcTask, nullptr);
    EXPECT_EQ(m_mgr->m_calcTask->m_priority, kBulletCalcPriority);
    EXPECT_EQ(m_mgr->m_drawTask->m_priority, kBulletDrawPriority);
    EXPECT_FALSE(m_mgr->m_calcTask->isActive());
    EXPECT_FALSE(m_mgr->m_drawTask->isActive());
    m_mgr->enable();
    EXPECT_TRUE(m_mgr->m_calcTask->isActive());
    // The sentinel is a record with a state of its own. It must come through enable and reset
    // unchanged, because a search for a free slot uses it to find the end of the pool.
    EXPECT_EQ(m_mgr->sentinel()->m_state, kBulletSentinel);
    spawn(one());
    m_mgr->reset();
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(m_mgr->sentinel()->m_state, kBulletSentinel);
    EXPECT_EQ(m_mgr->m_cursor, m_mgr->m_bullets);
}

TEST_F(BulletTest, InstallPlugsTheManagerIntoTheOrchestrator) {
    // The hook table is global, so its entry is copied here and put back at the end of the test
    // for those that follow.
    GameManagerHooksInf saved = g_gameManagers.m_mgr[kGameMgrBullet];
    installBulletManager();
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrBullet];
    ASSERT_TRUE(h.create && h.destroy && h.enable && h.sceneStart && h.keepForRetry);
    // The manager made by the fixture is destroyed through the hook, which also clears g_bullet.
    // From here until the new manager is assigned, m_mgr points to a deleted object.
    h.destroy();
    EXPECT_EQ(g_bullet, nullptr);
    ASSERT_EQ(h.create(0, nullptr), 0);
    m_mgr = g_bullet;
    h.enable();
    EXPECT_TRUE(m_mgr->m_calcTask->isActive());
    spawn(one());
    h.sceneStart();
    EXPECT_EQ(live(), 0);
    // Keeping the manager for a retry only puts its two tasks to sleep. The object itself lives
    // on, which is why m_mgr can still be read afterwards.
    h.keepForRetry();
    EXPECT_FALSE(m_mgr->m_calcTask->isActive());
    EXPECT_FALSE(m_mgr->m_drawTask->isActive());
    g_gameManagers.m_mgr[kGameMgrBullet] = saved;
}

// ------------------------------------------------------------------ emitter patterns

struct PatternCase {
    // Appears in the failure messages to tell which row of the table went wrong.
    const char* name;
    uint16_t mode;
    // ways and rows give the size of the pattern; way and row pick the single bullet of it that is
    // checked, both counted from 0.
    int ways, rows, way, row;
    float a1, a2, s1, s2;
    double angle, speed;  // expected (before wrapping)
};

TEST_F(BulletTest, EmitterPatternsGiveTheirAnglesAndSpeeds) {
    // The angle is passed to spawnOne directly, so no player object is needed. Of the modes listed
    // here, 0, 2 and 4 add it to their result.
    const double pa = 1.0;  // the player's angle
    // In a fan, angle 2 is the step between bullets, and they alternate around angle 1: with three
    // ways and a step of 0.2 the offsets are 0, -0.2 and +0.2; with four ways they begin at +0.1,
    // -0.1. In a ring, angle 2 turns each further row, so row 2 with 0.1 is turned by 0.2. Speed
    // runs evenly from speed 1 in the first row to speed 2 in the last: 4 and 2 over three rows
    // give 4, 3, 2.
    const PatternCase cases[] = {
        {"aimed fan, odd, centre", 0, 3, 1, 0, 0, 0.1f, 0.2f, 3, 3, pa + 0.1, 3},
        {"aimed fan, odd, k=1 left", 0, 3, 1, 1, 0, 0.1f, 0.2f, 3, 3, pa + 0.1 - 0.2, 3},
        {"aimed fan, odd, k=2 right", 0, 3, 1, 2, 0, 0.1f, 0.2f, 3, 3, pa + 0.1 + 0.2, 3},
        {"fan, even, k=0 half a step", 1, 4, 1, 0, 0, 0.5f, 0.2f, 3, 3, 0.5 + 0.1, 3},
        {"fan, even, k=1", 1, 4, 1, 1, 0, 0.5f, 0.2f, 3, 3, 0.5 - 0.1, 3},
        {"fan, even, k=3", 1, 4, 1, 3, 0, 0.5f, 0.2f, 3, 3, 0.5 - 0.3, 3},
        {"aimed ring", 2, 8, 1, 3, 0, 0.25f, 0.0f, 3, 3, pa + 2 * M_PI * 3 / 8 + 0.25, 3},
        {"ring, row turns", 3, 4, 3, 1, 2, 0.0f, 0.1f, 4, 2, 2 * M_PI / 4 + 0.2, 2},
        {"ring, middle row mean speed", 3, 4, 3, 0, 1, 0.0f, 0.0f, 4, 2, 0, 3},
        {"aimed ring, half step", 4, 4, 1, 1, 0, 0.0f, 0.0f, 2, 2, pa + M_PI / 4 + M_PI / 2, 2},
        {"ring of one, half step turns by pi", 5, 1, 1, 0, 0, 0.0f, 0.0f, 2, 2, M_PI, 2},
        {"rows = 1 keeps speed 1", 3, 1, 1, 0, 0, 0.0f, 0.0f, 5, 1, 0, 5},
        {"unknown mode", 9, 3, 1, 2, 0, 0.7f, 0.2f, 2, 2, 0, 2},
    };
    for (const PatternCase& c : cases) {
        // An emptied pool hands out slot 0 first, which is where the bullet is read from below.
        m_mgr->reset();
        BulletShooterInf sh = one();
        sh.m_aimMode = c.mode;
        sh.m_ways = static_cast<int16_t>(c.ways);
        sh.m_rows = static_cast<int16_t>(c.rows);
        sh.m_angle1 = c.a1;
        sh.m_angle2 = c.a2;
        sh.m_speed1 = c.s1;
        sh.m_speed2 = c.s2;
        uint32_t draws = g_rand.m_count;
        // spawnOne makes one bullet of the pattern and returns 0 when it was placed, 1 when the
        // pool is full and -1 when the bullet was refused.
        ASSERT_EQ(m_mgr->spawnOne(&sh, c.way, c.row, static_cast<float>(pa)), 0) << c.name;
        const BulletDataInf& b = m_mgr->m_bullets[0];
        EXPECT_NEAR(b.m_angle, wrapPi(c.angle), 1e-5) << c.name;
        EXPECT_NEAR(b.m_speed, c.speed, 1e-5) << c.name;
        // The expected velocity uses the angle before wrapping, since a whole turn changes neither
        // cosine nor sine.
        EXPECT_NEAR(b.m_vel.x, c.speed * std::cos(c.angle), 1e-4) << c.name;
        EXPECT_NEAR(b.m_vel.y, c.speed * std::sin(c.angle), 1e-4) << c.name;
        EXPECT_EQ(g_rand.m_count, draws) << c.name << ": no random numbers outside modes 6-8";
    }
}

TEST_F(BulletTest, EvenFanHasNoBulletOnTheCentreLine) {
    BulletShooterInf sh = one();
    sh.m_ways = 6;
    sh.m_angle1 = 0.3f;
    sh.m_angle2 = 0.1f;
    m_mgr->shoot(&sh);
    ASSERT_EQ(live(), 6);
    // Six ways with a step of 0.1 lie 0.05, 0.15 and 0.25 to either side of 0.3. The nearest is
    // 0.05 away, so the limit of 0.04 leaves room for rounding, while a bullet on the centre line
    // would fail.
    for (int i = 0; i < 6; i++) EXPECT_GT(std::fabs(m_mgr->m_bullets[i].m_angle - 0.3f), 0.04f) << i;
}

TEST_F(BulletTest, RandomModesDrawFromTheGameGeneratorInOrder) {
    struct Case {
        uint16_t mode;
        // Counted in random floats, not in generator steps. Each float moves m_count on by two.
        int draws;
    } cases[] = {{6, 1}, {7, 1}, {8, 2}};
    for (const Case& c : cases) {
        m_mgr->reset();
        BulletShooterInf sh = one();
        sh.m_aimMode = c.mode;
        sh.m_ways = 4;
        sh.m_angle1 = 1.5f;
        sh.m_angle2 = -0.5f;
        sh.m_speed1 = 4.0f;
        sh.m_speed2 = 1.0f;
        // The copy starts from the same state as the game's generator. Drawing from it in the
        // expected order gives the very numbers that spawnOne used, so a changed order or an extra
        // draw shows up as a difference.
        RandInf copy = g_rand;
        const uint32_t before = g_rand.m_count;
        ASSERT_EQ(m_mgr->spawnOne(&sh, 1, 0, 0.0f), 0);
        const BulletDataInf& b = m_mgr->m_bullets[0];
        float angle, speed;
        if (c.mode == 6) {
            // Mode 6 draws only the angle, between angle 2 and angle 1, here from -0.5 to 1.5. The
            // speed stays at speed 1 for the first row.
            angle = -0.5f + copy.randFloat() * (1.5f - -0.5f);
            speed = 4.0f;
        } else if (c.mode == 7) {
            // Mode 7 keeps the ring's angle and draws only the speed. Way 1 of 4 is a quarter turn
            // past angle 1: 1.571 + 1.5, about 3.071.
            angle = kPi2 * 1.0f / 4.0f + 0.0f + 1.5f;
            speed = 1.0f + copy.randFloat() * (4.0f - 1.0f);
        } else {
            // Mode 8 draws the angle first and the speed second. Two statements fix that order,
            // which a single expression with both calls would leave open.
            float r1 = copy.randFloat();
            float r2 = copy.randFloat();
            angle = -0.5f + r1 * 2.0f;
            speed = 1.0f + r2 * 3.0f;
        }
        EXPECT_FLOAT_EQ(b.m_angle, normalizeAngle(angle)) << c.mode;
        EXPECT_FLOAT_EQ(b.m_speed, speed) << c.mode;
        EXPECT_EQ(g_rand.m_count, copy.m_count) << c.mode;
        // Equal counts alone would not show that both generators ended at the same point of the
        // sequence, so the state is compared as well.
        EXPECT_EQ(g_rand.m_state, copy.m_state) << c.mode;
        EXPECT_EQ(g_rand.m_count - before, 2u * c.draws) << c.mode << ": two steps a float";
    }
}

TEST_F(BulletTest, SpawnPlacesTheBulletAlongItsDirection) {
    BulletShooterInf sh = one(10.0f, 50.0f, kPi / 2.0f, 2.0f);
    // The distance is measured along the bullet's angle. At pi/2 that is straight down the screen,
    // so y goes from 50 to 66 and x stays at 10.
    sh.m_distance = 16.0f;
    // The shooter's depth is set to show that it does not carry over: the bullet gets a z of 0.1
    // whatever its shooter had.
    sh.m_pos.z = 7.0f;
    sh.m_type = 4;
    sh.m_color = 2;
    sh.m_exSound = 12;
    BulletDataInf* b = spawn(sh);
    EXPECT_NEAR(b->m_pos.x, 10.0f, 1e-5);
    EXPECT_NEAR(b->m_pos.y, 66.0f, 1e-5);
    EXPECT_FLOAT_EQ(b->m_pos.z, 0.1f);
    EXPECT_EQ(b->m_state, kBulletActive);
    EXPECT_EQ(b->m_flags & (kBulletSpawned | kBulletHitTestable | kBulletCircleTest),
              kBulletSpawned | kBulletHitTestable | kBulletCircleTest);
    EXPECT_EQ(b->m_typeEntry, bulletType(4));
    EXPECT_EQ(b->m_layer, 3);
    EXPECT_FLOAT_EQ(b->m_hitSize[0], 4.0f);
    EXPECT_EQ(b->m_cancelScript, 313);
    // The grace count keeps a bullet that starts outside the field alive for its first frames; the
    // off-field test below shows its effect.
    EXPECT_EQ(b->m_grace, 5);
    EXPECT_EQ(b->m_exSound, 12);
    EXPECT_EQ(b->m_sprt.m_scriptNo, 39);
    // Image 0 of type 4 colour 2 is 66: the sprite shows it through the resolver.
    EXPECT_EQ(b->m_sprt.m_imageNo, 66);
    // The next search starts just behind the slot that was taken, so shots in a row fill the pool
    // in order.
    EXPECT_EQ(m_mgr->m_cursor, b + 1);
}

TEST_F(BulletTest, ShootFillsWaysTimesRowsInSlotOrderAndPlaysItsSound) {
    BulletShooterInf sh = one(-50.0f);
    sh.m_aimMode = 3;
    sh.m_ways = 5;
    sh.m_rows = 3;
    sh.m_speed1 = 3.0f;
    sh.m_speed2 = 1.0f;
    sh.m_flags = kShooterPlaySound;
    sh.m_shotSound = 22;
    m_mgr->shoot(&sh);
    EXPECT_EQ(live(), 15);
    // Integer division turns the slot into its row, because all ways of a row are made before the
    // next row. Slots 0 to 4 have speed 3, slots 5 to 9 speed 2 and slots 10 to 14 speed 1.
    for (int i = 0; i < 15; i++) EXPECT_NEAR(m_mgr->m_bullets[i].m_speed, 3.0f - (i / 5), 1e-5) << i;
    // One request for 15 bullets: the sound belongs to the shot, not to the single bullet.
    EXPECT_EQ(soundRequests(), std::vector<int>{22});
}

TEST_F(BulletTest, WrongTypesAndColoursAreRefused) {
    // Each pair breaks one limit: a type above 31, a type below 0, a colour above 15 and a
    // negative colour.
    for (auto [t, c] : {std::pair{32, 0}, {-1, 0}, {0, 16}, {3, -2}}) {
        BulletShooterInf sh = one();
        sh.m_type = static_cast<int16_t>(t);
        sh.m_color = static_cast<int16_t>(c);
        EXPECT_EQ(m_mgr->spawnOne(&sh, 0, 0, 0.0f), -1) << t << "/" << c;
    }
    EXPECT_EQ(live(), 0);
}

// ------------------------------------------------------------------ pool

TEST_F(BulletTest, AFullPoolStopsTheShotWithoutDrawingButStillSounds) {
    BulletShooterInf sh = one();
    sh.m_aimMode = 6;
    // Two rows of 1500 ask for 3000 bullets, more than the pool holds, so the shot has to stop
    // partway.
    sh.m_ways = 1500;
    sh.m_rows = 2;
    m_mgr->shoot(&sh);
    EXPECT_EQ(live(), kBulletCount);
    // Mode 6 uses one float for each bullet, which is two steps. The count is taken from zero, so
    // this also relies on nothing having drawn before the shot.
    EXPECT_EQ(g_rand.m_count, 2u * kBulletCount) << "the refused bullets drew nothing";
    clearSounds();
    // Mode 8 would draw two floats for a bullet. An unchanged count therefore shows that the free
    // slot is looked for before any angle or speed is worked out. Drawing first would shift every
    // later random number in the game.
    sh.m_aimMode = 8;
    sh.m_flags = kShooterPlaySound;
    sh.m_shotSound = 5;
    uint32_t before = g_rand.m_count;
    m_mgr->shoot(&sh);
    EXPECT_EQ(g_rand.m_count, before);
    EXPECT_EQ(soundRequests(), std::vector<int>{5});
    EXPECT_EQ(m_mgr->spawnOne(&sh, 0, 0, 0.0f), 1);
    // A freed slot is found again from the cursor on, wrapping past the sentinel.
    m_mgr->m_bullets[3].free();
    // Slot 3 is the only free one, so the search must reach it from wherever the cursor stands.
    EXPECT_EQ(m_mgr->spawnOne(&sh, 0, 0, 0.0f), 0);
    EXPECT_EQ(m_mgr->m_bullets[3].m_state, kBulletActive);
    EXPECT_EQ(m_mgr->m_cursor, &m_mgr->m_bullets[4]);
}

TEST_F(BulletTest, TheExclusionRadiusRefusesBulletsNearThePlayerAfterTheirDraws) {
    ASSERT_NE(placePlayer({0.0f, 120.0f, 0.0f}), nullptr);
    // The radius is stored squared and compared with a squared distance. The bullet at (0, 100) is
    // 20 px from the player, and 400 is less than 900.
    m_mgr->m_exclusion = 30.0f * 30.0f;
    BulletShooterInf sh = one(0.0f, 100.0f);
    sh.m_aimMode = 6;
    uint32_t before = g_rand.m_count;
    EXPECT_EQ(m_mgr->spawnOne(&sh, 0, 0, 0.0f), -1);
    // One float was drawn before the refusal. A refused bullet thus still moves the generator on,
    // unlike one that finds the pool full.
    EXPECT_EQ(g_rand.m_count, before + 2);
    EXPECT_EQ(m_mgr->m_bullets[0].m_state, kBulletFree);
    sh.m_pos.y = 50.0f;  // 70 away
    EXPECT_EQ(m_mgr->spawnOne(&sh, 0, 0, 0.0f), 0);
    // Zero switches the check off: even a bullet right on top of the player is accepted.
    m_mgr->m_exclusion = 0.0f;
    sh.m_pos.y = 120.0f;
    EXPECT_EQ(m_mgr->spawnOne(&sh, 0, 0, 0.0f), 0);
}

// ------------------------------------------------------------------ motion

TEST_F(BulletTest, BulletsMoveByTheGameSpeed) {
    struct Case {
        float speed;
        int passes;
        // The timers count game time, not passes: 8 passes at speed 0.25 make 2. The speeds are
        // exact in binary, so the sums land on whole numbers.
        int stateTimer;
    } cases[] = {{1.0f, 8, 8}, {0.5f, 8, 4}, {0.25f, 8, 2}};
    for (const Case& c : cases) {
        m_mgr->reset();
        // Spawning happens at full speed, and the case's speed applies only to the passes that
        // follow. At 0.25 a velocity of 2 covers 4 px in 8 passes.
        g_gameSpeed = 1.0f;
        BulletDataInf* b = spawn(one(0.0f, 100.0f, 0.0f, 2.0f));
        g_gameSpeed = c.speed;
        frames(c.passes);
        EXPECT_NEAR(b->m_pos.x, 2.0f * c.speed * c.passes, 1e-4) << c.speed;
        EXPECT_NEAR(b->m_pos.y, 100.0f, 1e-5);
        EXPECT_EQ(b->m_stateTimer.m_cur, c.stateTimer) << c.speed;
        EXPECT_EQ(b->m_age.m_cur, c.stateTimer) << c.speed;
    }
}

TEST_F(BulletTest, OffFieldRemovalWaitsForTheGraceFramesAndTheMargins) {
    struct Case {
        const char* name;
        float x, y, angle;
        int survives;  // updated frames before the one that frees it
    } cases[] = {
        // Image 0 is 16 x 16, speed 1. Top: y + 8 <= -64, so y <= -72: the 22nd update.
        {"top", 0.0f, -50.0f, -kPi / 2.0f, 21},
        // Bottom: y - 8 >= 448 at the 16th update.
        {"bottom", 0.0f, 440.0f, kPi / 2.0f, 15},
        // Left: x + 8 <= -192 at the 10th update.
        {"left", -190.0f, 100.0f, kPi, 9},
        {"right", 190.0f, 100.0f, 0.0f, 9},
        {"outside from the start waits 5 frames", 0.0f, 500.0f, kPi / 2.0f, 5},
    };
    // The margins are measured from the edge of the image, not its centre. On the right, x - 8 has
    // to reach 192, so a bullet from 190 is freed at x = 200 in its tenth update and survives
    // nine.
    for (const Case& c : cases) {
        m_mgr->reset();
        BulletDataInf* b = spawn(one(c.x, c.y, c.angle, 1.0f));
        int n = 0;
        // The limit of 40 ends the loop for a bullet that is never removed, and the comparison
        // below then fails.
        while (b->m_state != kBulletFree && n < 40) {
            m_mgr->calc();
            n++;
        }
        // n also counts the update that freed the bullet, so one is taken off.
        EXPECT_EQ(n - 1, c.survives) << c.name;
    }
}

TEST_F(BulletTest, SpawnAnimationStartsBehindMovesAtHalfSpeedAndTurnsActiveOnI0) {
    BulletShooterInf sh = one(0.0f, 100.0f, 0.0f, 2.0f);
    sh.m_ex[0].m_type = kExSpawnAnim;
    sh.m_ex[0].m_c = 1;  // label 8
    BulletDataInf* b = spawn(sh);
    EXPECT_EQ(b->m_state, kBulletSpawning);
    EXPECT_NEAR(b->m_pos.x, -8.0f, 1e-5);
    // The spawn animation was the first entry of the shooter's list. Starting it has moved the
    // index on to the next entry.
    EXPECT_EQ(b->m_exIndex, 1);
    // A player 20 px below: a hit test of the bullet is a graze.
    ASSERT_NE(placePlayer({0.0f, 120.0f, 0.0f}), nullptr);
    // Each pass moves half of the velocity 2, so three passes go from -8 to -5.
    frames(3);
    EXPECT_NEAR(b->m_pos.x, -5.0f, 1e-5);
    EXPECT_EQ(b->m_state, kBulletSpawning);
    EXPECT_FALSE(b->m_flags & kBulletGrazed) << "no hit test while spawning";
    // The script sets I0 three frames after its label (at the end of the third update): the
    // fourth update moves half a step, turns active and moves a full step more.
    m_mgr->calc();
    EXPECT_EQ(b->m_state, kBulletActive);
    EXPECT_NEAR(b->m_pos.x, -5.0f + 1.0f + 2.0f, 1e-5);
    // The update that turns the bullet active also runs its hit test. The graze comes from the
    // fourth update, not one later.
    EXPECT_TRUE(b->m_flags & kBulletGrazed);
}

TEST_F(BulletTest, ASpawningBulletIsHitTestedFromStateTimerEight) {
    // With no speed the bullet stays under the player, so the result of each pass depends on the
    // state timer alone.
    BulletShooterInf sh = one(0.0f, 100.0f, 0.0f, 0.0f);
    sh.m_ex[0].m_type = kExSpawnAnim;
    BulletDataInf* b = spawn(sh);
    // The player right on the bullet: any hit test is a hit.
    PlayerInf* p = placePlayer(b->m_pos);
    ASSERT_NE(p, nullptr);
    b->m_sprt.m_i[0] = 0;
    for (int i = 0; i < 8; i++) {
        // The script sets I0 at the end of its third update. Clearing it before each pass keeps
        // the bullet in its spawning state long enough to reach timer 8.
        b->m_sprt.m_i[0] = 0;
        m_mgr->calc();
    }
    EXPECT_EQ(p->m_state, kPlayerNormal) << "no hit test before state timer 8";
    // The ninth update sees a state timer of 8; a hit in it keeps the bullet cancelled even when
    // the script says the appearance is over.
    b->m_sprt.m_i[0] = 1;
    m_mgr->calc();
    EXPECT_EQ(p->m_state, kPlayerShotDown);
    EXPECT_EQ(b->m_state, kBulletCancelled);
}

TEST_F(BulletTest, HitAndGrazeResults) {
    BulletDataInf* b = spawn(one());
    // 4 px below the bullet's next step, from a player whose hit circle is 2: a radius of 2.4
    // grazes, twice that hits.
    PlayerInf* p = placePlayer({2.0f, 104.0f, 0.0f});
    ASSERT_NE(p, nullptr);
    m_mgr->calc();
    EXPECT_TRUE(b->m_flags & kBulletGrazed);
    EXPECT_EQ(b->m_state, kBulletActive);
    EXPECT_EQ(p->m_state, kPlayerNormal);
    b->m_flags |= kBulletScaled;
    b->m_scale = 2.0f;
    // The bullet moves 2 px to the right in each update, so the player moves along to keep the
    // offset of 4 px. The larger scale is then the one thing that turns the graze into a hit.
    placePlayer({4.0f, 104.0f, 0.0f});
    m_mgr->calc();
    EXPECT_EQ(p->m_state, kPlayerShotDown);
    EXPECT_EQ(b->m_state, kBulletCancelled);
    // The player's fall halved the game speed within the hit's update, so the cancel script
    // (two frames) stood half a frame behind; at full speed again it ends within three.
    g_gameSpeed = 1.0f;
    frames(2);
    EXPECT_EQ(b->m_state, kBulletCancelled);
    frames(1);
    EXPECT_EQ(b->m_state, kBulletFree) << "interrupt 1 ended its script";
    // Without the hit-testable flag no test runs, even right on the player.
    BulletDataInf* c = spawn(one(0.0f, 100.0f, 0.0f, 0.0f));  // standing still
    // Spawning sets this flag itself, so it can only be cleared afterwards.
    c->m_flags &= ~kBulletHitTestable;
    // The player was shot down above. Placing it again has to put it back to normal as well, or
    // the check of its state below would fail without any hit.
    placePlayer(c->m_pos);
    m_mgr->calc();
    EXPECT_EQ(p->m_state, kPlayerNormal);
    EXPECT_FALSE(c->m_flags & kBulletGrazed);
}

TEST_F(BulletTest, ACancelledBulletShowsItsEffectAndIsFreedWhenItsScriptEnds) {
    BulletDataInf* b = spawn(one(0.0f, 100.0f, 0.0f, 2.0f));
    m_mgr->cancelAll();
    EXPECT_EQ(b->m_state, kBulletCancelled);
    // The cancel-effect sprite: layer 23, at the bullet on the screen, auxiliary generator,
    // drifting ten velocities over 30 frames.
    ASSERT_NE(m_ctrl->m_worldTail, nullptr);
    // The effect is a separate sprite, appended to the world list at the cancel. The bullet's own
    // sprite goes on with its script.
    SprtInf* fx = m_ctrl->m_worldTail->m_owner;
    EXPECT_EQ(fx->m_layer, kBulletCancelLayer);
    EXPECT_EQ(fx->m_scriptNo, 277);
    EXPECT_TRUE(fx->m_flags2 & kSprt2AuxRand);
    // Field positions are moved by (320, 16) to get screen positions: the bullet at (0, 100) gives
    // (320, 116).
    EXPECT_FLOAT_EQ(fx->m_entityPos.x, 320.0f);
    EXPECT_FLOAT_EQ(fx->m_entityPos.y, 116.0f);
    EXPECT_EQ(fx->m_posInterp.m_frames, 30);
    // Ten times the velocity of 2, as the end point of the drift relative to its start.
    EXPECT_FLOAT_EQ(fx->m_posInterp.m_p1.x, 20.0f);
    // Half speed while its interrupt-1 script runs out (op 1 two frames after the label), then
    // freed.
    m_mgr->calc();
    EXPECT_NEAR(b->m_pos.x, 1.0f, 1e-5);
    m_mgr->calc();
    EXPECT_EQ(b->m_state, kBulletCancelled);
    m_mgr->calc();
    EXPECT_EQ(b->m_state, kBulletFree);
}

TEST_F(BulletTest, TheCancelDriftIsVelocityTimesGameSpeedThenTimesTen) {
    // 1.3 x 0.3 then x 10 rounds to 3.9000001; 1.3 x (0.3 x 10) would give 3.8999999.
    g_gameSpeed = 0.3f;
    // The angle is 0, so the whole velocity lies in x and one component is enough to see the
    // rounding.
    spawn(one(0.0f, 100.0f, 0.0f, 1.3f));
    m_mgr->cancelAll();
    // The drift was worked out at the cancel, so restoring the speed does not change it.
    g_gameSpeed = 1.0f;
    ASSERT_NE(m_ctrl->m_worldTail, nullptr);
    const float expect = (1.3f * 0.3f) * 10.0f;
    ASSERT_NE(expect, 1.3f * (0.3f * 10.0f)) << "the case tells the orders apart";
    // The comparison is exact on purpose. The two orders differ only in the last bit, which
    // EXPECT_FLOAT_EQ would accept as equal.
    EXPECT_EQ(m_ctrl->m_worldTail->m_owner->m_posInterp.m_p1.x, expect);
}

TEST_F(BulletTest, CancelAllLeavesAreaCancelledAndPhotographedBullets) {
    BulletDataInf* a = spawn(one());
    BulletDataInf* p = spawn(one());
    BulletDataInf* c = spawn(one());
    const float size[3] = {400.0f, 400.0f, 0.0f};
    // This bullet is photographed before the area cancel, so the rectangle has to pass over it
    // although it lies inside.
    p->photograph();
    m_mgr->cancelInRect({0.0f, 100.0f, 0.0f}, size, 0.0f);
    EXPECT_EQ(a->m_state, kBulletAreaCancelled);
    EXPECT_EQ(c->m_state, kBulletAreaCancelled);
    EXPECT_EQ(p->m_state, kBulletPhotographed);
    m_mgr->cancelAll();
    EXPECT_EQ(a->m_state, kBulletAreaCancelled);
    EXPECT_EQ(p->m_state, kBulletPhotographed);
    // A bullet that has already left play refuses a second change and reports 0. Its first ending
    // decides what becomes of it.
    EXPECT_EQ(a->cancel(), 0);
    EXPECT_EQ(p->photograph(), 0);
}

TEST_F(BulletTest, AreaCancelsInCirclesAndRectangles) {
    struct Case {
        const char* name;
        // Chooses which of the three cancel calls runs. The plain circle ignores m_protect, while
        // the other two leave a protected bullet alone.
        int kind;  // 0 circle, 1 circle skipping protected, 2 rectangle
        float x, y;
        int protect;
        bool cancelled;
    } cases[] = {
        // Circle at (0, 100) radius 10: reach radius + hit size / 2 = 11.2.
        {"circle edge", 0, 11.1f, 100.0f, 0, true},
        {"circle outside", 0, 11.3f, 100.0f, 0, false},
        {"circle takes protected", 0, 0.0f, 100.0f, 5, true},
        {"non-exempt circle skips protected", 1, 0.0f, 100.0f, 5, false},
        {"non-exempt circle", 1, 5.0f, 100.0f, 0, true},
        // Rectangle 40 x 20 at (0, 100) turned by 90 degrees: 20 wide, 40 high.
        {"rect long side now vertical", 2, 0.0f, 118.0f, 0, true},
        {"rect short side now horizontal", 2, 13.0f, 100.0f, 0, false},
        {"rect skips protected", 2, 0.0f, 100.0f, 1, false},
    };
    const float size[3] = {40.0f, 20.0f, 0.0f};
    // The turned rectangle reaches 20 px up and down and 10 px to the sides. The bullet at y 118
    // is 18 px along the long side and is taken; the one at x 13 is too far out even with half of
    // its hit size added, 11.2.
    for (const Case& c : cases) {
        m_mgr->reset();
        BulletDataInf* b = spawn(one(c.x, c.y, 0.0f, 2.0f));
        // Set after the spawn, directly in the record, so the value does not depend on the
        // shooter.
        b->m_protect = c.protect;
        const Vec3 centre = {0.0f, 100.0f, 0.0f};
        if (c.kind == 0) m_mgr->cancelInCircle(centre, 10.0f);
        if (c.kind == 1) m_mgr->cancelInCircleNonExempt(centre, 10.0f);
        if (c.kind == 2) m_mgr->cancelInRect(centre, size, kPi / 2.0f);
        EXPECT_EQ(b->m_state == kBulletAreaCancelled, c.cancelled) << c.name;
        if (c.cancelled) {
            // The half step of 1 px happens inside the cancel call itself, before any update. The
            // update that follows must not add another.
            EXPECT_NEAR(b->m_pos.x, c.x + 1.0f, 1e-5) << c.name << ": half a step on";
            m_mgr->calc();
            EXPECT_NEAR(b->m_pos.x, c.x + 1.0f, 1e-5) << c.name << ": then it stands";
        }
    }
}

TEST_F(BulletTest, RectangleCancelIsClippedToThePlayField) {
    BulletDataInf* out = spawn(one(0.0f, -20.0f));
    BulletDataInf* in = spawn(one(0.0f, 1.0f));
    // The rectangle reaches 50 px around the origin, so both bullets lie inside it. The one at y
    // -20 is above the top of the field and escapes; the one at y 1 does not.
    const float size[3] = {100.0f, 100.0f, 0.0f};
    m_mgr->cancelInRect({0.0f, 0.0f, 0.0f}, size, 0.0f);
    EXPECT_EQ(out->m_state, kBulletActive);
    EXPECT_EQ(in->m_state, kBulletAreaCancelled);
    EXPECT_FLOAT_EQ(m_mgr->m_frameSize[0], 100.0f);
}

// ------------------------------------------------------------------ photo queries

TEST_F(BulletTest, CollectInRectListsBulletsInsideTheRotatedFrameInSlotOrder) {
    struct Spot {
        float x, y;
        // An exempt bullet is left out even at the centre of the frame.
        bool exempt;
        bool inside;
    } spots[] = {
        {30.0f, 230.0f, false, true},   // on the frame's long axis, turned by 45 degrees
        {30.0f, 170.0f, false, false},  // the other diagonal: outside
        {-50.0f, 150.0f, false, true}, {0.0f, 200.0f, true, false},  // exempt
        {56.0f, 256.0f, false, false},                               // past the end of the long axis
    };
    std::vector<BulletDataInf*> made;
    // The frame reaches 70 px along its diagonal and 10 px across it. The bullet at (30, 230) is
    // 42.4 px along and 0 across; the one at (30, 170) is 42.4 px across and falls out. The one at
    // (-50, 150) is 70.7 px along and still counts, so the query reaches slightly past the frame's
    // edge, but the 79.2 px of the last spot are too far.
    for (const Spot& s : spots) {
        BulletDataInf* b = spawn(one(s.x, s.y, 0.0f, 0.0f));
        if (s.exempt) b->m_flags |= kBulletExempt;
        // Every sprite starts paused, which makes it visible that the query resumes those it lists
        // and leaves the others as they were.
        b->m_sprt.setPauseMode(1);
        made.push_back(b);
    }
    const float size[3] = {140.0f, 20.0f, 0.0f};
    BulletDataInf* head = m_mgr->collectInRect({0.0f, 200.0f, 0.0f}, size, kPi / 4.0f);
    std::vector<BulletDataInf*> listed;
    // The list runs through m_photoNext, apart from the m_next links that the layer lists use. It
    // is copied here because a later query builds it anew.
    for (BulletDataInf* b = head; b; b = b->m_photoNext) listed.push_back(b);
    std::vector<BulletDataInf*> expected;
    for (size_t i = 0; i < made.size(); i++)
        if (spots[i].inside) expected.push_back(made[i]);
    EXPECT_EQ(listed, expected);
    for (BulletDataInf* b : listed) EXPECT_EQ(b->m_sprt.pauseMode(), 0);
    EXPECT_EQ(made[1]->m_sprt.pauseMode(), 1);
    EXPECT_FLOAT_EQ(m_mgr->m_frameCentre.y, 200.0f);
    EXPECT_EQ(listed[0]->photograph(), 1);
    EXPECT_EQ(listed[0]->m_state, kBulletPhotographed);
    // A photographed bullet is no longer collected, so the second query starts with the bullet
    // that was next.
    EXPECT_EQ(m_mgr->collectInRect({0.0f, 200.0f, 0.0f}, size, kPi / 4.0f), listed[1]);
}

TEST_F(BulletTest, ProximityScoreTiers) {
    // Hit size 2.4 (type 0), image 16 wide: factor 1. R = 22.
    struct Case {
        float d;
        int score;
    } cases[] = {{0.0f, 4},  {4.3f, 4},  {4.5f, 3},  {6.3f, 3}, {6.5f, 2},
                 {10.3f, 2}, {10.5f, 1}, {24.3f, 1}, {24.5f, 0}};
    // The pairs sit on both sides of each limit. The outermost is between 24.3 and 24.5, where the
    // radius 22 plus the hit size 2.4 gives 24.4.
    for (const Case& c : cases) {
        m_mgr->reset();
        spawn(one(c.d, 100.0f, 0.0f, 0.0f));
        EXPECT_EQ(m_mgr->proximityScore({0.0f, 100.0f, 0.0f}, 22.0f), c.score) << c.d;
    }
    // Cancelled bullets do not count; an image of 32 doubles, a larger one quadruples.
    m_mgr->reset();
    BulletDataInf* b = spawn(one(0.0f, 100.0f, 0.0f, 0.0f));
    b->m_sprt.setImage(m_anm, 1);  // 32 x 64
    // At distance 0 the top score of 4 is doubled for the wider image.
    EXPECT_EQ(m_mgr->proximityScore({0.0f, 100.0f, 0.0f}, 22.0f), 8);
    b->cancel();
    EXPECT_EQ(m_mgr->proximityScore({0.0f, 100.0f, 0.0f}, 22.0f), 0);
}

// The photo hold (the orchestrator's capture frame) runs BulletDataInf::photoHold in place of the
// state switch; the calc pass ticks the state timer after each update.
void holdPass(BulletDataInf* b) {
    b->photoHold();
    b->m_stateTimer.tick();
}

TEST_F(BulletTest, PhotographedBulletsTurnIntoItemsByTheirSize) {
    struct Case {
        float width;  // image 0 (16) times the scale
        // Kept apart from the number of items, because each offset uses random numbers even when
        // the pool has no room for its item.
        int offsets;  // item offsets drawn
        int items;    // items the pool takes
        float reach;  // the offset is r x reach; 0: (r x width) x 0.4
    } cases[] = {{16, 1, 1, 0},
                 {17, 2, 2, 12},
                 {32, 2, 2, 12},
                 {33, 4, 4, 26},
                 {64, 4, 4, 26},
                 {65, 4, 4, 0},
                 {200, 12, 12, 0},
                 {3200, 200, 200, 0},
                 // Past the pool every offset is still drawn; the items stop at the pool's size.
                 {4000, 250, kItemCount, 0},
                 // A scale from script data cannot hang the frame.
                 {1e12f, 1 << 16, kItemCount, 0}};
    // Up to 16 px there is one item, up to 32 two and up to 64 four. Above that the count is the
    // width divided by 16, rounded down: 65 gives 4, 200 gives 12 and 4000 gives 250. The largest
    // case stops at 65536.
    for (const Case& c : cases) {
        m_mgr->reset();
        g_item->reset();
        BulletDataInf* b = spawn(one(0.0f, 200.0f, 0.0f, 2.0f));
        // Only the scale is set, and the width it is multiplied with is the 16 px of the image. A
        // width of 17 needs 1.0625, which a float holds exactly.
        b->m_scale = c.width / 16.0f;
        ASSERT_EQ(b->photograph(), 1);
        // Nothing before the state timer reaches 3.
        for (int i = 0; i < 3; i++) holdPass(b);
        EXPECT_TRUE(items().empty());
        EXPECT_NEAR(b->m_pos.x, 0.0f, 1e-5);
        // Taken just before the pass that makes the items, so it replays exactly the draws of that
        // pass.
        RandInf copy = g_rand;
        holdPass(b);
        const std::vector<Item> got = items();
        ASSERT_EQ(static_cast<int>(got.size()), c.items) << c.width;
        for (int i = 0; i < c.offsets; i++) {
            float dx = 0.0f, dy = 0.0f;
            // A single item appears at the bullet's centre and needs no offset, so nothing is
            // drawn for it.
            if (c.offsets > 1) {
                // The radius comes before the angle for each offset. Swapping the two would give
                // other positions from the same numbers.
                const float r = copy.randFloat();
                const float a = copy.randAngle();
                const float len = c.reach != 0.0f ? r * c.reach : (r * c.width) * 0.4f;
                dx = cosF(a) * len;
                dy = sinF(a) * len;
            }
            // The offset of this item has been drawn, but the pool was full. No launch numbers
            // follow for it, so the copy must skip them too.
            if (i >= c.items) continue;
            // Each item's own launch: speed, then angle.
            copy.randFloat();
            copy.randAngle();
            // Compared exactly, so the expected value has to use the same order of float
            // operations as the manager, down to the brackets in the length.
            EXPECT_EQ(got[i].pos.x, 0.0f + dx) << c.width << " item " << i;
            EXPECT_EQ(got[i].pos.y, 200.0f + dy) << c.width << " item " << i;
            EXPECT_EQ(got[i].pos.z, 0.0f);
            EXPECT_EQ(got[i].colour, -1);
        }
        EXPECT_EQ(g_rand.m_count, copy.m_count) << c.width;
        EXPECT_EQ(b->m_sprt.m_pendingInt, 1);
        EXPECT_NEAR(b->m_pos.x, 1.0f, 1e-5) << "half speed from 3 on";
        // Once only, also when slow passes hold the count at 3.
        g_gameSpeed = 0.25f;
        holdPass(b);
        holdPass(b);
        g_gameSpeed = 1.0f;
        EXPECT_EQ(static_cast<int>(items().size()), c.items);
    }
}

TEST_F(BulletTest, PhotographedBulletsFarOutsideLeaveNoItemsButTheirEffect) {
    // 38 px beyond the left edge of the field at -192.
    BulletDataInf* b = spawn(one(-230.0f, 200.0f, 0.0f, 0.0f));
    b->photograph();
    // The tail is remembered so that a new effect can be told from one that was there before.
    SprtNodeInf* tail = m_ctrl->m_worldTail;
    for (int i = 0; i < 4; i++) holdPass(b);
    EXPECT_TRUE(items().empty());
    ASSERT_NE(m_ctrl->m_worldTail, tail);
    EXPECT_EQ(m_ctrl->m_worldTail->m_owner->m_scriptNo, 277);
    // The bullet stands still, so a drift would end where it began. The number of frames shows the
    // difference: 0 here, 30 for a cancel.
    EXPECT_EQ(m_ctrl->m_worldTail->m_owner->m_posInterp.m_frames, 0) << "no drift";
}

// Type 17 is the one type of cancel kind 0: its cancel effect runs script 2 x colour + 4, set at
// spawn and again when a type change brings a bullet to it; a cancel starts that script.
TEST_F(BulletTest, CancelKindZeroRunsTheScriptOfItsColour) {
    // Spawning checks only that the colour is between 0 and 15. Colours 5 and 15 are accepted
    // although type 17 has no images for them, and the script number is worked out all the same:
    // 34 for colour 15.
    for (int colour : {0, 1, 5, 15}) {
        m_mgr->reset();
        BulletShooterInf sh = one(0.0f, 200.0f, 0.0f, 2.0f);
        sh.m_type = 17;
        sh.m_color = static_cast<int16_t>(colour);
        BulletDataInf* b = spawn(sh);
        EXPECT_EQ(b->m_cancelScript, 2 * colour + 4) << colour;
        b->cancel();
        EXPECT_EQ(m_ctrl->m_worldTail->m_owner->m_scriptNo, 2 * colour + 4) << colour;
    }
    m_mgr->reset();
    BulletShooterInf sh = one(0.0f, 200.0f, 0.0f, 2.0f);
    sh.m_type = 4;
    sh.m_color = 3;
    BulletDataInf* b = spawn(sh);
    // Makes sure that the bullet does not already have script 18, so the check after setType
    // proves a change.
    EXPECT_NE(b->m_cancelScript, 2 * 7 + 4);
    b->setType(17, 7);
    EXPECT_EQ(b->m_cancelScript, 2 * 7 + 4);
}

TEST_F(BulletTest, ATransformingBulletComesBackAsTypeTwentyOne) {
    BulletShooterInf sh = one(0.0f, 200.0f, 0.0f, 2.0f);
    sh.m_type = 4;
    sh.m_color = 3;
    sh.m_ex[0].m_type = kExTransformOnPhoto;
    BulletDataInf* b = spawn(sh);
    EXPECT_TRUE(b->m_flags & kBulletTransformOnPhoto);
    b->photograph();
    // The change comes in the fourth pass, the first that sees a state timer of 3.
    for (int i = 0; i < 4; i++) holdPass(b);
    EXPECT_EQ(b->m_state, kBulletActive);
    EXPECT_EQ(b->m_type, 21);
    // The new colour is not the old one: colour 3 of type 4 comes back as colour 6.
    EXPECT_EQ(b->m_color, 6);
    EXPECT_FLOAT_EQ(b->m_hitSize[0], 6.0f);
    EXPECT_EQ(b->m_sprt.m_scriptNo, 73);
    // Two scripts for each colour, as with the other types: 341 + 2 x 6 = 353.
    EXPECT_EQ(b->m_cancelScript, 341 + 12);
    EXPECT_EQ(b->m_typeEntry, bulletType(4)) << "the photo value stays the spawned type's";
    EXPECT_EQ(b->m_layer, 3);
    // The flag is used up by the change, so it cannot trigger a second one.
    EXPECT_FALSE(b->m_flags & kBulletTransformOnPhoto);
}

TEST_F(BulletTest, OutsideThePhotoHoldAPhotographedBulletBurstsAtThree) {
    BulletDataInf* b = spawn(one(0.0f, 200.0f, 0.0f, 2.0f));
    b->photograph();
    // These passes see timers of 0, 1 and 2. The burst waits for the fourth pass, which is run
    // separately below.
    frames(3);
    EXPECT_EQ(b->m_sprt.m_pendingInt, 0);
    EXPECT_NEAR(b->m_pos.x, 0.0f, 1e-5);
    SprtNodeInf* tail = m_ctrl->m_worldTail;
    m_mgr->calc();
    EXPECT_NE(m_ctrl->m_worldTail, tail);
    EXPECT_EQ(m_ctrl->m_worldTail->m_owner->m_posInterp.m_frames, 30) << "with drift";
    EXPECT_NEAR(b->m_pos.x, 1.0f, 1e-5);
    // Items come only from the photo hold. The normal update gives the same bullet a drifting
    // effect and nothing to collect.
    EXPECT_TRUE(items().empty());
}

TEST_F(BulletTest, DrawingPlacesOrientsAndScalesTheSprite) {
    BulletDataInf* b = spawn(one(10.0f, 20.0f, 0.5f, 0.0f));
    b->m_sprt.m_flags |= kSprtOrient;
    b->m_flags |= kBulletScaled;
    b->m_scale = 1.5f;
    // The pass fills the layer lists that drawing walks through, so it has to run before onDraw.
    // The speed of 0 keeps the position at (10, 20).
    m_mgr->calc();
    EXPECT_EQ(m_mgr->m_layerHead[5], b);
    BulletInf::onDraw(m_mgr);
    EXPECT_FLOAT_EQ(b->m_sprt.m_entityPos.x, 330.0f);
    EXPECT_FLOAT_EQ(b->m_sprt.m_entityPos.y, 36.0f);
    // An oriented sprite is turned a quarter turn further than the direction in which its bullet
    // flies.
    EXPECT_FLOAT_EQ(b->m_sprt.m_rot.z, 0.5f + kPi / 2.0f);
    EXPECT_FLOAT_EQ(b->m_sprt.m_scale.x, 1.5f);
}

TEST_F(BulletTest, CalcListsBulletsByLayerInSlotOrder) {
    BulletShooterInf big = one();
    big.m_type = 27;  // layer 0
    BulletDataInf* a = spawn(one());
    // This bullet takes the slot between the other two. The link from a to c shows that a bullet
    // of another layer does not break their list.
    BulletDataInf* g = spawn(big);
    BulletDataInf* c = spawn(one());
    m_mgr->calc();
    EXPECT_EQ(m_mgr->m_layerHead[5], a);
    EXPECT_EQ(a->m_next, c);
    EXPECT_EQ(c->m_next, nullptr);
    EXPECT_EQ(m_mgr->m_layerHead[0], g);
    // The flag is only a request. The next pass frees the record and builds the lists without it,
    // so c becomes the head.
    a->m_flags |= kBulletDeleteRequest;
    m_mgr->calc();
    EXPECT_EQ(a->m_state, kBulletFree);
    EXPECT_EQ(m_mgr->m_layerHead[5], c);
}

TEST_F(BulletTest, ARecycledRecordStartsWithoutItsPreviousBulletsFlags) {
    BulletShooterInf sh = one();
    sh.m_ex[0].m_type = kExTransformOnPhoto;
    sh.m_ex[1] = {0.5f, 2.0f, 10, 0, kExScale, 0};
    BulletDataInf* b = spawn(sh);
    b->m_flags |= kBulletExempt | kBulletGrazed;
    ASSERT_TRUE(b->m_flags & kBulletScaled);
    b->free();
    // Without this the search would go on from the next slot, and the new bullet would land in a
    // fresh record that proves nothing.
    m_mgr->m_cursor = b;
    BulletDataInf* c = spawn(one());
    // The checks below mean something only if the same record was really used again.
    ASSERT_EQ(c, b);
    EXPECT_EQ(c->m_flags & (kBulletExempt | kBulletScaled | kBulletTransformOnPhoto | kBulletGrazed), 0u);
    EXPECT_FLOAT_EQ(c->m_scale, 1.0f);
}

TEST_F(BulletTest, TwoPassesInOneFrameUpdateTwice) {
    BulletDataInf* b = spawn(one(0.0f, 100.0f, 0.0f, 2.0f));
    // onCalc is called directly, twice in a row. Each call is a full update of 2 px and one tick
    // of the timer; nothing limits the manager to one pass a frame.
    BulletInf::onCalc(m_mgr);
    BulletInf::onCalc(m_mgr);
    EXPECT_NEAR(b->m_pos.x, 4.0f, 1e-5);
    EXPECT_EQ(b->m_stateTimer.m_cur, 2);
}

// The manager inside a running game: built by the game's set-up, reset and enabled at frame 0,
// gated by the game's flags, and deleted with the game.
struct BulletInGameTest : BulletTest {
    GameManagersInf m_saved;
    void SetUp() override {
        BulletTest::SetUp();
        // The base set-up has made a manager. It is removed so that the one found later can only
        // come from the game.
        BulletInf::release();
        m_mgr = nullptr;
        m_saved = g_gameManagers;
        // The table is emptied before the bullet manager is installed, so no other manager's hooks
        // run in this game.
        g_gameManagers = GameManagersInf();
        resetGameState(&g_gameState);
        setCurrentScene(0, 0, &g_gameState);
        g_mother.m_freshStart = 1;
        installBulletManager();
    }
    void TearDown() override {
        // The game goes first, while the bullet hooks are still in the table, because deleting it
        // also destroys the manager. If the test has deleted the game itself, g_game has to be
        // null here, which makes the delete do nothing.
        delete g_game;
        g_mother.m_jobThread.stop();
        g_gameManagers = m_saved;
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        drainMusicQueue();
        BulletTest::TearDown();
    }
};

TEST_F(BulletInGameTest, TheGameBuildsEnablesGatesAndDeletesTheManager) {
    GameInf* g = startGameAndWait(kGamePlay);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g_bullet, nullptr) << log();
    // The helpers of the fixture work on m_mgr, so it has to point to the manager that the game
    // built.
    m_mgr = g_bullet;
    EXPECT_FALSE(m_mgr->m_calcTask->isActive());
    g->calc();  // frame 0: reset, then enabled
    EXPECT_TRUE(m_mgr->m_calcTask->isActive());
    EXPECT_TRUE(m_mgr->m_drawTask->isActive());

    BulletDataInf* b = spawn(one(0.0f, 200.0f, 0.0f, 2.0f));
    // A photo waiting for its capture stops the pass.
    g->m_flags |= kGamePhotoWaits;
    BulletInf::onCalc(m_mgr);
    EXPECT_NEAR(b->m_pos.x, 0.0f, 1e-5);
    g->m_flags &= ~kGamePhotoWaits;
    // The capture frame runs only the photo hold: an active bullet stands, a photographed one
    // turns into its item at state timer 3.
    g->m_flags |= kGameCaptureFrame;
    BulletDataInf* p = spawn(one(50.0f, 200.0f, 0.0f, 2.0f));
    p->photograph();
    // The fourth of these passes is the first to see a state timer of 3 for the photographed
    // bullet.
    for (int i = 0; i < 4; i++) BulletInf::onCalc(m_mgr);
    EXPECT_NEAR(b->m_pos.x, 0.0f, 1e-5);
    EXPECT_EQ(b->m_stateTimer.m_cur, 4) << "listed and ticked all the same";
    ASSERT_EQ(items().size(), 1u);
    EXPECT_FLOAT_EQ(items()[0].pos.x, 50.0f);
    g->m_flags &= ~kGameCaptureFrame;
    BulletInf::onCalc(m_mgr);
    EXPECT_NEAR(b->m_pos.x, 2.0f, 1e-5);
    // The frozen game lists its bullets without updating them, and still ticks their state timers.
    g->m_flags |= kGameFrozen;
    // Two clocks with different rules: the state timer goes on with every listed pass, while the
    // age stands still unless an update runs.
    const int ticked = b->m_stateTimer.m_cur, aged = b->m_age.m_cur;
    for (int i = 0; i < 3; i++) BulletInf::onCalc(m_mgr);
    EXPECT_NEAR(b->m_pos.x, 2.0f, 1e-5);
    EXPECT_EQ(b->m_stateTimer.m_cur, ticked + 3);
    EXPECT_EQ(b->m_age.m_cur, aged) << "no update ran";
    bool listed = false;
    // Each pass builds the layer lists anew, so finding the bullet here shows that a frozen game
    // can still draw it.
    for (const BulletDataInf* q = m_mgr->m_layerHead[b->m_layer]; q; q = q->m_next) listed = listed || q == b;
    EXPECT_TRUE(listed);
    g->m_flags &= ~kGameFrozen;

    delete g;
    EXPECT_EQ(g_bullet, nullptr);
    // The manager was deleted with the game, so the pointer is cleared before the base class tears
    // down.
    m_mgr = nullptr;
}

}  // namespace
