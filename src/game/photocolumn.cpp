/*
 * Turns the breakdown flags of a photo into label sprites with value texts beside them. A table
 * decides which flags give a line, in what order and in what format; the build step places the
 * lines, staggers their start and keeps the text ids and the end of the block. In the game each
 * update copies alpha and height from the labels to their texts, fades the labels by the player's
 * position and runs their scripts until the last one ends. On the result screens the sprite
 * controller holds the labels, and they stay until hidden.
 */
#include "game/photocolumn.h"

#include <cstdio>
#include <new>

#include "core/playfield.h"
#include "game/ascii.h"
#include "game/game.h"
#include "game/player.h"

namespace {

constexpr uint32_t kTotalLine = 0x200000;

// The order here is the order on the screen. showScoreBreakdown sets its gaps by the factors
// standing together after the bonuses, with the total last. The 29 entries fit the 30 slots; a
// table longer than the slots could lose its last lines, the total first.
constexpr PhotoLineInf kLines[] = {
    {0x100000, 55, kLineCount},   {0x20, 40, kLineNoValue},    {0x8000000, 62, kLineBonus},
    {0x40, 41, kLineBonus},       {0x80, 42, kLineBonus},      {0x100, 43, kLineBonus},
    {0x200, 44, kLineBonus},      {0x400, 45, kLineBonus},     {0x800, 46, kLineBonus},
    {0x1000, 47, kLineBonus},     {0x2000, 48, kLineBonus},    {0x4000, 49, kLineBonus},
    {0x10000, 51, kLineBonus},    {0x20000, 52, kLineBonus},   {0x40000, 53, kLineBonus},
    {0x80000, 54, kLineBonus},    {0x10, 39, kLineBonus},      {0x400000, 58, kLineBonus},
    {0x1000000, 59, kLineBonus},  {0x4000000, 61, kLineBonus}, {0x2000000, 60, kLineBonus},
    {0x10000000, 65, kLineBonus}, {0x1, 35, kLineFactor},      {0x2, 36, kLineFactor},
    {0x4, 37, kLineFactor},       {0x8, 38, kLineFactor},      {0x800000, 57, kLineFactor},
    {0x8000, 50, kLineFactor},    {0x200000, 56, kLineCount},
};

constexpr float kFirstLineDrop = 16.0f, kLineHeight = 12.0f;
constexpr float kMultiplierGap = 6.0f, kTotalGap = 12.0f;
constexpr float kValueOffset = 135.0f;
constexpr int kFirstDelay = 4, kDelayStep = 4;
constexpr int32_t kValueFont = 7;
constexpr uint32_t kBlinkColour = 0xFFFF4080u;
constexpr int32_t kBlinkPeriod = 2;
constexpr int32_t kInGameLife = 200;
constexpr int32_t kTextLayerKey = 1;
constexpr int kResultLayer = kLayerScreen;
constexpr float kBelowMargin = 32.0f;
constexpr int kFadeFrames = 16, kFadedAlpha = 32, kShownAlpha = 255;

// A flag added to kLines without a case here falls to the default and shows 300. 0x20 lands there
// too, but its format prints no value.
double lineValue(uint32_t flag, const PhotoScoreInf& b) {
    switch (flag) {
        case 0x100000: return b.m_base;
        case 0x8000000: return b.m_clearShotBonus;
        case 0x2000: return 900;
        case 0x4000: return 2100;
        case 0x10000:
        case 0x20000: return 100;
        case 0x40000:
        case 0x80000: return 0;
        case 0x10: return b.m_proximityBonus;
        case 0x400000: return b.m_closeUpBonus;
        case 0x1000000:
        case 0x4000000:
        case 0x2000000: return b.m_positionBonus;
        case 0x10000000: return 666;
        case 0x1: return b.m_distanceMul;
        case 0x2: return 1.20;
        case 0x4: return 1.50;
        case 0x8: return b.m_timingMul;
        case 0x800000: return b.m_angleMul;
        case 0x8000: return 0.0;
        case 0x200000: return b.m_total;
        default: return 300;  // the seven colour groups
    }
}

// Replaces the top byte and keeps the colour: 0xFFFF4080 with alpha 32 becomes 0x20FF4080.
void setAlpha(uint32_t* c, uint32_t a) { *c = (*c & 0x00FFFFFFu) | (a << 24); }

}  // namespace

int photoBreakdownLines(uint32_t flags, PhotoLineInf* out) {
    int n = 0;
    for (const PhotoLineInf& l : kLines)
        if ((flags & l.m_flag) && n < kPhotoColumnSlots) out[n++] = l;
    return n;
}

void photoLineText(const PhotoLineInf& line, const PhotoScoreInf& b, char* out, int size) {
    const double v = lineValue(line.m_flag, b);
    // Counts and bonuses are cut toward zero, factors keep two decimals: 300 gives "+300" as a
    // bonus and 1.2 gives "*1.20" as a factor.
    switch (line.m_format) {
        case kLineNoValue: std::snprintf(out, size, "%s", ""); break;
        case kLineCount: std::snprintf(out, size, "%d", static_cast<int>(v)); break;
        case kLineBonus: std::snprintf(out, size, "+%d", static_cast<int>(v)); break;
        case kLineFactor: std::snprintf(out, size, "*%2.2f", v); break;
    }
}

PhotoColumnInf::~PhotoColumnInf() {
    hideScoreBreakdown();
    // The labels point into the photo animation file, which may go before the manager does.
    for (SprtInf& s : m_labels) s.reset();
}

void PhotoColumnInf::showScoreBreakdown(const Vec3& pos, const PhotoScoreInf& b, int inGame) {
    Vec3 at = {pos.x, pos.y + kFirstLineDrop, 0.0f};
    // The ids are only forgotten here. Deleting the managed sprites is the work of
    // hideScoreBreakdown, which has to come before a new column replaces a shown one.
    for (int i = 0; i < kPhotoColumnSlots; i++) {
        m_resultLabels[i].m_id = 0;
        m_textIds[i] = 0;
    }
    m_flags &= ~kPhotoColumnFaded;
    AsciiInf* text = g_ascii;
    // These settings belong to the shared text renderer and apply to the texts added below, so
    // they are put back once the column is built.
    if (text) {
        text->setFont(kValueFont);
        text->setAlign(kAsciiAlignEnd);
        if (inGame) {
            text->setColor(0xFFFFFFFFu);
            text->setBlink(kBlinkPeriod, kBlinkColour);
            text->setLayerKey(kTextLayerKey);
            text->m_pauseFlag = 1;
        }
    }
    SprtGroupInf* g = animInSlot(kPhotoAnmSlot);
    PhotoLineInf lines[kPhotoColumnSlots];
    const int n = photoBreakdownLines(b.m_flags, lines);
    int f = 0;
    bool multipliers = false;
    for (; f < n; f++) {
        const PhotoLineInf& line = lines[f];
        // The first factor opens a gap of 6, and the total adds that gap itself when there was no
        // factor. From pos.y 0, a base, one bonus and the total stand at 16, 28 and 58; with one
        // factor between, at 16, 28, 46 and 70.
        if (!multipliers && line.m_format == kLineFactor) at.y += kMultiplierGap;
        if (line.m_flag == kTotalLine) {
            if (!multipliers) at.y += kMultiplierGap;
            at.y += kTotalGap;
        }
        multipliers = multipliers || line.m_format == kLineFactor;
        const int delay = kFirstDelay + kDelayStep * f;
        if (inGame) {
            SprtInf& s = m_labels[f];
            s.reset();
            if (g) {
                s.resetWithScript(g, kPhotoLabelScript);
                s.showImage(line.m_image);
            }
            s.m_entityPos = at;
            s.m_i[0] = delay;
            s.m_flags |= kSprtPosTarget;
        } else if (g && g_sprtCtrl) {
            SprtID& id = m_resultLabels[f];
            g_sprtCtrl->createSprt(&id.m_id, &at, g, kPhotoResultLabelScript, kResultLayer, 0);
            if (SprtInf* s = id.getSprt()) {
                s->showImage(line.m_image);
                s->m_i[0] = delay;
                s->m_flags |= kSprtPosTarget;
            }
        }
        if (text && line.m_format != kLineNoValue) {
            char value[32];
            photoLineText(line, b, value, sizeof value);
            text->setTiming(delay, inGame ? kInGameLife : kAsciiForever);
            m_textIds[f] = text->addText(value, {at.x + kValueOffset, at.y, 0.0f});
        }
        at.y += kLineHeight;
    }
    // One line height below the last line; update measures the player against this point.
    m_blockEnd = at;
    m_labelCount = f;
    if (text) {
        text->resetState();
        text->m_pauseFlag = 0;
    }
}

void PhotoColumnInf::resetScoreTexts() {
    // Goes over all slots, not just the counted ones, so labels of an earlier, longer column stop
    // showing too.
    for (SprtInf& s : m_labels) {
        s.m_flags &= ~kSprtVisible;
        s.m_pendingInt = 0;
        if (s.hasScript()) s.runScript();
    }
    if (g_ascii) g_ascii->clearQueue();
}

void PhotoColumnInf::hideScoreBreakdown() {
    for (SprtID& id : m_resultLabels) {
        if (id.m_id && g_sprtCtrl) id.deleteSprt();
        id.m_id = 0;
    }
}

void PhotoColumnInf::update() {
    if (m_labelCount <= 0) return;
    for (int i = 0; i < m_labelCount; i++) {
        if (!m_textIds[i] || !g_ascii) continue;
        AsciiTextInf* t = g_ascii->findText(m_textIds[i]);
        // The labels run their scripts at the end of this method, so the texts take the alpha and
        // height left by the previous pass.
        const uint32_t a = m_labels[i].m_color >> 24;
        setAlpha(&t->m_color, a);
        setAlpha(&t->m_colorA, a);
        setAlpha(&t->m_colorB, a);
        t->m_scale.y = m_labels[i].m_scale.y;
    }
    if (g_player) {
        const Vec3 p = g_player->m_pos;
        // With a block that ends at y 100 the player is clear of the column from y 132 on.
        const bool below = p.y >= m_blockEnd.y + kBelowMargin;
        const bool sameSide = m_blockEnd.x < kPlayfieldScreenX ? p.x < 0.0f : p.x >= 0.0f;
        const bool faded = (m_flags & kPhotoColumnFaded) != 0;
        int target = -1;
        // The flag changes only when the player crosses in or out, so a fade starts once per
        // crossing and is not restarted on each pass. It starts from each label's present alpha,
        // which lets a half-finished fade turn round.
        if (faded && (below || !sameSide)) {
            m_flags &= ~kPhotoColumnFaded;
            target = kShownAlpha;
        } else if (!faded && !below && sameSide) {
            m_flags |= kPhotoColumnFaded;
            target = kFadedAlpha;
        }
        if (target >= 0)
            for (int i = 0; i < m_labelCount; i++)
                if (m_labels[i].hasScript())
                    m_labels[i].startAlphaInterp(kFadeFrames, 0, static_cast<int>(m_labels[i].m_color >> 24),
                                                 target);
    }
    bool lastEnded = false;
    for (int i = 0; i < m_labelCount; i++) {
        SprtInf& s = m_labels[i];
        // Every label runs its script, but only the last one decides the end, because it has the
        // longest delay. A label without a script counts as ended, so the column cannot hang on
        // it.
        const bool ended = !s.hasScript() || s.runScript() != 0;
        if (i == m_labelCount - 1) lastEnded = ended;
    }
    if (lastEnded) m_labelCount = 0;
}

void PhotoColumnInf::draw() {
    if (!g_sprtCtrl) return;
    // Only the owned labels are drawn here; those of the result screens are in the sprite
    // controller's hands.
    for (int i = 0; i < m_labelCount; i++)
        if (m_labels[i].hasScript()) g_sprtCtrl->drawSprtNow(&m_labels[i]);
}
