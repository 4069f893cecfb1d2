// The sample head-up display art: drawn with the private font, the banners carry their words, each
// song's title its own; without the font they are bare bars.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontanm.h"
#include "platform/fonts.h"
#include "platform/system.h"

namespace {

std::string fontFile() { return mvp::programFolder() + "/../../MVSpatial.ttf"; }

// The bright texels inside an image's one-texel outline, and their positions.
std::vector<int> brightInside(const FrontArtInf& art, int image) {
    const FrontArtInf::Rect& r = art.m_images[image - kFrontAnmDigit];
    std::vector<int> at;
    for (int y = r.y + 1; y < r.y + r.h - 1; y++)
        for (int x = r.x + 1; x < r.x + r.w - 1; x++) {
            const uint32_t c = art.at(x, y);
            if (((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200)
                at.push_back(y * 1000 + x);
        }
    return at;
}

TEST(FrontAnm, BannersCarryTheirWordsWithTheFont) {
    FILE* f = std::fopen(fontFile().c_str(), "rb");
    ASSERT_NE(f, nullptr) << "the build did not copy the private font";
    std::fclose(f);
    const FrontArtInf worded = makeFrontArt(fontFile().c_str());
    mvp::removePrivateFonts();
    const FrontArtInf plain = makeFrontArt(nullptr);
    std::vector<int> banners = {kFrontAnmBanner, kFrontAnmDemoBar, kFrontAnmResultCaption,
                                kFrontAnmResultCaption + 1};
    for (int i = 0; i < kFrontAnmTitleCount; i++) banners.push_back(kFrontAnmTitle + i);
    for (int image : banners) {
        EXPECT_GT(brightInside(worded, image).size(), 30u) << image;
        EXPECT_TRUE(brightInside(plain, image).empty()) << image;
    }
    // Each title is its own words, not the same picture in another place.
    std::vector<std::vector<int>> shapes;
    for (int i = 0; i < kFrontAnmTitleCount; i++) {
        std::vector<int> s = brightInside(worded, kFrontAnmTitle + i);
        for (int& p : s) p -= (worded.m_images[kFrontAnmTitle + i - kFrontAnmDigit].y) * 1000;
        for (const std::vector<int>& other : shapes) EXPECT_NE(s, other) << "title " << i;
        shapes.push_back(s);
    }
    // Everything else is the same with and without the font.
    const FrontArtInf::Rect& frame = plain.m_images[kFrontAnmFrameLeft - kFrontAnmDigit];
    for (int y = frame.y; y < frame.y + frame.h; y += 7)
        for (int x = frame.x; x < frame.x + frame.w; x += 5) ASSERT_EQ(worded.at(x, y), plain.at(x, y));
}

// The result panels say what happened, each in its own words, whole.
TEST(FrontAnm, TheResultPanelsCaptionsCarryTheirWordsWhole) {
    const FrontArtInf worded = makeFrontArt(fontFile().c_str());
    mvp::removePrivateFonts();
    std::vector<int> first;
    for (int k = 0; k < 2; k++) {
        const int image = kFrontAnmResultCaption + k;
        const FrontArtInf::Rect& r = worded.m_images[image - kFrontAnmDigit];
        EXPECT_EQ(r.w, static_cast<int>(kFrontCaptionW));
        std::vector<int> s = brightInside(worded, image);
        EXPECT_GT(s.size(), 60u) << k;
        for (int p : s)
            EXPECT_TRUE(p % 1000 - r.x >= 4 && p % 1000 - r.x < r.w - 4) << k << " runs past its image";
        for (int& p : s) p -= r.y * 1000;
        if (k == 0) first = s;
        else EXPECT_NE(s, first);
    }
    // On the panel, left of its centre where the items stand.
    EXPECT_GE(kFrontCaptionX - kFrontCaptionW / 2, kFrontResultPanelX - kFrontResultPanelW / 2);
    EXPECT_LE(kFrontCaptionX + kFrontCaptionW / 2, kFrontResultPanelX + kFrontResultPanelW / 2);
}

// The first scene's prompts teach something: each panel holds its own words, whole (none cut off
// at the image's edges), and without the font the images stay blank.
TEST(FrontAnm, EachPromptCarriesItsOwnWordsWhole) {
    const FrontArtInf worded = makeFrontArt(fontFile().c_str());
    mvp::removePrivateFonts();
    const FrontArtInf plain = makeFrontArt(nullptr);
    ASSERT_EQ(worded.m_images.size(), static_cast<size_t>(kFrontAnmImageCount - kFrontAnmDigit));
    std::vector<std::vector<int>> shapes;
    for (int i = 0; i < kFrontAnmPromptCount; i++) {
        const int image = kFrontAnmPromptWords + i;
        const FrontArtInf::Rect& r = worded.m_images[image - kFrontAnmDigit];
        std::vector<int> s = brightInside(worded, image);
        EXPECT_GT(s.size(), 100u) << "prompt " << i;
        EXPECT_TRUE(brightInside(plain, image).empty()) << "prompt " << i;
        constexpr int kMargin = 4;
        for (int p : s) {
            const int x = p % 1000 - r.x;
            EXPECT_TRUE(x >= kMargin && x < r.w - kMargin) << "prompt " << i << " runs past its image";
        }
        for (int& p : s) p -= r.y * 1000;
        for (const std::vector<int>& other : shapes) EXPECT_NE(s, other) << "prompt " << i;
        shapes.push_back(s);
    }
}

}  // namespace
