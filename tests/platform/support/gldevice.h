// An offscreen window with the OpenGL device, for render tests (SDL_VIDEODRIVER=offscreen).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/window.h"

namespace mvtest {

struct GlDeviceFixture {
    mvp::Window* m_window = nullptr;
    mvp::GfxDevice* m_device = nullptr;
    std::string m_why;

    GlDeviceFixture() {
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
    }
    ~GlDeviceFixture() {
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
