// libFuzzer driver of the enemy scripts (the fuzz preset builds it; scripts/fuzz.sh runs it).
#include "game/support/eclfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eclFuzzOne(data, size);
    return 0;
}
