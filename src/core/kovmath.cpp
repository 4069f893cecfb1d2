/*
 * Supplies the single-precision maths of the game: trigonometry, angle wrapping, easing, motion
 * records, collision tests and vector helpers. A motion record is driven in two steps, update for
 * speed and angle and then apply for the position, and its flags decide whether m_vel is a
 * velocity or an orbit centre. The rectangle tests first turn the point into the rectangle's own
 * frame, while the segment tests build on one another, with hitSegments as the base.
 */
#include "core/kovmath.h"

#include <cmath>

#include "core/kovtimer.h"
#include "core/playfield.h"

// The double functions of libm, rounded once: the same results on every build of this program.
float sinF(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float cosF(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float tanF(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
float acosF(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float atanF(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
float atan2F(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
float sqrtF(float x) { return std::sqrt(x); }
float fabsF(float x) { return std::fabs(x); }
float fmodF(float a, float b) { return std::fmod(a, b); }
float floorF(float x) { return std::floor(x); }

float normalizeAngle(float a) {
    int n = 0;
    while (a > kPi && n < 34) {
        a = a - kPi2;
        ++n;
    }
    // Runs only when the first loop did nothing, so rounding near pi cannot bounce a value back
    // and forth. NaN fails both tests and comes back unchanged.
    if (n == 0) {
        while (a < -kPi && n < 34) {
            a = a + kPi2;
            ++n;
        }
    }
    return a;
}

void normalizeAngle(float a, float* out) { *out = normalizeAngle(a); }

float normalizeAngleDiv(float a, float divisor) { return normalizeAngle(a / divisor); }

float addAngle(float a, float b) { return normalizeAngle(a + b); }

// One wrap is enough for inputs within [-pi, pi]: 3 and -3 differ by 6, which is above pi, so the
// result is 3 - 3.2832 = -0.2832. Regrouping the terms can change the last bits.
float angleDiff(float a, float b) {
    if (a - b > kPi) return a - (b + kPi2);
    if (b - a > kPi) return a - (b - kPi2);
    return a - b;
}

void angleDiff(float a, float b, float* out) { *out = normalizeAngle(angleDiff(a, b)); }

void rotateVec2(const Vec2* src, Vec2* dst, float angle) {
    float c = cosF(angle), s = sinF(angle);
    // Copied first because callers such as orbitStep pass the same vector as source and target.
    float x = src->x, y = src->y;
    dst->x = x * c - y * s;
    dst->y = x * s + y * c;
}

void polarToVec(Vec3* v, float angle, float length) {
    v->x = cosF(angle) * length;
    v->y = sinF(angle) * length;
}

// t is not clamped. The two-part curves use b = 2t, which runs from 0 to 1 in the first half and
// from 1 to 2 in the second.
float easeValue(int mode, float t) {
    const float b = 2.0f * t;
    float u;
    switch (mode) {
        case 0: return t * t;
        case 1: return t * t * t;
        case 2: return t * t * t * t;
        case 3: u = 1.0f - t; return 1.0f - u * u;
        case 4: u = 1.0f - t; return 1.0f - u * u * u;
        case 5: u = 1.0f - t; return 1.0f - u * u * u * u;
        case 8:
            // The halves mirror each other: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
            if (b < 1.0f) return b * b / 2.0f;
            u = 2.0f - b;
            return (2.0f - u * u) / 2.0f;
        case 9:
            if (b < 1.0f) return b * b * b / 2.0f;
            u = 2.0f - b;
            return (2.0f - u * u * u) / 2.0f;
        case 10:
            if (b < 1.0f) return b * b * b * b / 2.0f;
            u = 2.0f - b;
            return (2.0f - u * u * u * u) / 2.0f;
        case 11:
            // Modes 11 to 13 are slowest around the middle: here t = 0.25 gives 0.375 and t = 0.75
            // gives 0.625.
            if (b < 1.0f) {
                u = 1.0f - b;
                return 0.5f - u * u / 2.0f;
            }
            u = b - 1.0f;
            return 0.5f + u * u / 2.0f;
        case 12:
            if (b < 1.0f) {
                u = 1.0f - b;
                return 0.5f - u * u * u / 2.0f;
            }
            u = b - 1.0f;
            return 0.5f + u * u * u / 2.0f;
        case 13:
            if (b < 1.0f) {
                u = 1.0f - b;
                return 0.5f - u * u * u * u / 2.0f;
            }
            u = b - 1.0f;
            return 0.5f + u * u * u * u / 2.0f;
        case 14: return 0.0f;
        case 15: return 1.0f;
        default: return t;  // 6, 7 and anything outside the table
    }
}

// Game speed is applied here, so apply adds m_vel unscaled: speed 2 at game speed 0.5 moves 1
// unit. An orbit leaves m_vel alone, so a record switched from straight motion needs its centre
// stored first, or the last velocity serves as one.
void MotionInf::update() {
    const float s = g_gameSpeed;
    if (m_flags & MOTION_ORBIT) {
        m_radius = m_radius + m_radiusSpeed * s;
        m_angle = normalizeAngle(normalizeAngle(m_angle + m_speed * s));
    } else {
        const float v = m_speed * s;
        m_vel.x = cosF(m_angle) * v;
        m_vel.y = sinF(m_angle) * v;
        m_vel.z = 0.0f;
    }
}

namespace {

void orbitStep(MotionInf& m) {
    const float r = m.m_radius;
    Vec2 off;
    if (m.m_flags & MOTION_ELLIPSE) {
        // The angle is taken relative to the ellipse, x is scaled, and the offset is turned back.
        // Radius 100, scale 0.5 and no rotation give (50, 0) at angle 0 and (0, 100) at pi / 2.
        const float a = normalizeAngle(normalizeAngle(angleDiff(m.m_angle, m.m_ellipseRot)));
        off.x = r * cosF(a) * m.m_ellipseScale;
        off.y = r * sinF(a);
        rotateVec2(&off, &off, m.m_ellipseRot);
    } else {
        off.x = r * cosF(m.m_angle);
        off.y = r * sinF(m.m_angle);
    }
    const Vec3& c = m.m_vel;
    // Built from the centre each time, so the flooring of m_pos does not add up over an orbit.
    m.m_pos.x = c.x + off.x;
    m.m_pos.y = c.y + off.y;
    m.m_pos.z = c.z;
}

// Positions stay on a 1/100 grid so that long runs do not drift with rounding.
void floorToHundredths(Vec3& p) {
    // Floor goes towards minus infinity: 1.239 becomes 1.23 and -1.231 becomes -1.24. z is left as
    // it is.
    p.x = floorF(p.x * 100.0f) / 100.0f;
    p.y = floorF(p.y * 100.0f) / 100.0f;
}

}  // namespace

void MotionInf::apply() {
    if (m_flags & MOTION_ORBIT) {
        orbitStep(*this);
    } else {
        m_pos.x = m_pos.x + m_vel.x;
        m_pos.y = m_pos.y + m_vel.y;
        m_pos.z = m_pos.z + m_vel.z;
    }
    floorToHundredths(m_pos);
}

// Without MOTION_ORBIT the position is still floored, but m_vel is not added.
void MotionInf::applyOrbit() {
    if (m_flags & MOTION_ORBIT) orbitStep(*this);
    floorToHundredths(m_pos);
}

namespace {

// The point in the rectangle's own frame.
void toRectFrame(float cx, float cy, float angle, float px, float py, float* u, float* v) {
    const float dx = px - cx, dy = py - cy;
    // Turning the offset by -angle lines the rectangle up with the axes, so half sizes can be
    // compared directly.
    const float c = cosF(-angle), s = sinF(-angle);
    *u = c * dx - s * dy;
    *v = c * dy + s * dx;
}

inline float sq(float x) { return x * x; }

}  // namespace

int hitPointRotRect(float cx, float cy, float w, float h, float angle, float px, float py) {
    float u, v;
    toRectFrame(cx, cy, angle, px, py, &u, &v);
    return fabsF(u) <= w / 2.0f && fabsF(v) <= h / 2.0f;
}

int hitCircleRotRect(float cx, float cy, float w, float h, float angle, float px, float py, float r) {
    float u, v;
    toRectFrame(cx, cy, angle, px, py, &u, &v);
    const float hw = w / 2.0f, hh = h / 2.0f;
    const float au = fabsF(u), av = fabsF(v);
    // These tests widen the rectangle by r along one axis at a time, which leaves the corners.
    // With w 20, h 10 and r 3, a centre at (12, 7) fails both, but its squared distance to corner
    // (10, 5) is 8, below 9, so it hits.
    if ((au <= hw + r && av <= hh) || (au <= hw && av <= hh + r)) return 1;
    const float r2 = r * r;
    return sq(v - hh) + sq(u - hw) < r2 || sq(v - hh) + sq(u + hw) < r2 || sq(v + hh) + sq(u - hw) < r2 ||
           sq(v + hh) + sq(u + hw) < r2;
}

int insideCircleRotRect(float cx, float cy, float w, float h, float angle, float px, float py, float r) {
    float u, v;
    toRectFrame(cx, cy, angle, px, py, &u, &v);
    // A radius above half a side makes that limit negative, and the result is 0.
    return fabsF(u) <= w / 2.0f - r && fabsF(v) <= h / 2.0f - r;
}

int hitSegments(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
    const float sC = (ay - by) * (ax - cx) + (ax - bx) * (cy - ay);
    const float sD = (ax - dx) * (ay - by) + (ax - bx) * (dy - ay);
    // sC and sD tell on which side of line A-B the points C and D lie; equal signs rule out a
    // meeting. For A(0, 0), B(4, 0), C(2, -1), D(2, 1) they are 4 and -4, sA and sB are -4 and 4,
    // and the result is 1.
    if (sC * sD > 0.0f) return 0;
    if (sC != 0.0f || sD != 0.0f) {
        const float sA = (cx - dx) * (ay - cy) + (cy - dy) * (cx - ax);
        const float sB = (cx - dx) * (by - cy) + (cy - dy) * (cx - bx);
        return sA * sB <= 0.0f;
    }
    // Collinear: the segments meet when their x ranges and their y ranges overlap (comparing
    // ranges also accepts segments that fall from left to right).
    const float abMinX = ax < bx ? ax : bx, abMaxX = ax < bx ? bx : ax;
    const float cdMinX = cx < dx ? cx : dx, cdMaxX = cx < dx ? dx : cx;
    const float abMinY = ay < by ? ay : by, abMaxY = ay < by ? by : ay;
    const float cdMinY = cy < dy ? cy : dy, cdMaxY = cy < dy ? dy : cy;
    return abMinX <= cdMaxX && abMaxX >= cdMinX && abMinY <= cdMaxY && cdMinY <= abMaxY;
}

int hitSegmentRotRect(float cx, float cy, float w, float h, float angle, float ax, float ay, float bx,
                      float by) {
    // Needed for a segment wholly inside, which crosses no edge. If only B is inside, the edge
    // loop finds the crossing.
    if (hitPointRotRect(cx, cy, w, h, angle, ax, ay)) return 1;
    const float hw = w / 2.0f, hh = h / 2.0f;
    Vec2 corner[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    for (Vec2& p : corner) {
        rotateVec2(&p, &p, angle);
        p.x = p.x + cx;
        p.y = p.y + cy;
    }
    for (int i = 0; i < 4; ++i) {
        const Vec2& p = corner[i];
        const Vec2& q = corner[(i + 1) % 4];
        if (hitSegments(ax, ay, bx, by, p.x, p.y, q.x, q.y)) return 1;
    }
    return 0;
}

int intersectSegments(float* outX, float* outY, float ax, float ay, float bx, float by, float cx, float cy,
                      float dx, float dy) {
    // The outputs are written only when the result is 1.
    if (!hitSegments(ax, ay, bx, by, cx, cy, dx, dy)) return 0;
    // A segment whose x extent (either direction) is below 0.01 counts as vertical.
    const bool vert1 = fabsF(bx - ax) < 0.01f;
    const bool vert2 = fabsF(dx - cx) < 0.01f;
    float m1 = 0.0f, b1 = 0.0f, m2 = 0.0f, b2 = 0.0f;
    if (!vert1) {
        m1 = (by - ay) / (bx - ax);
        b1 = ay - ax * m1;
    }
    if (!vert2) {
        m2 = (dy - cy) / (dx - cx);
        b2 = cy - cx * m2;
    }
    float x, y;
    if (vert1 && vert2) {
        // Two near-vertical segments must also agree in x to within 0.001, so this can return 0
        // although hitSegments found a meeting.
        if (!(fabsF(ax - cx) < 0.001f)) return 0;
        x = ax;
        y = ay;
    } else if (vert1) {
        x = ax;
        y = b2 + m2 * x;
    } else if (vert2) {
        x = cx;
        y = b1 + m1 * x;
    } else if (m1 == m2) {
        // Collinear overlap: no single crossing point; report the first segment's start.
        x = ax;
        y = ay;
    } else {
        // Solves m1 * x + b1 = m2 * x + b2. For (0, 0)-(4, 4) and (0, 4)-(4, 0) that is x = (4 -
        // 0) / (1 + 1) = 2, then y = 2. The m1 == m2 branch keeps the divisor from being zero.
        x = (b2 - b1) / (m1 - m2);
        y = b1 + m1 * x;
    }
    *outX = x;
    *outY = y;
    return 1;
}

int hitSegmentProjection(float ax, float ay, float cx, float cy, float ex, float ey, float px, float py) {
    const float pcx = px - cx, pcy = py - cy;
    const float acx = ax - cx, acy = ay - cy;
    const float acLen = acx * acx + acy * acy;
    if (acLen == 0.0f) return 0;
    // acLen is the squared length, so t1 is the fraction of the way from C to A. With C(0, 0),
    // A(10, 0) and E(0, 10), P(3, 4) gives 0.3 and 0.4 and passes; P(3, -4) gives t2 = -0.4 and
    // fails.
    const float t1 = (pcx * acx + pcy * acy) / acLen;
    if (!(t1 >= 0.0f && t1 <= 1.0f)) return 0;
    const float ecx = ex - cx, ecy = ey - cy;
    const float ecLen = ecx * ecx + ecy * ecy;
    if (ecLen == 0.0f) return 0;
    const float t2 = (pcx * ecx + pcy * ecy) / ecLen;
    return t2 >= 0.0f && t2 <= 1.0f;
}

// A box that just touches the border from outside counts as off.
int isOffPlayfield(const Vec3& p, float w, float h) {
    return p.x + w <= kPlayfieldLeft || p.x - w >= kPlayfieldRight || p.y + h <= kPlayfieldTop ||
           p.y - h >= kPlayfieldBottom;
}

float vecLengthSq(const Vec2& v) { return v.x * v.x + v.y * v.y; }
float vecLengthSq(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float vecLength(const Vec2& v) { return sqrtF(vecLengthSq(v)); }
float vecLength(const Vec3& v) { return sqrtF(vecLengthSq(v)); }
float vecDot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
float vecDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The sign is the reverse of the usual cross product: a = (1, 0) and b = (0, 1) give -1.
float vecCross2(const Vec2& a, const Vec2& b) { return a.y * b.x - b.y * a.x; }
float vecDistSq(const Vec2& a, const Vec2& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}
void vecSub(Vec2* a, const Vec2& b) {
    a->x -= b.x;
    a->y -= b.y;
}
void vecSub(Vec3* a, const Vec3& b) {
    a->x -= b.x;
    a->y -= b.y;
    a->z -= b.z;
}
void vecScale(Vec2* v, float f) {
    v->x *= f;
    v->y *= f;
}
void vecScale(Vec3* v, float f) {
    v->x *= f;
    v->y *= f;
    v->z *= f;
}
