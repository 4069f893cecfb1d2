// Whole-file loading and writing, the one file stream, the log, the data scrambler, text lines and
// checksums.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

// Reads a whole file into a new buffer of exactly its size, which the caller frees with std::free.
// fromDisk != 0: the file at path. Otherwise the archive member named by the last component of path,
// compared without case (from disk while no archive reader is installed). *outSize (optional)
// receives the size, 0 on failure. A file that cannot be read whole gives null.
uint8_t* loadFile(const char* path, int* outSize, int fromDisk);
// 1 when the file can be opened for reading.
int fileExists(const char* path);
// Writes data to a temporary file beside path and renames it into place, so a failed write keeps
// the old file. 0 success, -1 the file cannot be created or put in place, -2 a short write.
int writeFile(const char* path, const void* data, int size);

// One stream at a time, holding the file lock from a successful open until it ends. A write stream
// goes to a temporary file that fileClose puts in place. Any failed read or write ends the stream
// (file closed, lock released), so a caller that gives up on an error leaves nothing held.
// The stream belongs to the thread that opened it; calls from other threads do nothing.
int fileOpenWrite(const char* path);        // 0, or -1 (cannot create, or a stream is already open)
int fileOpenRead(const char* path);         // 0, or -1 (missing, or a stream is already open)
int fileWrite(const void* data, int size);  // 0; -1 no stream; -2 short write (stream ended)
// The next size bytes in a new buffer (free with std::free); null with no stream, a size beyond the
// rest of the file, a failed allocation or a short read.
uint8_t* fileRead(int size);
// 0; -1 when a write stream could not be put in place (the old file stays). No stream: nothing.
int fileClose();

using LogBoxFn = void (*)(const char* caption, const char* text);

constexpr int LOG_TEXT_SIZE = 8192;

class LogBufferInf {
public:
    char m_text[LOG_TEXT_SIZE];
    char* m_cursor;  // the terminating NUL of m_text
    uint8_t m_errorFlag;

    constexpr LogBufferInf() : m_text{}, m_cursor(m_text), m_errorFlag(0) {}
    LogBufferInf(const LogBufferInf&) = delete;
    LogBufferInf& operator=(const LogBufferInf&) = delete;

    // Appends a printf-formatted line when it fits; a line that does not fit is dropped whole.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same, for error lines: sets the error flag whether or not the line fitted.
    void printError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Empties the text; the error flag stays.
    void clear();
    bool empty() const { return m_cursor == m_text; }

private:
    void append(const char* line, int n, bool error);
};

extern constinit LogBufferInf g_log;

// At exit: when anything was logged, appends the separator line, shows the text through showBox
// (caption "log") when the error flag is set, then writes the text to path. 0 when written or when
// nothing was logged, else the writeFile result. showBox may be null; a null path only shows.
int writeLogFile(const char* path, LogBoxFn showBox);

// The data scrambler, in place. Parameters belong to each user (archive, replays, score file).
// Both return data, or null (data untouched) when blockSize is not positive or no scratch memory exists.
uint8_t* decodeData(uint8_t startKey, uint8_t* data, int length, uint8_t keyStep, int blockSize, int limit);
uint8_t* encodeData(uint8_t startKey, uint8_t* data, int length, uint8_t keyStep, int blockSize, int limit);

// Copies one line from [src, srcEnd) into dst (capacity dstCap, at least 2), up to a CR or LF, 64
// bytes or dstCap - 1 bytes, whichever comes first, never splitting a two-byte Shift-JIS character
// (except into a destination of 2, which holds only one byte); dst is always terminated. Skips the line
// breaks that follow and returns the position reached. A longer line continues as the next line.
constexpr int TEXT_LINE_MAX = 64;
const char* readTextLine(const char* src, const char* srcEnd, char* dst, int dstCap);

// Wrapping sum of the little-endian 32-bit words; trailing bytes past a multiple of 4 are ignored.
uint32_t checksum32(int length, const uint8_t* data);
