// Writer of the sample dialogue portraits "face0.anm" and "face1.anm": each holds both portrait
// roots (script 5 on the left, script 4 on the right) with their three parts, 27 part images
// (body 0-8, head 9-17, expression 18-26) and the tutorial panel (script 8).
#pragma once
#include <cstdint>
#include <vector>

enum : int {
    kFaceAnmParts = 3,
    kFaceAnmExpressions = 9,
    kFaceAnmImageCount = kFaceAnmParts * kFaceAnmExpressions + 1,  // and the panel
    kFaceAnmScriptCount = 9,
};

// Where the portraits stand (screen pixels, their body's centre).
constexpr float kFaceLeftX = 208.0f, kFaceRightX = 432.0f, kFaceY = 320.0f;

std::vector<uint8_t> makeFaceAnm(int character);
