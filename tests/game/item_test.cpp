// Film items on the null device: the launch from the game's generator, the pool and its cursor,
// the drift, the homing, collection by the player's collect box and the film it charges.
#include <gtest/gtest.h>

#include <cmath>

#include "game/game.h"
#include "game/item.h"
#include "game/support/bulletfix.h"

namespace {

// Runs the item manager by itself: a test launches items with spawn() or still(), steps them with
// passes() and then reads the pool, the generator, the player's gauge or the sprites. An item's
// age in its timer decides between standing, drifting and homing. Homing aims at the player's
// position while collection tests the separate collect box, so box() sets both. The manager,
// generator and game state are globals, and tests that run several cases reset the pool between
// them.
struct ItemTest : BulletTest {
    PlayerInf* m_player = nullptr;
    void SetUp() override {
        BulletTest::SetUp();
        m_player = placePlayer({0.0f, 400.0f, 0.0f});
        ASSERT_NE(m_player, nullptr);
        box(0.0f, 400.0f, 8.0f);
        g_gameState.m_character = 0;
        m_player->m_camera.m_gauge = 0.0f;
        m_player->m_camera.m_flags = 0;
        m_player->m_camera.m_bossPhotos = 0;
    }
    // The collect box: a square of half-size h at (x, y).
    void box(float x, float y, float h) {
        m_player->m_pos = {x, y, 0.0f};
        m_player->m_collectBox = {x - h, y - h, x + h, y + h};
    }
    // One item at pos, standing still, of the given age.
    ItemDataInf& still(const Vec3& pos, int age) {
        // spawn() leaves the cursor on the record it filled, which is how the item is found again.
        // This needs a free record, since a refused spawn fills none. The random velocity is then
        // removed, so the item stays where it was put until homing starts at age 40.
        g_item->spawn(pos, -1);
        ItemDataInf& it = g_item->m_items[g_item->m_cursor];
        it.m_vel = {};
        it.m_timer.set(age);
        return it;
    }
    static void passes(int n) {
        for (int i = 0; i < n; i++) g_item->calc();
    }
};

TEST_F(ItemTest, ALaunchDrawsSpeedThenAngleAndStartsTheItemSprite) {
    // The copy is taken before the launches, so it hands out the same numbers again. Drawing the
    // angle before the speed would give different velocities.
    RandInf copy = g_rand;
    g_item->spawn({10.0f, 20.0f, 0.0f}, -1);
    g_item->spawn({-5.0f, 7.0f, 0.0f}, 0x80FF0000);
    EXPECT_EQ(g_rand.m_count, copy.m_count + 8) << "two 32-bit draws of two steps each per item";
    const Vec3 at[2] = {{10.0f, 20.0f, 0.0f}, {-5.0f, 7.0f, 0.0f}};
    const uint32_t colour[2] = {0xFFFFFFFFu, 0x80FF0000u};
    for (int i = 0; i < 2; i++) {
        const float speed = 1.0f + 3.0f * copy.randFloat();
        const float angle = copy.randAngle();
        const ItemDataInf& it = g_item->m_items[i];
        EXPECT_EQ(it.m_live, 1);
        EXPECT_EQ(it.m_pos.x, at[i].x);
        EXPECT_EQ(it.m_pos.y, at[i].y);
        EXPECT_FLOAT_EQ(it.m_vel.x, std::cos(angle) * speed);
        EXPECT_FLOAT_EQ(it.m_vel.y, std::sin(angle) * speed);
        EXPECT_GE(speed, 1.0f);
        EXPECT_LT(speed, 4.0f);
        EXPECT_EQ(it.m_homingSpeed, 0.0f);
        EXPECT_EQ(it.m_timer.m_cur, 0);
        EXPECT_EQ(it.m_sprt.m_scriptNo, kItemScript);
        EXPECT_EQ(it.m_sprt.m_color, colour[i]);
    }
    EXPECT_EQ(g_item->m_liveCount, 2);
}

// A retry keeps the items' manager, emptied and out of play through the set-up, until the retry's
// frame 0 turns its tasks on again as a fresh start's are.
TEST_F(ItemTest, ARetryKeepsTheItemsOutOfPlayUntilItsFrameZero) {
    const GameManagersInf saved = g_gameManagers;
    installItemManager();
    const GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrItem];
    ASSERT_NE(g_item->m_calcTask, nullptr);
    ASSERT_NE(g_item->m_drawTask, nullptr);
    h.enable();
    ItemDataInf& it = still({0.0f, 100.0f, 0.0f}, 10);
    h.keepForRetry();
    // The reference is still good because the retry keeps the manager object and just empties its
    // pool.
    EXPECT_EQ(it.m_live, 0);
    EXPECT_FALSE(g_item->m_calcTask->isActive());
    EXPECT_FALSE(g_item->m_drawTask->isActive());
    h.enable();
    EXPECT_TRUE(g_item->m_calcTask->isActive());
    EXPECT_TRUE(g_item->m_drawTask->isActive());
    g_gameManagers = saved;
}

TEST_F(ItemTest, ThePoolHoldsTwoHundredAndRefusesMoreWithoutDrawing) {
    for (int i = 0; i < kItemCount; i++) EXPECT_EQ(g_item->spawn({0.0f, 0.0f, 0.0f}, -1), 0);
    EXPECT_EQ(g_item->m_liveCount, kItemCount);
    const uint32_t draws = g_rand.m_count;
    // 0 comes back for a launch and for a refusal alike, so the live count and the unchanged draw
    // count are what show that nothing was launched.
    EXPECT_EQ(g_item->spawn({0.0f, 0.0f, 0.0f}, -1), 0) << "refused, and still 0";
    EXPECT_EQ(g_item->m_liveCount, kItemCount);
    EXPECT_EQ(g_rand.m_count, draws);
    // A freed record is found from the cursor on, past the live ones, wrapping at the end.
    g_item->m_items[5].m_live = 0;
    g_item->m_liveCount--;
    g_item->spawn({1.0f, 2.0f, 0.0f}, -1);
    EXPECT_EQ(g_item->m_cursor, 5);
    EXPECT_EQ(g_item->m_items[5].m_live, 1);
    EXPECT_EQ(g_item->m_items[5].m_pos.x, 1.0f);
    g_item->setChargeMultiplier(2.5f);
    g_item->reset();
    EXPECT_EQ(g_item->m_liveCount, 0);
    EXPECT_EQ(g_item->m_cursor, 0);
    EXPECT_EQ(g_item->m_chargeMultiplier, 1.0f) << "a script's multiplier does not outlive the scene";
    for (const ItemDataInf& it : g_item->m_items) EXPECT_EQ(it.m_live, 0);
}

TEST_F(ItemTest, ItemsStandFourFramesDriftSlowerThenHomeInUpToEight) {
    box(0.0f, 400.0f, 8.0f);
    g_item->spawn({0.0f, 0.0f, 0.0f}, -1);
    ItemDataInf& it = g_item->m_items[0];
    // A fixed velocity replaces the random one. From age 4 to 39 a pass moves the item by 0.025 *
    // (40 - age) times the velocity, so y, at half the speed of x, gains 0.45 in the fifth pass
    // and 0.4375 in the sixth.
    it.m_vel = {1.0f, 0.5f, 0.0f};
    struct Step {
        int passes;  // in total since the spawn
        float x, y;
        float homing;
    } steps[] = {
        {4, 0.0f, 0.0f, 0.0f},   // ages 0-3: no movement
        {5, 0.9f, 0.45f, 0.0f},  // age 4: 0.025 * 36
        {6, 0.9f + 0.875f, 0.45f + 0.4375f, 0.0f},
        // Ages 4-39 travel 0.025 * (36 + 35 + ... + 1) = 16.65 times the velocity.
        {40, 16.65f, 8.325f, 0.0f},
        {41, 16.65f, 8.325f, 0.3f},  // age 40: homing at speed 0, then the speed grows
    };
    int done = 0;
    for (const Step& s : steps) {
        passes(s.passes - done);
        done = s.passes;
        EXPECT_NEAR(it.m_pos.x, s.x, 1e-3) << s.passes;
        EXPECT_NEAR(it.m_pos.y, s.y, 1e-3) << s.passes;
        EXPECT_NEAR(it.m_homingSpeed, s.homing, 1e-5) << s.passes;
    }
    // Next pass: 0.3 towards the player.
    const float dx = 0.0f - it.m_pos.x, dy = 400.0f - it.m_pos.y, d = std::sqrt(dx * dx + dy * dy);
    const Vec3 before = it.m_pos;
    passes(1);
    EXPECT_NEAR(it.m_pos.x, before.x + dx / d * 0.3f, 1e-4);
    EXPECT_NEAR(it.m_pos.y, before.y + dy / d * 0.3f, 1e-4);
    // The speed grows by 0.3 while below 8: it ends at 8.1 and stays.
    m_player->m_pos.y = 100000.0f;
    // The player is put out of reach: 40 passes of at most 8.1 cover no more than 324. The speed
    // climbs to 7.8, which is still below 8, and so grows once more to 8.1.
    m_player->m_collectBox = {-1.0f, 99999.0f, 1.0f, 100001.0f};
    passes(40);
    EXPECT_NEAR(it.m_homingSpeed, 8.1f, 1e-3);
    const Vec3 p0 = it.m_pos;
    passes(1);
    const float mx = it.m_pos.x - p0.x, my = it.m_pos.y - p0.y;
    EXPECT_NEAR(std::sqrt(mx * mx + my * my), 8.1f, 1e-3) << "a step of the homing speed";
    EXPECT_NEAR(it.m_homingSpeed, 8.1f, 1e-3);
}

TEST_F(ItemTest, TheCollectBoxIncludesItsEdges) {
    struct Case {
        float x, y;
        int age;
        bool collected;
    } cases[] = {
        {0.0f, 400.0f, 4, true},
        {8.0f, 400.0f, 4, true},
        {-8.0f, 408.0f, 10, true},
        {8.01f, 400.0f, 4, false},
        {0.0f, 391.99f, 4, false},
        {0.0f, 392.0f, 39, true},
        {-8.01f, 408.01f, 4, false},
        {0.0f, 400.0f, 3, false},
        {0.0f, 400.0f, 0, false},
        // Homing from 40 on: on the player exactly there is no direction, but it is collected.
        {0.0f, 400.0f, 40, true},
    };
    for (const Case& c : cases) {
        g_item->reset();
        ItemDataInf& it = still({c.x, c.y, 0.0f}, c.age);
        it.m_homingSpeed = 5.0f;
        // With no velocity, an item below age 40 is tested at the position in the table. The box
        // spans -8 to 8 and 392 to 408, so 8 is inside and 8.01 is not, while ages 0 and 3 are too
        // young anywhere.
        passes(1);
        EXPECT_EQ(it.m_live == 0, c.collected) << c.x << "," << c.y << " age " << c.age;
        EXPECT_EQ(g_item->m_liveCount, c.collected ? 0 : 1);
        // At zero distance, dividing to get a direction would be 0 / 0, and the NaN would stay in
        // the position.
        EXPECT_FALSE(std::isnan(it.m_pos.x));
    }
}

TEST_F(ItemTest, AnItemSpawnedOnThePlayerIsCollectedOnItsFifthPass) {
    g_item->spawn({0.0f, 400.0f, 0.0f}, -1);
    ItemDataInf& it = g_item->m_items[0];
    it.m_vel = {};
    // Passes 1 to 4 see ages 0 to 3 and tick the timer; the fifth is the first to see age 4. The
    // freed record keeps its contents, so the timer can still be read.
    passes(4);
    EXPECT_EQ(it.m_live, 1);
    EXPECT_EQ(it.m_timer.m_cur, 4);
    passes(1);
    EXPECT_EQ(it.m_live, 0);
    EXPECT_EQ(it.m_timer.m_cur, 4) << "its timer does not tick on the collecting pass";
}

TEST_F(ItemTest, EachItemChargesTheGaugeBelowTheCharactersThreshold) {
    struct Case {
        int character;
        bool boss;
        float gauge;
        int bossPhotos;
        float multiplier;
        float after;
    } cases[] = {
        {0, false, 0.0f, 0, 1.0f, 0.003f},
        {0, false, 0.5499f, 0, 1.0f, 0.5529f},
        {0, false, 0.55f, 0, 1.0f, 0.55f},
        {0, true, 0.1f, 0, 1.0f, 0.1008f},
        {0, true, 0.1f, 3, 1.0f, 0.1011f},
        {0, true, 0.35f, 3, 1.0f, 0.35f},
        {0, true, 0.34f, 2, 2.0f, 0.342f},
        {1, false, 0.74f, 0, 1.0f, 0.743f},
        {1, false, 0.75f, 0, 1.0f, 0.75f},
        {1, true, 0.59f, 1, 1.0f, 0.5909f},
        {1, true, 0.6f, 1, 1.0f, 0.6f},
        {1, false, 0.1f, 0, 0.0f, 0.1f},
        // The gauge stops at 1.
        {0, false, 0.5f, 0, 1000.0f, 1.0f},
    };
    // Without a boss an item adds 0.003; with one it adds 0.0008 plus 0.0001 per boss photo. Two
    // photos and multiplier 2 give 0.34 + 0.001 * 2 = 0.342. The thresholds are 0.55 and 0.35 for
    // character 0, 0.75 and 0.6 for character 1, the lower one with a boss. The gauge is compared
    // before the charge, so 0.5499 still rises to 0.5529.
    for (const Case& c : cases) {
        g_item->reset();
        g_gameState.m_character = c.character;
        PlayerCameraInf& cam = m_player->m_camera;
        cam.m_gauge = c.gauge;
        cam.m_flags = c.boss ? static_cast<uint32_t>(kCameraBossCaught) : 0u;
        cam.m_bossPhotos = c.bossPhotos;
        // Has to come after reset(), which puts the multiplier back to 1.
        g_item->setChargeMultiplier(c.multiplier);
        still({0.0f, 400.0f, 0.0f}, 4);
        passes(1);
        EXPECT_EQ(g_item->m_liveCount, 0);
        EXPECT_NEAR(cam.m_gauge, c.after, 1e-6) << c.character << c.boss << " " << c.gauge;
    }
}

TEST_F(ItemTest, WithAFullGaugeItemsAreStillCollectedWithSoundAndEffect) {
    m_player->m_camera.m_gauge = 1.0f;
    clearSounds();
    ItemDataInf& it = still({3.0f, 402.0f, 0.0f}, 4);
    passes(1);
    EXPECT_EQ(it.m_live, 0);
    EXPECT_EQ(m_player->m_camera.m_gauge, 1.0f);
    EXPECT_EQ(soundRequests(), std::vector<int>{kItemCollectSound});
    // The effect's id stays in the record after the item is gone, and draw() goes on serving it
    // there. It starts at the item's place on screen: (3, 402) plus (320, 16) is (323, 418).
    SprtInf* e = it.m_effect.getSprt();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_scriptNo, kItemCollectScript);
    EXPECT_EQ(e->m_layer, kItemEffectLayer);
    EXPECT_EQ(e->m_entityPos.x, 323.0f);
    EXPECT_EQ(e->m_entityPos.y, 418.0f);
    // The effect follows the player: drawn where the player is now.
    box(-20.0f, 380.0f, 8.0f);
    g_item->draw();
    const Vec3 w = e->getWorldPos();
    EXPECT_FLOAT_EQ(w.x - e->m_scriptPos.x, 300.0f);
    EXPECT_FLOAT_EQ(w.y - e->m_scriptPos.y, 396.0f);
    // Once the effect is gone its id is forgotten.
    m_ctrl->deleteSprt(it.m_effect.m_id);
    m_ctrl->calcWorldList();
    g_item->draw();
    EXPECT_EQ(it.m_effect.m_id, 0);
}

TEST_F(ItemTest, OnlyItemsPastTheirThirdFrameAreDrawnAtTheirScreenPosition) {
    ItemDataInf& young = still({10.0f, 20.0f, 0.0f}, 3);
    ItemDataInf& old = still({-30.0f, 50.0f, 0.0f}, 4);
    // Cleared first, so a 0 after draw() shows that this record was skipped. Drawing writes the
    // screen position into the sprite, here -30 + 320 and 50 + 16 for the older item.
    young.m_sprt.m_entityPos = {};
    g_item->draw();
    EXPECT_EQ(young.m_sprt.m_entityPos.x, 0.0f) << "not drawn";
    EXPECT_EQ(old.m_sprt.m_entityPos.x, 290.0f);
    EXPECT_EQ(old.m_sprt.m_entityPos.y, 66.0f);
}

}  // namespace
