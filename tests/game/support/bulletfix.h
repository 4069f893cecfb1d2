// A bullet manager on the null device with a small "bullet.anm", a player made on request and
// item manager, and a recorder of sound requests, shared by the bullet and bullet-effect tests.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "core/kovtask.h"
#include "core/sound.h"
#include "core/support/anmfiles.h"
#include "game/bullet.h"
#include "game/item.h"
#include "game/player.h"

// Scripts of the fixture file: every script shows image 0 and waits; interrupt 2 shows image 0
// again; interrupts 7 and 8 (appearance) set I0 after 3 frames; interrupt 1 ends after 2 frames.
// Image 0 is 16 x 16, every other image 8 x 8 except image 1 (32 x 64).
std::vector<uint8_t> bulletFixtureAnm();

struct BulletTest : SprtManagerTest {
    struct Item {
        Vec3 pos;
        int colour;
    };
    // The live items in pool order (the order of their spawns after a reset).
    static std::vector<Item> items();

    SprtGroupInf* m_anm = nullptr;
    BulletInf* m_mgr = nullptr;

    // The animation file the manager loads as "bullet.anm".
    virtual std::vector<uint8_t> anmBytes() { return bulletFixtureAnm(); }
    void SetUp() override;
    // The player of the sample data at pos (its hit circle 1 px in radius), made on the first call;
    // without a call there is no player.
    PlayerInf* placePlayer(const Vec3& pos);
    // The animation file `name`, made ready in `slot` as the set-up's loader does.
    SprtGroupInf* ready(int slot, const char* name);
    void TearDown() override;

    // A shooter of one bullet of type 0 colour 0 at pos, angle 0, speed 2 (mode 1).
    static BulletShooterInf one(float x = 0.0f, float y = 100.0f, float angle = 0.0f, float speed = 2.0f);
    // Spawns one bullet and returns its record.
    BulletDataInf* spawn(const BulletShooterInf& sh);
    int live() const;
    void frames(int n) {
        for (int i = 0; i < n; i++) m_mgr->calc();
    }
    // Sound requests of the frame so far: one id per pending slot.
    static std::vector<int> soundRequests();
    static void clearSounds();
};
