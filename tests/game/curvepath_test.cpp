// The curved laser's path: each segment kind evaluated against its closed form, one step back
// landing where the head was a frame earlier, and the body's nodes placed along the path.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/curvepath.h"

namespace {

// Builds one curve segment at a time from a common start, (10, 20), and checks the path code
// against arithmetic done in the test. The segment helper fills in kind and start time, calls
// start(), then sets acceleration and angular value; at() evaluates the result at an absolute
// time. The evaluated positions, first held against closed forms and a loop in doubles, then serve
// as the truth for stepping back one frame. The last tests cover finding a segment by time through
// the links and placing a row of nodes along the path.
CurveEquationInf segment(int kind, float angle, float speed, float accel, float angular, float t0 = 0.0f) {
    CurveEquationInf s;
    s.m_kind = kind;
    s.m_t0 = t0;
    s.start({10.0f, 20.0f, 0.0f}, angle, speed);
    s.m_accel = accel;
    s.m_angular = angular;
    return s;
}

// The vertex starts zeroed, so a field that evaluate() leaves alone reads 0 and not stack garbage.
LaserCurveVtxInf at(const CurveEquationInf& s, float t) {
    LaserCurveVtxInf v{};
    s.evaluate(t, &v);
    return v;
}

// The turning segment's loop, in doubles, from scratch.
void turnReference(const CurveEquationInf& s, double d, double* x, double* y, double* speed, double* angle) {
    // The cast drops the fraction, leaving whole frames. Position moves before heading and speed
    // change, so the first frame uses the start values; swapping the order would shift the whole
    // path by one turn step.
    double px = s.m_start.x, py = s.m_start.y, a = s.m_angle, v = s.m_speed;
    for (int k = 0; k < static_cast<int>(d); k++) {
        px += v * std::cos(a);
        py += v * std::sin(a);
        a += s.m_angular;
        v += s.m_accel;
    }
    // The fraction moves the position but not speed or heading. With d = 0.5 and speed 2 the loop
    // does not run, the point moves 1 pixel and the speed stays 2.
    double f = d - std::floor(d);
    *x = px + v * std::cos(a) * f;
    *y = py + v * std::sin(a) * f;
    *speed = v;
    *angle = a;
}

TEST(CurvePath, EachKindFollowsItsClosedForm) {
    const float ang = 0.5f;
    const double c = std::cos(ang), s = std::sin(ang);
    for (float d : {0.0f, 0.5f, 1.0f, 10.0f}) {
        SCOPED_TRACE(d);
        // Straight: P0 + D d s.
        CurveEquationInf k0 = segment(kCurveStraight, ang, 3.0f, 0.0f, 0.0f, 5.0f);
        // Time is absolute, so the segment's own start of 5 has to be subtracted: t = 15 means d =
        // 10 and a move of 30 pixels.
        LaserCurveVtxInf v = at(k0, 5.0f + d);
        EXPECT_NEAR(v.m_pos.x, 10.0 + c * d * 3.0, 1e-4);
        EXPECT_NEAR(v.m_pos.y, 20.0 + s * d * 3.0, 1e-4);
        EXPECT_FLOAT_EQ(v.m_speed, 3.0f);
        EXPECT_FLOAT_EQ(v.m_angle, ang);

        // Accelerate: frame k moves by s + (k - 1) a, so P(d) = P0 + D d (2s + (d - 1) a) / 2.
        CurveEquationInf k1 = segment(kCurveAccel, ang, 2.0f, 0.25f, -999.0f);
        v = at(k1, d);
        // For d = 10 this is 10 * (4 + 9 * 0.25) / 2 = 31.25, the same as adding ten frames of 2,
        // 2.25 and so on up to 4.25.
        const double dist = d * (2.0 * 2.0 + (d - 1.0) * 0.25) / 2.0;
        EXPECT_NEAR(v.m_pos.x, 10.0 + c * dist, 1e-4);
        EXPECT_NEAR(v.m_pos.y, 20.0 + s * dist, 1e-4);
        EXPECT_NEAR(v.m_speed, 2.0 + d * 0.25, 1e-5);
        EXPECT_FLOAT_EQ(v.m_angle, ang);

        // Drift: a straight line along polar(s, angle) + polar(a, direction).
        CurveEquationInf dr = segment(kCurveAccel, ang, 2.0f, 1.0f, 2.0f);
        v = at(dr, d);
        // With an angular value other than -999 the same kind adds a fixed vector, here length 1
        // towards 2 radians. Velocity is then constant, and the vertex reports the sum's speed,
        // about 2.30, not the 2 it was given.
        const double vx = 2.0 * c + std::cos(2.0), vy = 2.0 * s + std::sin(2.0);
        EXPECT_NEAR(v.m_pos.x, 10.0 + vx * d, 1e-4);
        EXPECT_NEAR(v.m_pos.y, 20.0 + vy * d, 1e-4);
        EXPECT_NEAR(v.m_speed, std::hypot(vx, vy), 1e-5);
        EXPECT_NEAR(v.m_angle, std::atan2(vy, vx), 1e-5);

        // Turn: the loop, with the fractional frame along the last direction.
        CurveEquationInf k2 = segment(kCurveTurn, ang, 2.0f, 0.1f, 0.05f);
        v = at(k2, d);
        double x, y, sp, an;
        turnReference(k2, d, &x, &y, &sp, &an);
        EXPECT_NEAR(v.m_pos.x, x, 1e-3);
        EXPECT_NEAR(v.m_pos.y, y, 1e-3);
        EXPECT_NEAR(v.m_speed, sp, 1e-5);
        EXPECT_NEAR(v.m_angle, an, 1e-5);
    }
}

TEST(CurvePath, AStepBackLandsWhereTheHeadWasAFrameEarlier) {
    const struct Case {
        const char* name;
        int kind;
        float accel, angular;
    } cases[] = {
        {"straight", kCurveStraight, 0.0f, 0.0f},     {"accelerate", kCurveAccel, 0.2f, -999.0f},
        {"decelerate", kCurveAccel, -0.05f, -999.0f}, {"drift", kCurveAccel, 0.7f, -1.0f},
        {"turn", kCurveTurn, 0.03f, 0.08f},           {"turn past pi", kCurveTurn, 0.0f, -0.4f},
    };
    for (const Case& c : cases) {
        // Time 1 steps back onto the start itself, 1.5 and 7.25 have a fractional frame, and 40
        // lets changes build up: the decelerating case falls from 3 to 1, still moving forwards.
        for (float t : {1.0f, 1.5f, 7.25f, 40.0f}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << t);
            CurveEquationInf s = segment(c.kind, 2.8f, 3.0f, c.accel, c.angular);
            LaserCurveVtxInf newer = at(s, t), back{}, truth = at(s, t - 1.0f);
            // The time passed is the one to land on, t - 1, not the time of the newer vertex.
            s.stepBack(newer, t - 1.0f, &back);
            EXPECT_NEAR(back.m_pos.x, truth.m_pos.x, 2e-3);
            EXPECT_NEAR(back.m_pos.y, truth.m_pos.y, 2e-3);
            EXPECT_NEAR(back.m_speed, truth.m_speed, 1e-4);
            // The remainder folds the difference into -pi to pi, so headings a whole turn apart
            // count as equal. The turn of -0.4 a frame covers 16 radians by t = 40.
            EXPECT_NEAR(std::remainder(back.m_angle - truth.m_angle, 2 * M_PI), 0.0, 1e-4);
        }
    }
}

TEST(CurvePath, TheTurnLoopResumesWithTheSameBitsAsAFreshLoop) {
    CurveEquationInf walked = segment(kCurveTurn, 1.0f, 2.5f, 0.01f, 0.07f);
    // The order matters for the segment that is reused: 3.5 stays in the same whole frame as 3,
    // 90.25 jumps ahead, and 12 goes back, where progress kept from 90 would give a wrong answer.
    for (float t : {0.0f, 3.0f, 3.5f, 4.0f, 90.25f, 12.0f, 13.0f, 500.0f}) {
        SCOPED_TRACE(t);
        CurveEquationInf fresh = segment(kCurveTurn, 1.0f, 2.5f, 0.01f, 0.07f);
        LaserCurveVtxInf a = at(walked, t), b = at(fresh, t);
        // Exact equality is meant: a tolerance would hide a resumed loop that rounds differently
        // from a fresh one.
        EXPECT_EQ(a.m_pos.x, b.m_pos.x);
        EXPECT_EQ(a.m_pos.y, b.m_pos.y);
        EXPECT_EQ(a.m_angle, b.m_angle);
        EXPECT_EQ(a.m_speed, b.m_speed);
    }
}

TEST(CurvePath, HugeOrInvalidTimesStayBounded) {
    CurveEquationInf s = segment(kCurveTurn, 0.0f, 1.0f, 0.0f, 0.01f);
    // One time lies before the segment, one is far beyond what an int can count, and NAN makes
    // ordered comparisons false, so a plain range check may let it through.
    for (float t : {-5.0f, 1e30f, NAN}) {
        LaserCurveVtxInf v{};
        s.evaluate(t, &v);  // must return, not loop for ever
        if (t == -5.0f) {
            EXPECT_EQ(v.m_speed, 1.0f);
        }
    }
}

TEST(CurvePath, SegmentLookupCoversEachTimeOnce) {
    CurveEquationInf a = segment(kCurveStraight, 0.0f, 1.0f, 0.0f, 0.0f);
    CurveEquationInf b = segment(kCurveTurn, 0.0f, 1.0f, 0.0f, 0.1f, 10.0f);
    // The end of one segment is the start of the next. Ranges include their start and exclude
    // their end, so t = 10 belongs to b alone and t = 20 to neither.
    a.m_t1 = 10.0f;
    b.m_t1 = 20.0f;
    a.m_next = &b;
    b.m_prev = &a;
    EXPECT_EQ(curveSegmentAt(&a, 0.0f), &a);
    EXPECT_EQ(curveSegmentAt(&a, 9.99f), &a);
    EXPECT_EQ(curveSegmentAt(&a, 10.0f), &b);
    EXPECT_EQ(curveSegmentAt(&a, 20.0f), nullptr);
    EXPECT_EQ(curveSegmentAt(&a, -1.0f), nullptr);
}

TEST(CurvePath, NodesLeaveTheStartOneAFrameAndTraceTheHeadsPath) {
    CurveEquationInf s = segment(kCurveTurn, 0.0f, 4.0f, 0.0f, 0.1f);
    const int n = 8;
    LaserCurveVtxInf rest{};
    rest.m_pos = s.m_start;
    rest.m_speed = 4.0f;
    std::vector<LaserCurveVtxInf> nodes(n, rest);
    std::vector<LaserCurveVtxInf> heads;
    for (int age = 0; age <= 12; age++) {
        placeCurveNodes(&s, nodes.data(), n, static_cast<float>(age), rest);
        // One head is stored per age, so heads[k] is the head at age k and node i at a given age
        // should match heads[age - i].
        heads.push_back(nodes[0]);
        int moved = 0;
        for (const LaserCurveVtxInf& v : nodes)
            if (std::hypot(v.m_pos.x - rest.m_pos.x, v.m_pos.y - rest.m_pos.y) > 0.5) moved++;
        // Node i waits at the start while age - i <= 0 and then moves 4 px a frame.
        EXPECT_EQ(moved, std::min(age, n)) << "age " << age;
        // Stopping at i = age keeps the index into heads from going negative; later nodes are
        // still waiting at the start.
        for (int i = 0; i < n && i <= age; i++) {
            EXPECT_NEAR(nodes[i].m_pos.x, heads[age - i].m_pos.x, 2e-3) << "age " << age << " node " << i;
            EXPECT_NEAR(nodes[i].m_pos.y, heads[age - i].m_pos.y, 2e-3) << "age " << age << " node " << i;
        }
    }
}

TEST(CurvePath, AnUncoveredTimeKeepsTheNodeWhereItWas) {
    CurveEquationInf s = segment(kCurveStraight, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f);
    s.m_t1 = 3.0f;  // nothing covers 3 and later
    LaserCurveVtxInf rest{};
    // The old position differs from the one in rest, so a node left alone can be told from one
    // sent back to rest.
    LaserCurveVtxInf old{};
    old.m_pos = {-50.0f, -60.0f, 0.0f};
    std::vector<LaserCurveVtxInf> nodes(4, old);
    // The four nodes fall at times 4, 3, 2 and 1. At 2 pixels a frame from x = 10, the two covered
    // ones land at 10 + 4 = 14 and 10 + 2 = 12.
    placeCurveNodes(&s, nodes.data(), 4, 4.0f, rest);
    EXPECT_EQ(nodes[0].m_pos.x, -50.0f);       // t 4
    EXPECT_EQ(nodes[1].m_pos.x, -50.0f);       // t 3: the end is open only below t1
    EXPECT_FLOAT_EQ(nodes[2].m_pos.x, 14.0f);  // the first covered node is evaluated
    EXPECT_FLOAT_EQ(nodes[3].m_pos.x, 12.0f);  // and the next one stepped back from it
}

}  // namespace
