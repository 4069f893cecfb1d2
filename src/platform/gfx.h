// The graphics device the game draws with.
//
// The back buffer is an offscreen 640x480 target with row 0 at the top; present() scales it
// to the window with its aspect kept. Every target (the back buffer and, later, render-target
// textures) stores row 0 as the top row, so read-backs and texture uploads need no flips.
// Viewports are given in target pixels from the top left. Matrices are row-vector (v * M),
// left-handed with depth 0..1, as the game's matrix helpers produce them.
//
// Two backends: the OpenGL 3.3 core device (gfx_gl.cpp) and a null device that records every
// call and keeps a CPU copy of the back buffer for clears (gfx_null.cpp). New services (blend
// modes, textures, render targets, vertex formats, draws) are added as descriptor structs and
// handles here and implemented in both backends.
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

enum TransformKind : int { kTransformWorld, kTransformView, kTransformProjection, kTransformCount };

enum ClearFlags : uint32_t { kClearColor = 0x1, kClearDepth = 0x2 };

enum class CmpFunc : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class BlendFactor : uint8_t { Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha,
                                   InvDestAlpha, DestColor, InvDestColor };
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

struct DeviceDesc {
    int m_width = 640;
    int m_height = 480;
    int m_swapInterval = 1;     // 1: wait for the vertical blank, 0: present at once
    bool m_16bit = false;       // 16-bit colour target (R5G6B5)
    bool m_software = false;    // ask for a software rasterizer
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

    const Viewport& viewport() const { return m_viewport; }
    const Mat4& transform(TransformKind kind) const { return m_transforms[kind]; }
    const RenderStates& renderStates() const { return m_states; }
    const DeviceDesc& desc() const { return m_desc; }
    int swapInterval() const { return m_swapInterval; }
    bool is16bit() const { return m_desc.m_16bit; }

protected:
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
    enum CallKind : int { kBeginScene, kEndScene, kClear, kSetViewport, kSetTransform,
                          kSetRenderStates, kPresent, kSetSwapInterval, kReadBackBuffer };
    struct Call {
        int m_kind;
        uint32_t m_a;  // clear: flags; transform: kind; swap interval: the interval
        uint32_t m_b;  // clear: colour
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

    int count(int kind) const;
    std::vector<Call> m_calls;
    std::vector<uint32_t> m_pixels;  // ARGB, row 0 at the top; clears fill their viewport
    int m_presentResult = 0;         // what present() returns
    bool m_inScene = false;
    int m_maxTextureSize = 4096;
};

}  // namespace mvp
