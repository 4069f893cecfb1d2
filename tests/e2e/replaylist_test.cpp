// The program driven through the title's replay list headless: a replay saved in slot 3 shows in
// the list, plays to its end, and the list comes back on its row; then the idle menu plays a demo,
// which a key ends, and a second idle spell plays the next demo to its end or, when the archive has
// none, leaves the menu idle.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/settings.h"
#include "e2e/support/proberun.h"
#include "game/title.h"

namespace {

constexpr int kSavedFrames = 240;    // the probe's saved replay
constexpr int kDemoEndFrame = 3600;  // a demo that is not stopped ends here
constexpr int kDemoKeyFrame = 200;   // the probe ends the first demo with a key this far in

// The report's line that starts with `key`.
std::string line(const std::string& report, const std::string& key) {
    const size_t at = report.find(key);
    if (at == std::string::npos) return "";
    return report.substr(at, report.find('\n', at) - at);
}

TEST(ReplayListRun, ASavedReplayPlaysFromTheListAndTheIdleMenuPlaysDemos) {
    std::string home;
    const SettingsInf defaults;
    const std::string r = runProbe(MV_REPLAYLIST_PROBE, {}, &home, defaults.m_musicVolume,
                                   defaults.m_soundVolume, kProbeHangSeconds);
    ASSERT_FALSE(r.empty()) << "the probe did not finish";
    std::printf("replay list probe report:\n%s", r.c_str());
    const std::string log = readWholeFile(home + "/Ravenmoor/mv580/log.txt");
    // The list showed the saved replay in its slot's row.
    EXPECT_NE(r.find("list row [    No.03 PROBE     1-1 "), std::string::npos) << r;
    EXPECT_NE(r.find("   2500  1% Oza    ]"), std::string::npos) << r;
    // It played in replay mode to the end of its frames, where the replay menu opened.
    EXPECT_NE(r.find("replay mode 1 "), std::string::npos) << r;
    EXPECT_EQ(valueAfter(r, " recorded "), kSavedFrames) << r;
    const int endAt = valueAfter(r, "end menu at ");
    EXPECT_GE(endAt, kSavedFrames) << r;
    EXPECT_LE(endAt, kSavedFrames + 30) << r;
    // Back at the title: the list, on the replay's page and row.
    EXPECT_NE(r.find("back page 0 row 2 state 3\n"), std::string::npos) << r;
    // The first demo started from the idle menu, was ended by a key and the menu came back.
    EXPECT_GE(valueAfter(r, "demos "), 1) << r;
    const std::string demo0 = line(r, "demo0 ");
    EXPECT_EQ(valueAfter(demo0, "scene "), 0) << r;
    EXPECT_GE(valueAfter(demo0, "frames "), kDemoKeyFrame) << r;
    EXPECT_LE(valueAfter(demo0, "frames "), kDemoKeyFrame + 5) << r;
    EXPECT_EQ(valueAfter(demo0, "then state "), kTitleMainMenu) << r;
    if (valueAfter(r, "demos ") >= 2) {
        // The archive's second demo played to its end.
        const std::string demo1 = line(r, "demo1 ");
        EXPECT_GE(valueAfter(demo1, "scene "), 0) << r;
        EXPECT_GE(valueAfter(demo1, "frames "), kDemoEndFrame - 1) << r;
        EXPECT_EQ(valueAfter(demo1, "own "), 0) << r;
        EXPECT_EQ(valueAfter(demo1, "then state "), kTitleMainMenu) << r;
        // A player watching it saw photos taken and nobody shot down.
        EXPECT_GE(valueAfter(demo1, "photos "), 1) << r;
        EXPECT_EQ(valueAfter(demo1, "shot down "), 0) << r;
    } else {
        // Without a second demo the menu stayed: the reader said why, nothing quit or hung.
        EXPECT_NE(log.find("demo/demo1.rpy could not be read"), std::string::npos) << log;
        EXPECT_GE(valueAfter(r, "idle without demo "), 300) << r;
    }
    EXPECT_NE(r.find("quit 1 "), std::string::npos) << r;
    EXPECT_EQ(log.find("Load failed"), std::string::npos) << log;
    removeProbeHome(home);
}

}  // namespace
