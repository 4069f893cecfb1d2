/*
 * Renders sprites on a real OpenGL device and checks the pixels that come back. The fixture builds
 * a small animation file in memory, points the global archive hooks at it and loads it through the
 * sprite controller, so no game data is read. The tests queue sprites, flush the batch and only
 * then read the frame, because queued quads reach the device at a flush. Where texels map one to
 * one onto pixels, colours are compared exactly; blended or interpolated values get a tolerance.
 * The last test instead renders the same primitives twice, batched and singly, and expects
 * identical frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/support/gldevice.h"
#include "support/anmfiles.h"

namespace {

class SprtRender : public mvtest::GlSuite {
protected:
    SprtCtrlInf* ctrl = nullptr;
    SprtGroupInf* group = nullptr;
    // Sprites made by sprite(); the fixture deletes them in TearDown, so tests keep only borrowed
    // pointers.
    std::vector<SprtInf*> owned;
    // The archive hooks are process-wide, so the previous pair is kept here and put back after the
    // test.
    int (*oldSize)(const char*) = nullptr;
    int (*oldRead)(const char*, uint8_t*, int) = nullptr;

    void SetUp() override {
        // The skip returns from SetUp at once, so nothing below runs without a device.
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
        // The first 8 of the 16 texels are the top two rows.
        for (int i = 0; i < 16; i++)
            mvp::writeTexel(mvp::TexFormat::A8R8G8B8, i < 8 ? 0x80C08020u : 0xFFFFFFFFu, &pic[4 * i]);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                mvp::writeTexel(mvp::TexFormat::A8R8G8B8, ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu,
                                &chk[4 * (y * 8 + x)]);
        AnmBuilder b;
        // Image numbers run on across entries: 0 is the coloured top half (4 x 2), 1 the whole
        // picture, 2 the checkerboard and 3 the render target. Textures are numbered by entry
        // instead, so the target is texture 2 and the capture texture, which has no sprite, is
        // texture 3.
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
    // Builds a sprite that the fixture owns. The image comes from the loaded group, and the
    // position is the quad's centre for the ordinary types. Point sampling is the default so that
    // an unscaled image shows its texels unmixed.
    SprtInf* sprite(int image, float x, float y, int type = 0, int blend = 0, bool point = true) {
        SprtInf* s = new SprtInf();
        owned.push_back(s);
        // Comes first so that none of the settings below is overwritten.
        s->reset();
        s->setImage(group, image);
        s->m_entityPos = {x, y, 0};
        s->setRenderType(type);
        // Clears the old blend bits before putting in the new mode, leaving the other flags as
        // they were.
        s->m_flags = (s->m_flags & ~kSprtBlendMask) | (static_cast<uint32_t>(blend) << kSprtBlendShift);
        if (point) s->m_flags2 |= kSprt2Point;
        return s;
    }
};

using mvtest::nearColour;

TEST_F(SprtRender, EveryBlendModeOverAKnownBackground) {
    // Red channel, 0xC0 at alpha 0x80 over 0x40: mode 0 mixes, 0x60 + 0x20 = 0x80; mode 1 adds,
    // 0x60 + 0x40 = 0xA0; mode 2 subtracts from the background and stops at 0; mode 3 copies 0xC0;
    // mode 5 multiplies the two, giving 0x30. Modes 4 and 6 weight the source by one minus the
    // background (0x90) or one minus itself (0x2F), then add the background's 0x20, giving 0xB0
    // and 0x4F.
    const uint32_t expect[7] = {0xFF807050u, 0xFFA0A090u, 0xFF002070u, 0xFFC08020u,
                                0xFFB08050u, 0xFF303010u, 0xFF4F705Cu};
    for (int m = 0; m < 7; m++) {
        mvp::Viewport vp;
        vp.m_x = 20 * m;
        vp.m_y = 0;
        vp.m_width = 10;
        vp.m_height = 10;
        // The previous mode's sprite is still queued; it has to be drawn before the small viewport
        // takes effect.
        ctrl->flushBatch();
        // Confines the clear to this mode's 10 x 10 tile, so the tiles already drawn survive.
        dev->setViewport(vp);
        dev->clear(mvp::kClearColor, 0xFF406080u, 1.0f);
        // The full viewport returns before drawing, as the sprite is placed in screen coordinates.
        dev->setViewport(mvp::Viewport());
        ctrl->drawSprt(sprite(0, 20.0f * m + 4, 4, 0, m));  // 4 x 2 at (2..5, 3..4)
    }
    ctrl->flushBatch();
    auto px = read();
    for (int m = 0; m < 7; m++) {
        EXPECT_TRUE(nearColour(at(px, 20 * m + 3, 3), expect[m], 2))
            << "mode " << m << std::hex << " got " << at(px, 20 * m + 3, 3);
        // One pixel left of the quad, then one row below it, both still inside the cleared tile.
        EXPECT_EQ(at(px, 20 * m + 1, 3), 0xFF406080u) << "mode " << m;  // outside the quad
        EXPECT_EQ(at(px, 20 * m + 3, 5), 0xFF406080u) << "mode " << m;
    }
}

TEST_F(SprtRender, RenderTypesPlaceTheImageOnWholePixels) {
    ctrl->drawSprt(sprite(1, 100.0f, 100.0f, 0));  // centred, floored: pixels 98-101
    ctrl->drawSprt(sprite(1, 200.0f, 100.0f, 2));  // unfloored: corners 198-202, edges 197.5...
    SprtInf* r = sprite(1, 300.5f, 100.5f, 1);     // edges between pixel centres: 98.5 to 102.5
    r->m_rot.z = kPi;                              // upside down
    ctrl->drawSprt(r);
    SprtInf* lin = sprite(1, 400.0f, 100.0f, 0, 0, false);
    lin->setScale(2.0f, 2.0f);  // 8 x 8, linear: rows blend at the middle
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
    // The quad covers rows 96 to 103 at two pixels per texel. Row 100 samples at (100.5 - 96) / 2
    // = 2.25, between the centres of texel rows 1 (1.5) and 2 (2.5), so it takes a quarter of the
    // coloured row and three quarters of the white one.
    uint32_t mid = at(px, 400, 100);
    // Blue, green and red in turn; each must lie clearly between the two source colours.
    for (int sh = 0; sh < 24; sh += 8) {
        uint32_t c = (mid >> sh) & 0xFF, lo = (0xFF604010u >> sh) & 0xFF;
        EXPECT_GT(c, lo + 8) << std::hex << mid;
        EXPECT_LT(c, 0xFFu - 8) << std::hex << mid;
    }
}

TEST_F(SprtRender, FrameComposedThroughARenderTargetStaysExactAndCapturesReadIt) {
    // Index 2 is the third entry, the render target.
    mvp::TextureId rt = group->m_textures[2].m_texture;
    ASSERT_EQ(dev->setRenderTarget(rt), 0);
    // Opaque black, so that drawing the target with alpha blending later copies it unchanged.
    dev->clear(mvp::kClearColor | mvp::kClearDepth, 0xFF000000u, 1.0f);
    ctrl->drawSprt(sprite(2, 104.0f, 54.0f, 0, 0, false));  // the checkerboard at 100-107, 50-57
    // Must run while the target is still bound, or the checkerboard would land on the screen.
    ctrl->flushBatch();
    ASSERT_EQ(dev->setRenderTarget(0), 0);
    // A 640 x 480 image centred on the screen puts pixel centres on texel centres, so even linear
    // filtering must not alter a colour.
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
    // The request names slot 30, to which the group has just been moved, then texture 3, the
    // destination corner and size, and last the screen corner and size.
    SprtCaptureInf* c = ctrl->freeCapture();
    *c = {30, 3, 1, 1, 4, 4, 102, 52, 4, 4};
    ctrl->runPendingCaptures();
    mvp::TextureId t = group->m_textures[3].m_texture;
    int pitch = 0;
    uint8_t* p = dev->lockTexture(t, &pitch);
    // The captured corner is 2 right and 2 down inside the checkerboard, an even shift, so the
    // same parity test applies.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(mvp::readTexel(mvp::TexFormat::A8R8G8B8, p + (1 + y) * pitch + 4 * (1 + x)),
                      ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu);
    // Texel (0, 0) lies outside the destination and must stay empty.
    EXPECT_EQ(mvp::readTexel(mvp::TexFormat::A8R8G8B8, p), 0u);
    // Returns the group to the slot it was taken from.
    ctrl->m_slots[23].store(ctrl->m_slots[30].exchange(nullptr));
}

TEST_F(SprtRender, ShapesStripsAndFansGiveTheirPixels) {
    // Owner-filled strip (type 12) and fan (type 11) showing the 8 x 8 checkerboard texel for pixel.
    auto quadVertices = [](SprtInf* s, float x, float y, bool fan) {
        s->m_vtx = std::calloc(4, sizeof(sprtVERTEXC));
        s->m_vtxPairs = 2;
        s->m_i[0] = 2;
        auto* v = static_cast<sprtVERTEXC*>(s->m_vtx);
        const float px[4] = {x, x + 8, x, x + 8}, py[4] = {y, y, y + 8, y + 8}, u[4] = {0, 1, 0, 1},
                    t[4] = {0, 0, 1, 1};
        // A strip zigzags: top left, top right, bottom left, bottom right. A fan walks round the
        // outline, so its last two corners swap.
        const int order[2][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}};  // strip, fan
        for (int i = 0; i < 4; i++) {
            int k = order[fan][i];
            // The half pixel puts the edges between pixel centres: pixel 200 is half a pixel in
            // from 199.5, so u = 0.5 / 8, the centre of the first texel.
            v[i] = {px[k] - 0.5f, py[k] - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, u[k], t[k]};
        }
    };
    SprtInf* strip = sprite(2, 0, 0, 12);
    quadVertices(strip, 200, 300, false);
    SprtInf* fan = sprite(2, 0, 0, 11);
    quadVertices(fan, 220, 300, true);
    // Untextured shapes, centred away from pixel edges: a 4 x 4 rectangle covers 4 x 4 pixels.
    SprtInf* rect = sprite(1, 50.5f, 200.5f, 14);
    rect->m_color = 0xFF20C040u;
    SprtInf* grad = sprite(1, 110.5f, 200.5f, 18);  // 20 x 4: red on the +x side, blue on the -x side
    grad->setScale(5.0f, 1.0f);
    grad->m_color = 0xFFFF0000u;
    grad->m_color2 = 0xFF0000FFu;
    SprtInf* circle = sprite(1, 300.5f, 200.5f, 15);  // radius 4 x 3 = 12, 32 segments
    circle->setScale(3.0f, 3.0f);
    circle->m_i[0] = 32;
    circle->m_color = 0xFF00FF00u;
    circle->m_color2 = 0xFF00FF00u;
    SprtInf* none = sprite(1, 400.5f, 200.5f, 15);  // no segments: nothing
    none->m_i[0] = 0;
    for (SprtInf* s : {strip, fan, rect, grad, circle, none}) ctrl->drawSprt(s);
    ctrl->flushBatch();
    auto px = read();
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint32_t want = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu;
            ASSERT_EQ(at(px, 200 + x, 300 + y), want) << "strip " << x << "," << y;
            ASSERT_EQ(at(px, 220 + x, 300 + y), want) << "fan " << x << "," << y;
        }
    EXPECT_EQ(at(px, 199, 300), 0xFF000000u);
    EXPECT_EQ(at(px, 228, 307), 0xFF000000u);
    for (int y = 199; y <= 202; y++)
        for (int x = 49; x <= 52; x++) EXPECT_EQ(at(px, x, y), 0xFF20C040u) << x << "," << y;
    EXPECT_EQ(at(px, 48, 200), 0xFF000000u);
    EXPECT_EQ(at(px, 53, 200), 0xFF000000u);
    EXPECT_EQ(at(px, 50, 198), 0xFF000000u);
    EXPECT_EQ(at(px, 50, 203), 0xFF000000u);
    // The gradient runs from blue at the left edge to red at the right one.
    uint32_t left = at(px, 101, 200), right = at(px, 120, 200), mid = at(px, 110, 200);
    EXPECT_TRUE(nearColour(left, 0xFF0000FFu, 0x10)) << std::hex << left;
    EXPECT_TRUE(nearColour(right, 0xFFFF0000u, 0x10)) << std::hex << right;
    EXPECT_TRUE(nearColour(mid, 0xFF800080u, 0x10)) << std::hex << mid;
    // Distances from the centre (300.5, 200.5) against the radius of 12: x = 309 is 8.5 away and y
    // = 191 is 9.5, both inside; x = 314 is 13.5 away, and (309, 209) is 12.02 away.
    EXPECT_EQ(at(px, 300, 200), 0xFF00FF00u);
    EXPECT_EQ(at(px, 309, 200), 0xFF00FF00u);
    EXPECT_EQ(at(px, 300, 191), 0xFF00FF00u);
    EXPECT_EQ(at(px, 314, 200), 0xFF000000u);
    EXPECT_EQ(at(px, 309, 209), 0xFF000000u);  // outside the radius on the diagonal
    EXPECT_EQ(at(px, 400, 200), 0xFF000000u);
}

// Has static storage because the camera hooks below are lambdas without captures that return its
// address.
SprtCameraInf g_cam3d;

TEST_F(SprtRender, ThreeDQuadsGoThroughTheCameraWithTheirTextureTransform) {
    // A camera whose world units are pixels from the screen centre, y down, depth as given.
    g_cam3d = SprtCameraInf{};
    g_cam3d.m_view = mvp::Mat4::identity();
    g_cam3d.m_proj = mvp::Mat4::identity();
    // With no perspective, x = -100 becomes -0.3125 and lands on pixel 320 - 100 = 220; the
    // negative y scale makes y grow downwards.
    g_cam3d.m_proj.m[0][0] = 1.0f / 320;
    g_cam3d.m_proj.m[1][1] = -1.0f / 240;
    dev->setTransform(mvp::kTransformView, g_cam3d.m_view);
    dev->setTransform(mvp::kTransformProjection, g_cam3d.m_proj);
    g_sprtCtrlHooks.camera = [](int) -> const SprtCameraInf* { return &g_cam3d; };
    mvp::RenderStates rs = dev->renderStates();
    // Fog would tint the quads and break the exact comparisons.
    rs.m_fogEnable = false;
    dev->setRenderStates(rs);
    SprtInf* a = sprite(1, -100.0f, 0.0f, 8);  // 4 x 4: pixels 218-221, 238-241
    a->m_entityPos.z = 0.5f;
    ctrl->drawSprt(a);
    SprtInf* b = sprite(1, 100.0f, 0.0f, 8);
    b->m_entityPos.z = 0.5f;
    b->m_uvScroll = {0.0f, 0.5f};  // half a texture down: the white rows come first
    ctrl->drawSprt(b);
    ctrl->flushBatch();
    auto px = read();
    // TearDown restores only the archive hooks, so the camera hook is cleared here, before another
    // test can see it.
    g_sprtCtrlHooks = SprtCtrlHooksInf();
    EXPECT_EQ(at(px, 218, 238), 0xFF604010u);
    EXPECT_EQ(at(px, 221, 239), 0xFF604010u);
    EXPECT_EQ(at(px, 218, 240), 0xFFFFFFFFu);
    EXPECT_EQ(at(px, 221, 241), 0xFFFFFFFFu);
    EXPECT_EQ(at(px, 217, 238), 0xFF000000u);
    EXPECT_EQ(at(px, 222, 238), 0xFF000000u);
    EXPECT_EQ(at(px, 218, 237), 0xFF000000u);
    EXPECT_EQ(at(px, 218, 242), 0xFF000000u);
    // The scroll carries the lower rows past the texture's bottom edge, where they wrap round to
    // the coloured rows.
    EXPECT_EQ(at(px, 418, 238), 0xFFFFFFFFu);
    EXPECT_EQ(at(px, 418, 241), 0xFF604010u);
}

// Batched drawing gives the pixels of one draw per primitive. Strips and fans (overlapping,
// blended, linearly filtered, with a crossing band) go into the screen batch as triangles; their
// single draws are the device's own strips and fans. 3D quads (turned, scaled, scrolled, coloured,
// fogged, through a perspective camera) go as one batch; their single draws flush after each one.
TEST_F(SprtRender, BatchedStripsFansAndThreeDQuadsGiveThePixelsOfSingleDraws) {
    constexpr int kStrips = 6, kStripLen = 10, kFans = 4, kFanLen = 9;
    std::vector<std::vector<sprtVERTEXC>> strips, fans;
    for (int k = 0; k < kStrips; k++) {
        std::vector<sprtVERTEXC> v;
        for (int i = 0; i < kStripLen; i++) {
            // Vertices come in pairs: i / 2 picks the column and an odd i the lower edge.
            float x = 40.0f + 37.3f * static_cast<float>(i / 2) + 3.1f * static_cast<float>(k);
            float y = 60.0f + 21.7f * static_cast<float>(k) + ((i & 1) ? 17.4f : 0.0f) +
                      9.3f * std::sin(0.7f * static_cast<float>(i + k));
            // Vertex 5 is on the lower edge, 17.4 below the base line. Moving it up 40 puts it
            // above its own upper edge and into the strip before.
            if (k == kStrips - 1 && i == 5) y -= 40.0f;  // the band crosses itself
            uint32_t c = 0x90000000u + 0x01000000u * static_cast<uint32_t>(11 * i) +
                         0x00FF0000u * static_cast<uint32_t>(i & 1) + 0x0000A0F0u -
                         0x00000A10u * static_cast<uint32_t>(k);
            v.push_back({x, y, 0.0f, 1.0f, c, 0.13f * static_cast<float>(i / 2), (i & 1) ? 0.93f : 0.07f});
        }
        strips.push_back(v);
    }
    for (int k = 0; k < kFans; k++) {
        std::vector<sprtVERTEXC> v;
        float cx = 380.0f + 41.3f * static_cast<float>(k), cy = 150.0f + 27.9f * static_cast<float>(k);
        v.push_back({cx, cy, 0.0f, 1.0f, 0xFFFFFFFFu, 0.5f, 0.5f});
        for (int i = 0; i + 1 < kFanLen; i++) {
            float a = 0.8f * static_cast<float>(i) + 0.3f * static_cast<float>(k);
            // The radius cycles through 45, 52 and 59 while the fan centres are about 50 apart, so
            // neighbouring fans overlap and their blending depends on draw order.
            float r = 45.0f + 7.0f * static_cast<float>(i % 3);
            v.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0.0f, 1.0f,
                         0xA0FF4020u + 0x00001A00u * static_cast<uint32_t>(i), 0.5f + 0.5f * std::cos(a),
                         0.5f + 0.5f * std::sin(a)});
        }
        fans.push_back(v);
    }
    // Lends its image, blend mode and linear filter to the direct calls below; the vertices
    // already carry screen positions.
    SprtInf* owner = sprite(1, 0, 0, 12, 0, false);
    owner->m_color = 0xFFFFFFFFu;
    uint64_t calls = dev->drawCalls();
    for (const auto& v : strips) ASSERT_EQ(ctrl->drawStrip(owner, v.data(), kStripLen), 0);
    for (const auto& v : fans) ASSERT_EQ(ctrl->drawFan(owner, v.data(), kFanLen), 0);
    ctrl->flushBatch();
    EXPECT_EQ(dev->drawCalls() - calls, 2u);  // the strips, then the fans without depth writes
    auto batched = read();
    // Copied before the new frame begins, so the single draws repeat the controller's own states
    // and only depth writing is changed by hand.
    mvp::RenderStates rs = dev->renderStates();
    startFrame();
    // These draws bypass the controller, so the texture has to be bound here.
    dev->setTexture(owner->m_image->m_tex->m_texture);
    rs.m_depthWrite = true;
    dev->setRenderStates(rs);
    for (const auto& v : strips)
        dev->draw(mvp::Primitive::TriangleStrip, mvp::VertexFormat::ScreenTex, v.data(), kStripLen);
    rs.m_depthWrite = false;
    dev->setRenderStates(rs);
    for (const auto& v : fans)
        dev->draw(mvp::Primitive::TriangleFan, mvp::VertexFormat::ScreenTex, v.data(), kFanLen);
    auto single = read();
    // Pixels drawn in the first frame, and pixels the two frames differ in.
    auto compare = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int* lit) {
        int differ = 0;
        *lit = 0;
        // Counts lit pixels in the first frame only; both frames must have the same size.
        for (size_t i = 0; i < a.size(); i++) {
            *lit += a[i] != 0xFF000000u;
            differ += a[i] != b[i];
        }
        return differ;
    };
    int lit = 0;
    EXPECT_EQ(compare(batched, single, &lit), 0) << "strips and fans";
    // Two blank frames would also compare equal, so a minimum of lit pixels is required.
    EXPECT_GT(lit, 15000);

    g_cam3d = SprtCameraInf{};
    // The up vector points to negative y, which keeps y growing downwards on the screen.
    g_cam3d.m_view = mvp::lookAtLH({0, 0, -300}, {0, 0, 0}, {0, -1, 0});
    g_cam3d.m_proj = mvp::perspectiveFovLH(0.9f, 4.0f / 3.0f, 1.0f, 2000.0f);
    g_sprtCtrlHooks.camera = [](int) -> const SprtCameraInf* { return &g_cam3d; };
    std::vector<SprtInf*> quads;
    for (int i = 0; i < 20; i++) {
        // 7 and 20 share no factor, so (i * 7) % 20 gives each of the 20 heights once, scattered
        // over the columns. Every third quad uses point sampling.
        SprtInf* q = sprite(1, -240.0f + 25.0f * static_cast<float>(i),
                            -140.0f + 14.0f * static_cast<float>((i * 7) % 20), 8, 0, i % 3 == 0);
        q->m_entityPos.z = 35.0f * static_cast<float>(i % 8);
        q->setScale(8.0f + static_cast<float>(i % 5), 6.0f + static_cast<float>(i % 4));
        q->m_rot = {0.2f * static_cast<float>(i % 3), 0.0f, 0.41f * static_cast<float>(i)};
        // The angles were written straight into the field, so the change flag is set by hand.
        q->m_flags |= kSprtRotChanged;
        q->m_uvScroll = {0.05f * static_cast<float>(i % 4), 0.0f};
        q->m_color =
            0x60FFFFFFu + 0x09000000u * static_cast<uint32_t>(i) - 0x00050709u * static_cast<uint32_t>(i);
        quads.push_back(q);
    }
    std::vector<uint32_t> frames[2];
    // The first pass lets quads batch up; the second flushes after each one.
    for (int one = 0; one < 2; one++) {
        startFrame();
        // The device states were set directly above, so what the controller remembers of them no
        // longer holds.
        ctrl->invalidateStates();
        ctrl->resetBatch();
        dev->setTransform(mvp::kTransformView, g_cam3d.m_view);
        dev->setTransform(mvp::kTransformProjection, g_cam3d.m_proj);
        rs = dev->renderStates();
        // Quad centres lie 300 to 545 in front of the camera, inside this range, so they are
        // partly fogged by differing amounts.
        rs.m_fogStart = 200.0f;
        rs.m_fogEnd = 700.0f;
        rs.m_fogColor = 0xFF406080u;
        dev->setRenderStates(rs);
        calls = dev->drawCalls();
        for (SprtInf* q : quads) {
            ctrl->drawSprt(q);
            if (one) ctrl->flushBatch();
        }
        ctrl->flushBatch();
        // Point and linear filtering alternate in runs: a batch per run.
        EXPECT_EQ(dev->drawCalls() - calls, one ? 20u : 14u);
        frames[one] = read();
    }
    g_sprtCtrlHooks = SprtCtrlHooksInf();
    EXPECT_EQ(compare(frames[0], frames[1], &lit), 0) << "3D quads";
    EXPECT_GT(lit, 15000);
}

}  // namespace
