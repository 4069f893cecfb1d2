/*
 * Loads game data by path, from an opened archive when one matches the path's leading folder and
 * from a loose disk file otherwise. Archives are registered in a shared table, which path lookups
 * search, so an archive must be added before its members can be found. Disk access resolves
 * relative names against the program folder and tracks one mode per open file. Whole files come
 * back as malloc'd buffers, which the in-memory reader can take over and then serve through a
 * cursor.
 */
#include "pack/File.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kovlib.h"
#include "pack/_ArcMngr.h"
#include "platform/files.h"
#include "platform/system.h"

namespace Vrn {

// The out buffer must hold VRN_PATH_MAX bytes, terminator included. It is emptied first, so a null
// or overlong path leaves an empty string.
bool makeExePath(const char* path, char* out) {
    out[0] = '\0';
    if (!path) return false;
    std::string full;
    // A colon anywhere or a leading slash of either kind marks the path as complete; anything else
    // is placed under the program folder.
    if (std::strchr(path, ':') || path[0] == '/' || path[0] == '\\') {
        full = path;
    } else {
        full = mvp::programFolder();
        if (!full.empty()) full += '/';
        full += path;
    }
    full = mvp::diskPath(full);
    if (full.size() + 1 > size_t(VRN_PATH_MAX)) return false;
    std::memcpy(out, full.c_str(), full.size() + 1);
    return true;
}

bool File::open(const char* name, const char* mode) {
    // The old file is closed before any check, so a failed open leaves the object closed with mode
    // 0, and reads and writes are refused.
    close();
    if (!name || !mode) return false;
    char kind = 0;
    // The first r, w or a decides and other characters are ignored: "rb" reads, and "r+" gives no
    // write access.
    for (const char* p = mode; *p && !kind; ++p)
        if (*p == 'r' || *p == 'w' || *p == 'a') kind = *p;
    if (!kind) return false;
    char path[VRN_PATH_MAX];
    if (!makeExePath(name, path)) return false;

    mvp::DiskFile::Mode m = kind == 'r'   ? mvp::DiskFile::kRead
                            : kind == 'w' ? mvp::DiskFile::kCreate
                                          : mvp::DiskFile::kAppend;
    if (!m_file.open(path, m)) return false;
    m_mode = kind == 'r' ? MODE_READ : MODE_WRITE;
    return true;
}

void File::close() {
    m_file.close();
    m_mode = 0;
}

uint32_t File::read(void* buffer, uint32_t n) {
    if (m_mode != MODE_READ) return 0;
    return uint32_t(m_file.read(buffer, n));
}

bool File::write(const void* buffer, uint32_t n) {
    if (m_mode != MODE_WRITE) return false;
    return m_file.write(buffer, n);
}

uint32_t File::tell() {
    int64_t p = m_file.tell();
    return p < 0 ? 0 : uint32_t(p);
}

uint32_t File::getSize() {
    int64_t size = m_file.size();
    if (size < 0) return 0;
    // Files of 4 GB and more are out of the format's reach; report them as the largest size so
    // that every size check against them fails safely.
    return size > int64_t(0xFFFFFFFFu) ? 0xFFFFFFFFu : uint32_t(size);
}

bool File::seek(int32_t offset, int whence) {
    if (!m_file.isOpen() || whence < 0 || whence > 2) return false;
    // The position is set when the system allows it; readers check what they then read.
    return m_file.seek(offset, whence);
}

// Returns the bytes from the current position to the end, in a buffer the caller must free. A file
// larger than limit is refused even if less remains to be read.
uint8_t* File::readAll(uint32_t limit, uint32_t* outSize) {
    if (outSize) *outSize = 0;
    if (m_mode != MODE_READ) return nullptr;
    uint32_t size = getSize();
    uint32_t pos = tell();
    if (size > limit || size == 0 || pos >= size) return nullptr;
    uint32_t want = size - pos;
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(want));
    if (!buf) return nullptr;
    uint32_t got = read(buf, want);
    // Puts the position back, so the call doesn't consume the data.
    seek(int32_t(pos), SEEK_FROM_BEGIN);
    if (got == 0) {
        std::free(buf);
        return nullptr;
    }
    // A short read still succeeds, so callers must go by this size and not the file's.
    if (outSize) *outSize = got;
    return buf;
}

void MemFile::close() {
    std::free(m_buffer);
    m_buffer = nullptr;
    m_cursor = nullptr;
    m_size = 0;
}

// Takes ownership: the buffer must come from malloc, because close frees it, and must not be the
// one already held.
void MemFile::adopt(uint8_t* buffer, uint32_t size) {
    close();
    m_buffer = buffer;
    m_size = buffer ? size : 0;
    m_cursor = buffer;
}

uint32_t MemFile::read(void* buffer, uint32_t n) {
    if (!m_buffer) return 0;
    // Requests are cut to what is left: asking for 8 bytes with 3 remaining copies 3.
    uint32_t left = m_size - tell();
    if (n > left) n = left;
    if (n == 0) return 0;
    std::memcpy(buffer, m_cursor, n);
    m_cursor += n;
    return n;
}

bool MemFile::seek(int32_t offset, int whence) {
    if (!m_buffer) return false;
    int64_t pos = tell(), size = m_size, target;
    if (whence == SEEK_FROM_BEGIN) {
        target = offset;
    } else if (whence == SEEK_FROM_CURRENT) {
        target = pos + offset;
    } else if (whence == SEEK_FROM_END) {
        // From the end, offset 0 puts the cursor just past the last byte, where reads return 0.
        // With 10 bytes, -9 lands on byte 1 and -10 is refused.
        if (offset > 0 || -int64_t(offset) >= size) return false;
        m_cursor = m_buffer + (size + offset);
        return true;
    } else {
        return false;
    }
    if (target < 0 || target >= size) return false;
    m_cursor = m_buffer + target;
    return true;
}

bool MemFile::load(const char* name) {
    uint32_t size = 0;
    uint8_t* buf = loadPackFile(name, &size);
    if (!buf) {
        // A failed load also drops the previous contents.
        close();
        return false;
    }
    adopt(buf, size);
    return true;
}

ARCFILE_INFO g_arcTable[ARC_TABLE_SIZE];
int g_arcTableCount = 0;

ARCFILE_INFO* findArcForPath(const char* path) {
    if (!path) return nullptr;
    const char* slash = std::strchr(path, '/');
    // "data/a.png" looks for the archive "data.dat"; a path without a slash must itself be an
    // archive's name. The comparison is exact, including case.
    std::string arc = slash ? std::string(path, slash) + ".dat" : std::string(path);
    if (arc.size() + 1 > size_t(VRN_PATH_MAX)) return nullptr;
    for (int i = 0; i < g_arcTableCount; ++i)
        if (g_arcTable[i].m_name && arc == g_arcTable[i].m_name) return &g_arcTable[i];
    return nullptr;
}

bool addArcFile(const char* name) {
    if (g_arcTableCount >= ARC_TABLE_SIZE) return false;
    // The count grows only on success, so the next call reuses a failed slot.
    if (!openArcFile(name, &g_arcTable[g_arcTableCount])) return false;
    ++g_arcTableCount;
    return true;
}

void closeArcTable() {
    for (auto& rec : g_arcTable) closeArcFile(&rec);
    g_arcTableCount = 0;
}

namespace {
const char* memberPart(const char* path) {
    const char* slash = std::strchr(path, '/');
    return slash ? slash + 1 : path;
}
}  // namespace

uint8_t* loadPackFile(const char* path, uint32_t* outSize) {
    if (outSize) *outSize = 0;
    if (!path) return nullptr;
    if (ARCFILE_INFO* arc = findArcForPath(path)) {
        const char* member = memberPart(path);
        uint32_t size = arcMemberSize(arc, member);
        uint8_t* buf = readArcMember(member, arc, nullptr);
        if (buf && outSize) *outSize = size;
        // Once an archive matches, its answer is final: a null result doesn't fall back to the
        // disk.
        return buf;
    }
    File f;
    if (!f.open(path, "r")) return nullptr;
    return f.readAll(f.getSize(), outSize);
}

uint32_t packFileSize(const char* path) {
    if (!path) return 0;
    if (ARCFILE_INFO* arc = findArcForPath(path)) return arcMemberSize(arc, memberPart(path));
    File f;
    if (!f.open(path, "r")) return 0;
    return f.getSize();
}

}  // namespace Vrn
