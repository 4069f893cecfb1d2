// Texts drawn through the whole path onto the offscreen OpenGL device: rasteriser, surface passes,
// area filter, the upload into a device texture, and the texture drawn 1:1 on the back buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/sprttext.h"
#include "platform/support/gldevice.h"

namespace {

mvp::GfxDevice* g_dev = nullptr;

// The upload the texture code installs: the opaque texture pointer carries a device handle here.
void uploadToDevice(void* texture, const TextRectInf& rect, const uint32_t* argb) {
    uploadTextToTexture(g_dev, (mvp::TextureId)(uintptr_t)texture, rect, argb);
}

struct SV {
    float x, y, z, rhw;
    uint32_t c;
    float u, v;
};

constexpr uint32_t kBackground = 0xFF0000FFu;  // blue where no texel shows
constexpr int kTexW = 512, kTexH = 64;

class TextRender : public mvtest::GlSuite {
protected:
    std::vector<mvp::TextureId> made;

    void SetUp() override {
        mvtest::GlSuite::SetUp();
        if (IsSkipped()) return;
        g_dev = dev;
        setTextUpload(uploadToDevice);
        initFonts();
    }
    void TearDown() override {
        setTextUpload(nullptr);
        releaseFonts();
        mvp::removePrivateFonts();
        for (mvp::TextureId t : made) dev->releaseTexture(t);
        g_dev = nullptr;
    }
    mvp::TextureId texture(mvp::TexFormat f) {
        mvp::TextureDesc d;
        d.m_width = kTexW;
        d.m_height = kTexH;
        d.m_format = f;
        mvp::TextureId t = dev->createTexture(d);
        made.push_back(t);
        return t;
    }
    // The texture drawn 1:1 at the top left over blue, alpha-tested as every sprite is; the
    // columns and rows of the texture area that show a texel, as a mask.
    std::vector<uint8_t> shown(mvp::TextureId tex) {
        mvtest::LeakCheckPause pause;
        dev->setRenderTarget(0);
        mvp::RenderStates rs = mvp::fixedRenderStates();
        rs.m_magFilter = rs.m_minFilter = mvp::Filter::Point;
        dev->setRenderStates(rs);
        for (int k = 0; k < mvp::kTransformCount; k++)
            dev->setTransform(static_cast<mvp::TransformKind>(k), mvp::Mat4::identity());
        dev->setViewport(mvp::Viewport());
        dev->beginScene();
        dev->clear(mvp::kClearColor | mvp::kClearDepth, kBackground, 1.0f);
        dev->setTexture(tex);
        const float x1 = kTexW - 0.5f, y1 = kTexH - 0.5f;
        SV v[6] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0}, {x1, -0.5f, 0, 1, 0xFFFFFFFFu, 1, 0},
                   {-0.5f, y1, 0, 1, 0xFFFFFFFFu, 0, 1},    {x1, -0.5f, 0, 1, 0xFFFFFFFFu, 1, 0},
                   {-0.5f, y1, 0, 1, 0xFFFFFFFFu, 0, 1},    {x1, y1, 0, 1, 0xFFFFFFFFu, 1, 1}};
        dev->draw(mvp::Primitive::TriangleList, mvp::VertexFormat::ScreenTex, v, 6);
        dev->endScene();
        dev->setTexture(0);
        std::vector<uint32_t> px = s_fx->read();
        std::vector<uint8_t> mask((size_t)kTexW * kTexH);
        for (int y = 0; y < kTexH; ++y)
            for (int x = 0; x < kTexW; ++x)
                mask[(size_t)y * kTexW + x] = px[(size_t)y * 640 + x] != kBackground;
        return mask;
    }
    struct Extent {
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1, count = 0;
    };
    static Extent extent(const std::vector<uint8_t>& m) {
        Extent e;
        for (int y = 0; y < kTexH; ++y)
            for (int x = 0; x < kTexW; ++x)
                if (m[(size_t)y * kTexW + x]) {
                    e.left = std::min(e.left, x);
                    e.right = std::max(e.right, x);
                    e.top = std::min(e.top, y);
                    e.bottom = std::max(e.bottom, y);
                    ++e.count;
                }
        return e;
    }
};

// In both texture formats the text shows only inside its image rectangle, and does show there.
TEST_F(TextRender, TextShowsOnlyInsideItsImageRectangle) {
    for (mvp::TexFormat f : {mvp::TexFormat::A4R4G4B4, mvp::TexFormat::A8R8G8B8}) {
        mvp::TextureId tex = texture(f);
        ASSERT_NE(tex, 0u);
        const float rect[4] = {40.0f, 10.0f, 240.0f, 30.0f};
        drawTextIntoImage(0, 0, (void*)(uintptr_t)tex, rect, 0, 0xFFFFFF, 0x000000, "Hello, world", false, 0);
        Extent e = extent(shown(tex));
        EXPECT_GT(e.count, 100) << (int)f;
        EXPECT_GE(e.left, 40) << (int)f;
        EXPECT_LT(e.right, 240) << (int)f;
        EXPECT_GE(e.top, 10) << (int)f;
        EXPECT_LT(e.bottom, 30) << (int)f;
    }
}

// Left, centred and right-aligned starts (the sprite calls' x formulas) move the text where their
// x says: a surface pixel is about half a texel, the copy reading 2W + 22 columns for W texels.
TEST_F(TextRender, AlignmentsPlaceTheTextWhereTheirStartSays) {
    const std::string text = "ABCDEFGHIJ";  // 10 bytes
    const float w = 400.0f;                 // image width; size 17
    struct Case {
        const char* what;
        int x;
    } cases[] = {
        {"left", 0},
        {"centre", textCentreX(w, (int)text.size(), 17)},
        {"right", textRightX(256.0f, (int)text.size(), 17)},  // an image declared 256 wide
    };
    const double scale = (2.0 * w + 22.0) / (2.0 * w);  // surface columns per half texel
    for (const Case& c : cases) {
        mvp::TextureId tex = texture(mvp::TexFormat::A8R8G8B8);
        const float rect[4] = {0.0f, 0.0f, w, 32.0f};
        drawTextIntoImage(17, 0, (void*)(uintptr_t)tex, rect, c.x, 0xFFFFFF, 0x000000, text.c_str(), false,
                          0);
        Extent e = extent(shown(tex));
        ASSERT_GT(e.count, 50) << c.what;
        // The shadow copies reach 1 px (half a texel) to the left of the start, and the first
        // glyph's bearing is a texel or two.
        const double start = c.x / scale;
        EXPECT_NEAR(e.left, start, 3.0) << c.what << " x " << c.x;
        EXPECT_GT(e.right - e.left, 50) << c.what;
    }
    EXPECT_EQ(cases[1].x, 200 - 40);
    EXPECT_EQ(cases[2].x, 176);
}

// A right-aligned text ends just inside its image's right edge and shows whole, a long one and a
// short one alike.
TEST_F(TextRender, RightAlignedTextsEndInsideTheirImageWhole) {
    const float w = 320.0f;
    for (const std::string text : {"Lantern Sign: Festival of Lights", "Card"}) {
        mvp::TextureId tex = texture(mvp::TexFormat::A8R8G8B8);
        const float rect[4] = {0.0f, 0.0f, w, 20.0f};
        const int len = static_cast<int>(text.size());
        drawTextIntoImage(17, 0, (void*)(uintptr_t)tex, rect, textRightX(w, len, 17), 0xFFFFFF, 0x000000,
                          text.c_str(), false, 0);
        Extent e = extent(shown(tex));
        ASSERT_GT(e.count, 10 * len) << text;
        EXPECT_LT(e.right, static_cast<int>(w) - 1) << text << " is cut at the image's edge";
        // The start allows 8 texels a character and the copy scales by W / (2W + 22): the text
        // stops a little short of the edge, by about a texel a character.
        EXPECT_GT(e.right, static_cast<int>(w) - 2 * len - 16) << text << " is not right-aligned";
        // Glyphs come about 7 texels apart: the text's width shows every character.
        EXPECT_GT(e.right - e.left, 6 * (len - 1)) << text;
    }
}

// A text longer than the surface is cut at the rectangle's right edge and shows up to it.
TEST_F(TextRender, LongTextIsClippedToItsRectangle) {
    mvp::TextureId tex = texture(mvp::TexFormat::A4R4G4B4);
    ASSERT_NE(tex, 0u);
    const std::string text(300, 'M');
    const float rect[4] = {100.0f, 20.0f, 500.0f, 50.0f};
    drawTextIntoImage(19, 2, (void*)(uintptr_t)tex, rect, 0, 0xFFE0C0, 0x202020, text.c_str(), false, 0);
    Extent e = extent(shown(tex));
    EXPECT_GE(e.left, 100);
    EXPECT_LT(e.right, 500);
    EXPECT_GT(e.right, 480) << "the text runs on to the edge";
    EXPECT_GE(e.top, 20);
    EXPECT_LT(e.bottom, 50);
}

// The upload keeps to the texture: a rectangle reaching past it writes only what lies inside, and
// a render target (no CPU copy) is refused.
TEST_F(TextRender, UploadIsClippedToTheTexture) {
    mvp::TextureId tex = texture(mvp::TexFormat::A8R8G8B8);
    ASSERT_NE(tex, 0u);
    const TextRectInf rect{kTexW - 4, kTexH - 2, kTexW + 4, kTexH + 2};
    std::vector<uint32_t> pic(8 * 4, 0xFF00FF00u);
    EXPECT_EQ(uploadTextToTexture(dev, tex, rect, pic.data()), 0);
    Extent e = extent(shown(tex));
    EXPECT_EQ(e.count, 4 * 2);
    EXPECT_EQ(e.left, kTexW - 4);
    EXPECT_EQ(e.top, kTexH - 2);
    mvp::TextureDesc rt;
    rt.m_width = 64;
    rt.m_height = 64;
    rt.m_renderTarget = true;
    mvp::TextureId target = dev->createTexture(rt);
    made.push_back(target);
    EXPECT_EQ(uploadTextToTexture(dev, target, TextRectInf{0, 0, 8, 4}, pic.data()), -1);
    EXPECT_EQ(uploadTextToTexture(dev, 0, TextRectInf{0, 0, 8, 4}, pic.data()), -1);
}

}  // namespace
