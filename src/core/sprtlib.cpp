/*
 * Carries a sprite from script or image start through each frame's motion, and supplies the value
 * interpolator it relies on. A start looks its script up through the callbacks in g_sprtEnv,
 * prepares the record and at once executes the script's first frame. The frame tail then applies
 * velocities, steps the running interpolators over them, rebuilds ring or arc vertices from the
 * result and ticks the script timer last. One heap buffer, m_vtx, serves rings, arcs and the
 * wobble fan, so it has to be released before a record is zeroed or given another shape.
 */
#include "core/sprtlib.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

// Starts with every callback null, which is why the code below tests an entry before calling it.
SprtEnvInf g_sprtEnv = {};

// A sprite is cleared by zero bytes (its timers then count as never initialised), so everything in
// it must stay plain data.
static_assert(std::is_trivially_copyable_v<TimerInf>);
static_assert(std::is_trivially_copyable_v<InterpInf<Vec3>>);

// ---------------------------------------------------------------- value channels

namespace {

// The interpolator works channel by channel; E is float or int32_t.
template <class T> struct Chan;
// The primary template has no body, so an interpolator of a type without a specialisation here
// does not compile.
template <> struct Chan<float> {
    using E = float;
    static constexpr int N = 1;
    static E& at(float& v, int) { return v; }
};
template <> struct Chan<int32_t> {
    using E = int32_t;
    static constexpr int N = 1;
    static E& at(int32_t& v, int) { return v; }
};
template <> struct Chan<Vec2> {
    using E = float;
    static constexpr int N = 2;
    static E& at(Vec2& v, int i) { return i == 0 ? v.x : v.y; }
};
template <> struct Chan<Vec3> {
    using E = float;
    static constexpr int N = 3;
    static E& at(Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
};
template <> struct Chan<Int3> {
    using E = int32_t;
    static constexpr int N = 3;
    static E& at(Int3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
};
// Channels 0 and 1 are the fog distances, 2 to 5 the colour channels. m_color is not a channel,
// because it is derived from them afterwards.
template <> struct Chan<FogInf> {
    using E = float;
    static constexpr int N = 6;
    static E& at(FogInf& v, int i) { return i == 0 ? v.m_start : i == 1 ? v.m_end : v.m_chan[i - 2]; }
};

template <class T> void finish(T&) {}
// The packed colour goes stale whenever the float channels change, so each fog value that step()
// hands out is repacked first.
template <> void finish<FogInf>(FogInf& v) { v.refreshColor(); }

float lerpC(float p0, float p1, float e) { return p0 + (p1 - p0) * e; }
// The difference is taken in 64 bits and the sum in unsigned arithmetic, so extreme end points
// wrap instead of overflowing. The offset is cut toward zero: 10 to 20 at e = 0.25 gives 10 + 2 =
// 12, and 20 to 10 gives 20 - 2 = 18.
int32_t lerpC(int32_t p0, int32_t p1, float e) {
    return (int32_t)((uint32_t)p0 + (uint32_t)sprtTruncInt((float)(p1 - (int64_t)p0) * e));
}
float hermC(float p0, float p1, float m0, float m1, float h00, float h01, float h10, float h11) {
    return p0 * h00 + p1 * h01 + m0 * h10 + m1 * h11;
}
// Each product is truncated on its own before the wrapping sum, so fractions are lost per term: p0
// = p1 = 3 with zero tangents at t = 0.5 gives 1 + 1 = 2.
int32_t hermC(int32_t p0, int32_t p1, int32_t m0, int32_t m1, float h00, float h01, float h10, float h11) {
    uint32_t s = (uint32_t)sprtTruncInt((float)p0 * h00);
    s += (uint32_t)sprtTruncInt((float)p1 * h01);
    s += (uint32_t)sprtTruncInt((float)m0 * h10);
    s += (uint32_t)sprtTruncInt((float)m1 * h11);
    return (int32_t)s;
}
float addC(float a, float b) { return a + b; }
int32_t addC(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

}  // namespace

int32_t sprtTruncInt(float x) {
    // Only NaN differs from itself; it passes neither range test below, and converting it to an
    // integer would be undefined.
    if (!(x == x)) return 0;
    // This is the largest float below 2^31. From here up the result is INT32_MAX, so the cast at
    // the end only sees values that fit.
    if (x >= 2147483520.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return (int32_t)x;
}

// Channel 0 goes into the lowest byte. Values are masked, not clamped: 300 becomes 44 and -1
// becomes 255.
void FogInf::refreshColor() {
    uint32_t c = 0;
    for (int i = 0; i < 4; ++i) c |= ((uint32_t)sprtTruncInt(m_chan[i]) & 0xFFu) << (8 * i);
    m_color = c;
}

void FogInf::set(float start, float end, float b, float g, float r, float a) {
    m_start = start;
    m_end = end;
    m_chan[0] = b;
    m_chan[1] = g;
    m_chan[2] = r;
    m_chan[3] = a;
    refreshColor();
}

// ---------------------------------------------------------------- interpolator

template <class T>
void InterpInf<T>::start(const T& p0, const T& p1, const T& m0, const T& m1, int32_t frames, int32_t mode) {
    // Mode 17 takes its starting velocity from m_m1, so it needs this longer form or a tangent
    // that is already right; the short form keeps what an earlier start left.
    m_m0 = m0;
    m_m1 = m1;
    start(p0, p1, frames, mode);
}

template <class T> void InterpInf<T>::start(const T& p0, const T& p1, int32_t frames, int32_t mode) {
    m_p0 = p0;
    m_p1 = p1;
    m_frames = frames;
    m_mode = mode;
    m_timer.set(0);
}

// Divides by the duration, so it must not be reached with m_frames at 0; frameTail guards each
// step with active().
template <class T> float InterpInf<T>::progress() const { return m_timer.m_frac / (float)m_frames; }

template <class T> T InterpInf<T>::step() {
    using C = Chan<T>;
    // A negative duration skips the timer and the end test, so such an interpolation runs until
    // stop() or a new start.
    if (m_frames >= 1) {
        m_timer.tick();
        // Reaching the duration makes the interpolator inactive and returns the stored end value
        // itself, free of curve rounding.
        if (m_timer.m_cur >= m_frames) {
            m_timer.set(m_frames);
            m_frames = 0;
            // In mode 7 m_p1 is a velocity, so the running value is the one to keep. This last
            // call adds nothing: if each tick advances m_cur by one, a duration of 3 adds the
            // velocity twice.
            T out = m_mode == kInterpVelocity ? m_p0 : m_p1;
            finish(out);
            return out;
        }
    }
    // The full velocity is added per call without game-speed scaling; only the timer decides when
    // it ends.
    if (m_mode == kInterpVelocity) {
        for (int i = 0; i < C::N; ++i) C::at(m_p0, i) = addC(C::at(m_p0, i), C::at(m_p1, i));
        finish(m_p0);
        return m_p0;
    }
    if (m_mode == kInterpAccel) {
        for (int i = 0; i < C::N; ++i) {
            // The value moves by the old velocity before the velocity grows. From P0 = 0, M1 = 2,
            // P1 = 1 the results are 2, 5, 9.
            C::at(m_p0, i) = addC(C::at(m_p0, i), C::at(m_m1, i));
            C::at(m_m1, i) = addC(C::at(m_m1, i), C::at(m_p1, i));
        }
        finish(m_p0);
        return m_p0;
    }
    float t = progress();
    T out = m_p0;
    if (m_mode == kInterpHermite) {
        float t1 = t - 1.0f;
        // Cubic Hermite weights: at t = 0 only p0 counts, at t = 1 only p1. The tangents are
        // measured over the whole duration, not per frame.
        float h00 = t1 * t1 * (2.0f * t + 1.0f);
        float h01 = t * t * (3.0f - 2.0f * t);
        float h10 = t * ((1.0f - t) * (1.0f - t));
        float h11 = t * t * t1;
        for (int i = 0; i < C::N; ++i)
            C::at(out, i) =
                hermC(C::at(m_p0, i), C::at(m_p1, i), C::at(m_m0, i), C::at(m_m1, i), h00, h01, h10, h11);
    } else {
        float e = t;
        // The gap between the two ranges is modes 7 and 8, which have branched off above; other
        // modes keep e = t.
        if (m_mode >= 1 && m_mode <= 6) e = easeValue(m_mode - 1, t);
        else if (m_mode >= 9 && m_mode <= 16) e = easeValue(m_mode - 1, t);
        for (int i = 0; i < C::N; ++i) C::at(out, i) = lerpC(C::at(m_p0, i), C::at(m_p1, i), e);
    }
    finish(out);
    return out;
}

// The member bodies are visible only here, so other sources can link just these instantiations. A
// new type needs a Chan specialisation and a line here.
template struct InterpInf<float>;
template struct InterpInf<int32_t>;
template struct InterpInf<Vec2>;
template struct InterpInf<Vec3>;
template struct InterpInf<Int3>;
template struct InterpInf<FogInf>;

// ---------------------------------------------------------------- helpers

Mat4 mat4Identity() {
    Mat4 m = {};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// Only the low side is limited: x = 320 gives 0.5 and -64 gives 0, but 800 stays 1.25.
void screenToUv(const Vec3& p, Vec2* uv) {
    uv->x = p.x / 640.0f;
    uv->y = p.y / 480.0f;
    if (uv->x < 0) uv->x = 0;
    if (uv->y < 0) uv->y = 0;
}

static Vec3 add3(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// ---------------------------------------------------------------- record

SprtInf::SprtInf() {
    // Scale and flags remain 0 until a reset or start, so a newly built sprite is not yet visible.
    zeroRecord();
    m_imageNo = -1;
}

SprtInf::~SprtInf() { freeVtx(); }

// Wipes m_vtx and the manager's links too. Except in the constructor, free the buffer first or it
// leaks, and save the links around the call.
void SprtInf::zeroRecord() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void SprtInf::freeVtx() {
    // The buffer must come from the malloc family. The pair count is zeroed with it, so buildRing
    // cannot write through an old size.
    std::free(m_vtx);
    m_vtx = nullptr;
    m_vtxPairs = 0;
    m_vtxCount = 0;
    // The wobble fan's callbacks work on its buffer: when a ring or arc buffer replaces it they
    // would write a fan's worth of vertices into a smaller block.
    if (m_onFrame == wobbleFanUpdate) m_onFrame = nullptr;
    if (m_onDraw == wobbleFanDraw) m_onDraw = nullptr;
}

// The id, the list and child nodes and the layer-chain link belong to the sprite manager: a reset
// leaves them as they are, so a linked record never loses its neighbours.
struct SprtLinks {
    int32_t id;
    SprtNodeInf list, child;
    SprtInf* layerNext;
    void save(const SprtInf& s) {
        id = s.m_id;
        list = s.m_listNode;
        child = s.m_childNode;
        layerNext = s.m_layerNext;
    }
    void restore(SprtInf& s) const {
        s.m_id = id;
        s.m_listNode = list;
        s.m_childNode = child;
        s.m_layerNext = layerNext;
        // Set again even if the saved nodes were blank, as in a record never linked before, so
        // each node leads to its own sprite.
        s.m_listNode.m_owner = &s;
        s.m_childNode.m_owner = &s;
    }
};

void SprtInf::reset() {
    SprtLinks links;
    links.save(*this);
    // Layer and entity position outlive a reset, so a creator may set them before starting the
    // script.
    int32_t layer = m_layer;
    Vec3 entity = m_entityPos;
    freeVtx();
    zeroRecord();
    links.restore(*this);
    m_layer = layer;
    m_entityPos = entity;
    m_scale = {1.0f, 1.0f};
    m_extraScale = {1.0f, 1.0f};
    m_uvScale = {1.0f, 1.0f};
    m_baseMatrix = mat4Identity();
    m_color = 0xFFFFFFFFu;
    m_color2 = 0;
    m_flags = kSprtVisible | kSprtShown | kSprtRotChanged;
    m_timer.m_prev = -999999;  // initialised at the next start
    setPauseMode(1);
}

// On failure returns -1 before anything is written, so the sprite keeps its former image.
int SprtInf::setImage(SprtGroupInf* group, int n) {
    if (!group || !g_sprtEnv.groupReady || !g_sprtEnv.groupReady(group) || !g_sprtEnv.groupImage) return -1;
    const SprtDataInf* rec = g_sprtEnv.groupImage(group, n);
    if (!rec) return -1;
    m_imageNo = (int16_t)n;
    setSprtData(rec);
    m_size = {rec->m_width, rec->m_height};
    applyMatrices(rec);
    return 0;
}

// A null record drops the image but leaves the old UVs in place.
void SprtInf::setSprtData(const SprtDataInf* rec) {
    m_image = rec;
    if (!rec) return;
    m_uv[0] = {rec->m_uvLeft, rec->m_uvTop};
    m_uv[1] = {rec->m_uvRight, rec->m_uvTop};
    m_uv[2] = {rec->m_uvLeft, rec->m_uvBottom};
    m_uv[3] = {rec->m_uvRight, rec->m_uvBottom};
}

// Derives UVs and matrices again from the record already held, for use when its contents have
// changed. m_size is not updated.
void SprtInf::refreshImage() {
    const SprtDataInf* rec = m_image;
    if (!rec) return;
    setSprtData(rec);
    applyMatrices(rec);
    // m_scaleX is created over declared width, so this catches a texture created narrower than
    // declared. Only the number becomes 0; m_image still points at the record.
    if (rec->m_scaleX < 1.0f) m_imageNo = 0;
}

void SprtInf::applyMatrices(const SprtDataInf* rec) {
    m_baseMatrix = mat4Identity();
    // The base matrix measures sizes in units of 256 texels: a width of 128 scales by 0.5.
    m_baseMatrix.m[0][0] = rec->m_width / 256.0f;
    m_baseMatrix.m[1][1] = rec->m_height / 256.0f;
    m_texMatrix = mat4Identity();
    // m_texWidth is the created width, and m_scaleX turns the quotient into a share of the
    // declared one. A 64-texel image in a texture declared 256 but created 128 wide gives 64 / 128
    // * 0.5 = 0.25.
    m_texMatrix.m[0][0] = rec->m_width / rec->m_texWidth * rec->m_scaleX;
    m_texMatrix.m[1][1] = rec->m_height / rec->m_texHeight * rec->m_scaleY;
    m_worldMatrix = m_baseMatrix;
}

// The reset leaves m_ip null, so the sprite has no script. A failed setImage is not reported; the
// sprite then has a group but no image.
void SprtInf::setStaticImage(SprtGroupInf* group, int n) {
    reset();
    m_group = group;
    setImage(group, n);
}

static uint8_t* findScript(SprtGroupInf* group, int n, uint32_t* bytes) {
    *bytes = 0;
    if (!group || !g_sprtEnv.groupReady || !g_sprtEnv.groupReady(group) || !g_sprtEnv.groupScript)
        return nullptr;
    uint8_t* s = g_sprtEnv.groupScript(group, n, bytes);
    // Eight bytes is one instruction header, the least that must be readable at the first
    // instruction.
    return *bytes >= 8 ? s : nullptr;
}

// A start that finds no script leaves a cleared record that reports finished at its first run.
static void clearForFailedStart(SprtInf& s) {
    // Unlike reset(), this sets no defaults and does not keep layer or entity position; scale,
    // flags and m_ip are all zero afterwards.
    SprtLinks links;
    links.save(s);
    s.freeVtx();
    s.zeroRecord();
    links.restore(s);
}

void SprtInf::beginScript(SprtGroupInf* group, int n, uint8_t* start, uint32_t bytes) {
    m_scriptNo = (int16_t)n;
    m_group = group;
    m_flags &= ~(kSprtMirrorX | kSprtMirrorY);
    m_scriptStart = m_ip = start;
    m_scriptEnd = start + bytes;
    // A return point saved by a previous script would lie outside the new script's bounds.
    m_savedIp = nullptr;
    m_savedTimer.set(0);
    m_timer.set(0);
    // Everything the script reads has to be in place before runScript() below, which executes the
    // first frame at once. Whether the sprite is visible after the start is up to that run.
    m_flags &= ~kSprtVisible;
    if (g_sprtEnv.scriptStarted) g_sprtEnv.scriptStarted();
    runScript();
}

// The three starts differ only in the reset, the position set before the first run and the extra
// scale set after it.
void SprtInf::startCommon(SprtGroupInf* group, int n, bool doReset, const Vec3* pos, bool extraScale) {
    uint32_t bytes;
    uint8_t* s = findScript(group, n, &bytes);
    if (!s) {
        clearForFailedStart(*this);
        return;
    }
    if (doReset) reset();
    // Must follow the reset, which zeroes the script position, and precede the first run, which
    // may already use it.
    if (pos) m_scriptPos = *pos;
    // Pause mode 2 holds only during the first run. Afterwards it returns to 1, unless the run
    // itself chose another mode, which is kept.
    setPauseMode(2);
    beginScript(group, n, s, bytes);
    // Replaces any extra scale the first run has set.
    if (extraScale) m_extraScale = {1.0f, 1.0f};
    if (pauseMode() == 2) setPauseMode(1);
}

void SprtInf::startScript(SprtGroupInf* group, int n) { startCommon(group, n, true, nullptr, true); }
void SprtInf::startScriptAt(SprtGroupInf* group, int n, const Vec3& pos) {
    startCommon(group, n, true, &pos, false);
}
void SprtInf::startScriptNoReset(SprtGroupInf* group, int n) { startCommon(group, n, false, nullptr, false); }

void SprtInf::resetWithScript(SprtGroupInf* group, int n) {
    reset();
    startScript(group, n);
}

SprtInf* SprtInf::restartScript(SprtGroupInf* group, int n) {
    uint32_t bytes;
    uint8_t* s = findScript(group, n, &bytes);
    // Unlike the other starts, a failed lookup leaves the sprite exactly as it was.
    if (!s) return nullptr;
    m_scriptNo = (int16_t)n;
    m_group = group;
    // The mirror is undone by negating the x scale again. This has to come before the flag rewrite
    // below, which clears the mirror bit and with it the evidence.
    if (m_flags & kSprtMirrorX) {
        m_flags &= ~kSprtMirrorX;
        setScaleX(-m_scale.x);
    }
    // Keeps bits 16 and up; bits 0-2 set, 3-15 cleared.
    m_flags = (m_flags & 0xFFFF0000u) | 7u;
    m_color = 0xFFFFFFFFu;
    m_timer.reset();
    // Spin, scale growth, UV speeds and the UV speed interpolators are not touched here, so they
    // carry on into the new script.
    m_posInterp.stop();
    m_colorInterp.stop();
    m_alphaInterp.stop();
    m_rotInterp.stop();
    m_scaleInterp.stop();
    m_uvScaleInterp.stop();
    m_color2Interp.stop();
    m_alpha2Interp.stop();
    // Clears kSprtVisible again, so of the three bits set above the first run sees only the other
    // two.
    beginScript(group, n, s, bytes);
    return this;
}

void SprtInf::interrupt(int n) {
    // The callback runs immediately, before the number is stored. There is one pending slot, so a
    // second interrupt before the script takes the first replaces it.
    if (m_onInterrupt) m_onInterrupt(this, n);
    m_pendingInt = (int16_t)n;
}

// Leaves out the parent's position, which buildRing adds for itself.
Vec3 SprtInf::getWorldPos() const { return add3(add3(m_scriptPos, m_entityPos), m_offset2); }

// ---------------------------------------------------------------- interpolator starts

// The starters take the mode as an unsigned byte: 263 is mode 7, -1 is 255 (linear).
static int32_t modeByte(int mode) { return (int32_t)(uint8_t)mode; }

void SprtInf::startPosInterp(const Vec3& start, const Vec3& end, int frames, int mode) {
    m_posInterp.start(start, end, Vec3{}, Vec3{}, frames, modeByte(mode));
}
// Argument order differs between the starters: position takes start before end, colour and scale
// take end first, and alpha takes frames and mode first.
void SprtInf::startColorInterp(const Int3& end, const Int3& start, int frames, int mode) {
    m_colorInterp.start(start, end, Int3{}, Int3{}, frames, modeByte(mode));
}
void SprtInf::startColor2Interp(const Int3& end, const Int3& start, int frames, int mode) {
    m_color2Interp.start(start, end, Int3{}, Int3{}, frames, modeByte(mode));
}
void SprtInf::startAlphaInterp(int frames, int mode, int start, int end) {
    m_alphaInterp.start(start, end, 0, 0, frames, modeByte(mode));
}
void SprtInf::startAlpha2Interp(int frames, int mode, int start, int end) {
    // This and the two scale starters use the short form, so modes 8 and 17 work with whatever
    // tangents the interpolator already holds.
    m_alpha2Interp.start(start, end, frames, modeByte(mode));
}
void SprtInf::startScaleInterp(const Vec2& end, const Vec2& start, int frames, int mode) {
    m_scaleInterp.start(start, end, frames, modeByte(mode));
}
void SprtInf::startUvScaleInterp(const Vec2& end, const Vec2& start, int frames, int mode) {
    m_uvScaleInterp.start(start, end, frames, modeByte(mode));
}

// ---------------------------------------------------------------- frame tail

static void scrollWrap(float& u, float speed) {
    // One correction is enough while a step stays within one texture length: 0.9 + 0.2 wraps to
    // 0.1. A larger step can leave u outside 0 to 1.
    u += speed;
    if (u >= 1.0f) u -= 1.0f;
    else if (u < 0.0f) u += 1.0f;
}

// Order matters: velocities come first, so a running rotation, scale or position interpolator
// overwrites what they did this frame.
int SprtInf::frameTail() {
    const float gs = g_gameSpeed;
    bool turned = false;
    if (m_angVel.x != 0.0f) {
        m_rot.x = addAngle(m_rot.x, m_angVel.x * gs);
        turned = true;
    }
    if (m_angVel.y != 0.0f) {
        m_rot.y = addAngle(m_rot.y, m_angVel.y * gs);
        turned = true;
    }
    if (m_angVel.z != 0.0f) {
        m_rot.z = addAngle(m_rot.z, m_angVel.z * gs);
        turned = true;
    }
    if (turned) m_flags |= kSprtRotChanged;
    bool grown = false;
    if (m_scaleGrowth.x != 0.0f) {
        m_scale.x += m_scaleGrowth.x * gs;
        grown = true;
    }
    if (m_scaleGrowth.y != 0.0f) {
        m_scale.y += m_scaleGrowth.y * gs;
        grown = true;
    }
    if (grown) m_flags |= kSprtScaleChanged;
    scrollWrap(m_uvScroll.x, m_uSpeed * gs);
    scrollWrap(m_uvScroll.y, m_vSpeed * gs);

    // Adding the camera's movement of this frame keeps the sprite at the same offset from the
    // camera.
    if ((m_flags & kSprtFollowCamera) && g_sprtEnv.stageCamera) {
        Vec3 pos, dir, move;
        g_sprtEnv.stageCamera(&pos, &dir, &move);
        m_entityPos = add3(m_entityPos, move);
    }
    if ((m_flags2 & kSprt2ScreenUv) && g_sprtEnv.screenCorners) {
        Vec3 c[4];
        // Maps the sprite's screen corners to UVs, as if the texture covered the 640 by 480
        // screen. If no corners were computed, the previous UVs stay.
        if (g_sprtEnv.screenCorners(this, c) == 0)
            for (int i = 0; i < 4; ++i) screenToUv(c[i], &m_uv[i]);
    }

    if (m_posInterp.active()) {
        Vec3 v = m_posInterp.step();
        if (m_flags & kSprtPosTarget) m_offset2 = v;
        else m_scriptPos = v;
    }
    // Colour and alpha interpolators write separate bytes of the word, so both can run at once
    // with different durations.
    if (m_colorInterp.active()) m_color = sprtWithBgr(m_color, m_colorInterp.step());
    if (m_alphaInterp.active()) m_color = sprtWithAlpha(m_color, m_alphaInterp.step());
    if (m_scaleInterp.active()) {
        m_scale = m_scaleInterp.step();
        m_flags |= kSprtScaleChanged;
    }
    if (m_uvScaleInterp.active()) {
        m_uvScale = m_uvScaleInterp.step();
        m_flags |= kSprtUvScaleSet;
    }
    if (m_rotInterp.active()) {
        m_rot = m_rotInterp.step();
        m_flags |= kSprtRotChanged;
    }
    if (m_color2Interp.active()) m_color2 = sprtWithBgr(m_color2, m_color2Interp.step());
    if (m_alpha2Interp.active()) m_color2 = sprtWithAlpha(m_color2, m_alpha2Interp.step());
    // The scroll above has already used the old speeds, so a value stepped here moves the texture
    // from the next frame on.
    if (m_uSpeedInterp.active()) m_uSpeed = m_uSpeedInterp.step();
    if (m_vSpeedInterp.active()) m_vSpeed = m_vSpeedInterp.step();

    // Built after all interpolators, so the vertices match this frame's position, angle, scale and
    // colour.
    int type = renderType();
    if (type == kRenderRing || type == kRenderArc) buildRing();

    // A nonzero result ends the sprite's update at once, without the timer tick.
    if (m_onUpdateEnd && m_onUpdateEnd(this)) return 1;
    m_timer.tick();
    return 0;
}

// Rings (type 9) and arcs (type 13): I0 pairs of outer and inner vertices, clamped to the pairs the
// buffer holds; fewer than 2 pairs would divide by zero, so such a sprite gets no vertices.
void SprtInf::buildRing() {
    m_vtxCount = 0;
    int n = m_i[0];
    if (n > m_vtxPairs) n = m_vtxPairs;
    if (!m_vtx || n < 2) return;
    const int segs = n - 1;
    Vec3 c = add3(add3(m_scriptPos, m_offset2), m_entityPos);
    if (m_parent) c = add3(c, add3(add3(m_parent->m_scriptPos, m_parent->m_offset2), m_parent->m_entityPos));
    const uint32_t color = (m_flags & kSprtColorModeMask) ? m_color2 : m_color;
    // I1 is the number of texture repeats along the band: 9 pairs and I1 = 4 give 0.5 per segment,
    // running from 0 to 4.
    const float dv = (float)m_i[1] / (float)segs;
    // Scale y is the radius of the band's middle and scale x its width: y = 100, x = 20 gives
    // radii 110 and 90.
    const float rOut = m_scale.y + m_scale.x / 2.0f;
    const float rIn = m_scale.y - m_scale.x / 2.0f;
    const float uOut = m_uv[0].x + m_uvScroll.x;
    const float uIn = m_uv[1].x + m_uvScroll.x;
    const bool ring = renderType() == kRenderRing;
    float a, step;
    int pairs;
    if (ring) {
        a = m_rot.z;
        step = kPi2 / (float)segs;
        // A ring computes one pair fewer, because its last pair is a copy of the first.
        pairs = segs;
    } else {
        // An arc is centred on the z angle and spans the x angle. With z = 0, x = pi/2 and 5 pairs
        // it runs from -pi/4 to pi/4 in steps of pi/8.
        a = normalizeAngle(m_rot.z - m_rot.x / 2.0f);
        step = m_rot.x / (float)segs;
        pairs = n;
    }
    sprtVERTEXC* v = static_cast<sprtVERTEXC*>(m_vtx);
    float vv = 0.0f;
    for (int k = 0; k < pairs; ++k) {
        float ca = cosF(a), sa = sinF(a);
        float tv = vv + m_uvScroll.y;
        v[2 * k] = {c.x + ca * rOut, c.y + sa * rOut, c.z, 1.0f, color, uOut, tv};
        v[2 * k + 1] = {c.x + ca * rIn, c.y + sa * rIn, c.z, 1.0f, color, uIn, tv};
        a = addAngle(a, step);
        vv += dv;
    }
    if (ring) {
        // Copying the first pair closes the ring without a gap from accumulated angle rounding.
        // Only v is replaced, so the texture runs on instead of jumping back to its start.
        v[2 * pairs] = v[0];
        v[2 * pairs + 1] = v[1];
        v[2 * pairs].v = v[2 * pairs + 1].v = vv + m_uvScroll.y;
    }
    m_vtxCount = 2 * n;
}

// ---------------------------------------------------------------- wobble fan

static float fanAngle(int i) { return -kPi + (float)i * (kPi2 / (float)kFanRim); }

void SprtInf::initWobbleFan() {
    // Must come before the callbacks are installed, since it removes them. It also leaves
    // m_vtxPairs at 0, so buildRing never treats this block as a ring buffer.
    freeVtx();
    static_assert(sizeof(SprtFanInf) <= 1200);
    // SprtFanInf takes 33 * 28 + 2 * 31 * 4 + 8 = 1180 bytes. Colours and the closing vertex stay
    // zero until wobbleFanUpdate fills them.
    m_vtx = std::calloc(1, 1200);
    if (!m_vtx) return;
    m_onFrame = wobbleFanUpdate;
    m_onDraw = wobbleFanDraw;
    SprtFanInf* f = static_cast<SprtFanInf*>(m_vtx);
    RandInf& r = g_rand;  // the fan always draws from the game generator
    f->m_uSpeed = (float)r.randFloatSigned() * (1.0f / 120.0f);
    f->m_vSpeed = (float)r.randFloatSigned() * (1.0f / 120.0f);
    sprtVERTEXC& c = f->m_vtx[0];
    Vec3 p = add3(m_scriptPos, m_entityPos);
    c.x = p.x;
    c.y = p.y;
    c.z = p.z;
    c.rhw = 1.0f;
    c.u = c.v = 0.5f;
    float s = (float)r.randFloatSigned() * (1.0f / 15.0f);
    for (int i = 0; i < kFanRim; ++i) {
        sprtVERTEXC& e = f->m_vtx[1 + i];
        float a = fanAngle(i), ca = cosF(a), sa = sinF(a);
        e.rhw = 1.0f;
        e.z = 0.0f;
        // The rim lies on a circle of radius 0.5 around the texture's centre, whatever the
        // vertex's actual radius.
        e.u = 0.5f + 0.5f * ca;
        e.v = 0.5f + 0.5f * sa;
        f->m_radius[i] = 80.0f + 8.0f * (float)r.randFloatSigned();
        f->m_speed[i] = s;
        // Each speed is its neighbour's plus a small random step, held within 1/15 either way, so
        // the outline bulges smoothly rather than in spikes.
        s += (float)r.randFloatSigned() * (1.0f / 30.0f);
        if (s < -1.0f / 15.0f) s = -1.0f / 15.0f;
        if (s > 1.0f / 15.0f) s = 1.0f / 15.0f;
        e.x = c.x + ca * f->m_radius[i];
        e.y = c.y + sa * f->m_radius[i];
    }
}

static void fanScroll(SprtFanInf* f, sprtVERTEXC& e) {
    e.u += f->m_uSpeed;
    e.v += f->m_vSpeed;
    // A coordinate below 0 shifts the whole fan by 1. Wrapping that vertex alone would stretch the
    // texture across its triangles.
    if (e.u < 0.0f)
        for (sprtVERTEXC& o : f->m_vtx) o.u += 1.0f;
    if (e.v < 0.0f)
        for (sprtVERTEXC& o : f->m_vtx) o.v += 1.0f;
}

int wobbleFanUpdate(SprtInf* s) {
    SprtFanInf* f = static_cast<SprtFanInf*>(s->m_vtx);
    if (!f) return 0;
    sprtVERTEXC& c = f->m_vtx[0];
    Vec3 p = add3(s->m_scriptPos, s->m_entityPos);
    c.x = p.x;
    c.y = p.y;
    c.z = p.z;
    fanScroll(f, c);
    c.color = s->m_color;
    for (int i = 0; i < kFanRim; ++i) {
        sprtVERTEXC& e = f->m_vtx[1 + i];
        fanScroll(f, e);
        // The rim has alpha 0 while the centre keeps the sprite's alpha, so the fan fades out
        // toward its edge.
        e.color = s->m_color & 0x00FFFFFFu;
        // The speed is not scaled by game speed and is never reversed here: at 1/15 per call, 600
        // calls move a rim vertex by 40.
        f->m_radius[i] += f->m_speed[i];
        float a = fanAngle(i);
        e.x = c.x + cosF(a) * f->m_radius[i];
        e.y = c.y + sinF(a) * f->m_radius[i];
    }
    // Copied after the loop, because a later vertex that falls below 0 may still shift the UVs of
    // the first rim vertex.
    f->m_vtx[kFanVertices - 1] = f->m_vtx[1];
    return 0;
}

void wobbleFanDraw(SprtInf* s) {
    // The count covers the centre, 31 rim vertices and the closing copy, which joins the last rim
    // vertex to the first.
    if (s->m_vtx && g_sprtEnv.drawFan)
        g_sprtEnv.drawFan(s, static_cast<SprtFanInf*>(s->m_vtx)->m_vtx, kFanVertices);
}
