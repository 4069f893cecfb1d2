// The state-hash lines the hash-writing probes report for each game frame, and their comparison.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "game/statehash.h"

struct HashFrameInf {
    int m_enemies = 0, m_bullets = 0, m_lasers = 0;
    uint64_t m_parts[kHashPartCount] = {};
};

// Reads the rest of a frame's line, "enemies E bullets B lasers L" and the hash parts in hex.
// False when the line is short or malformed.
inline bool readHashFrame(std::istream& f, HashFrameInf* fr) {
    std::string w;
    f >> w >> fr->m_enemies >> w >> fr->m_bullets >> w >> fr->m_lasers;
    for (uint64_t& p : fr->m_parts) f >> std::hex >> p;
    return static_cast<bool>(f);
}

// The first frame where runs a and b differ, with the part, or empty.
inline std::string firstDifference(const std::vector<HashFrameInf>& a, const std::vector<HashFrameInf>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        for (int p = 0; p < kHashPartCount; p++)
            if (a[i].m_parts[p] != b[i].m_parts[p])
                return "frame " + std::to_string(i) + ": " + stateHashPartName(p);
    return "";
}

// A run is busy play, or agreeing with another would prove little: enemies, bullets and lasers
// came, and every part of the hash changed from its first frame to its last.
inline void expectBusyPlay(const std::vector<HashFrameInf>& run) {
    ASSERT_FALSE(run.empty());
    int enemies = 0, bullets = 0, lasers = 0;
    for (const HashFrameInf& f : run) {
        enemies = std::max(enemies, f.m_enemies);
        bullets = std::max(bullets, f.m_bullets);
        lasers = std::max(lasers, f.m_lasers);
    }
    EXPECT_GT(enemies, 1);
    EXPECT_GT(bullets, 20);
    EXPECT_GT(lasers, 0);
    for (int p = 0; p < kHashPartCount; p++)
        EXPECT_NE(run.front().m_parts[p], run.back().m_parts[p]) << stateHashPartName(p) << " never changed";
}
