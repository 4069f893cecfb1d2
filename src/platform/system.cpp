/*
 * Wraps the system's folders, instance lock and screen saver switch. Paths may come with
 * backslashes; diskPath turns them into slashes before makeDir and changeDir use them. The lock
 * file goes into lockFolder, which falls back on userDataFolder and has it created. Functions that
 * return a folder report failure as an empty string.
 */
#include "platform/system.h"

#include <SDL.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace mvp {

std::string diskPath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

int makeDir(const std::string& path) {
    std::string p = diskPath(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (mkdir(p.c_str(), 0755) == 0) return 0;
    struct stat st;
    // An existing folder counts as success, but a file of that name doesn't.
    if (errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return -1;
}

int changeDir(const std::string& path) { return chdir(diskPath(path).c_str()) == 0 ? 0 : -1; }

std::string lockFolder() {
    const char* d = getenv("XDG_RUNTIME_DIR");
    if (d && *d) return d;
    // Never a folder all users share: another user's lock there would stop this user's start.
    std::string folder = userDataFolder(true);
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

InstanceLock::~InstanceLock() { release(); }

InstanceLock::Result InstanceLock::acquire(const char* name) {
    release();
    const std::string folder = lockFolder();
    if (folder.empty()) return kFailed;
    std::string path = folder + "/" + name + ".lock";
    // O_CLOEXEC keeps programs started by exec from inheriting the descriptor, which would hold
    // the lock on.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return kFailed;
    // The lock, not the file, marks a running instance: the system drops it when the process ends,
    // so a leftover file blocks nobody.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may change errno, so it is saved first.
        int e = errno;
        close(fd);
        return e == EWOULDBLOCK ? kHeldElsewhere : kFailed;
    }
    m_fd = fd;
    return kTaken;
}

void InstanceLock::release() {
    if (m_fd < 0) return;
    close(m_fd);  // closing the only descriptor drops the lock; the file stays for the next run
    m_fd = -1;
}

std::string userDataFolder(bool create) {
    std::string base;
    const char* v = getenv("APPDATA");
    // A variable that is set but empty counts as unset, and the next one is tried.
    if (v && *v) {
        base = v;
    } else if ((v = getenv("XDG_DATA_HOME")) && *v) {
        base = v;
    } else if ((v = getenv("HOME")) && *v) {
        base = std::string(v) + "/.local/share";
        if (create) {
            makeDir(std::string(v) + "/.local");
            makeDir(base);
        }
    } else {
        return "";
    }
    base = diskPath(base);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string outer = base + "/Ravenmoor";
    std::string folder = outer + "/mv580/";
    // Room for the longest name the game appends ("bestshot/bs_00_0.dat" and the like).
    if (folder.size() + 64 >= PATH_MAX) return "";
    if (create && (makeDir(outer) != 0 || makeDir(folder) != 0)) return "";
    return folder;
}

std::string programFolder() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string p(buf, static_cast<size_t>(n));
    size_t cut = p.rfind('/');
    // Gives /usr/games for /usr/games/x, without a trailing slash; a program in the root gives
    // "/".
    return cut == std::string::npos ? "" : p.substr(0, cut == 0 ? 1 : cut);
}

void screenSaverOff() { SDL_DisableScreenSaver(); }
void screenSaverOn() { SDL_EnableScreenSaver(); }

}  // namespace mvp
