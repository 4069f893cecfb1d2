// The sample fail-screen hints: every line, printed where the fail screen prints it, ends inside
// the result panel behind it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "frontanm.h"
#include "game/ascii.h"
#include "game/pause.h"

namespace {

TEST(HintsSample, EveryHintLineEndsInsideTheFailScreensPanel) {
    std::ifstream f(std::string(MV_TEST_SOURCE_DIR) + "/data/archive/help.txt", std::ios::binary);
    ASSERT_TRUE(f) << "no data/archive/help.txt";
    std::stringstream s;
    s << f.rdbuf();
    const std::string text = s.str();
    auto* hints = new HintTableInf{};
    parseHints(reinterpret_cast<const uint8_t*>(text.data()), text.size(), hints);
    auto* ascii = new AsciiInf;
    const float advance = asciiFont(0, 1.0f, ascii->m_font0Advance).m_advance;
    delete ascii;
    const float panelRight = kFrontResultPanelX + kFrontResultPanelW / 2.0f;
    constexpr float kMargin = 4.0f;  // the panel's edge and a little room
    int lines = 0;
    for (int g = 0; g < kHintGroups; g++)
        for (int h = 0; h < hints->m_count[g]; h++)
            for (const char* line : hints->m_lines[g][h]) {
                const std::string l = line;
                EXPECT_LE(kHintX + advance * static_cast<float>(l.size()), panelRight - kMargin)
                    << "group " << g << " hint " << h << ": \"" << l << "\" runs past the panel";
                lines++;
            }
    EXPECT_GE(lines, 2) << "the sample file holds no hints";
    delete hints;
}

}  // namespace
