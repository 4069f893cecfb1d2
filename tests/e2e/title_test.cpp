// The program driven through the title headless with scripted input: boot, the main menu, every
// entry's screen and back, Start into the first scene, the game back to the title, and quit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "game/config.h"
#include "game/title.h"

namespace {

std::string readAll(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int valueAfter(const std::string& text, const std::string& key) {
    size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

// Runs the title probe in a temporary per-user folder; its report, or empty when it failed.
std::string runProbe(std::string* home) {
    char tmpl[] = "/tmp/mvtitleXXXXXX";
    if (!mkdtemp(tmpl)) return "";
    *home = tmpl;
    ConfigInf cfg;
    cfg.setDefaults();
    cfg.m_windowMode = 1;
    cfg.m_options &= ~ConfigInf::kOptAlwaysAsk;
    if (std::system(("mkdir -p '" + *home + "/Ravenmoor/mv580'").c_str()) != 0) return "";
    if (cfg.save((*home + "/Ravenmoor/mv580/").c_str()) != 0) return "";
    const std::string report = *home + "/report.txt";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("APPDATA", home->c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home->c_str(), 1);
        std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
        execl(MV_TITLE_PROBE, MV_TITLE_PROBE, report.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return "";
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return readAll(report);
}

TEST(TitleRun, EveryMenuEntryOpensItsScreenStartPlaysAndCancelQuits) {
    std::string home;
    const std::string r = runProbe(&home);
    ASSERT_FALSE(r.empty()) << "the probe did not finish";
    std::printf("title probe report:\n%s", r.c_str());
    // Start, main menu, level select, replay list, quit, start game, options, music room, manual,
    // waiting for the scene change.
    const std::string states = r.substr(0, r.find('\n'));
    for (int s : {kTitleStart, kTitleMainMenu, kTitleLevelSelect, kTitleReplayList, kTitleQuit,
                  kTitleStartGame, kTitleOptions, kTitleMusicRoom, kTitleManual, kTitleWaitScene})
        EXPECT_NE((states + " ").find(" " + std::to_string(s) + " "), std::string::npos)
            << s << ": " << states;
    EXPECT_NE(r.find("help opened 1 closed 1\n"), std::string::npos) << r;
    // The game's set-up hides the title's menu, which then has its 60 frames before the title goes
    // (a tutorial prompt at the game's start may hold the game's calc pass a few frames longer).
    const int gone = valueAfter(r, "title gone at ");
    EXPECT_GE(gone, kTitleHideFrames) << r;
    EXPECT_LE(gone, kTitleHideFrames + 30) << r;
    EXPECT_NE(r.find("titles 2 second mode 1\n"), std::string::npos) << r;
    EXPECT_NE(r.find("quit 1"), std::string::npos) << r;
    // Start led through the level select, which started its second scene with its mission texts
    // up; back from the game the select came first and was cancelled.
    EXPECT_NE(r.find("select scene 1 cancelled 1 texts 6\n"), std::string::npos) << r;
    const std::string log = readAll(home + "/Ravenmoor/mv580/log.txt");
    EXPECT_EQ(log.find("Load failed"), std::string::npos) << log;
    // Boot to the title's first live frame, for the record (not a pass mark).
    std::printf("boot to the title's first frame: %d ms (loading done at %d ms; the logo keeps 180 frames)\n",
                valueAfter(r, "first title frame ms "), valueAfter(r, "hand-over ms "));
    EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

}  // namespace
