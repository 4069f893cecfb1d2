// Linked into every test program: gives tests a headless video and audio driver and the source
// and build folders, unless the caller's environment already sets them.
#include <cstdlib>

namespace {
struct TestEnv {
    TestEnv() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("MV_SOURCE_DIR", MV_TEST_SOURCE_DIR, 0);
        setenv("MV_BINARY_DIR", MV_TEST_BINARY_DIR, 0);
#ifdef MV_TEST_PROGRAM
        setenv("MV_PROGRAM", MV_TEST_PROGRAM, 0);
#endif
    }
} g_testEnv;
}  // namespace
