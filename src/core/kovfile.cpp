/*
 * Loads and saves files, buffers the log, and transforms or parses bytes in memory. Whole-file
 * calls hold the file lock for their duration, while a stream keeps it from open to close across
 * calls. beginStream takes that hold, failOpen returns it when opening fails, and abandonStream
 * returns it at every later end, including a normal fileClose. The log has a separate lock, taken
 * for each append or clear. The scrambler, line reader and checksum keep no state and take no
 * lock, so callers must guard their buffers.
 */
#include "core/kovfile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/hooks.h"
#include "core/kovthread.h"
#include "platform/files.h"

int (*g_arcMemberSize)(const char* name) = nullptr;
int (*g_arcReadMember)(const char* name, uint8_t* buf, int size) = nullptr;

// Constant initialization makes the log usable from other files' static constructors, before main
// starts.
constinit LogBufferInf g_log;

namespace {

uint8_t* loadFromDisk(const char* path, int* outSize) {
    int64_t size = 0;
    uint8_t* buf = mvp::readWholeFile(path, &size, INT_MAX);
    if (buf && outSize) *outSize = static_cast<int>(size);
    return buf;
}

// Cuts at the last backslash, then at the last slash of what remains, so "data\bgm/a.anm" gives
// "a.anm".
const char* baseName(const char* path) {
    const char* p = std::strrchr(path, '\\');
    p = p ? p + 1 : path;
    const char* q = std::strrchr(p, '/');
    return q ? q + 1 : p;
}

// At most one of reader and writer is in use. m_holdsLock keeps the result of lockShared, so only
// a hold that was really taken is given back.
struct StreamInf {
    mvp::DiskFile m_reader;
    mvp::SafeWriter m_writer;
    int m_holdsLock = 0;
    int64_t m_size = 0;  // read streams: file size and position
    int64_t m_pos = 0;
    bool open() const { return m_reader.isOpen() || m_writer.active(); }
};

StreamInf g_stream;
// Only the thread that opened the stream may use or end it: another thread's fileClose would
// otherwise end it behind the owner's back and drop the owner's hold on the file lock.
thread_local bool t_ownsStream = false;

// Ends the stream without putting a write stream's file in place.
void abandonStream() {
    // fileClose also comes through here after a commit, so abandon must leave a committed file in
    // place.
    g_stream.m_reader.close();
    g_stream.m_writer.abandon();
    t_ownsStream = false;
    if (g_stream.m_holdsLock) {
        // Cleared before unlocking, since another thread may set it for its own stream once the
        // lock is free.
        g_stream.m_holdsLock = 0;
        unlockShared(LOCK_FILES);
    }
}

// Takes the file lock for a new stream; -1 (lock released) when a stream is already open.
int beginStream() {
    // Tested before locking, so a thread that already has a stream is refused without taking a
    // second hold.
    if (t_ownsStream) return -1;
    int taken = lockShared(LOCK_FILES);
    // When lockShared takes no hold, nothing else keeps a second stream out, so this test is still
    // needed.
    if (g_stream.open()) {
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
    // An empty member counts as missing, and a missing member is not looked for on disk.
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

// Looks on disk only: a file that exists just as an archive member gives 0.
int fileExists(const char* path) {
    if (!path) return 0;
    LockHoldInf hold(LOCK_FILES);
    mvp::DiskFile f;
    return f.open(path, mvp::DiskFile::kRead) ? 1 : 0;
}

int writeFile(const char* path, const void* data, int size) {
    if (!path || size < 0 || (size > 0 && !data)) return -1;
    LockHoldInf hold(LOCK_FILES);
    return mvp::writeWholeFile(path, data, size);
}

int fileOpenWrite(const char* path) {
    if (!path || beginStream() != 0) return -1;
    if (g_stream.m_writer.begin(path) != 0) {
        failOpen();
        return -1;
    }
    t_ownsStream = true;
    return 0;
}

int fileOpenRead(const char* path) {
    if (!path || beginStream() != 0) return -1;
    if (!g_stream.m_reader.open(path, mvp::DiskFile::kRead) || g_stream.m_reader.size() < 0) {
        g_stream.m_reader.close();
        failOpen();
        return -1;
    }
    g_stream.m_size = g_stream.m_reader.size();
    g_stream.m_pos = 0;
    t_ownsStream = true;
    return 0;
}

int fileWrite(const void* data, int size) {
    if (!t_ownsStream || !g_stream.m_writer.active()) return -1;
    if (size < 0 || (size > 0 && !data) || g_stream.m_writer.write(data, size) != 0) {
        abandonStream();
        return -2;
    }
    return 0;
}

uint8_t* fileRead(int size) {
    if (!t_ownsStream || !g_stream.m_reader.isOpen()) return nullptr;
    // Comparing with the remainder avoids adding to the position. At 90 of 100 bytes, 10 can be
    // read, while a request for 11 ends the stream.
    if (size < 0 || size > g_stream.m_size - g_stream.m_pos) {
        abandonStream();
        return nullptr;
    }
    // A read of 0 bytes still allocates one, so null always means failure.
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (!buf || g_stream.m_reader.read(buf, size) != size) {
        std::free(buf);
        abandonStream();
        return nullptr;
    }
    g_stream.m_pos += size;
    return buf;
}

int fileClose() {
    if (!t_ownsStream) return 0;
    // Commit comes first and its result is kept, because abandonStream then resets the stream.
    // Read streams give 0.
    int rc = g_stream.m_writer.active() ? g_stream.m_writer.commit() : 0;
    abandonStream();
    return rc;
}

void LogBufferInf::append(const char* line, int n, bool error) {
    LockHoldInf hold(LOCK_LOG);
    if (error) m_errorFlag = 1;
    // n excludes the terminator, which is copied too and overwritten by the next line. The text
    // therefore holds at most 8190 characters.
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
    // vsnprintf returns the untruncated length. Clamped to 8191, an oversized line is still too
    // long for append, which drops it even from an empty log.
    if (n >= static_cast<int>(sizeof scratch)) n = sizeof scratch - 1;
    append(scratch, n, false);
}

void LogBufferInf::printError(const char* format, ...) {
    char scratch[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(scratch, sizeof scratch, format, ap);
    va_end(ap);
    // Error lines are cut rather than dropped here: 600 characters become 511. A negative n still
    // reaches append, which then only sets the flag.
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
    // Added after the empty test, so the separator alone never produces a file.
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
    // For b = 5 the order is 4, 2, 0, 3, 1. Each position occurs once, which makes the step
    // reversible.
    int odd = (b + 1) / 2;
    return j < odd ? b - 1 - 2 * j : b - 2 - 2 * (j - odd);
}

uint8_t* scramble(bool decode, uint8_t key, uint8_t* data, int length, uint8_t step, int blockSize,
                  int limit) {
    if (!data || blockSize <= 0) return nullptr;
    if (length <= 0) return data;
    int tail = length % blockSize;
    // A tail shorter than a quarter block stays as it is, and an odd length gives up one more
    // byte. With blocks of 256, length 1000 is processed whole, 800 stops at 768 and 801 at 767.
    int processed = length - (tail < blockSize / 4 ? tail : 0) - length % 2;
    int scratchSize = processed < blockSize ? processed : blockSize;
    if (scratchSize <= 0 || limit <= 0) return data;
    uint8_t* scratch = new (std::nothrow) uint8_t[scratchSize];
    if (!scratch) return nullptr;
    uint8_t* block = data;
    // The limit is tested only between blocks, so a limit of 300 with blocks of 256 processes 512
    // bytes if that many are there.
    while (processed > 0 && limit > 0) {
        int b = processed < blockSize ? processed : blockSize;
        std::memcpy(scratch, block, b);
        for (int j = 0; j < b; ++j) {
            int p = scramblePos(j, b);
            // Decoding scatters to p what encoding gathered from p, with the same key at the same
            // j, so each undoes the other given equal parameters.
            if (decode) block[p] = scratch[j] ^ key;
            else block[j] = scratch[p] ^ key;
            // The key wraps at 8 bits (250 + 10 gives 4) and runs on across blocks, so decoding
            // must start at the same first block.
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
    // Breaks are skipped after a line, so blank lines between lines vanish; only a break at the
    // very start yields an empty line.
    while (src < srcEnd && n < cap && *src != '\n' && *src != '\r') {
        unsigned char c = static_cast<unsigned char>(*src);
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && src + 1 < srcEnd) {
            // The whole character starts the next line (unless nothing would fit at all).
            if (n + 2 > cap && n > 0) break;
            // Stores the lead byte; the statement after this block stores the second byte without
            // testing it as a line break.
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
    // Assembling words from bytes gives the same sum on any host and needs no alignment. The words
    // 1 and 0xFFFFFFFF wrap to 0.
    for (int i = 0; i + 4 <= length; i += 4)
        sum += static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
               static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
    return sum;
}
