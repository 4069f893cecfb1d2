// Fuzz target of the hint file reader: the input is taken as a whole "help.txt"; every line it
// keeps must fit its room and every count stay within its group.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/pause.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HintTableInf table;
    parseHints(data, size, &table);
    for (int g = 0; g < kHintGroups; g++) {
        if (table.m_count[g] < 0 || table.m_count[g] > kHintsPerGroup) std::abort();
        for (int k = 0; k < table.m_count[g]; k++)
            for (const char* line : table.m_lines[g][k])
                if (std::strlen(line) > static_cast<size_t>(kHintLineChars)) std::abort();
    }
    return 0;
}
