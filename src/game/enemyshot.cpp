// Bullet emitters of an enemy: an emitter is a shooting request kept in the enemy data that the
// script fills field by field and then fires. The instructions that cancel bullets around the
// enemy live here too.
#include <cstring>

#include "core/kovlib.h"
#include "game/bullet.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/laser.h"
#include "game/player.h"

namespace {

// A fresh emitter: one bullet straight to the right at speed 2, with its shot sound.
constexpr float kEmitterSpeed = 2.0f;
constexpr uint32_t kEmitterFlags = 0x83;
constexpr int32_t kEmitterShotSound = 22;
constexpr int32_t kEmitterExSound = 40;
// An absolute position with x below this counts as not set.
constexpr float kAbsoluteUnset = -990.0f;

// Rank-level bands: three (514, 517) and five (515, 518).
constexpr int kRank3Low = -512, kRank3High = 512;
constexpr int kRank5Bounds[4] = {-600, -200, 200, 600};
// Rank-level scaling: a + (b - a) * (level + kRankLevelHalf) / kRankLevelSpan.
constexpr int kRankLevelHalf = 1024;
constexpr int kRankLevelSpan = 2048;
// Rank values with a choice of their own; any other takes the last choice.
constexpr int kRankValueChoices = 4;

// What one instruction works with. Parameters are read by index when a handler asks for them; for
// emitter instructions p0 is the emitter, so their own values start at p1.
struct ShotCmd {
    EnemyInf* e;
    EnemyDataInf& d;
    int n;                 // the emitter, for the emitter instructions
    BulletShooterInf* sh;  // null for the others
    int i(int k) { return e->getIntParam(k); }
    float f(int k) { return e->getFloatParam(k); }
};
using ShotFn = void (*)(ShotCmd&);

void resetEmitter(ShotCmd& c) {
    BulletShooterInf& sh = *c.sh;
    // Assigning a fresh request also drops the effect entries, laser values and angles left from
    // earlier use, so a script can reuse an emitter without clearing it by hand.
    sh = BulletShooterInf();
    sh.m_ways = sh.m_rows = 1;
    sh.m_speed1 = kEmitterSpeed;
    sh.m_flags = kEmitterFlags;
    sh.m_shotSound = kEmitterShotSound;
    sh.m_exSound = kEmitterExSound;
    c.d.m_emitterOffsets[c.n].x = c.d.m_emitterOffsets[c.n].y = 0.0f;
    // A zero z marks the absolute position as not set, so the emitter follows the enemy again.
    c.d.m_emitterPos[c.n] = {};
}

void shoot(ShotCmd& c) {
    // The position is worked out at the moment of firing, so it follows the enemy. It overwrites
    // m_pos, where instruction 600 keeps laser lengths, so an emitter used for both needs its
    // lengths set again after a shot.
    c.sh->m_pos = emitterShotPos(c.d, c.n);
    if (!g_bullet) return;
    // The radius is lent to the bullet manager for this one shot and put back to zero afterwards.
    // Otherwise it would still be set when something else shoots.
    g_bullet->m_exclusion = c.d.m_protectRadiusSq;
    g_bullet->shoot(c.sh);
    g_bullet->m_exclusion = 0.0f;
}

void setTypeColour(ShotCmd& c) {
    c.sh->m_type = static_cast<int16_t>(c.i(1));
    c.sh->m_color = static_cast<int16_t>(c.i(2));
}

void setOffset(ShotCmd& c) {
    c.d.m_emitterOffsets[c.n].x = c.f(1);
    c.d.m_emitterOffsets[c.n].y = c.f(2);
}

void setAngles(ShotCmd& c) {
    c.sh->m_angle1 = c.f(1);
    c.sh->m_angle2 = c.f(2);
}

void setSpeeds(ShotCmd& c, float s1, float s2) {
    c.sh->m_speed1 = s1;
    c.sh->m_speed2 = s2;
}

void setWaysRows(ShotCmd& c, int ways, int rows) {
    c.sh->m_ways = static_cast<int16_t>(ways);
    c.sh->m_rows = static_cast<int16_t>(rows);
}

void opSpeeds(ShotCmd& c) { setSpeeds(c, c.f(1), c.f(2)); }
void opWaysRows(ShotCmd& c) { setWaysRows(c, c.i(1), c.i(2)); }

void setAimMode(ShotCmd& c) { c.sh->m_aimMode = static_cast<uint16_t>(c.i(1)); }

void setSounds(ShotCmd& c) {
    c.sh->m_shotSound = c.i(1);
    c.sh->m_exSound = c.i(2);
}

void setEffectEntry(ShotCmd& c) {
    // The index comes from the script, so it is checked before it picks an entry. The entry's
    // values follow as four integers (p2 to p5) and then two floats (p6, p7).
    const int k = c.i(1);
    if (k < 0 || k >= kBulletExCount) {
        g_log.print("Enemy script: effect entry %d is out of range.\r\n", k);
        return;
    }
    BulletExInf& x = c.sh->m_ex[k];
    x.m_async = c.i(2);
    x.m_type = static_cast<uint32_t>(c.i(3));
    x.m_c = c.i(4);
    x.m_d = c.i(5);
    x.m_a = c.f(6);
    x.m_b = c.f(7);
}

void cancelEverything(ShotCmd&) {
    if (g_bullet) g_bullet->cancelAll();
    if (g_laser) g_laser->cancelAllMode(1);
}

void copyEmitter(ShotCmd& c) {
    const int src = c.i(1);
    if (src < 0 || src >= kEnemyEmitters) {
        g_log.print("Enemy script: emitter %d is out of range.\r\n", src);
        return;
    }
    *c.sh = c.d.m_emitters[src];
    c.d.m_emitterOffsets[c.n] = c.d.m_emitterOffsets[src];
    c.d.m_emitterPos[c.n] = c.d.m_emitterPos[src];
}

// Bullets (all, or those not protected) and lasers in a circle around the enemy; the lasers' cut
// pieces leave items with kLaserItems 1.
template <bool kNonExempt, int kLaserItems> void cancelCircle(ShotCmd& c) {
    // The radius is p0, as these instructions name no emitter. The circle is centred on the
    // enemy's final position.
    const float r = c.f(0);
    const Vec3& p = c.d.m_final.m_pos;
    if (g_bullet) {
        if (kNonExempt) g_bullet->cancelInCircleNonExempt(p, r);
        else g_bullet->cancelInCircle(p, r);
    }
    if (g_laser) g_laser->cancelInCircle(p, r, kLaserItems);
}

// The choice 0-2 of the three rank-level bands, 0-4 of the five.
int rankBand3(int level) { return level < kRank3Low ? 0 : level < kRank3High ? 1 : 2; }
// A bound belongs to the band above it: -601 gives 0, -600 gives 1, 0 gives 2 and 600 gives 4.
int rankBand5(int level) {
    int k = 0;
    while (k < 4 && level >= kRank5Bounds[k]) k++;
    return k;
}

template <int kBands> void speedsByRankLevel(ShotCmd& c) {
    const int lv = g_gameState.m_rankLevel;
    const int k = kBands == 3 ? rankBand3(lv) : rankBand5(lv);
    // The parameters come in pairs, one pair per band: band 0 reads p1 and p2, band 1 p3 and p4,
    // and band 4 p9 and p10.
    setSpeeds(c, c.f(1 + 2 * k), c.f(2 + 2 * k));
}

template <int kBands> void waysRowsByRankLevel(ShotCmd& c) {
    const int lv = g_gameState.m_rankLevel;
    const int k = kBands == 3 ? rankBand3(lv) : rankBand5(lv);
    setWaysRows(c, c.i(1 + 2 * k), c.i(2 + 2 * k));
}

float rankLerp(float a, float b) {
    // Level -1024 gives a, 0 the middle and 1024 gives b. With a 2, b 4 and level 512 the result
    // is 2 + 2 * 1536 / 2048 = 3.5. Levels outside that range are not clamped and carry on along
    // the same line.
    return a + (b - a) * static_cast<float>(g_gameState.m_rankLevel + kRankLevelHalf) /
                   static_cast<float>(kRankLevelSpan);
}

// In 64 bits: any rank level and any pair of values keep their product.
int rankLerpInt(int a, int b) {
    const int64_t t = static_cast<int64_t>(g_gameState.m_rankLevel) + kRankLevelHalf;
    // The division drops the fraction towards zero, so the result leans to a: from 1 to 4 at level
    // 0 the step is 3 * 1024 / 2048 = 1, giving 2, and from 4 to 1 it gives 3.
    return static_cast<int>(a + (static_cast<int64_t>(b) - a) * t / kRankLevelSpan);
}

void speedsByRankLerp(ShotCmd& c) { setSpeeds(c, rankLerp(c.f(1), c.f(3)), rankLerp(c.f(2), c.f(4))); }
void waysRowsByRankLerp(ShotCmd& c) {
    setWaysRows(c, rankLerpInt(c.i(1), c.i(3)), rankLerpInt(c.i(2), c.i(4)));
}

// The rank value's choice 0-3.
int rankValueChoice() {
    const int rv = g_gameState.m_rank;
    return rv >= 0 && rv < kRankValueChoices ? rv : kRankValueChoices - 1;
}

void speedsByRank(ShotCmd& c) {
    const int k = rankValueChoice();
    // Here the parameters are grouped by field, not in pairs as for the rank-level bands: p1 to p4
    // are the first speeds and p5 to p8 the second. Rank 2 reads p3 and p7.
    setSpeeds(c, c.f(1 + k), c.f(1 + kRankValueChoices + k));
}

void waysRowsByRank(ShotCmd& c) {
    const int k = rankValueChoice();
    setWaysRows(c, c.i(1 + k), c.i(1 + kRankValueChoices + k));
}

void angleToPlayer(ShotCmd& c) {
    float* v = c.e->getFloatParamPtr(0);
    const float x = c.f(1), y = c.f(2);
    // The angle starts from the point in p1 and p2, not from the enemy. With no player it points
    // at the origin, so the script's variable still gets a value.
    const Vec3 p = g_player ? g_player->m_pos : Vec3{0.0f, 0.0f, 0.0f};
    if (v) *v = atan2F(p.y - y, p.x - x);
}

void setPolarOffset(ShotCmd& c) {
    // The angle comes first, then the radius. The result goes into the same offset that
    // instruction 503 sets, so the later of the two wins.
    const float a = c.f(1), r = c.f(2);
    c.d.m_emitterOffsets[c.n].x = cosF(a) * r;
    c.d.m_emitterOffsets[c.n].y = sinF(a) * r;
}

void setDistance(ShotCmd& c) { c.sh->m_distance = c.f(1); }

void setAbsolutePos(ShotCmd& c) {
    const float x = c.f(1), y = c.f(2);
    // z serves as the mark for a set position, not as a depth: an x of -999 stores 0 and puts the
    // emitter back on the enemy, while an x of 100 stores 1.
    c.d.m_emitterPos[c.n] = {x, y, x < kAbsoluteUnset ? 0.0f : 1.0f};
}

void cancelInRect(ShotCmd& c) {
    if (!g_bullet) return;
    const float size[3] = {c.f(0), c.f(1), 0.0f};
    const SprtInf* s = c.e->mainSprt();
    // The rectangle turns with the enemy's main sprite and lies straight when there is none.
    // Lasers are not touched.
    g_bullet->cancelInRect(c.d.m_final.m_pos, size, s ? s->m_rot.z : 0.0f);
}

// ---- Lasers: parameters kept in an emitter, spawns, and live lasers by id ----

void setLaserLengths(ShotCmd& c) {
    // For lasers m_pos holds lengths, not a place: x is the start length, y the greatest length
    // and z the travel limit. enemyLaserBlock reads them back this way and takes the place from
    // emitterShotPos.
    c.sh->m_pos = {c.f(1), c.f(2), c.f(3)};
    c.sh->m_laserWidth = c.f(4);
}

void setLaserWords(ShotCmd& c) {
    // The meaning depends on the kind spawned later: an infinite beam takes four frame counts and
    // its flags, a curve takes its node count from word 0, and a line uses none of them.
    for (int k = 0; k < 5; k++) c.sh->m_laserWords[k] = c.i(1 + k);
}

template <int kKind> void spawnLaser(ShotCmd& c) {
    if (!g_laser) return;
    // Only infinite beams get an id from p1; the other kinds pass 0.
    const LaserParamInf b = enemyLaserBlock(c.d, c.n, kKind, kKind == kLaserInfinite ? c.i(1) : 0);
    g_laser->spawn(&b, kKind);
}

// The first live laser with id p0, or none.
LaserDataInf* laserById(ShotCmd& c) { return g_laser ? g_laser->findById(nullptr, c.i(0)) : nullptr; }

void setLaserPos(ShotCmd& c) {
    if (LaserDataInf* l = laserById(c)) l->m_pos = {c.f(1), c.f(2), 0.0f};
}
void setLaserAngleLength(ShotCmd& c) {
    if (LaserDataInf* l = laserById(c)) l->setAngleAndLength(c.f(1), c.f(2));
}
void setLaserSpeed(ShotCmd& c) {
    if (LaserDataInf* l = laserById(c)) l->m_speed = c.f(1);
}
void setLaserWidth(ShotCmd& c) {
    if (LaserDataInf* l = laserById(c)) l->m_width = c.f(1);
}
void setLaserAngle(ShotCmd& c) {
    if (LaserDataInf* l = laserById(c)) l->m_angle = c.f(1);
}
void setLaserBlockWidth(ShotCmd& c) {
    if (LaserDataInf* l = laserById(c)) l->setParamWidth(c.f(1));
}

// Every laser with the id: each cancelled loses its id, so the walk ends (id 0 finds nothing).
void cancelLasersById(ShotCmd& c) {
    while (LaserDataInf* l = laserById(c)) {
        l->cancel(0, 0);
        l->m_id = 0;
    }
}

// The emitter flag must agree with the handler. It makes execEmitterOp check p0 and fill in sh and
// n, so a handler that uses sh without it would go through a null pointer.
struct ShotOpEntry {
    int op;
    bool emitter;  // p0 is the emitter
    ShotFn fn;
};

constexpr ShotOpEntry kShotOps[] = {
    {500, true, resetEmitter},
    {501, true, shoot},
    {502, true, setTypeColour},
    {503, true, setOffset},
    {504, true, setAngles},
    {505, true, opSpeeds},
    {506, true, opWaysRows},
    {507, true, setAimMode},
    {508, true, setSounds},
    {509, true, setEffectEntry},
    {510, false, cancelEverything},
    {511, true, copyEmitter},
    {512, false, cancelCircle<false, 1>},
    {513, false, cancelCircle<false, 0>},
    {514, true, speedsByRankLevel<3>},
    {515, true, speedsByRankLevel<5>},
    {516, true, speedsByRankLerp},
    {517, true, waysRowsByRankLevel<3>},
    {518, true, waysRowsByRankLevel<5>},
    {519, true, waysRowsByRankLerp},
    {520, false, angleToPlayer},
    {521, true, speedsByRank},
    {522, true, waysRowsByRank},
    {523, true, setPolarOffset},
    {524, true, setDistance},
    {525, true, setAbsolutePos},
    {532, false, cancelCircle<true, 1>},
    {533, false, cancelCircle<true, 0>},
    {600, true, setLaserLengths},
    {601, true, setLaserWords},
    {602, true, spawnLaser<kLaserLine>},
    {603, true, spawnLaser<kLaserInfinite>},
    {604, false, setLaserPos},
    {605, false, setLaserAngleLength},
    {606, false, setLaserSpeed},
    {607, false, setLaserWidth},
    {608, false, setLaserAngle},
    {609, false, setLaserBlockWidth},
    {610, false, cancelLasersById},
    {611, true, spawnLaser<kLaserCurve>},
    {612, false, cancelInRect},
};

}  // namespace

namespace {
// The word a line or curved block keeps after the distance.
constexpr int32_t kLaserBlockMark = 1;
// Infinite beams: laser word 5 always carries this flag.
constexpr uint32_t kLaserInfiniteWordFlag = 0x2;
}  // namespace

// Turns the general shooting request into the block for one kind of laser. The three layouts share
// the same storage, so only the part for the given kind may be filled or read; a kind that matches
// none returns all zeros.
LaserParamInf enemyLaserBlock(const EnemyDataInf& d, int n, int kind, int32_t id) {
    LaserParamInf b;
    // The whole block is cleared first, so fields that a kind does not set reach the laser as zero
    // rather than as leftover memory.
    std::memset(b.m_bytes, 0, sizeof b.m_bytes);
    const BulletShooterInf& sh = d.m_emitters[n];
    const Vec3 at = emitterShotPos(d, n);
    const float angle = normalizeAngle(sh.m_angle1);
    if (kind == kLaserLine) {
        LaserLineParamInf& l = b.m_line;
        l.m_pos = at;
        l.m_angle = angle;
        l.m_maxLength = sh.m_pos.y;
        l.m_startLength = sh.m_pos.x;
        l.m_travelLimit = sh.m_pos.z;
        l.m_width = sh.m_laserWidth;
        l.m_speed = sh.m_speed1;
        l.m_type = sh.m_type;
        l.m_color = sh.m_color;
        l.m_distance = sh.m_distance;
        l.m_unused = kLaserBlockMark;
        for (int k = 0; k < kBulletExCount; k++) l.m_ex[k] = sh.m_ex[k];
        l.m_startSound = sh.m_shotSound;
        l.m_exSound = sh.m_exSound;
    } else if (kind == kLaserInfinite) {
        LaserInfiniteParamInf& l = b.m_infinite;
        l.m_pos = at;
        l.m_angle = angle;
        l.m_maxLength = sh.m_pos.y;
        l.m_startLength = sh.m_pos.x;
        l.m_maxWidth = sh.m_laserWidth;
        // The first speed means growth for an infinite beam, while lines and curves take it as
        // their speed.
        l.m_growth = sh.m_speed1;
        l.m_warnFrames = sh.m_laserWords[0];
        l.m_widenFrames = sh.m_laserWords[1];
        l.m_fullFrames = sh.m_laserWords[2];
        l.m_narrowFrames = sh.m_laserWords[3];
        l.m_startSound = sh.m_shotSound;
        l.m_unused = sh.m_exSound;
        l.m_id = id;
        l.m_distance = sh.m_distance;
        l.m_type = sh.m_type;
        l.m_color = sh.m_color;
        l.m_flags = static_cast<uint32_t>(sh.m_laserWords[4]) | kLaserInfiniteWordFlag;
        for (int k = 0; k < kBulletExCount; k++) l.m_ex[k] = sh.m_ex[k];
    } else if (kind == kLaserCurve) {
        LaserCurveParamInf& l = b.m_curve;
        l.m_pos = at;
        l.m_angle = angle;
        l.m_width = sh.m_laserWidth;
        l.m_speed = sh.m_speed1;
        l.m_type = sh.m_type;
        l.m_color = sh.m_color;
        l.m_nodeCount = sh.m_laserWords[0];
        l.m_distance = sh.m_distance;
        l.m_unused = kLaserBlockMark;
        for (int k = 0; k < kBulletExCount; k++) l.m_ex[k] = sh.m_ex[k];
        l.m_startSound = sh.m_shotSound;
        l.m_exSound = sh.m_exSound;
    }
    return b;
}

Vec3 emitterShotPos(const EnemyDataInf& d, int n) {
    const Vec3& off = d.m_emitterOffsets[n];
    const Vec3& abs = d.m_emitterPos[n];
    // With an absolute position set, the enemy's own place is left out and z becomes 0. The offset
    // is added in both cases, so it still shifts a fixed emitter.
    if (abs.z != 0.0f) return {abs.x + off.x, abs.y + off.y, 0.0f};
    const Vec3& p = d.m_final.m_pos;
    return {p.x + off.x, p.y + off.y, p.z + off.z};
}

// Looks the instruction up in kShotOps and runs its handler. The result is 0 on each path,
// including an unknown instruction or a bad emitter index, so the return value does not tell
// whether anything was done.
int EnemyInf::execEmitterOp(int op) {
    for (const ShotOpEntry& k : kShotOps) {
        if (k.op != op) continue;
        ShotCmd c{this, m_data, 0, nullptr};
        if (k.emitter) {
            c.n = getIntParam(0);
            // Scripts are outside data: an emitter index out of range is ignored.
            if (c.n < 0 || c.n >= kEnemyEmitters) {
                g_log.print("Enemy script: emitter %d is out of range.\r\n", c.n);
                return 0;
            }
            c.sh = &m_data.m_emitters[c.n];
        }
        k.fn(c);
        return 0;
    }
    return 0;
}
