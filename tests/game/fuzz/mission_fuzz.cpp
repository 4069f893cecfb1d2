// Fuzz target of the mission file reader: the input is taken as a whole "mission.msg".
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kovfile.h"
#include "game/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of its own size, so any read past the file is caught.
    std::vector<uint8_t> file(data, data + size);
    static MissionExtraInf extra[2][kMissionExtraCount];
    applyMissionFile(file.data(), file.size(), extra);
    clearMissionTexts(extra);
    g_log.clear();
    return 0;
}
