#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/corpus.h"

// The fuzz target itself, so the corpus runs through exactly what the fuzzer runs.
#include "core/fuzz/wave_fuzz.cpp"

namespace {

std::vector<std::vector<uint8_t>> readCorpus() {
    std::vector<std::vector<uint8_t>> out;
    for (auto& [name, data] : mvtest::readCorpusFolder(mvtest::besideSource(__FILE__, "corpus/wave")))
        out.push_back(std::move(data));
    return out;
}

}  // namespace

TEST(WaveFuzzCorpus, EveryInputAndItsMutationsPassSafely) {
    auto corpus = readCorpus();
    ASSERT_GE(corpus.size(), 5u);
    int good = 0;
    for (const auto& input : corpus) {
        WaveDataInf w;
        good += parseWave(input.data(), input.size(), &w) == kWaveOk;
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
        // Every prefix, and every byte set to 0x00, 0x7F and 0xFF in turn (under the sanitizers
        // in CI these catch any read past the input).
        for (size_t n = 0; n < input.size(); ++n) {
            std::vector<uint8_t> cut(input.begin(), input.begin() + static_cast<long>(n));
            LLVMFuzzerTestOneInput(cut.data(), cut.size());
        }
        for (size_t i = 0; i < input.size(); ++i)
            for (uint8_t v : {0x00, 0x7F, 0xFF}) {
                std::vector<uint8_t> m = input;
                m[i] = v;
                LLVMFuzzerTestOneInput(m.data(), m.size());
            }
    }
    EXPECT_GE(good, 3);  // the seeds include well-formed files
}
