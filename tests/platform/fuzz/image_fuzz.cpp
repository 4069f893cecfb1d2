// Fuzz target of the image reader: the input is taken as a PNG or BMP file.
#include <cstddef>
#include <cstdint>

#include "platform/images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mvp::Image img;
    if (mvp::decodeImage(data, size, &img) == 0) {
        volatile uint32_t sum = 0;
        for (uint32_t p : img.m_argb) sum = sum + p;
    }
    return 0;
}
