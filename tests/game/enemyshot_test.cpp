// The bullet emitters of an enemy: fields filled by the script, then fired through the bullet
// manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/sound.h"
#include "core/support/anmload.h"
#include "game/bullet.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/laser.h"
#include "game/smollscore.h"
#include "game/support/bulletfix.h"
#include "game/support/enemyrun.h"

namespace {

// Fixture for emitter tests: on top of the enemy world of EnemyTest it loads bullet sprites and
// creates the bullet manager, so that instructions such as 501 have something to fire into. The
// ASSERTs in SetUp keep a test body from running on a half-built world.
struct EnemyShotTest : EnemyTest {
    // The order matters: the base class comes first, because the steps after it use m_ctrl. The
    // sprite file is then registered and its load driven to completion, and only after that is the
    // bullet manager created.
    void SetUp() override {
        EnemyTest::SetUp();
        put("bullet.anm", bulletFixtureAnm());
        SprtGroupInf* anm = m_ctrl->preloadAnimFile("bullet.anm", kBulletAnmSlot);
        ASSERT_NE(anm, nullptr) << log();
        ASSERT_TRUE(mvtest::finishAnimNow(m_ctrl, anm)) << log();
        ASSERT_NE(BulletInf::create(), nullptr) << log();
    }
    // Undoes SetUp in reverse, so the bullet manager goes while the base world it was built on is
    // still there.
    void TearDown() override {
        BulletInf::release();
        EnemyTest::TearDown();
    }
    // An enemy at (x, y) whose first frame ran `body`.
    EnemyInf* run(const std::string& body, float x, float y) {
        // The body is wrapped in a sub that still has an instruction at label 100000, so the
        // script does not run out right after the body and the enemy can be inspected or stepped
        // further.
        make(std::string(kBasic) + "sub Main\n" + body + "\n100000: nop\n");
        return spawn(x, y, "Main");
    }
    // Gathers each slot whose state is not free, so cancelled bullets that still hold a slot are
    // included. The result follows slot order, not a promised firing order, and points straight
    // into g_bullet, so it must not be used after a reset or release.
    static std::vector<const BulletDataInf*> live() {
        std::vector<const BulletDataInf*> out;
        for (int i = 0; i < kBulletCount; i++)
            if (g_bullet->m_bullets[i].m_state != kBulletFree) out.push_back(&g_bullet->m_bullets[i]);
        return out;
    }
};

// 506 and 503 run before 500 on purpose: they put 5 ways, 6 rows and an offset of (4, 4) in place,
// so the expected 1, 1 and (0, 0) prove that the reset overwrites old values instead of finding
// them already there.
TEST_F(EnemyShotTest, AResetEmitterHoldsOneBulletAtSpeedTwoWithItsSounds) {
    EnemyInf* e = run("op 506 3 5 6\nop 503 3 4.0 4.0\nop 500 3", 0.0f, 100.0f);
    const BulletShooterInf& sh = e->m_data.m_emitters[3];
    EXPECT_EQ(sh.m_ways, 1);
    EXPECT_EQ(sh.m_rows, 1);
    EXPECT_FLOAT_EQ(sh.m_speed1, 2.0f);
    EXPECT_FLOAT_EQ(sh.m_angle1, 0.0f);
    EXPECT_EQ(sh.m_flags, 0x83u);
    EXPECT_EQ(sh.m_shotSound, 22);
    EXPECT_EQ(sh.m_exSound, 40);
    EXPECT_FLOAT_EQ(e->m_data.m_emitterOffsets[3].x, 0.0f);
    EXPECT_FLOAT_EQ(e->m_data.m_emitterOffsets[3].y, 0.0f);
    EXPECT_TRUE(live().empty()) << "nothing fires before 501";
}

// Each value differs from what a reset leaves, so an instruction that did nothing would show.
// Emitter 1 is never reset here, which is why its ways are expected to be 0 and not 1.
TEST_F(EnemyShotTest, FieldInstructionsFillTheirEmitterOnly) {
    EnemyInf* e = run("op 500 2\nop 502 2 1 3\nop 504 2 0.5 0.25\nop 505 2 3.0 1.0\nop 506 2 8 2\n"
                      "op 507 2 5\nop 508 2 7 9\nop 503 2 6.0 -2.0",
                      0.0f, 100.0f);
    const BulletShooterInf& sh = e->m_data.m_emitters[2];
    EXPECT_EQ(sh.m_type, 1);
    EXPECT_EQ(sh.m_color, 3);
    EXPECT_FLOAT_EQ(sh.m_angle1, 0.5f);
    EXPECT_FLOAT_EQ(sh.m_angle2, 0.25f);
    EXPECT_FLOAT_EQ(sh.m_speed1, 3.0f);
    EXPECT_FLOAT_EQ(sh.m_speed2, 1.0f);
    EXPECT_EQ(sh.m_ways, 8);
    EXPECT_EQ(sh.m_rows, 2);
    EXPECT_EQ(sh.m_aimMode, 5);
    EXPECT_EQ(sh.m_shotSound, 7);
    EXPECT_EQ(sh.m_exSound, 9);
    EXPECT_FLOAT_EQ(e->m_data.m_emitterOffsets[2].x, 6.0f);
    EXPECT_FLOAT_EQ(e->m_data.m_emitterOffsets[2].y, -2.0f);
    EXPECT_EQ(e->m_data.m_emitters[1].m_ways, 0) << "a neighbour is untouched";
}

// Fires through 501 and checks count, position and speed of what appears. The offset is added to
// the enemy position: (20, 100) with (5, -4) gives (25, 96). Firing twice in one frame gives two
// bullets, while a bad index or an emitter with 0 ways gives none.
TEST_F(EnemyShotTest, ShootFiresTheEmitterFromTheEnemyPlusItsOffset) {
    // Where bullets is 0, the x, y and speed columns are placeholders: the loop over the bullets
    // found has nothing to compare them with.
    struct Case {
        const char* what;
        const char* body;
        size_t bullets;
        float x, y, speed;
    };
    const Case cases[] = {
        {"reset emitter", "op 500 0\nop 507 0 1\nop 501 0", 1, 20.0f, 100.0f, 2.0f},
        {"offset", "op 500 0\nop 507 0 1\nop 503 0 5.0 -4.0\nop 501 0", 1, 25.0f, 96.0f, 2.0f},
        {"ring of 16", "op 500 0\nop 506 0 16 1\nop 507 0 3\nop 505 0 1.5 1.5\nop 501 0", 16, 20.0f, 100.0f,
         1.5f},
        {"two shots", "op 500 0\nop 507 0 1\nop 501 0\nop 501 0", 2, 20.0f, 100.0f, 2.0f},
        {"index past the last emitter", "op 500 16\nop 501 16", 0, 0.0f, 0.0f, 0.0f},
        {"negative index", "op 500 -1\nop 501 -1", 0, 0.0f, 0.0f, 0.0f},
        {"never reset: no ways", "op 501 4", 0, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& k : cases) {
        // Bullets belong to the bullet manager and not to the enemy, so those of the previous case
        // have to be cleared here or they would be counted again.
        g_bullet->reset();
        run(k.body, 20.0f, 100.0f);
        const std::vector<const BulletDataInf*> got = live();
        ASSERT_EQ(got.size(), k.bullets) << k.what;
        for (const BulletDataInf* b : got) {
            EXPECT_NEAR(b->m_pos.x, k.x, 1e-4) << k.what;
            EXPECT_NEAR(b->m_pos.y, k.y, 1e-4) << k.what;
            EXPECT_FLOAT_EQ(b->m_speed, k.speed) << k.what;
        }
        EXPECT_EQ(g_bullet->m_exclusion, 0.0f) << k.what;
        // The enemy controller is released after each case because the next run() sets up a script
        // of its own. The enemy pointer returned by run() is dead from here on.
        EnemyCtrlInf::release();
    }
}

TEST_F(EnemyShotTest, ARingSpreadsItsBulletsEvenlyFromAngleOne) {
    run("op 500 0\nop 506 0 4 1\nop 507 0 3\nop 504 0 0.5 0.0\nop 501 0", 0.0f, 100.0f);
    const std::vector<const BulletDataInf*> got = live();
    ASSERT_EQ(got.size(), 4u);
    // Angles from angle 1, in [0, 2 pi): a quarter turn apart.
    std::vector<float> turns;
    for (const BulletDataInf* b : got) {
        // Measures the angle from angle 1 and wraps it to one turn. The window is shifted down by
        // 1e-4 so that a bullet at angle 1 with a tiny negative rounding error stays near 0;
        // wrapped to almost 2 pi, it would sort last and shift the expected quarter turns by one.
        float r = b->m_angle - 0.5f;
        while (r < -1e-4f) r += kPi2;
        while (r >= kPi2 - 1e-4f) r -= kPi2;
        turns.push_back(r);
    }
    // Slot order says nothing about the order round the ring, so the angles are sorted before they
    // are matched with 0, pi/2, pi and 3 pi/2.
    std::sort(turns.begin(), turns.end());
    for (int i = 0; i < 4; i++) EXPECT_NEAR(turns[i], kPi / 2.0f * static_cast<float>(i), 1e-4) << i;
}

TEST_F(EnemyShotTest, AResetEmitterShootsOneBulletWithSoundTwentyTwo) {
    // Empties the request slots first, so a 22 found afterwards can only come from this shot.
    for (int i = 0; i < SE_REQUEST_SLOTS; i++) g_sound.m_reqIds[i] = -1;
    EnemyInf* e = run("op 500 0\nop 501 0", 30.0f, 90.0f);
    const std::vector<const BulletDataInf*> got = live();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->m_type, 0);
    EXPECT_EQ(got[0]->m_color, 0);
    EXPECT_FLOAT_EQ(got[0]->m_pos.x, 30.0f);
    EXPECT_FLOAT_EQ(got[0]->m_pos.y, 90.0f);
    EXPECT_FLOAT_EQ(got[0]->m_speed, 2.0f);
    EXPECT_FLOAT_EQ(e->m_data.m_emitters[0].m_angle1, 0.0f);
    bool sound = false;
    for (int i = 0; i < SE_REQUEST_SLOTS; i++) sound = sound || g_sound.m_reqIds[i] == 22;
    EXPECT_TRUE(sound) << "the shot sound is requested";
}

// An absolute position replaces the enemy position as the base, and the offset is still added: 60
// + 5 = 65 and 50 - 4 = 46. The limit is strict: x = -990 still counts and gives -985, while -991
// falls back to the enemy at (20, 100) and gives (25, 96). Both a later x of -999 and a reset by
// 500 drop a position set before.
TEST_F(EnemyShotTest, AbsolutePositionCountsAsSetUnlessXIsBelowMinus990) {
    struct Case {
        const char* body;
        float x, y;
    };
    // Enemy at (20, 100); offset (5, -4) in every case.
    const Case cases[] = {
        {"op 525 0 -999.0 50.0", 25.0f, 96.0f},
        {"op 525 0 -991.0 50.0", 25.0f, 96.0f},
        {"op 525 0 -990.0 50.0", -985.0f, 46.0f},
        {"op 525 0 60.0 50.0", 65.0f, 46.0f},
        {"op 525 0 60.0 50.0\nop 525 0 -999.0 0.0", 25.0f, 96.0f},
        {"op 525 0 60.0 50.0\nop 500 0\nop 507 0 1\nop 503 0 5.0 -4.0", 25.0f, 96.0f},
    };
    for (const Case& k : cases) {
        g_bullet->reset();
        // The reset has to come first, since it would wipe the offset and the position. The last
        // case resets again and therefore repeats 507 and 503 in its own body.
        run(std::string("op 500 0\nop 507 0 1\nop 503 0 5.0 -4.0\n") + k.body + "\nop 501 0", 20.0f, 100.0f);
        const std::vector<const BulletDataInf*> got = live();
        ASSERT_EQ(got.size(), 1u) << k.body;
        EXPECT_FLOAT_EQ(got[0]->m_pos.x, k.x) << k.body;
        EXPECT_FLOAT_EQ(got[0]->m_pos.y, k.y) << k.body;
        EnemyCtrlInf::release();
    }
}

// 514 and 517 choose one of three value pairs by rank level, with borders at -512 and 512; 515 and
// 518 choose one of five, with borders at -600, -200, 200 and 600. A border value belongs to the
// upper band, so 511 is still the middle band of 514 and 512 is already the last. The cases sit on
// both sides of the borders to catch a wrong comparison.
TEST_F(EnemyShotTest, RankInstructionsPickTheirBandOrScale) {
    // 516 and 519 interpolate over levels -1024 to 1024; their arguments are both low values, then
    // both high ones. For 516 with 1 2 3 6 at -512, a quarter of the way, speed 1 is 1 + 0.25 * 2
    // = 1.5 and speed 2 is 2 + 0.25 * 4 = 3. 521 and 522 ignore the level and index by rank, four
    // values for the first field and then four for the second; ranks outside 0 to 3, such as -1
    // and 9, take the fourth.
    struct Case {
        const char* body;
        int level, rank;
        float speed1, speed2;
        int ways, rows;
    };
    // Speeds stay 2/0 and ways/rows 1/1 where an instruction does not set them.
    const Case cases[] = {
        {"op 514 0 1.0 2.0 3.0 4.0 5.0 6.0", -513, 1, 1.0f, 2.0f, 1, 1},
        {"op 514 0 1.0 2.0 3.0 4.0 5.0 6.0", -512, 1, 3.0f, 4.0f, 1, 1},
        {"op 514 0 1.0 2.0 3.0 4.0 5.0 6.0", 511, 1, 3.0f, 4.0f, 1, 1},
        {"op 514 0 1.0 2.0 3.0 4.0 5.0 6.0", 512, 1, 5.0f, 6.0f, 1, 1},
        {"op 515 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0", -601, 1, 1.0f, 2.0f, 1, 1},
        {"op 515 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0", -600, 1, 3.0f, 4.0f, 1, 1},
        {"op 515 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0", -512, 1, 3.0f, 4.0f, 1, 1},
        {"op 515 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0", -201, 1, 3.0f, 4.0f, 1, 1},
        {"op 515 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0", -200, 1, 5.0f, 6.0f, 1, 1},
        {"op 515 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0", 199, 1, 5.0f, 6.0f, 1, 1},
        {"op 515 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0", 200, 1, 7.0f, 8.0f, 1, 1},
        {"op 515 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0", 599, 1, 7.0f, 8.0f, 1, 1},
        {"op 515 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0", 600, 1, 9.0f, 10.0f, 1, 1},
        {"op 516 0 1.0 2.0 3.0 6.0", 0, 1, 2.0f, 4.0f, 1, 1},
        {"op 516 0 1.0 2.0 3.0 6.0", -512, 1, 1.5f, 3.0f, 1, 1},
        {"op 516 0 1.0 2.0 3.0 6.0", 1024, 1, 3.0f, 6.0f, 1, 1},
        {"op 517 0 1 2 3 4 5 6", -513, 1, 2.0f, 0.0f, 1, 2},
        {"op 517 0 1 2 3 4 5 6", 0, 1, 2.0f, 0.0f, 3, 4},
        {"op 517 0 1 2 3 4 5 6", 512, 1, 2.0f, 0.0f, 5, 6},
        {"op 518 0 1 2 3 4 5 6 7 8 9 10", -600, 1, 2.0f, 0.0f, 3, 4},
        {"op 518 0 1 2 3 4 5 6 7 8 9 10", 600, 1, 2.0f, 0.0f, 9, 10},
        {"op 519 0 10 0 2 -3", -512, 1, 2.0f, 0.0f, 8, 0},                  // -0.75 truncates toward zero
        {"op 519 0 10 0 2 -3", 0, 1, 2.0f, 0.0f, 6, -1},                    // -1.5 -> -1
        {"op 519 0 0 0 2000000000 7", 1023, 1, 2.0f, 0.0f, 1999023437, 6},  // no overflow
        {"op 521 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0", 0, 0, 1.0f, 5.0f, 1, 1},
        {"op 521 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0", 0, 1, 2.0f, 6.0f, 1, 1},
        {"op 521 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0", 0, 2, 3.0f, 7.0f, 1, 1},
        {"op 521 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0", 0, 3, 4.0f, 8.0f, 1, 1},
        {"op 521 0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0", 0, -1, 4.0f, 8.0f, 1, 1},
        {"op 522 0 1 2 3 4 5 6 7 8", 0, 2, 2.0f, 0.0f, 3, 7},
        {"op 522 0 1 2 3 4 5 6 7 8", 0, 9, 2.0f, 0.0f, 4, 8},
    };
    for (const Case& k : cases) {
        // Level and rank must be in place before run(), because the instruction reads them during
        // the enemy's first frame, which is over when run() returns.
        g_gameState.m_rankLevel = k.level;
        g_gameState.m_rank = k.rank;
        EnemyInf* e = run(std::string("op 500 0\n") + k.body, 0.0f, 100.0f);
        const BulletShooterInf& sh = e->m_data.m_emitters[0];
        const std::string what =
            std::string(k.body) + " at level " + std::to_string(k.level) + ", rank " + std::to_string(k.rank);
        EXPECT_FLOAT_EQ(sh.m_speed1, k.speed1) << what;
        EXPECT_FLOAT_EQ(sh.m_speed2, k.speed2) << what;
        // The fields are 16 bits wide, so the expectation is narrowed in the same way. It matters
        // for 1999023437, which is 2000000000 * 2047 / 2048 cut to an integer: the product needs
        // more than 32 bits, and an overflow would change the low 16 bits compared here.
        EXPECT_EQ(sh.m_ways, static_cast<int16_t>(k.ways)) << what;
        EXPECT_EQ(sh.m_rows, static_cast<int16_t>(k.rows)) << what;
        EnemyCtrlInf::release();
    }
}

// One script covers several instructions. 509 writes effect entry 17, the last valid one, then
// tries 18 and -1; 523 turns angle pi/2 and radius 10 into the offset (0, 10); 511 takes the
// destination first and the source second, so 4 receives a copy of 1 and 5 gets nothing from 16.
TEST_F(EnemyShotTest, EffectEntryCopyPolarOffsetDistanceAndAim) {
    EnemyInf* e = run("op 500 1\nop 509 1 17 1 0x200 7 -3 1.5 2.5\nop 509 1 18 1 1 1 1 1.0 1.0\n"
                      "op 509 1 -1 1 1 1 1 1.0 1.0\nop 523 1 1.5707964 10.0\nop 524 1 12.0\n"
                      "op 525 1 40.0 50.0\nop 511 4 1\nop 511 5 16\nop 520 $-9981.0 3.0 4.0",
                      0.0f, 100.0f);
    const EnemyDataInf& d = e->m_data;
    const BulletExInf& x = d.m_emitters[1].m_ex[17];
    EXPECT_EQ(x.m_async, 1);
    EXPECT_EQ(x.m_type, 0x200u);
    EXPECT_EQ(x.m_c, 7);
    EXPECT_EQ(x.m_d, -3);
    EXPECT_FLOAT_EQ(x.m_a, 1.5f);
    EXPECT_FLOAT_EQ(x.m_b, 2.5f);
    // Checks the entries below 17. The 1s written through the bad indices would show up as a type
    // of 1 here, or in the first entry of the next emitter.
    for (int k = 0; k < 17; k++)
        EXPECT_EQ(d.m_emitters[1].m_ex[k].m_type, 0u) << "entries out of range write nothing";
    EXPECT_EQ(d.m_emitters[2].m_ex[0].m_type, 0u) << "entry 18 does not spill into the next emitter";
    EXPECT_NEAR(d.m_emitterOffsets[1].x, 0.0f, 1e-5);
    EXPECT_NEAR(d.m_emitterOffsets[1].y, 10.0f, 1e-5);
    EXPECT_FLOAT_EQ(d.m_emitters[1].m_distance, 12.0f);
    // 511 copies the record, the offset and the absolute position.
    EXPECT_EQ(d.m_emitters[4].m_ex[17].m_c, 7);
    EXPECT_FLOAT_EQ(d.m_emitters[4].m_distance, 12.0f);
    EXPECT_NEAR(d.m_emitterOffsets[4].y, 10.0f, 1e-5);
    EXPECT_FLOAT_EQ(d.m_emitterPos[4].x, 40.0f);
    EXPECT_FLOAT_EQ(d.m_emitterPos[4].z, 1.0f);
    // Emitter 5 was never reset, so 0 ways means that it is still in its initial state.
    EXPECT_EQ(d.m_emitters[5].m_ways, 0) << "a source out of range copies nothing";
    // Without a player the angle is taken to the origin.
    EXPECT_FLOAT_EQ(d.m_f[0], atan2F(-4.0f, -3.0f));
}

// Emitter 0 puts its six bullets 60 degrees apart from straight down, which keeps them off the x
// axis; emitter 1 puts its two at angles 0 and pi, at (50, 100) and (-50, 100). The cancel
// instruction runs in the same script right after the shots, so the bullets are still where they
// were fired.
TEST_F(EnemyShotTest, CancelInstructionsReachTheBulletsAroundTheEnemy) {
    // Eight bullets on a ring of radius 50 around the enemy at (0, 100): six from straight down, and
    // two on the x axis protected by a protect effect.
    const char* ring = "op 500 0\nop 506 0 6 1\nop 507 0 3\nop 524 0 50.0\nop 504 0 1.5707964 0.0\nop 501 0\n"
                       "op 500 1\nop 506 1 2 1\nop 507 1 3\nop 524 1 50.0\nop 509 1 0 0 0x200 600 0 0.0 0.0\n"
                       "op 501 1\n";
    // With the ring at radius 50, a circle of 30 reaches nothing and one of 60 reaches the whole
    // ring. 512, 513 and 510 take protected bullets too, hence 8, while 532 and 533 spare them,
    // hence 6. For 612 the two arguments are width and height: the wide box meets only the
    // protected pair, and the tall one only the bullets straight above and below.
    struct Case {
        const char* body;
        int cancelled;
    };
    const Case cases[] = {
        {"", 0},
        {"op 510", 8},
        {"op 512 30.0", 0},
        {"op 512 60.0", 8},
        {"op 513 60.0", 8},
        {"op 532 60.0", 6},
        {"op 533 60.0", 6},
        {"op 612 120.0 20.0", 0},  // the two on the x axis are protected
        {"op 612 20.0 120.0", 2},
    };
    for (const Case& k : cases) {
        g_bullet->reset();
        run(std::string(ring) + k.body, 0.0f, 100.0f);
        const std::vector<const BulletDataInf*> got = live();
        // A cancelled bullet keeps its slot for now, so eight are still found after a cancel and
        // the states tell which ones were hit.
        ASSERT_EQ(got.size(), 8u) << k.body;
        int n = 0;
        for (const BulletDataInf* b : got)
            n += b->m_state == kBulletAreaCancelled || b->m_state == kBulletCancelled;
        EXPECT_EQ(n, k.cancelled) << k.body;
        EnemyCtrlInf::release();
    }
}

TEST_F(EnemyShotTest, ControlBitScoreAndFunctionSlots) {
    // The score popups exist only for the first part of the test; they are released before the
    // later runs, which add points without them.
    ASSERT_NE(SmollScoreInf::create(), nullptr);
    EnemyInf* e = run("op 528 3\nop 535 1500\nop 529 8\nop 531 0", 30.0f, 100.0f);
    // 528 uses the low bit of its argument: 3 sets the control bit here, and 2 clears it in the
    // next run.
    EXPECT_EQ(g_enemyCtrl->m_ctrlFlags & 1u, 1u);
    EXPECT_EQ(g_gameState.m_score, 1500);
    // The points rise from the enemy.
    const SmollNumberInf& pop = g_smollScore->m_slots[0];
    EXPECT_EQ(pop.m_active, 1);
    EXPECT_EQ(pop.m_pos.x, 30.0f);
    EXPECT_EQ(pop.m_pos.y, 100.0f);
    // Digits are stored lowest first, so 1500 is 0, 0, 5, 1 and the leading 1 sits at index 3.
    ASSERT_EQ(pop.m_digitCount, 4);
    EXPECT_EQ(pop.m_digits[3], 1);
    EXPECT_EQ(pop.m_digits[2], 5);
    SmollScoreInf::release();
    EXPECT_EQ(e->m_data.m_special, enemySpecialFunc(8));
    EXPECT_NE(e->m_data.m_special, nullptr);
    EXPECT_EQ(e->m_data.m_specialMode, 0);
    EXPECT_EQ(e->m_data.m_collisionFunc, nullptr);
    EnemyCtrlInf::release();

    // Starts close to the limit: 999999000 + 5000 would be 1000004000, which has to stop at
    // 999999999.
    g_gameState.m_score = 999999000;
    e = run("op 528 3\nop 528 2\nop 535 5000\nop 536 3\nop 530 1", 0.0f, 100.0f);
    EXPECT_EQ(g_enemyCtrl->m_ctrlFlags & 1u, 0u);
    EXPECT_EQ(g_gameState.m_score, 999999999) << "the scene score is capped";
    EXPECT_EQ(e->m_data.m_special, enemySpecialFunc(3));
    // 536 selects from the same function table as 529, but leaves mode 1 where 529 leaves mode 0.
    EXPECT_EQ(e->m_data.m_specialMode, 1);
    EXPECT_EQ(e->m_data.m_spareFunc, nullptr);
    EnemyCtrlInf::release();

    // Entry 0 and entries outside the table choose nothing and call nothing.
    for (const char* body : {"op 529 0", "op 529 9", "op 529 -1", "op 534 0", "op 534 9"}) {
        e = run(body, 0.0f, 100.0f);
        EXPECT_EQ(e->m_data.m_special, nullptr) << body;
        // Two further frames run the enemy's update with no function chosen; that the enemy is
        // still listed shows that the empty choice is skipped and does not end it.
        frames(2);
        EXPECT_TRUE(listed(e)) << body;
        EnemyCtrlInf::release();
    }
}

// Contrasts the two ways to use table entry 8: 534 calls it on the spot and forgets it, while 529
// stores it for the frame update. The step depends on F1 and not on the shrinking F2, so it stays
// at 0.025 and four frames take off 0.1.
TEST_F(EnemyShotTest, ShrinkRunsEveryFrameOnceChosenAndOnceWhenCalled) {
    // F1 = 0.5, F2 = 1: each call takes (1 - 0.5) / 20 off F2.
    const char* set = "pushf 0.5\npopf $-9980.0\npushf 1.0\npopf $-9979.0\n";
    EnemyInf* e = run(std::string(set) + "op 534 8", 0.0f, 100.0f);
    // 1.0 - 0.025 is already reached in the spawn frame, because 534 makes its call while the
    // script runs.
    EXPECT_FLOAT_EQ(e->m_data.m_f[2], 0.975f);
    frames(3);
    EXPECT_FLOAT_EQ(e->m_data.m_f[2], 0.975f) << "534 calls once";
    EnemyCtrlInf::release();

    e = run(std::string(set) + "op 529 8", 0.0f, 100.0f);
    frames(1);  // an enemy spawned outside the pass skips the pass's update
    // Compares against a value taken after the first frame, so the result does not depend on how
    // many steps had run by then.
    const float first = e->m_data.m_f[2];
    frames(4);
    EXPECT_NEAR(first - e->m_data.m_f[2], 4 * 0.025f, 1e-5) << "one step a frame";
}

// The cases fix the zone in which a neighbour holds the queued enemy back: less than 32 to either
// side and 12 to 48 below, both ends included. The neighbour must itself have a nonzero I1 and be
// neither hidden nor a boss. I1 of the queued enemy goes from 1 to 2 while it waits and from 2 to
// 3 once the way is free.
TEST_F(EnemyShotTest, QueueingWaitsBehindANeighbourBelowAndGoesWhenItLeaves) {
    // Both subs live in one script that is built once; the cases only clear the enemies and spawn
    // new ones.
    make(std::string(kBasic) + "sub Main\n100000: nop\nsub Queue\nop 529 2\n100000: nop\n");
    struct Case {
        const char* what;
        float dx, dy;
        int otherI1;
        uint32_t otherFlags;
        int expect;
    };
    const Case cases[] = {
        {"below, queued", 10.0f, 30.0f, 2, 0, 2},
        {"below, leader", -31.0f, 12.0f, 99, 0, 2},
        {"48 below", 0.0f, 48.0f, 2, 0, 2},
        {"too far aside", 32.0f, 30.0f, 2, 0, 1},
        {"too close below", 0.0f, 11.0f, 2, 0, 1},
        {"too far below", 0.0f, 49.0f, 2, 0, 1},
        {"above", 0.0f, -30.0f, 2, 0, 1},
        {"not queued", 0.0f, 30.0f, 0, 0, 1},
        {"hidden", 0.0f, 30.0f, 2, kEnemyHidden, 1},
        {"boss", 0.0f, 30.0f, 2, kEnemyBoss, 1},
    };
    for (const Case& k : cases) {
        g_enemyCtrl->clearAll();
        EnemyInf* q = spawn(0.0f, 100.0f, "Queue");
        EnemyInf* o = spawn(k.dx, 100.0f + k.dy, "Main");
        // I1 is written from outside after the spawn, since neither sub sets it. Both enemies must
        // have their values before the frames run, because the queued one reads its neighbour's I1
        // in its update.
        q->m_data.m_i[1] = 1;
        o->m_data.m_i[1] = k.otherI1;
        o->m_data.m_flags |= k.otherFlags;
        frames(2);  // enemies spawned outside the pass skip the pass's update
        EXPECT_EQ(q->m_data.m_i[1], k.expect) << k.what;
        // Only cases that ended up waiting have a release to test. Setting the neighbour's I1 to 0
        // takes it out of the queue without moving it.
        if (k.expect != 2) continue;
        o->m_data.m_i[1] = 0;
        frames(1);
        EXPECT_EQ(q->m_data.m_i[1], 3) << k.what << ": free once the neighbour is gone";
    }
}

// The new heading points from the neighbour back through the enemy: with a neighbour at (10, 10)
// it is atan2(-10, -10), which is -3 pi / 4. A distance of about 20.6 still turns the enemy and 24
// does not, and a neighbour with a nonzero I1 is ignored.
TEST_F(EnemyShotTest, RepulsionTurnsAwayFromACloseUnqueuedEnemy) {
    make(std::string(kBasic) + "sub Main\n100000: nop\nsub Repel\nop 529 3\n100000: nop\n");
    struct Case {
        float dx, dy;
        int otherI1;
        bool turns;
    };
    const Case cases[] = {
        {10.0f, 10.0f, 0, true},
        {-20.0f, 5.0f, 0, true},
        {24.0f, 0.0f, 0, false},
        {10.0f, 10.0f, 1, false},
    };
    for (const Case& k : cases) {
        g_enemyCtrl->clearAll();
        EnemyInf* r = spawn(0.0f, 100.0f, "Repel");
        spawn(k.dx, 100.0f + k.dy, "Main")->m_data.m_i[1] = k.otherI1;
        frames(1);  // enemies spawned outside the pass skip the pass's update
        // The marker angle is set after the first frame, so just one update can replace it. 0.25
        // matches none of the turned results, so an unchanged angle is easy to tell from a turn.
        r->m_data.m_abs.m_angle = 0.25f;
        frames(1);
        const float expect = k.turns ? atan2F(-k.dy, -k.dx) : 0.25f;
        EXPECT_FLOAT_EQ(r->m_data.m_abs.m_angle, expect) << k.dx << "," << k.dy << " I1 " << k.otherI1;
    }
}

// Table entry 4 is called directly on the enemy data, so no frame passes and headings stay fixed.
// F0 is the cone centre for the colour 6 bullet, F1 for the colour 3 one, and F2 the half-width
// for both. Inside its cone a bullet becomes type 28 with its own colour and a larger hit size;
// m_switched remembers this so that leaving the cone can turn it back.
TEST_F(EnemyShotTest, BulletSwitchingChangesBulletsEnteringAndLeavingTheCone) {
    // Emitter 0: one bullet of colour 6 heading at angle 0; emitter 1: colour 3 heading at pi/2.
    EnemyInf* e =
        run("op 500 0\nop 507 0 1\nop 505 0 0.0 0.0\nop 502 0 3 6\nop 501 0\n"
            "op 500 1\nop 507 1 1\nop 505 1 0.0 0.0\nop 502 1 3 3\nop 504 1 1.5707964 0.0\nop 501 1",
            0.0f, 100.0f);
    std::vector<const BulletDataInf*> got = live();
    ASSERT_EQ(got.size(), 2u);
    // The two bullets are told apart by colour rather than by slot, and this has to happen before
    // the first call, which changes the colours.
    const BulletDataInf* first = got[0]->m_color == 6 ? got[0] : got[1];
    const BulletDataInf* second = got[0]->m_color == 6 ? got[1] : got[0];
    EnemyDataInf& d = e->m_data;
    // Cones: the first group around 0.1, the second around 3 (pi/2 outside), half-width 0.2.
    d.m_f[0] = 0.1f;
    d.m_f[1] = 3.0f;
    d.m_f[2] = 0.2f;
    enemySpecialFunc(4)(&d);
    EXPECT_EQ(first->m_type, 28);
    EXPECT_EQ(first->m_color, 1);
    EXPECT_FLOAT_EQ(first->m_hitSize[0], 1.6f * bulletType(28)->m_hitSize);
    EXPECT_EQ(first->m_switched, 1);
    EXPECT_EQ(second->m_type, 3) << "outside its cone and never switched: unchanged";
    EXPECT_EQ(second->m_color, 3);
    // Turn the cones: the first bullet leaves its cone, the second enters its own.
    d.m_f[0] = 2.0f;
    d.m_f[1] = 1.5f;
    enemySpecialFunc(4)(&d);
    // Leaving the cone gives a fixed look, type 5 with colour 6, and not the type 3 that the
    // bullet was fired with. The hit size goes back to the plain size of type 5, without the
    // factor 1.6.
    EXPECT_EQ(first->m_type, 5);
    EXPECT_EQ(first->m_color, 6);
    EXPECT_FLOAT_EQ(first->m_hitSize[1], bulletType(5)->m_hitSize);
    EXPECT_EQ(first->m_switched, 0);
    EXPECT_EQ(second->m_type, 28);
    EXPECT_EQ(second->m_color, 0);
    EXPECT_EQ(second->m_switched, 1);
}

// I2 is set to 4 and names the tag of the bullet that the beam belongs to. No bullet carries it in
// the first half, so the enemy is removed; the second half supplies one.
TEST_F(EnemyShotTest, ABeamWithoutItsBulletEndsAtTwentyFrames) {
    EnemyInf* e = run("pushi 4\npopi $-9983\nop 529 6", 0.0f, 100.0f);
    int last = -1;
    for (int n = 0; n < 40 && listed(e); n++) {
        // The timer is read before each update, so the last value kept is the one that the
        // removing update found. Reading it afterwards would touch an enemy that may already be
        // gone.
        last = e->m_data.m_timer.m_cur;
        frames(1);
    }
    EXPECT_FALSE(listed(e));
    EXPECT_EQ(last, 20) << "removed by the update that finds its timer at 20";

    // With a live bullet carrying tag I2 the beam stays.
    EnemyCtrlInf::release();
    g_bullet->reset();
    e = run("pushi 4\npopi $-9983\nop 529 6\nop 500 0\nop 505 0 0.0 0.0\nop 501 0", 0.0f, 100.0f);
    ASSERT_EQ(live().size(), 1u);
    // The tag is put on the bullet by hand after the shot. Thirty more frames then go well past
    // the 20 at which the beam would have ended without it.
    for (BulletDataInf* b = g_bullet->m_bullets; b < g_bullet->sentinel(); b++)
        if (b->m_state == kBulletActive) b->m_tag = 4;
    frames(30);
    EXPECT_TRUE(listed(e));
}

// Adds the laser manager to the bullet fixture, since the laser instructions and the circle
// cancels act on both managers.
struct EnemyLaserTest : EnemyShotTest {
    void SetUp() override {
        EnemyShotTest::SetUp();
        ASSERT_NE(LaserInf::create(), nullptr) << log();
    }
    // The laser manager was created last and therefore goes first.
    void TearDown() override {
        LaserInf::release();
        EnemyShotTest::TearDown();
    }
    // Walks the manager's linked list from its head. The pointers refer to live lasers and are
    // stale once deleteAll or a release has run.
    static std::vector<LaserDataInf*> lasers() {
        std::vector<LaserDataInf*> out;
        for (LaserDataInf* l = g_laser->first(); l; l = l->m_next) out.push_back(l);
        return out;
    }
    // A line laser at (x, y) along angle 0, 64 long, with the id.
    static LaserDataInf* lineAt(float x, float y, int32_t id) {
        // The parameter block is a union of the kinds, so its whole byte array is cleared before
        // the line fields are set; otherwise fields not named here would hold garbage.
        LaserParamInf b;
        std::memset(b.m_bytes, 0, sizeof b.m_bytes);
        b.m_line.m_pos = {x, y, 0.0f};
        b.m_line.m_startLength = b.m_line.m_maxLength = 64.0f;
        b.m_line.m_width = 8.0f;
        // Cleared bytes would leave sound number 0 in both fields, so they are set to -1
        // explicitly.
        b.m_line.m_startSound = b.m_line.m_exSound = -1;
        g_laser->spawn(&b, kLaserLine);
        // Relies on a new laser being linked at the end of the list, which makes the last entry
        // the one just spawned.
        LaserDataInf* l = lasers().back();
        // The id is written to the live laser after the spawn, so that tests can address it by
        // number.
        l->m_id = id;
        return l;
    }
};

// One emitter filled field by field; every block takes its fields from the places the kind reads.
constexpr const char* kLaserEmitter =
    "op 500 3\nop 502 3 4 2\nop 504 3 4.0 0.5\nop 505 3 1.5 0.5\nop 524 3 6.0\nop 508 3 7 9\n"
    "op 600 3 10.0 200.0 50.0 12.0\nop 601 3 30 40 50 60 0x10\nop 509 3 0 0 0x4 5 6 0.25 0.75\n"
    "op 503 3 2.0 -3.0\n";

// The same emitter record is read in three ways, one for each laser kind. Distinct numbers are
// used for most fields, so that two swapped ones would show in the block.
TEST_F(EnemyLaserTest, BlocksAreBuiltFieldByFieldForEachKind) {
    EnemyInf* e = run(std::string(kLaserEmitter) + "op 525 3 40.0 50.0", 20.0f, 100.0f);
    const EnemyDataInf& d = e->m_data;
    // 4.0 lies beyond pi, so comparing with the normalised angle shows that the block does not
    // take the raw value.
    const float angle = normalizeAngle(4.0f);
    const Vec3 at = {42.0f, 47.0f, 0.0f};  // absolute position + offset

    const LaserParamInf lb = enemyLaserBlock(d, 3, kLaserLine, 0);
    const LaserLineParamInf& l = lb.m_line;
    EXPECT_EQ(l.m_pos.x, at.x);
    EXPECT_EQ(l.m_pos.y, at.y);
    EXPECT_EQ(l.m_pos.z, 0.0f);
    EXPECT_FLOAT_EQ(l.m_angle, angle);
    EXPECT_EQ(l.m_startLength, 10.0f);
    EXPECT_EQ(l.m_maxLength, 200.0f);
    EXPECT_EQ(l.m_travelLimit, 50.0f);
    EXPECT_EQ(l.m_width, 12.0f);
    EXPECT_EQ(l.m_speed, 1.5f);
    EXPECT_EQ(l.m_type, 4);
    EXPECT_EQ(l.m_color, 2);
    EXPECT_EQ(l.m_distance, 6.0f);
    EXPECT_EQ(l.m_unused, 1);
    EXPECT_EQ(l.m_ex[0].m_type, 0x4u);
    EXPECT_EQ(l.m_ex[0].m_c, 5);
    EXPECT_EQ(l.m_ex[0].m_b, 0.75f);
    EXPECT_EQ(l.m_startSound, 7);
    EXPECT_EQ(l.m_exSound, 9);
    // The block is as large as the biggest kind; the bytes behind the line fields must be zero and
    // not leftovers.
    for (int i = kLaserLineParamSize; i < kLaserParamSize; i++) EXPECT_EQ(lb.m_bytes[i], 0) << i;

    // For a beam the same sources change their meaning: speed 1 becomes the growth, the four
    // numbers of 601 become the lengths of its phases in frames, and the id comes from the
    // argument, 77.
    const LaserParamInf ib = enemyLaserBlock(d, 3, kLaserInfinite, 77);
    const LaserInfiniteParamInf& b = ib.m_infinite;
    EXPECT_EQ(b.m_pos.x, at.x);
    EXPECT_EQ(b.m_vel.x, 0.0f);
    EXPECT_FLOAT_EQ(b.m_angle, angle);
    EXPECT_EQ(b.m_angularSpeed, 0.0f);
    EXPECT_EQ(b.m_maxLength, 200.0f);
    EXPECT_EQ(b.m_startLength, 10.0f);
    EXPECT_EQ(b.m_maxWidth, 12.0f);
    EXPECT_EQ(b.m_growth, 1.5f);
    EXPECT_EQ(b.m_warnFrames, 30);
    EXPECT_EQ(b.m_widenFrames, 40);
    EXPECT_EQ(b.m_fullFrames, 50);
    EXPECT_EQ(b.m_narrowFrames, 60);
    EXPECT_EQ(b.m_startSound, 7);
    EXPECT_EQ(b.m_unused, 9);
    EXPECT_EQ(b.m_id, 77);
    EXPECT_EQ(b.m_distance, 6.0f);
    EXPECT_EQ(b.m_type, 4);
    EXPECT_EQ(b.m_color, 2);
    // The script gave 0x10, so the block is expected to carry the extra bit 0x2 as well.
    EXPECT_EQ(b.m_flags, 0x12u);
    EXPECT_EQ(b.m_ex[0].m_a, 0.25f);

    const LaserParamInf cb = enemyLaserBlock(d, 3, kLaserCurve, 0);
    const LaserCurveParamInf& c = cb.m_curve;
    EXPECT_EQ(c.m_pos.y, at.y);
    EXPECT_FLOAT_EQ(c.m_angle, angle);
    EXPECT_EQ(c.m_width, 12.0f);
    EXPECT_EQ(c.m_speed, 1.5f);
    EXPECT_EQ(c.m_type, 4);
    EXPECT_EQ(c.m_color, 2);
    // The first number of 601 is the warning time of a beam but the node count of a curve.
    EXPECT_EQ(c.m_nodeCount, 30);
    EXPECT_EQ(c.m_distance, 6.0f);
    EXPECT_EQ(c.m_unused, 1);
    EXPECT_EQ(c.m_ex[0].m_d, 6);
    EXPECT_EQ(c.m_startSound, 7);
    EXPECT_EQ(c.m_exSound, 9);
    EXPECT_EQ(c.m_copyPath, nullptr);

    // Without the absolute position the laser starts at the enemy + the offset.
    EnemyCtrlInf::release();
    // The second run leaves out 525, so the base is the enemy again: 20 + 2 = 22 and 100 - 3 = 97.
    e = run(kLaserEmitter, 20.0f, 100.0f);
    const LaserParamInf rel = enemyLaserBlock(e->m_data, 3, kLaserLine, 0);
    EXPECT_EQ(rel.m_line.m_pos.x, 22.0f);
    EXPECT_EQ(rel.m_line.m_pos.y, 97.0f);
}

// 602 spawns a line and 603 a beam from the same emitter, and the list keeps them in that order.
// The third instruction shows that an emitter index out of range spawns nothing.
TEST_F(EnemyLaserTest, SpawnInstructionsHandTheBlocksToTheLaserManager) {
    run(std::string(kLaserEmitter) + "op 602 3\nop 603 3 77\nop 603 16 5", 20.0f, 100.0f);
    const std::vector<LaserDataInf*> got = lasers();
    ASSERT_EQ(got.size(), 2u) << "emitter 16 does not exist";
    EXPECT_EQ(got[0]->m_kind, kLaserLine);
    EXPECT_EQ(got[0]->m_param.m_line.m_maxLength, 200.0f);
    EXPECT_EQ(got[0]->m_type, 4);
    EXPECT_EQ(got[1]->m_kind, kLaserInfinite);
    EXPECT_EQ(got[1]->m_id, 77) << "the beam takes its id from the instruction";
    EXPECT_EQ(got[1]->m_param.m_infinite.m_warnFrames, 30);
}

// Some instructions change the running laser and others only its parameter block, so both are
// checked each time. 607 sets the live width and leaves the block at 8, while 609 does the
// opposite. In the last case id 4 belongs to no laser and id 0 does not reach the one with id 5,
// so nothing changes.
TEST_F(EnemyLaserTest, LiveLaserInstructionsFindTheirLaserById) {
    struct Case {
        const char* body;
        float x, y, angle, speed, width, blockWidth, maxLength;
    };
    // The laser with id 5 starts at (0, 50), angle 0, speed 0, width 0 (block width 8), 64 long.
    const Case cases[] = {
        {"op 604 5 10.0 20.0", 10.0f, 20.0f, 0.0f, 0.0f, 0.0f, 8.0f, 64.0f},
        {"op 605 5 1.0 300.0", 0.0f, 50.0f, 0.0f, 0.0f, 0.0f, 8.0f, 300.0f},
        {"op 606 5 3.5", 0.0f, 50.0f, 0.0f, 3.5f, 0.0f, 8.0f, 64.0f},
        {"op 607 5 6.0", 0.0f, 50.0f, 0.0f, 0.0f, 6.0f, 8.0f, 64.0f},
        {"op 608 5 0.5", 0.0f, 50.0f, 0.5f, 0.0f, 0.0f, 8.0f, 64.0f},
        {"op 609 5 24.0", 0.0f, 50.0f, 0.0f, 0.0f, 0.0f, 24.0f, 64.0f},
        {"op 604 4 10.0 20.0\nop 606 0 3.0", 0.0f, 50.0f, 0.0f, 0.0f, 0.0f, 8.0f, 64.0f},
    };
    for (const Case& k : cases) {
        g_laser->deleteAll();
        LaserDataInf* l = lineAt(0.0f, 50.0f, 5);
        // Separates the live width from the 8 in the block; with equal values 607 and 609 could
        // not be told apart.
        l->m_width = 0.0f;
        run(k.body, 0.0f, 100.0f);
        EXPECT_EQ(l->m_pos.x, k.x) << k.body;
        EXPECT_EQ(l->m_pos.y, k.y) << k.body;
        EXPECT_EQ(l->m_angle, k.angle) << k.body;
        EXPECT_EQ(l->m_speed, k.speed) << k.body;
        EXPECT_EQ(l->m_width, k.width) << k.body;
        EXPECT_EQ(l->m_param.m_line.m_width, k.blockWidth) << k.body;
        EXPECT_EQ(l->m_param.m_line.m_maxLength, k.maxLength) << k.body;
        // Only the 605 case changes the maximum length. It also writes its angle 1.0 to the block
        // and sets the start length from 64 to 0, while the live angle checked above stays 0.
        if (k.maxLength != 64.0f) {
            EXPECT_EQ(l->m_param.m_line.m_angle, 1.0f) << k.body;
            EXPECT_EQ(l->m_param.m_line.m_startLength, 0.0f) << k.body;
        }
        EnemyCtrlInf::release();
    }
}

// The two lasers with id 5 are not neighbours in the list, so a search that stopped at the first
// match would miss one. Their ids drop to 0 as they are deleted; the calls with 0 and 99 must
// leave the laser with id 6 alone.
TEST_F(EnemyLaserTest, CancelByIdTakesEveryLaserWithTheId) {
    LaserDataInf* a = lineAt(0.0f, 50.0f, 5);
    LaserDataInf* b = lineAt(0.0f, 80.0f, 6);
    LaserDataInf* c = lineAt(0.0f, 110.0f, 5);
    run("op 610 5\nop 610 0\nop 610 99", 0.0f, 100.0f);
    EXPECT_EQ(a->m_id, 0);
    EXPECT_EQ(c->m_id, 0);
    EXPECT_EQ(a->m_state, kLaserDeleted);
    EXPECT_EQ(c->m_state, kLaserDeleted);
    EXPECT_EQ(b->m_id, 6);
    EXPECT_EQ(b->m_state, kLaserNormal);
}

// The laser runs from x = -32 to 32 at the enemy's height, so its ends are 32 away from the
// centre. A radius of 40 covers it fully, while a radius of 2 touches its middle without holding a
// segment.
TEST_F(EnemyLaserTest, CircleCancelsReachLasersToo) {
    for (const char* body :
         {"op 512 40.0", "op 513 40.0", "op 532 40.0", "op 533 40.0", "op 510", "op 512 2.0"}) {
        g_laser->deleteAll();
        LaserDataInf* l = lineAt(-32.0f, 100.0f, 5);
        // Set by hand, because no laser update runs between the spawn here and the cancel in the
        // enemy's first frame.
        l->m_updated = 1;
        run(body, 0.0f, 100.0f);
        // Every segment lies inside a circle of 40: the whole laser goes; one of 2 holds none.
        const bool gone = l->m_deleteRequest || l->m_state == kLaserDeleted;
        EXPECT_EQ(gone, std::string(body) != "op 512 2.0") << body;
        EnemyCtrlInf::release();
    }
}

// I0 gives the first of five consecutive ids, here 10 to 14, F2 the angle of the star and F3 its
// turn per call. For k = 0 the angle is 0.5, so the laser starts at about (112.3, 161.4), on a
// circle of 128 around the enemy at (0, 100), and points back across it.
TEST_F(EnemyLaserTest, LaserStarPlacesFiveLasersOnACircle) {
    std::vector<LaserDataInf*> star;
    for (int k = 0; k < 5; k++) star.push_back(lineAt(0.0f, 0.0f, 10 + k));
    EnemyInf* e = run("", 0.0f, 100.0f);
    EnemyDataInf& d = e->m_data;
    d.m_i[0] = 10;
    d.m_f[2] = 0.5f;
    d.m_f[3] = 0.1f;
    enemySpecialFunc(5)(&d);
    for (int k = 0; k < 5; k++) {
        const float a = 0.5f + static_cast<float>(k) * kPi2 / 5.0f;
        EXPECT_NEAR(star[k]->m_pos.x, 128.0f * cosF(a), 1e-3) << k;
        EXPECT_NEAR(star[k]->m_pos.y, 100.0f + 128.0f * sinF(a), 1e-3) << k;
        EXPECT_NEAR(star[k]->m_angle, normalizeAngle(a - kPi / 10.0f + kPi), 1e-5) << k;
    }
    // The turn is applied after placing: the positions above still use 0.5, and 0.5 + 0.1 is there
    // for the next call.
    EXPECT_FLOAT_EQ(d.m_f[2], 0.6f);
}

// I1 counts the calls and I2 is the period, so with I2 = 2 the second call sheds. Of the three
// lasers only the first can: id 3 is not served, and the laser with id 2 is shorter than the 32
// that must lie between its origin and a shed bullet.
TEST_F(EnemyLaserTest, SheddingDropsABulletAlongLasersOneAndTwoEveryI2Calls) {
    LaserDataInf* one = lineAt(0.0f, 100.0f, 1);
    lineAt(0.0f, 200.0f, 3);  // other ids shed nothing
    LaserDataInf* shortOne = lineAt(0.0f, 300.0f, 2);
    shortOne->m_length = 31.0f;  // too short
    EnemyInf* e = run("", 0.0f, 100.0f);
    EnemyDataInf& d = e->m_data;
    d.m_i[2] = 2;
    // Old requests are cleared so that the 40 looked for below must come from the shedding.
    for (int i = 0; i < SE_REQUEST_SLOTS; i++) g_sound.m_reqIds[i] = -1;
    enemySpecialFunc(1)(&d);
    EXPECT_TRUE(live().empty()) << "the first of every two calls sheds nothing";
    enemySpecialFunc(1)(&d);
    EXPECT_EQ(d.m_i[1], 2);
    const std::vector<const BulletDataInf*> got = live();
    ASSERT_EQ(got.size(), 1u);
    const BulletDataInf* b = got[0];
    EXPECT_EQ(b->m_type, 17);
    // Colour and place along the laser are checked as ranges, as neither is a fixed value here;
    // only the row and the speed of 0 are exact.
    EXPECT_GE(b->m_color, 0);
    EXPECT_LE(b->m_color, 2);
    EXPECT_EQ(b->m_speed, 0.0f);
    // On the laser, between 32 and its length from the origin.
    EXPECT_NEAR(b->m_pos.y, one->m_pos.y, 1e-3);
    EXPECT_GE(b->m_pos.x - one->m_pos.x, 32.0f - 1e-3f);
    EXPECT_LE(b->m_pos.x - one->m_pos.x, 64.0f + 1e-3f);
    bool sound = false;
    for (int i = 0; i < SE_REQUEST_SLOTS; i++) sound = sound || g_sound.m_reqIds[i] == 40;
    EXPECT_TRUE(sound);
    // A period of 0 is a case of its own and switches the shedding off; the single bullet still
    // found is the one from the second call.
    d.m_i[2] = 0;
    enemySpecialFunc(1)(&d);
    EXPECT_EQ(live().size(), 1u) << "I2 of 0 never sheds";
}

}  // namespace
