/*
 * Shows short-lived numbers that rise from a point in the play field and fade out. addNumber
 * splits a value into digits in a ring of slots, calc moves and ages the active slots each tick,
 * and draw has layout turn each slot into glyph images, positions and alphas. The calc and draw
 * tasks are registered inactive, so nothing moves or appears until enable is called. The hooks
 * installed at the end tie creation, enabling and destruction to the game's manager table.
 */
#include "game/smollscore.h"

#include <new>

#include "core/playfield.h"
#include "core/settings.h"
#include "core/sprtctrl.h"
#include "game/ascii.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/player.h"

SmollScoreInf* g_smollScore = nullptr;

namespace {

// First font image of three digit strips; the digit is added to the base, so a fading 4 is image
// 211.
constexpr int kGlyphBase = 196, kGlyphFading = 207, kGlyphFaded = 217;
constexpr int kFadingFrom = 52, kFadedFrom = 56;
constexpr int kFullStepFrom = 8;
constexpr float kDigitStep = 8.0f, kRisePerFrame = 0.5f;
// Squared distances, so no square root is needed: 64 and 128 units.
constexpr int64_t kNearSq = 4096, kFarSq = 16384;
constexpr int kAlphaNear = 48, kAlphaFar = 208, kAlphaSpan = kAlphaFar - kAlphaNear;

// Numbers near the player are fainter so that they don't hide it. At 96 units the square is 9216,
// which gives 48 + 160 * 5120 / 12288 = 114.
uint8_t alphaByDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    const float f = dx * dx + dy * dy;
    // Far beyond the play field (or not a number) counts as far.
    const int64_t d2 = f < static_cast<float>(kFarSq) * 4.0f ? static_cast<int64_t>(f) : kFarSq + 1;
    if (d2 > kFarSq) return kAlphaFar;
    if (d2 > kNearSq)
        return static_cast<uint8_t>(kAlphaNear + kAlphaSpan * (d2 - kNearSq) / (kFarSq - kNearSq));
    return kAlphaNear;
}

}  // namespace

// Expects no live instance, since g_smollScore is overwritten; the create hook checks this.
// Without a font the object still exists, but draw shows nothing.
SmollScoreInf* SmollScoreInf::create() {
    auto* s = new (std::nothrow) SmollScoreInf();
    if (!s) return nullptr;
    g_smollScore = s;
    s->m_font = g_ascii ? g_ascii->m_anm : nullptr;
    s->m_digitSprt.reset();
    if (s->m_font) s->m_digitSprt.setImage(s->m_font, kGlyphBase);
    if (g_funcCtrl) {
        s->m_calcTask = g_funcCtrl->addCalcInactive(onCalc, s, kSmollCalcPriority);
        s->m_drawTask = g_funcCtrl->addDrawInactive(onDraw, s, kSmollDrawPriority);
    }
    return s;
}

void SmollScoreInf::release() { delete g_smollScore; }

SmollScoreInf::~SmollScoreInf() {
    // Both tasks hold this object as their argument, so they must be cut before its memory goes.
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    if (g_smollScore == this) g_smollScore = nullptr;
}

void SmollScoreInf::enable() {
    if (m_calcTask) m_calcTask->setActive(true);
    if (m_drawTask) m_drawTask->setActive(true);
}

// Takes the next slot even if its number is still showing, so the oldest gives way when the ring
// is full. A negative value shows just the minus glyph, without its magnitude.
void SmollScoreInf::addNumber(int32_t value, const Vec3& pos) {
    // The wrap happens on entry, so between calls m_next may equal kSmollSlots.
    if (m_next > kSmollSlots - 1 || m_next < 0) m_next = 0;
    SmollNumberInf& n = m_slots[m_next];
    n.m_active = 1;
    n.m_digitCount = 0;
    if (value < 0) {
        n.m_digits[n.m_digitCount++] = kSmollMinusDigit;
    } else if (value == 0) {
        n.m_digits[n.m_digitCount++] = 0;
    } else {
        // Lowest digit first: 305 is stored as 5, 0, 3. Zero needs its own branch above because
        // this loop would store nothing for it.
        for (int32_t v = value; v > 0 && n.m_digitCount < kSmollDigits; v /= 10)
            n.m_digits[n.m_digitCount++] = static_cast<uint8_t>(v % 10);
    }
    n.m_color = 0xFFFFFFFFu;
    n.m_timer.set(0);
    n.m_pos = pos;
    m_next++;
}

void SmollScoreInf::calc() {
    for (SmollNumberInf& n : m_slots) {
        if (!n.m_active) continue;
        // Smaller y is higher on the screen; the rise scales with the game speed.
        n.m_pos.y -= kRisePerFrame * g_gameSpeed;
        n.m_timer.tick();
        if (n.m_timer.m_cur > kSmollLifeFrames) n.m_active = 0;
    }
}

// Fills out with one glyph per digit, left to right, and returns the count; out needs room for
// m_digitCount entries.
int SmollScoreInf::layout(const SmollNumberInf& n, const Vec3& player, SmollGlyphInf* out) const {
    // The digits spread from one point during the first frames; at count 0 they would all lie at
    // an infinite step, so that frame draws nothing.
    float w = kDigitStep;
    if (n.m_timer.m_cur < kFullStepFrom) {
        if (!(n.m_timer.m_frac > 0.0f)) return 0;
        w = kDigitStep / n.m_timer.m_frac;
    }
    // Centres the number on its position: three digits at the full step of 8 start 12 to the left.
    // The offset turns play field coordinates into screen ones.
    float x = n.m_pos.x - n.m_digitCount * w * 0.5f + kPlayfieldScreenX;
    const float y = n.m_pos.y + kPlayfieldScreenY;
    // Measured in play field coordinates, before the screen offset, as the player's position is.
    const uint8_t alpha = alphaByDistance(n.m_pos, player);
    int count = 0;
    // Backwards, because the lowest digit is stored first.
    for (int i = n.m_digitCount - 1; i >= 0; i--) {
        const int d = n.m_digits[i];
        const int t = n.m_timer.m_cur;
        // Base images up to frame 51, fading ones for 52 to 55, faded ones from 56. The minus
        // glyph keeps its base image throughout.
        const int image = (t < kFadingFrom || d == kSmollMinusDigit) ? kGlyphBase + d
                          : t < kFadedFrom                           ? kGlyphFading + d
                                                                     : kGlyphFaded + d;
        out[count++] = {image, x, y, alpha};
        x += w;
    }
    return count;
}

void SmollScoreInf::draw() {
    const bool restrainFog = (g_mother.m_config.m_options & SettingsInf::kOptRestrainFog) != 0;
    // Stands before the early return, so fog is switched off even when no number can be drawn.
    if (!restrainFog && g_mother.m_fogState == 1) g_mother.disableFog();
    // A retry keeps this manager while the set-up thread makes the player anew.
    if (!g_sprtCtrl || !m_font || (gameFlags() & kGameInitialising)) return;
    const Vec3 player = g_player ? g_player->m_pos : Vec3{};
    // Large enough for any slot, since addNumber stores at most kSmollDigits digits.
    SmollGlyphInf glyphs[kSmollDigits];
    for (const SmollNumberInf& n : m_slots) {
        if (!n.m_active) continue;
        const int count = layout(n, player, glyphs);
        for (int i = 0; i < count; i++) {
            // An image the font file lacks is skipped.
            if (m_digitSprt.setImage(m_font, glyphs[i].m_image) != 0) continue;
            m_digitSprt.m_flags |= kSprtVisible | kSprtShown;
            // One sprite serves every glyph, so its image, colour, alpha and position are set anew
            // before each draw.
            m_digitSprt.m_color = n.m_color;
            m_digitSprt.setAlpha(glyphs[i].m_alpha);
            m_digitSprt.m_entityPos = {glyphs[i].m_x, glyphs[i].m_y, n.m_pos.z};
            g_sprtCtrl->drawSprt(&m_digitSprt);
        }
    }
}

int SmollScoreInf::onCalc(void* self) {
    static_cast<SmollScoreInf*>(self)->calc();
    return 1;
}

int SmollScoreInf::onDraw(void* self) {
    static_cast<SmollScoreInf*>(self)->draw();
    return 1;
}

void installSmollScoreManager() {
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrSmollScore];
    h.create = [](int, const SceneDataInf*) {
        // An existing manager counts as success; -1 is returned just when memory runs out.
        if (g_smollScore) return 0;  // kept across retries
        return SmollScoreInf::create() ? 0 : -1;
    };
    h.destroy = [] { SmollScoreInf::release(); };
    h.enable = [] {
        if (g_smollScore) g_smollScore->enable();
    };
}
