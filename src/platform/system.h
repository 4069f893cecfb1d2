// Process services: single instance, the per-user and program folders, paths, screen saver.
#pragma once
#include <string>

namespace mvp {

// Paths from the game may use backslashes ("snapshot\mv000.bmp"); on disk they are slashes.
std::string diskPath(const std::string& path);

// Creates one folder (an existing one counts as created). 0 on success, -1 otherwise.
int makeDir(const std::string& path);
// Changes the current folder. 0 on success, -1 otherwise.
int changeDir(const std::string& path);

// A lock held for the life of the process and released by the system when it ends (even on a
// crash), so a stale file never blocks a later start. The lock is the user's own: the file is
// named after `name` and lives in $XDG_RUNTIME_DIR, else in the per-user data folder.
class InstanceLock {
public:
    enum Result { kTaken = 0, kHeldElsewhere = 1, kFailed = -1 };
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    Result acquire(const char* name);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The folder the lock files go to (empty when there is none).
std::string lockFolder();

// The per-user data folder: $APPDATA, else $XDG_DATA_HOME, else $HOME/.local/share, then
// "Ravenmoor/mv580/". `create` makes the two folders. Returns the folder with a trailing
// slash, or an empty string when no base exists, the path is too long or a folder cannot be
// made (relative names then resolve against the current folder).
std::string userDataFolder(bool create);

// The folder of the program file, without a trailing slash (empty when unknown).
std::string programFolder();

// Screen blanking for this process only: off during the run, on again at exit. Needs video up.
void screenSaverOff();
void screenSaverOn();

}  // namespace mvp
