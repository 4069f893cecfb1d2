// Sprite drawing: the screen-quad batch, the render types, the shapes and the render-state cache.
#include <cmath>
#include <cstring>

#include "core/kovmath.h"
#include "core/sprtctrl.h"

namespace {

// One untextured vertex, already in screen space: every shape writes z 0 and rhw 1 with a single
// packed colour, and the device reads it as ScreenColor.
struct ShapeVtx {
    float x, y, z, rhw;
    uint32_t c;
};
// The shape functions cast m_shapes to this type and step through it by m_shapeCursor, so padding
// or an added field would shift the vertices the device reads.
static_assert(sizeof(ShapeVtx) == 20);

// Fallback for camera() when no camera hook is set or the hook returns null. It is built once, on
// first use, and handed out by reference.
const SprtCameraInf& defaultCamera() {
    static SprtCameraInf c = [] {
        SprtCameraInf k{};
        k.m_view = mvp::Mat4::identity();
        k.m_proj = mvp::Mat4::identity();
        k.m_side = {1, 0, 0};
        k.m_fogStart = 1000.0f;
        k.m_fogEnd = 5000.0f;
        k.m_fogColor = 0xFFA0A0A0u;
        return k;
    }();
    return c;
}

// Scales each byte by m[i] / 128, with m[0] for the lowest byte and m[3] for alpha, so 128 leaves
// a channel unchanged. A channel of 200 with multiplier 64 gives 100; with 255 it gives 398, which
// is clamped to 255 so it can't spill into the next channel.
uint32_t mulColour(uint32_t c, bool on, const uint8_t m[4]) {
    if (!on) return c;
    uint32_t r = 0;
    for (int i = 0; i < 4; i++) {
        uint32_t v = (((c >> (8 * i)) & 0xFF) * m[i]) >> 7;
        r |= (v > 255 ? 255 : v) << (8 * i);
    }
    return r;
}

// A raw copy between the two matrix types, which works only while both keep the same element order
// and size.
mvp::Mat4 toDevice(const Mat4& m) {
    mvp::Mat4 r;
    std::memcpy(r.m, m.m, sizeof r.m);
    return r;
}

Mat4 fromDevice(const mvp::Mat4& m) {
    Mat4 r;
    std::memcpy(r.m, m.m, sizeof r.m);
    return r;
}

Mat4 mul(const Mat4& a, const Mat4& b) { return fromDevice(mvp::multiply(toDevice(a), toDevice(b))); }

Mat4 rotation(int axis, float a) {
    Mat4 r = mat4Identity();
    float c = cosF(a), s = sinF(a);
    // Picks the two axes that turn: y and z for axis 0, x and z for axis 1, x and y for axis 2.
    // The remaining row and column stay identity.
    int i = axis == 0 ? 1 : 0, j = axis == 2 ? 1 : 2;
    r.m[i][i] = c;
    r.m[j][j] = c;
    // Row-vector rotations: +sin above the diagonal for x and z, below it for y.
    if (axis == 1) {
        r.m[i][j] = -s;
        r.m[j][i] = s;
    } else {
        r.m[i][j] = s;
        r.m[j][i] = -s;
    }
    return r;
}

// Projects a point through view, projection and viewport; false when w is not positive.
bool project(const SprtCameraInf& cam, const Vec3& p, Vec3* out) {
    // The point is a row vector, multiplied by the view and then the projection, so translations
    // sit in row 3 of both matrices.
    float v[4] = {p.x, p.y, p.z, 1.0f}, e[4], c[4];
    for (int j = 0; j < 4; j++) {
        e[j] = 0;
        for (int k = 0; k < 4; k++) e[j] += v[k] * cam.m_view.m[k][j];
    }
    for (int j = 0; j < 4; j++) {
        c[j] = 0;
        for (int k = 0; k < 4; k++) c[j] += e[k] * cam.m_proj.m[k][j];
    }
    if (c[3] == 0.0f) return false;
    const mvp::Viewport& vp = cam.m_viewport;
    // Maps -1..1 to the viewport: with m_x 0 and m_width 640, a ratio of 0 lands on 320. The y
    // ratio is subtracted because screen y grows downwards.
    out->x = vp.m_x + (1.0f + c[0] / c[3]) * vp.m_width * 0.5f;
    out->y = vp.m_y + (1.0f - c[1] / c[3]) * vp.m_height * 0.5f;
    out->z = vp.m_minZ + c[2] / c[3] * (vp.m_maxZ - vp.m_minZ);
    return true;
}

// Sums the sprite's own three positions only. The parent and the draw offset are left to the
// callers, and since this doesn't look at m_parent, a parent's own parent never counts.
Vec3 worldPos(const SprtInf* s) {
    return {s->m_entityPos.x + s->m_scriptPos.x + s->m_offset2.x,
            s->m_entityPos.y + s->m_scriptPos.y + s->m_offset2.y,
            s->m_entityPos.z + s->m_scriptPos.z + s->m_offset2.z};
}

// The flag lets a sprite keep its parent pointer while ignoring the parent's position, scale and
// rotation.
bool hasParent(const SprtInf* s) { return s->m_parent && !(s->m_flags2 & kSprt2NoParent); }

// Anchor values for both axes: 0 centres the quad on its position, 1 puts the low edge there, 2
// the high edge. Value 3 has no placement of its own, and span and offsets treat it differently.
int anchorX(const SprtInf* s) { return static_cast<int>((s->m_flags >> kSprtAnchorXShift) & 3); }
int anchorY(const SprtInf* s) { return static_cast<int>((s->m_flags >> kSprtAnchorYShift) & 3); }

// Distance fog of one colour: false when fully fogged.
bool fogColour(uint32_t c, float t, uint32_t fog, uint32_t* out) {
    // On this return *out is not written, so the caller must pick a colour itself or drop the
    // sprite.
    if (t >= 1.0f) return false;
    uint32_t r = 0;
    for (int i = 0; i < 3; i++) {
        int ch = static_cast<int>((c >> (8 * i)) & 0xFF), f = static_cast<int>((fog >> (8 * i)) & 0xFF);
        // Moves the channel towards the fog colour by t: 200 towards 100 at t 0.25 gives 175.
        // Signed arithmetic is needed because the fog channel may be the larger one.
        int v = ch - static_cast<int>(t * static_cast<float>(ch - f));
        r |= static_cast<uint32_t>(v & 0xFF) << (8 * i);
    }
    // Alpha fades as well, so fogged sprites also turn transparent: 255 at t 0.25 becomes 191,
    // with the fraction cut off.
    uint32_t a = static_cast<uint32_t>(static_cast<int>((1.0f - t) * static_cast<float>(c >> 24))) & 0xFF;
    *out = r | (a << 24);
    return true;
}

}  // namespace

const SprtCameraInf& SprtCtrlInf::camera() const {
    const SprtCameraInf* c = g_sprtCtrlHooks.camera ? g_sprtCtrlHooks.camera(m_currentBlock) : nullptr;
    return c ? *c : defaultCamera();
}

// ------------------------------------------------------------------ states

void SprtCtrlInf::invalidateStates() {
    // These values match no ordinary request, so the next draw sets its states again: filter and
    // stage op are 0 or 1 in use and the source is 1 or 2. Blend 7 lies outside the table, and
    // applyBlend ignores it.
    m_cacheBlend = 7;
    m_cacheFilter = -1;
    m_cacheSource = 0;
    m_cacheStageOp = -1;
    m_cacheTexture = ~0u;
    m_cacheTexRecord = nullptr;
}

namespace {

struct BlendEntry {
    mvp::BlendFactor src, dst;
    mvp::BlendOp op;
};
using BF = mvp::BlendFactor;
// Indexed by the sprite's blend mode. Mode 0 is ordinary alpha blending, 1 adds, 2 subtracts the
// source from the destination, 3 overwrites and 5 multiplies the two colours. The order is part of
// the sprite flags' meaning, so entries can't be moved.
const BlendEntry kBlendModes[7] = {
    {BF::SrcAlpha, BF::InvSrcAlpha, mvp::BlendOp::Add},     {BF::SrcAlpha, BF::One, mvp::BlendOp::Add},
    {BF::SrcAlpha, BF::One, mvp::BlendOp::RevSubtract},     {BF::One, BF::Zero, mvp::BlendOp::Add},
    {BF::InvDestColor, BF::InvSrcAlpha, mvp::BlendOp::Add}, {BF::DestColor, BF::Zero, mvp::BlendOp::Add},
    {BF::InvSrcColor, BF::InvSrcAlpha, mvp::BlendOp::Add},
};

bool deviceHasBlend(const mvp::RenderStates& rs, int mode) {
    const BlendEntry& e = kBlendModes[mode];
    return rs.m_srcBlend == e.src && rs.m_destBlend == e.dst && rs.m_blendOp == e.op;
}

}  // namespace

void SprtCtrlInf::applyBlend(int mode) {
    if (mode < 0 || mode > 6) return;
    // The whole state block is copied, changed and set again, so that the states not named here
    // keep their values.
    mvp::RenderStates rs = m_device->renderStates();
    rs.m_srcBlend = kBlendModes[mode].src;
    rs.m_destBlend = kBlendModes[mode].dst;
    rs.m_blendOp = kBlendModes[mode].op;
    m_device->setRenderStates(rs);
}

// The cache saves device calls, but the device's own state decides: a blend or filter someone else
// set without marking the cache unknown is still corrected before the sprite draws.
void SprtCtrlInf::setRenderState(SprtInf* s) {
    int blend = static_cast<int>((s->m_flags & kSprtBlendMask) >> kSprtBlendShift);
    const mvp::RenderStates& cur = m_device->renderStates();
    if (blend != m_cacheBlend || (blend < 7 && !deviceHasBlend(cur, blend))) {
        // Pending quads were queued for the old blend but are drawn with whatever the device holds
        // at the flush, so they must go out before the change. The filter step below flushes for
        // the same reason.
        flushBatch();
        m_cacheBlend = blend;
        applyBlend(blend);
    }
    int filter = (s->m_flags2 & kSprt2Point) ? 1 : 0;
    mvp::Filter want = filter ? mvp::Filter::Point : mvp::Filter::Linear;
    // Read again because the blend step may have flushed and set new states in between.
    const mvp::RenderStates& now = m_device->renderStates();
    if (filter != m_cacheFilter || now.m_magFilter != want || now.m_minFilter != want) {
        flushBatch();
        m_cacheFilter = filter;
        mvp::RenderStates rs = m_device->renderStates();
        rs.m_magFilter = rs.m_minFilter = want;
        m_device->setRenderStates(rs);
    }
}

void SprtCtrlInf::setStageOp(int op) {
    // Unlike blend and filter, this trusts the cache alone: code that changes the colour or alpha
    // op elsewhere has to reset m_cacheStageOp, as invalidateStates does. It doesn't flush either,
    // so nothing that needs the old op may still be pending.
    if (m_cacheStageOp == op) return;
    m_cacheStageOp = op;
    mvp::RenderStates rs = m_device->renderStates();
    // Nonzero multiplies the texture by the second argument, for textured draws; zero takes the
    // second argument alone, for shapes.
    rs.m_colorOp = rs.m_alphaOp = op ? mvp::TexOp::Modulate : mvp::TexOp::SelectArg2;
    m_device->setRenderStates(rs);
}

void SprtCtrlInf::setTexture(mvp::TextureId t) {
    // The frame loop unbinds the texture after each frame: the device, not the cache, decides.
    if (t == m_cacheTexture && m_device->currentTexture() == t) return;
    // The queued vertices belong to the texture still bound, so they are drawn before it is
    // replaced.
    flushBatch();
    m_cacheTexture = t;
    m_device->setTexture(t);
}

// Vertex colours as the second argument (screen quads, strips, fans, shapes) or the factor.
static void setArg2(mvp::GfxDevice* dev, mvp::TexArg a) {
    const mvp::RenderStates& cur = dev->renderStates();
    if (cur.m_colorArg2 == a && cur.m_alphaArg2 == a) return;
    mvp::RenderStates rs = cur;
    rs.m_colorArg2 = rs.m_alphaArg2 = a;
    dev->setRenderStates(rs);
}

// Compares with the device itself, so there is no cache to keep in step. Like setFogEnable it
// doesn't flush: callers drain the batch first, or queued quads would be drawn with the new
// setting.
static void setDepthWrite(mvp::GfxDevice* dev, bool on) {
    if (dev->renderStates().m_depthWrite == on) return;
    mvp::RenderStates rs = dev->renderStates();
    rs.m_depthWrite = on;
    dev->setRenderStates(rs);
}

static void setFogEnable(mvp::GfxDevice* dev, bool on) {
    if (dev->renderStates().m_fogEnable == on) return;
    mvp::RenderStates rs = dev->renderStates();
    rs.m_fogEnable = on;
    dev->setRenderStates(rs);
}

// ------------------------------------------------------------------ the batch

void SprtCtrlInf::resetBatch() {
    // Discards anything still pending without drawing it, so flush first if it should appear. It
    // also gives the shapes room again: their cursor otherwise only grows, and a full shape arena
    // drops further shapes.
    m_batchCursor = m_batchStart = 0;
    m_batchQuads = 0;
    m_worldQuadCount = 0;
    m_shapeCursor = 0;
}

// At most one kind is pending: screen triangles or 3D quads; each takes its stage arguments here.
void SprtCtrlInf::flushBatch() {
    if (m_batchQuads > 0) {
        m_batchQuads = 0;
        setStageOp(1);
        setArg2(m_device, mvp::TexArg::Diffuse);
        m_device->draw(mvp::Primitive::TriangleList, mvp::VertexFormat::ScreenTex, m_batch + m_batchStart,
                       m_batchCursor - m_batchStart);
        // Moves the start past what was drawn, so the next batch continues in the arena instead of
        // overwriting those vertices.
        m_batchStart = m_batchCursor;
    }
    if (m_worldQuadCount > 0) {
        int n = m_worldQuadCount;
        m_worldQuadCount = 0;
        setStageOp(1);
        // A 3D quad carries its colour in its texture factor, not in its vertices, so the second
        // argument must be switched away from Diffuse.
        setArg2(m_device, mvp::TexArg::TFactor);
        m_device->drawWorldQuads(m_unitQuad, m_worldQuads, n);
    }
}

// Room for `count` more vertices in the textured arena. A frame with more than the arena holds
// flushes and starts over at the arena's start; the device has taken its copy of the vertices by
// then.
void SprtCtrlInf::reserveBatch(int count) {
    // The count must not exceed kBatchVertices, because the space isn't checked again after the
    // wrap. A quad takes 6, and drawTextured tests longer strips before they get this far.
    if (m_batchCursor + count <= kBatchVertices) return;
    flushBatch();
    m_batchCursor = m_batchStart = 0;
}

void SprtCtrlInf::appendQuad(const sprtVERTEXC* q) {
    reserveBatch(6);
    // Corners are top left, top right, bottom left, bottom right, and the triangles share the edge
    // 1-2. They wind in opposite directions, so back-face culling would lose one of them.
    static const int kOrder[6] = {0, 1, 2, 1, 2, 3};
    for (int i = 0; i < 6; i++) m_batch[m_batchCursor + i] = q[kOrder[i]];
    m_batchCursor += 6;
    m_batchQuads++;
}

// A strip or fan as the triangles the device makes of it, each with its vertices in the order it
// takes them (a strip's odd triangles start with their second vertex, a fan's triangles with
// their first new one), so the batch gives the pixels of the single draw.
void SprtCtrlInf::appendTriangles(const sprtVERTEXC* v, int count, bool fan) {
    // Needs a count of at least 3, which drawTextured checks. Five strip vertices give the
    // triangles 0-1-2, 2-1-3 and 2-3-4, the swap keeping one winding throughout; as a fan they
    // give 0-1-2, 0-2-3 and 0-3-4.
    int triangles = count - 2;
    reserveBatch(3 * triangles);
    sprtVERTEXC* out = m_batch + m_batchCursor;
    for (int i = 0; i < triangles; i++, out += 3) {
        if (fan) {
            out[0] = v[0];
            out[1] = v[i + 1];
            out[2] = v[i + 2];
        } else {
            out[0] = v[(i & 1) ? i + 1 : i];
            out[1] = v[(i & 1) ? i : i + 1];
            out[2] = v[i + 2];
        }
    }
    m_batchCursor += 3 * triangles;
    // Counts appends, not quads: a whole strip adds one. flushBatch only asks whether it is above
    // zero and takes the vertex count from the cursors.
    m_batchQuads++;
}

// ------------------------------------------------------------------ corners

namespace {

struct Size {
    float w, h;
};

// Multiplies the size by the sprite's two scales and the parent's two: 64 at scale 0.5 under a
// parent at scale 2 is 64 again. The sign is kept, so a negative scale swaps the edges and mirrors
// the image.
Size quadSize(const SprtInf* s) {
    Size z{s->m_size.x * s->m_scale.x * s->m_extraScale.x, s->m_size.y * s->m_scale.y * s->m_extraScale.y};
    if (hasParent(s)) {
        z.w *= s->m_parent->m_scale.x * s->m_parent->m_extraScale.x;
        z.h *= s->m_parent->m_scale.y * s->m_parent->m_extraScale.y;
    }
    return z;
}

// One axis of an upright quad: false for anchor 3 (the corners stay as they were).
bool span(int anchor, float p, float size, bool floored, float* lo, float* hi) {
    switch (anchor) {
        // Only the low edge is floored and the high edge is measured from it, so the size stays
        // exact: position 10 and size 5 give 7 and 12 floored, 7.5 and 12.5 otherwise. The edge
        // anchors are not floored at all.
        case 0:
            *lo = floored ? std::floor(p - size / 2.0f) : p - size / 2.0f;
            *hi = *lo + size;
            return true;
        case 1:
            *lo = p;
            *hi = p + size;
            return true;
        case 2:
            *lo = p - size;
            *hi = p;
            return true;
        default: return false;
    }
}

// The same anchors as span, but measured from the pivot so that the result can be rotated. Anchor
// 3 collapses the axis onto the pivot instead of leaving the corners alone.
void offsets(int anchor, float size, float* lo, float* hi) {
    switch (anchor) {
        case 0:
            *lo = -size / 2.0f;
            *hi = size / 2.0f;
            return;
        case 1:
            *lo = 0.0f;
            *hi = size;
            return;
        case 2:
            *lo = -size;
            *hi = 0.0f;
            return;
        default: *lo = *hi = 0.0f; return;
    }
}

}  // namespace

static void uprightCorners(SprtInf* s, sprtVERTEXC* q, bool floored) {
    Size z = quadSize(s);
    Vec3 p = worldPos(s);
    Vec3 par = hasParent(s) ? worldPos(s->m_parent) : Vec3{0, 0, 0};
    float l, r, t, b;
    if (span(anchorX(s), p.x, z.w, floored, &l, &r)) {
        // The parent's position is added after span has floored, so a parent at a fractional
        // position still moves the edges off whole pixels.
        q[0].x = q[2].x = l + par.x;
        q[1].x = q[3].x = r + par.x;
    }
    if (span(anchorY(s), p.y, z.h, floored, &t, &b)) {
        q[0].y = q[1].y = t + par.y;
        q[2].y = q[3].y = b + par.y;
    }
    // Depth comes from the sprite alone; the parent moves it in x and y only.
    for (int i = 0; i < 4; i++) q[i].z = p.z;
}

// The corner functions share m_quad as scratch space, so the quad has to be used before the next
// sprite's corners are computed.
void SprtCtrlInf::calcCorners(SprtInf* s) { uprightCorners(s, m_quad, true); }
void SprtCtrlInf::calcCornersUnfloored(SprtInf* s) { uprightCorners(s, m_quad, false); }

// Rotates the anchored offsets about the position, which makes the anchor the pivot. A centred 20
// by 10 quad turned a quarter has its corner 0 moved from (-10, -5) to (5, -10); with y pointing
// down, positive angles turn clockwise on screen.
static void rotatedCorners(float angle, float w, float h, int ax, int ay, const Vec3& centre,
                           sprtVERTEXC* q) {
    float l, r, t, b;
    offsets(ax, w, &l, &r);
    offsets(ay, h, &t, &b);
    float c = cosF(angle), sn = sinF(angle);
    const float ox[4] = {l, r, l, r}, oy[4] = {t, t, b, b};
    for (int i = 0; i < 4; i++) {
        q[i].x = ox[i] * c - oy[i] * sn + centre.x;
        q[i].y = ox[i] * sn + oy[i] * c + centre.y;
        q[i].z = centre.z;
    }
}

void SprtCtrlInf::calcCornersRotated(SprtInf* s) {
    Size z = quadSize(s);
    Vec3 p = worldPos(s);
    float angle = s->m_rot.z;
    if (hasParent(s)) {
        Vec3 par = worldPos(s->m_parent);
        // Positions and angles are simply added. The child's offset isn't rotated about the parent
        // or scaled by it, so a turning parent spins the child in place.
        p = {p.x + par.x, p.y + par.y, p.z + par.z};
        angle += s->m_parent->m_rot.z;
    }
    rotatedCorners(angle, z.w, z.h, anchorX(s), anchorY(s), p, m_quad);
    // Puts back the sprite's own depth, since the centre passed above includes the parent's z.
    for (int i = 0; i < 4; i++) m_quad[i].z = worldPos(s).z;
}

int SprtCtrlInf::calcBillboard(SprtInf* s, float* outZ) {
    const SprtCameraInf& cam = camera();
    Vec3 p = worldPos(s), sp, side;
    // A sprite outside the depth range 0..1 is rejected before m_quad or *outZ is touched, so
    // after -1 the caller must not draw the quad: it still holds older corners.
    if (!project(cam, p, &sp) || sp.z < 0.0f || sp.z > 1.0f) return -1;
    if (!project(cam, cam.m_side, &side)) return -1;
    float dx = side.x - sp.x, dy = side.y - sp.y, dz = side.z - sp.z;
    // Half the distance between the projected position and the projected m_side serves as pixels
    // per unit of size: 40 apart gives 20, so a sprite of size 2 at scale 1 is 40 wide.
    float d = std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0f;
    float w = s->m_size.x * d * s->m_scale.x * s->m_extraScale.x;
    float h = s->m_size.y * d * s->m_scale.y * s->m_extraScale.y;
    rotatedCorners(s->m_rot.z, w, h, anchorX(s), anchorY(s), sp, m_quad);
    if (outZ) *outZ = sp.z;
    return 0;
}

// Computes corners without drawing, overwriting the shared m_quad on the way. The result lacks the
// draw offset and pixel snapping that putQuad adds, and on -1 the out array is left unwritten.
int SprtCtrlInf::calcCornersByType(SprtInf* s, Vec3 out[4]) {
    switch (s->renderType()) {
        case 0: calcCorners(s); break;
        case 1: calcCornersRotated(s); break;
        case 2:
        case 3: calcCornersUnfloored(s); break;
        default: return -1;
    }
    for (int i = 0; i < 4; i++) out[i] = {m_quad[i].x, m_quad[i].y, m_quad[i].z};
    return 0;
}

// ------------------------------------------------------------------ screen quads

static void colourByMode(const SprtInf* s, sprtVERTEXC* q, bool mulOn, const uint8_t m[4], uint32_t c1,
                         uint32_t c2) {
    c1 = mulColour(c1, mulOn, m);
    c2 = mulColour(c2, mulOn, m);
    // Mode 0 fills with the first colour and 1 with the second; 2 runs from left to right, and the
    // remaining modes from top to bottom. The multiplier has already been applied to both colours.
    switch ((s->m_flags & kSprtColorModeMask) >> kSprtColorModeShift) {
        case 0: q[0].color = q[1].color = q[2].color = q[3].color = c1; break;
        case 1: q[0].color = q[1].color = q[2].color = q[3].color = c2; break;
        case 2:
            q[0].color = q[2].color = c1;
            q[1].color = q[3].color = c2;
            break;
        default:
            q[0].color = q[1].color = c1;
            q[2].color = q[3].color = c2;
            break;
    }
}

// Finishes the corners left in m_quad and queues them. Option bit 1 snaps the edges to pixels,
// which assumes an upright quad since only corners 0, 1 and 2 are read; bit 2 keeps colours the
// caller has already stored in m_quad.
void SprtCtrlInf::putQuad(SprtInf* s, int options) {
    sprtVERTEXC* q = m_quad;
    for (int i = 0; i < 4; i++) {
        q[i].x += m_drawOffsetX;
        q[i].y += m_drawOffsetY;
    }
    if (options & 1) {
        // Edges on pixel boundaries: round half to even, then to the pixel's edge.
        float l = std::nearbyint(q[0].x) - 0.5f, r = std::nearbyint(q[1].x) - 0.5f;
        // In the default rounding mode 10.5 goes to 10 and ends at 9.5, while 11.5 goes to 12 and
        // ends at 11.5.
        float t = std::nearbyint(q[0].y) - 0.5f, b = std::nearbyint(q[2].y) - 0.5f;
        q[0].x = q[2].x = l;
        q[1].x = q[3].x = r;
        q[0].y = q[1].y = t;
        q[2].y = q[3].y = b;
    }
    // Recorded ahead of the visibility test, so m_corners is up to date even for a sprite that
    // isn't drawn.
    for (int i = 0; i < 4; i++) s->m_corners[i] = {q[i].x, q[i].y, q[i].z};
    const Vec2* uv = s->m_uv;
    float us = s->m_uvScroll.x, vs = s->m_uvScroll.y, sx = s->m_uvScale.x, sy = s->m_uvScale.y;
    // Scroll shifts all corners, while the scale stretches from the left and top edges: u from
    // 0.25 to 0.5 at scale 2 ends at 0.75. The sums go only into m_quad, so s->m_uv doesn't drift
    // from frame to frame.
    q[0].u = uv[0].x + us;
    q[0].v = uv[0].y + vs;
    q[1].u = uv[0].x + us + (uv[1].x - uv[0].x) * sx;
    q[1].v = uv[1].y + vs;
    q[2].u = uv[2].x + us;
    q[2].v = uv[0].y + vs + (uv[2].y - uv[0].y) * sy;
    q[3].u = uv[2].x + us + (uv[3].x - uv[2].x) * sx;
    q[3].v = uv[1].y + vs + (uv[3].y - uv[1].y) * sy;
    // Rotation or a negative scale can make any corner the outermost, so all four are compared.
    float minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
    for (int i = 1; i < 4; i++) {
        minX = std::fmin(minX, q[i].x);
        maxX = std::fmax(maxX, q[i].x);
        minY = std::fmin(minY, q[i].y);
        maxY = std::fmax(maxY, q[i].y);
    }
    const mvp::Viewport& vp = camera().m_viewport;
    // Culling comes before the texture and state calls so that an off-screen sprite can't break up
    // the batch. A quad that just touches the viewport's edge is kept.
    if (maxX < vp.m_x || minX > vp.m_x + vp.m_width || maxY < vp.m_y || minY > vp.m_y + vp.m_height) return;
    // A sprite that never had an image has no texture to draw with.
    if (!s->m_image || !s->m_image->m_tex) return;
    setTexture(s->m_image->m_tex->m_texture);
    // Source 1 means screen vertices and 2 means 3D quads. Flushing on a change keeps only one
    // kind pending, and so keeps the drawing order between them.
    if (m_cacheSource != 1) {
        flushBatch();
        m_cacheSource = 1;
    }
    if (!(options & 2)) colourByMode(s, q, m_colorMul, m_colorMulBytes, s->m_color, s->m_color2);
    setRenderState(s);
    // Appended last because each state call above may flush, and this quad must go out with the
    // new states.
    appendQuad(q);
}

// ------------------------------------------------------------------ 3D quads

static void rebuildWorld(SprtInf* s) {
    // With this flag the world matrix stays as it is, even if scale or rotation are marked as
    // changed.
    if (s->m_flags & kSprtKeepWorld) return;
    // Without one of these flags the stored matrix is reused, so whoever changes scale or rotation
    // must also raise its flag.
    if (!(s->m_flags & (kSprtRotChanged | kSprtScaleChanged))) return;
    // Restarts from the base matrix so that scales don't pile up. With row vectors the scale acts
    // first, then the rotations about x, y and z.
    Mat4 m = s->m_baseMatrix;
    m.m[0][0] *= s->m_scale.x * s->m_extraScale.x;
    m.m[1][1] *= s->m_scale.y * s->m_extraScale.y;
    s->m_flags &= ~kSprtScaleChanged;
    if (s->m_rot.x != 0.0f) m = mul(m, rotation(0, s->m_rot.x));
    if (s->m_rot.y != 0.0f) m = mul(m, rotation(1, s->m_rot.y));
    if (s->m_rot.z != 0.0f) m = mul(m, rotation(2, s->m_rot.z));
    s->m_flags &= ~kSprtRotChanged;
    s->m_worldMatrix = m;
}

// 3D quads of one texture, blend and filter go as one batch: each carries its own world matrix,
// texture transform and texture factor.
void SprtCtrlInf::drawQuad3D(SprtInf* s) {
    if (m_cacheSource != 2) {
        flushBatch();
        m_cacheSource = 2;
    }
    rebuildWorld(s);
    Vec3 p = worldPos(s);
    // The translation row places the quad's centre, so the edge anchors move it by half a size.
    // The absolute value keeps a mirrored sprite on the same side of its position.
    float hw = std::fabs(s->m_size.x * s->m_scale.x * s->m_extraScale.x) / 2.0f;
    float hh = std::fabs(s->m_size.y * s->m_scale.y * s->m_extraScale.y) / 2.0f;
    // The translation is overwritten, not added to, so storing the matrix back in the sprite
    // doesn't accumulate positions.
    Mat4 w = s->m_worldMatrix;
    w.m[3][0] = p.x + (anchorX(s) == 1 ? -hw : anchorX(s) == 2 ? hw : 0.0f);
    w.m[3][1] = p.y + (anchorY(s) == 1 ? -hh : anchorY(s) == 2 ? hh : 0.0f);
    w.m[3][2] = p.z;
    s->m_worldMatrix = w;
    setRenderState(s);
    // The whole quad has one colour: any colour mode other than 0 selects m_color2, and there are
    // no gradients.
    uint32_t factor =
        mulColour((s->m_flags & kSprtColorModeMask) ? s->m_color2 : s->m_color, m_colorMul, m_colorMulBytes);
    if (!s->m_image || !s->m_image->m_tex) return;
    setTexture(s->m_image->m_tex->m_texture);
    // The transform is cached with the scroll and scale it was made from, not the record alone.
    if (s->m_image != m_cacheTexRecord || s->m_uvScroll.x != m_cacheTexScroll.x ||
        s->m_uvScroll.y != m_cacheTexScroll.y || s->m_uvScale.x != m_cacheTexScale.x ||
        s->m_uvScale.y != m_cacheTexScale.y) {
        // The sprite's m_uv and m_texMatrix are not part of the comparison above, so reuse relies
        // on sprites with the same image record having the same values.
        Mat4 t = s->m_texMatrix;
        t.m[0][0] *= s->m_uvScale.x;
        t.m[1][1] *= s->m_uvScale.y;
        t.m[2][0] = s->m_uv[0].x + s->m_uvScroll.x;
        t.m[2][1] = s->m_uv[0].y + s->m_uvScroll.y;
        m_cacheTexMatrix = t;
        m_cacheTexRecord = s->m_image;
        m_cacheTexScroll = s->m_uvScroll;
        m_cacheTexScale = s->m_uvScale;
    }
    // A full array is drawn before the next entry is written. The flush resets the count, so the
    // index below starts again at 0.
    if (m_worldQuadCount == kWorldQuadBatch) flushBatch();
    m_worldQuads[m_worldQuadCount++] = {toDevice(w), toDevice(m_cacheTexMatrix), factor};
}

// Types 5 and 7: the unit quad through the sprite's world matrix gives the template's corners
// (world units are screen pixels here); type 7 fogs each corner by its distance from the camera.
void SprtCtrlInf::drawWorldQuad(SprtInf* s, bool fog) {
    rebuildWorld(s);
    Vec3 p = worldPos(s);
    // Works on a member copy because the position is added to the matrix's own x and y
    // translation; adding it to the sprite's matrix would move the sprite a bit further on each
    // draw.
    m_worldMatrix = s->m_worldMatrix;
    m_worldMatrix.m[3][0] += p.x;
    m_worldMatrix.m[3][1] += p.y;
    m_worldMatrix.m[3][2] = p.z;
    const Mat4& w = m_worldMatrix;
    Vec3 corner[4];
    for (int i = 0; i < 4; i++) {
        float x = m_unitQuad[i][0], y = m_unitQuad[i][1], z = m_unitQuad[i][2];
        corner[i] = {x * w.m[0][0] + y * w.m[1][0] + z * w.m[2][0] + w.m[3][0],
                     x * w.m[0][1] + y * w.m[1][1] + z * w.m[2][1] + w.m[3][1],
                     x * w.m[0][2] + y * w.m[1][2] + z * w.m[2][2] + w.m[3][2]};
        m_quad[i].x = corner[i].x;
        m_quad[i].y = corner[i].y;
        // The drawn quad is flat at the sprite's depth. The true corner depths stay in corner[]
        // and are used only for the fog distance.
        m_quad[i].z = p.z;
    }
    if (!fog) {
        putQuad(s, 0);
    } else {
        const SprtCameraInf& cam = camera();
        const SprtCameraInf* c0 = g_sprtCtrlHooks.camera ? g_sprtCtrlHooks.camera(kBlockPlayfield) : nullptr;
        const SprtCameraInf& b0 = c0 ? *c0 : cam;
        // The fog's start comes from the playfield's camera but its range from the current one.
        // The range is normally negative and so is start - dist, which makes t positive: start
        // 1000, end 5000 and distance 2000 give -1000 / -4000 = 0.25.
        float start = b0.m_fogStart, range = cam.m_fogStart - cam.m_fogEnd;
        uint32_t base = mulColour((s->m_flags & kSprtColorModeMask) ? s->m_color2 : s->m_color, m_colorMul,
                                  m_colorMulBytes);
        for (int i = 0; i < 4; i++) {
            float dx = corner[i].x - cam.m_pos.x, dy = corner[i].y - cam.m_pos.y,
                  dz = corner[i].z - cam.m_pos.z;
            float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            uint32_t c = base;
            if (dist > start) {
                float t = range != 0.0f ? (start - dist) / range : 1.0f;
                if (!fogColour(base, t, b0.m_fogColor, &c))
                    c = (cam.m_fogColor & 0x00FFFFFFu) | (base & 0xFF000000u);
            }
            m_quad[i].color = c;
        }
        // Bit 2 keeps the fogged corner colours, which colourByMode would otherwise overwrite.
        putQuad(s, 2);
    }
    for (sprtVERTEXC& v : m_quad) v.rhw = 1.0f;
}

// Fills the quad that 3D and world quads are built from, as x, y, z, u, v in the corner order of
// m_quad. It is 256 units wide and centred on the origin, so a matrix diagonal of 0.25 gives 64.
// It must run before either kind is drawn.
void SprtCtrlInf::initQuadBuffer() {
    const float q[4][5] = {
        {-128, -128, 0, 0, 0}, {128, -128, 0, 1, 0}, {-128, 128, 0, 0, 1}, {128, 128, 0, 1, 1}};
    std::memcpy(m_unitQuad, q, sizeof q);
}

// ------------------------------------------------------------------ strips, fans and shapes

// Strips and fans: the sprite's vertices as they are (no draw offset, culling or multiplier), in
// the screen batch with the quads of the same texture and states.
int SprtCtrlInf::drawTextured(SprtInf* s, const sprtVERTEXC* v, int count, bool fan) {
    // The sprite's colour serves only as a visibility test, since the vertices bring their own
    // colours.
    if ((s->m_flags & (kSprtVisible | kSprtShown)) != (kSprtVisible | kSprtShown) || !(s->m_color >> 24))
        return -1;
    if (!v || count < 3 || !s->m_image || !s->m_image->m_tex) return -1;
    setTexture(s->m_image->m_tex->m_texture);
    if (m_cacheSource != 1) {
        flushBatch();
        m_cacheSource = 1;
    }
    setRenderState(s);
    // Fans don't write depth. Quads already pending are drawn first with depth writes on, and the
    // setting stays off afterwards until something else turns it on.
    if (fan && m_device->renderStates().m_depthWrite) {
        flushBatch();
        setDepthWrite(m_device, false);
    }
    // Each vertex after the second makes one triangle of three vertices, so 10 vertices take 24
    // places. Testing here upholds the limit that reserveBatch depends on.
    if (3 * (count - 2) <= kBatchVertices) {
        appendTriangles(v, count, fan);
        return 0;
    }
    // Too long for the arena: drawn on its own.
    flushBatch();
    // flushBatch sets these only when something was pending, so the direct draw has to set them
    // itself.
    setStageOp(1);
    setArg2(m_device, mvp::TexArg::Diffuse);
    m_device->draw(fan ? mvp::Primitive::TriangleFan : mvp::Primitive::TriangleStrip,
                   mvp::VertexFormat::ScreenTex, v, count);
    return 0;
}

int SprtCtrlInf::drawStrip(SprtInf* s, const sprtVERTEXC* v, int count) {
    return drawTextured(s, v, count, false);
}
int SprtCtrlInf::drawFan(SprtInf* s, const sprtVERTEXC* v, int count) {
    return drawTextured(s, v, count, true);
}

// Untextured vertices from the shape arena: vertex colours only, no depth writes.
static void drawShapeVertices(SprtCtrlInf* c, mvp::Primitive prim, const ShapeVtx* v, int count,
                              bool depthOff) {
    // Flushing first puts earlier sprites beneath the shape and keeps the state changes below from
    // reaching them.
    c->flushBatch();
    if (depthOff) setDepthWrite(c->m_device, false);
    c->selectVertexColour();
    c->m_device->draw(prim, mvp::VertexFormat::ScreenColor, v, count);
    // The vertices were written at the old cursor, so it moves on only after the draw.
    c->m_shapeCursor += count;
}

// Selects the second argument alone and makes it the vertex colour, so a texture that is still
// bound has no effect on shapes.
void SprtCtrlInf::selectVertexColour() {
    setStageOp(0);
    setArg2(m_device, mvp::TexArg::Diffuse);
}

// A mask (keepDepth) leaves the depth writes as the caller set them: it exists to write depth.
void SprtCtrlInf::rectShape(uint32_t c1, uint32_t c2, float x, float y, float w, float h, float angle,
                            bool keepDepth) {
    // A full arena drops the shape without a report; the other shape functions do the same.
    if (m_shapeCursor + 4 > kShapeVertices) return;
    auto* v = reinterpret_cast<ShapeVtx*>(m_shapes) + m_shapeCursor;
    // An unrotated rectangle gets exactly 1 and 0, so its edges stay precisely where the caller
    // put them.
    float c = angle == 0.0f ? 1.0f : cosF(angle), s = angle == 0.0f ? 0.0f : sinF(angle);
    // Right and left corners alternate, first at +h/2 and then at -h/2, as a four-vertex strip
    // needs. Odd corners are therefore the left ones: c1 colours the right side and c2 the left.
    const float ox[4] = {w / 2, -w / 2, w / 2, -w / 2}, oy[4] = {h / 2, h / 2, -h / 2, -h / 2};
    for (int i = 0; i < 4; i++)
        v[i] = {ox[i] * c - oy[i] * s + x, ox[i] * s + oy[i] * c + y, 0.0f, 1.0f, (i & 1) ? c2 : c1};
    drawShapeVertices(this, mvp::Primitive::TriangleStrip, v, 4, !keepDepth);
}

void SprtCtrlInf::drawRect(uint32_t c, float x, float y, float w, float h, float angle) {
    rectShape(c, c, x, y, w, h, angle, false);
}
void SprtCtrlInf::drawGradientRect(uint32_t c1, uint32_t c2, float x, float y, float w, float h,
                                   float angle) {
    rectShape(c1, c2, x, y, w, h, angle, false);
}
static uint32_t halfAlpha(uint32_t c) { return (c & 0x00FFFFFFu) | (((c >> 24) >> 1) << 24); }
void SprtCtrlInf::drawSoftRect(uint32_t c, float x, float y, float w, float h, float angle) {
    // The half-alpha copy is one unit larger in each direction and drawn first, which leaves a
    // faint border of half a unit on every side of the solid rectangle.
    rectShape(halfAlpha(c), halfAlpha(c), x, y, w + 1, h + 1, angle, false);
    rectShape(c, c, x, y, w, h, angle, false);
}
void SprtCtrlInf::drawSoftGradientRect(uint32_t c1, uint32_t c2, float x, float y, float w, float h,
                                       float angle) {
    rectShape(halfAlpha(c1), halfAlpha(c2), x, y, w + 1, h + 1, angle, false);
    rectShape(c1, c2, x, y, w, h, angle, false);
}
void SprtCtrlInf::drawMaskRect(float x, float y, float w, float h, float angle) {
    // Black with alpha 1 of 255, so under alpha blending the mask is all but invisible. It writes
    // depth only if the caller has depth writes on.
    rectShape(0x01000000u, 0x01000000u, x, y, w, h, angle, true);
}

void SprtCtrlInf::drawCircle(uint32_t centre, uint32_t rim, int segments, float x, float y, float r,
                             float angle) {
    // A circle takes the centre plus segments + 1 rim points, the first rim point being repeated
    // to close it: 8 segments need 10 vertices. The outline has no centre and needs 9.
    if (segments < 1 || m_shapeCursor + segments + 2 > kShapeVertices) return;
    auto* v = reinterpret_cast<ShapeVtx*>(m_shapes) + m_shapeCursor;
    v[0] = {x, y, 0.0f, 1.0f, centre};
    float a = angle, step = kPi2 / static_cast<float>(segments);
    for (int i = 0; i <= segments; i++) {
        v[i + 1] = {x + cosF(a) * r, y + sinF(a) * r, 0.0f, 1.0f, rim};
        a = addAngle(a, step);
    }
    drawShapeVertices(this, mvp::Primitive::TriangleFan, v, segments + 2, true);
}

void SprtCtrlInf::drawCircleOutline(float x, float y, float r, float angle, int segments, uint32_t c) {
    if (segments < 1 || m_shapeCursor + segments + 1 > kShapeVertices) return;
    auto* v = reinterpret_cast<ShapeVtx*>(m_shapes) + m_shapeCursor;
    float a = angle, step = kPi2 / static_cast<float>(segments);
    for (int i = 0; i <= segments; i++) {
        v[i] = {x + cosF(a) * r, y + sinF(a) * r, 0.0f, 1.0f, c};
        a = addAngle(a, step);
    }
    drawShapeVertices(this, mvp::Primitive::LineStrip, v, segments + 1, true);
}

void SprtCtrlInf::drawLineStrip(const float* points, const uint32_t* colours, int count) {
    // The points array holds x, y pairs, so it needs 2 * count floats. Unlike circles and
    // rectangles, lines leave the depth writes as they are.
    if (count < 2 || m_shapeCursor + count > kShapeVertices) return;
    auto* v = reinterpret_cast<ShapeVtx*>(m_shapes) + m_shapeCursor;
    for (int i = 0; i < count; i++) v[i] = {points[2 * i], points[2 * i + 1], 0.0f, 1.0f, colours[i]};
    drawShapeVertices(this, mvp::Primitive::LineStrip, v, count, false);
}

// ------------------------------------------------------------------ one sprite

int SprtCtrlInf::drawSprt(SprtInf* s) {
    // A return of -1 means the sprite was rejected here. Past these tests the result is 0, even if
    // a helper culls the sprite or finds no texture.
    if (!(s->m_flags & kSprtVisible) || !(s->m_flags & kSprtShown) || (s->m_flags & kSprtDelete)) return -1;
    int type = s->renderType();
    // A sprite is skipped only when both colours are transparent, since a gradient may still show
    // one of them.
    if ((type <= 8 || type == 17) && !(s->m_color >> 24) && !(s->m_color2 >> 24)) return -1;
    switch (type) {
        case 0:
            calcCorners(s);
            putQuad(s, 1);
            break;
        case 1:
        case 3:
            calcCornersRotated(s);
            putQuad(s, 0);
            break;
        case 2:
            calcCornersUnfloored(s);
            putQuad(s, 0);
            break;
        case 4: {
            float z;
            if (calcBillboard(s, &z) == 0) putQuad(s, 0);
            break;
        }
        case 6: {
            float z;
            // On failure m_quad still holds an earlier sprite's corners, so nothing may be drawn
            // from it.
            if (calcBillboard(s, &z) != 0) break;
            const SprtCameraInf& cam = camera();
            const SprtCameraInf* c0 =
                g_sprtCtrlHooks.camera ? g_sprtCtrlHooks.camera(kBlockPlayfield) : nullptr;
            const SprtCameraInf& b0 = c0 ? *c0 : cam;
            Vec3 p = worldPos(s);
            float dx = p.x - cam.m_pos.x, dy = p.y - cam.m_pos.y, dz = p.z - cam.m_pos.z;
            float dist = std::sqrt(dx * dx + dy * dy + dz * dz), start = b0.m_fogStart;
            float range = cam.m_fogStart - cam.m_fogEnd;
            uint32_t c1 = s->m_color, c2 = s->m_color2;
            if (dist > start) {
                // Equal fog start and end would divide by zero: the sprite is then fully fogged.
                float t = range != 0.0f ? (start - dist) / range : 1.0f;
                // The whole sprite is fogged by one distance and dropped once fully fogged. Fog is
                // applied before the colour multiplier, whereas type 7 multiplies first.
                if (!fogColour(c1, t, b0.m_fogColor, &c1) || !fogColour(c2, t, b0.m_fogColor, &c2)) break;
            }
            colourByMode(s, m_quad, m_colorMul, m_colorMulBytes, c1, c2);
            putQuad(s, 2);
            break;
        }
        case 5:
        case 7: drawWorldQuad(s, type == 7); break;
        case 8: drawQuad3D(s); break;
        case 17:
            // A 3D quad without fog: the root switches fog off around it (and on again after).
            // It is drawn before fog comes back.
            flushBatch();
            // Both hooks are required, so that fog is never switched off without the means to
            // switch it on again. Otherwise the device's own setting is saved and restored.
            if (g_sprtCtrlHooks.disableFog && g_sprtCtrlHooks.enableFog) {
                g_sprtCtrlHooks.disableFog();
                drawQuad3D(s);
                flushBatch();
                g_sprtCtrlHooks.enableFog();
            } else {
                bool fog = m_device->renderStates().m_fogEnable;
                setFogEnable(m_device, false);
                drawQuad3D(s);
                flushBatch();
                setFogEnable(m_device, fog);
            }
            break;
        case 9:
        case 13:
            drawStrip(s, static_cast<const sprtVERTEXC*>(s->m_vtx),
                      std::min(s->m_vtxCount, 2 * s->m_vtxPairs));
            break;
        case 12:
            // Here m_i[0] counts vertex pairs, capped by the pairs the sprite has: 10 requested
            // with m_vtxPairs 8 draws 16 vertices.
            drawStrip(s, static_cast<const sprtVERTEXC*>(s->m_vtx),
                      std::min(2 * s->m_i[0], 2 * s->m_vtxPairs));
            break;
        case 11:
            drawFan(s, static_cast<const sprtVERTEXC*>(s->m_vtx), std::min(2 * s->m_i[0], 2 * s->m_vtxPairs));
            break;
        case 14:
        case 15:
        case 16:
        case 18:
        case 19:
        case 20: {
            // Shapes use m_scale but not m_extraScale, for the parent too. For circles w is the
            // radius, not the diameter, and m_i[0] is the number of segments.
            float angle = s->m_rot.z, w = s->m_size.x * s->m_scale.x, h = s->m_size.y * s->m_scale.y;
            Vec3 p = worldPos(s);
            if (hasParent(s)) {
                Vec3 q = worldPos(s->m_parent);
                p = {p.x + q.x, p.y + q.y, p.z + q.z};
                w *= s->m_parent->m_scale.x;
                h *= s->m_parent->m_scale.y;
                angle += s->m_parent->m_rot.z;
            }
            setRenderState(s);
            if (type == 14) drawRect(s->m_color, p.x, p.y, w, h, angle);
            else if (type == 18) drawGradientRect(s->m_color, s->m_color2, p.x, p.y, w, h, angle);
            else if (type == 19) drawSoftRect(s->m_color, p.x, p.y, w, h, angle);
            else if (type == 20) drawSoftGradientRect(s->m_color, s->m_color2, p.x, p.y, w, h, angle);
            else if (type == 15) drawCircle(s->m_color, s->m_color2, s->m_i[0], p.x, p.y, w, angle);
            else drawCircleOutline(p.x, p.y, w, angle, s->m_i[0], s->m_color);
            break;
        }
        default: break;
    }
    return 0;
}
