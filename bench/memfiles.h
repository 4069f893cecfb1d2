// Benchmarks read their data files from memory: the archive's member reads are pointed at g_files.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/sprtctrl.h"

namespace {

std::map<std::string, std::vector<uint8_t>> g_files;

int memSize(const char* n) {
    auto it = g_files.find(n);
    return it == g_files.end() ? 0 : static_cast<int>(it->second.size());
}

int memRead(const char* n, uint8_t* buf, int size) {
    auto it = g_files.find(n);
    if (it == g_files.end() || static_cast<int>(it->second.size()) != size) return -1;
    std::memcpy(buf, it->second.data(), size);
    return 0;
}

// Preloads name into slot and makes every texture at once (the program does one per frame).
[[maybe_unused]] SprtGroupInf* ready(SprtCtrlInf* ctrl, const char* name, int slot) {
    SprtGroupInf* g = ctrl->preloadAnimFile(name, slot);
    if (!g) return nullptr;
    g->m_cursor.store(1);
    while (g->m_cursor.load() > 0 && ctrl->postloadAnim(g)) {}
    return g;
}

}  // namespace
