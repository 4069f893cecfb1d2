// What the hash-writing probes report after each game frame (read back by hashframes.h).
#pragma once
#include <cstdio>

#include "game/bullet.h"
#include "game/enemy.h"
#include "game/laser.h"
#include "game/statehash.h"

inline int liveBullets() {
    if (!g_bullet || !g_bullet->m_bullets) return 0;
    int n = 0;
    for (int i = 0; i < kBulletCount; i++) n += g_bullet->m_bullets[i].m_state != kBulletFree;
    return n;
}

// The rest of a frame's line after the probe's own words: the counts, the hash parts and the end.
inline void writeHashFrame(FILE* out) {
    const GameStateHashInf h = gameStateHash();
    std::fprintf(out, " enemies %d bullets %d lasers %d", g_enemyCtrl ? g_enemyCtrl->m_count : 0,
                 liveBullets(), g_laser ? g_laser->m_count : 0);
    for (uint64_t p : h.m_parts) std::fprintf(out, " %016llx", static_cast<unsigned long long>(p));
    std::fprintf(out, "\n");
}
