// The title's main menu on the OpenGL device: the six entries of the generated "title.anm", worded
// in the private font, one under the other, the lit one brighter than the dim ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "game/title.h"
#include "platform/support/gldevice.h"
#include "titleanm.h"

namespace {

constexpr int kMenuY = 292, kMenuStep = 30;  // where the menu script puts its entries

class TitleRender : public mvtest::GlSuite {
protected:
    SprtCtrlInf* ctrl = nullptr;
    SprtGroupInf* group = nullptr;

    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        const std::string font = std::string(MV_TEST_BINARY_DIR) + "/MVSpatial.ttf";
        if (!std::filesystem::exists(font)) GTEST_SKIP() << "no private font beside the program";
        g_funcCtrl = new FuncCtrlInf();
        ctrl = new SprtCtrlInf(dev);
        ctrl->initQuadBuffer();
        MemFiles::files()["title.anm"] = makeTitleAnm(TitleWords(), font.c_str());
        int (*oldSize)(const char*) = g_arcMemberSize;
        int (*oldRead)(const char*, uint8_t*, int) = g_arcReadMember;
        g_arcMemberSize = MemFiles::size;
        g_arcReadMember = MemFiles::read;
        group = ctrl->preloadAnimFile("title.anm", kTitleAnmSlot);
        g_arcMemberSize = oldSize;
        g_arcReadMember = oldRead;
        ASSERT_NE(group, nullptr) << g_log.m_text;
        ASSERT_TRUE(mvtest::finishAnimNow(ctrl, group)) << g_log.m_text;
        ctrl->resetBatch();
    }
    void TearDown() override {
        if (!ctrl) return;
        delete ctrl;
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
    }
    // The brightest channel value along the entry's row band.
    static int rowPeak(const std::vector<uint32_t>& px, int entry) {
        int peak = 0;
        const int y0 = kMenuY + kMenuStep * entry;
        for (int y = y0 - 10; y <= y0 + 10; y++)
            for (int x = 200; x < 440; x++) {
                const uint32_t c = at(px, x, y);
                peak = std::max({peak, int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)});
            }
        return peak;
    }
};

TEST_F(TitleRender, TheMainMenuShowsItsSixEntriesWithTheChosenOneLit) {
    constexpr int kLit = 2;
    Vec3 origin = {0.0f, 0.0f, 0.0f};
    int32_t menu = 0;
    ctrl->createSprt(&menu, &origin, group, kTitleAnmMenu, kTitleLayer, 0);
    ASSERT_NE(ctrl->getSprt(menu), nullptr);
    ctrl->setInterrupt(menu, 3);
    ctrl->setInterrupt(menu, 7 + kLit);
    for (int i = 0; i < 40; i++) ctrl->calcWorldList();
    dev->clear(mvp::kClearColor, 0xFF000000u, 1.0f);
    ctrl->drawLayer(kTitleLayer);
    ctrl->flushBatch();
    const std::vector<uint32_t> px = read();
    int dimPeak = 0;
    for (int k = 0; k < kTitleMainEntries; k++) {
        const int peak = rowPeak(px, k);
        if (k == kLit) {
            EXPECT_GT(peak, 230) << "the lit entry's word is white";
        } else {
            EXPECT_GT(peak, 50) << k << ": the entry's word shows";
            EXPECT_LT(peak, 170) << k << ": dimmed";
            dimPeak = std::max(dimPeak, peak);
        }
    }
    EXPECT_LT(dimPeak, rowPeak(px, kLit));
    // Nothing of the menu left or right of its column, nor above its first entry.
    for (int y = 250; y < 470; y += 5)
        for (int x : {20, 150, 490, 620}) EXPECT_EQ(at(px, x, y) & 0xFFFFFFu, 0u) << x << "," << y;
    for (int x = 200; x < 440; x += 4) EXPECT_EQ(at(px, x, 240) & 0xFFFFFFu, 0u) << x;
}

TEST_F(TitleRender, TheBackdropHasNoSeamAtTheScreensEdges) {
    // The backdrop is a small tile scaled up to the whole screen: what its edges filter from must
    // be the tile's own colours, not the images beside it in the texture.
    Vec3 origin = {0.0f, 0.0f, 0.0f};
    int32_t tile = 0;
    ctrl->createSprt(&tile, &origin, group, kTitleAnmBackdropTile, kTitleLayer, 0);
    ASSERT_NE(ctrl->getSprt(tile), nullptr);
    for (int i = 0; i < 40; i++) ctrl->calcWorldList();  // past its fade-in
    dev->clear(mvp::kClearColor, 0xFF000000u, 1.0f);
    ctrl->drawLayer(kTitleLayer);
    ctrl->flushBatch();
    const std::vector<uint32_t> px = read();
    auto near = [](uint32_t a, uint32_t b, int tolerance) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
        return true;
    };
    constexpr int kEdgeInset = 6;  // a pixel this far in shows the tile's own colour
    for (int x = 0; x < 640; x += 4) {
        EXPECT_TRUE(near(at(px, x, 479), at(px, x, 479 - kEdgeInset), 6)) << "bottom at x " << x;
        EXPECT_TRUE(near(at(px, x, 0), at(px, x, kEdgeInset), 6)) << "top at x " << x;
    }
    for (int y = 0; y < 480; y += 4) {
        EXPECT_TRUE(near(at(px, 0, y), at(px, kEdgeInset, y), 2)) << "left at y " << y;
        EXPECT_TRUE(near(at(px, 639, y), at(px, 639 - kEdgeInset, y), 2)) << "right at y " << y;
    }
}

}  // namespace
