// The enemy-script fuzz harness runs every enemy instruction with plain operands (its stored
// corpus replays through eclfuzz_corpus).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "eclops.h"
#include "game/support/eclfuzz.h"
#include "sptasm.h"

namespace {

// Operands for a signature: small ints, floats, the enemy's own locals, the sub "A".
std::string operands(const char* sig) {
    std::string s;
    for (const char* p = sig; *p; ++p) {
        switch (*p) {
            case 'i': s += " 3"; break;
            case 'f': s += " 1.5"; break;
            case 'I': s += " $-9984"; break;
            case 'F': s += " $-9980.0"; break;
            default: s += " \"A\""; break;
        }
    }
    return s;
}

// Each instruction runs every frame of a looping enemy. Only these end it before the last frame:
// the kills (killAll, and message, which kills as killAll), an interrupt whose sub "A" ends the
// script, and an orbit whose radius grows 1.5 a frame until the enemy leaves the field.
TEST(EclFuzz, EveryInstructionRunsInALoopingEnemy) {
    std::set<std::string> ended;
    for (int i = 0; i < kEclOpCount; ++i) {
        const SptAsmOpInf& o = kEclOps[i];
        SptAsmInf as;
        addEclOps(&as);
        std::vector<uint8_t> image;
        const std::string text =
            std::string("sub A\nend\nsub Main\ntop:\n") + o.m_name + operands(o.m_sig) + "\n1: jmp top\n";
        ASSERT_EQ(as.assemble(text, &image), 0) << o.m_name << ": " << as.m_error;
        std::vector<uint8_t> data = {1, 2, 7};
        data.insert(data.end(), image.begin(), image.end());
        const int frames = eclFuzzOne(data.data(), data.size());
        EXPECT_GE(frames, 1) << o.m_name;
        if (frames < kEclFuzzFrames) ended.insert(o.m_name);
    }
    EXPECT_EQ(ended, (std::set<std::string>{"interrupt", "killAll", "message", "orbitTo"}));
}

}  // namespace
