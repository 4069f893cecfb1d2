// The start-up, loop and exit path in a child process with a root of the test's own: a calc pass
// that reports restart builds the session again from the restart point, and a quit ends it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "core/sprtctrl.h"
#include "game/config.h"

namespace {

std::string readAll(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// What the child saw of each session.
struct SessionLog {
    static inline int sessions = 0;
    static inline int frames = 0;
    static inline int draws[3] = {};
    static inline SprtCtrlInf* sprites[3] = {};
    static inline int spriteCalcTasks[3] = {};  // calc tasks whose object is the sprite manager
    static inline int drawTasks[3] = {};
    static inline int jobStops = 0;
};

ConfigInf g_testConfig;
std::atomic<uint32_t> g_testFlags = 0;

int calcTask(void*) {
    int s = SessionLog::sessions;
    SessionLog::frames++;
    if (SessionLog::frames == 8) return s == 1 ? kTaskRestart : kTaskQuit;
    return kTaskNext;
}

int drawTask(void*) {
    SessionLog::draws[SessionLog::sessions]++;
    return kTaskNext;
}

int initialize() {
    int s = ++SessionLog::sessions;
    SessionLog::frames = 0;
    if (s < 3) {
        SessionLog::sprites[s] = g_sprtCtrl;
        for (funcChainNode* n = g_funcCtrl->m_calcRoot.m_node.m_next; n; n = n->m_next)
            if (g_sprtCtrl && n->m_owner->m_user == g_sprtCtrl) SessionLog::spriteCalcTasks[s]++;
        for (funcChainNode* n = g_funcCtrl->m_drawRoot.m_node.m_next; n; n = n->m_next)
            SessionLog::drawTasks[s]++;
    }
    g_funcCtrl->addCalcActive(calcTask, nullptr, 1);
    g_funcCtrl->addDrawActive(drawTask, nullptr, 1);
    return 0;
}

// Runs the program's entry in this (child) process and writes what it saw to `out`.
[[noreturn]] void runChild(const std::string& home, const std::string& out) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("APPDATA", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    g_testConfig.setDefaults();
    g_testConfig.m_windowMode = 1;
    g_testConfig.m_options &= ~ConfigInf::kOptAlwaysAsk;
    g_gameHooks = GameHooksInf();
    g_gameHooks.m_settings = &g_testConfig;
    g_gameHooks.m_mainFlags = &g_testFlags;
    g_gameHooks.m_loadConfig = [](const char*) { return 0; };
    g_gameHooks.m_saveConfig = [](const char* folder) { return g_testConfig.save(folder); };
    g_gameHooks.m_initialize = initialize;
    g_gameHooks.m_stopJobThread = [] { SessionLog::jobStops++; };
    char prog[] = "morvane";
    char* argv[] = {prog, nullptr};
    int r = mainEntry(1, argv);
    FILE* f = std::fopen(out.c_str(), "w");
    if (f) {
        std::fprintf(f, "result %d sessions %d\n", r, SessionLog::sessions);
        for (int s = 1; s < 3; s++)
            std::fprintf(f, "session %d sprites %d calc %d layers %d draws %d\n", s,
                         SessionLog::sprites[s] != nullptr, SessionLog::spriteCalcTasks[s],
                         SessionLog::drawTasks[s], SessionLog::draws[s]);
        std::fprintf(f, "after sprites %d controller %d jobstops %d flags %x\n", g_sprtCtrl != nullptr,
                     g_funcCtrl != nullptr, SessionLog::jobStops,
                     g_testFlags.load() & (kMainCloseRequest | kMainQuit2));
        std::fclose(f);
    }
    // No exit handlers: the parent's test framework state is not ours to run down.
    _exit(f ? 0 : 3);
}

TEST(Session, RestartBuildsTheSessionAgainWithAFreshSpriteManagerAndAnEmptiedLog) {
    char tmpl[] = "/tmp/mvsessionXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string home = tmpl;
    const std::string data = home + "/Ravenmoor/mv580/";
    const std::string out = home + "/seen.txt";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) runChild(home, out);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The job thread is stopped twice a session: by the frame that ended it and by the chains'
    // shut-down. Each session made its sprite manager at start-up with its two calc tasks and 29 layer
    // tasks, before the root registered its own; the first four frames
    // of each were not drawn (frames 5-7 were; frame 8 ended the session in its calc pass).
    EXPECT_EQ(readAll(out), "result 0 sessions 2\n"
                            "session 1 sprites 1 calc 2 layers 29 draws 3\n"
                            "session 2 sprites 1 calc 2 layers 29 draws 3\n"
                            "after sprites 0 controller 0 jobstops 4 flags 0\n");
    // The restart emptied the log: it begins with the reboot line and holds the second session only.
    std::string log = readAll(data + "log.txt");
    const std::string reboot = "An option requiring a reboot has occurred, rebooting.\r\n";
    EXPECT_EQ(log.substr(0, reboot.size()), reboot) << log;
    EXPECT_EQ(countOf(log, "Executing with"), 1) << log;
    EXPECT_EQ(countOf(log, "Morvane log"), 0) << log;
    EXPECT_EQ(readAll(data + "mv580.cfg").size(), 60u);
    EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

}  // namespace
