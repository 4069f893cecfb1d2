// The frame composition on the OpenGL device: a play-field sprite drawn into render target A is
// copied into B, back into A and onto the back buffer, and arrives unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "core/sprtctrl.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "game/mother.h"
#include "platform/support/gldevice.h"
#include "sampleanm.h"

namespace {

// Neighbouring pixels always differ, so a shift of one pixel along a row or column, or any
// filtering between texels, changes the result. The second colour has three different channel
// values, which also exposes swapped channels in the screenshot.
uint32_t checker(int x, int y) { return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF2040E0u; }

TEST(CompositionRender, PlayFieldSpriteSurvivesTheCopiesPixelForPixel) {
    mvtest::GlDeviceFixture fx;
    // Skipped before a global is touched, so there is nothing to put back.
    if (!fx.m_device) GTEST_SKIP() << "no OpenGL device: " << fx.m_why;
    mvp::GfxDevice* dev = fx.m_device;
    g_main.m_device = dev;
    // File reads are sent to the in-memory files; the old functions are kept for the end of the
    // test.
    auto oldSize = g_arcMemberSize;
    auto oldRead = g_arcReadMember;
    g_arcMemberSize = MemFiles::size;
    g_arcReadMember = MemFiles::read;

    // An 8 x 8 checkerboard sprite; the sample text.anm with its two render targets.
    std::vector<uint8_t> px(8 * 8 * 4);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            mvp::writeTexel(mvp::TexFormat::A8R8G8B8, checker(x, y), &px[4 * (y * 8 + x)]);
    AnmBuilder b;
    b.entry(8, 8, 1, "chk")
        .embedded(1, 8, 8, px)
        .sprite(0, 0, 8, 8)
        .script(SprtScript().op(0, 3, {sI(0)}).op(0, 63).build());
    MemFiles::files()["text.anm"] = makeTextAnm();
    MemFiles::files()["chk.anm"] = b.build();

    // The frames below are run through this list, so it exists before the sprite manager and the
    // root register their tasks.
    g_funcCtrl = new FuncCtrlInf();
    auto* ctrl = new SprtCtrlInf(dev);
    ctrl->initQuadBuffer();
    ctrl->registerTasks();
    installSprtCtrlHooks();
    g_mother.m_mainFlags = kMainAtStart;
    g_mother.initCameras();
    g_mother.registerDrawTasks();
    // The root's screen sprites are made by hand here, so the test deletes them itself at the end.
    for (SprtInf*& s : g_mother.m_screenSprt) s = new SprtInf();
    auto load = [&](const char* name, int slot) {
        SprtGroupInf* g = ctrl->preloadAnimFile(name, slot);
        if (!g) return g;
        if (!mvtest::finishAnimNow(ctrl, g)) return static_cast<SprtGroupInf*>(nullptr);
        return g;
    };
    ASSERT_NE(load("text.anm", 0), nullptr) << g_log.m_text;
    SprtGroupInf* chk = load("chk.anm", 24);
    ASSERT_NE(chk, nullptr) << g_log.m_text;
    // The targets are textures of text.anm, so this has to wait until that file has finished
    // loading. An id of 0 would mean no target.
    g_mother.setupRenderTargets();
    ASSERT_NE(g_mother.m_targetA, 0u);
    ASSERT_NE(g_mother.m_targetB, 0u);

    int32_t id = 0;
    // The position is the sprite's centre: 304 - 4 gives column 300 and 204 - 4 gives row 200.
    Vec3 pos = {304.0f, 204.0f, 0.0f};  // covers pixels 300-307 x 200-207
    ctrl->createSprt(&id, &pos, chk, 0, 0, 0);
    g_mother.m_clearColour = 0xFF000000u;
    auto drawFrames = [&](const char* when) {
        for (int frame = 0; frame < 3; frame++) {  // nothing may pile up from frame to frame
            g_funcCtrl->runCalc();
            dev->beginScene();
            g_funcCtrl->runDraw();
            dev->endScene();
            // Read back row by row, 640 pixels each: pixel (300, 200) is entry 200 * 640 + 300 =
            // 128300.
            std::vector<uint32_t> shot = fx.read();
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++)
                    ASSERT_EQ(shot[(200 + y) * 640 + 300 + x], checker(x, y))
                        << when << " frame " << frame << ": " << x << "," << y;
            // The pixels just above the top left corner and just below the bottom right one must
            // keep the clear colour; a copy that shifts or stretches the picture would spill into
            // them.
            EXPECT_EQ(shot[199 * 640 + 300], 0xFF000000u) << when;
            EXPECT_EQ(shot[208 * 640 + 307], 0xFF000000u) << when;
            EXPECT_EQ(shot[100 * 640 + 20], 0xFF000000u) << when;  // outside the play field
        }
    };
    drawFrames("before a reset");

    // A reset of the device remakes both targets; the composition goes through the new ones.
    mvp::TextureId oldA = g_mother.m_targetA, oldB = g_mother.m_targetB;
    // The reset reaches the root through these hooks. They are put back straight afterwards, since
    // m_mainFlags points at a local variable that ends with this test.
    GameHooksInf savedHooks = g_gameHooks;
    g_gameHooks.m_releaseRenderTargets = [] { g_mother.releaseRenderTargets(); };
    g_gameHooks.m_setupRenderTargets = [] { g_mother.setupRenderTargets(); };
    std::atomic<uint32_t> flags{0};
    g_gameHooks.m_mainFlags = &flags;
    g_main.resetDevice();
    g_gameHooks = savedHooks;
    EXPECT_NE(g_mother.m_targetA, oldA);
    EXPECT_NE(g_mother.m_targetB, oldB);
    ASSERT_TRUE(dev->textureExists(g_mother.m_targetA) && dev->textureExists(g_mother.m_targetB));
    EXPECT_FALSE(dev->textureExists(oldA));
    // Drawn again because matching ids alone would not show that the composition uses the new
    // textures.
    drawFrames("after a reset");

    // The screenshot of that frame: bottom-up rows of B, G, R.
    char tmpl[] = "/tmp/mvshotXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/shot.bmp";
    ASSERT_EQ(snapShotScreen(path.c_str()), 0);
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(f)), {});
    // A 54-byte header and 640 * 480 pixels of three bytes: 54 + 921600.
    ASSERT_EQ(bmp.size(), 921654u);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            // Rows are stored from the bottom, so picture row 200 is file row 279, and its column
            // 300 starts at byte 54 + (279 * 640 + 300) * 3 = 536634. A row of 1920 bytes is a
            // multiple of four and needs no padding.
            const uint8_t* p = &bmp[54 + ((479 - (200 + y)) * 640 + 300 + x) * 3];
            uint32_t c = checker(x, y);
            EXPECT_EQ(p[0], c & 0xFF);
            EXPECT_EQ(p[1], (c >> 8) & 0xFF);
            EXPECT_EQ(p[2], (c >> 16) & 0xFF);
        }
    std::remove(path.c_str());
    rmdir(tmpl);

    // The manager goes first, while the list its tasks were registered with still exists.
    delete ctrl;
    delete g_funcCtrl;
    g_funcCtrl = nullptr;
    for (SprtInf*& s : g_mother.m_screenSprt) {
        delete s;
        s = nullptr;
    }
    g_mother.releaseRenderTargets();
    // Emptied so that later tests do not call into the root through them.
    g_sprtCtrlHooks = SprtCtrlHooksInf();
    g_arcMemberSize = oldSize;
    g_arcReadMember = oldRead;
    g_main.m_device = nullptr;
}

}  // namespace
