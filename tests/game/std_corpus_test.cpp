// The stage-file fuzz corpus replayed through the fuzz target itself, with every cut and a sweep of
// overwritten bytes of each input; the sample stage among the inputs must be read as sound.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/fuzz/std_fuzz.cpp"

namespace {

std::vector<std::pair<std::string, std::vector<uint8_t>>> readCorpus() {
    std::string dir = std::string(__FILE__);
    dir = dir.substr(0, dir.rfind('/')) + "/fuzz/corpus/std_fuzz";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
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
        out.push_back({e->d_name, std::move(data)});
    }
    closedir(d);
    return out;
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
