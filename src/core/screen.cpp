/*
 * Runs timed screen effects (fades, flashes and shakes), each one an object driven by a calc task
 * and, for visible types, a draw task. The calc step turns elapsed time into an alpha, or into a
 * random offset in the shared g_screenShakeOffset; the draw step reads that alpha through colour()
 * and paints a rectangle. A calc that returns kDone ends its effect: the cut callback deletes the
 * object, and the destructor cuts the draw task. Painting goes through a hook when one is set,
 * otherwise straight to the device.
 */
#include "core/screen.h"

#include <new>

#include "core/main.h"
#include "core/playfield.h"
#include "core/sprtctrl.h"

// Nonzero ends fades, flashes and shakes at their next calc; the half fade does not look at it.
std::atomic<int32_t> g_screenNoGame{0};
// While null, a fade-out runs without holds but an envelope shake waits.
const std::atomic<uint32_t>* g_screenGameFlags = nullptr;
static float s_ownShakeOffset[2];
// Must point at two floats, x then y, because the shakes write without a null check.
float* g_screenShakeOffset = s_ownShakeOffset;
ScreenHooksInf g_screenHooks = {nullptr, nullptr};

namespace {

constexpr int kStay = kTaskNext;
constexpr int kDone = kTaskCallCut;

// Orchestrator bits that hold a fade-out: a photo waits for its capture, initialising.
constexpr uint32_t kHoldFade = 0x1 | 0x4;
// The shake envelope also holds on these (capture frame, paused, and the bits above them).
constexpr uint32_t kHoldEnvelope = 0x1 | 0x4 | 0x72;

struct TypeInf {
    TaskFunc calc;
    TaskFunc draw;
};

// Indexed by effect type, so the row order must match the type values. A null draw means no draw
// task is registered.
const TypeInf kTypes[kScreenTypeCount] = {
    {ScreenInf::calcFadeIn, ScreenInf::drawFullScreen},
    {ScreenInf::calcShake, nullptr},
    {ScreenInf::calcFadeOut, ScreenInf::drawPlayField},
    {ScreenInf::calcFadeIn, ScreenInf::drawPlayField},
    {ScreenInf::calcFlash, ScreenInf::drawFlash},
    {ScreenInf::calcFadeOut, ScreenInf::drawFullScreen},
    {ScreenInf::calcHalfFade, ScreenInf::drawFullScreenKeepViewport},
    {ScreenInf::calcHalfFade, ScreenInf::drawPlayField},
    {ScreenInf::calcShakeEnvelope, nullptr},
};

// Truncation towards zero of a value that may lie beyond the int range (hostile parameters).
int32_t truncInt(float v) {
    // The negated tests also catch NaN, which gives INT32_MIN. The bounds are the largest floats
    // inside the int range.
    if (!(v > -2147483520.0f)) return INT32_MIN;
    if (!(v < 2147483520.0f)) return INT32_MAX;
    return (int32_t)v;
}

// One axis of a shake: a game random number picks 0, +f or -f.
float shakeAxis(float f) {
    uint32_t r = g_rand.rand32();
    switch (r % 3) {
        case 1: return f;
        case 2: return -f;
        default: return 0.0f;
    }
}

// The device the sprites draw with.
mvp::GfxDevice* drawDevice() {
    return g_sprtCtrl && g_sprtCtrl->m_device ? g_sprtCtrl->m_device : g_main.m_device;
}

// Quads the sprite drawing has batched belong to the viewport and states they were made under.
void flushSprites() {
    if (g_sprtCtrl) g_sprtCtrl->flushBatch();
}

void fullScreenViewport() {
    if (g_screenHooks.fullScreenViewport) {
        g_screenHooks.fullScreenViewport();
        return;
    }
    mvp::GfxDevice* dev = drawDevice();
    if (!dev) return;
    flushSprites();
    mvp::Viewport vp;
    vp.m_x = vp.m_y = 0;
    vp.m_width = 640;
    vp.m_height = 480;
    vp.m_minZ = 0.0f;
    vp.m_maxZ = 1.0f;
    dev->setViewport(vp);
}

// One untextured rectangle blended by its alpha, straight on the device; the sprite drawing then
// sets its own states again.
void drawRectOnDevice(uint32_t argb, float x0, float y0, float x1, float y1) {
    mvp::GfxDevice* dev = drawDevice();
    if (!dev) return;
    flushSprites();
    mvp::RenderStates rs = dev->renderStates();
    // Taking the diffuse argument alone ignores whatever texture is still bound.
    rs.m_colorOp = rs.m_alphaOp = mvp::TexOp::SelectArg1;
    rs.m_colorArg1 = rs.m_alphaArg1 = mvp::TexArg::Diffuse;
    // Whatever blend the last sprite left is not this one's.
    rs.m_blendEnable = true;
    rs.m_srcBlend = mvp::BlendFactor::SrcAlpha;
    rs.m_destBlend = mvp::BlendFactor::InvSrcAlpha;
    rs.m_blendOp = mvp::BlendOp::Add;
    dev->setRenderStates(rs);
    struct {
        float x, y, z, rhw;
        uint32_t c;
    } v[4] = {{x0, y0, 0, 1, argb}, {x1, y0, 0, 1, argb}, {x0, y1, 0, 1, argb}, {x1, y1, 0, 1, argb}};
    dev->draw(mvp::Primitive::TriangleStrip, mvp::VertexFormat::ScreenColor, v, 4);
    // The blend settings stay as set here, which is why the sprite manager must then forget its
    // remembered states.
    rs.m_colorOp = rs.m_alphaOp = mvp::TexOp::Modulate;
    rs.m_colorArg1 = rs.m_alphaArg1 = mvp::TexArg::Texture;
    dev->setRenderStates(rs);
    if (g_sprtCtrl) g_sprtCtrl->invalidateStates();
}

void writeShake(float amplitude) {
    // Separate statements fix the order of the two random draws: x takes the first number, y the
    // second.
    float x = shakeAxis(amplitude);
    float y = shakeAxis(amplitude);
    g_screenShakeOffset[0] = x;
    g_screenShakeOffset[1] = y;
}

}  // namespace

ScreenInf::~ScreenInf() {
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
}

// The effect belongs to its calc task, so the returned pointer dangles once that task ends.
// Returns null on failure.
ScreenInf* ScreenInf::create(int32_t type, int32_t param1, int32_t param2, int32_t param3,
                             int32_t drawPriority) {
    // An unknown type would register nothing, and nothing would ever free the effect.
    if (type < 0 || type >= kScreenTypeCount || !g_funcCtrl) return nullptr;
    ScreenInf* e = new (std::nothrow) ScreenInf();
    if (!e) return nullptr;
    e->m_flags = 0x2;
    init(e, type, param1, param2, param3, drawPriority);
    // A missing calc task is the only sign that init failed. No cut callback is attached then, so
    // the object is deleted here.
    if (!e->m_calcTask) {
        delete e;
        return nullptr;
    }
    return e;
}

void ScreenInf::init(ScreenInf* e, int32_t type, int32_t param1, int32_t param2, int32_t param3,
                     int32_t drawPriority) {
    if (!e || type < 0 || type >= kScreenTypeCount || !g_funcCtrl) return;
    const TypeInf& t = kTypes[type];
    e->m_calcTask = g_funcCtrl->addCalcActive(t.calc, e, kScreenCalcPriority);
    if (!e->m_calcTask) return;
    e->m_calcTask->m_onCut = onCut;
    if (t.draw) e->m_drawTask = g_funcCtrl->addDrawActive(t.draw, e, drawPriority);
    e->m_timer.set(0);
    e->m_type = type;
    e->m_param1 = param1;
    e->m_param2 = param2;
    e->m_param3 = param3;
    e->m_releaseFrames = 0;
    // Starts opaque, so a draw that comes before the first calc already covers the field.
    if (type == kScreenFadeInField) e->m_alpha = 255;
}

int ScreenInf::onCut(void* effect) {
    delete (ScreenInf*)effect;
    return 0;
}

// Only the half fade reads the released flag; for the other types this just restarts the timer.
void ScreenInf::release(ScreenInf* e) {
    if (!e) return;
    e->m_released = 1;
    e->m_timer.set(0);
}

int ScreenInf::calcFadeIn(void* p) {
    ScreenInf* e = (ScreenInf*)p;
    if (g_screenNoGame) return kDone;
    const float t = e->m_timer.m_frac;
    const int32_t d = e->m_param1;
    if (d != 0) {
        // With d = 60 and t = 15 this is 255 - 63.75, cut to 191. A zero duration leaves the alpha
        // alone and ends at once.
        int32_t a = truncInt(255.0f - t * 255.0f / (float)d);
        e->m_alpha = a < 0 ? 0 : a;
    }
    if (e->m_timer.m_cur >= d) return kDone;
    e->m_timer.tick();
    return kStay;
}

int ScreenInf::calcFadeOut(void* p) {
    ScreenInf* e = (ScreenInf*)p;
    if (g_screenNoGame) return kDone;
    const float t = e->m_timer.m_frac;
    const int32_t n = e->m_timer.m_cur, d = e->m_param1;
    if (d != 0) {
        int32_t a = n < d ? truncInt(t * 255.0f / (float)d) : 255;
        e->m_alpha = a < 0 ? 0 : a;
    }
    // Full cover is kept for two extra frames: with d = 30, counts 30 and 31 are opaque and 32
    // ends. The 64-bit sum cannot overflow, and a finished fade ends even while held.
    if ((int64_t)n >= (int64_t)d + 2) return kDone;
    if (g_screenGameFlags && (*g_screenGameFlags & kHoldFade)) return kStay;
    e->m_timer.tick();
    return kStay;
}

int ScreenInf::calcHalfFade(void* p) {
    ScreenInf* e = (ScreenInf*)p;
    const float t = e->m_timer.m_frac;
    const int32_t n = e->m_timer.m_cur, d = e->m_param1;
    if (!e->m_released) {
        // Rises to 128 over d frames, then stays there until release.
        if (d != 0 && n <= d) e->m_alpha = truncInt(t * 128.0f / (float)d);
        e->m_timer.tick();
        return kStay;
    }
    if (n > 8) return kDone;
    // The closing ramp starts from 128 whatever alpha was reached and loses 16 a frame: 64 at t =
    // 4, 0 at t = 8.
    e->m_alpha = 128 - truncInt(t * 128.0f * 0.125f);
    e->m_timer.tick();
    return kStay;
}

int ScreenInf::calcFlash(void* p) {
    ScreenInf* e = (ScreenInf*)p;
    if (g_screenNoGame) return kDone;
    const int32_t a = (int32_t)(((uint32_t)e->m_param3 >> 24) & 0xFF);
    const float t = e->m_timer.m_frac;
    const int32_t d = e->m_param1;
    if (e->m_timer.m_cur < d) {
        int32_t v = a - truncInt(t * (float)a / (float)d);
        e->m_alpha = v < 0 ? 0 : v;
    } else {
        // m_param2 counts the flashes; zero or less still gives one. The guard keeps the decrement
        // from overflowing.
        e->m_param2 -= e->m_param2 > INT32_MIN ? 1 : 0;
        e->m_alpha = 0;
        if (e->m_param2 <= 0) return kDone;
        // The tick below moves this to 1, so a repeat with peak 200 over 10 frames starts at 180.
        e->m_timer.set(0);
    }
    e->m_timer.tick();
    return kStay;
}

int ScreenInf::calcShake(void* p) {
    ScreenInf* e = (ScreenInf*)p;
    if (g_screenNoGame) return kDone;
    e->m_timer.tick();
    const int32_t d = e->m_param1;
    // Also ends on a zero or negative duration, before the division below.
    if (e->m_timer.m_cur >= d) return kDone;
    const float start = (float)e->m_param2, end = (float)e->m_param3;
    const float span = end - start;
    const float part = span * e->m_timer.m_frac;
    // Linear from start to end: from 8 to 0 over 16 frames, t = 4 gives 6.
    const float f = part / (float)d + start;
    writeShake(f);
    return kStay;
}

int ScreenInf::calcShakeEnvelope(void* p) {
    ScreenInf* e = (ScreenInf*)p;
    if (g_screenNoGame) return kDone;
    if (!g_screenGameFlags || (*g_screenGameFlags & kHoldEnvelope)) return kStay;
    e->m_timer.tick();
    // Rise, hold and release lengths in frames, widened so their sums cannot overflow. init zeroes
    // the release length, so a fall needs it set afterwards.
    const int64_t A = e->m_param2, H = e->m_param3, R = e->m_releaseFrames;
    const int64_t n = e->m_timer.m_cur;
    const float t = e->m_timer.m_frac;
    float env;
    // With lengths 10, 20 and 10 the factor is 0.5 at t = 5, 1 from 10 to 29, and 0.5 at t = 35. A
    // zero rise or release length never reaches its division.
    if (n < A) env = t / (float)A;
    else if (n < A + H) env = 1.0f;
    else if (n >= A + H + R) return kDone;
    else env = ((float)(A + H + R) - t) / (float)R;
    writeShake((float)e->m_param1 * env);
    return kStay;
}

uint32_t ScreenInf::colour() const {
    // The clamp matters because the half fade's closing ramp can dip below zero at fractional
    // times.
    uint32_t a = (uint32_t)(m_alpha < 0 ? 0 : m_alpha > 255 ? 255 : m_alpha);
    // A flash keeps its colour in m_param3, since m_param2 is its repeat count.
    uint32_t rgb = (uint32_t)(m_type == kScreenFlash ? m_param3 : m_param2) & 0xFFFFFF;
    return a << 24 | rgb;
}

int ScreenInf::drawFullScreen(void* p) {
    fullScreenViewport();
    drawScreenRect(((ScreenInf*)p)->colour(), 0, 0, 640, 480);
    return kStay;
}

int ScreenInf::drawFullScreenKeepViewport(void* p) {
    drawScreenRect(((ScreenInf*)p)->colour(), 0, 0, 640, 480);
    return kStay;
}

// The play field inside the play-field render target.
int ScreenInf::drawPlayField(void* p) {
    // The same 384 by 448 size as on the screen, but 96 pixels further left.
    drawScreenRect(((ScreenInf*)p)->colour(), 32, 16, 416, 464);
    return kStay;
}

// The play field on the screen.
int ScreenInf::drawFlash(void* p) {
    drawScreenRect(((ScreenInf*)p)->colour(), kPlayfieldScreenLeft, kPlayfieldScreenTop,
                   kPlayfieldScreenRight, kPlayfieldScreenBottom);
    return kStay;
}

void drawScreenRect(uint32_t argb, float x0, float y0, float x1, float y1) {
    if (g_screenHooks.drawRect) g_screenHooks.drawRect(argb, x0, y0, x1, y1);
    else drawRectOnDevice(argb, x0, y0, x1, y1);
}

void resetScreenViewport() {
    fullScreenViewport();
    clearScreenBlack();
}

void clearScreenBlack() {
    mvp::GfxDevice* d = g_main.m_device;
    if (!d) return;
    // The OpenGL device is never lost, so a failed present has no reset to try here.
    for (int i = 0; i < 2; ++i) {
        // Two rounds, so that both buffers of a double-buffered window turn black.
        d->clear(mvp::kClearColor | mvp::kClearDepth, 0xFF000000, 1.0f);
        d->present();
    }
}
