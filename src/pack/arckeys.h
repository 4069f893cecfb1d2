// The constants of the data archive format that this project chose once. The program and the
// packer both take them from here; changing any of them makes every existing archive unreadable.
#pragma once
#include <cstdint>

// The data archive beside the program.
constexpr const char* DATA_ARCHIVE_NAME = "mv580e.dat";

// First four header bytes after descrambling.
constexpr char ARC_MAGIC[4] = {'M', 'V', 'A', '1'};
constexpr uint32_t ARC_HEADER_SIZE = 16;

// Added by the writer to the header's three words (directory unpacked size, directory packed size,
// entry count) and subtracted by the reader, wrapping at 32 bits.
constexpr uint32_t ARC_HEADER_ADD_UNPACKED = 0x5B3A17C9u;
constexpr uint32_t ARC_HEADER_ADD_PACKED = 0x2E91D46Bu;
constexpr uint32_t ARC_HEADER_ADD_COUNT = 0x7C05A38Eu;

// One set of scrambler parameters (see decodeData). A limit of 0 in the directory set stands for
// "the directory's packed length", which is only known per archive.
struct ArcScrambleKey {
    uint8_t key;
    uint8_t step;
    int blockSize;
    int limit;
};

constexpr ArcScrambleKey ARC_HEADER_KEY = {0x4D, 0x1B, 16, 16};
constexpr ArcScrambleKey ARC_DIRECTORY_KEY = {0x8E, 0x35, 0x100, 0};

// Member rows, picked by (byte sum of the stored name) & 7. Limits are multiples of the block size.
constexpr ArcScrambleKey ARC_MEMBER_KEYS[8] = {
    {0x1B, 0x37, 0x40, 0x2800},   {0x51, 0xE9, 0x80, 0x3000},  {0xC1, 0x51, 0x100, 0x4000},
    {0x03, 0x19, 0x200, 0x8000},  {0xAB, 0xCD, 0x80, 0x2000},  {0x12, 0x34, 0x40, 0x1000},
    {0x35, 0x97, 0x400, 0x10000}, {0x99, 0x37, 0x100, 0x5000},
};

// Row of the member key table for a name as stored in the directory.
inline const ArcScrambleKey& arcMemberKey(const char* storedName) {
    uint32_t sum = 0;
    for (const char* p = storedName; *p; ++p) sum += uint8_t(*p);
    return ARC_MEMBER_KEYS[(sum & 0xFF) & 7];
}
