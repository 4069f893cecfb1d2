// The program's globals before any code of it ran, and the exit path of the root with a job still
// running.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/sound.h"
#include "core/sprttext.h"
#include "game/mother.h"
#include "pack/File.h"
#include "pack/_ArcMngr.h"

namespace {

constexpr const char* kFreshProcess = "MV_STATICINIT_FRESH";

// Other tests of this program may have run in this process and changed the globals, so the checks
// run in a fresh copy of the program that runs this test alone.
TEST(StaticInit, GlobalsHoldTheirStartValuesBeforeMain) {
    if (!std::getenv(kFreshProcess)) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv(kFreshProcess, "1", 1);
            char self[] = "/proc/self/exe";
            char filter[] = "--gtest_filter=StaticInit.GlobalsHoldTheirStartValuesBeforeMain";
            char* argv[] = {self, filter, nullptr};
            execv(self, argv);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the start values differ in a fresh process (its output above)";
        return;
    }
    EXPECT_EQ(g_mother.m_mainFlags, 0x4240u);
    EXPECT_EQ(g_mother.m_scene, 0);
    EXPECT_EQ(g_mother.m_nextScene, 0);
    EXPECT_EQ(g_mother.m_clearColour, 0xFF000000u);
    EXPECT_EQ(g_mother.m_jobThread.m_running.load(), 0);
    EXPECT_FALSE(g_mother.m_jobThread.m_handle.joinable());
    EXPECT_EQ(g_mother.m_config.m_version, ConfigInf::kVersion);
    EXPECT_EQ(g_mother.m_versionText, nullptr);
    for (const SprtInf* s : g_mother.m_screenSprt) EXPECT_EQ(s, nullptr);
    EXPECT_NE(g_mother.m_sceneOps.createLoading, nullptr);

    const int16_t map[kJoypadMapSize] = {0, 2, 1, 2, -1, -1, -1, -1, -1};
    for (const InputInf& in : g_input)
        for (int i = 0; i < kJoypadMapSize; i++) EXPECT_EQ(in.m_joypadMap[i], map[i]);
    // The settings defaults take their joypad map from input record 0.
    for (int i = 0; i < kJoypadMapSize; i++) EXPECT_EQ(g_mother.m_config.m_joypadMap[i], map[i]);

    for (int i = 0; i < SE_ID_COUNT; i++) {
        EXPECT_EQ(g_sound.m_slots[i].m_def, findSeDef(i));
        EXPECT_EQ(g_sound.m_slots[i].m_buffer, nullptr);
    }
    EXPECT_EQ(g_sound.m_manager, nullptr);

    for (const ARCFILE_INFO& a : Vrn::g_arcTable) EXPECT_EQ(a.m_file, nullptr);
    EXPECT_EQ(g_dataArc.m_file, nullptr);
    EXPECT_EQ(g_dataArc.m_count, 0);
    EXPECT_FALSE(g_textSurface.hasTextSurface());
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(g_log.m_errorFlag, 0);
}

// Leaving the program with a job that only ends on its quit request: the root's exit function
// stops it, so the process ends instead of hanging or aborting on a running thread.
TEST(StaticInit, ExitStopsARunningJob) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        g_mother.StartSubThread([](void*) -> unsigned {
            while (!g_mother.m_jobThread.m_quitRequest.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        });
        std::exit(g_mother.m_jobThread.m_running.load() == 1 ? 0 : 3);
    }
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t r = 0;
    while ((r = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (r == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the process did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
