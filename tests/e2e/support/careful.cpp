#include "e2e/support/careful.h"

#include <algorithm>
#include <cmath>

#include "core/kovtimer.h"
#include "game/bullet.h"
#include "game/curvelaser.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/laser.h"
#include "game/player.h"

namespace {

// The look ahead: every frame for the first 16, then every other frame up to 32 (game frames).
constexpr int kDenseSamples = 16;
constexpr int kSamples = 24;
constexpr float kFixedToPx = 1.0f / 128.0f;
float sampleTime(int k) { return k < kDenseSamples ? static_cast<float>(k + 1) : 16.0f + 2.0f * (k - 15); }

// A hit nearer than this counts: what it saw may move a little differently from its extrapolation,
// the more the further ahead.
constexpr float kHitMargin = 1.5f, kMarginGrowth = 0.1f;
float hitMargin(int k) { return kHitMargin + kMarginGrowth * sampleTime(k); }
constexpr float kSoftScale = 8.0f;   // px over which a near miss stops weighing
constexpr float kSoftDecay = 10.0f;  // frames over which the far future weighs less
constexpr float kGoalWeight = 0.012f, kShootGoalWeight = 0.15f;  // per px from the goal
// Near the boss with the film full it moves slowly where that is as safe: the slow frame points
// straight at the boss and stands out further, so that the boss comes into it from further away.
constexpr float kSlowNearBoss = 230.0f;
constexpr float kFastMoveCost = 0.3f;
// The film charges (the player creeping) while that keeps this much room over the dense look.
constexpr float kChargeRoom = 4.0f;
constexpr float kMaxStep = 24.0f;    // an observed step longer than this is a jump, not motion
constexpr float kMaxAccel = 0.6f;    // likewise for the change of the step
constexpr int kAccelFrames = 12;     // a change of speed is carried this far, then the motion goes straight
constexpr float kNodeSpread = 1.5f;  // every other node of a curved laser, widened by half the gap

// Where it stands to photograph: this far below the boss, and further away while the film charges.
constexpr float kShootDistance[2] = {125.0f, 105.0f};
constexpr float kWaitDistance = 175.0f;
constexpr float kAimReach[2] = {150.0f, 125.0f};  // the frame reaches the boss from this near
// The boss counts in a frame this far inside its edge; the aim's frame opens at the follow frame's
// place and angle with the film's full size, and the boss must be this much further in.
constexpr float kBossMargin = 8.0f, kAimFrameSlack = 4.0f;
constexpr float kIdleX = 0.0f, kIdleY = 370.0f;  // with no boss yet
// Standing for an aim must be safe this many game frames ahead (the aim slows the game to a quarter)
// with this much room; an aim is given up (the photo taken at once) when it no longer is.
constexpr int kAimSafeSample = 6;
constexpr float kAimRoom = 3.0f;
constexpr int kAimKeepSample = 3;
constexpr int kAimStartFrames = 10;  // the camera aims this soon after the press
constexpr int kOnBossFrames = 2;     // held on the boss before the release
constexpr int kTakenFrames = 4;

struct PointThreat {
    float x[kSamples], y[kSamples];
    float rx, ry;  // box half sizes, or the radius in rx
    bool box;
    int from;  // the first sample at which it hurts
};

struct SegThreat {
    float ox[kSamples], oy[kSamples], c[kSamples], s[kSamples], a0[kSamples], a1[kSamples];
    float half;
    int from;
};

float pointClear(const PointThreat& t, int k, float px, float py) {
    const float dx = std::fabs(px - t.x[k]), dy = std::fabs(py - t.y[k]);
    if (t.box) return std::max(dx - t.rx, dy - t.ry);
    return std::sqrt(dx * dx + dy * dy) - t.rx;
}

float segClear(const SegThreat& t, int k, float px, float py) {
    const float dx = px - t.ox[k], dy = py - t.oy[k];
    const float along = dx * t.c[k] + dy * t.s[k], across = std::fabs(dy * t.c[k] - dx * t.s[k]);
    return std::max({t.a0[k] - along, along - t.a1[k], across - t.half});
}

// The beam hit's half width for drawn width w: the wider of the two laser kinds' rules.
float beamHalf(float w) { return std::max(w / 2.0f, w - (w + 16.0f) / 3.0f); }

struct Field {
    std::vector<PointThreat> points;
    std::vector<SegThreat> segs;
    // Per sample, the threats near enough to matter.
    std::vector<int> nearPoints[kSamples], nearSegs[kSamples];
};

void addMoving(Field* f, const Vec3& p, const Vec3& step, const Vec3& accel, float rx, float ry, bool box,
               int from) {
    PointThreat t;
    for (int k = 0; k < kSamples; k++) {
        const float s = sampleTime(k), a = std::min(s, static_cast<float>(kAccelFrames));
        // Speeding up (or turning) for a while, then on at the speed reached.
        const float along = a * a / 2.0f + a * (s - a);
        t.x[k] = p.x + step.x * s + accel.x * along;
        t.y[k] = p.y + step.y * s + accel.y * along;
    }
    t.rx = rx;
    t.ry = ry;
    t.box = box;
    t.from = from;
    f->points.push_back(t);
}

void seeBullets(CarefulPlayerInf* s, Field* f, float hitHalf) {
    if (!g_bullet || !g_bullet->m_bullets) return;
    s->m_bulletPos.resize(kBulletCount);
    s->m_bulletStep.resize(kBulletCount);
    s->m_bulletAge.resize(kBulletCount, -1.0f);
    const float c = 2.0f * hitHalf;
    for (int i = 0; i < kBulletCount; i++) {
        const BulletDataInf& b = g_bullet->m_bullets[i];
        if (b.m_state != kBulletActive && b.m_state != kBulletSpawning) {
            s->m_bulletAge[i] = -1.0f;
            continue;
        }
        const float age = b.m_age.m_frac;
        Vec3 step = b.m_vel, accel{};
        if (s->m_bulletAge[i] >= 0.0f && age > s->m_bulletAge[i]) {
            // Per game frame, whatever the game's speed: the bullet's age counts its frames.
            const float dt = age - s->m_bulletAge[i];
            const Vec3 seen = {(b.m_pos.x - s->m_bulletPos[i].x) / dt, (b.m_pos.y - s->m_bulletPos[i].y) / dt,
                               0.0f};
            if (std::fabs(seen.x) < kMaxStep && std::fabs(seen.y) < kMaxStep) {
                const Vec3 change = {(seen.x - s->m_bulletStep[i].x) / dt,
                                     (seen.y - s->m_bulletStep[i].y) / dt, 0.0f};
                if (std::fabs(change.x) < kMaxAccel && std::fabs(change.y) < kMaxAccel) accel = change;
                step = seen;
            }
        }
        s->m_bulletPos[i] = b.m_pos;
        s->m_bulletStep[i] = step;
        s->m_bulletAge[i] = age;
        const float k = (b.m_flags & kBulletScaled) ? b.m_scale : 1.0f;
        if (b.m_flags & kBulletCircleTest) {
            const float r = b.m_hitSize[0] * k;
            addMoving(f, b.m_pos, step, accel, std::sqrt(r * r + c * c), 0.0f, false, 0);
        } else {
            addMoving(f, b.m_pos, step, accel, b.m_hitSize[0] * k / 2.0f + hitHalf,
                      b.m_hitSize[1] * k / 2.0f + hitHalf, true, 0);
        }
    }
}

void seeEnemies(CarefulPlayerInf* s, Field* f, float hitHalf) {
    std::map<int32_t, Vec3> now;
    if (!g_enemyCtrl) {
        s->m_enemyPos.clear();
        return;
    }
    const float gs = g_gameSpeed > 0.01f ? g_gameSpeed : 1.0f;
    for (EnemyNodeInf* n = g_enemyCtrl->m_head; n; n = n->m_next) {
        const EnemyInf* e = n->m_enemy;
        const Vec3 p = e->m_data.pos();
        now[e->m_id] = p;
        if (e->m_data.m_flags & (kEnemyNoCollision | kEnemyHidden | kEnemy3D)) continue;
        Vec3 step{};
        auto was = s->m_enemyPos.find(e->m_id);
        if (was != s->m_enemyPos.end()) step = {(p.x - was->second.x) / gs, (p.y - was->second.y) / gs, 0.0f};
        if (std::fabs(step.x) > kMaxStep || std::fabs(step.y) > kMaxStep) step = {};
        // A box enemy turns its box with its sprite: its longest side stands for every way.
        const Vec2& h = e->m_data.m_hitBox;
        const float r = (e->m_data.m_flags & kEnemyBoxCollision) ? std::max(h.x, h.y) / 2.0f : h.x / 2.0f;
        addMoving(f, p, step, {}, std::sqrt(r * r + 4.0f * hitHalf * hitHalf) + hitHalf, 0.0f, false, 0);
    }
    s->m_enemyPos = std::move(now);
}

void seeLasers(Field* f, float hitHalf) {
    for (LaserDataInf* l = g_laser ? g_laser->first() : nullptr; l; l = l->m_next) {
        if (l->m_state == kLaserDeleted) continue;
        if (l->m_kind == kLaserInfinite) {
            const LaserInfiniteParamInf& p = l->m_param.m_infinite;
            if (l->m_state != kLaserWarning && l->m_state != kLaserWidening && l->m_state != kLaserNormal &&
                l->m_state != kLaserNarrowing)
                continue;
            SegThreat t;
            int from = 0;
            if (l->m_state == kLaserWarning) {
                const float left = static_cast<float>(p.m_warnFrames - l->m_stateTimer.m_cur) - 2.0f;
                while (from < kSamples && sampleTime(from) < left) from++;
            }
            const float length = std::max(l->m_length, p.m_maxLength);
            for (int k = 0; k < kSamples; k++) {
                const float st = sampleTime(k), a = l->m_angle + p.m_angularSpeed * st;
                t.ox[k] = l->m_pos.x + p.m_vel.x * st;
                t.oy[k] = l->m_pos.y + p.m_vel.y * st;
                t.c[k] = std::cos(a);
                t.s[k] = std::sin(a);
                t.a0[k] = -hitHalf;
                t.a1[k] = length + hitHalf;
            }
            t.half = beamHalf(std::max(l->m_width, p.m_maxWidth)) + hitHalf;
            t.from = from;
            f->segs.push_back(t);
        } else if (l->m_kind == kLaserLine) {
            const LaserLineParamInf& p = l->m_param.m_line;
            SegThreat t;
            const float speed = std::max(l->m_speed, 0.0f);
            const float grow = speed > 0.0f ? std::max(p.m_maxLength - l->m_length, 0.0f) / speed : 0.0f;
            const float c = std::cos(l->m_angle), s = std::sin(l->m_angle);
            for (int k = 0; k < kSamples; k++) {
                const float st = sampleTime(k), fly = std::max(st - grow, 0.0f);
                const float length = std::min(std::max(p.m_maxLength, l->m_length), l->m_length + speed * st);
                t.ox[k] = l->m_pos.x + l->m_vel.x * fly;
                t.oy[k] = l->m_pos.y + l->m_vel.y * fly;
                t.c[k] = c;
                t.s[k] = s;
                // The hit box starts a tenth along and covers four fifths of the length.
                t.a0[k] = length / 10.0f - hitHalf;
                t.a1[k] = length * 0.9f + hitHalf;
            }
            t.half = beamHalf(l->m_width) + hitHalf;
            t.from = 0;
            f->segs.push_back(t);
        } else if (l->m_kind == kLaserCurve) {
            const auto* cl = static_cast<const LaserCurveInf*>(l);
            const int n = cl->nodeCount();
            if (!cl->m_nodes || n < 2) continue;
            const LaserCurveVtxInf* v = cl->m_nodes;
            // Node i is where node i - 1 was a frame before; the head goes on as it went.
            const Vec3 headStep = {v[0].m_pos.x - v[1].m_pos.x, v[0].m_pos.y - v[1].m_pos.y, 0.0f};
            for (int i = 0; i < n; i += 2) {
                PointThreat t;
                for (int k = 0; k < kSamples; k++) {
                    const int j = i - static_cast<int>(sampleTime(k));
                    if (j >= 0) {
                        t.x[k] = v[j].m_pos.x;
                        t.y[k] = v[j].m_pos.y;
                    } else {
                        t.x[k] = v[0].m_pos.x + headStep.x * static_cast<float>(-j);
                        t.y[k] = v[0].m_pos.y + headStep.y * static_cast<float>(-j);
                    }
                }
                t.rx = cl->m_width / 2.0f + hitHalf + kNodeSpread;
                t.ry = 0.0f;
                t.box = false;
                t.from = 0;
                f->points.push_back(t);
            }
        }
    }
}

// Keeps, per sample, the threats that the player could reach by then at full speed.
void sortNear(Field* f, const Vec3& p, float reachPerFrame) {
    for (int k = 0; k < kSamples; k++) {
        const float reach = reachPerFrame * sampleTime(k) + hitMargin(k) + 2.0f;
        f->nearPoints[k].clear();
        f->nearSegs[k].clear();
        for (size_t i = 0; i < f->points.size(); i++)
            if (f->points[i].from <= k && pointClear(f->points[i], k, p.x, p.y) < reach)
                f->nearPoints[k].push_back(static_cast<int>(i));
        for (size_t i = 0; i < f->segs.size(); i++)
            if (f->segs[i].from <= k && segClear(f->segs[i], k, p.x, p.y) < reach)
                f->nearSegs[k].push_back(static_cast<int>(i));
    }
}

float clearanceAt(const Field& f, int k, float x, float y) {
    float best = 1e9f;
    for (int i : f.nearPoints[k]) best = std::min(best, pointClear(f.points[i], k, x, y));
    for (int i : f.nearSegs[k]) best = std::min(best, segClear(f.segs[i], k, x, y));
    return best;
}

// One way to move: arrows held for `hold` frames (0: the whole look ahead), then standing.
struct Move {
    int dx, dy;
    bool slow;
    int hold;
    bool charge;  // shot and slow held: the film charges, the player creeps
};

struct Outcome {
    int survive;    // samples before the first hit
    float danger;   // near misses, weighed by how soon
    float closest;  // over the first frame
    float nearest;  // over the dense part of the look
    float goal;     // distance to the goal, nearest along the way and at the end
};

Vec3 clampToField(Vec3 p) {
    p.x = std::clamp(p.x, kPlayerMinX * kFixedToPx, kPlayerMaxX * kFixedToPx);
    p.y = std::clamp(p.y, kPlayerMinY * kFixedToPx, kPlayerMaxY * kFixedToPx);
    return p;
}

Outcome judge(const Field& f, const Move& m, const Vec3& goal) {
    const PlayerInf& pl = *g_player;
    const bool diagonal = m.dx && m.dy;
    const float speed = static_cast<float>(pl.m_speeds[(m.slow || m.charge ? 1 : 0) + (diagonal ? 2 : 0)]) *
                        kFixedToPx * (m.charge ? kSlowShotFactor : 1.0f);
    Outcome o{kSamples, 0.0f, 1e9f, 1e9f, 1e9f};
    Vec3 q = pl.m_pos;
    for (int k = 0; k < kSamples; k++) {
        const float t = sampleTime(k), held = m.hold ? std::min(t, static_cast<float>(m.hold)) : t;
        q = clampToField({pl.m_pos.x + m.dx * speed * held, pl.m_pos.y + m.dy * speed * held, 0.0f});
        const float c = clearanceAt(f, k, q.x, q.y);
        if (k == 0) o.closest = c;
        if (k < kDenseSamples) o.nearest = std::min(o.nearest, c);
        o.goal = std::min(o.goal, std::hypot(q.x - goal.x, q.y - goal.y));
        if (c < hitMargin(k)) {
            o.survive = k;
            break;
        }
        o.danger += std::exp(-c / kSoftScale) / (1.0f + t / kSoftDecay) * (k < kDenseSamples ? 1.0f : 2.0f);
    }
    o.goal += std::hypot(q.x - goal.x, q.y - goal.y);
    return o;
}

mvp::KeySet keysOf(const Move& m) {
    mvp::KeySet k = 0;
    if (m.dx < 0) k |= mvp::keyBit(mvp::KeyLeft);
    if (m.dx > 0) k |= mvp::keyBit(mvp::KeyRight);
    if (m.dy < 0) k |= mvp::keyBit(mvp::KeyUp);
    if (m.dy > 0) k |= mvp::keyBit(mvp::KeyDown);
    if (m.slow || m.charge) k |= mvp::keyBit(mvp::KeyLShift);
    if (m.charge) k |= mvp::keyBit(mvp::KeyZ);
    return k;
}

void next(CarefulPlayerInf* s, CarefulPlayerInf::Phase p) {
    s->m_phase = p;
    s->m_phaseFrames = 0;
}

}  // namespace

mvp::KeySet steerTo(const Vec3& from, const Vec3& to) {
    constexpr float kNear = 4.0f;
    mvp::KeySet k = 0;
    if (to.x < from.x - kNear) k |= mvp::keyBit(mvp::KeyLeft);
    if (to.x > from.x + kNear) k |= mvp::keyBit(mvp::KeyRight);
    if (to.y < from.y - kNear) k |= mvp::keyBit(mvp::KeyUp);
    if (to.y > from.y + kNear) k |= mvp::keyBit(mvp::KeyDown);
    return k;
}

mvp::KeySet carefulKeys(CarefulPlayerInf* s) {
    if (!g_player || g_player->m_state != kPlayerNormal) return 0;
    const PlayerInf& pl = *g_player;
    const PlayerCameraInf& cam = pl.m_camera;
    const int ch = g_gameState.m_character & 1;
    const float hitHalf = pl.m_hitHalf;
    Field field;
    seeBullets(s, &field, hitHalf);
    seeEnemies(s, &field, hitHalf);
    seeLasers(&field, hitHalf);
    sortNear(&field, pl.m_pos, static_cast<float>(pl.m_speeds[0]) * kFixedToPx);
    const float nowClear = clearanceAt(field, 0, pl.m_pos.x, pl.m_pos.y);
    s->m_closest = std::min(s->m_closest, nowClear);
    s->m_phaseFrames++;

    const EnemyInf* boss = g_enemyCtrl ? g_enemyCtrl->m_bosses[0] : nullptr;
    const Vec3 bossPos = boss ? boss->m_data.pos() : Vec3{};
    const bool full = cam.m_gauge >= 1.0f;
    const mvp::KeySet shot = mvp::keyBit(mvp::KeyZ);

    // The aim: the player stands; the arrows steer the frame. Given up when standing turns unsafe.
    if (s->m_phase == CarefulPlayerInf::kAim || s->m_phase == CarefulPlayerInf::kOnBoss) {
        const Outcome stand = judge(field, {0, 0, false, 0, false}, pl.m_pos);
        const bool aiming = cam.m_state == kCameraAiming;
        if (aiming && stand.survive < kAimKeepSample) {
            s->m_abandonedAims++;
            next(s, CarefulPlayerInf::kTaken);
            return s->m_lastKeys = 0;
        }
        if (!aiming && s->m_phaseFrames > kAimStartFrames) {
            next(s, CarefulPlayerInf::kTaken);
            return s->m_lastKeys = 0;
        }
        const mvp::KeySet steer = aiming && boss ? steerTo(cam.m_frameCentre, bossPos) : 0;
        if (s->m_phase == CarefulPlayerInf::kAim && aiming && g_player->countBossesInFrame(nullptr) > 0)
            next(s, CarefulPlayerInf::kOnBoss);
        if (s->m_phase == CarefulPlayerInf::kOnBoss && s->m_phaseFrames >= kOnBossFrames) {
            next(s, CarefulPlayerInf::kTaken);
            return s->m_lastKeys = 0;
        }
        return s->m_lastKeys = shot | steer;
    }
    if (s->m_phase == CarefulPlayerInf::kTaken) {
        // The film charges again as soon as the camera recovers.
        if ((cam.m_state == kCameraFollow || cam.m_state == kCameraRecovering) &&
            s->m_phaseFrames > kTakenFrames)
            next(s, CarefulPlayerInf::kCharge);
    } else if (s->m_phase == CarefulPlayerInf::kCharge && full) {
        next(s, CarefulPlayerInf::kApproach);
    }

    // Where to go: below the boss, nearer once the film is full.
    Vec3 goal = {kIdleX, kIdleY, 0.0f};
    if (boss) {
        const float d = s->m_phase == CarefulPlayerInf::kApproach ? kShootDistance[ch] : kWaitDistance;
        goal = clampToField({bossPos.x, bossPos.y + d, 0.0f});
    }

    const float goalWeight = s->m_phase == CarefulPlayerInf::kApproach ? kShootGoalWeight : kGoalWeight;
    // Every way to move, judged against the field.
    static const int kHolds[] = {0, 3, 7, 14};
    std::vector<Move> moves;
    moves.push_back({0, 0, false, 0, false});
    const bool mayCharge = s->m_phase == CarefulPlayerInf::kCharge &&
                           (cam.m_state == kCameraFollow || cam.m_state == kCameraRecovering) && !full;
    const bool slowPays = s->m_phase == CarefulPlayerInf::kApproach && boss &&
                          std::hypot(bossPos.x - pl.m_pos.x, bossPos.y - pl.m_pos.y) < kSlowNearBoss;
    if (mayCharge)
        for (int dx = -1; dx <= 1; dx++)
            for (int dy = -1; dy <= 1; dy++) moves.push_back({dx, dy, false, 0, true});
    for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++) {
            if (!dx && !dy) continue;
            for (int hold : kHolds) moves.push_back({dx, dy, false, hold, false});
            for (int hold : kHolds) moves.push_back({dx, dy, true, hold, false});
        }
    int best = -1, wanted = -1;
    Outcome bestO{}, wantedO{};
    float bestScore = 0.0f;
    std::vector<Outcome> outcomes(moves.size());
    for (size_t i = 0; i < moves.size(); i++) {
        const Outcome o = judge(field, moves[i], goal);
        outcomes[i] = o;
        const bool fast = !moves[i].slow && !moves[i].charge && (moves[i].dx || moves[i].dy);
        const float score = o.danger + goalWeight * o.goal + (slowPays && fast ? kFastMoveCost : 0.0f);
        if (best < 0 || o.survive > bestO.survive || (o.survive == bestO.survive && score < bestScore)) {
            best = static_cast<int>(i);
            bestO = o;
            bestScore = score;
        }
        if (wanted < 0 || o.goal < wantedO.goal) {
            wanted = static_cast<int>(i);
            wantedO = o;
        }
    }
    if (bestO.survive < kSamples) s->m_cornered++;
    // Charging holds the player nearly still: only where standing keeps clear.
    if (mayCharge && !moves[best].charge) {
        int charge = -1;
        for (size_t i = 0; i < moves.size(); i++)
            if (moves[i].charge && outcomes[i].survive == kSamples && outcomes[i].nearest >= kChargeRoom &&
                (charge < 0 || outcomes[i].danger < outcomes[charge].danger))
                charge = static_cast<int>(i);
        if (charge >= 0) best = charge;
    }
    if (moves[best].dx != moves[wanted].dx || moves[best].dy != moves[wanted].dy) s->m_dodgeFrames++;

    // Ready, the boss in the frame or near enough, and safe to stand for the aim: press the shot button
    // alone.
    if (s->m_phase == CarefulPlayerInf::kApproach && boss && full && cam.m_state == kCameraFollow &&
        !(s->m_lastKeys & shot) &&
        (g_player->countBossesInFrame(nullptr) > 0 ||
         insideCircleRotRect(cam.m_frameCentre.x, cam.m_frameCentre.y, cam.m_maxSize[0], cam.m_maxSize[1],
                             cam.m_frameAngle, bossPos.x, bossPos.y, kBossMargin + kAimFrameSlack) ||
         std::hypot(bossPos.x - pl.m_pos.x, bossPos.y - pl.m_pos.y) <= kAimReach[ch])) {
        const Outcome stand = outcomes[0];
        bool safe = stand.survive > kAimSafeSample;
        for (int k = 0; safe && k <= kAimSafeSample; k++)
            safe = clearanceAt(field, k, pl.m_pos.x, pl.m_pos.y) >= kAimRoom;
        if (safe) {
            next(s, CarefulPlayerInf::kAim);
            return s->m_lastKeys = shot;
        }
    }
    // The frame turned a quarter once, so that its long side points the way the frame looks (toward
    // the boss): it then takes the boss in from further away.
    const mvp::KeySet turn = mvp::keyBit(mvp::KeyX);
    const bool turnFrame = cam.m_state == kCameraFollow && cam.m_maxSize[0] < cam.m_maxSize[1] &&
                           cam.m_rotation == 0.0f && !(s->m_lastKeys & turn);
    return s->m_lastKeys = keysOf(moves[best]) | (turnFrame ? turn : 0);
}
