// One fuzz case of the enemy scripts: the bytes become an enemy script file (or the code of its
// subs), the enemy manager loads it from an in-memory archive, spawns an enemy at "Main" and runs
// a bounded number of frames. Shared by the libFuzzer driver and the corpus test.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kEclFuzzFrames = 64;

// Byte 0: bit 0 set, the rest is a whole script file, else the code of the subs "Main" and "A";
// bits 1-3 the rank value. Byte 1: the rank level / 4 (signed). Byte 2: the random seed. The
// frames run (0 to kEclFuzzFrames).
int eclFuzzOne(const uint8_t* data, size_t size);
