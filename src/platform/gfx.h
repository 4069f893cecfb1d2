// The graphics device the game draws with.
//
// The back buffer is an offscreen 640x480 target with row 0 at the top; present() scales it
// to the window with its aspect kept. Every target (the back buffer and render-target textures)
// stores row 0 as the top row, so read-backs and texture uploads need no flips.
// Viewports are given in target pixels from the top left. Matrices are row-vector (v * M),
// left-handed with depth 0..1, as the game's matrix helpers produce them.
//
// Two backends: the OpenGL 3.3 core device (gfx_gl.cpp) and a null device that records every
// call and keeps a CPU copy of the back buffer for clears (gfx_null.cpp). The texture table and
// the texel formats are shared (gfx_texture.cpp); a backend only makes, uploads and frees its
// native objects. A draw uses the states, texture, transforms, viewport and target of the moment.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mvp {

class Window;

struct Mat4 {
    float m[4][4];
    static Mat4 identity();
};
// a x b in the row-vector convention (a is applied first).
Mat4 multiply(const Mat4& a, const Mat4& b);

struct Vec3 {
    float x, y, z;
};

// Left-handed view and projection matrices (depth 0..1), row-vector convention.
Mat4 lookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
Mat4 perspectiveFovLH(float fovY, float aspect, float zNear, float zFar);

struct Viewport {
    int32_t m_x = 0, m_y = 0;
    int32_t m_width = 640, m_height = 480;
    float m_minZ = 0.0f, m_maxZ = 1.0f;
};

// The texture transform applies to stage 0's coordinates of world-space vertices only, as the row
// vector (u, v, 1, 0) times the matrix (its translation in m[2][0], m[2][1]) when the states' texture
// coordinate count is 2.
enum TransformKind : int {
    kTransformWorld,
    kTransformView,
    kTransformProjection,
    kTransformTexture0,
    kTransformCount
};

enum ClearFlags : uint32_t { kClearColor = 0x1, kClearDepth = 0x2 };

enum class CmpFunc : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class BlendFactor : uint8_t {
    Zero,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor
};
enum class BlendOp : uint8_t { Add, Subtract, RevSubtract, Min, Max };
enum class CullMode : uint8_t { None, Clockwise, CounterClockwise };
enum class FogMode : uint8_t { None, Exp, Exp2, Linear };
// Texture stage 0: how the pixel's colour and alpha come from the texture and the factor.
enum class TexOp : uint8_t { Disable, SelectArg1, SelectArg2, Modulate, Add };
enum class TexArg : uint8_t { Diffuse, Current, Texture, TFactor };
enum class Filter : uint8_t { None, Point, Linear };
enum class Address : uint8_t { Wrap, Mirror, Clamp };

// The fixed-function state the game's drawing assumes. The device keeps one copy; draws use it.
struct RenderStates {
    bool m_depthEnable, m_depthWrite;
    CmpFunc m_depthFunc;
    bool m_lighting;
    CullMode m_cull;
    bool m_blendEnable;
    BlendFactor m_srcBlend, m_destBlend;
    BlendOp m_blendOp;
    bool m_alphaTest;
    uint8_t m_alphaRef;
    CmpFunc m_alphaFunc;
    bool m_fogEnable;
    float m_fogDensity;
    FogMode m_fogTableMode, m_fogVertexMode;
    uint32_t m_fogColor;  // ARGB
    float m_fogStart, m_fogEnd;
    bool m_multisample;
    TexOp m_colorOp, m_alphaOp;
    TexArg m_colorArg1, m_colorArg2, m_alphaArg1, m_alphaArg2;
    uint32_t m_textureFactor;  // ARGB
    int m_texCoordCount;       // components of the texture-coordinate transform (0 = off)
    int m_texCoordIndex;
    Filter m_mipFilter, m_magFilter, m_minFilter;
    Address m_addressU, m_addressV, m_addressW;
};

// The states set once the device exists and again after every reset: depth on with "always",
// no lighting, no culling, source-alpha blending, alpha test >= 1, linear vertex fog
// 1000..5000 in 0xFFA0A0A0, texture x factor, linear filtering, U and V wrapping.
RenderStates fixedRenderStates();

// Texture formats, numbered as the animation files name them. Texel bytes are little-endian words
// with the channels from the high bits down (A8R8G8B8 is the bytes B, G, R, A). Unknown is taken as
// A8R8G8B8. X8R8G8B8 (the back buffer's and the render targets' format) reads as opaque.
enum class TexFormat : uint8_t {
    Unknown,
    A8R8G8B8,
    A1R5G5B5,
    R5G6B5,
    R8G8B8,
    A4R4G4B4,
    A8R3G3B2,
    A8,
    R3G3B2,
    X8R8G8B8,
    Count
};
int texFormatBytes(TexFormat f);
// One texel at p in format f as 0xAARRGGBB (channels widened by bit replication), and back
// (channels narrowed by truncation).
uint32_t readTexel(TexFormat f, const uint8_t* p);
void writeTexel(TexFormat f, uint32_t argb, uint8_t* p);
// True when the format has an alpha channel.
bool texFormatHasAlpha(TexFormat f);

// A texture: a small handle, 0 for none. Handles of released textures are never reused for a new
// texture, so a stale handle names nothing.
using TextureId = uint32_t;

struct TextureDesc {
    int m_width = 0, m_height = 0;
    TexFormat m_format = TexFormat::A8R8G8B8;
    // A render target: created at the given size in the back buffer's format, drawn into with
    // setRenderTarget, sharing the back buffer's depth buffer; no CPU copy.
    bool m_renderTarget = false;
};

// Vertex layouts of the draws (all floats, colours packed 0xAARRGGBB, i.e. bytes B, G, R, A).
//  ScreenTex:   x, y, z, rhw, colour, u, v      (28 bytes)  pre-transformed
//  ScreenColor: x, y, z, rhw, colour            (20 bytes)  pre-transformed
//  WorldTex:    x, y, z, u, v                   (20 bytes)  through world, view and projection
//  WorldColorTex: x, y, z, colour, u, v         (24 bytes)  through world, view and projection
// Pre-transformed positions are target pixels with pixel centres at whole numbers (a quad from
// -0.5 to 9.5 covers pixels 0-9 exactly); they are clipped to the current viewport but not moved
// by it, and their z is the depth itself. World-space vertices go through the viewport, and are
// fogged when fog is on (linear in eye-space depth; the vertex mode decides).
enum class VertexFormat : uint8_t { ScreenTex, ScreenColor, WorldTex, WorldColorTex };
int vertexStride(VertexFormat f);
enum class Primitive : uint8_t { TriangleList, TriangleStrip, TriangleFan, LineStrip };

// One quad of a batch of world-space quads: its world matrix, texture transform and texture
// factor (ARGB), which a single quad takes from the device's transforms and states.
struct WorldQuad {
    Mat4 m_world;
    Mat4 m_texture;
    uint32_t m_factor;
};

struct DeviceDesc {
    int m_width = 640;
    int m_height = 480;
    int m_swapInterval = 1;   // 1: wait for the vertical blank, 0: present at once
    bool m_16bit = false;     // 16-bit colour target (R5G6B5)
    bool m_software = false;  // ask for a software rasterizer
};

class GfxDevice {
public:
    virtual ~GfxDevice() = default;

    virtual void beginScene() = 0;
    virtual void endScene() = 0;
    // Clears the current viewport's rectangle of the current target.
    virtual void clear(uint32_t flags, uint32_t argb, float depth) = 0;
    virtual void setViewport(const Viewport& vp) = 0;
    virtual void setTransform(TransformKind kind, const Mat4& m) = 0;
    virtual void setRenderStates(const RenderStates& rs) = 0;
    // Shows the back buffer in the window. 0, or -1 when presenting failed.
    virtual int present() = 0;
    virtual void setSwapInterval(int interval) = 0;
    // Copies the back buffer: width x height pixels, 4 bytes each in the order B, G, R, X,
    // row 0 at the top, `pitch` bytes apart. 0, or -1 when it cannot be read.
    virtual int readBackBuffer(uint8_t* dst, int pitch) = 0;
    // The widest texture the device takes.
    virtual int maxTextureSize() const = 0;

    // Draws `count` vertices of `format` from memory as `prim`, with the current states, texture,
    // transforms and viewport.
    virtual void draw(Primitive prim, VertexFormat format, const void* vertices, int count) = 0;
    // Draws `count` quads, each the triangle strip of the four WorldTex vertices `quad` with its own
    // world matrix, texture transform and texture factor and the other states of the moment: the
    // pixels of that many single draws, one after another. The device's world and texture
    // transforms and factor are the last quad's afterwards. By default it is those single draws;
    // the OpenGL device makes one call of them.
    virtual void drawWorldQuads(const void* quad, const WorldQuad* quads, int count);
    // Texture of stage 0 (0: none; sampling then gives opaque white).
    virtual void setTexture(TextureId tex) = 0;
    // Draws into a render-target texture, or the back buffer for 0. The viewport becomes the whole
    // target. 0, or -1 when `tex` is no render target (the target is then unchanged).
    virtual int setRenderTarget(TextureId tex) = 0;

    // Textures. Every texture but a render target keeps a CPU copy in its own format's byte layout
    // (pitch = width x bytes per texel, row 0 at the top), zero at creation.
    // 0 when the size or format is unusable.
    TextureId createTexture(const TextureDesc& desc);
    void releaseTexture(TextureId tex);
    bool textureExists(TextureId tex) const { return findTexture(tex) != nullptr; }
    // Size and format of a texture; false for a stale handle.
    bool textureDesc(TextureId tex, TextureDesc* out) const;
    // The CPU copy for reading and writing, or null (stale handle, render target). The device shows
    // the changes once unlockTexture is called.
    uint8_t* lockTexture(TextureId tex, int* pitch);
    void unlockTexture(TextureId tex);
    // As unlockTexture, sending only the rectangle [x, x + w) x [y, y + h) of the CPU copy
    // (clipped to the texture) to the backend.
    void unlockTextureRect(TextureId tex, int x, int y, int w, int h);
    int textureCount() const;
    TextureId currentTexture() const { return m_texture; }
    TextureId currentRenderTarget() const { return m_target; }
    // Draw calls issued since the device was made (both backends count).
    uint64_t drawCalls() const { return m_drawCalls; }
    // Draws and clears left out because they could change no pixel (the OpenGL device: a clear to
    // what the buffer already holds or that a later clear replaces, a black copy onto black).
    uint64_t skippedWork() const { return m_skipped; }
    // Off: every draw and clear reaches the driver, for comparing frames made both ways.
    void setSkipHidden(bool on) { m_skipHidden = on; }

    const Viewport& viewport() const { return m_viewport; }
    const Mat4& transform(TransformKind kind) const { return m_transforms[kind]; }
    const RenderStates& renderStates() const { return m_states; }
    const DeviceDesc& desc() const { return m_desc; }
    int swapInterval() const { return m_swapInterval; }
    bool is16bit() const { return m_desc.m_16bit; }

protected:
    struct TextureSlot {
        uint32_t m_generation = 0;
        bool m_used = false;
        TextureDesc m_desc;
        std::vector<uint8_t> m_pixels;
        uint32_t m_native = 0;   // the backend's object
        uint32_t m_native2 = 0;  // render targets: the backend's framebuffer
    };
    const TextureSlot* findTexture(TextureId tex) const;
    TextureSlot* findTexture(TextureId tex);
    // Backend hooks: make the native object (false on failure), upload the CPU copy, free it.
    virtual bool nativeCreate(TextureSlot& slot) = 0;
    virtual void nativeUpload(TextureSlot& slot) = 0;
    // A backend that can send part of a texture overrides this; by default all of it goes.
    virtual void nativeUploadRect(TextureSlot& slot, int x, int y, int w, int h) {
        (void)x, (void)y, (void)w, (void)h;
        nativeUpload(slot);
    }
    virtual void nativeRelease(TextureSlot& slot) = 0;

    std::vector<TextureSlot> m_textureSlots;
    TextureId m_texture = 0;
    TextureId m_target = 0;
    uint64_t m_drawCalls = 0;
    uint64_t m_skipped = 0;
    bool m_skipHidden = true;
    DeviceDesc m_desc;
    Viewport m_viewport;
    Mat4 m_transforms[kTransformCount];
    RenderStates m_states{};
    int m_swapInterval = 1;
};

// The OpenGL device for a window; null when no context can be made. `log` gets a line telling
// what was made (renderer and version) or why it failed.
GfxDevice* createGlDevice(Window& window, const DeviceDesc& desc, std::string* log);

// A device that draws nothing and records every call, for tests.
class NullGfxDevice : public GfxDevice {
public:
    enum CallKind : int {
        kBeginScene,
        kEndScene,
        kClear,
        kSetViewport,
        kSetTransform,
        kSetRenderStates,
        kPresent,
        kSetSwapInterval,
        kReadBackBuffer,
        kDraw,
        kSetTexture,
        kSetRenderTarget,
        kDrawWorldQuads
    };
    struct Call {
        int m_kind;
        uint32_t m_a;      // clear: flags; transform: kind; swap interval: the interval;
                           // draw: primitive; texture, target: the handle
        uint32_t m_b;      // clear: colour; draw: vertex count; world quads: quad count
        uint32_t m_c = 0;  // draw: vertex format
    };
    explicit NullGfxDevice(const DeviceDesc& desc = DeviceDesc());

    void beginScene() override;
    void endScene() override;
    void clear(uint32_t flags, uint32_t argb, float depth) override;
    void setViewport(const Viewport& vp) override;
    void setTransform(TransformKind kind, const Mat4& m) override;
    void setRenderStates(const RenderStates& rs) override;
    int present() override;
    void setSwapInterval(int interval) override;
    int readBackBuffer(uint8_t* dst, int pitch) override;
    int maxTextureSize() const override { return m_maxTextureSize; }
    void draw(Primitive prim, VertexFormat format, const void* vertices, int count) override;
    // Recorded as one call, then drawn as the single draws it stands for.
    void drawWorldQuads(const void* quad, const WorldQuad* quads, int count) override;
    void setTexture(TextureId tex) override;
    int setRenderTarget(TextureId tex) override;

    int count(int kind) const;
    // Off: no call is recorded (benchmarks); counts of draw calls still run.
    bool m_record = true;
    // States of each recorded draw, in draw order (only while m_keepDrawStates is set).
    bool m_keepDrawStates = false;
    std::vector<RenderStates> m_drawStates;
    std::vector<std::vector<uint8_t>> m_drawVertices;  // vertex bytes of each draw, likewise
    uint32_t m_uploads = 0;                            // texture uploads (unlocks)
    std::vector<Call> m_calls;
    int m_presentResult = 0;  // what present() returns
    bool m_inScene = false;
    int m_maxTextureSize = 4096;

    // The back buffer: ARGB, row 0 at the top; clears fill their viewport.
    std::vector<uint32_t>& pixels();

protected:
    bool nativeCreate(TextureSlot& slot) override;
    void nativeUpload(TextureSlot& slot) override;
    void nativeRelease(TextureSlot& slot) override;

private:
    std::vector<uint32_t> m_pixels;
    // A clear of the whole frame is kept as its colour and filled in only when the pixels are
    // next looked at: a frame is cleared whole more than once and its pixels are seldom read.
    uint32_t m_pendingFill = 0;
    bool m_fillPending = false;
};

}  // namespace mvp
