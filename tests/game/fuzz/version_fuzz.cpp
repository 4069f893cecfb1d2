// Fuzz target of the data version member's key lines: the input is taken as the whole member. A
// key line put after it, on a line of its own, is always found, whatever came before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/mother.h"

namespace {
constexpr char kKeyLine[] = "\n\nKEY12 3 4\n";  // two breaks: a double-byte lead may take one
constexpr int kKeyBytes = 5;

int checkMember(const uint8_t* data, size_t size, const char* key, int a, int b) {
    g_mother.m_versionText = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!g_mother.m_versionText) return -1;
    if (size) std::memcpy(g_mother.m_versionText, data, size);
    g_mother.m_versionSize = static_cast<int>(size);
    const int r = checkVersionKey(key, a, b);
    std::free(g_mother.m_versionText);
    g_mother.m_versionText = nullptr;
    g_mother.m_versionSize = 0;
    return r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A key made of the input's first bytes, with numbers from the next two.
    char key[kKeyBytes + 1] = {};
    std::memcpy(key, data, size < kKeyBytes ? size : kKeyBytes);
    const int a = size > kKeyBytes ? static_cast<int8_t>(data[kKeyBytes]) : 0;
    const int b = size > kKeyBytes + 1 ? static_cast<int8_t>(data[kKeyBytes + 1]) : 0;
    const int r = checkMember(data, size, key, a, b);
    if (r != 0 && r != -1) std::abort();
    // The member with a key line after it.
    const size_t extra = sizeof kKeyLine - 1;
    auto* joined = static_cast<uint8_t*>(std::malloc(size + extra));
    if (!joined) return 0;
    if (size) std::memcpy(joined, data, size);
    std::memcpy(joined + size, kKeyLine, extra);
    if (checkMember(joined, size + extra, "KEY12", 3, 4) != 0) std::abort();
    std::free(joined);
    return 0;
}
