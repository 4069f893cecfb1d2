// Fuzz target of the replay reader. The first byte chooses the form of the rest: bit 0 clear, a
// whole file as stored (bit 1 set: read as a demo, without the magic test); bit 0 set, a payload
// that is packed and scrambled into a file first, so that mutations reach the payload's checks.
// What is read is also shown as the title's replay list shows it, on a slot row and a user row.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kovfile.h"
#include "game/replay.h"
#include "game/title.h"
#include "replaywriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1u << 20) return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 1) file = buildReplayBytes(file);
    const int checkMagic = (data[0] & 2) ? 0 : 1;
    ReplayFileInf r;
    if (parseReplayFile(file.data(), static_cast<uint32_t>(file.size()), checkMagic, &r) == 0) {
        // What was read writes out and reads back to the same payload.
        const std::vector<uint8_t> payload = buildPayload(r);
        const std::vector<uint8_t> again = buildReplayFile(&r);
        ReplayFileInf back;
        if (parseReplayFile(again.data(), static_cast<uint32_t>(again.size()), 1, &back) != 0)
            __builtin_trap();
        if (buildPayload(back) != payload) __builtin_trap();
        char row[128];
        for (int entry : {0, kTitleReplayEntries - 1}) {
            formatReplayRow(row, sizeof row, entry, &r.m_data, "mv580_ud\x01%n\xff.rpy");
            for (const char* c = row; *c; c++)
                if (*c < 0x20 || *c > 0x7E) __builtin_trap();
        }
    }
    g_log.clear();
    return 0;
}
