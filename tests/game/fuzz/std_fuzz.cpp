// Fuzz target of the stage-file reader (libFuzzer). Whatever the reader accepts must hold together:
// every index and range it hands out lies inside what it decoded, which is what the background
// relies on without further checks. Run by scripts/fuzz.sh; its corpus is replayed as a test.
#include <cstddef>
#include <cstdint>

#include "game/stagefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    StageFileInf s;
    if (parseStageFile(data, static_cast<int>(size), &s) != 0) return 0;
    const int quads = static_cast<int>(s.m_quads.size()), count = static_cast<int>(s.m_script.size());
    if (quads > s.m_quadSlots) __builtin_trap();
    int next = 0;
    for (const StdObjectInf& o : s.m_objects) {
        if (o.m_layer >= kStdLayerCount || o.m_firstQuad != next || o.m_quadCount < 0) __builtin_trap();
        next += o.m_quadCount;
    }
    if (next != quads) __builtin_trap();
    for (const StdInstanceInf& i : s.m_instances)
        if (i.m_object < 0 || i.m_object >= static_cast<int>(s.m_objects.size())) __builtin_trap();
    for (const StdInstrInf& in : s.m_script) {
        if (stdArgCount(in.m_op) < 0) __builtin_trap();
        if (in.m_op == 1 && (in.m_jump < 0 || in.m_jump > count)) __builtin_trap();
        if (in.m_op == 14 && (in.m_args[0].i < 0 || in.m_args[0].i > 7)) __builtin_trap();
    }
    return 0;
}
