// Writer of the sample "photo.anm": the eleven photo textures, and the camera's art (frames,
// crosshair, aiming corners and centre, ready marks, gauge digits, the labels of the score
// breakdown) with the scripts the camera and the photo manager start.
#pragma once
#include <cstdint>
#include <vector>

enum : int {
    kPhotoAnmPhotos = 11,  // entries and images 0-10: 512 x 512 empty textures
    kPhotoAnmPhotoSize = 512,
    kPhotoAnmFrame0 = 11,  // image: character 0's frame outline, 192 x 256
    kPhotoAnmFrame1 = 12,  // character 1's, 256 x 144
    kPhotoAnmCrosshair = 13,
    kPhotoAnmCorner = 14,  // 14-17: top-right, top-left, bottom-right, bottom-left
    kPhotoAnmCentre = 18,
    kPhotoAnmDigit = 19,  // 19-28: '0'-'9', 29: '%'
    kPhotoAnmPercent = 29,
    kPhotoAnmReady = 30,
    kPhotoAnmNotReady = 31,
    kPhotoAnmFlashBoss = 32,
    kPhotoAnmFlash = 33,
    kPhotoAnmLabel = 35,  // 35-65: the labels of the score breakdown's lines
    kPhotoAnmLabelW = 96,
    kPhotoAnmLabelH = 12,
    kPhotoAnmNoticeMore = 66,  // "photos to go", beside a number (the gauge digits, scaled)
    kPhotoAnmNoticeLast = 67,  // "Last photo!"
    kPhotoAnmDarkening = 68,   // the play field's size in translucent black, on its own entry
    kPhotoAnmImageCount = 69,
    kPhotoAnmNoticeW = 160,
    kPhotoAnmNoticeH = 16,
    kPhotoAnmNoticeOne = 46,    // script: one photo remains
    kPhotoAnmNoticeCount = 45,  // script: the words beside the number; 45 + n shows the number n
    kPhotoAnmDarkenFrom = 83,   // scripts 83, 84: the darkening outside the frame while aiming
    kPhotoAnmDarkenAlpha = 144,
    kPhotoAnmScriptCount = 85,
};

// The label texts are drawn in the font file at fontPath; without one (or when it cannot be read)
// each label is a plain bar whose length follows its text, so the file always has every image.
// The photo textures have the animation format photoFormat (1: 32 bits a pixel; 5: A4R4G4B4).
std::vector<uint8_t> makePhotoAnm(const char* fontPath = nullptr, int photoFormat = 1);
// The text of label image n (35-65) or notice image n (66, 67); "" for the numbers no line uses.
const char* photoAnmLabelText(int n);
