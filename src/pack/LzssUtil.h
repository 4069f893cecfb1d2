// LZSS coder shared by the data archive, replays, the score file and best photos.
//
// The stream is a bit sequence without a header, most significant bit first:
//   literal  1, byte (8 bits)
//   copy     0, window position (13 bits), length - 3 (4 bits)    lengths 3..18
//   end      0, 13 zero bits
// The window holds 8192 bytes; both sides start writing at position 1, so position 0 is never
// the source of a copy and a zero position always means the end. Bits past the end of the stream
// read as 0, and the encoder drops a last byte that would hold only zero bits of the end token.
//
// Every call keeps its own state, so any number of threads may code at the same time.
// Buffers are malloc blocks; the caller frees what a call returns with free().
#pragma once
#include <cstdint>

constexpr uint32_t LZSS_WINDOW_SIZE = 8192;
constexpr int LZSS_POSITION_BITS = 13;
constexpr int LZSS_LENGTH_BITS = 4;
constexpr uint32_t LZSS_MIN_COPY = 3;  // matches shorter than this are sent as literals
constexpr uint32_t LZSS_MAX_COPY = 18;

// Largest stream lzssEncode can produce for `len` input bytes (9 bits a byte plus the end token).
constexpr uint64_t lzssEncodeBound(uint64_t len) { return len + len / 8 + 4; }

// Packs `len` bytes. Returns a new buffer with the stream and stores its length in *packedLen,
// or returns nullptr when no memory is left. An empty input gives the one-byte end token.
uint8_t* lzssEncode(const uint8_t* src, uint32_t len, uint32_t* packedLen);

// How a decode went, for readers of outside data that must refuse a damaged stream.
enum LzssResult {
    LZSS_OK = 0,        // the stream produced exactly the unpacked length, then ended
    LZSS_SHORT = -1,    // the stream ended before the unpacked length was reached
    LZSS_OVERRUN = -2,  // the stream holds more than the unpacked length; the rest was dropped
};

// Unpacks into `dst` (at least `unpackedLen` bytes), or into a new buffer when `dst` is null.
// Never writes more than `unpackedLen` bytes; bytes a short stream leaves unwritten are zero in a
// new buffer and untouched in the caller's. Returns the buffer, or nullptr when a new buffer
// cannot be allocated. *result (optional) tells whether the stream fitted the length exactly.
uint8_t* lzssDecode(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t unpackedLen,
                    int* result = nullptr);
