// The laser manager beside the bullet fixture (its small "bullet.anm", player, item and sound
// recorders), with builders of parameter blocks.
#pragma once
#include "game/laser.h"
#include "game/support/bulletfix.h"

struct LaserTest : BulletTest {
    LaserInf* m_lasers = nullptr;

    void SetUp() override;
    void TearDown() override;

    // A straight laser block: type 0 colour 0, no sounds, no effects.
    static LaserParamInf line(Vec3 pos, float angle, float startLength, float maxLength, float speed,
                              float width, float travelLimit = 0.0f);
    // A beam block: phases in frames, no sounds, no effects.
    static LaserParamInf beam(Vec3 pos, float angle, float maxLength, float maxWidth, int warn, int widen,
                              int full, int narrow);
    LaserDataInf* spawnLine(const LaserParamInf& b);
    LaserDataInf* spawnBeam(const LaserParamInf& b);
    void laserFrames(int n) {
        for (int i = 0; i < n; i++) m_lasers->calc();
    }
    int liveLasers() const;
    // The lasers in list order.
    std::vector<LaserDataInf*> lasers() const;
};
