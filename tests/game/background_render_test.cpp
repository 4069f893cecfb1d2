// The stage background on the OpenGL device: the camera places an object where the projection
// says, the play field is cleared in the fog colour, fog blends by eye distance between its start
// and end, and the depth test keeps the nearer quad whatever the drawing order.
#include <gtest/gtest.h>

#include "core/kovtask.h"
#include "core/main.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "game/background.h"
#include "game/mother.h"
#include "platform/support/gldevice.h"
#include "stdwriter.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kFog = 0xFF204060u;

// One 128 x 32 texture: red, green and white 32 x 32 images; scripts 0-2 show them as 3D quads.
std::vector<uint8_t> stageAnm() {
    std::vector<uint8_t> px(128 * 32 * 4);
    const uint32_t c[4] = {kRed, kGreen, kWhite, kWhite};
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 128; x++)
            mvp::writeTexel(mvp::TexFormat::A8R8G8B8, c[x / 32], &px[4 * (y * 128 + x)]);
    AnmBuilder b;
    AnmEntry& e = b.entry(128, 32, 1, "st").embedded(1, 128, 32, px);
    for (int i = 0; i < 3; i++) e.sprite(32.0f * i + 2, 2, 28, 28);
    for (int i = 0; i < 3; i++) e.script(SprtScript().op(0, 3, {sI(i)}).op(0, 67, {sI(8)}).op(0, 63).build());
    return b.build();
}

class BackGroundRender : public mvtest::GlSuite {
protected:
    SprtCtrlInf* ctrl = nullptr;
    int (*oldSize)(const char*) = nullptr;
    int (*oldRead)(const char*, uint8_t*, int) = nullptr;
    mvp::GfxDevice* oldDevice = nullptr;
    uint32_t oldFlags = 0;

    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        oldSize = g_arcMemberSize;
        oldRead = g_arcReadMember;
        g_arcMemberSize = MemFiles::size;
        g_arcReadMember = MemFiles::read;
        oldDevice = g_main.m_device;
        g_main.m_device = dev;
        g_funcCtrl = new FuncCtrlInf();
        ctrl = new SprtCtrlInf(dev);
        ctrl->initQuadBuffer();
        MemFiles::files()["st.anm"] = stageAnm();
        ASSERT_TRUE(readyAnm()) << g_log.m_text;
        oldFlags = g_mother.m_mainFlags;
        g_mother.m_mainFlags |= kMainPlayFieldViewport;
        g_mother.initCameras();
        g_mother.m_fogState = g_mother.m_depthWriteState = 0xFF;
        g_gameSpeed = 1.0f;
        ctrl->resetBatch();
    }
    void TearDown() override {
        if (!ctrl) return;
        delete g_backGround;
        delete ctrl;
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        g_mother.m_mainFlags = oldFlags;
        g_mother.initCameras();
        g_main.m_device = oldDevice;
        g_arcMemberSize = oldSize;
        g_arcReadMember = oldRead;
    }
    // The stage animation file in the background's slot (a background releases it when it goes).
    bool readyAnm() { return mvtest::loadAnimNow(ctrl, "st.anm", kBgAnmSlotBase) != nullptr; }
    // A stage of 64-unit quads looking along +z from z = -600 with the fog given.
    BackGroundInf* make(StdBuilder& b, float fogStart, float fogEnd) {
        b.anm("st.anm").op(0, 4, {stdF(0), stdF(0), stdF(1)}).op(0, 7, {stdF(0.8f)});
        b.op(0, 8, {stdU(kFog), stdF(fogStart), stdF(fogEnd)});
        MemFiles::files()["t.std"] = b.build();
        BackGroundInf* bg = BackGroundInf::create("t.std", 0);
        EXPECT_NE(bg, nullptr) << g_log.m_text;
        if (!bg) return nullptr;
        bg->restart();
        bg->calc();
        bg->calc();  // the target set in the first frame is the viewing direction from the second
        return bg;
    }
    std::vector<uint32_t> drawn(BackGroundInf* bg) {
        bg->draw();
        ctrl->flushBatch();
        return read();
    }
};

using mvtest::nearColour;

// The colour linear fog gives `c` at eye distance d.
uint32_t fogged(uint32_t c, float d, float start, float end) {
    float f = (end - d) / (end - start);
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        float v = f * ((c >> s) & 0xFF) + (1 - f) * ((kFog >> s) & 0xFF);
        out |= static_cast<uint32_t>(v + 0.5f) << s;
    }
    return out;
}

TEST_F(BackGroundRender, TheCameraPlacesTheObjectAndThePlayFieldIsClearedInTheFogColour) {
    StdBuilder b;
    b.object(0, {0, 0, 0}, {64, 64, 8}).quad(0, 2, {0, 0, 0}, 64, 64);
    b.instance(0, {0, 0, 0});
    BackGroundInf* bg = make(b, 5000, 6000);  // no fog reaches the quad
    ASSERT_NE(bg, nullptr);
    std::vector<uint32_t> px = drawn(bg);
    // 64 units at distance 600 with a vertical field of 0.8 rad over 448 pixels: about 56 pixels.
    const float half = 64.0f / 2 / 600.0f / tanF(0.4f) * 224.0f;
    EXPECT_TRUE(nearColour(at(px, 320, 240), kWhite, 8)) << std::hex << at(px, 320, 240);
    EXPECT_TRUE(nearColour(at(px, 320 + int(half) - 3, 240), kWhite, 8));
    EXPECT_TRUE(nearColour(at(px, 320 + int(half) + 3, 240), kFog, 4))
        << std::hex << at(px, 320 + int(half) + 3, 240);
    EXPECT_TRUE(nearColour(at(px, 320, 240 - int(half) + 3), kWhite, 8));
    EXPECT_TRUE(nearColour(at(px, 320, 240 - int(half) - 3), kFog, 4));
    // The clear covers the play field only.
    EXPECT_TRUE(nearColour(at(px, 130, 20), kFog, 4));
    EXPECT_TRUE(nearColour(at(px, 60, 240), 0xFF000000u, 0)) << std::hex << at(px, 60, 240);
    EXPECT_EQ(bg->m_drawn, 1);
    // The camera moved by the script shows the quad elsewhere: eye 100 units to the right.
    StdBuilder moved;
    moved.object(0, {0, 0, 0}, {64, 64, 8}).quad(0, 2, {0, 0, 0}, 64, 64).instance(0, {0, 0, 0});
    moved.op(0, 2, {stdF(100), stdF(0), stdF(-600)});
    delete bg;
    ASSERT_TRUE(startFrame());
    ASSERT_TRUE(readyAnm());
    bg = make(moved, 5000, 6000);
    ASSERT_NE(bg, nullptr);
    px = drawn(bg);
    const int shifted = 320 - int(100.0f / 600.0f / tanF(0.4f) * 224.0f);
    EXPECT_TRUE(nearColour(at(px, shifted, 240), kWhite, 8)) << std::hex << at(px, shifted, 240);
    EXPECT_TRUE(nearColour(at(px, 320 + 20, 240), kFog, 4));
}

TEST_F(BackGroundRender, FogBlendsByEyeDistanceBetweenItsStartAndEnd) {
    StdBuilder b;
    b.object(0, {0, 0, 0}, {64, 64, 8}).quad(0, 2, {0, 0, 0}, 64, 64);
    // Eye distances 300, 600 and 1100 (past the end), side by side.
    b.instance(0, {-100, 0, -300}).instance(0, {0, 0, 0}).instance(0, {150, 0, 500});
    const float start = 200, end = 1000;
    BackGroundInf* bg = make(b, start, end);
    ASSERT_NE(bg, nullptr);
    std::vector<uint32_t> px = drawn(bg);
    const struct {
        int x;
        float dist;
    } cases[] = {{320 - int(100.0f / 300.0f / tanF(0.4f) * 224.0f), 300},
                 {320, 600},
                 {320 + int(150.0f / 1100.0f / tanF(0.4f) * 224.0f), 1100}};
    for (const auto& c : cases) {
        uint32_t want = fogged(kWhite, c.dist, start, end);
        EXPECT_TRUE(nearColour(at(px, c.x, 240), want, 10))
            << "distance " << c.dist << ": " << std::hex << at(px, c.x, 240) << " want " << want;
    }
}

TEST_F(BackGroundRender, TheNearerQuadWinsWhateverTheOrder) {
    StdBuilder b;
    b.object(0, {0, 0, 0}, {64, 64, 8}).quad(0, 0, {0, 0, 0}, 64, 64);    // red
    b.object(0, {0, 0, 0}, {64, 64, 8}).quad(0, 1, {0, 0, 0}, 256, 256);  // green
    // Red near, drawn first; green farther and larger on screen around it, drawn after.
    b.instance(0, {0, 0, -200}).instance(1, {0, 0, 100});
    BackGroundInf* bg = make(b, 5000, 6000);
    ASSERT_NE(bg, nullptr);
    std::vector<uint32_t> px = drawn(bg);
    EXPECT_TRUE(nearColour(at(px, 320, 240), kRed, 8)) << std::hex << at(px, 320, 240);
    // Where only the farther one lies: red spans about 42 pixels each side, green about 97.
    EXPECT_TRUE(nearColour(at(px, 320 + 60, 240), kGreen, 8)) << std::hex << at(px, 380, 240);
    delete bg;
    // The reverse order gives the same picture.
    ASSERT_TRUE(startFrame());
    ASSERT_TRUE(readyAnm());
    StdBuilder r;
    r.object(0, {0, 0, 0}, {64, 64, 8}).quad(0, 0, {0, 0, 0}, 64, 64);
    r.object(0, {0, 0, 0}, {64, 64, 8}).quad(0, 1, {0, 0, 0}, 256, 256);
    r.instance(1, {0, 0, 100}).instance(0, {0, 0, -200});
    bg = make(r, 5000, 6000);
    ASSERT_NE(bg, nullptr);
    px = drawn(bg);
    EXPECT_TRUE(nearColour(at(px, 320, 240), kRed, 8)) << std::hex << at(px, 320, 240);
    EXPECT_TRUE(nearColour(at(px, 320 + 60, 240), kGreen, 8)) << std::hex << at(px, 380, 240);
}

}  // namespace
