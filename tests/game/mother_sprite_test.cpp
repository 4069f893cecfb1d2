// What the root makes with the sprite manager: strip sprites and the loading icon's interrupts.
#include <gtest/gtest.h>

#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "game/mother.h"
#include "sampleanm.h"

namespace {

// Loads text.anm into slot 0 and finishes it at once, so the tests can make sprites from it
// without running frames.
struct RootSprites : SprtManagerTest {
    SprtGroupInf* text = nullptr;
    void SetUp() override {
        SprtManagerTest::SetUp();
        put("text.anm", makeTextAnm());
        text = m_ctrl->preloadAnimFile("text.anm", 0);
        ASSERT_NE(text, nullptr) << log();
        ASSERT_TRUE(mvtest::finishAnimNow(m_ctrl, text)) << log();
    }
};

TEST_F(RootSprites, StripSpritesGetTheirVerticesAndRenderType) {
    struct {
        int n;
        bool upper;
        int type;
    } cases[] = {{8, false, 12}, {3, true, 12}, {2, false, 0}, {0, true, 0}};
    // Three pairs are enough for render type 12, while two leave the sprite at type 0; the pair
    // count is stored either way.
    for (const auto& c : cases) {
        int32_t id = -1;
        createStripSprt(&id, c.n, c.upper);
        SprtInf* s = m_ctrl->getSprt(id);
        ASSERT_NE(s, nullptr) << c.n;
        EXPECT_EQ(s->m_layer, c.upper ? 30 : 29);
        EXPECT_EQ(s->m_scriptNo, c.upper ? kTextAnmScriptB : kTextAnmScriptA);
        EXPECT_EQ(s->renderType(), c.type) << c.n;
        EXPECT_EQ(s->m_vtxPairs, c.n);
        if (c.type == 12) {
            EXPECT_EQ(s->m_i[0], c.n);
        }
        const auto* v = static_cast<const sprtVERTEXC*>(s->m_vtx);
        // Each pair has two vertices, so a count of 8 checks 16. With a count of 0 the loop does
        // not run and the vertex pointer is not read.
        for (int i = 0; i < 2 * c.n; i++) {
            EXPECT_EQ(v[i].z, 0.0f);
            EXPECT_EQ(v[i].rhw, 1.0f);
            EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
        }
    }
    int32_t id = -1;
    // The id starts at -1, so the 0 below proves that the call wrote it.
    createStripSprt(&id, -1);  // a broken count makes nothing
    EXPECT_EQ(id, 0);
}

TEST_F(RootSprites, LoadingIconEndsOrAbortsOnlyWhileShown) {
    int32_t ids[3];
    for (int32_t& id : ids) m_ctrl->createSprt(&id, nullptr, text, 0, 23, kCreateUi);
    for (int i = 0; i < 3; i++) g_mother.m_loadingIcon[i] = ids[i];
    // State 0 is hidden, 1 shown and 2 aborted. Both calls act only in state 1, so each is also
    // tried from a state it must leave alone.
    g_mother.m_loadingIconState = 0;
    g_mother.abortLoadingIcon();
    EXPECT_EQ(g_mother.m_loadingIconState, 0);
    g_mother.m_loadingIconState = 1;
    g_mother.abortLoadingIcon();
    EXPECT_EQ(g_mother.m_loadingIconState, 2);
    g_mother.endLoadingIcon();  // after an abort: nothing
    EXPECT_EQ(g_mother.m_loadingIconState, 2);
    // Set by hand, as neither call leads from the aborted state back to the shown one.
    g_mother.m_loadingIconState = 1;
    g_mother.endLoadingIcon();
    EXPECT_EQ(g_mother.m_loadingIconState, 0);
    // No frame has run since, so the interrupt is still pending and can be read.
    for (int32_t id : ids) EXPECT_EQ(m_ctrl->getSprt(id)->m_pendingInt, 1);
    g_mother.m_loadingIconState = 0;
}

}  // namespace

namespace {

// Applying a block hands its sprite offset (the screen shake's) to the sprite drawing; the layer-20
// task clears block 2's through the manager's hook.
TEST_F(RootSprites, ViewBlocksCarryTheirSpriteOffsetIntoTheDrawing) {
    // clearShake and camera are called through the hooks below, so these must be installed first.
    installSprtCtrlHooks();
    g_mother.initCameras();
    // Different values and signs, so swapped axes would show.
    g_mother.m_cameras[2].m_sprtOffset[0] = 3.0f;
    g_mother.m_cameras[2].m_sprtOffset[1] = -2.0f;
    g_mother.selectCamera2D(2);
    EXPECT_EQ(m_ctrl->m_drawOffsetX, 3.0f);
    EXPECT_EQ(m_ctrl->m_drawOffsetY, -2.0f);
    g_sprtCtrlHooks.clearShake();
    // The hook clears the offset stored in the block; the drawing takes up a block's offset when
    // it is selected.
    EXPECT_EQ(g_mother.m_cameras[2].m_sprtOffset[0], 0.0f);
    // Selecting another block replaces the offset left by block 2, so a shake does not carry over
    // into the next view.
    g_mother.selectCamera(0);
    EXPECT_EQ(m_ctrl->m_drawOffsetX, 0.0f);
    const SprtCameraInf* c = g_sprtCtrlHooks.camera(0);
    EXPECT_EQ(c->m_viewport.m_x, g_mother.m_cameras[0].m_viewport.m_x);
    EXPECT_EQ(c->m_pos.z, 1000.0f);
}

}  // namespace
