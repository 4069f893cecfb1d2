/*
 * Reduces the running game to one hash per part and a total over those hashes. gameStateHash gives
 * each part's add function a fresh hash state, and these functions walk the global managers and
 * feed their fields through small helpers for vectors, timers, interpolations and scripts. The
 * order of the calls is part of the result, so adding, moving or dropping a field changes the
 * values. Presence flags, counts and slot numbers go in beside the fields, so that an absent or
 * moved object shows up. The globals are read without a lock.
 */
#include "game/statehash.h"

#include <cstring>

#include "core/kovtimer.h"
#include "game/bullet.h"
#include "game/curvelaser.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/item.h"
#include "game/laser.h"
#include "game/mother.h"
#include "game/player.h"

// FNV-1a takes the XOR before the multiply, and the product wraps at 64 bits by design. A size of
// 0 leaves the value as it was.
void StateHashInf::addBytes(const void* data, int size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (int i = 0; i < size; i++) {
        m_value ^= p[i];
        m_value *= kPrime;
    }
}

// Feeds the low byte first by shifting, so the result does not depend on the machine's byte order:
// 0x01020304 goes in as 04, 03, 02, 01.
void StateHashInf::addU32(uint32_t v) {
    for (int i = 0; i < 4; i++) {
        m_value ^= (v >> (8 * i)) & 0xffu;
        m_value *= kPrime;
    }
}

// Because the bits are hashed, 0.0 and -0.0 count as different although they compare equal.
void StateHashInf::addF32(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    addU32(bits);
}

void StateHashInf::addU64(uint64_t v) {
    addU32(static_cast<uint32_t>(v));
    addU32(static_cast<uint32_t>(v >> 32));
}

bool GameStateHashInf::operator==(const GameStateHashInf& o) const { return firstDifference(o) < 0; }

// Returns kHashPartCount when all parts agree but the totals do not. Two results of gameStateHash
// cannot end there unless they were altered, as equal parts give equal totals.
int GameStateHashInf::firstDifference(const GameStateHashInf& o) const {
    for (int i = 0; i < kHashPartCount; i++)
        if (m_parts[i] != o.m_parts[i]) return i;
    return m_all == o.m_all ? -1 : kHashPartCount;
}

// The names follow the order of the enum. Any number outside it, including the -1 for no
// difference, reads as "all".
const char* stateHashPartName(int part) {
    static const char* const kNames[kHashPartCount] = {"player", "camera", "enemies", "bullets",
                                                       "lasers", "items",  "score",   "random"};
    return part >= 0 && part < kHashPartCount ? kNames[part] : "all";
}

namespace {

void addVec2(StateHashInf& h, const Vec2& v) {
    h.addF32(v.x);
    h.addF32(v.y);
}

void addVec3(StateHashInf& h, const Vec3& v) {
    h.addF32(v.x);
    h.addF32(v.y);
    h.addF32(v.z);
}

// The speed pointer only says which clock a timer follows: its value is left out.
void addTimer(StateHashInf& h, const TimerInf& t) {
    h.addI32(t.m_prev);
    h.addI32(t.m_cur);
    h.addF32(t.m_frac);
    h.addU32(t.m_flags);
}

void addMotion(StateHashInf& h, const MotionInf& m) {
    addVec3(h, m.m_pos);
    addVec3(h, m.m_vel);
    h.addF32(m.m_speed);
    h.addF32(m.m_angle);
    h.addF32(m.m_radius);
    h.addF32(m.m_radiusSpeed);
    h.addF32(m.m_ellipseRot);
    h.addF32(m.m_ellipseScale);
    h.addU32(m.m_flags);
}

// The general form has no body on purpose: an interpolation over a new value type does not build
// until it gets its own specialisation.
template <class T> void addInterpValue(StateHashInf& h, const T& v);
template <> void addInterpValue(StateHashInf& h, const float& v) { h.addF32(v); }
template <> void addInterpValue(StateHashInf& h, const Vec2& v) { addVec2(h, v); }
template <> void addInterpValue(StateHashInf& h, const Vec3& v) { addVec3(h, v); }

template <class T> void addInterp(StateHashInf& h, const InterpInf<T>& in) {
    // The frame count goes in before the early return, so an idle interpolation still hashes
    // differently from a running one.
    h.addI32(in.m_frames);
    if (!in.m_frames) return;  // an idle interpolation keeps stale values nothing reads
    h.addI32(in.m_mode);
    addInterpValue(h, in.m_p0);
    addInterpValue(h, in.m_p1);
    addInterpValue(h, in.m_m0);
    addInterpValue(h, in.m_m1);
    addTimer(h, in.m_timer);
}

void addBox(StateHashInf& h, const BoxInf& b) {
    h.addF32(b.m_minX);
    h.addF32(b.m_minY);
    h.addF32(b.m_maxX);
    h.addF32(b.m_maxY);
}

// A script context: where it stands in its file (an offset, not an address), its clock, its
// stack and its running interpolations.
void addScript(StateHashInf& h, const SptBaseInf& c) {
    h.addF32(c.m_time);
    // -1 stands for a context without code, which keeps it apart from one standing at offset 0.
    h.addI32(c.m_ip && c.m_codeBase ? static_cast<int32_t>(c.m_ip - c.m_codeBase) : -1);
    h.addI32(c.m_file);
    h.addI32(c.m_sp);
    h.addI32(c.m_frameBase);
    // Only the used part of the stack is fed, with m_sp as a byte count; what lies above it is
    // left over from earlier pushes. The range test keeps a bad m_sp from reading past the array,
    // and the number itself has already been hashed.
    if (c.m_sp > 0 && c.m_sp <= kSptStackSize) h.addBytes(c.m_stack, c.m_sp);
    h.addU32(c.m_flags);
    for (int i = 0; i < kSptInterpSlots; i++) {
        addInterp(h, c.m_interp[i]);
        // The variable counts only while its slot runs, in step with addInterp, which skips the
        // values of an idle slot.
        if (c.m_interp[i].m_frames) h.addF32(c.m_interpVar[i]);
    }
}

void addPlayer(StateHashInf& h) {
    const PlayerInf* p = g_player;
    // The flag goes in even when there is no player, so absence gives a hash of its own, not that
    // of an empty part.
    h.addU32(p != nullptr);
    if (!p) return;
    // Not the mode: play and the playback of its replay differ in it alone.
    h.addI32(p->m_state);
    h.addI32(p->m_direction);
    addVec3(h, p->m_pos);
    h.addI32(p->m_fixedX);
    h.addI32(p->m_fixedY);
    h.addI32(p->m_velX);
    h.addI32(p->m_velY);
    h.addI32(p->m_prevVelX);
    h.addI32(p->m_prevVelY);
    for (int32_t s : p->m_speeds) h.addI32(s);
    addBox(h, p->m_hitBox);
    addBox(h, p->m_collectBox);
    addTimer(h, p->m_stateTimer);
    h.addI32(p->m_tutorialStage);
    h.addI32(p->m_moveMode);
}

void addCamera(StateHashInf& h) {
    // The player's camera goes with the player, so it has its own presence flag here. The stage
    // camera below is hashed in either case.
    h.addU32(g_player != nullptr);
    if (g_player) {
        const PlayerCameraInf& c = g_player->m_camera;
        h.addI32(c.m_state);
        addVec3(h, c.m_target);
        addVec3(h, c.m_offset);
        h.addF32(c.m_distance);
        h.addF32(c.m_direction);
        addVec3(h, c.m_prevPlayerPos);
        h.addF32(c.m_gauge);
        addTimer(h, c.m_stateTimer);
        addTimer(h, c.m_chargeTimer);
        addTimer(h, c.m_displayTimer);
        for (int i = 0; i < 2; i++) {
            h.addF32(c.m_maxSize[i]);
            h.addF32(c.m_minSize[i]);
        }
        h.addI32(c.m_totalPhotos);
        h.addI32(c.m_bossPhotos);
        h.addI32(c.m_requiredPhotos);
        h.addI32(c.m_obstruction);
        h.addU32(c.m_flags);
        h.addI32(c.m_boostCounter);
        addVec3(h, c.m_frameCentre);
        addVec3(h, c.m_frameSize);
        h.addF32(c.m_frameAngle);
        h.addF32(c.m_prevFrameAngle);
        h.addF32(c.m_rotation);
        h.addI32(c.m_armed);
    }
    // The stage camera the background moves; the others follow the screen, not play.
    const CameraInf& s = g_mother.m_cameras[kBlockPlayfield];
    addVec3(h, s.m_position);
    addVec3(h, s.m_direction);
    addVec3(h, s.m_up);
    addVec3(h, s.m_move);
    addVec3(h, s.m_eyeOffset);
    h.addF32(s.m_fov);
}

void addEnemy(StateHashInf& h, const EnemyInf& e) {
    // The four motions are fed separately, so two enemies at the same final place still differ if
    // they got there by another split of absolute and relative motion.
    const EnemyDataInf& d = e.m_data;
    h.addI32(e.m_id);
    addMotion(h, d.m_prevMotion);
    addMotion(h, d.m_final);
    addMotion(h, d.m_abs);
    addMotion(h, d.m_rel);
    addVec2(h, d.m_photoBox);
    addVec2(h, d.m_hitBox);
    h.addI32(d.m_killKey);
    for (int32_t v : d.m_i) h.addI32(v);
    for (float v : d.m_f) h.addF32(v);
    addTimer(h, d.m_timer);
    addTimer(h, d.m_escapeTimer);
    addInterp(h, d.m_absPosInterp);
    addInterp(h, d.m_relPosInterp);
    addInterp(h, d.m_absAngleInterp);
    addInterp(h, d.m_relAngleInterp);
    addInterp(h, d.m_absRadiusInterp);
    addInterp(h, d.m_relRadiusInterp);
    addInterp(h, d.m_absEllipseInterp);
    addInterp(h, d.m_relEllipseInterp);
    // Every emitter is fed whether or not it has fired, so a setting that a script has only
    // prepared already counts.
    for (int i = 0; i < kEnemyEmitters; i++) {
        const BulletShooterInf& s = d.m_emitters[i];
        h.addI32(s.m_type);
        h.addI32(s.m_color);
        h.addF32(s.m_angle1);
        h.addF32(s.m_angle2);
        h.addF32(s.m_speed1);
        h.addF32(s.m_speed2);
        h.addI32(s.m_ways);
        h.addI32(s.m_rows);
        h.addU32(s.m_aimMode);
        addVec3(h, d.m_emitterOffsets[i]);
    }
    h.addI32(d.m_spawnValue);
    h.addI32(d.m_life);
    h.addI32(d.m_maxLife);
    h.addI32(d.m_segmentLife);
    h.addI32(d.m_lifeCheck);
    h.addI32(d.m_countThreshold);
    h.addU32(d.m_stateFlags);
    addTimer(h, d.m_countdownA);
    addTimer(h, d.m_countdownB);
    addTimer(h, d.m_countdown);
    h.addU32(d.m_flags);
    h.addI32(d.m_bossSlot);
    h.addF32(d.m_protectRadiusSq);
    h.addI32(d.m_photoValue);
    h.addI32(d.m_specialMode);
    for (const EnemyInterruptInf& in : d.m_interrupts) {
        h.addI32(in.m_countThreshold);
        h.addI32(in.m_timeThreshold);
    }
    addScript(h, e.m_main);
    // The count precedes the contexts, so a context appearing or ending changes the hash even
    // before its own fields are reached.
    h.addI32(e.m_asyncCount);
    // The walk starts behind the head node, whose own context is not looked at.
    for (const LinkInf* n = e.m_asyncHead.m_next; n; n = n->m_next)
        if (n->m_ctx) addScript(h, *n->m_ctx);
}

void addEnemies(StateHashInf& h) {
    const EnemyCtrlInf* c = g_enemyCtrl;
    h.addU32(c != nullptr);
    if (!c) return;
    h.addU32(c->m_flags);
    for (int32_t v : c->m_counters) h.addI32(v);
    for (int32_t v : c->m_globalInts) h.addI32(v);
    for (float v : c->m_globalFloats) h.addF32(v);
    h.addU32(c->m_ctrlFlags);
    addTimer(h, c->m_timer);
    h.addI32(c->m_count);
    h.addI32(c->m_idCounter);
    h.addI32(c->m_lastId);
    // Bosses go in by id, since their addresses differ between runs; -1 marks an empty boss slot.
    for (const EnemyInf* b : c->m_bosses) h.addI32(b ? b->m_id : -1);
    // List order counts: the same enemies linked in another order give another hash.
    for (const EnemyNodeInf* n = c->m_head; n; n = n->m_next)
        if (n->m_enemy) addEnemy(h, *n->m_enemy);
}

void addBullet(StateHashInf& h, const BulletDataInf& b) {
    h.addU32(b.m_state);
    h.addU32(b.m_flags);
    h.addI32(b.m_protect);
    addVec3(h, b.m_pos);
    addVec3(h, b.m_vel);
    h.addF32(b.m_speed);
    h.addF32(b.m_angle);
    h.addF32(b.m_hitSize[0]);
    h.addF32(b.m_hitSize[1]);
    h.addI32(b.m_tag);
    h.addI32(b.m_grace);
    h.addU32(b.m_exRunning);
    h.addI32(b.m_exIndex);
    h.addI32(b.m_layer);
    for (const BulletExStateInf& s : b.m_exState) {
        addTimer(h, s.m_timer);
        for (float f : s.m_f) h.addF32(f);
        for (int32_t i : s.m_i) h.addI32(i);
    }
    addInterp(h, b.m_posInterp);
    addInterp(h, b.m_scaleInterp);
    h.addF32(b.m_scale);
    addTimer(h, b.m_stateTimer);
    addTimer(h, b.m_age);
    h.addI32(b.m_type);
    h.addI32(b.m_color);
    h.addI32(b.m_switched);
}

void addBullets(StateHashInf& h) {
    const BulletInf* m = g_bullet;
    // One flag covers both the manager and its bullet array, so a manager without an array hashes
    // like no manager.
    h.addU32(m != nullptr && m->m_bullets != nullptr);
    if (!m || !m->m_bullets) return;
    for (int i = 0; i < kBulletCount; i++) {
        const BulletDataInf& b = m->m_bullets[i];
        // What a free slot still holds is left over from its last bullet and would tell apart runs
        // that play alike.
        if (b.m_state == kBulletFree) continue;
        // The slot number makes the place count: the same bullet in slot 4 and not slot 3 gives
        // another hash.
        h.addI32(i);
        addBullet(h, b);
    }
}

void addLaser(StateHashInf& h, const LaserDataInf& l) {
    h.addI32(l.m_id);
    h.addI32(l.m_kind);
    h.addI32(l.m_state);
    addTimer(h, l.m_stateTimer);
    addTimer(h, l.m_grazeTimer);
    addTimer(h, l.m_age);
    addVec3(h, l.m_pos);
    addVec3(h, l.m_vel);
    h.addF32(l.m_angle);
    h.addF32(l.m_length);
    h.addF32(l.m_width);
    h.addF32(l.m_speed);
    h.addF32(l.m_tailOffset);
    h.addU32(l.m_deleteRequest);
    h.addU32(l.m_updated);
    h.addI32(l.m_exIndex);
    h.addU32(l.m_exRunning);
    addTimer(h, l.m_cancelGrace);
    h.addI32(l.m_protect);
    h.addI32(l.m_type);
    h.addI32(l.m_color);
    // The downcast below is valid only for the curved kind, so the others must leave here.
    if (l.m_kind != kLaserCurve) return;
    const LaserCurveInf& c = static_cast<const LaserCurveInf&>(l);
    const int n = c.nodeCount();
    // The node count is fed before it is checked, so a count out of range still shows in the hash
    // while its nodes are not read.
    h.addI32(n);
    if (!c.m_nodes || n <= 0 || n > c.m_capacity) return;
    for (int i = 0; i < n; i++) {
        addVec3(h, c.m_nodes[i].m_pos);
        h.addF32(c.m_nodes[i].m_angle);
        h.addF32(c.m_nodes[i].m_speed);
        if (c.m_cut) h.addU32(c.m_cut[i]);
    }
}

void addLasers(StateHashInf& h) {
    const LaserInf* m = g_laser;
    h.addU32(m != nullptr);
    if (!m) return;
    h.addI32(m->m_count);
    h.addI32(m->m_nextId);
    h.addI32(m->m_photoPoints);
    // The lasers are walked in list order without an index; their ids, fed first in addLaser, tell
    // them apart.
    for (const LaserDataInf* l = m->first(); l; l = l->m_next) addLaser(h, *l);
}

void addItems(StateHashInf& h) {
    const ItemInf* m = g_item;
    h.addU32(m != nullptr);
    if (!m) return;
    h.addI32(m->m_cursor);
    h.addI32(m->m_liveCount);
    h.addF32(m->m_chargeMultiplier);
    for (int i = 0; i < kItemCount; i++) {
        const ItemDataInf& it = m->m_items[i];
        if (!it.m_live) continue;
        // As with the bullets, the slot number is fed because dead slots are skipped and would
        // otherwise leave no trace.
        h.addI32(i);
        addVec3(h, it.m_pos);
        addVec3(h, it.m_vel);
        h.addF32(it.m_homingSpeed);
        addTimer(h, it.m_timer);
    }
}

// The wall-clock stamp of the play time is left out: it is the time of day, not play.
void addScore(StateHashInf& h) {
    const GameStateInf& s = g_gameState;
    h.addI32(s.m_highScore);
    h.addI32(s.m_score);
    h.addI32(s.m_gameVar);
    addTimer(h, s.m_gameTimer);
    h.addI32(s.m_character);
    h.addI32(s.m_counterA);
    h.addI32(s.m_counterB);
    h.addI32(s.m_rank);
    h.addI32(s.m_sceneId);
    h.addI32(s.m_level);
    h.addI32(s.m_index);
    h.addI32(s.m_sceneFrames[0]);
    h.addI32(s.m_sceneFrames[1]);
    h.addI32(s.m_rankLevel);
    h.addI32(s.m_gameVarBounds[0]);
    h.addI32(s.m_gameVarBounds[1]);
    addTimer(h, s.m_sceneClock);
    h.addI32(s.m_scenePhase);
    // The game state is a plain global and always there, but the game object may not be, so its
    // frame timer needs a flag.
    h.addU32(g_game != nullptr);
    if (g_game) addTimer(h, g_game->m_frameTimer);
}

// Only the game's generator: the auxiliary one serves sprites as they are drawn, which frame
// skipping changes without changing play.
void addRandom(StateHashInf& h) {
    // The state decides the numbers still to come; the draw count also tells apart runs that drew
    // a different number of times.
    h.addU32(g_rand.m_state);
    h.addU32(g_rand.m_count);
}

}  // namespace

GameStateHashInf gameStateHash() {
    using AddFn = void (*)(StateHashInf&);
    // Must keep the enum's order: the index picks the function here and the name in
    // stateHashPartName, so a swap would blame the wrong part.
    static const AddFn kParts[kHashPartCount] = {addPlayer, addCamera, addEnemies, addBullets,
                                                 addLasers, addItems,  addScore,   addRandom};
    GameStateHashInf out;
    StateHashInf all;
    for (int i = 0; i < kHashPartCount; i++) {
        // A fresh state for each part keeps a difference in the player from spreading into the
        // camera and everything after it.
        StateHashInf h;
        kParts[i](h);
        out.m_parts[i] = h.m_value;
        // The total is built from the finished part hashes, eight bytes each, and not from the
        // fields a second time.
        all.addU64(h.m_value);
    }
    out.m_all = all.m_value;
    return out;
}
