/*
 * Builds a replay in memory in two separate steps. The payload step writes fields at fixed offsets
 * into a zero-filled buffer, so gaps stay zero, then appends the variable-length data. The file
 * step compresses and scrambles that payload behind a plain header. Negative values in the specs'
 * override fields select a derived value, while others are stored as given, even if they
 * contradict the data.
 */
#include "replaywriter.h"

#include <cstdlib>
#include <cstring>

#include "core/kovfile.h"
#include "game/replaykeys.h"
#include "pack/LzssUtil.h"
#include "platform/byteorder.h"

namespace {

void put16(ReplayBytes& b, size_t at, uint32_t v) { writeLe16(b.data() + at, v); }
void put32(ReplayBytes& b, size_t at, uint32_t v) { writeLe32(b.data() + at, v); }

}  // namespace

ReplayBytes replayPayload(const ReplaySpec& s) {
    ReplayBytes b(REPLAY_DATA_HEADER_SIZE + REPLAY_STAGE_HEADER_SIZE, 0);
    std::memcpy(b.data(), s.name.data(), s.name.size() < 8 ? s.name.size() : 8);
    b[8] = s.nameEnd;
    writeLe64(b.data() + 12, static_cast<uint64_t>(s.timeStamp));
    put32(b, 20, static_cast<uint32_t>(s.score));
    // The empty check matters because an empty vector's data() may be null, which memcpy must not
    // receive even for zero bytes.
    if (!s.settings.empty())
        std::memcpy(b.data() + 24, s.settings.data(), s.settings.size() < 60 ? s.settings.size() : 60);
    writeLeF32(b.data() + 84, s.slowRate);
    put32(b, 88, static_cast<uint32_t>(s.character));
    put32(b, 96, static_cast<uint32_t>(s.level));
    put32(b, 100, static_cast<uint32_t>(s.index));
    const size_t h = REPLAY_DATA_HEADER_SIZE;
    // Level 2 with index 3 gives scene 23.
    put16(b, h + 0, static_cast<uint32_t>(s.sceneId >= 0 ? s.sceneId : s.level * 10 + s.index));
    put16(b, h + 2, s.randState);
    // Each frame takes three bytes, as replayFrames emits them; a leftover partial frame is not
    // counted, so 7 bytes give 2.
    put32(b, h + 4, static_cast<uint32_t>(s.frameCount >= 0 ? s.frameCount : int64_t(s.input.size() / 3)));
    put32(b, h + 8,
          static_cast<uint32_t>(s.dataBytes >= 0 ? s.dataBytes : int64_t(s.input.size() + s.rates.size())));
    put32(b, h + 12, static_cast<uint32_t>(s.score0));
    put16(b, h + 16, static_cast<uint32_t>(s.gameVar));
    put16(b, h + 24, static_cast<uint32_t>(s.counterA));
    put16(b, h + 26, static_cast<uint32_t>(s.counterB));
    put32(b, h + 32, static_cast<uint32_t>(s.rank));
    put32(b, h + 44, static_cast<uint32_t>(s.rankLevel));
    put32(b, h + 48, static_cast<uint32_t>(s.playerX));
    put32(b, h + 52, static_cast<uint32_t>(s.playerY));
    put32(b, h + 64, static_cast<uint32_t>(s.moveMode));
    for (size_t i = 0; i < 20; i++)
        put32(b, h + 76 + 4 * i, i < s.clearTimes.size() ? static_cast<uint32_t>(s.clearTimes[i]) : 0u);
    put32(b, h + 156, s.flags);
    b.insert(b.end(), s.input.begin(), s.input.end());
    b.insert(b.end(), s.rates.begin(), s.rates.end());
    // Clearing the flag in the copy ends the recursion after one extra stage. The nested payload's
    // data header is skipped, so both stages share the first one.
    if (s.secondStage) {
        ReplaySpec t = s;
        t.secondStage = false;
        t.sceneId = (s.sceneId >= 0 ? s.sceneId : s.level * 10 + s.index) + 1;
        const ReplayBytes more = replayPayload(t);
        b.insert(b.end(), more.begin() + REPLAY_DATA_HEADER_SIZE, more.end());
    }
    return b;
}

ReplayBytes buildReplayBytes(const ReplayBytes& payload, const ReplayFileSpec& spec) {
    uint32_t packedLen = 0;
    uint8_t* packed = lzssEncode(payload.data(), static_cast<uint32_t>(payload.size()), &packedLen);
    if (!packed) return {};
    // Both passes work in place on the packed bytes and keep their length, so packedLen stays
    // valid below.
    const int n = static_cast<int>(packedLen);
    encodeData(REPLAY_SCRAMBLE_1.key, packed, n, REPLAY_SCRAMBLE_1.step, REPLAY_SCRAMBLE_1.blockSize,
               REPLAY_SCRAMBLE_1.limit);
    encodeData(REPLAY_SCRAMBLE_2.key, packed, n, REPLAY_SCRAMBLE_2.step, REPLAY_SCRAMBLE_2.blockSize,
               REPLAY_SCRAMBLE_2.limit);
    ReplayBytes b(REPLAY_FILE_HEADER_SIZE, 0);
    std::memcpy(b.data(), spec.magic, 4);
    put16(b, 4, spec.version);
    // This length excludes the trailing comment block and ignores the packedSize override.
    put32(b, 12, REPLAY_FILE_HEADER_SIZE + packedLen);
    put32(b, 16, REPLAY_HEADER_CONSTANT);
    put32(b, 28, static_cast<uint32_t>(spec.packedSize >= 0 ? spec.packedSize : packedLen));
    put32(b, 32, static_cast<uint32_t>(spec.unpackedSize >= 0 ? spec.unpackedSize : int64_t(payload.size())));
    b.insert(b.end(), packed, packed + packedLen);
    std::free(packed);
    // The 15 text characters plus the terminating zero fill the array to 28 bytes, matching the
    // 0x1c stored after the tag.
    static const char kComment[28] = "USER\x1c\0\0\0\x01\0\0\0Write a comment";
    b.insert(b.end(), kComment, kComment + sizeof kComment);
    return b;
}

std::vector<uint8_t> replayFrames(const std::vector<uint8_t>& held) {
    std::vector<uint8_t> out;
    // Starting from zero makes buttons held in the first frame count as pressed. Held 1, 3, 2
    // gives (1,1,0), (3,2,0), (2,0,1) as held, pressed, released.
    uint8_t prev = 0;
    for (uint8_t h : held) {
        out.push_back(h);
        out.push_back(static_cast<uint8_t>(h & ~prev));
        out.push_back(static_cast<uint8_t>(prev & ~h));
        prev = h;
    }
    return out;
}
