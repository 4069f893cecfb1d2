#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <string>
#include <vector>

// The fuzz target itself, so the corpus runs through exactly what the fuzzer runs.
#include "core/fuzz/wave_fuzz.cpp"

namespace {

std::vector<std::vector<uint8_t>> readCorpus() {
    std::string dir = std::string(__FILE__);
    dir = dir.substr(0, dir.rfind('/')) + "/corpus/wave";
    std::vector<std::vector<uint8_t>> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        FILE* f = std::fopen((dir + "/" + e->d_name).c_str(), "rb");
        if (!f) continue;
        std::vector<uint8_t> data;
        int c;
        while ((c = std::fgetc(f)) != EOF) data.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        out.push_back(std::move(data));
    }
    closedir(d);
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
