// The level select's layout: its panels lie on the screen without covering one another, the
// mission lines fit the info plate's light top, and the records the title writes at fixed places
// fall on the plate's dark strip.
#include "selectanm.h"

#include <gtest/gtest.h>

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

TEST(SelectLayout, TheCharacterPictureIsOnItsPlate) {
    const Rect picture = {kSelectPictureX - 64, kSelectPictureY - 64, 128, 128};  // 256 at half size
    EXPECT_TRUE(panel(kSelectPanelCard).contains(picture));
}

}  // namespace
