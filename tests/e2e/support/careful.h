// A careful scripted player for whole-program runs. Each frame it looks only at what the screen
// shows at that moment: the bullets, lasers and enemies with their motion (told from where they
// were a frame before), the boss, its own position and its camera. It never reads the random state
// and never looks ahead in the script. It tries every way to move (eight directions and standing,
// fast and slow, held or let go after a few frames) against the field extrapolated a few dozen
// frames and keeps the one that stays furthest from every hit, pulled toward a spot below the boss
// from which its frame reaches it; it charges the film when standing is safe and aims, steers the
// frame onto the boss and releases only when standing still for the aim is safe. It turns a frame
// whose long side lies across the way it looks a quarter, and goes slowly near the boss where that is
// as safe, so that the boss comes into the frame from further away.
//
// It reacts within a frame and weighs dozens of futures every frame: a stand-in for a careful
// person with perfect reactions. A scene it cannot clear, no person can.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "core/kovmath.h"
#include "platform/input.h"

struct CarefulPlayerInf {
    // The photo under way.
    enum Phase { kCharge, kApproach, kAim, kOnBoss, kTaken };
    Phase m_phase = kCharge;
    int m_phaseFrames = 0;
    mvp::KeySet m_lastKeys = 0;
    // What it saw a frame before: each bullet slot's position, its last step and age; each enemy's
    // position by id.
    std::vector<Vec3> m_bulletPos, m_bulletStep;
    std::vector<float> m_bulletAge;
    std::map<int32_t, Vec3> m_enemyPos;
    // Figures of the run: frames on which it had to turn from where it meant to go, frames on which
    // no way kept it clear for the whole look ahead, the closest any hit came (px), aims given up.
    int m_dodgeFrames = 0, m_cornered = 0, m_abandonedAims = 0;
    float m_closest = 1e9f;
};

// The keys for the next frame. Call once a frame while the player plays (not while the game is held
// for a photo); `s` carries what it saw between calls.
mvp::KeySet carefulKeys(CarefulPlayerInf* s);
// Arrow keys from `from` toward `to` (none within a few pixels).
mvp::KeySet steerTo(const Vec3& from, const Vec3& to);
