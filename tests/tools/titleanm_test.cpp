// The title art's word source: the keys it takes, the counts it insists on, and the lines it
// refuses.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
