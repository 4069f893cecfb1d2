/*
 * Moves a fixed pool of pickups through three ages: still and undrawn, drifting, then homing on
 * the player, whose gauge they can charge when collected. spawn claims a record, and step advances
 * it until collect frees it. m_liveCount must match the records marked live, because spawn's
 * search for a free one relies on it. Calc does the motion while draw only places sprites, so
 * items stay visible when calc is held. A collect effect outlives its item in the same record, and
 * draw keeps it on the player until its sprite is gone.
 */
#include "game/item.h"

#include <cmath>
#include <new>

#include "core/playfield.h"
#include "core/sound.h"
#include "game/camera.h"
#include "game/game.h"
#include "game/player.h"

ItemInf* g_item = nullptr;

namespace {

constexpr int kAnmBullet = 6;  // the bullet animation file's slot
constexpr float kMinSpeed = 1.0f, kSpeedRange = 3.0f;
constexpr float kDriftRate = 0.025f;
constexpr float kGaugeFull = 1.0f;

// Per character: the gauge below which film is charged with a boss caught, and without.
constexpr float kBossThreshold[2] = {0.35f, 0.6f};
constexpr float kPlainThreshold[2] = {0.55f, 0.75f};
constexpr float kBossCharge = 0.0008f, kBossChargePerPhoto = 0.0001f, kPlainCharge = 0.003f;

// The edges count as inside, and z is ignored.
bool insideBox(const BoxInf& b, const Vec3& p) {
    return p.x >= b.m_minX && p.x <= b.m_maxX && p.y >= b.m_minY && p.y <= b.m_maxY;
}

}  // namespace

// At or above the threshold an item charges nothing. Character 0 with a boss caught, gauge 0.3, 2
// photos and multiplier 1 gets 0.0008 + 2 * 0.0001 = 0.001; without a boss, a gauge of 0.6 is past
// 0.55 and gets 0. A character other than 1 uses the values of 0.
float itemCharge(int character, bool bossCaught, float gauge, int bossPhotos, float multiplier) {
    const int ch = character == 1 ? 1 : 0;
    if (bossCaught)
        return gauge < kBossThreshold[ch]
                   ? multiplier * (kBossCharge + kBossChargePerPhoto * static_cast<float>(bossPhotos))
                   : 0.0f;
    return gauge < kPlainThreshold[ch] ? multiplier * kPlainCharge : 0.0f;
}

ItemInf* ItemInf::create() {
    auto* m = new (std::nothrow) ItemInf();
    if (!m) return nullptr;
    g_item = m;
    // A missing task controller does not make creation fail, which is why enable and the retry
    // hook test the task pointers before using them.
    if (g_funcCtrl) {
        m->m_calcTask = g_funcCtrl->addCalcInactive(onCalc, m, kItemCalcPriority);
        m->m_drawTask = g_funcCtrl->addDrawInactive(onDraw, m, kItemDrawPriority);
    }
    return m;
}

void ItemInf::release() { delete g_item; }

ItemInf::~ItemInf() {
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    if (g_item == this) g_item = nullptr;
}

void ItemInf::enable() {
    if (m_calcTask) m_calcTask->setActive(true);
    if (m_drawTask) m_drawTask->setActive(true);
}

void ItemInf::reset() {
    for (ItemDataInf& it : m_items) {
        it.m_sprt.reset();
        // Only the id is dropped, so draw no longer moves an effect that may still be playing.
        it.m_effect.m_id = 0;
        it.m_pos = it.m_vel = {};
        it.m_homingSpeed = 0.0f;
        it.m_timer.set(0);
        it.m_live = 0;
    }
    m_cursor = 0;
    // Must return to 0 together with the live marks: a count left too high would make spawn refuse
    // items while records are free.
    m_liveCount = 0;
    // A retried scene (or a restarted viewer) charges as a fresh one does.
    m_chargeMultiplier = 1.0f;
}

int ItemInf::spawn(const Vec3& pos, int colour) {
    // A full pool drops the request, and the result is 0 either way, so the caller cannot tell the
    // two apart.
    if (m_liveCount >= kItemCount) return 0;
    // With the count below the pool size a free record exists, so the walk ends within one lap.
    while (m_items[m_cursor].m_live) m_cursor = (m_cursor + 1) % kItemCount;
    ItemDataInf& it = m_items[m_cursor];
    it.m_live = 1;
    it.m_pos = pos;
    it.m_homingSpeed = 0.0f;
    // A random value of 0.5 gives 1 + 3 * 0.5 = 2.5, which the drift phase then scales down or up
    // by its own factor.
    const float speed = kMinSpeed + kSpeedRange * g_rand.randFloat();
    const float angle = randomAngle();
    it.m_vel = {std::cos(angle) * speed, std::sin(angle) * speed, 0.0f};
    it.m_timer.set(0);
    it.m_sprt.reset();
    if (SprtGroupInf* g = animInSlot(kAnmBullet)) it.m_sprt.resetWithScript(g, kItemScript);
    it.m_sprt.setColor(static_cast<uint32_t>(colour));
    m_liveCount++;
    return 0;
}

void ItemInf::collect(ItemDataInf& it) {
    it.m_live = 0;
    m_liveCount--;
    if (g_player) {
        PlayerCameraInf& c = g_player->m_camera;
        // The threshold is compared with the gauge before the addition, so one item can carry it
        // slightly past; the cap below keeps it at 1 or less.
        c.m_gauge += itemCharge(g_gameState.m_character, (c.m_flags & kCameraBossCaught) != 0, c.m_gauge,
                                c.m_bossPhotos, m_chargeMultiplier);
        if (c.m_gauge > kGaugeFull) c.m_gauge = kGaugeFull;
    }
    if (!(gameFlags() & kGameNoDeathSound)) g_sound.playSeAt(kItemCollectSound, it.m_pos.x);
    SprtGroupInf* g = animInSlot(kAnmBullet);
    if (!g || !g_sprtCtrl) return;
    // createSprt takes the sprite lock.
    const Vec3 at = playfieldToScreen(it.m_pos);
    // The id goes into the record's own effect field, so the effect plays on after the record is
    // free. spawn leaves that field alone when it reuses the record.
    g_sprtCtrl->createSprt(&it.m_effect.m_id, &at, g, kItemCollectScript, kItemEffectLayer, 0);
}

void ItemInf::step(ItemDataInf& it) {
    const int age = it.m_timer.m_cur;
    // In these first frames only the age advances: the item cannot move, run its script or be
    // collected, and draw leaves it out.
    if (age < kItemFrozenFrames) {
        it.m_timer.tick();
        return;
    }
    if (age < kItemHomingAge) {
        // The factor scales the step while m_vel keeps the starting velocity; homing later
        // overwrites it.
        const float f = kDriftRate * (static_cast<float>(kItemHomingAge) - it.m_timer.m_frac);
        it.m_pos.x += f * it.m_vel.x;
        it.m_pos.y += f * it.m_vel.y;
        it.m_pos.z += f * it.m_vel.z;
    } else if (g_player) {
        const float dx = g_player->m_pos.x - it.m_pos.x, dy = g_player->m_pos.y - it.m_pos.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // On the player exactly there is no direction: the item stays and is collected below.
        if (d > 0.0f) {
            // Gives the unit direction the length of the homing speed: dx 3 and dy 4 make d 5, so
            // at speed 2 the velocity is (1.2, 1.6).
            it.m_vel = {dx / d * it.m_homingSpeed, dy / d * it.m_homingSpeed, 0.0f};
            it.m_pos.x += it.m_vel.x;
            it.m_pos.y += it.m_vel.y;
        }
        // Raised after the move, so the first homing frame, at speed 0, leaves the item in place.
        // The test precedes the addition, so the last step can end slightly above the maximum.
        if (it.m_homingSpeed < kItemMaxHomingSpeed) it.m_homingSpeed += kItemHomingStep;
    }
    // Tested after the move, in the drift phase as well as in homing. A collected item returns at
    // once, because its record is already free.
    if (g_player && insideBox(g_player->m_collectBox, it.m_pos)) {
        collect(it);
        return;
    }
    it.m_sprt.runScript();
    it.m_timer.tick();
}

void ItemInf::calc() {
    for (ItemDataInf& it : m_items)
        if (it.m_live) step(it);
}

void ItemInf::draw() {
    const Vec3 player = g_player ? playfieldToScreen(g_player->m_pos) : Vec3{};
    for (ItemDataInf& it : m_items) {
        if (it.m_effect.m_id) {
            if (SprtInf* e = it.m_effect.getSprt()) {
                // Shifts the effect from its own position to the player: with the player at screen
                // x 330 and the effect at 300, the offset is 30. Recomputed on each draw, so the
                // effect follows.
                e->m_offset2 = {player.x - e->m_entityPos.x, player.y - e->m_entityPos.y, 0.0f};
            } else {
                it.m_effect.m_id = 0;
            }
        }
        if (!it.m_live || it.m_timer.m_cur < kItemFrozenFrames || !g_sprtCtrl || !it.m_sprt.hasScript())
            continue;
        it.m_sprt.m_entityPos = playfieldToScreen(it.m_pos);
        g_sprtCtrl->drawSprt(&it.m_sprt);
    }
}

int ItemInf::onCalc(void* self) {
    // While a photo waits or play is frozen the items keep their place and age; onDraw tests only
    // the initialising flag, so they are still drawn.
    if (gameFlags() & (kGamePhotoWaits | kGameInitialising | kGameFrozen)) return kTaskNext;
    static_cast<ItemInf*>(self)->calc();
    return kTaskNext;
}

int ItemInf::onDraw(void* self) {
    if (gameFlags() & kGameInitialising) return kTaskNext;
    static_cast<ItemInf*>(self)->draw();
    return kTaskNext;
}

// The hooks look g_item up at each call instead of holding an object, so they can be installed
// before a manager exists and stay valid when it is replaced.
void installItemManager() {
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrItem];
    h.create = [](int, const SceneDataInf*) { return ItemInf::create() ? 0 : -1; };
    h.destroy = [] { ItemInf::release(); };
    h.enable = [] {
        if (g_item) g_item->enable();
    };
    h.sceneStart = [] {
        if (g_item) g_item->reset();
    };
    // Out of play until the retry's frame 0 turns the tasks on again (see the enemies' keepHook).
    h.keepForRetry = [] {
        if (!g_item) return;
        g_item->reset();
        for (funcChainInf* t : {g_item->m_calcTask, g_item->m_drawTask})
            if (t) t->setActive(false);
    };
}
