// Short-lived visual effects that enemy scripts ask for: sprites of the bullet animation file that
// do their work in their own callbacks (a positioned sprite, blue and green lightning bolts, a
// shrinking charge circle that throws bolts) and listed grid meshes. The manager itself has no
// per-frame work.
#pragma once
#include <cstdint>

#include "core/kovlib.h"
#include "core/kovtask.h"
#include "core/sprtctrl.h"
#include "game/rmesh.h"

// The caller's position record of 13 words; an effect takes its position from the first three.
// Lightning and charge circles read the position only.
struct PositionInf {
    Vec3 m_pos;
    uint32_t m_words[10];
};
static_assert(sizeof(PositionInf) == 52);

enum : int {
    kEffectSprite = 0,      // a plain sprite of script 78 at the position
    kEffectLightning = 1,   // blue bolt from the position (screen coordinates)
    kEffectCharge = 2,      // charge circle around the position (play-field coordinates)
    kEffectLightning2 = 3,  // green bolt
    kEffectMesh = 4,        // a listed 16 x 16 grid mesh
    kEffectKindCount = 5,
};

constexpr int kEffectAnmSlot = 6;
constexpr int kEffectLayer = kLayerScreen;  // where effect sprites are made
constexpr int kEffectBoltLayer = 13;        // where bolts and circles move to

// A listed mesh effect and the two values its kind's entry carries (none for meshes).
struct EffectDataInf {
    EffectDataInf* m_next;
    EffectDataInf* m_prev;
    RMeshInf m_rmesh;
    SprtFrameFunc m_param0;
    SprtDrawFunc m_param1;
};

// The private record of a lightning bolt, held in its sprite's vertex-buffer slot.
constexpr int kBoltPoints = 16;
struct LightningInf {
    Vec3 m_start;
    Vec2 m_points[kBoltPoints];
    uint32_t m_colors[kBoltPoints];
    float m_angle;
    TimerInf m_timer;  // from 1, following the game speed
    int32_t m_built;   // the last point laid
};

// The private record of a charge circle.
struct ChargeInf {
    Vec3 m_centre;  // screen coordinates
    TimerInf m_timer;
    float m_radius;
    uint32_t m_centreColor;
    uint32_t m_rimColor;
};

class EffectInf {
public:
    funcChainInf* m_calcTask = nullptr;  // priority 26, inactive until enabled
    funcChainInf* m_drawTask = nullptr;  // priority 34
    SprtGroupInf* m_anm = nullptr;       // "bullet.anm" in slot 6, shared with the bullets
    EffectDataInf* m_head = nullptr;     // mesh effects in spawn order
    EffectDataInf* m_tail = nullptr;

    // Loads "bullet.anm" into slot 6 and registers both tasks inactive; none when the file cannot
    // be loaded (logged).
    static EffectInf* create();
    // Marks the sprites of the animation file for deletion, frees the listed meshes, removes the
    // tasks and clears the singleton.
    ~EffectInf();
    EffectInf(const EffectInf&) = delete;
    EffectInf& operator=(const EffectInf&) = delete;

    // Activates both tasks (the orchestrator at scene start).
    void enable();
    // An effect of `kind` from the record `arg` (none reads as all zero). Kinds 0-3 store the
    // new sprite's id in *outId; meshes and unknown kinds leave it 0.
    int32_t* spawn(int32_t* outId, int kind, const PositionInf* arg);

    static int calc(void* self);
    static int draw(void* self);

    // The callbacks of the sprite kinds.
    static int lightningUpdate(SprtInf* s);
    static void lightningDraw(SprtInf* s);
    static int chargeUpdate(SprtInf* s);
    static void chargeDraw(SprtInf* s);

private:
    EffectInf() = default;
};

extern EffectInf* g_effect;

// Plugs the effects into the orchestrator's manager table.
void installEffectManager();
