/*
 * Works out where the nodes of a curved laser's body lie at a given path time. placeCurveNodes
 * walks from the head down the body, finds the segment for each node's time, lets evaluate place
 * the first covered node from the segment's start values, and lets stepBack derive the later ones
 * from their neighbour. The two must undo each other exactly, so a change to one motion law needs
 * the same change in the other. Turning segments are summed frame by frame, and evaluate keeps
 * that sum in the segment's mutable cache, which start clears.
 */
#include "game/curvepath.h"

#include "game/bullet.h"

namespace {

// Whole frames of a turning segment's loop at offset d: none before the start, capped far out.
int turnSteps(float d) {
    // Written as a negated comparison so that NaN also gives 0. The cap is tested before the cast
    // because converting a float too large for int is undefined.
    if (!(d >= 1.0f)) return 0;
    if (d >= static_cast<float>(kCurveMaxTurnSteps)) return kCurveMaxTurnSteps;
    return static_cast<int>(d);
}

// Adds two polar vectors: m_speed along m_angle, and m_accel as a length along m_angular. Nothing
// here depends on time, so a drift is a straight line at constant speed.
Vec3 driftVelocity(const CurveEquationInf& s) {
    Vec3 v = bulletPolar(s.m_speed, s.m_angle);
    Vec3 w = bulletPolar(s.m_accel, s.m_angular);
    return {v.x + w.x, v.y + w.y, 0.0f};
}

}  // namespace

// m_dir and m_angle must agree: the straight and accelerating laws move along m_dir, the turning
// law along m_angle. The old cache belongs to the old start, so it is dropped last.
void CurveEquationInf::start(const Vec3& pos, float angle, float speed) {
    m_start = {pos.x, pos.y, 0.0f};
    m_angle = angle;
    m_speed = speed;
    m_dir = {cosF(angle), sinF(angle), 0.0f};
    clearCache();
}

void CurveEquationInf::evaluate(float t, LaserCurveVtxInf* out) const {
    const float d = t - m_t0;
    switch (m_kind) {
        case kCurveStraight:
            out->m_pos = {m_start.x + m_dir.x * d * m_speed, m_start.y + m_dir.y * d * m_speed, m_start.z};
            out->m_speed = m_speed;
            out->m_angle = m_angle;
            return;
        case kCurveAccel:
            if (!isDrift()) {
                // Frame k moves by the speed of frame k - 1 (s + (k - 1) a), as stepBack undoes it, so
                // the path starts exactly at the start position.
                const float f = (2.0f * m_speed + (d - 1.0f) * m_accel) * 0.5f;
                // With speed 2, acceleration 1 and d = 3, f is 3 and the distance 9, the sum of
                // the frame speeds 2 + 3 + 4. The stored speed is then 5, and stepBack subtracts 5
                // - 1 = 4 to reach 5 = 2 + 3.
                out->m_pos = {m_start.x + m_dir.x * d * f, m_start.y + m_dir.y * d * f, m_start.z};
                out->m_speed = m_speed + d * m_accel;
                out->m_angle = m_angle;
            } else {
                const Vec3 v = driftVelocity(*this);
                out->m_pos = {m_start.x + v.x * d, m_start.y + v.y * d, m_start.z};
                out->m_speed = sqrtF(v.x * v.x + v.y * v.y);
                out->m_angle = atan2F(v.y, v.x);
            }
            return;
        case kCurveTurn: {
            const int n = turnSteps(d);
            int k = 0;
            Vec3 p = m_start;
            float a = m_angle, s = m_speed;
            // The saved state helps only when it is not past the wanted frame; for an earlier time
            // the loop runs again from the start values.
            if (m_cacheSteps > 0 && m_cacheSteps <= n) {
                k = m_cacheSteps;
                p = m_cachePos;
                a = m_cacheAngle;
                s = m_cacheSpeed;
            }
            for (; k < n; k++) {
                const Vec3 step = bulletPolar(s, a);
                p.x += step.x;
                p.y += step.y;
                // The position has already moved by the old angle and speed; only then do both
                // change. stepBack relies on this order.
                a = addAngle(a, m_angular);
                s += m_accel;
            }
            m_cacheSteps = n;
            m_cachePos = p;
            m_cacheAngle = a;
            m_cacheSpeed = s;
            const Vec3 rest = bulletPolar(s, a);
            // The part of a frame left over moves with the next frame's speed and angle: d = 2.25
            // gives two whole steps and a quarter of the third.
            const float f = d - floorF(d);
            out->m_pos = {p.x + rest.x * f, p.y + rest.y * f, m_start.z};
            out->m_speed = s;
            out->m_angle = a;
            return;
        }
        default:
            // An unknown kind stands still at its start.
            out->m_pos = m_start;
            out->m_speed = m_speed;
            out->m_angle = m_angle;
            return;
    }
}

void CurveEquationInf::stepBack(const LaserCurveVtxInf& newer, float t, LaserCurveVtxInf* out) const {
    const Vec3& pn = newer.m_pos;
    switch (m_kind) {
        case kCurveStraight:
            out->m_pos = {pn.x - m_dir.x * m_speed, pn.y - m_dir.y * m_speed, pn.z};
            out->m_speed = m_speed;
            out->m_angle = m_angle;
            return;
        case kCurveAccel:
            if (!isDrift()) {
                const float back = newer.m_speed - m_accel;
                out->m_pos = {pn.x - m_dir.x * back, pn.y - m_dir.y * back, pn.z};
                out->m_speed = back;
                out->m_angle = newer.m_angle;
            } else {
                // One frame back along the drift's straight line, with its speed and angle.
                const Vec3 v = driftVelocity(*this);
                out->m_pos = {pn.x - v.x, pn.y - v.y, pn.z};
                out->m_speed = sqrtF(v.x * v.x + v.y * v.y);
                out->m_angle = atan2F(v.y, v.x);
            }
            return;
        case kCurveTurn: {
            // A step back spans two frame steps. From 2.25 to 1.25 in a segment starting at 0, it
            // takes off a quarter of the third step, which the newer node's speed and angle
            // describe, and three quarters of the second.
            const float f = t - floorF(t);
            const Vec3 part = bulletPolar(newer.m_speed, newer.m_angle);
            const float s = newer.m_speed - m_accel;
            const float a = normalizeAngle(newer.m_angle - m_angular);
            const Vec3 rest = bulletPolar(s, a);
            const float g = 1.0f - f;
            out->m_pos = {pn.x - part.x * f - rest.x * g, pn.y - part.y * f - rest.y * g, pn.z};
            out->m_speed = s;
            out->m_angle = a;
            return;
        }
        default: *out = newer; return;
    }
}

// The half-open test gives a time on a boundary to the later segment, so neighbours never both
// match.
const CurveEquationInf* curveSegmentAt(const CurveEquationInf* first, float t) {
    for (const CurveEquationInf* s = first; s; s = s->m_next)
        if (s->m_t0 <= t && t < s->m_t1) return s;
    return nullptr;
}

void placeCurveNodes(const CurveEquationInf* first, LaserCurveVtxInf* nodes, int count, float age,
                     const LaserCurveVtxInf& rest) {
    // Stays false until a node has been evaluated, so stepBack never reads before nodes[0]. If the
    // head's time is past the last segment, the head is skipped and the next covered node is
    // evaluated instead.
    bool placed = false;
    for (int i = 0; i < count; i++) {
        LaserCurveVtxInf& n = nodes[i];
        // For age 2.5 the nodes lie at 2.5, 1.5 and 0.5; the fourth, at -0.5, waits at rest.
        const float t = age - static_cast<float>(i);
        if (t < 0.0f) {
            n.m_pos = rest.m_pos;
            n.m_vel = {0.0f, 0.0f, 0.0f};
            n.m_angle = rest.m_angle;
            n.m_speed = rest.m_speed;
            continue;
        }
        const CurveEquationInf* s = curveSegmentAt(first, t);
        if (!s) continue;
        if (!placed) s->evaluate(t, &n);
        else s->stepBack(nodes[i - 1], t, &n);
        placed = true;
    }
}
