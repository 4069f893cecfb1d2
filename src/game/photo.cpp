/*
 * Takes photos of the playfield: turns a frame's size and angle into corner quads, cuts them to
 * the field, has that screen area copied into a texture, edits the texture's borders and shows it
 * as a sprite. takePhoto only stores the request and raises kPhotoBusy; calc then counts m_step
 * and runs the capture, image, marker and pin work, each at its own step. The steps share m_shape
 * and m_clip, so requestCapture must have cut them before makeImage places and edits the picture.
 * One index, m_index, selects the texture, sprite, image record, score and header of a photo. A
 * real photo also fills its header in mode 0 and may replace the scene's best shot.
 */
#include "game/photo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "core/kovfile.h"
#include "core/main.h"
#include "core/playfield.h"
#include "core/screen.h"
#include "game/ascii.h"
#include "game/card.h"
#include "game/enemy.h"
#include "game/fps.h"
#include "game/front.h"
#include "game/game.h"
#include "game/laser.h"
#include "game/mother.h"
#include "game/player.h"
#include "game/scene.h"

// Set by create and cleared by the destructor, so it is null whenever no manager exists.
PhotoInf* g_photo = nullptr;

namespace {

constexpr int kCalcPriority = 18, kScoreDrawPriority = 56, kFrameDrawPriority = 32;
constexpr int kFrameScripts[2] = {83, 84};
constexpr int kPhotoSprtLayer = kLayerFieldClip;
constexpr float kGrow = 3.0f;    // the light band around the frame
constexpr int kBoxMargin = 2;    // the box reaches this far past the grown frame
constexpr int kMaxExtent = 999;  // of a corner from the centre
constexpr int kBorderRows = 3;
// The fade ends short of full strength: row 12 gives 19 * 12 = 228 of 255, so the product fits a
// byte for each row. An alpha of 255 becomes 19 in row 1 and 228 in row 12.
constexpr int kFadeRows = 12;
constexpr int kFadeStep = 19;  // alpha of fade row k is multiplied by 19k / 255
constexpr uint8_t kBorderByte = 254;
constexpr int kFlashType = 4, kFlashFrames = 15, kFlashRepeat = 1, kFlashDrawPriority = 73;
constexpr uint32_t kFlashColour = 0xc0ffafcfu;
// fillRecord stops counting a scene's photos here.
constexpr uint32_t kMaxPhotoCount = 999999;
constexpr int kMarkerStep = 80;
// The side columns: a marker per required photo (scripts of the head-up display's file), the
// photo's score under it.
constexpr int kMarkerScript = 13, kPinScript = 11, kPinHeadScript = 12;
constexpr int kMarkersPerColumn = 5;
constexpr float kMarkerLeftX = 64.0f, kMarkerRightX = 576.0f, kMarkerBottomY = 400.0f;
constexpr int kMarkerLayer = 22;  // over the head-up display's columns
// The first is a share of the photo's scaled height, the second a fixed distance further along the
// same direction.
constexpr float kPinRise = 0.3f, kPinHeadRise = 6.0f;
constexpr float kScoreLeftX = 112.0f, kScoreRightX = 624.0f, kScoreBottomY = 448.0f;
constexpr int32_t kScoreFont = 7;
constexpr uint32_t kBestScoreColour = 0xffa0ffffu, kScoreColour = 0xffffffffu;
// The notices of the photos still to take; lower while the player is in the middle of the field.
constexpr int kNoticeOne = 46, kNoticeWords = 45, kNoticeLayer = kLayerScreen;
constexpr float kNoticeDrop = 96.0f, kNoticeBandTop = 228.0f, kNoticeBandBottom = 284.0f,
                kNoticeBandHalfW = 96.0f;
// The darkening: scripts of this manager's file, drawn at this depth behind the frame's mask.
constexpr float kDarkeningDepth = 0.5f;
// Interrupt numbers for scripts: the first two go to the frame sprites, kIntMarked goes to a
// marker in the side columns.
constexpr int kIntAimStarts = 2, kIntShutter = 3, kIntMarked = 1;
// The breakdown column starts on the right while the player is high on the left half, else on the
// left.
constexpr float kBreakdownUpperY = 320.0f, kBreakdownRightX = 352.0f, kBreakdownLeftX = 160.0f;
constexpr float kBreakdownY = 80.0f;

// Default for m_clock. fillRecord reads the time through that pointer, so the clock can be
// exchanged without touching the record code.
int64_t wallClock() { return static_cast<int64_t>(std::time(nullptr)); }

// Flushes first, because sprites still waiting in the batch must be drawn under the old test.
// Depth testing stays enabled in either use; Always merely lets each pixel pass.
void setDepthTest(mvp::GfxDevice* d, mvp::CmpFunc f) {
    g_sprtCtrl->flushBatch();
    mvp::RenderStates rs = d->renderStates();
    rs.m_depthEnable = true;
    rs.m_depthFunc = f;
    d->setRenderStates(rs);
}

// Orders four corners cyclically from the left-most one (the smaller y on a tie).
void fromLeftMost(Vec3 c[4]) {
    int first = 0;
    for (int i = 1; i < 4; i++)
        if (c[i].x < c[first].x || (c[i].x == c[first].x && c[i].y < c[first].y)) first = i;
    Vec3 t[4];
    // A rotation, not a sort: neighbours stay neighbours, which insideQuad and quadSpan rely on
    // when they walk the edges. With first = 3 the order becomes 3, 0, 1, 2.
    for (int i = 0; i < 4; i++) t[i] = c[(first + i) % 4];
    std::copy(t, t + 4, c);
}

// Corners are relative to the centre and cut to whole pixels towards zero, so opposite corners
// stay mirror images. Half sizes 32 and 24 at angle 0 give (-32,-24), (32,-24), (32,24), (-32,24).
void turnedCorners(float hw, float hh, float angle, Vec3 out[4]) {
    const float x[4] = {-hw, hw, hw, -hw}, y[4] = {-hh, -hh, hh, hh};
    const float ca = cosF(angle), sa = sinF(angle);
    for (int i = 0; i < 4; i++)
        out[i] = {std::trunc(x[i] * ca - y[i] * sa), std::trunc(x[i] * sa + y[i] * ca), 0.0f};
}

// Inside or on the edge of a convex quad given in cyclic order.
bool insideQuad(const Vec3 q[4], float px, float py) {
    // The point is inside when it lies on the same side of each edge. The first non-zero cross
    // product fixes which side that is, so both winding directions work; a zero means the point is
    // on the edge's line and decides nothing.
    int sign = 0;
    for (int i = 0; i < 4; i++) {
        const Vec3& a = q[i];
        const Vec3& b = q[(i + 1) % 4];
        const float cross = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
        const int s = cross > 0.0f ? 1 : cross < 0.0f ? -1 : 0;
        if (s == 0) continue;
        if (sign == 0) sign = s;
        else if (s != sign) return false;
    }
    return true;
}

// The quad's horizontal span at height y: false when the row misses it.
bool quadSpan(const Vec3 q[4], float y, float* left, float* right) {
    // Collects where the row meets each edge and keeps the extremes. The outputs are written only
    // if some edge is met, so a caller must look at the result before using them.
    bool any = false;
    for (int i = 0; i < 4; i++) {
        const Vec3& a = q[i];
        const Vec3& b = q[(i + 1) % 4];
        if ((y < a.y && y < b.y) || (y > a.y && y > b.y)) continue;
        float x;
        // A level edge would divide by zero below. The row runs along it, so both of its ends
        // count.
        if (std::fabs(b.y - a.y) < 1e-6f) {
            x = std::min(a.x, b.x);
            const float x2 = std::max(a.x, b.x);
            if (!any) *left = x, *right = x2;
            else *left = std::min(*left, x), *right = std::max(*right, x2);
            any = true;
            continue;
        }
        // Linear step along the edge: from (0,0) to (10,20), the row y = 5 meets it at x = 2.5.
        x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (!any) *left = *right = x;
        else *left = std::min(*left, x), *right = std::max(*right, x);
        any = true;
    }
    return any;
}

// A span edge as a pixel column, clamped before the conversion.
int column(float x, int w) {
    // Adding 0.5 rounds to the nearest column. The clamp to 0..w keeps both fills of a row within
    // it: with w = 40, -3 gives 0, 12.6 gives 13 and 99 gives 40.
    const float v = std::clamp(0.5f + x, 0.0f, static_cast<float>(w));
    return static_cast<int>(v);
}

// Sets each byte of a pixel to the same value, so one routine serves 2 and 4 bytes a pixel, and
// the value 0 clears alpha too. A count of zero or less writes nothing.
void fillPixels(uint8_t* p, int count, int bpp, uint8_t value) {
    if (count > 0) std::memset(p, value, static_cast<size_t>(count) * bpp);
}

// Alpha of one 32-bit pixel times 19k / 255.
void fadePixel(uint8_t* p, int k) { p[3] = static_cast<uint8_t>(p[3] * kFadeStep * k / 255); }

void edgeRows(uint8_t* px, int pitch, int w, int h, int bpp, bool clipped, bool fromTop) {
    if (clipped && bpp == 4) {
        // A side cut by the field's edge fades out instead of getting the light border. Row k = 1
        // is the outermost and the faintest. Images of 2 bytes a pixel have no alpha byte to
        // scale, so they take the border in both cases.
        for (int k = 1; k <= kFadeRows && k <= h; k++) {
            uint8_t* row = px + static_cast<size_t>(fromTop ? k - 1 : h - k) * pitch;
            for (int x = 0; x < w; x++) fadePixel(row + x * 4, k);
        }
        return;
    }
    for (int r = 0; r < kBorderRows && r < h; r++)
        fillPixels(px + static_cast<size_t>(fromTop ? r : h - 1 - r) * pitch, w, bpp, kBorderByte);
}

void edgeColumns(uint8_t* row, int w, int bpp, bool clipped, bool fromLeft) {
    if (clipped && bpp == 4) {
        for (int k = 1; k <= kFadeRows && k < w; k++) fadePixel(row + (fromLeft ? k : w - 1 - k) * 4, k);
        return;
    }
    // Limited to the width, so that a very narrow image does not make the right-hand fill start
    // before the row.
    const int n = std::min(kBorderRows, w);
    fillPixels(row + (fromLeft ? 0 : w - n) * bpp, n, bpp, kBorderByte);
}

}  // namespace

// ---- Geometry and the image ----

void photoShape(float w, float h, float angle, PhotoShapeInf* out) {
    // The inner quad is the frame itself; the outer one is 6 larger in each dimension, 3 on each
    // side. Both are needed later to tell the light band from the clear outside.
    turnedCorners(w / 2.0f, h / 2.0f, angle, out->m_inner);
    turnedCorners((w + 2.0f * kGrow) / 2.0f, (h + 2.0f * kGrow) / 2.0f, angle, out->m_outer);
    float e = 0.0f, f = 0.0f;
    for (const Vec3* set : {out->m_inner, out->m_outer})
        for (int i = 0; i < 4; i++) {
            e = std::max(e, std::fabs(set[i].x));
            f = std::max(f, std::fabs(set[i].y));
        }
    // The box is symmetric about the centre, so one extent per axis is enough. A 64 by 48 frame at
    // angle 0 has outer half sizes 35 and 27, which gives a box of 2 * 35 + 4 = 74 by 2 * 27 + 4 =
    // 58.
    const int ei = std::min(static_cast<int>(e), kMaxExtent), fi = std::min(static_cast<int>(f), kMaxExtent);
    out->m_width = 2 * ei + 2 * kBoxMargin;
    out->m_height = 2 * fi + 2 * kBoxMargin;
    for (Vec3* set : {out->m_inner, out->m_outer}) {
        // Moves the corners from centre-relative to box coordinates, where the centre lies at (ei
        // + 2, fi + 2). In the 74 by 58 box the first outer corner goes from (-35,-27) to (2,2).
        for (int i = 0; i < 4; i++) {
            set[i].x += static_cast<float>(ei + kBoxMargin);
            set[i].y += static_cast<float>(fi + kBoxMargin);
        }
        // With a fixed starting corner, postProcessPhoto can tell an upright frame from its first
        // two corners alone.
        fromLeftMost(set);
    }
}

void clipPhotoShape(const Vec3& centre, PhotoShapeInf* s, PhotoClipInf* out) {
    *out = PhotoClipInf{};
    const int left = static_cast<int>(centre.x + kPlayfieldScreenX) - s->m_width / 2;
    const int top = static_cast<int>(centre.y + kPlayfieldScreenY) - s->m_height / 2;
    int r[4] = {left, top, left + s->m_width, top + s->m_height};
    // m_clipped uses the same order as r: left, top, right, bottom. The right and bottom limits
    // are pulled back to the last pixel inside the field.
    if (r[0] < kPlayfieldScreenLeft) r[0] = kPlayfieldScreenLeft, out->m_clipped[0] = 1;
    if (r[1] < kPlayfieldScreenTop) r[1] = kPlayfieldScreenTop, out->m_clipped[1] = 1;
    if (r[2] >= kPlayfieldScreenRight) r[2] = kPlayfieldScreenRight - 1, out->m_clipped[2] = 1;
    if (r[3] >= kPlayfieldScreenBottom) r[3] = kPlayfieldScreenBottom - 1, out->m_clipped[3] = 1;
    // The clipped rectangle in box coordinates, as a cyclic quad.
    const float x0 = static_cast<float>(r[0] - left), y0 = static_cast<float>(r[1] - top);
    const float x1 = static_cast<float>(r[2] - left), y1 = static_cast<float>(r[3] - top);
    const Vec3 rect[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    // The bounds start reversed, so minX stays above maxX if no point is taken; that is how the
    // empty case is recognised further down.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    auto take = [&](float x, float y) {
        minX = std::min(minX, x), minY = std::min(minY, y);
        maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    };
    // The overlap of two convex shapes has three kinds of corner: edge crossings, corners of the
    // rectangle inside the frame and corners of the frame inside the rectangle. Taking all three
    // gives the overlap's exact bounds, even when no edges cross because one shape contains the
    // other.
    for (int i = 0; i < 4; i++) {
        const Vec3& a = s->m_outer[i];
        const Vec3& b = s->m_outer[(i + 1) % 4];
        for (int j = 0; j < 4; j++) {
            const Vec3& c = rect[j];
            const Vec3& d = rect[(j + 1) % 4];
            float ix, iy;
            if (intersectSegments(&ix, &iy, a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y)) take(ix, iy);
        }
        if (insideQuad(s->m_outer, rect[i].x, rect[i].y)) take(rect[i].x, rect[i].y);
        if (a.x >= x0 && a.x <= x1 && a.y >= y0 && a.y <= y1) take(a.x, a.y);
    }
    if (minX > maxX) {  // the frame lies wholly off the field: an empty image
        // The size in out is still zero from the reset above, and requestCapture makes no capture
        // for a zero size.
        out->m_x = kPlayfieldScreenLeft, out->m_y = kPlayfieldScreenTop;
        s->m_width = s->m_height = 0;
        return;
    }
    // The bounds grow by a pixel on each side but stay within the box. For the uncut 74 by 58 box
    // the outer quad spans 2..72 and 2..56, so x runs 1..73 and y 1..57, and the image becomes 72
    // by 56.
    const int bx0 = std::max(0, static_cast<int>(minX - 1.0f));
    const int by0 = std::max(0, static_cast<int>(minY - 1.0f));
    const int bx1 = std::min(s->m_width - 1, static_cast<int>(maxX + 1.0f));
    const int by1 = std::min(s->m_height - 1, static_cast<int>(maxY + 1.0f));
    s->m_width = std::max(0, bx1 - bx0);
    s->m_height = std::max(0, by1 - by0);
    // The corners must follow the new origin, since postProcessPhoto uses them as pixel positions
    // in the image. Corners of a cut frame may end up negative or past the size.
    for (Vec3* set : {s->m_inner, s->m_outer})
        for (int i = 0; i < 4; i++) {
            set[i].x -= static_cast<float>(bx0);
            set[i].y -= static_cast<float>(by0);
        }
    int x = left + bx0, y = top + by0;
    // Moves the rectangle back into the field without changing its size, so the size still agrees
    // with the shifted corners.
    if (x < kPlayfieldScreenLeft) x = kPlayfieldScreenLeft;
    if (x + s->m_width >= kPlayfieldScreenRight) x = kPlayfieldScreenRight - s->m_width;
    if (y < kPlayfieldScreenTop) y = kPlayfieldScreenTop;
    if (y + s->m_height > kPlayfieldScreenBottom) y = kPlayfieldScreenBottom - s->m_height;
    out->m_x = x, out->m_y = y, out->m_width = s->m_width, out->m_height = s->m_height;
}

void postProcessPhoto(uint8_t* px, int pitch, int w, int h, int bpp, const PhotoShapeInf& s,
                      const int32_t clipped[4]) {
    if (!px || w <= 0 || h <= 0 || (bpp != 2 && bpp != 4)) return;
    // Upright means that the first edge is level or vertical to within half a pixel, which also
    // covers quarter turns. Such frames can use straight bands along the image sides instead of a
    // span per row.
    const bool upright = std::fabs(s.m_inner[0].x - s.m_inner[1].x) < 0.5f ||
                         std::fabs(s.m_inner[0].y - s.m_inner[1].y) < 0.5f;
    if (upright) {
        // Rows come before columns, so in the corners the columns have the last word: a light
        // column overwrites a faded row, and where two cut sides meet the alpha is scaled twice.
        edgeRows(px, pitch, w, h, bpp, clipped[1], true);
        edgeRows(px, pitch, w, h, bpp, clipped[3], false);
        for (int y = 0; y < h; y++) {
            uint8_t* row = px + static_cast<size_t>(y) * pitch;
            edgeColumns(row, w, bpp, clipped[0], true);
            edgeColumns(row, w, bpp, clipped[2], false);
        }
        return;
    }
    // Turned: the band between the frame and the grown frame is light, the rest outside is clear.
    for (int pass = 0; pass < 2; pass++) {
        // The order of the passes matters. The first turns everything outside the frame light, the
        // second clears what lies outside the grown frame; the other way round, the light fill
        // would cover the cleared pixels.
        const Vec3* quad = pass == 0 ? s.m_inner : s.m_outer;
        const uint8_t value = pass == 0 ? kBorderByte : 0;
        for (int y = 0; y < h; y++) {
            uint8_t* row = px + static_cast<size_t>(y) * pitch;
            float l = 0.0f, r = 0.0f;
            // The row lies wholly above or below the quad, so the whole of it counts as outside.
            if (!quadSpan(quad, static_cast<float>(y), &l, &r)) {
                fillPixels(row, w, bpp, value);
                continue;
            }
            const int a = column(l, w), b = column(r, w);
            fillPixels(row, a, bpp, value);
            fillPixels(row + static_cast<size_t>(b) * bpp, w - b, bpp, value);
        }
        // Only cut sides are handled here. For an uncut side the same helpers would draw a
        // straight light border, which does not fit a turned frame; its band already comes from
        // the first pass.
        if (pass == 0 && bpp == 4) {
            if (clipped[1]) edgeRows(px, pitch, w, h, bpp, true, true);
            if (clipped[3]) edgeRows(px, pitch, w, h, bpp, true, false);
            for (int y = 0; y < h; y++) {
                uint8_t* row = px + static_cast<size_t>(y) * pitch;
                if (clipped[0]) edgeColumns(row, w, bpp, true, true);
                if (clipped[2]) edgeColumns(row, w, bpp, true, false);
            }
        }
    }
}

// ---- The manager ----

PhotoInf* PhotoInf::create(int mode) {
    // The loader (or the player, on the job thread) reads the file; this may run on the main
    // thread, which must not wait for a load.
    SprtGroupInf* g = animInSlot(kPhotoAnmSlot);
    if (!g || !g->ready()) {
        g_log.print("Couldn't find photo data. Load failed.\r\n");
        return nullptr;
    }
    auto* p = new (std::nothrow) PhotoInf();
    if (!p) return nullptr;
    g_photo = p;
    p->m_mode = mode;
    p->m_clock = wallClock;
    if (g_funcCtrl) {
        // The tasks start inactive and do nothing until setupSceneHud switches them on.
        p->m_calcTask = g_funcCtrl->addCalcInactive(onCalc, p, kCalcPriority);
        p->m_scoreDrawTask = g_funcCtrl->addDrawInactive(onDrawScores, p, kScoreDrawPriority);
        p->m_frameDrawTask = g_funcCtrl->addDrawInactive(onDrawDarkening, p, kFrameDrawPriority);
    }
    for (int i = 0; i < kPhotoFrameSprts; i++) p->m_frameSprts[i].resetWithScript(g, kFrameScripts[i]);
    return p;
}

PhotoInf::~PhotoInf() {
    // Stops the tasks and removes the markers and pins first; the tasks are then cut from the
    // chain because they hold a pointer to this object.
    releaseEffects();
    if (g_funcCtrl) {
        for (funcChainInf* t : {m_calcTask, m_scoreDrawTask, m_frameDrawTask})
            if (t) g_funcCtrl->cutLocked(t);
    }
    m_calcTask = m_scoreDrawTask = m_frameDrawTask = nullptr;
    for (SprtInf& s : m_frameSprts) s.reset();
    // The photo sprites point at this object's image records: they go with it.
    for (SprtID& id : m_photoSprts)
        if (SprtInf* s = id.getSprt()) {
            s->m_image = nullptr;
            id.deleteSprt();
        }
    if (g_photo == this) g_photo = nullptr;
}

// Null for an index outside the group or the records, or when the group has no textures. Each
// caller here checks for it.
SprtGroupTexInf* PhotoInf::photoTexture(int index) const {
    SprtGroupInf* g = animInSlot(kPhotoAnmSlot);
    if (!g || !g->m_textures || index < 0 || index >= g->m_entryCount || index >= kPhotoRecords)
        return nullptr;
    return &g->m_textures[index];
}

void PhotoInf::setupSceneHud() {
    for (funcChainInf* t : {m_calcTask, m_scoreDrawTask, m_frameDrawTask})
        if (t) t->setActive(true);
    // Old pictures are wiped at each scene start, even when the markers below are kept.
    for (int i = 0; i < kPhotoRecords; i++)
        if (SprtGroupTexInf* t = photoTexture(i)) clearTexture(t);
    SprtGroupInf* hud = animInSlot(kFrontAnmSlot);
    bool any = false;
    // One non-zero id is enough to show that the markers exist already. releaseEffects resets the
    // ids, and only then is a new set made.
    for (const SprtID& id : m_markers) any = any || id.m_id != 0;
    if (any || !hud) return;
    const int n = sceneRequiredPhotos(g_gameState.m_character);
    // Fills the left column from the bottom up, then the right one. Marker 7 stands in the right
    // column at x = 576 and y = 400 - 80 * (7 % 5) = 240.
    for (int i = 0; i < n && i < kPhotoBossRecords; i++) {
        const Vec3 at = {i < kMarkersPerColumn ? kMarkerLeftX : kMarkerRightX,
                         kMarkerBottomY - kMarkerStep * (i % kMarkersPerColumn), 0.0f};
        g_sprtCtrl->createSprt(&m_markers[i].m_id, &at, hud, kMarkerScript, kMarkerLayer, 0);
    }
}

// Undoes setupSceneHud and can be called repeatedly. The ids must go back to zero, or the next
// scene start would take the deleted markers for live ones. Records and photo sprites are left
// alone.
void PhotoInf::releaseEffects() {
    for (funcChainInf* t : {m_calcTask, m_scoreDrawTask, m_frameDrawTask})
        if (t) t->setActive(false);
    for (int i = 0; i < kPhotoBossRecords; i++) {
        m_markers[i].deleteSprt();
        m_pins[i].deleteSprt();
        m_markers[i] = m_pins[i] = SprtID{};
    }
}

int PhotoInf::takePhoto(const Vec3& centre, int index, int width, int height, float angle, int score,
                        const PhotoScoreInf& breakdown, int real) {
    // One photo at a time: a second request is refused with -1 until calc has reached
    // kPhotoStepEnd, since the steps share one set of members.
    if (m_flags & kPhotoBusy) return -1;
    // An index out of range falls back to the shared record, which calc keeps away from the
    // markers and pins.
    if (index < 0 || index >= kPhotoRecords) index = kPhotoOtherIndex;
    m_flags |= kPhotoBusy;
    if (g_game) g_game->m_flags |= kGamePhotoWaits;
    // calc raises the step before comparing it, so the first one it sees is 1.
    m_step = 0;
    m_centre = centre;
    m_angle = angle;
    m_real = real;
    m_frameW = width;
    m_frameH = height;
    m_index = index;
    photoShape(static_cast<float>(width), static_cast<float>(height), angle, &m_shape);
    PhotoDataInf& r = m_records[index];
    r.m_score = score;
    // Stored in the header so that makeImage can read the flags back some steps later; the
    // caller's breakdown need not outlive this call.
    writePhotoBreakdown(breakdown, r.m_header.m_breakdown);
    const Vec3 player = g_player ? g_player->m_pos : Vec3{};
    const float x = player.y < kBreakdownUpperY && player.x < 0.0f ? kBreakdownRightX : kBreakdownLeftX;
    showScoreBreakdown({x, kBreakdownY, 0.0f}, breakdown, 1);
    for (SprtInf& s : m_frameSprts) s.interrupt(kIntShutter);
    return 0;
}

void PhotoInf::showScoreBreakdown(const Vec3& pos, const PhotoScoreInf& b, int inGame) {
    m_column.showScoreBreakdown(pos, b, inGame);
}
void PhotoInf::resetScoreTexts() { m_column.resetScoreTexts(); }
void PhotoInf::hideScoreBreakdown() { m_column.hideScoreBreakdown(); }
void PhotoInf::drawScoreLabels() { m_column.draw(); }

void PhotoInf::interruptFrameSprts() {
    for (SprtInf& s : m_frameSprts) s.interrupt(kIntAimStarts);
}

// Returns -1 without a player or without boss photos. On a tie the earlier photo wins: scores 500,
// 900, 900 give index 1.
int PhotoInf::bestPhotoIndex() const {
    const int n = g_player ? std::min(g_player->m_camera.m_bossPhotos, kPhotoBossRecords) : 0;
    int best = -1;
    for (int i = 0; i < n; i++)
        if (best < 0 || m_records[i].m_score > m_records[best].m_score) best = i;
    return best;
}

// Copies a photo's pixels from its texture into the current best-shot record. The header must
// describe the image already; a record with no size is refused.
int PhotoInf::storeBestShotImage(int index) {
    BestShotDataInf* bs = g_score ? g_score->currentBestShot() : nullptr;
    SprtGroupTexInf* tex = photoTexture(index);
    mvp::GfxDevice* dev = anmDevice();
    if (!bs || !tex || !dev || !tex->m_texture) return -1;
    const BestShotHeaderInf& h = m_records[index].m_header;
    const int rowBytes = h.m_width * h.m_bytesPerPixel;
    if (rowBytes <= 0 || h.m_height == 0) return -1;
    mvp::TextureDesc d;
    // The copy trusts the header's size, so it has to fit the texture and agree on the bytes per
    // pixel; otherwise it would read past the locked rows.
    if (!dev->textureDesc(tex->m_texture, &d) || h.m_width > d.m_width || h.m_height > d.m_height ||
        mvp::texFormatBytes(d.m_format) != h.m_bytesPerPixel)
        return -1;
    int pitch = 0;
    const uint8_t* p = dev->lockTexture(tex->m_texture, &pitch);
    if (!p) return -1;
    // Rows are packed without gaps, while the texture's pitch may be wider than a row, hence the
    // copy line by line. A failed allocation still passes through the unlock before returning.
    auto* image = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rowBytes) * h.m_height));
    if (image)
        for (int y = 0; y < h.m_height; y++)
            std::memcpy(image + static_cast<size_t>(y) * rowBytes, p + static_cast<size_t>(y) * pitch,
                        rowBytes);
    dev->unlockTexture(tex->m_texture);
    if (!image) return -1;
    // The old image is released only once the new one is complete, so each failure above leaves
    // the record as it was.
    std::free(bs->m_image);
    bs->m_image = image;
    return 0;
}

int PhotoInf::softenPhoto(int index) {
    if (index < 0 || index >= kPhotoRecords) return -1;
    PhotoDataInf& r = m_records[index];
    // Softening changes the pixels in place, so a second pass would soften them again. The flag is
    // set only after success and is reset by fillRecord when a new picture arrives.
    if (r.m_softened) return 0;
    BestShotHeaderInf& h = r.m_header;
    h.setHalfSize();
    SprtGroupTexInf* tex = photoTexture(index);
    mvp::GfxDevice* dev = anmDevice();
    mvp::TextureDesc d;
    // The filter works on 4 bytes a pixel only; any other image keeps its flag for the save's own pass.
    if (!tex || !dev || !tex->m_texture || !dev->textureDesc(tex->m_texture, &d) ||
        mvp::texFormatBytes(d.m_format) != 4 || h.m_bytesPerPixel != 4 || h.m_width > d.m_width ||
        h.m_height > d.m_height)
        return -1;
    int pitch = 0;
    uint8_t* p = dev->lockTexture(tex->m_texture, &pitch);
    if (!p) return -1;
    // The filter takes the row length in pixels, hence the pitch divided by 4 bytes.
    softenImageEdges(p, h, pitch / 4);
    dev->unlockTexture(tex->m_texture);
    r.m_softened = 1;
    return 0;
}

int PhotoInf::onCalc(void* self) { return static_cast<PhotoInf*>(self)->calc(); }

int PhotoInf::calc() {
    if (g_game && (g_game->m_flags & kGameInitialising)) return kTaskNext;
    if (m_flags & kPhotoBusy) {
        m_step++;
        // Only real photos with an index of their own have a marker to change.
        const bool boss = m_real && m_index != kPhotoOtherIndex;
        if (m_step == kPhotoStepCapture) requestCapture();
        else if (m_step == kPhotoStepImage) makeImage();
        else if (m_step == kPhotoStepMarkers && boss) markPhoto();
        else if (m_step == kPhotoStepEnd) {
            if (boss) pinPhoto();
            // Both flags are cleared here although requestCapture has already dropped the waiting
            // one, so the game is released whatever state the steps left.
            if (g_game) g_game->m_flags &= ~(kGamePhotoWaits | kGameCaptureFrame);
            m_flags &= ~kPhotoBusy;
        }
        // The capturing flag is up for the capture step alone; the next step's calc takes it down.
        if (m_step == kPhotoStepCapture) m_flags |= kPhotoCapturing;
        else m_flags &= ~kPhotoCapturing;
    }
    // The score column and the frame sprites keep running when no photo is in progress.
    m_column.update();
    for (SprtInf& s : m_frameSprts)
        if (s.hasScript()) s.runScript();
    return kTaskNext;
}

void PhotoInf::markPhoto() {
    m_markers[m_index].interrupt(kIntMarked);
    const int left = g_player ? g_player->m_camera.m_requiredPhotos - g_player->m_camera.m_bossPhotos : 0;
    SprtGroupInf* g = animInSlot(kPhotoAnmSlot);
    if (left <= 0 || !g || !g_sprtCtrl) return;
    Vec3 at = {0.0f, 0.0f, 0.0f};
    // The notice moves down by 96 only while the player is strictly inside the band of y 228 to
    // 284 and x -96 to 96, so that it does not cover the player.
    if (const Vec3 p = g_player->m_pos;
        p.y > kNoticeBandTop && p.y < kNoticeBandBottom && std::fabs(p.x) < kNoticeBandHalfW)
        at.y = kNoticeDrop;
    at = playfieldToScreen(at);
    m_notices[0] = m_notices[1] = SprtID{};
    // One photo left has a notice of its own, script 46. Otherwise two sprites make up the notice,
    // the second chosen by the number: 3 left gives scripts 45 and 48.
    if (left == 1) {
        g_sprtCtrl->createSprt(&m_notices[0].m_id, &at, g, kNoticeOne, kNoticeLayer, 0);
        return;
    }
    g_sprtCtrl->createSprt(&m_notices[0].m_id, &at, g, kNoticeWords, kNoticeLayer, 0);
    g_sprtCtrl->createSprt(&m_notices[1].m_id, &at, g, kNoticeWords + left, kNoticeLayer, 0);
}

void PhotoInf::pinPhoto() {
    SprtID& marker = m_markers[m_index];
    marker.interrupt(kIntMarked);
    SprtInf* photo = m_photoSprts[m_index].getSprt();
    SprtGroupInf* hud = animInSlot(kFrontAnmSlot);
    if (!photo || !hud) return;
    // Above the photo's centre, turned with it.
    const float angle = photo->m_rot.z;
    const float h = photo->m_image ? photo->m_image->m_height : 0.0f;
    const float rise = kPinRise * h * photo->m_scale.y;
    // The photo's own upward direction on the screen, where y grows downwards: at angle 0 it is
    // (0,-1). A height of 100 at scale 0.5 puts the pin 0.3 * 100 * 0.5 = 15 above the centre and
    // its head 6 further.
    const Vec3 up = {sinF(angle), -cosF(angle), 0.0f};
    const Vec3 c = photo->m_entityPos;
    const Vec3 pin = {c.x + up.x * rise, c.y + up.y * rise, 0.0f};
    const Vec3 head = {pin.x + up.x * kPinHeadRise, pin.y + up.y * kPinHeadRise, 0.0f};
    SprtID pinId, headId;
    g_sprtCtrl->createSprt(&pinId.m_id, &pin, hud, kPinScript, kPhotoSprtLayer, 0);
    g_sprtCtrl->createSprt(&headId.m_id, &head, hud, kPinHeadScript, kPhotoSprtLayer, 0);
    pinId.setRotation(angle);
    headId.setRotation(angle);
    // The pin takes over the marker's place, so releaseEffects deletes it through m_markers. The
    // old marker's id is dropped here, after its last interrupt.
    marker = pinId;
    m_pins[m_index] = headId;
}

int PhotoInf::onDrawScores(void* self) {
    static_cast<PhotoInf*>(self)->drawScores();
    return kTaskNext;
}

void PhotoInf::drawScores() {
    if (!(gameFlags() & kGameInitialising) && g_player) drawScoresOf(g_player->m_camera.m_bossPhotos);
}

void PhotoInf::drawScoresOf(int bossPhotos) {
    const int n = std::min(bossPhotos, kPhotoBossRecords);
    if (n <= 0 || !g_ascii) return;
    // Found before drawing, because the colour of the first score already depends on it. Photos
    // that tie for the best all get the best colour.
    int32_t best = m_records[0].m_score;
    for (const PhotoDataInf& r : m_records) best = std::max(best, r.m_score);
    selectBlock(kBlockScreen);
    g_ascii->setFont(kScoreFont);
    g_ascii->setAlign(kAsciiAlignEnd);
    for (int i = 0; i < n; i++) {
        g_ascii->setColor(m_records[i].m_score == best ? kBestScoreColour : kScoreColour);
        // Same column layout as the markers, but 48 further right and 48 lower, with the text
        // ending at this point.
        const Vec3 at = {i < kMarkersPerColumn ? kScoreLeftX : kScoreRightX,
                         kScoreBottomY - kMarkerStep * (i % kMarkersPerColumn), 0.0f};
        g_ascii->drawTextNow(at, "%d", static_cast<int>(m_records[i].m_score));
    }
    // Font, alignment and colour stay set in the shared text object, so they are put back for
    // whoever draws next.
    g_ascii->resetState();
}

int PhotoInf::onDrawDarkening(void* self) {
    static_cast<PhotoInf*>(self)->drawDarkening();
    return kTaskNext;
}

void PhotoInf::drawDarkening() {
    if ((gameFlags() & kGameInitialising) || !g_player) return;
    const PlayerCameraInf& c = g_player->m_camera;
    drawDarkeningAt(c.m_frameCentre, c.m_frameSize.x, c.m_frameSize.y, c.m_frameAngle);
}

void PhotoInf::drawDarkeningAt(const Vec3& frameCentre, float w, float h, float angle) {
    if (!g_sprtCtrl || !g_sprtCtrl->m_device) return;
    // The first frame sprite's alpha decides for all: at zero there is nothing to darken, and the
    // depth clear and the mask are skipped.
    if (!m_frameSprts[0].hasScript() || !(m_frameSprts[0].m_color >> 24)) return;
    mvp::GfxDevice* d = g_sprtCtrl->m_device;
    selectBlock(kBlockPlayfield);
    // Starts from the farthest depth, so that the mask alone decides where the darkening is held
    // back.
    d->clear(mvp::kClearDepth, 0, 1.0f);
    // The frame writes the nearest depth; the darkening, farther, is kept off it.
    g_mother.enableDepthWrite();
    setDepthTest(d, mvp::CmpFunc::Always);
    const Vec3 centre = playfieldToScreen(frameCentre);
    g_sprtCtrl->drawMaskRect(centre.x, centre.y, w, h, angle);
    setDepthTest(d, mvp::CmpFunc::LessEqual);
    // Zoomed about the frame centre: the sprite's top-left corner moves as its scale grows.
    const float fx = frameCentre.x - kPlayfieldLeft, fy = frameCentre.y - kPlayfieldTop;
    for (SprtInf& s : m_frameSprts) {
        if (!s.hasScript()) continue;
        // Example on one axis: with the frame centre 100 from the field's left edge and a scale of
        // 1.5, the sprite starts 50 further left, and the point at 100 * 1.5 - 50 = 100 stays
        // where it was.
        s.m_entityPos = {static_cast<float>(kPlayfieldScreenLeft) - fx * (s.m_scale.x - 1.0f),
                         static_cast<float>(kPlayfieldScreenTop) - fy * (s.m_scale.y - 1.0f),
                         kDarkeningDepth};
        g_sprtCtrl->drawSprtNow(&s);
    }
    // Anything still in the batch must be drawn before depth writing and the LessEqual test are
    // switched off.
    g_sprtCtrl->flushBatch();
    g_mother.disableDepthWrite();
    setDepthTest(d, mvp::CmpFunc::Always);
}

void PhotoInf::requestCapture() {
    if (m_real) {
        // Cuts m_shape itself, not a copy. From here on its size is that of the image, while
        // m_frameW and m_frameH keep the full frame for the hit tests in makeImage.
        clipPhotoShape(m_centre, &m_shape, &m_clip);
        m_visible[0] = m_visible[1] = 0;
        m_visible[2] = m_shape.m_width;
        m_visible[3] = m_shape.m_height;
        SprtCaptureInf* c = g_sprtCtrl ? g_sprtCtrl->freeCapture() : nullptr;
        if (c && m_shape.m_width > 0 && m_shape.m_height > 0) {
            c->m_slot = kPhotoAnmSlot;
            c->m_texture = m_index;
            c->m_srcX = m_clip.m_x, c->m_srcY = m_clip.m_y;
            // Source and destination have the same size, so the pixels are copied unscaled to the
            // texture's top-left corner, where makeImage's texture coordinates expect them.
            c->m_srcW = c->m_dstW = m_shape.m_width;
            c->m_srcH = c->m_dstH = m_shape.m_height;
            c->m_dstX = c->m_dstY = 0;
        } else {
            g_log.print("Photo: no capture slot free; the photo keeps its old image.\r\n");
        }
        if (g_game) g_game->m_flags |= kGameNotTimed;
        g_main.drawThisFrame();
        m_flags &= ~kPhotoNoCapture;
    } else {
        // Nothing is captured, so the shape stays uncut and the clip is reset, leaving no position
        // or cut sides from an earlier photo.
        m_flags |= kPhotoNoCapture;
        m_clip = PhotoClipInf{};
        m_visible[0] = m_visible[1] = 0;
        m_visible[2] = m_shape.m_width;
        m_visible[3] = m_shape.m_height;
    }
    // Swaps the waiting flag for the capture flag in one step; calc clears the latter at the end
    // of the photo.
    if (g_game) g_game->m_flags = (g_game->m_flags & ~kGamePhotoWaits) | kGameCaptureFrame;
    if (g_card) {
        // Hidden from the capture step until makeImage shows them again. A change to one place
        // needs the other, or the card's name stays off the screen.
        g_card->m_namePlate.hide();
        g_card->m_nameText.hide();
    }
}

void PhotoInf::makeImage() {
    const int w = m_shape.m_width, h = m_shape.m_height;
    SprtGroupInf* g = animInSlot(kPhotoAnmSlot);
    // The previous sprite of this index points at the image record that is overwritten below, so
    // it goes first.
    m_photoSprts[m_index].deleteSprt();
    if (g && g_sprtCtrl && g->m_sprites && m_index < g->m_spriteCount && w > 0 && h > 0) {
        SprtDataInf& img = m_photoImages[m_index];
        // Each photo has its own copy of the sprite record, because its size differs from the one
        // in the file. An image w pixels wide uses w / kPhotoTextureSize of the texture's width,
        // measured from the record's own left edge.
        img = g->m_sprites[m_index];
        img.m_right = img.m_left + static_cast<float>(w);
        img.m_bottom = img.m_top + static_cast<float>(h);
        img.m_uvRight = img.m_uvLeft + static_cast<float>(w) / kPhotoTextureSize;
        img.m_uvBottom = img.m_uvTop + static_cast<float>(h) / kPhotoTextureSize;
        img.m_width = static_cast<float>(w);
        img.m_height = static_cast<float>(h);
        const Vec3 at = {static_cast<float>(m_clip.m_x) + w / 2.0f, static_cast<float>(m_clip.m_y) + h / 2.0f,
                         0};
        g_sprtCtrl->createSprt(&m_photoSprts[m_index].m_id, &at, g, 2 * m_index, kPhotoSprtLayer, 0);
        if (SprtInf* s = m_photoSprts[m_index].getSprt()) {
            // createSprt has started the sprite with the file's record; the photo's own must
            // replace it before the refresh and the size, or the whole texture area of the file's
            // record would be used.
            s->m_image = &img;
            s->refreshImage();
            s->setSize(static_cast<float>(w), static_cast<float>(h));
            s->m_flags |= kSprtVisible;
        }
    }
    if (g_card) {
        g_card->m_namePlate.show();
        g_card->m_nameText.show();
    }
    if (m_real) {
        // The whole frame counts here, including any part that was cut off at the field's edge.
        const float size[3] = {static_cast<float>(m_frameW), static_cast<float>(m_frameH), 0.0f};
        if (g_laser) g_laser->cancelInRect(m_centre, size, m_angle);
        if (g_enemyCtrl) {
            g_enemyCtrl->captureInFrame({m_centre.x, m_centre.y},
                                        {static_cast<float>(m_frameW), static_cast<float>(m_frameH)},
                                        m_angle);
            g_enemyCtrl->calc();
        }
        ScreenInf::create(kFlashType, kFlashFrames, kFlashRepeat, static_cast<int32_t>(kFlashColour),
                          kFlashDrawPriority);
        const PhotoScoreInf b = readPhotoBreakdown(m_records[m_index].m_header.m_breakdown);
        // The score goes to the game's total only when the stored breakdown carries the boss flag;
        // other photos keep it in their record.
        if (b.m_flags & kPhotoBoss) g_gameState.addScore(m_records[m_index].m_score);
        if (m_mode == 0) fillRecord();
        postProcessTexture();
    }
}

void PhotoInf::fillRecord() {
    PhotoDataInf& r = m_records[m_index];
    ScoreSceneDataInf* scene = g_score ? g_score->currentSceneData() : nullptr;
    if (scene) {
        scene->markInUse();
        if (scene->m_photoCount < kMaxPhotoCount) scene->m_photoCount++;
    }
    BestShotHeaderInf& h = r.m_header;
    // Four bytes a pixel is assumed when the texture cannot be described.
    int bpp = 4;
    mvp::TextureDesc d;
    if (SprtGroupTexInf* t = photoTexture(m_index);
        t && anmDevice() && t->m_texture && anmDevice()->textureDesc(t->m_texture, &d))
        bpp = mvp::texFormatBytes(d.m_format);
    // Read once: chooseBestShot passes the same value on to the scene, so header and scene data
    // agree.
    h.m_time = m_clock ? m_clock() : 0;
    // The best-shot record takes it with the header, only when this photo becomes the best.
    h.m_slowRate = g_fps ? g_fps->slowRate() : 0.0f;
    std::memcpy(h.m_magic, "BST2", 4);
    h.m_version = 5;
    h.m_bytesPerPixel = static_cast<uint8_t>(bpp);
    // Level and index count from 0 in the game state but from 1 in the header.
    h.m_level = static_cast<uint16_t>(g_gameState.m_level + 1);
    h.m_index = static_cast<uint16_t>(g_gameState.m_index + 1);
    h.m_word10 = 0x100;
    h.m_width = static_cast<uint16_t>(m_shape.m_width);
    h.m_height = static_cast<uint16_t>(m_shape.m_height);
    h.m_visibleLeft = static_cast<uint16_t>(m_visible[0]);
    h.m_visibleTop = static_cast<uint16_t>(m_visible[1]);
    h.m_visibleWidth = static_cast<uint16_t>(m_visible[2]);
    h.m_visibleHeight = static_cast<uint16_t>(m_visible[3]);
    h.setHalfSize();
    h.m_angle = m_angle;
    h.m_score = r.m_score;
    // The texture now holds a new picture, so softenPhoto has to run on it again.
    r.m_softened = 0;
    if (m_index < kPhotoBossRecords) {
        // Cleared first and copied one byte short, so the name ends in a zero even when it is cut.
        // It stays empty when no card is running.
        std::memset(r.m_cardName, 0, sizeof r.m_cardName);
        if (g_card && g_card->running()) std::strncpy(r.m_cardName, g_card->m_name, sizeof r.m_cardName - 1);
        chooseBestShot();
    }
}

void PhotoInf::chooseBestShot() {
    if (!g_score) return;
    const int c = g_gameState.m_character, id = g_gameState.m_sceneId;
    ScoreSceneDataInf* scene = g_score->sceneData(c, id);
    BestShotDataInf* bs = g_score->bestShot(c, id);
    const PhotoDataInf& r = m_records[m_index];
    // The new score must be strictly higher, so a tie keeps the older photo. kSceneBestShotKept
    // blocks any replacement, whatever the score.
    if (!scene || !bs || (scene->m_flags & kSceneBestShotKept) || r.m_score <= scene->m_bestShotScore) return;
    // The old shot is released before its header is overwritten.
    g_score->freeBestShot(c, id);
    scene->markInUse();
    scene->m_bestShotScore = r.m_score;
    scene->m_bestShotTime = r.m_header.m_time;
    bs->m_header = r.m_header;
    std::memcpy(bs->m_attackName, r.m_cardName, sizeof bs->m_attackName);
    // Only the header and the name are copied here. The pixels are still in the texture, and the
    // index tells which one; storeBestShotImage can fetch them with it.
    bs->m_photoIndex = m_index;
    bs->m_pending = 1;
}

void PhotoInf::postProcessTexture() {
    SprtGroupTexInf* t = photoTexture(m_index);
    mvp::GfxDevice* dev = anmDevice();
    mvp::TextureDesc d;
    if (!t || !dev || !t->m_texture || !dev->textureDesc(t->m_texture, &d)) return;
    // Limited to the texture's real size, so that the border work cannot write outside the locked
    // pixels.
    const int w = std::min(m_shape.m_width, d.m_width), h = std::min(m_shape.m_height, d.m_height);
    int pitch = 0;
    uint8_t* p = dev->lockTexture(t->m_texture, &pitch);
    if (!p) return;
    postProcessPhoto(p, pitch, w, h, mvp::texFormatBytes(d.m_format), m_shape, m_clip.m_clipped);
    dev->unlockTexture(t->m_texture);
}

// ---- Wiring ----

void installPhotoManager() {
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrPhoto];
    h.create = [](int mode, const SceneDataInf*) {
        // An existing manager is kept with its records and only changes mode; a new one is made
        // just when there is none. The result is 0 on success and -1 when create fails.
        if (g_photo) g_photo->m_mode = mode;
        return g_photo || PhotoInf::create(mode) ? 0 : -1;
    };
    h.destroy = [] { delete g_photo; };
    h.sceneStart = [] {
        if (g_photo) g_photo->setupSceneHud();
    };
    // Keeps the manager and its records but removes markers and pins and stops the tasks;
    // sceneStart builds them again.
    h.keepForRetry = [] {
        if (g_photo) g_photo->releaseEffects();
    };
}
