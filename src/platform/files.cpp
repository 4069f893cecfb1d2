/*
 * Wraps POSIX file calls so that callers see whole transfers or a plain failure. Each path goes
 * through diskPath before it reaches the system, and reads and writes share two loops that finish
 * partial transfers. SafeWriter goes from begin through any number of writes to commit, and a
 * failure on the way removes the temporary file. DiskFile instead works directly on the named
 * file, so a failed write there can leave part of the data behind.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/system.h"

namespace mvp {

namespace {

// Moves all n bytes, retrying after interruptions; returns the count moved.
int64_t readFully(int fd, uint8_t* buf, int64_t n) {
    int64_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, buf + done, static_cast<size_t>(n - done));
        if (r < 0 && errno == EINTR) continue;
        // Zero means the end of the file, so a short count covers both that and an error.
        if (r <= 0) break;
        done += r;
    }
    return done;
}

int64_t writeFully(int fd, const uint8_t* buf, int64_t n) {
    int64_t done = 0;
    while (done < n) {
        ssize_t r = ::write(fd, buf + done, static_cast<size_t>(n - done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += r;
    }
    return done;
}

// A folder opens for reading on Linux, but it is no file.
int openRegular(const std::string& path, int flags, mode_t perms = 0) {
    int fd = ::open(diskPath(path).c_str(), flags | O_CLOEXEC, perms);
    if (fd < 0) return -1;
    struct stat st;
    // The open descriptor is examined, not the path, so the check applies to the very file that
    // was opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int64_t fileSize(const std::string& path) {
    struct stat st;
    if (::stat(diskPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

uint8_t* readWholeFile(const std::string& path, int64_t* size, int64_t limit) {
    if (size) *size = 0;
    int fd = openRegular(path, O_RDONLY);
    if (fd < 0) return nullptr;
    struct stat st;
    uint8_t* buf = nullptr;
    if (::fstat(fd, &st) == 0 && st.st_size <= limit) {
        int64_t n = st.st_size;
        // malloc(0) may return null, which callers would take for a failed read, so an empty file
        // gets one byte.
        buf = static_cast<uint8_t*>(std::malloc(n > 0 ? n : 1));
        if (buf && readFully(fd, buf, n) != n) {
            std::free(buf);
            buf = nullptr;
        }
        if (buf && size) *size = n;
    }
    ::close(fd);
    return buf;
}

int listFolder(const std::string& path, std::vector<std::string>* names) {
    if (!names) return -1;
    names->clear();
    std::string folder = diskPath(path);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return -1;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // fileSize is -1 for anything but a regular file, which keeps subfolders out of the list.
        if (fileSize(folder + "/" + name) >= 0) names->push_back(name);
    }
    ::closedir(d);
    std::sort(names->begin(), names->end());
    return 0;
}

int SafeWriter::begin(const std::string& path) {
    if (m_fd >= 0) return -1;
    m_target = diskPath(path);
    // In the same folder as the target, since rename cannot move a file across file systems.
    m_temp = m_target + ".tmp";
    m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return m_fd >= 0 ? 0 : -1;
}

int SafeWriter::write(const void* data, int64_t size) {
    if (m_fd < 0) return -1;
    if (size < 0 || (size > 0 && !data) ||
        writeFully(m_fd, static_cast<const uint8_t*>(data), size) != size) {
        abandon();
        return -1;
    }
    return 0;
}

int SafeWriter::commit() {
    if (m_fd < 0) return -1;
    // Flushed before the rename, so that after a crash the new name does not stand for data that
    // never reached the disk.
    bool ok = ::fsync(m_fd) == 0;
    // close comes first in the expression so that it runs even when fsync failed.
    ok = (::close(m_fd) == 0) && ok;
    m_fd = -1;
    if (ok && ::rename(m_temp.c_str(), m_target.c_str()) == 0) return 0;
    ::unlink(m_temp.c_str());
    return -1;
}

void SafeWriter::abandon() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_temp.c_str());
}

int writeWholeFile(const std::string& path, const void* data, int64_t size) {
    if (size < 0 || (size > 0 && !data)) return -1;
    SafeWriter w;
    if (w.begin(path) != 0) return -1;
    if (w.write(data, size) != 0) return -2;
    return w.commit();
}

bool DiskFile::open(const std::string& path, Mode mode) {
    close();
    if (mode == kRead) {
        m_fd = openRegular(path, O_RDONLY);
    } else if (mode == kCreate) {
        ::unlink(diskPath(path).c_str());
        // The old name was unlinked first, so a process that still has the old file open keeps its
        // contents.
        m_fd = openRegular(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        m_fd = openRegular(path, O_WRONLY | O_CREAT, 0644);
        // The position is moved to the end once, without O_APPEND, so a later seek() also moves
        // where writes land.
        if (m_fd >= 0 && ::lseek(m_fd, 0, SEEK_END) < 0) close();
    }
    return m_fd >= 0;
}

void DiskFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

int64_t DiskFile::read(void* buffer, int64_t n) {
    if (m_fd < 0 || n <= 0 || !buffer) return 0;
    return readFully(m_fd, static_cast<uint8_t*>(buffer), n);
}

bool DiskFile::write(const void* buffer, int64_t n) {
    if (m_fd < 0 || n < 0 || (n > 0 && !buffer)) return false;
    return writeFully(m_fd, static_cast<const uint8_t*>(buffer), n) == n;
}

int64_t DiskFile::tell() const {
    if (m_fd < 0) return -1;
    off_t p = ::lseek(m_fd, 0, SEEK_CUR);
    return p < 0 ? -1 : p;
}

int64_t DiskFile::size() const {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
    return st.st_size;
}

bool DiskFile::seek(int64_t offset, int whence) {
    if (m_fd < 0 || whence < 0 || whence > 2) return false;
    int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    return ::lseek(m_fd, offset, w) >= 0;
}

}  // namespace mvp
