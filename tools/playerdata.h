// Writer of "player.sht" (the player's sizes and speeds, and a directory of shot tables) and the
// sample art of the two characters, "player.anm" and "player2.anm".
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

struct PlayerShtSpec {
    float hitSize = 2.0f;
    float secondSize = 6.0f;
    float unread = 0.0f;
    float collectSize = 48.0f;
    float speed = 4.0f;
    float focusSpeed = 2.0f;
    float diagSpeed = 0.0f;       // replaced by the reader
    float focusDiagSpeed = 0.0f;  // replaced by the reader
    // One shot table per entry, holding that many 56-byte records before its terminating one.
    std::vector<int> tables;
    // Corruption knobs: the stored table count, and stored offsets of given directory entries.
    int countOverride = -1;
    std::vector<std::pair<int, uint32_t>> offsetOverrides;
};

// Head (36 bytes), directory (8 bytes per table: offset, 0), the tables back to back.
std::vector<uint8_t> buildPlayerSht(const PlayerShtSpec& spec);

// Images and scripts the player addresses in its animation file.
enum : int {
    kPlayerAnmIdle = 0,      // script 0: idle, persists
    kPlayerAnmBankLeft = 1,  // script 1: leaning left
    kPlayerAnmBackLeft = 2,  // script 2: back to idle after moving left
    kPlayerAnmBankRight = 3,
    kPlayerAnmBackRight = 4,
    kPlayerAnmAim = 5,  // script 5: shows no image of its own; the camera picks 24 + k
    kPlayerAnmScriptCount = 6,
    kPlayerAnmAimImage = 24,  // images 24-31: facing right, then clockwise on screen
    kPlayerAnmImageCount = 32,
};

// The sample art of character 0 or 1: one 256 x 96 texture of 32 x 48 poses.
std::vector<uint8_t> makePlayerAnm(int character);
