// Fuzz target of the player file reader: the input is taken as a whole "player.sht".
#include <cstddef>
#include <cstdint>

#include "core/kovfile.h"
#include "game/player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    PlayerShtInf sht;
    parsePlayerSht(data, static_cast<int>(size), &sht);
    g_log.clear();
    return 0;
}
