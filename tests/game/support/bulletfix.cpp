#include "bulletfix.h"

#include "game/game.h"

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
    for (int n = 0; n < 388; n++) e.script(s);
    return b.build();
}

void BulletTest::SetUp() {
    SprtManagerTest::SetUp();
    g_funcCtrl = new FuncCtrlInf();
    put("bullet.anm", anmBytes());
    m_anm = m_ctrl->preloadAnimFile("bullet.anm", kBulletAnmSlot);
    ASSERT_NE(m_anm, nullptr) << log();
    m_anm->m_cursor.store(1);
    while (m_anm->m_cursor.load() > 0) ASSERT_NE(m_ctrl->postloadAnim(m_anm), nullptr) << log();
    g_rand.m_state = 0x3C5A;
    g_rand.m_count = 0;
    g_gameSpeed = 1.0f;
    s_hasPlayer = false;
    s_player = {0.0f, 400.0f, 0.0f};
    s_hitResult = 0;
    s_hitCalls = 0;
    s_items.clear();
    g_bulletHooks = BulletHooksInf();
    g_bulletHooks.hitTestCircle = [](const Vec3&, float r) {
        s_hitCalls++;
        s_lastRadius = r;
        return s_hitResult;
    };
    g_bulletHooks.spawnItem = [](const Vec3& p, int v) { s_items.push_back({p, v}); };
    g_bulletHooks.playerPos = [] { return s_hasPlayer ? &s_player : static_cast<const Vec3*>(nullptr); };
    g_bulletHooks.angleToPlayer = [](const Vec3& from) {
        return s_hasPlayer ? atan2F(s_player.y - from.y, s_player.x - from.x) : kPi / 2.0f;
    };
    clearSounds();
    m_mgr = BulletInf::create();
    ASSERT_NE(m_mgr, nullptr) << log();
}

void BulletTest::TearDown() {
    BulletInf::release();
    g_bulletHooks = BulletHooksInf();
    g_gameSpeed = 1.0f;
    clearSounds();
    delete g_funcCtrl;
    g_funcCtrl = nullptr;
    SprtManagerTest::TearDown();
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
    BulletDataInf* b = m_mgr->m_cursor;
    EXPECT_EQ(m_mgr->spawnOne(&sh, 0, 0, 0.0f), 0);
    return b;
}

int BulletTest::live() const {
    int n = 0;
    for (int i = 0; i < kBulletCount; i++) n += m_mgr->m_bullets[i].m_state != kBulletFree;
    return n;
}

std::vector<int> BulletTest::soundRequests() {
    std::vector<int> ids;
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
