// The enemy instruction set and special variables, with scripts written in the assembler's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/support/anmload.h"
#include "faceanm.h"
#include "frontanm.h"
#include "game/background.h"
#include "game/card.h"
#include "game/cardname.h"
#include "game/enemy.h"
#include "game/front.h"
#include "game/game.h"
#include "game/laser.h"
#include "game/message.h"
#include "game/mother.h"
#include "game/photo.h"
#include "game/rmesh.h"
#include "game/support/bulletfix.h"
#include "game/support/enemyrun.h"
#include "game/support/pausefix.h"
#include "msgwriter.h"
#include "photoanm.h"
#include "sampleanm.h"
#include "stdwriter.h"

namespace {

struct EnemyCmdTest : EnemyTest {
    // A manager whose "Main" sub is `body` (plus the subs of kBasic), and an enemy running it at
    // (x, y); its first frame has run.
    EnemyInf* run(const std::string& body, float x = 0.0f, float y = 100.0f) {
        make(std::string(kBasic) + "sub Main\n" + body + "\n100000: nop\n");
        return spawn(x, y, "Main");
    }
};

// ---- variables ----

TEST_F(EnemyCmdTest, SpecialVariablesReadTheEnemyTheManagerAndTheGame) {
    EnemyInf* e = run("", 12.0f, 80.0f);
    EnemyDataInf& d = e->m_data;
    d.m_abs.m_angle = 0.5f;
    d.m_rel.m_speed = 2.0f;
    d.m_life = 77;
    d.m_i[1] = 5;
    d.m_f[6] = 1.25f;
    g_gameState.m_rank = 2;
    g_gameState.m_counterA = 3;
    g_gameState.m_character = 1;
    g_enemyCtrl->m_counters[1] = 41;
    g_enemyCtrl->m_globalFloats[7] = 8.5f;
    struct IntCase {
        int id;
        int value;
    };
    const IntCase ints[] = {
        {-9997, 12}, {-9996, 80},  {-9954, 77}, {-9984, 5},  {-9959, 2},       {-9951, 1},
        {-9953, 0},  {-9948, 41},  {-9946, 1},  {-9945, 5},  {-9914, e->m_id}, {-9931, e->m_id},
        {-9957, 1},  {-9962, 128}, {-9998, 0},  {-12345, 0},
    };
    for (const IntCase& k : ints) EXPECT_EQ(e->getIntVar(k.id), k.value) << k.id;
    struct FloatCase {
        int id;
        float value;
    };
    const FloatCase floats[] = {
        {-9977, 12.0f}, {-9971, 0.5f}, {-9968, 2.0f},   {-9933, 1.25f}, {-9915, 8.5f},
        {-9954, 77.0f}, {-9963, 0.0f}, {-9962, 128.0f}, {-12345, 0.0f},
    };
    for (const FloatCase& k : floats) EXPECT_FLOAT_EQ(e->getFloatVar(k.id), k.value) << k.id;
    // Boss 0 takes over -9963/-9962 and the borrowed locals.
    EnemyInf* b = spawn(-30.0f, 60.0f);
    b->m_data.m_i[0] = 9;
    g_enemyCtrl->claimBossSlot(b, 0);
    EXPECT_FLOAT_EQ(e->getFloatVar(-9963), -30.0f);
    EXPECT_FLOAT_EQ(e->getFloatVar(-9962), 60.0f);
    EXPECT_EQ(e->getIntVar(-9943), 9);
    EXPECT_EQ(e->getIntVarPtr(-9943), &b->m_data.m_i[0]);
    // Read-only and unknown ids have no address.
    for (int id : {-9997, -9954, -9914, -12345}) {
        EXPECT_EQ(e->getIntVarPtr(id), nullptr) << id;
        EXPECT_EQ(e->getFloatVarPtr(id), nullptr) << id;
    }
}

TEST_F(EnemyCmdTest, RandomVariablesDrawFromTheGameGenerator) {
    EnemyInf* e = run("");
    RandInf mirror = g_rand;
    const float f = e->getFloatVar(-9999);
    EXPECT_EQ(f, mirror.randFloat());
    const float a = e->getFloatVar(-9998);
    EXPECT_EQ(a, mirror.randFloatSigned() * kPi);
    const int i = e->getIntVar(-10000);
    EXPECT_EQ(i, static_cast<int>(mirror.rand32() & 0x7fffffffu));
    EXPECT_EQ(e->getIntVar(-9998), 0);  // float only: no draw
    EXPECT_EQ(g_rand.m_count, mirror.m_count);
}

// Scripts store through the writable variables; a store to a read-only one stops the script
// (the runner's rule) without writing anything.
TEST_F(EnemyCmdTest, ScriptsWriteTheWritableVariables) {
    EnemyInf* e = run(R"(
pushi 7
popi $-9985
pushf 3.5
popf $-9933.0
pushf 40.0
popf $-9995.0
pushi 4
popi $-9925
pushf 2.0
popf $-9915.0
)");
    EXPECT_EQ(e->m_data.m_i[0], 7);
    EXPECT_FLOAT_EQ(e->m_data.m_f[6], 3.5f);
    EXPECT_FLOAT_EQ(e->m_data.m_abs.m_pos.x, 40.0f);
    EXPECT_EQ(g_enemyCtrl->m_globalInts[1], 4);
    EXPECT_FLOAT_EQ(g_enemyCtrl->m_globalFloats[7], 2.0f);
    EXPECT_NE(e->m_main.m_ip, nullptr) << log();
    EnemyCtrlInf::release();

    e = run("pushi 9\npopi $-9954");
    EXPECT_EQ(e->m_data.m_life, 0);
    EXPECT_EQ(e->m_main.m_ip, nullptr);
    EXPECT_NE(log().find("not a variable"), std::string::npos) << log();
}

// ---- movement ----

TEST_F(EnemyCmdTest, MovementInstructionsSetPositionAngleAndSpeed) {
    struct Case {
        const char* what;
        const char* script;
        bool mirrored;
        float x, y, angle, speed;
    };
    const Case cases[] = {
        {"300 keeps x", "op 300 -999999.0 100.0", false, 10.0f, 100.0f, 0.0f, 0.0f},
        {"300 both", "op 300 -20.0 30.0", false, -20.0f, 30.0f, 0.0f, 0.0f},
        {"316 adds", "op 316 5.0 -5.0 0.0", false, 15.0f, 45.0f, 0.0f, 0.0f},
        {"304 mirrored angle 0", "op 304 0.0 2.0", true, 10.0f, 50.0f, kPi, 2.0f},
        {"328 ignores the mirror", "op 328 0.0 2.0", true, 10.0f, 50.0f, 0.0f, 2.0f},
        {"304 keeps the speed", "op 304 1.0 -999999.0", false, 10.0f, 50.0f, 1.0f, 0.0f},
    };
    for (const Case& k : cases) {
        make(std::string(kBasic) + "sub Main\n" + k.script + "\n100000: nop\n");
        EnemySpawnInf r = {};
        r.m_pos = {10.0f, 50.0f, 0.0f};
        r.m_mirror = k.mirrored ? 1 : 0;
        EnemyInf* e = g_enemyCtrl->spawnEnemy(r, "Main");
        const EnemyDataInf& d = e->m_data;
        EXPECT_FLOAT_EQ(d.m_abs.m_pos.x, k.x) << k.what;
        EXPECT_FLOAT_EQ(d.m_abs.m_pos.y, k.y) << k.what;
        EXPECT_NEAR(std::fabs(d.m_abs.m_angle), k.angle, 1e-6f) << k.what;
        EXPECT_FLOAT_EQ(d.m_abs.m_speed, k.speed) << k.what;
        EXPECT_FLOAT_EQ(d.pos().x, k.x) << k.what << ": final position recomputed";
        EnemyCtrlInf::release();
    }
}

TEST_F(EnemyCmdTest, AngleInterpolationTurnsTheShortWay) {
    EnemyInf* e = run("op 304 3.0 1.0\nop 305 10 0 -3.0 1.0");
    float prev = e->m_data.m_abs.m_angle;
    for (int i = 0; i < 11; i++) {  // the first pass after the spawn only clears its mark
        frames(1);
        const float a = e->m_data.m_abs.m_angle;
        EXPECT_GT(std::fabs(a), 2.9f) << "frame " << i << " passed near 0: " << a;
        prev = a;
    }
    EXPECT_NEAR(prev, -3.0f, 1e-4f);
}

TEST_F(EnemyCmdTest, PositionInterpolatorMovesToTheTarget) {
    EnemyInf* e = run("op 301 10 0 50.0 -999999.0", 0.0f, 100.0f);
    frames(12);
    EXPECT_NEAR(e->m_data.pos().x, 50.0f, 0.01f);
    EXPECT_NEAR(e->m_data.pos().y, 100.0f, 0.01f);
}

TEST_F(EnemyCmdTest, OrbitCentresOnTheStandingPointAndMovesWithItsCentre) {
    EnemyInf* e = run("op 308 0.0 0.0 20.0 0.0\n1: op 318 10.0 -999999.0", 0.0f, 100.0f);
    const EnemyDataInf& d = e->m_data;
    EXPECT_TRUE(d.m_abs.m_flags & MOTION_ORBIT);
    EXPECT_FLOAT_EQ(d.m_abs.m_vel.x, 0.0f);
    EXPECT_FLOAT_EQ(d.pos().x, 20.0f);
    EXPECT_FLOAT_EQ(d.pos().y, 100.0f);
    frames(2);
    EXPECT_FLOAT_EQ(d.m_abs.m_vel.x, 10.0f);
    EXPECT_FLOAT_EQ(d.m_abs.m_vel.y, 100.0f);
    EXPECT_FLOAT_EQ(d.pos().x, 30.0f);
    // An angular speed turns it about the centre at the radius.
    e->m_data.m_abs.m_speed = kPi / 2.0f;
    frames(1);
    EXPECT_NEAR(d.pos().x, 10.0f, 0.02f);
    EXPECT_NEAR(d.pos().y, 120.0f, 0.02f);
}

TEST_F(EnemyCmdTest, HermiteMoveEndsOnItsTarget) {
    EnemyInf* e = run("op 325 20 0.0 50.0 -40.0 150.0 0.0 -50.0", 0.0f, 100.0f);
    frames(22);
    EXPECT_NEAR(e->m_data.pos().x, -40.0f, 0.01f);
    EXPECT_NEAR(e->m_data.pos().y, 150.0f, 0.01f);
}

// Wander picks a heading that leads back into the move limit: right from its left quarter, left
// from its right quarter, down from the upper quarter, up from the lower one, never straight up or
// down; the speed then falls from p2 to 0.
TEST_F(EnemyCmdTest, WanderHeadsBackIntoTheMoveLimit) {
    struct Case {
        const char* what;
        Vec2 pos;
        bool (*ok)(float);
    };
    const Case cases[] = {
        {"left quarter", {-60.0f, 200.0f}, [](float a) { return std::fabs(a) <= kPi / 3.0f + 1e-5f; }},
        {"right quarter", {60.0f, 200.0f}, [](float a) { return std::fabs(a) >= 2.0f * kPi / 3.0f - 1e-5f; }},
        {"upper quarter", {0.0f, 120.0f}, [](float a) { return a >= 0.0f; }},
        {"lower quarter", {0.0f, 280.0f}, [](float a) { return a <= 0.0f; }},
    };
    for (const Case& k : cases) {
        for (uint16_t seed : {1, 77, 4242, 9000, 31337, 65000}) {
            make(std::string(kBasic) +
                 "sub Main\nop 404 0.0 200.0 160.0 240.0\nop 312 30 0 3.0\n100000: nop\n");
            g_rand.m_state = seed;
            EnemyInf* e = spawn(k.pos.x, k.pos.y, "Main");
            const InterpInf<Vec2>& ip = e->m_data.m_absAngleInterp;
            ASSERT_TRUE(ip.active()) << k.what;
            const float a = ip.m_p0.x;
            EXPECT_TRUE(k.ok(a)) << k.what << " seed " << seed << " angle " << a;
            EXPECT_GE(std::fabs(std::fabs(a) - kPi / 2.0f), 0.05f - 1e-5f) << k.what;
            EXPECT_FLOAT_EQ(ip.m_p0.y, 3.0f);
            EXPECT_FLOAT_EQ(ip.m_p1.y, 0.0f);
            EXPECT_EQ(ip.m_p1.x, a);
            EnemyCtrlInf::release();
        }
    }
}

// ---- properties and bosses ----

TEST_F(EnemyCmdTest, PropertyInstructionsSetTheEnemyData) {
    EnemyInf* e = run(R"(
op 400 10.0 12.0
op 401 6.0 8.0
op 402 0x84
op 403 0x80
op 404 0.0 100.0 50.0 60.0
op 407 1 3
op 408 20.0 30.0
op 410 1
op 411 250
op 450 7
op 452 3
op 462 1500
op 463 "Photo"
op 426 4.0
op 414 2 5 90 "Count"
op 414 3 -1 90 "Time"
op 421 2 "Time"
)");
    const EnemyDataInf& d = e->m_data;
    EXPECT_FLOAT_EQ(d.m_photoBox.x, 10.0f);
    EXPECT_FLOAT_EQ(d.m_hitBox.y, 8.0f);
    EXPECT_EQ(d.m_flags & 0xffu, 0x4u);
    EXPECT_TRUE(d.m_flags & kEnemyMoveLimit);
    EXPECT_FLOAT_EQ(d.m_moveLimit[3], 60.0f);
    EXPECT_EQ(d.m_drop.m_extraCount, 3);
    EXPECT_FLOAT_EQ(d.m_drop.m_height, 30.0f);
    EXPECT_EQ(d.m_drop.m_mainItem, 1);
    EXPECT_EQ(d.m_life, 250);
    EXPECT_EQ(d.m_maxLife, 250);
    EXPECT_EQ(d.m_killKey, 7);
    EXPECT_EQ(d.m_layerOffset, 3);
    EXPECT_EQ(d.m_photoValue, 1500);
    ASSERT_NE(d.m_photoSub, nullptr);
    EXPECT_STREQ(d.m_photoSub, "Photo");
    EXPECT_FLOAT_EQ(d.m_protectRadiusSq, 16.0f);
    EXPECT_EQ(d.m_interrupts[2].m_countThreshold, 5);
    EXPECT_EQ(d.m_interrupts[2].m_timeThreshold, 90);
    EXPECT_STREQ(d.m_interrupts[2].m_countSub, "Count");
    EXPECT_STREQ(d.m_interrupts[2].m_timeSub, "Time");
    EXPECT_EQ(d.m_interrupts[3].m_countThreshold, -1);
    EXPECT_EQ(d.m_interrupts[3].m_timeThreshold, -1);  // a negative count leaves the rest
}

TEST_F(EnemyCmdTest, BossSlotInstructionClaimsAndFreesAndHoldsTheWaiter) {
    make(std::string(kBasic) + R"(
sub Boss
op 412 0
10: op 412 -1
100000: nop
sub Waiter
op 420
pushi 1
popi $-9985
100000: nop
)");
    EnemyInf* b = spawn(0, 100, "Boss");
    EXPECT_EQ(g_enemyCtrl->boss(0), b);
    EXPECT_TRUE(b->m_data.m_flags & kEnemyBoss);
    EnemyInf* w = spawn(0, 100, "Waiter");
    frames(5);
    EXPECT_EQ(w->m_data.m_i[0], 0) << "420 holds while boss 0 lives";
    frames(10);
    EXPECT_EQ(g_enemyCtrl->boss(0), nullptr);
    EXPECT_FALSE(b->m_data.m_flags & kEnemyBoss);
    EXPECT_EQ(w->m_data.m_i[0], 1);
    EnemyCtrlInf::release();

    make(std::string(kBasic) + "sub Main\nop 412 8\n100000: nop\n");
    EnemyInf* e = spawn(0, 100, "Main");
    EXPECT_FALSE(e->m_data.m_flags & kEnemyBoss);
    EXPECT_EQ(e->m_data.m_bossSlot, -1);
    EXPECT_NE(log().find("boss slot 8 does not exist"), std::string::npos);
}

TEST_F(EnemyCmdTest, RankInstructionsSelectAndScale) {
    struct Case {
        const char* script;
        int rankLevel;
        int rank;
        float expect;
    };
    const Case cases[] = {
        {"op 430 $-9981.0 1.0 2.0 3.0 4.0", 0, 1, 2.0f},
        {"op 430 $-9981.0 1.0 2.0 3.0 4.0", 700, 1, 4.0f},
        {"op 430 $-9981.0 1.0 2.0 3.0 4.0", -300, 1, 1.0f},
        {"op 430 $-9981.0 1.0 2.0 3.0 4.0", -512, 1, -7.0f},  // unchanged
        {"op 431 $-9981.0 10.0 30.0", 0, 1, 20.0f},
        {"op 431 $-9981.0 10.0 30.0", -512, 1, 15.0f},
        {"op 429 $-9981.0 1.0 2.0", 0, 1, -7.0f},  // below 512: unchanged
        {"op 429 $-9981.0 1.0 2.0", 512, 1, 2.0f},
        {"op 436 $-9981.0 1.0 2.0 3.0 4.0", 0, 0, 1.0f},
        {"op 436 $-9981.0 1.0 2.0 3.0 4.0", 0, 3, 4.0f},
        {"op 436 $-9981.0 1.0 2.0 3.0 4.0", 0, 5, -7.0f},
    };
    for (const Case& k : cases) {
        g_gameState.m_rankLevel = k.rankLevel;
        g_gameState.m_rank = k.rank;
        make(std::string(kBasic) + "sub Main\npushf -7.0\npopf $-9981.0\n" + k.script + "\n100000: nop\n");
        EnemyInf* e = spawn(0, 100, "Main");
        e->m_main.m_rankMask = 0xff;
        EXPECT_FLOAT_EQ(e->m_data.m_f[0], k.expect)
            << k.script << " level " << k.rankLevel << " rank " << k.rank;
        EnemyCtrlInf::release();
    }
    // The int forms: 434 truncates toward zero.
    g_gameState.m_rankLevel = -1000;
    g_gameState.m_rank = 1;
    make(std::string(kBasic) + "sub Main\nop 434 $-9985 0 -100\nop 433 $-9984 1 2 3 4\n100000: nop\n");
    EnemyInf* e = spawn(0, 100, "Main");
    EXPECT_EQ(e->m_data.m_i[0], -1);  // -100 * 24 / 2048 = -1.17
    EXPECT_EQ(e->m_data.m_i[1], 0);   // below -400: unchanged
}

TEST_F(EnemyCmdTest, RankWaitDelaysByTheRankValue) {
    // The frame in which the instruction after the wait runs, for each rank value.
    auto ranAt = [&](int rank) {
        g_gameState.m_rank = rank;
        EnemyInf* e = run("op 448 2 6 9 12\npushi 1\npopi $-9985");
        int at = -1;
        for (int f = 1; f <= 20 && at < 0; f++) {
            frames(1);
            if (e->m_data.m_i[0]) at = f;
        }
        EnemyCtrlInf::release();
        return at;
    };
    const int r0 = ranAt(0), r1 = ranAt(1), r2 = ranAt(2), r3 = ranAt(3), r7 = ranAt(7);
    ASSERT_GT(r0, 0);
    EXPECT_EQ(r1 - r0, 4);
    EXPECT_EQ(r2 - r0, 7);
    EXPECT_EQ(r3 - r0, 10);
    EXPECT_EQ(r7, r3);
}

// Scene-control instructions reach the managers: the head-up display's dialogue, the photo
// manager's multiplier, the lasers, the items and the result screens, in the order given.
TEST_F(EnemyCmdTest, SceneControlInstructionsReachTheManagers) {
    // Lasers: a message start cancels them without items, 445 with items.
    put("bullet.anm", bulletFixtureAnm());
    SprtGroupInf* anm = m_ctrl->preloadAnimFile("bullet.anm", kBulletAnmSlot);
    ASSERT_NE(anm, nullptr);
    ASSERT_TRUE(mvtest::finishAnimNow(m_ctrl, anm));
    ASSERT_NE(LaserInf::create(), nullptr) << log();
    LaserParamInf block;
    block.m_line.m_pos = {-100.0f, 200.0f, 0.0f};
    block.m_line.m_startLength = block.m_line.m_maxLength = 160.0f;
    block.m_line.m_width = 8.0f;
    block.m_line.m_startSound = block.m_line.m_exSound = -1;
    g_laser->spawn(&block, kLaserLine);
    LaserDataInf* first = g_laser->m_tail;
    // The display of a dialogue scene with four scripts that wait long, and the photo manager.
    put("front.anm", makeFrontAnm());
    put("face0.anm", makeFaceAnm(0));
    put("face1.anm", makeFaceAnm(1));
    put("photo.anm", makePhotoAnm());
    MsgBuilder msg;
    for (int i = 0; i < 4; i++) msg.script().wait(0, 1000).op(0, kMsgOpEnd);
    put("sp1.msg", msg.build());
    for (const auto& [name, slot] : {std::pair<const char*, int>{"front.anm", kFrontAnmSlot},
                                     {"face0.anm", kFaceAnmSlot0},
                                     {"face1.anm", kFaceAnmSlot1},
                                     {"photo.anm", kPhotoAnmSlot}})
        ASSERT_NE(mvtest::loadAnimNow(m_ctrl, name, slot), nullptr) << name << log();
    g_gameState.m_sceneId = kMessageScene0;
    ASSERT_NE(FrontInf::create(), nullptr) << log();
    ASSERT_NE(PhotoInf::create(kGamePlay), nullptr) << log();

    PauseFixInf pause;
    ASSERT_NE(pause.create(), nullptr) << log();
    make(std::string(kBasic) + R"(
sub Main
op 418 3
op 419
op 445
op 460 1.5
op 461 0.5
op 447 0.25
op 458 600
op 457
100000: nop
)");
    EnemyInf* other = spawn(0, 100);
    spawn(0, 100, "Main");
    EXPECT_TRUE(other->m_data.m_flags & kEnemyRemove) << "418 kills as 425 does";
    ASSERT_TRUE(g_front->msgRunning()) << "418 starts the dialogue";
    EXPECT_EQ(g_front->m_msg->m_number, 3);
    EXPECT_EQ(first->m_state, kLaserDeleted) << "418 cancels the lasers";
    EXPECT_EQ(Counters::items(), 0) << "... without items";
    g_laser->spawn(&block, kLaserLine);
    LaserDataInf* second = g_laser->m_tail;
    frames(3);
    EXPECT_FALSE(g_pause->isShowing()) << "419 holds while the message waits";
    EXPECT_EQ(second->m_state, kLaserNormal);
    EXPECT_FLOAT_EQ(g_item->m_chargeMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(g_photo->m_scoreMultiplier, 1.0f);
    g_front->m_msg->m_signal = 1;
    frames(1);
    EXPECT_TRUE(g_pause->isFailScreen()) << "457 opens the fail screen";
    EXPECT_FLOAT_EQ(g_photo->m_scoreMultiplier, 1.5f) << "460 sets the photos' score multiplier";
    EXPECT_EQ(second->m_state, kLaserDeleted) << "445 cancels every laser";
    EXPECT_EQ(Counters::items(), 9) << "... with an item per piece";
    EXPECT_FLOAT_EQ(g_item->m_chargeMultiplier, 0.5f) << "461 sets the items' charge multiplier";
    EXPECT_FLOAT_EQ(g_gameSpeed, 1.0f);  // 457 restores the game speed after 447 changed it
    EXPECT_EQ(g_gameState.m_sceneClock.m_cur, 600);
    FrontInf::release();
    delete g_photo;
}

// 457 asks the pause screen for the fail screen in play and for the replay menu in a replay,
// and sets the game speed back to 1; without a pause screen it only sets the speed.
TEST_F(EnemyCmdTest, SceneOverOpensTheScreenOfTheGamesMode) {
    const struct {
        bool pause;
        int mode;
        int32_t state;
    } cases[] = {{true, kGamePlay, PauseInf::kFailShown},
                 {true, kGameReplay, PauseInf::kReplayMenuOpening},
                 {false, kGamePlay, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        PauseFixInf pause;
        if (c.pause) {
            ASSERT_NE(pause.create(), nullptr) << log();
            g_pause->m_mode = c.mode;
        }
        g_gameSpeed = 0.5f;
        run("op 457");
        if (c.pause) EXPECT_EQ(g_pause->m_state, c.state);
        else EXPECT_EQ(g_pause, nullptr);
        EXPECT_FLOAT_EQ(g_gameSpeed, 1.0f);
        EnemyCtrlInf::release();
    }
}

// ---- spell cards ----

TEST(CardNameTest, DescramblesWhatTheScramblerWroteWithinItsBounds) {
    auto scrambled = [](const std::string& text, size_t padded) {
        std::vector<uint8_t> b(text.begin(), text.end());
        b.resize(padded, 0);
        cardNameScramble(b.data(), static_cast<uint32_t>(b.size()));
        return b;
    };
    const std::vector<uint8_t> lamp = scrambled("Lamp Sign \"Night Glow\"", 24);
    EXPECT_NE(std::string(lamp.begin(), lamp.begin() + 4), "Lamp");
    struct Case {
        const char* what;
        uint32_t n;
        int size;
        const char* name;
    };
    const Case cases[] = {
        {"whole string", 24, kCardNameSize, "Lamp Sign \"Night Glow\""},
        {"cut by the stored length", 4, kCardNameSize, "Lamp"},
        {"cut by the buffer", 24, 6, "Lamp "},
        {"empty buffer room", 24, 1, ""},
    };
    for (const Case& k : cases) {
        char out[kCardNameSize];
        std::memset(out, 'x', sizeof out);
        const int len = cardNameDescramble(lamp.data(), k.n, out, k.size);
        EXPECT_STREQ(out, k.name) << k.what;
        EXPECT_EQ(len, static_cast<int>(std::strlen(k.name))) << k.what;
    }
    // Scrambled bytes differ from one position to the next even for a run of equal letters.
    const std::vector<uint8_t> run = scrambled("aaaa", 4);
    EXPECT_NE(run[0], run[1]);
    EXPECT_NE(run[1], run[2]);
}

// The enemies' card instructions reach a real spell card, watched through its state.
struct CardTest : EnemyCmdTest {
    void SetUp() override {
        EnemyCmdTest::SetUp();
        ASSERT_NE(CardInf::create(kGamePlay), nullptr);
    }
    void TearDown() override {
        delete g_card;
        EnemyCmdTest::TearDown();
    }
};

// A card is declared at clock 20 (the 21st frame after the spawn frame) with its name unscrambled and its
// number by the instruction and the rank; the enemy timer starts again with it.
TEST_F(CardTest, DeclarationStartsTheCardWithItsNameAndNumber) {
    struct Case {
        const char* instruction;
        int rank;
        int number;
    };
    const Case cases[] = {
        {"card", 1, 5},       {"cardAlso", 1, 5},        {"cardByRank", 1, 6},
        {"cardByRank", 3, 8}, {"cardByRankLess1", 1, 5}, {"cardByRankLess2", 0, 3},
    };
    for (const Case& k : cases) {
        g_card->end();
        std::memset(g_card->m_name, 0, sizeof g_card->m_name);
        g_card->m_number = -1;
        g_gameState.m_rank = k.rank;
        EnemyInf* e = run(std::string("life 700\n20: ") + k.instruction + " 5 1 2 \"Lamp Sign\"");
        const EnemyDataInf& d = e->m_data;
        frames(20);
        EXPECT_FALSE(g_card->running()) << k.instruction;
        EXPECT_FALSE(d.m_stateFlags & kEnemyStateCard) << k.instruction;
        EXPECT_GE(d.m_timer.m_cur, 20) << k.instruction;
        frames(1);
        EXPECT_TRUE(g_card->running()) << k.instruction;
        EXPECT_STREQ(g_card->m_name, "Lamp Sign") << k.instruction;
        EXPECT_EQ(g_card->m_number, k.number) << k.instruction;
        EXPECT_TRUE(d.m_stateFlags & kEnemyStateCard) << k.instruction;
        EXPECT_EQ(d.m_lifeCheck, 4900) << k.instruction;
        EXPECT_LE(d.m_timer.m_cur, 1) << k.instruction;
        EXPECT_NE(e->m_main.m_ip, nullptr) << k.instruction << log();
        EnemyCtrlInf::release();
    }
}

TEST_F(CardTest, EndMarkAndFollowInstructionsReachTheCard) {
    EnemyInf* e = run(R"(
card 1 0 0 "Test"
markCard
removeCardFollow
scenePhase 3
countdown 30
5: endCard
)");
    EXPECT_TRUE(g_card->running());
    EXPECT_STREQ(g_card->m_name, "Test");
    EXPECT_EQ(g_card->m_number, 1);
    EXPECT_TRUE(g_card->m_flags & kCardMarked);
    EXPECT_TRUE(g_card->m_flags & kCardFollowRemoved);
    EXPECT_EQ(g_gameState.m_scenePhase, 3);
    EXPECT_EQ(e->m_data.m_countdownDuration, 30);
    EXPECT_EQ(e->m_data.m_countdown.m_cur, 29) << "the spawn frame counts the first frame down";
    frames(5);
    EXPECT_TRUE(g_card->running());
    EXPECT_TRUE(e->m_data.m_stateFlags & kEnemyStateCard);
    frames(1);
    EXPECT_FALSE(g_card->running());
    EXPECT_FALSE(e->m_data.m_stateFlags & kEnemyStateCard);
    // The first pass after the spawn leaves the enemy alone; five updates since.
    EXPECT_EQ(e->m_data.m_countdown.m_cur, 24) << "the countdown runs down a frame at a time";
}

// Without a card manager the card instructions still keep the enemy's own card state.
TEST_F(EnemyCmdTest, CardInstructionsWithoutACardKeepTheEnemyState) {
    EnemyInf* e = run("card 1 0 0 \"Test\"\nmarkCard\nremoveCardFollow\n5: endCard");
    EXPECT_TRUE(e->m_data.m_stateFlags & kEnemyStateCard);
    frames(6);
    EXPECT_FALSE(e->m_data.m_stateFlags & kEnemyStateCard);
    EXPECT_NE(e->m_main.m_ip, nullptr);
}

// A name whose stored length runs past the instruction stops the script instead of reading on.
TEST_F(CardTest, NameOutsideTheInstructionStopsTheScript) {
    std::vector<uint8_t> file = asmEcl(std::string(kBasic) + "sub Main\ncard 1 0 0 \"Test\"\n100000: nop\n");
    const uint8_t want[] = {'T' ^ kCardNameKey.m_key};
    auto at = std::search(file.begin(), file.end(), want, want + 1);
    ASSERT_NE(at, file.end());
    const uint32_t huge = 0x7ffffff0u;
    std::memcpy(&*(at - 4), &huge, 4);
    put("t.ecl", file);
    create("t.ecl");
    EnemyInf* e = spawn(0, 100, "Main");
    EXPECT_FALSE(g_card->running());
    EXPECT_EQ(e->m_main.m_ip, nullptr);
    EXPECT_NE(log().find("bad string parameter"), std::string::npos) << log();
}

// The boss aura grows from 16 to its target radius by 2 a frame, is laid over the boss, takes the
// aura colour at its centre and nothing outside its radius, and stays inside the play field.
TEST_F(EnemyCmdTest, BossAuraGrowsAndColoursItsMesh) {
    put("text.anm", makeTextAnm());
    SprtGroupInf* text = m_ctrl->preloadAnimFile("text.anm", 0);
    ASSERT_NE(text, nullptr);
    mvtest::finishAnimNow(m_ctrl, text);
    const mvp::TextureId oldTarget = g_mother.m_targetA;
    g_mother.m_targetA = 1;
    EnemyInf* e = run("op 526 40.0 0xff204080", 0.0f, 200.0f);
    RMeshInf* m = e->m_data.m_bossMesh;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->m_count, 17);
    EXPECT_FLOAT_EQ(e->m_data.m_auraRadius, 18.0f);  // 16, and the first frame's growth
    frames(6);                                       // five more updates
    EXPECT_FLOAT_EQ(e->m_data.m_auraRadius, 28.0f);
    frames(20);
    EXPECT_FLOAT_EQ(e->m_data.m_auraRadius, 40.0f);
    const sprtVERTEXC& centre = m->vertex(8, 8);
    EXPECT_EQ(centre.color, 0xff204080u);
    EXPECT_EQ(m->vertex(0, 0).color >> 24, 0u);  // the corner lies outside the radius
    for (int i = 0; i < 17; i++)
        for (int j = 0; j < 17; j++) {
            const sprtVERTEXC& v = m->vertex(i, j);
            EXPECT_GE(v.x, 129.0f);
            EXPECT_LE(v.x, 511.0f);
            EXPECT_FLOAT_EQ(v.u, v.x / 640.0f);
        }
    // The corners of the laid square: (x - r - 20, y - r - 20) on the screen.
    EXPECT_FLOAT_EQ(m->m_pos[0].x, 320.0f - 60.0f);
    EXPECT_FLOAT_EQ(m->m_pos[0].y, 216.0f - 60.0f);
    delete e;  // frees the mesh
    g_mother.m_targetA = oldTarget;
}

// ---- children ----

TEST_F(EnemyCmdTest, ChildSpawnsTakeThePositionLocalsAndMirror) {
    struct Case {
        int op;
        bool withBoss;
        bool spawned;
        float x, y;
        bool mirrored;
    };
    const Case cases[] = {
        {256, false, true, 15.0f, 105.0f, false}, {257, false, true, 5.0f, 5.0f, false},
        {260, false, true, 15.0f, 105.0f, true},  {261, false, true, 5.0f, 5.0f, true},
        {265, false, true, 15.0f, 105.0f, false}, {265, true, false, 0, 0, false},
        {268, false, true, 5.0f, 5.0f, true},
    };
    for (const Case& k : cases) {
        make(std::string(kBasic) + "sub Main\n10: op " + std::to_string(k.op) +
             " \"Appear\" 5.0 5.0 300 0 1\n100000: nop\n");
        EnemySpawnInf r = {};
        r.m_pos = {10.0f, 100.0f, 0.0f};
        r.m_i[3] = 42;
        r.m_f[7] = 0.5f;
        EnemyInf* parent = g_enemyCtrl->spawnEnemy(r, "Main");
        if (k.withBoss) g_enemyCtrl->claimBossSlot(spawn(0, 200), 0);
        const int before = g_enemyCtrl->m_count;
        frames(12);
        ASSERT_EQ(g_enemyCtrl->m_count - before, k.spawned ? 1 : 0) << k.op;
        if (k.spawned) {
            EnemyInf* c = g_enemyCtrl->m_tail->m_enemy;
            ASSERT_NE(c, parent);
            EXPECT_FLOAT_EQ(c->m_data.m_abs.m_pos.x, k.x) << k.op;
            EXPECT_FLOAT_EQ(c->m_data.m_abs.m_pos.y, k.y) << k.op;
            EXPECT_EQ((c->m_data.m_flags & kEnemyMirrored) != 0, k.mirrored) << k.op;
            EXPECT_EQ(c->m_data.m_life, 300);
            EXPECT_EQ(c->m_data.m_drop.m_mainItem, 1);
            EXPECT_EQ(c->m_data.m_i[3], 42);
            EXPECT_FLOAT_EQ(c->m_data.m_f[7], 0.5f);
        }
        EnemyCtrlInf::release();
    }
}

// A sub that spawns itself at time 0 stops at the nesting limit with a log line.
TEST_F(EnemyCmdTest, SelfSpawningAtTimeZeroStopsAtTheNestingLimit) {
    make(std::string(kBasic) + "sub Main\nop 256 \"Main\" 0.0 0.0 0 0 0\n100000: nop\n");
    spawn(0, 100, "Main");
    EXPECT_EQ(g_enemyCtrl->m_count, kEnemyMaxSpawnDepth);
    EXPECT_NE(log().find("Enemy spawns nested too deep"), std::string::npos);
}

// Values that index the enemy's tables are bounded: the instruction is skipped with a log line,
// the enemy data keeps its values and the script goes on.
TEST_F(EnemyCmdTest, OutOfRangeIndicesAreSkippedWithALogLine) {
    struct Case {
        const char* script;
        const char* line;
    };
    const Case cases[] = {
        {"spriteAnim 9", "animation entry 9 is out of range"},
        {"deathEffect 5 3", "animation entry 5 is out of range"},
        {"effect -1 0", "animation entry -1 is out of range"},
        {"sprite 16 0", "sprite slot 16 is out of range"},
        {"spriteOffset 16 1 1", "sprite slot 16 is out of range"},
        {"spriteParent 0 16", "parent sprite slot 16 is out of range"},
        {"spriteInterrupt -3 1", "sprite slot -3 is out of range"},
        {"spriteRotation 40 1", "sprite slot 40 is out of range"},
        {"interrupt 8 1 1 \"Time\"", "interrupt slot 8 is out of range"},
        {"timeInterrupt -1 \"Time\"", "interrupt slot -1 is out of range"},
        {"layerOffset 2147483647", "layer offset 2147483647 is out of range"},
        {"boss 8", "boss slot 8 does not exist"},
    };
    for (const Case& k : cases) {
        EnemyInf* e = run(k.script);
        const EnemyDataInf& d = e->m_data;
        EXPECT_NE(log().find(k.line), std::string::npos) << k.script << "\n" << log();
        EXPECT_EQ(d.m_sprtAnim, 0) << k.script;
        EXPECT_EQ(d.m_deathAnim, 0) << k.script;
        EXPECT_EQ(d.m_layerOffset, 1) << k.script;
        for (const EnemyInterruptInf& i : d.m_interrupts) EXPECT_EQ(i.m_timeSub, nullptr) << k.script;
        EXPECT_EQ(d.m_bossSlot, -1) << k.script;
        EXPECT_NE(e->m_main.m_ip, nullptr) << k.script;
        EnemyCtrlInf::release();
    }
}

// Two self-spawns in a first frame would double the enemies at every level of nesting; the spawns
// of one outermost spawn are counted together, and the next frame's spawns start a new count.
TEST_F(EnemyCmdTest, SelfDoublingAtTimeZeroStopsAtTheSpawnBudget) {
    make(std::string(kBasic) + "sub Main\nchildAt \"Main\" 0 100 1 0 0\nchildAt \"Main\" 0 100 1 0 0\n" +
         "100000: nop\n");
    spawn(0, 100, "Main");
    // Attempts count, made or refused for depth: the tree stops wider than one chain, well short
    // of doubling at every level.
    const int made = g_enemyCtrl->m_count;
    EXPECT_GT(made, kEnemyMaxSpawnDepth);
    EXPECT_LE(made, 1 + kEnemyMaxNestedSpawns);
    const std::string first = log();
    EXPECT_NE(first.find("Enemy spawns inside first frames exceed"), std::string::npos) << first;
    spawn(0, 100, "Main");
    EXPECT_EQ(g_enemyCtrl->m_count, 2 * made);
}

// An enemy that spawns a copy of itself every frame doubles the list each frame until it is full.
TEST_F(EnemyCmdTest, SelfCopyingEveryFrameStopsAtTheListLimit) {
    make(std::string(kBasic) + "sub Main\nloop:\nchildAt \"Main\" 0 100 1 0 0\n1: jmp loop\n");
    spawn(0, 100, "Main");
    frames(20);
    EXPECT_EQ(g_enemyCtrl->m_count, kEnemyMaxCount);
    const std::string l = log();
    const size_t at = l.find("Enemy list full");
    ASSERT_NE(at, std::string::npos) << l;
    EXPECT_EQ(l.find("Enemy list full", at + 1), std::string::npos) << "logged once while full";
}

// 3D children stand at the stage camera's eye plus the offset, follow the camera's movement and
// give their sprites the raw position.
TEST_F(EnemyCmdTest, ThreeDimensionalChildrenFollowTheStageCamera) {
    CameraInf saved = g_mother.m_cameras[0];
    g_mother.m_cameras[0].m_position = {100.0f, 50.0f, 0.0f};
    g_mother.m_cameras[0].m_eyeOffset = {10.0f, 5.0f, -300.0f};
    g_mother.m_cameras[0].m_move = {0.0f, 0.0f, 0.0f};
    make(
        std::string(kBasic) +
        "sub Main\nop 270 \"Appear\" 1.0 2.0 30.0 0 0 0\nop 271 \"Appear\" 0.0 0.0 0.0 0 0 0\n100000: nop\n");
    EnemyCtrlInf* c = g_enemyCtrl;
    c->claimBossSlot(spawn(0, 100), 0);  // 271 makes nothing while boss 0 lives
    const int before = c->m_count;
    spawn(0, 100, "Main");
    ASSERT_EQ(c->m_count, before + 2);
    EnemyInf* child = c->m_tail->m_prev->m_enemy;  // linked before its parent, whose frame made it
    ASSERT_TRUE(child->m_data.m_flags & kEnemy3D);
    EXPECT_FLOAT_EQ(child->m_data.pos().x, 111.0f);
    EXPECT_FLOAT_EQ(child->m_data.pos().y, 57.0f);
    EXPECT_FLOAT_EQ(child->m_data.pos().z, 30.0f);
    g_mother.m_cameras[0].m_move = {2.0f, -1.0f, 0.0f};
    frames(3);  // two updates after the first pass
    EXPECT_FLOAT_EQ(child->m_data.pos().x, 115.0f);
    EXPECT_FLOAT_EQ(child->m_data.pos().y, 55.0f);
    g_mother.m_cameras[0] = saved;
}

// The relative children of a 3D parent (256, 280) stand where the point shows on the screen
// through the stage camera, in play-field coordinates; the mirrored child (260) is not projected.
TEST_F(EnemyCmdTest, RelativeChildrenOfAThreeDimensionalParentStandAtItsProjection) {
    const CameraInf saved = g_mother.m_cameras[0];
    make(std::string(kBasic) +
         "sub Main\nop 256 \"Appear\" 10.0 -20.0 0 0 0\nop 280 \"Appear\" 10.0 -20.0 0 0 0\n"
         "op 260 \"Appear\" 10.0 -20.0 0 0 0\n100000: nop\n");
    struct Case {
        const char* what;
        int x, y, w, h;
    };
    // Both viewports the stage camera uses put the play field's centre line at screen x 320.
    const Case cases[] = {{"whole screen", 0, 0, 640, 480}, {"play field", 128, 16, 384, 448}};
    for (const Case& k : cases) {
        g_enemyCtrl->clearAll();
        CameraInf& cam = g_mother.m_cameras[0];
        cam = CameraInf{};
        cam.m_viewport.m_x = k.x;
        cam.m_viewport.m_y = k.y;
        cam.m_viewport.m_width = k.w;
        cam.m_viewport.m_height = k.h;
        cam.m_viewport.m_minZ = 0.0f;
        cam.m_viewport.m_maxZ = 1.0f;
        cam.m_fov = kPi / 6.0f;
        // The eye looks straight at the parent's point (50, 40, 500): it shows at the centre.
        cam.m_position = {50.0f, 40.0f, 0.0f};
        cam.m_direction = {0.0f, 0.0f, 1.0f};
        cam.m_up = {0.0f, 1.0f, 0.0f};
        g_mother.applyCamera(&cam);
        EnemySpawnInf r = {};
        r.m_pos = {40.0f, 60.0f, 500.0f};
        r.m_is3D = 1;
        EnemyInf* parent = g_enemyCtrl->spawnEnemy(r, "Main");
        ASSERT_NE(parent, nullptr);
        std::vector<Vec3> kids;
        for (EnemyNodeInf* n = g_enemyCtrl->m_head; n; n = n->m_next)
            if (n->m_enemy != parent) kids.push_back(n->m_enemy->m_data.pos());
        ASSERT_EQ(kids.size(), 3u) << k.what;
        int projected = 0, plain = 0;
        for (const Vec3& p : kids) {
            if (fabsF(p.x) < 1e-3f && fabsF(p.y - (k.y + k.h / 2.0f - 16.0f)) < 1e-3f && p.z == 0.0f)
                projected++;
            if (p.x == 50.0f && p.y == 40.0f && p.z == 500.0f) plain++;
        }
        EXPECT_EQ(projected, 2) << k.what << ": 256 and 280 on the centre line, z 0";
        EXPECT_EQ(plain, 1) << k.what << ": 260 at the raw point";
    }
    g_mother.m_cameras[0] = saved;
}

// ---- sprites ----

// Direction animation: the main sprite is replaced by base + 1..4 as the enemy turns, on layer 8.
TEST_F(EnemyCmdTest, MainSpriteFollowsTheDirectionOfMovement) {
    AnmBuilder b;
    AnmEntry& en = b.entry(16, 16, 1, "@");
    en.sprite(0, 0, 16, 16);
    for (int i = 0; i < 12; i++) en.script(SprtScript().op(0, 3, {sI(0)}).build());
    put("a.anm", b.build());
    make("anim \"a.anm\"\n" + std::string(kBasic) + "sub Main\nop 258 1\nop 262 0 5\n100000: nop\n");
    EnemyInf* e = spawn(0.0f, 100.0f, "Main");
    auto script = [&] {
        SprtInf* s = m_ctrl->getSprt(e->m_data.m_sprites[0]);
        return s ? s->m_scriptNo : -1;
    };
    EXPECT_EQ(script(), 5);
    struct Step {
        float speed, angle;
        int script;
    };
    const Step steps[] = {
        {1.0f, 0.0f, 7},  // still -> right: base + 2
        {1.0f, kPi, 6},   // right -> left: base + 1
        {0.0f, 0.0f, 8},  // left -> still: base + 3
        {1.0f, kPi, 6},   // still -> left: base + 1
        {1.0f, 0.0f, 7},  // left -> right: base + 2
        {0.0f, 0.0f, 9},  // right -> still: base + 4
    };
    frames(1);
    for (const Step& st : steps) {
        e->m_data.m_abs.m_speed = st.speed;
        e->m_data.m_abs.m_angle = st.angle;
        frames(1);
        EXPECT_EQ(script(), st.script) << st.speed << " " << st.angle;
        SprtInf* s = m_ctrl->getSprt(e->m_data.m_sprites[0]);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_layer, kEnemyDirLayer);
    }
}

// The frame query's overlap flag: an ordinary enemy whose image box (0.75 of its image) meets
// boss 0's image box, whether or not either lies in the frame.
TEST_F(EnemyCmdTest, FrameQueryFlagsEnemiesOverlappingBossZero) {
    struct Case {
        float x;
        uint32_t flags;
        int overlap;
    };
    const Case cases[] = {{10.0f, 0, 1}, {30.0f, 0, 0}, {10.0f, kEnemyHidden, 0}, {10.0f, kEnemyBoss, 0}};
    // Script 1 shows the 16 x 16 image 0.
    AnmBuilder b;
    AnmEntry& en = b.entry(16, 16, 1, "@");
    en.sprite(0, 0, 16, 16);
    en.script(idleScript());
    en.script(SprtScript().op(0, 3, {sI(0)}).build());
    put("a.anm", b.build());
    for (const Case& k : cases) {
        make("anim \"a.anm\"\n" + std::string(kBasic) + "sub Main\nop 258 1\nop 259 0 1\n100000: nop\n");
        EnemyInf* boss = spawn(0.0f, 100.0f, "Main");
        g_enemyCtrl->claimBossSlot(boss, 0);
        boss->m_data.m_flags |= kEnemyBoss;
        EnemyInf* e = spawn(k.x, 100.0f, "Main");
        e->m_data.m_flags |= k.flags;
        SprtInf* bs = boss->mainSprt();
        ASSERT_NE(bs, nullptr) << log();
        ASSERT_NE(e->mainSprt(), nullptr);
        EXPECT_FLOAT_EQ(bs->m_image->m_width, 16.0f);
        int overlap = 0;
        g_enemyCtrl->countInFrame({0.0f, 400.0f}, {10.0f, 10.0f}, 0.0f, &overlap);
        EXPECT_EQ(overlap, k.overlap) << k.x << " " << std::hex << k.flags;
        EnemyCtrlInf::release();
    }
}

TEST_F(EnemyCmdTest, SlotSpritesComeFromTheChosenEntryAndFollowTheEnemy) {
    put("a.anm", oneEntryAnm());
    make("anim \"a.anm\"\n" + std::string(kBasic) + R"(
sub Main
op 258 1
op 259 0 2
op 279 1 4.0 -4.0
op 259 1 3
op 300 20.0 60.0
100000: nop
)");
    EnemyInf* e = spawn(0, 100, "Main");
    const EnemyDataInf& d = e->m_data;
    ASSERT_NE(d.m_sprites[0], 0);
    SprtInf* s0 = m_ctrl->getSprt(d.m_sprites[0]);
    SprtInf* s1 = m_ctrl->getSprt(d.m_sprites[1]);
    ASSERT_NE(s0, nullptr);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s0->m_group, g_enemyCtrl->m_anims[1]);
    EXPECT_EQ(s0->m_scriptNo, 2);
    EXPECT_EQ(s0->m_layer, 8);
    EXPECT_EQ(d.m_mainAnim, 1);
    EXPECT_EQ(d.m_mainScript, 2);
    EXPECT_EQ(e->getIntVar(-9961), 2);
    EXPECT_FLOAT_EQ(s0->m_entityPos.x, 340.0f);
    EXPECT_FLOAT_EQ(s0->m_entityPos.y, 76.0f);
    EXPECT_FLOAT_EQ(s1->m_entityPos.x, 344.0f);
    EXPECT_FLOAT_EQ(s1->m_entityPos.y, 72.0f);
    // The enemy's end marks them for deletion.
    delete e;
    EXPECT_TRUE(s0->m_flags & kSprtDelete);
    EXPECT_TRUE(s1->m_flags & kSprtDelete);
}

// 459: a countdown sprite of the photo animation file at the enemy, shrinking from scale 2 with
// the count and deleted at its end; a second countdown replaces the first sprite.
TEST_F(EnemyCmdTest, CountdownShowsAShrinkingSpriteUntilItsEnd) {
    put("photo.anm", makePhotoAnm());
    SprtGroupInf* photo = mvtest::loadAnimNow(m_ctrl, "photo.anm", kPhotoAnmSlot);
    ASSERT_NE(photo, nullptr) << log();
    for (int i = 0; i < SE_REQUEST_SLOTS; i++) g_sound.m_reqIds[i] = -1;
    EnemyInf* e = run("op 459 40\n20: op 300 -50.0 60.0\n30: op 459 8", 30.0f, 100.0f);
    EnemyDataInf& d = e->m_data;
    bool sound = false;
    for (int i = 0; i < SE_REQUEST_SLOTS; i++) sound = sound || g_sound.m_reqIds[i] == 62;
    EXPECT_TRUE(sound) << "459 plays sound 62";
    const int32_t firstId = d.m_countdownSprite;
    SprtInf* first = m_ctrl->getSprt(firstId);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_group, photo);
    EXPECT_EQ(first->m_scriptNo, 23);
    EXPECT_EQ(first->m_layer, 20);
    EXPECT_EQ(d.m_countdownDuration, 40);
    // The first frame counted one down: scale 2 x 39/40 at the enemy's screen position.
    EXPECT_FLOAT_EQ(first->m_scale.x, 2.0f * 39.0f / 40.0f);
    EXPECT_FLOAT_EQ(first->m_scale.y, 2.0f * 39.0f / 40.0f);
    EXPECT_FLOAT_EQ(first->m_entityPos.x, 350.0f);
    EXPECT_FLOAT_EQ(first->m_entityPos.y, 116.0f);
    frames(21);  // the move at clock 20 has run, 19 left
    EXPECT_FLOAT_EQ(first->m_scale.x, 2.0f * 19.0f / 40.0f);
    EXPECT_FLOAT_EQ(first->m_entityPos.x, 270.0f);
    EXPECT_FLOAT_EQ(first->m_entityPos.y, 76.0f);
    frames(10);  // the second countdown of 8, at clock 30, has counted once
    EXPECT_TRUE(first->m_flags & kSprtDelete) << "the second countdown replaces the first sprite";
    ASSERT_NE(d.m_countdownSprite, 0);
    EXPECT_NE(d.m_countdownSprite, firstId);
    SprtInf* second = m_ctrl->getSprt(d.m_countdownSprite);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->m_scale.x, 2.0f * 7.0f / 8.0f);
    frames(6);
    EXPECT_EQ(d.m_countdown.m_cur, 1);
    EXPECT_NE(d.m_countdownSprite, 0) << "shown while the count is at least 1";
    frames(1);
    EXPECT_EQ(d.m_countdownSprite, 0) << "deleted when the count drops below 1";
    EXPECT_TRUE(second->m_flags & kSprtDelete);
}

// The camera variables read the player's camera; without a player they read 0.
TEST_F(EnemyCmdTest, CameraVariablesReadThePlayersCamera) {
    EnemyInf* e = run("");
    for (int id : {-9929, -9928, -9913, -9912}) EXPECT_EQ(e->getIntVar(id), 0) << id;
    setBossPhotos(4);
    g_player->m_camera.m_requiredPhotos = 6;
    g_player->m_camera.m_state = kCameraAiming;
    EXPECT_EQ(e->getIntVar(-9929), 4);
    EXPECT_EQ(e->getIntVar(-9928), 6);
    EXPECT_EQ(e->getIntVar(-9913), 1);
    g_player->m_camera.m_state = kCameraFollow;
    EXPECT_EQ(e->getIntVar(-9913), 0);
}

// Instruction 527 moves the stage script to just after its label; an unknown label changes nothing.
TEST_F(EnemyCmdTest, StageLabelJumpMovesTheBackgroundsScript) {
    AnmBuilder anm;
    anm.entry(16, 16, 1, "@").sprite(0, 0, 16, 16).script(idleScript());
    put("st.anm", anm.build());
    SprtGroupInf* g = m_ctrl->preloadAnimFile("st.anm", kBgAnmSlotBase);
    ASSERT_NE(g, nullptr);
    mvtest::finishAnimNow(m_ctrl, g);
    StdBuilder b;
    b.anm("st.anm").op(0, 0).op(300, 16, {stdI(4)}).op(340, 15);
    put("t.std", b.build());
    BackGroundInf* bg = BackGroundInf::create("t.std", 0);
    ASSERT_NE(bg, nullptr) << log();
    run("op 527 9\n5: op 527 4");
    EXPECT_EQ(bg->m_ip, 0);
    frames(6);
    EXPECT_EQ(bg->m_ip, 2);
    EXPECT_EQ(bg->m_scriptTimer.m_cur, 340);
    delete bg;
}

}  // namespace
