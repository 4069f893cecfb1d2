// Fuzz target of the track table reader: the input is taken as a whole "mvbgm.fmt".
#include <cstddef>
#include <cstdint>

#include "core/kovfile.h"
#include "core/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    SoundInf s;
    s.setBgmTable(data, static_cast<int>(size));
    // Every name the table holds is looked up the way the game asks for it.
    for (size_t i = 0; i < s.m_bgmTable.size(); ++i) {
        const int found = s.findBgm(s.m_bgmTable[i].m_name);
        if (found < 0 || found >= static_cast<int>(s.m_bgmTable.size())) __builtin_trap();
    }
    g_log.clear();
    return 0;
}
