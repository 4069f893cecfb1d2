// The straight laser: it grows at its origin to its maximum length, then flies; its effect list,
// bounces into reflected copies, and the cuts that split it into 16-pixel pieces.
#include <cstring>

#include "core/playfield.h"
#include "core/sound.h"
#include "game/laser.h"
#include "game/player.h"

namespace {

// Effect lists are data: a jump back onto instantly ending entries must not step for ever.
constexpr int kMaxStepsPerPass = 256;
// Caps how often one update may run the list again after an effect ends, for lists that loop
// through effects ending at once.
constexpr int kMaxLoopPasses = 64;

// The effect state records each effect uses.
enum : int {
    kRecSpeedUp = 0,
    kRecAccel = 1,
    kRecTurn = 2,
    // The three step effects share this record, as both wraps share theirs; starting one while
    // another of its group runs overwrites that one's state.
    kRecStep = 3,
    kRecBounce = 4,
    kRecWait = 5,
    kRecWrap = 6,
};

constexpr float kHitMinLength = 16.0f;
// A laser this narrow or narrower is not tested against the player, so it neither hits nor grazes.
constexpr float kHitMinWidth = 3.0f;
constexpr float kWideHit = 32.0f;        // from this width the hit half-width narrows
constexpr float kPlayerCutSize = 32.0f;  // the square the player's hit cuts out of a laser
constexpr float kMinPiece = 24.0f;       // pieces this short or shorter vanish

// Picks the direction for an effect: -990 or less keeps the laser's own angle, 990 or more aims
// from its position at the player, and values between are taken as the angle itself.
float directionRule(const LaserDataInf& l, float p) {
    if (p <= -990.0f) return l.m_angle;
    if (p >= 990.0f) return bulletAngleToPlayer(l.m_pos);
    return p;
}

void playExSound(const LaserDataInf& l, bool atStart) {
    // An effect that is first in the list starts silently, so its sound does not add to the one
    // played when the laser appears.
    if (atStart && l.m_exIndex == 0) return;
    if (l.m_param.m_line.m_exSound >= 0) g_sound.playSe(l.m_param.m_line.m_exSound);
}

// The shoot entry from the laser's head; the colour byte is read unsigned.
void shootFromHead(const LaserDataInf& l, const BulletExInf& e, const BulletExInf& next) {
    if (!g_bullet) return;
    const Vec3 h = l.head();
    BulletShooterInf sh = shotFromEffect({h.x, h.y, 0.0f}, e, next, l.m_param.m_line.m_ex, false);
    g_bullet->shoot(&sh);
}

// Hit half-width of a laser of width w.
float hitHalfWidth(float w) { return w < kWideHit ? w / 2.0f : w - (w + 16.0f) / 2.0f; }

}  // namespace

// Starts effects from m_exIndex on; update() then runs their handlers. An entry with m_async 0
// waits until no running bit is left, while others start beside those already running. The step
// cap and the index test both end the loop, so a bad jump target merely ends the list.
void LaserLineInf::stepEx() {
    BulletExInf* ex = m_param.m_line.m_ex;
    for (int steps = 0; m_exIndex >= 0 && m_exIndex < kBulletExCount && steps < kMaxStepsPerPass; steps++) {
        BulletExInf& e = ex[m_exIndex];
        if (e.m_type == 0) return;
        if (e.m_async == 0 && m_exRunning) return;
        int advance = 1;
        switch (e.m_type) {
            case kExSpeedUp:
                m_exRunning |= kExSpeedUp;
                m_exState[kRecSpeedUp].m_timer.set(0);
                break;
            case kExAccel: {
                BulletExStateInf& r = m_exState[kRecAccel];
                m_exRunning |= kExAccel;
                // The direction is settled once, here. A laser that accelerates towards the player
                // keeps the line aimed at the start and does not follow later movement.
                const float dir = directionRule(*this, e.m_b);
                r.m_f[0] = e.m_a;
                r.m_f[1] = dir;
                Vec3 v = bulletPolar(e.m_a, dir);
                r.m_f[2] = v.x;
                r.m_f[3] = v.y;
                r.m_f[4] = v.z;
                r.m_i[0] = e.m_c;
                r.m_timer.set(0);
                playExSound(*this, true);
                break;
            }
            case kExTurn: {
                BulletExStateInf& r = m_exState[kRecTurn];
                m_exRunning |= kExTurn;
                r.m_f[0] = e.m_a;
                r.m_f[1] = e.m_b;
                r.m_i[0] = e.m_c;
                r.m_timer.set(0);
                playExSound(*this, true);
                break;
            }
            case kExStepRelative:
            case kExStepToPlayer:
            case kExStepAbsolute: {
                BulletExStateInf& r = m_exState[kRecStep];
                m_exRunning |= e.m_type;
                // Speeds of -999 or less mean "keep the present speed", which is read now, before
                // the slowdown begins.
                r.m_f[0] = e.m_b > -999.0f ? e.m_b : m_speed;
                r.m_f[1] = e.m_a;
                r.m_i[0] = e.m_c;
                r.m_i[1] = e.m_d;
                r.m_i[2] = 0;
                r.m_timer.set(0);
                break;
            }
            case kExBounce:
                // With a count below 1 the effect does not start and the list moves on, which is
                // what ends a chain of reflections. A count of 2 gives the copies 1 and their
                // copies 0, so those last ones fly out.
                if (e.m_c >= 1) {
                    BulletExStateInf& r = m_exState[kRecBounce];
                    m_exRunning |= kExBounce;
                    // A negative value keeps the speed the laser has when the effect starts; 0 is
                    // taken as a real speed.
                    r.m_f[0] = e.m_a >= 0.0f ? e.m_a : m_speed;
                    e.m_c--;  // reflected copies inherit the lowered count
                    r.m_i[1] = e.m_c;
                    r.m_i[2] = e.m_d;
                }
                break;
            case kExProtect: m_protect = e.m_c; break;
            case kExChangeType: {
                // The type indexes the type table: others are ignored.
                const BulletTypeInf* t = bulletType(e.m_c);
                if (t) {
                    m_body.reset();
                    m_body.m_onSelectImage = laserImageResolver;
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
                m_exState[kRecWrap].m_timer.set(e.m_c);
                break;
            case kExShoot: {
                // The second entry of a shot placed last reads as empty.
                const BulletExInf next = m_exIndex + 1 < kBulletExCount ? ex[m_exIndex + 1] : BulletExInf{};
                shootFromHead(*this, e, next);
                // A shot takes two entries, so the second must be skipped or it would be run as an
                // effect of its own. The index may then pass the table's end, which the loop
                // condition catches.
                advance = 2;
                // Passing 0 for respectProtect makes the laser go even while it is protected.
                if (static_cast<uint32_t>(e.m_c) & kExShootCancelsShooter) cancel(0, 0);
                break;
            }
            case kExTag: m_id = e.m_c; break;
            case kExJump:
                m_exIndex = e.m_c;
                // The index already names the next entry to run, so adding the usual 1 would skip
                // the target.
                advance = 0;
                break;
            case kExBlend: laserSetBlend(m_body, e.m_c != 0 ? kLaserBlendAdd : 0); break;
            default: break;  // no operation, and effects a laser does not know
        }
        m_exIndex += advance;
    }
}

// Adds the prepared acceleration until its time is up and returns 1 when finished. The first test
// makes a duration of 0 end without changing the speed.
int LaserLineInf::exAccel() {
    BulletExStateInf& r = m_exState[kRecAccel];
    if (r.m_timer.m_cur >= r.m_i[0]) return 1;
    const float gs = g_gameSpeed;
    m_speed += r.m_f[0] * gs;
    // m_vel has to be kept up beside m_speed, because growth and m_tailOffset use the speed while
    // the flight uses the vector.
    m_vel.x += r.m_f[2] * gs;
    m_vel.y += r.m_f[3] * gs;
    m_vel.z += r.m_f[4] * gs;
    // The laser points where it flies. Near zero velocity the old angle is kept, since atan2 of
    // two zeros would swing the laser round to angle 0.
    if (fabsF(m_vel.x) > 0.0001f || fabsF(m_vel.y) > 0.0001f) m_angle = atan2F(m_vel.y, m_vel.x);
    r.m_timer.tick();
    return r.m_timer.m_cur >= r.m_i[0] ? 1 : 0;
}

// Slows the laser to a near stop, turns it by a fixed angle and sets it off at the stored speed,
// again and again until the wanted number of turns is done.
int LaserLineInf::exStepRelative() {
    BulletExStateInf& r = m_exState[kRecStep];
    const int c = r.m_i[0];
    if (r.m_timer.m_cur < c) {
        // Only m_vel is reduced; m_speed keeps the base value, so the slowdown is worked out
        // afresh on each frame. With 4 frames and speed 8, timer values 0 to 3 give 8, 6, 4 and 2.
        // A step of 0 frames skips this branch, and with it the division.
        const float k = 1.0f - r.m_timer.m_frac / static_cast<float>(c);
        Vec3 v = bulletPolar(m_speed * k, m_angle);
        m_vel.x = v.x;
        m_vel.y = v.y;
        r.m_timer.tick();
        return 0;
    }
    playExSound(*this, false);
    r.m_i[2]++;
    m_angle = m_angle + r.m_f[1];
    m_speed = r.m_f[0];
    r.m_timer.set(0);
    Vec3 v = bulletPolar(m_speed, m_angle);
    m_vel.x = v.x;
    m_vel.y = v.y;
    // The turn is counted before the test, so a wanted count of 0 still turns once.
    if (r.m_i[2] >= r.m_i[1]) return 1;
    // The frame of the turn counts as the first of the next slowdown.
    r.m_timer.tick();
    return 0;
}

// Watches the head only. When it leaves through an edge chosen in the mask, a reflected copy
// starts at the crossing while this laser flies on out of the field.
int LaserLineInf::exBounce() {
    const Vec3 h = head();
    if (h.x > kPlayfieldLeft && h.x < kPlayfieldRight && h.y > kPlayfieldTop && h.y < kPlayfieldBottom)
        return 0;
    const BulletExStateInf& r = m_exState[kRecBounce];
    const int mask = r.m_i[2];
    struct Edge {
        int bit;
        bool crossed;
        float ax, ay, bx, by;
        bool vertical;
    };
    const Edge edges[4] = {
        {0x1, h.y < kPlayfieldTop, -256.0f, kPlayfieldTop, 256.0f, kPlayfieldTop, false},
        {0x2, h.y > kPlayfieldBottom, -256.0f, kPlayfieldBottom, 256.0f, kPlayfieldBottom, false},
        {0x4, h.x < kPlayfieldLeft, kPlayfieldLeft, -192.0f, kPlayfieldLeft, 640.0f, true},
        {0x8, h.x > kPlayfieldRight, kPlayfieldRight, -192.0f, kPlayfieldRight, 640.0f, true},
    };
    bool any = false;
    for (const Edge& e : edges) {
        // The edges are tested separately, so a head past a corner can send off two copies.
        if (!(mask & e.bit) || !e.crossed) continue;
        any = true;
        // With this bit the effect ends with its sound but without a copy.
        if (mask & 0x10) continue;
        float x = 0.0f, y = 0.0f;
        // A laser whose body does not cross the edge line, for instance one already wholly
        // outside, gets no copy, though the bounce is still used up.
        if (!intersectSegments(&x, &y, m_pos.x, m_pos.y, h.x, h.y, e.ax, e.ay, e.bx, e.by)) continue;
        LaserLineParamInf& b = m_param.m_line;
        b.m_pos = {x, y, 0.0f};
        // A side wall turns the horizontal direction round and the top or bottom the vertical one.
        // An angle of 0.5 becomes pi - 0.5 at a side and -0.5 at the top or bottom.
        b.m_angle = e.vertical ? normalizeAngle(-m_angle - kPi) : -m_angle;
        b.m_speed = r.m_f[0];
        // Otherwise init() would push the copy away from the crossing by the first laser's start
        // distance.
        b.m_distance = 0.0f;
        if (g_laser) g_laser->spawn(&m_param, kLaserLine);
    }
    if (!any) return 0;
    playExSound(*this, false);
    m_exRunning &= ~kExBounce;
    return 1;
}

int LaserLineInf::init(const LaserParamInf* block) {
    // The laser works on a copy, as effects, cuts and the travel limit rewrite these parameters
    // during its life.
    std::memcpy(&m_param.m_line, &block->m_line, sizeof(LaserLineParamInf));
    const LaserLineParamInf& p = m_param.m_line;
    m_type = p.m_type;
    m_color = p.m_color;
    m_state = kLaserNormal;
    m_kind = kLaserLine;
    laserInitSprites(*this, m_body, m_origin, false);
    m_cancelGrace.set(kLaserGrace);
    if (p.m_startSound >= 0) g_sound.playSeAt(p.m_startSound, 0.0f);
    m_grazeTimer.set(0);
    m_age.set(0);
    m_pos = p.m_pos;
    if (p.m_distance != 0.0f) {
        Vec3 d = bulletPolar(p.m_distance, p.m_angle);
        m_pos.x += d.x;
        m_pos.y += d.y;
    }
    m_length = p.m_startLength;
    m_width = p.m_width;
    m_speed = p.m_speed;
    m_angle = p.m_angle;
    // Zero means the laser still sits on its origin, which draw() and update() use to show the
    // origin sprite. A laser that starts longer than its maximum never grows, so a tiny offset
    // marks it as detached from the first frame.
    m_tailOffset = p.m_maxLength < p.m_startLength ? 0.01f : 0.0f;
    m_vel = bulletPolar(m_speed, m_angle);
    return 0;
}

// Runs the effects, then growth or flight, then the exit and player tests, and sizes the sprite
// last so that it shows the final length. Returns 1 when the laser is used up or has left the
// field.
int LaserLineInf::update() {
    // Effects, in the order their handlers run.
    static const uint32_t kOrder[] = {kExSpeedUp,      kExAccel,  kExTurn,  kExStepRelative, kExStepAbsolute,
                                      kExStepToPlayer, kExBounce, kExWrapX, kExWrapY};
    // When an effect ends, another pass lets the entry waiting for it start in the same update
    // instead of a frame late. Effects still running are stepped again in that pass.
    for (int pass = 0; pass < kMaxLoopPasses; pass++) {
        stepEx();
        // With nothing running, the countdown of m_protect further down is skipped too, so
        // protection lasts until an effect runs.
        if (m_exRunning == 0) break;
        bool ended = false;
        for (uint32_t bit : kOrder) {
            if (!(m_exRunning & bit)) continue;
            int r = 0;
            switch (bit) {
                case kExSpeedUp: r = exSpeedUp(); break;
                case kExAccel: r = exAccel(); break;
                case kExTurn: r = exAngleAccel(); break;
                case kExStepRelative: r = exStepRelative(); break;
                case kExStepAbsolute: r = exStepAbsolute(); break;
                case kExStepToPlayer: r = exStepToPlayer(); break;
                case kExBounce: r = exBounce(); break;
                case kExWrapX: r = exWrapX(); break;
                case kExWrapY: r = exWrapY(); break;
                default: break;
            }
            if (r) {
                m_exRunning &= ~bit;
                ended = true;
            }
        }
        if (m_exRunning & kExWait) {
            TimerInf& t = m_exState[kRecWait].m_timer;
            // A wait of 0 ends in the update that started it, and the next pass goes on with the
            // list.
            if (t.m_cur > 0) {
                t.add(-1.0f);
            } else {
                m_exRunning &= ~kExWait;
                ended = true;
            }
        }
        if (m_protect > 0) m_protect--;
        if (!ended) break;
    }

    // Growth at the origin, then flight.
    const float gs = g_gameSpeed;
    LaserLineParamInf& p = m_param.m_line;
    // While it is shorter than its maximum, the laser lengthens and its rear stays put; the flight
    // begins in the first update that finds it at full length.
    if (p.m_maxLength > m_length) {
        m_length += m_speed * gs;
        if (m_length > p.m_maxLength) m_length = p.m_maxLength;
    } else {
        // m_tailOffset is how far the rear has flown.
        m_tailOffset += m_speed * gs;
        m_pos.x += m_vel.x * gs;
        m_pos.y += m_vel.y * gs;
        m_pos.z += m_vel.z * gs;
        if (p.m_travelLimit > 0.0f && p.m_travelLimit < m_tailOffset + m_length) {
            // The front stops at the limit while the rear flies on, so the laser shortens. With a
            // limit of 100, an offset of 60 and a length of 48, the front would be at 108 and the
            // length becomes 40. The maximum must drop as well, or the next update would take the
            // laser for a growing one.
            m_length = p.m_maxLength = p.m_travelLimit - m_tailOffset;
            if (m_length <= 0.0f) return 1;
        }
    }

    // Leaving the field, after the grace period.
    if (m_cancelGrace.m_cur > 0) {
        // During the grace period a laser that starts outside the field is kept, which gives it
        // time to fly in.
        m_cancelGrace.add(-1.0f);
    } else if (isOffPlayfield(m_pos, m_width, m_width) && isOffPlayfield(head(), m_width, m_width)) {
        return 1;
    }

    // The player: the box starts a tenth along and covers four fifths of the length. The player's
    // test takes the box's full width.
    if (m_length > kHitMinLength && m_width > kHitMinWidth && g_player) {
        // For a length of 100 the box runs from 10 to 90, which leaves both tips harmless.
        Vec3 d = bulletPolar(m_length / 10.0f, m_angle);
        const Vec3 start = {m_pos.x + d.x, m_pos.y + d.y, m_pos.z};
        const int r =
            g_player->hitTestRotatedBox(start, m_angle, 2.0f * hitHalfWidth(m_width), m_length * 4.0f / 5.0f);
        if (r == kHitHit) {
            const float size[3] = {kPlayerCutSize, kPlayerCutSize, 0.0f};
            // The cut may move, shorten or split this laser, so the sprite scale below has to be
            // worked out after it.
            cancelInRect(g_player->m_pos, size, 0.0f, 0, 1);
        } else if (r == kHitGraze) {
            m_grazeTimer.tick();
        }
    }

    if (m_body.m_image)
        m_body.setScale(m_width / m_body.m_image->m_width, m_length / m_body.m_image->m_height);
    m_body.runScript();
    if (m_tailOffset == 0.0f) m_origin.runScript();
    m_age.tick();
    return 0;
}

int LaserLineInf::draw() {
    laserDrawSprites(*this, m_body, m_origin, m_tailOffset == 0.0f);
    return 0;
}

int LaserLineInf::cancel(int itemFlag, int respectProtect) {
    if (respectProtect && m_protect != 0) return 0;
    LaserSegmentsInf seg;
    laserSegments(*this, true, &seg);
    for (int k = 0; k < seg.m_count; k++) {
        laserCancelEffect(seg.m_centre[k], 2 * m_color + 4);
        // Items appear only for pieces inside the field, while the effect is shown for the others
        // too.
        if (itemFlag && laserInsideField(seg.m_centre[k], kLaserItemMargin)) laserItem(seg.m_centre[k]);
    }
    m_state = kLaserDeleted;
    return seg.m_count;
}

namespace {

// Keeps the first uncut run (after dropping leading cut pieces) and sends every further run off
// as a laser of its own.
int lineSplit(LaserLineInf& l, const LaserSegmentsInf& seg) {
    int cut = 0;
    for (int k = 0; k < seg.m_count; k++) cut += seg.m_hit[k] ? 1 : 0;
    if (cut == 0) return 0;
    // With no piece left there is nothing to keep; the request flag marks the laser for removal.
    if (cut == seg.m_count) {
        l.m_deleteRequest = 1;
        return cut;
    }
    const float s = static_cast<float>(kLaserSegment);
    // Piece numbers count from the old rear, so that position is kept for placing the later runs
    // after m_pos has moved.
    const Vec3 before = l.m_pos;
    LaserLineParamInf& p = l.m_param.m_line;
    int j = 0;
    while (j < seg.m_count && seg.m_hit[j]) j++;
    if (j > 0) {
        // Cut pieces at the rear move the start forward. With pieces 0, 1 and 5 of 10 cut, j is 2:
        // the rear moves up by 32 and 128 of the 160 remain.
        Vec3 d = bulletPolar(s * static_cast<float>(j), l.m_angle);
        l.m_pos.x += d.x;
        l.m_pos.y += d.y;
        l.m_length -= s * static_cast<float>(j);
        // Runs further along lie inside this remainder and would be too short as well, so leaving
        // here loses none.
        if (l.m_length <= kMinPiece) {
            l.m_deleteRequest = 1;
            return cut;
        }
        // A laser that lost its rear also stops growing, as its maximum now equals its length.
        p.m_maxLength = l.m_length;
        l.m_tailOffset += s * static_cast<float>(j);  // the rear is gone: the laser is detached
    }
    int n = 0;
    while (j + n < seg.m_count && !seg.m_hit[j + n]) n++;
    if (j + n == seg.m_count) return cut;
    // The maximum drops by as much as the front loses, so a laser still growing keeps the growth
    // it had left. With maximum 200, length 160 and 48 kept, it becomes 88, still 40 above the
    // length. In the example with the cut rear it becomes 48, equal to the length.
    p.m_maxLength -= l.m_length - s * static_cast<float>(n);
    l.m_length = s * static_cast<float>(n);
    // A kept run of a single piece is too short to stay, but there is no return here: longer runs
    // further on must still fly.
    if (l.m_length < kMinPiece) l.m_deleteRequest = 1;
    for (int k = j + n; k < seg.m_count;) {
        if (seg.m_hit[k]) {
            k++;
            continue;
        }
        const int r0 = k;
        while (k < seg.m_count && !seg.m_hit[k]) k++;
        // In the example pieces 6 to 9 form a run 64 long that starts 96 from the old rear.
        const float len = s * static_cast<float>(k - r0);
        if (len <= kMinPiece || !g_laser) continue;
        LaserParamInf piece;
        // Each run starts from this laser's parameters, so whatever is not overwritten below
        // carries over; its place and lengths are its own.
        std::memcpy(&piece.m_line, &p, sizeof(LaserLineParamInf));
        Vec3 d = bulletPolar(s * static_cast<float>(r0), l.m_angle);
        piece.m_line.m_pos = {before.x + d.x, before.y + d.y, before.z};
        piece.m_line.m_maxLength = piece.m_line.m_startLength = len;
        piece.m_line.m_distance = 0.0f;  // it starts where it was cut
        g_laser->spawn(&piece, kLaserLine);
    }
    return cut;
}

}  // namespace

int LaserLineInf::cancelInRect(const Vec3& centre, const float size[3], float angle, int itemFlag,
                               int respectProtect) {
    LaserSegmentsInf seg;
    // The frame test fills `seg` and reports whether there is a cut to make; if not, the laser is
    // left as it is.
    return laserCutInFrame(*this, centre, size, angle, itemFlag, respectProtect, &seg) ? lineSplit(*this, seg)
                                                                                       : 0;
}

int LaserLineInf::cancelInCircle(const Vec3& centre, float radius, int itemFlags, int respectProtect) {
    // A laser shorter than one piece is left alone, as is a protected one if the caller respects
    // protection.
    if ((respectProtect && m_protect != 0) || m_length < static_cast<float>(kLaserSegment)) return 0;
    LaserSegmentsInf seg;
    laserSegments(*this, false, &seg);
    for (int k = 0; k < seg.m_count; k++) {
        const float dx = seg.m_centre[k].x - centre.x, dy = seg.m_centre[k].y - centre.y;
        if (dx * dx + dy * dy > radius * radius) continue;
        // Marking only records the cut. The laser changes in lineSplit(), after the loop, so the
        // centres stay valid while items and effects are placed.
        seg.m_hit[k] = true;
        if ((itemFlags & 1) && laserInsideField(seg.m_centre[k], kLaserItemMargin))
            laserItem(seg.m_centre[k]);
        laserCancelEffect(seg.m_centre[k], 2 * m_color + 4);
    }
    return lineSplit(*this, seg);
}

// Counts the pieces inside the frame and leaves the laser unchanged. The value of a piece depends
// on speed and width and is the same for the whole laser, so it is worked out once.
int LaserLineInf::countInRect(const Vec3& centre, const float size[3], float angle, int, int respectProtect,
                              int* bossFlag) {
    if (respectProtect && m_protect != 0) return 0;
    LaserSegmentsInf seg;
    laserSegments(*this, false, &seg);
    int count = 0;
    const int value = laserLineValue(m_speed, m_width);
    for (int k = 0; k < seg.m_count; k++) {
        if (laserInFrame(seg.m_centre[k], centre, size, angle)) {
            count++;
            if (g_laser) g_laser->m_photoPoints += value;
        }
        // The boss test covers pieces outside the frame too, and stops once the caller's flag is
        // set; a null flag skips it.
        if (bossFlag && *bossFlag == 0 && laserNearBoss(seg.m_centre[k])) *bossFlag = 1;
    }
    return count;
}

int LaserLineInf::proximityScore(const Vec3& point, float radius) {
    return laserProximity(*this, point, radius);
}
