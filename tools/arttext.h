// Words in the sample art: the private font, drawn into pixel images built by the tools, either
// straight into the pixels (which keep their alpha) or as coverage masks that the tools tint and
// blend over their own pixels (so words show on transparent art too). Without a font nothing is drawn.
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

// The text's width in pixels (0 without a font).
int artTextWidth(const ArtFont& font, const char* text);
// A w x h mask of the text's coverage (0 to 255) with its first cell at (x, 0).
std::vector<uint8_t> artTextCoverage(const ArtFont& font, const char* text, int w, int h, int x);

// Blends `rgb` by the mask's coverage over the rectangle (x, y, w, h) of an image of 0xAARRGGBB
// pixels `stride` wide; covered pixels become at least as opaque as their coverage.
void blendCoverage(std::vector<uint32_t>& argb, int stride, int x, int y, int w, int h,
                   const std::vector<uint8_t>& mask, uint32_t rgb);
// The text centred in the rectangle, with a dark edge one pixel around it when `edge` is set.
void drawArtText(std::vector<uint32_t>& argb, int stride, int x, int y, int w, int h, const ArtFont& font,
                 const char* text, uint32_t rgb, bool edge);
