// Shared fixture of the enemy tests: a sprite manager on the null device, a task controller, an
// enemy manager made from assembler text on a thread of its own, an item manager, and a player
// made on demand to hold the camera's boss photos.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/kovmath.h"
#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "eclops.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/item.h"
#include "game/laser.h"
#include "game/player.h"
#include "playerdata.h"
#include "sptasm.h"

inline std::vector<uint8_t> oneEntryAnm() {
    AnmBuilder b;
    AnmEntry& e = b.entry(16, 16, 1, "@");
    e.sprite(0, 0, 16, 16);
    for (int s = 0; s <= 4; s++) e.script(idleScript());
    return b.build();
}

inline std::vector<uint8_t> asmEcl(const std::string& text) {
    SptAsmInf a;
    addEclOps(&a);
    std::vector<uint8_t> out;
    EXPECT_EQ(a.assemble(text, &out), 0) << a.m_error;
    return out;
}

// Lives until frame 100000 unless noted.
inline const char* const kBasic = R"(
sub Appear
100000: nop
sub BossDead
100000: nop
sub BossEscape
100000: nop
sub Ends
end
sub Photo
100000: nop
sub Time
100000: nop
sub Count
100000: nop
)";

struct Counters {
    // The positions of the live items, in the order of their spawns since the last reset.
    static std::vector<Vec3> itemPos() {
        std::vector<Vec3> out;
        if (g_item)
            for (const ItemDataInf& it : g_item->m_items)
                if (it.m_live) out.push_back(it.m_pos);
        return out;
    }
    static int items() { return g_item ? g_item->m_liveCount : 0; }
};

struct EnemyTest : SprtManagerTest {
    void SetUp() override {
        SprtManagerTest::SetUp();
        g_funcCtrl = new FuncCtrlInf();
        ASSERT_NE(ItemInf::create(), nullptr);
        g_rand.m_state = 0x1234;
        g_rand.m_count = 0;
        g_gameSpeed = 1.0f;
        g_gameState = GameStateInf{};
        g_gameState.m_rank = 1;
        g_gameState.m_sceneClock.set(3600);
    }
    void TearDown() override {
        EnemyCtrlInf::release();
        LaserInf::release();
        ItemInf::release();
        PlayerInf::release();
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        SprtManagerTest::TearDown();
    }
    // Created on a thread of its own, as the game's set-up job does, while this thread makes the
    // animation files' textures.
    EnemyCtrlInf* create(const char* name) {
        std::atomic<bool> done{false};
        EnemyCtrlInf* c = nullptr;
        std::thread t([&] {
            c = EnemyCtrlInf::create(name);
            done = true;
        });
        while (!done) {
            m_ctrl->postloadAnimStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        t.join();
        return c;
    }
    EnemyCtrlInf* make(const std::string& text, const char* name = "t.ecl") {
        put(name, asmEcl(text));
        EnemyCtrlInf* c = create(name);
        EXPECT_NE(c, nullptr);
        return c;
    }
    EnemyInf* spawn(float x, float y, const char* sub = "Appear") {
        EnemySpawnInf r = {};
        r.m_pos = {x, y, 0.0f};
        return g_enemyCtrl->spawnEnemy(r, sub);
    }
    bool listed(EnemyInf* e) {
        for (EnemyNodeInf* n = g_enemyCtrl->m_head; n; n = n->m_next)
            if (n->m_enemy == e) return true;
        return false;
    }
    void frames(int n) {
        for (int i = 0; i < n; i++) g_enemyCtrl->calc();
    }
    // The camera's boss photos, read by the enemies' count interrupts. The player holding them is
    // made at the first call, at (0, 0) where the enemies aim without a player, and out of play so
    // no bullet hits it.
    void setBossPhotos(int n) {
        if (!g_player) {
            put("player.sht", buildPlayerSht(PlayerShtSpec()));
            put("player.anm", makePlayerAnm(0));
            ASSERT_NE(mvtest::loadAnimNow(m_ctrl, "player.anm", kPlayerAnmSlot), nullptr) << log();
            ASSERT_NE(PlayerInf::create(0), nullptr) << log();
            g_player->m_pos = {0.0f, 0.0f, 0.0f};
            g_player->m_state = kPlayerCleared;
        }
        g_player->m_camera.m_bossPhotos = n;
    }
};
