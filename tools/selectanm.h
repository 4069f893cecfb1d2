// The level select's sprite scripts of "title.anm": the panels, the scene cells, the level name,
// the best photo, the mission images, the character picture and the text lines, reacting to the
// interrupts the select sends (1 ends, 2 and 3 light and dim, 4 shows a loaded image, 5 fades it
// for a change, 7 + k moves the cursor to scene k, 7 to 10 slide the cells).
#pragma once
#include <cstdint>
#include <vector>

// The images the scripts show, by their number in the file.
struct SelectAnmImages {
    int m_panel;    // the dark panel behind the lists
    int m_light;    // a light plate (the records, the mission text panel)
    int m_mark;     // a small mark: the cursor, the lock, the arrows
    int m_photo;    // texture 1, 512 x 512
    int m_mission;  // texture 2
    int m_picture;  // texture 3
    int m_text[7];  // own text images: mission lines 0 to 5, then the attack name
};

// The select's own art (0xAARRGGBB, kSelectArtW x kSelectArtH): the light plate, the dark panel
// and the mark, at the rectangles (x, y, w, h) of selectArtRect(0 to 2).
constexpr int kSelectArtW = 256, kSelectArtH = 512;
constexpr int kSelectArtImages = 3;
std::vector<uint32_t> selectArt();
void selectArtRect(int k, float rect[4]);
// The text images of the select's lines: 7 rectangles in a texture kSelectTextW x kSelectTextH.
constexpr int kSelectTextW = 512, kSelectTextH = 256;
void selectTextRect(int k, float rect[4]);

// The script of "title.anm" number `script` when it is one of the select's, else empty.
std::vector<uint8_t> selectAnmScript(int script, const SelectAnmImages& img);
