// The screen effects' rectangle on the offscreen OpenGL device: which pixels it covers and how it
// blends, whatever blend state the last sprite left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/main.h"
#include "core/screen.h"
#include "platform/support/gldevice.h"

namespace {

// Hands the GL device to g_main, where drawScreenRect finds it, and resets target, transforms and
// viewport so that leftovers cannot move the rectangle.
class ScreenRender : public mvtest::GlSuite {
protected:
    void SetUp() override {
        mvtest::GlSuite::SetUp();
        // A skip in the base SetUp only returns from that call, so this check must come before dev
        // is used.
        if (IsSkipped()) return;
        g_main.m_device = dev;
        g_screenHooks = {nullptr, nullptr};
        dev->setRenderTarget(0);
        for (int k = 0; k < mvp::kTransformCount; k++)
            dev->setTransform(static_cast<mvp::TransformKind>(k), mvp::Mat4::identity());
        dev->setViewport(mvp::Viewport());
    }
    void TearDown() override { g_main.m_device = nullptr; }
};

// Compares the three low bytes one by one; the loop stops before bit 24, so alpha is ignored.
bool near(uint32_t a, uint32_t b, int tol) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF)) > tol) return false;
    return true;
}

TEST_F(ScreenRender, RectangleCoversItsPixelsAndBlendsByItsAlpha) {
    mvtest::LeakCheckPause pause;
    mvp::RenderStates left = mvp::fixedRenderStates();
    left.m_srcBlend = mvp::BlendFactor::One;
    left.m_destBlend = mvp::BlendFactor::One;
    left.m_blendOp = mvp::BlendOp::RevSubtract;  // a sprite of blend mode 2 drew last
    dev->setRenderStates(left);
    dev->beginScene();
    dev->clear(mvp::kClearColor | mvp::kClearDepth, 0xFFFFFFFFu, 1.0f);
    // Black at alpha 128 over white gives 255 x (1 - 128 / 255) = 127, or 0x7F. Under the
    // left-over reverse subtract the pixel would stay white (255 - 0), so grey shows that the call
    // set its own blend.
    drawScreenRect(0x80000000u, 32, 16, 416, 464);  // the play-field fade at half
    dev->endScene();
    std::vector<uint32_t> px = s_fx->read();
    auto at = [&](int x, int y) { return px[(size_t)y * 640 + x]; };
    const uint32_t grey = 0xFF7F7F7Fu, white = 0xFFFFFFFFu;
    // Right and bottom edges are exclusive: 415 and 463 are covered, 416 and 464 are not.
    struct {
        int x, y;
        uint32_t want;
    } cases[] = {{32, 16, grey},  {415, 16, grey},  {32, 463, grey}, {415, 463, grey}, {200, 200, grey},
                 {31, 16, white}, {416, 16, white}, {32, 15, white}, {32, 464, white}, {600, 400, white}};
    for (auto& c : cases)
        EXPECT_TRUE(near(at(c.x, c.y), c.want, 2)) << c.x << "," << c.y << " " << std::hex << at(c.x, c.y);
}

}  // namespace
