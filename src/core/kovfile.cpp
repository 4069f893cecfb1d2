#include "core/kovfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/hooks.h"
#include "core/kovthread.h"
#include "platform/system.h"

int (*g_arcMemberSize)(const char* name) = nullptr;
int (*g_arcReadMember)(const char* name, uint8_t* buf, int size) = nullptr;

constinit LogBufferInf g_log;

namespace {

// Reads or writes all n bytes, retrying after interruptions; returns the count moved.
int64_t readAll(int fd, uint8_t* buf, int64_t n) {
    int64_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, buf + done, static_cast<size_t>(n - done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += r;
    }
    return done;
}

int64_t writeAll(int fd, const uint8_t* buf, int64_t n) {
    int64_t done = 0;
    while (done < n) {
        ssize_t r = ::write(fd, buf + done, static_cast<size_t>(n - done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += r;
    }
    return done;
}

int openForRead(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int openTemp(const std::string& temp) {
    return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Puts a fully written temporary file in place; 0 or -1 (the temporary file is removed).
int commitTemp(int fd, const std::string& temp, const std::string& target) {
    int ok = ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return 0;
    ::unlink(temp.c_str());
    return -1;
}

uint8_t* loadFromDisk(const char* path, int* outSize) {
    int fd = openForRead(mvp::diskPath(path));
    if (fd < 0) return nullptr;
    struct stat st;
    uint8_t* buf = nullptr;
    if (::fstat(fd, &st) == 0 && st.st_size <= INT_MAX) {
        int64_t size = st.st_size;
        buf = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
        if (buf && readAll(fd, buf, size) != size) {
            std::free(buf);
            buf = nullptr;
        }
        if (buf && outSize) *outSize = static_cast<int>(size);
    }
    ::close(fd);
    return buf;
}

const char* baseName(const char* path) {
    const char* p = std::strrchr(path, '\\');
    p = p ? p + 1 : path;
    const char* q = std::strrchr(p, '/');
    return q ? q + 1 : p;
}

struct StreamInf {
    int m_fd = -1;
    int m_holdsLock = 0;
    int m_writing = 0;
    int64_t m_size = 0;  // read streams: file size and position
    int64_t m_pos = 0;
    std::string m_target;
    std::string m_temp;
};

StreamInf g_stream;
// Only the thread that opened the stream may use or end it: another thread's fileClose would
// otherwise end it behind the owner's back and drop the owner's hold on the file lock.
thread_local bool t_ownsStream = false;

// Ends the stream without putting a write stream's file in place.
void abandonStream() {
    if (g_stream.m_fd >= 0) ::close(g_stream.m_fd);
    if (g_stream.m_writing) ::unlink(g_stream.m_temp.c_str());
    g_stream.m_fd = -1;
    g_stream.m_writing = 0;
    t_ownsStream = false;
    if (g_stream.m_holdsLock) {
        g_stream.m_holdsLock = 0;
        unlockShared(LOCK_FILES);
    }
}

// Takes the file lock for a new stream; -1 (lock released) when a stream is already open.
int beginStream() {
    if (t_ownsStream) return -1;
    int taken = lockShared(LOCK_FILES);
    if (g_stream.m_fd >= 0) {
        if (taken) unlockShared(LOCK_FILES);
        return -1;
    }
    g_stream.m_holdsLock = taken;
    return 0;
}

void failOpen() {
    if (g_stream.m_holdsLock) {
        g_stream.m_holdsLock = 0;
        unlockShared(LOCK_FILES);
    }
}

}  // namespace

uint8_t* loadFile(const char* path, int* outSize, int fromDisk) {
    if (outSize) *outSize = 0;
    if (!path) return nullptr;
    LockHoldInf hold(LOCK_FILES);
    if (fromDisk || !g_arcMemberSize || !g_arcReadMember) return loadFromDisk(path, outSize);
    const char* name = baseName(path);
    int size = g_arcMemberSize(name);
    if (size <= 0) return nullptr;
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(size));
    if (!buf) return nullptr;
    if (g_arcReadMember(name, buf, size) != 0) {
        std::free(buf);
        return nullptr;
    }
    if (outSize) *outSize = size;
    return buf;
}

int fileExists(const char* path) {
    if (!path) return 0;
    LockHoldInf hold(LOCK_FILES);
    int fd = openForRead(mvp::diskPath(path));
    if (fd < 0) return 0;
    ::close(fd);
    return 1;
}

int writeFile(const char* path, const void* data, int size) {
    if (!path || size < 0 || (size > 0 && !data)) return -1;
    LockHoldInf hold(LOCK_FILES);
    std::string target = mvp::diskPath(path);
    std::string temp = target + ".tmp";
    int fd = openTemp(temp);
    if (fd < 0) return -1;
    if (writeAll(fd, static_cast<const uint8_t*>(data), size) != size) {
        ::close(fd);
        ::unlink(temp.c_str());
        return -2;
    }
    return commitTemp(fd, temp, target);
}

int fileOpenWrite(const char* path) {
    if (!path || beginStream() != 0) return -1;
    g_stream.m_target = mvp::diskPath(path);
    g_stream.m_temp = g_stream.m_target + ".tmp";
    int fd = openTemp(g_stream.m_temp);
    if (fd < 0) {
        failOpen();
        return -1;
    }
    g_stream.m_fd = fd;
    g_stream.m_writing = 1;
    t_ownsStream = true;
    return 0;
}

int fileOpenRead(const char* path) {
    if (!path || beginStream() != 0) return -1;
    int fd = openForRead(mvp::diskPath(path));
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        failOpen();
        return -1;
    }
    g_stream.m_fd = fd;
    g_stream.m_writing = 0;
    g_stream.m_size = st.st_size;
    g_stream.m_pos = 0;
    t_ownsStream = true;
    return 0;
}

int fileWrite(const void* data, int size) {
    if (!t_ownsStream || g_stream.m_fd < 0 || !g_stream.m_writing) return -1;
    if (size < 0 || (size > 0 && !data)) {
        abandonStream();
        return -2;
    }
    if (writeAll(g_stream.m_fd, static_cast<const uint8_t*>(data), size) != size) {
        abandonStream();
        return -2;
    }
    return 0;
}

uint8_t* fileRead(int size) {
    if (!t_ownsStream || g_stream.m_fd < 0 || g_stream.m_writing) return nullptr;
    if (size < 0 || size > g_stream.m_size - g_stream.m_pos) {
        abandonStream();
        return nullptr;
    }
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (!buf || readAll(g_stream.m_fd, buf, size) != size) {
        std::free(buf);
        abandonStream();
        return nullptr;
    }
    g_stream.m_pos += size;
    return buf;
}

int fileClose() {
    if (!t_ownsStream) return 0;
    int rc = 0;
    if (g_stream.m_fd >= 0 && g_stream.m_writing) {
        rc = commitTemp(g_stream.m_fd, g_stream.m_temp, g_stream.m_target);
        g_stream.m_fd = -1;
        g_stream.m_writing = 0;
    }
    abandonStream();
    return rc;
}

void LogBufferInf::append(const char* line, int n, bool error) {
    LockHoldInf hold(LOCK_LOG);
    if (error) m_errorFlag = 1;
    if (n >= 0 && (m_cursor - m_text) + n < LOG_TEXT_SIZE - 1) {
        std::memcpy(m_cursor, line, n + 1);
        m_cursor += n;
    }
}

void LogBufferInf::print(const char* format, ...) {
    char scratch[LOG_TEXT_SIZE];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(scratch, sizeof scratch, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (n >= static_cast<int>(sizeof scratch)) n = sizeof scratch - 1;
    append(scratch, n, false);
}

void LogBufferInf::printError(const char* format, ...) {
    char scratch[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(scratch, sizeof scratch, format, ap);
    va_end(ap);
    if (n >= static_cast<int>(sizeof scratch)) n = sizeof scratch - 1;
    append(scratch, n, true);
}

void LogBufferInf::clear() {
    LockHoldInf hold(LOCK_LOG);
    m_cursor = m_text;
    m_text[0] = '\0';
}

int writeLogFile(const char* path, LogBoxFn showBox) {
    if (g_log.empty()) return 0;
    g_log.print("---------------------------------------------- \r\n");
    if (g_log.m_errorFlag && showBox) {
        // The box shows UTF-8; the log may hold Shift-JIS bytes from data files.
        std::string shown(g_log.m_text, g_log.m_cursor - g_log.m_text);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) >= 0x80) c = '?';
        showBox("log", shown.c_str());
    }
    if (!path) return 0;
    return writeFile(path, g_log.m_text, static_cast<int>(g_log.m_cursor - g_log.m_text));
}

namespace {

// Block position of the j-th byte in scrambling order: b-1, b-3, ..., then b-2, b-4, ...
inline int scramblePos(int j, int b) {
    int odd = (b + 1) / 2;
    return j < odd ? b - 1 - 2 * j : b - 2 - 2 * (j - odd);
}

uint8_t* scramble(bool decode, uint8_t key, uint8_t* data, int length, uint8_t step, int blockSize,
                  int limit) {
    if (!data || blockSize <= 0) return nullptr;
    if (length <= 0) return data;
    int tail = length % blockSize;
    int processed = length - (tail < blockSize / 4 ? tail : 0) - length % 2;
    int scratchSize = processed < blockSize ? processed : blockSize;
    if (scratchSize <= 0 || limit <= 0) return data;
    uint8_t* scratch = new (std::nothrow) uint8_t[scratchSize];
    if (!scratch) return nullptr;
    uint8_t* block = data;
    while (processed > 0 && limit > 0) {
        int b = processed < blockSize ? processed : blockSize;
        std::memcpy(scratch, block, b);
        for (int j = 0; j < b; ++j) {
            int p = scramblePos(j, b);
            if (decode) block[p] = scratch[j] ^ key;
            else block[j] = scratch[p] ^ key;
            key = static_cast<uint8_t>(key + step);
        }
        block += b;
        processed -= b;
        limit -= b;
    }
    delete[] scratch;
    return data;
}

}  // namespace

uint8_t* decodeData(uint8_t startKey, uint8_t* data, int length, uint8_t keyStep, int blockSize, int limit) {
    return scramble(true, startKey, data, length, keyStep, blockSize, limit);
}

uint8_t* encodeData(uint8_t startKey, uint8_t* data, int length, uint8_t keyStep, int blockSize, int limit) {
    return scramble(false, startKey, data, length, keyStep, blockSize, limit);
}

const char* readTextLine(const char* src, const char* srcEnd, char* dst, int dstCap) {
    if (!dst || dstCap <= 0) return src;
    std::memset(dst, 0, dstCap);
    if (!src || src >= srcEnd) return src;
    int cap = dstCap - 1 < TEXT_LINE_MAX ? dstCap - 1 : TEXT_LINE_MAX;
    int n = 0;
    while (src < srcEnd && n < cap && *src != '\n' && *src != '\r') {
        unsigned char c = static_cast<unsigned char>(*src);
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && src + 1 < srcEnd) {
            // The whole character starts the next line (unless nothing would fit at all).
            if (n + 2 > cap && n > 0) break;
            if (n + 2 <= cap) dst[n++] = *src++;
        }
        dst[n++] = *src++;
    }
    while (src < srcEnd && (*src == '\r' || *src == '\n')) ++src;
    return src;
}

uint32_t checksum32(int length, const uint8_t* data) {
    uint32_t sum = 0;
    if (!data) return 0;
    for (int i = 0; i + 4 <= length; i += 4)
        sum += static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
               static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
    return sum;
}
