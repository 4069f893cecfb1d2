// An offscreen window with the OpenGL device, for render tests (SDL_VIDEODRIVER=offscreen).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace mvtest {

// The GL driver keeps allocations of its own until the process ends; they are not ours to free, so
// leak checking skips what is allocated while the fixture makes or frees the device and, when a
// test asks for it, while it draws.
struct LeakCheckPause {
#if defined(__SANITIZE_ADDRESS__)
    LeakCheckPause() { __lsan_disable(); }
    ~LeakCheckPause() { __lsan_enable(); }
#else
    LeakCheckPause() {}  // user-provided, so that a pause object never counts as unused
#endif
};

struct GlDeviceFixture {
    mvp::Window* m_window = nullptr;
    mvp::GfxDevice* m_device = nullptr;
    std::string m_why;

    GlDeviceFixture() {
        [[maybe_unused]] LeakCheckPause pause;
        mvp::WindowDesc wd;
        wd.m_title = "render test";
        m_window = mvp::Window::create(wd);
        if (!m_window) {
            m_why = "no window";
            return;
        }
        mvp::DeviceDesc dd;
        dd.m_swapInterval = 0;
        m_device = mvp::createGlDevice(*m_window, dd, &m_why);
        if (m_device) warmUp();
    }

    // The driver builds some objects on first use; one draw of each vertex layout and primitive
    // and one read-back make it do so here.
    void warmUp() {
        float v[4 * 7] = {};
        for (mvp::VertexFormat f : {mvp::VertexFormat::ScreenTex, mvp::VertexFormat::ScreenColor,
                                    mvp::VertexFormat::WorldTex, mvp::VertexFormat::WorldColorTex})
            for (mvp::Primitive p : {mvp::Primitive::TriangleList, mvp::Primitive::TriangleStrip,
                                     mvp::Primitive::TriangleFan, mvp::Primitive::LineStrip})
                m_device->draw(p, f, v, 3);
        read();
    }
    ~GlDeviceFixture() {
        [[maybe_unused]] LeakCheckPause pause;
        delete m_device;
        delete m_window;
    }

    // The back buffer as 0xAARRGGBB with alpha forced opaque, row 0 at the top.
    std::vector<uint32_t> read() {
        std::vector<uint32_t> px(640 * 480);
        m_device->readBackBuffer(reinterpret_cast<uint8_t*>(px.data()), 640 * 4);
        for (uint32_t& p : px) p |= 0xFF000000u;
        return px;
    }
};

// A suite of tests sharing one offscreen device; without a device every test of it is skipped.
// SetUp() only takes the device (derived fixtures call it first and return when IsSkipped());
// startFrame() readies it for a test: back buffer target, fixed states, identity transforms,
// whole-screen viewport, colour and depth cleared to black.
class GlSuite : public ::testing::Test {
protected:
    static inline GlDeviceFixture* s_fx = nullptr;
    static GlDeviceFixture*& fx() { return s_fx; }
    static void SetUpTestSuite() { s_fx = new GlDeviceFixture(); }
    static void TearDownTestSuite() {
        delete s_fx;
        s_fx = nullptr;
    }
    mvp::GfxDevice* dev = nullptr;

    void SetUp() override {
        dev = s_fx->m_device;
        if (!dev) GTEST_SKIP() << "no OpenGL device: " << s_fx->m_why;
    }
    bool startFrame() {
        dev = s_fx->m_device;
        if (!dev) return false;
        dev->setRenderTarget(0);
        dev->setRenderStates(mvp::fixedRenderStates());
        dev->setTexture(0);
        for (int k = 0; k < mvp::kTransformCount; k++)
            dev->setTransform(static_cast<mvp::TransformKind>(k), mvp::Mat4::identity());
        dev->setViewport(mvp::Viewport());
        dev->beginScene();
        dev->clear(mvp::kClearColor | mvp::kClearDepth, 0xFF000000u, 1.0f);
        return true;
    }
    std::vector<uint32_t> read() { return fx()->read(); }
    static uint32_t at(const std::vector<uint32_t>& px, int x, int y) { return px[y * 640 + x]; }
};

// Colour channels (not alpha) within `tol` of each other.
inline bool nearColour(uint32_t a, uint32_t b, int tol) {
    for (int s = 0; s < 24; s += 8) {
        int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
        if (std::abs(d) > tol) return false;
    }
    return true;
}

}  // namespace mvtest
