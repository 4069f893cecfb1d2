// Words drawn into the sample art as coverage masks that the art tools tint and blend over their
// own pixels (so words show on transparent art too). Without a font nothing is drawn.
#pragma once
#include <cstdint>
#include <vector>

#include "arttext.h"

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
