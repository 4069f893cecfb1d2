// Writer of score files and best-photo files for tests: the bytes are laid out here by offset,
// independently of the program's records, and every field can be set to a wrong value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using ScoreBytes = std::vector<uint8_t>;

// Little-endian stores into a buffer being built (it grows to fit).
void putScore16(ScoreBytes& b, size_t at, uint32_t v);
void putScore32(ScoreBytes& b, size_t at, uint32_t v);
void putScore64(ScoreBytes& b, size_t at, uint64_t v);

// One chunk: tag, version and size in its head, then body (size - 12 bytes, zero-padded or cut),
// then the checksum of the whole chunk computed with the field at 0. checksumDelta is added to the
// stored checksum (0: a correct chunk). size 0 means 12 + the body's size.
ScoreBytes scoreChunk(const char* tag, uint16_t version, const ScoreBytes& body, uint32_t size = 0,
                      uint32_t checksumDelta = 0);

struct ScoreSceneSpec {
    uint32_t character = 0, sceneId = 0, highScore = 0, clock = 0, photos = 0, firstClearPhotos = 0;
    int64_t bestShotTime = 0;
    uint32_t bestShotChecksum = 0;
    uint8_t flags = 0;
    int32_t bestShotScore = 0;
};
// An "SC" chunk, version 0, 72 bytes.
ScoreBytes sceneChunk(const ScoreSceneSpec& s, uint32_t checksumDelta = 0);

struct ScoreSystemSpec {
    std::string name = "        ";
    uint32_t flags = 0;
    uint64_t playTime = 0;
    uint16_t lastLevel = 0, lastIndex = 0;
    uint8_t lastCharacter = 0;
    std::vector<int> songsHeard;
};
// An "ST" chunk, version 1, 1140 bytes.
ScoreBytes systemChunk(const ScoreSystemSpec& s, uint32_t checksumDelta = 0);

struct ScoreFileSpec {
    char magic[4] = {'V', '5', '8', '0'};
    uint16_t version = 2;
    uint16_t word10 = 0;
    uint32_t word12 = 0x100;
    int64_t packedSize = -1;    // the stored packed size, -1: the real one
    int64_t unpackedSize = -1;  // the stored unpacked size, -1: the stream's
};
// The file for a chunk stream: header, then the stream packed and scrambled with the score set.
ScoreBytes buildScoreFile(const ScoreBytes& stream, const ScoreFileSpec& spec = {});

// A best-photo file: 148-byte header, 80-byte name, the packed image. The checksum at +144 is the
// correct one plus checksumDelta; its value is returned through *checksum when given.
struct BestShotSpec {
    uint8_t version = 5, bytesPerPixel = 4;
    uint16_t level = 1, index = 1, width = 0, height = 0;
    int64_t time = 0;
    int32_t score = 0;
    std::string name;
};
ScoreBytes buildBestShotFileBytes(const BestShotSpec& spec, const ScoreBytes& image,
                                  uint32_t checksumDelta = 0, uint32_t* checksum = nullptr);

// A score file in which character `character` has cleared the first `count` scenes of `level`
// (high score 1000 each), for each entry; the system record carries `flags`. Entries outside the
// scene table are skipped.
struct ScoreClearSpec {
    int character = 0, level = 0, count = 0;
};
ScoreBytes buildClearedScoreFile(const std::vector<ScoreClearSpec>& clears, uint32_t flags = 0);
