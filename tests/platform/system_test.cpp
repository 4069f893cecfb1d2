/*
 * Tests folder lookup, folder creation and the single-instance lock against the real file system.
 * The tests point environment variables at fresh temporary folders, or at a place under /proc
 * where nothing can be created. The lock builds on the folder lookup: it uses XDG_RUNTIME_DIR when
 * that is set and otherwise the per-user data folder, so the same variables steer both. Changing
 * them affects later calls, not a lock already held.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// mkdtemp writes the unique name over the X's, so the template has to be a writable array. A
// failure gives an empty string.
std::string tempDir() {
    char tmpl[] = "/tmp/mvsysXXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Restores the environment variables a test changes.
struct EnvGuard {
    // Kept apart from unset because a variable that is present but empty is not the same as a
    // missing one.
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> unset;
    void set(const char* k, const char* v) {
        // The old value is copied before setenv runs, since the pointer from getenv may not stay
        // valid after it.
        const char* old = getenv(k);
        if (old) saved.emplace_back(k, old);
        else unset.push_back(k);
        if (v) setenv(k, v, 1);
        else unsetenv(k);
    }
    ~EnvGuard() {
        for (auto& [k, v] : saved) setenv(k.c_str(), v.c_str(), 1);
        for (auto& k : unset) unsetenv(k.c_str());
    }
};

TEST(DiskPath, BackslashesBecomeSlashes) {
    EXPECT_EQ(mvp::diskPath("a\\snapshot\\mv000.bmp"), "a/snapshot/mv000.bmp");
    EXPECT_EQ(mvp::diskPath("/x/y"), "/x/y");
}

TEST(UserDataFolder, FollowsAppdataThenXdgThenHome) {
    std::string t = tempDir();
    // Marks a missing variable, because an empty one is a case of its own: the second row shows
    // that an empty APPDATA is passed over.
    const std::string unset = "<unset>";
    struct Case {
        std::string appdata, xdg, home, expect;
    } cases[] = {
        {t + "/a", t + "/x", t, t + "/a/Ravenmoor/mv580/"},
        {"", t + "/x", t, t + "/x/Ravenmoor/mv580/"},
        {unset, unset, t, t + "/.local/share/Ravenmoor/mv580/"},
        {unset, unset, unset, ""},
    };
    mvp::makeDir(t + "/a");
    mvp::makeDir(t + "/x");
    for (const Case& c : cases) {
        EnvGuard env;
        env.set("APPDATA", c.appdata == unset ? nullptr : c.appdata.c_str());
        env.set("XDG_DATA_HOME", c.xdg == unset ? nullptr : c.xdg.c_str());
        env.set("HOME", c.home == unset ? nullptr : c.home.c_str());
        // Passing true also makes the folder. In the third row .local, share and the two folders
        // below them do not exist yet, so four levels have to be created.
        std::string f = mvp::userDataFolder(true);
        EXPECT_EQ(f, c.expect) << c.appdata;
        if (!f.empty()) {
            EXPECT_TRUE(isDir(f));
        }
    }
}

TEST(UserDataFolder, OverlongOrUncreatableBaseGivesEmptyFolder) {
    EnvGuard env;
    // At 5005 characters this is over the usual Linux path limit of 4096 bytes.
    std::string longBase = "/tmp/" + std::string(5000, 'x');
    env.set("APPDATA", longBase.c_str());
    EXPECT_EQ(mvp::userDataFolder(true), "");
    env.set("APPDATA", "/proc/no-such-place");
    EXPECT_EQ(mvp::userDataFolder(true), "");
    // Without creation the path is only put together, so an unusable base still gives a result.
    EXPECT_EQ(mvp::userDataFolder(false), "/proc/no-such-place/Ravenmoor/mv580/");
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
    std::string t = tempDir();
    EnvGuard env;
    env.set("XDG_RUNTIME_DIR", t.c_str());
    // Both objects live in one process, so the lock has to conflict within a process too; plain
    // fcntl record locks would let the second one in.
    mvp::InstanceLock first, second;
    EXPECT_EQ(first.acquire("Morvane 40 App"), mvp::InstanceLock::kTaken);
    EXPECT_EQ(second.acquire("Morvane 40 App"), mvp::InstanceLock::kHeldElsewhere);
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.acquire("Morvane 40 App"), mvp::InstanceLock::kTaken);
    // A lock file left behind by an ended run does not block.
    EXPECT_EQ(access((t + "/Morvane 40 App.lock").c_str(), F_OK), 0);
}

// Without a runtime folder the lock lives in the per-user data folder: one user's running game
// does not stop another user's start, and a second start of the same user is still refused.
TEST(InstanceLock, WithoutARuntimeFolderEachUserHasTheirOwnLock) {
    const std::string first = tempDir(), second = tempDir();
    EnvGuard env;
    env.set("XDG_RUNTIME_DIR", nullptr);
    env.set("TMPDIR", nullptr);
    env.set("APPDATA", first.c_str());
    // Without the trailing slash that userDataFolder() gives.
    EXPECT_EQ(mvp::lockFolder(), first + "/Ravenmoor/mv580");
    mvp::InstanceLock a, b, again;
    ASSERT_EQ(a.acquire("Morvane 40 App"), mvp::InstanceLock::kTaken);
    EXPECT_EQ(access((first + "/Ravenmoor/mv580/Morvane 40 App.lock").c_str(), F_OK), 0);
    env.set("APPDATA", second.c_str());
    EXPECT_EQ(b.acquire("Morvane 40 App"), mvp::InstanceLock::kTaken);
    EXPECT_EQ(access((second + "/Ravenmoor/mv580/Morvane 40 App.lock").c_str(), F_OK), 0);
    env.set("APPDATA", first.c_str());
    // The first object still holds the lock in this folder; switching the variable only changed
    // where later calls look.
    EXPECT_EQ(again.acquire("Morvane 40 App"), mvp::InstanceLock::kHeldElsewhere);
}

TEST(InstanceLock, UnusableFolderFails) {
    EnvGuard env;
    env.set("XDG_RUNTIME_DIR", "/proc/no-such-place");
    mvp::InstanceLock l;
    EXPECT_EQ(l.acquire("Morvane 40 App"), mvp::InstanceLock::kFailed);
    // No runtime folder and no per-user folder: no lock, and no fall-back to a shared folder.
    env.set("XDG_RUNTIME_DIR", nullptr);
    env.set("APPDATA", "/proc/no-such-place");
    EXPECT_EQ(mvp::lockFolder(), "");
    EXPECT_EQ(l.acquire("Morvane 40 App"), mvp::InstanceLock::kFailed);
}

TEST(ProgramFolder, IsTheFolderOfThisExecutable) {
    std::string f = mvp::programFolder();
    ASSERT_FALSE(f.empty());
    EXPECT_NE(f.back(), '/');
    EXPECT_TRUE(isDir(f));
    char self[4096];
    // readlink adds no terminating zero, so the string below is built from the length n.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // The added slash makes the match end at a whole folder name: /a/b would otherwise pass for
    // /a/bc/prog.
    EXPECT_EQ(std::string(self, n).substr(0, f.size() + 1), f + "/");
}

TEST(MakeDir, ExistingFolderCountsAndAFileDoesNot) {
    std::string t = tempDir();
    EXPECT_EQ(mvp::makeDir(t + "/n"), 0);
    // Names the folder just made, so this covers both the backslash and the existing folder.
    EXPECT_EQ(mvp::makeDir(t + "\\n"), 0);
    FILE* f = fopen((t + "/file").c_str(), "w");
    fclose(f);
    EXPECT_EQ(mvp::makeDir(t + "/file"), -1);
}

}  // namespace
