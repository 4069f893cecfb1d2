// Writers of the enemies' animation files, one set per enemy group: "enm<g>.anm" (four kinds of
// small enemy and a larger one, each with its direction variants), "boss<g>.anm" (the boss body
// and its ring) and "cutin<g>.anm" (the boss portrait that slides in when a spell card starts).
// Everything is drawn here; the group number shifts the colours so groups look apart.
#pragma once
#include <cstdint>
#include <vector>

enum : int {
    // "enm<g>.anm": kind k (0-3) runs script 5k (the enemy code picks its death effect from these
    // numbers), 5k + 1..4 are its turning variants; the large enemy is script 20.
    kEnmAnmKinds = 4,
    kEnmAnmScriptsPerKind = 5,
    kEnmAnmLarge = 20,
    kEnmAnmScripts = 21,
    kEnmAnmSmallSize = 32,
    kEnmAnmLargeSize = 48,
    // "boss<g>.anm": script 0 the body, script 1 a turning ring around it.
    kBossAnmBody = 0,
    kBossAnmRing = 1,
    kBossAnmBodySize = 64,
    // "cutin<g>.anm": script 0 the portrait; where it rests on the screen.
    kCutInWidth = 160,
    kCutInHeight = 224,
    kCutInRestX = 432,
    kCutInRestY = 240,
};

std::vector<uint8_t> makeEnemyAnm(int group);
std::vector<uint8_t> makeBossAnm(int group);
std::vector<uint8_t> makeCutInAnm(int group);
