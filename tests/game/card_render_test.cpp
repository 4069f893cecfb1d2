// The spell card's name on the OpenGL device with the sample animation files: the plate and the
// name show at the top of the play field when a card starts and go when it ends, and the card's
// duration is kept.
#include <gtest/gtest.h>

#include <string>

#include "asciianm.h"
#include "core/kovtask.h"
#include "core/sprttext.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "game/ascii.h"
#include "game/card.h"
#include "game/mother.h"
#include "platform/support/gldevice.h"
#include "platform/system.h"
#include "sampleanm.h"

namespace {

// Time in seconds that the card reads through m_clock, so a test sets the measured duration by
// moving this value, however many frames it runs.
double g_now = 0.0;
double fakeClock() { return g_now; }

// Where the sample files put the two sprites: the plate's image and the name's first 200 pixels.
constexpr int kPlateL = kAsciiAnmPlateX - kAsciiAnmPlateWidth / 2,
              kPlateR = kAsciiAnmPlateX + kAsciiAnmPlateWidth / 2;
constexpr int kPlateT = kAsciiAnmPlateY - kAsciiAnmPlateHeight / 2,
              kPlateB = kAsciiAnmPlateY + kAsciiAnmPlateHeight / 2;

class CardRender : public mvtest::SprtRenderSuite {
protected:
    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        startSprites();
        const std::string font = privateFont();
        MemFiles::files()["ascii.anm"] = makeAsciiAnm(font.c_str());
        MemFiles::files()["text.anm"] = makeTextAnm();
        mvp::removePrivateFonts();
        initFonts();
        // A failed ASSERT returns from SetUp at once, so the later steps run only when both
        // animations have loaded.
        ASSERT_NE(ready(kAsciiAnmSlot, "ascii.anm"), nullptr) << g_log.m_text;
        ASSERT_NE(ready(0, "text.anm"), nullptr) << g_log.m_text;
        ASSERT_NE(createAsciiInf(), nullptr) << g_log.m_text;
        ASSERT_NE(CardInf::create(kGamePlay), nullptr);
        g_card->m_clock = fakeClock;
        ctrl->resetBatch();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp skipped, so ctrl can be null here if there was
        // no device.
        if (!ctrl) return;
        delete g_card;
        deleteAsciiInf();
        releaseFonts();
        mvp::removePrivateFonts();
        MemFiles::files().clear();
        endSprites();
    }
    SprtGroupInf* ready(int slot, const char* name) { return mvtest::loadAnimNow(ctrl, name, slot); }
    // Advances sprites and card by n steps without drawing; g_now stays put.
    void frames(int n) {
        for (int i = 0; i < n; i++) {
            ctrl->calcWorldList();
            g_card->calc();
        }
    }
    // Clearing to opaque black means a pixel with any colour must come from the card layer. The
    // flush has to precede read(), or sprites still waiting in the batch would be missing from the
    // pixels.
    std::vector<uint32_t> drawCardLayer() {
        dev->clear(mvp::kClearColor, 0xFF000000u, 1.0f);
        ctrl->drawLayer(kCardLayer);
        ctrl->flushBatch();
        return read();
    }
    struct Counts {
        int lit = 0, white = 0;
    };
    // The right and bottom edges are exclusive. Alpha is masked off because the clear colour
    // 0xFF000000 would otherwise make every pixel count as lit. White needs all three channels
    // above 0xE0, so 0xE1E1E1 counts and 0xE0E0E0 does not.
    Counts count(const std::vector<uint32_t>& px, int l, int t, int r, int b) {
        Counts c;
        for (int y = t; y < b; y++)
            for (int x = l; x < r; x++) {
                const uint32_t v = at(px, x, y) & 0xFFFFFFu;
                c.lit += v != 0;
                c.white += ((v >> 16) & 0xFF) > 0xE0 && ((v >> 8) & 0xFF) > 0xE0 && (v & 0xFF) > 0xE0;
            }
        return c;
    }
};

TEST_F(CardRender, TheNameShowsOnItsPlateWhileTheCardRunsAndItsDurationIsKept) {
    g_now = 50.0;
    g_card->start("Lantern Sign: Turning Wick", 2);
    g_card->captureClearTime();
    frames(30);
    std::vector<uint32_t> px = drawCardLayer();
    const Counts plate = count(px, kPlateL, kPlateT, kPlateR, kPlateB);
    // More than half the rectangle is enough, which leaves room for transparent parts of the
    // image.
    EXPECT_GT(plate.lit, (kPlateR - kPlateL) * (kPlateB - kPlateT) / 2) << "the plate covers its place";
    const Counts name = count(px, kPlateL, kPlateT, kPlateL + 200, kPlateB);
    EXPECT_GT(name.white, 40) << "the name is written in white over the plate";
    // Below the plate the layer is empty.
    EXPECT_EQ(count(px, 0, kPlateB + 4, 640, kPlateB + 60).lit, 0);

    // The clock goes from 50.0 to 62.34 before end(), so the expected time is 12 seconds and 34
    // hundredths; the 30 frames that follow add nothing to it.
    g_now += 12.34;
    g_card->end();
    g_card->captureClearTime();
    frames(30);
    px = drawCardLayer();
    EXPECT_EQ(count(px, 0, 0, 640, 480).lit, 0) << "the plate and the name end with the card";
    EXPECT_EQ(g_card->m_clearTimes[0], encodeClearTime(12, 34));
}

}  // namespace
