// The sample "bullet.anm" (animation slot 6): the images of the bullet type table (round bullets
// in sixteen colours, glows, large orbs, curved-laser bands) in one drawn texture, and its scripts:
// the bullet scripts with their interrupt protocol, the idle host of bolts and charge circles
// (script 0), the persisting markers, and short self-ending flashes for every other number.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kBulletAnmImages = 512;
constexpr int kBulletAnmScripts = 388;
// The type the sample straight lasers and beams use: its sixteen images (256 + colour) are laser
// bodies, bands across their width with a white core, even along their length, so stretched they
// read as beams of light rather than long orbs. No sample bullet uses the type.
constexpr int kBulletAnmLaserType = 16;
constexpr int kBulletAnmLaserImage = 256;

std::vector<uint8_t> makeBulletAnm();
// The texels of image n as drawn (0xAARRGGBB, rows from the top), and its size.
std::vector<uint32_t> bulletAnmImage(int n, int* width, int* height);
