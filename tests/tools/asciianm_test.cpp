// The sample glyph file: every image the text renderer and its users address, at the size the
// fonts' advances assume, inside the texture with a clear texel around it; drawn from the private
// font when it is given, as blocks without; the sprite manager loads it with all its scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "asciianm.h"
#include "core/support/anmfiles.h"
#include "platform/fonts.h"
#include "platform/system.h"

namespace {

std::string fontFile() { return mvp::programFolder() + "/../../MVSpatial.ttf"; }

int ink(const AsciiSheetInf& s, int image) {
    const AsciiSheetInf::Rect& r = s.m_images[image];
    int n = 0;
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) n += (s.at(x, y) >> 24) != 0 ? 1 : 0;
    return n;
}

TEST(AsciiAnm, ImagesHaveTheirFontsSizesAndAClearBorder) {
    FILE* f = std::fopen(fontFile().c_str(), "rb");
    ASSERT_NE(f, nullptr) << "the build did not copy the private font";
    std::fclose(f);
    AsciiSheetInf worded = makeAsciiSheet(fontFile().c_str());
    AsciiSheetInf plain = makeAsciiSheet(nullptr);
    EXPECT_TRUE(worded.m_fromFont);
    EXPECT_FALSE(plain.m_fromFont);
    struct {
        int image, w, h;
    } sizes[] = {{0, 9, 14},   {97, 9, 14},  {98, 7, 9},    {193, 7, 9},   {196, 8, 10},  {226, 8, 10},
                 {227, 7, 10}, {242, 4, 10}, {243, 12, 16}, {256, 12, 16}, {257, 4, 16},  {258, 9, 10},
                 {268, 4, 10}, {274, 9, 10}, {275, 8, 10},  {285, 14, 10}, {286, 14, 10}, {287, 6, 10},
                 {288, 8, 10}, {290, 6, 10}, {295, 7, 10},  {297, 8, 8}};
    for (const AsciiSheetInf* s : {&worded, &plain}) {
        ASSERT_EQ(s->m_images.size(), static_cast<size_t>(kAsciiAnmImages));
        for (const auto& c : sizes) {
            EXPECT_EQ(s->m_images[c.image].w, c.w) << c.image;
            EXPECT_EQ(s->m_images[c.image].h, c.h) << c.image;
        }
        for (int n = 0; n < kAsciiAnmImages; n++) {
            const AsciiSheetInf::Rect& r = s->m_images[n];
            ASSERT_GE(r.x, 1) << n;
            ASSERT_GE(r.y, 1) << n;
            ASSERT_LE(r.x + r.w + 1, kAsciiAnmTexWidth) << n;
            ASSERT_LE(r.y + r.h + 1, kAsciiAnmTexHeight) << n;
            // Linear filtering samples the texel next to the edge: it must be clear.
            for (int x = r.x - 1; x <= r.x + r.w; x++) {
                EXPECT_EQ(s->at(x, r.y - 1) >> 24, 0u) << n;
                EXPECT_EQ(s->at(x, r.y + r.h) >> 24, 0u) << n;
            }
            for (int y = r.y; y < r.y + r.h; y++) {
                EXPECT_EQ(s->at(r.x - 1, y) >> 24, 0u) << n;
                EXPECT_EQ(s->at(r.x + r.w, y) >> 24, 0u) << n;
            }
        }
        // Spaces and the negative-request picture are clear; letters, digits and marks are not.
        for (int clear : {0, 98, 297}) EXPECT_EQ(ink(*s, clear), 0) << clear;
        for (int inked :
             {1, 16, 33, 94, 95, 96, 97, 114, 196, 206, 227, 243, 257, 258, 275, 285, 291, 295, 298})
            EXPECT_GT(ink(*s, inked), 0) << inked;
    }
    // The font draws different shapes for different digits; the fading pop-up stages are fainter.
    auto pixels = [&](int image) {
        const AsciiSheetInf::Rect& r = worded.m_images[image];
        std::vector<uint32_t> v;
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++) v.push_back(worded.at(x, y));
        return v;
    };
    EXPECT_NE(pixels(243), pixels(244));
    EXPECT_NE(pixels(16), pixels(17));
    uint32_t full = 0, faint = 0;
    for (uint32_t p : pixels(198)) full = std::max(full, p >> 24);
    for (uint32_t p : pixels(218)) faint = std::max(faint, p >> 24);
    EXPECT_GT(full, faint);
    mvp::removePrivateFonts();
}

struct AsciiAnmLoad : SprtManagerTest {};

TEST_F(AsciiAnmLoad, TheSpriteManagerLoadsEveryImageAndScript) {
    put("ascii.anm", makeAsciiAnm(nullptr));
    SprtGroupInf* g = m_ctrl->preloadAnimFile("ascii.anm", 2);
    ASSERT_NE(g, nullptr) << log();
    g->m_cursor.store(1);
    while (g->m_cursor.load() > 0) ASSERT_NE(m_ctrl->postloadAnim(g), nullptr) << log();
    EXPECT_EQ(g->m_spriteCount, kAsciiAnmImages);
    EXPECT_EQ(g->m_scriptCount, kAsciiAnmScripts);
    EXPECT_EQ(g->m_sprites[257].m_width, 4.0f);
    EXPECT_EQ(g->m_sprites[257].m_height, 16.0f);

    // The loading icon shows its picture until interrupt 1 fades it out and ends it.
    int32_t id = 0;
    Vec3 at = {480, 392, 0};
    m_ctrl->createSprt(&id, &at, g, 18, 23, 0);
    for (int k = 0; k < 100; k++) m_ctrl->calcWorldList();
    SprtInf* s = m_ctrl->getSprt(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_imageNo, kAsciiAnmLoadingIcon);
    EXPECT_GT(s->m_color >> 24, 0u);
    m_ctrl->setInterrupt(id, 1);
    for (int k = 0; k < 40; k++) m_ctrl->calcWorldList();
    EXPECT_EQ(m_ctrl->getSprt(id), nullptr);
}

}  // namespace
