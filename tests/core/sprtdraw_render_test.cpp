#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/support/gldevice.h"
#include "support/anmfiles.h"

namespace {

class SprtRender : public mvtest::GlSuite {
protected:
    SprtCtrlInf* ctrl = nullptr;
    SprtGroupInf* group = nullptr;
    std::vector<SprtInf*> owned;
    int (*oldSize)(const char*) = nullptr;
    int (*oldRead)(const char*, uint8_t*, int) = nullptr;

    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        oldSize = g_arcMemberSize;
        oldRead = g_arcReadMember;
        g_arcMemberSize = MemFiles::size;
        g_arcReadMember = MemFiles::read;
        ctrl = new SprtCtrlInf(dev);
        ctrl->initQuadBuffer();
        // Entry 0: a 4 x 4 picture (top rows 0x80C08020, bottom rows opaque white); entry 1: an
        // 8 x 8 checkerboard of blue and white; entry 2: a render target shown whole; entry 3: an
        // empty texture for captures.
        std::vector<uint8_t> pic(4 * 4 * 4), chk(8 * 8 * 4);
        for (int i = 0; i < 16; i++) mvp::writeTexel(mvp::TexFormat::A8R8G8B8, i < 8 ? 0x80C08020u : 0xFFFFFFFFu, &pic[4 * i]);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                mvp::writeTexel(mvp::TexFormat::A8R8G8B8, ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu, &chk[4 * (y * 8 + x)]);
        AnmBuilder b;
        b.entry(4, 4, 1, "p").embedded(1, 4, 4, pic).sprite(0, 0, 4, 2).sprite(0, 0, 4, 4);
        b.entry(8, 8, 1, "c").embedded(1, 8, 8, chk).sprite(0, 0, 8, 8);
        b.entry(640, 480, 1, "@R1").sprite(0, 0, 640, 480);
        b.entry(8, 8, 1, "@");
        MemFiles::files()["r.anm"] = b.build();
        group = ctrl->loadAnim("r.anm");
        ASSERT_NE(group, nullptr) << g_log.m_text;
        ctrl->resetBatch();
    }
    void TearDown() override {
        for (SprtInf* s : owned) delete s;
        delete ctrl;
        g_arcMemberSize = oldSize;
        g_arcReadMember = oldRead;
    }
    SprtInf* sprite(int image, float x, float y, int type = 0, int blend = 0, bool point = true) {
        SprtInf* s = new SprtInf();
        owned.push_back(s);
        s->reset();
        s->setImage(group, image);
        s->m_entityPos = {x, y, 0};
        s->setRenderType(type);
        s->m_flags = (s->m_flags & ~kSprtBlendMask) | (static_cast<uint32_t>(blend) << kSprtBlendShift);
        if (point) s->m_flags2 |= kSprt2Point;
        return s;
    }
};

using mvtest::nearColour;

TEST_F(SprtRender, EveryBlendModeOverAKnownBackground) {
    const uint32_t expect[7] = {0xFF807050u, 0xFFA0A090u, 0xFF002070u, 0xFFC08020u,
                                0xFFB08050u, 0xFF303010u, 0xFF4F705Cu};
    for (int m = 0; m < 7; m++) {
        mvp::Viewport vp;
        vp.m_x = 20 * m;
        vp.m_y = 0;
        vp.m_width = 10;
        vp.m_height = 10;
        ctrl->flushBatch();
        dev->setViewport(vp);
        dev->clear(mvp::kClearColor, 0xFF406080u, 1.0f);
        dev->setViewport(mvp::Viewport());
        ctrl->drawSprt(sprite(0, 20.0f * m + 4, 4, 0, m));  // 4 x 2 at (2..5, 3..4)
    }
    ctrl->flushBatch();
    auto px = read();
    for (int m = 0; m < 7; m++) {
        EXPECT_TRUE(nearColour(at(px, 20 * m + 3, 3), expect[m], 2)) << "mode " << m << std::hex << " got " << at(px, 20 * m + 3, 3);
        EXPECT_EQ(at(px, 20 * m + 1, 3), 0xFF406080u) << "mode " << m;  // outside the quad
        EXPECT_EQ(at(px, 20 * m + 3, 5), 0xFF406080u) << "mode " << m;
    }
}

TEST_F(SprtRender, RenderTypesPlaceTheImageOnWholePixels) {
    ctrl->drawSprt(sprite(1, 100.0f, 100.0f, 0));    // centred, floored: pixels 98-101
    ctrl->drawSprt(sprite(1, 200.0f, 100.0f, 2));    // unfloored: corners 198-202, edges 197.5...
    SprtInf* r = sprite(1, 300.5f, 100.5f, 1);  // edges between pixel centres: 98.5 to 102.5
    r->m_rot.z = kPi;                                 // upside down
    ctrl->drawSprt(r);
    SprtInf* lin = sprite(1, 400.0f, 100.0f, 0, 0, false);
    lin->setScale(2.0f, 2.0f);                        // 8 x 8, linear: rows blend at the middle
    ctrl->drawSprt(lin);
    ctrl->flushBatch();
    auto px = read();
    EXPECT_EQ(at(px, 98, 98), 0xFF604010u);  // 0x80C08020 at alpha 0x80 over black
    EXPECT_EQ(at(px, 101, 101), 0xFFFFFFFFu);
    EXPECT_EQ(at(px, 97, 98), 0xFF000000u);
    EXPECT_EQ(at(px, 102, 101), 0xFF000000u);
    EXPECT_EQ(at(px, 98, 97), 0xFF000000u);
    EXPECT_EQ(at(px, 101, 102), 0xFF000000u);
    EXPECT_EQ(at(px, 300, 99), 0xFFFFFFFFu);  // rotated: white on top
    EXPECT_EQ(at(px, 300, 100), 0xFFFFFFFFu);
    EXPECT_EQ(at(px, 300, 102), 0xFF604010u);
    EXPECT_EQ(at(px, 300, 98), 0xFF000000u);
    EXPECT_EQ(at(px, 300, 103), 0xFF000000u);
    // Linear: rows whose two nearest texels agree are exact, the middle rows mix (the outer rows
    // would mix with the wrapped opposite edge).
    EXPECT_EQ(at(px, 400, 97), 0xFF604010u);
    EXPECT_EQ(at(px, 400, 102), 0xFFFFFFFFu);
    uint32_t mid = at(px, 400, 100);
    for (int sh = 0; sh < 24; sh += 8) {
        uint32_t c = (mid >> sh) & 0xFF, lo = (0xFF604010u >> sh) & 0xFF;
        EXPECT_GT(c, lo + 8) << std::hex << mid;
        EXPECT_LT(c, 0xFFu - 8) << std::hex << mid;
    }
}

TEST_F(SprtRender, FrameComposedThroughARenderTargetStaysExactAndCapturesReadIt) {
    mvp::TextureId rt = group->m_textures[2].m_texture;
    ASSERT_EQ(dev->setRenderTarget(rt), 0);
    dev->clear(mvp::kClearColor | mvp::kClearDepth, 0xFF000000u, 1.0f);
    ctrl->drawSprt(sprite(2, 104.0f, 54.0f, 0, 0, false));  // the checkerboard at 100-107, 50-57
    ctrl->flushBatch();
    ASSERT_EQ(dev->setRenderTarget(0), 0);
    ctrl->drawSprt(sprite(3, 320.0f, 240.0f, 0, 0, false));  // the target, whole screen, linear
    ctrl->flushBatch();
    auto px = read();
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            ASSERT_EQ(at(px, 100 + x, 50 + y), ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu) << x << "," << y;
    EXPECT_EQ(at(px, 99, 50), 0xFF000000u);
    EXPECT_EQ(at(px, 108, 57), 0xFF000000u);
    // Capture 4 x 4 from (102, 52) into texels (1, 1) of the empty texture: exact and opaque.
    ctrl->m_slots[30].store(ctrl->m_slots[23].exchange(nullptr));
    SprtCaptureInf* c = ctrl->freeCapture();
    *c = {30, 3, 1, 1, 4, 4, 102, 52, 4, 4};
    ctrl->runPendingCaptures();
    mvp::TextureId t = group->m_textures[3].m_texture;
    int pitch = 0;
    uint8_t* p = dev->lockTexture(t, &pitch);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(mvp::readTexel(mvp::TexFormat::A8R8G8B8, p + (1 + y) * pitch + 4 * (1 + x)),
                      ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu);
    EXPECT_EQ(mvp::readTexel(mvp::TexFormat::A8R8G8B8, p), 0u);
    ctrl->m_slots[23].store(ctrl->m_slots[30].exchange(nullptr));
}

SprtCameraInf g_cam3d;

TEST_F(SprtRender, ThreeDQuadsGoThroughTheCameraWithTheirTextureTransform) {
    // A camera whose world units are pixels from the screen centre, y down, depth as given.
    g_cam3d = SprtCameraInf{};
    g_cam3d.m_view = mvp::Mat4::identity();
    g_cam3d.m_proj = mvp::Mat4::identity();
    g_cam3d.m_proj.m[0][0] = 1.0f / 320;
    g_cam3d.m_proj.m[1][1] = -1.0f / 240;
    dev->setTransform(mvp::kTransformView, g_cam3d.m_view);
    dev->setTransform(mvp::kTransformProjection, g_cam3d.m_proj);
    g_sprtCtrlHooks.camera = [](int) -> const SprtCameraInf* { return &g_cam3d; };
    mvp::RenderStates rs = dev->renderStates();
    rs.m_fogEnable = false;
    dev->setRenderStates(rs);
    SprtInf* a = sprite(1, -100.0f, 0.0f, 8);  // 4 x 4: pixels 218-221, 238-241
    a->m_entityPos.z = 0.5f;
    ctrl->drawSprt(a);
    SprtInf* b = sprite(1, 100.0f, 0.0f, 8);
    b->m_entityPos.z = 0.5f;
    b->m_uvScroll = {0.0f, 0.5f};  // half a texture down: the white rows come first
    ctrl->drawSprt(b);
    auto px = read();
    g_sprtCtrlHooks = SprtCtrlHooksInf();
    EXPECT_EQ(at(px, 218, 238), 0xFF604010u);
    EXPECT_EQ(at(px, 221, 239), 0xFF604010u);
    EXPECT_EQ(at(px, 218, 240), 0xFFFFFFFFu);
    EXPECT_EQ(at(px, 221, 241), 0xFFFFFFFFu);
    EXPECT_EQ(at(px, 217, 238), 0xFF000000u);
    EXPECT_EQ(at(px, 222, 238), 0xFF000000u);
    EXPECT_EQ(at(px, 218, 237), 0xFF000000u);
    EXPECT_EQ(at(px, 218, 242), 0xFF000000u);
    EXPECT_EQ(at(px, 418, 238), 0xFFFFFFFFu);
    EXPECT_EQ(at(px, 418, 241), 0xFF604010u);
}

}  // namespace
