// The sample demos' text sources: what the recorder writes reads back the same, the replay built
// from it is read by the program with the same start and buttons, the committed sources are the
// four demos', and every kind of damage is refused with the line it is on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/kovinput.h"
#include "demowriter.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/replaykeys.h"

namespace {

// Nine frames on top of demo 3's start, in runs of 2, 3, 1, 2 and 1. The text test spells out
// these runs and the start as literals, so a change here must be made there too.
DemoKeysInf sample() {
    DemoKeysInf d = sampleDemoStart(3);
    // Runs of one frame and many, no buttons, every button, and a last run of its own.
    d.m_held = {
        kBtnShot | kBtnSlow | kBtnLeft,   kBtnShot | kBtnSlow | kBtnLeft, 0, 0, 0, 0xFF, kBtnUp, kBtnUp,
        kBtnSecond | kBtnDown | kBtnRight};
    return d;
}

TEST(DemoKeys, TheTextReadsBackAsWritten) {
    const DemoKeysInf d = sample();
    const std::string text = demoKeysText(d, "two lines\nof comment");
    // Each line of the comment needs its own mark, or the reader would take the second line for
    // data.
    EXPECT_NE(text.find("# two lines\n# of comment\n"), std::string::npos) << text;
    // Equal neighbouring frames fold into one line of count and buttons: the three frames with
    // nothing held become "3 -", and the 0xFF frame becomes a run of 1 with all eight letters.
    EXPECT_NE(text.find("demo character 1 level 0 index 3 random 0x55e0\nframes 9\n2 ZSL\n3 -\n1 ZXSUDLRC\n"),
              std::string::npos)
        << text;
    DemoKeysInf back;
    std::string error;
    ASSERT_EQ(parseDemoKeys(text, &back, &error), 0) << error;
    EXPECT_EQ(back.m_character, d.m_character);
    EXPECT_EQ(back.m_level, d.m_level);
    EXPECT_EQ(back.m_index, d.m_index);
    EXPECT_EQ(back.m_randState, d.m_randState);
    EXPECT_EQ(back.m_held, d.m_held);
    // Carriage returns, blank lines, tabs and comments between the runs change nothing.
    std::string loose = "\r\n# note\r\n\tdemo  character 1 level 0\tindex 3 random 21984\r\nframes 9\r\n\r\n";
    // The same runs with the letters in another order, and no line end after the last one. The
    // random state above is decimal this time: 21984 is 0x55e0.
    loose += "2 LSZ\r\n# between\r\n3 -\r\n1 CRLDUSXZ\r\n2 U\r\n1 XDR";
    ASSERT_EQ(parseDemoKeys(loose, &back, &error), 0) << error;
    EXPECT_EQ(back.m_randState, d.m_randState);
    // back still held the nine frames of the first read, so this also shows that a read replaces
    // the frames instead of adding to them.
    EXPECT_EQ(back.m_held, d.m_held);
}

TEST(DemoKeys, TheReplayHoldsTheStartAndTheButtonsForTheProgram) {
    const DemoKeysInf d = sample();
    const std::vector<uint8_t> file = demoReplay(d);
    ReplayFileInf r;
    ASSERT_EQ(parseReplayFile(file.data(), static_cast<uint32_t>(file.size()), 0, &r), 0);
    EXPECT_EQ(r.m_data.m_character, d.m_character);
    EXPECT_EQ(r.m_data.m_level, d.m_level);
    EXPECT_EQ(r.m_data.m_index, d.m_index);
    // The scene id packs level and index into one number: level 0 with index 3 gives 3, and level
    // 2 with index 3 would give 23.
    EXPECT_EQ(r.m_stage.m_header.m_sceneId, d.m_level * 10 + d.m_index);
    EXPECT_EQ(r.m_stage.m_header.m_randState, d.m_randState);
    EXPECT_EQ(r.m_stage.m_header.m_playerX, kPlayerStartX);
    EXPECT_EQ(r.m_stage.m_header.m_playerY, kPlayerStartY);
    // The input may be longer than the held frames but not shorter. This has to stop the test,
    // since the loop below indexes up to the last held frame.
    ASSERT_GE(r.m_stage.m_input.size(), d.m_held.size() * REPLAY_FRAME_BYTES);
    // A frame takes REPLAY_FRAME_BYTES bytes and its buttons are in the first of them; the others
    // are not compared.
    for (size_t f = 0; f < d.m_held.size(); f++)
        EXPECT_EQ(r.m_stage.m_input[f * REPLAY_FRAME_BYTES], d.m_held[f]) << f;
}

TEST(DemoKeys, TheCommittedSourcesAreTheFourDemosOfAMinuteEach) {
    for (int n = 0; n < kSampleDemoCount; n++) {
        const std::string path =
            std::string(MV_TEST_SOURCE_DIR) + "/data/demo/demo" + std::to_string(n) + ".keys";
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        std::stringstream text;
        text << in.rdbuf();
        DemoKeysInf d;
        std::string error;
        ASSERT_EQ(parseDemoKeys(text.str(), &d, &error), 0) << path << ": " << error;
        // The committed files repeat the start that sampleDemoStart gives, so a change to either
        // one alone fails here.
        const DemoKeysInf want = sampleDemoStart(n);
        EXPECT_EQ(d.m_character, want.m_character) << n;
        EXPECT_EQ(d.m_level, want.m_level) << n;
        EXPECT_EQ(d.m_index, want.m_index) << n;
        EXPECT_EQ(d.m_randState, want.m_randState) << n;
        EXPECT_GE(d.m_held.size(), static_cast<size_t>(kSampleDemoFrames)) << n;
    }
}

TEST(DemoKeys, DamageIsRefusedWithItsLine) {
    const std::string head = "demo character 0 level 0 index 0 random 0x10\n";
    const struct {
        const char* what;
        // A std::string because one case holds a zero byte, where a plain literal would end. That
        // case passes its length, 14: nine bytes for the "frames 3" line and five for the run, its
        // zero byte and the line end.
        std::string text;
        const char* error;
    } cases[] = {
        {"empty", "", "at the end: no \"demo\" line"},
        {"comments only", "# a\n\n", "no \"demo\" line"},
        {"no frame count", head, "at the end: no \"frames\" line"},
        {"runs first", "3 Z\n" + head, "line 1: expected \"demo character"},
        {"a word missing", "demo character 0 level 0 index 0 random\n", "line 1: expected \"demo character"},
        {"character 2", "demo character 2 level 0 index 0 random 1\n", "line 1: the character is 0 or 1"},
        {"level 14", "demo character 0 level 14 index 0 random 1\n", "the level is 0 to 13"},
        {"index -1", "demo character 0 level 0 index -1 random 1\n", "level 0 has scenes 0 to"},
        {"past the level's scenes", "demo character 0 level 13 index 9 random 1\n",
         "level 13 has scenes 0 to 8"},
        {"random too big", "demo character 0 level 0 index 0 random 0x10000\n",
         "the random state is 0 to 0xffff"},
        {"random not hex", "demo character 0 level 0 index 0 random 0xg1\n", "the random state"},
        {"random bare 0x", "demo character 0 level 0 index 0 random 0x\n", "the random state"},
        {"huge number", "demo character 0 level 0 index 0 random 99999999999999999999\n", "the random state"},
        {"frames 0", head + "frames 0\n", "line 2: the frame count is 1 to"},
        {"frames too many", head + "frames 36001\n", "the frame count is 1 to 36000"},
        {"frames word", head + "frame 3\n", "line 2: expected \"frames N\""},
        {"run of 0", head + "frames 3\n0 Z\n", "line 3: the run's frame count"},
        {"run past the count", head + "frames 3\n2 Z\n2 Z\n", "line 4: more frames than announced"},
        {"one run too long", head + "frames 3\n4 Z\n", "line 3: the run's frame count"},
        {"too few frames", head + "frames 3\n2 Z\n", "at the end: the runs hold 2 frames, not 3"},
        {"cut mid-line", head + "frames 3\n2 Z\n1", "line 4: expected \"COUNT BUTTONS\""},
        {"unknown button", head + "frames 3\n3 Q\n", "line 3: buttons are letters"},
        {"lower case", head + "frames 3\n3 z\n", "buttons are letters"},
        {"a button twice", head + "frames 3\n3 ZZ\n", "buttons are letters"},
        {"none and a button", head + "frames 3\n3 -Z\n", "buttons are letters"},
        {"a third word", head + "frames 3\n3 Z S\n", "expected \"COUNT BUTTONS\""},
        {"negative run", head + "frames 3\n-3 Z\n", "the run's frame count"},
        {"zero byte", head + std::string("frames 3\n3 Z\0\n", 14), "line 3: a zero byte"},
    };
    for (const auto& c : cases) {
        DemoKeysInf d;
        // A value that none of the cases uses, so a reader that stored the random state before it
        // met the damage would be caught below.
        d.m_randState = 0x4321;
        std::string error;
        EXPECT_EQ(parseDemoKeys(c.text, &d, &error), -1) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(d.m_randState, 0x4321) << c.what << ": the output is left alone";
    }
}

}  // namespace
