// The sample bullet art: the laser type's images are bodies of light, even along their length with
// a white core and coloured edges, unlike the round bullets of the other types.
#include <gtest/gtest.h>

#include <vector>

#include "bulletanm.h"

namespace {

uint32_t channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

TEST(BulletAnm, TheLaserTypesImagesAreBandsAlongTheirLength) {
    for (int colour : {1, 5, 9, 14}) {
        int w = 0, h = 0;
        const std::vector<uint32_t> px = bulletAnmImage(kBulletAnmLaserImage + colour, &w, &h);
        ASSERT_EQ(px.size(), static_cast<size_t>(w) * h);
        ASSERT_GE(w, 8);
        for (int y = 1; y < h; y++)
            for (int x = 0; x < w; x++) ASSERT_EQ(px[y * w + x], px[x]) << colour << " row " << y;
        EXPECT_EQ(channel(px[0], 24), 0u) << "a clear texel at each side";
        EXPECT_EQ(channel(px[w - 1], 24), 0u);
        const uint32_t core = px[w / 2], edge = px[1];
        EXPECT_EQ(core | 0xFF000000u, 0xFFFFFFFFu) << std::hex << core;
        EXPECT_EQ(channel(edge, 24), 0xFFu);
        EXPECT_NE(edge, core) << "the edges carry the colour";
    }
    // A round bullet of another type: its first row is clear in the middle, its middle row not.
    int w = 0, h = 0;
    const std::vector<uint32_t> orb = bulletAnmImage(64 + 5, &w, &h);
    EXPECT_NE(orb[w / 2], orb[(h / 2) * w + w / 2]);
}

}  // namespace
