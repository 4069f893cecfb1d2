// OpenGL 3.3 core backend of the graphics device.
#include <GL/glcorearb.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

GLenum glBlend(BlendFactor f) {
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

// One program emulates the fixed-function stage the game uses: pre-transformed or transformed
// vertices, texture stage 0 (select / modulate / add of texture, diffuse and factor), the alpha
// test and linear vertex fog.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform int u_screen;       // 1: a_pos is x, y, z, rhw in target pixels
uniform vec2 u_target;      // size of the target
uniform vec2 u_vpSize;      // size of the viewport (world vertices)
uniform mat4 u_mvp;
uniform mat4 u_worldView;
uniform mat4 u_tex;
uniform int u_texTransform;
uniform int u_fog;
uniform vec2 u_fogRange;    // start, end
out vec4 v_color;
out vec2 v_uv;
out float v_fog;
void main() {
    v_color = a_color;
    v_fog = 1.0;
    if (u_screen == 1) {
        float w = a_pos.w > 0.0 ? 1.0 / a_pos.w : 1.0;
        // Pixel centres sit at whole numbers here and at .5 in the target.
        vec2 ndc = (a_pos.xy + 0.5) / u_target * 2.0 - 1.0;
        gl_Position = vec4(ndc * w, (2.0 * a_pos.z - 1.0) * w, w);
        v_uv = a_uv;
    } else {
        vec4 p = vec4(a_pos.xyz, 1.0);
        vec4 c = u_mvp * p;
        // Targets keep row 0 at the top: y is flipped; the half-pixel shift matches the
        // whole-number pixel centres of the pre-transformed path.
        c.x += c.w / u_vpSize.x;
        c.y = -c.y + c.w / u_vpSize.y;
        c.z = 2.0 * c.z - c.w;
        gl_Position = c;
        v_uv = a_uv;
        if (u_texTransform == 1) v_uv = (u_tex * vec4(a_uv, 1.0, 0.0)).xy;
        if (u_fog == 1) {
            float z = (u_worldView * p).z;
            float range = u_fogRange.y - u_fogRange.x;
            v_fog = range != 0.0 ? clamp((u_fogRange.y - z) / range, 0.0, 1.0) : (z < u_fogRange.y ? 1.0 : 0.0);
        }
    }
}
)";

const char* kFragmentShader = R"(#version 330 core
in vec4 v_color;
in vec2 v_uv;
in float v_fog;
uniform sampler2D u_sampler;
uniform ivec4 u_stage;      // colour op, colour arg1, colour arg2, unused
uniform ivec4 u_astage;     // alpha op, alpha arg1, alpha arg2, unused
uniform vec4 u_factor;
uniform int u_alphaFunc;    // 0-7 as the device's compare functions, -1 off
uniform float u_alphaRef;   // 0-255
uniform vec3 u_fogColor;
out vec4 o_color;
vec4 arg(int which, vec4 tex) {
    if (which == 2) return tex;
    if (which == 3) return u_factor;
    return v_color;
}
vec4 op(int o, vec4 a1, vec4 a2) {
    if (o == 1) return a1;
    if (o == 2) return a2;
    if (o == 3) return a1 * a2;
    if (o == 4) return min(a1 + a2, vec4(1.0));
    return v_color;
}
bool passes(int f, float a, float r) {
    if (f == 0) return false;
    if (f == 1) return a < r;
    if (f == 2) return a == r;
    if (f == 3) return a <= r;
    if (f == 4) return a > r;
    if (f == 5) return a != r;
    if (f == 6) return a >= r;
    return true;
}
void main() {
    vec4 tex = texture(u_sampler, v_uv);
    vec3 rgb = op(u_stage.x, arg(u_stage.y, tex), arg(u_stage.z, tex)).rgb;
    float a = op(u_astage.x, arg(u_astage.y, tex), arg(u_astage.z, tex)).a;
    if (u_alphaFunc >= 0 && !passes(u_alphaFunc, floor(a * 255.0 + 0.5), u_alphaRef)) discard;
    rgb = mix(u_fogColor, rgb, v_fog);
    o_color = vec4(rgb, a);
}
)";

int texOpCode(TexOp o) {
    switch (o) {
        case TexOp::Disable: return 0;
        case TexOp::SelectArg1: return 1;
        case TexOp::SelectArg2: return 2;
        case TexOp::Modulate: return 3;
        case TexOp::Add: return 4;
    }
    return 0;
}

int texArgCode(TexArg a) {
    switch (a) {
        case TexArg::Diffuse: return 0;
        case TexArg::Current: return 1;
        case TexArg::Texture: return 2;
        case TexArg::TFactor: return 3;
    }
    return 0;
}

class GlDevice : public GfxDevice {
public:
    GlFuncs gl;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    GLuint m_fbo = 0, m_color = 0, m_depth = 0;
    GLuint m_program = 0, m_vao = 0, m_vbo = 0, m_sampler = 0, m_white = 0;
    size_t m_vboSize = 0, m_vboUsed = 0;
    bool m_statesDirty = true;
    int m_maxTexture = 0;
    std::vector<uint8_t> m_upload;
    struct {
        GLint screen, target, vpSize, mvp, worldView, tex, texTransform, fog, fogRange, sampler, stage,
            astage, factor, alphaFunc, alphaRef, fogColor;
    } u{};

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
            if (m_program) gl.DeleteProgram(m_program);
            SDL_GL_DeleteContext(m_context);
        }
    }

    bool init(const DeviceDesc& desc) {
        m_desc = desc;
        if (!gl.load() || !makeBackBuffer() || !makeProgram()) return false;
        gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTexture);
        for (auto& t : m_transforms) t = Mat4::identity();
        gl.GenVertexArrays(1, &m_vao);
        gl.BindVertexArray(m_vao);
        gl.GenBuffers(1, &m_vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, m_vbo);
        gl.GenSamplers(1, &m_sampler);
        gl.BindSampler(0, m_sampler);
        const uint32_t white = 0xFFFFFFFFu;
        gl.GenTextures(1, &m_white);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, m_white);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        m_viewport.m_width = desc.m_width;
        m_viewport.m_height = desc.m_height;
        setViewport(m_viewport);
        setSwapInterval(desc.m_swapInterval);
        setRenderStates(fixedRenderStates());
        return gl.GetError() == GL_NO_ERROR;
    }

    GLuint compile(GLenum kind, const char* src) {
        GLuint sh = gl.CreateShader(kind);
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

    bool makeProgram() {
        GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
        GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
        if (!vs || !fs) return false;
        m_program = gl.CreateProgram();
        gl.AttachShader(m_program, vs);
        gl.AttachShader(m_program, fs);
        gl.LinkProgram(m_program);
        gl.DeleteShader(vs);
        gl.DeleteShader(fs);
        GLint ok = 0;
        gl.GetProgramiv(m_program, GL_LINK_STATUS, &ok);
        if (!ok) return false;
        gl.UseProgram(m_program);
#define MV_UNIFORM(n) u.n = gl.GetUniformLocation(m_program, "u_" #n);
        MV_UNIFORM(screen)
        MV_UNIFORM(target) MV_UNIFORM(vpSize) MV_UNIFORM(mvp) MV_UNIFORM(worldView) MV_UNIFORM(tex)
            MV_UNIFORM(texTransform) MV_UNIFORM(fog) MV_UNIFORM(fogRange) MV_UNIFORM(sampler)
                MV_UNIFORM(stage) MV_UNIFORM(astage) MV_UNIFORM(factor) MV_UNIFORM(alphaFunc)
                    MV_UNIFORM(alphaRef) MV_UNIFORM(fogColor)
#undef MV_UNIFORM
                        gl.Uniform1i(u.sampler, 0);
        return true;
    }

    bool makeBackBuffer() {
        gl.GenTextures(1, &m_color);
        gl.BindTexture(GL_TEXTURE_2D, m_color);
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
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_color, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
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

    void beginScene() override { gl.BindFramebuffer(GL_FRAMEBUFFER, targetFbo()); }
    void endScene() override {}

    void clear(uint32_t flags, uint32_t argb, float depth) override {
        GLbitfield bits = 0;
        gl.BindFramebuffer(GL_FRAMEBUFFER, targetFbo());
        if (flags & kClearColor) {
            bits |= GL_COLOR_BUFFER_BIT;
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl.ClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                          (argb & 0xFF) / 255.0f, ((argb >> 24) & 0xFF) / 255.0f);
        }
        if (flags & kClearDepth) {
            bits |= GL_DEPTH_BUFFER_BIT;
            gl.ClearDepth(depth);
            gl.DepthMask(GL_TRUE);
        }
        if (!bits) return;
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(m_viewport.m_x, m_viewport.m_y, m_viewport.m_width, m_viewport.m_height);
        gl.Clear(bits);
        m_statesDirty = true;
    }

    // Targets store row 0 at GL's y = 0, so a viewport from the top maps without flipping; the
    // draw code flips clip-space y instead. Applied at each draw.
    void setViewport(const Viewport& vp) override { m_viewport = vp; }

    void setTransform(TransformKind kind, const Mat4& m) override { m_transforms[kind] = m; }

    void setRenderStates(const RenderStates& rs) override {
        m_states = rs;
        m_statesDirty = true;
    }

    void applyStates() {
        const RenderStates& rs = m_states;
        if (rs.m_depthEnable) gl.Enable(GL_DEPTH_TEST);
        else gl.Disable(GL_DEPTH_TEST);
        gl.DepthFunc(glCmp(rs.m_depthFunc));
        gl.DepthMask(rs.m_depthWrite ? GL_TRUE : GL_FALSE);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (rs.m_blendEnable) gl.Enable(GL_BLEND);
        else gl.Disable(GL_BLEND);
        gl.BlendFunc(glBlend(rs.m_srcBlend), glBlend(rs.m_destBlend));
        gl.BlendEquation(glBlendOp(rs.m_blendOp));
        if (rs.m_cull == CullMode::None) {
            gl.Disable(GL_CULL_FACE);
        } else {
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(GL_BACK);
            // The stored-flipped targets reverse the screen winding once more.
            gl.FrontFace(rs.m_cull == CullMode::Clockwise ? GL_CW : GL_CCW);
        }
        if (rs.m_multisample) gl.Enable(GL_MULTISAMPLE);
        else gl.Disable(GL_MULTISAMPLE);
        GLint filt = rs.m_magFilter == Filter::Point ? GL_NEAREST : GL_LINEAR;
        gl.SamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, filt);
        gl.SamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER,
                             rs.m_minFilter == Filter::Point ? GL_NEAREST : GL_LINEAR);
        auto wrap = [](Address a) {
            return a == Address::Wrap     ? GL_REPEAT
                   : a == Address::Mirror ? GL_MIRRORED_REPEAT
                                          : GL_CLAMP_TO_EDGE;
        };
        gl.SamplerParameteri(m_sampler, GL_TEXTURE_WRAP_S, wrap(rs.m_addressU));
        gl.SamplerParameteri(m_sampler, GL_TEXTURE_WRAP_T, wrap(rs.m_addressV));
        m_statesDirty = false;
    }

    void draw(Primitive prim, VertexFormat format, const void* vertices, int count) override {
        if (count <= 0 || !vertices) return;
        m_drawCalls++;
        gl.BindFramebuffer(GL_FRAMEBUFFER, targetFbo());
        gl.UseProgram(m_program);
        gl.BindVertexArray(m_vao);
        if (m_statesDirty) applyStates();
        const RenderStates& rs = m_states;
        int tw, th;
        targetSize(&tw, &th);
        bool screen = format == VertexFormat::ScreenTex || format == VertexFormat::ScreenColor;
        // Both paths are clipped to the viewport; only world vertices are placed by it.
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(m_viewport.m_x, m_viewport.m_y, m_viewport.m_width, m_viewport.m_height);
        if (screen) {
            gl.Viewport(0, 0, tw, th);
            gl.DepthRange(0.0, 1.0);
        } else {
            gl.Viewport(m_viewport.m_x, m_viewport.m_y, m_viewport.m_width, m_viewport.m_height);
            gl.DepthRange(m_viewport.m_minZ, m_viewport.m_maxZ);
        }
        gl.Uniform1i(u.screen, screen ? 1 : 0);
        gl.Uniform2f(u.target, static_cast<float>(tw), static_cast<float>(th));
        gl.Uniform2f(u.vpSize, static_cast<float>(m_viewport.m_width > 0 ? m_viewport.m_width : 1),
                     static_cast<float>(m_viewport.m_height > 0 ? m_viewport.m_height : 1));
        if (!screen) {
            Mat4 wv = multiply(m_transforms[kTransformWorld], m_transforms[kTransformView]);
            Mat4 mvp = multiply(wv, m_transforms[kTransformProjection]);
            gl.UniformMatrix4fv(u.mvp, 1, GL_FALSE, &mvp.m[0][0]);
            gl.UniformMatrix4fv(u.worldView, 1, GL_FALSE, &wv.m[0][0]);
            gl.UniformMatrix4fv(u.tex, 1, GL_FALSE, &m_transforms[kTransformTexture0].m[0][0]);
            gl.Uniform1i(u.texTransform, rs.m_texCoordCount == 2 ? 1 : 0);
            gl.Uniform1i(u.fog, rs.m_fogEnable && rs.m_fogVertexMode == FogMode::Linear ? 1 : 0);
            gl.Uniform2f(u.fogRange, rs.m_fogStart, rs.m_fogEnd);
        } else {
            gl.Uniform1i(u.fog, 0);
            gl.Uniform1i(u.texTransform, 0);
        }
        auto unit = [](uint32_t c, int shift) { return ((c >> shift) & 0xFF) / 255.0f; };
        gl.Uniform4f(u.factor, unit(rs.m_textureFactor, 16), unit(rs.m_textureFactor, 8),
                     unit(rs.m_textureFactor, 0), unit(rs.m_textureFactor, 24));
        gl.Uniform3f(u.fogColor, unit(rs.m_fogColor, 16), unit(rs.m_fogColor, 8), unit(rs.m_fogColor, 0));
        GLint stage[4] = {texOpCode(rs.m_colorOp), texArgCode(rs.m_colorArg1), texArgCode(rs.m_colorArg2), 0};
        GLint astage[4] = {texOpCode(rs.m_alphaOp), texArgCode(rs.m_alphaArg1), texArgCode(rs.m_alphaArg2),
                           0};
        gl.Uniform4iv(u.stage, 1, stage);
        gl.Uniform4iv(u.astage, 1, astage);
        gl.Uniform1i(u.alphaFunc, rs.m_alphaTest ? static_cast<int>(rs.m_alphaFunc) : -1);
        gl.Uniform1f(u.alphaRef, static_cast<float>(rs.m_alphaRef));
        const TextureSlot* t = findTexture(m_texture);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, t ? t->m_native : m_white);

        // Vertices go through one streaming buffer, orphaned when full.
        int stride = vertexStride(format);
        size_t bytes = static_cast<size_t>(count) * stride;
        gl.BindBuffer(GL_ARRAY_BUFFER, m_vbo);
        if (m_vboUsed + bytes > m_vboSize) {
            m_vboSize = std::max<size_t>(bytes, 4u << 20);
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vboSize), nullptr, GL_STREAM_DRAW);
            m_vboUsed = 0;
        }
        gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(m_vboUsed), static_cast<GLsizeiptr>(bytes),
                         vertices);
        const char* base = reinterpret_cast<const char*>(m_vboUsed);
        m_vboUsed += (bytes + 63) & ~size_t(63);
        gl.EnableVertexAttribArray(0);
        int off = 0;
        if (screen) {
            gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, base);
            off = 16;
        } else {
            gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, base);
            off = 12;
        }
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
        GLenum mode = prim == Primitive::TriangleList    ? GL_TRIANGLES
                      : prim == Primitive::TriangleStrip ? GL_TRIANGLE_STRIP
                      : prim == Primitive::TriangleFan   ? GL_TRIANGLE_FAN
                                                         : GL_LINE_STRIP;
        gl.DrawArrays(mode, 0, count);
    }

    void setTexture(TextureId tex) override { m_texture = findTexture(tex) ? tex : 0; }

    int setRenderTarget(TextureId tex) override {
        if (tex != 0) {
            const TextureSlot* t = findTexture(tex);
            if (!t || !t->m_desc.m_renderTarget) return -1;
        }
        m_target = tex;
        gl.BindFramebuffer(GL_FRAMEBUFFER, targetFbo());
        Viewport vp;
        targetSize(&vp.m_width, &vp.m_height);
        setViewport(vp);
        return 0;
    }

    bool nativeCreate(TextureSlot& slot) override {
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        const TextureDesc& d = slot.m_desc;
        if (d.m_renderTarget) {
            // No alpha channel: blended alpha must not leak through copies between targets.
            bool is565 = d.m_format == TexFormat::R5G6B5;
            gl.TexImage2D(GL_TEXTURE_2D, 0, is565 ? GL_RGB565 : GL_RGB8, d.m_width, d.m_height, 0, GL_RGB,
                          is565 ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE, nullptr);
            GLuint fbo = 0;
            gl.GenFramebuffers(1, &fbo);
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
            if (d.m_width == m_desc.m_width && d.m_height == m_desc.m_height)
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
            bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            gl.BindFramebuffer(GL_FRAMEBUFFER, targetFbo());
            if (!ok) {
                gl.DeleteFramebuffers(1, &fbo);
                gl.DeleteTextures(1, &tex);
                return false;
            }
            slot.m_native2 = fbo;
        } else {
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, d.m_width, d.m_height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                          nullptr);
        }
        slot.m_native = tex;
        if (!d.m_renderTarget) nativeUpload(slot);
        return gl.GetError() == GL_NO_ERROR;
    }

    // The CPU copy is widened to 8-bit BGRA, so every format shows exactly what its bytes hold.
    void nativeUpload(TextureSlot& slot) override {
        const TextureDesc& d = slot.m_desc;
        int bpp = texFormatBytes(d.m_format);
        size_t n = static_cast<size_t>(d.m_width) * d.m_height;
        m_upload.resize(n * 4);
        const uint8_t* src = slot.m_pixels.data();
        uint8_t* dst = m_upload.data();
        if (d.m_format == TexFormat::A8R8G8B8) {
            std::memcpy(dst, src, n * 4);
        } else {
            for (size_t i = 0; i < n; i++) {
                uint32_t c = readTexel(d.m_format, src + i * bpp);
                dst[4 * i + 0] = static_cast<uint8_t>(c);
                dst[4 * i + 1] = static_cast<uint8_t>(c >> 8);
                dst[4 * i + 2] = static_cast<uint8_t>(c >> 16);
                dst[4 * i + 3] = static_cast<uint8_t>(c >> 24);
            }
        }
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, slot.m_native);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, d.m_width, d.m_height, GL_BGRA, GL_UNSIGNED_BYTE, dst);
    }

    void nativeRelease(TextureSlot& slot) override {
        if (slot.m_native2) {
            GLuint fbo = slot.m_native2;
            gl.DeleteFramebuffers(1, &fbo);
            slot.m_native2 = 0;
        }
        if (slot.m_native) {
            GLuint tex = slot.m_native;
            gl.DeleteTextures(1, &tex);
        }
    }

    int present() override {
        int ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(m_window, &ww, &wh);
        FitRect r = fitFrame(ww, wh, m_desc.m_width, m_desc.m_height);
        gl.Disable(GL_SCISSOR_TEST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // Row 0 of the back buffer is the top: flip onto the window, whose origin is bottom left.
        gl.BlitFramebuffer(0, 0, m_desc.m_width, m_desc.m_height, r.x, wh - r.y, r.x + r.w, wh - r.y - r.h,
                           GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(m_window);
        gl.BindFramebuffer(GL_FRAMEBUFFER, targetFbo());
        m_statesDirty = true;
        return gl.GetError() == GL_NO_ERROR ? 0 : -1;
    }

    void setSwapInterval(int interval) override {
        if (SDL_GL_SetSwapInterval(interval) == 0) m_swapInterval = interval;
        else m_swapInterval = 0;
    }

    int maxTextureSize() const override { return m_maxTexture; }

    int readBackBuffer(uint8_t* dst, int pitch) override {
        if (pitch < 4 * m_desc.m_width || pitch % 4 != 0) return -1;
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
        gl.ReadPixels(0, 0, m_desc.m_width, m_desc.m_height, GL_BGRA, GL_UNSIGNED_BYTE, dst);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.BindFramebuffer(GL_FRAMEBUFFER, targetFbo());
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
