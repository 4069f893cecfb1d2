// Fuzz target of the manual's page reader (libFuzzer): the input's first byte picks the format of
// the page texture (texture 1 of a small "help.anm" per format), the rest is the page file, read
// into that texture the way the manual shows a page. The texture keeps its size and format
// whatever the page holds. Run by scripts/fuzz.sh; the corpus in
// tests/game/fuzz/corpus/helppage_fuzz is replayed as a test.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anmbuild.h"
#include "core/hooks.h"
#include "core/kovfile.h"
#include "core/sprtanim.h"
#include "core/sprtctrl.h"
#include "game/help.h"
#include "platform/gfx.h"
#include "sprtscript.h"

namespace {

constexpr size_t kMaxInput = 1u << 20;
constexpr int kFirstFormat = 1;  // format 0 is the file's "as the image is"
constexpr int kPageSize = 64;

std::vector<uint8_t> g_anm;
int memberSize(const char*) { return static_cast<int>(g_anm.size()); }
int memberRead(const char*, uint8_t* buf, int size) {
    if (static_cast<int>(g_anm.size()) != size) return -1;
    std::memcpy(buf, g_anm.data(), g_anm.size());
    return 0;
}

struct PagesInf {
    mvp::NullGfxDevice m_device;
    SprtCtrlInf* m_ctrl = nullptr;
    SprtGroupInf* m_groups[kAnmFormatCount] = {};

    PagesInf() {
        m_device.m_record = false;
        m_ctrl = new SprtCtrlInf(&m_device);
        g_sprtCtrl = m_ctrl;
        g_arcMemberSize = memberSize;
        g_arcReadMember = memberRead;
        for (int f = kFirstFormat; f < kAnmFormatCount; ++f) {
            AnmBuilder b;
            b.entry(16, 16, 1, "@").sprite(0, 0, 16, 16).script(SprtScript().build());
            b.entry(kPageSize, kPageSize, f, "@").sprite(0, 0, kPageSize, kPageSize);
            g_anm = b.build();
            m_groups[f] = m_ctrl->loadAnim("help.anm");
            // loadAnim fills slot 23; each format keeps its own slot.
            m_ctrl->m_slots[23].store(nullptr);
        }
        g_arcMemberSize = nullptr;
        g_arcReadMember = nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    static PagesInf pages;
    const int format = kFirstFormat + data[0] % (kAnmFormatCount - kFirstFormat);
    SprtGroupInf* g = pages.m_groups[format];
    if (!g) __builtin_trap();  // the fixture itself must load
    SprtGroupTexInf* page = &g->m_textures[kHelpPageTexture];
    mvp::TextureDesc before, after;
    pages.m_device.textureDesc(page->m_texture, &before);
    loadTextureImage(page, format, data + 1, static_cast<int>(size - 1));
    pages.m_device.textureDesc(page->m_texture, &after);
    if (after.m_width != before.m_width || after.m_height != before.m_height ||
        after.m_format != before.m_format)
        __builtin_trap();
    g_log.clear();
    return 0;
}
