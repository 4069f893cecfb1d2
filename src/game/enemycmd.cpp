// The enemy's instruction set and special variables. Numbers without an instruction do nothing;
// variable ids without a value read 0 and have no address, so stores through them are dropped.
#include <cstring>
#include <new>

#include "core/kovfile.h"
#include "core/kovthread.h"
#include "core/playfield.h"
#include "core/screen.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "game/background.h"
#include "game/card.h"
#include "game/cardname.h"
#include "game/enemy.h"
#include "game/front.h"
#include "game/game.h"
#include "game/item.h"
#include "game/laser.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/photo.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/rmesh.h"
#include "game/smollscore.h"

namespace {

// Script value for leaving a component as it is. keep tests with <=, so a parameter at or below
// -999999 counts as well, and no real coordinate, angle or speed may lie that low.
constexpr float kKeep = -999999.0f;

float keep(float v, float current) { return v <= kKeep ? current : v; }

// Reflects a heading left to right for a mirrored enemy and returns it untouched for the others.
// The two steps amount to pi - a: 0 (right) becomes -pi/2 after the inner subtraction and pi
// (left) at the end, while pi/2 comes out as pi/2. The normalizing keeps the result within one
// turn.
float mirrorAngle(const EnemyDataInf& d, float a) {
    if (!(d.m_flags & kEnemyMirrored)) return a;
    return normalizeAngle(kPi / 2.0f - normalizeAngle(a - kPi / 2.0f));
}

// Without a player the origin stands in, so callers need no test of their own; distances and sides
// are then measured from (0, 0).
Vec3 playerPos() { return g_player ? g_player->m_pos : Vec3{0.0f, 0.0f, 0.0f}; }

// Leaves orbit and ellipse mode. Angle, speed and radius keep their values, so a later orbit
// instruction with kept parameters picks them up again.
void setLinear(MotionInf& m) { m.m_flags &= ~static_cast<uint32_t>(MOTION_ORBIT | MOTION_ELLIPSE); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Special variables

int* EnemyInf::getIntVarPtr(int id) {
    EnemyDataInf& d = m_data;
    // In each range the added constant is the negated first id, which gives the array index: id
    // -9983 gives -9983 + 9985 = 2, so m_i[2].
    if (id >= -9985 && id <= -9982) return &d.m_i[id + 9985];
    // These ids belong to the manager, not to one enemy, so every script shares them. Without a
    // manager they fall through to null like an unknown id.
    if (g_enemyCtrl) {
        if (id >= -9949 && id <= -9947) return &g_enemyCtrl->m_counters[id + 9949];
        if (id >= -9926 && id <= -9923) return &g_enemyCtrl->m_globalInts[id + 9926];
    }
    if (id >= -9943 && id <= -9940) {
        // The variables of the boss in slot 0, shared by its helpers. With no boss there, the same
        // ids lead to the enemy's own m_i, so the address is valid either way.
        EnemyInf* b = g_enemyCtrl ? g_enemyCtrl->m_bosses[0] : nullptr;
        return &(b ? b->m_data : d).m_i[id + 9943];
    }
    return nullptr;
}

float* EnemyInf::getFloatVarPtr(int id) {
    EnemyDataInf& d = m_data;
    // Just the x and y of the absolute and relative motion can be written here. The ids -9975 to
    // -9972 read the same four values but have no address, and neither has the final position.
    switch (id) {
        case -9995: return &d.m_abs.m_pos.x;
        case -9994: return &d.m_abs.m_pos.y;
        case -9993: return &d.m_rel.m_pos.x;
        case -9992: return &d.m_rel.m_pos.y;
        default: break;
    }
    if (id >= -9981 && id <= -9978) return &d.m_f[id + 9981];
    // Second half of m_f: id -9935 gives index 4 and -9932 gives 7. The line above covers 0 to 3.
    if (id >= -9935 && id <= -9932) return &d.m_f[4 + id + 9935];
    if (id >= -9939 && id <= -9936) {
        // Same fallback as the boss integers: the enemy's own floats when slot 0 is empty. These
        // ids reach m_f[0] to m_f[3] and not the upper four.
        EnemyInf* b = g_enemyCtrl ? g_enemyCtrl->m_bosses[0] : nullptr;
        return &(b ? b->m_data : d).m_f[id + 9939];
    }
    if (g_enemyCtrl && id >= -9922 && id <= -9915) return &g_enemyCtrl->m_globalFloats[id + 9922];
    return nullptr;
}

namespace {

// Kind of value readVar delivered. getIntVar and getFloatVar convert by it, so a new variable
// needs one case and not one for each type.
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
        // The mask clears the sign bit, so scripts get 0 to 0x7fffffff and can take a remainder
        // without negative results.
        case -10000: return I(static_cast<int32_t>(g_rand.rand32() & 0x7fffffffu));
        // An int read draws from g_rand here too, and getIntVar then converts the number. -9998
        // below differs: it returns before the draw, so an int read leaves the generator where it
        // was.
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
        // One timer with two views: a float read gets the fractional clock, an int read the whole
        // count.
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
        // With slot 0 empty, -9963 and -9962 together give the point (0, 128), so a script that
        // aims at the boss still has a target.
        case -9962: return F(b ? b->m_data.m_final.m_pos.y : 128.0f);
        case -9961: {
            // Int reads only; a float read ends as 0. The value is the script number of the sprite
            // in slot 0, or 0 when that slot holds no sprite.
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
        // Four yes-or-no questions about the rank: -9953 asks for rank 0, since -9953 + 9953 = 0,
        // and -9950 for rank 3. At rank 4 all four answer 0.
        case -9950: return I(g_gameState.m_rank == id + 9953 ? 1 : 0);
        case -9946: return I(g_enemyCtrl ? g_enemyCtrl->m_count : 0);
        // Packs two values into one number: counter 1 with character 1 gives 1 + 2 * 1 = 3.
        case -9945: return I(g_gameState.m_counterA + 2 * g_gameState.m_character);
        case -9944: {
            // Distance in x and y alone; the depth of a 3D enemy does not count.
            const Vec3 pl = playerPos();
            const Vec2 v = {pl.x - d.m_final.m_pos.x, pl.y - d.m_final.m_pos.y};
            return F(vecLength(v));
        }
        case -9931: return I(g_enemyCtrl ? g_enemyCtrl->m_lastId : 0);
        case -9930: return I(g_gameState.m_gameVar);
        case -9929: return I(g_player ? g_player->m_camera.m_bossPhotos : 0);
        case -9928: return I(g_player ? g_player->m_camera.m_requiredPhotos : 0);
        case -9927: return I(freshStartSeen() ? 1 : 0);
        case -9914: return I(e.m_id);
        case -9913: return I(g_player && g_player->m_camera.m_state == kCameraAiming ? 1 : 0);
        case -9912: return I(g_player ? g_player->countBossesInFrame(nullptr) : 0);
        case -9911: return F(b ? atan2F(b->m_data.m_final.m_vel.y, b->m_data.m_final.m_vel.x) : 0.0f);
        case -9910: return F(b ? b->m_data.m_abs.m_speed : 0.0f);
        default: break;
    }
    // Variables that have an address are read through it, so a read and a store use the same
    // memory. The int and float id ranges do not overlap, so the order of the two tests does not
    // matter.
    if (int* p = e.getIntVarPtr(id)) return I(*p);
    if (float* p = e.getFloatVarPtr(id)) return F(*p);
    return kVarNone;
}

}  // namespace

// A float variable is converted by sprtTruncInt, and an id without a value gives 0. Reading can
// have a side effect: the random ids advance g_rand on each read.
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

// What an instruction function gets: the enemy, its state and the number that was called. d refers
// into *e, so a Cmd must not outlive the enemy; execOp makes one on the stack for each call. The
// number matters to opEmitter alone, which serves many instructions.
struct Cmd {
    EnemyInf* e;
    EnemyDataInf& d;
    int op;
    int i(int k) { return e->getIntParam(k); }
    float f(int k) { return e->getFloatParam(k); }
    // Parameters after a string at the front: string, then 4-byte parameters numbered from 1.
    int iAfter(uint32_t base, int k) {
        // The offset counts from the end of the string, while k is also handed on as the
        // parameter's number. With next = 12 after an 8-byte string, parameter 3 lies at 12 + 4 *
        // 2 = 20.
        return e->m_current->intParamAt(base + 4u * static_cast<uint32_t>(k - 1), k);
    }
    float fAfter(uint32_t base, int k) {
        return e->m_current->floatParamAt(base + 4u * static_cast<uint32_t>(k - 1), k);
    }
    // The leading string and the byte offset of the parameter after it; null when damaged.
    const char* str(uint32_t* next) {
        // The 4 added to the length is the word in front of the string's bytes. Callers test the
        // returned pointer before they use the offset.
        uint32_t len = 0;
        const char* s = e->m_current->stringParam(0, &len);
        *next = 4 + len;
        return s;
    }
};

// A script value used as an index: inside [lo, hi], or a log line and false.
bool inRange(int v, int lo, int hi, const char* what) {
    // Both ends are allowed. A refused value prints a line every time, so an instruction repeated
    // each frame logs each frame; the caller then leaves the enemy's state as it was.
    if (v >= lo && v <= hi) return true;
    g_log.print("Enemy script: %s %d is out of range.\r\n", what, v);
    return false;
}

// Null for a slot outside the table (logged), for an empty slot and without the sprite manager.
// Sprites are kept by id and looked up on each use, so callers must also expect null for an id
// that no longer finds one.
SprtInf* slotSprt(EnemyDataInf& d, int slot) {
    if (!inRange(slot, 0, kEnemySprites - 1, "sprite slot") || !d.m_sprites[slot] || !g_sprtCtrl)
        return nullptr;
    return g_sprtCtrl->getSprt(d.m_sprites[slot]);
}

void showSprites(EnemyDataInf& d, bool show) {
    // Changes just the sprites' visible bit. kEnemyHidden is the callers' business: opSetFlags and
    // opClearFlags change it first and then bring the sprites in line. Empty slots are skipped
    // without a log line.
    for (int i = 0; i < kEnemySprites; i++)
        if (SprtInf* s = slotSprt(d, i))
            s->m_flags = show ? (s->m_flags | kSprtVisible) : (s->m_flags & ~kSprtVisible);
}

// A kept sprite in slot `slot` running `script` of the enemy's sprite animation entry.
void setSlotSprite(EnemyDataInf& d, int slot, int script, int layer) {
    if (!inRange(slot, 0, kEnemySprites - 1, "sprite slot") || !g_sprtCtrl || !g_enemyCtrl) return;
    // The old sprite goes before anything else can fail, so a negative script is the way to empty
    // a slot, and a missing animation file leaves it empty too. Zeroing the id keeps the slot from
    // naming a deleted sprite.
    if (d.m_sprites[slot]) g_sprtCtrl->deleteSprt(d.m_sprites[slot]);
    d.m_sprites[slot] = 0;
    if (script < 0) return;
    SprtGroupInf* g = g_enemyCtrl->anim(d.m_sprtAnim);
    if (!g) return;
    const Vec3 at = playfieldToScreen(d.m_final.m_pos);
    {
        LockHoldInf hold(LOCK_SPRITES);
        g_sprtCtrl->createSprt(&d.m_sprites[slot], &at, g, script, layer, 0);
    }
    SprtInf* s = slotSprt(d, slot);
    if (s) {
        s->m_flags |= kSprtShown;
        // A hidden enemy that gets a new sprite must not show through it. opClearFlags makes the
        // sprite visible once kEnemyHidden is gone.
        if (d.m_flags & kEnemyHidden) s->m_flags &= ~kSprtVisible;
    }
    // Slot 0 is the main sprite. Its animation entry and script are noted even when no sprite came
    // of it; the visual size needs a loaded image and otherwise keeps its old value. fabsF keeps
    // the size positive for a sprite flipped by a negative scale.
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
    if (!inRange(entry, 0, kEnemyAnimEntries - 1, "animation entry") || !g_sprtCtrl || !g_enemyCtrl) return;
    SprtGroupInf* g = g_enemyCtrl->anim(entry);
    if (!g) return;
    const Vec3 p = d.m_final.m_pos;
    // A 3D enemy hands over its position unconverted, while a flat one is shifted from play field
    // to screen coordinates. The origin form ignores the enemy's position altogether.
    const Vec3 at = atOrigin ? Vec3{0.0f, 0.0f, 0.0f} : ((d.m_flags & kEnemy3D) ? p : playfieldToScreen(p));
    LockHoldInf hold(LOCK_SPRITES);
    int32_t id = 0;
    g_sprtCtrl->createSprt(&id, &at, g, script, kEnemyEffectLayer, head ? kCreateHead : 0);
    if (SprtInf* s = g_sprtCtrl->getSprt(id)) {
        s->m_flags |= kSprtShown;
        // Zero leaves the rotation as the sprite's creation made it, so a rotated effect (273)
        // with angle 0 comes out like the plain one (263).
        if (rotation != 0.0f) {
            s->m_rot.z = rotation;
            s->m_flags |= kSprtRotChanged;
        }
    }
}

// The play-field point on which a 3D parent's point shows through the stage camera: its screen
// projection through camera block 0, less the play field's screen offset (the sprites' shift).
Vec3 projectedChildPos(const Vec3& at) {
    // The depth is dropped and spawnChild leaves m_is3D at 0, so the child is an ordinary flat
    // enemy from here on. It appears where the parent's point is seen now and does not follow the
    // stage camera afterwards.
    const Vec3 s = cameraProject(at, &g_mother.m_cameras[kBlockPlayfield]);
    return {s.x - kPlayfieldScreenX, s.y - kPlayfieldScreenY, 0.0f};
}

// A child at the parent's position plus (p1, p2) (relative) or at (p1, p2), mirrored or not; the
// unmirrored relative child of a 3D parent at the projection of that point.
void spawnChild(Cmd& c, bool relative, bool mirror, bool onlyWithoutBoss) {
    uint32_t at = 0;
    const char* name = c.str(&at);
    if (!name || !g_enemyCtrl) return;
    // Tested before any number is read, so a spawn skipped because of a boss has no other effect.
    if (onlyWithoutBoss && g_enemyCtrl->m_bosses[0]) return;
    // Cleared whole, so the fields not set below, m_is3D among them, are 0.
    EnemySpawnInf r = {};
    const float x = c.fAfter(at, 1), y = c.fAfter(at, 2);
    r.m_life = c.iAfter(at, 3);
    r.m_spawnValue = c.iAfter(at, 4);
    r.m_mainItem = c.iAfter(at, 5);
    const Vec3& p = c.d.m_final.m_pos;
    // Absolute children lie at depth 0. Relative ones take the parent's z, except the projected
    // child. For a parent at (100, 50, 0), parameters (20, -10) give (120, 40, 0).
    if (!relative) r.m_pos = {x, y, 0.0f};
    else if (!mirror && (c.d.m_flags & kEnemy3D)) r.m_pos = projectedChildPos({p.x + x, p.y + y, p.z});
    else r.m_pos = {p.x + x, p.y + y, p.z};
    r.m_mirror = mirror ? 1 : 0;
    // The child gets a copy of the parent's eight float and four integer variables as they stand
    // now. That is how a script passes arguments to it; what the parent stores later does not
    // reach the record.
    std::memcpy(r.m_i, c.d.m_i, sizeof r.m_i);
    std::memcpy(r.m_f, c.d.m_f, sizeof r.m_f);
    // The result is not looked at: the parent's script goes on in the same way whether or not an
    // enemy was made.
    g_enemyCtrl->spawnEnemy(r, name);
}

// A 3D child at (p1, p2, p3) from the stage camera's eye.
void spawnChild3D(Cmd& c, bool onlyWithoutBoss) {
    uint32_t at = 0;
    const char* name = c.str(&at);
    if (!name || !g_enemyCtrl) return;
    if (onlyWithoutBoss && g_enemyCtrl->m_bosses[0]) return;
    const CameraInf& cam = g_mother.m_cameras[kBlockPlayfield];
    // Only x and y follow the camera; the eye's z is taken as 0, so p3 is the depth as written.
    // With the camera at (100, 40), an eye offset of (0, -10) and parameters (5, 5, 300), the
    // child starts at (105, 35, 300).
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

// Sets angle and speed at once and ends any orbit. The stored angle is normalized, which the turn
// correction in interpAngleSpeed relies on.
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
    // Stops the change where it is: angle and speed keep the values reached so far, and an orbit
    // is not ended, because setLinear below is skipped.
    if (frames < 1) {
        ip.stop();
        return;
    }
    Vec2 from = {m.m_angle, m.m_speed};
    Vec2 to;
    // In this mode the pair is passed on as written, without mirroring or turn correction, and a
    // kept parameter becomes 0 and not the current value.
    if (mode == kInterpVelocity) {
        to = {a <= kKeep ? 0.0f : a, s <= kKeep ? 0.0f : s};
    } else {
        a = keep(a, m.m_angle);
        if (mirrored) a = mirrorAngle(d, a);
        to = {a, keep(s, m.m_speed)};
        // Takes the shorter way round. From 3.0 to -3.0 the plain difference is -6.0; since from -
        // to is at least pi, the target becomes -3.0 + 2 pi = 3.283 and the enemy turns by 0.283.
        // One correction is enough for two angles between -pi and pi.
        if (to.x - from.x >= kPi) from.x += kPi2;
        else if (from.x - to.x >= kPi) to.x += kPi2;
    }
    ip.start(from, to, Vec2{0.0f, 0.0f}, Vec2{0.0f, 0.0f}, frames, mode);
    setLinear(m);
}

void toOrbit(MotionInf& m) {
    // While a motion orbits, m_vel holds the centre and not a velocity. It is filled on entry
    // only: later m_pos is a point on the circle, and copying it again would move the centre
    // there.
    if (!(m.m_flags & MOTION_ORBIT)) m.m_vel = m.m_pos;  // the centre is where it stands
    m.m_flags |= MOTION_ORBIT;
}

// Interpolators of an orbit: the speed (the angle's component 0) and (radius, radius speed), from the
// current values; a duration below 1 stops them.
bool interpOrbit(MotionInf& m, InterpInf<Vec2>& speed, InterpInf<Vec2>& radius, int frames, int mode,
                 float angSpeed, float r, float rs) {
    // Stops both interpolators together and reports false, by which the callers know not to switch
    // the motion into orbit mode.
    if (frames < 1) {
        speed.stop();
        radius.stop();
        return false;
    }
    speed.start(Vec2{0.0f, m.m_speed}, Vec2{0.0f, keep(angSpeed, m.m_speed)}, Vec2{0, 0}, Vec2{0, 0}, frames,
                mode);
    // Both ends come from the motion's current values wherever a parameter is kept, so that
    // component stays constant while the others change.
    radius.start(Vec2{m.m_radius, m.m_radiusSpeed}, Vec2{keep(r, m.m_radius), keep(rs, m.m_radiusSpeed)},
                 Vec2{0, 0}, Vec2{0, 0}, frames, mode);
    return true;
}

// A random heading that keeps the enemy inside its move limit, drifting towards the player's side.
float wanderAngle(const EnemyDataInf& d) {
    const float cx = d.m_moveLimit[0], cy = d.m_moveLimit[1], w = d.m_moveLimit[2], h = d.m_moveLimit[3];
    const float x = d.m_final.m_pos.x, y = d.m_final.m_pos.y;
    float angle;
    // The move limit is split by quarters of its width. With centre 0 and width 200, an enemy at x
    // = -60 is left of -50 and gets a heading in a cone around 0, to the right; beyond +50 the
    // same cone is turned by pi, to the left.
    if (x < cx - w / 4.0f) {
        angle = randomAngle() / 3.0f;
    } else if (x > cx + w / 4.0f) {
        angle = normalizeAngle(randomAngle() / 3.0f + kPi);
    } else {
        const float a = randomAngle() / 4.0f;
        // In the middle half the player's side wins two times in three: left of the player, r = 1
        // or 2 goes right and r = 0 goes left; otherwise only r = 0 goes right.
        const int r = g_rand.rand16() % 3;
        const bool leftOfPlayer = x < playerPos().x;
        angle = (leftOfPlayer ? r != 0 : r == 0) ? a : a + kPi;
    }
    if (y < cy - h / 4.0f) angle = fabsF(angle);
    else if (y > cy + h / 4.0f) angle = -fabsF(angle);
    // Keeps the heading at least 0.05 away from straight vertical, so some sideways motion
    // remains. For example -1.56 is 0.011 from -pi/2 on its upper side and is pushed to -1.521.
    // The next test does the same around +pi/2.
    if (fabsF(angle + kPi / 2.0f) < 0.05f)
        angle = angle < -kPi / 2.0f ? -kPi / 2.0f - 0.05f : -kPi / 2.0f + 0.05f;
    if (fabsF(angle - kPi / 2.0f) < 0.05f)
        angle = angle < kPi / 2.0f ? kPi / 2.0f - 0.05f : kPi / 2.0f + 0.05f;
    return angle;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// One function per instruction or family; 0 goes on, -1 waits for the next frame.

namespace {

using EnemyOpFn = int (*)(Cmd& c);

// These four selectors pick the absolute or the relative half of the state at compile time, so one
// function body serves two instruction numbers, such as 300 and 302.
template <bool kAbs> MotionInf& motion(EnemyDataInf& d) { return kAbs ? d.m_abs : d.m_rel; }
template <bool kAbs> InterpInf<Vec3>& posInterp(EnemyDataInf& d) {
    return kAbs ? d.m_absPosInterp : d.m_relPosInterp;
}
template <bool kAbs> InterpInf<Vec2>& angleInterp(EnemyDataInf& d) {
    return kAbs ? d.m_absAngleInterp : d.m_relAngleInterp;
}
template <bool kAbs> InterpInf<Vec2>& radiusInterp(EnemyDataInf& d) {
    return kAbs ? d.m_absRadiusInterp : d.m_relRadiusInterp;
}
template <bool kAbs> InterpInf<Vec2>& ellipseInterp(EnemyDataInf& d) {
    return kAbs ? d.m_absEllipseInterp : d.m_relEllipseInterp;
}

// Slot 0 holds the main boss that scripts refer to; the other seven slots are not looked at here.
EnemyInf* boss0() { return g_enemyCtrl ? g_enemyCtrl->m_bosses[0] : nullptr; }

void setFlag(EnemyDataInf& d, uint32_t bit, bool on) {
    d.m_flags = on ? (d.m_flags | bit) : (d.m_flags & ~bit);
}

// ---- child enemies and sprites

template <bool kRelative, bool kMirror, bool kOnlyWithoutBoss> int opSpawnChild(Cmd& c) {
    // All eight spawn instructions for flat children end here, the switches replacing separate
    // bodies. 256 and 280 are the same form: relative, unmirrored, with or without a boss.
    spawnChild(c, kRelative, kMirror, kOnlyWithoutBoss);
    return 0;
}

template <bool kOnlyWithoutBoss> int opSpawnChild3D(Cmd& c) {
    spawnChild3D(c, kOnlyWithoutBoss);
    return 0;
}

int opSetSpriteAnim(Cmd& c) {
    const int e = c.i(0);
    // Applies to sprites set from now on; those already in slots keep the animation they were made
    // from. A refused entry keeps the previous choice.
    if (inRange(e, 0, kEnemyAnimEntries - 1, "animation entry")) c.d.m_sprtAnim = e;
    return 0;
}

int opSetSlotSprite(Cmd& c) {
    const int slot = c.i(0), script = c.i(1);
    // The layer is worked out from the offset in force now, so a script sets the layer offset
    // (452) before the sprites that should use it.
    setSlotSprite(c.d, slot, script, c.d.m_layerOffset + kEnemyLayerBase);
    return 0;
}

int opSetDirectionSprite(Cmd& c) {
    EnemyDataInf& d = c.d;
    const int slot = c.i(0), base = c.i(1);
    setSlotSprite(d, slot, base, kEnemyDirLayer);
    // The direction state belongs to the main sprite alone; other slots just receive the script.
    // m_lastDir goes to 0 because the base script was started a moment ago, and the two must
    // agree.
    if (slot == 0) {
        d.m_flags |= kEnemyDirAnim;
        d.m_dirBase = base;
        d.m_lastDir = 0;
    }
    return 0;
}

// An effect sprite at the enemy (or the origin), at the head of its layer or not, turned by p2.
template <bool kAtOrigin, bool kHead, bool kRotated> int opEffectSprite(Cmd& c) {
    const int entry = c.i(0), script = c.i(1);
    effectSprite(c.d, entry, script, kAtOrigin, kHead, kRotated ? c.f(2) : 0.0f);
    return 0;
}

int opSetTurnSprite(Cmd& c) {
    // The script is counted from m_dirBase, so 262 must have set a base through slot 0 beforehand.
    // A base of 20 gives script 25 here, and 274 with turn 2 gives 27.
    setSlotSprite(c.d, c.i(0), c.d.m_dirBase + 5, kEnemyDirLayer);
    return 0;
}

int opSetTurnSpriteAt(Cmd& c) {
    const int slot = c.i(0), turn = c.i(1);
    setSlotSprite(c.d, slot, c.d.m_dirBase + 5 + turn, kEnemyDirLayer);
    return 0;
}

int opSpriteInterrupt(Cmd& c) {
    const int slot = c.i(0), label = c.i(1);
    if (inRange(slot, 0, kEnemySprites - 1, "sprite slot") && g_sprtCtrl)
        g_sprtCtrl->setInterrupt(c.d.m_sprites[slot], label);
    return 0;
}

int opResetDirectionSprite(Cmd& c) {
    // Counterpart of 262: the main sprite returns to the base script and the direction flag goes
    // off. m_dirBase stays, so 269 and 274 still count from it.
    setSlotSprite(c.d, 0, c.d.m_dirBase, kEnemyDirLayer);
    c.d.m_flags &= ~kEnemyDirAnim;
    c.d.m_lastDir = 0;
    return 0;
}

int opSetSpriteRotation(Cmd& c) {
    if (SprtInf* s = slotSprt(c.d, c.i(0))) {
        s->m_rot.z = c.f(1);
        // Goes with every direct write to m_rot, as in effectSprite, to mark the rotation as
        // changed.
        s->m_flags |= kSprtRotChanged;
    }
    return 0;
}

int opSetSpriteScale(Cmd& c) {
    if (SprtInf* s = slotSprt(c.d, c.i(0))) s->setScale(c.f(1), c.f(2));
    return 0;
}

int opSetSpriteOffset(Cmd& c) {
    const int slot = c.i(0);
    const float x = c.f(1), y = c.f(2);
    if (inRange(slot, 0, kEnemySprites - 1, "sprite slot")) c.d.m_sprtOffsets[slot] = {x, y, 0.0f};
    return 0;
}

int opSetSpriteParent(Cmd& c) {
    const int slot = c.i(0), parent = c.i(1);
    // -1 is accepted as a parent besides slots 0 to 15. Both numbers must pass before anything is
    // stored.
    if (inRange(slot, 0, kEnemySprites - 1, "sprite slot") &&
        inRange(parent, -1, kEnemySprites - 1, "parent sprite slot"))
        c.d.m_sprtParents[slot] = parent;
    return 0;
}

int opSetDeathEffect(Cmd& c) {
    const int entry = c.i(0), script = c.i(1);
    // Entry and script are stored together or not at all, so the death effect cannot pair a new
    // script with an old animation file.
    if (!inRange(entry, 0, kEnemyAnimEntries - 1, "animation entry")) return 0;
    c.d.m_deathAnim = entry;
    c.d.m_deathScript = script;
    return 0;
}

// ---- movement

template <bool kAbs> int opSetPosition(Cmd& c) {
    MotionInf& m = motion<kAbs>(c.d);
    m.m_pos.x = keep(c.f(0), m.m_pos.x);
    m.m_pos.y = keep(c.f(1), m.m_pos.y);
    setLinear(m);
    // Called at once so that the enemy's final position, which spawns, sounds and aiming read,
    // takes in the move before the next instruction runs.
    c.d.updatePosition();
    return 0;
}

template <bool kAbs> int opMoveTo(Cmd& c) {
    MotionInf& m = motion<kAbs>(c.d);
    InterpInf<Vec3>& ip = posInterp<kAbs>(c.d);
    const int frames = c.i(0), mode = c.i(1);
    // A duration below 1 is a stop and not a jump: the enemy stays where the move had brought it,
    // and the target is not even read.
    if (frames < 1) {
        ip.stop();
        return 0;
    }
    const Vec3 to = {keep(c.f(2), m.m_pos.x), keep(c.f(3), m.m_pos.y), 0.0f};
    ip.start(m.m_pos, to, Vec3{0, 0, 0}, Vec3{0, 0, 0}, frames, mode);
    setLinear(m);
    return 0;
}

template <bool kAbs, bool kMirrored> int opSetAngleSpeed(Cmd& c) {
    setAngleSpeed(c.d, motion<kAbs>(c.d), c.f(0), c.f(1), kMirrored);
    return 0;
}

template <bool kAbs, bool kMirrored> int opAngleSpeedTo(Cmd& c) {
    interpAngleSpeed(c.d, motion<kAbs>(c.d), angleInterp<kAbs>(c.d), c, kMirrored);
    return 0;
}

template <bool kAbs> int opSetOrbit(Cmd& c) {
    MotionInf& m = motion<kAbs>(c.d);
    // Must come before the values are used: on a linear motion it takes the present position as
    // the centre, and applyOrbit below then places the enemy on the circle around it.
    toOrbit(m);
    m.m_angle = keep(c.f(0), m.m_angle);
    m.m_speed = keep(c.f(1), m.m_speed);
    m.m_radius = keep(c.f(2), m.m_radius);
    m.m_radiusSpeed = keep(c.f(3), m.m_radiusSpeed);
    m.applyOrbit();
    c.d.updatePosition();
    return 0;
}

template <bool kAbs> int opOrbitTo(Cmd& c) {
    MotionInf& m = motion<kAbs>(c.d);
    const int frames = c.i(0), mode = c.i(1);
    const float speed = c.f(2), radius = c.f(3), radiusSpeed = c.f(4);
    // Orbit mode is switched on only when the interpolation really started; a duration below 1
    // stops the change and leaves the mode alone.
    if (interpOrbit(m, angleInterp<kAbs>(c.d), radiusInterp<kAbs>(c.d), frames, mode, speed, radius,
                    radiusSpeed))
        m.m_flags |= MOTION_ORBIT;
    return 0;
}

template <bool kAbs> int opWander(Cmd& c) {
    MotionInf& m = motion<kAbs>(c.d);
    const int frames = c.i(0), mode = c.i(1);
    const float speed = c.f(2);
    const float a = wanderAngle(c.d);
    // Both ends carry the same angle and the end speed is 0, so the enemy holds one random heading
    // while it slows down. The next call picks a new heading.
    angleInterp<kAbs>(c.d).start(Vec2{a, speed}, Vec2{a, 0.0f}, Vec2{0, 0}, Vec2{0, 0}, frames, mode);
    setLinear(m);
    return 0;
}

template <bool kAbs> int opSetOrbitCentre(Cmd& c) {
    MotionInf& m = motion<kAbs>(c.d);
    // The centre is kept in m_vel, so this suits a motion that already orbits. applyOrbit
    // recomputes the position around the new centre with the angle and radius unchanged.
    m.m_vel.x = keep(c.f(0), m.m_vel.x);
    m.m_vel.y = keep(c.f(1), m.m_vel.y);
    m.applyOrbit();
    c.d.updatePosition();
    return 0;
}

template <bool kAbs> int opSetEllipse(Cmd& c) {
    MotionInf& m = motion<kAbs>(c.d);
    // First the orbit, which takes its centre from the position if the motion was linear; the
    // ellipse flag then adds a rotation and an axis ratio to the same angle and radius.
    toOrbit(m);
    m.m_flags |= MOTION_ELLIPSE;
    m.m_angle = keep(c.f(0), m.m_angle);
    m.m_speed = keep(c.f(1), m.m_speed);
    m.m_radius = keep(c.f(2), m.m_radius);
    m.m_radiusSpeed = keep(c.f(3), m.m_radiusSpeed);
    m.m_ellipseRot = keep(c.f(4), m.m_ellipseRot);
    m.m_ellipseScale = keep(c.f(5), m.m_ellipseScale);
    return 0;
}

template <bool kAbs> int opEllipseTo(Cmd& c) {
    MotionInf& m = motion<kAbs>(c.d);
    InterpInf<Vec2>& el = ellipseInterp<kAbs>(c.d);
    const int frames = c.i(0), mode = c.i(1);
    const float speed = c.f(2), radius = c.f(3), radiusSpeed = c.f(4);
    // The three interpolators run as a set: when the duration stops the first two, the ellipse's
    // must stop as well, and the mode flags stay untouched.
    if (!interpOrbit(m, angleInterp<kAbs>(c.d), radiusInterp<kAbs>(c.d), frames, mode, speed, radius,
                     radiusSpeed)) {
        el.stop();
        return 0;
    }
    el.start(Vec2{m.m_ellipseRot, m.m_ellipseScale},
             Vec2{keep(c.f(5), m.m_ellipseRot), keep(c.f(6), m.m_ellipseScale)}, Vec2{0, 0}, Vec2{0, 0},
             frames, mode);
    m.m_vel = m.m_pos;
    m.m_flags |= MOTION_ORBIT | MOTION_ELLIPSE;
    return 0;
}

template <bool kAbs> int opHermiteMove(Cmd& c) {
    MotionInf& m = motion<kAbs>(c.d);
    // Parameter order is duration, start tangent (1, 2), end point (3, 4), end tangent (5, 6).
    // Only the end point honours kept values; a tangent is used as written. There is no mode
    // parameter, since the curve fixes it.
    const int frames = c.i(0);
    const Vec3 m0 = {c.f(1), c.f(2), 0.0f};
    const Vec3 to = {keep(c.f(3), m.m_pos.x), keep(c.f(4), m.m_pos.y), 0.0f};
    const Vec3 m1 = {c.f(5), c.f(6), 0.0f};
    posInterp<kAbs>(c.d).start(m.m_pos, to, m0, m1, frames, kInterpHermite);
    return 0;
}

template <bool kAbs> int opMoveToBoss(Cmd& c) {
    // With slot 0 empty nothing moves. The position is copied once; the enemy does not stay
    // attached to the boss.
    if (EnemyInf* b = boss0()) {
        motion<kAbs>(c.d).m_pos = b->m_data.m_final.m_pos;
        c.d.updatePosition();
    }
    return 0;
}

template <bool kAbs> int opMoveBy(Cmd& c) {
    MotionInf& m = motion<kAbs>(c.d);
    // kKeep has no meaning here: every parameter is added, so 0 is the way to leave a component
    // alone.
    m.m_pos.x += c.f(0);
    m.m_pos.y += c.f(1);
    m.m_pos.z += c.f(2);
    c.d.updatePosition();
    return 0;
}

int opSetMirrored(Cmd& c) {
    // Only bit 0 of the parameter counts. The present heading is not turned; mirrorAngle looks at
    // the flag when a mirrored instruction next sets an angle.
    setFlag(c.d, kEnemyMirrored, c.i(0) & 1);
    return 0;
}

// Folds the relative motion into the absolute position and stops every movement.
int opMergeMotion(Cmd& c) {
    EnemyDataInf& d = c.d;
    // The sum is taken before the relative part is cleared, so the enemy does not jump: absolute
    // (100, 50) and relative (20, -10) become (120, 40) and (0, 0).
    d.m_abs.m_pos = {d.m_abs.m_pos.x + d.m_rel.m_pos.x, d.m_abs.m_pos.y + d.m_rel.m_pos.y,
                     d.m_abs.m_pos.z + d.m_rel.m_pos.z};
    d.m_rel.m_pos = {0.0f, 0.0f, 0.0f};
    d.m_abs.m_speed = d.m_rel.m_speed = 0.0f;
    // In an orbit m_vel is the centre, so clearing it is right only together with the two
    // setLinear calls below; an orbit left on would circle the origin.
    d.m_abs.m_vel = d.m_rel.m_vel = {0.0f, 0.0f, 0.0f};
    setLinear(d.m_abs);
    setLinear(d.m_rel);
    // All eight must stop, since one still running would go on changing a motion that has just
    // been brought to rest.
    d.m_absPosInterp.stop();
    d.m_relPosInterp.stop();
    d.m_absAngleInterp.stop();
    d.m_relAngleInterp.stop();
    d.m_absRadiusInterp.stop();
    d.m_relRadiusInterp.stop();
    d.m_absEllipseInterp.stop();
    d.m_relEllipseInterp.stop();
    return 0;
}

template <bool kAbs> int opMoveToEnemy(Cmd& c) {
    // The id is looked up at every call, so an enemy that has gone is simply not found and nothing
    // moves.
    if (EnemyInf* t = g_enemyCtrl ? g_enemyCtrl->findEnemy(c.i(0)) : nullptr) {
        motion<kAbs>(c.d).m_pos = t->m_data.m_final.m_pos;
        c.d.updatePosition();
    }
    return 0;
}

// ---- properties, bosses and scene control

int opSetPhotoBox(Cmd& c) {
    c.d.m_photoBox = {c.f(0), c.f(1)};
    return 0;
}

int opSetHitBox(Cmd& c) {
    c.d.m_hitBox = {c.f(0), c.f(1)};
    return 0;
}

int opSetFlags(Cmd& c) {
    c.d.m_flags |= static_cast<uint32_t>(c.i(0));
    // Tests the flags as they stand afterwards and not the parameter, so setting an unrelated flag
    // on a hidden enemy hides its sprites again.
    if (c.d.m_flags & kEnemyHidden) showSprites(c.d, false);
    return 0;
}

int opClearFlags(Cmd& c) {
    c.d.m_flags &= ~static_cast<uint32_t>(c.i(0));
    // Likewise, clearing any flag of an enemy that is not hidden makes all its sprites visible,
    // including one a script had switched off by itself.
    if (!(c.d.m_flags & kEnemyHidden)) showSprites(c.d, true);
    return 0;
}

int opSetMoveLimit(Cmd& c) {
    for (int k = 0; k < 4; k++) c.d.m_moveLimit[k] = c.f(k);
    c.d.m_flags |= kEnemyMoveLimit;
    return 0;
}

int opClearMoveLimit(Cmd& c) {
    c.d.m_flags &= ~kEnemyMoveLimit;
    return 0;
}

int opClearExtraDrops(Cmd& c) {
    c.d.m_drop.m_extraCount = 0;
    c.d.m_drop.m_third = 0;
    return 0;
}

int opSetDrop(Cmd& c) {
    const int k = c.i(0), v = c.i(1);
    // Kinds other than 0, 1 and 2 are ignored without a log line.
    if (k == 0) c.d.m_drop.m_mainItem = v;
    else if (k == 1) c.d.m_drop.m_extraCount = v;
    else if (k == 2) c.d.m_drop.m_third = v;
    return 0;
}

int opSetDropArea(Cmd& c) {
    c.d.m_drop.m_width = c.f(0);
    c.d.m_drop.m_height = c.f(1);
    return 0;
}

int opDropItems(Cmd& c) {
    // The drop record's counts are used up by this, so items at death need a new drop to be set
    // afterwards.
    c.e->dropItems();
    return 0;
}

int opSetMainDrop(Cmd& c) {
    c.d.m_drop.m_mainItem = c.i(0);
    return 0;
}

int opSetLife(Cmd& c) {
    EnemyDataInf& d = c.d;
    d.m_life = d.m_maxLife = d.m_segmentLife = c.i(0);
    // Looks at the boss flag as it is now, so the order in the script matters: the boss slot (412)
    // comes before the life (411), or the enemy does not become strong here.
    if (d.m_flags & kEnemyBoss) d.m_flags |= kEnemyStrong;
    return 0;
}

int opSetBossSlot(Cmd& c) {
    const int slot = c.i(0);
    if (!g_enemyCtrl) return 0;
    // Happens for every slot value, a refused one too. A script that wants the bit on sets it
    // again with 528 after this instruction.
    g_enemyCtrl->m_ctrlFlags &= ~1u;
    if (slot >= kEnemyBossSlots) {
        g_log.print("Enemy script: boss slot %d does not exist.\r\n", slot);
    } else if (slot >= 0) {
        // Slots 0 to 7 make the enemy a boss, and a negative number gives up the slot and the boss
        // flag. Numbers from 8 on are logged and change neither.
        g_enemyCtrl->claimBossSlot(c.e, slot);
        c.d.m_flags |= kEnemyBoss;
    } else {
        g_enemyCtrl->releaseBossSlots(c.e);
        c.d.m_flags &= ~kEnemyBoss;
    }
    return 0;
}

int opResetTimer(Cmd& c) {
    c.d.m_timer.set(0);
    return 0;
}

int opSetInterrupt(Cmd& c) {
    const int slot = c.i(0);
    if (!inRange(slot, 0, kEnemyInterrupts - 1, "interrupt slot")) return 0;
    const int count = c.i(1), time = c.i(2);
    uint32_t len = 0;
    // The string follows three 4-byte parameters, hence offset 12. When it is damaged the slot
    // stays as it was.
    const char* sub = c.e->m_current->stringParam(12, &len);
    if (!sub) return 0;
    c.d.m_interrupts[slot].m_countThreshold = count;
    // A negative count is stored as the threshold, but the slot's time and sub keep their former
    // values.
    if (count >= 0) c.e->setInterrupt(slot, time, sub);
    return 0;
}

int opSetCountdownA(Cmd& c) {
    c.d.m_countdownA.set(c.i(0));
    return 0;
}

int opPlaySound(Cmd& c) {
    g_sound.playSeAt(c.i(0), c.d.m_final.m_pos.x);
    return 0;
}

int opShakeScreen(Cmd& c) {
    const int a = c.i(0), b = c.i(1), frames = c.i(2);
    ScreenInf::create(1, a, b, frames, 73);
    return 0;
}

int opStartMessage(Cmd& c) {
    if (g_front) g_front->startMsg(c.i(0));
    // The field is emptied along with the message: bullets, lasers and enemies. Each manager is
    // tested by itself, since any of them may be absent.
    if (g_bullet) g_bullet->cancelAll();
    if (g_laser) g_laser->cancelAllMode(0);
    if (g_enemyCtrl) g_enemyCtrl->killAll();
    return 0;
}

// -1 holds the script on this instruction, and the test runs again next frame. It lets go when the
// message ends or raises a signal, and at once when there is no message display.
int opWaitMessage(Cmd&) { return g_front && g_front->msgRunning() && g_front->getMsgSignal() == 0 ? -1 : 0; }

// Waits until slot 0 is empty. An enemy that sits in slot 0 itself would wait for its own slot.
int opWaitBoss(Cmd&) { return boss0() ? -1 : 0; }

int opSetTimeInterrupt(Cmd& c) {
    const int slot = c.i(0);
    uint32_t len = 0;
    // One 4-byte parameter comes first, hence offset 4. The slot stores this pointer and not a
    // copy, so the script data must stay loaded as long as the enemy can use it.
    const char* sub = c.e->m_current->stringParam(4, &len);
    if (sub && inRange(slot, 0, kEnemyInterrupts - 1, "interrupt slot"))
        c.d.m_interrupts[slot].m_timeSub = sub;
    return 0;
}

// A spell card with the descrambled name p3 (p1 and p2 are read and have no effect); the enemy
// timer restarts.
int declareCard(Cmd& c, int number) {
    uint32_t len = 0;
    const uint8_t* scrambled = c.e->m_current->bytesParam(12, &len);
    // A damaged name starts no card and leaves the state flag, the life check and the timer alone.
    if (!scrambled) return 0;
    char name[kCardNameSize];
    cardNameDescramble(scrambled, len, name, kCardNameSize);
    if (g_card) g_card->start(name, number);
    c.d.m_stateFlags |= kEnemyStateCard;
    // Seven times the present life: 1000 gives 7000. The product is formed unsigned because a
    // script may set any life, and a signed overflow would be undefined.
    c.d.m_lifeCheck = static_cast<int32_t>(7u * static_cast<uint32_t>(c.d.m_life));
    c.d.m_timer.set(0);
    return 0;
}

// Card number p0, or p0 + rank value + kRankOffset.
template <bool kByRank, int kRankOffset = 0> int opDeclareCard(Cmd& c) {
    int32_t number = c.i(0);
    c.i(1);
    c.i(2);
    // Card 10 at rank 3 becomes 13 with 437, 12 with 438 and 11 with 439. Unsigned sums let a
    // script's extreme number wrap without undefined behaviour, and the offset -1 still subtracts
    // 1.
    if (kByRank)
        number =
            static_cast<int32_t>(static_cast<uint32_t>(number) + static_cast<uint32_t>(g_gameState.m_rank) +
                                 static_cast<uint32_t>(kRankOffset));
    return declareCard(c, number);
}

int opEndCard(Cmd& c) {
    if (g_card) g_card->end();
    c.d.m_stateFlags &= ~kEnemyStateCard;
    return 0;
}

int opSetScenePhase(Cmd& c) {
    g_gameState.setScenePhase(c.i(0));
    return 0;
}

int opSetCardFlag(Cmd&) {
    if (g_card) g_card->m_flags |= kCardMarked;
    return 0;
}

int opRemoveCardFollow(Cmd&) {
    if (g_card) g_card->removeFollowVm();
    return 0;
}

constexpr int kCountdownSound = 62;
constexpr int kCountdownScript = 23;  // of the photo manager's animation file
// The layer drawn at priority 43, between the enemies and the head-up display; the layer number
// 43 itself names no layer.
constexpr int kCountdownLayer = 20;

// A countdown of p0 frames shown around the enemy: its sprite shrinks with the count (the enemy's
// update scales it and deletes it at the end).
int opStartCountdown(Cmd& c) {
    EnemyDataInf& d = c.d;
    const int frames = c.i(0);
    d.m_countdown.set(frames);
    d.m_countdownDuration = frames;
    if (g_sprtCtrl) {
        // A countdown started over a running one replaces its sprite, so two are never shown for
        // one enemy.
        if (d.m_countdownSprite) g_sprtCtrl->deleteSprt(d.m_countdownSprite);
        d.m_countdownSprite = 0;
        // The count runs even when the photo animation file is not loaded; it just has no sprite
        // then.
        if (SprtGroupInf* g = g_sprtCtrl->m_slots[kPhotoAnmSlot].load()) {
            const Vec3 at = playfieldToScreen(d.m_final.m_pos);
            LockHoldInf hold(LOCK_SPRITES);
            g_sprtCtrl->createSprt(&d.m_countdownSprite, &at, g, kCountdownScript, kCountdownLayer, 0);
            if (SprtInf* s = g_sprtCtrl->getSprt(d.m_countdownSprite)) s->m_flags |= kSprtShown;
        }
    }
    g_sound.playSeAt(kCountdownSound, d.m_final.m_pos.x);
    return 0;
}

int opKillAll(Cmd&) {
    if (g_enemyCtrl) g_enemyCtrl->killAll();
    return 0;
}

int opSetProtectRadius(Cmd& c) {
    const float r = c.f(0);
    // Stored squared, so a distance test can compare squares without a root. A negative radius
    // therefore acts like a positive one.
    c.d.m_protectRadiusSq = r * r;
    return 0;
}

// Rank-dependent values: p0 is the variable set, the choices follow it.

int opRankFloatIfHigh(Cmd& c) {
    float* v = c.e->getFloatParamPtr(0);
    const float r = c.f(2);
    // Below level 512 the variable keeps its value, so the script sets the ordinary value first.
    if (v && g_gameState.m_rankLevel >= 512) *v = r;
    return 0;
}

int opRankIntIfHigh(Cmd& c) {
    int* v = c.e->getIntParamPtr();
    const int r = c.i(2);
    if (v && g_gameState.m_rankLevel >= 512) *v = r;
    return 0;
}

// The choice among p1-p4 for the rank level's band; 0 below the lowest band.
int rankLevelBand() {
    const int lv = g_gameState.m_rankLevel;
    // The lower end of each band belongs to it: 250 picks p3, -200 picks p2, -400 picks p1 and
    // -401 picks nothing, in which case the variable keeps its value.
    return lv >= 600 ? 4 : lv >= 200 ? 3 : lv >= -200 ? 2 : lv >= -400 ? 1 : 0;
}

int opRankFloatByLevel(Cmd& c) {
    float* v = c.e->getFloatParamPtr(0);
    const int k = rankLevelBand();
    const float r = k ? c.f(k) : 0.0f;
    if (v && k) *v = r;
    return 0;
}

int opRankIntByLevel(Cmd& c) {
    int* v = c.e->getIntParamPtr();
    const int k = rankLevelBand();
    const int r = k ? c.i(k) : 0;
    if (v && k) *v = r;
    return 0;
}

int opRankFloatLerp(Cmd& c) {
    float* v = c.e->getFloatParamPtr(0);
    const float a = c.f(1), b = c.f(2);
    // Level -1024 gives a and +1024 gives b. With a = 2, b = 4 and level 512 the result is 2 + 2 *
    // 1536 / 2048 = 3.5. Levels outside that span are not clamped and run past the two ends.
    const float r = a + (b - a) * static_cast<float>(g_gameState.m_rankLevel + 1024) / 2048.0f;
    if (v) *v = r;
    return 0;
}

int opRankIntLerp(Cmd& c) {
    int* v = c.e->getIntParamPtr();
    // 64 bits, so the product of a large difference and the level does not overflow. The division
    // drops the fraction: a = 1, b = 4 at level 0 gives 1 + 3072 / 2048 = 2.
    const int64_t a = c.i(1), b = c.i(2);
    const int r =
        static_cast<int>(a + (b - a) * (static_cast<int64_t>(g_gameState.m_rankLevel) + 1024) / 2048);
    if (v) *v = r;
    return 0;
}

// The choice among p1-p4 for the rank (ranks 3 and 4 both take p4), or 0 outside 0-4.
int rankChoice() {
    const int rv = g_gameState.m_rank;
    if (rv < 0 || rv > 4) return 0;
    return rv == 4 ? 4 : rv + 1;
}

int opRankFloatByRank(Cmd& c) {
    float* v = c.e->getFloatParamPtr(0);
    const int k = rankChoice();
    const float r = k ? c.f(k) : 0.0f;
    if (v && k) *v = r;
    return 0;
}

int opRankIntByRank(Cmd& c) {
    int* v = c.e->getIntParamPtr();
    const int k = rankChoice();
    const int r = k ? c.i(k) : 0;
    if (v && k) *v = r;
    return 0;
}

int opSetCountdownB(Cmd& c) {
    c.d.m_countdownB.set(c.i(0));
    return 0;
}

int opCancelLasers(Cmd&) {
    if (g_laser) g_laser->cancelAll();
    return 0;
}

template <uint32_t kBit> int opSetFlagBit(Cmd& c) {
    setFlag(c.d, kBit, c.i(0) & 1);
    return 0;
}

int opSetTurnAnimation(Cmd& c) {
    EnemyDataInf& d = c.d;
    setFlag(d, 0x10000000u, c.i(0) & 1);
    d.m_flags &= ~0x20000000u;
    d.m_spare[0] = c.i(1);
    // A snapshot of the base script; a direction sprite set later changes m_dirBase but not this
    // copy.
    d.m_spare[1] = d.m_dirBase;
    return 0;
}

int opSetGameSpeed(Cmd& c) {
    // One speed for the whole game and not for this enemy. It stays in force after the enemy is
    // gone, until something sets it again.
    g_gameSpeed = c.f(0);
    return 0;
}

int opRewindByRank(Cmd& c) {
    const int rv = g_gameState.m_rank;
    // Ranks 0, 1 and 2 take their own parameter, and every other value, negative ones included,
    // takes p3. Only the chosen parameter is read.
    const int k = rv >= 0 && rv <= 2 ? rv : 3;
    c.e->rewindClock(static_cast<float>(c.i(k)));
    return 0;
}

int opSetKillKey(Cmd& c) {
    c.d.m_killKey = c.i(0);
    return 0;
}

int opKillByKey(Cmd& c) {
    if (g_enemyCtrl) g_enemyCtrl->killAllByKey(c.i(0));
    return 0;
}

// The sprites' layer is the offset + kEnemyLayerBase; an offset that leaves the layers is refused.
int opSetLayerOffset(Cmd& c) {
    const int offset = c.i(0);
    // The lowest offset, -7, gives layer 0 and the highest gives kSprtLayerCount - 1, so the sum
    // used in opSetSlotSprite is a real layer.
    if (inRange(offset, -kEnemyLayerBase, kSprtLayerCount - 1 - kEnemyLayerBase, "layer offset"))
        c.d.m_layerOffset = offset;
    return 0;
}

int opSetUnreadWord(Cmd& c) {
    c.d.m_unreadWord = c.i(0);
    return 0;
}

int opIsAlive(Cmd& c) {
    if (int* v = c.e->getIntParamPtr()) *v = g_enemyCtrl ? g_enemyCtrl->isAlive(c.i(1)) : 0;
    return 0;
}

int opEnemyPosition(Cmd& c) {
    float* px = c.e->getFloatParamPtr(0);
    float* py = c.e->getFloatParamPtr(1);
    // If the id finds no enemy, both variables keep their old values. A script can ask with 455
    // first to tell the cases apart.
    if (EnemyInf* t = g_enemyCtrl ? g_enemyCtrl->findEnemy(c.i(2)) : nullptr) {
        if (px) *px = t->m_data.m_final.m_pos.x;
        if (py) *py = t->m_data.m_final.m_pos.y;
    }
    return 0;
}

int opSceneOver(Cmd&) {
    if (g_pause) g_pause->openLostScreen();
    // A script may have slowed the game with 447; the normal speed returns together with the lost
    // screen.
    g_gameSpeed = 1.0f;
    return 0;
}

int opSetSceneClock(Cmd& c) {
    g_gameState.setSceneClock(c.i(0));
    return 0;
}

int opSetPhotoMultiplier(Cmd& c) {
    if (g_photo) g_photo->m_scoreMultiplier = c.f(0);
    return 0;
}

int opSetChargeMultiplier(Cmd& c) {
    if (g_item) g_item->setChargeMultiplier(c.f(0));
    return 0;
}

int opSetPhotoValue(Cmd& c) {
    c.d.m_photoValue = c.i(0);
    return 0;
}

int opSetPhotoSub(Cmd& c) {
    uint32_t len = 0;
    const char* sub = c.e->m_current->stringParam(0, &len);
    // The pointer into the script data is kept, not a copy. A damaged string keeps the sub set
    // before.
    if (sub) c.d.m_photoSub = sub;
    return 0;
}

int opMakeBossAura(Cmd& c) {
    EnemyDataInf& d = c.d;
    // The enemy holds one mesh, so the old one is freed before a new aura begins. The pointer is
    // cleared at once because a target of 0 or less, or a failed allocation, leaves the enemy
    // without a mesh.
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
    return 0;
}

int opJumpStageLabel(Cmd& c) {
    if (g_backGround) g_backGround->jumpToLabel(c.i(0));
    return 0;
}

// The bullet emitters live with the enemy's shooting code.
int opEmitter(Cmd& c) { return c.e->execEmitterOp(c.op); }

int opSetCtrlBit(Cmd& c) {
    // Replaces bit 0 by bit 0 of the parameter and leaves the manager's other control bits alone.
    if (g_enemyCtrl) g_enemyCtrl->m_ctrlFlags = (g_enemyCtrl->m_ctrlFlags & ~1u) | (c.i(0) & 1u);
    return 0;
}

template <int kMode> int opSetSpecial(Cmd& c) {
    // Entry 0 gives no function and so switches the special function off. 529 stores mode 0 and
    // 536 mode 1, which the function can read from the state.
    c.d.m_special = enemySpecialFunc(c.i(0));
    c.d.m_specialMode = kMode;
    return 0;
}

// The spare and collision slots are chosen from tables that hold no functions: every choice
// empties the slot.
int opSetSpareFunc(Cmd& c) {
    c.d.m_spareFunc = nullptr;
    return 0;
}

int opSetCollisionFunc(Cmd& c) {
    c.d.m_collisionFunc = nullptr;
    return 0;
}

int opCallSpecial(Cmd& c) {
    // Runs the function once, right now. The one installed by 529 or 536 stays in place, and the
    // returned value is dropped.
    if (EnemySpecialFunc f = enemySpecialFunc(c.i(0))) f(&c.d);
    return 0;
}

// Points, and the number rising from the enemy.
int opAddScore(Cmd& c) {
    const int points = c.i(0);
    g_gameState.addScore(points);
    if (g_smollScore) g_smollScore->addNumber(points, c.d.m_final.m_pos);
    return 0;
}

// First and last number of the dispatch table, 357 places in all. An instruction added outside
// this span needs the matching bound moved, because execOp drops numbers beyond it.
constexpr int kEnemyOpFirst = 256;
constexpr int kEnemyOpLast = 612;

struct EnemyOpEntry {
    int op;
    EnemyOpFn fn;
};

// Numbers without an entry do nothing.
constexpr EnemyOpEntry kEnemyOps[] = {
    {256, opSpawnChild<true, false, false>},
    {257, opSpawnChild<false, false, false>},
    {258, opSetSpriteAnim},
    {259, opSetSlotSprite},
    {260, opSpawnChild<true, true, false>},
    {261, opSpawnChild<false, true, false>},
    {262, opSetDirectionSprite},
    {263, opEffectSprite<false, true, false>},
    {264, opEffectSprite<true, true, false>},
    {265, opSpawnChild<true, false, true>},
    {266, opSpawnChild<false, false, true>},
    {267, opSpawnChild<true, true, true>},
    {268, opSpawnChild<false, true, true>},
    {269, opSetTurnSprite},
    {270, opSpawnChild3D<false>},
    {271, opSpawnChild3D<true>},
    {272, opEffectSprite<false, false, false>},
    {273, opEffectSprite<false, true, true>},
    {274, opSetTurnSpriteAt},
    {275, opSpriteInterrupt},
    {276, opResetDirectionSprite},
    {277, opSetSpriteRotation},
    {278, opSetSpriteScale},
    {279, opSetSpriteOffset},
    {280, opSpawnChild<true, false, false>},
    {281, opSetSpriteParent},
    {282, opSetDeathEffect},

    {300, opSetPosition<true>},
    {301, opMoveTo<true>},
    {302, opSetPosition<false>},
    {303, opMoveTo<false>},
    {304, opSetAngleSpeed<true, true>},
    {305, opAngleSpeedTo<true, true>},
    {306, opSetAngleSpeed<false, true>},
    {307, opAngleSpeedTo<false, true>},
    {308, opSetOrbit<true>},
    {309, opOrbitTo<true>},
    {310, opSetOrbit<false>},
    {311, opOrbitTo<false>},
    {312, opWander<true>},
    {313, opWander<false>},
    {314, opMoveToBoss<true>},
    {315, opMoveToBoss<false>},
    {316, opMoveBy<true>},
    {317, opMoveBy<false>},
    {318, opSetOrbitCentre<true>},
    {319, opSetOrbitCentre<false>},
    {320, opSetEllipse<true>},
    {321, opEllipseTo<true>},
    {322, opSetEllipse<false>},
    {323, opEllipseTo<false>},
    {324, opSetMirrored},
    {325, opHermiteMove<true>},
    {326, opHermiteMove<false>},
    {327, opMergeMotion},
    {328, opSetAngleSpeed<true, false>},
    {329, opAngleSpeedTo<true, false>},
    {330, opSetAngleSpeed<false, false>},
    {331, opAngleSpeedTo<false, false>},
    {332, opMoveToEnemy<true>},
    {333, opMoveToEnemy<false>},

    {400, opSetPhotoBox},
    {401, opSetHitBox},
    {402, opSetFlags},
    {403, opClearFlags},
    {404, opSetMoveLimit},
    {405, opClearMoveLimit},
    {406, opClearExtraDrops},
    {407, opSetDrop},
    {408, opSetDropArea},
    {409, opDropItems},
    {410, opSetMainDrop},
    {411, opSetLife},
    {412, opSetBossSlot},
    {413, opResetTimer},
    {414, opSetInterrupt},
    {415, opSetCountdownA},
    {416, opPlaySound},
    {417, opShakeScreen},
    {418, opStartMessage},
    {419, opWaitMessage},
    {420, opWaitBoss},
    {421, opSetTimeInterrupt},
    {422, opDeclareCard<false>},
    {423, opEndCard},
    {424, opSetScenePhase},
    {425, opKillAll},
    {426, opSetProtectRadius},
    {428, opDeclareCard<false>},
    {429, opRankFloatIfHigh},
    {430, opRankFloatByLevel},
    {431, opRankFloatLerp},
    {432, opRankIntIfHigh},
    {433, opRankIntByLevel},
    {434, opRankIntLerp},
    {435, opRankIntByRank},
    {436, opRankFloatByRank},
    {437, opDeclareCard<true>},
    {438, opDeclareCard<true, -1>},
    {439, opDeclareCard<true, -2>},
    {441, opSetCountdownB},
    {442, opSetCardFlag},
    {443, opRemoveCardFollow},
    {444, opSetFlagBit<0x8000000u>},
    {445, opCancelLasers},
    {446, opSetTurnAnimation},
    {447, opSetGameSpeed},
    {448, opRewindByRank},
    {449, opSetFlagBit<0x80000000u>},
    {450, opSetKillKey},
    {451, opKillByKey},
    {452, opSetLayerOffset},
    {453, opSetUnreadWord},
    {455, opIsAlive},
    {456, opEnemyPosition},
    {457, opSceneOver},
    {458, opSetSceneClock},
    {459, opStartCountdown},
    {460, opSetPhotoMultiplier},
    {461, opSetChargeMultiplier},
    {462, opSetPhotoValue},
    {463, opSetPhotoSub},
    {500, opEmitter},
    {501, opEmitter},
    {502, opEmitter},
    {503, opEmitter},
    {504, opEmitter},
    {505, opEmitter},
    {506, opEmitter},
    {507, opEmitter},
    {508, opEmitter},
    {509, opEmitter},
    {510, opEmitter},
    {511, opEmitter},
    {512, opEmitter},
    {513, opEmitter},
    {514, opEmitter},
    {515, opEmitter},
    {516, opEmitter},
    {517, opEmitter},
    {518, opEmitter},
    {519, opEmitter},
    {520, opEmitter},
    {521, opEmitter},
    {522, opEmitter},
    {523, opEmitter},
    {524, opEmitter},
    {525, opEmitter},
    {526, opMakeBossAura},
    {527, opJumpStageLabel},
    {528, opSetCtrlBit},
    {529, opSetSpecial<0>},
    {530, opSetSpareFunc},
    {531, opSetCollisionFunc},
    {532, opEmitter},
    {533, opEmitter},
    {534, opCallSpecial},
    {535, opAddScore},
    {536, opSetSpecial<1>},
    {600, opEmitter},
    {601, opEmitter},
    {602, opEmitter},
    {603, opEmitter},
    {604, opEmitter},
    {605, opEmitter},
    {606, opEmitter},
    {607, opEmitter},
    {608, opEmitter},
    {609, opEmitter},
    {610, opEmitter},
    {611, opEmitter},
    {612, opEmitter},
};

struct EnemyOpTable {
    EnemyOpFn m_fn[kEnemyOpLast - kEnemyOpFirst + 1] = {};
    // Spreads the list over an array indexed by number at compile time, so execOp needs no search.
    // An entry outside the bounds would write past the array, which a constant expression may not
    // do, so the build fails. A number listed twice is not noticed: the later entry wins.
    constexpr EnemyOpTable() {
        for (const EnemyOpEntry& e : kEnemyOps) m_fn[e.op - kEnemyOpFirst] = e.fn;
    }
};
constexpr EnemyOpTable kEnemyOpTable;

}  // namespace

int EnemyInf::execOp() {
    const int op = cmd().m_op;
    // Numbers outside the table count as done, and the script goes on. Inside it, 300 is looked up
    // at index 44, and a gap such as 283 holds null and is passed over in the same way.
    if (op < kEnemyOpFirst || op > kEnemyOpLast) return 0;
    const EnemyOpFn fn = kEnemyOpTable.m_fn[op - kEnemyOpFirst];
    if (!fn) return 0;
    Cmd c{this, m_data, op};
    // The function's answer goes straight to the interpreter: 0 continues with the next
    // instruction, -1 keeps this one for the next frame.
    return fn(c);
}
