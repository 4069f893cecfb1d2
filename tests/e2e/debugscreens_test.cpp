// The development screens in the whole program on the sample data, opened by a probe over the
// title: the sound test plays and stops an effect, the enemy-script viewer loads a scene's script
// from the archive by a name listed in "../../data", plays one of its enemies with the in-game
// managers, stops it and quits the program through its menu.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/proberun.h"

namespace {

TEST(DebugScreens, TheSoundTestAndTheEnemyScriptViewerWorkInTheProgram) {
    std::string home;
    const std::string report = runProbe(MV_DEBUG_PROBE, {}, &home, 50, 70, kProbeHangSeconds);
    const std::string log = readWholeFile(home + "/Ravenmoor/mv580/log.txt");
    removeProbeHome(home);
    ASSERT_FALSE(report.empty()) << "the probe did not end normally\n" << log;
    EXPECT_EQ(valueAfter(report, "effect "), 3) << report;
    EXPECT_EQ(valueAfter(report, " played "), 1) << report;
    EXPECT_EQ(valueAfter(report, " stopped "), 1) << report;
    EXPECT_EQ(valueAfter(report, "listed "), 1) << report;
    EXPECT_GT(valueAfter(report, " subs "), 1) << report << log;
    EXPECT_GE(valueAfter(report, "enemies "), 1) << report << log;
    EXPECT_EQ(valueAfter(report, " moved "), 1) << report;
    EXPECT_EQ(valueAfter(report, " after stop "), 0) << report;
    EXPECT_EQ(valueAfter(report, " quit "), 1) << report;
    EXPECT_EQ(log.find("Debug screens"), std::string::npos) << log;
}

}  // namespace
