// The constants of the replay file that this project chose once. The program and the fixture
// writer both take them from here; changing a scramble set makes every existing replay unreadable.
#pragma once
#include <cstdint>

constexpr char REPLAY_MAGIC[4] = {'v', '5', '8', '0'};
constexpr uint16_t REPLAY_VERSION = 1;
constexpr uint32_t REPLAY_FILE_HEADER_SIZE = 36;
constexpr uint32_t REPLAY_HEADER_CONSTANT = 0x100;
constexpr uint32_t REPLAY_DATA_HEADER_SIZE = 104;
constexpr uint32_t REPLAY_STAGE_HEADER_SIZE = 160;
constexpr uint32_t REPLAY_SETTINGS_SIZE = 60;
constexpr int REPLAY_NAME_LENGTH = 8;
constexpr int REPLAY_CLEAR_SLOTS = 20;
constexpr int REPLAY_SCENE_IDS = 140;
constexpr uint32_t REPLAY_FRAME_BYTES = 3;
constexpr uint8_t REPLAY_END_BYTE = 255;
constexpr int REPLAY_RATE_PERIOD = 30;  // one rate byte per this many frames
constexpr uint32_t REPLAY_FRESH_START_FLAG = 0x1;
// The clear-time entries start as i * F, so an unwritten entry never decodes as a valid time.
constexpr uint32_t REPLAY_CLEAR_FILLER = 0x9E3779B1u;

// One pass of the data scrambler over the packed bytes.
struct ReplayScrambleKey {
    uint8_t key;
    uint8_t step;
    int blockSize;
    int limit;
};
// Writing applies the first set, then the second; reading undoes the second, then the first.
constexpr ReplayScrambleKey REPLAY_SCRAMBLE_1 = {0x5C, 0xE1, 0x400, 0x2000};
constexpr ReplayScrambleKey REPLAY_SCRAMBLE_2 = {0x3A, 0x7D, 0x100, 0x1000};

// Files larger than these are damage: a one-hour scene packs to well below them.
constexpr uint32_t REPLAY_MAX_PACKED = 16u << 20;
constexpr uint32_t REPLAY_MAX_UNPACKED = 16u << 20;

constexpr const char* REPLAY_FOLDER = "replay";
constexpr const char* REPLAY_SLOT_FORMAT = "mv580_%.2d.rpy";  // slots 1 to 25
constexpr const char* REPLAY_USER_PATTERN = "mv580_ud????.rpy";
constexpr const char* REPLAY_DEMO_FORMAT = "demo/demo%d.rpy";  // demos 0 to 3, in the data archive
constexpr int REPLAY_SLOT_COUNT = 25;
constexpr int REPLAY_DEMO_COUNT = 4;
