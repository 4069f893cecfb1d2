// The enemies' special functions: per-frame behaviours a script chooses by number (instructions
// 529 and 536) or calls once (534). Each works on the enemy's locals I0-I3 and F0-F7.
#include "core/kovlib.h"
#include "core/kovthread.h"
#include "core/playfield.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "game/bullet.h"
#include "game/effect.h"
#include "game/enemy.h"
#include "game/laser.h"
#include "game/mother.h"

namespace {

// The neighbours a queueing enemy waits behind: closer than this in x, this far below it.
constexpr float kQueueWidth = 32.0f;
// The gap is the neighbour's y minus the enemy's own, so with the enemy at y 100 a neighbour
// blocks from y 112 to 148, both ends included.
constexpr float kQueueBelowMin = 12.0f, kQueueBelowMax = 48.0f;
constexpr uint32_t kQueueIgnoredFlags = 0xa0u | 0xc00000u;
// States held in I1. specialQueue moves an enemy from 1 to 2 and from 2 to 3, and leaves 3 and 99
// alone.
constexpr int kQueueWaiting = 1, kQueueBlocked = 2, kQueueFree = 3, kQueueLeader = 99;
// Repulsion reach, squared.
constexpr float kRepelRangeSq = 576.0f;
// Bullet switching: the two groups' types, colours and hit scale.
constexpr int kSwitchOutType = 5, kSwitchInType = 28;
constexpr float kSwitchInHitScale = 1.6f;
constexpr int kSwitchSound = 40;
// A beam with no bullet to reach ends after this many frames.
constexpr int kBeamLinger = 20;
constexpr int kSpecialEffectKind = 3;
constexpr float kShrinkFrames = 20.0f;

// Laser shedding: the lasers that shed, their reach, and the shed bullet.
constexpr int32_t kShedIds[2] = {1, 2};
constexpr float kShedMinLength = 32.0f;
// This is kShedMinLength + kShedSpread (32 + 265), so the two ways of working out the spread meet
// here without a jump. Change the three values together.
constexpr float kShedFullLength = 297.0f;  // from here on the points spread over kShedSpread
constexpr float kShedSpread = 265.0f;
constexpr int kShedType = 17;
constexpr int kShedColours = 3;
constexpr int kShedWait = 60;
constexpr int kShedSound = 40;
// Laser star: five lasers on a circle.
constexpr int kStarPoints = 5;
constexpr float kStarRadius = 128.0f;

SprtInf* mainSprite(EnemyDataInf* d) { return d->m_owner ? d->m_owner->mainSprt() : nullptr; }

// Another listed enemy that blocks a queueing one.
bool queueBlocked(EnemyDataInf* d) {
    // Only neighbours that are blocked themselves or are leaders count. A line therefore builds up
    // behind a leader, and an enemy that turns free stops holding back those behind it.
    if (!g_enemyCtrl) return false;
    for (EnemyNodeInf* n = g_enemyCtrl->m_head; n; n = n->m_next) {
        const EnemyDataInf& o = n->m_enemy->m_data;
        if (&o == d || (o.m_flags & kQueueIgnoredFlags)) continue;
        if (o.m_i[1] != kQueueBlocked && o.m_i[1] != kQueueLeader) continue;
        const float dx = o.m_final.m_pos.x - d->m_final.m_pos.x;
        const float dy = o.m_final.m_pos.y - d->m_final.m_pos.y;
        if (fabsF(dx) < kQueueWidth && dy >= kQueueBelowMin && dy <= kQueueBelowMax) return true;
    }
    return false;
}

int specialQueue(EnemyDataInf* d) {
    // The else allows one change per call at most. A waiting enemy with nobody in its way stays
    // waiting, so it can still be blocked later.
    if (d->m_i[1] == kQueueWaiting && queueBlocked(d)) d->m_i[1] = kQueueBlocked;
    else if (d->m_i[1] == kQueueBlocked && !queueBlocked(d)) d->m_i[1] = kQueueFree;
    return 0;
}

int specialRepel(EnemyDataInf* d) {
    if (!g_enemyCtrl) return 0;
    for (EnemyNodeInf* n = g_enemyCtrl->m_head; n; n = n->m_next) {
        const EnemyDataInf& o = n->m_enemy->m_data;
        if (&o == d || (o.m_flags & kEnemyHidden) || o.m_i[1] != 0) continue;
        const float dx = d->m_final.m_pos.x - o.m_final.m_pos.x;
        const float dy = d->m_final.m_pos.y - o.m_final.m_pos.y;
        // The difference runs from the neighbour to this enemy, so the angle points away from the
        // neighbour: one 10 to the left gives angle 0, straight right. The reach is 24 pixels, and
        // with several neighbours in reach the last in the list decides. Only the direction
        // changes here, not the speed.
        if (dx * dx + dy * dy < kRepelRangeSq) d->m_abs.m_angle = atan2F(dy, dx);
    }
    return 0;
}

// The bullet becomes type t, colour c, with its sprite restarted for it.
void switchBullet(BulletDataInf& b, int t, int c, float hitScale, bool secondGroup) {
    b.setType(t, c);
    // The size is worked out from the type's own value rather than the bullet's present one, so
    // the 1.6 does not pile up when a bullet switches again and again.
    b.m_hitSize[0] = b.m_hitSize[1] = hitScale * bulletType(t)->m_hitSize;
    if (secondGroup) b.m_sprt.interrupt(2);
}

// Bullets are sorted by flight angle, not by place: F0 is the centre of the sector for the first
// group, F1 for the second, and F2 is half the width of both.
int specialSwitchBullets(EnemyDataInf* d) {
    if (SprtInf* s = g_mother.m_screenSprt[kScreenSprtAIntoB]) {
        LockHoldInf hold(LOCK_SPRITES);
        s->runScript();
    }
    if (!g_bullet) return 0;
    for (int i = 0; i < kBulletCount; i++) {
        BulletDataInf& b = g_bullet->m_bullets[i];
        if (!(b.m_flags & kBulletSpawned) || b.m_state != kBulletActive) continue;
        // Both the outside colour (6) and the inside colour (1) are tested, so a switched bullet
        // stays in its group. Any other colour belongs to the second group, which uses 2 outside
        // and 0 inside.
        const bool first = b.m_color == 6 || b.m_color == 1;
        const float centre = first ? d->m_f[0] : d->m_f[1];
        const bool inside = fabsF(angleDiff(b.m_angle, centre)) <= d->m_f[2];
        // m_switched remembers the side, so a bullet is changed only when it crosses the edge, not
        // on each call. One that starts outside with the mark clear keeps its own type.
        if (!inside && b.m_switched) {
            b.m_switched = 0;
            switchBullet(b, kSwitchOutType, first ? 6 : 2, 1.0f, !first);
        } else if (inside && !b.m_switched) {
            g_sound.playSeAt(kSwitchSound, b.m_pos.x);
            b.m_switched = 1;
            switchBullet(b, kSwitchInType, first ? 1 : 0, kSwitchInHitScale, !first);
        }
    }
    return 0;
}

int specialBeam(EnemyDataInf* d) {
    const BulletDataInf* hit = nullptr;
    if (g_bullet)
        for (int i = 0; i < kBulletCount && !hit; i++) {
            const BulletDataInf& b = g_bullet->m_bullets[i];
            if (b.m_state == kBulletActive && b.m_tag == d->m_i[2]) hit = &b;
        }
    // This reads the enemy's timer and does not count from the loss of the bullet: if the timer
    // already stands at 20 or more, the call that finds no bullet returns 1 at once.
    if (!hit) return d->m_timer.m_cur >= kBeamLinger ? 1 : 0;
    if (SprtInf* s = mainSprite(d)) {
        const float dx = hit->m_pos.x - d->m_final.m_pos.x, dy = hit->m_pos.y - d->m_final.m_pos.y;
        // The sprite's x size is the beam's length: a bullet 30 across and 40 down gives 50. Only
        // the length is set here, not the rotation.
        s->m_size.x = sqrtF(dx * dx + dy * dy);
        s->m_flags |= kSprtScaleChanged;
    }
    return 0;
}

int specialEffect(EnemyDataInf* d) {
    if (!g_effect) return 0;
    PositionInf at = {};
    // F0 and F1 are playfield coordinates, and the effect is placed in screen coordinates, hence
    // the shift.
    at.m_pos = {d->m_f[0] + kPlayfieldScreenX, d->m_f[1] + kPlayfieldScreenY, 0.0f};
    int32_t id = 0;
    g_effect->spawn(&id, kSpecialEffectKind, &at);
    if (SprtInf* s = (id && g_sprtCtrl) ? g_sprtCtrl->getSprt(id) : nullptr)
        s->m_flags = (s->m_flags & ~kSprtBlendMask) | (1u << kSprtBlendShift);
    return 0;
}

int specialShrink(EnemyDataInf* d) {
    // F2 is the running scale and F1 the target for a start at 1. With F1 at 0.5 each frame takes
    // off 0.025 at game speed 1, so 20 frames lead from 1 to 0.5.
    d->m_f[2] -= (1.0f - d->m_f[1]) / kShrinkFrames * g_gameSpeed;
    if (SprtInf* s = mainSprite(d)) {
        s->m_scale = {d->m_f[2], d->m_f[2]};
        s->m_flags |= kSprtScaleChanged;
    }
    return 0;
}

int specialShedBullets(EnemyDataInf* d) {
    d->m_i[1]++;
    // I2 is the period in calls; testing it for zero or less first also keeps the remainder from
    // dividing by zero. With I1 starting at 0 and I2 at 4, bullets are shed on calls 4, 8, 12 and
    // so on.
    if (d->m_i[2] <= 0 || d->m_i[1] % d->m_i[2] != 0 || !g_laser || !g_bullet) return 0;
    for (LaserDataInf* l = g_laser->first(); l; l = l->m_next) {
        if ((l->m_id != kShedIds[0] && l->m_id != kShedIds[1]) || l->m_length < kShedMinLength) continue;
        const float along = l->m_length >= kShedFullLength ? kShedSpread : l->m_length - kShedMinLength;
        // A laser 100 long has 68 to spread over, so a random factor from 0 to 1 puts the bullet
        // between 32 and 100 along the beam, clear of its base.
        const float dist = kShedMinLength + g_rand.randFloat() * along;
        const Vec3 off = bulletPolar(dist, l->m_angle);
        BulletShooterInf sh;
        sh.m_pos = {l->m_pos.x + off.x, l->m_pos.y + off.y, l->m_pos.z};
        sh.m_type = kShedType;
        sh.m_color = static_cast<int16_t>(g_rand.rand16() % kShedColours);
        sh.m_angle1 = randomAngle();
        sh.m_ways = sh.m_rows = 1;
        sh.m_aimMode = 1;
        sh.m_ex[0].m_type = kExSpawnAnim;
        sh.m_ex[0].m_c = 1;
        sh.m_ex[1].m_type = kExWait;
        sh.m_ex[1].m_c = kShedWait;
        sh.m_ex[2].m_type = kExAccel;
        sh.m_ex[2].m_a = d->m_f[0];
        sh.m_ex[2].m_b = d->m_f[1];
        sh.m_ex[2].m_c = d->m_i[0];
        sh.m_exSound = -1;
        g_bullet->shoot(&sh);
        g_sound.playSeAt(kShedSound, sh.m_pos.x);
    }
    return 0;
}

int specialLaserStar(EnemyDataInf* d) {
    if (g_laser) {
        const Vec3& c = d->m_final.m_pos;
        for (int k = 0; k < kStarPoints; k++) {
            // The lasers carry the ids I0 to I0 + 4. A missing one is skipped and the others keep
            // their places on the circle.
            LaserDataInf* l = g_laser->findById(nullptr, d->m_i[0] + k);
            if (!l) continue;
            const float a = d->m_f[2] + static_cast<float>(k) * kPi2 / static_cast<float>(kStarPoints);
            const Vec3 off = bulletPolar(kStarRadius, a);
            l->m_pos = {c.x + off.x, c.y + off.y, c.z};
            // The points are 72 degrees apart, and each laser is turned to a + 162 degrees. That
            // is the direction from its point to the one two places on, so the five beams draw a
            // five-pointed star.
            l->m_angle = normalizeAngle(a - kPi / 10.0f + kPi);
        }
    }
    d->m_f[2] += d->m_f[3] * g_gameSpeed;
    return 0;
}

}  // namespace

EnemySpecialFunc enemySpecialFunc(int entry) {
    // The position in the table is the number scripts use, so the order must not change. Entry 0
    // is a valid null, returned without a log line, so callers must expect null.
    static const EnemySpecialFunc kTable[kEnemySpecialEntries] = {
        nullptr,          specialShedBullets, specialQueue,  specialRepel,  specialSwitchBullets,
        specialLaserStar, specialBeam,        specialEffect, specialShrink,
    };
    if (entry < 0 || entry >= kEnemySpecialEntries) {
        g_log.print("Enemy script: special function %d is out of range.\r\n", entry);
        return nullptr;
    }
    return kTable[entry];
}
