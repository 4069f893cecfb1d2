// CPU cost of a frame on the OpenGL device (offscreen video driver, software rasterizer on one
// thread), against a minimal renderer that makes the same fills with one texture-times-colour
// program and nothing else, straight into its window. Two compositions: the title's frame as the
// program draws it (the back buffer cleared, the two render targets cleared in the target block's
// rectangle and copied A into B, B into A and A onto the cleared back buffer, then the title's
// backdrop, logo and menu rows and its particles, in the game's fixed states), a busy game frame
// (two stage-background layers, 50 enemies, 200 items, 256 lasers, 2,000 bullets, the frame and
// score texts) on the back buffer, and the same busy frame as the program composes a game frame
// through the render targets. Prints CPU ms per frame of each renderer and their ratio; the ratio
// is the figure to watch.
#include <GL/glcorearb.h>
#include <SDL.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/window.h"
#include "shared_locks.h"

namespace {

using mvp::BlendFactor;
using mvp::BlendOp;
using mvp::TexArg;
using mvp::TexOp;

constexpr int kWidth = 640, kHeight = 480;
constexpr int kWarmFrames = 10;
constexpr int kFrames = 120;
constexpr int kTexSize = 256;
constexpr int kTextures = 4;
// Texture indices past the plain textures name the render targets.
constexpr int kTexTargetA = kTextures, kTexTargetB = kTextures + 1;
constexpr int kBack = 0, kTargetA = 1, kTargetB = 2;
// The render targets' block in the program's play-field layout, which the title keeps.
constexpr int kBlockX = 109, kBlockW = 422;
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

// One group of quads sharing texture and blend: what one batched draw of the sprite manager sends.
enum class Blend { Opaque, Alpha, Additive };
struct Quad {
    float x, y, w, h;
    uint32_t argb;
};
struct Group {
    int tex;  // index into the composition's textures
    Blend blend;
    std::vector<Quad> quads;
};
// A step of a frame: a switch of target (viewport: the rectangle given), a clear of colour and depth
// in the current viewport, or a draw.
struct Step {
    enum Kind { Target, Clear, Draw } kind;
    int target = kBack;
    int x = 0, y = 0, w = kWidth, h = kHeight;
    uint32_t colour = kBlack;
    Group group{};
};
struct Composition {
    bool gameStates = false;  // the game's fixed states (depth test "always", alpha test) or none
    std::vector<Step> steps;
};
Step target(int t, int x = 0, int y = 0, int w = kWidth, int h = kHeight) {
    return {Step::Target, t, x, y, w, h};
}
Step clearTo(uint32_t c) {
    Step s{Step::Clear};
    s.colour = c;
    return s;
}
Step drawOf(Group g) {
    Step s{Step::Draw};
    s.group = std::move(g);
    return s;
}

void addGrid(Group& g, int count, float x0, float y0, float areaW, float areaH, float w, float h,
             uint32_t argb) {
    uint32_t r = 12345u;
    for (int i = 0; i < count; i++) {
        r = r * 1103515245u + 12345u;
        float fx = static_cast<float>((r >> 8) % 1000) / 1000.0f;
        r = r * 1103515245u + 12345u;
        float fy = static_cast<float>((r >> 8) % 1000) / 1000.0f;
        g.quads.push_back({x0 + fx * (areaW - w), y0 + fy * (areaH - h), w, h, argb});
    }
}

// The title's frame: the root's composition through the render targets (nothing is drawn into them
// on the title), then the title's sprites on the back buffer.
Composition titleComposition() {
    Composition c;
    c.gameStates = true;
    const Quad screen{0, 0, kWidth, kHeight, kWhite};
    c.steps = {target(kBack),
               clearTo(kWhite),
               target(kTargetA, kBlockX, 0, kBlockW, kHeight),
               clearTo(kBlack),
               target(kTargetB, kBlockX, 0, kBlockW, kHeight),
               clearTo(kBlack),
               drawOf({kTexTargetA, Blend::Alpha, {screen}}),
               target(kTargetA, kBlockX, 0, kBlockW, kHeight),
               clearTo(kBlack),
               drawOf({kTexTargetB, Blend::Alpha, {screen}}),
               target(kBack),
               clearTo(kBlack),
               drawOf({kTexTargetA, Blend::Alpha, {screen}})};
    Group title{1, Blend::Alpha, {screen, {100, 90, 440, 100, kWhite}}};
    for (int i = 0; i < 6; i++) title.quads.push_back({208, 275.0f + 30.0f * i, 224, 28, 0xE0FFFFFFu});
    c.steps.push_back(drawOf(title));
    Group particles{3, Blend::Additive, {}};
    addGrid(particles, 58, 0, 0, kWidth, kHeight, 14, 14, 0x80FFFFFFu);
    c.steps.push_back(drawOf(particles));
    return c;
}

// The program's game frame, as traced from its running demo, with the busy frame's counts: the
// stage background drawn into target A in the play field, A copied into B under the enemies,
// items, lasers and bullets, B copied into A under the frame around the field and its texts, A
// copied onto the back buffer under the score texts. Each copy is a whole-screen quad clipped to
// the target block, as the root's copy sprites are.
Composition gameComposition() {
    constexpr float kFieldX = 128, kFieldY = 16, kFieldW = 384, kFieldH = 448;
    Composition c;
    c.gameStates = true;
    const Quad screen{0, 0, kWidth, kHeight, kWhite};
    auto block = [](int t) { return target(t, kBlockX, 0, kBlockW, kHeight); };
    c.steps = {target(kBack), clearTo(kWhite), block(kTargetA), clearTo(kBlack)};
    c.steps.push_back(drawOf({0, Blend::Opaque, {{kFieldX, kFieldY, kFieldW, kFieldH, kWhite}}}));
    c.steps.push_back(drawOf({1, Blend::Alpha, {{kFieldX, kFieldY, kFieldW, kFieldH, 0x80FFFFFFu}}}));
    c.steps.push_back(block(kTargetB));
    c.steps.push_back(clearTo(kBlack));
    c.steps.push_back(drawOf({kTexTargetA, Blend::Alpha, {screen}}));
    Group enemies{2, Blend::Alpha, {}};
    addGrid(enemies, 50, kFieldX, kFieldY, kFieldW, 300, 32, 32, kWhite);
    c.steps.push_back(drawOf(enemies));
    Group items{3, Blend::Alpha, {}};
    addGrid(items, 200, kFieldX, kFieldY, kFieldW, kFieldH, 16, 16, kWhite);
    c.steps.push_back(drawOf(items));
    Group lasers{3, Blend::Additive, {}};
    addGrid(lasers, 256, kFieldX, kFieldY, kFieldW, kFieldH, 8, 200, 0xC0FFFFFFu);
    c.steps.push_back(drawOf(lasers));
    Group bullets{2, Blend::Alpha, {}};
    addGrid(bullets, 2000, kFieldX, kFieldY, kFieldW, kFieldH, 16, 16, kWhite);
    c.steps.push_back(drawOf(bullets));
    c.steps.push_back(block(kTargetA));
    c.steps.push_back(clearTo(kBlack));
    c.steps.push_back(drawOf({kTexTargetB, Blend::Alpha, {screen}}));
    // The frame around the field and its texts, drawn into A over the whole screen.
    c.steps.push_back(target(kTargetA));
    c.steps.push_back(drawOf({0,
                              Blend::Alpha,
                              {{0, 0, kWidth, kFieldY, kWhite},
                               {0, kFieldY + kFieldH, kWidth, kHeight - kFieldY - kFieldH, kWhite},
                               {0, kFieldY, kFieldX, kFieldH, kWhite},
                               {kFieldX + kFieldW, kFieldY, kWidth - kFieldX - kFieldW, kFieldH, kWhite}}}));
    c.steps.push_back(target(kBack));
    c.steps.push_back(clearTo(kBlack));
    c.steps.push_back(drawOf({kTexTargetA, Blend::Alpha, {screen}}));
    Group text{2, Blend::Alpha, {}};
    for (int i = 0; i < 12; i++) text.quads.push_back({520, 40.0f + 24.0f * i, 112, 20, kWhite});
    c.steps.push_back(drawOf(text));
    return c;
}

Composition busyComposition() {
    std::vector<Group> c;
    c.push_back({0, Blend::Opaque, {{32, 16, 384, 448, 0xFFFFFFFFu}}});
    c.push_back({1, Blend::Alpha, {{32, 16, 384, 448, 0x80FFFFFFu}}});
    Group enemies{2, Blend::Alpha, {}};
    addGrid(enemies, 50, 32, 16, 384, 300, 32, 32, 0xFFFFFFFFu);
    c.push_back(enemies);
    Group items{3, Blend::Alpha, {}};
    addGrid(items, 200, 32, 16, 384, 448, 16, 16, 0xFFFFFFFFu);
    c.push_back(items);
    Group lasers{3, Blend::Additive, {}};
    addGrid(lasers, 256, 32, 16, 384, 448, 8, 200, 0xC0FFFFFFu);
    c.push_back(lasers);
    Group bullets{2, Blend::Alpha, {}};
    addGrid(bullets, 2000, 32, 16, 384, 448, 16, 16, 0xFFFFFFFFu);
    c.push_back(bullets);
    // The frame around the playfield and the score column.
    c.push_back({0,
                 Blend::Opaque,
                 {{0, 0, kWidth, 16, 0xFFFFFFFFu},
                  {0, 464, kWidth, 16, 0xFFFFFFFFu},
                  {0, 16, 32, 448, 0xFFFFFFFFu},
                  {416, 16, 224, 448, 0xFFFFFFFFu}}});
    Group text{2, Blend::Alpha, {}};
    for (int i = 0; i < 12; i++) text.quads.push_back({432, 40.0f + 24.0f * i, 192, 20, 0xFFFFFFFFu});
    c.push_back(text);
    Composition busy;
    busy.steps = {target(kBack), clearTo(kBlack)};
    for (Group& g : c) busy.steps.push_back(drawOf(std::move(g)));
    return busy;
}

std::vector<uint32_t> texturePixels(int kind) {
    std::vector<uint32_t> px(kTexSize * kTexSize);
    for (int y = 0; y < kTexSize; y++)
        for (int x = 0; x < kTexSize; x++) {
            uint32_t a = kind == 0 ? 0xFFu : static_cast<uint32_t>(((x / 16 + y / 16) & 1) ? 0xFF : 0x60);
            px[y * kTexSize + x] = (a << 24) | static_cast<uint32_t>((x * (kind + 1)) & 0xFF) << 16 |
                                   static_cast<uint32_t>(y & 0xFF) << 8 |
                                   static_cast<uint32_t>((x + y) & 0xFF);
        }
    return px;
}

// x, y, z, rhw, colour, u, v: the device's pre-transformed textured vertex.
struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// Edges on pixel edges (pixel centres sit at whole numbers), as the program's sprites put them.
void quadVertices(const Quad& q, std::vector<Vertex>& out) {
    const float l = q.x - 0.5f, t = q.y - 0.5f, r = l + q.w, bottom = t + q.h;
    Vertex a{l, t, 0, 1, q.argb, 0, 0}, b{r, t, 0, 1, q.argb, 1, 0};
    Vertex c{l, bottom, 0, 1, q.argb, 0, 1}, d{r, bottom, 0, 1, q.argb, 1, 1};
    out.insert(out.end(), {a, b, c, b, d, c});
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// ---- The program's device

struct DeviceRenderer {
    mvp::Window* window = nullptr;
    mvp::GfxDevice* dev = nullptr;
    SDL_GLContext ctx = nullptr;
    mvp::TextureId tex[kTextures + 2] = {};

    bool init() {
        mvp::WindowDesc wd;
        wd.m_mode = mvp::kMode640;
        window = mvp::Window::create(wd);
        if (!window) return false;
        mvp::DeviceDesc dd;
        dd.m_swapInterval = 0;
        std::string log;
        dev = mvp::createGlDevice(*window, dd, &log);
        if (!dev) return false;
        std::printf("device: %s\n", log.c_str());
        ctx = SDL_GL_GetCurrentContext();
        for (int i = 0; i < kTextures; i++) {
            mvp::TextureDesc td;
            td.m_width = td.m_height = kTexSize;
            tex[i] = dev->createTexture(td);
            int pitch = 0;
            uint8_t* p = dev->lockTexture(tex[i], &pitch);
            if (!p) return false;
            std::vector<uint32_t> px = texturePixels(i);
            for (int y = 0; y < kTexSize; y++) std::memcpy(p + y * pitch, &px[y * kTexSize], kTexSize * 4);
            dev->unlockTexture(tex[i]);
        }
        mvp::TextureDesc rt;
        rt.m_width = kWidth;
        rt.m_height = kHeight;
        rt.m_renderTarget = true;
        tex[kTexTargetA] = dev->createTexture(rt);
        tex[kTexTargetB] = dev->createTexture(rt);
        return tex[kTexTargetA] && tex[kTexTargetB];
    }

    void frame(const Composition& c) {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window->native()), ctx);
        dev->beginScene();
        mvp::RenderStates rs = mvp::fixedRenderStates();
        if (c.gameStates) rs.m_depthWrite = false;
        else rs.m_depthEnable = false;
        rs.m_colorOp = rs.m_alphaOp = TexOp::Modulate;
        rs.m_colorArg1 = rs.m_alphaArg1 = TexArg::Texture;
        rs.m_colorArg2 = rs.m_alphaArg2 = TexArg::Diffuse;
        std::vector<Vertex> v;
        for (const Step& s : c.steps) {
            if (s.kind == Step::Target) {
                dev->setRenderTarget(s.target == kBack ? 0 : tex[kTexTargetA + s.target - kTargetA]);
                mvp::Viewport vp;
                vp.m_x = s.x, vp.m_y = s.y, vp.m_width = s.w, vp.m_height = s.h;
                dev->setViewport(vp);
                continue;
            }
            if (s.kind == Step::Clear) {
                dev->clear(mvp::kClearColor | mvp::kClearDepth, s.colour, 1.0f);
                continue;
            }
            const Group& g = s.group;
            rs.m_blendEnable = g.blend != Blend::Opaque;
            rs.m_blendOp = BlendOp::Add;
            rs.m_srcBlend = BlendFactor::SrcAlpha;
            rs.m_destBlend = g.blend == Blend::Additive ? BlendFactor::One : BlendFactor::InvSrcAlpha;
            dev->setRenderStates(rs);
            dev->setTexture(tex[g.tex]);
            v.clear();
            for (const Quad& q : g.quads) quadVertices(q, v);
            dev->draw(mvp::Primitive::TriangleList, mvp::VertexFormat::ScreenTex, v.data(),
                      static_cast<int>(v.size()));
        }
        dev->endScene();
        dev->present();
    }

    void finish() {
        static std::vector<uint8_t> px(kWidth * kHeight * 4);
        dev->readBackBuffer(px.data(), kWidth * 4);
    }
};

// ---- The reference: one program, one buffer, the same fills

const char* kRefVs = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform vec2 u_target;
out vec4 v_color;
out vec2 v_uv;
void main() {
    vec2 ndc = (a_pos.xy + 0.5) / u_target * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    v_color = a_color;
    v_uv = a_uv;
}
)";
const char* kRefFs = R"(#version 330 core
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D u_sampler;
out vec4 o_color;
void main() { o_color = texture(u_sampler, v_uv) * v_color; }
)";

struct RefRenderer {
    SDL_Window* window = nullptr;
    SDL_GLContext ctx = nullptr;
    GLuint prog = 0, vao = 0, vbo = 0, tex[kTextures + 2] = {}, fbo[3] = {};
#define MV_REF_GL(X)                                                                                         \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                   \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                 \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                 \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                   \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                     \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                       \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                       \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                                         \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                             \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                             \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                       \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                       \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                     \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                     \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                     \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                       \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                 \
    X(PFNGLENABLEPROC, Enable)                                                                               \
    X(PFNGLDISABLEPROC, Disable)                                                                             \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                                         \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                       \
    X(PFNGLCLEARPROC, Clear)                                                                                 \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                           \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                       \
    X(PFNGLSCISSORPROC, Scissor)                                                                             \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                             \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                             \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                   \
    X(PFNGLREADPIXELSPROC, ReadPixels)
#define MV_REF_DECLARE(type, name) type name = nullptr;
    MV_REF_GL(MV_REF_DECLARE)

    bool init() {
        window = SDL_CreateWindow("reference", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        ctx = SDL_GL_CreateContext(window);
        if (!ctx) return false;
        SDL_GL_SetSwapInterval(0);
        bool ok = true;
#define MV_REF_LOAD(type, name)                                                                              \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                                        \
    ok = ok && name;
        MV_REF_GL(MV_REF_LOAD)
        if (!ok) return false;
        GLuint vs = CreateShader(GL_VERTEX_SHADER), fs = CreateShader(GL_FRAGMENT_SHADER);
        ShaderSource(vs, 1, &kRefVs, nullptr);
        ShaderSource(fs, 1, &kRefFs, nullptr);
        CompileShader(vs);
        CompileShader(fs);
        prog = CreateProgram();
        AttachShader(prog, vs);
        AttachShader(prog, fs);
        LinkProgram(prog);
        UseProgram(prog);
        Uniform2f(GetUniformLocation(prog, "u_target"), kWidth, kHeight);
        GenVertexArrays(1, &vao);
        BindVertexArray(vao);
        GenBuffers(1, &vbo);
        BindBuffer(GL_ARRAY_BUFFER, vbo);
        const auto stride = static_cast<GLsizei>(sizeof(Vertex));
        EnableVertexAttribArray(0);
        VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
        EnableVertexAttribArray(1);
        VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(16));
        EnableVertexAttribArray(2);
        VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(20));
        GenTextures(kTextures + 2, tex);
        for (int i = 0; i < kTextures; i++) {
            BindTexture(GL_TEXTURE_2D, tex[i]);
            std::vector<uint32_t> px = texturePixels(i);
            TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexSize, kTexSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                       px.data());
            TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        // The render targets; the back buffer is the window's own.
        GenFramebuffers(2, fbo + 1);
        for (int i = 0; i < 2; i++) {
            BindTexture(GL_TEXTURE_2D, tex[kTexTargetA + i]);
            TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
            TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            BindFramebuffer(GL_FRAMEBUFFER, fbo[kTargetA + i]);
            FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[kTexTargetA + i],
                                 0);
        }
        BindFramebuffer(GL_FRAMEBUFFER, 0);
        Viewport(0, 0, kWidth, kHeight);
        return true;
    }

    // The window's origin is its bottom left: a rectangle from the top is flipped.
    void scissorTop(const Step& s, bool window) {
        Scissor(s.x, window ? kHeight - s.y - s.h : s.y, s.w, s.h);
    }

    void frame(const Composition& c) {
        SDL_GL_MakeCurrent(window, ctx);
        Enable(GL_SCISSOR_TEST);
        std::vector<Vertex> v;
        BindFramebuffer(GL_FRAMEBUFFER, 0);
        Scissor(0, 0, kWidth, kHeight);
        for (const Step& s : c.steps) {
            if (s.kind == Step::Target) {
                BindFramebuffer(GL_FRAMEBUFFER, fbo[s.target]);
                scissorTop(s, s.target == kBack);
                continue;
            }
            if (s.kind == Step::Clear) {
                ClearColor(((s.colour >> 16) & 0xFF) / 255.0f, ((s.colour >> 8) & 0xFF) / 255.0f,
                           (s.colour & 0xFF) / 255.0f, 1.0f);
                Clear(GL_COLOR_BUFFER_BIT);
                continue;
            }
            const Group& g = s.group;
            if (g.blend == Blend::Opaque) {
                Disable(GL_BLEND);
            } else {
                Enable(GL_BLEND);
                BlendFunc(GL_SRC_ALPHA, g.blend == Blend::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
            }
            BindTexture(GL_TEXTURE_2D, tex[g.tex]);
            v.clear();
            for (const Quad& q : g.quads) quadVertices(q, v);
            BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex)), v.data(),
                       GL_STREAM_DRAW);
            DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
        }
        SDL_GL_SwapWindow(window);
    }

    void finish() {
        static std::vector<uint8_t> px(kWidth * kHeight * 4);
        ReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    }
};

template <class R> double msPerFrame(R& r, const Composition& c) {
    for (int i = 0; i < kWarmFrames; i++) r.frame(c);
    r.finish();
    double t0 = cpuSeconds();
    for (int i = 0; i < kFrames; i++) r.frame(c);
    r.finish();
    return (cpuSeconds() - t0) * 1000.0 / kFrames;
}

}  // namespace

int main() {
    // The driver on one thread, and no display needed: the figures are CPU time of the process.
    setenv("LP_NUM_THREADS", "1", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (mvp::videoInit() != 0) {
        std::fprintf(stderr, "video: %s\n", SDL_GetError());
        return 1;
    }
    DeviceRenderer dev;
    if (!dev.init()) {
        std::fprintf(stderr, "device: %s\n", SDL_GetError());
        return 1;
    }
    RefRenderer ref;
    if (!ref.init()) {
        std::fprintf(stderr, "reference: %s\n", SDL_GetError());
        return 1;
    }
    // The title once more with every fill sent, even those that can change no pixel: what the
    // device saves by leaving them out, in the same run.
    struct Row {
        const char* name;
        Composition c;
        bool skipHidden;
        double dev = 0, ref = 0;
    } rows[] = {{"title", titleComposition(), true},
                {"title, every fill", titleComposition(), false},
                {"busy", busyComposition(), true},
                {"game frame", gameComposition(), true}};
    for (Row& r : rows) {
        dev.dev->setSkipHidden(r.skipHidden);
        r.dev = msPerFrame(dev, r.c);
        r.ref = msPerFrame(ref, r.c);
    }
    dev.dev->setSkipHidden(true);
    // Where the busy frame goes: each step alone over the frame's clear, its pixels in screens of
    // 640 x 480 and its CPU ms over the clear's, on each renderer.
    Composition busy = busyComposition(), base;
    base.steps = {busy.steps[0], busy.steps[1]};
    const double dev0 = msPerFrame(dev, base), ref0 = msPerFrame(ref, base);
    std::printf("busy frame by step (clear and present alone: device %.2f ms, reference %.2f ms)\n", dev0,
                ref0);
    std::printf("%-26s %8s %12s %12s\n", "step", "screens", "device ms", "reference ms");
    for (size_t i = 2; i < busy.steps.size(); i++) {
        Composition one = base;
        one.steps.push_back(busy.steps[i]);
        const Group& g = busy.steps[i].group;
        double px = 0;
        for (const Quad& q : g.quads) px += static_cast<double>(q.w) * q.h;
        char name[64];
        std::snprintf(name, sizeof name, "%zu quads, texture %d%s", g.quads.size(), g.tex,
                      g.blend == Blend::Opaque     ? ", opaque"
                      : g.blend == Blend::Additive ? ", added"
                                                   : "");
        std::printf("%-26s %8.2f %12.2f %12.2f\n", name, px / (kWidth * kHeight), msPerFrame(dev, one) - dev0,
                    msPerFrame(ref, one) - ref0);
    }
    std::printf("%-18s %12s %12s %8s\n", "frame", "device ms", "reference ms", "ratio");
    for (const Row& r : rows) std::printf("%-18s %12.2f %12.2f %8.2f\n", r.name, r.dev, r.ref, r.dev / r.ref);
    std::printf("busy / title (device): %.2f\n", rows[2].dev / rows[0].dev);
    std::printf("game frame / title (device): %.2f\n", rows[3].dev / rows[0].dev);
    return 0;
}
