// The engine's sprite: one textured, scripted drawable, and the value interpolator that sprites,
// scripts, the stage background and enemies share. The script language itself is in sprtfunc.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/kovlib.h"

struct SprtInf;
struct SprtGroupInf;     // a loaded animation file (animation-file code)
struct SprtGroupTexInf;  // one texture of a loaded animation file (animation-file code)

// Three int channels: the blue, green and red bytes of a colour while it is interpolated.
struct Int3 {
    int32_t x, y, z;
};
struct Mat4 {
    float m[4][4];
};

// Fog of the stage background: start, end and four colour channels (in the memory order of the
// packed colour: blue, green, red, alpha); the packed bytes follow the channels, truncated.
struct FogInf {
    float m_start, m_end;
    float m_chan[4];
    uint32_t m_color;
    void refreshColor();
    void set(float start, float end, float b, float g, float r, float a);
};

// Textured screen vertex: the layout the sprite drawing hands to the device unchanged.
struct sprtVERTEXC {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(sprtVERTEXC) == 28);

// One sprite image of a loaded animation file. Filled by the animation-file code.
struct SprtDataInf {
    int32_t m_slot;
    int32_t m_entry;
    SprtGroupTexInf* m_tex;
    float m_left, m_top, m_right, m_bottom;  // texels of the texture as created
    float m_texHeight, m_texWidth;           // as created
    float m_uvLeft, m_uvTop, m_uvRight, m_uvBottom;
    float m_height, m_width;   // declared texels
    float m_scaleX, m_scaleY;  // created size / declared size
    uint32_t m_unused;
};

// Interpolation modes: 0 linear; 1-6 and 9-16 the easing curves mode - 1; 7 constant velocity
// (P0 += P1); 8 cubic Hermite; 17 acceleration (P0 += M1, M1 += P1); anything else linear.
enum : int32_t { kInterpVelocity = 7, kInterpHermite = 8, kInterpAccel = 17 };

// An interpolator of T (float, int32_t, Vec2, Vec3, Int3 or FogInf). Duration 0 = inactive,
// negative = endless (its timer stands still).
template <class T> struct InterpInf {
    T m_p0{};  // start; the running value of modes 7 and 17
    T m_p1{};  // end; the velocity of mode 7; the acceleration of mode 17
    T m_m0{};  // start tangent of mode 8
    T m_m1{};  // end tangent of mode 8; the velocity of mode 17
    TimerInf m_timer;
    int32_t m_frames = 0;  // 0 inactive, negative endless
    int32_t m_mode = 0;

    // Stores the fields and restarts the timer at 0.
    void start(const T& p0, const T& p1, const T& m0, const T& m1, int32_t frames, int32_t mode);
    void start(const T& p0, const T& p1, int32_t frames, int32_t mode);  // tangents left as they are
    // One frame; the caller steps only while m_frames != 0.
    T step();
    float progress() const;  // t of the eased modes
    bool active() const { return m_frames != 0; }
    void stop() { m_frames = 0; }
};

using SprtFrameFunc = int (*)(SprtInf*);
using SprtDrawFunc = void (*)(SprtInf*);
using SprtIntFunc = void (*)(SprtInf*, int);
using SprtSelectFunc = int (*)(SprtInf*, int);

// A script destination: a variable of the sprite, or else the parameter's own bytes in the
// animation file's buffer (which may be unaligned, hence no plain pointer).
struct SprtIntRef {
    int32_t* m_var;
    uint8_t* m_raw;
    int32_t get() const;
    void put(int32_t v) const;
};
struct SprtFloatRef {
    float* m_var;
    uint8_t* m_raw;
    float get() const;
    void put(float v) const;
};

struct SprtNodeInf {
    SprtInf* m_owner;
    SprtNodeInf* m_next;
    SprtNodeInf* m_prev;
};

// Sprite flag bits (m_flags).
enum : uint32_t {
    kSprtVisible = 1u << 0,
    kSprtShown = 1u << 1,
    kSprtRotChanged = 1u << 2,
    kSprtScaleChanged = 1u << 3,
    kSprtUvScaleSet = 1u << 4,
    kSprtBlendShift = 5,
    kSprtBlendMask = 7u << 5,
    kSprtPosTarget = 1u << 9,  // position ops and the position interpolator write the second offset
    kSprtMirrorX = 1u << 10,
    kSprtMirrorY = 1u << 11,
    kSprtNoDepthWrite = 1u << 12,
    kSprtWaiting = 1u << 13,
    kSprtFollowCamera = 1u << 14,
    kSprtKeepWorld = 1u << 15,
    kSprtColorModeShift = 16,
    kSprtColorModeMask = 3u << 16,
    kSprtFrozen = 1u << 19,
    kSprtAnchorXShift = 20,
    kSprtAnchorYShift = 22,
    kSprtRenderShift = 24,
    kSprtRenderMask = 31u << 24,
    kSprtDelete = 1u << 29,
    kSprtOrient = 1u << 30,
    kSprtFlag31 = 1u << 31,
};
// flags2 bits (m_flags2).
enum : uint32_t {
    kSprt2FullSpeed = 1u << 0,
    kSprt2AuxRand = 1u << 1,
    kSprt2Point = 1u << 2,
    kSprt2PlainText = 1u << 4,
    kSprt2ScreenUv = 1u << 5,
    kSprt2PauseShift = 6,
    kSprt2PauseMask = 3u << 6,
    kSprt2NoParent = 1u << 8,
};
// Render types that the sprite code itself builds vertices for.
enum : int { kRenderRing = 9, kRenderFan = 10, kRenderArc = 13 };

// What the sprite needs from the animation files, the sprite manager, the drawing code and the
// game. Each entry may be empty; an empty entry means "none / not ready / not paused / zero".
struct SprtEnvInf {
    // Animation files.
    int (*groupReady)(const SprtGroupInf* group);  // 1 when its file data and textures are there
    // First instruction of script n and the bytes the script may use, or none.
    uint8_t* (*groupScript)(SprtGroupInf* group, int n, uint32_t* outBytes);
    const SprtDataInf* (*groupImage)(SprtGroupInf* group, int n);  // image n, or none
    SprtGroupInf* (*slotGroup)(int slot);                          // the group in an anm slot
    // Sprite manager. Creation flags: 2 link at the list head, 4 put into the UI list.
    SprtInf* (*createChild)(SprtInf* parent, int script, int flags);
    SprtInf* (*createFrom)(SprtInf* source, int script);
    void (*scriptStarted)();  // the manager's per-frame count of script starts
    // Drawing: the four screen corners of render types 0-3; 0 when computed.
    int (*screenCorners)(SprtInf* sprite, Vec3 out[4]);
    void (*drawFan)(SprtInf* sprite, const sprtVERTEXC* vtx, int count);
    // Game: the orchestrator exists and is paused.
    int (*gamePaused)();
    // Game: the stage camera (view block 0): position, unit view direction, movement of this frame.
    void (*stageCamera)(Vec3* pos, Vec3* dir, Vec3* move);
};
extern SprtEnvInf g_sprtEnv;

// Most pairs op 84 and op 101 may allocate; a larger or negative count stops the script.
constexpr int kSprtMaxPairs = 16384;
// The slot and image shown for a negative image number (the text renderer's glyph file).
constexpr int kSprtTextSlot = 2;
constexpr int kSprtTextImage = 297;

struct SprtInf {
    int32_t m_id;
    SprtNodeInf m_listNode;
    SprtNodeInf m_childNode;
    SprtInf* m_layerNext;
    int32_t m_layer;
    Vec3 m_rot;
    Vec3 m_angVel;
    SprtInf* m_parent;
    Vec2 m_scale;
    Vec2 m_extraScale;
    Vec2 m_scaleGrowth;
    Vec2 m_uvScale;
    Vec2 m_size;
    Vec2 m_uvScroll;
    TimerInf m_timer;
    Vec2 m_uv[4];  // top-left, top-right, bottom-left, bottom-right
    InterpInf<Vec3> m_posInterp;
    InterpInf<Int3> m_colorInterp;
    InterpInf<int32_t> m_alphaInterp;
    InterpInf<Vec3> m_rotInterp;
    InterpInf<Vec2> m_scaleInterp;
    InterpInf<Vec2> m_uvScaleInterp;
    InterpInf<Int3> m_color2Interp;
    InterpInf<int32_t> m_alpha2Interp;
    InterpInf<float> m_uSpeedInterp;
    InterpInf<float> m_vSpeedInterp;
    float m_uSpeed, m_vSpeed;
    Mat4 m_baseMatrix;
    Mat4 m_worldMatrix;
    Mat4 m_texMatrix;
    uint32_t m_color;  // bytes in memory: blue, green, red, alpha
    uint32_t m_color2;
    int16_t m_pendingInt;
    TimerInf m_savedTimer;
    uint8_t* m_savedIp;
    int16_t m_imageNo;
    int16_t m_scriptNo;
    uint8_t* m_scriptStart;
    uint8_t* m_ip;         // none = no script
    uint8_t* m_scriptEnd;  // first byte the script may not use
    const SprtDataInf* m_image;
    SprtGroupInf* m_group;
    int32_t m_i[4];  // I0-I3
    float m_f[4];    // F0-F3
    int32_t m_i4, m_i5;
    Vec3 m_scriptPos;
    Vec3 m_entityPos;
    Vec3 m_offset2;
    Vec3 m_corners[4];   // written by the drawing code
    void* m_vtx;         // owned: vertices of render types 9-13 and the wobble fan
    int32_t m_vtxPairs;  // vertex pairs m_vtx holds (rings and arcs)
    int32_t m_vtxCount;  // vertices the last ring or arc rebuild wrote (0: draw nothing)
    uint32_t m_flags;
    uint32_t m_flags2;
    SprtFrameFunc m_onFrame;
    SprtDrawFunc m_onDraw;
    SprtDrawFunc m_onFree;
    SprtIntFunc m_onInterrupt;
    SprtFrameFunc m_onUpdateEnd;
    SprtSelectFunc m_onSelectImage;
    uint8_t m_textSize[2];

    SprtInf();
    ~SprtInf();
    SprtInf(const SprtInf&) = delete;
    SprtInf& operator=(const SprtInf&) = delete;

    void reset();
    int setImage(SprtGroupInf* group, int n);
    void setSprtData(const SprtDataInf* record);
    void refreshImage();
    void setStaticImage(SprtGroupInf* group, int n);
    void startScript(SprtGroupInf* group, int n);
    void startScriptAt(SprtGroupInf* group, int n, const Vec3& pos);
    void startScriptNoReset(SprtGroupInf* group, int n);
    SprtInf* restartScript(SprtGroupInf* group, int n);
    void resetWithScript(SprtGroupInf* group, int n);
    int runScript();  // sprtfunc.cpp; 1 = finished
    // Operand readers and destinations of the script language (sprtfunc.cpp).
    int32_t getIntVar(int32_t value);
    float getFloatVar(float value);
    SprtIntRef intVarPtr(uint8_t* param);
    SprtFloatRef floatVarPtr(uint8_t* param);
    void interrupt(int n);
    void interrupt2() { interrupt(2); }
    Vec3 getWorldPos() const;

    void startPosInterp(const Vec3& start, const Vec3& end, int frames, int mode);
    void startColorInterp(const Int3& end, const Int3& start, int frames, int mode);
    void startColor2Interp(const Int3& end, const Int3& start, int frames, int mode);
    void startAlphaInterp(int frames, int mode, int start, int end);
    void startAlpha2Interp(int frames, int mode, int start, int end);
    void startScaleInterp(const Vec2& end, const Vec2& start, int frames, int mode);
    void startUvScaleInterp(const Vec2& end, const Vec2& start, int frames, int mode);

    void initWobbleFan();
    void freeVtx();

    void setColor(uint32_t c) { m_color = c; }
    void setAlpha(uint8_t a) { m_color = (m_color & 0x00FFFFFFu) | ((uint32_t)a << 24); }
    void setSize(float w, float h) {
        m_size = {w, h};
        m_flags |= kSprtScaleChanged;
    }
    void setScale(float x, float y) {
        m_scale = {x, y};
        m_flags |= kSprtScaleChanged;
    }
    void setScaleX(float x) {
        m_scale.x = x;
        m_flags |= kSprtScaleChanged;
    }
    void setScaleY(float y) {
        m_scale.y = y;
        m_flags |= kSprtScaleChanged;
    }
    void setExtraScale(float x, float y) {
        m_extraScale = {x, y};
        m_flags |= kSprtScaleChanged;
    }
    bool hasScript() const { return m_ip != nullptr; }
    int renderType() const { return (int)((m_flags & kSprtRenderMask) >> kSprtRenderShift); }
    void setRenderType(int t) {
        m_flags = (m_flags & ~kSprtRenderMask) | ((uint32_t)(t & 31) << kSprtRenderShift);
    }
    int pauseMode() const { return (int)((m_flags2 & kSprt2PauseMask) >> kSprt2PauseShift); }
    void setPauseMode(int m) {
        m_flags2 = (m_flags2 & ~kSprt2PauseMask) | ((uint32_t)(m & 3) << kSprt2PauseShift);
    }
    RandInf& rand() { return (m_flags2 & kSprt2AuxRand) ? g_randAux : g_rand; }

    // Frame tail: motion, UV scroll, interpolators, ring and arc vertices, timer. 1 = ended by the
    // end-of-update callback.
    int frameTail();
    void buildRing();
    void zeroRecord();
    void applyMatrices(const SprtDataInf* rec);
    void beginScript(SprtGroupInf* group, int n, uint8_t* start, uint32_t bytes);
    void startCommon(SprtGroupInf* group, int n, bool doReset, const Vec3* pos, bool extraScale);
    int takeInterrupt();  // sprtfunc.cpp
    int execute();        // sprtfunc.cpp
    void showImage(int n);
};

// Per-frame and draw callbacks of the wobble fan (render type 10).
int wobbleFanUpdate(SprtInf* s);
void wobbleFanDraw(SprtInf* s);
constexpr int kFanVertices = 33;
constexpr int kFanRim = 31;
struct SprtFanInf {
    sprtVERTEXC m_vtx[kFanVertices];  // centre, 31 rim vertices, closing copy of the first rim one
    float m_radius[kFanRim];
    float m_speed[kFanRim];
    float m_uSpeed, m_vSpeed;
};

// Colours are ARGB words whose bytes lie in memory as blue, green, red, alpha; Int3 holds the
// blue, green and red bytes while they are interpolated.
inline Int3 sprtColorBgr(uint32_t c) {
    return {(int32_t)(c & 0xFF), (int32_t)((c >> 8) & 0xFF), (int32_t)((c >> 16) & 0xFF)};
}
inline uint32_t sprtWithBgr(uint32_t c, const Int3& v) {
    return (c & 0xFF000000u) | ((uint32_t)v.x & 0xFF) | (((uint32_t)v.y & 0xFF) << 8) |
           (((uint32_t)v.z & 0xFF) << 16);
}
inline uint32_t sprtWithAlpha(uint32_t c, int32_t a) {
    return (c & 0x00FFFFFFu) | (((uint32_t)a & 0xFF) << 24);
}
// Float to int toward zero for script values: out-of-range values saturate, NaN gives 0.
int32_t sprtTruncInt(float x);
// u = x / 640, v = y / 480, a negative result becoming 0.
void screenToUv(const Vec3& p, Vec2* uv);
Mat4 mat4Identity();
