// The level select's sprite scripts of "title.anm": the panels, the scene cells, the level name,
// the best photo, the mission images, the character picture and the text lines, reacting to the
// interrupts the select sends (1 ends, 2 and 3 light and dim, 4 shows a loaded image, 5 fades it
// for a change, 7 + k moves the cursor to scene k, 7 to 10 slide the cells).
#pragma once
#include <cstdint>
#include <vector>

// The images the scripts show, by their number in the file.
struct SelectAnmImages {
    int m_panel;    // the dark panel behind the level list
    int m_light;    // the info plate: mission lines on its light top, records on its dark strip
    int m_mark;     // a small mark: the cursor, the lock, the arrows
    int m_card;     // the plate behind the character picture
    int m_photo;    // texture 1, 512 x 512
    int m_mission;  // texture 2
    int m_picture;  // texture 3
    int m_text[7];  // own text images: mission lines 0 to 5, then the attack name
    int m_totals;   // the plate under the totals, with their labels
    int m_digit;    // the digits 0 to 9: the scene cells' numbers
};

// The select's own art (0xAARRGGBB, kSelectArtW x kSelectArtH): its images at the rectangles
// (x, y, w, h) of selectArtRect(k), in this order. The labels of the records and the totals are
// written with the font file when it is given and readable.
constexpr int kSelectArtW = 512, kSelectArtH = 512;
enum : int {
    kSelectArtInfo,
    kSelectArtLevels,
    kSelectArtMark,
    kSelectArtCard,
    kSelectArtTotals,
    kSelectArtImages
};
std::vector<uint32_t> selectArt(const char* fontPath = nullptr);
void selectArtRect(int k, float rect[4]);

// The panels on the 640 x 480 screen, none over another: the level list above the character
// plate on the left; the mission image beside the best photo (at its largest) above the info
// plate on the right. selectPanelRect gives (x, y, w, h).
enum : int {
    kSelectPanelLevels,
    kSelectPanelCard,
    kSelectPanelMission,
    kSelectPanelPhoto,
    kSelectPanelInfo,
    kSelectPanels
};
void selectPanelRect(int panel, float rect[4]);
// The info plate's dark strip, where the title draws the records.
void selectRecordsRect(float rect[4]);
// The plate at the top right under the totals the title writes there, and the column where its
// labels end (the numbers begin right of it).
void selectTotalsRect(float rect[4]);
constexpr float kSelectTotalsLabelEnd = 566.0f;
// The score threshold: the title writes it right-aligned at (kSelectThresholdRight,
// kSelectThresholdY), 40 and 5 pixels from its anchor; its label lies left of it on its row.
constexpr float kSelectThresholdRight = 608.0f, kSelectThresholdY = 338.0f;
constexpr float kSelectThresholdLabelX = 452.0f, kSelectThresholdLabelEnd = 540.0f;
// The script of the totals' plate, a child of the level list's panel (132).
constexpr int kSelectTotalsScript = 97;
// The centre of mission line k's image: (kSelectLineX, kSelectLineY + k * kSelectLineStep); the
// text starts at its left edge, 160 pixels left of the centre.
constexpr float kSelectLineX = 400.0f, kSelectLineY = 220.0f, kSelectLineStep = 15.0f;
// The best photo's attack name: its image (selectTextRect(6)) is centred at (kSelectAttackX,
// kSelectAttackY), below the info plate, the name written right-aligned in it.
constexpr float kSelectAttackX = 448.0f, kSelectAttackY = 394.0f;
// The character picture's centre.
constexpr float kSelectPictureX = 120.0f, kSelectPictureY = 391.0f;
// The text images of the select's lines: 7 rectangles in a texture kSelectTextW x kSelectTextH.
constexpr int kSelectTextW = 512, kSelectTextH = 256;
void selectTextRect(int k, float rect[4]);

// The script of "title.anm" number `script` when it is one of the select's, else empty.
std::vector<uint8_t> selectAnmScript(int script, const SelectAnmImages& img);
