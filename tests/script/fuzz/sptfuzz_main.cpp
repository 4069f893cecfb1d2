// libFuzzer driver of the script engine; scripts/fuzz.sh builds and runs it.
#include "script/support/sptfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sptFuzzOne(data, size);
    return 0;
}
