#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/corpus.h"
#include "common/damage.h"

// The fuzz target itself, so the corpus runs through exactly what the fuzzer runs.
#include "core/fuzz/wave_fuzz.cpp"

namespace {

std::vector<std::vector<uint8_t>> readCorpus() {
    std::vector<std::vector<uint8_t>> out;
    for (auto& [name, data] : mvtest::readCorpusFolder(mvtest::besideSource(__FILE__, "corpus/wave")))
        out.push_back(std::move(data));
    return out;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

constexpr int kMaxSpans = 32;

// The places the readers decide on: every chunk header of a RIFF file (and the format chunk's
// body), or every record of a track table with the first bytes of the track it names.
std::vector<mvtest::DamageSpan> structureOf(const std::vector<uint8_t>& in) {
    std::vector<mvtest::DamageSpan> spans;
    const size_t size = in.size();
    if (size >= 12 && std::memcmp(in.data(), "RIFF", 4) == 0) {
        size_t at = 12;
        while (at + 8 <= size && static_cast<int>(spans.size()) < kMaxSpans) {
            uint32_t len = le32(&in[at + 4]);
            bool fmt = std::memcmp(&in[at], "fmt ", 4) == 0;
            spans.push_back({at, fmt ? 8 + 18 : 8});
            at += 8 + static_cast<size_t>(len);
        }
        return spans;
    }
    for (size_t at = 0; at + BgmFormatInf::kRecordSize <= size && static_cast<int>(spans.size()) < kMaxSpans;
         at += BgmFormatInf::kRecordSize) {
        BgmFormatInf r;
        if (!r.read(&in[at])) break;
        spans.push_back({at, BgmFormatInf::kRecordSize});
        if (r.m_offset < size) spans.push_back({r.m_offset, 4});
    }
    return spans;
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
        // Cuts and bytes set to 0x00, 0x7F and 0xFF at the input's structure and spread over the
        // rest; each form is a copy of its own size, so under the sanitizers any read past it is
        // caught.
        for (size_t at : mvtest::damagePositions(input.size(), structureOf(input))) {
            std::vector<uint8_t> cut(input.begin(), input.begin() + static_cast<long>(at));
            LLVMFuzzerTestOneInput(cut.data(), cut.size());
            for (uint8_t v : {0x00, 0x7F, 0xFF}) {
                std::vector<uint8_t> m = input;
                m[at] = v;
                LLVMFuzzerTestOneInput(m.data(), m.size());
            }
        }
    }
    EXPECT_GE(good, 3);  // the seeds include well-formed files
}

// The plan itself: head, tail and marked spans are taken whole, the budget holds, and a small
// input is taken at every byte.
TEST(WaveFuzzCorpus, DamagePositionsCoverTheStructureWithinTheBudget) {
    mvtest::DamagePlanInf plan;
    auto small = mvtest::damagePositions(40, {}, plan);
    ASSERT_EQ(small.size(), 40u);
    for (size_t i = 0; i < small.size(); ++i) EXPECT_EQ(small[i], i);

    const size_t size = 30000;
    auto big = mvtest::damagePositions(size, {{12000, 26}, {29000, 8}}, plan);
    EXPECT_EQ(big.size(), plan.m_budget);
    std::set<size_t> at(big.begin(), big.end());
    for (size_t i = 0; i < plan.m_headBytes; ++i) EXPECT_TRUE(at.count(i)) << i;
    for (size_t i = size - plan.m_tailBytes; i < size; ++i) EXPECT_TRUE(at.count(i)) << i;
    for (size_t i = 12000; i < 12026; ++i) EXPECT_TRUE(at.count(i)) << i;
    for (size_t i = 29000; i < 29008; ++i) EXPECT_TRUE(at.count(i)) << i;
    EXPECT_LT(big.back(), size);
    // The spread reaches the middle of every stretch of the input.
    for (size_t from = 0; from + 1000 <= size; from += 1000)
        EXPECT_NE(at.lower_bound(from), at.lower_bound(from + 1000)) << from;

    // The same input gives the same positions every run.
    EXPECT_EQ(big, mvtest::damagePositions(size, {{12000, 26}, {29000, 8}}, plan));
}
