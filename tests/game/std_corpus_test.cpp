// The stage-file fuzz corpus replayed through the fuzz target itself, with every cut and a sweep of
// overwritten bytes of each input; the sample stage among the inputs must be read as sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/corpus.h"

#include "game/fuzz/std_fuzz.cpp"

namespace {

std::vector<std::pair<std::string, std::vector<uint8_t>>> readCorpus() {
    return mvtest::readCorpusFolder(mvtest::besideSource(__FILE__, "fuzz/corpus/std_fuzz"));
}

}  // namespace

TEST(StdFuzzCorpus, EveryInputAndItsDamagedFormsPassSafely) {
    auto corpus = readCorpus();
    ASSERT_GE(corpus.size(), 4u);
    int sound = 0;
    for (const auto& [name, input] : corpus) {
        StageFileInf s;
        bool ok = parseStageFile(input.data(), static_cast<int>(input.size()), &s) == 0;
        sound += ok;
        if (name == "world01") {
            EXPECT_TRUE(ok);
        }
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
        for (size_t n = 0; n < input.size(); ++n) LLVMFuzzerTestOneInput(input.data(), n);
        std::vector<uint8_t> m = input;
        for (size_t i = 0; i < m.size() && i < 1024; ++i) {
            for (uint8_t v : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}}) {
                uint8_t keep = m[i];
                m[i] = v;
                LLVMFuzzerTestOneInput(m.data(), m.size());
                m[i] = keep;
            }
        }
    }
    EXPECT_GE(sound, 3);
}
