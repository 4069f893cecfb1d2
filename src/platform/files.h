// Files on disk: whole reads, sizes, writes that replace a file only once the new one is whole,
// open files that seek, and folder listings. Paths take either separator; only regular files count.
#pragma once
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace mvp {

// Size of the regular file at path, or -1 when there is none.
int64_t fileSize(const std::string& path);

// The whole file in a new malloc block of exactly its size (one byte for an empty file), which the
// caller frees with std::free; *size (optional) receives the size. Null when the file is missing,
// is no regular file, is larger than limit or cannot be read whole.
uint8_t* readWholeFile(const std::string& path, int64_t* size, int64_t limit = INT_MAX);

// Names of the regular files in the folder, sorted; 0, or -1 when the folder cannot be read.
int listFolder(const std::string& path, std::vector<std::string>* names);

// Writes a file through a temporary file beside it (path + ".tmp") that takes the file's place by
// rename once it is complete and flushed, so a failed write leaves the old file as it was.
class SafeWriter {
public:
    SafeWriter() = default;
    ~SafeWriter() { abandon(); }
    SafeWriter(const SafeWriter&) = delete;
    SafeWriter& operator=(const SafeWriter&) = delete;

    // 0, or -1 when the temporary file cannot be made (or a write is already under way).
    int begin(const std::string& path);
    // 0, or -1 when not all bytes were written (the write is then abandoned).
    int write(const void* data, int64_t size);
    // Puts the file in place: 0, or -1 (the temporary file is removed, the old file stays).
    int commit();
    // Drops the temporary file; the old file stays.
    void abandon();
    bool active() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_target;
    std::string m_temp;
};

// The whole file through a SafeWriter: 0; -1 when the temporary file cannot be made or put in
// place; -2 when writing it failed.
int writeWholeFile(const std::string& path, const void* data, int64_t size);

// An open regular file.
class DiskFile {
public:
    enum Mode { kRead, kCreate, kAppend };  // existing file; deleted and made anew; written at its end

    DiskFile() = default;
    ~DiskFile() { close(); }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    // Opening closes first; false when the file cannot be opened or is no regular file.
    bool open(const std::string& path, Mode mode);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // Bytes read: n, or fewer at the end of the file or on an error.
    int64_t read(void* buffer, int64_t n);
    // False when not all bytes were written.
    bool write(const void* buffer, int64_t n);
    int64_t tell() const;  // -1 when closed
    int64_t size() const;  // -1 when closed
    // whence: 0 from the beginning, 1 from the current position, 2 from the end.
    bool seek(int64_t offset, int whence);

private:
    int m_fd = -1;
};

}  // namespace mvp
