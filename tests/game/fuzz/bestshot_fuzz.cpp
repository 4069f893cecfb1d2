// Fuzz target of the best-photo reader: the input is taken as a whole best-photo file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/kovfile.h"
#include "game/score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BestShotHeaderInf header;
    char name[BESTSHOT_NAME_SIZE];
    uint8_t* image = nullptr;
    if (parseBestShotFile(data, size, &header, name, &image) == 0) {
        // Everything the header promises is there to be summed and filtered.
        volatile uint32_t sum = bestShotChecksum(header, name, image);
        (void)sum;
        softenImageEdges(image, header, header.m_width);
        std::free(image);
    }
    g_log.clear();
    return 0;
}
