// Damaged animation files by the thousand: sound files from the builder, then bytes flipped, words
// overwritten with awkward values and the file cut, each loaded to its end on the null device.
// A load either fails with an error line and an empty slot, or gives a ready group whose tables
// stay inside the file (ASan watches every read).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/anmfiles.h"

namespace {

std::vector<std::vector<uint8_t>> seeds() {
    std::vector<std::vector<uint8_t>> out;
    {
        AnmBuilder b;
        b.entry(16, 16, 1, "@").sprite(0, 0, 8, 8).sprite(8, 8, 8, 8).script(idleScript());
        b.entry(8, 8, 5, "e").embedded(2, 4, 4, std::vector<uint8_t>(32, 0x5A)).sprite(0, 0, 4, 4);
        b.entry(640, 480, 1, "@R").sprite(0, 0, 640, 480);
        out.push_back(b.build());
    }
    {
        AnmBuilder b;
        b.entry(4, 4, 1, "img.png")
            .crop(1, 1)
            .sprite(0, 0, 2, 2)
            .script(SprtScript().op(0, 3, {sI(0)}).label("l").op(1, 4, {sAt("l"), sI(1)}).build());
        out.push_back(b.build());
    }
    return out;
}

TEST_F(SprtManagerTest, DamagedAnimationFilesFailCleanly) {
    std::vector<uint32_t> px(16, 0xFF808080u);
    put("img.png", anmPng(4, 4, px));
    std::mt19937 rng(12345);
    const uint32_t awkward[] = {0u, 1u, 7u, 0xFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u, 64u, 0x10000u};
    int loaded = 0, refused = 0;
    for (const auto& seed : seeds()) {
        for (int round = 0; round < 1500; round++) {
            std::vector<uint8_t> f = seed;
            int kind = round % 3;
            if (kind == 0) {
                for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; k++)
                    f[rng() % f.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            } else if (kind == 1) {
                size_t at = (rng() % (f.size() / 2)) * 2;
                uint32_t v = awkward[rng() % (sizeof awkward / sizeof awkward[0])];
                size_t n = std::min<size_t>(rng() % 2 ? 4 : 2, f.size() - at);
                std::memcpy(&f[at], &v, n);
            } else {
                f.resize(rng() % f.size());
            }
            put("f.anm", f);
            g_log.clear();
            g_log.m_errorFlag = 0;
            SprtGroupInf* g = m_ctrl->loadAnim("f.anm");
            if (!g) {
                refused++;
                // Only a file that cannot be read at all is refused without a line of its own.
                if (!f.empty()) {
                    ASSERT_EQ(g_log.m_errorFlag, 1)
                        << "round " << round << ": a refusal without an error line";
                }
                // A texture that failed may leave its group unready in the slot, never a ready one.
                SprtGroupInf* left = m_ctrl->m_slots[23].load();
                ASSERT_TRUE(!left || !left->ready()) << round;
                m_ctrl->releaseAnim(23);
                continue;
            }
            loaded++;
            ASSERT_TRUE(g->ready());
            for (int i = 0; i < g->m_scriptCount; i++) {
                ASSERT_GE(g->m_scripts[i], g->m_file);
                ASSERT_LE(g->m_scripts[i] + g->m_scriptBytes[i], g->m_file + g->m_fileSize);
            }
            for (int i = 0; i < g->m_spriteCount; i++) ASSERT_NE(g->m_sprites[i].m_tex, nullptr) << round;
            m_ctrl->releaseAnim(23);
        }
    }
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 100);
    EXPECT_EQ(m_dev.textureCount(), 0);
}

}  // namespace
