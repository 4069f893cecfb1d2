// The title art's word source: the keys it takes, the counts it insists on, and the lines it
// refuses; the cards' words drawn whole.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "arttext.h"
#include "platform/fonts.h"
#include "titleanm.h"

namespace {

std::string options(int n) {
    std::string s;
    for (int k = 0; k < n; k++) s += "option: item " + std::to_string(k) + "\n";
    return s;
}

TEST(TitleWords, OptionItemsComeInSevensBesideTheCaptions) {
    const struct {
        std::string text;
        int result;
        std::string lastOption, optionCaption, musicCaption;
    } cases[] = {
        {options(7) + "optioncaption: Settings\r\nmusiccaption: Songs\n", 0, "item 6", "Settings", "Songs"},
        {"# only a note\n", 0, "Back", "Option", "Music Room"},  // the defaults stay
        {options(6), -1, "", "", ""},
        {options(8), -1, "", "", ""},
        {"options: x\n", -1, "", "", ""},
        {"option no colon\n", -1, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TitleWords w;
        std::string error;
        EXPECT_EQ(parseTitleWords(c.text, &w, &error), c.result);
        if (c.result != 0) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(w.m_option[kTitleOptionItems - 1], c.lastOption);
        EXPECT_EQ(w.m_optionCaption, c.optionCaption);
        EXPECT_EQ(w.m_musicCaption, c.musicCaption);
    }
}

// The clear screens and the boot logo write their words big on a card: every word of the sample's
// texts is there, in order, and each line fits between the card's insets.
TEST(TitleCards, TheWordsOfEveryCardFitWhole) {
    const std::string fontFile = std::string(MV_TEST_BINARY_DIR) + "/MVSpatial.ttf";
    std::ifstream in(std::string(MV_TEST_SOURCE_DIR) + "/data/title/title.txt");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    TitleWords w;
    std::string error;
    ASSERT_EQ(parseTitleWords(text.str(), &w, &error), 0) << error;
    const int width = kTitleCardW - 2 * kTitleCardInset;
    const struct {
        std::string words;
        int size;
    } cards[] = {{w.m_logo, 56},
                 {w.m_clear[0], 40},
                 {w.m_clear[1], 40},
                 {"A much longer line of words than any card could hold on two lines at its size", 40}};
    for (const auto& c : cards) {
        int size = c.size;
        const std::vector<std::string> lines =
            titleCardLines(fontFile.c_str(), c.words.c_str(), width, &size);
        ASSERT_FALSE(lines.empty()) << c.words;
        EXPECT_LE(lines.size(), 2u) << c.words;
        EXPECT_LE(size, c.size);
        std::string joined;
        for (const std::string& l : lines) joined += (joined.empty() ? "" : " ") + l;
        EXPECT_EQ(joined, c.words);
        {
            ArtFont font(fontFile.c_str(), size, 700);
            ASSERT_NE(font.m_font, nullptr) << "the build did not copy the private font";
            for (const std::string& l : lines) EXPECT_LE(artTextWidth(font, l.c_str()), width) << l;
        }
        mvp::removePrivateFonts();
    }
    // The sample's clear words keep a big size: two lines rather than small letters.
    int size = 40;
    EXPECT_EQ(titleCardLines(fontFile.c_str(), w.m_clear[0].c_str(), width, &size).size(), 2u);
    EXPECT_GE(size, 32);
    mvp::removePrivateFonts();
}

}  // namespace
