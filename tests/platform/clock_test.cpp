/*
 * Checks that the real clock advances by at least the time slept, and that an installed manual
 * clock is the one callers reach.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

TEST(Clock, SteadyClockNeverGoesBack) {
    mvp::SteadyClock c;
    int64_t a = c.nowMicros();
    c.sleepMicros(1000);
    int64_t b = c.nowMicros();
    EXPECT_GE(b - a, 1000);
}

TEST(Clock, ManualClockAdvancesOnSleepAndCanBeInstalled) {
    mvp::ManualClock m;
    mvp::setClock(&m);
    mvp::clock().sleepMicros(250);
    // A negative sleep must add nothing: the total stays 250, not 245.
    mvp::clock().sleepMicros(-5);
    EXPECT_EQ(mvp::clock().nowMicros(), 250);
    EXPECT_EQ(m.m_slept, 250);
    // m is a local, so it has to be uninstalled before the test returns.
    mvp::setClock(nullptr);
    EXPECT_NE(&mvp::clock(), &m);
}
