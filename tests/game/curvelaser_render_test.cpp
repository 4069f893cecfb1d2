// A curved laser on the OpenGL device: its body is one textured strip of its width along the
// nodes, bending with them, drawn where the play field puts them on screen.
#include <gtest/gtest.h>

#include <cmath>

#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "game/curvelaser.h"
#include "game/mother.h"
#include "platform/support/gldevice.h"

namespace {

constexpr uint32_t kBand = 0xFF30C060u;

class CurveLaserRender : public mvtest::SprtRenderSuite {
protected:
    mvp::TextureId oldTarget = 0;

    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        startSprites();
        // "bullet.anm": one 8 x 8 texture of a single colour; every image shows all of it, every
        // script shows image 0 and waits.
        std::vector<uint8_t> px(8 * 8 * 4);
        for (int i = 0; i < 64; i++) mvp::writeTexel(mvp::TexFormat::A8R8G8B8, kBand, &px[4 * i]);
        AnmBuilder b;
        AnmEntry& e = b.entry(8, 8, 1, "band").embedded(1, 8, 8, px);
        for (int i = 0; i < 512; i++) e.sprite(0, 0, 8, 8);
        for (int s = 0; s < 400; s++) e.script(SprtScript().op(0, 3, {sI(0)}).op(0, 63).build());
        MemFiles::files()["bullet.anm"] = b.build();
        SprtGroupInf* g = ctrl->preloadAnimFile("bullet.anm", kBulletAnmSlot);
        ASSERT_NE(g, nullptr) << g_log.m_text;
        ASSERT_TRUE(mvtest::finishAnimNow(ctrl, g)) << g_log.m_text;
        ASSERT_NE(LaserInf::create(), nullptr) << g_log.m_text;
        oldTarget = g_mother.m_targetA;
        g_mother.m_targetA = 1;
        g_gameSpeed = 1.0f;
        ctrl->resetBatch();
    }
    void TearDown() override {
        if (!ctrl) return;
        LaserInf::release();
        g_mother.m_targetA = oldTarget;
        endSprites();
    }
    std::vector<uint32_t> drawLasers() {
        LaserInf::onDraw(g_laser);
        ctrl->flushBatch();
        return read();
    }
    static bool lit(uint32_t c) { return mvtest::nearColour(c, kBand, 24); }
};

TEST_F(CurveLaserRender, TheStripCoversTheBodyAtItsWidth) {
    LaserParamInf b;
    LaserCurveParamInf& c = b.m_curve;
    c.m_pos = {-100.0f, 200.0f, 0.0f};
    c.m_width = 20.0f;
    c.m_speed = 4.0f;
    c.m_nodeCount = 30;
    c.m_startSound = c.m_exSound = -1;
    // A quarter turn at path time 20 over 20 frames, then straight down.
    c.m_ex[0] = {0.0f, kPi / 40.0f, 20, 20, kExTurn, 0};
    ASSERT_NE(g_laser->spawn(&b, kLaserCurve), 0);
    for (int i = 0; i < 45; i++) g_laser->calc();  // head past the bend, tail before it
    auto* l = static_cast<LaserCurveInf*>(g_laser->first());
    std::vector<uint32_t> px = drawLasers();

    // On every node's centre line the band shows (screen = field + (320, 16)), and 6 px to
    // either side across its direction, within the width of 20; 16 px off, nothing.
    int onBody = 0, offBody = 0;
    for (int i = 1; i < l->nodeCount() - 1; i++) {
        const LaserCurveVtxInf& v = l->m_nodes[i];
        const float x = v.m_pos.x + 320.0f, y = v.m_pos.y + 16.0f;
        const float nx = -std::sin(v.m_angle), ny = std::cos(v.m_angle);
        for (float side : {-6.0f, 0.0f, 6.0f})
            onBody += lit(at(px, static_cast<int>(x + nx * side), static_cast<int>(y + ny * side)));
        for (float side : {-16.0f, 16.0f})
            offBody += lit(at(px, static_cast<int>(x + nx * side), static_cast<int>(y + ny * side)));
    }
    EXPECT_EQ(onBody, 3 * (l->nodeCount() - 2));
    // The bend's inside can come within 16 px of a neighbouring node; the outside never.
    EXPECT_LE(offBody, 4);
    // The body bent: its head runs straight down (angle pi/2), its tail still to the right.
    EXPECT_NEAR(l->m_nodes[0].m_angle, kPi / 2.0f, 1e-3);
    EXPECT_NEAR(l->m_nodes[29].m_angle, 0.0f, 1e-3);
    // Far from the laser the screen stays black.
    EXPECT_EQ(at(px, 600, 40) & 0xFFFFFFu, 0u);
    EXPECT_EQ(at(px, 40, 440) & 0xFFFFFFu, 0u);
}

}  // namespace
