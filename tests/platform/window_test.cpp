#include "platform/window.h"

#include <gtest/gtest.h>

namespace {

TEST(FitFrame, KeepsTheAspectAndCentres) {
    struct Case {
        int ww, wh;
        mvp::FitRect expect;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {240, 0, 1440, 1080}},  // wide desktop: bars left and right
        {1280, 1024, {0, 32, 1280, 960}},    // 5:4: bars top and bottom
        {0, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        mvp::FitRect r = mvp::fitFrame(c.ww, c.wh, 640, 480);
        EXPECT_EQ(r.x, c.expect.x) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.y, c.expect.y) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.w, c.expect.w) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.h, c.expect.h) << c.ww << "x" << c.wh;
    }
}

TEST(WindowModeSize, ClientSizesOfTheModes) {
    int w, h;
    int sizes[4][2] = {{640, 480}, {640, 480}, {960, 720}, {1280, 960}};
    for (int m = 0; m < 4; m++) {
        mvp::windowModeSize(m, &w, &h);
        EXPECT_EQ(w, sizes[m][0]);
        EXPECT_EQ(h, sizes[m][1]);
    }
}

}  // namespace
