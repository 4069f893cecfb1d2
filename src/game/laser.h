// Enemy lasers: one manager keeping up to 256 live lasers of three kinds (straight, infinite beam,
// curved) in one list in spawn order, each made from a parameter block the enemy instructions fill
// and addressed by an integer id the scripts keep. Every kind derives from LaserDataInf, whose
// virtual operations carry the per-kind behaviour. Lasers draw with the sprites of "bullet.anm"
// (animation slot 6) and the bullet type table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/kovmath.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "core/sprtctrl.h"
#include "core/sprtlib.h"
#include "game/bullet.h"

constexpr int kLaserMax = 256;
constexpr int32_t kLaserFirstId = 0x10000;  // the counter at creation; the first id is one above
constexpr int kLaserCalcPriority = 22;
constexpr int kLaserDrawPriority = 29;
constexpr int kLaserSegment = 16;  // cuts, cancels and counts work on 16-pixel pieces
constexpr int kLaserMaxSegments = 256;
constexpr int kLaserGrace = 30;  // frames a new laser may spend off the field
constexpr int kLaserParamSize = 520;
constexpr int kLaserLineParamSize = 488;
constexpr int kLaserBlendAdd =
    1;  // sprite blend mode of laser bodies and glows  // the part of the block a line or curved laser copies

// Kinds.
enum : int32_t { kLaserLine = 0, kLaserInfinite = 1, kLaserCurve = 2 };

// States. Line and curved lasers treat 3 as 2; the infinite beam uses 2 to 5 as its phases.
enum : int32_t {
    kLaserDeleted = 1,    // deleted by the next calc pass
    kLaserNormal = 2,     // beam: full width
    kLaserWarning = 3,    // beam: thin warning line
    kLaserWidening = 4,   // beam only
    kLaserNarrowing = 5,  // beam only
};

struct CurveEquationInf;

// The block as a straight laser reads it.
struct LaserLineParamInf {
    Vec3 m_pos;
    float m_angle;
    float m_maxLength;
    float m_startLength;
    float m_travelLimit;  // 0: none
    float m_width;
    float m_speed;
    int16_t m_type;
    int16_t m_color;
    float m_distance;  // the laser starts this far along its angle
    int32_t m_unused;
    BulletExInf m_ex[kBulletExCount];
    int32_t m_startSound;  // -1 none
    int32_t m_exSound;     // -1 none
};
static_assert(offsetof(LaserLineParamInf, m_angle) == 12);
static_assert(offsetof(LaserLineParamInf, m_maxLength) == 16);
static_assert(offsetof(LaserLineParamInf, m_startLength) == 20);
static_assert(offsetof(LaserLineParamInf, m_travelLimit) == 24);
static_assert(offsetof(LaserLineParamInf, m_width) == 28);
static_assert(offsetof(LaserLineParamInf, m_speed) == 32);
static_assert(offsetof(LaserLineParamInf, m_type) == 36);
static_assert(offsetof(LaserLineParamInf, m_color) == 38);
static_assert(offsetof(LaserLineParamInf, m_distance) == 40);
static_assert(offsetof(LaserLineParamInf, m_ex) == 48);
static_assert(offsetof(LaserLineParamInf, m_startSound) == 480);
static_assert(offsetof(LaserLineParamInf, m_exSound) == 484);
static_assert(sizeof(LaserLineParamInf) == kLaserLineParamSize);

// The block as an infinite beam reads it.
struct LaserInfiniteParamInf {
    Vec3 m_pos;
    Vec3 m_vel;  // added to the origin each frame
    float m_angle;
    float m_angularSpeed;
    float m_maxLength;
    float m_startLength;
    float m_maxWidth;
    float m_growth;  // length added per frame while below the maximum
    int32_t m_warnFrames;
    int32_t m_widenFrames;
    int32_t m_fullFrames;
    int32_t m_narrowFrames;
    int32_t m_startSound;
    int32_t m_unused;
    int32_t m_id;  // replaces the id the spawn handed out
    float m_distance;
    int16_t m_type;
    int16_t m_color;
    uint32_t m_flags;  // kLaserFollowBoss
    BulletExInf m_ex[kBulletExCount];
};
static_assert(offsetof(LaserInfiniteParamInf, m_vel) == 12);
static_assert(offsetof(LaserInfiniteParamInf, m_angle) == 24);
static_assert(offsetof(LaserInfiniteParamInf, m_maxLength) == 32);
static_assert(offsetof(LaserInfiniteParamInf, m_maxWidth) == 40);
static_assert(offsetof(LaserInfiniteParamInf, m_growth) == 44);
static_assert(offsetof(LaserInfiniteParamInf, m_warnFrames) == 48);
static_assert(offsetof(LaserInfiniteParamInf, m_narrowFrames) == 60);
static_assert(offsetof(LaserInfiniteParamInf, m_startSound) == 64);
static_assert(offsetof(LaserInfiniteParamInf, m_id) == 72);
static_assert(offsetof(LaserInfiniteParamInf, m_distance) == 76);
static_assert(offsetof(LaserInfiniteParamInf, m_type) == 80);
static_assert(offsetof(LaserInfiniteParamInf, m_color) == 82);
static_assert(offsetof(LaserInfiniteParamInf, m_flags) == 84);
static_assert(offsetof(LaserInfiniteParamInf, m_ex) == 88);
static_assert(sizeof(LaserInfiniteParamInf) == kLaserParamSize);
enum : uint32_t { kLaserFollowBoss = 0x1 };

// The block as a curved laser reads it. The segment list is a real pointer (a cut piece passes its
// parent's path), so the fields after it follow the platform's pointer size.
struct LaserCurveParamInf {
    Vec3 m_pos;
    float m_angle;
    float m_width;
    float m_speed;
    int16_t m_type;
    int16_t m_color;
    int32_t m_nodeCount;
    float m_distance;
    int32_t m_unused;
    BulletExInf m_ex[kBulletExCount];
    int32_t m_startSound;
    int32_t m_exSound;
    CurveEquationInf* m_copyPath;  // none from the instructions
    float m_startTime;
};
static_assert(offsetof(LaserCurveParamInf, m_angle) == 12);
static_assert(offsetof(LaserCurveParamInf, m_width) == 16);
static_assert(offsetof(LaserCurveParamInf, m_speed) == 20);
static_assert(offsetof(LaserCurveParamInf, m_type) == 24);
static_assert(offsetof(LaserCurveParamInf, m_nodeCount) == 28);
static_assert(offsetof(LaserCurveParamInf, m_distance) == 32);
static_assert(offsetof(LaserCurveParamInf, m_ex) == 40);
static_assert(offsetof(LaserCurveParamInf, m_startSound) == 472);
static_assert(offsetof(LaserCurveParamInf, m_exSound) == 476);
static_assert(offsetof(LaserCurveParamInf, m_copyPath) == 480);
static_assert(sizeof(LaserCurveParamInf) <= kLaserParamSize);

// The 520-byte parameter block of a laser; each kind reads its own view.
struct LaserParamInf {
    union {
        LaserLineParamInf m_line;
        LaserInfiniteParamInf m_infinite;
        LaserCurveParamInf m_curve;
        unsigned char m_bytes[kLaserParamSize];
    };
    // All zero, apart from the beam's growth speed of 8.
    LaserParamInf();
};
static_assert(sizeof(LaserParamInf) == kLaserParamSize);

class LaserInf;

// The record every laser kind shares, and its per-kind operations (base: nothing, result 0).
class LaserDataInf {
public:
    LaserDataInf* m_prev = nullptr;
    LaserDataInf* m_next = nullptr;
    int32_t m_state = 0;
    int32_t m_kind = 0;
    TimerInf m_stateTimer;  // ticked by the manager after each update
    TimerInf m_grazeTimer;
    TimerInf m_age;
    Vec3 m_pos{};
    Vec3 m_vel{};
    float m_angle = 0.0f;
    float m_length = 0.0f;
    float m_width = 0.0f;
    float m_speed = 0.0f;
    float m_tailOffset = 0.0f;  // 0 while attached to its origin
    uint8_t m_deleteRequest = 0;
    uint8_t m_updated = 0;  // 1 after the first completed update
    int32_t m_id = 0;
    BulletExStateInf m_exState[kBulletExCount];
    int32_t m_exIndex = 0;
    uint32_t m_exRunning = 0;
    TimerInf m_cancelGrace;  // while above 0 the laser may be off the field
    int32_t m_protect = 0;   // while nonzero, cancels that respect protection skip it
    int16_t m_type = 0;
    int16_t m_color = 0;
    LaserParamInf m_param;          // the laser's own copy of its block
    SprtInf* m_bodySprt = nullptr;  // the kind's body sprite, found by the image callback

    LaserDataInf() = default;
    virtual ~LaserDataInf() = default;
    LaserDataInf(const LaserDataInf&) = delete;
    LaserDataInf& operator=(const LaserDataInf&) = delete;

    virtual void stepEx() {}
    virtual int init(const LaserParamInf* block);
    // Nonzero: delete the laser.
    virtual int update() { return 0; }
    virtual int draw() { return 0; }
    // Base: unlinks the laser.
    virtual int cleanup();
    // Parts cancelled.
    virtual int cancel(int itemFlag, int respectProtect);
    // Parts cut by a rotated frame.
    virtual int cancelInRect(const Vec3& centre, const float size[3], float angle, int itemFlag,
                             int respectProtect);
    virtual int cancelInCircle(const Vec3& centre, float radius, int itemFlags, int respectProtect);
    // Parts inside a rotated frame; raises the manager's photo points; *bossFlag set to 1 when a
    // part passes the boss (only while it is 0).
    virtual int countInRect(const Vec3& centre, const float size[3], float angle, int ignored,
                            int respectProtect, int* bossFlag);
    virtual int query9(int, int, int, int) { return 0; }
    // 2 when the laser passes within radius of point, else 0.
    virtual int proximityScore(const Vec3& point, float radius);
    // Running-effect handlers: 1 when the effect ended.
    virtual int exSpeedUp() { return 0; }
    virtual int exAccel() { return 0; }
    virtual int exAngleAccel() { return 0; }
    virtual int exStepRelative() { return 0; }
    virtual int exStepAbsolute() { return 0; }
    virtual int exStepToPlayer() { return 0; }
    virtual int exBounce() { return 0; }
    virtual int exWrapX() { return 0; }
    virtual int exWrapY() { return 0; }
    virtual int exUnused() { return 0; }
    virtual int exKeepAlive() { return 0; }

    // The instructions' edits of the stored block: the angle and maximum length (the start length
    // 0), and the width, each written where this kind keeps it.
    void setAngleAndLength(float angle, float maxLength);
    void setParamWidth(float width);
    // The head: origin + polar(length, angle).
    Vec3 head() const;
};

// The straight laser: grows at its origin to its maximum length, then flies.
class LaserLineInf : public LaserDataInf {
public:
    SprtInf m_body;    // stretched along the laser
    SprtInf m_origin;  // the glow at the origin, while attached

    LaserLineInf() { m_bodySprt = &m_body; }
    void stepEx() override;
    int init(const LaserParamInf* block) override;
    int update() override;
    int draw() override;
    int cleanup() override { return 0; }
    int cancel(int itemFlag, int respectProtect) override;
    int cancelInRect(const Vec3& centre, const float size[3], float angle, int itemFlag,
                     int respectProtect) override;
    int cancelInCircle(const Vec3& centre, float radius, int itemFlags, int respectProtect) override;
    int countInRect(const Vec3& centre, const float size[3], float angle, int ignored, int respectProtect,
                    int* bossFlag) override;
    int proximityScore(const Vec3& point, float radius) override;
    int exAccel() override;
    int exStepRelative() override;
    int exBounce() override;
};

// The infinite beam: warning, widening, full and narrowing phases at a fixed origin.
class LaserInfiniteInf : public LaserDataInf {
public:
    SprtInf m_body;
    SprtInf m_origin;

    LaserInfiniteInf() { m_bodySprt = &m_body; }
    void stepEx() override;
    int init(const LaserParamInf* block) override;
    int update() override;
    int draw() override;
    int cleanup() override { return 0; }
    int cancel(int itemFlag, int respectProtect) override;
    int cancelInRect(const Vec3& centre, const float size[3], float angle, int itemFlag,
                     int respectProtect) override;
    int cancelInCircle(const Vec3& centre, float radius, int itemFlags, int respectProtect) override;
    int countInRect(const Vec3& centre, const float size[3], float angle, int ignored, int respectProtect,
                    int* bossFlag) override;
    int proximityScore(const Vec3& point, float radius) override;
};

class LaserInf {
public:
    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;
    LaserDataInf m_head;  // never a live laser; its next link is the first laser
    LaserDataInf* m_tail = &m_head;
    int32_t m_count = 0;
    int32_t m_nextId = kLaserFirstId;
    Vec3 m_frameCentre{};
    float m_frameSize[3] = {};
    SprtGroupInf* m_anm = nullptr;
    int32_t m_photoPoints = 0;       // raised by each laser's count
    LaserDataInf* m_iter = nullptr;  // the current laser of a walk

    // The manager, made and initialised; none when "bullet.anm" cannot be loaded (logged).
    static LaserInf* create();
    static void release();
    int initialize();
    ~LaserInf();
    LaserInf(const LaserInf&) = delete;
    LaserInf& operator=(const LaserInf&) = delete;

    void enable();
    // The new laser's id; 0 when 256 live. An unknown kind makes nothing but uses an id.
    int32_t spawn(const LaserParamInf* block, int kind);
    // The first laser from start (the first of the list when none) with the id; none for id 0.
    LaserDataInf* findById(LaserDataInf* start, int32_t id) const;
    LaserDataInf* first() const { return m_head.m_next; }
    int cancelInRect(const Vec3& centre, const float size[3], float angle);
    int countInRect(const Vec3& centre, const float size[3], float angle, int* bossFlag);
    void cancelAll();
    int cancelInCircle(const Vec3& centre, float radius, int itemFlags);
    void cancelAllMode(int itemFlag);
    int proximityScore(const Vec3& point, float radius);
    // Turns the beams in their warning phase toward block angle - targetAngle (nothing calls it).
    void turnWarningLasers(float targetAngle);
    void deleteAll();
    void calc();
    static int onCalc(void* self);
    static int onDraw(void* self);

private:
    LaserInf() = default;
    void remove(LaserDataInf* l);
};

extern LaserInf* g_laser;

// ---- Shared by the laser kinds ----

// The 16-pixel pieces of a straight laser or beam: centre k at origin + polar(8 + 16k, angle).
struct LaserSegmentsInf {
    int m_count = 0;
    Vec3 m_centre[kLaserMaxSegments];
    bool m_hit[kLaserMaxSegments];
};
// The pieces of l: with `strict`, the ones whose end lies below the length (cancels), else the ones
// whose end does not pass it (cuts and counts). At most kLaserMaxSegments; further ones count as
// uncut.
void laserSegments(const LaserDataInf& l, bool strict, LaserSegmentsInf* out);
// p inside the rectangle of `size` centred at `centre`, rotated by angle (edges count).
bool laserInFrame(const Vec3& p, const Vec3& centre, const float size[3], float angle);
// p inside the play field enlarged by margin on every side.
bool laserInsideField(const Vec3& p, float margin);
// A cancel-effect sprite of "bullet.anm" at p (layer 23); nothing for a negative script.
void laserCancelEffect(const Vec3& p, int script);
// The cancel effect of a photo cut for a laser type and colour, or -1 for none.
int laserCutScript(int type, int colour);
// An item at p.
void laserItem(const Vec3& p);
// Items are dropped by pieces at most this far outside the play field.
constexpr float kLaserItemMargin = 32.0f;
// A photo frame's cut of a straight laser or beam: marks the pieces inside the frame in *seg, each
// with its cut effect and (with itemFlag, near the field) an item. False, and nothing marked, when
// the laser is protected (with respectProtect) or shorter than one piece.
bool laserCutInFrame(const LaserDataInf& l, const Vec3& centre, const float size[3], float angle,
                     int itemFlag, int respectProtect, LaserSegmentsInf* seg);
// Blend mode bits of a laser sprite (1 additive, 0 normal).
void laserSetBlend(SprtInf& s, int mode);
// The body (type's script, stretched from the origin) and origin glow (colour's script) of a
// straight laser or beam, each run one frame; the beam starts its body script without a reset.
void laserInitSprites(LaserDataInf& l, SprtInf& body, SprtInf& origin, bool bodyNoReset);
// Draws the body along the laser and, with `withOrigin`, the glow at the origin.
void laserDrawSprites(const LaserDataInf& l, SprtInf& body, SprtInf& origin, bool withOrigin);
// 1 when p lies within 8 pixels of the box of the boss in slot 0.
bool laserNearBoss(const Vec3& p);
// Photo points of one piece of a straight laser and of a beam.
int laserLineValue(float speed, float width);
int laserBeamValue(float width);
// 2 when the circle (point, r) touches the rectangle along the laser, else 0.
int laserProximity(const LaserDataInf& l, const Vec3& point, float r);

// The image callback of laser body sprites (its user pointer is the laser): the bullets' rule
// applied to the laser's type and colour.
int laserImageResolver(SprtInf* s, int n);
// Plugs the manager into the orchestrator's table.
void installLaserManager();
