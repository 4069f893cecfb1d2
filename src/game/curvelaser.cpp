/*
 * Simulates a laser bent along a path: a chain of time segments, with a row of nodes one frame
 * apart that placeNodes sets on it from the laser's age. update runs the effect list, which may
 * append segments, then places the nodes, tests them against the player and advances the age; draw
 * turns them into a textured strip. Cuts shorten the laser through its age and node count, and
 * cancelInRect can hand the pieces behind a gap to new lasers. The first segment is a member; the
 * others are on the heap and belong to the laser.
 */
#include "game/curvelaser.h"

#include <new>

#include "core/kovfile.h"
#include "core/playfield.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "game/player.h"

namespace {

constexpr int kBodyScriptBase = 259;  // body script: type + 259 of "bullet.anm"
constexpr int kOriginScriptBase = 54;
constexpr int kBodyImageBase = 496;
constexpr uint32_t kBodyAnchor = 8u;  // the anchor field as the straight laser's body has it
constexpr int kCutScriptBase = 309;   // photo cut effect: 309 + 2 x colour
constexpr int kCancelScriptBase = 4;  // other cancels: 2 x colour + 4
constexpr int kEffectsDone = 99;      // the effect index of a piece: its path carries no effects
constexpr int kMinPiece = 4;          // runs of fewer nodes vanish
constexpr float kHitStride = 16.0f;
constexpr float kPlayerCutSize = 32.0f;
constexpr float kHalfPi = kPi / 2.0f;
constexpr int kMaxStepsPerPass = 256;
constexpr int kMaxLoopPasses = 64;

// Effect state records of this kind.
enum : int {
    kRecStep = 0,
    kRecBounce = 1,
    kRecKeepAlive = 2,
    kRecWait = 3,
    kRecWrap = 4,
    kRecSpeedUp = 5,
};

void setAdditive(SprtInf& s, bool additive) {
    s.m_flags = (s.m_flags & ~kSprtBlendMask) | ((additive ? 1u : 0u) << kSprtBlendShift);
}

// True when even a square reaching w to each side of p lies outside; merely touching the field's
// edge still counts as outside.
bool outsideField(const Vec3& p, float w) {
    return p.x + w <= kPlayfieldLeft || p.x - w >= kPlayfieldRight || p.y + w <= kPlayfieldTop ||
           p.y - w >= kPlayfieldBottom;
}

// The mean of two directions, the short way round.
float meanAngle(float cur, float prev) {
    // For 3.0 and -3.0 the plain mean would be 0, the opposite direction. Here the difference of
    // -6 wraps to 0.283, and half of it added to 3.0 gives about pi.
    float e = prev - cur;
    if (e > kPi) e -= kPi2;
    if (e <= -kPi) e += kPi2;
    return normalizeAngle(cur + normalizeAngle(normalizeAngle(e) * 0.5f));
}

}  // namespace

// The sprite alone doesn't know its laser's colour, so the live lasers are searched for the one
// that owns it. Colour 3 gives image 499; a sprite with no owner in the list keeps n.
int curveLaserImageResolver(SprtInf* s, int n) {
    if (!g_laser) return n;
    for (LaserDataInf* l = g_laser->first(); l; l = l->m_next)
        if (l->m_bodySprt == s) return kBodyImageBase + l->m_color;
    return n;
}

LaserCurveInf::~LaserCurveInf() { cleanup(); }

// Frees the segments after m_path, which is a member and must not be deleted. Clearing the link
// makes a second call find nothing.
void LaserCurveInf::freePath() {
    CurveEquationInf* s = m_path.m_next;
    while (s) {
        CurveEquationInf* next = s->m_next;
        delete s;
        s = next;
    }
    m_path.m_next = nullptr;
}

// Runs from the destructor and also from init when a buffer can't be had. The pointers are cleared
// so that the destructor's later call deletes only null pointers.
int LaserCurveInf::cleanup() {
    freePath();
    delete[] m_strip;
    delete[] m_nodes;
    delete[] m_cut;
    m_strip = nullptr;
    m_nodes = nullptr;
    m_cut = nullptr;
    m_capacity = 0;
    return 0;
}

// Ends the last segment at t and starts the new one there, so the path has no gap in time. The
// caller must still set the new segment's kind, starting values and end.
CurveEquationInf* LaserCurveInf::appendSegment(float t) {
    CurveEquationInf* last = &m_path;
    while (last->m_next) last = last->m_next;
    CurveEquationInf* s = new CurveEquationInf;
    last->m_next = s;
    s->m_prev = last;
    last->m_t1 = t;
    s->m_t0 = t;
    return s;
}

// Works on its own copy of the block, because later cuts and effects change the node count and the
// effect list in place. On failure the node count is set to 0 as well as the state, so that update
// and the node loops find nothing to touch.
int LaserCurveInf::init(const LaserParamInf* block) {
    m_param = *block;
    LaserCurveParamInf& p = m_param.m_curve;
    m_state = kLaserNormal;
    m_kind = kLaserCurve;
    m_type = p.m_type;
    m_color = p.m_color;
    if (p.m_nodeCount < kCurveMinNodes || p.m_nodeCount > kCurveMaxNodes) {
        g_log.print("curved laser: node count %d refused\r\n", p.m_nodeCount);
        p.m_nodeCount = 0;
        m_state = kLaserDeleted;
        return -1;
    }

    SprtGroupInf* anm = g_laser ? g_laser->m_anm : nullptr;
    m_body.reset();
    m_body.m_onSelectImage = curveLaserImageResolver;
    m_body.startScriptNoReset(anm, m_type + kBodyScriptBase);
    m_body.interrupt(2);
    m_body.runScript();
    setAdditive(m_body, true);
    m_body.setRenderType(1);
    m_body.m_flags = (m_body.m_flags & ~(15u << kSprtAnchorXShift)) | (kBodyAnchor << kSprtAnchorXShift);
    m_origin.reset();
    m_origin.startScript(anm, m_color + kOriginScriptBase);
    m_origin.interrupt(2);
    m_origin.runScript();
    setAdditive(m_origin, true);
    m_origin.setRenderType(1);

    const int n = p.m_nodeCount;
    // Two vertices per node, one for each edge of the body; draw fills 2 * i and 2 * i + 1. The
    // buffers are sized once, which is enough because cuts only lower the node count.
    m_strip = new (std::nothrow) sprtVERTEXC[2 * n];
    m_nodes = new (std::nothrow) LaserCurveVtxInf[n];
    m_cut = new (std::nothrow) uint8_t[n]();  // clear: the state hash reads every node's flag
    if (!m_strip || !m_nodes || !m_cut) {
        g_log.print("curved laser: no memory for %d nodes\r\n", n);
        cleanup();
        p.m_nodeCount = 0;
        m_state = kLaserDeleted;
        return -1;
    }
    m_capacity = n;

    m_pos = p.m_pos;
    // Moves the start out along the angle and then folds the distance into p.m_pos. Pieces made by
    // cancelInRect copy this block, and a distance left in it would shift them a second time.
    if (p.m_distance != 0.0f) {
        const Vec3 d = bulletPolar(p.m_distance, p.m_angle);
        m_pos = {m_pos.x + d.x, m_pos.y + d.y, m_pos.z};
        p.m_pos = m_pos;
        p.m_distance = 0.0f;
    }
    m_width = p.m_width;
    m_angle = p.m_angle;
    m_speed = p.m_speed;
    m_vel = bulletPolar(m_speed, m_angle);
    for (int i = 0; i < n; i++) m_nodes[i] = {p.m_pos, {0.0f, 0.0f, 0.0f}, p.m_angle, p.m_speed};
    // 0 is the start of the path; a piece starts at the time of its first node, so it appears
    // where that part of the body already was.
    m_age.setFloat(p.m_startTime);

    if (p.m_copyPath) {
        CurveEquationInf* tail = &m_path;
        for (const CurveEquationInf* src = p.m_copyPath; src; src = src->m_next) {
            // The first segment goes into the member and the others into new ones. The assignment
            // also copies the source's links, which belong to the other laser, so both are
            // rewritten before use.
            CurveEquationInf* dst = src == p.m_copyPath ? &m_path : new CurveEquationInf;
            *dst = *src;
            dst->m_next = nullptr;
            dst->m_prev = dst == &m_path ? nullptr : tail;
            if (dst != &m_path) tail->m_next = dst;
            tail = dst;
        }
        // The pointer was only lent by the laser that was cut, and must not be kept beyond this
        // copy.
        p.m_copyPath = nullptr;
        m_exIndex = kEffectsDone;
    } else {
        m_path = CurveEquationInf{};
        m_path.m_t0 = 0.0f;
        m_path.m_t1 = kCurveOpenEnd;
        m_path.m_kind = kCurveStraight;
        m_path.start(m_pos, m_angle, m_speed);
        m_path.m_angle = normalizeAngle(m_angle);
    }

    m_nodes[0].m_vel = m_vel;
    placeNodes();
    // While this runs, update doesn't remove the laser for being outside the field, so one that
    // starts beyond the edge has time to enter.
    m_cancelGrace.set(kLaserGrace);
    if (p.m_startSound >= 0) g_sound.playSeAt(p.m_startSound, 0.0f);
    m_grazeTimer.set(0);
    return 0;
}

void LaserCurveInf::placeNodes() {
    const LaserCurveParamInf& p = m_param.m_curve;
    const LaserCurveVtxInf rest = {p.m_pos, {0.0f, 0.0f, 0.0f}, p.m_angle, p.m_speed};
    placeCurveNodes(&m_path, m_nodes, nodeCount(), pathTime(), rest);
}

// Node n becomes the new head. With age 50 and 20 nodes, dropping 5 gives age 45 and 15 nodes: the
// tail's time was 50 - 19 and is now 45 - 14, 31 both times.
void LaserCurveInf::dropHead(int n) {
    // Exactly n frames back, also while the game runs slow: the tail must stay where it is.
    m_age.setFloat(m_age.m_frac - static_cast<float>(n));
    m_param.m_curve.m_nodeCount -= n;
}

// ---- Effects ----

void LaserCurveInf::bend(const BulletExInf& e, int kind) {
    CurveEquationInf* last = &m_path;
    while (last->m_next) last = last->m_next;
    // m_d is the time on the path where the bend begins and m_c how long it lasts. With 60 and 30,
    // the bend covers 60 to 90 and a straight segment follows; a negative m_c leaves the bend
    // open-ended.
    const float d = static_cast<float>(e.m_d);
    LaserCurveVtxInf at{};
    // The state at the joint feeds the new segment's start, so position, angle and speed run on
    // without a jump.
    last->evaluate(d, &at);
    CurveEquationInf* s = appendSegment(d);
    s->m_kind = kind;
    s->start(at.m_pos, at.m_angle, at.m_speed);
    s->m_accel = e.m_a;
    s->m_angular = e.m_b;
    if (e.m_c < 0) {
        s->m_t1 = kCurveOpenEnd;
        return;
    }
    const float end = d + static_cast<float>(e.m_c);
    LaserCurveVtxInf out{};
    s->evaluate(end, &out);
    CurveEquationInf* straight = appendSegment(end);
    straight->m_kind = kCurveStraight;
    straight->start(out.m_pos, out.m_angle, out.m_speed);
    straight->m_t1 = kCurveOpenEnd;
}

void LaserCurveInf::shoot(const BulletExInf& e, const BulletExInf& next) {
    if (!g_bullet) return;
    BulletShooterInf sh = shotFromEffect({m_pos.x, m_pos.y, 0.0f}, e, next, m_param.m_curve.m_ex, false);
    g_bullet->shoot(&sh);
}

void LaserCurveInf::stepEx() {
    BulletExInf* ex = m_param.m_curve.m_ex;
    // The step limit ends a pass over a list whose jumps form a loop with nothing in it that
    // waits.
    for (int steps = 0; m_exIndex >= 0 && m_exIndex < kBulletExCount && steps < kMaxStepsPerPass; steps++) {
        BulletExInf& e = ex[m_exIndex];
        if (e.m_type == 0) return;
        // An entry that isn't async waits until no effect is running. An async one may start
        // beside others, but the next line holds it back while one of its own type runs.
        if (e.m_async == 0 && m_exRunning) return;
        if (m_exRunning & e.m_type) return;
        int advance = 1;
        switch (e.m_type) {
            case kExSpeedUp:
                m_exRunning |= kExSpeedUp;
                m_exState[kRecSpeedUp].m_timer.set(0);
                break;
            // Bends lengthen the path at once and set no running bit, so the entries after them
            // aren't held up.
            case kExAccel: bend(e, kCurveAccel); break;
            case kExTurn: bend(e, kCurveTurn); break;
            case kExStepRelative:
            case kExStepToPlayer:
            case kExStepAbsolute: {
                BulletExStateInf& r = m_exState[kRecStep];
                m_exRunning |= e.m_type;
                // The record holds the angle value, the new speed, the frames per step, the number
                // of steps and the steps done. An m_b of -999 or less means the speed at this
                // moment.
                r.m_f[0] = e.m_a;
                r.m_f[1] = e.m_b > -999.0f ? e.m_b : m_speed;
                r.m_i[0] = e.m_c;
                r.m_i[1] = e.m_d;
                r.m_i[2] = 0;
                r.m_timer.set(0);
                break;
            }
            case kExBounce:
                if (e.m_c >= 1) {
                    BulletExStateInf& r = m_exState[kRecBounce];
                    m_exRunning |= kExBounce;
                    r.m_f[0] = e.m_a >= 0.0f ? e.m_a : m_speed;
                    // Counted down in the laser's own list, so a jump back to this entry finds one
                    // bounce fewer; at 0 the entry is passed over.
                    e.m_c -= 1;
                    r.m_i[0] = e.m_c;
                    r.m_i[1] = e.m_d;
                }
                break;
            case kExProtect: m_protect = e.m_c; break;
            case kExKeepAlive:
                m_exRunning |= kExKeepAlive;
                m_exState[kRecKeepAlive].m_timer.set(e.m_c);
                break;
            case kExChangeType: {
                const BulletTypeInf* t = bulletType(e.m_c);
                if (t) {
                    m_body.reset();
                    m_body.m_onSelectImage = curveLaserImageResolver;
                    m_body.startScript(g_laser ? g_laser->m_anm : nullptr, t->m_script + e.m_d);
                }
                break;
            }
            case kExWait:
                m_exRunning |= kExWait;
                m_exState[kRecWait].m_timer.set(e.m_c);
                break;
            case kExCancel: m_state = kLaserWarning; break;
            case kExSound: g_sound.playSeAt(e.m_c, m_pos.x); break;
            case kExWrapX:
            case kExWrapY:
                m_exRunning |= e.m_type;
                // Both axes share this record, so starting one while the other runs sets the timer
                // of both.
                m_exState[kRecWrap].m_timer.set(e.m_c);
                break;
            case kExShoot: {
                // The second entry of a shot placed last in the list reads as empty.
                const BulletExInf next = m_exIndex + 1 < kBulletExCount ? ex[m_exIndex + 1] : BulletExInf{};
                shoot(e, next);
                advance = 2;
                if (static_cast<uint32_t>(e.m_c) & kExShootCancelsShooter) {
                    // The return skips the advance at the loop's end. Without this line, another
                    // stepEx call would fire the same pair again.
                    m_exIndex += advance;
                    cancel(0, 0);
                    return;
                }
                break;
            }
            case kExTag: m_id = e.m_c; break;
            case kExJump:
                // Set directly, with no advance, so the target entry itself runs next. A target
                // outside the list fails the loop's test and ends the effects.
                m_exIndex = e.m_c;
                advance = 0;
                break;
            case kExBlend: setAdditive(m_body, e.m_c != 0); break;
            default: break;
        }
        m_exIndex += advance;
    }
}

int LaserCurveInf::exStepRelative() {
    BulletExStateInf& r = m_exState[kRecStep];
    const int frames = r.m_i[0];
    // Within a step the velocity falls evenly to zero: at speed 4 over 30 frames it is 2 at frame
    // 15. With 0 frames this branch is skipped, so nothing is divided by zero.
    if (r.m_timer.m_cur < frames) {
        const float t = static_cast<float>(r.m_timer.m_cur);
        m_vel = bulletPolar(m_speed * (1.0f - t / static_cast<float>(frames)), m_angle);
        r.m_timer.tick();
        return 0;
    }
    if (m_param.m_curve.m_exSound >= 0) g_sound.playSe(m_param.m_curve.m_exSound);
    r.m_i[2]++;
    m_angle += r.m_f[0];
    m_speed = r.m_f[1];
    r.m_timer.set(0);
    // The turn and new speed have been applied by now, so even a step count of 0 gives one turn
    // before the effect ends.
    if (r.m_i[2] >= r.m_i[1]) {
        m_vel = bulletPolar(m_speed, m_angle);
        m_exRunning &= ~kExStepRelative;
        return 1;
    }
    m_vel = bulletPolar(r.m_f[1], m_angle);
    r.m_timer.tick();
    return 0;
}

int LaserCurveInf::exKeepAlive() {
    TimerInf& t = m_exState[kRecKeepAlive].m_timer;
    // Counts before testing: a timer of 3 ends on the third call.
    t.sub(1);
    if (t.m_cur > 0) return 0;
    m_exRunning &= ~kExKeepAlive;
    return 1;
}

void LaserCurveInf::runExLoop() {
    // When an effect ends, another pass lets an entry that waited for it start in the same frame.
    // The pass limit stops lists whose effects keep ending at once.
    for (int pass = 0; pass < kMaxLoopPasses; pass++) {
        stepEx();
        if (m_exRunning == 0) return;
        bool ended = false;
        if ((m_exRunning & kExSpeedUp) && exSpeedUp()) ended = true;
        if ((m_exRunning & kExAccel) && exAccel()) ended = true;
        if ((m_exRunning & kExTurn) && exAngleAccel()) ended = true;
        if ((m_exRunning & kExStepRelative) && exStepRelative()) ended = true;
        if ((m_exRunning & kExStepAbsolute) && exStepAbsolute()) ended = true;
        if ((m_exRunning & kExStepToPlayer) && exStepToPlayer()) ended = true;
        if ((m_exRunning & kExBounce) && exBounce()) ended = true;
        if ((m_exRunning & kExWrapX) && exWrapX()) ended = true;
        if ((m_exRunning & kExWrapY) && exWrapY()) ended = true;
        if ((m_exRunning & kExKeepAlive) && exKeepAlive()) ended = true;
        if (m_exRunning & kExWait) {
            TimerInf& t = m_exState[kRecWait].m_timer;
            // Tested before counting, so a wait of 2 takes two passes down to 0 and ends on the
            // third, one later than the keep-alive timer would.
            if (t.m_cur > 0) {
                t.sub(1);
            } else {
                m_exRunning &= ~kExWait;
                ended = true;
            }
        }
        // Falls once per pass, and only while an effect is running, because an idle pass has
        // already returned.
        if (m_protect > 0) m_protect--;
        if (!ended) return;
    }
}

// ---- Update ----

void LaserCurveInf::hitTest() {
    if (!g_player) return;
    float sum = 0.0f;
    for (int j = 0; j + 1 < nodeCount(); j++) {
        const LaserCurveVtxInf& v = m_nodes[j];
        // The node speeds add up to the distance behind the head, and the first stretch can't hit.
        // At speed 4 the sums are 4, 8, 12 and 16, so node 3 is the first one tested.
        sum += v.m_speed;
        if (sum < kHitStride) continue;
        // A node's speed is the length it covers in a frame, so a box that long, centred half of
        // it ahead, fills the space up to the node in front.
        const Vec3 off = bulletPolar(v.m_speed / 2.0f, v.m_angle);
        const Vec3 at = {v.m_pos.x + off.x, v.m_pos.y + off.y, v.m_pos.z};
        // The player's test takes the box's full width: the body's own.
        if (g_player->hitTestRotatedBox(at, v.m_angle, m_width, v.m_speed) == 1) {
            const float size[3] = {kPlayerCutSize, kPlayerCutSize, 0.0f};
            cancelInRect(g_player->m_pos, size, 0.0f, 0, 1);
            // The player is down now and the cut changed the body: nothing further can hit.
            return;
        }
    }
}

// Returns 1 when no node is left or the whole body is out of the field, else 0. Effects come
// before placeNodes so that a new bend shows this frame, and the hit test after it so that it uses
// current positions. The age moves last, for the next frame.
int LaserCurveInf::update() {
    if (nodeCount() <= 0) return 1;
    runExLoop();
    placeNodes();

    if (m_cancelGrace.m_cur > 0 || (m_exRunning & kExKeepAlive)) {
        m_cancelGrace.sub(1);
    } else {
        bool allOut = true;
        for (int i = 0; i < nodeCount() && allOut; i++) allOut = outsideField(m_nodes[i].m_pos, m_width);
        if (allOut) return 1;
    }

    hitTest();
    m_origin.runScript();
    m_grazeTimer.tick();
    m_age.tick();
    return 0;
}

int LaserCurveInf::draw() {
    const int n = nodeCount();
    if (n < kCurveMinNodes || !g_sprtCtrl) return 0;
    const float half = m_param.m_curve.m_width / 2.0f;
    const float vTop = m_body.m_uv[0].y, vBottom = m_body.m_uv[2].y;
    // u runs from 0 at the head to 1 at the tail, stretching the image over the whole body: five
    // nodes get 0, 0.25, 0.5, 0.75 and 1.
    const float du = 1.0f / static_cast<float>(n - 1);
    for (int i = 0; i < n; i++) {
        const LaserCurveVtxInf& v = m_nodes[i];
        float a, b;
        // The head has no node in front and takes its own angle. The others average their edge
        // direction with that node's, so the strip's sides turn gradually at a bend.
        if (i == 0) {
            a = v.m_angle + kHalfPi;
            b = v.m_angle - kHalfPi;
        } else {
            const float prev = m_nodes[i - 1].m_angle;
            a = meanAngle(normalizeAngle(v.m_angle + kHalfPi), normalizeAngle(prev + kHalfPi));
            b = meanAngle(normalizeAngle(v.m_angle - kHalfPi), normalizeAngle(prev - kHalfPi));
        }
        const Vec3 pa = bulletPolar(half, a), pb = bulletPolar(half, b);
        const float u = static_cast<float>(i) * du;
        const float ax = v.m_pos.x + pa.x + kPlayfieldScreenX, ay = v.m_pos.y + pa.y + kPlayfieldScreenY;
        const float bx = v.m_pos.x + pb.x + kPlayfieldScreenX, by = v.m_pos.y + pb.y + kPlayfieldScreenY;
        m_strip[2 * i] = {ax, ay, 0.0f, 1.0f, 0xFFFFFFFFu, u, vTop};
        m_strip[2 * i + 1] = {bx, by, 0.0f, 1.0f, 0xFFFFFFFFu, u, vBottom};
    }
    g_sprtCtrl->drawStrip(&m_body, m_strip, 2 * n);
    // The origin sprite sits at the tail while the body is still coming out: with 20 nodes it is
    // drawn up to age 20.
    if (n >= m_age.m_cur) {
        const Vec3& tail = m_nodes[n - 1].m_pos;
        m_origin.m_entityPos = playfieldToScreen(tail);
        g_sprtCtrl->drawSprt(&m_origin);
    }
    return 0;
}

// ---- Cancels, cuts and counts ----

int LaserCurveInf::cancelInRect(const Vec3& centre, const float size[3], float angle, int itemFlag,
                                int respectProtect) {
    if (respectProtect && m_protect != 0) return 0;
    const int n = nodeCount();
    int cut = 0;
    for (int i = 0; i < n; i++) {
        const Vec3& p = m_nodes[i].m_pos;
        m_cut[i] = laserInFrame(p, centre, size, angle) ? 1 : 0;
        if (!m_cut[i]) continue;
        cut++;
        // Each marked node counts as cut, but only indices divisible by 3 give an effect or item:
        // cutting nodes 4 to 9 shows effects at 6 and 9.
        if (i % 3 != 0) continue;
        if (itemFlag && !isOffPlayfield(p, kLaserItemMargin, kLaserItemMargin)) laserItem(p);
        laserCancelEffect(p, kCutScriptBase + 2 * m_color);
    }
    if (cut == 0) return 0;
    if (cut == n) {
        m_deleteRequest = 1;
        return cut;
    }
    int lead = 0;
    while (lead < n && m_cut[lead]) lead++;
    int count = n;
    if (lead > 0) {
        // dropHead renumbers the nodes, so the marks must move down by the same amount to match.
        // With 20 nodes and 0-2 and 10-12 cut, 17 remain and the second cut is now at 7-9.
        for (int i = lead; i < n; i++) m_cut[i - lead] = m_cut[i];
        dropHead(lead);
        count = nodeCount();
        if (count < kMinPiece) {
            m_deleteRequest = 1;
            return cut;
        }
    }
    // The run in front stays with this laser; in that example it is 7 nodes long, and nodes 10 to
    // 16 become a new laser.
    int first = 0;
    while (first < count && !m_cut[first]) first++;
    // Every later uncut run long enough becomes a curved laser on the same path.
    for (int i = first; i < count;) {
        if (m_cut[i]) {
            i++;
            continue;
        }
        const int r0 = i;
        while (i < count && !m_cut[i]) i++;
        const int run = i - r0;
        if (run < kMinPiece || !g_laser) continue;
        LaserParamInf piece = m_param;
        piece.m_curve.m_nodeCount = run;
        // Lends this laser's path to the piece, whose init copies it segment by segment, so the
        // piece outlives this laser.
        piece.m_curve.m_copyPath = &m_path;
        piece.m_curve.m_startSound = -1;
        // pathTime already includes the dropped lead, so r0 is counted from the new head and the
        // piece starts where its first node lies.
        piece.m_curve.m_startTime = pathTime() - static_cast<float>(r0);
        g_laser->spawn(&piece, kLaserCurve);  // nothing while 256 live
    }
    // A front run that is too short takes this laser away, but pieces spawned above carry on.
    if (first < kMinPiece) m_deleteRequest = 1;
    else m_param.m_curve.m_nodeCount = first;
    return cut;
}

int LaserCurveInf::cancelInCircle(const Vec3& centre, float radius, int itemFlags, int respectProtect) {
    if (respectProtect && m_protect != 0) return 0;
    const int n = nodeCount();
    const float r2 = radius * radius;
    int cut = 0;
    for (int i = 0; i < n; i++) {
        const Vec3& p = m_nodes[i].m_pos;
        const float dx = p.x - centre.x, dy = p.y - centre.y;
        m_cut[i] = dx * dx + dy * dy <= r2 ? 1 : 0;
        if (!m_cut[i]) continue;
        cut++;
        if (i % 3 != 0) continue;
        if (itemFlags && laserInsideField(p, kLaserItemMargin)) laserItem(p);
        laserCancelEffect(p, 2 * m_color + kCancelScriptBase);
    }
    if (cut == 0) return 0;
    if (cut == n) {
        m_deleteRequest = 1;
        return cut;
    }
    // A cut at the head removes that leading run alone; unlike cancelInRect, this method spawns no
    // pieces.
    if (m_cut[0]) {
        int lead = 0;
        while (lead < n && m_cut[lead]) lead++;
        dropHead(lead);
        return cut;
    }
    // Needs no bound, since cut is above 0 and a marked node must come up.
    int j = 0;
    while (!m_cut[j]) j++;
    int k = j;
    while (k < n && m_cut[k]) k++;
    // When the first cut run reaches the tail, shortening the count is enough. Otherwise the front
    // goes too: with 20 nodes and 5 to 8 cut, k is 9 and the last 11 remain, while the result is
    // still 4, the nodes inside the circle.
    if (k == n) {
        m_param.m_curve.m_nodeCount = j;
        return cut;
    }
    // Keep the part behind the cut.
    dropHead(k);
    return cut;
}

int LaserCurveInf::cancel(int itemFlag, int respectProtect) {
    if (respectProtect && m_protect != 0) return 0;
    for (int i = 0; i < nodeCount(); i += 3) {
        const Vec3& p = m_nodes[i].m_pos;
        if (itemFlag && laserInsideField(p, kLaserItemMargin)) laserItem(p);
        laserCancelEffect(p, 2 * m_color + kCancelScriptBase);
    }
    // Only the state changes here; nodes and path stay allocated, because stepEx can call this in
    // the middle of update, which goes on to use them. The result is 0 whether or not protection
    // stopped the cancel.
    m_state = kLaserDeleted;
    return 0;
}

int LaserCurveInf::countInRect(const Vec3& centre, const float size[3], float angle, int, int respectProtect,
                               int* bossFlag) {
    if (respectProtect && m_protect != 0) return 0;
    int count = 0;
    for (int i = 0; i < nodeCount(); i++) {
        const Vec3& p = m_nodes[i].m_pos;
        // Looked at for nodes outside the frame too, and once set the flag stays, which also saves
        // the later tests.
        if (bossFlag && *bossFlag == 0 && laserNearBoss(p)) *bossFlag = 1;
        if (!laserInFrame(p, centre, size, angle)) continue;
        count++;
        // Adds to a sum shared by the lasers and not reset here, so counting the same frame again
        // would add the points again.
        if (g_laser) g_laser->m_photoPoints += laserLineValue(m_speed, m_width);
    }
    return count;
}

int LaserCurveInf::proximityScore(const Vec3& point, float radius) {
    return laserProximity(*this, point, radius);
}
