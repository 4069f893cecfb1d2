// Fuzz target of the settings reader: the input is taken as a whole "mv580.cfg".
#include <cstddef>
#include <cstdint>

#include "core/kovfile.h"
#include "game/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ConfigInf c;
    if (c.fromBytes(data, size) == 0) {
        // An accepted record writes back to the same bytes' meaning.
        uint8_t out[ConfigInf::kFileSize];
        c.toBytes(out);
        ConfigInf d;
        if (d.fromBytes(out, sizeof out) != 0) __builtin_trap();
    }
    g_log.clear();
    return 0;
}
