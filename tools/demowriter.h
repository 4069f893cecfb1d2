// The sample demo replays: for demo n, one minute of scripted input from the start of scene n of
// the first level, alternating the characters.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kSampleDemoCount = 4;
constexpr int kSampleDemoFrames = 3600;  // the orchestrator ends a demo at this frame

// The scripted held buttons of demo n, one byte a frame.
std::vector<uint8_t> sampleDemoInput(int n);
// The whole file of demo n.
std::vector<uint8_t> sampleDemo(int n);
