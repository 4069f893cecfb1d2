// The game's state hash: each deciding field moves its own part and only that; what does not
// decide play (addresses, sprites, free slots, the wall clock, the auxiliary generator) moves none.
#include "game/statehash.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/kovtimer.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/support/bulletfix.h"

namespace {

// Gives each test a state with one player, one live bullet and one item, so that every hashed
// manager has something to change. The tests write straight into globals, so those that outlive
// the fixture are saved here and put back in TearDown.
struct StateHashTest : BulletTest {
    BulletDataInf* m_bullet = nullptr;
    ItemInf* m_items = nullptr;
    GameStateInf m_savedState{};
    RandInf m_savedRand, m_savedAux;
    CameraInf m_savedCamera{};

    void SetUp() override {
        // The base must run first: it creates the bullet and item managers used below. It also
        // seeds g_rand, so the saved generator is the seeded one.
        BulletTest::SetUp();
        m_savedState = g_gameState;
        m_savedRand = g_rand;
        m_savedAux = g_randAux;
        m_savedCamera = g_mother.m_cameras[0];
        placePlayer(Vec3{0.0f, 400.0f, 0.0f});
        m_bullet = spawn(one());
        m_items = g_item;
        ASSERT_NE(m_bullet, nullptr);
        ASSERT_NE(m_items, nullptr);
        m_items->spawn(Vec3{10.0f, 20.0f, 0.0f}, 0);
    }
    void TearDown() override {
        g_gameState = m_savedState;
        g_rand = m_savedRand;
        g_randAux = m_savedAux;
        g_mother.m_cameras[0] = m_savedCamera;
        BulletTest::TearDown();
    }
};

// One change to the state and the hash part it should move. The cases that should move nothing
// carry -1, which their test does not read.
struct ChangeCase {
    const char* what;
    int part;
    std::function<void()> change;
};

// The part follows a field's role, not the object holding it: the film gauge and frame angle sit
// inside g_player but count as camera.
TEST_F(StateHashTest, EachDecidingFieldMovesItsOwnPartOnly) {
    const ChangeCase cases[] = {
        {"player x", kHashPlayer, [] { g_player->m_pos.x += 1.0f; }},
        {"player state timer", kHashPlayer, [] { g_player->m_stateTimer.m_frac += 0.5f; }},
        {"film gauge", kHashCamera, [] { g_player->m_camera.m_gauge += 0.25f; }},
        {"frame angle", kHashCamera, [] { g_player->m_camera.m_frameAngle += 0.1f; }},
        {"stage camera", kHashCamera, [] { g_mother.m_cameras[0].m_position.y += 2.0f; }},
        {"bullet position", kHashBullets, [this] { m_bullet->m_pos.y -= 1.0f; }},
        {"bullet age", kHashBullets, [this] { m_bullet->m_age.m_cur++; }},
        {"bullet state", kHashBullets, [this] { m_bullet->m_state = kBulletCancelled; }},
        {"item velocity", kHashItems, [this] { m_items->m_items[m_items->m_cursor].m_vel.x += 1.0f; }},
        {"a second item", kHashItems,
         [this] { m_items->m_items[(m_items->m_cursor + 7) % kItemCount].m_live = 1; }},
        {"score", kHashScore, [] { g_gameState.m_score += 10; }},
        {"rank", kHashScore, [] { g_gameState.m_rank++; }},
        {"scene clock", kHashScore, [] { g_gameState.m_sceneClock.m_cur--; }},
        {"random state", kHashRandom, [] { g_rand.m_state ^= 1; }},
        {"random draws", kHashRandom, [] { g_rand.m_count++; }},
    };
    for (const ChangeCase& c : cases) {
        // Changes are not undone between cases, so the reference hash is taken anew each time. The
        // score case, for example, already runs with a cancelled bullet and two live items.
        const GameStateHashInf before = gameStateHash();
        EXPECT_EQ(gameStateHash(), before) << c.what << ": the same state hashes alike";
        c.change();
        const GameStateHashInf after = gameStateHash();
        // The comparison works both ways: the named part must differ and each other part must stay
        // equal. With a single part changed, firstDifference has to return that part.
        for (int p = 0; p < kHashPartCount; p++)
            EXPECT_EQ(after.m_parts[p] != before.m_parts[p], p == c.part)
                << c.what << ": " << stateHashPartName(p);
        EXPECT_NE(after.m_all, before.m_all) << c.what;
        EXPECT_EQ(after.firstDifference(before), c.part) << c.what;
    }
}

// Free slots are changed without being made live: m_bullet[1] is the slot after the only bullet
// spawned, and the item slot lies nine past the cursor.
TEST_F(StateHashTest, WhatDoesNotDecidePlayMovesNothing) {
    float otherSpeed = 0.5f;
    const ChangeCase cases[] = {
        {"wall-clock stamp", -1, [] { g_gameState.m_playTimeStamp += 100.0; }},
        {"auxiliary generator", -1, [] { g_randAux.m_state ^= 0xffff; }},
        {"bullet sprite", -1, [this] { m_bullet->m_sprt.m_scriptPos.x += 5.0f; }},
        {"free bullet slot", -1, [this] { m_bullet[1].m_pos.x += 5.0f; }},
        {"free item slot", -1,
         [this] { m_items->m_items[(m_items->m_cursor + 9) % kItemCount].m_pos.x += 5.0f; }},
        {"camera sprite id", -1, [] { g_player->m_camera.m_frameSprt.m_id += 3; }},
        {"timer's clock pointer", -1, [&otherSpeed] { g_player->m_stateTimer.m_speed = &otherSpeed; }},
        {"player sprite", -1, [] { g_player->m_sprt.m_color ^= 0xff; }},
    };
    for (const ChangeCase& c : cases) {
        const GameStateHashInf before = gameStateHash();
        c.change();
        EXPECT_EQ(gameStateHash(), before) << c.what;
        EXPECT_EQ(gameStateHash().m_all, before.m_all) << c.what;
    }
    // The timer still points to the local otherSpeed, which ends with this function, while the
    // player lives on until TearDown. It must therefore be set back to the game's clock here.
    g_player->m_stateTimer.followGameSpeed();
}

// Uses no fixture, so it relies on earlier tests having released their player and bullets. One
// draw from g_rand must show up as a random difference, and restoring the generator must bring
// back the first hash.
TEST(StateHash, WithoutManagersOnlyTheirAbsenceIsHashed) {
    ASSERT_EQ(g_player, nullptr);
    ASSERT_EQ(g_bullet, nullptr);
    const GameStateHashInf a = gameStateHash();
    const RandInf saved = g_rand;
    g_rand.rand16();
    const GameStateHashInf b = gameStateHash();
    g_rand = saved;
    EXPECT_EQ(b.firstDifference(a), kHashRandom);
    EXPECT_EQ(gameStateHash(), a);
}

TEST(StateHash, FieldsAreFedByValueNotByLayout) {
    // Equal values give equal hashes whatever bytes surround them; -0 and 0 differ, as play can
    // tell them apart.
    StateHashInf a, b, c;
    a.addF32(1.5f);
    a.addI32(-7);
    b.addF32(1.5f);
    b.addI32(-7);
    EXPECT_EQ(a.m_value, b.m_value);
    c.addI32(-7);
    c.addF32(1.5f);
    EXPECT_NE(a.m_value, c.m_value) << "order counts";
    // The two zeros compare equal with ==, so a hash that went by comparison or normalised the
    // sign would fail here.
    StateHashInf z, nz;
    z.addF32(0.0f);
    nz.addF32(-0.0f);
    EXPECT_NE(z.m_value, nz.m_value);
    StateHashInf bytes, word;
    // The bytes of 0x12345678 written out lowest first, so the expected order does not depend on
    // the machine running the test.
    const uint8_t le[4] = {0x78, 0x56, 0x34, 0x12};
    bytes.addBytes(le, 4);
    word.addU32(0x12345678u);
    EXPECT_EQ(bytes.m_value, word.m_value) << "words are fed low byte first on every machine";
}

}  // namespace
