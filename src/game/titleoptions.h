// The rules of the title's options and music room that need no title object: the volume steps,
// the joypad button assignment with its swap, the lowest joypad button down, and the screens'
// numbers shared with the sample art (scripts and images of "title.anm" and "text.anm").
#pragma once
#include <cstdint>

// Option items, in cursor order.
enum : int32_t {
    kOptionItemFirstButton = 0,  // items 0 to 3: joypad buttons
    kOptionItemMusic = 4,
    kOptionItemEffects = 5,
    kOptionItemBack = 6,
    kOptionItemCount = 7,
};

constexpr int kOptionVolumeStep = 5;
constexpr int kOptionVolumeMax = 100;
constexpr int kOptionSampleSe = 60;      // the effect-volume sample
constexpr int kOptionSamplePeriod = 40;  // frames of the title's timer B between samples
constexpr int kOptionInputFrames = 30;   // the screen takes input from this frame on

// Scripts of "title.anm".
constexpr int kOptionPanelScript = 135;  // the panel; children kOptionLabelScript + item
constexpr int kOptionLabelScript = 16;   // the seven item labels, children of the panel
constexpr int kOptionSprtScript = 40;    // the numbers; children 24 to 38
constexpr int kOptionButtonDigits = 24;  // item k's two digits on 24 + 2k (tens) and 25 + 2k
constexpr int kOptionMusicDigits = 32;   // hundreds, tens, units on 32 to 34
constexpr int kOptionEffectDigits = 36;  // and on 36 to 38
constexpr int kMusicPanelScript = 134;
constexpr int kMusicRowScript = 107;  // song row i runs 107 + i
// Song rows: scripts 107 + i up to the level select's first text line (121) are free, so the room
// lists 14 songs.
constexpr int kMusicRows = 14;
constexpr int kMusicRowsShown = 10;
// Scripts of "text.anm": the comment lines.
constexpr int kMusicCommentScript = 41;

// Images of "title.anm": digits 31 + d; each item label dim (kOptionLabelImage + 2 item) and lit
// (+ 1).
constexpr int kOptionDigitImage = 31;
constexpr int kOptionLabelImage = 116;

// The joypad-map entry each button item sets: shot, slow, second, pause.
int optionItemEntry(int item);
// A volume one step down (delta < 0) or up, within 0 to 100.
int optionStepVolume(int value, int delta);
// Assigns button to the entry of item (0 to 3) in map (entries 0 to 3); any other entry that held
// the button takes the item's previous one.
void optionAssignButton(int16_t map[4], int item, int button);
// The lowest of buttons 0 to 31 down (0x80) in a getJoypadButtons() table, else 32.
int optionLowestButton(const uint8_t* buttons);
