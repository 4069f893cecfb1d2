/*
 * Turns PNG and BMP files in memory into 0xAARRGGBB pixels and back, and narrows such pixels into
 * texture formats. decodeImage picks a decoder by the leading bytes and empties the result on any
 * failure. Both decoders check the picture's size against kMaxImageSide before they allocate for
 * it. The encoders clear their output first, so a refused call leaves no old bytes. Decoded pixels
 * can go through applyColorKey and then convertPixels, which relies on writeTexel for the narrower
 * formats.
 */
#include "platform/images.h"

#include <png.h>

#include <cstring>
#include <new>

#include "platform/byteorder.h"

namespace mvp {

namespace {

int decodePng(const uint8_t* data, size_t size, Image* out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return -1;
    // The begin call has parsed only the header, so an oversized picture is refused before its
    // pixels are allocated. Leaving before the finish call means freeing libpng's state by hand.
    if (img.width == 0 || img.height == 0 || img.width > kMaxImageSide || img.height > kMaxImageSide) {
        png_image_free(&img);
        return -1;
    }
    // BGRA bytes are the little-endian words 0xAARRGGBB.
    img.format = PNG_FORMAT_BGRA;
    out->m_argb.assign(static_cast<size_t>(img.width) * img.height, 0);
    // A row stride of 0 means tightly packed rows.
    if (!png_image_finish_read(&img, nullptr, out->m_argb.data(), 0, nullptr)) {
        png_image_free(&img);
        out->m_argb.clear();
        return -1;
    }
    out->m_width = static_cast<int>(img.width);
    out->m_height = static_cast<int>(img.height);
    return 0;
}

// Uncompressed BMP with a 40-byte (or larger) information header, 24 or 32 bits per pixel,
// bottom-up or top-down rows. 24-bit pixels are opaque; 32-bit ones keep their fourth byte.
int decodeBmp(const uint8_t* data, size_t size, Image* out) {
    if (size < 54) return -1;
    uint32_t offset = readLe32(data + 10);
    uint32_t infoSize = readLe32(data + 14);
    // Summed in 64 bits, as a huge infoSize would wrap a 32-bit sum and pass the test.
    if (infoSize < 40 || 14 + static_cast<uint64_t>(infoSize) > size) return -1;
    int32_t w = static_cast<int32_t>(readLe32(data + 18));
    int32_t h = static_cast<int32_t>(readLe32(data + 22));
    uint16_t bpp = readLe16(data + 28);
    uint32_t compression = readLe32(data + 30);
    if ((bpp != 24 && bpp != 32) || (compression != 0 && !(compression == 3 && bpp == 32))) return -1;
    bool topDown = h < 0;
    // Widened before negating, because -h overflows for the smallest 32-bit value.
    int64_t hh = topDown ? -static_cast<int64_t>(h) : h;
    if (w <= 0 || hh <= 0 || w > kMaxImageSide || hh > kMaxImageSide) return -1;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and so 16 in the file.
    uint64_t pitch = ((static_cast<uint64_t>(w) * bpp / 8) + 3) & ~uint64_t(3);
    // offset > size has to be tested first; size - offset is unsigned and would wrap.
    if (offset > size || pitch * hh > size - offset) return -1;
    out->m_width = w;
    out->m_height = static_cast<int>(hh);
    out->m_argb.assign(static_cast<size_t>(w) * hh, 0);
    for (int64_t y = 0; y < hh; y++) {
        // In a bottom-up file of 3 rows, picture row 0 is read from file row 2.
        const uint8_t* row = data + offset + pitch * (topDown ? y : hh - 1 - y);
        uint32_t* dst = out->m_argb.data() + y * w;
        for (int32_t x = 0; x < w; x++) {
            const uint8_t* p = row + x * (bpp / 8);
            uint32_t a = bpp == 32 ? p[3] : 0xFF;
            dst[x] = (a << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
        }
    }
    return 0;
}

}  // namespace

int decodeImage(const uint8_t* data, size_t size, Image* out) {
    *out = Image();
    if (!data || size < 8) return -1;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    int r = -1;
    if (std::memcmp(data, kPng, 8) == 0) r = decodePng(data, size, out);
    else if (data[0] == 'B' && data[1] == 'M') r = decodeBmp(data, size, out);
    if (r != 0) *out = Image();
    return r;
}

int encodeBmp24(const uint8_t* bgrx, int w, int h, int pitch, std::vector<uint8_t>* out) {
    out->clear();
    // The bounds on w come before 4 * w, which therefore can't overflow.
    if (!bgrx || w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || pitch < 4 * w) return -1;
    constexpr uint32_t kHeaders = 54, kInfoSize = 40;
    const size_t rowBytes = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
    const size_t pixelBytes = rowBytes * static_cast<size_t>(h);
    try {
        out->assign(kHeaders + pixelBytes, 0);
    } catch (const std::bad_alloc&) {
        out->clear();
        return -1;
    }
    uint8_t* f = out->data();
    f[0] = 'B';
    f[1] = 'M';
    // At the largest side this is 54 + 24576 * 8192 = 201326646, well inside 32 bits.
    writeLe32(f + 2, static_cast<uint32_t>(kHeaders + pixelBytes));
    writeLe32(f + 10, kHeaders);
    writeLe32(f + 14, kInfoSize);
    writeLe32(f + 18, static_cast<uint32_t>(w));
    writeLe32(f + 22, static_cast<uint32_t>(h));
    writeLe16(f + 26, 1);   // planes
    writeLe16(f + 28, 24);  // bits per pixel
    for (int y = 0; y < h; y++) {
        // Bottom-up: the file's first row is the picture's last.
        const uint8_t* row = bgrx + static_cast<size_t>(h - 1 - y) * pitch;
        uint8_t* dst = f + kHeaders + rowBytes * y;
        for (int x = 0; x < w; x++) {
            *dst++ = row[4 * x + 0];
            *dst++ = row[4 * x + 1];
            *dst++ = row[4 * x + 2];
        }
    }
    return 0;
}

int encodePng(const Image& img, std::vector<uint8_t>* out) {
    out->clear();
    if (img.m_width <= 0 || img.m_height <= 0 ||
        img.m_argb.size() != static_cast<size_t>(img.m_width) * img.m_height)
        return -1;
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    pi.width = static_cast<png_uint_32>(img.m_width);
    pi.height = static_cast<png_uint_32>(img.m_height);
    pi.format = PNG_FORMAT_BGRA;
    png_alloc_size_t bytes = 0;
    // With a null buffer libpng only reports the bytes needed; the second call writes them and
    // sets `bytes` to the size used, hence the last resize.
    if (!png_image_write_to_memory(&pi, nullptr, &bytes, 0, img.m_argb.data(), 0, nullptr)) return -1;
    out->resize(bytes);
    if (!png_image_write_to_memory(&pi, out->data(), &bytes, 0, img.m_argb.data(), 0, nullptr)) {
        out->clear();
        return -1;
    }
    out->resize(bytes);
    return 0;
}

void applyColorKey(Image* img, uint32_t key) {
    // Alpha counts too: key 0xFFFF00FF leaves 0x80FF00FF alone.
    for (uint32_t& p : img->m_argb)
        if (p == key) p = 0;
}

void convertPixels(const uint32_t* src, int srcStride, int w, int h, TexFormat format, uint8_t* dst,
                   int dstPitch) {
    int bpp = texFormatBytes(format);
    for (int y = 0; y < h; y++) {
        const uint32_t* s = src + static_cast<size_t>(y) * srcStride;
        uint8_t* d = dst + static_cast<size_t>(y) * dstPitch;
        // On a little-endian machine these words already lie in memory as the bytes writeTexel
        // would store, so whole rows are copied.
        if (format == TexFormat::A8R8G8B8 || format == TexFormat::Unknown) {
            std::memcpy(d, s, static_cast<size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; x++) writeTexel(format, s[x], d + x * bpp);
    }
}

}  // namespace mvp
