// The probes' give-up: wall-clock time from the deadline's making, whatever the frames ran.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/support/probedeadline.h"

namespace {

TEST(ProbeDeadline, PassesByTheWallClockAndOnlyOnceItsTimeIsOut) {
    struct Case {
        double seconds;
        int sleepMs;
        bool passed;
    };
    const Case cases[] = {{0.0, 0, true}, {-1.0, 0, true}, {0.05, 120, true}, {30.0, 120, false}};
    for (const Case& c : cases) {
        const ProbeDeadline d(c.seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.sleepMs));
        EXPECT_EQ(d.passed(), c.passed) << c.seconds << " s after " << c.sleepMs << " ms";
    }
    // A probe gives up before the harness kills it, and only after a sanitizer's slowest run.
    static_assert(kProbeGiveUpSeconds < kProbeHangSeconds);
    EXPECT_GE(kProbeGiveUpSeconds, kProbeHangSeconds * 0.9);
    EXPECT_FALSE(ProbeDeadline().passed());
}

}  // namespace
