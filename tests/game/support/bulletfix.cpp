/*
 * Sets up a small bullet world for tests and gives them short ways to act on it and read it back.
 * SetUp loads a made-up animation file, fixes the random seed and game speed, then creates the
 * item and bullet managers; a player is added only when a test calls placePlayer. Tests then
 * describe a shot with one(), fire it with spawn() and look at live(), items() or soundRequests().
 * TearDown releases the managers before the g_funcCtrl they were created under.
 */
#include "bulletfix.h"

#include "core/support/anmload.h"
#include "game/game.h"
#include "playerdata.h"

std::vector<uint8_t> bulletFixtureAnm() {
    AnmBuilder b;
    AnmEntry& e = b.entry(64, 64, 1, "@");
    e.sprite(0, 0, 16, 16).sprite(0, 0, 32, 64);
    for (int i = 2; i < 512; i++) e.sprite(0, 0, 8, 8);
    const int I0 = 10000;
    std::vector<uint8_t> s = SprtScript()
                                 .op(0, 3, {sI(0)})
                                 .op(0, 63)
                                 .op(0, 64, {sI(2)})
                                 .op(0, 3, {sI(0)})
                                 .op(0, 63)
                                 .op(0, 64, {sI(7)})
                                 .op(0, 64, {sI(8)})
                                 .op(3, 6, {sI(I0), sI(1)})
                                 .op(3, 63)
                                 .op(0, 64, {sI(1)})
                                 .op(2, 1)
                                 .build();
    // All 388 scripts are the same, so a test may use any script number below that and get the
    // same behaviour.
    for (int n = 0; n < 388; n++) e.script(s);
    return b.build();
}

void BulletTest::SetUp() {
    SprtManagerTest::SetUp();
    g_funcCtrl = new FuncCtrlInf();
    put("bullet.anm", anmBytes());
    m_anm = ready(kBulletAnmSlot, "bullet.anm");
    ASSERT_NE(m_anm, nullptr) << log();
    g_rand.m_state = 0x3C5A;
    g_rand.m_count = 0;
    g_gameSpeed = 1.0f;
    ASSERT_NE(ItemInf::create(), nullptr);
    // Drops requests left from before, so soundRequests() reports only what comes after this
    // point.
    clearSounds();
    m_mgr = BulletInf::create();
    ASSERT_NE(m_mgr, nullptr) << log();
}

SprtGroupInf* BulletTest::ready(int slot, const char* name) {
    return mvtest::loadAnimNow(m_ctrl, name, slot);
}

PlayerInf* BulletTest::placePlayer(const Vec3& pos) {
    // Only the first call loads the files and creates the player. Later calls just move it and set
    // it back to the normal state.
    if (!g_player) {
        put("player.sht", buildPlayerSht(PlayerShtSpec()));
        put("player.anm", makePlayerAnm(0));
        EXPECT_NE(ready(kPlayerAnmSlot, "player.anm"), nullptr) << log();
        EXPECT_NE(PlayerInf::create(0), nullptr) << log();
        if (!g_player) return nullptr;
    }
    g_player->m_pos = pos;
    g_player->m_state = kPlayerNormal;
    return g_player;
}

void BulletTest::TearDown() {
    PlayerInf::release();
    BulletInf::release();
    ItemInf::release();
    g_gameSpeed = 1.0f;
    clearSounds();
    delete g_funcCtrl;
    g_funcCtrl = nullptr;
    SprtManagerTest::TearDown();
}

std::vector<BulletTest::Item> BulletTest::items() {
    std::vector<Item> out;
    if (!g_item) return out;
    for (const ItemDataInf& it : g_item->m_items)
        if (it.m_live) out.push_back({it.m_pos, static_cast<int>(it.m_sprt.m_color)});
    return out;
}

BulletShooterInf BulletTest::one(float x, float y, float angle, float speed) {
    BulletShooterInf sh;
    sh.m_pos = {x, y, 0.0f};
    sh.m_angle1 = angle;
    sh.m_speed1 = sh.m_speed2 = speed;
    sh.m_ways = sh.m_rows = 1;
    sh.m_aimMode = 1;
    return sh;
}

BulletDataInf* BulletTest::spawn(const BulletShooterInf& sh) {
    // The cursor is read before spawnOne runs, as the slot the new bullet is expected to take.
    BulletDataInf* b = m_mgr->m_cursor;
    EXPECT_EQ(m_mgr->spawnOne(&sh, 0, 0, 0.0f), 0);
    return b;
}

int BulletTest::live() const {
    int n = 0;
    // Counts each slot that is not free, so a cancelled bullet still counts until its slot is
    // given up.
    for (int i = 0; i < kBulletCount; i++) n += m_mgr->m_bullets[i].m_state != kBulletFree;
    return n;
}

std::vector<int> BulletTest::soundRequests() {
    std::vector<int> ids;
    // A slot counts as a request only with both a valid id and a positive count; clearSounds
    // resets both.
    for (int i = 0; i < SE_REQUEST_SLOTS; i++)
        if (g_sound.m_reqIds[i] >= 0 && g_sound.m_reqCounts[i] > 0) ids.push_back(g_sound.m_reqIds[i]);
    return ids;
}

void BulletTest::clearSounds() {
    for (int i = 0; i < SE_REQUEST_SLOTS; i++) {
        g_sound.m_reqIds[i] = -1;
        g_sound.m_reqCounts[i] = 0;
    }
}
