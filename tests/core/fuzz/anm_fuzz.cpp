// Fuzz target of the animation file reader (libFuzzer): the input is "fuzz.anm", read the way the
// loader thread and the main thread read it (preload, then one texture per entry) by a sprite
// manager on the null device. Image names the file gives are served a small PNG, so entries that
// load their texture from a file get past it. A group that loads must keep every table inside its
// file; then each of its scripts runs on a sprite for a few frames. Run by scripts/fuzz.sh; the
// corpus in tests/core/fuzz/corpus/anm_fuzz is replayed as a test.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anmbuild.h"
#include "core/hooks.h"
#include "core/kovfile.h"
#include "core/sprtctrl.h"
#include "core/sprtfunc.h"
#include "platform/gfx.h"

namespace {

const char* const kAnmName = "fuzz.anm";
constexpr int kFrames = 16;
constexpr size_t kMaxInput = 1u << 20;

std::vector<uint8_t> g_anm;
std::vector<uint8_t> g_png;

const std::vector<uint8_t>& member(const char* n) { return std::strcmp(n, kAnmName) == 0 ? g_anm : g_png; }
int memberSize(const char* n) { return static_cast<int>(member(n).size()); }
int memberRead(const char* n, uint8_t* buf, int size) {
    const std::vector<uint8_t>& m = member(n);
    if (static_cast<int>(m.size()) != size) return -1;
    std::memcpy(buf, m.data(), m.size());
    return 0;
}

bool inside(const SprtGroupInf* g, const uint8_t* p, uint64_t n) {
    return p >= g->m_file && static_cast<uint64_t>(p - g->m_file) + n <= g->m_fileSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    static mvp::NullGfxDevice device;
    if (g_png.empty()) g_png = anmPng(4, 4, std::vector<uint32_t>(16, 0xFF4080C0u));
    device.m_record = false;
    g_anm.assign(data, data + size);
    auto* const savedSize = g_arcMemberSize;
    auto* const savedRead = g_arcReadMember;
    SprtCtrlInf* const savedCtrl = g_sprtCtrl;
    g_arcMemberSize = memberSize;
    g_arcReadMember = memberRead;

    auto* ctrl = new SprtCtrlInf(&device);
    ctrl->initQuadBuffer();
    g_sprtCtrl = ctrl;
    installSprtEnv(true);
    if (SprtGroupInf* g = ctrl->loadAnim(kAnmName)) {
        if (!g->ready() || g->m_entryCount <= 0) __builtin_trap();
        for (int i = 0; i < g->m_entryCount; ++i)
            if (g->m_entryOffsets[i] >= g->m_fileSize) __builtin_trap();
        for (int i = 0; i < g->m_scriptCount; ++i)
            if (!inside(g, g->m_scripts[i], g->m_scriptBytes[i])) __builtin_trap();
        for (int i = 0; i < g->m_spriteCount; ++i)
            if (!g->m_sprites[i].m_tex) __builtin_trap();
        const Vec3 at = {192.0f, 224.0f, 0.0f};
        for (int i = 0; i < g->m_scriptCount; ++i) {
            int32_t id = 0;
            ctrl->createSprt(&id, &at, g, i, 1, 0);
        }
        for (int f = 0; f < kFrames; ++f) {
            ctrl->calcWorldList();
            ctrl->calcUiList();
            for (int layer = 0; layer < kSprtLayerCount; ++layer) ctrl->drawLayer(layer);
        }
    }
    // Deleted while installed, so its groups release their textures on its own device; every
    // texture the file made must be gone then.
    delete ctrl;
    if (device.textureCount() != 0) __builtin_trap();
    g_sprtCtrl = savedCtrl;
    g_arcMemberSize = savedSize;
    g_arcReadMember = savedRead;
    g_log.clear();
    return 0;
}
