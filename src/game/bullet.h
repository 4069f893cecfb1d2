// Enemy bullets: one manager owning a fixed pool of 2000 bullet records, the shooting requests
// (emitters) that spawn them in fans, rings and random spreads, their per-frame motion, the player
// hit and graze test, cancels, and the photo frame's queries. Every bullet is drawn by its own
// sprite of "bullet.anm" (animation slot 6) and carries a list of effect entries (bulletex.cpp)
// that change its motion over time.
#pragma once
#include <cstdint>

#include "core/kovmath.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "core/sprtctrl.h"
#include "core/sprtlib.h"

constexpr int kBulletCount = 2000;
constexpr int kBulletExCount = 18;
constexpr int kBulletExStates = 13;
constexpr int kBulletLayers = 6;
constexpr int kBulletTypeCount = 32;
constexpr int kBulletColorCount = 16;
constexpr int kBulletAnmSlot = 6;
constexpr int kBulletCalcPriority = 23;
constexpr int kBulletDrawPriority = 31;
constexpr int kBulletCancelLayer = kLayerScreen;

// One effect entry: an effect named by its bit and four parameters.
struct BulletExInf {
    float m_a;
    float m_b;
    int32_t m_c;
    int32_t m_d;
    uint32_t m_type;  // 0 ends the list
    int32_t m_async;  // nonzero: starts even while other effects run
};
static_assert(sizeof(BulletExInf) == 24);

// The state of one running timed effect: a frame timer and eight words, used per effect.
struct BulletExStateInf {
    TimerInf m_timer;
    float m_f[5];
    int32_t m_i[3];
};

// BulletDataInf flags.
enum : uint32_t {
    kBulletSpawned = 0x1,
    kBulletHitTestable = 0x2,
    kBulletGrazed = 0x4,
    kBulletDeleteRequest = 0x8,
    kBulletCircleTest = 0x10,
    kBulletExempt = 0x20,  // never collected by photos
    kBulletScaled = 0x40,
    kBulletTransformOnPhoto = 0x80,
};

// Bullet states.
enum : uint16_t {
    kBulletFree = 0,
    kBulletActive = 1,
    kBulletSpawning = 2,
    kBulletCancelled = 3,
    kBulletAreaCancelled = 4,
    kBulletPhotographed = 5,
    kBulletSentinel = 6,
};

// One entry of the built-in bullet type table.
struct BulletTypeInf {
    int32_t m_script;                        // script of "bullet.anm" the bullet runs
    int32_t m_images[kBulletColorCount][4];  // images 0-2 and the cancel script, per colour
    float m_hitSize;
    int32_t m_layer;       // 0-5
    int32_t m_cancelKind;  // 0-6
    int32_t m_photoValue;
};
// Entry t of the table, or none outside 0-31.
const BulletTypeInf* bulletType(int t);

// A shooting request.
struct BulletShooterInf {
    int16_t m_type = 0;
    int16_t m_color = 0;
    Vec3 m_pos{};
    float m_angle1 = 0.0f;
    float m_angle2 = 0.0f;
    float m_speed1 = 0.0f;  // first row (or a random speed's upper bound)
    float m_speed2 = 0.0f;  // last row (or the lower bound)
    float m_distance = 0.0f;
    BulletExInf m_ex[kBulletExCount]{};
    // Laser parameters, read by the laser instructions only.
    float m_laserWidth = 0.0f;
    int32_t m_laserUnused[3]{};
    int32_t m_laserWords[5]{};
    int16_t m_ways = 0;
    int16_t m_rows = 0;
    uint16_t m_aimMode = 0;  // 0-8
    uint32_t m_flags = 0;    // 0x80: play the shot sound
    int32_t m_shotSound = 0;
    int32_t m_exSound = -1;
    int32_t m_exStart = 0;  // the entry each bullet begins at

    BulletShooterInf() = default;
};
enum : uint32_t { kShooterPlaySound = 0x80 };

// The running-effect bits (the entry types).
enum : uint32_t {
    kExSpeedUp = 0x1,
    kExSpawnAnim = 0x2,
    kExAccel = 0x4,
    kExTurn = 0x8,
    kExStepRelative = 0x10,
    kExStepToPlayer = 0x20,
    kExStepAbsolute = 0x40,
    kExBounce = 0x100,
    kExProtect = 0x200,
    kExKeepAlive = 0x400,
    kExChangeType = 0x800,
    kExWait = 0x1000,
    kExCancel = 0x2000,
    kExSound = 0x4000,
    kExWrapX = 0x20000,
    kExWrapY = 0x40000,
    kExShoot = 0x80000,
    kExTag = 0x200000,
    kExJump = 0x400000,
    kExTransformOnPhoto = 0x800000,
    kExReappear = 0x1000000,
    kExMoveTo = 0x2000000,
    kExSetDirection = 0x4000000,
    kExDrift = 0x8000000,
    kExBlend = 0x10000000,
    kExAccelTo = 0x20000000,
    kExScale = 0x40000000,
    kExNop = 0x80000000u,
};
// In a shoot entry's c word: the shooter is cancelled after its shot.
constexpr uint32_t kExShootCancelsShooter = 0x80000000u;

// The request a shoot entry `e` and the entry after it describe, fired from `pos` with the effect
// list `ex` (kBulletExCount entries). Bullets read the colour byte signed, lasers unsigned.
BulletShooterInf shotFromEffect(const Vec3& pos, const BulletExInf& e, const BulletExInf& next,
                                const BulletExInf* ex, bool signedColour);

struct BulletDataInf {
    uint32_t m_flags;
    int32_t m_protect;  // while nonzero, area cancels in rectangles and non-exempt circles skip it
    SprtInf m_sprt;
    Vec3 m_pos;
    Vec3 m_vel;
    float m_speed;
    float m_angle;
    float m_hitSize[2];
    int32_t m_tag;
    int32_t m_grace;  // no off-field removal while it is 1 or more
    int32_t m_cancelScript;
    uint32_t m_exRunning;
    int32_t m_exSound;
    int32_t m_exIndex;
    int32_t m_layer;
    BulletExInf m_ex[kBulletExCount];
    BulletExStateInf m_exState[kBulletExStates];
    InterpInf<Vec3> m_posInterp;
    InterpInf<float> m_scaleInterp;
    uint16_t m_state;
    BulletDataInf* m_next;  // in its draw-layer list
    float m_scale;
    TimerInf m_stateTimer;
    TimerInf m_age;
    const BulletTypeInf* m_typeEntry;  // the type it was spawned as
    int16_t m_type;
    int16_t m_color;
    BulletDataInf* m_photoNext;
    int32_t m_switched;  // the enemies' bullet switching: 1 while switched

    // 0 keep, -1 freed.
    int update();
    // 1 when an active or spawning bullet is now cancelled, else 0.
    int cancel();
    // 1 when an active or spawning bullet is now photographed, else 0.
    int photograph();
    void free();
    // The current image's unscaled size; 0 x 0 without one.
    float imageWidth() const;
    float imageHeight() const;

    // Effect list (bulletex.cpp).
    void stepEx();
    void runExLoop();
    void stepScale();
    void runWraps();

    // Type, sprite, cancel script and hit size of type t, colour c (spawn and type changes).
    void setType(int t, int c);
    // The cancel-effect sprite at the bullet, drifting by its velocity when `drift`.
    void spawnCancelEffect(bool drift);
    void hitTest();
    void move(float factor);
    bool offField() const;
    void photoHold();
};

// Without a player (g_player null) bullets aim straight down, test no hits and exclude nothing.

class BulletInf {
public:
    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;
    BulletDataInf* m_cursor = nullptr;
    BulletDataInf* m_layerHead[kBulletLayers] = {};
    BulletDataInf* m_layerTail[kBulletLayers] = {};
    Vec3 m_frameCentre{};
    float m_frameSize[3] = {};
    float m_exclusion = 0.0f;            // squared distance from the player inside which nothing spawns
    BulletDataInf* m_bullets = nullptr;  // kBulletCount records and the sentinel
    SprtGroupInf* m_anm = nullptr;

    // The manager, made and initialised; none when "bullet.anm" cannot be loaded (logged).
    static BulletInf* create();
    static void release();
    int initialize();
    void reset();
    ~BulletInf();
    BulletInf(const BulletInf&) = delete;
    BulletInf& operator=(const BulletInf&) = delete;

    void enable();
    int shoot(const BulletShooterInf* sh);
    // 0 spawned, 1 no free slot, -1 refused.
    int spawnOne(const BulletShooterInf* sh, int way, int row, float playerAngle);
    void cancelAll();
    int cancelInCircle(const Vec3& centre, float radius);
    int cancelInCircleNonExempt(const Vec3& centre, float radius);
    int cancelInRect(const Vec3& centre, const float size[3], float angle);
    BulletDataInf* collectInRect(const Vec3& centre, const float size[3], float angle);
    int proximityScore(const Vec3& point, float radius);
    void clearInLastFrame();
    void calc();
    void drawLayer(int layer);
    static int onCalc(void* self);
    static int onDraw(void* self);

    BulletDataInf* sentinel() const { return m_bullets + kBulletCount; }

private:
    BulletInf() = default;
    BulletDataInf* nextSlot(BulletDataInf* b) const;
    int cancelCircle(const Vec3& centre, float radius, bool skipProtected);
};

extern BulletInf* g_bullet;

// polar(length, angle): the vector (length cos angle, length sin angle, 0).
inline Vec3 bulletPolar(float length, float angle) {
    Vec3 v{0.0f, 0.0f, 0.0f};
    polarToVec(&v, angle, length);
    return v;
}

// The image callback of every bullet sprite (its user pointer is the bullet).
int bulletImageResolver(SprtInf* s, int n);
// The angle to the player from `from`, straight down without a player.
float bulletAngleToPlayer(const Vec3& from);
// Plugs the manager into the orchestrator's table.
void installBulletManager();
