// The enemy's instruction set and special variables. Numbers without an instruction do nothing;
// variable ids without a value read 0 and have no address, so stores through them are dropped.
#include <cstring>
#include <new>

#include "core/kovfile.h"
#include "core/kovthread.h"
#include "core/screen.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/rmesh.h"

namespace {

constexpr float kKeep = -999999.0f;

float keep(float v, float current) { return v <= kKeep ? current : v; }

float mirrorAngle(const EnemyDataInf& d, float a) {
    if (!(d.m_flags & kEnemyMirrored)) return a;
    return normalizeAngle(kPi / 2.0f - normalizeAngle(a - kPi / 2.0f));
}

Vec3 playerPos() {
    const Vec3* p = g_bulletHooks.playerPos ? g_bulletHooks.playerPos() : nullptr;
    return p ? *p : Vec3{0.0f, 0.0f, 0.0f};
}

int hookInt(int (*f)()) { return f ? f() : 0; }

void setLinear(MotionInf& m) { m.m_flags &= ~static_cast<uint32_t>(MOTION_ORBIT | MOTION_ELLIPSE); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Special variables

int* EnemyInf::getIntVarPtr(int id) {
    EnemyDataInf& d = m_data;
    if (id >= -9985 && id <= -9982) return &d.m_i[id + 9985];
    if (g_enemyCtrl) {
        if (id >= -9949 && id <= -9947) return &g_enemyCtrl->m_counters[id + 9949];
        if (id >= -9926 && id <= -9923) return &g_enemyCtrl->m_globalInts[id + 9926];
    }
    if (id >= -9943 && id <= -9940) {
        EnemyInf* b = g_enemyCtrl ? g_enemyCtrl->m_bosses[0] : nullptr;
        return &(b ? b->m_data : d).m_i[id + 9943];
    }
    return nullptr;
}

float* EnemyInf::getFloatVarPtr(int id) {
    EnemyDataInf& d = m_data;
    switch (id) {
        case -9995: return &d.m_abs.m_pos.x;
        case -9994: return &d.m_abs.m_pos.y;
        case -9993: return &d.m_rel.m_pos.x;
        case -9992: return &d.m_rel.m_pos.y;
        default: break;
    }
    if (id >= -9981 && id <= -9978) return &d.m_f[id + 9981];
    if (id >= -9935 && id <= -9932) return &d.m_f[4 + id + 9935];
    if (id >= -9939 && id <= -9936) {
        EnemyInf* b = g_enemyCtrl ? g_enemyCtrl->m_bosses[0] : nullptr;
        return &(b ? b->m_data : d).m_f[id + 9939];
    }
    if (g_enemyCtrl && id >= -9922 && id <= -9915) return &g_enemyCtrl->m_globalFloats[id + 9922];
    return nullptr;
}

namespace {

enum { kVarNone, kVarInt, kVarFloat };

// The value of a read-only special variable: its kind and value. Float-only ids give none to an
// int read (and draw no random number then).
int readVar(EnemyInf& e, int id, bool wantFloat, int* iv, float* fv) {
    EnemyDataInf& d = e.m_data;
    EnemyInf* b = g_enemyCtrl ? g_enemyCtrl->m_bosses[0] : nullptr;
    auto I = [&](int v) {
        *iv = v;
        return static_cast<int>(kVarInt);
    };
    auto F = [&](float v) {
        *fv = v;
        return static_cast<int>(kVarFloat);
    };
    switch (id) {
        case -10000: return I(static_cast<int32_t>(g_rand.rand32() & 0x7fffffffu));
        case -9999: return F(g_rand.randFloat());
        case -9998:
            if (!wantFloat) return kVarNone;
            return F(g_rand.randFloatSigned() * kPi);
        case -9997:
        case -9977: return F(d.m_final.m_pos.x);
        case -9996:
        case -9976: return F(d.m_final.m_pos.y);
        case -9975: return F(d.m_abs.m_pos.x);
        case -9974: return F(d.m_abs.m_pos.y);
        case -9973: return F(d.m_rel.m_pos.x);
        case -9972: return F(d.m_rel.m_pos.y);
        case -9991:
        case -9965: return F(playerPos().x);
        case -9990:
        case -9964: return F(playerPos().y);
        case -9989: return wantFloat ? F(bulletAngleToPlayer(d.m_final.m_pos)) : kVarNone;
        case -9988: return wantFloat ? F(d.m_timer.m_frac) : I(d.m_timer.m_cur);
        case -9987: return F(g_rand.randFloatSigned());
        case -9986: return I((d.m_flags & kEnemyInterrupted) ? 1 : 0);
        case -9971: return F(d.m_abs.m_angle);
        case -9970: return F(d.m_rel.m_angle);
        case -9969: return F(d.m_abs.m_speed);
        case -9968: return F(d.m_rel.m_speed);
        case -9967: return F(d.m_abs.m_radius);
        case -9966: return F(d.m_rel.m_radius);
        case -9963: return F(b ? b->m_data.m_final.m_pos.x : 0.0f);
        case -9962: return F(b ? b->m_data.m_final.m_pos.y : 128.0f);
        case -9961: {
            if (wantFloat) return kVarNone;
            SprtInf* s = d.m_sprites[0] && g_sprtCtrl ? g_sprtCtrl->getSprt(d.m_sprites[0]) : nullptr;
            return I(s ? s->m_scriptNo : 0);
        }
        case -9960: return I(g_gameState.m_rankLevel);
        case -9959: return I(g_gameState.m_rank);
        case -9958: return F(atan2F(d.m_final.m_vel.y, d.m_final.m_vel.x));
        case -9957: return I(1);
        case -9956: return wantFloat ? F(bulletAngleToPlayer(d.m_abs.m_pos)) : kVarNone;
        case -9955: return wantFloat ? F(bulletAngleToPlayer(d.m_rel.m_pos)) : kVarNone;
        case -9954: return I(d.m_life);
        case -9953:
        case -9952:
        case -9951:
        case -9950: return I(g_gameState.m_rank == id + 9953 ? 1 : 0);
        case -9946: return I(g_enemyCtrl ? g_enemyCtrl->m_count : 0);
        case -9945: return I(g_gameState.m_counterA + 2 * g_gameState.m_character);
        case -9944: {
            const Vec3 pl = playerPos();
            const Vec2 v = {pl.x - d.m_final.m_pos.x, pl.y - d.m_final.m_pos.y};
            return F(vecLength(v));
        }
        case -9931: return I(g_enemyCtrl ? g_enemyCtrl->m_lastId : 0);
        case -9930: return I(g_gameState.m_gameVar);
        case -9929: return I(hookInt(g_enemyHooks.bossPhotoCount));
        case -9928: return I(hookInt(g_enemyHooks.requiredPhotos));
        case -9927: return I((g_game && g_game->m_mode == 0 && g_mother.m_freshStart) ? 1 : 0);
        case -9914: return I(e.m_id);
        case -9913: return I(hookInt(g_enemyHooks.cameraAiming));
        case -9912: return I(hookInt(g_enemyHooks.bossesInFrame));
        case -9911: return F(b ? atan2F(b->m_data.m_final.m_vel.y, b->m_data.m_final.m_vel.x) : 0.0f);
        case -9910: return F(b ? b->m_data.m_abs.m_speed : 0.0f);
        default: break;
    }
    if (int* p = e.getIntVarPtr(id)) return I(*p);
    if (float* p = e.getFloatVarPtr(id)) return F(*p);
    return kVarNone;
}

}  // namespace

int EnemyInf::getIntVar(int id) {
    int iv = 0;
    float fv = 0.0f;
    switch (readVar(*this, id, false, &iv, &fv)) {
        case kVarInt: return iv;
        case kVarFloat: return sprtTruncInt(fv);
        default: return 0;
    }
}

float EnemyInf::getFloatVar(int id) {
    int iv = 0;
    float fv = 0.0f;
    switch (readVar(*this, id, true, &iv, &fv)) {
        case kVarInt: return static_cast<float>(iv);
        case kVarFloat: return fv;
        default: return 0.0f;
    }
}

// ---------------------------------------------------------------------------------------------
// Instructions

namespace {

struct Cmd {
    EnemyInf* e;
    EnemyDataInf& d;
    int i(int k) { return e->getIntParam(k); }
    float f(int k) { return e->getFloatParam(k); }
    // Parameters after a string at the front: string, then 4-byte parameters numbered from 1.
    int iAfter(uint32_t base, int k) {
        return e->m_current->intParamAt(base + 4u * static_cast<uint32_t>(k - 1), k);
    }
    float fAfter(uint32_t base, int k) {
        return e->m_current->floatParamAt(base + 4u * static_cast<uint32_t>(k - 1), k);
    }
    // The leading string and the byte offset of the parameter after it; null when damaged.
    const char* str(uint32_t* next) {
        uint32_t len = 0;
        const char* s = e->m_current->stringParam(0, &len);
        *next = 4 + len;
        return s;
    }
};

SprtInf* slotSprt(EnemyDataInf& d, int slot) {
    if (slot < 0 || slot >= kEnemySprites || !d.m_sprites[slot] || !g_sprtCtrl) return nullptr;
    return g_sprtCtrl->getSprt(d.m_sprites[slot]);
}

void showSprites(EnemyDataInf& d, bool show) {
    for (int i = 0; i < kEnemySprites; i++)
        if (SprtInf* s = slotSprt(d, i))
            s->m_flags = show ? (s->m_flags | kSprtVisible) : (s->m_flags & ~kSprtVisible);
}

// A kept sprite in slot `slot` running `script` of the enemy's sprite animation entry.
void setSlotSprite(EnemyDataInf& d, int slot, int script, int layer) {
    if (slot < 0 || slot >= kEnemySprites || !g_sprtCtrl || !g_enemyCtrl) return;
    if (d.m_sprites[slot]) g_sprtCtrl->deleteSprt(d.m_sprites[slot]);
    d.m_sprites[slot] = 0;
    if (script < 0) return;
    SprtGroupInf* g = g_enemyCtrl->anim(d.m_sprtAnim);
    if (!g) return;
    const Vec3 at = {d.m_final.m_pos.x + 320.0f, d.m_final.m_pos.y + 16.0f, d.m_final.m_pos.z};
    {
        LockHoldInf hold(LOCK_SPRITES);
        g_sprtCtrl->createSprt(&d.m_sprites[slot], &at, g, script, layer, 0);
    }
    SprtInf* s = slotSprt(d, slot);
    if (s) {
        s->m_flags |= kSprtShown;
        if (d.m_flags & kEnemyHidden) s->m_flags &= ~kSprtVisible;
    }
    if (slot == 0) {
        d.m_mainAnim = d.m_sprtAnim;
        d.m_mainScript = script;
        if (s && s->m_image) {
            d.m_visualSize.x = fabsF(s->m_image->m_height * s->m_scale.y);
            d.m_visualSize.y = fabsF(s->m_image->m_width * s->m_scale.x);
        }
    }
}

// An effect sprite that the enemy does not keep.
void effectSprite(EnemyDataInf& d, int entry, int script, bool atOrigin, bool head, float rotation) {
    if (!g_sprtCtrl || !g_enemyCtrl) return;
    SprtGroupInf* g = g_enemyCtrl->anim(entry);
    if (!g) return;
    const Vec3 p = d.m_final.m_pos;
    const Vec3 at = atOrigin ? Vec3{0.0f, 0.0f, 0.0f}
                             : ((d.m_flags & kEnemy3D) ? p : Vec3{p.x + 320.0f, p.y + 16.0f, p.z});
    LockHoldInf hold(LOCK_SPRITES);
    int32_t id = 0;
    g_sprtCtrl->createSprt(&id, &at, g, script, 9, head ? kCreateHead : 0);
    if (SprtInf* s = g_sprtCtrl->getSprt(id)) {
        s->m_flags |= kSprtShown;
        if (rotation != 0.0f) {
            s->m_rot.z = rotation;
            s->m_flags |= kSprtRotChanged;
        }
    }
}

void spawnChild(Cmd& c, int op) {
    uint32_t at = 0;
    const char* name = c.str(&at);
    if (!name || !g_enemyCtrl) return;
    const bool onlyWithoutBoss = op >= 265 && op <= 268;
    if (onlyWithoutBoss && g_enemyCtrl->m_bosses[0]) return;
    const int base = onlyWithoutBoss ? op - 265
                                     : (op == 256 || op == 280 ? 0
                                        : op == 257            ? 1
                                        : op == 260            ? 2
                                                               : 3);
    EnemySpawnInf r = {};
    const float x = c.fAfter(at, 1), y = c.fAfter(at, 2);
    r.m_life = c.iAfter(at, 3);
    r.m_spawnValue = c.iAfter(at, 4);
    r.m_mainItem = c.iAfter(at, 5);
    const bool relative = base == 0 || base == 2;
    r.m_pos = relative ? Vec3{c.d.m_final.m_pos.x + x, c.d.m_final.m_pos.y + y, c.d.m_final.m_pos.z}
                       : Vec3{x, y, 0.0f};
    r.m_mirror = base >= 2 ? 1 : 0;
    std::memcpy(r.m_i, c.d.m_i, sizeof r.m_i);
    std::memcpy(r.m_f, c.d.m_f, sizeof r.m_f);
    g_enemyCtrl->spawnEnemy(r, name);
}

// A 3D child at (p1, p2, p3) from the stage camera's eye.
void spawnChild3D(Cmd& c, bool onlyWithoutBoss) {
    uint32_t at = 0;
    const char* name = c.str(&at);
    if (!name || !g_enemyCtrl) return;
    if (onlyWithoutBoss && g_enemyCtrl->m_bosses[0]) return;
    const CameraInf& cam = g_mother.m_cameras[0];
    const Vec3 eye = {cam.m_position.x + cam.m_eyeOffset.x, cam.m_position.y + cam.m_eyeOffset.y, 0.0f};
    EnemySpawnInf r = {};
    r.m_pos = {c.fAfter(at, 1) + eye.x, c.fAfter(at, 2) + eye.y, c.fAfter(at, 3)};
    r.m_life = c.iAfter(at, 4);
    r.m_spawnValue = c.iAfter(at, 5);
    r.m_mainItem = c.iAfter(at, 6);
    r.m_is3D = 1;
    std::memcpy(r.m_i, c.d.m_i, sizeof r.m_i);
    std::memcpy(r.m_f, c.d.m_f, sizeof r.m_f);
    g_enemyCtrl->spawnEnemy(r, name);
}

void setAngleSpeed(EnemyDataInf& d, MotionInf& m, float a, float speed, bool mirrored) {
    a = keep(a, m.m_angle);
    if (mirrored) a = mirrorAngle(d, a);
    m.m_angle = normalizeAngle(a);
    m.m_speed = keep(speed, m.m_speed);
    setLinear(m);
}

void interpAngleSpeed(EnemyDataInf& d, MotionInf& m, InterpInf<Vec2>& ip, Cmd& c, bool mirrored) {
    const int frames = c.i(0), mode = c.i(1);
    float a = c.f(2), s = c.f(3);
    if (frames < 1) {
        ip.stop();
        return;
    }
    Vec2 from = {m.m_angle, m.m_speed};
    Vec2 to;
    if (mode == kInterpVelocity) {
        to = {a <= kKeep ? 0.0f : a, s <= kKeep ? 0.0f : s};
    } else {
        a = keep(a, m.m_angle);
        if (mirrored) a = mirrorAngle(d, a);
        to = {a, keep(s, m.m_speed)};
        if (to.x - from.x >= kPi) from.x += kPi2;
        else if (from.x - to.x >= kPi) to.x += kPi2;
    }
    ip.start(from, to, Vec2{0.0f, 0.0f}, Vec2{0.0f, 0.0f}, frames, mode);
    setLinear(m);
}

void toOrbit(MotionInf& m) {
    if (!(m.m_flags & MOTION_ORBIT)) m.m_vel = m.m_pos;  // the centre is where it stands
    m.m_flags |= MOTION_ORBIT;
}

// Interpolators of an orbit: the speed (the angle's component 0) and (radius, radius speed), from the
// current values; a duration below 1 stops them.
bool interpOrbit(MotionInf& m, InterpInf<Vec2>& speed, InterpInf<Vec2>& radius, int frames, int mode,
                 float angSpeed, float r, float rs) {
    if (frames < 1) {
        speed.stop();
        radius.stop();
        return false;
    }
    speed.start(Vec2{0.0f, m.m_speed}, Vec2{0.0f, keep(angSpeed, m.m_speed)}, Vec2{0, 0}, Vec2{0, 0}, frames,
                mode);
    radius.start(Vec2{m.m_radius, m.m_radiusSpeed}, Vec2{keep(r, m.m_radius), keep(rs, m.m_radiusSpeed)},
                 Vec2{0, 0}, Vec2{0, 0}, frames, mode);
    return true;
}

// A random heading that keeps the enemy inside its move limit, drifting towards the player's side.
float wanderAngle(const EnemyDataInf& d) {
    const float cx = d.m_moveLimit[0], cy = d.m_moveLimit[1], w = d.m_moveLimit[2], h = d.m_moveLimit[3];
    const float x = d.m_final.m_pos.x, y = d.m_final.m_pos.y;
    float angle;
    if (x < cx - w / 4.0f) {
        angle = randomAngle() / 3.0f;
    } else if (x > cx + w / 4.0f) {
        angle = normalizeAngle(randomAngle() / 3.0f + kPi);
    } else {
        const float a = randomAngle() / 4.0f;
        const int r = g_rand.rand16() % 3;
        const bool leftOfPlayer = x < playerPos().x;
        angle = (leftOfPlayer ? r != 0 : r == 0) ? a : a + kPi;
    }
    if (y < cy - h / 4.0f) angle = fabsF(angle);
    else if (y > cy + h / 4.0f) angle = -fabsF(angle);
    if (fabsF(angle + kPi / 2.0f) < 0.05f)
        angle = angle < -kPi / 2.0f ? -kPi / 2.0f - 0.05f : -kPi / 2.0f + 0.05f;
    if (fabsF(angle - kPi / 2.0f) < 0.05f)
        angle = angle < kPi / 2.0f ? kPi / 2.0f - 0.05f : kPi / 2.0f + 0.05f;
    return angle;
}
}  // namespace

int EnemyInf::execOp() {
    const int op = cmd().m_op;
    if (op < 256 || op > 612) return 0;
    EnemyDataInf& d = m_data;
    Cmd c{this, d};
    switch (op) {
        // ---- child enemies and sprites
        case 256:
        case 257:
        case 260:
        case 261:
        case 265:
        case 266:
        case 267:
        case 268:
        case 280: spawnChild(c, op); break;
        case 270:
        case 271: spawnChild3D(c, op == 271); break;
        case 258: {
            const int e = c.i(0);
            if (e >= 0 && e < kEnemyAnimEntries) d.m_sprtAnim = e;
            break;
        }
        case 259: setSlotSprite(d, c.i(0), c.i(1), d.m_layerOffset + kEnemyLayerBase); break;
        case 262: {
            const int slot = c.i(0), base = c.i(1);
            setSlotSprite(d, slot, base, kEnemyDirLayer);
            if (slot == 0) {
                d.m_flags |= kEnemyDirAnim;
                d.m_dirBase = base;
                d.m_lastDir = 0;
            }
            break;
        }
        case 263: effectSprite(d, c.i(0), c.i(1), false, true, 0.0f); break;
        case 264: effectSprite(d, c.i(0), c.i(1), true, true, 0.0f); break;
        case 272: effectSprite(d, c.i(0), c.i(1), false, false, 0.0f); break;
        case 273: effectSprite(d, c.i(0), c.i(1), false, true, c.f(2)); break;
        case 269: setSlotSprite(d, c.i(0), d.m_dirBase + 5, kEnemyDirLayer); break;
        case 274: setSlotSprite(d, c.i(0), d.m_dirBase + 5 + c.i(1), kEnemyDirLayer); break;
        case 275:
            if (c.i(0) >= 0 && c.i(0) < kEnemySprites && g_sprtCtrl)
                g_sprtCtrl->setInterrupt(d.m_sprites[c.i(0)], c.i(1));
            break;
        case 276:
            setSlotSprite(d, 0, d.m_dirBase, kEnemyDirLayer);
            d.m_flags &= ~kEnemyDirAnim;
            d.m_lastDir = 0;
            break;
        case 277:
            if (SprtInf* s = slotSprt(d, c.i(0))) {
                s->m_rot.z = c.f(1);
                s->m_flags |= kSprtRotChanged;
            }
            break;
        case 278:
            if (SprtInf* s = slotSprt(d, c.i(0))) s->setScale(c.f(1), c.f(2));
            break;
        case 279: {
            const int slot = c.i(0);
            if (slot >= 0 && slot < kEnemySprites) d.m_sprtOffsets[slot] = {c.f(1), c.f(2), 0.0f};
            break;
        }
        case 281: {
            const int slot = c.i(0), parent = c.i(1);
            if (slot >= 0 && slot < kEnemySprites && parent >= -1 && parent < kEnemySprites)
                d.m_sprtParents[slot] = parent;
            break;
        }
        case 282:
            d.m_deathAnim = c.i(0);
            d.m_deathScript = c.i(1);
            break;

        // ---- movement
        case 300:
        case 302: {
            MotionInf& m = op == 300 ? d.m_abs : d.m_rel;
            m.m_pos.x = keep(c.f(0), m.m_pos.x);
            m.m_pos.y = keep(c.f(1), m.m_pos.y);
            setLinear(m);
            d.updatePosition();
            break;
        }
        case 301:
        case 303: {
            MotionInf& m = op == 301 ? d.m_abs : d.m_rel;
            InterpInf<Vec3>& ip = op == 301 ? d.m_absPosInterp : d.m_relPosInterp;
            const int frames = c.i(0), mode = c.i(1);
            if (frames < 1) {
                ip.stop();
                break;
            }
            const Vec3 to = {keep(c.f(2), m.m_pos.x), keep(c.f(3), m.m_pos.y), 0.0f};
            ip.start(m.m_pos, to, Vec3{0, 0, 0}, Vec3{0, 0, 0}, frames, mode);
            setLinear(m);
            break;
        }
        case 304:
        case 306:
        case 328:
        case 330: {
            MotionInf& m = (op == 304 || op == 328) ? d.m_abs : d.m_rel;
            setAngleSpeed(d, m, c.f(0), c.f(1), op == 304 || op == 306);
            break;
        }
        case 305:
        case 307:
        case 329:
        case 331: {
            const bool abs = op == 305 || op == 329;
            interpAngleSpeed(d, abs ? d.m_abs : d.m_rel, abs ? d.m_absAngleInterp : d.m_relAngleInterp, c,
                             op == 305 || op == 307);
            break;
        }
        case 308:
        case 310: {
            MotionInf& m = op == 308 ? d.m_abs : d.m_rel;
            toOrbit(m);
            m.m_angle = keep(c.f(0), m.m_angle);
            m.m_speed = keep(c.f(1), m.m_speed);
            m.m_radius = keep(c.f(2), m.m_radius);
            m.m_radiusSpeed = keep(c.f(3), m.m_radiusSpeed);
            m.applyOrbit();
            d.updatePosition();
            break;
        }
        case 309:
        case 311: {
            const bool abs = op == 309;
            MotionInf& m = abs ? d.m_abs : d.m_rel;
            if (interpOrbit(m, abs ? d.m_absAngleInterp : d.m_relAngleInterp,
                            abs ? d.m_absRadiusInterp : d.m_relRadiusInterp, c.i(0), c.i(1), c.f(2), c.f(3),
                            c.f(4)))
                m.m_flags |= MOTION_ORBIT;
            break;
        }
        case 312:
        case 313: {
            MotionInf& m = op == 312 ? d.m_abs : d.m_rel;
            const int frames = c.i(0), mode = c.i(1);
            const float speed = c.f(2);
            const float a = wanderAngle(d);
            (op == 312 ? d.m_absAngleInterp : d.m_relAngleInterp)
                .start(Vec2{a, speed}, Vec2{a, 0.0f}, Vec2{0, 0}, Vec2{0, 0}, frames, mode);
            setLinear(m);
            break;
        }
        case 318:
        case 319: {
            MotionInf& m = op == 318 ? d.m_abs : d.m_rel;
            m.m_vel.x = keep(c.f(0), m.m_vel.x);
            m.m_vel.y = keep(c.f(1), m.m_vel.y);
            m.applyOrbit();
            d.updatePosition();
            break;
        }
        case 320:
        case 322: {
            MotionInf& m = op == 320 ? d.m_abs : d.m_rel;
            toOrbit(m);
            m.m_flags |= MOTION_ELLIPSE;
            m.m_angle = keep(c.f(0), m.m_angle);
            m.m_speed = keep(c.f(1), m.m_speed);
            m.m_radius = keep(c.f(2), m.m_radius);
            m.m_radiusSpeed = keep(c.f(3), m.m_radiusSpeed);
            m.m_ellipseRot = keep(c.f(4), m.m_ellipseRot);
            m.m_ellipseScale = keep(c.f(5), m.m_ellipseScale);
            break;
        }
        case 321:
        case 323: {
            const bool abs = op == 321;
            MotionInf& m = abs ? d.m_abs : d.m_rel;
            InterpInf<Vec2>& el = abs ? d.m_absEllipseInterp : d.m_relEllipseInterp;
            const int frames = c.i(0), mode = c.i(1);
            if (!interpOrbit(m, abs ? d.m_absAngleInterp : d.m_relAngleInterp,
                             abs ? d.m_absRadiusInterp : d.m_relRadiusInterp, frames, mode, c.f(2), c.f(3),
                             c.f(4))) {
                el.stop();
                break;
            }
            el.start(Vec2{m.m_ellipseRot, m.m_ellipseScale},
                     Vec2{keep(c.f(5), m.m_ellipseRot), keep(c.f(6), m.m_ellipseScale)}, Vec2{0, 0},
                     Vec2{0, 0}, frames, mode);
            m.m_vel = m.m_pos;
            m.m_flags |= MOTION_ORBIT | MOTION_ELLIPSE;
            break;
        }
        case 325:
        case 326: {
            MotionInf& m = op == 325 ? d.m_abs : d.m_rel;
            InterpInf<Vec3>& ip = op == 325 ? d.m_absPosInterp : d.m_relPosInterp;
            const int frames = c.i(0);
            const Vec3 m0 = {c.f(1), c.f(2), 0.0f};
            const Vec3 to = {keep(c.f(3), m.m_pos.x), keep(c.f(4), m.m_pos.y), 0.0f};
            const Vec3 m1 = {c.f(5), c.f(6), 0.0f};
            ip.start(m.m_pos, to, m0, m1, frames, kInterpHermite);
            break;
        }
        case 314:
        case 315:
            if (EnemyInf* b = g_enemyCtrl ? g_enemyCtrl->m_bosses[0] : nullptr) {
                (op == 314 ? d.m_abs : d.m_rel).m_pos = b->m_data.m_final.m_pos;
                d.updatePosition();
            }
            break;
        case 316:
        case 317: {
            MotionInf& m = op == 316 ? d.m_abs : d.m_rel;
            m.m_pos.x += c.f(0);
            m.m_pos.y += c.f(1);
            m.m_pos.z += c.f(2);
            d.updatePosition();
            break;
        }
        case 324:
            if (c.i(0) & 1) d.m_flags |= kEnemyMirrored;
            else d.m_flags &= ~kEnemyMirrored;
            break;
        case 327:
            d.m_abs.m_pos = {d.m_abs.m_pos.x + d.m_rel.m_pos.x, d.m_abs.m_pos.y + d.m_rel.m_pos.y,
                             d.m_abs.m_pos.z + d.m_rel.m_pos.z};
            d.m_rel.m_pos = {0.0f, 0.0f, 0.0f};
            d.m_abs.m_speed = d.m_rel.m_speed = 0.0f;
            d.m_abs.m_vel = d.m_rel.m_vel = {0.0f, 0.0f, 0.0f};
            setLinear(d.m_abs);
            setLinear(d.m_rel);
            d.m_absPosInterp.stop();
            d.m_relPosInterp.stop();
            d.m_absAngleInterp.stop();
            d.m_relAngleInterp.stop();
            d.m_absRadiusInterp.stop();
            d.m_relRadiusInterp.stop();
            d.m_absEllipseInterp.stop();
            d.m_relEllipseInterp.stop();
            break;
        case 332:
        case 333:
            if (EnemyInf* t = g_enemyCtrl ? g_enemyCtrl->findEnemy(c.i(0)) : nullptr) {
                (op == 332 ? d.m_abs : d.m_rel).m_pos = t->m_data.m_final.m_pos;
                d.updatePosition();
            }
            break;

        // ---- properties, bosses and scene control
        case 400: d.m_photoBox = {c.f(0), c.f(1)}; break;
        case 401: d.m_hitBox = {c.f(0), c.f(1)}; break;
        case 402:
            d.m_flags |= static_cast<uint32_t>(c.i(0));
            if (d.m_flags & kEnemyHidden) showSprites(d, false);
            break;
        case 403:
            d.m_flags &= ~static_cast<uint32_t>(c.i(0));
            if (!(d.m_flags & kEnemyHidden)) showSprites(d, true);
            break;
        case 404:
            d.m_moveLimit[0] = c.f(0);
            d.m_moveLimit[1] = c.f(1);
            d.m_moveLimit[2] = c.f(2);
            d.m_moveLimit[3] = c.f(3);
            d.m_flags |= kEnemyMoveLimit;
            break;
        case 405: d.m_flags &= ~kEnemyMoveLimit; break;
        case 406:
            d.m_drop.m_extraCount = 0;
            d.m_drop.m_third = 0;
            break;
        case 407: {
            const int k = c.i(0), v = c.i(1);
            if (k == 0) d.m_drop.m_mainItem = v;
            else if (k == 1) d.m_drop.m_extraCount = v;
            else if (k == 2) d.m_drop.m_third = v;
            break;
        }
        case 408:
            d.m_drop.m_width = c.f(0);
            d.m_drop.m_height = c.f(1);
            break;
        case 409: dropItems(); break;
        case 410: d.m_drop.m_mainItem = c.i(0); break;
        case 411:
            d.m_life = d.m_maxLife = d.m_segmentLife = c.i(0);
            if (d.m_flags & kEnemyBoss) d.m_flags |= kEnemyStrong;
            break;
        case 412: {
            const int slot = c.i(0);
            if (!g_enemyCtrl) break;
            g_enemyCtrl->m_ctrlFlags &= ~1u;
            if (slot >= kEnemyBossSlots) {
                g_log.print("Enemy script: boss slot %d does not exist.\r\n", slot);
            } else if (slot >= 0) {
                g_enemyCtrl->claimBossSlot(this, slot);
                d.m_flags |= kEnemyBoss;
            } else {
                g_enemyCtrl->releaseBossSlots(this);
                d.m_flags &= ~kEnemyBoss;
            }
            break;
        }
        case 413: d.m_timer.set(0); break;
        case 414: {
            const int slot = c.i(0);
            if (slot < 0 || slot >= kEnemyInterrupts) break;
            const int count = c.i(1), time = c.i(2);
            uint32_t len = 0;
            const char* sub = m_current->stringParam(12, &len);
            if (!sub) break;
            d.m_interrupts[slot].m_countThreshold = count;
            if (count >= 0) setInterrupt(slot, time, sub);
            break;
        }
        case 415: d.m_countdownA.set(c.i(0)); break;
        case 416: g_sound.playSeAt(c.i(0), d.m_final.m_pos.x); break;
        case 417: ScreenInf::create(1, c.i(0), c.i(1), c.i(2), 73); break;
        case 418:
            if (g_enemyHooks.startMsg) g_enemyHooks.startMsg(c.i(0));
            if (g_bullet) g_bullet->cancelAll();
            if (g_enemyHooks.cancelLasersMode) g_enemyHooks.cancelLasersMode(0);
            if (g_enemyCtrl) g_enemyCtrl->killAll();
            break;
        case 419:
            if (g_enemyHooks.msgWaiting && g_enemyHooks.msgWaiting()) return -1;
            break;
        case 420:
            if (g_enemyCtrl && g_enemyCtrl->m_bosses[0]) return -1;
            break;
        case 421: {
            const int slot = c.i(0);
            uint32_t len = 0;
            const char* sub = m_current->stringParam(4, &len);
            if (sub && slot >= 0 && slot < kEnemyInterrupts) d.m_interrupts[slot].m_timeSub = sub;
            break;
        }
        case 425:
            if (g_enemyCtrl) g_enemyCtrl->killAll();
            break;
        case 426: {
            const float r = c.f(0);
            d.m_protectRadiusSq = r * r;
            break;
        }
        case 429:
        case 430:
        case 431:
        case 436: {
            float* v = getFloatParamPtr(0);
            const int lv = g_gameState.m_rankLevel;
            float r;
            bool set = true;
            if (op == 429) {
                set = lv >= 512;
                r = c.f(2);
            } else if (op == 430) {
                r = lv >= 600    ? c.f(4)
                    : lv >= 200  ? c.f(3)
                    : lv >= -200 ? c.f(2)
                    : lv >= -400 ? c.f(1)
                                 : 0.0f;
                set = lv >= -400;
            } else if (op == 431) {
                const float a = c.f(1), b = c.f(2);
                r = a + (b - a) * static_cast<float>(lv + 1024) / 2048.0f;
            } else {
                const int rv = g_gameState.m_rank;
                set = rv >= 0 && rv <= 4;
                r = set ? c.f(rv == 4 ? 4 : rv + 1) : 0.0f;
            }
            if (v && set) *v = r;
            break;
        }
        case 432:
        case 433:
        case 434:
        case 435: {
            int* v = getIntParamPtr();
            const int lv = g_gameState.m_rankLevel;
            int r;
            bool set = true;
            if (op == 432) {
                set = lv >= 512;
                r = c.i(2);
            } else if (op == 433) {
                r = lv >= 600 ? c.i(4) : lv >= 200 ? c.i(3) : lv >= -200 ? c.i(2) : lv >= -400 ? c.i(1) : 0;
                set = lv >= -400;
            } else if (op == 434) {
                const int64_t a = c.i(1), b = c.i(2);
                r = static_cast<int>(a + (b - a) * (static_cast<int64_t>(lv) + 1024) / 2048);
            } else {
                const int rv = g_gameState.m_rank;
                set = rv >= 0 && rv <= 4;
                r = set ? c.i(rv == 4 ? 4 : rv + 1) : 0;
            }
            if (v && set) *v = r;
            break;
        }
        case 441: d.m_countdownB.set(c.i(0)); break;
        case 445:
            if (g_enemyHooks.cancelLasers) g_enemyHooks.cancelLasers();
            break;
        case 444:
            if (c.i(0) & 1) d.m_flags |= 0x8000000u;
            else d.m_flags &= ~0x8000000u;
            break;
        case 446:
            if (c.i(0) & 1) d.m_flags |= 0x10000000u;
            else d.m_flags &= ~0x10000000u;
            d.m_flags &= ~0x20000000u;
            d.m_spare[0] = c.i(1);
            d.m_spare[1] = d.m_dirBase;
            break;
        case 447: g_gameSpeed = c.f(0); break;
        case 448: {
            const int rv = g_gameState.m_rank;
            const int k = rv >= 0 && rv <= 2 ? rv : 3;
            rewindClock(static_cast<float>(c.i(k)));
            break;
        }
        case 449:
            if (c.i(0) & 1) d.m_flags |= 0x80000000u;
            else d.m_flags &= ~0x80000000u;
            break;
        case 450: d.m_killKey = c.i(0); break;
        case 451:
            if (g_enemyCtrl) g_enemyCtrl->killAllByKey(c.i(0));
            break;
        case 452: d.m_layerOffset = c.i(0); break;
        case 453: d.m_unreadWord = c.i(0); break;
        case 455:
            if (int* v = getIntParamPtr()) *v = g_enemyCtrl ? g_enemyCtrl->isAlive(c.i(1)) : 0;
            break;
        case 456: {
            float* px = getFloatParamPtr(0);
            float* py = getFloatParamPtr(1);
            if (EnemyInf* t = g_enemyCtrl ? g_enemyCtrl->findEnemy(c.i(2)) : nullptr) {
                if (px) *px = t->m_data.m_final.m_pos.x;
                if (py) *py = t->m_data.m_final.m_pos.y;
            }
            break;
        }
        case 457:
            if (g_enemyHooks.sceneOver) g_enemyHooks.sceneOver();
            g_gameSpeed = 1.0f;
            break;
        case 458: g_gameState.setSceneClock(c.i(0)); break;
        case 460:
            if (g_enemyHooks.setPhotoMultiplier) g_enemyHooks.setPhotoMultiplier(c.f(0));
            break;
        case 461:
            if (g_enemyHooks.setChargeMultiplier) g_enemyHooks.setChargeMultiplier(c.f(0));
            break;
        case 462: d.m_photoValue = c.i(0); break;
        case 463: {
            uint32_t len = 0;
            const char* sub = m_current->stringParam(0, &len);
            if (sub) d.m_photoSub = sub;
            break;
        }
        case 526: {
            delete d.m_bossMesh;
            d.m_bossMesh = nullptr;
            d.m_auraTarget = c.f(0);
            d.m_auraRadius = 16.0f;
            d.m_auraColor = static_cast<uint32_t>(c.i(1));
            d.m_auraPhase[0] = d.m_auraPhase[1] = 0.0f;
            if (d.m_auraTarget > 0.0f) {
                d.m_bossMesh = new (std::nothrow) RMeshInf();
                if (d.m_bossMesh) d.m_bossMesh->init(17, 17);
            }
            break;
        }
        default: break;
    }
    return 0;
}
