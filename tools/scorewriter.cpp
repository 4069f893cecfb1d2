/*
 * Builds score files and best-photo files as byte vectors, field by field at fixed offsets. A
 * score file starts as a stream of chunks, each given its head and checksum by scoreChunk;
 * buildScoreFile then packs the stream, scrambles it and puts a plain 24-byte header in front. A
 * best-photo file goes another way: its header and name stay unpacked, and one checksum covers
 * them and the raw image. In both formats a checksum is taken while its own field is still zero,
 * so it has to be stored after the other fields are in place.
 */
#include "scorewriter.h"

#include <cstdlib>
#include <cstring>

#include "core/kovfile.h"
#include "game/scene.h"
#include "game/scorekeys.h"
#include "pack/LzssUtil.h"
#include "platform/byteorder.h"

namespace {
// Only ever lengthens the buffer, with zeros, so a store inside it leaves its length alone and
// skipped bytes read as 0.
void grow(ScoreBytes& b, size_t end) {
    if (b.size() < end) b.resize(end, 0);
}

// The encoder hands back a malloc'd buffer that is freed here; a null result gives an empty
// vector.
ScoreBytes pack(const ScoreBytes& in) {
    uint32_t n = 0;
    uint8_t* p = lzssEncode(in.data(), static_cast<uint32_t>(in.size()), &n);
    ScoreBytes out(p, p + (p ? n : 0));
    std::free(p);
    return out;
}
}  // namespace

void putScore16(ScoreBytes& b, size_t at, uint32_t v) {
    grow(b, at + 2);
    writeLe16(&b[at], v);
}
void putScore32(ScoreBytes& b, size_t at, uint32_t v) {
    grow(b, at + 4);
    writeLe32(&b[at], v);
}
void putScore64(ScoreBytes& b, size_t at, uint64_t v) {
    grow(b, at + 8);
    writeLe64(&b[at], v);
}

ScoreBytes scoreChunk(const char* tag, uint16_t version, const ScoreBytes& body, uint32_t size,
                      uint32_t checksumDelta) {
    if (size == 0) size = uint32_t(12 + body.size());
    ScoreBytes c(12, 0);
    c[0] = uint8_t(tag[0]);
    c[1] = uint8_t(tag[1]);
    putScore16(c, 2, version);
    putScore32(c, 4, size);
    c.insert(c.end(), body.begin(), body.end());
    // The head is kept whole even for a smaller size: with size 5 the field at 4 says 5, but the
    // chunk has 12 bytes.
    c.resize(size < 12 ? 12 : size, 0);
    // The sum is worked out before the store, while bytes 8 to 11 are still 0, and after the
    // resize, so padding counts and cut bytes don't.
    putScore32(c, 8, checksum32(int(c.size()), c.data()) + checksumDelta);
    return c;
}

ScoreBytes sceneChunk(const ScoreSceneSpec& s, uint32_t checksumDelta) {
    ScoreBytes body(60, 0);  // offsets below are those of the chunk, less the 12-byte head
    putScore32(body, 0, s.sceneId);
    putScore32(body, 4, s.highScore);
    putScore32(body, 8, s.clock);
    putScore32(body, 12, s.character);
    putScore32(body, 20, s.photos);
    putScore32(body, 24, s.firstClearPhotos);
    putScore64(body, 32, uint64_t(s.bestShotTime));
    putScore32(body, 40, s.bestShotChecksum);
    body[44] = s.flags;
    putScore32(body, 48, uint32_t(s.bestShotScore));
    return scoreChunk("SC", 0, body, 72, checksumDelta);
}

ScoreBytes systemChunk(const ScoreSystemSpec& s, uint32_t checksumDelta) {
    ScoreBytes body(1128, 0);
    // The name fills exactly 8 bytes: a shorter one is padded with spaces, a longer one cut.
    for (size_t i = 0; i < 8; ++i) body[i] = i < s.name.size() ? uint8_t(s.name[i]) : uint8_t(' ');
    // Songs 0 to 31 take bytes 12 to 43; a higher number would run into lastLevel at 44.
    for (int t : s.songsHeard) body[12 + t] = 1;
    putScore16(body, 44, s.lastLevel);
    putScore16(body, 46, s.lastIndex);
    putScore32(body, 56, s.flags);
    body[60] = s.lastCharacter;
    putScore64(body, 64, s.playTime);
    return scoreChunk("ST", 1, body, 1140, checksumDelta);
}

ScoreBytes buildScoreFile(const ScoreBytes& stream, const ScoreFileSpec& spec) {
    ScoreBytes packed = pack(stream);
    // Scrambled in place before the header is joined on, so the header stays readable.
    encodeData(SCORE_SCRAMBLE.key, packed.data(), int(packed.size()), SCORE_SCRAMBLE.step,
               SCORE_SCRAMBLE.blockSize, int(packed.size()));
    ScoreBytes f(24, 0);
    std::memcpy(f.data(), spec.magic, 4);
    // The total comes from the real packed length, even when spec overrides the size stored at 16.
    putScore32(f, 4, uint32_t(24 + packed.size()));
    putScore16(f, 8, spec.version);
    putScore16(f, 10, spec.word10);
    putScore32(f, 12, spec.word12);
    putScore32(f, 16, spec.packedSize < 0 ? uint32_t(packed.size()) : uint32_t(spec.packedSize));
    putScore32(f, 20, spec.unpackedSize < 0 ? uint32_t(stream.size()) : uint32_t(spec.unpackedSize));
    f.insert(f.end(), packed.begin(), packed.end());
    return f;
}

ScoreBytes buildBestShotFileBytes(const BestShotSpec& s, const ScoreBytes& image, uint32_t checksumDelta,
                                  uint32_t* checksum) {
    ScoreBytes h(148, 0);
    std::memcpy(h.data(), "BST2", 4);
    h[4] = s.version;
    h[5] = s.bytesPerPixel;
    putScore16(h, 6, s.level);
    putScore16(h, 8, s.index);
    putScore16(h, 10, 0x100);
    putScore16(h, 12, s.width);
    putScore16(h, 14, s.height);
    putScore16(h, 20, s.width);
    putScore16(h, 22, s.height);
    putScore16(h, 24, s.width / 2u);
    putScore16(h, 26, s.height / 2u);
    putScore64(h, 28, uint64_t(s.time));
    putScore32(h, 44, uint32_t(s.score));
    putScore32(h, 140, uint32_t(s.score));
    ScoreBytes name(80, 0);
    // At most 79 bytes are copied, so the 80-byte field ends in a zero.
    std::memcpy(name.data(), s.name.data(), s.name.size() < 79 ? s.name.size() : 79);
    const uint32_t sum =
        checksum32(int(image.size()), image.data()) + checksum32(80, name.data()) + checksum32(148, h.data());
    // The caller gets the correct sum, without checksumDelta.
    if (checksum) *checksum = sum;
    putScore32(h, 144, sum + checksumDelta);
    ScoreBytes f = h;
    f.insert(f.end(), name.begin(), name.end());
    ScoreBytes packed = pack(image);
    f.insert(f.end(), packed.begin(), packed.end());
    return f;
}

ScoreBytes buildClearedScoreFile(const std::vector<ScoreClearSpec>& clears, uint32_t flags) {
    // Marking scenes first merges duplicate entries and makes the output order character, then
    // scene id, whatever the order of clears.
    bool cleared[2][140] = {};
    for (const ScoreClearSpec& c : clears) {
        if (c.character < 0 || c.character > 1 || c.level < 0 || c.level >= kLevelCount) continue;
        for (int i = 0; i < c.count && i < g_levelSceneCount[c.level]; ++i)
            cleared[c.character][g_levelTable[c.level][i].m_sceneId] = true;
    }
    ScoreBytes stream;
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (uint32_t id = 0; id < 140; ++id) {
            if (!cleared[ch][id]) continue;
            ScoreSceneSpec s;
            s.character = ch;
            s.sceneId = id;
            s.highScore = 1000;
            s.flags = 1;
            ScoreBytes c = sceneChunk(s);
            stream.insert(stream.end(), c.begin(), c.end());
        }
    ScoreSystemSpec sys;
    sys.flags = flags;
    ScoreBytes st = systemChunk(sys);
    stream.insert(stream.end(), st.begin(), st.end());
    return buildScoreFile(stream);
}
