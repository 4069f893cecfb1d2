// Image files held in memory, decoded into pixels for textures: PNG (libpng) and uncompressed
// 24- and 32-bit BMP. Both are outside input: every size is checked, damage gives -1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx.h"

namespace mvp {

struct Image {
    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_argb;  // 0xAARRGGBB, row 0 at the top
};

// Largest width or height accepted.
constexpr int kMaxImageSide = 8192;

// Decodes a PNG or BMP file. 0, or -1 when the bytes are no image this reader knows, are cut
// short or damaged, or the picture is larger than kMaxImageSide; `out` is then empty.
int decodeImage(const uint8_t* data, size_t size, Image* out);

// Encodes pixels as a PNG file with alpha (for the data tools and test fixtures). 0, or -1.
int encodePng(const Image& img, std::vector<uint8_t>* out);

// Encodes `w` x `h` pixels of blue, green, red and one unused byte (row 0 at the top, `pitch`
// bytes apart) as an uncompressed 24-bit bottom-up BMP file. 0, or -1 for a size outside 1 to
// kMaxImageSide or when memory runs out; `out` is then empty.
int encodeBmp24(const uint8_t* bgrx, int w, int h, int pitch, std::vector<uint8_t>* out);

// Every pixel equal to `key` (all four channels) becomes transparent black.
void applyColorKey(Image* img, uint32_t key);

// Converts `w` x `h` pixels (0xAARRGGBB, `srcStride` pixels per row) into texels of `format`
// at `dst` (`dstPitch` bytes per row); channels are narrowed by truncation.
void convertPixels(const uint32_t* src, int srcStride, int w, int h, TexFormat format, uint8_t* dst,
                   int dstPitch);

}  // namespace mvp
