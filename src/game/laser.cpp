/*
 * Keeps the enemy lasers in one linked list, moves and draws them each frame, and supplies the
 * geometry, sprite, scoring and photo-cut helpers that the laser kinds share. An instruction's
 * parameter block enters through spawn, which links a new record of the chosen kind and hands it
 * the block. From then on onCalc and onDraw walk the list and call that kind's virtual operations.
 * Photo frames, circles and full cancels walk the same list and skip records already marked
 * kLaserDeleted. Marked records stay linked until the next calc pass removes them, so a walk can
 * carry on past a laser it has just cancelled.
 */
#include "game/laser.h"

#include <cstring>
#include <new>

#include "core/kovfile.h"
#include "core/kovthread.h"
#include "core/playfield.h"
#include "game/curvelaser.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/item.h"

LaserInf* g_laser = nullptr;

namespace {

constexpr float kBossReach = 8.0f;
constexpr float kBossBoxScale = 0.75f;
constexpr float kBeamGrowth = 8.0f;
constexpr int kLaserRenderType = 1;        // a rotated quad
constexpr uint32_t kLaserBodyAnchor = 8u;  // vertical anchor 2: the image ends at the origin
constexpr int kLaserOriginScript = 54;     // + colour
constexpr int kLaserItemColour = -1;       // white: the art's own colours

// Joins the two neighbours and clears the record's own links, so a second call on the same record
// changes nothing. The manager's tail is not touched, so the caller must move it first if it
// points here.
void unlink(LaserDataInf* l) {
    if (l->m_prev) l->m_prev->m_next = l->m_next;
    if (l->m_next) l->m_next->m_prev = l->m_prev;
    l->m_prev = l->m_next = nullptr;
}

}  // namespace

LaserParamInf::LaserParamInf() {
    std::memset(m_bytes, 0, sizeof(m_bytes));
    // Must follow the clearing, which would wipe it. The views share storage, so in a straight
    // laser's block this value lands in m_unused.
    m_infinite.m_growth = kBeamGrowth;
}

// ---- The shared record ----

int LaserDataInf::init(const LaserParamInf* block) {
    if (block) m_param = *block;
    return 0;
}

int LaserDataInf::cleanup() {
    unlink(this);
    return 0;
}

int LaserDataInf::cancel(int, int) { return 0; }
int LaserDataInf::cancelInRect(const Vec3&, const float*, float, int, int) { return 0; }
int LaserDataInf::cancelInCircle(const Vec3&, float, int, int) { return 0; }
int LaserDataInf::countInRect(const Vec3&, const float*, float, int, int, int*) { return 0; }
int LaserDataInf::proximityScore(const Vec3&, float) { return 0; }

// The instructions address the block by one layout; each kind keeps these fields in its own place.
void LaserDataInf::setAngleAndLength(float angle, float maxLength) {
    switch (m_kind) {
        case kLaserInfinite:
            m_param.m_infinite.m_angle = angle;
            m_param.m_infinite.m_maxLength = maxLength;
            m_param.m_infinite.m_startLength = 0.0f;
            break;
        case kLaserCurve: m_param.m_curve.m_angle = angle; break;
        default:
            m_param.m_line.m_angle = angle;
            m_param.m_line.m_maxLength = maxLength;
            m_param.m_line.m_startLength = 0.0f;
            break;
    }
}

void LaserDataInf::setParamWidth(float width) {
    switch (m_kind) {
        case kLaserInfinite: m_param.m_infinite.m_maxWidth = width; break;
        case kLaserCurve: m_param.m_curve.m_width = width; break;
        default: m_param.m_line.m_width = width; break;
    }
}

Vec3 LaserDataInf::head() const {
    Vec3 d = bulletPolar(m_length, m_angle);
    return {m_pos.x + d.x, m_pos.y + d.y, m_pos.z};
}

// ---- Shared helpers ----

void laserSegments(const LaserDataInf& l, bool strict, LaserSegmentsInf* out) {
    out->m_count = 0;
    const float seg = static_cast<float>(kLaserSegment);
    const float half = seg / 2.0f;
    for (int k = 0; k < kLaserMaxSegments; k++) {
        const float mid = half + seg * static_cast<float>(k);
        if (strict ? !(l.m_length > mid + half) : mid + half > l.m_length) break;
        Vec3 d = bulletPolar(mid, l.m_angle);
        out->m_centre[k] = {l.m_pos.x + d.x, l.m_pos.y + d.y, l.m_pos.z};
        out->m_hit[k] = false;
        out->m_count = k + 1;
    }
}

// Turns the offset from the frame's centre back by the frame's angle, so that the test becomes a
// plain comparison with half the width and height. Depth is ignored.
bool laserInFrame(const Vec3& p, const Vec3& centre, const float size[3], float angle) {
    Vec2 d = {p.x - centre.x, p.y - centre.y};
    Vec2 local;
    rotateVec2(&d, &local, -angle);
    const float w = size[0] / 2.0f, h = size[1] / 2.0f;
    return local.x >= -w && local.x <= w && local.y >= -h && local.y <= h;
}

bool laserInsideField(const Vec3& p, float m) {
    return p.x + m > kPlayfieldLeft && p.x - m < kPlayfieldRight && p.y + m > kPlayfieldTop &&
           p.y - m < kPlayfieldBottom;
}

void laserCancelEffect(const Vec3& p, int script) {
    if (script < 0 || !g_sprtCtrl || !g_laser || !g_laser->m_anm) return;
    SprtGroupInf* grp = g_laser->m_anm;
    // Held until the function returns, so that the group's sprite count, the allocation and the
    // hand-over to the controller happen as one step for other threads.
    LockHoldInf hold(LOCK_SPRITES);
    grp->m_sprtCount++;
    SprtInf* s = g_sprtCtrl->allocSprt();
    s->reset();
    s->m_flags2 |= kSprt2AuxRand;
    s->m_layer = kBulletCancelLayer;
    s->m_entityPos = playfieldToScreen(p);
    s->startScriptNoReset(grp, script);
    g_sprtCtrl->addSprt(s, nullptr);
}

// Each family of types has its own first script, and colours are two scripts apart. With colour 3,
// type 0 gives 315, type 17 gives 347 and type 26 gives 363. The colour itself is not
// range-checked.
int laserCutScript(int type, int colour) {
    if (type < 0 || type >= kBulletTypeCount || type == 28) return -1;
    if ((type >= 17 && type <= 25) || type == 30) return 341 + 2 * colour;
    if (type == 26 || type == 27) return 357 + 2 * colour;
    return 309 + 2 * colour;
}

void laserItem(const Vec3& p) {
    if (g_item) g_item->spawn(p, kLaserItemColour);
}

// True means the laser was open to cutting, not that a piece was hit, so the caller must look at
// the hit marks. A piece outside the item margin is still marked and still gets its effect. A cut
// script of -1 suppresses the effect but not the mark or the item.
bool laserCutInFrame(const LaserDataInf& l, const Vec3& centre, const float size[3], float angle,
                     int itemFlag, int respectProtect, LaserSegmentsInf* seg) {
    if ((respectProtect && l.m_protect != 0) || l.m_length < static_cast<float>(kLaserSegment)) return false;
    laserSegments(l, false, seg);
    const int script = laserCutScript(l.m_type, l.m_color);
    for (int k = 0; k < seg->m_count; k++) {
        if (!laserInFrame(seg->m_centre[k], centre, size, angle)) continue;
        seg->m_hit[k] = true;
        if (itemFlag && !isOffPlayfield(seg->m_centre[k], kLaserItemMargin, kLaserItemMargin))
            laserItem(seg->m_centre[k]);
        laserCancelEffect(seg->m_centre[k], script);
    }
    return true;
}

void laserSetBlend(SprtInf& s, int mode) {
    s.m_flags = (s.m_flags & ~kSprtBlendMask) | (static_cast<uint32_t>(mode & 7) << kSprtBlendShift);
}

// The laser must already be in the manager's list with its type and colour set, since the image
// callback finds it by searching there and may run as soon as the script picks an image.
void laserInitSprites(LaserDataInf& l, SprtInf& body, SprtInf& origin, bool bodyNoReset) {
    SprtGroupInf* anm = g_laser ? g_laser->m_anm : nullptr;
    const BulletTypeInf* t = bulletType(l.m_type);
    body.reset();
    body.m_onSelectImage = laserImageResolver;
    if (t && bodyNoReset) body.startScriptNoReset(anm, t->m_script);
    else if (t) body.startScript(anm, t->m_script);
    body.interrupt(2);
    body.runScript();
    // The blend mode, render type and anchor are written after the script has run, so they replace
    // whatever it set.
    laserSetBlend(body, kLaserBlendAdd);
    body.setRenderType(kLaserRenderType);
    body.m_flags = (body.m_flags & ~(15u << kSprtAnchorXShift)) | (kLaserBodyAnchor << kSprtAnchorXShift);
    origin.reset();
    origin.startScript(anm, l.m_color + kLaserOriginScript);
    origin.interrupt(2);
    origin.runScript();
    laserSetBlend(origin, kLaserBlendAdd);
    origin.setRenderType(kLaserRenderType);
}

void laserDrawSprites(const LaserDataInf& l, SprtInf& body, SprtInf& origin, bool withOrigin) {
    if (!g_sprtCtrl) return;
    body.m_entityPos = playfieldToScreen(l.m_pos);
    // The body image runs along its vertical axis, so a quarter turn is added to line it up with
    // the laser's angle.
    body.m_rot.z = normalizeAngle(l.m_angle + kPi / 2.0f);
    body.m_flags |= kSprtRotChanged;
    g_sprtCtrl->drawSprt(&body);
    if (!withOrigin) return;
    origin.m_entityPos = body.m_entityPos;
    g_sprtCtrl->drawSprt(&origin);
}

// False without a boss or a current image. The box follows the boss's current image at three
// quarters of its size, so a 64-pixel-wide image gives a box 48 wide.
bool laserNearBoss(const Vec3& p) {
    EnemyInf* boss = g_enemyCtrl ? g_enemyCtrl->boss(0) : nullptr;
    SprtInf* s = boss ? boss->mainSprt() : nullptr;
    if (!s || !s->m_image) return false;
    const Vec3 b = boss->m_data.pos();
    return hitCircleRotRect(b.x, b.y, s->m_image->m_width * kBossBoxScale,
                            s->m_image->m_height * kBossBoxScale, 0.0f, p.x, p.y, kBossReach) != 0;
}

// Speed sets the base, rising evenly from 15 at speed 4 to 45 at speed 12, and width adds 1 to 4
// from 16 pixels up. Speed 8 and width 56 give a base of 30 plus 2.5, cut down to 32.
int laserLineValue(float speed, float width) {
    int base = 15;
    if (speed >= 12.0f) base = 45;
    else if (speed >= 4.0f) base = static_cast<int>(((speed - 4.0f) * 0.25f + 1.0f) * 15.0f);
    if (width >= 96.0f) return base + 4;
    if (width >= 16.0f)
        return static_cast<int>(static_cast<float>(base) + (width - 16.0f) / 80.0f * 3.0f + 1.0f);
    return base;
}

// The same width bonus on a fixed base of 18: width 16 gives 19, width 56 gives 20.5 cut down to
// 20, and width 96 or more gives 22.
int laserBeamValue(float width) {
    if (width >= 96.0f) return 22;
    if (width >= 16.0f) return static_cast<int>((width - 16.0f) / 80.0f * 3.0f + 18.0f + 1.0f);
    return 18;
}

// Works in the laser's own axes, where the beam covers 0 to m_length along x and half the width to
// either side in y. The radius widens each limit separately, so touching edges count.
int laserProximity(const LaserDataInf& l, const Vec3& point, float r) {
    Vec2 d = {point.x - l.m_pos.x, point.y - l.m_pos.y};
    Vec2 uv;
    rotateVec2(&d, &uv, -l.m_angle);
    const float hw = l.m_width / 2.0f;
    return uv.x - r <= l.m_length && uv.x + r >= 0.0f && uv.y - r <= hw && uv.y + r >= -hw ? 2 : 0;
}

// Finds the owner by comparing body sprites. The script's own number n is returned unchanged when
// no laser owns the sprite, the type has no image table, or n or the colour is out of range.
int laserImageResolver(SprtInf* s, int n) {
    if (!g_laser) return n;
    for (LaserDataInf* l = g_laser->first(); l; l = l->m_next) {
        if (l->m_bodySprt != s) continue;
        const BulletTypeInf* t = bulletType(l->m_type);
        if (!t || t->m_images[0][0] < 0 || n < 0 || n > 3 || l->m_color < 0 ||
            l->m_color >= kBulletColorCount)
            return n;
        return t->m_images[l->m_color][n];
    }
    return n;
}

// ---- The manager ----

LaserInf* LaserInf::create() {
    auto* m = new (std::nothrow) LaserInf();
    if (!m) return nullptr;
    // Published before initialising. If that fails, the destructor clears the global again, so no
    // dangling pointer remains.
    g_laser = m;
    if (m->initialize() != 0) {
        delete m;
        return nullptr;
    }
    return m;
}

void LaserInf::release() { delete g_laser; }

int LaserInf::initialize() {
    m_anm = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kBulletAnmSlot, "bullet.anm") : nullptr;
    if (!m_anm) {
        g_log.print("Couldn't find enemy bullet data. Load failed.\r\n");
        return -1;
    }
    if (g_funcCtrl) {
        // Both tasks start inactive, so nothing is updated or drawn until enable.
        m_calcTask = g_funcCtrl->addCalcInactive(onCalc, this, kLaserCalcPriority);
        m_drawTask = g_funcCtrl->addDrawInactive(onDraw, this, kLaserDrawPriority);
    }
    m_tail = &m_head;
    return 0;
}

LaserInf::~LaserInf() {
    // The tasks are cut before the lasers are deleted, so neither callback is left registered with
    // a list that is being torn down.
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    deleteAll();
    if (g_laser == this) g_laser = nullptr;
}

void LaserInf::enable() {
    if (m_calcTask) m_calcTask->setActive(true);
    if (m_drawTask) m_drawTask->setActive(true);
}

// The tail is moved back first, because cleanup may clear the links it is read from. The straight
// laser and the beam override cleanup without unlinking, so the explicit unlink is what takes them
// out of the list.
void LaserInf::remove(LaserDataInf* l) {
    if (l == m_tail) m_tail = l->m_prev ? l->m_prev : &m_head;
    l->cleanup();
    unlink(l);
    m_count--;
    delete l;
}

// Leaves m_nextId alone, so ids keep rising across scenes and an id kept from an earlier scene
// does not soon match a new laser.
void LaserInf::deleteAll() {
    while (m_head.m_next) remove(m_head.m_next);
    m_tail = &m_head;
    m_count = 0;
    m_iter = nullptr;
}

int32_t LaserInf::spawn(const LaserParamInf* block, int kind) {
    if (m_count >= kLaserMax || !block) return 0;
    // Wider arithmetic: the counter wraps back to its start instead of overflowing.
    int64_t next = static_cast<int64_t>(m_nextId) + 1;
    // The first id is 0x10001, and after INT32_MAX the count resumes at 0x10000. Zero is never
    // handed out, which leaves it free to mean no laser.
    if (next > INT32_MAX || next < kLaserFirstId) next = kLaserFirstId;
    m_nextId = static_cast<int32_t>(next);
    LaserDataInf* l = nullptr;
    switch (kind) {
        case kLaserLine: l = new (std::nothrow) LaserLineInf(); break;
        case kLaserInfinite: l = new (std::nothrow) LaserInfiniteInf(); break;
        case kLaserCurve: l = new (std::nothrow) LaserCurveInf(); break;
        default: break;
    }
    // An unknown kind or a failed allocation still returns the id just used, so a nonzero result
    // does not prove that a laser exists.
    if (!l) return m_nextId;
    l->m_id = m_nextId;
    // The first laser's previous link is the head record, so unlinking it updates the list's start
    // without a special case.
    l->m_prev = m_tail;
    m_tail->m_next = l;
    m_tail = l;
    m_count++;
    // Runs after linking, because the image callback can only find lasers that are in the list.
    l->init(block);
    return m_nextId;
}

// The search includes start itself. A null start means the whole list, so a caller stepping on
// from the last match must stop at the end itself.
LaserDataInf* LaserInf::findById(LaserDataInf* start, int32_t id) const {
    if (id == 0) return nullptr;
    for (LaserDataInf* l = start ? start : first(); l; l = l->m_next)
        if (l->m_id == id) return l;
    return nullptr;
}

// Lasers that have not completed an update are left out, which also keeps this walk from cutting a
// laser spawned during it.
int LaserInf::cancelInRect(const Vec3& centre, const float size[3], float angle) {
    m_frameCentre = centre;
    for (int i = 0; i < 3; i++) m_frameSize[i] = size[i];
    int total = 0;
    for (LaserDataInf* l = first(); l; l = l->m_next)
        if (l->m_state != kLaserDeleted && l->m_updated) total += l->cancelInRect(centre, size, angle, 1, 1);
    return total;
}

int LaserInf::countInRect(const Vec3& centre, const float size[3], float angle, int* bossFlag) {
    // The points are cleared here and raised by each laser's own count, so they hold the result of
    // the latest call only.
    m_photoPoints = 0;
    m_frameCentre = centre;
    for (int i = 0; i < 3; i++) m_frameSize[i] = size[i];
    int total = 0;
    for (LaserDataInf* l = first(); l; l = l->m_next)
        if (l->m_state != kLaserDeleted && l->m_updated)
            total += l->countInRect(centre, size, angle, 0, 1, bossFlag);
    return total;
}

// Clears the grace time and protection before cancelling, so neither outlasts the call.
// cancelAllMode ignores protection as well but leaves both values as they were.
void LaserInf::cancelAll() {
    for (LaserDataInf* l = first(); l; l = l->m_next) {
        // A laser already cancelled this frame has turned into its items once.
        if (l->m_state == kLaserDeleted) continue;
        l->m_cancelGrace.set(0);
        l->m_protect = 0;
        l->cancel(1, 0);
    }
}

int LaserInf::cancelInCircle(const Vec3& centre, float radius, int itemFlags) {
    int total = 0;
    for (LaserDataInf* l = first(); l; l = l->m_next)
        if (l->m_state != kLaserDeleted) total += l->cancelInCircle(centre, radius, itemFlags, 1);
    return total;
}

void LaserInf::cancelAllMode(int itemFlag) {
    for (LaserDataInf* l = first(); l; l = l->m_next)
        if (l->m_state != kLaserDeleted) l->cancel(itemFlag, 0);
}

int LaserInf::proximityScore(const Vec3& point, float radius) {
    int total = 0;
    for (LaserDataInf* l = first(); l; l = l->m_next)
        if (l->m_state != kLaserDeleted) total += l->proximityScore(point, radius);
    return total;
}

void LaserInf::calc() {
    LaserDataInf* next = nullptr;
    for (LaserDataInf* l = first(); l; l = next) {
        // Read before the update, since the record may be deleted below. A laser spawned by the
        // last one's update therefore waits for the next pass, while one spawned earlier in the
        // walk is reached in this pass.
        next = l->m_next;
        bool drop = false;
        if (l->m_deleteRequest) {
            // A request of 1 becomes 2 and drops the laser in this same pass. The limit keeps the
            // byte from wrapping to 0.
            if (l->m_deleteRequest < UINT8_MAX) l->m_deleteRequest++;
            drop = l->m_deleteRequest >= 2;
        } else if (l->m_state == kLaserDeleted) {
            drop = true;
        } else if (l->update() != 0) {
            drop = true;
        } else {
            l->m_stateTimer.tick();
            l->m_updated = 1;
        }
        if (drop) remove(l);
    }
}

int LaserInf::onCalc(void* self) {
    const uint32_t flags = gameFlags();
    if (flags & (kGamePhotoWaits | kGameInitialising | kGameFrozen)) return kTaskNext;
    auto* m = static_cast<LaserInf*>(self);
    if (flags & kGameCaptureFrame) {
        // The photo's frame: lasers stand still, timers that ignore the game speed go on.
        const float saved = g_gameSpeed;
        // The speed is global, so it must be restored straight after the pass or everything that
        // runs later would stand still too.
        g_gameSpeed = 0.0f;
        m->calc();
        g_gameSpeed = saved;
    } else {
        m->calc();
    }
    return kTaskNext;
}

// Stops only while the game is initialising, so lasers stay visible while a waiting photo or a
// freeze holds their updates.
int LaserInf::onDraw(void* self) {
    if (gameFlags() & kGameInitialising) return kTaskNext;
    for (LaserDataInf* l = static_cast<LaserInf*>(self)->first(); l; l = l->m_next)
        if (l->m_state != kLaserDeleted) l->draw();
    return kTaskNext;
}

// ---- The orchestrator's hooks ----

void installLaserManager() {
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrLaser];
    // A failed creation is passed on as -1.
    h.create = [](int, const SceneDataInf*) { return LaserInf::create() ? 0 : -1; };
    h.destroy = [] { LaserInf::release(); };
    h.enable = [] {
        if (g_laser) g_laser->enable();
    };
    h.sceneStart = [] {
        if (g_laser) g_laser->deleteAll();
    };
}
