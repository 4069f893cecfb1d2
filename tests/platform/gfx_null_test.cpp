/*
 * Drives NullGfxDevice through short sequences of clears and direct pixel writes, then checks the
 * frame both through the read-back and through pixels(). Each case has a fresh device, so the
 * expected colours follow from its steps alone. One sampled spot lies inside the partly cleared
 * rectangle and the others outside it, which tells a partial clear from a whole one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gfx.h"

namespace {

constexpr int kW = 640, kH = 480;

// Viewport members not set here keep their defaults.
mvp::Viewport rect(int x, int y, int w, int h) {
    mvp::Viewport v;
    v.m_x = x;
    v.m_y = y;
    v.m_width = w;
    v.m_height = h;
    return v;
}

// The read-back's colour of one pixel as ARGB (the read-back writes B, G, R, 255).
uint32_t readPixel(mvp::NullGfxDevice& dev, int x, int y) {
    // Copies the whole frame for a single pixel; the stride of kW * 4 means rows without padding.
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
    EXPECT_EQ(dev.readBackBuffer(px.data(), kW * 4), 0);
    const uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
    // Alpha is put in as 255 and not taken from the fourth byte, so the result compares directly
    // with the opaque constants.
    return 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// Whole-frame clears, clears of part of the frame, clears into a render target and direct writes,
// in any order, leave the pixels a fill of every clear in turn would.
TEST(NullDevice, ClearsLeaveThePixelsOfEveryClearInTurn) {
    enum Step { kWhole, kPart, kOutside, kTarget, kWrite, kDepthOnly };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        uint32_t inside, outside;  // at (15, 2) inside the part's rectangle, and at (600, 400)
    };
    const uint32_t kA = 0xFF102030u, kB = 0xFFFF0000u, kWritten = 0xFF00FF00u;
    const Case cases[] = {
        {"a whole clear", {kWhole}, kA, kA},
        {"a part over a whole", {kWhole, kPart}, kB, kA},
        {"a whole over a part", {kPart, kWhole}, kA, kA},
        {"a write over a whole", {kWhole, kWrite}, kWritten, kA},
        {"a whole over a write", {kWrite, kWhole}, kA, kA},
        {"a target's clear leaves the frame", {kWhole, kTarget}, kA, kA},
        {"a depth clear leaves the colour", {kWhole, kDepthOnly}, kA, kA},
        {"a viewport outside the frame clears nothing", {kWhole, kOutside}, kA, kA},
        {"no clear", {}, 0xFF000000u, 0xFF000000u},
    };
    for (const Case& c : cases) {
        mvp::NullGfxDevice dev;
        mvp::TextureDesc td;
        td.m_width = td.m_height = 64;
        td.m_renderTarget = true;
        const mvp::TextureId target = dev.createTexture(td);
        ASSERT_NE(target, 0u);
        for (Step s : c.steps) {
            switch (s) {
                case kWhole:
                    // The viewport lasts from step to step; without this reset a whole clear after
                    // kPart would cover just the small rectangle.
                    dev.setViewport(mvp::Viewport());
                    dev.clear(mvp::kClearColor | mvp::kClearDepth, kA, 1.0f);
                    break;
                case kPart:
                    // Covers columns 10 to 29 and rows 0 to 4, so (15, 2) is inside and (600, 400)
                    // is not.
                    dev.setViewport(rect(10, 0, 20, 5));
                    dev.clear(mvp::kClearColor, kB, 1.0f);
                    break;
                case kOutside:
                    // Starts at column 650, past the last one, 639, so it shares no pixel with the
                    // frame.
                    dev.setViewport(rect(kW + 10, 0, 20, 5));
                    dev.clear(mvp::kClearColor, kB, 1.0f);
                    break;
                case kTarget:
                    ASSERT_EQ(dev.setRenderTarget(target), 0);
                    dev.clear(mvp::kClearColor, kB, 1.0f);
                    // Target 0 is the frame itself; without going back to it, later clears would
                    // land in the texture.
                    ASSERT_EQ(dev.setRenderTarget(0), 0);
                    break;
                case kWrite: dev.pixels()[2 * kW + 15] = kWritten; break;
                case kDepthOnly:
                    dev.setViewport(mvp::Viewport());
                    // Passes kB although colour is not requested, so a clear that ignored the
                    // flags would show.
                    dev.clear(mvp::kClearDepth, kB, 1.0f);
                    break;
            }
        }
        // The read-back is checked before the checks call pixels(), so except after a kWrite step
        // it must be right without that call.
        EXPECT_EQ(readPixel(dev, 15, 2), c.inside) << c.name;
        EXPECT_EQ(readPixel(dev, 600, 400), c.outside) << c.name;
        // The pixels as a test writes them see the same.
        EXPECT_EQ(dev.pixels()[2 * kW + 15], c.inside) << c.name;
        // The last pixel, (639, 479), is also outside the small rectangle, so it shares the
        // expected colour of (600, 400).
        EXPECT_EQ(dev.pixels()[static_cast<size_t>(kH) * kW - 1], c.outside) << c.name;
    }
}

}  // namespace
