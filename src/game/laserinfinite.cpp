// The infinite beam: anchored at its origin, it grows to its length and lives through a warning
// line, widening, full width and narrowing; cuts shorten it (it grows back) and send the stretches
// beyond flying off as straight lasers.
#include <cstring>

#include "core/sound.h"
#include "game/enemy.h"
#include "game/laser.h"
#include "game/player.h"

namespace {

constexpr float kWarnWidth = 2.0f;
// A beam this long or shorter is not tested against the player, so one just starting to grow or
// cut back near its origin does no harm.
constexpr float kHitMinLength = 16.0f;
constexpr float kWideHit = 32.0f;
constexpr float kPlayerCutSize = 32.0f;
constexpr float kPieceSpeed = 8.0f;
constexpr float kCancelMargin = 16.0f;
// Turning warning beams.
constexpr float kWarnProbeWidth = 5.0f;
constexpr int kWarnHoldFrames = 60;
constexpr uint32_t kWarnColour = 0xFFFF4040u;
// Differences below this angle, about 0.049 radians, are closed in one step; turning by tenths
// alone would approach the goal without reaching it.
constexpr float kTurnSnap = kPi / 64.0f;
constexpr float kTurnRate = 0.1f;

// Half the width below 32, then a steeper rule. The two meet at the limit, since 32 - (32 + 16) /
// 3 is 16, the same as 32 / 2, so the hit box does not jump while the beam widens.
float hitHalfWidth(float w) { return w < kWideHit ? w / 2.0f : w - (w + 16.0f) / 3.0f; }

// Shortens the beam to its first cut piece and sends every uncut run after it flying. With
// `inField`, only runs that start inside the enlarged play field fly.
int beamSplit(LaserInfiniteInf& l, const LaserSegmentsInf& seg, bool inField) {
    // `first` is the cut piece nearest the origin, with -1 meaning none found yet. Without a cut
    // the beam must stay untouched, hence the early return before any length is changed.
    int first = -1, cut = 0;
    for (int k = 0; k < seg.m_count; k++) {
        if (!seg.m_hit[k]) continue;
        cut++;
        if (first < 0) first = k;
    }
    if (cut == 0) return 0;
    const float s = static_cast<float>(kLaserSegment);
    const float oldMax = l.m_param.m_infinite.m_maxLength;
    // Only the current length drops. m_maxLength keeps its value, and that is what lets update()
    // grow the beam back. With pieces 2 and 3 of 6 cut, `first` is 2 and the length falls to 32; a
    // cut at piece 0 leaves length 0.
    l.m_length = s * static_cast<float>(first);
    for (int k = first; k < seg.m_count;) {
        if (seg.m_hit[k]) {
            k++;
            continue;
        }
        // r0 marks where an uncut run begins and k stops just past its end. In the example above
        // the run is pieces 4 and 5, so it starts 64 from the origin and is 32 long.
        const int r0 = k;
        while (k < seg.m_count && !seg.m_hit[k]) k++;
        if (!g_laser) continue;
        Vec3 d = bulletPolar(s * static_cast<float>(r0), l.m_angle);
        const Vec3 start = {l.m_pos.x + d.x, l.m_pos.y + d.y, l.m_pos.z};
        if (inField && !laserInsideField(start, kLaserItemMargin)) continue;
        LaserParamInf piece;
        LaserLineParamInf& b = piece.m_line;
        b.m_pos = start;
        b.m_angle = l.m_angle;
        // Equal start and maximum lengths make the new laser fly at once, because
        // LaserLineInf::update() only grows a laser shorter than its maximum.
        b.m_maxLength = b.m_startLength = s * static_cast<float>(k - r0);
        // The limit counts from the piece's own start, so its front gets no further than the
        // beam's full reach did. A beam with maximum 400 cut into a run at 64 gives the piece 336
        // to travel.
        b.m_travelLimit = oldMax - s * static_cast<float>(r0);
        b.m_width = l.m_width;
        b.m_speed = kPieceSpeed;
        b.m_type = l.m_type;
        b.m_color = l.m_color;
        // Negative sound numbers play nothing, so a cut that frees several pieces stays silent.
        b.m_startSound = -1;
        b.m_exSound = -1;
        g_laser->spawn(&piece, kLaserLine);
    }
    return cut;
}

}  // namespace

// The beam begins in the warning phase at the thin warning width. The block is copied, so later
// changes to the parameters, such as those made by turnWarningLasers(), stay with this beam.
int LaserInfiniteInf::init(const LaserParamInf* block) {
    m_param = *block;
    const LaserInfiniteParamInf& p = m_param.m_infinite;
    m_type = p.m_type;
    m_color = p.m_color;
    m_state = kLaserWarning;
    m_kind = kLaserInfinite;
    laserInitSprites(*this, m_body, m_origin, true);
    if (p.m_startSound >= 0) g_sound.playSeAt(p.m_startSound, 0.0f);
    m_pos = p.m_pos;
    if (p.m_distance != 0.0f) {
        Vec3 d = bulletPolar(p.m_distance, p.m_angle);
        m_pos.x += d.x;
        m_pos.y += d.y;
    }
    m_id = p.m_id;
    m_length = p.m_startLength;
    m_width = kWarnWidth;
    // For this kind m_speed is the growth of the length per frame. The origin moves by the
    // parameters' m_vel instead.
    m_speed = p.m_growth;
    m_angle = p.m_angle;
    m_tailOffset = 0.0f;
    return 0;
}

// Works through the effect list from m_exIndex. An empty entry stops it without advancing, so
// later calls stop there too; an entry with m_async 0 waits while a running bit is set. Unknown
// types are stepped over, and since the entries that get as far as the switch advance the index,
// the loop ends at the table's end at the latest.
void LaserInfiniteInf::stepEx() {
    const BulletExInf* ex = m_param.m_infinite.m_ex;
    while (m_exIndex >= 0 && m_exIndex < kBulletExCount) {
        const BulletExInf& e = ex[m_exIndex];
        if (e.m_type == 0) return;
        if (e.m_async == 0 && m_exRunning) return;
        switch (e.m_type) {
            // update() does not count this value down here, unlike the straight laser's, and the
            // cuts only test whether it is zero.
            case kExProtect: m_protect = e.m_c; break;
            case kExCancel: m_state = kLaserWarning; break;
            case kExBlend: laserSetBlend(m_body, e.m_c != 0 ? kLaserBlendAdd : 0); break;
            default: break;
        }
        m_exIndex++;
    }
}

// Effects run first, so a change of state or blend already counts in this update. Returns 1 once
// the narrowing phase is over and 0 otherwise.
int LaserInfiniteInf::update() {
    stepEx();
    const LaserInfiniteParamInf& p = m_param.m_infinite;
    const float gs = g_gameSpeed;
    // This serves both the first growth and the regrowth after a cut; the clamp keeps a large step
    // from overshooting the maximum.
    if (m_length < p.m_maxLength) {
        m_length += m_speed * gs;
        if (m_length > p.m_maxLength) m_length = p.m_maxLength;
    }
    m_angle = addAngle(m_angle, p.m_angularSpeed * gs);
    if (p.m_flags & kLaserFollowBoss) {
        EnemyInf* boss = g_enemyCtrl ? g_enemyCtrl->boss(0) : nullptr;
        // The position is rewritten from the boss here, so the velocity added below does not build
        // up while following: it shifts the beam by one frame's step. Without a boss the beam
        // drifts on from its last place.
        if (boss) m_pos = boss->m_data.pos();
    }
    m_pos.x += p.m_vel.x * gs;
    m_pos.y += p.m_vel.y * gs;
    m_pos.z += p.m_vel.z * gs;

    // Phases; a phase of 0 frames passes within the same update.
    const float W = p.m_maxWidth;
    switch (m_state) {
        case kLaserWarning:
            // The break leaves the width alone for this update, yet the hit test below already
            // sees the widening state.
            if (m_stateTimer.m_cur >= p.m_warnFrames) {
                m_stateTimer.set(0);
                m_state = kLaserWidening;
            }
            break;
        case kLaserWidening:
            // The comparison also guards the division, since a widening time of 0 never gets
            // inside. With a full width of 32 and 8 frames, the timer at 2 gives a width of 8.
            if (m_stateTimer.m_cur < p.m_widenFrames) {
                m_width = W * m_stateTimer.m_frac / static_cast<float>(p.m_widenFrames);
                break;
            }
            m_stateTimer.set(0);
            m_width = W;
            m_state = kLaserNormal;
            [[fallthrough]];
        case kLaserNormal:
            if (m_stateTimer.m_cur < p.m_fullFrames) break;
            m_stateTimer.set(0);
            m_state = kLaserNarrowing;
            [[fallthrough]];
        case kLaserNarrowing:
            // Leaving first on a finished timer keeps a narrowing time of 0 out of the division
            // below.
            if (m_stateTimer.m_cur >= p.m_narrowFrames) return 1;
            m_width = W - W * m_stateTimer.m_frac / static_cast<float>(p.m_narrowFrames);
            break;
        default: break;
    }

    // Only a widening or full beam hurts; its box starts at the origin and covers the whole length.
    // The player's test takes the box's full width.
    if ((m_state == kLaserWidening || m_state == kLaserNormal) && m_length > kHitMinLength && g_player) {
        if (g_player->hitTestRotatedBox(m_pos, m_angle, 2.0f * hitHalfWidth(m_width), m_length) == kHitHit) {
            const float size[3] = {kPlayerCutSize, kPlayerCutSize, 0.0f};
            // A hit cuts a 32 by 32 square out of the beam around the player, without items.
            // Protection is respected, so a protected beam stays whole.
            cancelInRect(g_player->m_pos, size, 0.0f, 0, 1);
        }
    }

    // The scale stretches the image to the beam's size: a width of 32 on an image 16 wide gives 2.
    // Without an image there is nothing to divide by.
    if (m_body.m_image)
        m_body.setScale(m_width / m_body.m_image->m_width, m_length / m_body.m_image->m_height);
    m_body.runScript();
    m_origin.runScript();
    return 0;
}

int LaserInfiniteInf::draw() {
    laserDrawSprites(*this, m_body, m_origin, true);
    return 0;
}

int LaserInfiniteInf::cancel(int itemFlag, int respectProtect) {
    if (respectProtect && m_protect != 0) return 0;
    LaserSegmentsInf seg;
    laserSegments(*this, true, &seg);
    for (int k = 0; k < seg.m_count; k++) {
        // Pieces beyond the margin get neither effect nor item, but the returned count still
        // includes them.
        if (!laserInsideField(seg.m_centre[k], kCancelMargin)) continue;
        laserCancelEffect(seg.m_centre[k], 2 * m_color + 4);
        if (itemFlag) laserItem(seg.m_centre[k]);
    }
    m_state = kLaserDeleted;
    return seg.m_count;
}

int LaserInfiniteInf::cancelInRect(const Vec3& centre, const float size[3], float angle, int itemFlag,
                                   int respectProtect) {
    LaserSegmentsInf seg;
    // beamSplit() runs only if the frame test reports a cut. Passing false lets the runs behind it
    // fly wherever they start.
    return laserCutInFrame(*this, centre, size, angle, itemFlag, respectProtect, &seg)
               ? beamSplit(*this, seg, false)
               : 0;
}

int LaserInfiniteInf::cancelInCircle(const Vec3& centre, float radius, int itemFlags, int respectProtect) {
    if ((respectProtect && m_protect != 0) || m_length <= static_cast<float>(kLaserSegment)) return 0;
    LaserSegmentsInf seg;
    laserSegments(*this, true, &seg);
    for (int k = 0; k < seg.m_count; k++) {
        const float dx = seg.m_centre[k].x - centre.x, dy = seg.m_centre[k].y - centre.y;
        if (dx * dx + dy * dy > radius * radius) continue;
        // The piece is marked before the field test, so one outside the field is still cut, only
        // without item or effect. A centre exactly on the circle counts as inside.
        seg.m_hit[k] = true;
        if (!laserInsideField(seg.m_centre[k], kLaserItemMargin)) continue;
        if (itemFlags & 1) laserItem(seg.m_centre[k]);
        laserCancelEffect(seg.m_centre[k], 2 * m_color + 4);
    }
    return beamSplit(*this, seg, true);
}

// Counts and scores the pieces inside the frame without changing the beam.
int LaserInfiniteInf::countInRect(const Vec3& centre, const float size[3], float angle, int,
                                  int respectProtect, int* bossFlag) {
    if (respectProtect && m_protect != 0) return 0;
    LaserSegmentsInf seg;
    laserSegments(*this, false, &seg);
    int count = 0;
    const int value = laserBeamValue(m_width);
    for (int k = 0; k < seg.m_count; k++) {
        if (laserInFrame(seg.m_centre[k], centre, size, angle)) {
            count++;
            if (g_laser) g_laser->m_photoPoints += value;
        }
        // Pieces outside the frame are tested for the boss as well. Once the flag is set the test
        // is skipped, and it is never cleared here.
        if (bossFlag && *bossFlag == 0 && laserNearBoss(seg.m_centre[k])) *bossFlag = 1;
    }
    return count;
}

int LaserInfiniteInf::proximityScore(const Vec3& point, float radius) {
    return laserProximity(*this, point, radius);
}

void LaserInf::turnWarningLasers(float targetAngle) {
    for (m_iter = first(); m_iter; m_iter = m_iter->m_next) {
        // The kind test must come before the cast, as the list holds other lasers too.
        if (m_iter->m_kind != kLaserInfinite || m_iter->m_state != kLaserWarning) continue;
        auto* l = static_cast<LaserInfiniteInf*>(m_iter);
        LaserInfiniteParamInf& p = l->m_param.m_infinite;
        p.m_angle = normalizeAngle(p.m_angle - targetAngle);
        Vec3 d = bulletPolar(l->m_length / 10.0f, l->m_angle);
        const Vec3 start = {l->m_pos.x + d.x, l->m_pos.y + d.y, l->m_pos.z};
        const bool over =
            g_player && g_player->overlapRotatedBox(start, l->m_angle, kWarnProbeWidth, l->m_length);
        SprtInf& b = l->m_body;
        // A beam whose probe box touches the player, or in the last 60 frames of its warning, is
        // tinted and stops turning. A warning of 120 frames locks at frame 60; one of 60 or fewer
        // is locked from the start.
        if (over || l->m_stateTimer.m_cur >= p.m_warnFrames - kWarnHoldFrames) {
            b.m_color2 = kWarnColour;
            b.m_flags = (b.m_flags & ~kSprtColorModeMask) | (1u << kSprtColorModeShift);
            continue;
        }
        // Takes the tint off again if the player has left the probe box.
        b.m_flags &= ~kSprtColorModeMask;
        const float diff = normalizeAngle(p.m_angle - l->m_angle);
        // A difference of 1.0 turns the beam by 0.1 and leaves 0.9, so it turns fast at first and
        // slows as it nears the goal.
        l->m_angle =
            normalizeAngle(fabsF(diff) < kTurnSnap ? l->m_angle + diff : l->m_angle + diff * kTurnRate);
    }
    m_iter = nullptr;
}
