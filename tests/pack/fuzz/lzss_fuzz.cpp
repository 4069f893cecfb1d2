// Fuzz target: the LZSS decoder on any stream and output length, and encode/decode round trips.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pack/LzssUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the output length; an exactly sized block (never null, even for
    // 0 bytes) lets the sanitizer see any write past it.
    uint32_t outLen = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    const uint8_t* stream = data + 2;
    uint32_t streamLen = uint32_t(size - 2);
    std::unique_ptr<uint8_t[]> out(new uint8_t[outLen]);
    int result = 99;
    if (lzssDecode(stream, streamLen, out.get(), outLen, &result) != out.get()) std::abort();
    if (result != LZSS_OK && result != LZSS_SHORT && result != LZSS_OVERRUN) std::abort();
    std::free(lzssDecode(stream, streamLen, nullptr, outLen, &result));

    uint32_t packedLen = 0;
    uint8_t* packed = lzssEncode(stream, streamLen, &packedLen);
    if (!packed) return 0;
    if (packedLen > lzssEncodeBound(streamLen)) std::abort();
    uint8_t* back = lzssDecode(packed, packedLen, nullptr, streamLen, &result);
    if (!back || result != LZSS_OK || (streamLen && std::memcmp(back, stream, streamLen) != 0)) std::abort();
    std::free(back);
    std::free(packed);
    return 0;
}
