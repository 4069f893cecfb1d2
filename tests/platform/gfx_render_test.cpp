#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx.h"
#include "platform/support/gldevice.h"

namespace {

struct SV {  // pre-transformed textured vertex
    float x, y, z, rhw;
    uint32_t c;
    float u, v;
};
struct CV {  // pre-transformed coloured vertex
    float x, y, z, rhw;
    uint32_t c;
};
struct WV {  // world-space textured vertex
    float x, y, z, u, v;
};

class GfxRender : public mvtest::GlSuite {
protected:
    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
    }

    // States for drawing vertex colour times texture, no blending.
    mvp::RenderStates replaceStates() {
        mvp::RenderStates rs = mvp::fixedRenderStates();
        rs.m_srcBlend = mvp::BlendFactor::One;
        rs.m_destBlend = mvp::BlendFactor::Zero;
        rs.m_colorArg2 = mvp::TexArg::Diffuse;
        rs.m_alphaArg2 = mvp::TexArg::Diffuse;
        rs.m_magFilter = rs.m_minFilter = mvp::Filter::Point;
        return rs;
    }

    // A screen quad of pixels [x0, x1) x [y0, y1), drawn as two triangles, UV 0..1.
    void quad(float x0, float y0, float x1, float y1, uint32_t c, float z = 0.0f, float u1 = 1.0f,
              float v1 = 1.0f) {
        SV v[6] = {{x0 - 0.5f, y0 - 0.5f, z, 1, c, 0, 0},  {x1 - 0.5f, y0 - 0.5f, z, 1, c, u1, 0},
                   {x0 - 0.5f, y1 - 0.5f, z, 1, c, 0, v1}, {x1 - 0.5f, y0 - 0.5f, z, 1, c, u1, 0},
                   {x0 - 0.5f, y1 - 0.5f, z, 1, c, 0, v1}, {x1 - 0.5f, y1 - 0.5f, z, 1, c, u1, v1}};
        dev->draw(mvp::Primitive::TriangleList, mvp::VertexFormat::ScreenTex, v, 6);
    }
    void colourQuad(float x0, float y0, float x1, float y1, uint32_t c) {
        CV v[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, c},
                   {x1 - 0.5f, y0 - 0.5f, 0, 1, c},
                   {x0 - 0.5f, y1 - 0.5f, 0, 1, c},
                   {x1 - 0.5f, y1 - 0.5f, 0, 1, c}};
        dev->draw(mvp::Primitive::TriangleStrip, mvp::VertexFormat::ScreenColor, v, 4);
    }
};

using mvtest::nearColour;

TEST_F(GfxRender, ScreenQuadsCoverWholePixelsWithCentresAtIntegers) {
    mvp::RenderStates rs = replaceStates();
    rs.m_colorOp = rs.m_alphaOp = mvp::TexOp::SelectArg2;
    dev->setRenderStates(rs);
    colourQuad(10, 20, 15, 23, 0xFFFF0000u);
    auto px = read();
    EXPECT_EQ(at(px, 10, 20), 0xFFFF0000u);
    EXPECT_EQ(at(px, 14, 22), 0xFFFF0000u);
    EXPECT_EQ(at(px, 9, 20), 0xFF000000u);
    EXPECT_EQ(at(px, 15, 20), 0xFF000000u);
    EXPECT_EQ(at(px, 10, 19), 0xFF000000u);
    EXPECT_EQ(at(px, 10, 23), 0xFF000000u);
}

TEST_F(GfxRender, BlendModesCombineSourceAndDestination) {
    using BF = mvp::BlendFactor;
    struct Case {
        BF src, dst;
        mvp::BlendOp op;
        uint32_t expect;
    };
    // Destination 0x406080 (opaque), source 0xC0 red 0x80 green 0x20 blue at alpha 0x80.
    const uint32_t dstC = 0xFF406080u, srcC = 0x80C08020u;
    Case cases[] = {
        {BF::SrcAlpha, BF::InvSrcAlpha, mvp::BlendOp::Add, 0xFF807050u},      // normal
        {BF::SrcAlpha, BF::One, mvp::BlendOp::Add, 0xFFA0A090u},              // additive
        {BF::SrcAlpha, BF::One, mvp::BlendOp::RevSubtract, 0xFF002070u},      // dest - src
        {BF::One, BF::Zero, mvp::BlendOp::Add, 0xFFC08020u},                  // replace
        {BF::InvDestColor, BF::InvSrcAlpha, mvp::BlendOp::Add, 0xFFB08050u},  // inverting
        {BF::DestColor, BF::Zero, mvp::BlendOp::Add, 0xFF303010u},            // multiply
        {BF::InvSrcColor, BF::InvSrcAlpha, mvp::BlendOp::Add, 0xFF4F705Cu},   // inverse source
    };
    int i = 0;
    for (const Case& c : cases) {
        mvp::RenderStates rs = mvp::fixedRenderStates();
        rs.m_colorOp = rs.m_alphaOp = mvp::TexOp::SelectArg2;
        rs.m_colorArg2 = rs.m_alphaArg2 = mvp::TexArg::Diffuse;
        rs.m_srcBlend = BF::One;
        rs.m_destBlend = BF::Zero;
        dev->setRenderStates(rs);
        float x = 20.0f * i;
        colourQuad(x, 0, x + 10, 10, dstC);
        rs.m_srcBlend = c.src;
        rs.m_destBlend = c.dst;
        rs.m_blendOp = c.op;
        dev->setRenderStates(rs);
        colourQuad(x, 0, x + 10, 10, srcC);
        i++;
    }
    auto px = read();
    for (int k = 0; k < i; k++)
        EXPECT_TRUE(nearColour(at(px, 20 * k + 5, 5), cases[k].expect, 2))
            << "mode " << k << std::hex << " got " << at(px, 20 * k + 5, 5) << " want " << cases[k].expect;
}

TEST_F(GfxRender, EveryTextureFormatShowsItsOwnTexels) {
    const mvp::TexFormat formats[] = {
        mvp::TexFormat::A8R8G8B8, mvp::TexFormat::A1R5G5B5, mvp::TexFormat::R5G6B5, mvp::TexFormat::R8G8B8,
        mvp::TexFormat::A4R4G4B4, mvp::TexFormat::A8R3G3B2, mvp::TexFormat::R3G3B2};
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFC08040u};
    dev->setRenderStates(replaceStates());
    std::vector<mvp::TextureId> made;
    int i = 0;
    for (mvp::TexFormat f : formats) {
        mvp::TextureDesc td;
        td.m_width = td.m_height = 2;
        td.m_format = f;
        mvp::TextureId t = dev->createTexture(td);
        ASSERT_NE(t, 0u);
        made.push_back(t);
        int pitch = 0;
        uint8_t* p = dev->lockTexture(t, &pitch);
        ASSERT_NE(p, nullptr);
        int bpp = mvp::texFormatBytes(f);
        EXPECT_EQ(pitch, 2 * bpp);
        for (int k = 0; k < 4; k++) mvp::writeTexel(f, colours[k], p + (k / 2) * pitch + (k % 2) * bpp);
        dev->unlockTexture(t);
        dev->setTexture(t);
        float x = 10.0f * i;
        quad(x, 0, x + 2, 2, 0xFFFFFFFFu);
        i++;
    }
    auto px = read();
    for (int k = 0; k < i; k++) {
        int bpp = mvp::texFormatBytes(formats[k]);
        for (int t = 0; t < 4; t++) {
            uint8_t b[4] = {};
            mvp::writeTexel(formats[k], colours[t], b);
            (void)bpp;
            uint32_t want = mvp::readTexel(formats[k], b) | 0xFF000000u;
            EXPECT_EQ(at(px, 10 * k + t % 2, t / 2), want)
                << "format " << static_cast<int>(formats[k]) << " texel " << t;
        }
    }
    for (mvp::TextureId t : made) dev->releaseTexture(t);
}

// The device sends only state that changed since its last draw: a texture made under a name GL
// gives out again, states set back after other draws, a present and a render target, all show.
TEST_F(GfxRender, DrawsSeeEveryStateChangeAcrossTexturesPresentsAndTargets) {
    auto solid = [&](uint32_t argb) {
        mvp::TextureDesc td;
        td.m_width = td.m_height = 1;
        mvp::TextureId t = dev->createTexture(td);
        int pitch = 0;
        uint8_t* p = dev->lockTexture(t, &pitch);
        if (p) mvp::writeTexel(mvp::TexFormat::A8R8G8B8, argb, p);
        dev->unlockTexture(t);
        return t;
    };
    mvp::RenderStates rs = replaceStates();
    rs.m_colorOp = rs.m_alphaOp = mvp::TexOp::Modulate;
    dev->setRenderStates(rs);
    mvp::TextureId red = solid(0xFFFF0000u);
    dev->setTexture(red);
    quad(0, 0, 4, 4, 0xFFFFFFFFu);
    dev->releaseTexture(red);
    mvp::TextureId green = solid(0xFF00FF00u);  // may reuse the released GL name
    dev->setTexture(green);
    quad(10, 0, 14, 4, 0xFFFFFFFFu);
    // Another program and blending, then the first states again after a present.
    mvp::RenderStates add = rs;
    add.m_colorOp = add.m_alphaOp = mvp::TexOp::SelectArg2;
    add.m_blendEnable = true;
    add.m_srcBlend = mvp::BlendFactor::One;
    add.m_destBlend = mvp::BlendFactor::One;
    dev->setRenderStates(add);
    quad(20, 0, 24, 4, 0xFF000080u);
    quad(20, 0, 24, 4, 0xFF000040u);
    dev->present();
    dev->setRenderStates(rs);
    quad(30, 0, 34, 4, 0x80808080u);
    // A render target's draws leave the back buffer's states intact.
    mvp::TextureDesc rt;
    rt.m_width = rt.m_height = 16;
    rt.m_renderTarget = true;
    mvp::TextureId target = dev->createTexture(rt);
    ASSERT_NE(target, 0u);
    ASSERT_EQ(dev->setRenderTarget(target), 0);
    dev->setRenderStates(add);
    quad(0, 0, 16, 16, 0xFF0000FFu);
    ASSERT_EQ(dev->setRenderTarget(0), 0);
    dev->setRenderStates(rs);
    quad(40, 0, 44, 4, 0xFFFFFFFFu);
    auto px = read();
    EXPECT_EQ(at(px, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(at(px, 11, 1), 0xFF00FF00u);
    EXPECT_TRUE(nearColour(at(px, 21, 1), 0xFF0000C0u, 1)) << std::hex << at(px, 21, 1);
    EXPECT_TRUE(nearColour(at(px, 31, 1), 0xFF008000u, 1)) << std::hex << at(px, 31, 1);
    EXPECT_EQ(at(px, 41, 1), 0xFF00FF00u);
    dev->releaseTexture(target);
    dev->releaseTexture(green);
}

// A rectangle upload sends those texels only: the CPU copy changes everywhere, the texture only
// inside the rectangle, at the right rows and columns, for 32-bit and converted formats.
TEST_F(GfxRender, RectangleUploadChangesOnlyItsTexels) {
    const mvp::TexFormat formats[] = {mvp::TexFormat::A8R8G8B8, mvp::TexFormat::A4R4G4B4};
    dev->setRenderStates(replaceStates());
    int i = 0;
    for (mvp::TexFormat f : formats) {
        mvp::TextureDesc td;
        td.m_width = 5;
        td.m_height = 4;
        td.m_format = f;
        mvp::TextureId t = dev->createTexture(td);
        ASSERT_NE(t, 0u);
        int bpp = mvp::texFormatBytes(f), pitch = 0;
        auto fill = [&](uint32_t argb) {
            uint8_t* p = dev->lockTexture(t, &pitch);
            ASSERT_NE(p, nullptr);
            for (int y = 0; y < td.m_height; y++)
                for (int x = 0; x < td.m_width; x++) mvp::writeTexel(f, argb, p + y * pitch + x * bpp);
        };
        fill(0xFFFF0000u);
        dev->unlockTexture(t);
        fill(0xFF00FF00u);
        dev->unlockTextureRect(t, 1, 2, 3, 5);  // rows past the bottom are clipped
        dev->setTexture(t);
        float x = 10.0f * i;
        quad(x, 0, x + 5, 4, 0xFFFFFFFFu);
        auto px = read();
        for (int y = 0; y < td.m_height; y++)
            for (int c = 0; c < td.m_width; c++) {
                bool inside = c >= 1 && c < 4 && y >= 2;
                EXPECT_EQ(at(px, 10 * i + c, y), inside ? 0xFF00FF00u : 0xFFFF0000u)
                    << "format " << static_cast<int>(f) << " texel " << c << "," << y;
            }
        dev->releaseTexture(t);
        i++;
    }
}

TEST_F(GfxRender, AlphaTestDropsTransparentTexelsFromColourAndDepth) {
    mvp::RenderStates rs = replaceStates();
    rs.m_colorOp = rs.m_alphaOp = mvp::TexOp::SelectArg2;
    dev->setRenderStates(rs);
    // Alpha 0 is dropped (neither colour nor depth), alpha 1 passes.
    CV v0[4] = {{-0.5f, -0.5f, 0.1f, 1, 0x00FF0000u},
                {9.5f, -0.5f, 0.1f, 1, 0x00FF0000u},
                {-0.5f, 9.5f, 0.1f, 1, 0x00FF0000u},
                {9.5f, 9.5f, 0.1f, 1, 0x00FF0000u}};
    dev->draw(mvp::Primitive::TriangleStrip, mvp::VertexFormat::ScreenColor, v0, 4);
    colourQuad(20, 0, 30, 10, 0x0100FF00u);
    // Depth: "always" still writes depth; a later less-equal draw behind it fails.
    CV v1[4] = {{39.5f, -0.5f, 0.2f, 1, 0xFF0000FFu},
                {49.5f, -0.5f, 0.2f, 1, 0xFF0000FFu},
                {39.5f, 9.5f, 0.2f, 1, 0xFF0000FFu},
                {49.5f, 9.5f, 0.2f, 1, 0xFF0000FFu}};
    dev->draw(mvp::Primitive::TriangleStrip, mvp::VertexFormat::ScreenColor, v1, 4);
    rs.m_depthFunc = mvp::CmpFunc::LessEqual;
    dev->setRenderStates(rs);
    for (float x0 : {-0.5f, 39.5f}) {
        CV v2[4] = {{x0, -0.5f, 0.5f, 1, 0xFFFFFFFFu},
                    {x0 + 10, -0.5f, 0.5f, 1, 0xFFFFFFFFu},
                    {x0, 9.5f, 0.5f, 1, 0xFFFFFFFFu},
                    {x0 + 10, 9.5f, 0.5f, 1, 0xFFFFFFFFu}};
        dev->draw(mvp::Primitive::TriangleStrip, mvp::VertexFormat::ScreenColor, v2, 4);
    }
    auto px = read();
    EXPECT_EQ(at(px, 5, 5), 0xFFFFFFFFu);   // the dropped quad left no depth
    EXPECT_EQ(at(px, 25, 5), 0xFF00FF00u);  // alpha 1 passes (blend: replace)
    EXPECT_EQ(at(px, 45, 5), 0xFF0000FFu);  // depth written under "always" hides the later draw
}

TEST_F(GfxRender, ClearsAndScreenDrawsStayInsideTheViewport) {
    mvp::Viewport vp;
    vp.m_x = 100;
    vp.m_y = 50;
    vp.m_width = 20;
    vp.m_height = 10;
    dev->setViewport(vp);
    dev->clear(mvp::kClearColor, 0xFF102030u, 1.0f);
    mvp::RenderStates rs = replaceStates();
    rs.m_colorOp = rs.m_alphaOp = mvp::TexOp::SelectArg2;
    dev->setRenderStates(rs);
    colourQuad(90, 55, 130, 58, 0xFFFFFFFFu);  // wider than the viewport; positions are not moved by it
    auto px = read();
    EXPECT_EQ(at(px, 99, 50), 0xFF000000u);
    EXPECT_EQ(at(px, 100, 50), 0xFF102030u);
    EXPECT_EQ(at(px, 119, 59), 0xFF102030u);
    EXPECT_EQ(at(px, 120, 59), 0xFF000000u);
    EXPECT_EQ(at(px, 100, 60), 0xFF000000u);
    EXPECT_EQ(at(px, 95, 56), 0xFF000000u);  // clipped
    EXPECT_EQ(at(px, 100, 56), 0xFFFFFFFFu);
    EXPECT_EQ(at(px, 119, 56), 0xFFFFFFFFu);
    EXPECT_EQ(at(px, 120, 56), 0xFF000000u);  // clipped
}

TEST_F(GfxRender, FrameCopiedThroughTwoRenderTargetsStaysExact) {
    mvp::TextureDesc rt;
    rt.m_width = 640;
    rt.m_height = 480;
    rt.m_renderTarget = true;
    mvp::TextureId a = dev->createTexture(rt), b = dev->createTexture(rt);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    mvp::TextureDesc got;
    ASSERT_TRUE(dev->textureDesc(a, &got));
    EXPECT_EQ(got.m_format, mvp::TexFormat::X8R8G8B8);
    EXPECT_EQ(dev->lockTexture(a, nullptr), nullptr);
    // A checkerboard texture, drawn 1:1 into A, A into B, B onto the back buffer, all with
    // linear filtering: any half-texel error would blur it.
    mvp::TextureDesc cd;
    cd.m_width = cd.m_height = 8;
    mvp::TextureId chk = dev->createTexture(cd);
    int pitch;
    uint8_t* p = dev->lockTexture(chk, &pitch);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            mvp::writeTexel(cd.m_format, ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu, p + y * pitch + 4 * x);
    dev->unlockTexture(chk);
    mvp::RenderStates rs = replaceStates();
    rs.m_magFilter = rs.m_minFilter = mvp::Filter::Linear;
    rs.m_srcBlend = mvp::BlendFactor::SrcAlpha;
    rs.m_destBlend = mvp::BlendFactor::InvSrcAlpha;
    dev->setRenderStates(rs);
    ASSERT_EQ(dev->setRenderTarget(a), 0);
    EXPECT_EQ(dev->viewport().m_width, 640);
    dev->clear(mvp::kClearColor | mvp::kClearDepth, 0xFF000000u, 1.0f);
    dev->setTexture(chk);
    quad(100, 100, 108, 108, 0xFFFFFFFFu);
    ASSERT_EQ(dev->setRenderTarget(b), 0);
    dev->clear(mvp::kClearColor | mvp::kClearDepth, 0xFF000000u, 1.0f);
    dev->setTexture(a);
    quad(0, 0, 640, 480, 0xFFFFFFFFu);
    ASSERT_EQ(dev->setRenderTarget(0), 0);
    dev->setTexture(b);
    quad(0, 0, 640, 480, 0xFFFFFFFFu);
    auto px = read();
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            ASSERT_EQ(at(px, 100 + x, 100 + y), ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu) << x << "," << y;
    EXPECT_EQ(at(px, 99, 100), 0xFF000000u);
    EXPECT_EQ(at(px, 108, 107), 0xFF000000u);
    EXPECT_EQ(dev->setRenderTarget(chk), -1);
    dev->releaseTexture(a);
    dev->releaseTexture(b);
    dev->releaseTexture(chk);
}

TEST_F(GfxRender, WorldQuadsUseTextureFactorTextureTransformAndFog) {
    // A 2x1 texture: left red, right green. The unit square in front of an identity camera fills
    // the viewport; the texture transform shifts u by half, so the left half shows green.
    mvp::TextureDesc td;
    td.m_width = 2;
    td.m_height = 1;
    mvp::TextureId t = dev->createTexture(td);
    uint8_t* p = dev->lockTexture(t, nullptr);
    mvp::writeTexel(td.m_format, 0xFFFF0000u, p);
    mvp::writeTexel(td.m_format, 0xFF00FF00u, p + 4);
    dev->unlockTexture(t);
    mvp::Viewport vp;
    vp.m_x = 200;
    vp.m_y = 100;
    vp.m_width = 40;
    vp.m_height = 20;
    dev->setViewport(vp);
    mvp::RenderStates rs = mvp::fixedRenderStates();
    rs.m_magFilter = rs.m_minFilter = mvp::Filter::Point;
    rs.m_fogEnable = false;
    rs.m_textureFactor = 0xFF8080FFu;
    dev->setRenderStates(rs);
    mvp::Mat4 tm = mvp::Mat4::identity();
    tm.m[2][0] = 0.5f;
    dev->setTransform(mvp::kTransformTexture0, tm);
    dev->setTexture(t);
    WV q[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    dev->draw(mvp::Primitive::TriangleStrip, mvp::VertexFormat::WorldTex, q, 4);
    auto px = read();
    EXPECT_EQ(at(px, 205, 110), 0xFF008000u);  // green x factor (0x80, 0x80, 0xFF)
    EXPECT_EQ(at(px, 235, 110), 0xFF800000u);  // wrapped to red
    EXPECT_EQ(at(px, 199, 110), 0xFF000000u);
    EXPECT_EQ(at(px, 240, 110), 0xFF000000u);
    // Fog: eye depth 0.5 beyond the fog end gives the fog colour; the screen path is never fogged.
    rs.m_fogEnable = true;
    rs.m_fogStart = 0.1f;
    rs.m_fogEnd = 0.2f;
    rs.m_fogColor = 0xFF204060u;
    dev->setRenderStates(rs);
    dev->draw(mvp::Primitive::TriangleStrip, mvp::VertexFormat::WorldTex, q, 4);
    dev->setViewport(mvp::Viewport());
    quad(300, 300, 302, 301, 0xFFFFFFFFu);
    px = read();
    EXPECT_EQ(at(px, 220, 110), 0xFF204060u);
    EXPECT_EQ(at(px, 300, 300), 0xFF800000u);  // a texture transform here would show green
    dev->releaseTexture(t);
}

// Overlapping, turned, blended quads through a perspective camera, drawn as one batch and as the
// single draws the batch stands for: the same pixels, with and without fog and texture transform.
TEST_F(GfxRender, AWorldQuadBatchGivesThePixelsOfItsSingleDraws) {
    constexpr int kTex = 16, kQuads = 24;
    mvp::TextureDesc td;
    td.m_width = td.m_height = kTex;
    mvp::TextureId t = dev->createTexture(td);
    uint8_t* p = dev->lockTexture(t, nullptr);
    for (int y = 0; y < kTex; y++)
        for (int x = 0; x < kTex; x++) {
            uint32_t argb = static_cast<uint32_t>(128 + 8 * x) << 24 | static_cast<uint32_t>(16 * x) << 16 |
                            static_cast<uint32_t>(16 * y) << 8 | static_cast<uint32_t>((x * y) & 0xFF);
            mvp::writeTexel(td.m_format, argb, p + 4 * (y * kTex + x));
        }
    dev->unlockTexture(t);
    const WV unit[4] = {
        {-128, -128, 0, 0, 0}, {128, -128, 0, 1, 0}, {-128, 128, 0, 0, 1}, {128, 128, 0, 1, 1}};
    std::vector<mvp::WorldQuad> quads;
    for (int i = 0; i < kQuads; i++) {
        float a = 0.37f * static_cast<float>(i), sc = 0.3f + 0.05f * static_cast<float>(i % 5);
        mvp::Mat4 w = mvp::Mat4::identity();
        w.m[0][0] = sc * std::cos(a);
        w.m[0][1] = sc * std::sin(a);
        w.m[1][0] = -sc * std::sin(a) * 0.8f;
        w.m[1][1] = sc * std::cos(a) * 0.8f;
        w.m[1][2] = sc * 0.3f;  // leaning back
        w.m[3][0] = -250.0f + 23.0f * static_cast<float>(i);
        w.m[3][1] = -150.0f + 13.0f * static_cast<float>((i * 7) % kQuads);
        w.m[3][2] = 40.0f * static_cast<float>(i % 9);
        mvp::Mat4 tex = mvp::Mat4::identity();
        tex.m[0][0] = 0.5f + 0.1f * static_cast<float>(i % 4);
        tex.m[1][1] = 0.7f;
        tex.m[2][0] = 0.03f * static_cast<float>(i);
        tex.m[2][1] = -0.02f * static_cast<float>(i);
        quads.push_back({w, tex,
                         0x40FFFFFFu + 0x0B000000u * static_cast<uint32_t>(i % 16) -
                             0x00070305u * static_cast<uint32_t>(i)});
    }
    struct Case {
        bool fog;
        int texCoords;
        mvp::CmpFunc alphaFunc;
    } cases[] = {{true, 2, mvp::CmpFunc::GreaterEqual},
                 {false, 0, mvp::CmpFunc::Always},
                 {true, 0, mvp::CmpFunc::Greater}};
    for (const Case& c : cases) {
        mvp::Viewport vp;
        vp.m_x = 32;
        vp.m_y = 16;
        vp.m_width = 576;
        vp.m_height = 448;
        mvp::RenderStates rs = mvp::fixedRenderStates();
        rs.m_fogEnable = c.fog;
        rs.m_fogStart = 250.0f;
        rs.m_fogEnd = 800.0f;
        rs.m_fogColor = 0xFF305070u;
        rs.m_texCoordCount = c.texCoords;
        rs.m_alphaRef = 0x90;
        rs.m_alphaFunc = c.alphaFunc;
        std::vector<uint32_t> frames[2];
        for (int single = 0; single < 2; single++) {
            startFrame();
            dev->setViewport(vp);
            dev->setTransform(mvp::kTransformView, mvp::lookAtLH({0, 0, -300}, {0, 0, 0}, {0, -1, 0}));
            dev->setTransform(mvp::kTransformProjection,
                              mvp::perspectiveFovLH(0.9f, 4.0f / 3.0f, 1.0f, 2000.0f));
            dev->setRenderStates(rs);
            dev->setTexture(t);
            uint64_t calls = dev->drawCalls();
            if (single) dev->GfxDevice::drawWorldQuads(unit, quads.data(), kQuads);
            else dev->drawWorldQuads(unit, quads.data(), kQuads);
            EXPECT_EQ(dev->drawCalls() - calls, single ? uint64_t{kQuads} : 1u);
            frames[single] = read();
            EXPECT_EQ(
                std::memcmp(&dev->transform(mvp::kTransformWorld), &quads.back().m_world, sizeof(mvp::Mat4)),
                0);
            EXPECT_EQ(dev->renderStates().m_textureFactor, quads.back().m_factor);
        }
        int lit = 0, differ = 0;
        for (size_t i = 0; i < frames[0].size(); i++) {
            lit += frames[0][i] != 0xFF000000u;
            differ += frames[0][i] != frames[1][i];
        }
        EXPECT_GT(lit, 20000) << "fog " << c.fog;
        EXPECT_EQ(differ, 0) << "fog " << c.fog << ", texture coordinates " << c.texCoords;
    }
    dev->releaseTexture(t);
}

// The root's composition as the title draws it (the back buffer cleared, the render targets A and B
// cleared in the targets' block, A copied into B, B into A, A onto the cleared back buffer, then a
// quad on top), made once with the device leaving out what can change no pixel and once with every
// draw and clear sent: the frames must be the same pixel for pixel. Each case changes one thing
// that makes a copy visible, where leaving it out would show.
TEST_F(GfxRender, WorkLeftOutUnseenGivesTheFrameOfEveryFillSent) {
    enum IntoA { kNothing, kInsideBlock, kBesideBlock };
    struct Case {
        const char* name;
        uint32_t aColour, bColour;  // the targets' clears
        uint32_t backColour;        // the back buffer's second clear
        uint32_t copyColour;        // vertex colour of the copies
        mvp::TexOp copyOp;
        bool copyDepthWrite;     // the copies write depth nearer than the quad on top
        IntoA drawIntoA;         // the first frame draws a quad into A, in the block's viewport or not
        bool wholeTargetClears;  // the targets' clears cover them whole
        bool lastCopyLeftOut;    // the last frame's copy onto the back buffer is left out
    };
    using mvp::TexOp;
    const Case cases[] = {
        {"the title", 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, TexOp::Modulate, false, kNothing,
         false, true},
        {"whole clears", 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, TexOp::Modulate, false, kNothing,
         true, true},
        {"coloured clears", 0xFF305070u, 0xFF305070u, 0xFF305070u, 0xFF808080u, TexOp::Modulate, false,
         kNothing, false, false},
        {"coloured targets", 0xFF305070u, 0xFF305070u, 0xFF000000u, 0xFF808080u, TexOp::Modulate, false,
         kNothing, false, false},
        {"a coloured back buffer", 0xFF000000u, 0xFF000000u, 0xFF305070u, 0xFF808080u, TexOp::Modulate, false,
         kNothing, false, false},
        {"A coloured, B black, whole clears", 0xFF305070u, 0xFF000000u, 0xFF000000u, 0xFF808080u,
         TexOp::Modulate, false, kNothing, true, false},
        {"copies add the vertex colour", 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF203040u, TexOp::Add,
         false, kNothing, false, false},
        {"copies write depth", 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, TexOp::Modulate, true,
         kNothing, false, false},
        {"a draw into A's block", 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF808080u, TexOp::Modulate, false,
         kInsideBlock, false, true},
        {"a draw into A beside the block", 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF808080u,
         TexOp::Modulate, false, kBesideBlock, false, false},
    };
    constexpr int kFrames = 3;
    constexpr uint32_t kTop = 0xFFE0A020u;
    mvp::TextureDesc rt;
    rt.m_width = 640;
    rt.m_height = 480;
    rt.m_renderTarget = true;
    mvp::Viewport block;
    block.m_x = 109;
    block.m_width = 422;
    const mvp::Viewport whole;
    mvp::RenderStates rs = replaceStates();
    rs.m_srcBlend = mvp::BlendFactor::SrcAlpha;
    rs.m_destBlend = mvp::BlendFactor::InvSrcAlpha;
    rs.m_depthWrite = false;
    mvp::RenderStates own = rs;
    own.m_colorOp = own.m_alphaOp = TexOp::SelectArg2;
    mvp::RenderStates top = own;
    top.m_depthFunc = mvp::CmpFunc::Less;
    for (const Case& c : cases) {
        mvp::RenderStates copy = rs;
        copy.m_colorOp = c.copyOp;
        copy.m_depthWrite = c.copyDepthWrite;
        std::vector<uint32_t> frames[2];
        uint64_t skipped[2] = {};
        for (int every = 0; every < 2; every++) {
            startFrame();
            dev->setSkipHidden(every == 1 ? false : true);
            mvp::TextureId a = dev->createTexture(rt), b = dev->createTexture(rt);
            ASSERT_TRUE(a && b);
            uint64_t before = dev->skippedWork();
            bool lastCopyLeftOut = false;
            auto into = [&](mvp::TextureId t, const mvp::Viewport& vp, uint32_t colour) {
                dev->setRenderTarget(t);
                dev->setViewport(vp);
                dev->clear(mvp::kClearColor | mvp::kClearDepth, colour, 1.0f);
            };
            auto copyFrom = [&](mvp::TextureId t) {
                dev->setRenderStates(copy);
                dev->setTexture(t);
                quad(0, 0, 640, 480, c.copyColour, 0.25f);
            };
            const mvp::Viewport& targetClear = c.wholeTargetClears ? whole : block;
            for (int f = 0; f < kFrames; f++) {
                into(0, whole, 0xFFFFFFFFu);
                into(a, targetClear, c.aColour);
                if (f == 0 && c.drawIntoA != kNothing) {
                    // What a draw may change is known by its viewport.
                    dev->setRenderStates(own);
                    dev->setViewport(c.drawIntoA == kInsideBlock ? block : whole);
                    float x = c.drawIntoA == kInsideBlock ? 200.0f : 20.0f;
                    colourQuad(x, 100, x + 60, 160, 0xFF40C080u);
                }
                into(b, targetClear, c.bColour);
                copyFrom(a);
                into(a, targetClear, c.aColour);
                copyFrom(b);
                into(0, whole, c.backColour);
                uint64_t was = dev->skippedWork();
                copyFrom(a);
                lastCopyLeftOut = dev->skippedWork() != was;
                // On top, as the title's sprites: depth-tested behind what the copies may write.
                dev->setRenderStates(top);
                CV v[4] = {{299.5f, 299.5f, 0.5f, 1, kTop},
                           {399.5f, 299.5f, 0.5f, 1, kTop},
                           {299.5f, 399.5f, 0.5f, 1, kTop},
                           {399.5f, 399.5f, 0.5f, 1, kTop}};
                dev->draw(mvp::Primitive::TriangleStrip, mvp::VertexFormat::ScreenColor, v, 4);
            }
            frames[every] = read();
            skipped[every] = dev->skippedWork() - before;
            if (every == 0) {
                EXPECT_EQ(lastCopyLeftOut, c.lastCopyLeftOut) << c.name;
            }
            dev->releaseTexture(a);
            dev->releaseTexture(b);
        }
        dev->setSkipHidden(true);
        int differ = 0;
        for (size_t i = 0; i < frames[0].size(); i++) differ += frames[0][i] != frames[1][i];
        EXPECT_EQ(differ, 0) << c.name;
        EXPECT_GT(skipped[0], 0u) << c.name;
        EXPECT_EQ(skipped[1], 0u) << c.name;
        // The quad on top shows, but where the copies wrote nearer depth.
        EXPECT_EQ(at(frames[1], 350, 350) == kTop, !c.copyDepthWrite) << c.name;
    }
}

// A clear of a whole buffer waits until something needs the pixels: a read-back, a draw onto it, a
// draw that samples it. Each sees the cleared colour, and a clear that repeats it changes nothing.
TEST_F(GfxRender, AWholeClearThatWaitsIsThereForReadsDrawsAndSampling) {
    mvp::RenderStates rs = replaceStates();
    rs.m_colorOp = rs.m_alphaOp = mvp::TexOp::SelectArg2;
    dev->setRenderStates(rs);
    colourQuad(0, 0, 640, 480, 0xFFFFFFFFu);
    dev->clear(mvp::kClearColor, 0xFF336699u, 1.0f);
    auto px = read();
    EXPECT_EQ(at(px, 0, 0), 0xFF336699u);
    EXPECT_EQ(at(px, 639, 479), 0xFF336699u);
    dev->clear(mvp::kClearColor, 0xFF336699u, 1.0f);
    colourQuad(10, 10, 20, 20, 0xFF00FF00u);
    px = read();
    EXPECT_EQ(at(px, 15, 15), 0xFF00FF00u);
    EXPECT_EQ(at(px, 25, 15), 0xFF336699u);
    // A target cleared whole, then copied onto the back buffer.
    mvp::TextureDesc rt;
    rt.m_width = 64;
    rt.m_height = 32;
    rt.m_renderTarget = true;
    mvp::TextureId t = dev->createTexture(rt);
    ASSERT_NE(t, 0u);
    ASSERT_EQ(dev->setRenderTarget(t), 0);
    dev->clear(mvp::kClearColor | mvp::kClearDepth, 0xFFC08040u, 1.0f);
    ASSERT_EQ(dev->setRenderTarget(0), 0);
    mvp::RenderStates copy = replaceStates();
    dev->setRenderStates(copy);
    dev->setTexture(t);
    quad(100, 100, 164, 132, 0xFFFFFFFFu);
    px = read();
    EXPECT_EQ(at(px, 100, 100), 0xFFC08040u);
    EXPECT_EQ(at(px, 163, 131), 0xFFC08040u);
    EXPECT_EQ(at(px, 99, 100), 0xFF336699u);
    dev->releaseTexture(t);
}

// The back buffer's format reads as opaque, as the render targets' do: a blend that takes the
// destination's alpha takes 1 there, whatever alpha earlier draws left.
TEST_F(GfxRender, DestinationAlphaReadsOpaqueOnTheBackBufferAsOnATarget) {
    mvp::TextureDesc rt;
    rt.m_width = 640;
    rt.m_height = 480;
    rt.m_renderTarget = true;
    mvp::TextureId t = dev->createTexture(rt);
    ASSERT_NE(t, 0u);
    mvp::RenderStates rs = replaceStates();
    rs.m_colorOp = rs.m_alphaOp = mvp::TexOp::SelectArg2;
    for (mvp::TextureId target : {mvp::TextureId{0}, t}) {
        ASSERT_EQ(dev->setRenderTarget(target), 0);
        dev->clear(mvp::kClearColor | mvp::kClearDepth, 0xFF000000u, 1.0f);
        rs.m_srcBlend = mvp::BlendFactor::One;
        rs.m_destBlend = mvp::BlendFactor::Zero;
        dev->setRenderStates(rs);
        colourQuad(0, 0, 40, 20, 0x40808080u);  // leaves alpha 0x40 where a buffer keeps alpha
        rs.m_srcBlend = mvp::BlendFactor::DestAlpha;
        rs.m_destBlend = mvp::BlendFactor::InvDestAlpha;
        dev->setRenderStates(rs);
        colourQuad(0, 0, 20, 20, 0xFFFFFFFFu);
        rs.m_srcBlend = mvp::BlendFactor::InvDestAlpha;
        rs.m_destBlend = mvp::BlendFactor::DestAlpha;
        dev->setRenderStates(rs);
        colourQuad(20, 0, 40, 20, 0xFFFFFFFFu);
    }
    // The target's pixels, copied onto the back buffer beside its own.
    ASSERT_EQ(dev->setRenderTarget(0), 0);
    mvp::RenderStates copy = replaceStates();
    dev->setRenderStates(copy);
    dev->setTexture(t);
    mvp::Viewport right;
    right.m_x = 100;
    right.m_width = 40;
    right.m_height = 20;
    dev->setViewport(right);
    quad(100, 0, 740, 480, 0xFFFFFFFFu);
    auto px = read();
    EXPECT_EQ(at(px, 10, 10), 0xFFFFFFFFu);   // 1 x white + 0 x grey
    EXPECT_EQ(at(px, 30, 10), 0xFF808080u);   // 0 x white + 1 x grey
    EXPECT_EQ(at(px, 110, 10), 0xFFFFFFFFu);  // the same on the target
    EXPECT_EQ(at(px, 130, 10), 0xFF808080u);
    dev->releaseTexture(t);
}

// A copy of a render target's texels one to one onto whole pixels, each replacing its pixel, is
// sent as a framebuffer copy; any other draw of a target is shaded. Every case gives the frame of
// every draw shaded, pixel for pixel, on detailed content where a texel off would show.
TEST_F(GfxRender, ACopyOfTexelsOneToOneGivesThePixelsOfTheShadedDraw) {
    using mvp::BlendFactor;
    // Corners: top left, top right, bottom left, bottom right.
    static constexpr int kSpriteOrder[6] = {0, 1, 2, 1, 2, 3};
    static constexpr int kOtherDiagonal[6] = {3, 2, 0, 0, 1, 3};
    static constexpr int kOverlappingHalves[6] = {0, 1, 2, 0, 1, 3};  // leave a triangle uncovered
    struct Case {
        const char* name;
        uint32_t colour;  // the copies' vertex colour
        bool blend;
        BlendFactor src, dst;
        uint32_t under;        // the destinations' clear
        int x0, y0, w, h;      // the copy's pixels
        float u0, v0, u1, v1;  // and its texture coordinates
        float shift;           // added to the pixel edges
        bool depthWrite, depthLess;
        bool viewport;  // drawn inside a smaller viewport
        bool blit;      // sent as framebuffer copies
        const int* order = kSpriteOrder;
    };
    const BlendFactor sa = BlendFactor::SrcAlpha, isa = BlendFactor::InvSrcAlpha, one = BlendFactor::One,
                      zero = BlendFactor::Zero, sc = BlendFactor::SrcColor;
    const uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u, teal = 0xFF305070u;
    const Case cases[] = {
        {"the frame's passes", white, true, sa, isa, black, 0, 0, 640, 480, 0, 0, 1, 1, 0, false, false,
         false, true},
        {"over a coloured clear", white, true, sa, isa, teal, 0, 0, 640, 480, 0, 0, 1, 1, 0, false, false,
         false, true},
        {"no blending", white, false, sa, isa, teal, 0, 0, 640, 480, 0, 0, 1, 1, 0, false, false, false,
         true},
        {"added to black", white, true, sa, one, black, 0, 0, 640, 480, 0, 0, 1, 1, 0, false, false, false,
         true},
        {"added to a colour", white, true, sa, one, teal, 0, 0, 640, 480, 0, 0, 1, 1, 0, false, false, false,
         false},
        {"inside a viewport", white, true, sa, isa, teal, 0, 0, 640, 480, 0, 0, 1, 1, 0, false, false, true,
         true},
        {"a part, moved", white, true, one, zero, teal, 40, 30, 200, 120, 0.25f, 0.25f, 0.5625f, 0.5f, 0,
         false, false, false, true},
        {"grey", 0xFF808080u, true, sa, isa, teal, 0, 0, 640, 480, 0, 0, 1, 1, 0, false, false, false, false},
        {"half transparent", 0x80FFFFFFu, true, sa, isa, teal, 0, 0, 640, 480, 0, 0, 1, 1, 0, false, false,
         false, false},
        {"a colour blend", white, true, sc, zero, teal, 0, 0, 640, 480, 0, 0, 1, 1, 0, false, false, false,
         false},
        {"scaled", white, true, sa, isa, teal, 0, 0, 320, 240, 0, 0, 1, 1, 0, false, false, false, false},
        {"half a pixel off", white, true, sa, isa, teal, 0, 0, 640, 480, 0, 0, 1, 1, 0.5f, false, false,
         false, false},
        {"writing depth", white, true, sa, isa, teal, 0, 0, 640, 480, 0, 0, 1, 1, 0, true, false, false,
         false},
        {"depth tested", white, true, sa, isa, teal, 0, 0, 640, 480, 0, 0, 1, 1, 0, false, true, false,
         false},
        {"the other diagonal",
         white,
         true,
         sa,
         isa,
         teal,
         0,
         0,
         640,
         480,
         0,
         0,
         1,
         1,
         0,
         false,
         false,
         false,
         true,
         kOtherDiagonal},
        {"overlapping halves",
         white,
         true,
         sa,
         isa,
         teal,
         0,
         0,
         640,
         480,
         0,
         0,
         1,
         1,
         0,
         false,
         false,
         false,
         false,
         kOverlappingHalves},
    };
    // Opaque noise, tiled one to one over target A.
    mvp::TextureDesc nd;
    nd.m_width = nd.m_height = 64;
    mvp::TextureDesc rt;
    rt.m_width = 640;
    rt.m_height = 480;
    rt.m_renderTarget = true;
    mvp::Viewport inner;
    inner.m_x = 100;
    inner.m_y = 50;
    inner.m_width = 300;
    inner.m_height = 200;
    for (const Case& c : cases) {
        std::vector<uint32_t> frames[2];
        bool blitted[2] = {};
        for (int every = 0; every < 2; every++) {
            startFrame();
            dev->setSkipHidden(every == 0);
            mvp::TextureId noise = dev->createTexture(nd), a = dev->createTexture(rt),
                           b = dev->createTexture(rt);
            ASSERT_TRUE(noise && a && b);
            int pitch;
            uint8_t* p = dev->lockTexture(noise, &pitch);
            uint32_t r = 12345u;
            for (int y = 0; y < 64; y++)
                for (int x = 0; x < 64; x++) {
                    r = r * 1103515245u + 12345u;
                    mvp::writeTexel(nd.m_format, 0xFF000000u | (r >> 8), p + y * pitch + 4 * x);
                }
            dev->unlockTexture(noise);
            ASSERT_EQ(dev->setRenderTarget(a), 0);
            dev->clear(mvp::kClearColor | mvp::kClearDepth, black, 1.0f);
            dev->setRenderStates(replaceStates());
            dev->setTexture(noise);
            quad(0, 0, 640, 480, white, 0.0f, 10.0f, 7.5f);
            mvp::RenderStates copy = replaceStates();
            copy.m_magFilter = copy.m_minFilter = mvp::Filter::Linear;
            copy.m_blendEnable = c.blend;
            copy.m_srcBlend = c.src;
            copy.m_destBlend = c.dst;
            copy.m_depthWrite = c.depthWrite;
            copy.m_depthFunc = c.depthLess ? mvp::CmpFunc::Less : mvp::CmpFunc::Always;
            // A into B, B onto the back buffer: a copy of a copy.
            bool sent = true;
            for (mvp::TextureId from : {a, b}) {
                ASSERT_EQ(dev->setRenderTarget(from == a ? b : 0), 0);
                dev->clear(mvp::kClearColor | mvp::kClearDepth, c.under, 0.5f);
                if (c.viewport) dev->setViewport(inner);
                dev->setRenderStates(copy);
                dev->setTexture(from);
                const float l = c.x0 - 0.5f + c.shift, t = c.y0 - 0.5f + c.shift;
                const float rr = l + c.w, bb = t + c.h;
                const SV corners[4] = {{l, t, 0.25f, 1, c.colour, c.u0, c.v0},
                                       {rr, t, 0.25f, 1, c.colour, c.u1, c.v0},
                                       {l, bb, 0.25f, 1, c.colour, c.u0, c.v1},
                                       {rr, bb, 0.25f, 1, c.colour, c.u1, c.v1}};
                SV v[6];
                for (int k = 0; k < 6; k++) v[k] = corners[c.order[k]];
                uint64_t was = dev->skippedWork();
                dev->draw(mvp::Primitive::TriangleList, mvp::VertexFormat::ScreenTex, v, 6);
                sent = sent && dev->skippedWork() != was;
            }
            blitted[every] = sent;
            frames[every] = read();
            dev->releaseTexture(a);
            dev->releaseTexture(b);
            dev->releaseTexture(noise);
        }
        dev->setSkipHidden(true);
        EXPECT_EQ(blitted[0], c.blit) << c.name;
        EXPECT_FALSE(blitted[1]) << c.name;
        int differ = 0;
        for (size_t i = 0; i < frames[0].size(); i++) differ += frames[0][i] != frames[1][i];
        EXPECT_EQ(differ, 0) << c.name;
        // The noise came through: the copy is not of a blank target.
        int edges = 0;
        for (size_t i = 1; i < frames[1].size(); i++) edges += frames[1][i] != frames[1][i - 1];
        EXPECT_GT(edges, 1000) << c.name;
    }
}

}  // namespace
