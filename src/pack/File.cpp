#include "pack/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kovlib.h"
#include "pack/_ArcMngr.h"
#include "platform/system.h"

namespace Vrn {

bool makeExePath(const char* path, char* out) {
    out[0] = '\0';
    if (!path) return false;
    std::string full;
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
    close();
    if (!name || !mode) return false;
    char kind = 0;
    for (const char* p = mode; *p && !kind; ++p)
        if (*p == 'r' || *p == 'w' || *p == 'a') kind = *p;
    if (!kind) return false;
    char path[VRN_PATH_MAX];
    if (!makeExePath(name, path)) return false;

    int fd;
    if (kind == 'r') {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } else if (kind == 'w') {
        ::unlink(path);
        fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else {
        fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0 && ::lseek(fd, 0, SEEK_END) < 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return false;
    // A folder opens for reading on Linux, but it is no file.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_mode = kind == 'r' ? MODE_READ : MODE_WRITE;
    return true;
}

void File::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_mode = 0;
}

uint32_t File::read(void* buffer, uint32_t n) {
    if (m_mode != MODE_READ) return 0;
    uint32_t got = 0;
    while (got < n) {
        ssize_t r = ::read(m_fd, static_cast<uint8_t*>(buffer) + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += uint32_t(r);
    }
    return got;
}

bool File::write(const void* buffer, uint32_t n) {
    if (m_mode != MODE_WRITE) return false;
    uint32_t put = 0;
    while (put < n) {
        ssize_t r = ::write(m_fd, static_cast<const uint8_t*>(buffer) + put, n - put);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        put += uint32_t(r);
    }
    return true;
}

uint32_t File::tell() {
    if (m_fd < 0) return 0;
    off_t p = ::lseek(m_fd, 0, SEEK_CUR);
    return p < 0 ? 0 : uint32_t(p);
}

uint32_t File::getSize() {
    if (m_fd < 0) return 0;
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || st.st_size < 0) return 0;
    // Files of 4 GB and more are out of the format's reach; report them as the largest size so
    // that every size check against them fails safely.
    return st.st_size > off_t(0xFFFFFFFFu) ? 0xFFFFFFFFu : uint32_t(st.st_size);
}

bool File::seek(int32_t offset, int whence) {
    if (m_fd < 0) return false;
    int w = whence == SEEK_FROM_BEGIN ? SEEK_SET : whence == SEEK_FROM_CURRENT ? SEEK_CUR : SEEK_END;
    if (whence < 0 || whence > 2) return false;
    // The position is set when the system allows it; readers check what they then read.
    return ::lseek(m_fd, offset, w) >= 0;
}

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
    seek(int32_t(pos), SEEK_FROM_BEGIN);
    if (got == 0) {
        std::free(buf);
        return nullptr;
    }
    if (outSize) *outSize = got;
    return buf;
}

void MemFile::close() {
    std::free(m_buffer);
    m_buffer = nullptr;
    m_cursor = nullptr;
    m_size = 0;
}

void MemFile::adopt(uint8_t* buffer, uint32_t size) {
    close();
    m_buffer = buffer;
    m_size = buffer ? size : 0;
    m_cursor = buffer;
}

uint32_t MemFile::read(void* buffer, uint32_t n) {
    if (!m_buffer) return 0;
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
    std::string arc = slash ? std::string(path, slash) + ".dat" : std::string(path);
    if (arc.size() + 1 > size_t(VRN_PATH_MAX)) return nullptr;
    for (int i = 0; i < g_arcTableCount; ++i)
        if (g_arcTable[i].m_name && arc == g_arcTable[i].m_name) return &g_arcTable[i];
    return nullptr;
}

bool addArcFile(const char* name) {
    if (g_arcTableCount >= ARC_TABLE_SIZE) return false;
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
