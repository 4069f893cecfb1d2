// One fuzz case of the script engine: loads the input as a script file (or wraps it as the code of
// a sub) and runs it for a bounded number of frames. Shared by the libFuzzer driver and the corpus
// test.
#pragma once
#include <cstddef>
#include <cstdint>

// Input: byte 0 selects the form (bit 0: the rest is a whole script file, else the code of the sub
// "Main"), byte 1 the context's rank mask, byte 2 how often the owner holds an instruction; the rest
// is the file or code. Returns the number of frames run.
int sptFuzzOne(const uint8_t* data, size_t size);
