// Enemies and their manager. Every enemy, bosses included, is a script object running subs of the
// scene's enemy script file (".ecl"). The manager loads that file with the animation and script
// files its include area lists, updates each enemy once a frame (motion, off-field removal,
// scripts, special function, death, interrupts, player collision, sprites), keeps eight boss
// slots and answers the camera's photo-frame questions.
//
// Enemy script files are untrusted: include lists are read inside the include area only, at most
// four animation files are taken, a script file is loaded once per resource, and a resource holds
// at most 32 files. The enemy's instruction set and special variables live in enemycmd.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/kovlib.h"
#include "core/kovmath.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "core/sprtlib.h"
#include "game/bullet.h"
#include "script/sptlib.h"

class EnemyInf;
class EnemyCtrlInf;
class RMeshInf;
struct EnemyDataInf;

extern EnemyCtrlInf* g_enemyCtrl;

// Enemy flags (EnemyDataInf::m_flags).
enum : uint32_t {
    kEnemyNoCollision = 0x2,
    kEnemyLeaveSides = 0x4,
    kEnemyLeaveTopBottom = 0x8,
    kEnemyHidden = 0x20,
    kEnemyNoPhoto = 0x80,
    kEnemyForceKill = 0x100,  // photographed and killed despite 0x80, 0x400, 0x400000, 0x800000
    kEnemyProtected = 0x400,
    kEnemyNoPhotoBoss = 0x1000,  // also cancels 0x100
    kEnemyNoPhoto2 = 0x2000,
    kEnemyBoxCollision = 0x4000,
    kEnemyEntered = 0x10000,
    kEnemyMoveLimit = 0x20000,
    kEnemyUpdated = 0x40000,
    kEnemyMirrored = 0x80000,
    kEnemyDirAnim = 0x100000,
    kEnemyProtected2 = 0x400000,
    kEnemyBoss = 0x800000,
    kEnemyInterrupted = 0x1000000,  // an interrupt or "BossEscape" fired
    kEnemyRemove = 0x2000000,
    kEnemy3D = 0x4000000,
    kEnemyStrong = 0x40000000,
};

// State flags (EnemyDataInf::m_stateFlags).
enum : uint32_t { kEnemyStateCard = 0x1, kEnemyStateDies = 0x2 };

constexpr int kEnemySprites = 16;
constexpr int kEnemyPlacedSprites = 14;  // slots 14 and 15 are not moved with the enemy
constexpr int kEnemyEmitters = 16;
constexpr int kEnemyInterrupts = 8;
constexpr int kEnemyBossSlots = 8;
constexpr int kEnemyAnimEntries = 5;   // entry 0 the bullet file, 1-4 the script's animation list
constexpr int kEnemyAnimSlotBase = 8;  // animation slots 8 to 11
constexpr int kEnemyMaxAnims = 4;
constexpr int kEnemyLayerBase = 7;  // sprite layer = layer offset + 7
constexpr int kEnemyDeathLayer = 4;
constexpr int kEnemyDirLayer = 8;
constexpr int kEnemyEffectLayer = 9;     // effect sprites of the enemy instructions
constexpr int kEnemyMaxSpawnDepth = 64;  // spawns nested inside first frames
// Spawns made inside the first frames of one outermost spawn, at any depth: a first frame that
// spawns two copies of itself would otherwise double the enemies at every level.
constexpr int kEnemyMaxNestedSpawns = 1024;
// Listed enemies at most: an enemy that spawns copies of itself every frame would otherwise grow
// the list without end.
constexpr int kEnemyMaxCount = 4096;
constexpr int32_t kEnemyEscapeDone = 1000000;

// The spawn record (80 bytes).
struct EnemySpawnInf {
    Vec3 m_pos;
    int32_t m_spawnValue;
    int32_t m_mainItem;
    int32_t m_life;
    int32_t m_mirror;  // bit 0
    int32_t m_is3D;    // bit 0
    int32_t m_i[4];
    float m_f[8];
};
static_assert(sizeof(EnemySpawnInf) == 80);

struct EnemyDropInf {
    int32_t m_mainItem;
    int32_t m_extraCount;
    int32_t m_third;
    float m_width, m_height;
};

struct EnemyInterruptInf {
    int32_t m_countThreshold;
    int32_t m_timeThreshold;
    const char* m_countSub;
    const char* m_timeSub;
};

struct EnemyNodeInf {
    EnemyInf* m_enemy;
    EnemyNodeInf* m_next;
    EnemyNodeInf* m_prev;
};

using EnemySpecialFunc = int (*)(EnemyDataInf*);
using EnemyVoidFunc = void (*)(EnemyDataInf*);

// The enemy's state; the instruction set works on it.
struct EnemyDataInf {
    MotionInf m_prevMotion;
    MotionInf m_final;  // its position is the enemy position everywhere
    MotionInf m_abs;
    MotionInf m_rel;
    Vec2 m_photoBox;  // x is the radius of the camera's test
    Vec2 m_hitBox;
    int32_t m_sprites[kEnemySprites];
    Vec3 m_sprtOffsets[kEnemySprites];
    int32_t m_sprtParents[kEnemySprites];
    int32_t m_sprtAnim;
    int32_t m_mainAnim, m_mainScript;
    int32_t m_dirBase;
    int32_t m_lastDir;
    int32_t m_killKey;
    int32_t m_layerOffset;
    int32_t m_i[4];
    float m_f[8];
    TimerInf m_timer;
    TimerInf m_escapeTimer;
    EnemyNodeInf m_node;
    InterpInf<Vec3> m_absPosInterp, m_relPosInterp;
    InterpInf<Vec2> m_absAngleInterp, m_relAngleInterp;      // (angle, speed)
    InterpInf<Vec2> m_absRadiusInterp, m_relRadiusInterp;    // (radius, radius speed)
    InterpInf<Vec2> m_absEllipseInterp, m_relEllipseInterp;  // (ellipse angle, ratio)
    BulletShooterInf m_emitters[kEnemyEmitters];
    Vec3 m_emitterOffsets[kEnemyEmitters];
    Vec3 m_emitterPos[kEnemyEmitters];
    Vec2 m_visualSize;
    float m_moveLimit[4];  // centre x, centre y, width, height
    int32_t m_spawnValue;
    int32_t m_life, m_maxLife, m_segmentLife;
    int32_t m_lifeCheck;
    int32_t m_countThreshold;
    uint32_t m_stateFlags;
    EnemyDropInf m_drop;
    int32_t m_deathSound, m_deathScript, m_deathAnim;
    TimerInf m_countdownA, m_countdownB;
    int32_t m_countdownSprite;
    TimerInf m_countdown;
    int32_t m_countdownDuration;
    uint32_t m_flags;
    int32_t m_spare[2];
    int32_t m_unreadWord;  // instruction 453
    int32_t m_bossSlot;
    float m_protectRadiusSq;
    EnemyInterruptInf m_interrupts[kEnemyInterrupts];
    EnemyInf* m_owner;
    RMeshInf* m_bossMesh;
    float m_auraTarget, m_auraRadius;
    uint32_t m_auraColor;
    float m_auraPhase[2];
    const char* m_photoSub;
    int32_t m_photoValue;
    EnemySpecialFunc m_special;
    int32_t m_specialMode;
    EnemyVoidFunc m_spareFunc;
    EnemyVoidFunc m_collisionFunc;

    // One frame: 0 keep, -1 remove (left the field, script ended, special function), 1 died.
    int update();
    void updatePosition();
    Vec3 pos() const { return m_final.m_pos; }
};

class EnemyInf : public SptInf {
public:
    void (*m_deathCallback)(EnemyInf*) = nullptr;
    EnemyDataInf m_data;
    int32_t m_id = 0;

    // Points the main context at the named sub of the manager's resource, with clock 0.
    explicit EnemyInf(const char* subName);
    ~EnemyInf() override;

    int execOp() override;
    // The emitter instructions: fill one of the 16 emitters field by field and fire it, and the
    // cancels around the enemy.
    int execEmitterOp(int op);
    int getIntVar(int id) override;
    int* getIntVarPtr(int id) override;
    float getFloatVar(int id) override;
    float* getFloatVarPtr(int id) override;

    // Death sound, death effect, items, death callback; 1.
    int die();
    // The drop record's items at the enemy's position; the record's counts are cleared.
    void dropItems();
    // The sub an interrupt asks for, or null.
    const char* checkInterrupts();
    void setInterrupt(int slot, int timeThreshold, const char* sub);
    // Restarts the main script at the named sub: timer 0, asynchronous contexts gone, clock 0.
    void restartAt(const char* sub);
    // The death effect sprite (death script of the death animation entry, layer 4), when set.
    void deathEffect();
    // Main sprite and its image, or null.
    SprtInf* mainSprt() const;
};

// The enemy script resource: reads the animation and script lists of each file's include area.
class EclResourceInf : public SptResourceInf {
public:
    std::vector<std::string> m_names;  // file names loaded, so a file is never loaded twice
    uint8_t* m_buffers[kSptMaxFiles] = {};
    int m_depth = 0;

    ~EclResourceInf() override;
    int readIncludes(const uint8_t* area, uint32_t length) override;
    // Loads a script file from the data archive and registers it: 0, or -1.
    virtual int loadEclFile(const char* name);
};

class EnemyCtrlInf {
public:
    uint32_t m_flags = 0;
    funcChainInf* m_calcTask = nullptr;  // priority 20
    funcChainInf* m_drawTask = nullptr;  // priority 21
    int32_t m_counters[3] = {};
    EnemyNodeInf* m_cursor = nullptr;
    int32_t m_frameValue = 0;  // photo values summed by countInFrame
    int32_t m_globalInts[4] = {};
    float m_globalFloats[8] = {};
    EnemyInf* m_bosses[kEnemyBossSlots] = {};
    uint32_t m_ctrlFlags = 0;
    SprtGroupInf* m_anims[kEnemyAnimEntries] = {};  // entry 0 is the bullet manager's file
    TimerInf m_timer;
    EclResourceInf* m_resource = nullptr;
    EnemyNodeInf* m_head = nullptr;
    EnemyNodeInf* m_tail = nullptr;
    int32_t m_count = 0;
    int32_t m_idCounter = 0;
    int32_t m_lastId = 0;
    int32_t m_spawnDepth = 0;
    int32_t m_nestedSpawns = 0;    // since the outermost spawn began
    uint32_t m_spawnRefusals = 0;  // logged since then: 1 too many, 2 too deep
    bool m_fullLogged = false;     // the list's limit was logged since it was last below it
    // The enemies run without a game (the enemy-script viewer plays them on their own).
    bool m_runsWithoutGame = false;

    // The manager for the scene's enemy script file; none without memory.
    static EnemyCtrlInf* create(const char* eclName);
    static void release();
    int initialize(const char* eclName);
    ~EnemyCtrlInf();

    void enableTasks();
    void reset();
    // Deletes every enemy.
    void clearAll();
    static int onCalc(void* self);
    static int onDraw(void* self);
    int calc();

    EnemyInf* spawnEnemy(const EnemySpawnInf& rec, const char* subName);
    void unlinkEnemy(EnemyInf* e);
    void killAll();
    void killAllByKey(int key);
    int captureInFrame(const Vec2& centre, const Vec2& size, float angle);
    int countInFrame(const Vec2& centre, const Vec2& size, float angle, int* outOverlap);
    void bossesToDeadSub();
    void bossesToEscapeSub();
    EnemyInf* findEnemy(int id);
    int isAlive(int id);
    EnemyInf* firstEnemy();
    EnemyInf* nextEnemy();
    void setCtrlFlag(uint32_t bit) { m_ctrlFlags |= bit; }
    int nextId();
    SprtGroupInf* anim(int entry) const;
    EnemyInf* boss(int slot) const;
    // Puts the enemy into boss slot `slot` (0-7), first leaving any slot it held; an enemy that
    // held `slot` before loses its claim. -1 for a slot outside the table.
    int claimBossSlot(EnemyInf* e, int slot);
    // Empties every slot that names the enemy.
    void releaseBossSlots(EnemyInf* e);

    EnemyCtrlInf() = default;
    EnemyCtrlInf(const EnemyCtrlInf&) = delete;
    EnemyCtrlInf& operator=(const EnemyCtrlInf&) = delete;
};

// Where emitter n of the enemy shoots from: its absolute position when set, else the enemy's
// position, plus the emitter's offset.
Vec3 emitterShotPos(const EnemyDataInf& d, int n);
// The laser parameter block of emitter n for a laser of `kind` (0 line, 1 infinite, 2 curve),
// cleared whole first; id is the infinite laser's id word.
struct LaserParamInf;
LaserParamInf enemyLaserBlock(const EnemyDataInf& d, int n, int kind, int32_t id);
// Entry `entry` of the special-function table; none for entry 0 and outside the table (logged).
EnemySpecialFunc enemySpecialFunc(int entry);
constexpr int kEnemySpecialEntries = 9;

// Fills the enemy entries of the orchestrator's manager table.
void installEnemyManager();
