// Byte order in one place. The program's files store numbers little-endian whatever the machine's
// order; the readers and writers of the program and of the tools go through these. In-memory data
// kept in the machine's own order (pixel surfaces) uses the native loads and stores below.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

inline uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t readLe64(const uint8_t* p) { return readLe32(p) | (uint64_t(readLe32(p + 4)) << 32); }
inline int16_t readLeI16(const uint8_t* p) { return static_cast<int16_t>(readLe16(p)); }
inline int32_t readLeI32(const uint8_t* p) { return static_cast<int32_t>(readLe32(p)); }
inline float readLeF32(const uint8_t* p) {
    uint32_t u = readLe32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

inline void writeLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void writeLe32(uint8_t* p, uint32_t v) {
    writeLe16(p, v);
    writeLe16(p + 2, v >> 16);
}
inline void writeLe64(uint8_t* p, uint64_t v) {
    writeLe32(p, uint32_t(v));
    writeLe32(p + 4, uint32_t(v >> 32));
}
inline void writeLeF32(uint8_t* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    writeLe32(p, u);
}

// Appends to a growing file image.
inline void appendLe16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void appendLe32(std::vector<uint8_t>& b, uint32_t v) {
    appendLe16(b, v);
    appendLe16(b, v >> 16);
}
inline void appendLeF32(std::vector<uint8_t>& b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    appendLe32(b, u);
}

// Unaligned access in the machine's own order.
inline uint16_t loadNative16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t loadNative32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeNative16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void storeNative32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
