// Fuzz target of the score file reader. The first byte chooses the form of the rest: even, a whole
// score file as stored; odd, a chunk stream that is packed and scrambled into a file first, so
// that mutations reach the record walk past the packing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kovfile.h"
#include "game/score.h"
#include "scorewriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1u << 20) return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 1) file = buildScoreFile(file);
    ScoreInf* s = ScoreInf::create("/nonexistent-fuzz-folder/");
    if (!s) return 0;
    s->parse(file.data(), file.size());
    // What was kept writes out and reads back whole.
    const std::vector<uint8_t> again = s->serialize(s->m_header);
    if (s->parse(again.data(), again.size()) != kScoreReadOk) __builtin_trap();
    ScoreInf::release();
    g_log.clear();
    return 0;
}
