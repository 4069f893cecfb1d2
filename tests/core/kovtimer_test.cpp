/*
 * Checks a frame timer that advances by a speed factor, and a 16-bit random generator, against
 * exact values. The timer keeps a fractional count, its truncated integer and the previous
 * integer, and reads its speed through a pointer that the first set aims at the global game speed.
 * The generator tests start from known states, follow the state and the step counter, and derive
 * the 32-bit, float and angle draws from the same two steps.
 */
#include "core/kovtimer.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "core/kovthread.h"

namespace {

// The game speed is a global that the tests change, so it is put back to 1 on both sides of each
// test and their order does not matter.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { g_gameSpeed = 1.0f; }
    void TearDown() override { g_gameSpeed = 1.0f; }
};

TEST_F(TimerTest, FirstSetInitialisesAndFollowsTheGameSpeed) {
    TimerInf t;
    float local = 0.5f;
    t.m_speed = &local;  // replaced by the initialising set
    t.set(10);
    // A set makes the previous count one less than the new one, so the timer looks as if it had
    // just changed.
    EXPECT_EQ(t.m_prev, 9);
    EXPECT_EQ(t.m_cur, 10);
    EXPECT_EQ(t.m_frac, 10.0f);
    EXPECT_EQ(t.m_speed, &g_gameSpeed);
    EXPECT_EQ(t.m_flags & 1, 1u);
    t.m_speed = &local;
    t.set(3);  // already initialised: keeps what it follows
    EXPECT_EQ(t.m_speed, &local);
    t.followGameSpeed();
    EXPECT_EQ(t.m_speed, &g_gameSpeed);
}

TEST_F(TimerTest, ResetAndComparisons) {
    TimerInf t;
    float local = 0.25f;
    t.set(5);
    t.m_speed = &local;
    t.reset();
    EXPECT_EQ(t.m_prev, -999999);
    EXPECT_EQ(t.m_cur, 0);
    EXPECT_EQ(t.m_frac, 0.0f);
    // Reset clears the counts but leaves the speed pointer alone, so the timer still runs at the
    // local 0.25, and scaling 4 gives 1.
    EXPECT_EQ(t.m_speed, &local);
    EXPECT_EQ(t.m_flags & 1, 1u);
    EXPECT_EQ(t.lessThan(0), 0);
    EXPECT_EQ(t.lessThan(1), 1);
    EXPECT_EQ(t.speed(), 0.25f);
    EXPECT_EQ(t.scaleBySpeed(4.0f), 1.0f);
}

TEST_F(TimerTest, SetFromAFloatTruncatesTowardsZero) {
    TimerInf t;
    t.setFloat(2.75f);
    EXPECT_EQ(t.m_cur, 2);
    EXPECT_EQ(t.m_prev, 1);
    EXPECT_EQ(t.m_frac, 2.75f);
    t.setFloat(-2.75f);
    // Truncation gives -2 where rounding down would give -3; the previous count is then -2 - 1 =
    // -3.
    EXPECT_EQ(t.m_cur, -2);
    EXPECT_EQ(t.m_prev, -3);
}

TEST_F(TimerTest, TicksAtGameSpeed) {
    struct Case {
        float speed;
        int ticks;
        int cur;
        float frac;
    };
    const Case cases[] = {
        {1.0f, 10, 10, 10.0f},
        {0.999f, 10, 10, 10.0f},  // near 1: whole frames
        {1.005f, 10, 10, 10.0f},
        {0.5f, 10, 5, 5.0f},
        {0.5f, 7, 3, 3.5f},
        {0.25f, 4, 1, 1.0f},
        {0.25f, 7, 1, 1.75f},
        {2.0f, 3, 6, 6.0f},
        {0.99f, 3, 2, 0.99f + 0.99f + 0.99f},  // the bounds themselves take the scaled path
        {1.01f, 3, 3, 1.01f + 1.01f + 1.01f},
    };
    for (const Case& c : cases) {
        TimerInf t;
        // This first set makes the timer follow the global speed, so changing the global
        // afterwards is enough to change its pace.
        t.set(0);
        g_gameSpeed = c.speed;
        int last = 0, prev = 0;
        for (int i = 0; i < c.ticks; ++i) {
            prev = t.m_cur;
            last = t.tick();
        }
        EXPECT_EQ(last, c.cur) << c.speed;
        EXPECT_EQ(t.m_cur, c.cur) << c.speed;
        // The previous count is the integer before the last tick and may equal the current one: at
        // speed 0.25 the seventh tick goes from 1.5 to 1.75, and both truncate to 1.
        EXPECT_EQ(t.m_prev, prev) << c.speed;
        EXPECT_EQ(t.m_frac, c.frac) << c.speed;
    }
}

TEST_F(TimerTest, AddsAtGameSpeed) {
    struct Case {
        float speed;
        int start;
        float add;
        int cur;
        float frac;
    };
    // The amount is scaled first and the sum truncated afterwards: 10 - 3 * 0.5 = 8.5 gives 8, and
    // 0 - 1.5 gives -1.
    const Case cases[] = {
        {1.0f, 10, -3.0f, 7, 7.0f}, {0.999f, 0, 2.5f, 2, 2.5f},   // near 1 the amount is not scaled
        {0.5f, 10, -3.0f, 8, 8.5f}, {0.5f, 0, -3.0f, -1, -1.5f},  // trunc towards zero
        {0.25f, 0, 4.0f, 1, 1.0f},  {2.0f, 1, 2.5f, 6, 6.0f},
    };
    for (const Case& c : cases) {
        TimerInf t;
        t.set(c.start);
        g_gameSpeed = c.speed;
        EXPECT_EQ(t.add(c.add), c.cur) << c.speed << " " << c.add;
        EXPECT_EQ(t.m_prev, c.start);
        EXPECT_EQ(t.m_frac, c.frac) << c.speed << " " << c.add;
    }
    TimerInf t;
    t.set(10);
    g_gameSpeed = 0.5f;
    // Subtracting follows the same path as adding -3, so it gives the same 8 and 8.5 as the table
    // row.
    EXPECT_EQ(t.sub(3), 8);
    EXPECT_EQ(t.m_frac, 8.5f);
}

TEST_F(TimerTest, StaysAnExactIntegerNearSpeedOne) {
    TimerInf t;
    t.set(0);
    g_gameSpeed = 1.005f;
    // Scaled ticks would end near 100500 and gather rounding errors on the way; whole steps of 1
    // stay exact in a float at this size.
    for (int i = 0; i < 100000; ++i) t.tick();
    EXPECT_EQ(t.m_cur, 100000);
    EXPECT_EQ(t.m_frac, 100000.0f);
}

TEST_F(TimerTest, ModKeepsTheSignOfTheCount) {
    struct Case {
        int cur, n, r;
    };
    // The remainder takes the sign of the count, as % does in C++. A divisor of 0 and INT_MIN with
    // -1 are undefined for the built-in operator, so both are expected to give 0.
    const Case cases[] = {{7, 3, 1}, {-7, 3, -1},      {-6, 3, 0},  {6, 3, 0},
                          {5, 0, 0}, {INT_MIN, -1, 0}, {-7, -3, -1}};
    for (const Case& c : cases) {
        TimerInf t;
        t.set(c.cur);
        EXPECT_EQ(t.mod(c.n), c.r) << c.cur << " % " << c.n;
    }
}

TEST(RandInf, StepsFromKnownStates) {
    struct Case {
        uint16_t state, next;
    };
    for (Case c : {Case{0x0000, 0xC374}, Case{0xFFFF, 0x11F0}, Case{0x9630, 0x6AB6}}) {
        RandInf r;
        r.m_state = c.state;
        EXPECT_EQ(r.rand16(), c.next);
        EXPECT_EQ(r.m_state, c.next);
        EXPECT_EQ(r.m_count, 1u);
    }
}

TEST(RandInf, Rand32TakesThePreRotationValuesOfTwoSteps) {
    RandInf r;
    // The first step fills the high half and the second the low half. Rotating 0x30DD left by two
    // bits gives 0xC374, the state after one step from 0, and 0xEFF1 rotated the same way gives
    // the final 0xBFC7.
    EXPECT_EQ(r.rand32(), 0x30DDEFF1u);
    EXPECT_EQ(r.m_state, 0xBFC7);
    EXPECT_EQ(r.m_count, 2u);
}

TEST(RandInf, FirstValuesOfBothGeneratorsFromASeed) {
    g_rand.m_state = 0x1234;
    g_rand.m_count = 0;
    g_randAux.m_state = 0xBEEF;
    g_randAux.m_count = 7;
    const uint16_t want16[] = {0x7AC4, 0x1E86, 0x8D8C, 0xD9A6};
    for (uint16_t w : want16) EXPECT_EQ(g_rand.rand16(), w);
    EXPECT_EQ(g_rand.m_count, 4u);
    EXPECT_EQ(g_randAux.rand32(), 0xC38C32B0u);
    EXPECT_EQ(g_randAux.rand32(), 0xF79DE2F4u);
    EXPECT_EQ(g_randAux.m_state, 0x8BD3);
    // The counter started at 7 and each 32-bit draw takes two steps, so 7 + 4 = 11.
    EXPECT_EQ(g_randAux.m_count, 11u);
    EXPECT_EQ(g_rand.m_state, 0xD9A6);  // the generators are independent
}

TEST(RandInf, FloatMappingStaysBelowOne) {
    struct Case {
        uint32_t u;
        float unit, signedUnit;
    };
    // 0.99999994 is the largest float below 1. Near 2^32 floats lie 256 apart, so from 0xFFFFFF80
    // upwards a plain conversion would round to 2^32 and the quotient to 1.
    const Case cases[] = {
        {0x00000000u, 0.0f, -1.0f},
        {0x80000000u, 0.5f, 0.0f},
        {0xFFFFFF7Fu, 0.99999994f, 0.99999994f},
        {0xFFFFFF80u, 0.99999994f, 0.99999994f},  // would round to 1.0
        {0xFFFFFFBFu, 0.99999994f, 0.99999994f},
        {0xFFFFFFC0u, 0.99999994f, 0.99999994f},  // signed form would round to 1.0
        {0xFFFFFFFFu, 0.99999994f, 0.99999994f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(randFloatFromBits(c.u), c.unit) << std::hex << c.u;
        EXPECT_EQ(randFloatSignedFromBits(c.u), c.signedUnit) << std::hex << c.u;
    }
    // The largest value times a range or pi stays below it, so trunc(range) is a safe index.
    for (float x : {1.0f, 3.0f, 7.0f, 100.0f, 384.0f, 3.1415927f})
        EXPECT_LT(randFloatFromBits(0xFFFFFFFFu) * x, x);
}

TEST(RandInf, DerivedValuesUseTwoStepsEach) {
    // A new generator starts at state 0, whose first 32-bit draw is this value. It maps to about
    // 0.191 unsigned and -0.618 signed, and every expected result below is one of these two times
    // its range.
    const float unit = randFloatFromBits(0x30DDEFF1u);
    const float sgn = randFloatSignedFromBits(0x30DDEFF1u);
    struct Case {
        float (*draw)(RandInf&);
        float want;
    };
    const Case cases[] = {
        {[](RandInf& r) { return r.randFloat(); }, unit},
        {[](RandInf& r) { return r.randFloatSigned(); }, sgn},
        {[](RandInf& r) { return r.randFloatRange(10.0f); }, unit * 10.0f},
        {[](RandInf& r) { return r.randFloatSignedRange(3.0f); }, sgn * 3.0f},
        {[](RandInf& r) { return r.randAngle(); }, sgn * 3.1415927f},
    };
    for (const Case& c : cases) {
        RandInf r;
        EXPECT_EQ(c.draw(r), c.want);
        EXPECT_EQ(r.m_count, 2u);
        EXPECT_EQ(r.m_state, 0xBFC7);
    }
    EXPECT_GT(unit, 0.19f);  // 0x30DDEFF1 / 2^32
    EXPECT_LT(unit, 0.20f);
}

TEST(RandInf, SharedDrawsComeFromTheGameGenerator) {
    struct Case {
        float (*draw)();
        float want;
    };
    const Case cases[] = {
        {[] { return randomFloat(384.0f); }, randFloatFromBits(0x30DDEFF1u) * 384.0f},
        {[] { return randomAngle(); }, randFloatSignedFromBits(0x30DDEFF1u) * 3.1415927f},
    };
    for (const Case& c : cases) {
        // Both generators are global and earlier tests may have moved them, so each case sets them
        // back; state 0 makes the expected bits known.
        g_rand.m_state = 0;
        g_rand.m_count = 0;
        g_randAux.m_state = 0;
        g_randAux.m_count = 0;
        EXPECT_EQ(c.draw(), c.want);
        EXPECT_EQ(g_rand.m_count, 2u);
        EXPECT_EQ(g_rand.m_state, 0xBFC7);
        EXPECT_EQ(g_randAux.m_count, 0u);  // the auxiliary generator is left alone
        EXPECT_EQ(g_randAux.m_state, 0);
    }
}

TEST(RandInf, DrawsFromSeveralThreadsAreNotLost) {
    // Each step reads and writes the state and the counter, so two threads need the shared locks
    // switched on or some steps would overwrite each other.
    initSharedLocks();
    RandInf r;
    auto work = [&r] {
        for (int i = 0; i < 20000; ++i) r.rand16();
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    deleteSharedLocks();
    EXPECT_EQ(r.m_count, 40000u);
    // 40000 steps from state 0 in one thread give the same state, whatever the interleaving.
    RandInf s;
    // Runs the same number of steps on one thread: a step depends on nothing but the state before
    // it, so equal counts must lead to equal states.
    for (int i = 0; i < 40000; ++i) s.rand16();
    EXPECT_EQ(r.m_state, s.m_state);
}

}  // namespace
