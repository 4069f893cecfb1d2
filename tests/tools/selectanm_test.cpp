// The level select's layout: its panels lie on the screen without covering one another, the
// mission lines fit the info plate's light top, the records the title writes at fixed places
// fall on the plate's dark strip, and the totals at the top right lie whole on their own plate.
#include "selectanm.h"

#include <gtest/gtest.h>

#include <string>

#include "asciianm.h"
#include "game/ascii.h"
#include "game/titleselect.h"
#include "platform/system.h"
#include "titleanm.h"

namespace {

struct Rect {
    float x, y, w, h;
    float right() const { return x + w; }
    float bottom() const { return y + h; }
    bool overlaps(const Rect& o) const {
        return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
    bool contains(const Rect& o) const {
        return o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom();
    }
};

Rect panel(int k) {
    float r[4];
    selectPanelRect(k, r);
    return {r[0], r[1], r[2], r[3]};
}

Rect records() {
    float r[4];
    selectRecordsRect(r);
    return {r[0], r[1], r[2], r[3]};
}

const char* const kNames[kSelectPanels] = {"levels", "character", "mission", "photo", "info"};

TEST(SelectLayout, PanelsStayOnTheScreenAndApart) {
    const Rect screen = {0, 0, 640, 480};
    for (int a = 0; a < kSelectPanels; a++) {
        EXPECT_TRUE(screen.contains(panel(a))) << kNames[a];
        for (int b = a + 1; b < kSelectPanels; b++)
            EXPECT_FALSE(panel(a).overlaps(panel(b))) << kNames[a] << " over " << kNames[b];
    }
}

TEST(SelectLayout, MissionLinesSitOnTheLightTopOfTheInfoPlate) {
    const Rect info = panel(kSelectPanelInfo), strip = records();
    EXPECT_TRUE(info.contains(strip));
    const Rect light = {info.x, info.y, info.w, strip.y - info.y};
    // Each line image is 320 x 20, its text from the left edge; a line of the sample texts takes
    // at most 40 characters of about 7 pixels.
    for (int k = 0; k < 6; k++) {
        const float y = kSelectLineY + kSelectLineStep * k;
        const Rect text = {kSelectLineX - 160.0f, y - 10.0f, 40 * 7.0f, 16.0f};
        EXPECT_TRUE(light.contains(text)) << "line " << k;
    }
}

TEST(SelectLayout, TheRecordsFallOnTheDarkStrip) {
    // The rows the title writes: the high score "%7d" from (340, 323), the photo counts "%4d" from
    // (364, 338) and (364, 353), the best photo's date and score right-aligned at x 608 in the
    // last row, in a font of 8 by 10 pixels.
    const Rect rows[] = {
        {340, 323, 7 * 8, 10}, {364, 338, 4 * 8, 10}, {364, 353, 4 * 8, 10}, {608 - 24 * 8, 353, 24 * 8, 10}};
    for (const Rect& r : rows) EXPECT_TRUE(records().contains(r)) << r.x << ", " << r.y;
}

TEST(SelectLayout, TheAttackNameHasItsOwnPlaceOnTheScreen) {
    float t[4];
    selectTextRect(6, t);
    const Rect name = {kSelectAttackX - t[2] / 2, kSelectAttackY - t[3] / 2, t[2], t[3]};
    EXPECT_TRUE(Rect({0, 0, 640, 480}).contains(name));
    for (int k = 0; k < kSelectPanels; k++) EXPECT_FALSE(name.overlaps(panel(k))) << kNames[k];
    EXPECT_FALSE(name.overlaps(records()));
}

TEST(SelectLayout, TheCharacterPictureIsOnItsPlate) {
    const Rect picture = {kSelectPictureX - 64, kSelectPictureY - 64, 128, 128};  // 256 at half size
    EXPECT_TRUE(panel(kSelectPanelCard).contains(picture));
}

// The ink of a text the title writes right-aligned at (x, y) in the record font, as the text
// renderer places its glyphs, with the rows of ink the sample glyph file gives each glyph.
Rect totalInk(const AsciiSheetInf& sheet, float x, float y, const std::string& text) {
    float align = 0.0f;
    for (char c : text) align += asciiGlyph(kSelectRecordFont, static_cast<uint8_t>(c), 1.0f, 9).m_alignWidth;
    float pen = x - align, left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (char c : text) {
        const AsciiGlyphInf g = asciiGlyph(kSelectRecordFont, static_cast<uint8_t>(c), 1.0f, 9);
        if (c != ' ') {
            const AsciiSheetInf::Rect& r = sheet.m_images[g.m_image];
            for (int j = 0; j < r.h; j++)
                for (int i = 0; i < r.w; i++)
                    if (sheet.at(r.x + i, r.y + j) >> 24) {
                        left = std::min(left, pen + i);
                        right = std::max(right, pen + i + 1);
                        top = std::min(top, y + j);
                        bottom = std::max(bottom, y + j + 1);
                    }
        }
        pen += g.m_advance;
    }
    return {left, top, right - left, bottom - top};
}

TEST(SelectLayout, TheTotalsLieWholeOnTheirPlateClearOfTheBarAndThePanels) {
    const std::string font = mvp::programFolder() + "/../../MVSpatial.ttf";
    const AsciiSheetInf sheet = makeAsciiSheet(font.c_str());
    ASSERT_TRUE(sheet.m_fromFont) << "the build did not copy the private font";
    float r[4];
    selectTotalsRect(r);
    const Rect plate = {r[0], r[1], r[2], r[3]};
    titleFrameBarRect(r);
    const Rect bar = {r[0], r[1], r[2], r[3]};
    const Rect screen = {0, 0, 640, 480};
    EXPECT_TRUE(screen.contains(plate));
    EXPECT_FALSE(plate.overlaps(bar));
    for (int k = 0; k < kSelectPanels; k++) EXPECT_FALSE(plate.overlaps(panel(k))) << kNames[k];
    // The widest each total gets: a score of eight digits, all scenes cleared, 99 hours played.
    const char* const widest[kSelectTotals] = {"99999999", "108/108", "99:59.59"};
    for (int k = 0; k < kSelectTotals; k++) {
        const Rect ink = totalInk(sheet, kSelectTotalX[k], kSelectTotalY[k], widest[k]);
        ASSERT_GT(ink.w, 0.0f) << widest[k];
        EXPECT_TRUE(screen.contains(ink)) << widest[k] << " from (" << ink.x << ", " << ink.y << ")";
        EXPECT_TRUE(plate.contains(ink)) << widest[k];
        EXPECT_GE(ink.x, kSelectTotalsLabelEnd) << widest[k] << " runs into its label";
        EXPECT_FALSE(ink.overlaps(bar)) << widest[k];
        for (int n = 0; n < kSelectTotals; n++)
            if (n != k) {
                const Rect other = totalInk(sheet, kSelectTotalX[n], kSelectTotalY[n], widest[n]);
                EXPECT_FALSE(ink.overlaps(other)) << widest[k] << " over " << widest[n];
            }
    }
}

TEST(SelectLayout, TheScoreThresholdHasItsLabelLeftOfItsNumber) {
    const std::string font = mvp::programFolder() + "/../../MVSpatial.ttf";
    const std::vector<uint32_t> art = selectArt(font.c_str()), plain = selectArt(nullptr);
    float a[4];
    selectArtRect(kSelectArtInfo, a);
    const Rect strip = records(), info = panel(kSelectPanelInfo);
    // On the threshold's row of the dark strip, what the words change lies between the label's
    // start and end; the record labels are further left.
    int written = 0, stray = 0;
    for (int y = static_cast<int>(kSelectThresholdY); y < static_cast<int>(kSelectThresholdY) + 12; y++)
        for (int x = static_cast<int>(strip.x); x < static_cast<int>(strip.right()); x++) {
            const size_t i =
                static_cast<size_t>(a[1] + y - info.y) * kSelectArtW + static_cast<size_t>(a[0] + x - info.x);
            if (art[i] == plain[i] || x < 338) continue;
            if (x >= kSelectThresholdLabelX && x < kSelectThresholdLabelEnd) written++;
            else stray++;
        }
    EXPECT_GT(written, 40);
    EXPECT_EQ(stray, 0);
    // A threshold of seven digits, right-aligned at its place, ends its ink clear of the label.
    float width = 0.0f;
    for (int k = 0; k < 7; k++) width += asciiGlyph(kSelectThresholdFont, '8', 1.0f, 9).m_alignWidth;
    EXPECT_GE(kSelectThresholdRight - width, kSelectThresholdLabelEnd);
    EXPECT_LE(kSelectThresholdRight, strip.right());
}

TEST(SelectLayout, TheTotalsLabelsEndBeforeTheirNumbers) {
    const std::string font = mvp::programFolder() + "/../../MVSpatial.ttf";
    const std::vector<uint32_t> art = selectArt(font.c_str()), plain = selectArt(nullptr);
    float a[4], p[4];
    selectArtRect(kSelectArtTotals, a);
    selectTotalsRect(p);
    // The plate's texels right of the labels' end are the same with and without the words, and the
    // labels themselves left of it are written.
    int written = 0, stray = 0;
    for (int y = 0; y < static_cast<int>(a[3]); y++)
        for (int x = 0; x < static_cast<int>(a[2]); x++) {
            const size_t i = static_cast<size_t>(a[1] + y) * kSelectArtW + static_cast<size_t>(a[0] + x);
            if (art[i] == plain[i]) continue;
            if (p[0] + x < kSelectTotalsLabelEnd) written++;
            else stray++;
        }
    EXPECT_GT(written, 3 * 40);
    EXPECT_EQ(stray, 0);
}

}  // namespace
