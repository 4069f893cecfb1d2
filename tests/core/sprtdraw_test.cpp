/*
 * Checks how sprites and shapes become draw calls, using a null device that records each draw with
 * its vertices and render states. The fixture loads two images with separate textures; each test
 * builds sprites by hand, passes them to the controller and reads the recording. Quads, strips and
 * fans are held back and merged while their states match, so a test must flush, or draw with
 * another state, before it can look at the last of them. Circles, rectangles and render type 17
 * reach the device at once. Recorded draws are indexed in the order the device received them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/anmfiles.h"

namespace {

class Draw : public SprtManagerTest {
protected:
    // Set by load() in SetUp. Image 0 is 31 x 8 and image 1 is 16 x 16; they come from different
    // entries, so switching between them also switches the texture.
    SprtGroupInf* m_group = nullptr;
    void SetUp() override {
        SprtManagerTest::SetUp();
        AnmBuilder b;
        // The odd width of 31 matters: half of it is 15.5, which puts the edges of a centred quad
        // between pixels and gives the rounding test something to round.
        b.entry(32, 32, 1, "@").sprite(0, 0, 31, 8).script(idleScript());
        b.entry(32, 32, 1, "@").sprite(0, 0, 16, 16);
        m_group = load(b);
        ASSERT_NE(m_group, nullptr);
        // Loading may leave calls in the recording, so the batch and the call list are emptied
        // here and the draw counts in the tests start from 0.
        m_ctrl->resetBatch();
        m_dev.m_calls.clear();
        // The tests look up m_drawStates and m_drawVertices by draw index, which needs the device
        // to keep them for each draw. The arena test switches this off again.
        m_dev.m_keepDrawStates = true;
    }
    // A sprite showing image n at (x, y), render type 0, blend mode `blend`.
    SprtInf* sprite(int image, float x, float y, int blend = 0) {
        // The raw pointer goes into m_owned straight away, so a test can return early from a
        // failed ASSERT without leaking the sprite.
        SprtInf* s = new SprtInf();
        m_owned.push_back(s);
        s->reset();
        s->setImage(m_group, image);
        s->m_entityPos = {x, y, 0};
        // The old blend bits are cleared before the new ones are put in. The mode itself is not
        // masked, so a value too wide for the field would spill into neighbouring flags; the tests
        // use 0 to 2 and 7.
        s->m_flags = (s->m_flags & ~kSprtBlendMask) | (static_cast<uint32_t>(blend) << kSprtBlendShift);
        return s;
    }
    void TearDown() override {
        for (SprtInf* s : m_owned) delete s;
        SprtManagerTest::TearDown();
    }
    std::vector<SprtInf*> m_owned;
    // Mirrors the screen vertex byte for byte: four floats, a 32-bit colour and two floats make 16
    // + 4 + 8 = 28 bytes, the 28 used in the size checks below.
    struct V {
        float x, y, z, rhw;
        uint32_t c;
        float u, v;
    };
    // Views the recorded bytes of one draw as screen vertices. at() throws when there is no such
    // draw. The cast fits 28-byte vertices only; shapes and world quads are recorded with 20-byte
    // ones and must not be read through it.
    const V* vertices(size_t draw) {
        return reinterpret_cast<const V*>(m_dev.m_drawVertices.at(draw).data());
    }
};

TEST_F(Draw, OneDrawCallPerRunOfEqualStates) {
    SprtInf* a = sprite(0, 50, 50);
    SprtInf* b = sprite(0, 90, 50);
    SprtInf* c = sprite(0, 130, 50, 1);
    SprtInf* d = sprite(1, 170, 50, 1);
    EXPECT_EQ(m_ctrl->drawSprt(a), 0);
    EXPECT_EQ(m_ctrl->drawSprt(b), 0);
    // Equal texture and blend mode: both quads are still waiting in the batch and the device has
    // seen nothing.
    EXPECT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 0);
    m_ctrl->drawSprt(c);  // another blend mode: the two quads go first
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 1);
    // Two quads of two triangles each, 6 vertices a quad: 12 vertices of 28 bytes.
    EXPECT_EQ(m_dev.m_drawVertices[0].size(), 12u * 28);
    EXPECT_EQ(m_dev.m_drawStates[0].m_srcBlend, mvp::BlendFactor::SrcAlpha);
    EXPECT_EQ(m_dev.m_drawStates[0].m_destBlend, mvp::BlendFactor::InvSrcAlpha);
    m_ctrl->drawSprt(d);  // another texture
    m_ctrl->flushBatch();
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 3);
    // Draw 1 is sprite c, pushed out by d's texture. Blend mode 1 shows as a destination factor of
    // One.
    EXPECT_EQ(m_dev.m_drawStates[1].m_destBlend, mvp::BlendFactor::One);
    EXPECT_EQ(m_dev.m_drawStates[1].m_colorOp, mvp::TexOp::Modulate);
    EXPECT_EQ(m_dev.m_drawStates[1].m_colorArg2, mvp::TexArg::Diffuse);
    // A flush with nothing pending must not issue an empty draw, so the count stays at 3.
    m_ctrl->flushBatch();
    EXPECT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 3);
}

TEST_F(Draw, CentredQuadsAreFlooredAndSnappedToPixelEdges) {
    SprtInf* s = sprite(0, 100.25f, 40.0f);  // 31 x 8
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    const V* v = vertices(0);
    // The left edge is 100.25 - 15.5 = 84.75, floored to 84 and moved by half a pixel to 83.5. The
    // right edge is 115.75, then 115, then 114.5, so the width stays 31. Vertically 36 and 44
    // become 35.5 and 43.5.
    EXPECT_FLOAT_EQ(v[0].x, 83.5f);
    EXPECT_FLOAT_EQ(v[1].x, 114.5f);
    EXPECT_FLOAT_EQ(v[0].y, 35.5f);
    EXPECT_FLOAT_EQ(v[2].y, 43.5f);
    EXPECT_FLOAT_EQ(s->m_corners[3].x, 114.5f);
    EXPECT_FLOAT_EQ(v[1].u, 31.0f / 32);
    // Type 2 keeps the exact corners.
    s->setRenderType(2);
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    // 100.25 - 15.5 without the floor and the half pixel.
    EXPECT_FLOAT_EQ(vertices(1)[0].x, 84.75f);
}

TEST_F(Draw, QuadsTouchingTheViewportAreDrawnAndOnesBeyondItCulled) {
    struct Case {
        float x;
        // At -8 the quad spans -16 to 0 and still touches the left edge, at -9 it ends at -1. At
        // 648 it starts at 640, exactly on the right edge, at 649 one pixel past it. Type 2 is
        // used so that rounding cannot shift these borders.
        bool drawn;
    } cases[] = {{-8.0f, true}, {-9.0f, false}, {648.0f, true}, {649.0f, false}};
    for (const Case& c : cases) {
        SprtInf* s = sprite(1, c.x, 100);  // 16 wide: from x - 8 to x + 8
        s->setRenderType(2);
        // Clearing the calls makes the count below belong to this case alone.
        m_dev.m_calls.clear();
        m_ctrl->drawSprt(s);
        m_ctrl->flushBatch();
        EXPECT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), c.drawn ? 1 : 0) << c.x;
    }
}

TEST_F(Draw, ColourModesAndTheMultiplier) {
    SprtInf* s = sprite(1, 50, 50);
    s->m_color = 0xFFFF0000u;
    s->m_color2 = 0x800000C8u;
    s->m_flags |= 2u << kSprtColorModeShift;  // left colour 1, right colour 2
    m_ctrl->drawSprt(s);
    // The multiplier is changed between draws without a flush. All three quads still share one
    // batch, and each keeps the colours it had when it was drawn, so the multiplier goes into the
    // vertices and not into a device state.
    m_ctrl->m_colorMul = true;
    std::memset(m_ctrl->m_colorMulBytes, 0xFF, 4);
    m_ctrl->drawSprt(s);
    // A multiplier byte of 0x80 stands for 1.0, so the third quad must come out with its colours
    // unchanged. 0xFF is nearly 2: 0xC8 is 200, and 200 x 255 / 128 is about 398, clamped to 255.
    std::memset(m_ctrl->m_colorMulBytes, 0x80, 4);
    s->m_flags = (s->m_flags & ~kSprtColorModeMask) | (3u << kSprtColorModeShift);
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    // Vertices 0 to 5 are the first quad, 6 to 11 the second and 12 to 17 the third. Within a quad
    // the order is top-left, top-right, bottom-left, then bottom-left, top-right, bottom-right.
    const V* v = vertices(0);
    EXPECT_EQ(v[0].c, 0xFFFF0000u);  // top-left
    EXPECT_EQ(v[1].c, 0x800000C8u);  // top-right
    EXPECT_EQ(v[5].c, 0x800000C8u);  // bottom-right
    EXPECT_EQ(v[6].c, 0xFFFF0000u);  // doubled: 0xFF saturates, 0xC8 too
    EXPECT_EQ(v[7].c, 0xFF0000FFu);
    EXPECT_EQ(v[12].c, 0xFFFF0000u);  // unity; top colour 1
    EXPECT_EQ(v[14].c, 0x800000C8u);  // bottom colour 2
}

TEST_F(Draw, InvisibleOrTransparentSpritesAreSkipped) {
    SprtInf* s = sprite(1, 50, 50);
    s->m_color = 0x00FFFFFFu;
    s->m_color2 = 0;
    EXPECT_EQ(m_ctrl->drawSprt(s), -1);
    // An alpha of 1 in colour 2 is enough to have the quad accepted although colour 1 is fully
    // transparent.
    s->m_color2 = 0x01000000u;
    EXPECT_EQ(m_ctrl->drawSprt(s), 0);
    s->m_flags &= ~kSprtShown;
    EXPECT_EQ(m_ctrl->drawSprt(s), -1);
    // The shown bit is put back together with the delete bit, so the refusal that follows can come
    // from the delete bit alone.
    s->m_flags |= kSprtShown | kSprtDelete;
    EXPECT_EQ(m_ctrl->drawSprt(s), -1);
    // A strip needs colour 1's alpha whatever colour 2 says.
    s->m_flags &= ~kSprtDelete;
    sprtVERTEXC v[4] = {};
    EXPECT_EQ(m_ctrl->drawStrip(s, v, 4), -1);
    s->m_color = 0xFF000000u;
    EXPECT_EQ(m_ctrl->drawStrip(s, v, 4), 0);
    SprtInf* none = sprite(1, 50, 50);
    none->m_image = nullptr;  // never had an image: nothing to draw with
    m_ctrl->flushBatch();     // the strip above
    m_dev.m_calls.clear();
    m_ctrl->drawSprt(none);
    m_ctrl->flushBatch();
    EXPECT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 0);
}

TEST_F(Draw, BlendModeSevenLeavesTheDeviceBlendAlone) {
    mvp::RenderStates rs = m_dev.renderStates();
    // DestAlpha differs from the SrcAlpha that mode 0 sets, so an overwritten factor would show in
    // the recorded state.
    rs.m_srcBlend = mvp::BlendFactor::DestAlpha;
    m_dev.setRenderStates(rs);
    // The device was changed directly, so the controller has to be told that the states it
    // remembers no longer hold.
    m_ctrl->invalidateStates();
    SprtInf* s = sprite(1, 50, 50, 7);
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    EXPECT_EQ(m_dev.m_drawStates.at(0).m_srcBlend, mvp::BlendFactor::DestAlpha);
}

TEST_F(Draw, ThreeDQuadsSetTheTextureTransformWhenScrollOrScaleChange) {
    SprtInf* a = sprite(1, 0, 0);
    a->setRenderType(8);
    a->m_uvScroll = {0.5f, 0};
    m_ctrl->drawSprt(a);
    SprtInf* b = sprite(1, 0, 0);  // the same image, unscrolled
    b->setRenderType(8);
    m_ctrl->drawSprt(b);
    m_ctrl->flushBatch();
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 2);
    // The scroll offset sits in row 2 of the texture matrix. Sprite a put 0.5 there; b shares its
    // image, yet needs a draw and a matrix of its own, or it would be drawn with a's scroll.
    EXPECT_FLOAT_EQ(m_dev.transform(mvp::kTransformTexture0).m[2][0], 0.0f);
    EXPECT_EQ(m_dev.m_drawStates[1].m_colorArg2, mvp::TexArg::TFactor);
    EXPECT_EQ(m_dev.m_drawStates[1].m_textureFactor, 0xFFFFFFFFu);
}

TEST_F(Draw, ThreeDQuadsOfOneTextureAndStateGoAsOneBatchWithTheirOwnFactors) {
    const uint32_t colours[3] = {0xFF102030u, 0x80FFFFFFu, 0x40A0B0C0u};
    std::vector<SprtInf*> q;
    for (int i = 0; i < 3; i++) {
        // Each quad differs in position and colour, neither of which breaks the batch: the world
        // matrix and the texture factor travel with each quad.
        q.push_back(sprite(1, 10.0f * static_cast<float>(i), 0));
        q[i]->setRenderType(8);
        q[i]->m_color = colours[i];
        m_ctrl->drawSprt(q[i]);
    }
    EXPECT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 0);
    SprtInf* other = sprite(1, 0, 0, 1);  // another blend mode: the three go first
    other->setRenderType(8);
    m_ctrl->drawSprt(other);
    // The device gets one batched call for the three quads and records one kDraw for each of them,
    // so the two counts differ on purpose.
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDrawWorldQuads), 1);
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(m_dev.m_drawStates[i].m_textureFactor, colours[i]) << i;
        EXPECT_EQ(m_dev.m_drawStates[i].m_colorArg2, mvp::TexArg::TFactor);
        EXPECT_EQ(m_dev.m_drawStates[i].m_destBlend, mvp::BlendFactor::InvSrcAlpha);
    }
    EXPECT_FLOAT_EQ(m_dev.transform(mvp::kTransformWorld).m[3][0], 20.0f);  // the last one's
    // A screen quad after them draws them first, with the vertex colours again.
    m_ctrl->drawSprt(sprite(1, 50, 50));
    m_ctrl->flushBatch();
    // Three quads, then the one with blend mode 1, then the screen quad: draws 0 to 4.
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 5);
    EXPECT_EQ(m_dev.m_drawStates[3].m_destBlend, mvp::BlendFactor::One);
    EXPECT_EQ(m_dev.m_drawStates[4].m_colorArg2, mvp::TexArg::Diffuse);
}

TEST_F(Draw, StripsAndFansJoinTheScreenBatchAsTheirTriangles) {
    SprtInf* s = sprite(1, 50, 50);
    sprtVERTEXC v[5];
    // Each vertex carries its own index as x, so the recorded x values spell out which vertices
    // the triangles were built from.
    for (int i = 0; i < 5; i++) v[i] = {static_cast<float>(i), 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
    m_ctrl->drawSprt(s);
    ASSERT_EQ(m_ctrl->drawStrip(s, v, 4), 0);
    m_ctrl->drawSprt(s);
    EXPECT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 0);
    // With depth writes on, a fan turns them off: what is pending goes first.
    mvp::RenderStates rs = m_dev.renderStates();
    rs.m_depthWrite = true;
    m_dev.setRenderStates(rs);
    ASSERT_EQ(m_ctrl->drawFan(s, v, 5), 0);
    ASSERT_EQ(m_ctrl->drawFan(s, v, 4), 0);
    m_ctrl->flushBatch();
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 2);
    // Quad, strip and quad give 6 vertices each. A strip of 4 has two triangles, so it fills as
    // much room as a quad and sits at vertices 6 to 11.
    ASSERT_EQ(m_dev.m_drawVertices[0].size(), (6u + 6u + 6u) * 28);
    EXPECT_TRUE(m_dev.m_drawStates[0].m_depthWrite);
    // The strip's triangles 0 1 2 and 2 1 3 between the quads; the fans' 0 1 2, 0 2 3, 0 3 4, ...
    const V* w = vertices(0);
    const float strip[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; i++) EXPECT_EQ(w[6 + i].x, strip[i]) << i;
    // A fan of n vertices becomes n - 2 triangles: 5 give 9 vertices and 4 give 6, both in one
    // draw.
    ASSERT_EQ(m_dev.m_drawVertices[1].size(), (9u + 6u) * 28);
    EXPECT_FALSE(m_dev.m_drawStates[1].m_depthWrite);
    const float fans[15] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 15; i++) EXPECT_EQ(vertices(1)[i].x, fans[i]) << i;
}

// The fog hooks below are lambdas without captures, so they reach the device and their log through
// these globals.
mvp::NullGfxDevice* g_fogDev;
std::vector<std::string> g_fogCalls;

TEST_F(Draw, TypeSeventeenIsAThreeDQuadWithFogSwitchedOffAroundIt) {
    mvp::RenderStates rs = m_dev.renderStates();
    rs.m_fogEnable = true;
    m_dev.setRenderStates(rs);
    SprtInf* q8 = sprite(1, 0, 0);
    q8->setRenderType(8);
    SprtInf* q17 = sprite(1, 0, 0);
    q17->setRenderType(17);
    m_ctrl->drawSprt(q8);
    m_ctrl->drawSprt(q17);
    // No flush was needed: the pending type 8 quad was sent with fog still on, and the type 17
    // quad was drawn immediately with fog off. It cannot wait in a batch because fog is switched
    // back on right after it.
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 2);
    EXPECT_TRUE(m_dev.m_drawStates[0].m_fogEnable);
    EXPECT_FALSE(m_dev.m_drawStates[1].m_fogEnable);
    EXPECT_EQ(m_dev.m_drawVertices[1].size(), 4u * 20);  // the unit quad
    EXPECT_TRUE(m_dev.renderStates().m_fogEnable);

    // With the root's switches, they are called around the draw, in that order.
    g_fogDev = &m_dev;
    g_fogCalls.clear();
    g_sprtCtrlHooks.disableFog = [] {
        g_fogCalls.push_back("off after " + std::to_string(g_fogDev->count(mvp::NullGfxDevice::kDraw)));
    };
    g_sprtCtrlHooks.enableFog = [] {
        g_fogCalls.push_back("on after " + std::to_string(g_fogDev->count(mvp::NullGfxDevice::kDraw)));
    };
    m_ctrl->drawSprt(sprite(0, 50, 50));  // a batched quad goes before the fog changes
    m_ctrl->drawSprt(q17);
    // Two draws came before. The pending screen quad becomes the third, then fog goes off, the
    // type 17 quad is the fourth, and fog comes back on.
    EXPECT_EQ(g_fogCalls, (std::vector<std::string>{"off after 3", "on after 4"}));
}

TEST_F(Draw, ShapesAndArenaOverflow) {
    m_ctrl->drawCircle(0xFFFFFFFFu, 0xFF000000u, 8, 100, 100, 10, 0);
    m_ctrl->drawCircle(0xFFFFFFFFu, 0xFF000000u, 0, 100, 100, 10, 0);   // no segments: nothing
    m_ctrl->drawCircle(0xFFFFFFFFu, 0xFF000000u, -5, 100, 100, 10, 0);  // likewise
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 1);
    // Eight segments need 10 vertices: the centre, 8 on the rim, and the first rim vertex again to
    // close the circle. They carry no texture coordinates, hence 20 bytes.
    EXPECT_EQ(m_dev.m_drawVertices[0].size(), 10u * 20);
    EXPECT_EQ(m_dev.m_drawStates[0].m_colorOp, mvp::TexOp::SelectArg2);
    // More quads than the arena holds in one frame: flushed and started over, none lost.
    m_dev.m_keepDrawStates = false;
    m_dev.m_calls.clear();
    SprtInf* s = sprite(1, 50, 50);
    // A quad takes 6 vertices, so this is ten quads more than kBatchVertices has room for.
    for (int i = 0; i < kBatchVertices / 6 + 10; i++) m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    uint32_t total = 0;
    for (const auto& c : m_dev.m_calls)
        if (c.m_kind == mvp::NullGfxDevice::kDraw) total += c.m_b;
    EXPECT_EQ(total, static_cast<uint32_t>(kBatchVertices / 6 + 10) * 6);
}

}  // namespace

namespace {

// File scope, because the camera hook is a lambda without captures that returns its address.
SprtCameraInf g_cam;

TEST_F(Draw, BillboardsProjectThroughTheCameraAndFogWithDistance) {
    g_cam = SprtCameraInf{};
    g_cam.m_viewport.m_x = 100;
    g_cam.m_viewport.m_width = 200;
    g_cam.m_viewport.m_height = 100;
    // With identity matrices the sprite at x = 0, y = 0 lands in the middle of the viewport: x =
    // 100 + 200 / 2 = 200 and y = 100 / 2 = 50.
    g_cam.m_view = mvp::Mat4::identity();
    g_cam.m_proj = mvp::Mat4::identity();
    g_cam.m_side = {0.1f, 0, 0.5f};  // projects 10 pixels right of the sprite: d = 5
    g_cam.m_fogStart = 10.0f;
    g_cam.m_fogEnd = 20.0f;
    g_cam.m_fogColor = 0xFF000000u;
    g_sprtCtrlHooks.camera = [](int) -> const SprtCameraInf* { return &g_cam; };
    SprtInf* s = sprite(1, 0, 0);  // 16 x 16 at the centre of the view
    s->setRenderType(4);
    s->m_entityPos = {0, 0, 0.5f};
    ASSERT_EQ(m_ctrl->drawSprt(s), 0);
    m_ctrl->flushBatch();
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 1);
    const V* v = vertices(0);
    EXPECT_FLOAT_EQ(v[0].x, 200.0f - 40.0f);  // 16 x 5 wide around x = 200
    EXPECT_FLOAT_EQ(v[1].x, 240.0f);
    // 50 - 8 x 5: the height is scaled by the same 5 as the width.
    EXPECT_FLOAT_EQ(v[0].y, 10.0f);
    EXPECT_FLOAT_EQ(v[0].z, 0.5f);
    // Behind the camera (projected z below 0): not drawn.
    s->m_entityPos.z = -0.5f;
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    EXPECT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 1);
    // Fogged: with the camera at the origin, a distance beyond the range hides the sprite (the
    // range is start - end, so t grows past 1); nearer than the start leaves the colours alone.
    s->setRenderType(6);
    s->m_color = 0xFFFFFFFFu;
    s->m_entityPos = {0, 0, 0.5f};
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 2);
    EXPECT_EQ(vertices(1)[0].c, 0xFFFFFFFFu);
    g_cam.m_fogStart = 0.1f;
    g_cam.m_fogEnd = 0.2f;  // distance 0.5: t = (0.1 - 0.5) / -0.1 = 4
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    EXPECT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 2);
    g_cam.m_fogEnd = 1.1f;  // t = 0.4 / 1.0: colour towards black, alpha x 0.6
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 3);
    // The fog colour is black, so each byte is just scaled: 255 x 0.6 = 153 = 0x99, in the alpha
    // as well as in the colours.
    EXPECT_EQ(vertices(2)[0].c, 0x99999999u);
}

TEST_F(Draw, RectanglesAreRotatedAroundTheirCentreWithTheirColours) {
    m_ctrl->drawSoftGradientRect(0x80FF0000u, 0xFF0000FFu, 100, 50, 20, 10, 0);
    // No flush here: the call issues its two draws itself, first the soft enlarged rectangle and
    // then the exact one over it.
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 2);
    // The shape vertex has no texture coordinates, 20 bytes instead of the 28 of V.
    struct CVtx {
        float x, y, z, rhw;
        uint32_t c;
    };
    auto* soft = reinterpret_cast<const CVtx*>(m_dev.m_drawVertices[0].data());
    auto* hard = reinterpret_cast<const CVtx*>(m_dev.m_drawVertices[1].data());
    // One pixel larger in total is half a pixel on each side: 100 + 10 + 0.5.
    EXPECT_FLOAT_EQ(soft[0].x, 110.5f);  // one pixel larger
    EXPECT_EQ(soft[0].c, 0x40FF0000u);   // alpha halved
    EXPECT_EQ(soft[1].c, 0x7F0000FFu);
    EXPECT_FLOAT_EQ(hard[0].x, 110.0f);
    EXPECT_FLOAT_EQ(hard[0].y, 55.0f);
    EXPECT_FLOAT_EQ(hard[3].x, 90.0f);
    EXPECT_FLOAT_EQ(hard[3].y, 45.0f);
    EXPECT_EQ(hard[2].c, 0x80FF0000u);
    EXPECT_EQ(hard[3].c, 0xFF0000FFu);
    EXPECT_FALSE(m_dev.m_drawStates[1].m_depthWrite);
    m_ctrl->drawRect(0xFFFFFFFFu, 0, 0, 2, 4, kPi / 2);  // a quarter turn swaps the extents
    auto* rot = reinterpret_cast<const CVtx*>(m_dev.m_drawVertices[2].data());
    // Vertex 0 is the corner (1, 2) of the 2 x 4 rectangle; a quarter turn maps (x, y) to (-y, x),
    // which gives (-2, 1).
    EXPECT_NEAR(rot[0].x, -2.0f, 1e-5);
    EXPECT_NEAR(rot[0].y, 1.0f, 1e-5);
}

}  // namespace

namespace {

TEST_F(Draw, ABlendStateChangedBehindTheCacheIsCorrected) {
    SprtInf* s = sprite(1, 50, 50, 2);  // subtractive
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    // Someone sets the blend operation back to "add" and forgets to mark the cache unknown.
    mvp::RenderStates rs = m_dev.renderStates();
    rs.m_blendOp = mvp::BlendOp::Add;
    m_dev.setRenderStates(rs);
    // The same sprite again: its blend mode equals the last one used, so trusting the cached value
    // would draw it with Add.
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 2);
    EXPECT_EQ(m_dev.m_drawStates[1].m_blendOp, mvp::BlendOp::RevSubtract);
}

}  // namespace

namespace {

TEST_F(Draw, ATextureUnboundBehindTheCacheIsBoundAgain) {
    SprtInf* s = sprite(1, 50, 50);
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    mvp::TextureId t = m_dev.currentTexture();
    // Without a bound texture here the last comparison could pass as 0 == 0.
    ASSERT_NE(t, 0u);
    m_dev.setTexture(0);  // what the frame loop does after each frame
    m_ctrl->resetBatch();
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    EXPECT_EQ(m_dev.currentTexture(), t);
}

}  // namespace

namespace {

// Returned by address from a camera hook without captures, like g_cam above.
SprtCameraInf g_fogCam;

TEST_F(Draw, WorldMatrixQuadsTakeTheirCornersFromTheUnitQuadAndFogPerCorner) {
    SprtInf* s = sprite(1, 100, 50);  // 16 x 16: the base matrix scales the unit quad to it
    s->setRenderType(5);
    s->m_rot.z = kPi / 2;
    // The rotation is written directly and not by a script, so the bit that marks it as changed
    // has to be set by hand.
    s->m_flags |= kSprtRotChanged;
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 1);
    const V* v = vertices(0);
    EXPECT_NEAR(v[0].x, 108.0f, 1e-4);  // top-left (-8, -8) turned a quarter: (8, -8)
    EXPECT_NEAR(v[0].y, 42.0f, 1e-4);
    EXPECT_NEAR(v[5].x, 92.0f, 1e-4);  // bottom-right (8, 8): (-8, 8)
    EXPECT_NEAR(v[5].y, 58.0f, 1e-4);
    // Row 3 of the world matrix holds the translation, here the sprite's x.
    EXPECT_FLOAT_EQ(m_ctrl->m_worldMatrix.m[3][0], 100.0f);
    // Type 7: corners beyond the fog take the fog colour with their own alpha.
    g_fogCam = SprtCameraInf{};
    g_fogCam.m_viewport.m_width = 640;
    g_fogCam.m_viewport.m_height = 480;
    // The camera sits on the sprite's centre, so each corner is sqrt(8 x 8 + 8 x 8) = 11.3 away,
    // past the fog end of 6. Unlike the type 6 billboard, which vanishes beyond the range, type 7
    // is still drawn.
    g_fogCam.m_pos = {100, 50, 0};
    g_fogCam.m_fogStart = 5.0f;
    g_fogCam.m_fogEnd = 6.0f;
    g_fogCam.m_fogColor = 0xFF102030u;
    g_sprtCtrlHooks.camera = [](int) -> const SprtCameraInf* { return &g_fogCam; };
    s->setRenderType(7);
    s->m_color = 0x80FFFFFFu;
    m_ctrl->drawSprt(s);
    m_ctrl->flushBatch();
    ASSERT_EQ(m_dev.count(mvp::NullGfxDevice::kDraw), 2);
    EXPECT_EQ(vertices(1)[0].c, 0x80102030u);  // 11.3 away: fully fogged
}

}  // namespace
