// The film items: photographed bullets, cut lasers and defeated enemies leave them. An item bursts
// out in a random direction, slows down, then homes in on the player; touching the player's
// collect box charges the camera's film gauge while the gauge is below a threshold.
#pragma once
#include <cstdint>

#include "core/kovmath.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "core/sprtctrl.h"
#include "core/sprtlib.h"

constexpr int kItemCount = 200;
constexpr int kItemCalcPriority = 24;
constexpr int kItemDrawPriority = 27;
constexpr int kItemScript = 79;         // of the bullet animation file
constexpr int kItemCollectScript = 80;  // the collect effect
constexpr int kItemEffectLayer = kLayerScreen;
constexpr int kItemCollectSound = 38;
constexpr int kItemFrozenFrames = 4;  // ages 0-3: no movement, no collection
constexpr int kItemHomingAge = 40;
constexpr float kItemMaxHomingSpeed = 8.0f;
constexpr float kItemHomingStep = 0.3f;

struct ItemDataInf {
    SprtInf m_sprt;
    SprtID m_effect;  // the collect effect that follows the player
    Vec3 m_pos{};
    Vec3 m_vel{};
    float m_homingSpeed = 0.0f;
    TimerInf m_timer;  // age in frames
    int32_t m_live = 0;
};

// The film one collected item adds to a gauge, for the character (0 or 1), whether the camera's
// last evaluation caught a boss, the gauge and the scene's boss photos; 0 above the threshold.
float itemCharge(int character, bool bossCaught, float gauge, int bossPhotos, float multiplier);

class ItemInf {
public:
    funcChainInf* m_calcTask = nullptr;  // priority 24
    funcChainInf* m_drawTask = nullptr;  // priority 27
    ItemDataInf m_items[kItemCount];
    int32_t m_cursor = 0;
    int32_t m_liveCount = 0;
    float m_chargeMultiplier = 1.0f;

    static ItemInf* create();
    static void release();
    ~ItemInf();
    ItemInf(const ItemInf&) = delete;
    ItemInf& operator=(const ItemInf&) = delete;

    void enable();
    // Every record cleared, the counters 0, the charge multiplier 1.
    void reset();
    // An item at pos (play-field pixels) whose sprite takes colour; refused silently when the pool
    // is full. Always 0.
    int spawn(const Vec3& pos, int colour);
    void setChargeMultiplier(float k) { m_chargeMultiplier = k; }
    void calc();
    void draw();

    static int onCalc(void* self);
    static int onDraw(void* self);

private:
    ItemInf() = default;
    void step(ItemDataInf& it);
    void collect(ItemDataInf& it);
};

extern ItemInf* g_item;

// Plugs the items into the orchestrator's table.
void installItemManager();
