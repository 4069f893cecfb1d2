// The effect list of a bullet: stepping the entries, the per-frame effect loop and every effect.
#include "core/playfield.h"
#include "core/sound.h"
#include "game/bullet.h"

namespace {

// Entries one stepping pass may apply, and passes of the effect loop in one frame: effect lists
// are data, and a jump back onto instantly ending entries would otherwise step for ever.
constexpr int kMaxStepsPerPass = 256;
constexpr int kMaxLoopPasses = 64;

// Indexes into m_exState, each below kBulletExStates. The three step kinds share record 3;
// accelerate and accelerate to keep separate records, so both can run at once.
enum : int {
    kRecSpeedUp = 0,
    kRecAccel = 1,
    kRecTurn = 2,
    kRecStep = 3,
    kRecBounce = 4,
    kRecWait = 5,
    kRecWrapX = 6,
    kRecWrapY = 7,
    kRecMoveTo = 9,
    kRecDrift = 10,
    kRecAccelTo = 11,
    kRecKeepAlive = 12,
};

// Rebuilds the in-plane velocity from m_speed and m_angle. z is left as it was, so a caller that
// needs it cleared does that itself.
void setVelocity(BulletDataInf& b) {
    Vec3 v = bulletPolar(b.m_speed, b.m_angle);
    b.m_vel.x = v.x;
    b.m_vel.y = v.y;
}

// Turns an entry's direction parameter into an angle: -990 or lower keeps the bullet's own
// heading, 990 or higher aims at the player, and a value between is the angle in radians. The aim
// is taken once, at the moment of the call.
float directionRule(const BulletDataInf& b, float p) {
    if (p <= -990.0f) return b.m_angle;
    if (p >= 990.0f) return bulletAngleToPlayer(b.m_pos);
    return p;
}

// With atStart, an effect begun by entry 0 stays silent. That test works because stepEx moves
// m_exIndex on only after the entry is applied, so it still names the entry being started.
void exSoundIf(const BulletDataInf& b, bool atStart) {
    if (atStart && b.m_exIndex == 0) return;
    if (b.m_exSound >= 0) g_sound.playSe(b.m_exSound);
}

// Accelerate and accelerate to: record = acceleration, direction, vector, frames.
int accelStep(BulletDataInf& b, BulletExStateInf& r) {
    // An entry with zero or negative frames ends here before it changes speed or velocity.
    if (r.m_timer.m_cur >= r.m_i[0]) return 1;
    const float gs = g_gameSpeed;
    // m_speed grows by the scalar while the velocity grows by the vector, so the two part when the
    // push is not along the heading. Speed 2 at angle 0, pushed by 0.1 at pi/2 for ten steps at
    // game speed 1, gives m_speed 3 but velocity (2, 1), about 2.24 long. A later setVelocity goes
    // by m_speed.
    b.m_speed += r.m_f[0] * gs;
    b.m_vel.x += r.m_f[2] * gs;
    b.m_vel.y += r.m_f[3] * gs;
    b.m_vel.z += r.m_f[4] * gs;
    // A nearly zero velocity has no usable direction, so the old heading is kept.
    if (fabsF(b.m_vel.x) > 0.0001f || fabsF(b.m_vel.y) > 0.0001f) b.m_angle = atan2F(b.m_vel.y, b.m_vel.x);
    r.m_timer.tick();
    // Testing again after the tick ends the effect in the frame of its last step, which lets
    // runExLoop start the next entry without a gap.
    return r.m_timer.m_cur >= r.m_i[0] ? 1 : 0;
}

// Accelerate, accelerate to and drift: record = length, direction, their vector, frames.
void vectorStart(BulletExStateInf& r, float length, float dir, int frames) {
    r.m_f[0] = length;
    r.m_f[1] = dir;
    Vec3 v = bulletPolar(length, dir);
    r.m_f[2] = v.x;
    r.m_f[3] = v.y;
    r.m_f[4] = v.z;
    r.m_i[0] = frames;
    r.m_timer.set(0);
}

// Fills the record only; stepEx sets the running bit, and accelStep does the work for both kinds
// of acceleration.
void accelStart(BulletDataInf& b, BulletExStateInf& r, float accel, float dir, int frames) {
    vectorStart(r, accel, dir, frames);
    exSoundIf(b, true);
}

// Steps: record = step speed, step angle; frames per step, steps, steps done.
int stepHandler(BulletDataInf& b, uint32_t kind) {
    BulletExStateInf& r = b.m_exState[kRecStep];
    const int c = r.m_i[0];
    if (r.m_timer.m_cur < c) {
        // Slows from full speed towards zero within one step: with c = 60 and the timer at 15, k
        // is 0.75. m_speed itself is not touched, so the slowdown does not compound. The timer
        // starts at 0, so c is at least 1 here and the division is defined.
        float k = 1.0f - r.m_timer.m_frac / static_cast<float>(c);
        Vec3 v = bulletPolar(b.m_speed * k, b.m_angle);
        b.m_vel.x = v.x;
        b.m_vel.y = v.y;
        r.m_timer.tick();
        return 0;
    }
    exSoundIf(b, false);
    r.m_i[2]++;
    // Relative steps add the stored angle to the heading, player steps aim afresh at each turn and
    // use it as an offset, and absolute steps take it as the new heading.
    if (kind == kExStepRelative) b.m_angle = b.m_angle + r.m_f[1];
    else if (kind == kExStepToPlayer) b.m_angle = normalizeAngle(bulletAngleToPlayer(b.m_pos) + r.m_f[1]);
    else b.m_angle = r.m_f[1];
    b.m_speed = r.m_f[0];
    r.m_timer.set(0);
    setVelocity(b);
    // The last step returns before the tick and leaves the bullet flying at the full step speed.
    // Because the count is tested after the turn, one step is made even when zero were asked for.
    if (r.m_i[2] >= r.m_i[1]) return 1;
    // This frame already flies at full speed and counts as the first of the next slowdown.
    r.m_timer.tick();
    return 0;
}

// Runs until the allowed number of bounces is used up. It leaves angle, speed and count alone
// while the bullet is strictly inside the field.
int bounceHandler(BulletDataInf& b) {
    BulletExStateInf& r = b.m_exState[kRecBounce];
    Vec3& p = b.m_pos;
    if (p.x > kPlayfieldLeft && p.x < kPlayfieldRight && p.y > kPlayfieldTop && p.y < kPlayfieldBottom)
        return 0;
    // Mask bits: 1 top, 2 bottom, 4 left, 8 right. Bit 0x10 counts the crossing without reflecting
    // the bullet.
    const int mask = r.m_i[2];
    const bool reflect = !(mask & 0x10);
    // A flag rather than a counter: crossing two sides at a corner in one frame costs one bounce
    // and plays one sound.
    bool counted = false;
    if ((mask & 0x1) && p.y < kPlayfieldTop) {
        counted = true;
        if (reflect) b.m_angle = -b.m_angle, p.y = -p.y;
    }
    if ((mask & 0x2) && p.y >= kPlayfieldBottom) {
        counted = true;
        if (reflect) b.m_angle = -b.m_angle, p.y = 2.0f * kPlayfieldBottom - p.y;
    }
    if ((mask & 0x8) && p.x >= kPlayfieldRight) {
        counted = true;
        // Mirrors the horizontal part of the heading: pi/4 becomes -5pi/4, the same direction as
        // 3pi/4, so x reverses and y is kept. The position is mirrored about the edge too, so the
        // bullet comes back as far inside as it had gone outside.
        if (reflect) b.m_angle = normalizeAngle(-b.m_angle - kPi), p.x = 2.0f * kPlayfieldRight - p.x;
    }
    if ((mask & 0x4) && p.x < kPlayfieldLeft) {
        counted = true;
        if (reflect) b.m_angle = normalizeAngle(-b.m_angle - kPi), p.x = 2.0f * kPlayfieldLeft - p.x;
    }
    // A speed parameter of -990 or lower keeps the current speed.
    if (r.m_f[0] > -990.0f) b.m_speed = r.m_f[0];
    setVelocity(b);
    if (counted) {
        r.m_i[0]++;
        exSoundIf(b, false);
    }
    return r.m_i[0] >= r.m_i[1] ? 1 : 0;
}

// No corner of the enlarged play field lies ahead on one side of the line of flight.
bool headingAway(const BulletDataInf& b, float w, float h) {
    const float ux = cosF(b.m_angle), uy = sinF(b.m_angle);
    const float cx[4] = {kPlayfieldLeft - w / 2.0f, kPlayfieldRight + w / 2.0f, kPlayfieldLeft - w / 2.0f,
                         kPlayfieldRight + w / 2.0f};
    const float cy[4] = {kPlayfieldTop - h / 2.0f, kPlayfieldTop - h / 2.0f, kPlayfieldBottom + h / 2.0f,
                         kPlayfieldBottom + h / 2.0f};
    // -999 stands for "no corner found"; real values are dot products of unit vectors and cannot
    // come near it.
    float left = -999.0f, right = -999.0f;
    for (int i = 0; i < 4; i++) {
        float vx = cx[i] - b.m_pos.x, vy = cy[i] - b.m_pos.y;
        float len = sqrtF(vx * vx + vy * vy);
        // A bullet exactly on a corner keeps a zero vector, which then counts for both sides.
        if (len > 0.0f) vx /= len, vy /= len;
        float cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
        if (dot < 0.0f) continue;
        // The sign of the cross product tells which side of the flight line the corner is on; a
        // corner on the line counts for both.
        if (cross <= 0.0f && dot > left) left = dot;
        if (cross >= 0.0f && dot > right) right = dot;
    }
    // Corners ahead on both sides mean the path runs between them and so enters the field. A
    // bullet to the right of the field flying right has none ahead and is heading away; flying
    // left at mid height it has some on each side and is not.
    return left < -998.0f || right < -998.0f;
}

// Counts down to its end. When the entry's d word is nonzero it ends early, once the bullet is
// outside the field and its course will not bring it back.
int keepAliveHandler(BulletDataInf& b) {
    BulletExStateInf& r = b.m_exState[kRecKeepAlive];
    r.m_timer.add(-1.0f);
    if (r.m_i[0] != 0) {
        float w = b.imageWidth(), h = b.imageHeight();
        if (isOffPlayfield(b.m_pos, w / 2.0f, h / 2.0f) && headingAway(b, w, h)) return 1;
    }
    return r.m_timer.m_cur <= 0 ? 1 : 0;
}

// Steers through the velocity: each frame it is set to the gap between the bullet and the next
// interpolated point, and the heading follows it. m_speed is not used until the end.
int moveToHandler(BulletDataInf& b) {
    BulletExStateInf& r = b.m_exState[kRecMoveTo];
    if (r.m_timer.m_cur >= r.m_i[0]) {
        // Snapping to the target removes what error the steps left. The bullet then flies on along
        // its last heading at the speed it had when the effect began.
        b.m_pos = {r.m_f[1], r.m_f[2], r.m_f[3]};
        b.m_speed = r.m_f[0];
        setVelocity(b);
        b.m_vel.z = 0.0f;
        return 1;
    }
    // The path starts where the bullet is at its first step, which may differ from where it was
    // when the entry was read.
    if (r.m_timer.m_cur == 0) b.m_posInterp.m_p0 = b.m_pos;
    Vec3 p = b.m_posInterp.step();
    b.m_vel = {p.x - b.m_pos.x, p.y - b.m_pos.y, p.z - b.m_pos.z};
    if (fabsF(b.m_vel.x) > 0.0001f || fabsF(b.m_vel.y) > 0.0001f) b.m_angle = atan2F(b.m_vel.y, b.m_vel.x);
    b.m_vel.z = 0.0f;
    r.m_timer.tick();
    return 0;
}

// Shifts the position directly and leaves velocity, speed and heading alone, so the drift adds to
// the bullet's own flight and stops without trace.
int driftHandler(BulletDataInf& b) {
    BulletExStateInf& r = b.m_exState[kRecDrift];
    if (r.m_timer.m_cur >= r.m_i[0]) return 1;
    const float gs = g_gameSpeed;
    b.m_pos.x += r.m_f[2] * gs;
    b.m_pos.y += r.m_f[3] * gs;
    b.m_pos.z += r.m_f[4] * gs;
    r.m_timer.tick();
    return r.m_timer.m_cur >= r.m_i[0] ? 1 : 0;
}

// Adds a burst of 5 to the speed that fades over 16 frames: 2.5 is left when the timer stands at
// 8. m_speed stays unchanged.
int speedUpHandler(BulletDataInf& b) {
    BulletExStateInf& r = b.m_exState[kRecSpeedUp];
    Vec3 v = bulletPolar(b.m_speed + 5.0f - 5.0f * r.m_timer.m_frac / 16.0f, b.m_angle);
    b.m_vel.x = v.x;
    b.m_vel.y = v.y;
    r.m_timer.tick();
    // The step at 16 must still run, because there the extra speed is exactly zero and the
    // velocity settles at m_speed.
    return r.m_timer.m_cur > 16 ? 1 : 0;
}

// Adds a fixed angle and a fixed speed per frame, scaled by the game speed, then rebuilds the
// velocity from both.
int turnHandler(BulletDataInf& b) {
    BulletExStateInf& r = b.m_exState[kRecTurn];
    if (r.m_timer.m_cur >= r.m_i[0]) return 1;
    const float gs = g_gameSpeed;
    b.m_angle = normalizeAngle(b.m_angle + r.m_f[1] * gs);
    b.m_speed += r.m_f[0] * gs;
    setVelocity(b);
    r.m_timer.tick();
    return r.m_timer.m_cur >= r.m_i[0] ? 1 : 0;
}

// Wraps across the field when the bullet has left it; the effect ends once its count is used up.
int wrapHandler(BulletDataInf& b, BulletExStateInf& r, bool alongX) {
    const float w = b.imageWidth(), h = b.imageHeight();
    Vec3& p = b.m_pos;
    if (!isOffPlayfield(p, w / 2.0f, h / 2.0f)) return 0;
    bool wrapped = false;
    if (alongX) {
        // The shift is the field plus one image, so a bullet half an image beyond the left edge
        // reappears half an image beyond the right one and slides in instead of popping up.
        if (p.x < kPlayfieldLeft) p.x += w + kPlayfieldWidth, wrapped = true;
        else if (p.x > kPlayfieldRight) p.x -= w + kPlayfieldWidth, wrapped = true;
    } else {
        if (p.y < kPlayfieldTop) p.y += h + kPlayfieldHeight, wrapped = true;
        else if (p.y > kPlayfieldBottom) p.y -= h + kPlayfieldHeight, wrapped = true;
    }
    if (wrapped) {
        // The timer serves as a count of wraps left, not of frames.
        r.m_timer.add(-1.0f);
        exSoundIf(b, false);
    }
    return r.m_timer.m_cur <= 0 ? 1 : 0;
}

// Bullets fired by a shoot effect step their own lists at once, and those may shoot again: the
// chain is cut after this many generations, so that a list that shoots itself cannot run the
// stack down before the pool is full.
constexpr int kMaxShotNesting = 8;
// Depth of shoot calls now on the stack; shootFrom raises and lowers it around each call.
int g_shotNesting = 0;

// The new bullets receive the shooter's whole list and begin at the entry the shot names, so one
// list can hold the scripts of several generations.
void shootFrom(BulletDataInf& b, const BulletExInf& e, const BulletExInf& next) {
    if (!g_bullet || g_shotNesting >= kMaxShotNesting) return;
    BulletShooterInf sh = shotFromEffect(b.m_pos, e, next, b.m_ex, true);
    g_shotNesting++;
    g_bullet->shoot(&sh);
    g_shotNesting--;
}

}  // namespace

BulletShooterInf shotFromEffect(const Vec3& pos, const BulletExInf& e, const BulletExInf& next,
                                const BulletExInf* ex, bool signedColour) {
    BulletShooterInf sh;
    sh.m_pos = pos;
    sh.m_distance = 0.0f;
    sh.m_shotSound = 0;
    sh.m_exSound = -1;
    sh.m_speed1 = e.m_a;
    sh.m_speed2 = e.m_b;
    // Unpacks c: 0x02050310 gives start entry 16, colour 3, type 5 and aim mode 2. Bit 31 is
    // masked out of the aim mode because it is kExShootCancelsShooter.
    const uint32_t c = static_cast<uint32_t>(e.m_c);
    const uint32_t colour = (c >> 8) & 0xFF;
    sh.m_exStart = static_cast<int32_t>(c & 0xFF);
    sh.m_color =
        signedColour ? static_cast<int16_t>(static_cast<int8_t>(colour)) : static_cast<int16_t>(colour);
    sh.m_type = static_cast<int16_t>((c >> 16) & 0xFF);
    sh.m_aimMode = static_cast<uint16_t>((c >> 24) & 0x7F);
    sh.m_ways = static_cast<int16_t>(e.m_d & 0xFFFF);
    sh.m_angle1 = next.m_a;
    sh.m_angle2 = next.m_b;
    sh.m_rows = static_cast<int16_t>(next.m_c & 0xFFFF);
    sh.m_flags = static_cast<uint32_t>(next.m_d);
    for (int i = 0; i < kBulletExCount; i++) sh.m_ex[i] = ex[i];
    return sh;
}

// Applies entries until one has to wait, the list ends or the bullet is cancelled. Instant effects
// act here; timed ones only fill their record and set a bit in m_exRunning, and runExLoop,
// stepScale or runWraps carry them on.
void BulletDataInf::stepEx() {
    for (int steps = 0; m_exIndex >= 0 && m_exIndex < kBulletExCount && steps < kMaxStepsPerPass; steps++) {
        const BulletExInf e = m_ex[m_exIndex];
        if (e.m_type == 0) return;
        // Keep-alive is masked out, so it can run beside the list without holding up later
        // entries.
        if (e.m_async == 0 && (m_exRunning & ~kExKeepAlive)) return;
        // Holds for async entries too: starting a running effect again would overwrite its record.
        if (m_exRunning & e.m_type) return;
        if (e.m_type == kExNop) {
            m_exIndex++;
            continue;
        }
        int advance = 1;
        switch (e.m_type) {
            case kExSpeedUp:
                m_exRunning |= kExSpeedUp;
                m_exState[kRecSpeedUp].m_timer.set(0);
                break;
            case kExAccel:
                m_exRunning |= kExAccel;
                accelStart(*this, m_exState[kRecAccel], e.m_a, directionRule(*this, e.m_b), e.m_c);
                break;
            case kExTurn: {
                BulletExStateInf& r = m_exState[kRecTurn];
                m_exRunning |= kExTurn;
                r.m_f[0] = e.m_a;
                r.m_f[1] = e.m_b;
                r.m_i[0] = e.m_c;
                r.m_timer.set(0);
                exSoundIf(*this, true);
                break;
            }
            case kExStepRelative:
            case kExStepToPlayer:
            case kExStepAbsolute: {
                BulletExStateInf& r = m_exState[kRecStep];
                m_exRunning |= e.m_type;
                // A speed of -999 or lower keeps the bullet's current speed for the steps.
                r.m_f[0] = e.m_b > -999.0f ? e.m_b : m_speed;
                r.m_f[1] = directionRule(*this, e.m_a);
                r.m_i[0] = e.m_c;
                r.m_i[1] = e.m_d;
                r.m_i[2] = 0;
                r.m_timer.set(0);
                break;
            }
            case kExBounce: {
                BulletExStateInf& r = m_exState[kRecBounce];
                m_exRunning |= kExBounce;
                r.m_f[0] = e.m_a;
                r.m_i[0] = 0;
                r.m_i[1] = e.m_c;
                r.m_i[2] = e.m_d;
                break;
            }
            // Sets no running bit, so it does not hold up the list. runExLoop counts positive
            // values down; a negative one stays until another entry replaces it.
            case kExProtect: m_protect = e.m_c; break;
            case kExKeepAlive:
                m_exRunning |= kExKeepAlive;
                m_exState[kRecKeepAlive].m_timer.set(e.m_c);
                m_exState[kRecKeepAlive].m_i[0] = e.m_d;
                break;
            case kExChangeType:
            case kExReappear:
                // Types and colours outside the table are ignored: they index it.
                if (e.m_c >= 0 && e.m_c < kBulletTypeCount && e.m_d >= 0 && e.m_d < kBulletColorCount) {
                    setType(e.m_c, e.m_d);
                    if (e.m_type == kExReappear) m_sprt.interrupt2();
                }
                break;
            // Does nothing but hold its bit, which blocks the entries that are not async.
            case kExWait:
                m_exRunning |= kExWait;
                m_exState[kRecWait].m_timer.set(e.m_c);
                break;
            case kExCancel: cancel(); break;
            case kExSound: g_sound.playSeAt(e.m_c, m_pos.x); break;
            case kExWrapX:
                m_exRunning |= kExWrapX;
                m_exState[kRecWrapX].m_timer.set(e.m_c);
                break;
            case kExWrapY:
                m_exRunning |= kExWrapY;
                m_exState[kRecWrapY].m_timer.set(e.m_c);
                break;
            case kExShoot: {
                // The second entry of a shot placed last in the list reads as empty.
                const BulletExInf next = m_exIndex + 1 < kBulletExCount ? m_ex[m_exIndex + 1] : BulletExInf{};
                shootFrom(*this, e, next);
                // A shot fills two entries; the second holds its angles, rows and flags and must
                // not be run as an effect.
                advance = 2;
                if (static_cast<uint32_t>(e.m_c) & kExShootCancelsShooter) {
                    cancel();
                    advance = 3;
                }
                break;
            }
            case kExTag: m_tag = e.m_c; break;
            case kExJump:
                // The target is an absolute index. One outside the list fails the loop condition
                // and ends the stepping.
                m_exIndex = e.m_c;
                advance = 0;
                break;
            case kExTransformOnPhoto: m_flags |= kBulletTransformOnPhoto; break;
            case kExMoveTo: {
                BulletExStateInf& r = m_exState[kRecMoveTo];
                m_exRunning |= kExMoveTo;
                // Kept for the arrival, when moveToHandler restores it.
                r.m_f[0] = m_speed;
                Vec3 target = {e.m_a, e.m_b, 0.0f};
                // Relative in the plane: the bullet still ends at z 0.
                if (e.m_d & 0x100) target = {target.x + m_pos.x, target.y + m_pos.y, 0.0f};
                r.m_f[1] = target.x;
                r.m_f[2] = target.y;
                r.m_f[3] = target.z;
                r.m_i[0] = e.m_c;
                r.m_i[1] = e.m_d & 0xFF;
                m_posInterp.start(m_pos, target, Vec3{}, Vec3{}, e.m_c, e.m_d & 0xFF);
                r.m_timer.set(0);
                break;
            }
            case kExSetDirection:
                // 999 aims straight at the player and the difference from it is an offset: 999.5
                // aims half a radian further round, 998.5 half a radian the other way.
                if (e.m_a >= 990.0f) m_angle = normalizeAngle(bulletAngleToPlayer(m_pos) + (e.m_a - 999.0f));
                else if (e.m_a >= -990.0f) m_angle = e.m_a;
                if (e.m_b >= -990.0f) m_speed = e.m_b;
                setVelocity(*this);
                break;
            case kExDrift:
                m_exRunning |= kExDrift;
                // Here a is the direction and b the length, the reverse of accelerate, and the
                // direction is used as given, without directionRule.
                vectorStart(m_exState[kRecDrift], e.m_b, e.m_a, e.m_c);
                break;
            case kExBlend:
                m_sprt.m_flags =
                    (m_sprt.m_flags & ~kSprtBlendMask) | ((e.m_c != 0 ? 1u : 0u) << kSprtBlendShift);
                break;
            case kExAccelTo: {
                m_exRunning |= kExAccelTo;
                // Without frames the effect ends at once: no acceleration to divide out.
                float accel = e.m_c > 0 ? (e.m_a - m_speed) / static_cast<float>(e.m_c) : 0.0f;
                accelStart(*this, m_exState[kRecAccelTo], accel, directionRule(*this, e.m_b), e.m_c);
                break;
            }
            case kExScale:
                // The running bit also makes entries that are not async wait until stepScale
                // finishes the change.
                m_exRunning |= kExScale;
                m_scaleInterp.start(e.m_a, e.m_b, 0.0f, 0.0f, e.m_c, e.m_d);
                m_flags |= kBulletScaled;
                break;
            // Unknown types are passed over, so they cannot stall the list.
            default: break;
        }
        m_exIndex += advance;
        // A bullet cancelled by its own entry (cancel, shoot with bit 31) freezes its list here.
        if (m_state != kBulletActive && m_state != kBulletSpawning) return;
    }
}

// Starts what entries it can, steps the running effects, and goes round again if one ended, so
// that its successor begins in the same frame. Effects still running take another step in each
// extra pass.
void BulletDataInf::runExLoop() {
    // The order matters: several handlers write the velocity and a later one replaces an earlier
    // result. Keep-alive comes last, so it judges the heading the others have left.
    static const uint32_t kOrder[] = {kExSpeedUp,      kExAccel,        kExAccelTo,      kExTurn,
                                      kExStepRelative, kExStepAbsolute, kExStepToPlayer, kExBounce,
                                      kExMoveTo,       kExDrift,        kExKeepAlive};
    for (int pass = 0; pass < kMaxLoopPasses; pass++) {
        stepEx();
        if (m_exRunning == 0) return;
        bool ended = false;
        for (uint32_t bit : kOrder) {
            if (!(m_exRunning & bit)) continue;
            int r = 0;
            switch (bit) {
                case kExSpeedUp: r = speedUpHandler(*this); break;
                case kExAccel: r = accelStep(*this, m_exState[kRecAccel]); break;
                case kExAccelTo: r = accelStep(*this, m_exState[kRecAccelTo]); break;
                case kExTurn: r = turnHandler(*this); break;
                case kExStepRelative:
                case kExStepAbsolute:
                case kExStepToPlayer: r = stepHandler(*this, bit); break;
                case kExBounce: r = bounceHandler(*this); break;
                case kExMoveTo: r = moveToHandler(*this); break;
                case kExDrift: r = driftHandler(*this); break;
                case kExKeepAlive: r = keepAliveHandler(*this); break;
                default: break;
            }
            if (r) {
                m_exRunning &= ~bit;
                ended = true;
            }
        }
        if (m_exRunning & kExWait) {
            TimerInf& t = m_exState[kRecWait].m_timer;
            // The end is noticed one call after the count reaches zero: if each call takes off a
            // full 1, a wait of 3 counts in three passes and ends in the fourth.
            if (t.m_cur > 0) {
                t.add(-1.0f);
            } else {
                m_exRunning &= ~kExWait;
                ended = true;
            }
        }
        // Drops once per pass, and only in passes that get this far, so the count stands still
        // while no effect is running.
        if (m_protect > 0) m_protect--;
        if (!ended) return;
    }
}

void BulletDataInf::stepScale() {
    if (!(m_exRunning & kExScale)) return;
    m_scale = m_scaleInterp.step();
    if (m_scaleInterp.active()) return;
    m_exRunning &= ~kExScale;
    // A bullet that ends at any other size stays marked as scaled, with m_scale holding its final
    // value.
    if (m_scale == 1.0f) m_flags &= ~kBulletScaled;
}

// Kept out of runExLoop, so a finished wrap lets the list go on at the next stepEx rather than at
// once. y is tested after x has moved the bullet, so it sees the new position.
void BulletDataInf::runWraps() {
    if ((m_exRunning & kExWrapX) && wrapHandler(*this, m_exState[kRecWrapX], true)) m_exRunning &= ~kExWrapX;
    if ((m_exRunning & kExWrapY) && wrapHandler(*this, m_exState[kRecWrapY], false)) m_exRunning &= ~kExWrapY;
}
