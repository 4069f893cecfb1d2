/*
 * Checks texel packing and the texture table. One test runs each colour through writeTexel, which
 * narrows 32-bit ARGB to a format, and readTexel, which widens it again. The others use
 * NullGfxDevice, where a handle belongs to one creation: once released it is refused even after
 * its slot is used again, and 0 stands for no texture. Render targets are textures too, but have
 * to be created as such.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx.h"

namespace {

using mvp::TexFormat;

TEST(TexelFormats, WriteNarrowsAndReadWidensEachLayout) {
    // Bytes stand in memory order, low byte first. Widening repeats a channel's bits: for
    // A8R3G3B2, 0x40E0C080 gives red 7, green 6 and blue 2, packed as 0xFA, and green 110 comes
    // back as 11011011, or 0xDB. Formats without alpha read back opaque, and A8 reads back with
    // black colour.
    struct Case {
        TexFormat f;
        uint32_t in;
        std::vector<uint8_t> bytes;
        uint32_t back;
    } cases[] = {
        {TexFormat::A8R8G8B8, 0x80112233u, {0x33, 0x22, 0x11, 0x80}, 0x80112233u},
        {TexFormat::X8R8G8B8, 0x00112233u, {0x33, 0x22, 0x11, 0xFF}, 0xFF112233u},
        {TexFormat::R8G8B8, 0x12345678u, {0x78, 0x56, 0x34}, 0xFF345678u},
        {TexFormat::A1R5G5B5, 0x80FF0000u, {0x00, 0xFC}, 0xFFFF0000u},
        {TexFormat::A1R5G5B5, 0x7F00FF00u, {0xE0, 0x03}, 0x0000FF00u},
        {TexFormat::R5G6B5, 0x0000FF00u, {0xE0, 0x07}, 0xFF00FF00u},
        {TexFormat::A4R4G4B4, 0x80FF4010u, {0x41, 0x8F}, 0x88FF4411u},
        {TexFormat::A8R3G3B2, 0x40E0C080u, {0xFA, 0x40}, 0x40FFDBAAu},
        {TexFormat::A8, 0x7F123456u, {0x7F}, 0x7F000000u},
        {TexFormat::R3G3B2, 0xFF204080u, {0x2A}, 0xFF2449AAu},
    };
    for (const Case& c : cases) {
        int n = mvp::texFormatBytes(c.f);
        ASSERT_EQ(static_cast<size_t>(n), c.bytes.size()) << static_cast<int>(c.f);
        uint8_t b[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        mvp::writeTexel(c.f, c.in, b);
        for (int i = 0; i < n; i++) EXPECT_EQ(b[i], c.bytes[i]) << static_cast<int>(c.f) << " byte " << i;
        // A 4-byte texel fills the array, so it leaves no guard byte to look at.
        if (n < 4) {
            EXPECT_EQ(b[n], 0xEE) << "wrote past the texel";
        }
        EXPECT_EQ(mvp::readTexel(c.f, b), c.back) << static_cast<int>(c.f);
    }
}

TEST(TextureTable, HandlesOfReleasedTexturesNameNothing) {
    mvp::NullGfxDevice dev;
    mvp::TextureDesc d;
    d.m_width = 4;
    d.m_height = 2;
    d.m_format = TexFormat::Unknown;
    mvp::TextureId a = dev.createTexture(d);
    ASSERT_NE(a, 0u);
    mvp::TextureDesc got;
    ASSERT_TRUE(dev.textureDesc(a, &got));
    EXPECT_EQ(got.m_format, TexFormat::A8R8G8B8);  // unknown means the 32-bit format
    int pitch = 0;
    uint8_t* p = dev.lockTexture(a, &pitch);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pitch, 16);
    // Four texels of 4 bytes make the pitch 16, and two rows make 32 bytes, all zero in a new
    // texture.
    for (int i = 0; i < 32; i++) EXPECT_EQ(p[i], 0);
    // Bound before its release, to show that releasing also unbinds it.
    dev.setTexture(a);
    dev.releaseTexture(a);
    EXPECT_EQ(dev.currentTexture(), 0u);
    EXPECT_FALSE(dev.textureExists(a));
    EXPECT_EQ(dev.lockTexture(a, &pitch), nullptr);
    mvp::TextureId b = dev.createTexture(d);  // same slot, new generation
    EXPECT_NE(b, a);
    EXPECT_FALSE(dev.textureExists(a));
    EXPECT_TRUE(dev.textureExists(b));
    EXPECT_EQ(dev.textureCount(), 1);
}

TEST(TextureTable, RefusesUnusableSizesAndMakesRenderTargetsInTheBackBufferFormat) {
    mvp::NullGfxDevice dev;
    mvp::TextureDesc d;
    for (auto [w, h] : {std::pair{0, 4}, {4, -1}, {8192, 4}}) {
        d.m_width = w;
        d.m_height = h;
        EXPECT_EQ(dev.createTexture(d), 0u) << w << "x" << h;
    }
    d.m_width = 640;
    d.m_height = 480;
    d.m_renderTarget = true;
    mvp::TextureId rt = dev.createTexture(d);
    mvp::TextureDesc got;
    ASSERT_TRUE(dev.textureDesc(rt, &got));
    EXPECT_EQ(got.m_format, TexFormat::X8R8G8B8);
    EXPECT_EQ(dev.lockTexture(rt, nullptr), nullptr);
    mvp::DeviceDesc dd;
    dd.m_16bit = true;
    mvp::NullGfxDevice dev16(dd);
    ASSERT_TRUE(dev16.textureDesc(dev16.createTexture(d), &got));
    EXPECT_EQ(got.m_format, TexFormat::R5G6B5);
    // Switching targets resets the viewport; a texture that is no target is refused.
    mvp::Viewport vp;
    vp.m_x = 5;
    dev.setViewport(vp);
    EXPECT_EQ(dev.setRenderTarget(rt), 0);
    EXPECT_EQ(dev.viewport().m_x, 0);
    d.m_renderTarget = false;
    // The refusal leaves the earlier target in place.
    EXPECT_EQ(dev.setRenderTarget(dev.createTexture(d)), -1);
    EXPECT_EQ(dev.currentRenderTarget(), rt);
}

}  // namespace
