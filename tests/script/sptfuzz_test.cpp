#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "script/support/sptfuzz.h"
#include "sptasm.h"

namespace {

// The fuzzer's corpus (seeds and the cases it found) replays cleanly: no crash under the
// sanitizers, and every case ends within its frame bound.
TEST(SptFuzz, CorpusRunsCleanly) {
    const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "corpus";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int cases = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int frames = sptFuzzOne(data.data(), data.size());
        EXPECT_GE(frames, 0) << e.path();
        EXPECT_LE(frames, 64) << e.path();
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

// A seed that exercises calls, asynchronous contexts, interpolation and owner holds runs its frames.
TEST(SptFuzz, WellFormedSeedRunsAllFrames) {
    SptAsmInf as;
    std::vector<uint8_t> image;
    ASSERT_EQ(as.assemble("sub A\n frame 8\n interp 0 $4.0 10 3 0.0 1.0\n 20: ret\n"
                          "sub Main\n frame 8\n async \"A\"\n top:\n op 200 1\n call \"A\"\n"
                          " 1: jmp top\n",
                          &image),
              0)
        << as.m_error;
    std::vector<uint8_t> data{1, 0xff, 3};
    data.insert(data.end(), image.begin(), image.end());
    EXPECT_EQ(sptFuzzOne(data.data(), data.size()), 64);
}

}  // namespace
