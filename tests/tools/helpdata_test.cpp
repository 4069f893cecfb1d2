// The manual's sample pages: worded in the private font when it is given, wordless bars without.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "helpdata.h"
#include "platform/fonts.h"
#include "platform/images.h"
#include "platform/system.h"

namespace {

std::string fontFile() { return mvp::programFolder() + "/../../MVSpatial.ttf"; }

mvp::Image decode(const std::vector<uint8_t>& png) {
    mvp::Image img;
    EXPECT_EQ(mvp::decodeImage(png.data(), png.size(), &img), 0);
    return img;
}

uint32_t at(const mvp::Image& img, int x, int y) {
    return img.m_argb[static_cast<size_t>(y) * img.m_width + x];
}

// Pixels of the first body line's band (y 100 to 125) that differ from the page colour.
int inkInFirstLine(const mvp::Image& img, uint32_t bg) {
    int n = 0;
    for (int y = 100; y < 126; y++)
        for (int x = 48; x < 600; x++) n += at(img, x, y) != bg ? 1 : 0;
    return n;
}

TEST(HelpData, PagesFillTheTextureAndCarryWordsOnlyWithAFont) {
    FILE* f = std::fopen(fontFile().c_str(), "rb");
    ASSERT_NE(f, nullptr) << "the build did not copy the private font";
    std::fclose(f);
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        const uint32_t bg = 0xFF000000u | helpPageColour(k);
        mvp::Image plain = decode(makeHelpPage(k));
        mvp::Image worded = decode(makeHelpPage(k, fontFile().c_str()));
        for (const mvp::Image* img : {&plain, &worded}) {
            ASSERT_EQ(img->m_width, kHelpPageWidth);
            ASSERT_EQ(img->m_height, kHelpPageHeight);
            EXPECT_EQ(at(*img, 20, 460), bg);
            EXPECT_EQ(at(*img, 700, 100) >> 24, 0u);  // beyond the page: transparent
        }
        EXPECT_EQ(at(plain, 48, 96), 0xFFC8C8D0u);  // a bar where the first line goes
        EXPECT_EQ(at(worded, 48, 96), bg);
        EXPECT_GT(inkInFirstLine(worded, bg), 200);  // letters
    }
    mvp::removePrivateFonts();
}

}  // namespace
