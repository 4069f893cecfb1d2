// Score pop-ups: the digits a value gives, the ring of ten, rising and ending after 60 frames, and
// where and with which glyph and alpha each digit is drawn (never at an infinite step).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/kovtask.h"
#include "game/smollscore.h"

namespace {

// Each test gets its own SmollScoreInf, created once g_funcCtrl is set and released before m_ctrl
// is deleted, so no number or ring position carries over to the next test.
struct SmollTest : ::testing::Test {
    FuncCtrlInf* m_ctrl = nullptr;
    SmollScoreInf* m_s = nullptr;
    void SetUp() override {
        m_ctrl = new FuncCtrlInf();
        g_funcCtrl = m_ctrl;
        m_s = SmollScoreInf::create();
        ASSERT_NE(m_s, nullptr);
    }
    void TearDown() override {
        SmollScoreInf::release();
        EXPECT_EQ(g_smollScore, nullptr);
        g_funcCtrl = nullptr;
        delete m_ctrl;
    }
    // Copies just the n glyphs that layout counts. The default player stands far from the
    // positions used here, so nearness plays no part unless a test passes its own player.
    std::vector<SmollGlyphInf> glyphs(int slot, const Vec3& player = {1000, 1000, 0}) {
        SmollGlyphInf out[kSmollDigits];
        int n = m_s->layout(m_s->m_slots[slot], player, out);
        return std::vector<SmollGlyphInf>(out, out + n);
    }
    void frames(int n) {
        for (int i = 0; i < n; i++) m_s->calc();
    }
};

// A digit d has image 196 + d and the minus sign 206, so 1205 gives 197, 198, 196, 201, while -5
// gives the minus sign alone. For 1205 the width is 32, so x starts at 264, and after ten frames y
// is 100 - 5 + 16 = 111.
TEST_F(SmollTest, ValuesGiveTheirGlyphsCentredOnThePosition) {
    const struct {
        int32_t value;
        std::vector<int> images;  // most significant first
    } cases[] = {
        {-5, {206}},
        {0, {196}},
        {7, {203}},
        {1205, {197, 198, 196, 201}},
        {2147483647, {198, 197, 200, 203, 200, 204, 199, 202, 200, 203}},
    };
    for (const auto& c : cases) {
        m_s->addNumber(c.value, Vec3{-40.0f, 100.0f, 0.0f});
        // m_next has already moved past the slot just filled. The - 1 holds because five numbers
        // do not wrap the ring of ten.
        const int slot = m_s->m_next - 1;
        frames(10);
        auto g = glyphs(slot);
        ASSERT_EQ(g.size(), c.images.size()) << c.value;
        const float width = 8.0f * c.images.size();
        for (size_t i = 0; i < g.size(); i++) {
            EXPECT_EQ(g[i].m_image, c.images[i]) << c.value;
            EXPECT_FLOAT_EQ(g[i].m_x, -40.0f + 320.0f - width / 2 + 8.0f * i) << c.value;
            EXPECT_FLOAT_EQ(g[i].m_y, 100.0f - 0.5f * 10 + 16.0f) << c.value;
        }
    }
}

TEST_F(SmollTest, TheFirstFramesSpreadTheDigitsAndTheStartFrameDrawsNothing) {
    m_s->addNumber(12, Vec3{0, 0, 0});
    EXPECT_TRUE(glyphs(0).empty());  // step 8 / 0
    frames(2);
    auto g = glyphs(0);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_FLOAT_EQ(g[1].m_x - g[0].m_x, 4.0f);  // 8 / 2
    for (const auto& e : g) EXPECT_TRUE(std::isfinite(e.m_x));
}

TEST_F(SmollTest, GlyphsFadeInThreeStepsButTheMinusSignStays) {
    m_s->addNumber(3, Vec3{});
    m_s->addNumber(-1, Vec3{});
    // The rows stand on both sides of each change: image 199 holds through frame 51, 210 through
    // 55, and 220 from 56 on.
    const struct {
        int frame, digitImage, minusImage;
    } steps[] = {{51, 199, 206}, {52, 210, 206}, {55, 210, 206}, {56, 220, 206}, {60, 220, 206}};
    int at = 0;
    for (const auto& s : steps) {
        // Frames in the table count from the start, so only the difference is run: 51, 1, 3, 1 and
        // 4 calls.
        frames(s.frame - at);
        at = s.frame;
        ASSERT_EQ(glyphs(0).size(), 1u) << s.frame;
        EXPECT_EQ(glyphs(0)[0].m_image, s.digitImage) << s.frame;
        EXPECT_EQ(glyphs(1)[0].m_image, s.minusImage) << s.frame;
    }
    EXPECT_TRUE(m_s->m_slots[0].m_active);
    frames(1);  // the whole count passes 60
    EXPECT_FALSE(m_s->m_slots[0].m_active);
    EXPECT_FALSE(m_s->m_slots[1].m_active);
}

TEST_F(SmollTest, NumbersNearThePlayerAreFainter) {
    m_s->addNumber(9, Vec3{0, 0, 0});
    frames(10);
    // The number has risen during the ten frames, so the player is put at its present height and
    // dx alone makes the distance.
    const float y = m_s->m_slots[0].m_pos.y;
    // The blend goes by squared distance, from 64 * 64 = 4096 to 128 * 128 = 16384. At 100 it
    // gives 48 + 160 * 5904 / 12288 = 124 in integer division.
    const struct {
        float dx;
        int alpha;
    } cases[] = {{0, 48},        {64, 48},   {100, 48 + 160 * (10000 - 4096) / 12288},
                 {128, 208 - 0}, {129, 208}, {5000, 208}};
    for (const auto& c : cases) {
        auto g = glyphs(0, Vec3{c.dx, y, 0});
        ASSERT_EQ(g.size(), 1u);
        // At exactly 128 (16384) the interpolation still applies and gives its top value.
        EXPECT_EQ(g[0].m_alpha, c.alpha) << c.dx;
    }
}

// No frame runs here, so none of the ten can end before the eleventh arrives. Slot 1 still holding
// digit 2 shows that only slot 0 was overwritten.
TEST_F(SmollTest, AnEleventhNumberReusesTheOldestSlot) {
    for (int i = 1; i <= 10; i++) m_s->addNumber(i, Vec3{});
    for (const auto& n : m_s->m_slots) EXPECT_TRUE(n.m_active);
    m_s->addNumber(77, Vec3{5, 6, 0});
    EXPECT_EQ(m_s->m_next, 1);
    EXPECT_EQ(m_s->m_slots[0].m_digitCount, 2);
    EXPECT_FLOAT_EQ(m_s->m_slots[0].m_pos.x, 5.0f);
    EXPECT_EQ(m_s->m_slots[1].m_digits[0], 2);
}

}  // namespace
