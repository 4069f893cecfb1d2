// The sample glyph file "ascii.anm" of the text renderer: one texture holding the full and the
// small character fonts, the score pop-up digits, the eight digit fonts' glyphs, the loading icon
// and the spell-card name plate, each image with a transparent texel around it; scripts 0 to 18
// (1 the name plate, 18 the loading icon, the others idle). Glyphs are drawn with the private font
// when its file is given and readable, else as plain blocks, so the file always has every image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum : int {
    kAsciiAnmLoadingIcon = 291,  // image of the loading icon
    kAsciiAnmPlate = 298,        // image of the name plate
    kAsciiAnmPlateWidth = 256,
    kAsciiAnmPlateHeight = 24,
    // Where the plate script puts the spell card's name plate: the top left of the play field.
    kAsciiAnmPlateX = 256,
    kAsciiAnmPlateY = 28,
    kAsciiAnmImages = 299,
    kAsciiAnmScripts = 19,
    kAsciiAnmTexWidth = 512,
    kAsciiAnmTexHeight = 256,
};

// The glyph texture (0xAARRGGBB, row 0 at the top) and where each image lies in it.
struct AsciiSheetInf {
    struct Rect {
        int x, y, w, h;
    };
    std::vector<uint32_t> m_argb;  // kAsciiAnmTexWidth x kAsciiAnmTexHeight
    std::vector<Rect> m_images;    // kAsciiAnmImages
    bool m_fromFont = false;       // the glyphs come from the font file
    uint32_t at(int x, int y) const { return m_argb[static_cast<size_t>(y) * kAsciiAnmTexWidth + x]; }
};

AsciiSheetInf makeAsciiSheet(const char* fontPath);
std::vector<uint8_t> makeAsciiAnm(const char* fontPath);
