// The photo score breakdown column on the null device with the sample photo and glyph files: which
// lines a breakdown shows and their value texts, where the labels and texts go with their delays
// and style, the labels' life, the fade while the player is under the column, the result-screen
// column that stays until hidden, and the shutter feeding the photo manager's column.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asciianm.h"
#include "game/ascii.h"
#include "game/photo.h"
#include "game/photocolumn.h"
#include "game/support/bulletfix.h"
#include "photoanm.h"

namespace {

constexpr uint32_t kEmptyPhoto = kPhotoAlways | kPhotoEmpty;

// The memset zeroes the whole struct, so a value a test leaves unset prints as 0: the empty
// photo's lines read "0", "*0.00" and "0".
PhotoScoreInf score(uint32_t flags) {
    PhotoScoreInf b;
    std::memset(&b, 0, sizeof b);
    b.m_flags = flags;
    return b;
}

// photoBreakdownLines fills a caller's buffer and returns how many entries it wrote. The buffer
// has the column's full slot count, so any flag combination fits, and only the first n entries are
// read.
std::vector<int> imagesOf(uint32_t flags) {
    PhotoLineInf lines[kPhotoColumnSlots];
    const int n = photoBreakdownLines(flags, lines);
    std::vector<int> out;
    for (int i = 0; i < n; i++) out.push_back(lines[i].m_image);
    return out;
}

TEST(PhotoBreakdownLines, TheFlagsPickTheLinesInDisplayOrder) {
    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<int> images;
    } cases[] = {
        {"a photo of nothing", kEmptyPhoto, {55, 50, 56}},
        {"a boss with colours, proximity and timing",
         kPhotoAlways | kPhotoBoss | kPhotoTiming | 0x40 | 0x2000 | 0x10,
         {55, 41, 48, 39, 35, 38, 56}},
        {"the position bonuses in their own order",
         kPhotoAlways | 0x1000000 | 0x2000000 | 0x4000000,
         {55, 59, 61, 60, 56}},
        {"bits of no line are ignored", kPhotoAlways | 0x40000000u | 0x80000000u, {55, 56}},
    };
    // Each result is compared as a whole list, so a missing line, an extra one or a wrong order
    // fails the case.
    for (const Case& c : cases) EXPECT_EQ(imagesOf(c.flags), c.images) << c.what;
    // Every flag of the table: 29 lines within the 30 slots, the base first and the total last.
    const std::vector<int> all = imagesOf(0x1FFFFFFFu);
    // The mask has its low 29 bits set and each gives one line. The check must be fatal because
    // the indexing below would read outside a shorter list.
    ASSERT_EQ(all.size(), 29u);
    EXPECT_EQ(all.front(), 55);
    // Index 0 is the base, so image 35 at index 22 leaves 21 bonus lines between the base and the
    // first multiplier.
    EXPECT_EQ(all[22], 35) << "the multipliers follow the bonuses";
    EXPECT_EQ(all.back(), 56);
}

// Base and total print plain, bonuses with "+", multipliers with "*" and two decimals, and flag
// 0x20 has no text at all. Values such as "+900", "+2100" and "*1.20" match no field set here, so
// they belong to the line itself. 0.125 lies halfway between two decimals and is expected as
// "*0.12".
TEST(PhotoBreakdownLines, ValuesAreFormattedPerLine) {
    PhotoScoreInf b = score(0);
    b.m_base = 1234;
    b.m_total = 98765;
    b.m_clearShotBonus = 5000;
    b.m_proximityBonus = 42;
    b.m_closeUpBonus = 800;
    b.m_positionBonus = 300;
    b.m_distanceMul = 1.5f;
    b.m_timingMul = 2.25f;
    b.m_angleMul = 0.125f;
    struct Case {
        uint32_t flag;
        const char* text;
    } cases[] = {
        {0x100000, "1234"}, {0x200000, "98765"}, {0x20, ""},          {0x8000000, "+5000"}, {0x40, "+300"},
        {0x1000, "+300"},   {0x2000, "+900"},    {0x4000, "+2100"},   {0x10000, "+100"},    {0x40000, "+0"},
        {0x10, "+42"},      {0x400000, "+800"},  {0x2000000, "+300"}, {0x10000000, "+666"}, {0x1, "*1.50"},
        {0x2, "*1.20"},     {0x4, "*1.50"},      {0x8, "*2.25"},      {0x800000, "*0.12"},  {0x8000, "*0.00"},
    };
    for (const Case& c : cases) {
        PhotoLineInf line;
        // One flag gives one line, so a single entry is enough as the buffer. The flag goes in
        // directly, and the zero flags inside the score play no part.
        ASSERT_EQ(photoBreakdownLines(c.flag, &line), 1) << std::hex << c.flag;
        char out[32];
        photoLineText(line, b, out, sizeof out);
        EXPECT_STREQ(out, c.text) << std::hex << c.flag;
    }
}

struct PhotoColumnTest : BulletTest {
    PhotoColumnInf* col = nullptr;
    // Both art files are made ready before the objects that draw from them, and the player is
    // placed before any column is shown. The column lives inside the photo manager, so col is
    // valid only as long as g_photo is.
    void SetUp() override {
        BulletTest::SetUp();
        put("photo.anm", makePhotoAnm());
        ASSERT_NE(ready(kPhotoAnmSlot, "photo.anm"), nullptr) << log();
        put("ascii.anm", makeAsciiAnm(nullptr));
        ASSERT_NE(ready(kAsciiAnmSlot, "ascii.anm"), nullptr) << log();
        ASSERT_NE(createAsciiInf(), nullptr) << log();
        ASSERT_NE(placePlayer({0.0f, 400.0f, 0.0f}), nullptr);
        // The photo manager holds the column.
        ASSERT_NE(PhotoInf::create(0), nullptr) << log();
        col = &g_photo->m_column;
    }
    // The objects go in the reverse order of their making, with the photo manager and its column
    // first, while the player and the text renderer still exist.
    void TearDown() override {
        delete g_photo;
        PlayerInf::release();
        deleteAsciiInf();
        BulletTest::TearDown();
    }
    // The column keeps ids and not positions in the queue, so a text is found by searching the
    // entries in use. Null means that the text has left the queue.
    static AsciiTextInf* text(int32_t id) {
        for (int i = 0; i < g_ascii->m_count; i++)
            if (g_ascii->m_texts[i].m_id == id) return &g_ascii->m_texts[i];
        return nullptr;
    }
    // One pass runs the column first and the text renderer second, the order on which the alpha
    // and timing checks below rest.
    void passes(int n) {
        for (int i = 0; i < n; i++) {
            col->update();
            g_ascii->calc();
        }
    }
};

TEST_F(PhotoColumnTest, AnEmptyPhotoShowsBaseNoughtMultiplierAndTotalLineByLine) {
    // The last argument 1 asks for the in-game column. Placed at y 80, its first line stands at
    // 96. Lines are 12 apart, with 6 more before the multiplier and 12 more before the total: 96,
    // 114, 138.
    col->showScoreBreakdown({160.0f, 80.0f, 0.0f}, score(kEmptyPhoto), 1);
    ASSERT_EQ(col->m_labelCount, 3);
    struct Line {
        int image;
        float y;
        const char* value;
    } lines[] = {{55, 96.0f, "0"}, {50, 96.0f + 12 + 6, "*0.00"}, {56, 96.0f + 24 + 6 + 12, "0"}};
    for (int f = 0; f < 3; f++) {
        const SprtInf& s = col->m_labels[f];
        EXPECT_EQ(s.m_scriptNo, kPhotoLabelScript);
        EXPECT_EQ(s.m_imageNo, lines[f].image) << f;
        EXPECT_EQ(s.m_entityPos.x, 160.0f);
        EXPECT_EQ(s.m_entityPos.y, lines[f].y) << f;
        // The delays are 4, 8 and 12, so the lines appear one after another. Label and value text
        // carry the same delay, which keeps the two halves of a line together.
        EXPECT_EQ(s.m_i[0], 4 + 4 * f) << "the line's delay";
        EXPECT_TRUE(s.m_flags & kSprtPosTarget);
        EXPECT_TRUE(s.m_flags & kSprtVisible) << "its image is shown";
        const AsciiTextInf* t = text(col->m_textIds[f]);
        ASSERT_NE(t, nullptr) << f;
        EXPECT_STREQ(t->m_text, lines[f].value);
        // The value column stands 135 to the right of the labels' x of 160. With end alignment the
        // numbers line up at their right edge whatever their length.
        EXPECT_EQ(t->m_pos.x, 295.0f);
        EXPECT_EQ(t->m_pos.y, lines[f].y);
        EXPECT_EQ(t->m_delay, 4 + 4 * f);
        EXPECT_EQ(t->m_duration, 200);
        EXPECT_EQ(t->m_font, 7);
        EXPECT_EQ(t->m_alignH, kAsciiAlignEnd);
        EXPECT_EQ(t->m_alignV, kAsciiAlignStart);
        EXPECT_EQ(t->m_layerKey, 1);
        EXPECT_EQ(t->m_pauseFlag, 1);
        EXPECT_EQ(t->m_blinkPeriod, 2);
        EXPECT_EQ(t->m_colorA, 0xFFFFFFFFu);
        EXPECT_EQ(t->m_colorB, 0xFFFF4080u);
    }
    // The block ends one line pitch below the total: 138 + 12 = 150. The fade test below measures
    // the player's height against this value.
    EXPECT_EQ(col->m_blockEnd.y, 96.0f + 36 + 6 + 12);
    // The renderer's style is back to its defaults.
    EXPECT_EQ(g_ascii->m_font, 0);
    EXPECT_EQ(g_ascii->m_alignH, kAsciiAlignStart);
    EXPECT_EQ(g_ascii->m_blinkPeriod, 0);
    EXPECT_EQ(g_ascii->m_layerKey, 0);
    EXPECT_EQ(g_ascii->m_duration, 0);
    EXPECT_EQ(g_ascii->m_pauseFlag, 0);
}

TEST_F(PhotoColumnTest, LabelsWaitTheirDelayFadeInCarryTheirTextsAndEnd) {
    g_player->m_pos = {-100.0f, 400.0f, 0.0f};  // below the column: no fade
    col->showScoreBreakdown({160.0f, 80.0f, 0.0f}, score(kEmptyPhoto), 1);
    passes(3);
    EXPECT_EQ(col->m_labels[2].m_color >> 24, 0u) << "still within its delay of 12";
    // After 33 passes in all, even the last line, with its delay of 12, has finished its fade-in.
    passes(30);
    for (int f = 0; f < 3; f++) {
        EXPECT_EQ(col->m_labels[f].m_color >> 24, 255u) << f;
        const AsciiTextInf* t = text(col->m_textIds[f]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_color >> 24, 255u) << "the text takes its label's alpha";
    }
    int frames = 33;
    // The limit of 400 makes a column that does not end fail the checks below and keeps the loop
    // from running forever.
    while (col->m_labelCount != 0 && frames < 400) {
        passes(1);
        frames++;
    }
    EXPECT_EQ(col->m_labelCount, 0) << "the column ends with its last label";
    EXPECT_GT(frames, 200);
    EXPECT_LT(frames, 240);
}

TEST_F(PhotoColumnTest, TheColumnFadesWhileThePlayerIsUnderItOnItsSide) {
    struct Step {
        float x, y;
        bool faded;
        uint32_t alpha;  // after 16 more passes
    } steps[] = {
        {100.0f, 100.0f, true, 32},    // right half, level with the column (block end y 150)
        {100.0f, 181.0f, true, 32},    // still above end + 32
        {100.0f, 182.0f, false, 255},  // below it
        {100.0f, 120.0f, true, 32},   {-10.0f, 120.0f, false, 255},  // the other half
    };
    // At x 352 the column stands on the right half of the field, so a player at positive x is on
    // its side and one at negative x is not.
    col->showScoreBreakdown({352.0f, 80.0f, 0.0f}, score(kEmptyPhoto), 1);
    ASSERT_EQ(col->m_blockEnd.y, 150.0f);
    g_player->m_pos = {-100.0f, 400.0f, 0.0f};
    // The labels finish their own fade-in first, with the player far from the column, so later
    // alpha changes come from the column's fade alone.
    passes(30);
    // The steps run on from each other without a new column, so they test fading out and coming
    // back. The limit is 150 + 32 = 182: y 181 still fades the column and 182 does not.
    for (const Step& s : steps) {
        g_player->m_pos = {s.x, s.y, 0.0f};
        passes(16);
        EXPECT_EQ((col->m_flags & kPhotoColumnFaded) != 0, s.faded) << s.x << "," << s.y;
        EXPECT_EQ(col->m_labels[0].m_color >> 24, s.alpha) << s.x << "," << s.y;
        passes(1);  // the texts follow their labels one pass behind
        EXPECT_EQ(text(col->m_textIds[0])->m_color >> 24, s.alpha);
    }
}

TEST_F(PhotoColumnTest, TheResultColumnUsesManagedLabelsThatStayUntilHidden) {
    PhotoScoreInf b = score(kPhotoAlways | kPhotoBoss);
    b.m_base = 120;
    b.m_distanceMul = 2.0f;
    b.m_total = 240;
    // The last argument 0 asks for the result column. Its labels belong to the sprite manager and
    // are reached through handles, where the in-game column runs the labels it holds itself.
    col->showScoreBreakdown({400.0f, 200.0f, 0.0f}, b, 0);
    ASSERT_EQ(col->m_labelCount, 3);
    const int images[3] = {55, 35, 56};
    std::vector<int32_t> ids;
    for (int f = 0; f < 3; f++) {
        SprtInf* s = col->m_resultLabels[f].getSprt();
        ASSERT_NE(s, nullptr) << f;
        // Hiding sets the handles to 0, so the ids are copied here to let the end of the test look
        // for the sprites themselves.
        ids.push_back(col->m_resultLabels[f].m_id);
        EXPECT_EQ(s->m_scriptNo, kPhotoResultLabelScript);
        EXPECT_EQ(s->m_imageNo, images[f]);
        EXPECT_EQ(s->m_i[0], 4 + 4 * f);
        EXPECT_TRUE(s->m_flags & kSprtVisible);
        EXPECT_FALSE(col->m_labels[f].hasScript()) << "the in-game labels are untouched";
        const AsciiTextInf* t = text(col->m_textIds[f]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_duration, kAsciiForever);
        EXPECT_EQ(t->m_layerKey, 0);
        EXPECT_EQ(t->m_blinkPeriod, 0);
    }
    EXPECT_STREQ(text(col->m_textIds[1])->m_text, "*2.00");
    // 600 passes is far beyond the 200 frames of an in-game text, so labels with a similar end
    // would be gone by now.
    for (int i = 0; i < 600; i++) m_ctrl->calcWorldList();
    for (int32_t id : ids) EXPECT_NE(m_ctrl->getSprt(id), nullptr) << "they stay";
    col->hideScoreBreakdown();
    // The handles are cleared by the hide call itself, but the sprites are looked up only after
    // the manager has had a pass to remove them.
    m_ctrl->calcWorldList();
    for (int f = 0; f < 3; f++) {
        EXPECT_EQ(col->m_resultLabels[f].m_id, 0);
        EXPECT_EQ(m_ctrl->getSprt(ids[f]), nullptr);
    }
}

TEST_F(PhotoColumnTest, ResettingTheTextsHidesTheLabelsAndEmptiesTheQueue) {
    col->showScoreBreakdown({160.0f, 80.0f, 0.0f}, score(kEmptyPhoto), 1);
    passes(30);
    // An interrupt is planted on one label so that the 0 expected below shows the reset clearing
    // it, and not merely a field that was 0 all along.
    col->m_labels[0].m_pendingInt = 2;
    col->resetScoreTexts();
    EXPECT_EQ(g_ascii->m_count, 0);
    for (int f = 0; f < 3; f++) {
        EXPECT_FALSE(col->m_labels[f].m_flags & kSprtVisible) << f;
        EXPECT_EQ(col->m_labels[f].m_pendingInt, 0);
    }
}

// The shutter's photo puts its evaluation into the column: on the left while the player is low or on
// the right half, on the right while it is high on the left half. A shutter while a photo is still
// being made shows nothing.
TEST_F(PhotoColumnTest, TheShutterShowsTheBreakdownBesideThePlayer) {
    // The first two cases differ only in x and the first and third only in y, so each shows one of
    // the two conditions. The exact height of the switch is left open between 200 and 330.
    struct Case {
        float x, y, columnX;
    } cases[] = {{-50.0f, 200.0f, 352.0f}, {50.0f, 200.0f, 160.0f}, {-50.0f, 330.0f, 160.0f}};
    for (const Case& c : cases) {
        g_player->m_pos = {c.x, c.y, 0.0f};
        g_player->m_camera.m_requiredPhotos = 99;
        g_player->snapPhoto();
        ASSERT_GE(col->m_labelCount, 3) << c.x << "," << c.y;
        EXPECT_EQ(col->m_labels[0].m_entityPos.x, c.columnX) << c.x << "," << c.y;
        EXPECT_EQ(col->m_labels[0].m_entityPos.y, 96.0f);
        EXPECT_EQ(col->m_labels[col->m_labelCount - 1].m_imageNo, 56) << "the total last";
        // The photo manager's own pass keeps the column going while the photo is made.
        const int lines = col->m_labelCount;
        // Real delays are multiples of 4, so 7 is a mark that a rebuilt column would overwrite
        // with 4. Mirroring the player's x below would also move the column in the first two
        // cases.
        col->m_labels[0].m_i[0] = 7;
        g_player->m_pos = {-c.x, c.y, 0.0f};
        g_player->snapPhoto();
        EXPECT_EQ(col->m_labels[0].m_i[0], 7) << "refused while busy: the column stays";
        EXPECT_EQ(col->m_labelCount, lines);
        // These passes finish the photo. The next case depends on it, since its shutter would be
        // refused while the manager is still busy.
        for (int pass = 0; pass < kPhotoStepEnd; pass++) g_photo->calc();
        EXPECT_EQ(g_photo->m_flags & kPhotoBusy, 0u);
        EXPECT_GT(col->m_labels[0].m_color >> 24, 0u) << "the labels ran in the manager's passes";
    }
}

}  // namespace
