// Writer of replay files for tests and the sample data: the bytes are laid out here by offset,
// independently of the program's records, and every field can be set to a wrong value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using ReplayBytes = std::vector<uint8_t>;

struct ReplaySpec {
    // Data header.
    std::string name = "TESTER  ";  // the 8 bytes at 0 (cut or zero-padded); byte 8 is nameEnd
    uint8_t nameEnd = 0;
    int64_t timeStamp = 0;
    int32_t score = 0;
    std::vector<uint8_t> settings;  // 60 bytes (zero-padded or cut)
    float slowRate = 0.0f;
    int32_t character = 0, level = 0, index = 0;
    // Stage header; sceneId -1 means level * 10 + index.
    int32_t sceneId = -1;
    uint16_t randState = 0;
    int64_t frameCount = -1;  // -1: input.size() / 3
    int64_t dataBytes = -1;   // -1: input.size() + rates.size()
    int32_t score0 = 0, gameVar = 0, counterA = 2, counterB = 0, rank = 1, rankLevel = 0;
    int32_t playerX = 0, playerY = 0, moveMode = 0;
    uint32_t flags = 1;
    std::vector<int32_t> clearTimes;  // up to 20
    std::vector<uint8_t> input, rates;
    // A second scene after the first (readers use only the first).
    bool secondStage = false;
};

struct ReplayFileSpec {
    char magic[4] = {'v', '5', '8', '0'};
    uint16_t version = 1;
    int64_t packedSize = -1;    // the stored packed size, -1: the real one
    int64_t unpackedSize = -1;  // the stored unpacked size, -1: the payload's
};

// The payload: the 104-byte data header, the 160-byte stage header, frames, rate bytes.
ReplayBytes replayPayload(const ReplaySpec& s);
// The file for a payload: header, then the payload packed and scrambled with both replay sets, then
// a comment block.
ReplayBytes buildReplayBytes(const ReplayBytes& payload, const ReplayFileSpec& spec = {});
// Input frames for a held-button sequence, edges derived as the game does.
std::vector<uint8_t> replayFrames(const std::vector<uint8_t>& held);
