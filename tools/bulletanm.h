// The sample "bullet.anm" (animation slot 6): the images of the bullet type table (round bullets
// in sixteen colours, glows, large orbs, curved-laser bands) in one drawn texture, and its scripts:
// the bullet scripts with their interrupt protocol, the idle host of bolts and charge circles
// (script 0), the persisting markers, and short self-ending flashes for every other number.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kBulletAnmImages = 512;
constexpr int kBulletAnmScripts = 388;

std::vector<uint8_t> makeBulletAnm();
