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
    kFrontAnmTitle = 24,          // 24-28: the stage songs' title banners, by music title index
    kFrontAnmItemBar = 29,        // white: tinted by the item bars of the pause and result panels
    kFrontAnmPromptWords = 30,    // 30-34: the words of the first scene's prompts, by prompt number
    kFrontAnmResultCaption = 35,  // 35 the fail screen's caption, 36 the clear screen's
    kFrontAnmImageCount = 37,
    kFrontAnmPrompt = 24,             // 24-28: the prompt panels, by prompt number
    kFrontAnmPromptWordsScript = 73,  // 73-77: their words, the panels' children
    kFrontAnmScriptCount = 78,
    // The items of the pause and result panels, their children: a bar behind each item's words.
    kFrontAnmResumeItem = 32,  // pause menus, item 0 (the others are 33 quit, 34 save, 70 manual, 35 retry)
    kFrontAnmYesItem = 43,
    kFrontAnmNoItem = 44,
    kFrontAnmResultItem = 50,  // result panels, item k is 50 + k (the clear panel's item 0 is 68)
    kFrontAnmPhotoArea = 66,
    kFrontAnmResultCaptionScript = 56,  // 56 on the fail panel, 57 on the clear panel
    kFrontAnmNextItem = 68,
};

// Where the clock's digits sit (screen pixels, the centre of the hundreds digit) and their pitch.
// The point and the hundredths follow the seconds, offset from the hundreds digit.
constexpr float kFrontClockX = 296.0f, kFrontClockY = 40.0f, kFrontClockPitch = 14.0f;
constexpr float kFrontClockPointX = 35.0f, kFrontClockTenthsX = 46.0f;
constexpr int kFrontDigitW = 12, kFrontDigitH = 16;

// The result screens' panel: its centre x and width in screen pixels.
constexpr float kFrontResultPanelX = 320.0f, kFrontResultPanelW = 352.0f;
// The result panels' captions (centre and size on the screen), between the photo area and the
// items, saying what happened.
constexpr float kFrontCaptionX = 240.0f, kFrontCaptionY = 220.0f, kFrontCaptionW = 176.0f,
                kFrontCaptionH = 22.0f;

constexpr int kFrontAnmTitleCount = 5;
constexpr int kFrontAnmPromptCount = 5;

// The art texture (bytes B, G, R, A per texel, row 0 at the top) and its images after the text
// images: the banners carry their words ("READY", "DEMO PLAY", the songs' titles) when the private
// font at `fontPath` is given, and are bare bars without it.
struct FrontArtInf {
    struct Rect {
        int x, y, w, h;
    };
    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_px;
    std::vector<Rect> m_images;       // from image kFrontAnmDigit on
    uint32_t at(int x, int y) const;  // 0xAARRGGBB
};
FrontArtInf makeFrontArt(const char* fontPath);

std::vector<uint8_t> makeFrontAnm(const char* fontPath = nullptr);
