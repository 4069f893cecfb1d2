// Record and playback: the program records a minute of busy play of the sample scene with scripted
// random input, saves the replay and plays it back from the title, once at one pass a frame and
// once fast-forwarded with Ctrl. The state hash must agree on every frame of the three runs: for a
// first attempt and for a retried one, with each character, drawing every frame and every third.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/hashframes.h"
#include "e2e/support/proberun.h"
#include "game/statehash.h"

namespace {

constexpr int kFrames = 3600;  // one minute
constexpr int kProbeSeconds = 900;
constexpr int kSampleDemos = 4;

using RunsInf = std::map<std::string, std::vector<HashFrameInf>>;

// "rec|play|fast|demo|live N enemies E bullets B lasers L parts..." lines, by run.
RunsInf parseRuns(const std::string& report, std::string* error) {
    RunsInf runs;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string run;
        int frame = -1;
        f >> run;
        if (run != "rec" && run != "play" && run != "fast" && run != "demo" && run != "live") continue;
        HashFrameInf fr;
        f >> frame;
        if (!readHashFrame(f, &fr) || frame != static_cast<int>(runs[run].size())) {
            *error = "bad line: " + line;
            return {};
        }
        runs[run].push_back(fr);
    }
    return runs;
}

struct Case {
    bool retry;
    int character;
    int frameSkip;
};

class RecordAndPlayBack : public ::testing::TestWithParam<Case> {};

TEST_P(RecordAndPlayBack, GivesTheSameStateEveryFrame) {
    const Case& c = GetParam();
    std::string home;
    const std::string report = runProbe(MV_REPLAY_PROBE,
                                        {std::to_string(kFrames), std::to_string(c.retry),
                                         std::to_string(c.character), std::to_string(c.frameSkip)},
                                        &home, 0, 0, kProbeSeconds);
    const std::string log = readWholeFile(home + "/Ravenmoor/mv580/log.txt");
    removeProbeHome(home);
    ASSERT_FALSE(report.empty()) << "the probe did not end normally\n" << log;
    ASSERT_NE(report.find("end done"), std::string::npos)
        << report.substr(report.size() > 600 ? report.size() - 600 : 0) << log;
    EXPECT_NE(report.find("saved 0 frames " + std::to_string(kFrames + 1)), std::string::npos)
        << "the pause-menu form: the frames and the end marker";
    EXPECT_EQ(report.find("select -1"), std::string::npos);
    std::string error;
    const RunsInf runs = parseRuns(report, &error);
    ASSERT_TRUE(error.empty()) << error;
    for (const char* r : {"rec", "play", "fast"})
        ASSERT_EQ(runs.count(r) ? runs.at(r).size() : 0u, static_cast<size_t>(kFrames)) << r;
    {
        SCOPED_TRACE("busy play");
        expectBusyPlay(runs.at("rec"));
    }
    EXPECT_EQ(firstDifference(runs.at("rec"), runs.at("play")), "") << "playback differs from play";
    EXPECT_EQ(firstDifference(runs.at("rec"), runs.at("fast")), "") << "fast-forward differs from play";
}

INSTANTIATE_TEST_SUITE_P(Replays, RecordAndPlayBack, ::testing::Values(Case{false, 0, 0}, Case{true, 1, 2}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.retry ? "Retried" : "First") + "Character" +
                                    std::to_string(i.param.character) + "FrameSkip" +
                                    std::to_string(i.param.frameSkip);
                         });

}  // namespace

namespace {

// The sample demos from the data archive play as the title starts them, for their minute, with
// the recorded character, and end back at the title; the player walks and the enemies shoot. And
// each is what the program itself records on the current data: a live play of the demo's scene
// that presses the demo's buttons from the demo's random state records the same start state and
// input, and plays the same, frame by frame, as the demo. One test a demo: under a sanitizer on a
// loaded machine a demo and its live play take minutes.
class EachSampleDemo : public ::testing::TestWithParam<int> {};

TEST_P(EachSampleDemo, PlaysItsMinuteAsTheProgramWouldRecordIt) {
    const int n = GetParam();
    std::string home;
    const std::string report =
        runProbe(MV_REPLAY_PROBE, {"demo", std::to_string(n)}, &home, 0, 0, kProbeHangSeconds);
    const std::string log = readWholeFile(home + "/Ravenmoor/mv580/log.txt");
    removeProbeHome(home);
    ASSERT_FALSE(report.empty()) << "the probe did not end normally\n" << log;
    EXPECT_NE(report.find("select 0 character " + std::to_string(n % 2)), std::string::npos)
        << report.substr(0, 300);
    EXPECT_NE(report.find("back at the title"), std::string::npos) << log;
    std::string error;
    const RunsInf runs = parseRuns(report, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(runs.count("demo"));
    const std::vector<HashFrameInf>& d = runs.at("demo");
    // The orchestrator ends a demo at game frame 3600; the aims of its photos slow the game, so the
    // demo plays more passes than game frames.
    EXPECT_GE(d.size(), 3590u);
    const size_t seen = report.find("watched photos ");
    ASSERT_NE(seen, std::string::npos) << report.substr(0, 300);
    const std::string watched = report.substr(seen, report.find('\n', seen) - seen);
    EXPECT_GE(valueAfter(watched, "last game frame "), 3590) << watched;
    EXPECT_LE(valueAfter(watched, "last game frame "), 3601) << watched;
    // What a player watching it sees: photos taken, and nobody shot down in the minute.
    const char* remake = "the demo's recorded buttons no longer fit the data: run scripts/record-demos.sh";
    EXPECT_EQ(valueAfter(watched, "shot down "), 0) << watched << "\n" << remake;
    EXPECT_GE(valueAfter(watched, "watched photos "), 1) << watched << "\n" << remake;
    int bullets = 0, playerMoves = 0;
    for (size_t i = 1; i < d.size(); i++) {
        bullets = std::max(bullets, d[i].m_bullets);
        playerMoves += d[i].m_parts[kHashPlayer] != d[i - 1].m_parts[kHashPlayer];
    }
    EXPECT_GT(bullets, 20);
    EXPECT_GT(playerMoves, 1000);

    // The live play: the same start state, the same buttons, the same play.
    EXPECT_EQ(report.find("start state differs"), std::string::npos)
        << "the demo's start state is not the program's";
    EXPECT_EQ(report.find("no live play"), std::string::npos);
    ASSERT_TRUE(runs.count("live"));
    const std::vector<HashFrameInf>& l = runs.at("live");
    const int liveFrames = valueAfter(report, "recorded frames ");
    EXPECT_EQ(liveFrames, static_cast<int>(l.size()));
    EXPECT_EQ(valueAfter(report, "input agrees for "), liveFrames) << "the recording is not the demo's input";
    EXPECT_GT(l.size(), 240u) << "the live play ended early";
    EXPECT_EQ(firstDifference(d, l), "") << "the demo does not play as the program plays its input";
}

INSTANTIATE_TEST_SUITE_P(Demos, EachSampleDemo, ::testing::Range(0, kSampleDemos));

}  // namespace
