/*
 * Reads and writes whole RGB images through libpng's simplified API, turning each failure into -1.
 */
#include "core/support/png_io.h"

#include <png.h>

#include <cstdio>

int writePngRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    // The cast comes first so the product is computed in size_t; a 4 x 2 image must bring exactly
    // 24 bytes.
    if (width <= 0 || height <= 0 || rgb.size() != (size_t)width * height * 3) return -1;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = (png_uint_32)width;
    img.height = (png_uint_32)height;
    img.format = PNG_FORMAT_RGB;
    int ok = png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), width * 3, nullptr);
    return ok ? 0 : -1;
}

int readPngRgb(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return -1;
    // Set before PNG_IMAGE_SIZE, which takes the channel count from it, so the buffer fits the
    // converted pixels.
    img.format = PNG_FORMAT_RGB;
    rgb->assign(PNG_IMAGE_SIZE(img), 0);
    if (!png_image_finish_read(&img, nullptr, rgb->data(), 0, nullptr)) {
        png_image_free(&img);
        return -1;
    }
    *width = (int)img.width;
    *height = (int)img.height;
    return 0;
}
