// The sample scene played five times in one program with the same scripted input and the same
// random state at frame 0 (twice fresh from the title, three times retried, the last paused for a
// while in the middle): the state hash must agree on every frame, which it does not when play
// reads uninitialised memory, leftovers of an earlier run, anything a thread's timing decides, or
// anything that runs behind the pause menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/hashframes.h"
#include "e2e/support/proberun.h"
#include "game/statehash.h"

namespace {

constexpr int kFrames = 480;
constexpr int kRuns = 5;

// The frames of each run, parsed from the report's "run R frame N ..." lines.
std::vector<std::vector<HashFrameInf>> parseRuns(const std::string& report, std::string* error) {
    std::vector<std::vector<HashFrameInf>> runs(kRuns);
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("run ", 0) != 0 || line.find(" frame ") == std::string::npos) continue;
        std::istringstream f(line);
        std::string w;
        int run = -1, frame = -1;
        HashFrameInf fr;
        f >> w >> run >> w >> frame;
        if (!readHashFrame(f, &fr) || run < 0 || run >= kRuns ||
            frame != static_cast<int>(runs[run].size())) {
            *error = "bad line: " + line;
            return {};
        }
        runs[run].push_back(fr);
    }
    return runs;
}

TEST(Determinism, TheSameInputFromTheSameRandomStatePlaysTheSameFreshAndRetried) {
    std::string home;
    const std::string report =
        runProbe(MV_HASH_PROBE, {std::to_string(kFrames)}, &home, 0, 0, kProbeHangSeconds);
    const std::string log = readWholeFile(home + "/Ravenmoor/mv580/log.txt");
    removeProbeHome(home);
    ASSERT_FALSE(report.empty()) << "the probe did not end normally\n" << log;
    ASSERT_NE(report.find("runs 5"), std::string::npos)
        << report.substr(report.size() > 400 ? report.size() - 400 : 0) << log;
    std::string error;
    const auto runs = parseRuns(report, &error);
    ASSERT_TRUE(error.empty()) << error;
    for (int r = 0; r < kRuns; r++) ASSERT_EQ(runs[r].size(), static_cast<size_t>(kFrames)) << "run " << r;
    {
        SCOPED_TRACE("busy play");
        expectBusyPlay(runs[0]);
    }
    EXPECT_EQ(firstDifference(runs[0], runs[1]), "") << "fresh runs differ";
    EXPECT_EQ(firstDifference(runs[2], runs[3]), "") << "retried runs differ";
    EXPECT_NE(report.find("paused run 4 for "), std::string::npos) << "the menu never showed";
    EXPECT_EQ(firstDifference(runs[2], runs[4]), "") << "a paused run differs from one without the pause";
}

}  // namespace
