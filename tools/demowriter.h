// The sample demo replays. Demo n starts scene n of the first level, the characters alternating,
// from a random state of its own; its input is a text source recorded by the program itself (the
// careful scripted player at play), one line per run of frames holding the same buttons:
//   # comment
//   demo character 0 level 0 index 0 random 0x2f1d
//   frames 3612
//   14 ZSL     (14 frames of shot, slow and left; "-" for none)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kSampleDemoCount = 4;
constexpr int kSampleDemoFrames = 3600;  // the orchestrator ends a demo at this frame
// Far more than a demo plays (its game frames, with the passes of the slowed aims): larger is damage.
constexpr int kDemoKeysMaxFrames = 36000;

// Where a demo starts and what is pressed in it, frame by frame (the held buttons byte).
struct DemoKeysInf {
    int m_character = 0;
    int m_level = 0;
    int m_index = 0;
    uint16_t m_randState = 0;
    std::vector<uint8_t> m_held;
};

// The start of sample demo n (no input).
DemoKeysInf sampleDemoStart(int n);

// The text source of a demo.
std::string demoKeysText(const DemoKeysInf& d, const std::string& comment);
// Reads a text source: 0, or -1 with *error saying which line is wrong and why.
int parseDemoKeys(const std::string& text, DemoKeysInf* out, std::string* error);

// The whole replay file of a demo.
std::vector<uint8_t> demoReplay(const DemoKeysInf& d);
