// OpenGL 3.3 core backend of the graphics device.
#include <GL/glcorearb.h>
#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx.h"
#include "platform/window.h"

namespace mvp {

namespace {

// The GL entry points the device uses, loaded through SDL once a context exists. New services
// add their functions to this list.
#define MV_GL_FUNCS(X)                                                                                       \
    X(PFNGLGETSTRINGPROC, GetString)                                                                         \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                     \
    X(PFNGLGETERRORPROC, GetError)                                                                           \
    X(PFNGLENABLEPROC, Enable)                                                                               \
    X(PFNGLDISABLEPROC, Disable)                                                                             \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                           \
    X(PFNGLDEPTHRANGEPROC, DepthRange)                                                                       \
    X(PFNGLSCISSORPROC, Scissor)                                                                             \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                       \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                                       \
    X(PFNGLCLEARPROC, Clear)                                                                                 \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                                         \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                                         \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                         \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                                         \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                                                 \
    X(PFNGLCULLFACEPROC, CullFace)                                                                           \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                                         \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                                     \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                                       \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                     \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                               \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                     \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                       \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                 \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                             \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                       \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                             \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                   \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                               \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                           \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                                     \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                           \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                                     \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                             \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                             \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                                 \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                 \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                   \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                 \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                     \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                           \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                   \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                 \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                   \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                                       \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                     \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                   \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                 \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                       \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                       \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                         \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                                         \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                                         \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                                         \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                                                         \
    X(PFNGLUNIFORM4IVPROC, Uniform4iv)                                                                       \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                           \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                       \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                 \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                       \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                       \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                                 \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                             \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                       \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                             \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                             \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                     \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                                               \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                       \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)                                                     \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)                                                     \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                                     \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                               \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                                     \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)

struct GlFuncs {
#define MV_GL_DECLARE(type, name) type name = nullptr;
    MV_GL_FUNCS(MV_GL_DECLARE)
#undef MV_GL_DECLARE
    bool load() {
        bool ok = true;
#define MV_GL_LOAD(type, name)                                                                               \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                                        \
    ok = ok && name != nullptr;
        MV_GL_FUNCS(MV_GL_LOAD)
#undef MV_GL_LOAD
        return ok;
    }
};

GLenum glCmp(CmpFunc f) {
    switch (f) {
        case CmpFunc::Never: return GL_NEVER;
        case CmpFunc::Less: return GL_LESS;
        case CmpFunc::Equal: return GL_EQUAL;
        case CmpFunc::LessEqual: return GL_LEQUAL;
        case CmpFunc::Greater: return GL_GREATER;
        case CmpFunc::NotEqual: return GL_NOTEQUAL;
        case CmpFunc::GreaterEqual: return GL_GEQUAL;
        case CmpFunc::Always: return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

// `opaque`: the target's alpha reads as 1.
GLenum glBlend(BlendFactor f, bool opaque) {
    if (opaque && f == BlendFactor::DestAlpha) return GL_ONE;
    if (opaque && f == BlendFactor::InvDestAlpha) return GL_ZERO;
    switch (f) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::SrcColor: return GL_SRC_COLOR;
        case BlendFactor::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DestAlpha: return GL_DST_ALPHA;
        case BlendFactor::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::DestColor: return GL_DST_COLOR;
        case BlendFactor::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    }
    return GL_ONE;
}

GLenum glBlendOp(BlendOp op) {
    switch (op) {
        case BlendOp::Add: return GL_FUNC_ADD;
        case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
        case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
        case BlendOp::Min: return GL_MIN;
        case BlendOp::Max: return GL_MAX;
    }
    return GL_FUNC_ADD;
}

// The fixed-function stage the game uses is emulated by one small program per combination of the
// states in use (pre-transformed or transformed vertices, texture-coordinate transform, fog,
// texture stage 0 operations and arguments, alpha test), made on first use and kept, so each
// pixel runs only what its state needs. Batches of world quads take their matrices and factor
// from per-instance attributes in a program of their own; its arithmetic is the same.
struct ProgramKey {
    bool m_screen = true;
    bool m_instanced = false;
    bool m_texTransform = false;
    bool m_fog = false;
    TexOp m_colorOp = TexOp::Disable, m_alphaOp = TexOp::Disable;
    TexArg m_colorArg1 = TexArg::Diffuse, m_colorArg2 = TexArg::Diffuse;
    TexArg m_alphaArg1 = TexArg::Diffuse, m_alphaArg2 = TexArg::Diffuse;
    bool m_alphaTest = false;
    CmpFunc m_alphaFunc = CmpFunc::Always;
    bool operator==(const ProgramKey&) const = default;
};

const char* kVersion = "#version 330 core\n";

const char* kVertexHead = R"(layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
out vec4 v_color;
out vec2 v_uv;
out float v_fog;
)";

// a_pos is x, y, z, rhw in target pixels; pixel centres sit at whole numbers here and at .5 in
// the target.
const char* kVertexScreen = R"(uniform vec2 u_target;
void main() {
    v_color = a_color;
    v_fog = 1.0;
    float w = a_pos.w > 0.0 ? 1.0 / a_pos.w : 1.0;
    vec2 ndc = (a_pos.xy + 0.5) / u_target * 2.0 - 1.0;
    gl_Position = vec4(ndc * w, (2.0 * a_pos.z - 1.0) * w, w);
    v_uv = a_uv;
}
)";

// Per-instance matrices and factor of a batch of world quads, at the locations of InstanceData
// below; a mat4 attribute takes one location per column.
const char* kVertexInstanced = R"(layout(location = 3) in mat4 a_mvp;
layout(location = 7) in vec4 a_factor;
layout(location = 8) in mat4 a_worldView;
layout(location = 12) in mat4 a_tex;
flat out vec4 v_factor;
#define MVP a_mvp
#define WORLD_VIEW a_worldView
#define TEX a_tex
)";

const char* kVertexUniforms = R"(uniform mat4 u_mvp;
uniform mat4 u_worldView;
uniform mat4 u_tex;
#define MVP u_mvp
#define WORLD_VIEW u_worldView
#define TEX u_tex
)";

// Targets keep row 0 at the top: y is flipped; the half-pixel shift matches the whole-number
// pixel centres of the pre-transformed path.
const char* kVertexWorld = R"(uniform vec2 u_vpSize;
uniform vec2 u_fogRange;    // start, end
void main() {
    v_color = a_color;
    v_fog = 1.0;
#ifdef INSTANCED
    v_factor = a_factor;
#endif
    vec4 p = vec4(a_pos.xyz, 1.0);
    vec4 c = MVP * p;
    c.x += c.w / u_vpSize.x;
    c.y = -c.y + c.w / u_vpSize.y;
    c.z = 2.0 * c.z - c.w;
    gl_Position = c;
#ifdef TEX_TRANSFORM
    v_uv = (TEX * vec4(a_uv, 1.0, 0.0)).xy;
#else
    v_uv = a_uv;
#endif
#ifdef FOG
    float z = (WORLD_VIEW * p).z;
    float range = u_fogRange.y - u_fogRange.x;
    v_fog = range != 0.0 ? clamp((u_fogRange.y - z) / range, 0.0, 1.0) : (z < u_fogRange.y ? 1.0 : 0.0);
#endif
}
)";

const char* kFragmentHead = R"(in vec4 v_color;
in vec2 v_uv;
in float v_fog;
#ifdef INSTANCED
flat in vec4 v_factor;
#define FACTOR v_factor
#else
uniform vec4 u_factor;
#define FACTOR u_factor
#endif
uniform sampler2D u_sampler;
uniform float u_alphaRef;   // 0-255
uniform vec3 u_fogColor;
out vec4 o_color;
)";

bool usesTexture(TexOp op, TexArg a1, TexArg a2) {
    return (op == TexOp::SelectArg1 && a1 == TexArg::Texture) ||
           (op == TexOp::SelectArg2 && a2 == TexArg::Texture) ||
           ((op == TexOp::Modulate || op == TexOp::Add) && (a1 == TexArg::Texture || a2 == TexArg::Texture));
}
const char* argExpr(TexArg a) {
    switch (a) {
        case TexArg::Texture: return "tex";
        case TexArg::TFactor: return "FACTOR";
        case TexArg::Diffuse:
        case TexArg::Current: return "v_color";
    }
    return "v_color";
}

// The GLSL expression of one stage operation; a disabled stage passes the vertex colour.
std::string opExpr(TexOp op, TexArg a1, TexArg a2) {
    std::string x = argExpr(a1), y = argExpr(a2);
    switch (op) {
        case TexOp::SelectArg1: return x;
        case TexOp::SelectArg2: return y;
        case TexOp::Modulate: return x + " * " + y;
        case TexOp::Add: return "min(" + x + " + " + y + ", vec4(1.0))";
        case TexOp::Disable: return "v_color";
    }
    return "v_color";
}

const char* cmpExpr(CmpFunc f) {
    switch (f) {
        case CmpFunc::Never: return "false";
        case CmpFunc::Less: return "a8 < u_alphaRef";
        case CmpFunc::Equal: return "a8 == u_alphaRef";
        case CmpFunc::LessEqual: return "a8 <= u_alphaRef";
        case CmpFunc::Greater: return "a8 > u_alphaRef";
        case CmpFunc::NotEqual: return "a8 != u_alphaRef";
        case CmpFunc::GreaterEqual: return "a8 >= u_alphaRef";
        case CmpFunc::Always: return "true";
    }
    return "true";
}

std::string fragmentSource(const ProgramKey& k) {
    std::string s = kVersion;
    if (k.m_instanced) s += "#define INSTANCED\n";
    s += kFragmentHead;
    s += "void main() {\n";
    if (usesTexture(k.m_colorOp, k.m_colorArg1, k.m_colorArg2) ||
        usesTexture(k.m_alphaOp, k.m_alphaArg1, k.m_alphaArg2))
        s += "    vec4 tex = texture(u_sampler, v_uv);\n";
    s += "    vec3 rgb = (" + opExpr(k.m_colorOp, k.m_colorArg1, k.m_colorArg2) + ").rgb;\n";
    s += "    float a = (" + opExpr(k.m_alphaOp, k.m_alphaArg1, k.m_alphaArg2) + ").a;\n";
    if (k.m_alphaTest && k.m_alphaFunc != CmpFunc::Always) {
        s += "    float a8 = floor(a * 255.0 + 0.5);\n";
        s += std::string("    if (!(") + cmpExpr(k.m_alphaFunc) + ")) discard;\n";
    }
    if (k.m_fog) s += "    rgb = mix(u_fogColor, rgb, v_fog);\n";
    s += "    o_color = vec4(rgb, a);\n}\n";
    return s;
}

std::string vertexSource(const ProgramKey& k) {
    std::string s = std::string(kVersion) + kVertexHead;
    if (k.m_screen) return s + kVertexScreen;
    if (k.m_instanced) s += std::string("#define INSTANCED\n") + kVertexInstanced;
    else s += kVertexUniforms;
    if (k.m_texTransform) s += "#define TEX_TRANSFORM\n";
    if (k.m_fog) s += "#define FOG\n";
    return s + kVertexWorld;
}

// One quad's attributes in a batch: the matrices as GL reads a mat4 attribute (column j is our
// row j, as with the uniforms), then the factor.
constexpr int kInstanceMvp = 3, kInstanceFactor = 7, kInstanceWorldView = 8, kInstanceTex = 12;
constexpr int kInstanceLocations = 13;  // locations 3 to 15
struct InstanceData {
    float m_mvp[16];
    float m_factor[4];
    float m_worldView[16];
    float m_tex[16];
};

// A value as last sent to GL; unknown until first sent, or after code that changed it directly.
template <class T> struct Sent {
    T m_value{};
    bool m_known = false;
    // True when `v` differs from what GL holds (and records it as held).
    bool change(const T& v) {
        if (m_known && m_value == v) return false;
        m_value = v;
        m_known = true;
        return true;
    }
    void forget() { m_known = false; }
};

template <int N> struct Floats {
    float f[N];
    bool operator==(const Floats&) const = default;
};
using Mat4Bits = Floats<16>;
Mat4Bits bitsOf(const Mat4& m) {
    Mat4Bits b;
    std::memcpy(b.f, &m.m[0][0], sizeof b.f);
    return b;
}

// An ARGB colour as the shaders take it: red, green, blue, alpha in 0..1.
Floats<4> factorOf(uint32_t c) {
    auto unit = [](uint32_t v, int shift) { return ((v >> shift) & 0xFF) / 255.0f; };
    return {{unit(c, 16), unit(c, 8), unit(c, 0), unit(c, 24)}};
}

struct Rect {
    GLint x, y, w, h;
    bool operator==(const Rect&) const = default;
    bool empty() const { return w <= 0 || h <= 0; }
};
Rect intersect(const Rect& a, const Rect& b) {
    GLint x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    GLint x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}
// The bounding box of both.
Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    GLint x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    GLint x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}
bool contains(const Rect& outer, const Rect& inner) {
    return inner.empty() ||
           (inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
            inner.y + inner.h <= outer.y + outer.h);
}
bool overlaps(const Rect& a, const Rect& b) { return !intersect(a, b).empty(); }

// What a colour or depth buffer is known to hold: outside `m_dirty` (the bounding box of what was
// drawn or cleared otherwise since) every pixel is the value of its last whole clear. A whole clear
// waits (`m_pending`) until the buffer is drawn into, sampled or read, so a clear that the next one
// replaces, or that repeats what the buffer holds, costs no fill.
struct Contents {
    bool m_known = false;
    uint32_t m_value = 0;  // colour: the cleared RGB (no target keeps alpha); depth: the float's bits
    Rect m_dirty{0, 0, 0, 0};
    bool m_pending = false;
    bool uniform() const { return m_known && m_dirty.empty(); }
    // A clear of `r` (inside `whole`) to `v` has been sent.
    void cleared(const Rect& r, const Rect& whole, uint32_t v) {
        if (contains(r, whole)) *this = {true, v, {0, 0, 0, 0}, false};
        else if (m_known && m_value == v && contains(r, m_dirty)) m_dirty = {0, 0, 0, 0};
        else if (m_known && m_value != v) m_dirty = unite(m_dirty, r);
    }
    void drawn(const Rect& r) {
        if (m_known) m_dirty = unite(m_dirty, r);
    }
};

// A colour buffer of the device (the back buffer or a render target) and whether the back buffer's
// depth buffer is attached to it.
struct ColourBuffer {
    Contents m_colour;
    bool m_hasDepth = false;
};

// A colour op whose RGB is the texel times something, or the texel itself: black on a black texel.
bool scalesTexel(TexOp op, TexArg a1, TexArg a2) {
    return (op == TexOp::Modulate && (a1 == TexArg::Texture || a2 == TexArg::Texture)) ||
           (op == TexOp::SelectArg1 && a1 == TexArg::Texture) ||
           (op == TexOp::SelectArg2 && a2 == TexArg::Texture);
}

// Whether the stage gives an opaque texel's RGB unchanged and alpha 1 for vertex colour `c`.
bool keepsOpaqueTexel(const RenderStates& rs, uint32_t c) {
    auto value = [&](TexArg a) { return a == TexArg::TFactor ? rs.m_textureFactor : c; };
    auto white = [&](TexArg a) { return a != TexArg::Texture && (value(a) & 0xFFFFFFu) == 0xFFFFFFu; };
    auto alpha = [&](TexArg a) { return a == TexArg::Texture ? 0xFFu : value(a) >> 24; };
    const TexArg c1 = rs.m_colorArg1, c2 = rs.m_colorArg2, a1 = rs.m_alphaArg1, a2 = rs.m_alphaArg2;
    bool rgb = (rs.m_colorOp == TexOp::SelectArg1 && c1 == TexArg::Texture) ||
               (rs.m_colorOp == TexOp::SelectArg2 && c2 == TexArg::Texture) ||
               (rs.m_colorOp == TexOp::Modulate &&
                ((c1 == TexArg::Texture && white(c2)) || (c2 == TexArg::Texture && white(c1))));
    uint32_t a = 0;
    switch (rs.m_alphaOp) {
        case TexOp::SelectArg1: a = alpha(a1); break;
        case TexOp::SelectArg2: a = alpha(a2); break;
        case TexOp::Modulate: a = alpha(a1) == 0xFFu && alpha(a2) == 0xFFu ? 0xFFu : 0u; break;
        case TexOp::Add: a = std::min(0xFFu, alpha(a1) + alpha(a2)); break;
        case TexOp::Disable: a = c >> 24; break;
    }
    return rgb && a == 0xFFu;
}

bool passes(CmpFunc f, int v, int ref) {
    switch (f) {
        case CmpFunc::Never: return false;
        case CmpFunc::Less: return v < ref;
        case CmpFunc::Equal: return v == ref;
        case CmpFunc::LessEqual: return v <= ref;
        case CmpFunc::Greater: return v > ref;
        case CmpFunc::NotEqual: return v != ref;
        case CmpFunc::GreaterEqual: return v >= ref;
        case CmpFunc::Always: return true;
    }
    return true;
}

// A blend factor's value when source and destination alpha are 1 (every buffer reads as opaque):
// 1, 0, or -1 for a factor that takes colours.
int opaqueFactor(BlendFactor f) {
    switch (f) {
        case BlendFactor::One:
        case BlendFactor::SrcAlpha:
        case BlendFactor::DestAlpha: return 1;
        case BlendFactor::Zero:
        case BlendFactor::InvSrcAlpha:
        case BlendFactor::InvDestAlpha: return 0;
        default: return -1;
    }
}

// The pre-transformed textured vertex as the device reads it.
struct ScreenTexVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(ScreenTexVertex) == 28);

// A whole number held exactly by `v`.
bool whole(double v) { return std::abs(v) < 1e7 && v == std::floor(v); }

uint32_t floatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

struct GlProgram {
    ProgramKey m_key;
    GLuint m_name = 0;
    GLint u_target = -1, u_vpSize = -1, u_mvp = -1, u_worldView = -1, u_tex = -1, u_fogRange = -1,
          u_factor = -1, u_alphaRef = -1, u_fogColor = -1;
    Sent<Floats<2>> m_target, m_vpSize, m_fogRange;
    Sent<Mat4Bits> m_mvp, m_worldView, m_tex;
    Sent<Floats<4>> m_factor;
    Sent<Floats<3>> m_fogColor;
    Sent<float> m_alphaRef;
};

class GlDevice : public GfxDevice {
public:
    GlFuncs gl;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    GLuint m_fbo = 0, m_color = 0, m_depth = 0;
    GLuint m_vao = 0, m_vbo = 0, m_sampler = 0, m_white = 0;
    size_t m_vboSize = 0, m_vboUsed = 0;
    int m_maxTexture = 0;
    std::vector<uint8_t> m_upload;
    std::vector<InstanceData> m_instances;
    std::vector<std::unique_ptr<GlProgram>> m_programs;
    bool m_programFailed = false;

    // What each buffer holds, by framebuffer name; the depth buffer is the back buffer's, shared by
    // the render targets of its size.
    std::unordered_map<GLuint, ColourBuffer> m_buffers;
    Contents m_depthContents;

    // What GL holds, so that a draw sends only what changed since the last one.
    struct Pair {
        GLenum a, b;
        bool operator==(const Pair&) const = default;
    };
    Sent<GLuint> m_sentFbo, m_sentProgram, m_sentTexture;
    Sent<bool> m_sentDepthTest, m_sentDepthWrite, m_sentBlend, m_sentCull, m_sentMultisample, m_sentScissor;
    Sent<GLenum> m_sentDepthFunc, m_sentBlendOp, m_sentFrontFace, m_sentMag, m_sentMin, m_sentWrapS,
        m_sentWrapT;
    Sent<Pair> m_sentBlendFunc;
    Sent<Rect> m_sentScissorRect, m_sentViewport;
    Sent<Floats<2>> m_sentDepthRange;
    Sent<VertexFormat> m_sentFormat;

    ~GlDevice() override {
        if (m_context) {
            SDL_GL_MakeCurrent(m_window, m_context);
            for (TextureSlot& t : m_textureSlots)
                if (t.m_used) nativeRelease(t);
            if (m_fbo) gl.DeleteFramebuffers(1, &m_fbo);
            if (m_color) gl.DeleteTextures(1, &m_color);
            if (m_white) gl.DeleteTextures(1, &m_white);
            if (m_depth) gl.DeleteRenderbuffers(1, &m_depth);
            if (m_vbo) gl.DeleteBuffers(1, &m_vbo);
            if (m_vao) gl.DeleteVertexArrays(1, &m_vao);
            if (m_sampler) gl.DeleteSamplers(1, &m_sampler);
            for (auto& p : m_programs) gl.DeleteProgram(p->m_name);
            SDL_GL_DeleteContext(m_context);
        }
    }

    bool init(const DeviceDesc& desc) {
        m_desc = desc;
        if (!gl.load() || !makeBackBuffer()) return false;
        // The programs of the first draws, made here so that a driver that cannot compile them
        // fails the device at once.
        ProgramKey screen, world;
        world.m_screen = false;
        if (!program(screen) || !program(world)) return false;
        gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTexture);
        for (auto& t : m_transforms) t = Mat4::identity();
        gl.GenVertexArrays(1, &m_vao);
        gl.BindVertexArray(m_vao);
        gl.GenBuffers(1, &m_vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, m_vbo);
        gl.EnableVertexAttribArray(0);
        for (int i = 0; i < kInstanceLocations; i++) gl.VertexAttribDivisor(kInstanceMvp + i, 1);
        gl.GenSamplers(1, &m_sampler);
        gl.BindSampler(0, m_sampler);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.CullFace(GL_BACK);
        gl.ActiveTexture(GL_TEXTURE0);
        const uint32_t white = 0xFFFFFFFFu;
        gl.GenTextures(1, &m_white);
        bindTexture(m_white);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        m_viewport.m_width = desc.m_width;
        m_viewport.m_height = desc.m_height;
        setViewport(m_viewport);
        setSwapInterval(desc.m_swapInterval);
        setRenderStates(fixedRenderStates());
        return gl.GetError() == GL_NO_ERROR;
    }

    GLuint compile(GLenum kind, const std::string& text) {
        GLuint sh = gl.CreateShader(kind);
        const char* src = text.c_str();
        gl.ShaderSource(sh, 1, &src, nullptr);
        gl.CompileShader(sh);
        GLint ok = 0;
        gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            gl.GetShaderInfoLog(sh, sizeof log, nullptr, log);
            std::fprintf(stderr, "shader: %s\n", log);
            gl.DeleteShader(sh);
            return 0;
        }
        return sh;
    }

    // The program of a state combination, made on first use and kept; null when it cannot be made.
    GlProgram* program(const ProgramKey& key) {
        for (auto& p : m_programs)
            if (p->m_key == key) return p.get();
        GLuint vs = compile(GL_VERTEX_SHADER, vertexSource(key));
        GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource(key));
        if (!vs || !fs) {
            if (vs) gl.DeleteShader(vs);
            if (fs) gl.DeleteShader(fs);
            return nullptr;
        }
        GLuint name = gl.CreateProgram();
        gl.AttachShader(name, vs);
        gl.AttachShader(name, fs);
        gl.LinkProgram(name);
        gl.DeleteShader(vs);
        gl.DeleteShader(fs);
        GLint ok = 0;
        gl.GetProgramiv(name, GL_LINK_STATUS, &ok);
        if (!ok) {
            gl.DeleteProgram(name);
            return nullptr;
        }
        auto p = std::make_unique<GlProgram>();
        p->m_key = key;
        p->m_name = name;
#define MV_UNIFORM(n) p->u_##n = gl.GetUniformLocation(name, "u_" #n);
        MV_UNIFORM(target)
        MV_UNIFORM(vpSize)
        MV_UNIFORM(mvp)
        MV_UNIFORM(worldView)
        MV_UNIFORM(tex)
        MV_UNIFORM(fogRange)
        MV_UNIFORM(factor)
        MV_UNIFORM(alphaRef)
        MV_UNIFORM(fogColor)
#undef MV_UNIFORM
        useProgram(name);
        gl.Uniform1i(gl.GetUniformLocation(name, "u_sampler"), 0);
        m_programs.push_back(std::move(p));
        return m_programs.back().get();
    }

    bool makeBackBuffer() {
        gl.GenTextures(1, &m_color);
        gl.BindTexture(GL_TEXTURE_2D, m_color);
        // With alpha, which the window blit of some drivers needs; no draw sees it (see applyStates).
        gl.TexImage2D(GL_TEXTURE_2D, 0, m_desc.m_16bit ? GL_RGB565 : GL_RGBA8, m_desc.m_width,
                      m_desc.m_height, 0, m_desc.m_16bit ? GL_RGB : GL_RGBA,
                      m_desc.m_16bit ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.GenRenderbuffers(1, &m_depth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, m_depth);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, m_desc.m_width, m_desc.m_height);
        gl.GenFramebuffers(1, &m_fbo);
        bindFbo(m_fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_color, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        // New buffers hold nothing defined: they start as black and the far depth, cleared on first use.
        m_buffers[m_fbo] = {{true, 0, {0, 0, 0, 0}, true}, true};
        m_depthContents = {true, floatBits(1.0f), {0, 0, 0, 0}, true};
        return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    GLuint targetFbo() const {
        const TextureSlot* t = findTexture(m_target);
        return t ? t->m_native2 : m_fbo;
    }
    void targetSize(int* w, int* h) const {
        const TextureSlot* t = findTexture(m_target);
        *w = t ? t->m_desc.m_width : m_desc.m_width;
        *h = t ? t->m_desc.m_height : m_desc.m_height;
    }

    // ---- State setters: each sends only a change.
    void bindFbo(GLuint f) {
        if (m_sentFbo.change(f)) gl.BindFramebuffer(GL_FRAMEBUFFER, f);
    }
    void useProgram(GLuint p) {
        if (m_sentProgram.change(p)) gl.UseProgram(p);
    }
    void bindTexture(GLuint t) {
        if (m_sentTexture.change(t)) gl.BindTexture(GL_TEXTURE_2D, t);
    }
    void enable(Sent<bool>& sent, GLenum cap, bool on) {
        if (!sent.change(on)) return;
        if (on) gl.Enable(cap);
        else gl.Disable(cap);
    }
    void depthWrite(bool on) {
        if (m_sentDepthWrite.change(on)) gl.DepthMask(on ? GL_TRUE : GL_FALSE);
    }
    void scissor(const Viewport& vp) { scissor(Rect{vp.m_x, vp.m_y, vp.m_width, vp.m_height}); }
    void scissor(const Rect& r) {
        enable(m_sentScissor, GL_SCISSOR_TEST, true);
        if (m_sentScissorRect.change(r)) gl.Scissor(r.x, r.y, r.w, r.h);
    }
    void samplerParam(Sent<GLenum>& sent, GLenum name, GLenum value) {
        if (sent.change(value)) gl.SamplerParameteri(m_sampler, name, static_cast<GLint>(value));
    }

    void beginScene() override { bindFbo(targetFbo()); }
    void endScene() override {}

    // ---- What the buffers hold: work that can change no pixel is left out.
    ColourBuffer* buffer(GLuint fbo) {
        auto it = m_buffers.find(fbo);
        return it == m_buffers.end() ? nullptr : &it->second;
    }
    Rect targetRect() const {
        Rect r{0, 0, 0, 0};
        targetSize(&r.w, &r.h);
        return r;
    }
    // The pixels a clear or draw of the moment can reach: the viewport inside the target.
    Rect reachRect() const {
        return intersect(Rect{m_viewport.m_x, m_viewport.m_y, m_viewport.m_width, m_viewport.m_height},
                         targetRect());
    }
    void sendClearColour(uint32_t argb) {
        gl.ClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                      ((argb >> 24) & 0xFF) / 255.0f);
    }
    // Sends the whole clear a buffer is still waiting for.
    void fillColour(GLuint fbo, ColourBuffer& b, const Rect& whole) {
        if (!b.m_colour.m_pending) return;
        b.m_colour.m_pending = false;
        bindFbo(fbo);
        scissor(whole);
        sendClearColour(0xFF000000u | b.m_colour.m_value);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    void fillDepth() {
        if (!m_depthContents.m_pending) return;
        m_depthContents.m_pending = false;
        float d;
        std::memcpy(&d, &m_depthContents.m_value, sizeof d);
        bindFbo(m_fbo);
        scissor(Rect{0, 0, m_desc.m_width, m_desc.m_height});
        gl.ClearDepth(d);
        depthWrite(true);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
    }
    void fillBackBuffer() {
        if (ColourBuffer* b = buffer(m_fbo))
            fillColour(m_fbo, *b, Rect{0, 0, m_desc.m_width, m_desc.m_height});
    }
    // Whether a clear of `r` to `v` can wait or be left out. Otherwise the buffer's waiting whole
    // clear is sent first (`fill`), and the clear is recorded as sent.
    template <class F> bool clearLater(Contents& c, const Rect& r, const Rect& whole, uint32_t v, F fill) {
        if (m_skipHidden && c.uniform() && c.m_value == v) {
            m_skipped++;
            return true;
        }
        if (m_skipHidden && contains(r, whole)) {
            if (c.m_pending) m_skipped++;  // the waiting clear is replaced unseen
            c = {true, v, {0, 0, 0, 0}, true};
            return true;
        }
        fill();
        c.cleared(r, whole, v);
        return false;
    }

    void clear(uint32_t flags, uint32_t argb, float depth) override {
        GLuint fbo = targetFbo();
        ColourBuffer* b = buffer(fbo);
        Rect whole = targetRect(), r = reachRect();
        bool colour = (flags & kClearColor) != 0, depthToo = (flags & kClearDepth) != 0;
        if (b && colour)
            colour =
                !clearLater(b->m_colour, r, whole, argb & 0xFFFFFFu, [&] { fillColour(fbo, *b, whole); });
        // A target without the depth buffer has none to clear.
        if (b && depthToo)
            depthToo =
                b->m_hasDepth && !clearLater(m_depthContents, r, Rect{0, 0, m_desc.m_width, m_desc.m_height},
                                             floatBits(depth), [&] { fillDepth(); });
        GLbitfield bits = 0;
        if (colour) {
            bits |= GL_COLOR_BUFFER_BIT;
            sendClearColour(argb);
        }
        if (depthToo) {
            bits |= GL_DEPTH_BUFFER_BIT;
            gl.ClearDepth(depth);
            depthWrite(true);
        }
        if (!bits) return;
        bindFbo(fbo);
        scissor(m_viewport);
        gl.Clear(bits);
    }

    // True when a draw of the moment can change no pixel: its target is black where it can reach,
    // its texture is a black render target, the stage's colour is that texel scaled (so every
    // fragment is black, and black blended onto black stays black whatever the factors and
    // operation), no fog, and it writes no depth. What it may do to the back buffer's alpha is never
    // seen.
    bool hiddenDraw(bool screen) const {
        if (!m_skipHidden) return false;
        const RenderStates& rs = m_states;
        auto it = m_buffers.find(targetFbo());
        if (it == m_buffers.end()) return false;
        const ColourBuffer& b = it->second;
        if (!b.m_colour.m_known || b.m_colour.m_value != 0 || overlaps(b.m_colour.m_dirty, reachRect()))
            return false;
        if (rs.m_depthEnable && rs.m_depthWrite && b.m_hasDepth) return false;
        if (keyFor(screen).m_fog || !scalesTexel(rs.m_colorOp, rs.m_colorArg1, rs.m_colorArg2)) return false;
        const TextureSlot* t = findTexture(m_texture);
        if (!t || !t->m_desc.m_renderTarget) return false;
        auto src = m_buffers.find(t->m_native2);
        return src != m_buffers.end() && src->second.m_colour.uniform() && src->second.m_colour.m_value == 0;
    }

    // A draw of a render target's texels one to one onto whole pixels, each texel replacing its
    // pixel unchanged (an opaque texel, a stage that passes it, a blend that keeps the source, or
    // adds it to black, no depth work), gives the texels themselves: such a copy between targets
    // (the frame's passes through the render targets) is sent as a framebuffer copy, without
    // shading or blending a pixel. False when the draw is not such a copy.
    bool copyAsBlit(Primitive prim, VertexFormat format, const void* vertices, int count) {
        if (!m_skipHidden || prim != Primitive::TriangleList || format != VertexFormat::ScreenTex ||
            count != 6)
            return false;
        const RenderStates& rs = m_states;
        const GLuint fbo = targetFbo();
        ColourBuffer* b = buffer(fbo);
        const TextureSlot* t = findTexture(m_texture);
        if (!b || !t || !t->m_desc.m_renderTarget || t->m_native2 == fbo) return false;
        ColourBuffer* src = buffer(t->m_native2);
        // Both of 8-bit channels, so the copy converts nothing.
        const TextureSlot* dt = findTexture(m_target);
        if (!src || t->m_desc.m_format == TexFormat::R5G6B5 ||
            (dt ? dt->m_desc.m_format == TexFormat::R5G6B5 : m_desc.m_16bit))
            return false;
        if (rs.m_depthEnable && b->m_hasDepth && (rs.m_depthWrite || rs.m_depthFunc != CmpFunc::Always))
            return false;
        if (rs.m_cull != CullMode::None) return false;
        // Two triangles that tile an upright rectangle: each takes three of its corners, and the
        // corners they leave out are opposite.
        ScreenTexVertex v[6];
        std::memcpy(v, vertices, sizeof v);
        const ScreenTexVertex& q0 = v[0];
        float xl = q0.x, xr = q0.x, yt = q0.y, yb = q0.y;
        for (const ScreenTexVertex& q : v) {
            if (q.z != q0.z || q.rhw != q0.rhw || q.color != q0.color) return false;
            xl = std::min(xl, q.x), xr = std::max(xr, q.x), yt = std::min(yt, q.y), yb = std::max(yb, q.y);
        }
        if (!(q0.z >= 0.0f && q0.z <= 1.0f)) return false;
        float cu[2] = {}, cv[2] = {};
        bool seenU[2] = {}, seenV[2] = {};
        int masks[2] = {};
        for (int i = 0; i < 6; i++) {
            const ScreenTexVertex& q = v[i];
            if ((q.x != xl && q.x != xr) || (q.y != yt && q.y != yb)) return false;
            const int right = q.x == xr, bottom = q.y == yb;
            if ((seenU[right] && cu[right] != q.u) || (seenV[bottom] && cv[bottom] != q.v)) return false;
            cu[right] = q.u, cv[bottom] = q.v, seenU[right] = seenV[bottom] = true;
            masks[i / 3] |= 1 << (right + 2 * bottom);
        }
        const int leftOut = (masks[0] ^ 0xF) | (masks[1] ^ 0xF);
        if (std::popcount(static_cast<unsigned>(masks[0])) != 3 ||
            std::popcount(static_cast<unsigned>(masks[1])) != 3 || (leftOut != 0x9 && leftOut != 0x6))
            return false;
        // Edges on pixel edges (centres sit at whole numbers), texels on pixels one to one.
        const double x0 = xl + 0.5, x1 = xr + 0.5, y0 = yt + 0.5, y1 = yb + 0.5;
        const double tw = t->m_desc.m_width, th = t->m_desc.m_height;
        const double u0 = cu[0] * tw, u1 = cu[1] * tw, v0 = cv[0] * th, v1 = cv[1] * th;
        if (!whole(x0) || !whole(x1) || !whole(y0) || !whole(y1) || !whole(u0) || !whole(v0)) return false;
        if (x1 <= x0 || y1 <= y0 || u1 - u0 != x1 - x0 || v1 - v0 != y1 - y0) return false;
        if (u0 < 0 || v0 < 0 || u1 > tw || v1 > th) return false;
        if (!keepsOpaqueTexel(rs, q0.color)) return false;
        if (rs.m_alphaTest && !passes(rs.m_alphaFunc, 0xFF, rs.m_alphaRef)) return false;
        const Rect quad{static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLint>(x1 - x0),
                        static_cast<GLint>(y1 - y0)};
        const Rect r = intersect(quad, reachRect());
        if (r.empty()) return false;
        if (rs.m_blendEnable) {
            const int sf = opaqueFactor(rs.m_srcBlend), df = opaqueFactor(rs.m_destBlend);
            const bool black =
                b->m_colour.m_known && b->m_colour.m_value == 0 && !overlaps(b->m_colour.m_dirty, r);
            if (rs.m_blendOp != BlendOp::Add || sf != 1 || (df != 0 && !(df == 1 && black))) return false;
        }
        m_drawCalls++;
        m_skipped++;
        const GLint sx = static_cast<GLint>(u0) + (r.x - quad.x),
                    sy = static_cast<GLint>(v0) + (r.y - quad.y);
        fillColour(t->m_native2, *src, Rect{0, 0, t->m_desc.m_width, t->m_desc.m_height});
        // A copy over the whole target replaces its waiting clear unseen.
        if (contains(r, targetRect()) && b->m_colour.m_pending) b->m_colour.m_pending = false;
        else fillColour(fbo, *b, targetRect());
        b->m_colour.drawn(r);
        enable(m_sentScissor, GL_SCISSOR_TEST, false);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, t->m_native2);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        m_sentFbo.forget();
        gl.BlitFramebuffer(sx, sy, sx + r.w, sy + r.h, r.x, r.y, r.x + r.w, r.y + r.h, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
        bindFbo(fbo);
        return true;
    }

    // A draw is about to be sent: the buffers it reads and writes get their waiting clears, and
    // what it may change is recorded.
    void touchBuffers() {
        const RenderStates& rs = m_states;
        GLuint fbo = targetFbo();
        ColourBuffer* b = buffer(fbo);
        if (!b) return;
        if (const TextureSlot* t = findTexture(m_texture); t && t->m_desc.m_renderTarget)
            if (ColourBuffer* src = buffer(t->m_native2))
                fillColour(t->m_native2, *src, Rect{0, 0, t->m_desc.m_width, t->m_desc.m_height});
        fillColour(fbo, *b, targetRect());
        Rect r = reachRect();
        b->m_colour.drawn(r);
        if (rs.m_depthEnable && b->m_hasDepth) {
            fillDepth();
            if (rs.m_depthWrite) m_depthContents.drawn(r);
        }
    }

    // Targets store row 0 at GL's y = 0, so a viewport from the top maps without flipping; the
    // draw code flips clip-space y instead. Applied at each draw.
    void setViewport(const Viewport& vp) override { m_viewport = vp; }

    void setTransform(TransformKind kind, const Mat4& m) override { m_transforms[kind] = m; }

    void setRenderStates(const RenderStates& rs) override { m_states = rs; }

    void applyStates() {
        const RenderStates& rs = m_states;
        enable(m_sentDepthTest, GL_DEPTH_TEST, rs.m_depthEnable);
        if (m_sentDepthFunc.change(glCmp(rs.m_depthFunc))) gl.DepthFunc(glCmp(rs.m_depthFunc));
        depthWrite(rs.m_depthWrite);
        enable(m_sentBlend, GL_BLEND, rs.m_blendEnable);
        if (rs.m_blendEnable) {
            // The back buffer's format reads as opaque, as the render targets' (which have no alpha)
            // do: its stored alpha is never a blend factor, so no draw's alpha is ever seen.
            bool opaque = targetFbo() == m_fbo;
            GLenum src = glBlend(rs.m_srcBlend, opaque), dst = glBlend(rs.m_destBlend, opaque);
            if (m_sentBlendFunc.change({src, dst})) gl.BlendFunc(src, dst);
            if (m_sentBlendOp.change(glBlendOp(rs.m_blendOp))) gl.BlendEquation(glBlendOp(rs.m_blendOp));
        }
        enable(m_sentCull, GL_CULL_FACE, rs.m_cull != CullMode::None);
        // The stored-flipped targets reverse the screen winding once more.
        GLenum front = rs.m_cull == CullMode::Clockwise ? GL_CW : GL_CCW;
        if (rs.m_cull != CullMode::None && m_sentFrontFace.change(front)) gl.FrontFace(front);
        enable(m_sentMultisample, GL_MULTISAMPLE, rs.m_multisample);
        samplerParam(m_sentMag, GL_TEXTURE_MAG_FILTER,
                     rs.m_magFilter == Filter::Point ? GL_NEAREST : GL_LINEAR);
        samplerParam(m_sentMin, GL_TEXTURE_MIN_FILTER,
                     rs.m_minFilter == Filter::Point ? GL_NEAREST : GL_LINEAR);
        auto wrap = [](Address a) -> GLenum {
            return a == Address::Wrap     ? GL_REPEAT
                   : a == Address::Mirror ? GL_MIRRORED_REPEAT
                                          : GL_CLAMP_TO_EDGE;
        };
        samplerParam(m_sentWrapS, GL_TEXTURE_WRAP_S, wrap(rs.m_addressU));
        samplerParam(m_sentWrapT, GL_TEXTURE_WRAP_T, wrap(rs.m_addressV));
    }

    ProgramKey keyFor(bool screen, bool instanced = false) const {
        const RenderStates& rs = m_states;
        ProgramKey k;
        k.m_screen = screen;
        k.m_instanced = !screen && instanced;
        k.m_texTransform = !screen && rs.m_texCoordCount == 2;
        k.m_fog = !screen && rs.m_fogEnable && rs.m_fogVertexMode == FogMode::Linear;
        k.m_colorOp = rs.m_colorOp;
        k.m_colorArg1 = rs.m_colorArg1;
        k.m_colorArg2 = rs.m_colorArg2;
        k.m_alphaOp = rs.m_alphaOp;
        k.m_alphaArg1 = rs.m_alphaArg1;
        k.m_alphaArg2 = rs.m_alphaArg2;
        k.m_alphaTest = rs.m_alphaTest && rs.m_alphaFunc != CmpFunc::Always;
        k.m_alphaFunc = k.m_alphaTest ? rs.m_alphaFunc : CmpFunc::Always;
        return k;
    }

    // World x view and world x view x projection, as both a single draw and a batch send them.
    void worldMatrices(const Mat4& world, Mat4* wv, Mat4* mvp) const {
        *wv = multiply(world, m_transforms[kTransformView]);
        *mvp = multiply(*wv, m_transforms[kTransformProjection]);
    }

    void sendUniforms(GlProgram& p, bool screen, int tw, int th) {
        const RenderStates& rs = m_states;
        if (screen) {
            Floats<2> target{{static_cast<float>(tw), static_cast<float>(th)}};
            if (p.m_target.change(target)) gl.Uniform2f(p.u_target, target.f[0], target.f[1]);
        } else {
            Floats<2> vp{{static_cast<float>(m_viewport.m_width > 0 ? m_viewport.m_width : 1),
                          static_cast<float>(m_viewport.m_height > 0 ? m_viewport.m_height : 1)}};
            if (p.m_vpSize.change(vp)) gl.Uniform2f(p.u_vpSize, vp.f[0], vp.f[1]);
            if (p.m_key.m_fog) {
                Floats<2> range{{rs.m_fogStart, rs.m_fogEnd}};
                if (p.m_fogRange.change(range)) gl.Uniform2f(p.u_fogRange, range.f[0], range.f[1]);
            }
            // A batch brings its own matrices and factor (the program has no such uniforms).
            if (!p.m_key.m_instanced) {
                Mat4 wv, mvp;
                worldMatrices(m_transforms[kTransformWorld], &wv, &mvp);
                if (p.m_mvp.change(bitsOf(mvp))) gl.UniformMatrix4fv(p.u_mvp, 1, GL_FALSE, &mvp.m[0][0]);
                if (p.m_key.m_fog && p.m_worldView.change(bitsOf(wv)))
                    gl.UniformMatrix4fv(p.u_worldView, 1, GL_FALSE, &wv.m[0][0]);
                if (p.m_key.m_texTransform && p.m_tex.change(bitsOf(m_transforms[kTransformTexture0])))
                    gl.UniformMatrix4fv(p.u_tex, 1, GL_FALSE, &m_transforms[kTransformTexture0].m[0][0]);
            }
        }
        if (p.u_factor >= 0) {
            Floats<4> f = factorOf(rs.m_textureFactor);
            if (p.m_factor.change(f)) gl.Uniform4f(p.u_factor, f.f[0], f.f[1], f.f[2], f.f[3]);
        }
        if (p.u_fogColor >= 0) {
            Floats<4> f = factorOf(rs.m_fogColor);
            Floats<3> c{{f.f[0], f.f[1], f.f[2]}};
            if (p.m_fogColor.change(c)) gl.Uniform3f(p.u_fogColor, c.f[0], c.f[1], c.f[2]);
        }
        if (p.u_alphaRef >= 0 && p.m_alphaRef.change(static_cast<float>(rs.m_alphaRef)))
            gl.Uniform1f(p.u_alphaRef, static_cast<float>(rs.m_alphaRef));
    }

    // Attribute pointers start at the buffer's beginning for each format; draws then pick their
    // vertices with DrawArrays' first vertex, so a new batch re-sends nothing.
    void vertexFormat(VertexFormat format) {
        if (!m_sentFormat.change(format)) return;
        bool screen = format == VertexFormat::ScreenTex || format == VertexFormat::ScreenColor;
        int stride = vertexStride(format);
        const char* base = nullptr;
        gl.VertexAttribPointer(0, screen ? 4 : 3, GL_FLOAT, GL_FALSE, stride, base);
        int off = screen ? 16 : 12;
        if (format != VertexFormat::WorldTex) {
            gl.EnableVertexAttribArray(1);
            gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + off);
            off += 4;
        } else {
            gl.DisableVertexAttribArray(1);
            gl.VertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
        }
        if (format != VertexFormat::ScreenColor) {
            gl.EnableVertexAttribArray(2);
            gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, base + off);
        } else {
            gl.DisableVertexAttribArray(2);
        }
    }

    // Everything a draw needs but its vertices: program, target, states, clipping, viewport,
    // uniforms and texture. Null when the state combination has no program.
    GlProgram* prepareDraw(bool screen, bool instanced) {
        GlProgram* p = program(keyFor(screen, instanced));
        if (!p) {
            if (!m_programFailed) std::fprintf(stderr, "shader: a state combination has no program\n");
            m_programFailed = true;
            return nullptr;
        }
        m_drawCalls++;
        touchBuffers();
        bindFbo(targetFbo());
        useProgram(p->m_name);
        applyStates();
        int tw, th;
        targetSize(&tw, &th);
        // Both paths are clipped to the viewport; only world vertices are placed by it.
        scissor(m_viewport);
        Rect vp = screen ? Rect{0, 0, tw, th}
                         : Rect{m_viewport.m_x, m_viewport.m_y, m_viewport.m_width, m_viewport.m_height};
        if (m_sentViewport.change(vp)) gl.Viewport(vp.x, vp.y, vp.w, vp.h);
        Floats<2> range =
            screen ? Floats<2>{{0.0f, 1.0f}} : Floats<2>{{m_viewport.m_minZ, m_viewport.m_maxZ}};
        if (m_sentDepthRange.change(range)) gl.DepthRange(range.f[0], range.f[1]);
        sendUniforms(*p, screen, tw, th);
        const TextureSlot* t = findTexture(m_texture);
        bindTexture(t ? t->m_native : m_white);
        return p;
    }

    // Room for `bytes` in the one streaming buffer, at a multiple of `align`; the buffer is
    // orphaned when full. The byte offset.
    size_t streamReserve(size_t bytes, size_t align) {
        size_t at = (m_vboUsed + align - 1) / align * align;
        if (at + bytes > m_vboSize) {
            m_vboSize = std::max<size_t>(bytes, 4u << 20);
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vboSize), nullptr, GL_STREAM_DRAW);
            at = 0;
        }
        m_vboUsed = at + bytes;
        return at;
    }

    void draw(Primitive prim, VertexFormat format, const void* vertices, int count) override {
        if (count <= 0 || !vertices) return;
        bool screen = format == VertexFormat::ScreenTex || format == VertexFormat::ScreenColor;
        if (hiddenDraw(screen)) {
            m_drawCalls++;
            m_skipped++;
            return;
        }
        if (copyAsBlit(prim, format, vertices, count)) return;
        if (!prepareDraw(screen, false)) return;
        // Each draw starts at a whole vertex of its format.
        size_t stride = static_cast<size_t>(vertexStride(format));
        size_t bytes = static_cast<size_t>(count) * stride;
        size_t at = streamReserve(bytes, stride);
        gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes),
                         vertices);
        vertexFormat(format);
        GLenum mode = prim == Primitive::TriangleList    ? GL_TRIANGLES
                      : prim == Primitive::TriangleStrip ? GL_TRIANGLE_STRIP
                      : prim == Primitive::TriangleFan   ? GL_TRIANGLE_FAN
                                                         : GL_LINE_STRIP;
        gl.DrawArrays(mode, static_cast<GLint>(at / stride), count);
    }

    // One instanced draw of the quad: the per-quad matrices are made as a single draw makes its
    // uniforms, so both give the same pixels.
    void drawWorldQuads(const void* quad, const WorldQuad* quads, int count) override {
        if (count <= 0 || !quad || !quads) return;
        const WorldQuad& last = quads[count - 1];
        if (hiddenDraw(false)) {
            m_drawCalls++;
            m_skipped++;
            m_transforms[kTransformWorld] = last.m_world;
            m_transforms[kTransformTexture0] = last.m_texture;
            m_states.m_textureFactor = last.m_factor;
            return;
        }
        if (!prepareDraw(false, true)) return;
        m_instances.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; i++) {
            InstanceData& d = m_instances[static_cast<size_t>(i)];
            Mat4 wv, mvp;
            worldMatrices(quads[i].m_world, &wv, &mvp);
            std::memcpy(d.m_mvp, &mvp.m[0][0], sizeof d.m_mvp);
            std::memcpy(d.m_worldView, &wv.m[0][0], sizeof d.m_worldView);
            std::memcpy(d.m_tex, &quads[i].m_texture.m[0][0], sizeof d.m_tex);
            Floats<4> f = factorOf(quads[i].m_factor);
            std::memcpy(d.m_factor, f.f, sizeof d.m_factor);
        }
        constexpr size_t kQuadVertices = 4, kInstanceAlign = 16;
        size_t stride = static_cast<size_t>(vertexStride(VertexFormat::WorldTex));
        size_t vbytes = kQuadVertices * stride, ibytes = m_instances.size() * sizeof(InstanceData);
        size_t at = streamReserve(vbytes + kInstanceAlign + ibytes, stride);
        size_t inst = (at + vbytes + kInstanceAlign - 1) / kInstanceAlign * kInstanceAlign;
        gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(vbytes), quad);
        gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(inst), static_cast<GLsizeiptr>(ibytes),
                         m_instances.data());
        vertexFormat(VertexFormat::WorldTex);
        const char* base = nullptr;
        auto attrib = [&](int loc, size_t offset) {
            gl.EnableVertexAttribArray(static_cast<GLuint>(loc));
            gl.VertexAttribPointer(static_cast<GLuint>(loc), 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                   base + inst + offset);
        };
        for (int c = 0; c < 4; c++) {
            attrib(kInstanceMvp + c, offsetof(InstanceData, m_mvp) + 16 * c);
            attrib(kInstanceWorldView + c, offsetof(InstanceData, m_worldView) + 16 * c);
            attrib(kInstanceTex + c, offsetof(InstanceData, m_tex) + 16 * c);
        }
        attrib(kInstanceFactor, offsetof(InstanceData, m_factor));
        gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, static_cast<GLint>(at / stride), 4, count);
        for (int i = 0; i < kInstanceLocations; i++) gl.DisableVertexAttribArray(kInstanceMvp + i);
        m_transforms[kTransformWorld] = last.m_world;
        m_transforms[kTransformTexture0] = last.m_texture;
        m_states.m_textureFactor = last.m_factor;
    }

    void setTexture(TextureId tex) override { m_texture = findTexture(tex) ? tex : 0; }

    int setRenderTarget(TextureId tex) override {
        if (tex != 0) {
            const TextureSlot* t = findTexture(tex);
            if (!t || !t->m_desc.m_renderTarget) return -1;
        }
        m_target = tex;
        bindFbo(targetFbo());
        Viewport vp;
        targetSize(&vp.m_width, &vp.m_height);
        setViewport(vp);
        return 0;
    }

    bool nativeCreate(TextureSlot& slot) override {
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        bindTexture(tex);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        const TextureDesc& d = slot.m_desc;
        if (d.m_renderTarget) {
            // No alpha channel: blended alpha must not leak through copies between targets.
            bool is565 = d.m_format == TexFormat::R5G6B5;
            gl.TexImage2D(GL_TEXTURE_2D, 0, is565 ? GL_RGB565 : GL_RGB8, d.m_width, d.m_height, 0, GL_RGB,
                          is565 ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE, nullptr);
            GLuint fbo = 0;
            gl.GenFramebuffers(1, &fbo);
            bindFbo(fbo);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
            if (d.m_width == m_desc.m_width && d.m_height == m_desc.m_height)
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
            bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            bindFbo(targetFbo());
            if (!ok) {
                gl.DeleteFramebuffers(1, &fbo);
                deleteTexture(tex);
                return false;
            }
            slot.m_native2 = fbo;
            bool depth = d.m_width == m_desc.m_width && d.m_height == m_desc.m_height;
            m_buffers[fbo] = {{true, 0, {0, 0, 0, 0}, true}, depth};
        } else {
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, d.m_width, d.m_height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                          nullptr);
        }
        slot.m_native = tex;
        if (!d.m_renderTarget) nativeUpload(slot);
        return gl.GetError() == GL_NO_ERROR;
    }

    // GL gives a deleted name out again: what was bound under it is no longer known.
    void deleteTexture(GLuint tex) {
        gl.DeleteTextures(1, &tex);
        if (m_sentTexture.m_value == tex) m_sentTexture.forget();
    }

    void nativeUpload(TextureSlot& slot) override {
        nativeUploadRect(slot, 0, 0, slot.m_desc.m_width, slot.m_desc.m_height);
    }

    // The CPU copy is widened to 8-bit BGRA, so every format shows exactly what its bytes hold;
    // 32-bit texels go as they are, read in place. The rectangle is inside the texture.
    void nativeUploadRect(TextureSlot& slot, int x, int y, int w, int h) override {
        if (w <= 0 || h <= 0) return;
        const TextureDesc& d = slot.m_desc;
        int bpp = texFormatBytes(d.m_format);
        const uint8_t* pixels = nullptr;
        int rowLength = d.m_width;
        if (d.m_format == TexFormat::A8R8G8B8) {
            pixels = slot.m_pixels.data() + (static_cast<size_t>(y) * d.m_width + x) * 4;
        } else {
            m_upload.resize(static_cast<size_t>(w) * h * 4);
            uint8_t* dst = m_upload.data();
            for (int r = 0; r < h; r++) {
                const uint8_t* src =
                    slot.m_pixels.data() + (static_cast<size_t>(y + r) * d.m_width + x) * bpp;
                for (int i = 0; i < w; i++, dst += 4) {
                    uint32_t c = readTexel(d.m_format, src + static_cast<size_t>(i) * bpp);
                    dst[0] = static_cast<uint8_t>(c);
                    dst[1] = static_cast<uint8_t>(c >> 8);
                    dst[2] = static_cast<uint8_t>(c >> 16);
                    dst[3] = static_cast<uint8_t>(c >> 24);
                }
            }
            pixels = m_upload.data();
            rowLength = w;
        }
        bindTexture(slot.m_native);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    void nativeRelease(TextureSlot& slot) override {
        if (slot.m_native2) {
            GLuint fbo = slot.m_native2;
            m_buffers.erase(fbo);
            gl.DeleteFramebuffers(1, &fbo);
            if (m_sentFbo.m_value == fbo) m_sentFbo.forget();
            slot.m_native2 = 0;
        }
        if (slot.m_native) deleteTexture(slot.m_native);
    }

    int present() override {
        int ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(m_window, &ww, &wh);
        FitRect r = fitFrame(ww, wh, m_desc.m_width, m_desc.m_height);
        fillBackBuffer();
        enable(m_sentScissor, GL_SCISSOR_TEST, false);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        m_sentFbo.forget();
        // Only the bars beside a frame that does not fill the window need clearing.
        if (r.x > 0 || r.y > 0 || r.w < ww || r.h < wh) {
            gl.ClearColor(0, 0, 0, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        // Row 0 of the back buffer is the top: flip onto the window, whose origin is bottom left.
        gl.BlitFramebuffer(0, 0, m_desc.m_width, m_desc.m_height, r.x, wh - r.y, r.x + r.w, wh - r.y - r.h,
                           GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(m_window);
        bindFbo(targetFbo());
        return gl.GetError() == GL_NO_ERROR ? 0 : -1;
    }

    void setSwapInterval(int interval) override {
        if (SDL_GL_SetSwapInterval(interval) == 0) m_swapInterval = interval;
        else m_swapInterval = 0;
    }

    int maxTextureSize() const override { return m_maxTexture; }

    int readBackBuffer(uint8_t* dst, int pitch) override {
        if (pitch < 4 * m_desc.m_width || pitch % 4 != 0) return -1;
        fillBackBuffer();
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        m_sentFbo.forget();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
        gl.ReadPixels(0, 0, m_desc.m_width, m_desc.m_height, GL_BGRA, GL_UNSIGNED_BYTE, dst);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        bindFbo(targetFbo());
        return gl.GetError() == GL_NO_ERROR ? 0 : -1;
    }
};

}  // namespace

GfxDevice* createGlDevice(Window& window, const DeviceDesc& desc, std::string* log) {
    auto* w = static_cast<SDL_Window*>(window.native());
    if (!w) return nullptr;
    if (desc.m_software) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    if (!ctx) {
        if (log) *log = std::string("OpenGL 3.3 context failed: ") + SDL_GetError();
        return nullptr;
    }
    auto* dev = new GlDevice();
    dev->m_window = w;
    dev->m_context = ctx;
    if (!dev->init(desc)) {
        if (log) *log = "OpenGL device incomplete";
        delete dev;
        return nullptr;
    }
    if (log) {
        const char* r = reinterpret_cast<const char*>(dev->gl.GetString(GL_RENDERER));
        const char* v = reinterpret_cast<const char*>(dev->gl.GetString(GL_VERSION));
        *log = std::string("OpenGL ") + (v ? v : "?") + " on " + (r ? r : "?");
    }
    return dev;
}

}  // namespace mvp
