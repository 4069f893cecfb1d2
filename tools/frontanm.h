// Writer of the sample "front.anm": the head-up display's art (clock digits, the play-field frame,
// banners, the dialogue box, photo markers) and the four text images the dialogue writes into,
// with the scripts the display, the message player and the photo manager start.
#pragma once
#include <cstdint>
#include <vector>

enum : int {
    kFrontAnmTextImage = 0,  // 0-3: the dialogue's text images on an empty texture
    kFrontAnmDigit = 4,      // 4-13: '0'-'9'
    kFrontAnmDot = 14,
    kFrontAnmFrameLeft = 15,
    kFrontAnmFrameRight = 16,
    kFrontAnmBanner = 17,
    kFrontAnmTitleBar = 18,
    kFrontAnmTextBox = 19,
    kFrontAnmDemoBar = 20,
    kFrontAnmMarker = 21,
    kFrontAnmPin = 22,
    kFrontAnmPanel = 23,
    kFrontAnmImageCount = 24,
    kFrontAnmScriptCount = 73,
};

// Where the clock's digits sit (screen pixels, the centre of the hundreds digit) and their pitch.
// The point and the hundredths follow the seconds, offset from the hundreds digit.
constexpr float kFrontClockX = 296.0f, kFrontClockY = 40.0f, kFrontClockPitch = 14.0f;
constexpr float kFrontClockPointX = 35.0f, kFrontClockTenthsX = 46.0f;
constexpr int kFrontDigitW = 12, kFrontDigitH = 16;

std::vector<uint8_t> makeFrontAnm();
