/*
 * Looks up named byte blocks in a fixed table and hands ResFile a heap copy, which the MemFile
 * methods then read and free.
 */
#include "pack/ResFile.h"

#include <cstdlib>
#include <cstring>

namespace Vrn {

namespace {

struct ResourceInf {
    const char* m_name;
    const uint8_t* m_data;
    uint32_t m_size;
};

constexpr int kMaxResources = 32;
ResourceInf g_resources[kMaxResources];
int g_resourceCount = 0;

}  // namespace

bool addResource(const char* name, const uint8_t* data, uint32_t size) {
    if (!name || (!data && size) || g_resourceCount >= kMaxResources) return false;
    for (int i = 0; i < g_resourceCount; ++i)
        if (std::strcmp(g_resources[i].m_name, name) == 0) return false;
    g_resources[g_resourceCount++] = {name, data, size};
    return true;
}

// Slots keep their old pointers, but every search stops at the count, so they stay out of reach
// until overwritten.
void clearResources() { g_resourceCount = 0; }

bool ResFile::open(const char* name, const char*) {
    close();
    if (!name) return false;
    for (int i = 0; i < g_resourceCount; ++i) {
        const ResourceInf& r = g_resources[i];
        if (std::strcmp(r.m_name, name) != 0) continue;
        // malloc(0) may return null, which would look like lack of memory, so an empty resource
        // asks for one byte.
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(r.m_size ? r.m_size : 1));
        if (!copy) return false;
        if (r.m_size) std::memcpy(copy, r.m_data, r.m_size);
        adopt(copy, r.m_size);
        return true;
    }
    return false;
}

}  // namespace Vrn
