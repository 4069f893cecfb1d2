// The sample "bullet.anm": every bullet type in every colour it has runs its protocol with the
// bullet manager, and the effect scripts end by themselves.
#include <gtest/gtest.h>

#include "bulletanm.h"
#include "game/support/bulletfix.h"

namespace {

// Feeds the sample built by makeBulletAnm to the shared fixture. The helpers one, spawn and frames
// and the m_mgr and m_ctrl pointers come from BulletTest, so both tests files drive bullets in the
// same way.
struct SampleBulletTest : BulletTest {
    std::vector<uint8_t> anmBytes() override { return makeBulletAnm(); }
};

// Gives how many colours a type has, so the loops below run from 0 to one less. Types not named
// here, such as 0 to 16, 29 and 31, have 16. It has to agree with the sample and the type table: a
// count too high would ask for an image that the type does not have.
int coloursOf(int type) {
    if (type == 17) return 3;
    if ((type >= 18 && type <= 23) || type == 26) return 8;
    if (type == 24 || type == 25 || type == 30) return 1;
    if (type == 27 || type == 28) return 4;
    return 16;
}

TEST_F(SampleBulletTest, TheFileHoldsEveryImageAndScript) {
    EXPECT_EQ(m_anm->m_spriteCount, kBulletAnmImages);
    EXPECT_EQ(m_anm->m_scriptCount, kBulletAnmScripts);
    // Script 0 hosts bolts and circles: no image, and it never ends.
    SprtInf s;
    s.startScript(m_anm, 0);
    for (int i = 0; i < 100; i++) ASSERT_EQ(s.runScript(), 0);
    EXPECT_EQ(s.m_image, nullptr);
}

TEST_F(SampleBulletTest, EveryTypeAppearsTurnsActiveAndVanishesOnInterruptOne) {
    for (int type = 0; type < kBulletTypeCount; type++) {
        for (int colour = 0; colour < coloursOf(type); colour++) {
            m_mgr->reset();
            // Speed 0 keeps the bullet at (0, 200) through all 32 frames, so only its script can
            // free it, not the edge of the field.
            BulletShooterInf sh = one(0.0f, 200.0f, 0.0f, 0.0f);
            sh.m_type = static_cast<int16_t>(type);
            sh.m_color = static_cast<int16_t>(colour);
            sh.m_ex[0].m_type = kExSpawnAnim;
            // The parity of the colour picks the label: colour 0 enters at 7 and colour 1 at 8. A
            // type with one colour is therefore run from label 7 only.
            sh.m_ex[0].m_c = colour & 1;  // labels 7 and 8
            BulletDataInf* b = spawn(sh);
            ASSERT_EQ(b->m_state, kBulletSpawning);
            frames(12);
            ASSERT_EQ(b->m_state, kBulletActive) << type << "/" << colour << ": I0 was set";
            ASSERT_NE(b->m_sprt.m_image, nullptr) << type << "/" << colour;
            EXPECT_GT(b->imageWidth(), 0.0f);
            EXPECT_TRUE(b->m_sprt.m_flags & kSprtOrient);
            // cancel returns 1 when it changed the state, and the record stays in use until its
            // sprite script has ended.
            ASSERT_EQ(b->cancel(), 1);
            frames(20);
            EXPECT_EQ(b->m_state, kBulletFree) << type << "/" << colour << ": its script ended";
        }
    }
}

TEST_F(SampleBulletTest, CancelEffectsEndByThemselves) {
    for (int type = 0; type < kBulletTypeCount; type++) {
        for (int colour = 0; colour < coloursOf(type); colour++) {
            m_mgr->reset();
            BulletShooterInf sh = one(0.0f, 200.0f, 0.0f, 1.0f);
            sh.m_type = static_cast<int16_t>(type);
            sh.m_color = static_cast<int16_t>(colour);
            BulletDataInf* b = spawn(sh);
            ASSERT_GE(b->m_cancelScript, 0);
            b->cancel();
            // A cancel appends its effect to the world list, so the tail is the newest effect. The
            // id is kept instead of the pointer, because the lookup must still work after the
            // sprite is gone.
            int32_t id = m_ctrl->m_worldTail->m_owner->m_id;
            for (int i = 0; i < 40; i++) m_ctrl->calcWorldList();
            EXPECT_EQ(m_ctrl->getSprt(id), nullptr) << "script " << b->m_cancelScript;
        }
    }
}

// The item shows its own image for as long as it lives; its collect effect ends by itself.
TEST_F(SampleBulletTest, TheItemKeepsItsImageAndItsCollectEffectEnds) {
    ASSERT_NE(placePlayer({0.0f, 400.0f, 0.0f}), nullptr);
    // The box spans 8 px to each side of the player at (0, 400). The item starts 400 px above, so
    // it is still on its way after 30 updates.
    g_player->m_collectBox = {-8.0f, 392.0f, 8.0f, 408.0f};
    g_item->spawn({0.0f, 0.0f, 0.0f}, -1);
    ItemDataInf& it = g_item->m_items[0];
    for (int i = 0; i < 30; i++) g_item->calc();
    ASSERT_EQ(it.m_live, 1);
    ASSERT_NE(it.m_sprt.m_image, nullptr);
    EXPECT_EQ(it.m_sprt.m_imageNo, 492);
    EXPECT_EQ(it.m_sprt.m_image->m_width, 16.0f);
    // The limit of 200 updates ends the loop even if the item never reaches the player.
    for (int i = 0; i < 200 && it.m_live; i++) g_item->calc();
    ASSERT_EQ(it.m_live, 0) << "it homed in and was collected";
    const int32_t id = it.m_effect.m_id;
    ASSERT_NE(m_ctrl->getSprt(id), nullptr);
    EXPECT_EQ(m_ctrl->getSprt(id)->m_imageNo, 493);
    for (int i = 0; i < 40; i++) m_ctrl->calcWorldList();
    EXPECT_EQ(m_ctrl->getSprt(id), nullptr);
}

}  // namespace
