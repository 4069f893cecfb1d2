// The file interface the archive reads through: a disk file or a memory image behind one class.
// No operation logs; results (false, 0, nullptr) report failures.
#pragma once
#include <cstdint>

#include "platform/files.h"

class ARCFILE_INFO;

namespace Vrn {

// Longest path, with its NUL, that the file layer accepts; longer ones are refused.
constexpr int VRN_PATH_MAX = 260;

enum { SEEK_FROM_BEGIN = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

class IFile {
public:
    virtual bool open(const char* name, const char* mode) = 0;
    virtual void close() = 0;
    virtual uint32_t read(void* buffer, uint32_t n) = 0;  // bytes read
    virtual bool write(const void* buffer, uint32_t n) = 0;
    virtual uint32_t tell() = 0;
    virtual uint32_t getSize() = 0;
    virtual bool seek(int32_t offset, int whence) = 0;
    virtual ~IFile() = default;
};

// A disk file. Names without a folder are taken from the program's folder (makeExePath).
class File : public IFile {
public:
    mvp::DiskFile m_file;
    int m_mode = 0;  // 0 closed, MODE_READ or MODE_WRITE
    enum { MODE_READ = 1, MODE_WRITE = 2 };

    File() = default;
    ~File() override { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The first of 'r', 'w' or 'a' in mode decides: read an existing file; delete and create
    // anew; open or create and write at its end. Opening closes first.
    bool open(const char* name, const char* mode) override;
    void close() override;
    uint32_t read(void* buffer, uint32_t n) override;     // read mode only
    bool write(const void* buffer, uint32_t n) override;  // write mode only; false on a short write
    uint32_t tell() override;
    uint32_t getSize() override;
    bool seek(int32_t offset, int whence) override;
    // Read mode: the rest of the file from the current position in a new malloc block (the
    // position stays), when the file's size is at most limit; nullptr otherwise or when empty.
    // *outSize (optional) receives the number of bytes in the block.
    uint8_t* readAll(uint32_t limit, uint32_t* outSize = nullptr);
};

// A file held in memory; derived classes fill it.
class MemFile : public IFile {
public:
    uint32_t m_size = 0;
    uint8_t* m_cursor = nullptr;
    uint8_t* m_buffer = nullptr;  // malloc block owned by the object

    MemFile() = default;
    ~MemFile() override { close(); }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    void close() override;
    uint32_t read(void* buffer, uint32_t n) override;
    bool write(const void*, uint32_t) override { return false; }
    uint32_t tell() override { return uint32_t(m_cursor - m_buffer); }
    uint32_t getSize() override { return m_size; }
    // Whence 0: 0 <= offset < size; 1: the new position stays inside [0, size); 2: offset <= 0
    // with its magnitude below the size. Anything else fails and leaves the cursor.
    bool seek(int32_t offset, int whence) override;
    // Fills the buffer from loadPackFile(name); true when anything was loaded.
    bool load(const char* name);
    // Takes over a malloc block of size bytes (tests and ResFile).
    void adopt(uint8_t* buffer, uint32_t size);
};

// Writes the absolute form of path into out (VRN_PATH_MAX bytes): a path with ':' or a leading
// '/' as it stands, any other one after the program's folder. Backslashes become '/'.
// False (out empty) when the result would not fit.
bool makeExePath(const char* path, char* out);

// Archives opened by addArcFile, for paths of the form "archive/member".
constexpr int ARC_TABLE_SIZE = 20;
extern ARCFILE_INFO g_arcTable[ARC_TABLE_SIZE];
extern int g_arcTableCount;

// The table record whose name is the text before the first '/' plus ".dat" (the whole path when
// it has no '/'), compared with case; nullptr when none.
ARCFILE_INFO* findArcForPath(const char* path);
// Opens archive name into the next free table record; false when it fails or the table is full.
bool addArcFile(const char* name);
// Closes every table record.
void closeArcTable();
// A member of a table archive ("archive/member"), else the disk file: a new malloc block or
// nullptr; *outSize (optional) receives its size.
uint8_t* loadPackFile(const char* path, uint32_t* outSize = nullptr);
// Size of what loadPackFile would return; 0 when absent.
uint32_t packFileSize(const char* path);

}  // namespace Vrn
