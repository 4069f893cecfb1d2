// Fuzz target of the wave readers (libFuzzer): the input is taken both as a RIFF WAVE file and as
// a track table whose tracks are read, looping, from the input itself. Built and run by
// scripts/fuzz.sh; the corpus in tests/core/corpus/wave is replayed by the unit tests.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kwave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WaveDataInf w;
    if (parseWave(data, size, &w) == kWaveOk) {
        volatile uint32_t sum = 0;
        for (uint32_t i = 0; i < w.m_size; ++i) sum = sum + w.m_data[i];
    }
    std::vector<uint8_t> buf(4096);
    for (size_t at = 0; at + BgmFormatInf::kRecordSize <= size; at += BgmFormatInf::kRecordSize) {
        BgmFormatInf r;
        if (!r.read(data + at)) break;
        if (!r.isValid(size)) continue;
        CWaveFile f;
        f.OpenFromMemory(data + r.m_offset, r.m_size, &r);
        for (int k = 0; k < 8; ++k) {
            if (f.Read(buf.data(), static_cast<uint32_t>(buf.size())) == 0) f.ResetFile(true, 0);
        }
    }
    return 0;
}
