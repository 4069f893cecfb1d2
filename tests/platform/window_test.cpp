/*
 * Checks window geometry against tables of cases: the largest picture of a given aspect that fits
 * a client area, the position that keeps a window on its display, and the client size of a window
 * mode. The first two tests stream the case into their checks, so a failure names its row.
 */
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
        // The smaller of the two scales wins and the spare space is halved: 1920 x 1080 scales by
        // 2.25 to 1440 x 1080, leaving (1920 - 1440) / 2 = 240 on the left.
        mvp::FitRect r = mvp::fitFrame(c.ww, c.wh, 640, 480);
        EXPECT_EQ(r.x, c.expect.x) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.y, c.expect.y) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.w, c.expect.w) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.h, c.expect.h) << c.ww << "x" << c.wh;
    }
}

TEST(KeepOnDisplay, AWindowThatWouldLeaveTheDisplayIsMovedOntoIt) {
    const mvp::FitRect screen = {0, 0, 1280, 1024};
    struct Case {
        const char* what;
        mvp::FitRect area;
        int w, h, x, y;
        int wantX, wantY;
    } cases[] = {
        {"inside stays", screen, 960, 720, 100, 50, 100, 50},
        {"1280 x 960 from where 640 x 480 was", screen, 1280, 960, 300, 200, 0, 64},
        {"off the right and bottom", screen, 640, 480, 1000, 900, 640, 544},
        {"off the left and top", screen, 640, 480, -50, -20, 0, 0},
        {"larger than the area: top left", {0, 30, 1280, 900}, 1280, 960, 40, 100, 0, 30},
        {"second display to the right", {1280, 0, 1920, 1080}, 1280, 960, 2500, 500, 1920, 120},
        {"far-off coordinates", screen, 640, 480, 2147483000, -2147483000, 640, 0},
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y;
        // Overwrites x and y. The furthest corner is area start + area size - window size, here
        // 1280 + 1920 - 1280 = 1920 on the second display.
        mvp::keepOnDisplay(c.area, c.w, c.h, &x, &y);
        EXPECT_EQ(x, c.wantX) << c.what;
        EXPECT_EQ(y, c.wantY) << c.what;
    }
}

TEST(WindowModeSize, ClientSizesOfTheModes) {
    int w, h;
    int sizes[4][2] = {{640, 480}, {640, 480}, {960, 720}, {1280, 960}};
    for (int m = 0; m < 4; m++) {
        // Modes 0 and 1 share one client size.
        mvp::windowModeSize(m, &w, &h);
        EXPECT_EQ(w, sizes[m][0]);
        EXPECT_EQ(h, sizes[m][1]);
    }
}

}  // namespace
