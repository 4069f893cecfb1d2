// The constants of the score file and the best-photo files that this project chose once. The
// program and the fixture writer both take them from here; changing the scramble set makes every
// existing score file unreadable.
#pragma once
#include <cstdint>

constexpr const char* SCORE_FILE_NAME = "scoremv580.dat";
// A score file that could not be read is copied here before anything overwrites it.
// Later copies add 2, 3, ... so none replaces another.
constexpr const char* SCORE_DAMAGED_COPY_NAME = "scoremv580.dat.bad";
constexpr int SCORE_DAMAGED_COPY_LIMIT = 999;
constexpr const char* BESTSHOT_FOLDER = "bestshot";

constexpr char SCORE_MAGIC[4] = {'V', '5', '8', '0'};
constexpr uint16_t SCORE_VERSION = 2;
constexpr uint32_t SCORE_HEADER_SIZE = 24;
constexpr uint32_t SCORE_FRESH_WORD12 = 0x100;

constexpr uint32_t SCORE_CHUNK_HEAD_SIZE = 12;
constexpr uint32_t SCORE_SCENE_CHUNK_SIZE = 72;
constexpr uint32_t SCORE_SYSTEM_CHUNK_SIZE = 1140;
constexpr uint16_t SCORE_SCENE_CHUNK_VERSION = 0;
constexpr uint16_t SCORE_SYSTEM_CHUNK_VERSION = 1;
constexpr int SCORE_CHARACTERS = 2;
constexpr int SCORE_SCENE_IDS = 140;
// Every scene record of both characters and the system record: any larger stream is damage.
constexpr uint32_t SCORE_MAX_UNPACKED =
    SCORE_SCENE_CHUNK_SIZE * SCORE_CHARACTERS * SCORE_SCENE_IDS + SCORE_SYSTEM_CHUNK_SIZE;

// One pass of the data scrambler over the packed bytes; the limit is the packed length.
struct ScoreScrambleKey {
    uint8_t key;
    uint8_t step;
    int blockSize;
};
constexpr ScoreScrambleKey SCORE_SCRAMBLE = {0x6B, 0x2D, 0x80};

constexpr char BESTSHOT_MAGIC[4] = {'B', 'S', 'T', '2'};
constexpr uint8_t BESTSHOT_VERSION = 5;
constexpr uint32_t BESTSHOT_HEADER_SIZE = 148;
constexpr uint32_t BESTSHOT_NAME_SIZE = 80;
// A photo's score breakdown as photo headers and best-photo files keep it: its words in
// little-endian order.
constexpr int kPhotoBreakdownBytes = 96;
constexpr uint16_t BESTSHOT_WORD10 = 0x100;
// Photo textures are 512 x 512; a photo covers at most the 384 x 448 play field.
constexpr int BESTSHOT_MAX_SIDE = 512;
