// Bullet effect lists: the stepping rules, the per-frame loop and the effects, on the null device.
#include <gtest/gtest.h>

#include <cmath>

#include "game/support/bulletfix.h"

namespace {

BulletExInf ex(uint32_t type, float a = 0.0f, float b = 0.0f, int32_t c = 0, int32_t d = 0,
               int32_t async = 0) {
    return BulletExInf{a, b, c, d, type, async};
}

struct BulletExTest : BulletTest {
    // One bullet at (0, 200), angle 0, speed 2, with the given list.
    BulletDataInf* fire(std::initializer_list<BulletExInf> list, float speed = 2.0f, int exSound = -1) {
        BulletShooterInf sh = one(0.0f, 200.0f, 0.0f, speed);
        int i = 0;
        for (const BulletExInf& e : list) sh.m_ex[i++] = e;
        sh.m_exSound = exSound;
        return spawn(sh);
    }
};

TEST_F(BulletExTest, ASynchronousEntryWaitsForRunningEffectsButNotForKeepAlive) {
    struct Case {
        const char* name;
        BulletExInf first;
        int32_t async;
        bool startsAtOnce;
    } cases[] = {
        {"keep alive does not hold", ex(kExKeepAlive, 0, 0, 100), 0, true},
        {"a wait holds", ex(kExWait, 0, 0, 100), 0, false},
        {"an async entry goes past a wait", ex(kExWait, 0, 0, 100), 1, true},
        {"a turn holds", ex(kExTurn, 0, 0.1f, 100), 0, false},
    };
    for (const Case& c : cases) {
        m_mgr->reset();
        BulletDataInf* b = fire({c.first, ex(kExTag, 0, 0, 42, 0, c.async)});
        EXPECT_EQ(b->m_tag == 42, c.startsAtOnce) << c.name;
        EXPECT_EQ(b->m_exIndex, c.startsAtOnce ? 2 : 1) << c.name;
    }
}

TEST_F(BulletExTest, TheSameTimedTypeWaitsEvenWhenAsync) {
    BulletDataInf* b = fire({ex(kExWait, 0, 0, 3), ex(kExWait, 0, 0, 3, 0, 1), ex(kExTag, 0, 0, 7)});
    EXPECT_EQ(b->m_exIndex, 1);
    // The first wait counts 3, 2, 1 down and ends on the pass that finds 0; the second starts in
    // the same frame.
    frames(3);
    EXPECT_EQ(b->m_exIndex, 1);
    m_mgr->calc();
    EXPECT_EQ(b->m_exIndex, 2);
    EXPECT_NE(b->m_tag, 7);
    frames(4);
    EXPECT_EQ(b->m_tag, 7);
}

TEST_F(BulletExTest, AccelerateTurnAndAccelerateToChangeTheMotionForTheirFrames) {
    struct Case {
        const char* name;
        BulletExInf e;
        float speed, angle;  // after the effect
    } cases[] = {
        {"accelerate along the flight", ex(kExAccel, 0.5f, -999.0f, 4), 4.0f, 0.0f},
        {"turn", ex(kExTurn, -0.25f, 0.1f, 4), 1.0f, 0.4f},
        {"accelerate to", ex(kExAccelTo, 5.0f, -999.0f, 6), 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        m_mgr->reset();
        BulletDataInf* b = fire({c.e, ex(kExTag, 0, 0, 1)});
        frames(10);
        EXPECT_NEAR(b->m_speed, c.speed, 1e-4) << c.name;
        EXPECT_NEAR(b->m_angle, c.angle, 1e-4) << c.name;
        EXPECT_EQ(b->m_tag, 1) << c.name << ": the next entry followed";
        EXPECT_EQ(b->m_exRunning, 0u) << c.name;
    }
}

TEST_F(BulletExTest, AStepEffectStopsThreeTimesAndFliesOnAtTheStepSpeed) {
    // Relative steps of +pi/2 at speed 3, 4 frames each, 3 steps.
    BulletDataInf* b = fire({ex(kExStepRelative, kPi / 2.0f, 3.0f, 4, 3)}, 2.0f, 9);
    std::vector<float> speeds;
    int sounds = 0;
    for (int i = 0; i < 20; i++) {
        clearSounds();
        m_mgr->calc();
        speeds.push_back(std::sqrt(b->m_vel.x * b->m_vel.x + b->m_vel.y * b->m_vel.y));
        sounds += !soundRequests().empty();
    }
    // Each step slows from its speed to a stop over 4 frames, then turns.
    EXPECT_NEAR(speeds[0], 2.0f, 1e-5);
    EXPECT_NEAR(speeds[3], 2.0f * 0.25f, 1e-5);
    EXPECT_NEAR(speeds[4], 3.0f, 1e-5) << "the step turned at full speed";
    EXPECT_NEAR(speeds[5], 3.0f * 0.75f, 1e-5) << "and slows again";
    EXPECT_EQ(sounds, 3);
    EXPECT_EQ(b->m_exRunning, 0u);
    EXPECT_NEAR(b->m_speed, 3.0f, 1e-5);
    EXPECT_NEAR(b->m_angle, 3.0f * kPi / 2.0f, 1e-4) << "relative steps are not normalised";
    EXPECT_NEAR(speeds.back(), 3.0f, 1e-5);
}

TEST_F(BulletExTest, StepsTowardThePlayerAndToAnAbsoluteAngle) {
    ASSERT_NE(placePlayer({0.0f, 400.0f, 0.0f}), nullptr);
    BulletDataInf* p = fire({ex(kExStepToPlayer, 0.0f, -999.0f, 2, 1)});
    BulletDataInf* a = fire({ex(kExStepAbsolute, 1.0f, 4.0f, 2, 1)});
    frames(4);
    EXPECT_NEAR(p->m_angle, atan2F(400.0f - p->m_pos.y + p->m_vel.y, 0.0f - p->m_pos.x + p->m_vel.x), 0.05f);
    EXPECT_NEAR(p->m_speed, 2.0f, 1e-5) << "b <= -999 keeps the current speed";
    EXPECT_NEAR(a->m_angle, 1.0f, 1e-6);
    EXPECT_NEAR(a->m_speed, 4.0f, 1e-6);
}

TEST_F(BulletExTest, BounceReflectsAtItsEdgesOrOnlyCounts) {
    struct Case {
        const char* name;
        float x, y, angle;
        int32_t bounces, mask;
        float angleAfter;
        bool ended;
    } cases[] = {
        {"top reflects", 0.0f, 2.0f, -kPi / 2.0f, 2, 0x1, kPi / 2.0f, false},
        {"counting only, top and bottom", 0.0f, 2.0f, -kPi / 2.0f, 1, 0x13, -kPi / 2.0f, true},
        {"right reflects", 189.0f, 200.0f, 0.0f, 1, 0x8, kPi, true},
        {"edge not enabled", 189.0f, 200.0f, 0.0f, 1, 0x1, 0.0f, false},
    };
    for (const Case& c : cases) {
        m_mgr->reset();
        BulletShooterInf sh = one(c.x, c.y, c.angle, 4.0f);
        sh.m_ex[0] = ex(kExBounce, -999.0f, 0.0f, c.bounces, c.mask);
        BulletDataInf* b = spawn(sh);
        frames(2);
        EXPECT_NEAR(std::fabs(b->m_angle), std::fabs(c.angleAfter), 1e-5) << c.name;
        EXPECT_EQ((b->m_exRunning & kExBounce) == 0, c.ended) << c.name;
    }
}

TEST_F(BulletExTest, ShootFiresFromTheBulletAndBitThirtyOneCancelsIt) {
    // Type 4, colour 2, mode 3 (ring), start index 5; 8 ways, 1 row.
    const int32_t packed = static_cast<int32_t>(0x80000000u | (3u << 24) | (4u << 16) | (2u << 8) | 5u);
    // Bit 31 skips the entry after the shot's two (tag 7); a cancelled bullet then steps no
    // further, so the tag of the entry after that (3) is never set.
    BulletDataInf* b = fire({ex(kExShoot, 3.0f, 1.0f, packed, 8), ex(0, 0.5f, 0.0f, 1, 0),
                             ex(kExTag, 0, 0, 7), ex(kExTag, 0, 0, 3)});
    EXPECT_EQ(b->m_state, kBulletCancelled);
    EXPECT_EQ(b->m_exIndex, 3);
    EXPECT_EQ(b->m_tag, 0) << "a cancelled bullet steps no further";
    EXPECT_EQ(live(), 9);
    const BulletDataInf& child = m_mgr->m_bullets[1];
    EXPECT_EQ(child.m_type, 4);
    EXPECT_EQ(child.m_color, 2);
    EXPECT_EQ(child.m_exIndex, 5);
    EXPECT_NEAR(child.m_angle, 0.5f, 1e-5);
    EXPECT_NEAR(child.m_speed, 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(child.m_pos.x, b->m_pos.x);
    // Without bit 31 the bullet flies on past both entries (its bullets start past the list).
    m_mgr->reset();
    BulletDataInf* c =
        fire({ex(kExShoot, 3.0f, 1.0f, (1 << 16) | 18, 2), ex(0, 0.0f, 0.0f, 1, 0), ex(kExTag, 0, 0, 3)});
    EXPECT_EQ(c->m_state, kBulletActive);
    EXPECT_EQ(c->m_tag, 3);
    EXPECT_EQ(live(), 3);
}

TEST_F(BulletExTest, BulletsThatShootBulletsThatShootStopAfterEightGenerations) {
    // Every new bullet starts at the shoot entry again: two more each, eight generations deep.
    BulletDataInf* b = fire({ex(kExShoot, 3.0f, 1.0f, (1 << 16), 2), ex(0, 0.0f, 0.0f, 1, 0)});
    EXPECT_EQ(b->m_state, kBulletActive);
    EXPECT_EQ(live(), 1 + 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256);
}

TEST_F(BulletExTest, MoveToEndsOnTheTargetAndFliesOnAtItsSavedSpeed) {
    BulletDataInf* b = fire({ex(kExMoveTo, 50.0f, 10.0f, 10, 0x100 | 3)}, 2.5f);
    for (int i = 0; i < 12; i++) m_mgr->calc();
    EXPECT_EQ(b->m_exRunning & kExMoveTo, 0u);
    // The end pass puts it on the target (0 + 50, 200 + 10); the move of that frame and the frame
    // after then fly on at 2.5 in the direction of the last step.
    const float dirLen = 2.5f;
    EXPECT_NEAR(b->m_speed, dirLen, 1e-5);
    EXPECT_FLOAT_EQ(b->m_pos.z, 0.0f);
    float back = 2.0f * dirLen;
    EXPECT_NEAR(b->m_pos.x - back * cosF(b->m_angle), 50.0f, 1e-3);
    EXPECT_NEAR(b->m_pos.y - back * sinF(b->m_angle), 210.0f, 1e-3);
}

TEST_F(BulletExTest, TheFirstEntryNeverSoundsAtStart) {
    for (int where : {0, 1}) {
        m_mgr->reset();
        clearSounds();
        if (where == 0) fire({ex(kExAccel, 0.1f, -999.0f, 2)}, 2.0f, 11);
        else fire({ex(kExProtect, 0, 0, 1), ex(kExAccel, 0.1f, -999.0f, 2)}, 2.0f, 11);
        EXPECT_EQ(soundRequests().empty(), where == 0) << where;
    }
}

TEST_F(BulletExTest, InstantEffects) {
    ASSERT_NE(placePlayer({0.0f, 400.0f, 0.0f}), nullptr);
    BulletDataInf* b = fire({ex(kExProtect, 0, 0, 9), ex(kExNop), ex(kExChangeType, 0, 0, 18, 3),
                             ex(kExSetDirection, 999.0f, 5.0f), ex(kExBlend, 0, 0, 1), ex(kExSound, 0, 0, 17),
                             ex(kExJump, 0, 0, 9), ex(kExTag, 0, 0, 1), ex(0), ex(kExTag, 0, 0, 2)});
    EXPECT_EQ(b->m_protect, 9);
    EXPECT_EQ(b->m_type, 18);
    EXPECT_EQ(b->m_color, 3);
    EXPECT_EQ(b->m_sprt.m_scriptNo, 70);
    EXPECT_EQ(b->m_cancelScript, 347);
    EXPECT_EQ(b->m_typeEntry, bulletType(0)) << "the spawned type stays for photos";
    EXPECT_NEAR(b->m_angle, kPi / 2.0f, 1e-5) << "aimed at the player below";
    EXPECT_FLOAT_EQ(b->m_speed, 5.0f);
    EXPECT_EQ((b->m_sprt.m_flags & kSprtBlendMask) >> kSprtBlendShift, 1u);
    EXPECT_EQ(soundRequests(), std::vector<int>{17});
    EXPECT_EQ(b->m_tag, 2) << "the jump went past entries 7 and 8";
    EXPECT_EQ(b->m_exIndex, 10);
}

TEST_F(BulletExTest, KeepAliveHoldsTheBulletOutsideUntilItsTimeRunsOut) {
    BulletShooterInf sh = one(0.0f, 440.0f, kPi / 2.0f, 4.0f);
    sh.m_ex[0] = ex(kExKeepAlive, 0, 0, 30);
    BulletDataInf* b = spawn(sh);
    frames(29);
    EXPECT_NE(b->m_state, kBulletFree);
    frames(2);
    EXPECT_EQ(b->m_state, kBulletFree);
    // With the early end, a bullet flying away from the field ends its keep-alive once outside.
    m_mgr->reset();
    sh.m_ex[0] = ex(kExKeepAlive, 0, 0, 1000, 1);
    b = spawn(sh);
    frames(10);
    EXPECT_EQ(b->m_state, kBulletFree);
}

// The early end of keep-alive, beyond each edge and corner of the field: flying away ends it, so
// the bullet is freed outside; flying back in keeps it alive although it is still outside.
TEST_F(BulletExTest, KeepAliveEndsEarlyOnlyWhenFlyingAwayBeyondEachEdgeAndCorner) {
    const float q = kPi / 4.0f;
    struct Case {
        const char* where;
        float x, y;
        float angle;
        bool away;
    } cases[] = {
        {"above, up", 0.0f, -100.0f, -2.0f * q, true},
        {"above, down", 0.0f, -100.0f, 2.0f * q, false},
        {"below, down", 0.0f, 548.0f, 2.0f * q, true},
        {"below, up", 0.0f, 548.0f, -2.0f * q, false},
        {"left, left", -292.0f, 200.0f, kPi, true},
        {"left, right", -292.0f, 200.0f, 0.0f, false},
        {"right, right", 292.0f, 200.0f, 0.0f, true},
        {"right, left", 292.0f, 200.0f, kPi, false},
        {"left, along the edge", -292.0f, 200.0f, 2.0f * q, true},
        {"top left, out", -292.0f, -100.0f, -3.0f * q, true},
        {"top left, in", -292.0f, -100.0f, q, false},
        {"top right, out", 292.0f, -100.0f, -q, true},
        {"top right, in", 292.0f, -100.0f, 3.0f * q, false},
        {"bottom left, out", -292.0f, 548.0f, 3.0f * q, true},
        {"bottom left, in", -292.0f, 548.0f, -q, false},
        {"bottom right, out", 292.0f, 548.0f, q, true},
        {"bottom right, in", 292.0f, 548.0f, -3.0f * q, false},
    };
    for (const Case& k : cases) {
        m_mgr->reset();
        BulletShooterInf sh = one(k.x, k.y, k.angle, 4.0f);
        sh.m_ex[0] = ex(kExKeepAlive, 0, 0, 1000, 1);
        BulletDataInf* b = spawn(sh);
        ASSERT_NE(b, nullptr) << k.where;
        // Ten frames at 4 px leave every bullet at least 60 px outside the field.
        frames(10);
        if (k.away) {
            EXPECT_EQ(b->m_state, kBulletFree) << k.where;
        } else {
            EXPECT_NE(b->m_state, kBulletFree) << k.where;
            EXPECT_TRUE(b->m_exRunning & kExKeepAlive) << k.where;
        }
    }
}

TEST_F(BulletExTest, WrapXBringsTheBulletInFromTheOtherSide) {
    BulletShooterInf sh = one(185.0f, 200.0f, 0.0f, 4.0f);
    sh.m_ex[0] = ex(kExWrapX, 0, 0, 1);
    BulletDataInf* b = spawn(sh);
    float lastX = b->m_pos.x;
    bool wrapped = false;
    for (int i = 0; i < 10 && b->m_state != kBulletFree && !wrapped; i++) {
        m_mgr->calc();
        // Wholly outside (x - 8 >= 192), it moves across by the field and its own width.
        if (b->m_pos.x < lastX) {
            wrapped = true;
            EXPECT_FLOAT_EQ(b->m_pos.x, lastX + 4.0f - 400.0f);
        }
        lastX = b->m_pos.x;
    }
    EXPECT_TRUE(wrapped);
    frames(120);  // 400 pixels at 4 a frame
    EXPECT_EQ(b->m_state, kBulletFree) << "leaves for good at the second crossing";
    EXPECT_EQ(b->m_exRunning & kExWrapX, 0u) << "one wrap only";
}

TEST_F(BulletExTest, WrapYBringsTheBulletInFromTheOtherEdge) {
    struct Case {
        float y, angle, across;  // start, heading, the jump at the wrap
    };
    // Image 0 is 16 high: wholly outside below 448 + 8 or above -8, it moves by 448 + 16.
    const Case cases[] = {{440.0f, kPi / 2.0f, -464.0f}, {6.0f, -kPi / 2.0f, 464.0f}};
    for (const Case& k : cases) {
        m_mgr->reset();
        BulletShooterInf sh = one(0.0f, k.y, k.angle, 4.0f);
        sh.m_ex[0] = ex(kExWrapY, 0, 0, 1);
        BulletDataInf* b = spawn(sh);
        float lastY = b->m_pos.y;
        bool wrapped = false;
        for (int i = 0; i < 10 && b->m_state != kBulletFree && !wrapped; i++) {
            m_mgr->calc();
            const float step = k.angle > 0.0f ? 4.0f : -4.0f;
            if (fabsF(b->m_pos.y - lastY - step) > 1e-3f) {
                wrapped = true;
                EXPECT_NEAR(b->m_pos.y, lastY + step + k.across, 1e-3) << k.y;
            }
            lastY = b->m_pos.y;
        }
        EXPECT_TRUE(wrapped) << k.y;
        EXPECT_NEAR(b->m_pos.x, 0.0f, 1e-5) << "x stays";
        EXPECT_EQ(b->m_exRunning & kExWrapY, 0u) << "one wrap only";
    }
}

TEST_F(BulletExTest, ProtectAndGraceCountDownOncePerFrameWithOrWithoutAnImage) {
    for (bool image : {true, false}) {
        m_mgr->reset();
        BulletDataInf* b = spawn(one(0.0f, 200.0f, 0.0f, 0.0f));
        b->m_protect = 10;
        b->m_grace = 5;
        if (!image) b->m_sprt.m_image = nullptr;
        frames(3);
        // No running effect: the effect loop ends before its countdown, the frame's end drops it.
        EXPECT_EQ(b->m_protect, 10 - 3) << (image ? "with" : "without") << " an image";
        EXPECT_EQ(b->m_grace, 2) << (image ? "with" : "without") << " an image";
        frames(8);
        EXPECT_EQ(b->m_protect, 0) << "stops at 0";
        EXPECT_EQ(b->m_grace, 0) << "stops at 0";
    }
}

TEST_F(BulletExTest, ScaleRunsItsInterpolatorAndClearsTheFlagBackAtOne) {
    BulletDataInf* b = fire({ex(kExScale, 2.0f, 1.0f, 4, 0)});
    EXPECT_TRUE(b->m_flags & kBulletScaled);
    m_mgr->calc();
    EXPECT_NEAR(b->m_scale, 1.75f, 1e-5);
    frames(3);
    EXPECT_FLOAT_EQ(b->m_scale, 1.0f);
    EXPECT_FALSE(b->m_flags & kBulletScaled);
    EXPECT_EQ(b->m_exRunning, 0u);
}

TEST_F(BulletExTest, AJumpCycleIsCutOffInsteadOfHanging) {
    BulletDataInf* b = fire({ex(kExTag, 0, 0, 1), ex(kExJump, 0, 0, 0)});
    EXPECT_EQ(b->m_tag, 1);
    m_mgr->calc();  // returns
    EXPECT_EQ(b->m_state, kBulletActive);
}

TEST_F(BulletExTest, SpeedUpStartsFiveFasterAndEasesBackOverSixteenFrames) {
    BulletDataInf* b = fire({ex(kExSpeedUp), ex(kExTag, 0, 0, 5)}, 2.0f);
    std::vector<float> xs{b->m_pos.x};
    for (int i = 0; i < 18; i++) {
        m_mgr->calc();
        xs.push_back(b->m_pos.x);
    }
    // Frame k (timer count k before its tick) moves 2 + 5 - 5k/16; the speed itself stays 2.
    for (int k = 0; k <= 16; k++) EXPECT_NEAR(xs[k + 1] - xs[k], 7.0f - 5.0f * k / 16.0f, 1e-4) << k;
    EXPECT_NEAR(xs[18] - xs[17], 2.0f, 1e-4);
    EXPECT_FLOAT_EQ(b->m_speed, 2.0f);
    EXPECT_EQ(b->m_tag, 5);
}

TEST_F(BulletExTest, DriftAddsItsVectorOnTopOfTheFlight) {
    BulletDataInf* b = fire({ex(kExDrift, kPi / 2.0f, 3.0f, 4)}, 1.0f);
    frames(6);
    EXPECT_NEAR(b->m_pos.x, 6.0f, 1e-4);
    EXPECT_NEAR(b->m_pos.y, 200.0f + 4 * 3.0f, 1e-4);
    EXPECT_EQ(b->m_exRunning, 0u);
}

TEST_F(BulletExTest, WaitsCountByTheGameSpeed) {
    struct Case {
        float speed;
        int passes;  // until the next entry has started
    } cases[] = {
        // The count (whole frames of the timer) runs 4, 3, 2, 1, 0; the pass that finds 0 ends it.
        {1.0f, 5},
        // 4, 3.5, ..., 0.5: the count is 0 after seven passes.
        {0.5f, 8},
        // 4, 3.75, ..., 0.75: after thirteen.
        {0.25f, 14},
    };
    for (const Case& c : cases) {
        m_mgr->reset();
        g_gameSpeed = 1.0f;
        BulletDataInf* b = fire({ex(kExWait, 0, 0, 4), ex(kExTag, 0, 0, 8)});
        g_gameSpeed = c.speed;
        int n = 0;
        while (b->m_tag != 8 && n < 40) {
            m_mgr->calc();
            n++;
        }
        EXPECT_EQ(n, c.passes) << c.speed;
    }
    g_gameSpeed = 1.0f;
}

TEST_F(BulletExTest, ChangeTypeAndReappearRestartTheSpriteOnlyWithinTheTable) {
    BulletDataInf* b =
        fire({ex(kExChangeType, 0, 0, 40, 0), ex(kExChangeType, 0, 0, 5, 16), ex(kExReappear, 0, 0, 8, 4)});
    EXPECT_EQ(b->m_type, 8);
    EXPECT_EQ(b->m_color, 4);
    EXPECT_EQ(b->m_sprt.m_scriptNo, 43);
    EXPECT_FLOAT_EQ(b->m_hitSize[1], 2.4f);
    EXPECT_EQ(b->m_exIndex, 3);
    // Stepped on its own (the update's script frame would take the interrupt at once).
    b->m_ex[3] = ex(kExReappear, 0, 0, 9, 1);
    b->m_ex[4] = ex(kExChangeType, 0, 0, 9, 2);
    b->stepEx();
    EXPECT_EQ(b->m_type, 9);
    EXPECT_EQ(b->m_color, 2);
    b->m_ex[5] = ex(kExReappear, 0, 0, 10, 1);
    b->stepEx();
    EXPECT_EQ(b->m_sprt.m_pendingInt, 2) << "re-appear sends interrupt 2 after the restart";
    EXPECT_EQ(b->m_sprt.m_scriptNo, 45);
}

}  // namespace
