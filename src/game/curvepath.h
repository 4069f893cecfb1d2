// The path of a curved laser: a list of time segments, each a simple motion law, and the body's
// nodes placed along it. Only the head is evaluated exactly; every later node is derived from the
// one before it by one step back, so a frame costs one step per node.
#pragma once
#include <cstdint>

#include "core/kovmath.h"

// Segment kinds.
enum : int32_t {
    kCurveStraight = 0,
    kCurveAccel = 1,  // an acceleration along the direction, or a drift (see m_angular)
    kCurveTurn = 2,
};

constexpr float kCurveOpenEnd = 999999.0f;
// Below this a kind-1 segment's angular value means a plain acceleration, not a drift.
constexpr float kCurveAccelMarker = -990.0f;
// A turning segment evaluated far from its start steps at most this many frames (about 4.6 hours):
// path times come from script data, and a huge one must not stall the frame.
constexpr int kCurveMaxTurnSteps = 1 << 20;

// One node of the body.
struct LaserCurveVtxInf {
    Vec3 m_pos;
    Vec3 m_vel;  // zero except at init
    float m_angle;
    float m_speed;
};
static_assert(sizeof(LaserCurveVtxInf) == 32);

// One time segment of the path, t0 <= T < t1.
struct CurveEquationInf {
    CurveEquationInf* m_next = nullptr;
    CurveEquationInf* m_prev = nullptr;
    float m_t0 = 0.0f;
    float m_t1 = kCurveOpenEnd;
    int32_t m_kind = kCurveStraight;
    Vec3 m_dir{};    // (cos, sin, 0) of the start angle
    Vec3 m_start{};  // position at t0
    float m_angle = 0.0f;
    float m_speed = 0.0f;
    float m_accel = 0.0f;    // speed change per frame, or the drift's magnitude
    float m_angular = 0.0f;  // turn: angle change per frame; kind 1: drift direction or the marker

    // A turning segment's loop state after m_cacheSteps whole frames, so the head, which moves on
    // one frame at a time, continues the loop instead of restarting it. The values are exactly
    // those of a loop run from the start.
    mutable int32_t m_cacheSteps = 0;
    mutable Vec3 m_cachePos{};
    mutable float m_cacheAngle = 0.0f;
    mutable float m_cacheSpeed = 0.0f;

    // The motion at path time t: position, speed and angle in `out` (velocity untouched).
    void evaluate(float t, LaserCurveVtxInf* out) const;
    // The node one frame older than `newer`, whose path time t lies in this segment.
    void stepBack(const LaserCurveVtxInf& newer, float t, LaserCurveVtxInf* out) const;
    // Sets the start state: position, angle and speed; the direction follows the angle.
    void start(const Vec3& pos, float angle, float speed);
    bool isDrift() const { return m_kind == kCurveAccel && !(m_angular < kCurveAccelMarker); }
    // Forgets the turning loop's saved state (after the start values change).
    void clearCache() const { m_cacheSteps = 0; }
};

// The segment of the list from `first` with t0 <= t < t1, or none.
const CurveEquationInf* curveSegmentAt(const CurveEquationInf* first, float t);

// Places nodes 0 to count - 1 for a head at path time `age`: node i lies at path time age - i; a
// node before the start waits at `rest` (zero velocity); a node at a time no segment covers keeps
// its values.
void placeCurveNodes(const CurveEquationInf* first, LaserCurveVtxInf* nodes, int count, float age,
                     const LaserCurveVtxInf& rest);
