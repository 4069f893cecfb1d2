/*
 * Tests the angle, easing, motion and collision helpers, mostly with tables of inputs and expected
 * results. A motion record works in two steps: update turns speed and angle into a velocity, or in
 * orbit mode advances angle and radius, and apply then sets the new position and floors x and y to
 * hundredths. The outcome depends on the global g_gameSpeed, which the motion fixture puts back to
 * 1 around each test. The collision cases concentrate on exact contact, since edges count as hits
 * in some functions and not in others.
 */
#include "core/kovmath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/kovtimer.h"

namespace {

// Whole turns are added or taken off until the angle lies within -pi to pi. -20 needs three turns:
// -20 + 18.85 = -1.15. A tolerance of 0 means the result must equal the same float arithmetic bit
// for bit.
TEST(Angle, NormalizeWrapsIntoRange) {
    struct Case {
        float in, want, tol;
    };
    const Case cases[] = {
        {kPi, kPi, 0.0f},  // the bounds stay
        {-kPi, -kPi, 0.0f},        {0.0f, 0.0f, 0.0f},
        {4.0f * kPi, 0.0f, 1e-5f}, {-4.0f * kPi, 0.0f, 1e-5f},
        {3.2f, 3.2f - kPi2, 0.0f}, {-3.2f, -3.2f + kPi2, 0.0f},
        {7.0f, 7.0f - kPi2, 0.0f}, {-20.0f, -20.0f + kPi2 + kPi2 + kPi2, 1e-5f},
    };
    for (const Case& c : cases) {
        float r = normalizeAngle(c.in);
        EXPECT_NEAR(r, c.want, c.tol) << c.in;
        EXPECT_LE(r, kPi);
        EXPECT_GE(r, -kPi);
        // 99 lies outside the range, so a missing write through the pointer would fail the
        // comparison below.
        float out = 99.0f;
        normalizeAngle(c.in, &out);
        EXPECT_EQ(out, r);
    }
    // 12 / 2 = 6 is beyond pi, so one turn comes off and leaves about -0.28.
    EXPECT_NEAR(normalizeAngleDiv(12.0f, 2.0f), 6.0f - kPi2, 1e-6f);
}

// The loop takes off at most 34 turns, so 40 turns come back as 6 and the result is then outside
// -pi to pi. Infinity minus a turn is still infinity, so without the limit the loop would never
// end. NaN fails the range comparisons and passes through.
TEST(Angle, NormalizeStopsAfter34Turns) {
    const float far = 40.0f * kPi2;
    const float r = normalizeAngle(far);
    EXPECT_NEAR(r, 6.0f * kPi2, 1e-3f);  // partly unwrapped
    EXPECT_NEAR(normalizeAngle(-far), -6.0f * kPi2, 1e-3f);
    EXPECT_TRUE(std::isnan(normalizeAngle(NAN)));
    EXPECT_EQ(normalizeAngle(INFINITY), INFINITY);  // bounded: no hang
}

// The difference is first minus second, taken the short way round: 3 - (-3) = 6 becomes 6 - 2 pi,
// about -0.28. Swapping the arguments flips the sign.
TEST(Angle, AddAndDifference) {
    EXPECT_EQ(addAngle(3.0f, 1.0f), normalizeAngle(4.0f));
    EXPECT_FLOAT_EQ(angleDiff(3.0f, -3.0f), 6.0f - kPi2);
    EXPECT_FLOAT_EQ(angleDiff(-3.0f, 3.0f), kPi2 - 6.0f);
    EXPECT_EQ(angleDiff(1.0f, 0.5f), 0.5f);
    float out = 0.0f;
    angleDiff(3.0f, -3.0f, &out);
    EXPECT_FLOAT_EQ(out, 6.0f - kPi2);
}

TEST(Angle, RotateAndPolar) {
    Vec2 v{1.0f, 0.0f}, w{};
    rotateVec2(&v, &w, kPi / 2.0f);
    EXPECT_NEAR(w.x, 0.0f, 1e-6f);
    EXPECT_NEAR(w.y, 1.0f, 1e-6f);
    Vec2 u{2.0f, 1.0f};
    // Source and target are the same vector, so the old x must still be available when y is
    // computed, or y would be built from the rotated x.
    rotateVec2(&u, &u, kPi);  // in place
    EXPECT_NEAR(u.x, -2.0f, 1e-6f);
    EXPECT_NEAR(u.y, -1.0f, 1e-6f);
    Vec3 p{9.0f, 9.0f, 7.0f};
    polarToVec(&p, kPi / 2.0f, 3.0f);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 3.0f, 1e-6f);
    EXPECT_EQ(p.z, 7.0f);
    // The y argument comes first, as in std::atan2, so (1, -1) means x = -1 and y = 1, which is
    // 135 degrees.
    EXPECT_NEAR(atan2F(1.0f, -1.0f), 3.0f * kPi / 4.0f, 1e-6f);
}

TEST(Easing, EachModeAtZeroHalfOneAndQuarters) {
    struct Case {
        int mode;
        float at0, at25, at50, at75, at100;
    };
    // Modes 0 to 2 are t to the power 2, 3 and 4, and modes 3 to 5 mirror them as 1 - (1 - t)^n.
    // Modes 8 to 10 are slow at both ends: at 0.25 mode 8 gives 0.5 * 0.5^2 = 0.125. Modes 11 to
    // 13 are slow in the middle: at 0.25 mode 11 gives 0.5 * (1 - 0.5^2) = 0.375.
    const Case cases[] = {
        {0, 0, 0.0625f, 0.25f, 0.5625f, 1},
        {1, 0, 0.015625f, 0.125f, 0.421875f, 1},
        {2, 0, 0.00390625f, 0.0625f, 0.31640625f, 1},
        {3, 0, 0.4375f, 0.75f, 0.9375f, 1},
        {4, 0, 0.578125f, 0.875f, 0.984375f, 1},
        {5, 0, 0.68359375f, 0.9375f, 0.99609375f, 1},
        {6, 0, 0.25f, 0.5f, 0.75f, 1},
        {7, 0, 0.25f, 0.5f, 0.75f, 1},
        {8, 0, 0.125f, 0.5f, 0.875f, 1},
        {9, 0, 0.0625f, 0.5f, 0.9375f, 1},
        {10, 0, 0.03125f, 0.5f, 0.96875f, 1},
        {11, 0, 0.375f, 0.5f, 0.625f, 1},
        {12, 0, 0.4375f, 0.5f, 0.5625f, 1},
        {13, 0, 0.46875f, 0.5f, 0.53125f, 1},
        {14, 0, 0, 0, 0, 0},
        {15, 1, 1, 1, 1, 1},
        {16, 0, 0.25f, 0.5f, 0.75f, 1},
        {-1, 0, 0.25f, 0.5f, 0.75f, 1},  // outside the table: linear
    };
    for (const Case& c : cases) {
        // These times and results are sums of powers of two, which float holds exactly, so exact
        // comparison works.
        EXPECT_EQ(easeValue(c.mode, 0.0f), c.at0) << c.mode;
        EXPECT_EQ(easeValue(c.mode, 0.25f), c.at25) << c.mode;
        EXPECT_EQ(easeValue(c.mode, 0.5f), c.at50) << c.mode;
        EXPECT_EQ(easeValue(c.mode, 0.75f), c.at75) << c.mode;
        EXPECT_EQ(easeValue(c.mode, 1.0f), c.at100) << c.mode;
    }
    // 0.3 has no exact float form, so the linear modes must not change even its last bit.
    EXPECT_EQ(easeValue(6, 0.3f), 0.3f);
    EXPECT_EQ(easeValue(7, 0.3f), 0.3f);
    EXPECT_EQ(easeValue(14, 0.3f), 0.0f);
    EXPECT_EQ(easeValue(15, 0.3f), 1.0f);
}

class MotionTest : public ::testing::Test {
protected:
    void SetUp() override { g_gameSpeed = 1.0f; }
    void TearDown() override { g_gameSpeed = 1.0f; }
};

// One update and apply moves the record by m_speed * g_gameSpeed, for example 2 * 0.25 = 0.5. The
// second round must add the same amount again, so the game speed may not build up in the stored
// fields.
TEST_F(MotionTest, StraightMotionFollowsTheGameSpeed) {
    struct Case {
        float speed;
        float x;
    };
    for (Case c : {Case{1.0f, 2.0f}, Case{0.5f, 1.0f}, Case{0.25f, 0.5f}}) {
        g_gameSpeed = c.speed;
        MotionInf m;
        m.m_speed = 2.0f;
        m.m_angle = 0.0f;
        // A leftover z velocity, planted to show that update resets it in straight mode.
        m.m_vel.z = 5.0f;
        m.update();
        EXPECT_EQ(m.m_vel.z, 0.0f);
        m.apply();
        EXPECT_EQ(m.m_pos.x, c.x) << c.speed;
        EXPECT_EQ(m.m_pos.y, 0.0f);
        m.update();
        m.apply();
        EXPECT_EQ(m.m_pos.x, 2.0f * c.x) << c.speed;
    }
}

// Flooring goes toward minus infinity, so -1.234 becomes -1.24. 0.29f is stored slightly below
// 0.29: times 100 in float it rounds to 29, but the same product in double would floor to 28 and
// give 0.28.
TEST_F(MotionTest, ApplyFloorsXAndYToHundredths) {
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {0.29f, 0.29f}, {1.234f, 1.23f}, {-1.234f, -1.24f}, {5.0f, 5.0f}, {191.999f, 191.99f}};
    for (const Case& c : cases) {
        MotionInf m;
        m.m_pos = {c.in, c.in, 0.123f};
        m.apply();  // straight with zero velocity
        EXPECT_EQ(m.m_pos.x, c.out) << c.in;
        EXPECT_EQ(m.m_pos.y, c.out) << c.in;
        EXPECT_EQ(m.m_pos.z, 0.123f);
        MotionInf n;
        n.m_pos = {c.in, c.in, 0.0f};
        n.m_vel = {1.0f, 1.0f, 1.0f};
        n.applyOrbit();  // straight mode: no move, only the floor
        EXPECT_EQ(n.m_pos.x, c.out) << c.in;
        EXPECT_EQ(n.m_pos.z, 0.0f);
    }
    // A moving record lands on k / 100 for whole k after every apply.
    auto onGrid = [](float v) { return v == static_cast<float>(std::lround(v * 100.0)) / 100.0f; };
    // A step of 1.37 at angle 0.7 has components off the grid, so flooring has real work to do in
    // each round.
    MotionInf m;
    m.m_speed = 1.37f;
    m.m_angle = 0.7f;
    for (int i = 0; i < 50; ++i) {
        m.update();
        m.apply();
        EXPECT_TRUE(onGrid(m.m_pos.x)) << m.m_pos.x;
        EXPECT_TRUE(onGrid(m.m_pos.y)) << m.m_pos.y;
    }
}

// In orbit mode m_speed is an angle per frame. The first update adds pi/2 and 2, giving radius 12
// and the position (10, 20 + 12). At half game speed the next adds pi/4 and 1, giving 3 pi/4 and
// 13.
TEST_F(MotionTest, OrbitAdvancesAngleAndRadiusAroundTheCentre) {
    MotionInf m;
    m.m_flags = MOTION_ORBIT;
    m.center() = {10.0f, 20.0f, 5.0f};
    m.m_radius = 10.0f;
    m.m_radiusSpeed = 2.0f;
    m.m_speed = kPi / 2.0f;
    m.update();
    EXPECT_FLOAT_EQ(m.m_angle, kPi / 2.0f);
    EXPECT_EQ(m.m_radius, 12.0f);
    m.apply();
    // Flooring can lower a coordinate by almost 0.01, so the tolerance is just above that.
    EXPECT_NEAR(m.m_pos.x, 10.0f, 0.011f);
    EXPECT_NEAR(m.m_pos.y, 32.0f, 0.011f);
    EXPECT_EQ(m.m_pos.z, 5.0f);
    g_gameSpeed = 0.5f;
    m.update();
    EXPECT_FLOAT_EQ(m.m_angle, 3.0f * kPi / 4.0f);
    EXPECT_EQ(m.m_radius, 13.0f);
    // Ten more steps of pi/4 go well past pi, so the stored angle has to be wrapped as it
    // advances.
    for (int i = 0; i < 10; ++i) m.update();
    EXPECT_LE(m.m_angle, kPi);
    EXPECT_GE(m.m_angle, -kPi);
}

// m_ellipseScale shrinks the offset along one axis, and m_ellipseRot turns that axis. Unrotated,
// angle 0 gives x = 10 + 10 * 0.5 = 15. With a quarter turn the shrunk axis is y, so angle pi/2
// gives y = 20 + 5 = 25. The orbit angle itself does not turn with the ellipse.
TEST_F(MotionTest, EllipticOrbitScalesAlongItsRotatedAxis) {
    struct Case {
        float rot, angle, x, y;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 15.0f, 20.0f},  // long axis along x: x extent halved
        {0.0f, kPi / 2.0f, 10.0f, 30.0f},
        {kPi / 2.0f, kPi / 2.0f, 10.0f, 25.0f},  // rotated a quarter turn
    };
    for (const Case& c : cases) {
        MotionInf m;
        m.m_flags = MOTION_ORBIT | MOTION_ELLIPSE;
        m.center() = {10.0f, 20.0f, 0.0f};
        m.m_radius = 10.0f;
        m.m_ellipseScale = 0.5f;
        m.m_ellipseRot = c.rot;
        m.m_angle = c.angle;
        // A position far from the orbit, to show that applyOrbit replaces x and y and does not add
        // to them.
        m.m_pos = {100.0f, 100.0f, 100.0f};
        m.applyOrbit();
        EXPECT_NEAR(m.m_pos.x, c.x, 0.011f) << c.rot << " " << c.angle;
        EXPECT_NEAR(m.m_pos.y, c.y, 0.011f) << c.rot << " " << c.angle;
    }
}

// 10 and 4 are full width and height, so the unrotated limits are 5 and 2 from the centre. At pi/4
// the point (4, 4) lies 5.66 along the long axis and misses, while (2.5, 2.5) lies 3.54 along it
// and hits.
TEST(Collision, PointInRotatedRectangle) {
    struct Case {
        float angle, px, py;
        int hit;
    };
    const Case cases[] = {
        {0, 5, 0, 1},          {0, 5.01f, 0, 0},      {0, 0, 2, 1},       {0, 0, -2.01f, 0},
        {0, -5, -2, 1},  // edges count
        {kPi / 2, 0, 4.9f, 1}, {kPi / 2, 4.9f, 0, 0}, {kPi / 4, 4, 4, 0}, {kPi / 4, 2.5f, 2.5f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitPointRotRect(0, 0, 10, 4, c.angle, c.px, c.py), c.hit)
            << c.angle << " " << c.px << "," << c.py;
    EXPECT_EQ(hitPointRotRect(100, 50, 10, 4, 0, 104, 51), 1);
    // (4, 1) would hit a rectangle at the origin, so this fails if the centre is ignored.
    EXPECT_EQ(hitPointRotRect(100, 50, 10, 4, 0, 4, 1), 0);
}

// A side counts on contact: 5 + 2 = 7. A corner does not: from (8, 6) to the corner (5, 2) is 3
// and 4, a distance of exactly 5, so radius 5 misses. The inside test needs the whole circle
// within the rectangle, so with radius 2 the centre may reach x = 3.
TEST(Collision, CircleAgainstRotatedRectangle) {
    struct Case {
        float angle, px, py, r;
        int hit, inside;
    };
    const Case cases[] = {
        {0, 7, 0, 2, 1, 0},  // touching the side counts
        {0, 7.01f, 0, 2, 0, 0},      {0, 0, 3, 1, 1, 0},
        {0, 8, 6, 5, 0, 0},  // exactly r from a corner: no hit
        {0, 8, 6, 5.01f, 1, 0},      {0, -8, -6, 5.01f, 1, 0},
        {0, 0, 0, 2, 1, 1},  // fills the height exactly: still inside
        {0, 0, 0, 2.01f, 1, 0},      {0, 3, 0, 2, 1, 1},
        {0, 3.01f, 0, 2, 1, 0},      {kPi / 2, 0, 6.5f, 2, 1, 0},
        {kPi / 2, 6.5f, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hitCircleRotRect(0, 0, 10, 4, c.angle, c.px, c.py, c.r), c.hit)
            << c.px << "," << c.py << " r" << c.r;
        EXPECT_EQ(insideCircleRotRect(0, 0, 10, 4, c.angle, c.px, c.py, c.r), c.inside)
            << c.px << "," << c.py;
    }
}

// Parallel segments have no single crossing point, so collinear ones are decided by whether their
// ranges overlap. The falling cases have y running against x, which would break a range check that
// assumes ascending ends.
TEST(Collision, SegmentsMeet) {
    struct Case {
        float ax, ay, bx, by, cx, cy, dx, dy;
        int hit;
    };
    const Case cases[] = {
        {-1, -1, 1, 1, -1, 1, 1, -1, 1},  // crossing
        {0, 0, 1, 0, 0, 1, 1, 1, 0},      // parallel, apart
        {0, 0, 2, 0, 1, 0, 1, 1, 1},      // touching at an end
        {0, 0, 1, 0, 2, -1, 2, 1, 0},     // would cross beyond the end
        {0, 0, 2, 0, 1, 0, 3, 0, 1},      // collinear, overlapping
        {0, 0, 1, 0, 2, 0, 3, 0, 0},      // collinear, apart
        {0, 2, 2, 0, 1, 1, 3, -1, 1},     // collinear, falling, overlapping
        {0, 2, 1, 1, 2, 0, 3, -1, 0},     // collinear, falling, apart
        {0, 0, 0, 2, 0, 1, 0, 3, 1},      // vertical, overlapping
        {0, 0, 0, 1, 0, 2, 0, 3, 0},      // vertical, apart
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitSegments(c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy), c.hit)
            << c.ax << "," << c.ay << "-" << c.bx << "," << c.by << " / " << c.cx << "," << c.cy << "-"
            << c.dx << "," << c.dy;
}

// For overlapping collinear segments the result is the start of the first one, even when that
// point is not on the second: (0, 0.5) is returned although the overlap begins at y = 1.
TEST(Collision, CrossingPoint) {
    struct Case {
        float ax, ay, bx, by, cx, cy, dx, dy;
        int hit;
        float x, y;
    };
    const Case cases[] = {
        {-1, -1, 1, 1, -1, 1, 1, -1, 1, 0, 0},   {0, 0, 2, 0, 1, 0, 1, 1, 1, 1, 0},
        {2, 1, 0, -1, 0, 1, 2, -1, 1, 1, 0},      // right to left is not vertical
        {1, -1, 1, 1, 0, 0, 2, 0, 1, 1, 0},       // the first one vertical
        {0, 0.5f, 0, 2, 0, 1, 0, 3, 1, 0, 0.5f},  // both vertical, overlapping: the first start
        {0, 0, 2, 1, 1, 0.5f, 3, 1.5f, 1, 0, 0},  // collinear slanted overlap: finite, the first start
        {0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        float x = -99, y = -99;
        ASSERT_EQ(intersectSegments(&x, &y, c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy), c.hit);
        // The output point is compared on a hit alone; a miss promises nothing about x and y.
        if (!c.hit) continue;
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
        EXPECT_NEAR(x, c.x, 1e-5f) << c.ax << "," << c.ay;
        EXPECT_NEAR(y, c.y, 1e-5f) << c.ax << "," << c.ay;
    }
}

// Contact with an edge counts, and so does a segment that starts inside without reaching the far
// side. After a quarter turn the limits are 2 in x and 5 in y, so a segment at y = 4 hits and one
// ending at x = -3 stops short.
TEST(Collision, SegmentAgainstRotatedRectangle) {
    struct Case {
        float angle, ax, ay, bx, by;
        int hit;
    };
    const Case cases[] = {
        {0, 0, 0, 20, 20, 1},         // starts inside
        {0, -10, 0, 10, 0, 1},        // passes through
        {0, -10, 5, 10, 5, 0},        // passes above
        {0, -10, 0, -6, 0, 0},        // stops short
        {0, 0, 10, 0, 2, 1},          // ends on the edge
        {kPi / 2, -10, 4, 10, 4, 1},  // 4 wide, 10 high once rotated
        {kPi / 2, -10, 0, -3, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitSegmentRotRect(0, 0, 10, 4, c.angle, c.ax, c.ay, c.bx, c.by), c.hit)
            << c.angle << " " << c.ax << "," << c.ay << "-" << c.bx << "," << c.by;
}

// The two segments run from (0, 0) to (10, 0) and to (0, 10). The point must project onto both,
// ends included: (11, 5) leaves the first and (5, -1) the second.
TEST(Collision, ProjectionInsideBothSegments) {
    struct Case {
        float px, py;
        int hit;
    };
    for (Case c :
         {Case{5, 5, 1}, Case{11, 5, 0}, Case{5, -1, 0}, Case{10, 10, 1}, Case{0, 0, 1}, Case{-0.1f, 3, 0}})
        EXPECT_EQ(hitSegmentProjection(10, 0, 0, 0, 0, 10, c.px, c.py), c.hit) << c.px << "," << c.py;
    EXPECT_EQ(hitSegmentProjection(0, 0, 0, 0, 0, 10, 0, 5), 0);  // a zero-length segment holds nothing
    EXPECT_EQ(hitSegmentProjection(10, 0, 0, 0, 0, 0, 5, 0), 0);
}

// Here w and h are half extents, unlike the full sizes of the rectangle tests: 197 - 5 = 192. The
// field spans -192 to 192 in x and 0 to 448 in y, and merely touching its border from outside
// already counts as off.
TEST(Collision, OffThePlayfield) {
    struct Case {
        float x, y, w, h;
        int off;
    };
    const Case cases[] = {
        {197, 100, 5, 5, 1},  // left edge exactly on x = 192
        {196.99f, 100, 5, 5, 0}, {-197, 100, 5, 5, 1},  {-196.99f, 100, 5, 5, 0}, {0, -3, 3, 3, 1},
        {0, 451, 3, 3, 1},       {0, 450.99f, 3, 3, 0}, {0, 224, 3, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOffPlayfield(Vec3{c.x, c.y, 0}, c.w, c.h), c.off) << c.x << "," << c.y;
}

TEST(Vectors, SmallHelpers) {
    Vec2 a{3, 4}, b{1, 2};
    Vec3 p{1, 2, 2};
    EXPECT_EQ(vecLengthSq(a), 25.0f);
    EXPECT_EQ(vecLength(a), 5.0f);
    EXPECT_EQ(vecLengthSq(p), 9.0f);
    EXPECT_EQ(vecLength(p), 3.0f);
    EXPECT_EQ(vecDot(a, b), 11.0f);
    EXPECT_EQ(vecDot(p, Vec3{1, 1, 1}), 5.0f);
    // Computed as first.y * second.x - second.y * first.x, so swapping the arguments flips the
    // sign.
    EXPECT_EQ(vecCross2(b, a), 2.0f * 3.0f - 4.0f * 1.0f);
    EXPECT_EQ(vecDistSq(a, b), 8.0f);
    // vecSub and vecScale change their first argument in place, so the checks below build on
    // earlier results: p goes from (1, 2, 2) to (2, 4, 4) and then (1, 3, 3).
    vecSub(&a, b);
    EXPECT_EQ(a.x, 2.0f);
    EXPECT_EQ(a.y, 2.0f);
    vecScale(&p, 2.0f);
    EXPECT_EQ(p.z, 4.0f);
    vecSub(&p, Vec3{1, 1, 1});
    EXPECT_EQ(p.x, 1.0f);
    vecScale(&a, 0.5f);
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(floorF(-0.5f), -1.0f);
}

}  // namespace
