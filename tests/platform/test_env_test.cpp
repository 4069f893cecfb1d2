#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// Tests that find fixtures through these variables must see all of them, not only the first.
TEST(TestEnvironment, EveryTestProgramSeesDriversAndFolders) {
    const char* names[] = {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "MV_SOURCE_DIR", "MV_BINARY_DIR"};
    for (const char* n : names) {
        const char* v = std::getenv(n);
        ASSERT_NE(v, nullptr) << n;
        EXPECT_NE(v[0], '\0') << n;
    }
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(std::getenv("MV_SOURCE_DIR")) / "CMakeLists.txt"));
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(std::getenv("MV_BINARY_DIR")) / "CMakeCache.txt"));
}
