// Grid meshes and lightning on the OpenGL device: the strips show their texture by screen
// position and follow moved vertices; a bolt draws its coloured line strip where its points lie.
#include <gtest/gtest.h>

#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "game/effect.h"
#include "game/mother.h"
#include "game/rmesh.h"
#include "platform/support/gldevice.h"

namespace {

// The picture the strips sample, standing in for the rendered screen: four 4 x 4 quadrants.
uint32_t quadrant(int x, int y) {
    static const uint32_t c[4] = {0xFFE02020u, 0xFF20E020u, 0xFF2020E0u, 0xFFE0E020u};
    return c[(y >= 4 ? 2 : 0) + (x >= 4 ? 1 : 0)];
}
constexpr uint32_t kTopLeft = 0xFFE02020u, kTopRight = 0xFF20E020u, kBottomLeft = 0xFF2020E0u,
                   kBottomRight = 0xFFE0E020u;

class EffectRender : public mvtest::SprtRenderSuite {
protected:
    mvp::TextureId oldTarget = 0;

    SprtGroupInf* load(const char* name, int slot) { return mvtest::loadAnimNow(ctrl, name, slot); }
    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        startSprites();
        // Slot 0: script 82 (the strip sprites') shows the quadrant picture.
        std::vector<uint8_t> px(8 * 8 * 4);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                mvp::writeTexel(mvp::TexFormat::A8R8G8B8, quadrant(x, y), &px[4 * (y * 8 + x)]);
        AnmBuilder text;
        AnmEntry& e = text.entry(8, 8, 1, "q").embedded(1, 8, 8, px).sprite(0, 0, 8, 8);
        for (int s = 0; s < 82; s++) e.script(SprtScript().build());
        e.script(SprtScript().op(0, 3, {sI(0)}).op(0, 63).build());
        MemFiles::files()["text.anm"] = text.build();
        // Slot 6: the bolt's host script 0 shows no image.
        AnmBuilder bullet;
        bullet.entry(16, 16, 1, "@").sprite(0, 0, 16, 16).script(SprtScript().build());
        MemFiles::files()["bullet.anm"] = bullet.build();
        ASSERT_NE(load("text.anm", 0), nullptr) << g_log.m_text;
        ASSERT_NE(load("bullet.anm", kEffectAnmSlot), nullptr) << g_log.m_text;
        oldTarget = g_mother.m_targetA;
        g_mother.m_targetA = 1;
        g_gameSpeed = 1.0f;
        ctrl->resetBatch();
    }
    void TearDown() override {
        if (!ctrl) return;
        delete g_effect;
        g_mother.m_targetA = oldTarget;
        endSprites();
    }
    std::vector<uint32_t> drawLayer(int layer) {
        ctrl->calcWorldList();
        ctrl->drawLayer(layer);
        ctrl->flushBatch();
        return read();
    }
};

using mvtest::nearColour;

TEST_F(EffectRender, GridOverTheScreenShowsThePictureInPlace) {
    RMeshInf m;
    m.init(5, 5);
    ASSERT_EQ(m.m_count, 5);
    m.setGrid(-320.0f, -16.0f, 640.0f, 480.0f);  // the whole screen
    std::vector<uint32_t> px = drawLayer(29);
    struct {
        int x, y;
        uint32_t c;
    } cases[] = {{100, 100, kTopLeft},     {540, 100, kTopRight}, {100, 380, kBottomLeft},
                 {540, 380, kBottomRight}, {200, 150, kTopLeft},  {440, 330, kBottomRight}};
    for (const auto& c : cases)
        EXPECT_TRUE(nearColour(at(px, c.x, c.y), c.c, 8))
            << c.x << "," << c.y << ": " << std::hex << at(px, c.x, c.y);
}

TEST_F(EffectRender, MovedVerticesCarryTheirScreenRegionWithThem) {
    RMeshInf m;
    m.init(4, 4);
    ASSERT_EQ(m.m_count, 4);
    // The left half of the screen, whose UVs cover the picture's left quadrants ...
    m.setGrid(-320.0f, -16.0f, 320.0f, 480.0f);
    // ... moved 320 pixels to the right after the grid was laid.
    for (int k = 0; k < m.m_count * m.m_rows; k++) m.m_vtx[k].x += 320.0f;
    std::vector<uint32_t> px = drawLayer(29);
    struct {
        int x, y;
        uint32_t c;
    } cases[] = {
        {480, 100, kTopLeft}, {480, 380, kBottomLeft}, {160, 100, 0xFF000000u}, {160, 380, 0xFF000000u}};
    for (const auto& c : cases)
        EXPECT_TRUE(nearColour(at(px, c.x, c.y), c.c, 8))
            << c.x << "," << c.y << ": " << std::hex << at(px, c.x, c.y);

    // Hidden strips draw nothing.
    dev->clear(mvp::kClearColor, 0xFF000000u, 1.0f);
    m.clearVmFlag();
    px = drawLayer(29);
    EXPECT_TRUE(nearColour(at(px, 480, 100), 0xFF000000u, 0));
}

TEST_F(EffectRender, BoltDrawsItsLineStripAlongItsPoints) {
    EffectInf* e = EffectInf::create();
    ASSERT_NE(e, nullptr) << g_log.m_text;
    PositionInf p = {};
    p.m_pos = {320.0f, 240.0f, 0.0f};
    int32_t id;
    e->spawn(&id, kEffectLightning, &p);
    SprtInf* s = ctrl->getSprt(id);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 4; i++) ctrl->calcWorldList();
    auto* d = static_cast<const LightningInf*>(s->m_vtx);
    ASSERT_EQ(d->m_timer.m_cur, 5);
    std::vector<uint32_t> px = drawLayer(kEffectBoltLayer);  // a fifth frame, then the draw
    ASSERT_EQ(d->m_timer.m_cur, 6);                          // six points, five segments

    // Near the middle of every drawn segment a pixel is lit, mostly blue (the bolt's colour);
    // beyond its last point, well away from it, the screen stays black.
    auto lit = [&](float fx, float fy) {
        int x = static_cast<int>(fx), y = static_cast<int>(fy);
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                uint32_t c = at(px, x + dx, y + dy);
                if ((c & 0xFF) > 0x60 && (c & 0xFF) > ((c >> 8) & 0xFF)) return true;
            }
        return false;
    };
    for (int i = 0; i < 5; i++) {
        float mx = (d->m_points[i].x + d->m_points[i + 1].x) / 2,
              my = (d->m_points[i].y + d->m_points[i + 1].y) / 2;
        EXPECT_TRUE(lit(mx, my)) << "segment " << i << " at " << mx << "," << my;
    }
    // Five segments of at most 16 pixels stay within 80 of the start.
    int litFar = 0;
    for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4) {
            float dx = x - 320.0f, dy = y - 240.0f;
            if (dx * dx + dy * dy > 100.0f * 100.0f && (at(px, x, y) & 0xFFFFFFu) != 0) litFar++;
        }
    EXPECT_EQ(litFar, 0);
}

TEST_F(EffectRender, ChargeCircleFillsItsRadiusFromTheCentreColour) {
    EffectInf* e = EffectInf::create();
    ASSERT_NE(e, nullptr) << g_log.m_text;
    PositionInf p = {};
    p.m_pos = {0.0f, 224.0f, 0.0f};  // play field: the screen's (320, 240)
    int32_t id;
    e->spawn(&id, kEffectCharge, &p);
    // Its bolts are on the same layer; remove them so that only the circle draws.
    ctrl->calcWorldList();
    for (SprtNodeInf* n = ctrl->m_worldHead; n; n = n->m_next)
        if (n->m_owner->m_id != id) n->m_owner->m_flags |= kSprtDelete;
    auto* d = static_cast<const ChargeInf*>(ctrl->getSprt(id)->m_vtx);
    ASSERT_EQ(d->m_radius, 126.5f);
    ctrl->drawLayer(kEffectBoltLayer);
    ctrl->flushBatch();
    std::vector<uint32_t> px = read();
    // Alpha blending over black: the centre colour 0x40ff0000 shows as a dim red.
    uint32_t centre = at(px, 320, 240);
    EXPECT_GT((centre >> 16) & 0xFF, 0x30u) << std::hex << centre;
    EXPECT_LT(centre & 0xFF, 0x10u) << std::hex << centre;
    EXPECT_EQ(at(px, 320 + 140, 240) & 0xFFFFFFu, 0u);  // outside the radius
    EXPECT_EQ(at(px, 320, 240 - 140) & 0xFFFFFFu, 0u);
}

}  // namespace
