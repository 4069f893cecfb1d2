// Lasers on the OpenGL device: a straight laser and an infinite beam draw their stretched body
// from the origin along their angle, as wide as the laser.
#include <gtest/gtest.h>

#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "game/laser.h"
#include "platform/support/gldevice.h"

namespace {

constexpr uint32_t kBody = 0xFFFFFFFFu;

class LaserRender : public mvtest::SprtRenderSuite {
protected:
    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        startSprites();
        // Image 0: opaque white, 16 x 16; every script shows it and waits (interrupt 2 as well).
        std::vector<uint8_t> px(16 * 16 * 4);
        for (int i = 0; i < 16 * 16; i++) mvp::writeTexel(mvp::TexFormat::A8R8G8B8, kBody, &px[4 * i]);
        AnmBuilder b;
        AnmEntry& e = b.entry(16, 16, 1, "@").embedded(1, 16, 16, px);
        for (int i = 0; i < 16; i++) e.sprite(0, 0, 16, 16);
        std::vector<uint8_t> body =
            SprtScript().op(0, 3, {sI(0)}).op(0, 63).op(0, 64, {sI(2)}).op(0, 3, {sI(0)}).op(0, 63).build();
        std::vector<uint8_t> none = SprtScript().op(0, 63).build();
        // The origin glow (scripts 54 on) shows nothing, so only the body lights pixels.
        for (int n = 0; n < 300; n++) e.script(n >= 54 && n < 70 ? none : body);
        MemFiles::files()["bullet.anm"] = b.build();
        // The load has to be finished before LaserInf::create runs, because create fails when the
        // bullet animation is missing.
        SprtGroupInf* g = ctrl->preloadAnimFile("bullet.anm", kBulletAnmSlot);
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(mvtest::finishAnimNow(ctrl, g));
        g_gameSpeed = 1.0f;
        ctrl->resetBatch();
        ASSERT_NE(LaserInf::create(), nullptr) << g_log.m_text;
    }
    void TearDown() override {
        // gtest runs TearDown even after SetUp has skipped; startSprites was not reached then, so
        // ctrl may be null with nothing to release.
        if (!ctrl) return;
        LaserInf::release();
        endSprites();
    }
    std::vector<uint32_t> drawLasers() {
        LaserInf::onDraw(g_laser);
        // Sprites are gathered in a batch, so it is flushed before the pixels are read back;
        // otherwise the last ones could be missing.
        ctrl->flushBatch();
        return read();
    }
    // The mask drops the alpha byte, so an opaque black background still counts as unlit.
    static bool lit(uint32_t c) { return (c & 0xFFFFFFu) != 0; }
};

TEST_F(LaserRender, ALineLaserDrawsFromItsOriginAlongItsAngle) {
    LaserParamInf b;
    LaserLineParamInf& p = b.m_line;
    p.m_pos = {-100.0f, 200.0f, 0.0f};  // screen (220, 216)
    // Starting at the maximum length skips the growth, so one calc pass is enough to show the full
    // 160.
    p.m_startLength = p.m_maxLength = 160.0f;
    p.m_width = 16.0f;
    p.m_startSound = p.m_exSound = -1;
    ASSERT_NE(g_laser->spawn(&b, kLaserLine), 0);
    g_laser->calc();
    std::vector<uint32_t> px = drawLasers();
    // The body covers x 220 to 380 and, half the width to each side of 216, y 208 to 224. The
    // probes near an edge keep 2 to 6 pixels away from it, so the exact rasterisation of the edge
    // does not matter.
    struct {
        int x, y;
        bool on;
    } cases[] = {{224, 216, true},  {300, 216, true},  {376, 216, true},  {300, 210, true},
                 {300, 222, true},  {214, 216, false}, {386, 216, false}, {300, 204, false},
                 {300, 228, false}, {300, 100, false}};
    for (const auto& c : cases) EXPECT_EQ(lit(at(px, c.x, c.y)), c.on) << c.x << "," << c.y;
}

TEST_F(LaserRender, AFullBeamDrawsDownFromItsOriginAtItsWidth) {
    LaserParamInf b;
    LaserInfiniteParamInf& p = b.m_infinite;
    p.m_pos = {0.0f, 100.0f, 0.0f};  // screen (320, 116)
    p.m_angle = kPi / 2.0f;
    p.m_startLength = p.m_maxLength = 200.0f;
    p.m_maxWidth = 32.0f;
    // A warning of 0 frames still leaves the beam widening after the first update; the second
    // passes the empty widening and reaches full width. Hence the two calc passes before the draw.
    p.m_warnFrames = 0;
    p.m_widenFrames = 0;
    p.m_fullFrames = 100;
    p.m_narrowFrames = 10;
    p.m_startSound = -1;
    ASSERT_NE(g_laser->spawn(&b, kLaserInfinite), 0);
    g_laser->calc();  // warning over
    g_laser->calc();  // full width
    ASSERT_EQ(g_laser->first()->m_state, kLaserNormal);
    std::vector<uint32_t> px = drawLasers();
    // At pi/2 the length runs down the screen, from y 116 to 316, and the width of 32 covers x 304
    // to 336. So 306 and 334 are 2 pixels inside, 300 and 340 are 4 outside.
    struct {
        int x, y;
        bool on;
    } cases[] = {{320, 120, true},  {320, 300, true},  {306, 200, true},  {334, 200, true},
                 {320, 106, false}, {320, 326, false}, {300, 200, false}, {340, 200, false}};
    for (const auto& c : cases) EXPECT_EQ(lit(at(px, c.x, c.y)), c.on) << c.x << "," << c.y;
}

}  // namespace
