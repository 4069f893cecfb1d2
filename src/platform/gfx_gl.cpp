// OpenGL 3.3 core backend of the graphics device.
#include <SDL.h>
#include <GL/glcorearb.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gfx.h"
#include "platform/window.h"

namespace mvp {

namespace {

// The GL entry points the device uses, loaded through SDL once a context exists. New services
// add their functions to this list.
#define MV_GL_FUNCS(X)                                                                    \
    X(PFNGLGETSTRINGPROC, GetString)                                                      \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                  \
    X(PFNGLGETERRORPROC, GetError)                                                        \
    X(PFNGLENABLEPROC, Enable)                                                            \
    X(PFNGLDISABLEPROC, Disable)                                                          \
    X(PFNGLVIEWPORTPROC, Viewport)                                                        \
    X(PFNGLDEPTHRANGEPROC, DepthRange)                                                    \
    X(PFNGLSCISSORPROC, Scissor)                                                          \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                    \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                    \
    X(PFNGLCLEARPROC, Clear)                                                              \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                      \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                      \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                      \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                      \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                              \
    X(PFNGLCULLFACEPROC, CullFace)                                                        \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                      \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                  \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                    \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                  \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                            \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                  \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                    \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                              \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                          \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                    \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                          \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                            \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                        \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                  \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                        \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                  \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                          \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)

struct GlFuncs {
#define MV_GL_DECLARE(type, name) type name = nullptr;
    MV_GL_FUNCS(MV_GL_DECLARE)
#undef MV_GL_DECLARE
    bool load() {
        bool ok = true;
#define MV_GL_LOAD(type, name)                                                   \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));            \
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

class GlDevice : public GfxDevice {
public:
    GlFuncs gl;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    GLuint m_fbo = 0, m_color = 0, m_depth = 0;

    ~GlDevice() override {
        if (m_context) {
            SDL_GL_MakeCurrent(m_window, m_context);
            if (m_fbo) gl.DeleteFramebuffers(1, &m_fbo);
            if (m_color) gl.DeleteTextures(1, &m_color);
            if (m_depth) gl.DeleteRenderbuffers(1, &m_depth);
            SDL_GL_DeleteContext(m_context);
        }
    }

    bool init(const DeviceDesc& desc) {
        m_desc = desc;
        if (!gl.load() || !makeBackBuffer()) return false;
        gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTexture);
        for (auto& t : m_transforms) t = Mat4::identity();
        m_viewport.m_width = desc.m_width;
        m_viewport.m_height = desc.m_height;
        setViewport(m_viewport);
        setSwapInterval(desc.m_swapInterval);
        setRenderStates(fixedRenderStates());
        return true;
    }

    bool makeBackBuffer() {
        gl.GenTextures(1, &m_color);
        gl.BindTexture(GL_TEXTURE_2D, m_color);
        gl.TexImage2D(GL_TEXTURE_2D, 0, m_desc.m_16bit ? GL_RGB565 : GL_RGBA8, m_desc.m_width, m_desc.m_height, 0,
                      m_desc.m_16bit ? GL_RGB : GL_RGBA,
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

    void beginScene() override { gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo); }
    void endScene() override {}

    void clear(uint32_t flags, uint32_t argb, float depth) override {
        GLbitfield bits = 0;
        if (flags & kClearColor) {
            bits |= GL_COLOR_BUFFER_BIT;
            gl.ClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                          ((argb >> 24) & 0xFF) / 255.0f);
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
        gl.Disable(GL_SCISSOR_TEST);
        if (flags & kClearDepth) gl.DepthMask(m_states.m_depthWrite ? GL_TRUE : GL_FALSE);
    }

    // Targets store row 0 at GL's y = 0, so a viewport from the top maps without flipping; the
    // draw code flips clip-space y instead.
    void setViewport(const Viewport& vp) override {
        m_viewport = vp;
        gl.Viewport(vp.m_x, vp.m_y, vp.m_width, vp.m_height);
        gl.DepthRange(vp.m_minZ, vp.m_maxZ);
    }

    void setTransform(TransformKind kind, const Mat4& m) override { m_transforms[kind] = m; }

    void setRenderStates(const RenderStates& rs) override {
        m_states = rs;
        if (rs.m_depthEnable) gl.Enable(GL_DEPTH_TEST);
        else gl.Disable(GL_DEPTH_TEST);
        gl.DepthFunc(glCmp(rs.m_depthFunc));
        gl.DepthMask(rs.m_depthWrite ? GL_TRUE : GL_FALSE);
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
    }

    int present() override {
        int ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(m_window, &ww, &wh);
        FitRect r = fitFrame(ww, wh, m_desc.m_width, m_desc.m_height);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // Row 0 of the back buffer is the top: flip onto the window, whose origin is bottom left.
        gl.BlitFramebuffer(0, 0, m_desc.m_width, m_desc.m_height, r.x, wh - r.y, r.x + r.w, wh - r.y - r.h,
                           GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(m_window);
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        return gl.GetError() == GL_NO_ERROR ? 0 : -1;
    }

    void setSwapInterval(int interval) override {
        if (SDL_GL_SetSwapInterval(interval) == 0) m_swapInterval = interval;
        else m_swapInterval = 0;
    }

    int maxTextureSize() const override { return m_maxTexture; }
    int m_maxTexture = 0;

    int readBackBuffer(uint8_t* dst, int pitch) override {
        if (pitch < 4 * m_desc.m_width || pitch % 4 != 0) return -1;
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
        gl.ReadPixels(0, 0, m_desc.m_width, m_desc.m_height, GL_BGRA, GL_UNSIGNED_BYTE, dst);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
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
