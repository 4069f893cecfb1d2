// Bullet emitters of an enemy: an emitter is a shooting request kept in the enemy data that the
// script fills field by field and then fires.
#include "game/bullet.h"
#include "game/enemy.h"

namespace {

enum : int {
    kOpReset = 500,
    kOpShoot = 501,
    kOpTypeColour = 502,
    kOpOffset = 503,
    kOpAngles = 504,
    kOpSpeeds = 505,
    kOpWaysRows = 506,
    kOpAimMode = 507,
    kOpSounds = 508,
};

// A fresh emitter: one bullet straight to the right at speed 2, with its shot sound.
constexpr float kEmitterSpeed = 2.0f;
constexpr uint32_t kEmitterFlags = 0x83;
constexpr int32_t kEmitterShotSound = 22;
constexpr int32_t kEmitterExSound = 40;

void resetEmitter(EnemyDataInf& d, int n) {
    BulletShooterInf& sh = d.m_emitters[n];
    sh = BulletShooterInf();
    sh.m_ways = sh.m_rows = 1;
    sh.m_speed1 = kEmitterSpeed;
    sh.m_flags = kEmitterFlags;
    sh.m_shotSound = kEmitterShotSound;
    sh.m_exSound = kEmitterExSound;
    d.m_emitterOffsets[n].x = d.m_emitterOffsets[n].y = 0.0f;
    d.m_emitterPos[n] = {};
}

}  // namespace

int EnemyInf::execEmitterOp(int op) {
    EnemyDataInf& d = m_data;
    const int n = getIntParam(0);
    // Scripts are outside data: an emitter index out of range is ignored.
    if (n < 0 || n >= kEnemyEmitters) return 0;
    BulletShooterInf& sh = d.m_emitters[n];
    switch (op) {
        case kOpReset: resetEmitter(d, n); break;
        case kOpShoot: {
            const Vec3& off = d.m_emitterOffsets[n];
            const Vec3& abs = d.m_emitterPos[n];
            if (abs.z != 0.0f) sh.m_pos = {abs.x + off.x, abs.y + off.y, 0.0f};
            else sh.m_pos = {d.m_final.m_pos.x + off.x, d.m_final.m_pos.y + off.y, d.m_final.m_pos.z + off.z};
            if (!g_bullet) break;
            g_bullet->m_exclusion = d.m_protectRadiusSq;
            g_bullet->shoot(&sh);
            g_bullet->m_exclusion = 0.0f;
            break;
        }
        case kOpTypeColour:
            sh.m_type = static_cast<int16_t>(getIntParam(1));
            sh.m_color = static_cast<int16_t>(getIntParam(2));
            break;
        case kOpOffset:
            d.m_emitterOffsets[n].x = getFloatParam(1);
            d.m_emitterOffsets[n].y = getFloatParam(2);
            break;
        case kOpAngles:
            sh.m_angle1 = getFloatParam(1);
            sh.m_angle2 = getFloatParam(2);
            break;
        case kOpSpeeds:
            sh.m_speed1 = getFloatParam(1);
            sh.m_speed2 = getFloatParam(2);
            break;
        case kOpWaysRows:
            sh.m_ways = static_cast<int16_t>(getIntParam(1));
            sh.m_rows = static_cast<int16_t>(getIntParam(2));
            break;
        case kOpAimMode: sh.m_aimMode = static_cast<uint16_t>(getIntParam(1)); break;
        case kOpSounds:
            sh.m_shotSound = getIntParam(1);
            sh.m_exSound = getIntParam(2);
            break;
        default: break;
    }
    return 0;
}
