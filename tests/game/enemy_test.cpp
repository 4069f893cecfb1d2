// The enemy manager on the null device: loading enemy script files with their include lists,
// spawning, motion and off-field removal, interrupts, kills, photo capture and counting, boss slots.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/kovmath.h"
#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/player.h"
#include "game/support/enemyrun.h"
#include "pack/_ArcMngr.h"
#include "platform/system.h"
#include "playerdata.h"

namespace {

// ---- loading ----

TEST_F(EnemyTest, AnimationListFillsSlotsEightOnAndEntriesOneOn) {
    // The same one-entry animation goes in under two names, so the two slots can be told apart
    // only by the groups they hold.
    put("a.anm", oneEntryAnm());
    put("b.anm", oneEntryAnm());
    EnemyCtrlInf* c = make("anim \"a.anm\" \"b.anm\"\n" + std::string(kBasic));
    ASSERT_NE(c->m_anims[1], nullptr);
    ASSERT_NE(c->m_anims[2], nullptr);
    // Entry n of the manager sits in animation slot n + 7: entry 1 in slot 8, entry 2 in slot 9.
    // Entry 0 is no part of the script's list.
    EXPECT_EQ(c->m_anims[1], m_ctrl->m_slots[8].load()) << log();
    EXPECT_EQ(c->m_anims[2], m_ctrl->m_slots[9].load());
    EXPECT_EQ(c->m_anims[3], nullptr);
    EXPECT_NE(c->m_resource->findSub("Appear"), nullptr);
}

TEST_F(EnemyTest, ScriptListLoadsDepthFirstOnceEachAndMergesSubs) {
    // a includes b and c; b includes a again and itself: each file is registered once.
    put("b.ecl", asmEcl("ecli \"a.ecl\" \"b.ecl\"\nsub FromB\nend\n"));
    put("c.ecl", asmEcl("sub FromC\nend\n"));
    // The root script is stored as "a.ecl" so that b's include of that name leads back to it and
    // closes a cycle.
    EnemyCtrlInf* c = make("ecli \"b.ecl\" \"c.ecl\"\nsub Appear\nend\n", "a.ecl");
    EXPECT_EQ(c->m_resource->m_fileCount, 3);
    ASSERT_EQ(c->m_resource->m_names.size(), 3u);
    // Index 0 is left for the root script; its includes follow in the order they were first
    // reached.
    EXPECT_EQ(c->m_resource->m_names[1], "b.ecl");
    EXPECT_EQ(c->m_resource->m_names[2], "c.ecl");
    for (const char* s : {"Appear", "FromB", "FromC"}) EXPECT_NE(c->m_resource->findSub(s), nullptr) << s;
}

TEST_F(EnemyTest, FailedAnimationStopsTheIncludeArea) {
    put("c.ecl", asmEcl("sub FromC\nend\n"));
    // The failing animation list stands before the script list. c.ecl itself is present, so a
    // missing FromC can only mean that reading stopped at the failure.
    EnemyCtrlInf* c = make("anim \"missing.anm\"\necli \"c.ecl\"\n" + std::string(kBasic));
    EXPECT_NE(log().find("Data load failed.\r\n"), std::string::npos);
    EXPECT_EQ(c->m_anims[1], nullptr);
    EXPECT_EQ(c->m_resource->findSub("FromC"), nullptr);
    EXPECT_NE(c->m_resource->findSub("Appear"), nullptr);  // the file itself stays registered
}

TEST_F(EnemyTest, MoreThanFourAnimationFilesTakeTheFirstFour) {
    std::vector<uint8_t> include;
    // The area is written by hand: the tag, a little-endian 32-bit count of 5, then five names,
    // each closed by a zero byte.
    const char body[] = "ANIM\x05\0\0\0a.anm\0a.anm\0a.anm\0a.anm\0a.anm\0";
    // The literal's own terminator is dropped, since the last name already has its zero. That
    // leaves 8 + 5 * 6 = 38 bytes, which the loop below pads to 40.
    include.assign(body, body + sizeof body - 1);
    while (include.size() % 4) include.push_back(0);
    std::vector<SptAsmSubInf> subs;
    SptAsmInf a;
    ASSERT_EQ(a.assembleSubs("sub Appear\nend\n", &subs, nullptr, nullptr), 0) << a.m_error;
    put("a.anm", oneEntryAnm());
    put("t.ecl", sptWriteContainer(subs, include));
    EnemyCtrlInf* c = create("t.ecl");
    for (int i = 1; i <= 4; i++) EXPECT_NE(c->m_anims[i], nullptr) << i;
    // Entries 1 to 4 take slots 8 to 11, so a fifth file would have landed in slot 12.
    EXPECT_EQ(m_ctrl->m_slots[12].load(), nullptr);
    EXPECT_NE(log().find("beyond the fourth"), std::string::npos);
}

// Include areas cut short or lying: each is refused or read within its bounds.
TEST_F(EnemyTest, DamagedIncludeAreasAreReadWithinTheirBounds) {
    // `logged` is the text that must appear in the log; null means that the case asks for no
    // particular message.
    struct Case {
        const char* what;
        std::vector<uint8_t> area;
        const char* logged;
    };
    // The length is passed explicitly because the areas hold zero bytes, at which a plain C string
    // would end.
    auto bytes = [](const char* s, size_t n) { return std::vector<uint8_t>(s, s + n); };
    // The lengths (16, 16, 24, 12 and 4) are multiples of four, so the padding loop adds nothing.
    // This matters for the first case: a padding zero would supply the very terminator that it
    // leaves out.
    const Case cases[] = {
        {"names without a terminator", bytes("ANIM\x01\0\0\0a.anmxxxx", 16), "runs past"},
        // Each name takes a byte at least, so a huge count ends at the area's end.
        {"count far beyond the names",
         bytes("ANIM\xff\xff\xff\x7f"
               "a.anm\0\0\0",
               16),
         "Data load failed."},
        {"script list cut short", bytes("ANIM\0\0\0\0ECLI\x03\0\0\0c.ecl\0xy", 24), "runs past"},
        {"not an animation list", bytes("ANIX\x01\0\0\0zzzz", 12), nullptr},
        {"too short for a count", bytes("ANIM", 4), nullptr},
    };
    put("a.anm", oneEntryAnm());
    put("c.ecl", asmEcl("sub FromC\nend\n"));
    for (const Case& k : cases) {
        // Without this, a message left by an earlier case could satisfy the search of this one.
        g_log.clear();
        std::vector<SptAsmSubInf> subs;
        SptAsmInf a;
        ASSERT_EQ(a.assembleSubs("sub Appear\nend\n", &subs, nullptr, nullptr), 0);
        std::vector<uint8_t> area = k.area;
        while (area.size() % 4) area.push_back(0);
        put("t.ecl", sptWriteContainer(subs, area));
        EnemyCtrlInf* c = create("t.ecl");
        ASSERT_NE(c, nullptr) << k.what;
        // Whatever happens to the include area, the subs of the same file must stay usable.
        EXPECT_NE(c->m_resource->findSub("Appear"), nullptr) << k.what;
        if (k.logged) {
            EXPECT_NE(log().find(k.logged), std::string::npos) << k.what << ": " << log();
        }
        EnemyCtrlInf::release();
    }
}

TEST_F(EnemyTest, MissingOrDamagedScriptFileGivesAManagerWhoseEnemiesEnd) {
    for (const char* kind : {"missing", "damaged"}) {
        if (std::string(kind) == "damaged") {
            // Six bytes: the tag is there, but the file breaks off right after it.
            put("t.ecl", std::vector<uint8_t>{'S', 'C', 'P', 'T', 1, 0});
        } else {
            MemFiles::files().erase("t.ecl");
        }
        EnemyCtrlInf* c = create("t.ecl");
        ASSERT_NE(c, nullptr) << kind;
        EXPECT_EQ(c->m_resource->m_fileCount, 0) << kind;
        // Even with no script registered a spawn yields a linked enemy. It has no sub to run, so
        // the next pass takes it out, and callers need not handle a null enemy here.
        EnemyInf* e = spawn(0, 100);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(c->m_count, 1);
        frames(1);
        EXPECT_EQ(c->m_count, 0) << kind;
        EnemyCtrlInf::release();
    }
}

// ---- spawn and motion ----

TEST_F(EnemyTest, SpawnTakesTheRecordAndRunsTheFirstFrame) {
    EnemyCtrlInf* c = make(kBasic);
    EnemySpawnInf r = {};
    r.m_pos = {10.0f, 50.0f, 0.0f};
    r.m_life = 1500;
    r.m_mirror = 1;
    r.m_i[2] = 7;
    r.m_f[5] = 2.5f;
    // The rank has to be set before the spawn, which turns it into the script's rank mask: rank 2
    // gives 1 << 2 = 4.
    g_gameState.m_rank = 2;
    EnemyInf* e = c->spawnEnemy(r, "Appear");
    ASSERT_NE(e, nullptr);
    const EnemyDataInf& d = e->m_data;
    EXPECT_FLOAT_EQ(d.pos().x, 10.0f);  // the first frame composed the position
    EXPECT_FLOAT_EQ(d.pos().y, 50.0f);
    EXPECT_EQ(d.m_life, 1500);
    EXPECT_EQ(d.m_maxLife, 1500);
    EXPECT_EQ(d.m_flags & (kEnemyMirrored | kEnemyStrong | kEnemyEntered),
              kEnemyMirrored | kEnemyStrong | kEnemyEntered);
    EXPECT_EQ(e->m_main.m_rankMask, 4);
    EXPECT_EQ(d.m_i[2], 7);
    EXPECT_FLOAT_EQ(d.m_f[5], 2.5f);
    EXPECT_EQ(d.m_deathScript, 86);
    // The lowest bit of the id picks between sounds 3 and 4, so consecutive ids alternate.
    EXPECT_EQ(d.m_deathSound, 3 + (e->m_id & 1));
    // The spawn itself runs one whole frame, so the timer already reads 1 although no pass has
    // been made.
    EXPECT_EQ(d.m_timer.m_cur, 1);
    EXPECT_EQ(c->m_lastId, e->m_id);
    // New enemies are appended at the end of the list.
    EXPECT_EQ(c->m_tail->m_enemy, e);
}

TEST_F(EnemyTest, IdsSkipZeroAfterMinusOne) {
    EnemyCtrlInf* c = make(kBasic);
    // The counter holds the next id to give. From -1 it would step to 0, which is passed over, so
    // the second enemy gets 1.
    c->m_idCounter = -1;
    EXPECT_EQ(spawn(0, 100)->m_id, -1);
    EXPECT_EQ(spawn(0, 100)->m_id, 1);
    EXPECT_EQ(c->findEnemy(1)->m_id, 1);
    EXPECT_EQ(c->isAlive(1), 1);
    // No enemy here carries id 0, so it must read as not alive, just like the unused id 5.
    EXPECT_EQ(c->isAlive(0), 0);
    EXPECT_EQ(c->isAlive(5), 0);
}

TEST_F(EnemyTest, EndedScriptRemovesTheEnemyAtTheNextPass) {
    EnemyCtrlInf* c = make(kBasic);
    EnemyInf* stays = spawn(0, 100);
    spawn(0, 100, "Ends");
    spawn(0, 100, "NoSuchSub");
    // "Ends" has already finished and "NoSuchSub" never began, yet both still count: an ended
    // enemy stays linked until a pass removes it.
    EXPECT_EQ(c->m_count, 3);
    frames(1);
    EXPECT_EQ(c->m_count, 1);
    EXPECT_EQ(c->m_head->m_enemy, stays);
    // The removed enemies were the last two nodes, so the tail has to move back to the survivor,
    // which is then both ends of the list.
    EXPECT_EQ(c->m_tail->m_enemy, stays);
}

// A child spawned during the pass (here by the parent's special function) gets its first frame
// inside the spawn, is skipped when the pass reaches it, and runs normally from the next pass on.
struct Spawner {
    // The special function is a plain function pointer and can capture nothing, so the child is
    // handed to the test through a static member.
    static inline EnemyInf* child = nullptr;
    static int special(EnemyDataInf*) {
        // The function is called again on later frames; the check keeps it to a single child.
        if (!child) {
            EnemySpawnInf r = {};
            r.m_pos = {0.0f, 50.0f, 0.0f};
            child = g_enemyCtrl->spawnEnemy(r, "Appear");
        }
        return 0;
    }
};

TEST_F(EnemyTest, EnemySpawnedDuringThePassIsUpdatedOncePerFrame) {
    // The static outlives a test run, so a repeated run in the same process would otherwise find a
    // pointer to a deleted enemy.
    Spawner::child = nullptr;
    EnemyCtrlInf* c = make(kBasic);
    EnemyInf* parent = spawn(0, 100);
    frames(1);  // the parent's own spawn mark is cleared
    parent->m_data.m_special = Spawner::special;
    frames(1);
    ASSERT_NE(Spawner::child, nullptr);
    EXPECT_EQ(c->m_count, 2);
    // Still 1, from the frame inside the spawn. A 2 would mean that the pass had updated the child
    // again in the same frame.
    EXPECT_EQ(Spawner::child->m_data.m_timer.m_cur, 1);
    EXPECT_FALSE(Spawner::child->m_data.m_flags & kEnemyUpdated);
    frames(2);
    EXPECT_EQ(Spawner::child->m_data.m_timer.m_cur, 3);
    // The parent's timer reads 1 after its spawn and stays there through the first pass; the three
    // passes that follow bring it to 4.
    EXPECT_EQ(parent->m_data.m_timer.m_cur, 4);
}

TEST_F(EnemyTest, StraightMotionMovesAndFloorsToHundredths) {
    make(kBasic);
    EnemyInf* e = spawn(0, 100);
    // The speed is chosen to expose the rounding: each step of 1.005 is cut to 1.00, so ten moves
    // end at 10.00. Unrounded they would reach 10.05, outside the tolerance below.
    e->m_data.m_abs.m_speed = 1.005f;
    e->m_data.m_abs.m_angle = 0.0f;
    frames(11);  // the first pass after a spawn outside a pass only clears the updated mark
    EXPECT_NEAR(e->m_data.pos().x, 10.0f, 0.02f);
    EXPECT_FLOAT_EQ(e->m_data.pos().y, 100.0f);
    // Relative motion adds to the absolute one.
    e->m_data.m_rel.m_pos = {0.0f, 5.0f, 0.0f};
    frames(1);
    EXPECT_NEAR(e->m_data.pos().y, 105.0f, 0.001f);
}

TEST_F(EnemyTest, MoveLimitClampsAndSticks) {
    make(kBasic);
    EnemyInf* e = spawn(0, 100);
    EnemyDataInf& d = e->m_data;
    d.m_flags |= kEnemyMoveLimit;
    // The limit is a centre and a full size, not two corners: centre (0, 100), 40 wide and 20
    // high, so x runs from -20 to 20 and y from 90 to 110.
    d.m_moveLimit[0] = 0.0f;
    d.m_moveLimit[1] = 100.0f;
    d.m_moveLimit[2] = 40.0f;
    d.m_moveLimit[3] = 20.0f;
    d.m_abs.m_speed = 5.0f;
    frames(10);
    EXPECT_FLOAT_EQ(d.pos().x, 20.0f);
    // The stored absolute position is clamped too, not just the composed one. Otherwise the motion
    // would pile up beyond the edge and the enemy would hang there after turning back.
    EXPECT_FLOAT_EQ(d.m_abs.m_pos.x, 20.0f);
    d.m_abs.m_speed = 0.0f;
    d.m_abs.m_pos.y = 500.0f;
    frames(1);
    EXPECT_FLOAT_EQ(d.pos().y, 110.0f);
}

// Off-field removal: only after the enemy was inside, sideways unless 0x4, top/bottom unless 0x8.
TEST_F(EnemyTest, LeavingThePlayFieldRemovesOnlyAfterEntering) {
    struct Case {
        const char* what;
        Vec3 start;
        float angle;
        uint32_t flags;
        bool removed;
    };
    const Case cases[] = {
        {"spawned outside, moving away", {-250.0f, 100.0f, 0}, kPi, 0, false},
        {"inside, leaves right", {180.0f, 100.0f, 0}, 0.0f, 0, true},
        {"inside, leaves left, allowed sideways", {-180.0f, 100.0f, 0}, kPi, kEnemyLeaveSides, false},
        {"inside, leaves right, allowed top/bottom only",
         {180.0f, 100.0f, 0},
         0.0f,
         kEnemyLeaveTopBottom,
         true},
        {"inside, leaves bottom", {0.0f, 440.0f, 0}, kPi / 2, 0, true},
        {"inside, leaves top, allowed top/bottom", {0.0f, 5.0f, 0}, -kPi / 2, kEnemyLeaveTopBottom, false},
        {"inside, leaves top, allowed sideways only", {0.0f, 5.0f, 0}, -kPi / 2, kEnemyLeaveSides, true},
    };
    for (const Case& k : cases) {
        // A manager for each case, so that its count alone tells whether the one enemy was
        // removed.
        make(kBasic);
        EnemyInf* e = spawn(k.start.x, k.start.y);
        // The flags are added after the spawn, whose first frame has by then marked an enemy that
        // starts inside the field as entered.
        e->m_data.m_flags |= k.flags;
        e->m_data.m_abs.m_angle = k.angle;
        e->m_data.m_abs.m_speed = 4.0f;
        // The first pass moves nothing, so this is 29 moves of 4, or 116 units. An enemy starting
        // at x 180 ends near 296, well past the side.
        frames(30);
        EXPECT_EQ(g_enemyCtrl->m_count == 0, k.removed) << k.what;
        EnemyCtrlInf::release();
    }
}

// Player collision each frame: a circle of half the hit-box width, unless the enemy is hidden,
// has no collision, is 3D or its countdown B runs.
TEST_F(EnemyTest, PlayerCollisionIsSkippedByTheProtectingStates) {
    struct Case {
        const char* what;
        uint32_t flags;
        int countdownB;
        bool tested;
    };
    const Case cases[] = {
        {"plain", 0, 0, true},
        {"no collision", kEnemyNoCollision, 0, false},
        {"hidden", kEnemyHidden, 0, false},
        {"3D", kEnemy3D, 0, false},
        {"countdown B", 0, 5, false},
    };
    // The sample player, whose hit circle is 2: a circle of radius 5 hits it up to 5.39 px away,
    // one of 2.5 or 10 would not hit at 5 px or would hit at 6.
    put("player.sht", buildPlayerSht(PlayerShtSpec()));
    put("player.anm", makePlayerAnm(0));
    // The player's animation is loaded and finished before the player is created.
    SprtGroupInf* art = m_ctrl->preloadAnimFile("player.anm", kPlayerAnmSlot);
    ASSERT_NE(art, nullptr) << log();
    ASSERT_TRUE(mvtest::finishAnimNow(m_ctrl, art)) << log();
    PlayerInf* p = PlayerInf::create(0);
    ASSERT_NE(p, nullptr) << log();
    for (const Case& k : cases) {
        for (float away : {5.0f, 6.0f}) {
            make(kBasic);
            EnemyInf* e = spawn(0, 100);
            e->m_data.m_flags |= k.flags;
            // Width 10 gives radius 5. The reach is the root of 5 * 5 + 2 * 2 = 29, about 5.39,
            // not the sum of the radii, 7, which would also hit at 6.
            e->m_data.m_hitBox.x = 10.0f;
            // Five counts outlast the three frames below, so the protection holds throughout the
            // case.
            e->m_data.m_countdownB.set(k.countdownB);
            p->m_pos = {0.0f, 100.0f + away, 0.0f};
            // A hit in the previous round leaves the player shot down, so the state is set back
            // before each one.
            p->m_state = kPlayerNormal;
            frames(3);
            const bool hit = k.tested && away == 5.0f;
            EXPECT_EQ(p->m_state, hit ? kPlayerShotDown : kPlayerNormal) << k.what << " " << away;
            EnemyCtrlInf::release();
        }
    }
    PlayerInf::release();
}

// ---- interrupts ----

TEST_F(EnemyTest, CountInterruptWaitsForBossPhotosAndBlocksLaterCountSlots) {
    EnemyCtrlInf* c = make(kBasic);
    EnemyInf* e = spawn(0, 100);
    e->m_data.m_life = 10;
    // The fields are the count threshold, the time threshold, the sub for the count and the sub
    // for the time; -1 marks a threshold as unused.
    e->m_data.m_interrupts[1] = {3, -1, "Count", nullptr};
    e->m_data.m_interrupts[2] = {0, -1, "Photo", nullptr};  // never examined while slot 1 waits
    frames(2);
    EXPECT_EQ(e->m_main.m_ip, c->m_resource->findSub("Appear") + 0) << "still in Appear";
    // The life above the waiting threshold: 10 - 3 = 7.
    EXPECT_EQ(e->m_data.m_segmentLife, 7);
    EXPECT_EQ(e->m_data.m_countThreshold, 3);
    setBossPhotos(3);
    frames(1);
    EXPECT_EQ(e->m_main.m_ip, c->m_resource->findSub("Count"));
    // A slot that has fired gets its threshold back to -1, so the same photo count cannot set it
    // off again on the next frame.
    EXPECT_EQ(e->m_data.m_interrupts[1].m_countThreshold, -1);
    EXPECT_EQ(e->m_data.m_timer.m_cur, 1);  // restarted at 0, then this frame's tick
}

TEST_F(EnemyTest, TimeInterruptIsCheckedWhileTheCountSlotWaits) {
    EnemyCtrlInf* c = make(kBasic);
    EnemyInf* e = spawn(0, 100);
    e->m_data.m_interrupts[0] = {5, -1, "Count", nullptr};
    e->setInterrupt(3, 4, "Time");
    // This leaves slot 3 with a time condition alone. Slot 0 above still waits for five photos,
    // and that wait must not hold up the time check.
    e->m_data.m_interrupts[3].m_countThreshold = -1;
    frames(4);  // checks at timer 1, 2 and 3 (the first pass after the spawn is skipped)
    EXPECT_NE(e->m_main.m_ip, c->m_resource->findSub("Time"));
    frames(1);  // the enemy timer reached 4
    EXPECT_EQ(e->m_main.m_ip, c->m_resource->findSub("Time"));
    // The mark matters to photographs as well: an interrupted enemy is neither captured nor
    // counted in the frame.
    EXPECT_TRUE(e->m_data.m_flags & kEnemyInterrupted);
    EXPECT_EQ(e->m_data.m_interrupts[3].m_timeThreshold, -1);
}

TEST_F(EnemyTest, BossEscapesOnceWhenTheSceneClockRunsOut) {
    EnemyCtrlInf* c = make(kBasic);
    EnemyInf* e = spawn(0, 100);
    e->m_data.m_flags |= kEnemyBoss;
    // Both conditions of slot 4 are armed but far from met, so when they read -1 later it is the
    // escape that cleared them, not their own firing.
    e->m_data.m_interrupts[4] = {9, 500, "Count", "Time"};
    g_gameState.m_sceneClock.set(60);
    frames(1);
    EXPECT_EQ(e->m_main.m_ip, c->m_resource->findSub("Appear"));
    g_gameState.m_sceneClock.set(59);
    frames(1);
    EXPECT_EQ(e->m_main.m_ip, c->m_resource->findSub("BossEscape"));
    EXPECT_EQ(e->m_data.m_interrupts[4].m_countThreshold, -1);
    EXPECT_EQ(e->m_data.m_interrupts[4].m_timeThreshold, -1);
    // The boss is put back by hand while nothing winds the scene clock up again, so a second
    // escape would show within the next frames.
    e->jumpToSub("Appear");
    frames(3);
    EXPECT_EQ(e->m_main.m_ip, c->m_resource->findSub("Appear")) << "fires only once";
}

TEST_F(EnemyTest, BossRestartsTakeEveryOccupiedSlot) {
    EnemyCtrlInf* c = make(kBasic);
    EnemyInf* a = spawn(0, 100);
    EnemyInf* b = spawn(0, 100);
    EnemyInf* plain = spawn(0, 100);
    c->claimBossSlot(a, 0);
    c->claimBossSlot(b, 5);
    // This brings the timers above 1, so the 0 read below shows a real restart.
    frames(3);
    c->bossesToDeadSub();
    EXPECT_EQ(a->m_main.m_ip, c->m_resource->findSub("BossDead"));
    EXPECT_EQ(b->m_main.m_ip, c->m_resource->findSub("BossDead"));
    EXPECT_EQ(a->m_data.m_timer.m_cur, 0);
    EXPECT_EQ(plain->m_main.m_ip, c->m_resource->findSub("Appear"));
    // The bosses are already in BossDead; the escape call moves them on regardless of the sub they
    // are running.
    c->bossesToEscapeSub();
    EXPECT_EQ(b->m_main.m_ip, c->m_resource->findSub("BossEscape"));
}

// ---- boss slots ----

TEST_F(EnemyTest, BossSlotsNeverKeepADeletedEnemy) {
    EnemyCtrlInf* c = make(kBasic);
    EnemyInf* a = spawn(0, 100);
    EnemyInf* b = spawn(0, 100);
    // Slots run from 0 to 7. A refused claim returns -1, an accepted one 0.
    EXPECT_EQ(c->claimBossSlot(a, 8), -1);
    EXPECT_EQ(c->claimBossSlot(a, -1), -1);
    ASSERT_EQ(c->claimBossSlot(a, 0), 0);
    ASSERT_EQ(c->claimBossSlot(a, 2), 0);  // moving leaves slot 0
    EXPECT_EQ(c->boss(0), nullptr);
    EXPECT_EQ(c->boss(2), a);
    ASSERT_EQ(c->claimBossSlot(b, 2), 0);  // taking a held slot ends the old claim
    EXPECT_EQ(a->m_data.m_bossSlot, -1);
    EXPECT_EQ(b->m_data.m_bossSlot, 2);
    // Slot 2 once belonged to a, so the destructor has to check who holds it now before clearing
    // it.
    delete a;  // a's destructor must not clear b's slot
    EXPECT_EQ(c->boss(2), b);
    // The enemy itself records slot 2 only, so its destructor has to search all the slots to find
    // this one too.
    c->m_bosses[6] = b;  // a second slot naming b, however it came to be
    delete b;
    for (int i = 0; i < kEnemyBossSlots; i++) EXPECT_EQ(c->boss(i), nullptr) << i;
    EXPECT_EQ(c->m_count, 0);
}

// ---- kills ----

TEST_F(EnemyTest, KillAllSkipsProtectedUnlessForced) {
    struct Case {
        uint32_t flags;
        int key;
        bool killed;
    };
    const Case cases[] = {
        {0, 0, true},
        {kEnemyHidden, 0, false},
        {kEnemyNoPhoto, 0, false},
        {kEnemyProtected, 0, false},
        {kEnemyProtected2, 0, false},
        {kEnemyBoss, 0, false},
        {kEnemyBoss | kEnemyForceKill, 0, true},
        {kEnemyHidden | kEnemyForceKill, 0, true},
        {kEnemyNoPhotoBoss, 0, true},  // 0x1000 alone does not protect from kills
        {kEnemyNoPhoto2, 0, true},
    };
    EnemyCtrlInf* c = make(kBasic);
    std::vector<EnemyInf*> es;
    // The enemies are spawned in the order of the table, so index i below means the same case in
    // both lists.
    for (const Case& k : cases) {
        es.push_back(spawn(0, 100));
        es.back()->m_data.m_flags |= k.flags;
    }
    // The call only sets the removal mark; the enemies stay in the list until the pass.
    c->killAll();
    for (size_t i = 0; i < es.size(); i++)
        EXPECT_EQ((es[i]->m_data.m_flags & kEnemyRemove) != 0, cases[i].killed) << std::hex << cases[i].flags;
    // This is also their first pass after the spawn. It skips the update of a fresh enemy but does
    // carry out the removal.
    frames(1);
    int survivors = 0;
    for (const Case& k : cases) survivors += k.killed ? 0 : 1;
    EXPECT_EQ(c->m_count, survivors);
}

TEST_F(EnemyTest, KillByKeyTakesOnlyThatKey) {
    EnemyCtrlInf* c = make(kBasic);
    EnemyInf* a = spawn(0, 100);
    EnemyInf* b = spawn(0, 100);
    a->m_data.m_killKey = 4;
    const int before = c->m_timer.m_cur;
    c->killAllByKey(4);
    EXPECT_TRUE(a->m_data.m_flags & kEnemyRemove);
    EXPECT_FALSE(b->m_data.m_flags & kEnemyRemove);
    // No pass has run in between: the call itself moves the manager's timer on by one.
    EXPECT_EQ(c->m_timer.m_cur, before + 1);
}

TEST_F(EnemyTest, DeathDropsItemsAndEndsTheEnemy) {
    EnemyCtrlInf* c = make(kBasic);
    EnemyInf* e = spawn(30, 100);
    // One main item and four extra ones, the extras spread over an area given as 32 by 16: five
    // items in all.
    e->m_data.m_drop = {1, 4, 9, 32.0f, 16.0f};
    e->m_data.m_stateFlags |= kEnemyStateDies;
    // A copy of the generator, advanced by hand below, shows whether the drop used exactly the
    // expected random numbers. A draw more or less would shift every later one in the game.
    RandInf mirror = g_rand;
    frames(2);
    EXPECT_EQ(c->m_count, 0);
    EXPECT_EQ(Counters::items(), 5);
    const std::vector<Vec3> at = Counters::itemPos();
    ASSERT_EQ(at.size(), 5u);
    EXPECT_FLOAT_EQ(at[0].x, 30.0f);
    for (size_t i = 1; i < 5; i++) {
        // Dividing by the spread turns the ellipse into a unit circle, where the extras lie
        // between radius 0.5 and 1. At radius 0.75 straight to the right, for example, an item
        // stands 24 units from the enemy.
        const float dx = (at[i].x - 30.0f) / 32.0f, dy = (at[i].y - 100.0f) / 16.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        EXPECT_GE(r, 0.5f - 1e-4f);
        EXPECT_LT(r, 1.0f + 1e-4f);
    }
    // Each item's launch draws two numbers of its own.
    mirror.randFloat();
    // With the loop this makes 19 calls: two for the launch of each of the five items, four for
    // the radii of the extras, and five signed ones, one before the loop and one in each of its
    // rounds.
    mirror.randAngle();
    mirror.randFloatSigned();
    for (int i = 0; i < 4; i++) {
        mirror.randFloatRange(0.5f);
        mirror.randFloat();
        mirror.randAngle();
        mirror.randFloatSigned();
    }
    EXPECT_EQ(g_rand.m_count, mirror.m_count);
    EXPECT_EQ(g_rand.m_state, mirror.m_state);
}

// The death effect: the death script of the death animation entry on layer 4 at the enemy's
// screen position; none for death script -1.
TEST_F(EnemyTest, KillLeavesADeathEffectUnlessTheScriptIsNone) {
    AnmBuilder b;
    AnmEntry& en = b.entry(16, 16, 1, "@");
    en.sprite(0, 0, 16, 16);
    // Scripts 0 to 92, so the default death script 86 exists.
    for (int s = 0; s <= 92; s++) en.script(idleScript());
    SprtGroupInf* g = load(b, "fx.anm");
    ASSERT_NE(g, nullptr) << log();
    EnemyCtrlInf* c = make(kBasic);
    // Entry 0 is filled by hand, as the death effect takes its script from there unless the enemy
    // names another entry.
    c->m_anims[0] = g;
    EnemyInf* a = spawn(-20, 100);
    EnemyInf* none = spawn(40, 200);
    none->m_data.m_deathScript = -1;
    ASSERT_EQ(a->m_data.m_deathScript, 86);
    c->killAll();
    std::vector<SprtInf*> fx;
    // The sprites on the world list are picked by group, so others that may be there do not
    // disturb the count.
    for (SprtNodeInf* n = m_ctrl->m_worldHead; n; n = n->m_next)
        if (n->m_owner->m_group == g) fx.push_back(n->m_owner);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0]->m_scriptNo, 86);
    EXPECT_EQ(fx[0]->m_layer, kEnemyDeathLayer);
    // Field coordinates become screen coordinates by adding (320, 16): (-20, 100) shows at (300,
    // 116).
    EXPECT_FLOAT_EQ(fx[0]->m_entityPos.x, 300.0f);
    EXPECT_FLOAT_EQ(fx[0]->m_entityPos.y, 116.0f);
    EXPECT_TRUE(fx[0]->m_flags & kSprtShown);
    // The group was put there by the test and not loaded by the manager, so the entry is emptied
    // again.
    c->m_anims[0] = nullptr;
}

// ---- photographs ----

TEST_F(EnemyTest, CaptureDefeatsOrdinaryEnemiesAndSparesTheProtected) {
    struct Case {
        const char* what;
        uint32_t flags;
        bool photoSub;
        bool captured;
        bool lives;
    };
    // The protection differs from that of a mass kill: 0x1000 and 0x2000 guard against photographs
    // but not against killAll. Forcing overrides the boss flag, yet 0x1000 still wins over it.
    const Case cases[] = {
        {"ordinary", 0, false, true, false},
        {"with a photo sub", 0, true, true, true},
        {"boss", kEnemyBoss, false, false, true},
        {"protected 0x2000", kEnemyNoPhoto2, false, false, true},
        {"forced boss", kEnemyBoss | kEnemyForceKill, false, true, false},
        {"forced but 0x1000", kEnemyBoss | kEnemyForceKill | kEnemyNoPhotoBoss, false, false, true},
        {"interrupted", kEnemyInterrupted, false, false, true},
        {"hidden", kEnemyHidden, false, false, true},
    };
    for (const Case& k : cases) {
        EnemyCtrlInf* c = make(kBasic);
        EnemyInf* e = spawn(0, 100);
        e->m_data.m_flags |= k.flags;
        if (k.photoSub) e->m_data.m_photoSub = "Photo";
        // The enemy stands at the very centre of the frame, so the angle has no influence and the
        // flags alone decide.
        EXPECT_EQ(c->captureInFrame({0.0f, 100.0f}, {50.0f, 50.0f}, 0.3f), k.captured ? 1 : 0) << k.what;
        frames(1);
        EXPECT_EQ(c->m_count == 1, k.lives) << k.what;
        if (k.photoSub) {
            EXPECT_EQ(e->m_main.m_ip, c->m_resource->findSub("Photo")) << k.what;
            // The photo sub is used up by the capture; another one needs a new setting.
            EXPECT_EQ(e->m_data.m_photoSub, nullptr);
        }
        EnemyCtrlInf::release();
    }
}

TEST_F(EnemyTest, CapturedEnemyLeavesItemsByHitBoxWidth) {
    struct Case {
        float width;
        int items;
    };
    // The count is not simply the width divided by 8: that fits 24, 32 and 8, but a width of 16
    // leaves one item, not two.
    for (const Case k : {Case{24.0f, 3}, Case{16.0f, 1}, Case{8.0f, 1}, Case{32.0f, 4}}) {
        EnemyCtrlInf* c = make(kBasic);
        EnemyInf* e = spawn(10, 100);
        e->m_data.m_hitBox.x = k.width;
        // Items of the previous round would otherwise be counted again.
        g_item->reset();
        RandInf mirror = g_rand;
        ASSERT_EQ(c->captureInFrame({0.0f, 100.0f}, {80.0f, 80.0f}, 0.0f), 1);
        EXPECT_EQ(Counters::items(), k.items) << k.width;
        // Four calls for each item: two for its place, two for its launch.
        for (int i = 0; i < k.items; i++) {
            mirror.randFloat();
            mirror.randFloatSigned();
            mirror.randFloat();  // the item's launch
            mirror.randAngle();
        }
        EXPECT_EQ(g_rand.m_count, mirror.m_count) << k.width;
        for (const Vec3& p : Counters::itemPos()) {
            const float dx = p.x - 10.0f, dy = p.y - 100.0f;
            // The items lie in a circle of half the hit-box width: up to 12 units away for a width
            // of 24.
            EXPECT_LE(std::sqrt(dx * dx + dy * dy), k.width * 0.5f + 1e-3f);
            EXPECT_EQ(p.z, 0.0f);
        }
        EnemyCtrlInf::release();
    }
}

// A point is inside when, rotated by -angle about the centre, it lies within the half sizes; the
// enemy's photo-box width is the radius of its circle.
TEST_F(EnemyTest, CountInFrameUsesTheRotatedFrameAndSumsValues) {
    struct Case {
        const char* what;
        Vec2 pos;
        float radius;
        uint32_t flags;
        int counted;
        int value;
    };
    // Frame centred at (0, 200), 100 wide and 20 high, turned a quarter: it stands upright.
    const Case cases[] = {
        {"on the long axis, upright", {0.0f, 240.0f}, 1.0f, 0, 1, 5},
        {"beside, where the unturned frame would be", {45.0f, 200.0f}, 1.0f, 0, 0, 0},
        {"beside but reached by its circle", {25.0f, 200.0f}, 20.0f, 0, 1, 5},
        {"inside, not photographable, still valued", {0.0f, 200.0f}, 1.0f, kEnemyNoPhoto, 0, 5},
        {"inside, 0x2000 counts here", {0.0f, 200.0f}, 1.0f, kEnemyNoPhoto2, 1, 5},
        {"inside, interrupted", {0.0f, 200.0f}, 1.0f, kEnemyInterrupted, 0, 5},
    };
    // Turned upright, the frame spans x from -10 to 10 and y from 150 to 250. The enemy at x 25 is
    // 15 beyond the edge, which its radius of 20 bridges; the one at x 45 is 35 away with a radius
    // of 1.
    for (const Case& k : cases) {
        EnemyCtrlInf* c = make(kBasic);
        EnemyInf* e = spawn(k.pos.x, k.pos.y);
        e->m_data.m_photoBox.x = k.radius;
        e->m_data.m_photoValue = 5;
        e->m_data.m_flags |= k.flags;
        int overlap = 0;
        EXPECT_EQ(c->countInFrame({0.0f, 200.0f}, {100.0f, 20.0f}, kPi / 2, &overlap), k.counted) << k.what;
        // The value is summed apart from the count, so an enemy that may not be photographed still
        // adds its 5.
        EXPECT_EQ(c->m_frameValue, k.value) << k.what;
        // The overlap needs a boss in slot 0, and there is none.
        EXPECT_EQ(overlap, 0);
        EnemyCtrlInf::release();
    }
}

// The sample data's first scene script sits in the archive and loads with the subs the
// orchestrator and the player ask for.
TEST_F(EnemyTest, SampleSceneScriptLoadsFromTheArchive) {
    std::string path = mvp::programFolder() + "/../../mv580e.dat";
    ARCFILE_INFO arc;
    ASSERT_TRUE(openArcFile(path.c_str(), &arc)) << path;
    // The read returns a bare buffer, so the size has to be asked for separately.
    const uint32_t size = arcMemberSize(&arc, "ecl1_a.ecl");
    uint8_t* p = readArcMember("ecl1_a.ecl", &arc, nullptr);
    ASSERT_NE(p, nullptr);
    put("ecl1_a.ecl", std::vector<uint8_t>(p, p + size));
    // The buffer belongs to the caller; the bytes were copied into the vector just before.
    std::free(p);
    closeArcFile(&arc);
    EnemyCtrlInf* c = create("ecl1_a.ecl");
    // One file means that the scene script pulls in no others.
    ASSERT_EQ(c->m_resource->m_fileCount, 1) << log();
    for (const char* s : {"Appear", "BossDead", "BossEscape"})
        EXPECT_NE(c->m_resource->findSub(s), nullptr) << s;
    EnemyInf* e = spawn(0, 0);
    // By frame 100 the director has sent its first two ring enemies and still runs.
    frames(100);
    EXPECT_EQ(c->m_count, 3);
    // An enemy whose script has ended has a null instruction pointer.
    EXPECT_NE(e->m_main.m_ip, nullptr);
}

// What an attempt leaves in the manager's script-visible words, read after five frames.
struct AttemptInf {
    int32_t globalInt, counter, firstId, lastId;
    float globalFloat;
    // Compares member by member, the float exactly. That holds here because the sums of 0.5 have
    // no rounding error.
    bool operator==(const AttemptInf&) const = default;
};

// The script adds to the manager's words instead of setting them, so anything a reset left behind
// would show as a larger total in the second attempt.
TEST_F(EnemyTest, ResetStartsARetryAsTheFirstAttemptStarted) {
    make(std::string(kBasic) + R"(
sub Main
loop:
pushi $-9925
pushi 1
addi
popi $-9925
pushi $-9949
pushi 2
addi
popi $-9949
pushf $-9915.0
pushf 0.5
addf
popf $-9915.0
pushi $-9914
popi $-9985
1: jmp loop
)");
    auto attempt = [&] {
        EnemyInf* first = spawn(0, 100, "Main");
        spawn(20, 100, "Main");
        // Each enemy runs the loop once inside its spawn, not in the first pass, and once in each
        // of the next four: five times in all.
        frames(5);
        return AttemptInf{g_enemyCtrl->m_globalInts[1], g_enemyCtrl->m_counters[0], first->m_data.m_i[0],
                          g_enemyCtrl->m_lastId, g_enemyCtrl->m_globalFloats[7]};
    };
    const AttemptInf a = attempt();
    EXPECT_EQ(a.globalInt, 10);  // two enemies, five runs of the loop each
    EXPECT_EQ(a.counter, 20);
    // Ten runs of the loop at 0.5 each.
    EXPECT_FLOAT_EQ(a.globalFloat, 5.0f);
    EXPECT_EQ(a.firstId, 0);
    EXPECT_EQ(a.lastId, 1);
    // The id counter must start over as well, or the second attempt would read ids 2 and 3 instead
    // of 0 and 1.
    g_enemyCtrl->reset();
    EXPECT_EQ(g_enemyCtrl->m_count, 0);
    EXPECT_TRUE(attempt() == a);
}

// ---- the orchestrator's table ----

TEST_F(EnemyTest, InstalledHooksCreateSpawnAppearAndRetry) {
    // The installation writes into a global table, which is put back at the end so that other
    // tests find it unchanged.
    GameManagersInf saved = g_gameManagers;
    installEnemyManager();
    put("t.ecl", asmEcl(kBasic));
    SceneDataInf scene = {};
    scene.m_enemyScriptFile = "t.ecl";
    const GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrEnemy];
    ASSERT_EQ(h.create(0, &scene), 0);
    ASSERT_NE(g_enemyCtrl, nullptr);
    // Creation leaves the tasks switched off; nothing moves until the game enables them.
    EXPECT_FALSE(g_enemyCtrl->m_calcTask->m_flags & kTaskActive);
    h.enable();
    EXPECT_TRUE(g_enemyCtrl->m_calcTask->m_flags & kTaskActive);
    g_gameManagers.spawnAppear();
    ASSERT_EQ(g_enemyCtrl->m_count, 1);
    EXPECT_EQ(g_enemyCtrl->m_head->m_enemy->m_main.m_ip, g_enemyCtrl->m_resource->findSub("Appear"));
    frames(3);
    // The same order as in a retry: first the manager is told to stay, then it is set up again in
    // place.
    h.keepForRetry();
    h.retrySetup();
    EXPECT_EQ(g_enemyCtrl->m_count, 0);
    EXPECT_EQ(g_enemyCtrl->m_head, nullptr);
    EXPECT_EQ(g_enemyCtrl->m_timer.m_cur, 0);
    // Out of play through the retry's set-up, until its frame 0 turns the tasks on again.
    EXPECT_FALSE(g_enemyCtrl->m_calcTask->m_flags & kTaskActive);
    EXPECT_FALSE(g_enemyCtrl->m_drawTask->m_flags & kTaskActive);
    g_enemyCtrl->m_runsWithoutGame = true;  // nothing but its tasks holds it back here
    // The passes are run directly, with the tasks' own switch as the one thing that can stop them.
    for (int i = 0; i < 3; i++) g_funcCtrl->runCalc();
    EXPECT_EQ(g_enemyCtrl->m_timer.m_cur, 0) << "a pass before the retry's frame 0 played";
    h.enable();
    EXPECT_TRUE(g_enemyCtrl->m_calcTask->m_flags & kTaskActive);
    h.destroy();
    EXPECT_EQ(g_enemyCtrl, nullptr);
    g_gameManagers = saved;
}

}  // namespace
