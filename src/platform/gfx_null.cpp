/*
 * Provides row-vector matrix maths, a default render-state block, and a graphics device that
 * rasterises nothing. The device appends its calls to a log and keeps the latest transforms,
 * states, viewport and target, so a caller can inspect what was submitted. Draws leave the pixel
 * buffer untouched; clears of the back buffer do reach it, and readBackBuffer copies it out. A
 * full-size clear is merely noted and applied when pixels() is next asked for the buffer, so pixel
 * access has to go through that accessor.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/gfx.h"

namespace mvp {

Mat4 Mat4::identity() {
    Mat4 r{};
    for (int i = 0; i < 4; i++) r.m[i][i] = 1.0f;
    return r;
}

// Vectors are rows here, so the product applies a first and then b. The sum builds up in a local
// matrix, which lets a caller assign the result back to either operand.
Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float v = 0.0f;
            for (int k = 0; k < 4; k++) v += a.m[i][k] * b.m[k][j];
            r.m[i][j] = v;
        }
    return r;
}

namespace {
Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalize(const Vec3& v) {
    float l = std::sqrt(dot(v, v));
    // A zero-length vector comes back unchanged, which avoids dividing by zero.
    return l > 0.0f ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}
}  // namespace

// Builds a left-handed view matrix: z points from eye to at, and x and y complete the basis. The
// axes fill the columns and the translation sits in row 3, matching the row-vector order of
// multiply. If up is parallel to the view direction, or eye equals at, a cross product vanishes
// and the matrix becomes singular.
Mat4 lookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
    Vec3 z = normalize(sub(at, eye));
    Vec3 x = normalize(cross(up, z));
    Vec3 y = cross(z, x);
    Mat4 r{};
    r.m[0][0] = x.x;
    r.m[0][1] = y.x;
    r.m[0][2] = z.x;
    r.m[1][0] = x.y;
    r.m[1][1] = y.y;
    r.m[1][2] = z.y;
    r.m[2][0] = x.z;
    r.m[2][1] = y.z;
    r.m[2][2] = z.z;
    // Dotting with the negated eye position moves the eye to the origin of view space.
    r.m[3][0] = -dot(x, eye);
    r.m[3][1] = -dot(y, eye);
    r.m[3][2] = -dot(z, eye);
    r.m[3][3] = 1.0f;
    return r;
}

// Maps view depth zNear to 0 and zFar to 1 after the divide by w. With zNear 1 and zFar 5, m[2][2]
// is 1.25 and m[3][2] is -1.25: z = 1 gives 0, and z = 5 gives 5, which divided by w = 5 is 1.
// fovY is in radians; aspect must be non-zero and the two planes must differ.
Mat4 perspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    Mat4 r{};
    r.m[0][0] = yScale / aspect;
    r.m[1][1] = yScale;
    r.m[2][2] = zFar / (zFar - zNear);
    // Copies view z into w, which is what makes the later divide shrink distant points.
    r.m[2][3] = 1.0f;
    r.m[3][2] = -zNear * zFar / (zFar - zNear);
    return r;
}

RenderStates fixedRenderStates() {
    RenderStates s{};
    s.m_depthEnable = true;
    s.m_depthWrite = true;
    // Depth is still written, but no fragment is rejected by the comparison, so submission order
    // decides what ends up visible.
    s.m_depthFunc = CmpFunc::Always;
    s.m_lighting = false;
    s.m_cull = CullMode::None;
    s.m_blendEnable = true;
    s.m_srcBlend = BlendFactor::SrcAlpha;
    s.m_destBlend = BlendFactor::InvSrcAlpha;
    s.m_blendOp = BlendOp::Add;
    s.m_alphaTest = true;
    // With GreaterEqual, a reference of 1 drops only fragments whose alpha is 0.
    s.m_alphaRef = 1;
    s.m_alphaFunc = CmpFunc::GreaterEqual;
    s.m_fogEnable = true;
    s.m_fogDensity = 1.0f;
    s.m_fogTableMode = FogMode::None;
    s.m_fogVertexMode = FogMode::Linear;
    s.m_fogColor = 0xFFA0A0A0u;
    s.m_fogStart = 1000.0f;
    s.m_fogEnd = 5000.0f;
    s.m_multisample = false;
    s.m_alphaOp = TexOp::Modulate;
    s.m_alphaArg1 = TexArg::Texture;
    s.m_alphaArg2 = TexArg::TFactor;
    s.m_colorOp = TexOp::Modulate;
    s.m_colorArg1 = TexArg::Texture;
    s.m_colorArg2 = TexArg::TFactor;
    // White is neutral under Modulate, so the texture passes through unchanged until a draw
    // supplies its own factor, as drawWorldQuads does.
    s.m_textureFactor = 0xFFFFFFFFu;
    s.m_texCoordCount = 2;
    s.m_texCoordIndex = 0;
    s.m_mipFilter = Filter::None;
    s.m_magFilter = Filter::Linear;
    s.m_minFilter = Filter::Linear;
    s.m_addressW = Address::Clamp;
    s.m_addressU = Address::Wrap;
    s.m_addressV = Address::Wrap;
    return s;
}

// Draws one shared four-vertex strip count times, changing only the world matrix, texture matrix
// and factor between draws. Nothing is restored afterwards, so the last quad's transforms and
// factor stay set on the device.
void GfxDevice::drawWorldQuads(const void* quad, const WorldQuad* quads, int count) {
    if (!quad || !quads) return;
    for (int i = 0; i < count; i++) {
        setTransform(kTransformWorld, quads[i].m_world);
        setTransform(kTransformTexture0, quads[i].m_texture);
        // Starting from the current states keeps blending, fog and the rest as the caller set
        // them; only the factor is replaced.
        RenderStates rs = m_states;
        rs.m_textureFactor = quads[i].m_factor;
        setRenderStates(rs);
        draw(Primitive::TriangleStrip, VertexFormat::WorldTex, quad, 4);
    }
}

NullGfxDevice::NullGfxDevice(const DeviceDesc& desc) {
    m_desc = desc;
    m_swapInterval = desc.m_swapInterval;
    m_viewport.m_width = desc.m_width;
    m_viewport.m_height = desc.m_height;
    for (auto& t : m_transforms) t = Mat4::identity();
    // The back buffer starts as opaque black. Widening before the multiplication keeps the size
    // from being computed in int.
    m_pixels.assign(static_cast<size_t>(desc.m_width) * desc.m_height, 0xFF000000u);
}

void NullGfxDevice::beginScene() {
    m_calls.push_back({kBeginScene, 0, 0});
    m_inScene = true;
}

void NullGfxDevice::endScene() {
    m_calls.push_back({kEndScene, 0, 0});
    m_inScene = false;
}

// Logs the request first, so clears that change no pixels are counted too. Only colour clears of
// the back buffer go further, limited to the viewport's overlap with it: x = -10 and width 50 fill
// columns 0 to 39.
void NullGfxDevice::clear(uint32_t flags, uint32_t argb, float) {
    m_calls.push_back({kClear, flags, argb});
    if (!(flags & kClearColor) || m_target != 0) return;
    int x0 = std::max(0, m_viewport.m_x), y0 = std::max(0, m_viewport.m_y);
    int x1 = std::min(m_desc.m_width, m_viewport.m_x + m_viewport.m_width);
    int y1 = std::min(m_desc.m_height, m_viewport.m_y + m_viewport.m_height);
    if (x0 >= x1 || y0 >= y1) return;
    // Covering the whole buffer makes earlier contents irrelevant, so the fill is postponed.
    // Repeated full clears just replace the pending colour and cost no pixel writes.
    if (x0 == 0 && y0 == 0 && x1 == m_desc.m_width && y1 == m_desc.m_height) {
        m_pendingFill = argb;
        m_fillPending = true;
        return;
    }
    // Fetching through pixels() applies any pending full clear first; otherwise that older fill
    // would later overwrite this partial one.
    std::vector<uint32_t>& px = pixels();
    const size_t width = static_cast<size_t>(m_desc.m_width), span = static_cast<size_t>(x1 - x0);
    for (int y = y0; y < y1; y++)
        std::fill_n(px.begin() + static_cast<std::ptrdiff_t>(y * width + x0), span, argb);
}

std::vector<uint32_t>& NullGfxDevice::pixels() {
    if (m_fillPending) {
        std::fill(m_pixels.begin(), m_pixels.end(), m_pendingFill);
        m_fillPending = false;
    }
    return m_pixels;
}

void NullGfxDevice::setViewport(const Viewport& vp) {
    m_calls.push_back({kSetViewport, 0, 0});
    m_viewport = vp;
}

void NullGfxDevice::setTransform(TransformKind kind, const Mat4& m) {
    m_calls.push_back({kSetTransform, static_cast<uint32_t>(kind), 0});
    m_transforms[kind] = m;
}

void NullGfxDevice::setRenderStates(const RenderStates& rs) {
    m_calls.push_back({kSetRenderStates, 0, 0});
    m_states = rs;
}

int NullGfxDevice::present() {
    m_calls.push_back({kPresent, 0, 0});
    return m_presentResult;
}

void NullGfxDevice::setSwapInterval(int interval) {
    m_calls.push_back({kSetSwapInterval, static_cast<uint32_t>(interval), 0});
    m_swapInterval = interval;
}

// Writes each pixel as blue, green, red, alpha bytes, with alpha forced to 255: 0x80102030 becomes
// 30 20 10 FF in hex. dst must hold pitch bytes per row, and pitch must be at least four times the
// width.
int NullGfxDevice::readBackBuffer(uint8_t* dst, int pitch) {
    m_calls.push_back({kReadBackBuffer, 0, 0});
    const std::vector<uint32_t>& px = pixels();
    for (int y = 0; y < m_desc.m_height; y++) {
        uint8_t* row = dst + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < m_desc.m_width; x++) {
            uint32_t c = px[static_cast<size_t>(y) * m_desc.m_width + x];
            row[4 * x + 0] = c & 0xFF;
            row[4 * x + 1] = (c >> 8) & 0xFF;
            row[4 * x + 2] = (c >> 16) & 0xFF;
            row[4 * x + 3] = 0xFF;
        }
    }
    return 0;
}

// Counts every valid draw, even with recording off. The log entry and the optional snapshots need
// m_record.
void NullGfxDevice::draw(Primitive prim, VertexFormat format, const void* vertices, int count) {
    if (count <= 0 || !vertices) return;
    m_drawCalls++;
    if (!m_record) return;
    m_calls.push_back(
        {kDraw, static_cast<uint32_t>(prim), static_cast<uint32_t>(count), static_cast<uint32_t>(format)});
    if (m_keepDrawStates) {
        // States and vertices are appended together, so the same index in both lists refers to the
        // same draw. The vertex bytes are copied, leaving the caller free to reuse its buffer.
        m_drawStates.push_back(m_states);
        const uint8_t* p = static_cast<const uint8_t*>(vertices);
        m_drawVertices.emplace_back(p, p + static_cast<size_t>(count) * vertexStride(format));
    }
}

// Logs the batch as one entry, then runs the shared loop, whose per-quad draws are counted and
// logged as well. A batch of 3 adds one batch entry and raises m_drawCalls by 3.
void NullGfxDevice::drawWorldQuads(const void* quad, const WorldQuad* quads, int count) {
    if (count <= 0 || !quad || !quads) return;
    if (m_record)
        m_calls.push_back({kDrawWorldQuads, static_cast<uint32_t>(Primitive::TriangleStrip),
                           static_cast<uint32_t>(count), static_cast<uint32_t>(VertexFormat::WorldTex)});
    GfxDevice::drawWorldQuads(quad, quads, count);
}

void NullGfxDevice::setTexture(TextureId tex) {
    // An unknown id is turned into 0 before logging, so the log shows what was actually bound.
    m_texture = findTexture(tex) ? tex : 0;
    if (m_record) m_calls.push_back({kSetTexture, m_texture, 0});
}

// Id 0 selects the back buffer. An unknown texture, or one not created as a render target, returns
// -1 before any state or log entry changes.
int NullGfxDevice::setRenderTarget(TextureId tex) {
    int w = m_desc.m_width, h = m_desc.m_height;
    if (tex != 0) {
        TextureSlot* s = findTexture(tex);
        if (!s || !s->m_desc.m_renderTarget) return -1;
        w = s->m_desc.m_width;
        h = s->m_desc.m_height;
    }
    m_target = tex;
    if (m_record) m_calls.push_back({kSetRenderTarget, tex, 0});
    // Switching target discards the previous viewport for one sized to the new target, so a custom
    // viewport must be set after this call.
    Viewport vp;
    vp.m_width = w;
    vp.m_height = h;
    m_viewport = vp;
    return 0;
}

bool NullGfxDevice::nativeCreate(TextureSlot&) { return true; }
// No texel data is consumed; the counter lets callers see how often an upload was requested.
void NullGfxDevice::nativeUpload(TextureSlot&) { m_uploads++; }
void NullGfxDevice::nativeRelease(TextureSlot&) {}

// Scans the whole log on each call, counting entries of the given kind since the log's current
// start.
int NullGfxDevice::count(int kind) const {
    return static_cast<int>(
        std::count_if(m_calls.begin(), m_calls.end(), [kind](const Call& c) { return c.m_kind == kind; }));
}

}  // namespace mvp
