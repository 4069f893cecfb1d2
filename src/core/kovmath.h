// Angles, the trigonometric wrappers every part of the game uses, easing curves, motion records
// and collision tests. Everything is single precision: replays depend on these being bit-exact.
#pragma once
#include <cstdint>

constexpr float kPi = 3.1415927f;
constexpr float kPi2 = 6.2831855f;

struct Vec2 {
    float x, y;
};
struct Vec3 {
    float x, y, z;
};

// The one set of maths wrappers; game code calls these, never <cmath> directly.
float sinF(float x);
float cosF(float x);
float tanF(float x);
float acosF(float x);
float atanF(float x);
float atan2F(float y, float x);  // the angle of the vector (x, y)
float sqrtF(float x);
float fabsF(float x);
float fmodF(float a, float b);
float floorF(float x);

// Wraps into [-pi, pi] in at most 34 steps of 2 pi (a value further out stays partly unwrapped).
float normalizeAngle(float a);
void normalizeAngle(float a, float* out);
float normalizeAngleDiv(float a, float divisor);  // normalizeAngle(a / divisor)
float addAngle(float a, float b);
// a - b, wrapped once towards the short way round.
float angleDiff(float a, float b);
void angleDiff(float a, float b, float* out);  // normalised as well
// dst = src rotated by angle (src and dst may be the same).
void rotateVec2(const Vec2* src, Vec2* dst, float angle);
// v.x, v.y := the vector of that angle and length; v.z stays.
void polarToVec(Vec3* v, float angle, float length);

// The 16 easing curves of the interpolators, for t in [0, 1]:
// 0-2 ease in (t^2, t^3, t^4), 3-5 ease out, 6 and 7 linear, 8-10 ease in and out,
// 11-13 ease out and in, 14 constant 0, 15 constant 1. Any other mode is linear.
float easeValue(int mode, float t);

enum { MOTION_ORBIT = 0x1, MOTION_ELLIPSE = 0x2 };

// Straight motion (velocity from speed and angle) or an orbit around a centre, optionally elliptic.
class MotionInf {
public:
    Vec3 m_pos{};
    Vec3 m_vel{};          // straight: the velocity; orbit: the centre
    float m_speed = 0.0f;  // per frame: distance (straight) or radians (orbit)
    float m_angle = 0.0f;  // direction of travel, or position on the orbit
    float m_radius = 0.0f;
    float m_radiusSpeed = 0.0f;
    float m_ellipseRot = 0.0f;    // angle of the ellipse's long axis
    float m_ellipseScale = 0.0f;  // x extent as a fraction of the radius before rotation
    uint32_t m_flags = 0;

    Vec3& center() { return m_vel; }
    // Once per frame, scaled by the game speed: advances the orbit, or recomputes the velocity.
    void update();
    // Moves the position (orbit or straight), then floors x and y to 1/100.
    void apply();
    // As apply, without the straight step.
    void applyOrbit();
};

// Rectangles are centred at (cx, cy), w wide and h high, rotated by angle. All return 1 or 0.
int hitPointRotRect(float cx, float cy, float w, float h, float angle, float px, float py);
int hitCircleRotRect(float cx, float cy, float w, float h, float angle, float px, float py, float r);
int insideCircleRotRect(float cx, float cy, float w, float h, float angle, float px, float py, float r);
// The segments A-B and C-D meet (collinear overlapping segments count).
int hitSegments(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy);
// A lies inside the rectangle, or A-B crosses one of its edges.
int hitSegmentRotRect(float cx, float cy, float w, float h, float angle, float ax, float ay, float bx,
                      float by);
// 1 and the crossing point when the segments meet (for collinear overlaps: the first segment's start).
int intersectSegments(float* outX, float* outY, float ax, float ay, float bx, float by, float cx, float cy,
                      float dx, float dy);
// P projects inside both segments C-A and C-E.
int hitSegmentProjection(float ax, float ay, float cx, float cy, float ex, float ey, float px, float py);
// The box of half-size (w, h) around p lies wholly outside the play field.
int isOffPlayfield(const Vec3& p, float w, float h);

float vecLengthSq(const Vec2& v);
float vecLengthSq(const Vec3& v);
float vecLength(const Vec2& v);
float vecLength(const Vec3& v);
float vecDot(const Vec2& a, const Vec2& b);
float vecDot(const Vec3& a, const Vec3& b);
float vecCross2(const Vec2& a, const Vec2& b);  // a.y * b.x - b.y * a.x
float vecDistSq(const Vec2& a, const Vec2& b);
void vecSub(Vec2* a, const Vec2& b);  // a -= b
void vecSub(Vec3* a, const Vec3& b);
void vecScale(Vec2* v, float f);
void vecScale(Vec3* v, float f);
