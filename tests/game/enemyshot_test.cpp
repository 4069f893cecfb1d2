// The bullet emitters of an enemy: fields filled by the script, then fired through the bullet
// manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/bullet.h"
#include "game/enemy.h"
#include "game/support/bulletfix.h"
#include "game/support/enemyrun.h"

namespace {

struct EnemyShotTest : EnemyTest {
    void SetUp() override {
        EnemyTest::SetUp();
        put("bullet.anm", bulletFixtureAnm());
        SprtGroupInf* anm = m_ctrl->preloadAnimFile("bullet.anm", kBulletAnmSlot);
        ASSERT_NE(anm, nullptr) << log();
        anm->m_cursor.store(1);
        while (anm->m_cursor.load() > 0) ASSERT_NE(m_ctrl->postloadAnim(anm), nullptr) << log();
        ASSERT_NE(BulletInf::create(), nullptr) << log();
    }
    void TearDown() override {
        BulletInf::release();
        EnemyTest::TearDown();
    }
    // An enemy at (x, y) whose first frame ran `body`.
    EnemyInf* run(const std::string& body, float x, float y) {
        make(std::string(kBasic) + "sub Main\n" + body + "\n100000: nop\n");
        return spawn(x, y, "Main");
    }
    static std::vector<const BulletDataInf*> live() {
        std::vector<const BulletDataInf*> out;
        for (int i = 0; i < kBulletCount; i++)
            if (g_bullet->m_bullets[i].m_state != kBulletFree) out.push_back(&g_bullet->m_bullets[i]);
        return out;
    }
};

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

TEST_F(EnemyShotTest, ShootFiresTheEmitterFromTheEnemyPlusItsOffset) {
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
        float r = b->m_angle - 0.5f;
        while (r < -1e-4f) r += kPi2;
        while (r >= kPi2 - 1e-4f) r -= kPi2;
        turns.push_back(r);
    }
    std::sort(turns.begin(), turns.end());
    for (int i = 0; i < 4; i++) EXPECT_NEAR(turns[i], kPi / 2.0f * static_cast<float>(i), 1e-4) << i;
}

}  // namespace
