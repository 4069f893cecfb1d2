/*
 * Opens packed archives from disk or from built-in resources and returns single members as plain
 * bytes. Opening descrambles the header, unpacks the directory and has parseArcDirectory turn it
 * into an entry array closed by a sentinel. Reading finds an entry, takes its packed length from
 * the next entry's offset, descrambles the bytes and, unless they were stored raw, decodes them
 * with LZSS. Calls nest while holding LOCK_FILES, so the same thread must be able to take that
 * lock again. Two hooks connect g_dataArc to the whole-file loader.
 */
#include "pack/_ArcMngr.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/hooks.h"
#include "core/kovlib.h"
#include "pack/LzssUtil.h"
#include "pack/ResFile.h"
#include "pack/arckeys.h"
#include "platform/byteorder.h"

namespace {

bool sameNameNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = uint8_t(*a), y = uint8_t(*b);
        if (x >= 'A' && x <= 'Z') x = uint8_t(x + 32);
        if (y >= 'A' && y <= 'Z') y = uint8_t(y + 32);
        if (x != y) return false;
        if (!x) return true;
    }
}

const char* shown(const char* name) { return name ? name : "(archive)"; }

// LZSS produces at most 8 bytes per packed byte (an 18-bit copy token yields 18 bytes), so a size
// beyond this bound is a lie that must not turn into a huge allocation.
bool packedCanHold(uint64_t packed, uint64_t unpacked) { return unpacked <= packed * 8 + 8; }

// count must be the one the array was allocated with, since the loop includes the sentinel at
// index count. Names not yet filled in are null, so a half-parsed array can be freed too.
void freeEntries(ARCFILE_ENTRY* entries, int32_t count) {
    if (!entries) return;
    for (int32_t i = 0; i <= count; ++i) std::free(entries[i].m_name);
    delete[] entries;
}

// Reads, checks and decodes the header and directory of an opened file into the record.
bool loadDirectory(const char* name, ARCFILE_INFO* rec) {
    Vrn::IFile* f = rec->m_file;
    uint32_t fileSize = f->getSize();
    uint8_t head[ARC_HEADER_SIZE];
    if (fileSize < ARC_HEADER_SIZE || !f->seek(0, Vrn::SEEK_FROM_BEGIN) ||
        f->read(head, ARC_HEADER_SIZE) != ARC_HEADER_SIZE) {
        g_log.printError("archive %s: too short for its header\r\n", shown(name));
        return false;
    }
    // The scrambler fails only without scratch memory; then the bytes are still scrambled.
    if (!decodeData(ARC_HEADER_KEY.key, head, ARC_HEADER_SIZE, ARC_HEADER_KEY.step, ARC_HEADER_KEY.blockSize,
                    ARC_HEADER_KEY.limit)) {
        g_log.printError("archive %s: no memory to descramble the header\r\n", shown(name));
        return false;
    }
    if (std::memcmp(head, ARC_MAGIC, 4) != 0) {
        g_log.printError("archive %s: not a data archive\r\n", shown(name));
        return false;
    }
    // The three words are stored with constants added. The subtraction is unsigned, so a word
    // below its constant wraps to a huge value, which the range checks then test against the file
    // size and each other.
    uint32_t dirUnpacked = readLe32(head + 4) - ARC_HEADER_ADD_UNPACKED;
    uint32_t dirPacked = readLe32(head + 8) - ARC_HEADER_ADD_PACKED;
    uint32_t count = readLe32(head + 12) - ARC_HEADER_ADD_COUNT;
    // Every entry takes at least 16 bytes (a padded name of 4 and three words).
    if (dirPacked == 0 || dirPacked > fileSize - ARC_HEADER_SIZE || dirPacked > 0x7FFFFFFFu ||
        !packedCanHold(dirPacked, dirUnpacked) || uint64_t(count) * 16 > dirUnpacked) {
        g_log.printError("archive %s: damaged header (directory %u/%u bytes, %u entries, file %u)\r\n",
                         shown(name), dirUnpacked, dirPacked, count, fileSize);
        return false;
    }
    // The directory ends the file: with 1000 bytes in all and 200 of packed directory it starts at
    // 800. The check above keeps this from wrapping or landing inside the header.
    uint32_t dirStart = fileSize - dirPacked;

    uint8_t* packed = static_cast<uint8_t*>(std::malloc(dirPacked));
    if (!packed) {
        g_log.printError("archive %s: no memory for the directory\r\n", shown(name));
        return false;
    }
    if (!f->seek(int32_t(dirStart), Vrn::SEEK_FROM_BEGIN) || f->read(packed, dirPacked) != dirPacked) {
        g_log.printError("archive %s: cannot read the directory\r\n", shown(name));
        std::free(packed);
        return false;
    }
    if (!decodeData(ARC_DIRECTORY_KEY.key, packed, int(dirPacked), ARC_DIRECTORY_KEY.step,
                    ARC_DIRECTORY_KEY.blockSize, int(dirPacked))) {
        g_log.printError("archive %s: no memory to descramble the directory\r\n", shown(name));
        std::free(packed);
        return false;
    }
    int result = LZSS_SHORT;
    uint8_t* plain = lzssDecode(packed, dirPacked, nullptr, dirUnpacked, &result);
    std::free(packed);
    // A short stream still yields a zero-filled buffer, so a non-null pointer alone does not prove
    // the directory complete.
    if (!plain || result != LZSS_OK) {
        g_log.printError("archive %s: damaged directory\r\n", shown(name));
        std::free(plain);
        return false;
    }
    rec->m_entries = parseArcDirectory(plain, dirUnpacked, int32_t(count), dirStart);
    std::free(plain);
    if (!rec->m_entries) {
        g_log.printError("archive %s: damaged directory entries\r\n", shown(name));
        return false;
    }
    // The cast keeps the value: count * 16 fits in the 32-bit dirUnpacked, so count is below 2^28.
    rec->m_count = int32_t(count);
    return true;
}

// Once assigned, file belongs to the record, so closeArcFile alone undoes any later failure. name
// must not be the record's own m_name, which the first close frees.
bool openWith(Vrn::IFile* file, const char* name, ARCFILE_INFO* record) {
    LockHoldInf hold(LOCK_FILES);
    closeArcFile(record);
    if (!file) return false;
    record->m_file = file;
    bool ok = readArcDirectory(name, record);
    if (ok) {
        size_t n = std::strlen(name) + 1;
        record->m_name = static_cast<char*>(std::malloc(n));
        if (record->m_name) std::memcpy(record->m_name, name, n);
        ok = record->m_name != nullptr;
    }
    if (!ok) closeArcFile(record);
    return ok;
}

}  // namespace

ARCFILE_INFO::~ARCFILE_INFO() { closeArcFile(this); }

ARCFILE_ENTRY* parseArcDirectory(const uint8_t* data, uint32_t size, int32_t count, uint32_t dirStart) {
    if (count < 0 || uint64_t(count) * 16 > size) return nullptr;
    ARCFILE_ENTRY* entries = new (std::nothrow) ARCFILE_ENTRY[size_t(count) + 1];
    if (!entries) return nullptr;
    uint32_t at = 0;
    // Starts at the header's end, then holds the previous member's start, so offsets may repeat
    // but not fall. Two equal ones describe a member without packed bytes, which readArcMember
    // refuses.
    uint32_t lastEnd = ARC_HEADER_SIZE;
    for (int32_t i = 0; i < count; ++i) {
        const void* nul = std::memchr(data + at, 0, size - at);
        if (!nul) {
            freeEntries(entries, count);
            return nullptr;
        }
        uint32_t len = uint32_t(static_cast<const uint8_t*>(nul) - (data + at));
        // The name with its NUL is rounded up to 4 bytes: length 3 takes 4, length 4 takes 8.
        // Three little-endian words follow.
        uint32_t padded = (len + 1 + 3) & ~3u;
        if (uint64_t(at) + padded + 12 > size) {
            freeEntries(entries, count);
            return nullptr;
        }
        ARCFILE_ENTRY& e = entries[i];
        e.m_name = static_cast<char*>(std::malloc(len + 1));
        if (!e.m_name) {
            freeEntries(entries, count);
            return nullptr;
        }
        std::memcpy(e.m_name, data + at, len + 1);
        at += padded;
        e.m_offset = readLe32(data + at);
        e.m_size = readLe32(data + at + 4);
        e.m_third = readLe32(data + at + 8);
        at += 12;
        // Members lie back to back between the header and the directory, in directory order.
        if (e.m_offset < lastEnd || e.m_offset > dirStart || e.m_size > 0x7FFFFFFFu) {
            freeEntries(entries, count);
            return nullptr;
        }
        lastEnd = e.m_offset;
    }
    entries[count].m_offset = dirStart;
    // A compressed member's size must be one its packed bytes can produce.
    for (int32_t i = 0; i < count; ++i) {
        // The directory stores no packed length; it is the distance to the next offset, or to the
        // sentinel for the last entry. 100 packed bytes allow an unpacked size of up to 808.
        uint32_t packed = entries[i + 1].m_offset - entries[i].m_offset;
        if (packed != entries[i].m_size && !packedCanHold(packed, entries[i].m_size)) {
            freeEntries(entries, count);
            return nullptr;
        }
    }
    return entries;
}

// The record must already hold a file object and no entries, because loadDirectory overwrites
// m_entries without freeing them. On failure the file object stays in the record for the caller to
// close.
bool readArcDirectory(const char* name, ARCFILE_INFO* record) {
    if (!record->m_file->open(name, "r")) return false;
    return loadDirectory(name, record);
}

bool openArcFile(const char* name, ARCFILE_INFO* record) {
    if (!name || !record) return false;
    bool ok = openWith(new (std::nothrow) Vrn::File, name, record);
    if (!ok) g_log.print("archive %s: cannot be opened\r\n", name);
    return ok;
}

bool openArcResource(const char* name, ARCFILE_INFO* record) {
    if (!name || !record) return false;
    return openWith(new (std::nothrow) Vrn::ResFile, name, record);
}

void closeArcFile(ARCFILE_INFO* record) {
    if (!record) return;
    // A loader thread may be inside readArcMember on this record; it holds the file lock.
    LockHoldInf hold(LOCK_FILES);
    // Must run before m_count is reset, as the count tells how many names to free. The nulled
    // fields then make a second close, such as the destructor's, do nothing.
    freeEntries(record->m_entries, record->m_count);
    delete record->m_file;
    std::free(record->m_name);
    record->m_entries = nullptr;
    record->m_count = 0;
    record->m_name = nullptr;
    record->m_file = nullptr;
}

ARCFILE_ENTRY* findArcEntry(ARCFILE_INFO* record, const char* name) {
    if (!record || !record->m_entries || !name) return nullptr;
    for (int32_t i = 0; i < record->m_count; ++i)
        if (sameNameNoCase(record->m_entries[i].m_name, name)) return &record->m_entries[i];
    return nullptr;
}

uint32_t arcMemberSize(ARCFILE_INFO* record, const char* name) {
    LockHoldInf hold(LOCK_FILES);
    ARCFILE_ENTRY* e = findArcEntry(record, name);
    // The size is read while the lock is held, because a close on another thread frees the array.
    // A listed member of size zero also gives 0.
    return e ? e->m_size : 0;
}

uint8_t* readArcMember(const char* name, ARCFILE_INFO* record, uint8_t* buffer) {
    if (!record) return nullptr;
    LockHoldInf hold(LOCK_FILES);
    // Checked under the lock: another thread may have closed the record a moment ago.
    if (!record->m_file) return nullptr;
    ARCFILE_ENTRY* e = findArcEntry(record, name);
    if (!e) return nullptr;
    // parseArcDirectory checked that offsets never go back, so this does not wrap.
    uint32_t packed = e[1].m_offset - e->m_offset;
    uint32_t unpacked = e->m_size;
    // Equal lengths mark a member stored without LZSS: 500 bytes for 500 is raw, 200 for 500 is
    // compressed.
    bool raw = packed == unpacked;
    if (packed == 0 || unpacked == 0) {
        g_log.printError("archive %s: member %s is empty\r\n", shown(record->m_name), e->m_name);
        return nullptr;
    }

    // Raw bytes go straight into the caller's buffer when there is one. Otherwise this block takes
    // the stored bytes, and for a raw member it becomes the result. After a failure the caller's
    // buffer may be partly overwritten.
    uint8_t* data = raw && buffer ? buffer : static_cast<uint8_t*>(std::malloc(packed));
    if (!data) return nullptr;
    if (!record->m_file->seek(int32_t(e->m_offset), Vrn::SEEK_FROM_BEGIN) ||
        record->m_file->read(data, packed) != packed) {
        g_log.printError("archive %s: cannot read member %s\r\n", shown(record->m_name), e->m_name);
        if (data != buffer) std::free(data);
        return nullptr;
    }
    const ArcScrambleKey& key = arcMemberKey(e->m_name);
    if (!decodeData(key.key, data, int(packed), key.step, key.blockSize, key.limit)) {
        g_log.printError("archive %s: no memory to descramble member %s\r\n", shown(record->m_name),
                         e->m_name);
        if (data != buffer) std::free(data);
        return nullptr;
    }
    if (raw) return data;

    int result = LZSS_SHORT;
    uint8_t* out = lzssDecode(data, packed, buffer, unpacked, &result);
    // Never the caller's buffer here: data equals buffer only for raw members, and those have
    // already returned.
    std::free(data);
    if (out && result != LZSS_OK) {
        g_log.printError("archive %s: member %s is damaged\r\n", shown(record->m_name), e->m_name);
        if (out != buffer) std::free(out);
        return nullptr;
    }
    return out;
}

ARCFILE_INFO g_dataArc;

namespace {

// The cast cannot turn negative, since parseArcDirectory refuses sizes above 0x7FFFFFFF.
int dataMemberSize(const char* name) { return int(arcMemberSize(&g_dataArc, name)); }

int dataReadMember(const char* name, uint8_t* buf, int size) {
    // readArcMember takes no buffer length, so the size must match exactly beforehand. A missing
    // member has size 0 and fails this test as well.
    if (!buf || size <= 0 || uint32_t(size) != arcMemberSize(&g_dataArc, name)) return -1;
    return readArcMember(name, &g_dataArc, buf) ? 0 : -1;
}

}  // namespace

bool openDataArchive(const char* name) {
    // The hooks change, and the archive behind them, only while no loadFile is running.
    LockHoldInf hold(LOCK_FILES);
    // Closing also removes the hooks, so a failed open leaves the loader without an archive
    // instead of with the previous one.
    closeDataArchive();
    if (!openArcFile(name ? name : DATA_ARCHIVE_NAME, &g_dataArc)) return false;
    g_arcMemberSize = dataMemberSize;
    g_arcReadMember = dataReadMember;
    return true;
}

void closeDataArchive() {
    LockHoldInf hold(LOCK_FILES);
    // Only hooks that still point to this file's functions are cleared; ones set from elsewhere
    // stay in place.
    if (g_arcMemberSize == dataMemberSize) g_arcMemberSize = nullptr;
    if (g_arcReadMember == dataReadMember) g_arcReadMember = nullptr;
    closeArcFile(&g_dataArc);
}
