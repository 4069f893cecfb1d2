/*
 * Creates effects by looking up the requested kind in a table, which leads either to a sprite or
 * to a grid mesh on the manager's own list. For a sprite, spawn runs the kind's init function,
 * which puts a private record in the sprite's vertex slot, and then installs callbacks that read
 * the record back from that slot. Bolts grow point by point and charge circles shrink while
 * spawning bolts through the same manager, both paced by a timer in the record. The manager must
 * exist, with its animation file loaded, before spawn can be called.
 */
#include "game/effect.h"

#include <cstdlib>
#include <new>
#include <type_traits>

#include "core/kovfile.h"
#include "core/kovmath.h"
#include "core/kovthread.h"
#include "core/kovtimer.h"
#include "core/playfield.h"
#include "game/game.h"

EffectInf* g_effect = nullptr;

// The sprite manager frees private records with std::free, without running a destructor.
static_assert(std::is_trivially_destructible_v<LightningInf> && std::is_trivially_destructible_v<ChargeInf> &&
              std::is_trivially_destructible_v<PositionInf>);

namespace {

using EffectInitFn = void (*)(SprtInf* s, const PositionInf* arg, int kind);

// Private records sit in the sprite's vertex-buffer slot, so the sprite manager frees them with
// the sprite. No vertex pairs are claimed: no drawing path reads them as vertices.
void* attachPrivate(SprtInf* s, size_t bytes) {
    // The slot's old buffer has to go before the pointer is overwritten. calloc matches the later
    // std::free and gives a zeroed record; it can return null, which callers must handle.
    s->freeVtx();
    void* p = std::calloc(1, bytes);
    s->m_vtx = p;
    s->m_vtxPairs = 0;
    return p;
}

// The sprite is positioned even when the record could not be allocated, so it still appears in the
// right place.
void initPosition(SprtInf* s, const PositionInf* arg, int) {
    auto* p = static_cast<PositionInf*>(attachPrivate(s, sizeof(PositionInf)));
    if (p) *p = *arg;
    s->m_entityPos = arg->m_pos;
}

void initLightning(SprtInf* s, const PositionInf* arg, int kind) {
    void* mem = attachPrivate(s, sizeof(LightningInf));
    LightningInf* d = mem ? new (mem) LightningInf() : nullptr;
    s->m_entityPos = arg->m_pos;
    s->m_layer = kEffectBoltLayer;
    // The angle is drawn even without a record, so the game's random sequence does not depend on
    // whether memory ran out.
    float angle = randFloatSignedFromBits(g_rand.rand32()) * kPi;
    // The sprite stays alive without a record; the first lightningUpdate finds the null slot and
    // returns 1.
    if (!d) return;
    d->m_start = arg->m_pos;
    // Every point starts at the origin of the bolt: a count that jumps by more than one (game
    // speed above 1) then never draws a line to a point that was not laid.
    for (Vec2& p : d->m_points) p = {arg->m_pos.x, arg->m_pos.y};
    d->m_angle = angle;
    // Colours run along the bolt. For the blue kind, point 0 is 0xFFFF40FF and red drops by 32 a
    // point to 31 at point 7; from point 8 red is 0 and alpha falls from 255 to 143 at point 15.
    // The green kind varies the low byte instead.
    for (int i = 0; i < kBoltPoints; i++) {
        uint32_t c = kind == kEffectLightning ? 0xFF0040FFu : 0xFF40FF00u;
        if (i < 8) {
            uint32_t b = static_cast<uint32_t>(255 - 32 * i);
            c = kind == kEffectLightning ? (c & 0xFF00FFFFu) | (b << 16) : (c & 0xFFFFFF00u) | b;
        } else {
            c = sprtWithAlpha(c, 255 - 16 * (i - 8));
        }
        d->m_colors[i] = c;
    }
    d->m_timer.set(1);
    d->m_built = 0;
}

void initCharge(SprtInf* s, const PositionInf* arg, int) {
    void* mem = attachPrivate(s, sizeof(ChargeInf));
    ChargeInf* d = mem ? new (mem) ChargeInf() : nullptr;
    s->m_layer = kEffectBoltLayer;
    if (!d) return;
    // Converted once here, so the circle and the bolts it spawns share screen coordinates.
    d->m_centre = playfieldToScreen(arg->m_pos);
    d->m_timer.set(0);
    d->m_radius = 128.0f;
    d->m_centreColor = 0x40FF0000u;
    d->m_rimColor = 0x00FF00FFu;
}

struct EffectKindInf {
    int16_t m_script;
    EffectInitFn m_init;
    SprtFrameFunc m_onFrame;
    SprtDrawFunc m_onDraw;
    SprtDrawFunc m_onFree;
    SprtIntFunc m_onInterrupt;
};

// Indexed by kind, so the rows must keep the order of the kEffect values. A script of -1 selects
// the mesh path, which never calls the init function. Both lightning rows are alike because
// initLightning picks the colour from the kind.
const EffectKindInf kEffectKinds[kEffectKindCount] = {
    {78, initPosition, nullptr, nullptr, nullptr, nullptr},
    {0, initLightning, EffectInf::lightningUpdate, EffectInf::lightningDraw, nullptr, nullptr},
    {0, initCharge, EffectInf::chargeUpdate, EffectInf::chargeDraw, nullptr, nullptr},
    {0, initLightning, EffectInf::lightningUpdate, EffectInf::lightningDraw, nullptr, nullptr},
    {-1, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

EffectInf* EffectInf::create() {
    auto* e = new (std::nothrow) EffectInf();
    if (!e) return nullptr;
    // Set before the load; on failure the destructor clears it again.
    g_effect = e;
    e->m_anm = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kEffectAnmSlot, "bullet.anm") : nullptr;
    if (!e->m_anm) {
        g_log.print("Couldn't find screen config data. Load failed.\r\n");
        delete e;
        return nullptr;
    }
    if (g_funcCtrl) {
        e->m_calcTask = g_funcCtrl->addCalcInactive(calc, e, 26);
        e->m_drawTask = g_funcCtrl->addDrawInactive(draw, e, 34);
    }
    return e;
}

EffectInf::~EffectInf() {
    if (g_sprtCtrl && m_anm) g_sprtCtrl->deleteSprtOfAnim(m_anm);
    while (m_head) {
        // The link is read before the node that holds it is deleted.
        EffectDataInf* next = m_head->m_next;
        delete m_head;
        m_head = next;
    }
    m_tail = nullptr;
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    if (g_effect == this) g_effect = nullptr;
}

void EffectInf::enable() {
    // Both tasks are null if no task controller existed at creation.
    if (m_calcTask) m_calcTask->setActive(true);
    if (m_drawTask) m_drawTask->setActive(true);
}

int EffectInf::calc(void*) { return kTaskNext; }
int EffectInf::draw(void*) { return kTaskNext; }

int32_t* EffectInf::spawn(int32_t* outId, int kind, const PositionInf* arg) {
    *outId = 0;
    if (kind < 0 || kind >= kEffectKindCount) return outId;
    const PositionInf zero = {};
    if (!arg) arg = &zero;
    const EffectKindInf& k = kEffectKinds[kind];
    if (k.m_script < 0) {
        // Value initialisation zeroes m_next, which ends the list. The position record is not used
        // for meshes.
        auto* d = new (std::nothrow) EffectDataInf();
        if (!d) return outId;
        d->m_rmesh.init(16, 16);
        d->m_param0 = k.m_onFrame;
        d->m_param1 = k.m_onDraw;
        d->m_prev = m_tail;
        if (m_tail) m_tail->m_next = d;
        else m_head = d;
        m_tail = d;
        return outId;
    }
    if (!g_sprtCtrl) return outId;
    // Held from creation until the callbacks are set, so code that takes the same lock cannot meet
    // a half-prepared sprite.
    LockHoldInf hold(LOCK_SPRITES);
    g_sprtCtrl->createSprt(outId, nullptr, m_anm, k.m_script, kEffectLayer, 0);
    SprtInf* s = g_sprtCtrl->getSprt(*outId);
    if (!s) return outId;
    // Runs before the callbacks are installed, since they expect the record in the slot.
    k.m_init(s, arg, kind);
    s->m_onFrame = k.m_onFrame;
    s->m_onDraw = k.m_onDraw;
    s->m_onFree = k.m_onFree;
    s->m_onInterrupt = k.m_onInterrupt;
    return outId;
}

int EffectInf::lightningUpdate(SprtInf* s) {
    auto* d = static_cast<LightningInf*>(s->m_vtx);
    if (!d) return 1;
    int n = d->m_timer.m_cur;
    // Keeps n at 15 or less, the last valid index of the point and colour arrays.
    if (n >= kBoltPoints) return 1;
    // At slow game speed the whole count can stay the same between calls; the bolt then neither
    // grows nor fades.
    if (n != d->m_timer.m_prev) {
        for (int i = 0; i < n; i++) {
            // Signed, so that going below zero can be detected and clamped. Stepped through counts
            // 1 to 15, point 0 fades from 255 to 15.
            int a = static_cast<int>(d->m_colors[i] >> 24) - 16;
            d->m_colors[i] = sprtWithAlpha(d->m_colors[i], a < 0 ? 0 : a);
        }
        uint32_t r1 = g_rand.rand32();
        uint32_t r2 = g_rand.rand32();
        if (n >= 1) {
            // Fills counts the timer skipped. With m_built 3 and n 6, points 4 and 5 copy point 3,
            // and point 6 is laid one segment away from there.
            for (int i = d->m_built + 1; i < n; i++) d->m_points[i] = d->m_points[d->m_built];
            float len = 8.0f + 8.0f * randFloatFromBits(r1);
            d->m_points[n] = {d->m_points[n - 1].x + cosF(d->m_angle) * len,
                              d->m_points[n - 1].y + sinF(d->m_angle) * len};
            d->m_built = n;
        }
        // Turned after the point is laid, so the bend applies to the next segment, and it
        // accumulates along the bolt.
        d->m_angle = addAngle(d->m_angle, randFloatSignedFromBits(r2) * kPi / 10.0f);
    }
    d->m_timer.tick();
    return 0;
}

void EffectInf::lightningDraw(SprtInf* s) {
    auto* d = static_cast<LightningInf*>(s->m_vtx);
    if (!d || !g_sprtCtrl) return;
    int n = d->m_timer.m_cur;
    if (n > kBoltPoints) n = kBoltPoints;
    // A line strip needs at least two points.
    if (n < 2) return;
    g_sprtCtrl->setRenderState(s);
    g_sprtCtrl->drawLineStrip(&d->m_points[0].x, d->m_colors, n);
}

int EffectInf::chargeUpdate(SprtInf* s) {
    auto* d = static_cast<ChargeInf*>(s->m_vtx);
    if (!d) return 1;
    // Counts 0 to 49 are live. Fifty steps take the radius from 128 to 53 and the rim alpha from 0
    // to 150.
    if (d->m_timer.m_cur > 49) return 1;
    // One step for each change of count, however far the timer jumped, so a faster game gives
    // fewer bolts and less shrinkage.
    if (d->m_timer.m_cur != d->m_timer.m_prev) {
        if (g_effect) {
            PositionInf at = {};
            at.m_pos = d->m_centre;
            int32_t id;
            g_effect->spawn(&id, kEffectLightning, &at);
            g_effect->spawn(&id, kEffectLightning, &at);
        }
        int a = static_cast<int>(d->m_rimColor >> 24) + 3;
        d->m_rimColor = sprtWithAlpha(d->m_rimColor, a > 255 ? 255 : a);
        d->m_radius -= 1.5f;
    }
    d->m_timer.tick();
    return 0;
}

void EffectInf::chargeDraw(SprtInf* s) {
    auto* d = static_cast<ChargeInf*>(s->m_vtx);
    if (!d || !g_sprtCtrl) return;
    g_sprtCtrl->setRenderState(s);
    g_sprtCtrl->drawCircle(d->m_centreColor, d->m_rimColor, 32, d->m_centre.x, d->m_centre.y, d->m_radius,
                           0.0f);
}

// ---- The orchestrator's table ----

void installEffectManager() {
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrEffect];
    h.create = [](int, const SceneDataInf*) { return EffectInf::create() ? 0 : -1; };
    // Deleting null does nothing, and the destructor resets g_effect, so a repeated call is
    // harmless.
    h.destroy = [] { delete g_effect; };
    h.enable = [] {
        if (g_effect) g_effect->enable();
    };
}
