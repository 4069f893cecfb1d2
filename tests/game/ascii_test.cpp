// The text renderer on the null device: the style and its reset, the queue (ids, a full queue,
// lifetimes, blinking, the pause freeze), number formatting, the font table, and where glyphs are
// drawn, read back from the vertices the sprite batch hands to the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "game/ascii.h"
#include "game/title.h"

namespace {

// Glyph images of the fixture file: image n is the 8 x 10 cell n of a 32-column grid, so that the
// texture coordinates of a drawn quad tell which image it shows.
constexpr int kCols = 32, kCellW = 8, kCellH = 10, kImages = 298;
// 298 images fill nine rows of 32 and ten cells of a tenth, hence ten rows. drawn() divides by the
// same sizes to turn texture coordinates back into an image number.
constexpr int kTexW = kCols * kCellW, kTexH = 10 * kCellH;

// A smaller `images` gives a file that lacks the higher glyphs, while the grid and the scripts
// stay the same. The script loop includes its upper bound, because the loading icon's script must
// exist too.
std::vector<uint8_t> glyphAnm(int images = kImages) {
    AnmBuilder b;
    AnmEntry& e = b.entry(kTexW, kTexH, 1, "@");
    for (int n = 0; n < images; n++) e.sprite((n % kCols) * kCellW, (n / kCols) * kCellH, kCellW, kCellH);
    for (int s = 0; s <= kAsciiLoadingIconScript; s++) e.script(idleScript());
    return b.build();
}

// One drawn glyph: image, top-left corner (pixel edges), width, colour.
struct Drawn {
    int image;
    float x, y, w;
    uint32_t color;
};

// The pause hook reads this global, so a test pauses the game by setting it; SetUp clears it so
// that no test inherits a pause.
int g_paused = 0;
int pausedHook() { return g_paused; }

// Holds one text renderer on the null device. A test either queues texts and steps them with calc
// and drawLayer, or draws one at once with render(); both ways the result is read as quads through
// drawn().
struct AsciiTest : SprtManagerTest {
    AsciiInf* a = nullptr;
    std::vector<int> m_blocks;  // camera blocks made current
    // The camera hook's lambda captures nothing, so it reaches the running fixture through this
    // pointer.
    static inline AsciiTest* s_self = nullptr;

    void SetUp() override {
        SprtManagerTest::SetUp();
        // The task chain and the loaded glyph file come before createAsciiInf, which registers its
        // tasks in the one and fails without the other.
        g_funcCtrl = new FuncCtrlInf();
        put("ascii.anm", glyphAnm());
        ASSERT_NE(ready(kAsciiAnmSlot, "ascii.anm"), nullptr) << log();
        // The ageing tests count whole timer ticks a frame, so the speed is fixed at 1.
        g_gameSpeed = 1.0f;
        g_paused = 0;
        g_sprtEnv.gamePaused = pausedHook;
        s_self = this;
        g_sprtCtrlHooks.selectCamera = [](int block) { s_self->m_blocks.push_back(block); };
        a = createAsciiInf();
        ASSERT_NE(a, nullptr) << log();
        m_dev.m_keepDrawStates = true;
    }
    void TearDown() override {
        // The renderer goes before the chain that holds its tasks. A test that has already deleted
        // it does no harm here, since a second call finds none.
        deleteAsciiInf();
        g_sprtEnv.gamePaused = nullptr;
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        SprtManagerTest::TearDown();
    }
    // Everything drawn since the last call.
    std::vector<Drawn> drawn() {
        // The batch holds quads back until it is flushed, so without this the last ones would be
        // missing from the device's list.
        m_ctrl->flushBatch();
        std::vector<Drawn> out;
        for (const auto& bytes : m_dev.m_drawVertices) {
            const auto* v = reinterpret_cast<const sprtVERTEXC*>(bytes.data());
            // Six vertices make one quad of two triangles, the first two being its top-left and
            // top-right corners; a remainder shorter than a quad is left out.
            for (size_t q = 0; q + 6 <= bytes.size() / sizeof(sprtVERTEXC); q += 6) {
                const sprtVERTEXC& tl = v[q];
                const sprtVERTEXC& tr = v[q + 1];
                // Image 33 is column 1 of row 1: u is 8 / 256 and v is 10 / 100, which give 1 and
                // 1 again, and 1 x 32 + 1 = 33. Rounding absorbs the float error of the division.
                int col = static_cast<int>(std::lround(tl.u * kTexW / kCellW));
                int row = static_cast<int>(std::lround(tl.v * kTexH / kCellH));
                out.push_back({row * kCols + col, tl.x, tl.y, tr.x - tl.x, tl.color});
            }
        }
        m_dev.m_drawVertices.clear();
        m_dev.m_drawStates.clear();
        return out;
    }
    std::vector<Drawn> render(const char* text, float x, float y) {
        // Throws away what was drawn earlier, so that the result holds this text's glyphs alone.
        drawn();
        // Going through "%s" keeps a percent sign in the text from being read as a format.
        a->drawTextNow({x, y, 0.0f}, "%s", text);
        return drawn();
    }
    // How many of the next `frames` frames draw the entry `id` (calc, then draw, as the tasks do).
    int drawsOver(int frames) {
        int n = 0;
        for (int f = 0; f < frames; f++) {
            drawn();
            a->drawLayer(0);
            // This adds up quads, not frames, so the two agree only for a text of one glyph
            // without a shadow.
            n += static_cast<int>(drawn().size());
            a->calc();
        }
        return n;
    }
};

// ------------------------------------------------------------------ life

TEST_F(AsciiTest, InitializeRegistersInactiveTasksAndShowsTheTwoFontImages) {
    EXPECT_EQ(g_ascii, a);
    EXPECT_EQ(a->m_anm, m_ctrl->m_slots[kAsciiAnmSlot].load());
    struct {
        funcChainInf* task;
        int priority;
    } tasks[] = {{a->m_calcTask, 4}, {a->m_drawTask0, 72}, {a->m_drawTask1, 46}};
    for (const auto& t : tasks) {
        ASSERT_NE(t.task, nullptr);
        EXPECT_EQ(t.task->m_priority, t.priority);
        EXPECT_FALSE(t.task->isActive()) << t.priority;
    }
    EXPECT_EQ(a->m_fontSprt.m_imageNo, 0);
    EXPECT_EQ(a->m_fontSprt2.m_imageNo, kAsciiSmallFontImage);
    a->enable();
    for (const auto& t : tasks) EXPECT_TRUE(t.task->isActive()) << t.priority;
    // The calc task resets the style first, then ages the queue.
    a->m_font = 5;
    a->m_pauseFlag = 1;
    // With duration 1 the first pass takes the entry to 0 and keeps it, and the second removes it,
    // hence the counts 1 and then 0 below.
    a->setTiming(0, 1);
    a->print({0, 0, 0}, "x");
    EXPECT_EQ(g_funcCtrl->runCalc(), 1);
    EXPECT_EQ(a->m_font, 0);
    EXPECT_EQ(a->m_pauseFlag, 1);
    EXPECT_EQ(a->m_count, 1);
    EXPECT_EQ(g_funcCtrl->runCalc(), 1);
    EXPECT_EQ(a->m_count, 0);
}

TEST_F(AsciiTest, DestructionTakesTasksAndReleasesBothSlots) {
    // SetUp fills only the glyph slot. The second one is filled here, or finding it empty after
    // the deletion would prove nothing.
    put("text.anm", glyphAnm(1));
    ASSERT_NE(ready(kAsciiTextAnmSlot, "text.anm"), nullptr);
    deleteAsciiInf();
    EXPECT_EQ(g_ascii, nullptr);
    EXPECT_EQ(m_ctrl->m_slots[kAsciiAnmSlot].load(), nullptr);
    EXPECT_EQ(m_ctrl->m_slots[kAsciiTextAnmSlot].load(), nullptr);
    EXPECT_EQ(g_funcCtrl->runCalc(), 0);
    EXPECT_EQ(g_funcCtrl->runDraw(), 0);
    deleteAsciiInf();  // none left: nothing happens
}

TEST_F(AsciiTest, WithoutTheGlyphFileInitializeLogsAndFails) {
    // The fixture's renderer has to go first, as its deletion empties the slot that the new one
    // must fail to fill. The log is cleared afterwards so that the message can only come from the
    // failed creation.
    deleteAsciiInf();
    MemFiles::files().erase("ascii.anm");
    g_log.clear();
    EXPECT_EQ(createAsciiInf(), nullptr);
    EXPECT_EQ(g_ascii, nullptr);
    EXPECT_NE(log().find("Data load failed.\r\n"), std::string::npos) << log();
}

// ------------------------------------------------------------------ style and queue

TEST_F(AsciiTest, QueueingCopiesTheStyleAndResetStateRestoresDefaultsButThePauseFlag) {
    a->setColor(0x80112233u);
    a->setBlink(4, 0xFF00FF00u);  // also sets the colour to white
    a->setScale(2.0f, 3.0f);
    a->setShadow(1);
    a->setPlayFieldMode(1);
    a->setFont(7);
    a->setLayerKey(1);
    a->setTiming(5, 30);
    a->setAlign(kAsciiAlignEnd);
    // Set after setAlign, which puts the vertical alignment back to the start, as the check
    // further down shows.
    a->m_alignV = kAsciiAlignCentre;
    a->m_pauseFlag = 1;
    int32_t id = a->addText("12", {10.0f, 20.0f, 0.5f});
    ASSERT_NE(id, 0);
    AsciiTextInf* e = a->findText(id);
    EXPECT_STREQ(e->m_text, "12");
    EXPECT_EQ(e->m_pos.x, 10.0f);
    EXPECT_EQ(e->m_pos.z, 0.5f);
    EXPECT_EQ(e->m_color, 0xFFFFFFFFu);
    EXPECT_EQ(e->m_colorA, 0xFFFFFFFFu);
    EXPECT_EQ(e->m_colorB, 0xFF00FF00u);
    EXPECT_EQ(e->m_scale.x, 2.0f);
    EXPECT_EQ(e->m_scale.y, 3.0f);
    EXPECT_EQ(e->m_shadow, 1);
    EXPECT_EQ(e->m_playFieldMode, 1);
    EXPECT_EQ(e->m_font, 7);
    EXPECT_EQ(e->m_layerKey, 1);
    EXPECT_EQ(e->m_delay, 5);
    EXPECT_EQ(e->m_duration, 30);
    EXPECT_EQ(e->m_alignH, kAsciiAlignEnd);
    EXPECT_EQ(e->m_alignV, kAsciiAlignCentre);
    EXPECT_EQ(e->m_blinkPeriod, 4);
    EXPECT_EQ(e->m_pauseFlag, 1);
    EXPECT_EQ(e->m_timer.m_cur, 0);

    a->setAlign(kAsciiAlignCentre);
    EXPECT_EQ(a->m_alignV, kAsciiAlignStart);
    a->m_font0Advance = 12;
    a->resetState();
    EXPECT_EQ(a->m_color, 0xFFFFFFFFu);
    EXPECT_EQ(a->m_blinkColor, 0xFFFFFFFFu);
    EXPECT_EQ(a->m_blinkPeriod, 0);
    EXPECT_EQ(a->m_scale.x, 1.0f);
    EXPECT_EQ(a->m_scale.y, 1.0f);
    // The values set above are all positive, so a field that kept its own would raise the sum
    // above 0.
    EXPECT_EQ(a->m_playFieldMode + a->m_shadow + a->m_font + a->m_layerKey + a->m_duration + a->m_delay, 0);
    EXPECT_EQ(a->m_alignH, kAsciiAlignStart);
    EXPECT_EQ(a->m_alignV, kAsciiAlignStart);
    EXPECT_EQ(a->m_font0Advance, 9);
    EXPECT_EQ(a->m_pauseFlag, 1);
}

TEST_F(AsciiTest, IdsRiseSkipZeroAndUnknownIdsGiveTheSpareEntry) {
    // Counting up from -2 gives -1, then 0, which is skipped for 1, then 2. An id of 0 must stay
    // free because the queueing calls return it for a refusal.
    a->m_idCounter = -2;
    int32_t ids[3];
    for (int32_t& id : ids) id = a->addText("a", {0, 0, 0});
    EXPECT_EQ(ids[0], -1);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 2);
    a->m_idCounter = 0x7FFFFFFF;  // wraps through the negative ids, still never 0
    EXPECT_NE(a->addText("a", {0, 0, 0}), 0);
    // The array has one entry past the queue. A failed lookup returns it instead of null, so
    // callers can write through the result unchecked.
    AsciiTextInf* spare = &a->m_texts[kAsciiQueueSize];
    EXPECT_EQ(a->findText(12345), spare);
    EXPECT_EQ(a->findText(0), spare);
    EXPECT_EQ(a->findTextById(nullptr), spare);
    EXPECT_EQ(a->findTextById(&ids[1]), &a->m_texts[1]);
    // Writing through the spare entry changes nothing that is drawn.
    spare->m_scale.y = 0.0f;
    EXPECT_EQ(a->m_count, 4);
}

TEST_F(AsciiTest, AFullQueueRefusesEveryKindOfQueueing) {
    for (int i = 0; i < kAsciiQueueSize; i++) ASSERT_NE(a->print({0, 0, 0}, "%d", i), 0);
    // A copy of the newest entry, to show that a refused call does not write over the text queued
    // last.
    AsciiTextInf last = a->m_texts[kAsciiQueueSize - 1];
    EXPECT_EQ(a->print({0, 0, 0}, "x"), 0);
    EXPECT_EQ(a->printSmall({0, 0, 0}, "x"), 0);
    EXPECT_EQ(a->printNumber(5, {0, 0, 0}), 0);
    EXPECT_EQ(a->addText("x", {0, 0, 0}), 0);
    EXPECT_EQ(a->m_count, kAsciiQueueSize);
    EXPECT_STREQ(a->m_texts[kAsciiQueueSize - 1].m_text, last.m_text);
    EXPECT_EQ(a->m_texts[kAsciiQueueSize - 1].m_font, 0);  // printSmall left it alone
    EXPECT_EQ(a->m_texts[kAsciiQueueSize].m_id, 0);        // the spare stays unused
    a->clearQueue();
    EXPECT_EQ(a->m_count, 0);
    // One decimal of 59.95 rounds to 60.0. The queue has room again, so this time the entry does
    // get printSmall's font 1.
    EXPECT_NE(a->printSmall({0, 0, 0}, "%2.1ffps", 59.95), 0);
    EXPECT_EQ(a->m_texts[0].m_font, 1);
    EXPECT_STREQ(a->m_texts[0].m_text, "60.0fps");
}

TEST_F(AsciiTest, LongTextsAreCutAt255Bytes) {
    std::string longText(400, '7');
    int32_t id = a->addText(longText.c_str(), {0, 0, 0});
    EXPECT_EQ(std::strlen(a->findText(id)->m_text), 255u);
    // Formatting takes a different way in from addText's plain copy, so the cut is checked for it
    // too, with 800 characters.
    id = a->print({0, 0, 0}, "%s%s", longText.c_str(), longText.c_str());
    EXPECT_EQ(std::strlen(a->findText(id)->m_text), 255u);
    EXPECT_NE(a->addText(nullptr, {0, 0, 0}), 0);
    EXPECT_STREQ(a->m_texts[2].m_text, "");
}

TEST(AsciiFormat, NumbersGetThousandsGroups) {
    // Groups begin at 1,000, and 1,005 shows that zeros inside a group are kept. Negative numbers
    // are not grouped at all: -5000 stays as it is. The smallest int is written as a subtraction
    // because its digits alone do not fit an int.
    struct {
        int32_t n;
        const char* text;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {1005, "1,005"},
                 {999999, "999,999"},
                 {1000000, "1,000,000"},
                 {1234567, "1,234,567"},
                 {999999999, "999,999,999"},
                 {1000000000, "1,000,000,000"},
                 {2147483647, "2,147,483,647"},
                 {-5, "-5"},
                 {-5000, "-5000"},
                 {-2147483647 - 1, "-2147483648"}};
    for (const auto& c : cases) {
        char buf[kAsciiTextBytes];
        formatAsciiNumber(buf, sizeof(buf), c.n);
        EXPECT_STREQ(buf, c.text) << c.n;
    }
    // Four bytes hold three characters and the terminator, so "1,234,567" is cut to "1,2".
    char tiny[4];
    formatAsciiNumber(tiny, sizeof(tiny), 1234567);
    EXPECT_STREQ(tiny, "1,2");
}

TEST_F(AsciiTest, PrintNumberQueuesTheGroupedText) {
    int32_t id = a->printNumber(1234567, {1, 2, 0});
    EXPECT_STREQ(a->findText(id)->m_text, "1,234,567");
}

// ------------------------------------------------------------------ ageing

TEST_F(AsciiTest, DurationGivesOneDrawMoreThanItsFrames) {
    // drawsOver draws before it ages, so an entry is still drawn in the frame that removes it.
    // Duration 2 is drawn at 2, 1 and 0, which makes three draws.
    struct {
        int32_t duration;
        int draws;
    } cases[] = {{0, 1}, {2, 3}, {10, 11}};
    for (const auto& c : cases) {
        a->clearQueue();
        a->setTiming(0, c.duration);
        a->print({0, 0, 0}, "5");
        // Five frames more than the duration, so that an entry which outstayed its time would
        // raise the count.
        EXPECT_EQ(drawsOver(c.duration + 5), c.draws) << c.duration;
        EXPECT_EQ(a->m_count, 0) << c.duration;
    }
    a->setTiming(0, kAsciiForever);
    a->print({0, 0, 0}, "5");
    EXPECT_EQ(drawsOver(50), 50);
    EXPECT_EQ(a->m_count, 1);
    EXPECT_EQ(a->m_texts[0].m_duration, kAsciiForever);
    a->clearQueue();
    EXPECT_EQ(drawsOver(1), 0);
}

TEST_F(AsciiTest, ExpiredEntriesLeaveAndSurvivorsKeepTheirOrder) {
    // The first calc removes the two entries with 0 and takes the 1 to 0; the second removes that
    // one. The two with 3 are left at 1 and move down from places 1 and 3 to 0 and 1, and the
    // places behind them get id 0.
    const int32_t durations[] = {0, 3, 1, 3, 0};
    int32_t ids[5];
    for (int i = 0; i < 5; i++) {
        a->setTiming(0, durations[i]);
        ids[i] = a->print({0, 0, 0}, "%d", i);
    }
    a->calc();
    a->calc();
    ASSERT_EQ(a->m_count, 2);
    EXPECT_EQ(a->m_texts[0].m_id, ids[1]);
    EXPECT_EQ(a->m_texts[1].m_id, ids[3]);
    EXPECT_STREQ(a->m_texts[1].m_text, "3");
    for (int i = 2; i < 5; i++) EXPECT_EQ(a->m_texts[i].m_id, 0) << i;
    EXPECT_EQ(a->findText(ids[2]), &a->m_texts[kAsciiQueueSize]);
}

TEST_F(AsciiTest, BlinkAlternatesByTheTimerBeforeItsTick) {
    a->setTiming(0, 100);
    // setBlink also sets the first colour to white, so setColor has to follow it.
    a->setBlink(4, 0xFF0000FFu);
    a->setColor(0xFFFF0000u);
    a->print({0, 0, 0}, "1");
    const uint32_t A = 0xFFFF0000u, B = 0xFF0000FFu;
    // The count divided by the period picks the colour: 0 to 3 give an even 0 and the first
    // colour, 4 to 7 an odd 1 and the second, 8 and 9 an even 2 and the first again.
    const uint32_t want[] = {A, A, A, A, B, B, B, B, A, A};
    for (int k = 0; k < 10; k++) {
        EXPECT_EQ(a->m_texts[0].m_timer.m_cur, k);
        a->calc();
        EXPECT_EQ(a->m_texts[0].m_color, want[k]) << "count " << k;
    }
}

TEST_F(AsciiTest, PausedEntriesStandStillOnlyWithThePauseFlag) {
    a->setTiming(0, 10);
    a->setBlink(2, 0xFF0000FFu);
    a->m_pauseFlag = 1;
    int32_t frozen = a->print({0, 0, 0}, "f");
    a->m_pauseFlag = 0;
    a->setTiming(0, 10);
    a->setBlink(2, 0xFF0000FFu);
    int32_t aging = a->print({0, 0, 0}, "g");
    a->calc();
    a->calc();
    a->calc();  // count 3 of period 2: the second colour
    g_paused = 1;
    // Three passes have left both entries at duration 7 and count 3. These five move only the
    // unflagged one, to 7 - 5 = 2 and 3 + 5 = 8.
    for (int k = 0; k < 5; k++) a->calc();
    AsciiTextInf* f = a->findText(frozen);
    AsciiTextInf* g = a->findText(aging);
    EXPECT_EQ(f->m_duration, 7);
    EXPECT_EQ(f->m_timer.m_cur, 3);
    EXPECT_EQ(f->m_color, 0xFF0000FFu);  // still follows its frozen count
    EXPECT_EQ(g->m_duration, 2);
    EXPECT_EQ(g->m_timer.m_cur, 8);
    g_paused = 0;
    a->calc();
    EXPECT_EQ(a->findText(frozen)->m_duration, 6);
    EXPECT_EQ(a->findText(frozen)->m_timer.m_cur, 4);
}

TEST_F(AsciiTest, DelayedEntriesWaitForTheirTimer) {
    a->setTiming(3, 10);
    a->print({0, 0, 0}, "1");
    // Each frame draws before the timer ticks, so frames 0, 1 and 2 see counts below the delay of
    // 3, and frame 3 is the first to draw.
    int draws[6];
    for (int& d : draws) d = drawsOver(1);
    const int want[6] = {0, 0, 0, 1, 1, 1};
    for (int k = 0; k < 6; k++) EXPECT_EQ(draws[k], want[k]) << "frame " << k;
}

// ------------------------------------------------------------------ glyphs

TEST(AsciiFont, TableOfImagesAdvancesAndAlignmentWidths) {
    // Fonts 2 and 3, 4 and 5, 6 and 7, and 8 and 9 share their images: '9' in font 3 is 227 + 9 =
    // 236. Advance and alignment width grow with the scale, so the dot of font 2, 4 wide, gives 8
    // at scale 2. In font 8 some glyphs count as narrower for alignment than they advance.
    struct {
        int font;
        char c;
        float sx;
        int image;
        float advance, align, drop;
    } cases[] = {
        {0, ' ', 1, 0, 9, 9, 0},     {0, 'A', 1, 33, 9, 9, 0},    {0, '~', 2, 94, 18, 18, 0},
        {1, '0', 1, 114, 7, 7, 0},   {1, 'f', 1, 168, 7, 7, 0},   {2, '0', 1, 227, 7, 7, 0},
        {3, '9', 1, 236, 7, 7, 0},   {2, '/', 1, 237, 7, 7, 0},   {2, ':', 1, 238, 7, 7, 0},
        {2, '-', 1, 239, 7, 7, 0},   {2, '*', 1, 240, 7, 7, 0},   {2, '%', 1, 241, 7, 7, 0},
        {2, '$', 1, 295, 7, 7, 0},   {2, '.', 2, 242, 8, 8, 0},   {4, '0', 1, 243, 12, 12, 0},
        {5, '/', 1, 253, 12, 12, 0}, {4, '.', 1, 254, 12, 12, 0}, {4, 's', 1, 255, 12, 12, 0},
        {4, '*', 1, 256, 12, 12, 0}, {4, ',', 1, 257, 4, 4, 3},   {6, '0', 1, 258, 9, 9, 0},
        {7, '.', 1, 268, 4, 4, 0},   {6, '%', 1, 269, 9, 9, 0},   {6, '*', 1, 270, 9, 9, 0},
        {6, '+', 1, 271, 9, 9, 0},   {7, '/', 1, 272, 9, 9, 0},   {6, '(', 1, 273, 9, 9, 0},
        {6, ')', 1, 274, 9, 9, 0},   {8, '0', 1, 275, 8, 8, 0},   {9, '9', 1, 284, 8, 8, 0},
        {8, 'E', 1, 285, 14, 6, 0},  {8, 'A', 1, 286, 14, 6, 0},  {8, '/', 1, 287, 6, 3, 0},
        {8, '-', 1, 288, 8, 8, 0},   {8, ':', 1, 289, 6, 3, 0},   {9, '.', 2, 290, 12, 6, 0},
    };
    for (const auto& c : cases) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        AsciiGlyphInf g = asciiGlyph(c.font, static_cast<uint8_t>(c.c), c.sx, 9);
        EXPECT_EQ(g.m_image, c.image) << c.font << " '" << c.c << "'";
        EXPECT_EQ(g.m_advance, c.advance) << c.font << " '" << c.c << "'";
        EXPECT_EQ(g.m_alignWidth, c.align) << c.font << " '" << c.c << "'";
        EXPECT_EQ(g.m_drop, c.drop) << c.font << " '" << c.c << "'";
    }
    // Font 12 is outside the table and has no image. The last argument is the advance of font 0,
    // so 11 comes back as 11 in the next check.
    EXPECT_EQ(asciiGlyph(12, 'A', 1, 9).m_image, -1);
    EXPECT_EQ(asciiGlyph(0, 'A', 1, 11).m_advance, 11.0f);

    // Fonts 3, 5, 7 and 9 are point-filtered at the scales tried, and font 0 only when scaled. The
    // scale doubles the advance but not the line height: font 0 keeps 14 at scale 2. Font -1 is
    // treated like font 0.
    struct {
        int font;
        float sx, advance, line;
        bool point;
    } fonts[] = {{0, 1, 9, 14, false}, {0, 2, 18, 14, true},  {1, 1, 7, 9, false},  {2, 1, 7, 10, false},
                 {3, 1, 7, 10, true},  {4, 1, 12, 16, false}, {5, 2, 24, 16, true}, {6, 1, 9, 10, false},
                 {7, 1, 9, 10, true},  {8, 1, 8, 10, false},  {9, 1, 8, 10, true},  {-1, 1, 9, 14, false}};
    for (const auto& f : fonts) {
        AsciiFontInf m = asciiFont(f.font, f.sx, 9);
        EXPECT_EQ(m.m_advance, f.advance) << f.font;
        EXPECT_EQ(m.m_lineHeight, f.line) << f.font;
        EXPECT_EQ(m.m_point, f.point) << f.font;
    }
}

TEST_F(AsciiTest, GlyphsLandWhereTheLayoutPutsThem) {
    struct Want {
        int image;
        float x, y;
    };
    // "1,5" steps 12 for the digit and 4 for the comma: 100, 112, 116. "A1" ending at 100 counts 6
    // + 8 = 14 and starts at 86, but the 'A' advances 14, so the '1' lands on 100. "AB" centred
    // moves back by 9 x 2 / 2 = 9 and up by 14 / 2 = 7. After a dot of advance 4 the space is 4
    // wide too, giving 108, while a leading space takes the font's own 7.
    struct {
        const char* name;
        // An alignment of 0 centres on the given point, 1 starts there and 2 ends there.
        int font, alignH, alignV;
        const char* text;
        float x, y;
        std::vector<Want> glyphs;
    } cases[] = {
        // Digit font 4: the comma is narrow and three pixels lower.
        {"comma", 4, 1, 1, "1,5", 100, 50, {{244, 100, 50}, {257, 112, 53}, {248, 116, 50}}},
        // Right-aligned font 8 counts 'A' as 6 wide although it advances 14.
        {"right A1", 8, 2, 1, "A1", 100, 50, {{286, 86, 50}, {276, 100, 50}}},
        // A space takes the advance of the glyph before it.
        {"space after dot", 2, 1, 1, ". 1", 100, 50, {{242, 100, 50}, {228, 108, 50}}},
        {"leading space", 2, 1, 1, " 1", 100, 50, {{228, 107, 50}}},
        // Font 0: centred by advance x length / 2, the line height 14 for the vertical alignment.
        {"centre", 0, 0, 0, "AB", 100, 50, {{33, 91, 43}, {34, 100, 43}}},
        {"bottom", 0, 1, 2, "A", 100, 50, {{33, 100, 36}}},
        // A line feed goes back to the entry's x, one line lower.
        {"two lines", 0, 1, 1, "A\nB", 100, 50, {{33, 100, 50}, {34, 100, 64}}},
        // Fonts 4-9 ignore vertical alignment and line feeds for height.
        {"digit font ignores height", 6, 1, 2, "1\n2", 100, 50, {{259, 100, 50}, {260, 100, 50}}},
        // Bytes whose images lie outside the file draw nothing but still advance.
        {"control byte", 0, 1, 1, "A\tB", 100, 50, {{33, 100, 50}, {34, 118, 50}}},
        {"letters in a digit font", 4, 1, 1, "1z2", 100, 50, {{244, 100, 50}, {245, 124, 50}}},
    };
    for (const auto& c : cases) {
        // Style set for one case would carry over to the next, as drawing at once does not reset
        // it.
        a->resetState();
        a->setFont(c.font);
        a->m_alignH = c.alignH;
        a->m_alignV = c.alignV;
        std::vector<Drawn> d = render(c.text, c.x, c.y);
        // Stops here on a wrong number of glyphs, because the loop indexes both lists together.
        ASSERT_EQ(d.size(), c.glyphs.size()) << c.name;
        for (size_t i = 0; i < d.size(); i++) {
            EXPECT_EQ(d[i].image, c.glyphs[i].image) << c.name << " glyph " << i;
            // Edges lie half a pixel before the pixel the glyph starts on.
            EXPECT_EQ(d[i].x, c.glyphs[i].x - 0.5f) << c.name << " glyph " << i;
            EXPECT_EQ(d[i].y, c.glyphs[i].y - 0.5f) << c.name << " glyph " << i;
            // The quad is as wide as the image's cell, whatever the font's advance.
            EXPECT_EQ(d[i].w, static_cast<float>(kCellW)) << c.name << " glyph " << i;
        }
    }
}

TEST_F(AsciiTest, ScaleShadowAndColour) {
    a->setScale(2.0f, 2.0f);
    a->setShadow(1);
    a->setColor(0xC0123456u);
    std::vector<Drawn> d = render("AB", 100, 50);
    // Two glyphs with a shadow each.
    ASSERT_EQ(d.size(), 4u);
    // Each glyph: first the shadow in black with half the alpha, 2 pixels lower right.
    EXPECT_EQ(d[0].color, 0x60000000u);
    // 100 - 0.5 + 2: the shadow's offset stays 2 pixels although the text is scaled by 2. Its
    // alpha above is half of 0xC0, 0x60.
    EXPECT_EQ(d[0].x, 101.5f);
    EXPECT_EQ(d[0].y, 51.5f);
    EXPECT_EQ(d[1].color, 0xC0123456u);
    EXPECT_EQ(d[1].x, 99.5f);
    EXPECT_EQ(d[1].w, 16.0f);
    EXPECT_EQ(d[3].x, 117.5f);  // advance 9 x 2
    // Font 0 at a scale other than 1 is point-filtered.
    EXPECT_TRUE(a->m_fontSprt.m_flags2 & kSprt2Point);
    // The filter flag is set while drawing, so it takes another render at scale 1 to clear it.
    a->setScale(1.0f, 1.0f);
    render("A", 0, 0);
    EXPECT_FALSE(a->m_fontSprt.m_flags2 & kSprt2Point);
}

TEST_F(AsciiTest, AFontOutsideTheTableRepeatsTheLastImage) {
    a->setFont(2);
    // Leaves image 227 + 7 = 234 on the shared font sprite. Font 42 yields no image of its own, so
    // both letters below show that one again, 9 pixels apart.
    render("7", 0, 0);
    a->setFont(42);
    std::vector<Drawn> d = render("xy", 10, 10);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].image, 234);
    EXPECT_EQ(d[1].image, 234);
    EXPECT_EQ(d[1].x - d[0].x, 9.0f);
}

TEST_F(AsciiTest, AGlyphFileWithFewImagesSkipsWhatItLacks) {
    // The old renderer must release its slot before the shorter file, with images 0 to 39, can be
    // loaded into it.
    deleteAsciiInf();
    put("ascii.anm", glyphAnm(40));
    ASSERT_NE(ready(kAsciiAnmSlot, "ascii.anm"), nullptr);
    a = createAsciiInf();
    ASSERT_NE(a, nullptr);
    for (int font = 0; font < 10; font++) {
        a->setFont(font);
        std::string all;
        // Byte 0 is left out because it would end the string.
        for (int c = 1; c < 256; c++) all += static_cast<char>(c);
        // Split to fit a text; every byte of every font either draws an image the file has or
        // nothing.
        for (size_t at = 0; at < all.size(); at += 200) {
            std::vector<Drawn> d = render(all.substr(at, 200).c_str(), 0, 0);
            for (const Drawn& g : d) EXPECT_LT(g.image, 40) << font;
        }
    }
}

TEST_F(AsciiTest, LayersDrawTheirOwnKeyAndSwitchCameraWithThePlayFieldMode) {
    a->setTiming(0, 10);
    struct {
        int key, mode;
        const char* text;
    } entries[] = {{0, 0, "A"}, {1, 0, "B"}, {0, 1, "C"}, {0, 1, "D"}, {0, 0, "E"}};
    for (const auto& e : entries) {
        a->setLayerKey(e.key);
        a->setPlayFieldMode(e.mode);
        a->print({0, 0, 0}, "%s", e.text);
    }
    drawn();
    // Forgets camera changes made so far, so that the list below belongs to this pass alone.
    m_blocks.clear();
    a->drawLayer(0);
    std::vector<Drawn> d = drawn();
    ASSERT_EQ(d.size(), 4u);
    // Font 0 maps a byte to its code less 32: 'A' is 65 - 32 = 33. 'B' has the other layer key, so
    // 34 is missing.
    const int want[] = {33, 35, 36, 37};
    for (int i = 0; i < 4; i++) EXPECT_EQ(d[i].image, want[i]);
    // Screen (1) for A, play field (0) for C and D, screen again for E; it ends on the screen.
    EXPECT_EQ(m_blocks, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(m_ctrl->m_currentBlock, 1);

    // A pass whose last entry is in play-field mode ends by making the screen current again.
    a->clearQueue();
    a->setLayerKey(1);
    a->setPlayFieldMode(1);
    a->print({0, 0, 0}, "Z");
    m_blocks.clear();
    EXPECT_EQ(AsciiInf::onDrawKey1(a), 1);
    EXPECT_EQ(drawn().size(), 1u);
    EXPECT_EQ(m_blocks, (std::vector<int>{1, 1}));
    m_blocks.clear();
    EXPECT_EQ(AsciiInf::onDrawKey0(a), 1);
    EXPECT_TRUE(drawn().empty());
    // A pass with nothing to draw still makes the screen current once.
    EXPECT_EQ(m_blocks, (std::vector<int>{1}));
}

TEST_F(AsciiTest, DrawNumberNowDrawsWithoutQueueing) {
    a->setFont(2);
    drawn();
    a->drawNumberNow(1234, {50, 60, 0});
    EXPECT_EQ(a->m_count, 0);
    std::vector<Drawn> d = drawn();
    // "1,234" has five glyphs, the comma included. In font 2 a digit's image is its code plus 179:
    // '1' is 49 + 179 = 228 and '4' is 231. The comma gets 44 + 179 = 223 the same way.
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].image, 228);
    EXPECT_EQ(d[1].image, 179 + ',');  // the comma maps by the digit rule
    EXPECT_EQ(d[4].image, 231);
}

// ------------------------------------------------------------------ the loading icon

TEST_F(AsciiTest, LoadingIconIsShownOnceAndEndedByInterrupt) {
    a->showLoadingIcon(480, 392);
    // Place 0 holds the icon's id, and 0 there means that none is shown; that is how a second call
    // knows to do nothing.
    int32_t id = a->m_heldSprt[0].m_id;
    ASSERT_NE(id, 0);
    SprtInf* s = m_ctrl->getSprt(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_scriptNo, kAsciiLoadingIconScript);
    EXPECT_EQ(s->m_layer, kAsciiLoadingIconLayer);
    EXPECT_EQ(s->m_entityPos.x, 480.0f);
    EXPECT_EQ(s->m_entityPos.y, 392.0f);
    a->showLoadingIcon(10, 10);  // one is shown: nothing new
    EXPECT_EQ(a->m_heldSprt[0].m_id, id);
    // Hiding forgets the id at once, but the sprite itself lives on with interrupt 1 pending, so
    // it can still be looked at through `s`.
    a->hideLoadingIcon();
    EXPECT_EQ(a->m_heldSprt[0].m_id, 0);
    EXPECT_EQ(s->m_pendingInt, 1);

    a->showLoadingIcon(480, 392);
    // Both places now name one sprite, so the interrupt can be read through the first while the
    // second is checked for having been cleared.
    a->m_heldSprt[1] = a->m_heldSprt[0];
    a->endHeldSprites();
    EXPECT_EQ(m_ctrl->getSprt(a->m_heldSprt[0].m_id)->m_pendingInt, 1);
    EXPECT_EQ(a->m_heldSprt[1].m_id, 0);
}

TEST_F(AsciiTest, TheTitleEndsTheLoadingIcon) {
    a->showLoadingIcon(480, 392);
    int32_t id = a->m_heldSprt[0].m_id;
    ASSERT_NE(id, 0);
    TitleInf* t = TitleInf::create(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(a->m_heldSprt[0].m_id, id) << "the title has not started yet";
    // Creating the title leaves the icon alone; it is the start of its state that ends it.
    ASSERT_TRUE(t->startState());
    EXPECT_EQ(a->m_heldSprt[0].m_id, 0);
    // Looked up by the id saved earlier, since the place that held it is now 0.
    EXPECT_EQ(m_ctrl->getSprt(id)->m_pendingInt, 1);
    delete t;
}

}  // namespace
