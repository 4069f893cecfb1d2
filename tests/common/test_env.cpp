// Linked into every test program: gives tests a headless video and audio driver and the source
// and build folders, unless the caller's environment already sets them, and starts every test
// with the shared locks on, as the program runs from start-up to exit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/kovthread.h"

namespace {
// A test that turns locking off (to test that state) does not leave later tests without locks.
class SharedLocksOn : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { initSharedLocks(); }
};

struct TestEnv {
    TestEnv() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("MV_SOURCE_DIR", MV_TEST_SOURCE_DIR, 0);
        setenv("MV_BINARY_DIR", MV_TEST_BINARY_DIR, 0);
#ifdef MV_TEST_PROGRAM
        setenv("MV_PROGRAM", MV_TEST_PROGRAM, 0);
#endif
        ::testing::UnitTest::GetInstance()->listeners().Append(new SharedLocksOn);
    }
} g_testEnv;
}  // namespace
