// Words in the sample art: the private font, drawn into pixel images built by the tools.
#pragma once
#include <cstdint>
#include <vector>

namespace mvp {
struct Font;
}

// A font for the sample art, or none: the private font file only, never a system face.
struct ArtFont {
    mvp::Font* m_font = nullptr;
    // weight 400 normal, 600 and above bold.
    ArtFont(const char* path, int height, int weight = 400);
    ~ArtFont();
    ArtFont(const ArtFont&) = delete;
    ArtFont& operator=(const ArtFont&) = delete;
};

// Writes text into the rectangle (x, y, w, h) of an image of 0xAARRGGBB pixels `stride` wide;
// the pixels keep their alpha. Nothing without a font.
void writeArtText(std::vector<uint32_t>& argb, int stride, int x, int y, int w, int h, const ArtFont& f,
                  const char* text, uint32_t rgb);
