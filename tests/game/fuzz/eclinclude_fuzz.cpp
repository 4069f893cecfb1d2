// Fuzz target of the enemy script include lists (libFuzzer): the input is the include area of
// "fuzz.ecl" (its animation and script lists). Every script file a list names is served with the
// same include area, so lists that name each other, themselves or too many files are reached;
// every animation it names is a small sound file, preloaded by a sprite manager on the null
// device from a loader thread. What loads must keep its subs inside their file images. Run by
// scripts/fuzz.sh; the corpus in tests/game/fuzz/corpus/eclinclude_fuzz is replayed as a test.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "anmbuild.h"
#include "core/hooks.h"
#include "core/kovfile.h"
#include "core/sprtctrl.h"
#include "game/enemy.h"
#include "platform/gfx.h"
#include "sprtscript.h"
#include "sptasm.h"

namespace {

const char* const kMainName = "fuzz.ecl";
constexpr size_t kMaxArea = 0xFFF0;  // the container holds the area's length in 16 bits

std::vector<uint8_t> g_area;
std::vector<uint8_t> g_anm;
std::vector<uint8_t> g_member;  // the last member served (sizes are asked before each read)

bool isScript(const char* n) {
    size_t len = std::strlen(n);
    return len >= 4 && std::strcmp(n + len - 4, ".ecl") == 0;
}

const std::vector<uint8_t>& member(const char* n) {
    if (!isScript(n)) return g_anm;
    const std::string sub = std::strcmp(n, kMainName) == 0 ? "Main" : n;
    const std::vector<uint8_t> code(8, 0);
    g_member = sptWriteContainer({{sub, code}}, g_area);
    return g_member;
}
int memberSize(const char* n) { return static_cast<int>(member(n).size()); }
int memberRead(const char* n, uint8_t* buf, int size) {
    const std::vector<uint8_t>& m = member(n);
    if (static_cast<int>(m.size()) != size) return -1;
    std::memcpy(buf, m.data(), m.size());
    return 0;
}

// What loaded keeps its subs and their names inside their file images.
void check(const EclResourceInf& r) {
    if (r.m_fileCount < 0 || r.m_fileCount > kSptMaxFiles) __builtin_trap();
    for (int i = 0; i < r.m_subCount; ++i) {
        const auto& e = r.m_subTable[i];
        if (e.m_file < 0 || e.m_file >= r.m_fileCount) __builtin_trap();
        const uint8_t* file = r.m_files[e.m_file];
        const uint8_t* end = file + r.m_fileSizes[e.m_file];
        const auto* name = reinterpret_cast<const uint8_t*>(e.m_name);
        if (e.m_sub < file || e.m_sub >= end || name < file || name >= end) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxArea) return 0;
    static mvp::NullGfxDevice device;
    if (g_anm.empty()) {
        AnmBuilder b;
        b.entry(16, 16, 1, "@").sprite(0, 0, 16, 16).script(SprtScript().build());
        g_anm = b.build();
    }
    device.m_record = false;
    g_area.assign(data, data + size);
    auto* const savedSize = g_arcMemberSize;
    auto* const savedRead = g_arcReadMember;
    SprtCtrlInf* const savedCtrl = g_sprtCtrl;
    g_arcMemberSize = memberSize;
    g_arcReadMember = memberRead;
    auto* ctrl = new SprtCtrlInf(&device);
    g_sprtCtrl = ctrl;

    // The lists are read on a loader thread, as the game does; this thread makes the textures of
    // what it preloads, one entry per step, until it is done.
    std::atomic<int> done{0};
    std::thread loader([&done] {
        {
            EclResourceInf r;
            r.loadEclFile(kMainName);
            check(r);
        }
        done.store(1);
    });
    while (!done.load()) {
        ctrl->postloadAnimStep();
        std::this_thread::yield();
    }
    loader.join();

    delete ctrl;  // while installed: its groups release their textures on its own device
    if (device.textureCount() != 0) __builtin_trap();
    g_sprtCtrl = savedCtrl;
    g_arcMemberSize = savedSize;
    g_arcReadMember = savedRead;
    g_log.clear();
    return 0;
}
