// libFuzzer driver of the script engine; built by tests/script/fuzz/run.sh.
#include "script/support/sptfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sptFuzzOne(data, size);
    return 0;
}
