// Fuzz target of the demo source reader. What it reads writes out and reads back the same, and
// the replay built from it is read by the program with the same start and buttons.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/kovfile.h"
#include "demowriter.h"
#include "game/replay.h"
#include "game/replaykeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    DemoKeysInf d;
    std::string error;
    if (parseDemoKeys(text, &d, &error) != 0) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    DemoKeysInf back;
    if (parseDemoKeys(demoKeysText(d, "again"), &back, &error) != 0) __builtin_trap();
    if (back.m_held != d.m_held || back.m_randState != d.m_randState || back.m_character != d.m_character ||
        back.m_level != d.m_level || back.m_index != d.m_index)
        __builtin_trap();
    const std::vector<uint8_t> file = demoReplay(d);
    ReplayFileInf r;
    if (parseReplayFile(file.data(), static_cast<uint32_t>(file.size()), 0, &r) != 0) __builtin_trap();
    if (r.m_stage.m_input.size() < d.m_held.size() * REPLAY_FRAME_BYTES) __builtin_trap();
    for (size_t f = 0; f < d.m_held.size(); f++)
        if (r.m_stage.m_input[f * REPLAY_FRAME_BYTES] != d.m_held[f]) __builtin_trap();
    g_log.clear();
    return 0;
}
