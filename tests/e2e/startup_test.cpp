// The whole program, headless: start, run, SIGTERM, and a second start while the first runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string tempDir() {
    char tmpl[] = "/tmp/mve2eXXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

std::string readAll(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// The program: $MV_PROGRAM, else build/<preset>/morvane two folders above this test program.
std::string program() {
    if (const char* p = getenv("MV_PROGRAM")) return p;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string s(self, static_cast<size_t>(n));
    for (int up = 0; up < 3; up++) s = s.substr(0, s.rfind('/'));
    return s + "/morvane";
}

// In a forked child: the program headless with its own per-user, lock and current folders. An
// empty `runtime` leaves $XDG_RUNTIME_DIR unset (the lock then lives in the per-user folder).
[[noreturn]] void execProgram(const std::string& path, const std::string& home, const std::string& cwd,
                              const char* runtime) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("APPDATA", home.c_str(), 1);
    const std::string lockDir = runtime ? runtime : home;
    if (lockDir.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", lockDir.c_str(), 1);
    // Under the sanitizer build the GL driver, unloaded at exit, leaves allocations that
    // show as leaks of an unknown module; every other check stays on.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// Starts the program (see execProgram); a non-empty `errors` receives its standard error.
pid_t start(const std::string& home, const std::string& cwd, const std::string& errors = "",
            const char* runtime = nullptr) {
    std::string path = program();
    if (!exists(path)) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (!errors.empty() && !freopen(errors.c_str(), "w", stderr)) _exit(126);
        execProgram(path, home, cwd, runtime);
    }
    return pid;
}

// Starts the program as on a disk that fills up: no file it writes grows past `bytes` (the write
// fails, as on a full disk, instead of stopping the program). Its standard error goes to the pipe
// whose reading end is put in `*errors` (a pipe is not limited the way a file is).
pid_t startWithFileLimit(const std::string& home, rlim_t bytes, int* errors) {
    std::string path = program();
    int fds[2];
    if (!exists(path) || pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (dup2(fds[1], 2) < 0) _exit(126);
        signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
        rlimit lim;
        getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
        execProgram(path, home, home, nullptr);
    }
    close(fds[1]);
    *errors = fds[0];
    return pid;
}

std::string readFd(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

// Waits for the child to end, at most `seconds`; returns its wait status, or -1 on time-out
// (the child is then killed).
int waitFor(pid_t pid, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Waits until the running program has written its settings file (its start-up got that far).
bool waitForFile(const std::string& p, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (exists(p)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// One run of the program in its own temporary folder, past the point where it wrote its settings.
struct ProgramRun {
    std::string home = tempDir();
    std::string data = home + "/Ravenmoor/mv580/";
    pid_t pid = -1;
    bool startedUp() {
        pid = start(home, home);
        return pid > 0 && waitForFile(data + "mv580.cfg", 20);
    }
    // Sends the signal and returns the wait status (-1: it did not end).
    int stop(int sig) {
        kill(pid, sig);
        return waitFor(pid, 20);
    }
};

const std::string kHeader = "Morvane log\r\n---------------------------------------------- \r\n";

TEST(Program, RunsHeadlessAndEndsNormallyOnSigterm) {
    ASSERT_TRUE(exists(program())) << program();
    ProgramRun run;
    ASSERT_TRUE(run.startedUp());
    const std::string& data = run.data;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = run.stop(SIGTERM);
    ASSERT_NE(status, -1) << "did not end after SIGTERM";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string log = readAll(data + "log.txt");
    EXPECT_EQ(log.substr(0, kHeader.size()), kHeader);
    EXPECT_NE(log.find("Executing with"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't open game twice"), std::string::npos);
    // The settings were written again at exit: 60 bytes.
    EXPECT_EQ(readAll(data + "mv580.cfg").size(), 60u);
    EXPECT_TRUE(exists(data + "replay"));
}

TEST(Program, SecondStartIsRefusedAndLeavesTheFirstInstanceAlone) {
    ASSERT_TRUE(exists(program())) << program();
    ProgramRun first;
    ASSERT_TRUE(first.startedUp());
    const std::string& data = first.data;
    std::string elsewhere = tempDir();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string cfgBefore = readAll(data + "mv580.cfg");
    struct stat before;
    ASSERT_EQ(stat((data + "mv580.cfg").c_str(), &before), 0);

    const std::string errors = tempDir() + "/stderr.txt";
    pid_t second = start(first.home, elsewhere, errors);
    int status = waitFor(second, 20);
    ASSERT_NE(status, -1) << "the second start did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The refusal is said on the terminal (and in the log box, which headless goes there too); no
    // log file is left in the current folder.
    const std::string said = readAll(errors);
    EXPECT_NE(said.find("already running"), std::string::npos) << said;
    EXPECT_NE(said.find("Can't open game twice"), std::string::npos) << said;
    EXPECT_FALSE(exists(elsewhere + "/log.txt"));
    struct stat after;
    ASSERT_EQ(stat((data + "mv580.cfg").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readAll(data + "mv580.cfg"), cfgBefore);
    EXPECT_FALSE(exists(data + "log.txt"));

    status = first.stop(SIGTERM);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readAll(data + "log.txt").find("Can't open game twice"), std::string::npos);
}

// Without a runtime folder each user's lock is in their own data folder: a second user's
// running game does not stop the first user's start.
TEST(Program, AnotherUsersRunningGameDoesNotStopThisUsersStart) {
    ASSERT_TRUE(exists(program())) << program();
    const std::string other = tempDir(), mine = tempDir();
    pid_t theirs = start(other, other, "", "");
    ASSERT_GT(theirs, 0);
    ASSERT_TRUE(waitForFile(other + "/Ravenmoor/mv580/mv580.cfg", 20));
    pid_t own = start(mine, mine, "", "");
    ASSERT_GT(own, 0);
    EXPECT_TRUE(waitForFile(mine + "/Ravenmoor/mv580/mv580.cfg", 20)) << "this user's start was stopped";
    for (pid_t p : {own, theirs}) {
        kill(p, SIGTERM);
        int status = waitFor(p, 20);
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const std::string& home : {mine, other}) {
        const std::string log = readAll(home + "/Ravenmoor/mv580/log.txt");
        EXPECT_NE(log.find("Executing with"), std::string::npos) << home << ": " << log;
        EXPECT_EQ(log.find("Can't open game twice"), std::string::npos) << home;
    }
}

// A data folder that fills up during play: the writes at exit fail, the files of the run before
// stay as they were (none half written, no temporary left), and the log box (standard error,
// headless) and standard error name what could not be written.
TEST(Program, AFolderThatFillsUpKeepsTheOldFilesAndSaysWhichCouldNotBeWritten) {
    ASSERT_TRUE(exists(program())) << program();
    // Room for the settings only: the score file and the log are larger.
    const rlim_t limit = 100;
    ProgramRun before;
    const std::string& data = before.data;
    std::string score, log, cfg;
    int status = -1;
    // The score file is written at exit once the boot loading has made it: on a loaded machine
    // (or under a sanitizer) that takes longer, so the first run is given more time until it has.
    for (int waitMs : {300, 1500, 5000, 15000, 30000}) {
        ASSERT_TRUE(before.startedUp());
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        status = before.stop(SIGTERM);
        ASSERT_TRUE(status != -1 && WIFEXITED(status));
        score = readAll(data + "scoremv580.dat");
        log = readAll(data + "log.txt");
        cfg = readAll(data + "mv580.cfg");
        if (score.size() > limit) break;
    }
    ASSERT_LE(cfg.size(), limit);
    ASSERT_GT(score.size(), limit);
    ASSERT_GT(log.size(), limit);

    // Likewise the full run writes the score file only once its boot loading has made it: a run
    // stopped before then is tried again, given longer (each one must keep the files as they were).
    std::string said;
    for (int waitMs : {1500, 5000, 12000, 30000}) {
        int errors = -1;
        pid_t pid = startWithFileLimit(before.home, limit, &errors);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        kill(pid, SIGTERM);
        status = waitFor(pid, 20);
        said = readFd(errors);
        ASSERT_NE(status, -1) << "did not end after SIGTERM";
        if (said.find("Couldn't write the score file") != std::string::npos) break;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("Couldn't write the score file scoremv580.dat."), std::string::npos) << said;
    EXPECT_NE(said.find("Couldn't write the log file " + data + "log.txt."), std::string::npos) << said;
    EXPECT_EQ(readAll(data + "scoremv580.dat"), score);
    EXPECT_EQ(readAll(data + "log.txt"), log);
    EXPECT_EQ(readAll(data + "mv580.cfg").size(), cfg.size());
    EXPECT_EQ(std::system(("test -z \"$(find '" + data + "' -name '*.tmp')\"").c_str()), 0)
        << "a temporary file was left";
    EXPECT_EQ(std::system(("rm -rf '" + before.home + "'").c_str()), 0);
}

TEST(Program, SigintIsACloseRequestToo) {
    ASSERT_TRUE(exists(program())) << program();
    ProgramRun run;
    ASSERT_TRUE(run.startedUp());
    const std::string& data = run.data;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = run.stop(SIGINT);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(exists(data + "log.txt"));
}

}  // namespace

TEST(Program, SettingsThatCannotBeWrittenStopTheStartWithTheErrorLines) {
    const std::string home = tempDir();
    const std::string data = home + "/Ravenmoor/mv580/";
    ASSERT_EQ(std::system(("mkdir -p '" + data + "mv580.cfg'").c_str()), 0);  // a folder in its place
    pid_t pid = start(home, home);
    ASSERT_GT(pid, 0);
    int status = waitFor(pid, 20);
    ASSERT_NE(status, -1) << "the program did not stop";
    EXPECT_TRUE(WIFEXITED(status));
    const std::string log = readAll(data + "log.txt");
    EXPECT_NE(log.find("Couldn't find config data, reinitializing.\r\n"
                       "Can't write out file mv580.cfg.\r\n"
                       "Couldn't write to the game directory, is your hard disk full?\r\n"),
              std::string::npos)
        << log;
    struct stat st;
    ASSERT_EQ(stat((data + "mv580.cfg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));  // nothing was put in its place, not even at exit
    EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

// Start-ups whose video cannot be had: no video system, and a GL driver that offers no usable
// context. Each stops with its lines in the log and nothing run.
TEST(Program, VideoThatCannotStartIsLoggedWithItsReasonAndStopsTheStart) {
    struct Case {
        const char* driver;
        const char* glOverride;  // null: left alone
        const char* expected;
    };
    const Case cases[] = {
        {"no-such-video-driver", nullptr, "Somehow, couldn't draw the Direct3D object.\r\n"},
        {"offscreen", "1.1", "OpenGL 3.3 context failed: "},
    };
    const std::string path = program();
    ASSERT_TRUE(exists(path)) << path;
    for (const Case& k : cases) {
        const std::string home = tempDir();
        const std::string data = home + "/Ravenmoor/mv580/";
        pid_t pid = fork();
        if (pid == 0) {
            setenv("SDL_VIDEODRIVER", k.driver, 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("APPDATA", home.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
            if (k.glOverride) setenv("MESA_GL_VERSION_OVERRIDE", k.glOverride, 1);
            std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
            setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
            if (chdir(home.c_str()) != 0) _exit(127);
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        int status = waitFor(pid, 20);
        ASSERT_NE(status, -1) << k.driver << ": the program did not stop";
        EXPECT_TRUE(WIFEXITED(status)) << k.driver;
        const std::string log = readAll(data + "log.txt");
        EXPECT_NE(log.find(k.expected), std::string::npos) << k.driver << log;
        EXPECT_EQ(log.find("Executing with"), std::string::npos) << k.driver << log;
        EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
    }
}
