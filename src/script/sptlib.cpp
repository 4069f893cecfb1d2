#include "script/sptlib.h"

#include <cstring>
#include <new>

#include "core/kovlib.h"

namespace {

uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int sptCompareName(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

// ---------------------------------------------------------------------------------------------
// SptResourceInf

SptResourceInf::~SptResourceInf()
{
    delete[] m_subTable;
    m_subTable = nullptr;
}

int SptResourceInf::readIncludes(const uint8_t*, uint32_t) { return 0; }

int SptResourceInf::load(const void* image, uint32_t size)
{
    const uint8_t* file = static_cast<const uint8_t*>(image);
    if (!file || size < 6 || std::memcmp(file, "SCPT", 4) != 0 || rd16(file + 4) != 1)
        return -1;
    if (m_fileCount >= kSptMaxFiles) {
        g_log.print("Too many script files; one was not loaded.\r\n");
        return -1;
    }
    if (size < kSptHeaderSize || size > kSptMaxFileSize) {
        g_log.print("Script file is damaged.\r\n");
        return -1;
    }
    const uint32_t incLen = rd16(file + 6);
    const uint32_t n = rd16(file + 16);
    const uint64_t offsTable = uint64_t(kSptIncludeOffset) + incLen;
    if (offsTable + 4ull * n > size) {
        g_log.print("Script file is damaged.\r\n");
        return -1;
    }
    // Names follow the offsets; each must end inside the file, offsets must leave room for the
    // sub header, and names must be in ascending order (lookups depend on it).
    const char** names = new (std::nothrow) const char*[n + 1];
    if (!names) {
        g_log.print("Out of memory loading a script file.\r\n");
        return -1;
    }
    uint32_t pos = static_cast<uint32_t>(offsTable + 4ull * n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(file + pos, 0, size - pos));
        const uint32_t off = rd32(file + offsTable + 4ull * i);
        if (!nul || uint64_t(off) + kSptSubHeaderSize > size) {
            g_log.print("Script file is damaged.\r\n");
            delete[] names;
            return -1;
        }
        names[i] = reinterpret_cast<const char*>(file + pos);
        if (i > 0 && sptCompareName(names[i - 1], names[i]) > 0) {
            g_log.print("Script file's sub names are out of order.\r\n");
            delete[] names;
            return -1;
        }
        pos = static_cast<uint32_t>(nul - file) + 1;
    }

    const int index = m_fileCount;
    const int prev = m_subCount;
    SubEntryInf* table = new (std::nothrow) SubEntryInf[size_t(prev) + n + 1];
    if (!table) {
        g_log.print("Out of memory loading a script file.\r\n");
        delete[] names;
        return -1;
    }
    if (prev)
        std::memcpy(table, m_subTable, sizeof(SubEntryInf) * prev);
    for (uint32_t j = 0; j < n; ++j) {
        const SubEntryInf e{names[j], file + rd32(file + offsTable + 4ull * j), index};
        int filled = prev + static_cast<int>(j);
        int k = filled;
        if (m_subTable) {
            // Merge: in front of the first entry not below it, so a repeated name goes first.
            for (k = 0; k < filled; ++k)
                if (sptCompareName(e.m_name, table[k].m_name) <= 0)
                    break;
            std::memmove(table + k + 1, table + k, sizeof(SubEntryInf) * (filled - k));
        }
        table[k] = e;
    }
    delete[] names;
    delete[] m_subTable;
    m_subTable = table;
    m_subCount = prev + static_cast<int>(n);
    m_files[index] = file;
    m_fileSizes[index] = size;
    ++m_fileCount;
    if (incLen)
        readIncludes(file + kSptIncludeOffset, incLen);
    return index;
}

const uint8_t* SptResourceInf::findSub(const char* name, int* file) const
{
    int lo = 0, hi = m_subCount - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = sptCompareName(name, m_subTable[mid].m_name);
        if (c == 0) {
            if (file)
                *file = m_subTable[mid].m_file;
            return m_subTable[mid].m_sub + kSptSubHeaderSize;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}
