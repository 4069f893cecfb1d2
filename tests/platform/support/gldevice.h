// An offscreen window with the OpenGL device, for render tests (SDL_VIDEODRIVER=offscreen).
#pragma once
#include <cstdint>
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

}  // namespace mvtest
