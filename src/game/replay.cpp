/*
 * Records the input of a scene frame by frame, saves it as a packed and scrambled file, and plays
 * such a file back through the game's own input state. A recording holds the start conditions
 * (settings, game state, random state, player position) and the held buttons, so playback repeats
 * the run by simulating it again. The manager hooks create the object, initialize fills or loads
 * it, beginStage switches its tasks on at scene start, and from then on recordFrame or playFrame
 * runs once per calc pass. Saving goes through buildPayload and buildReplayFile; loading undoes
 * the same steps in reverse through parseReplayFile and parsePayload. Both directions share the
 * offset tables below, so a layout change must be made in writer and reader alike.
 */
#include "game/replay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <utility>

#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/kovthread.h"
#include "core/kovtimer.h"
#include "core/main.h"
#include "game/ascii.h"
#include "game/fps.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/player.h"
#include "game/scene.h"
#include "pack/LzssUtil.h"
#include "platform/byteorder.h"
#include "platform/system.h"

// Set by initialize in record and play mode and cleared by the destructor of that same object.
// Objects made only to read a file's header data do not appear here.
ReplayInf* g_replay = nullptr;
// Filled by selectLoadedReplay and read later by create, which opens the file a second time when
// the scene is built.
char g_replayFileName[256] = {};

namespace {

constexpr int kCalcPriority = 12;
constexpr int kSkipPriority = 30;
constexpr int kDrawPriority = 61;
constexpr int kSkipPasses = 6;  // calc passes per displayed frame while Ctrl is held
// A frame stores each button set in one byte, so only the low eight buttons can be replayed.
constexpr uint32_t kRecordedButtons = 0xFF;
constexpr uint32_t kLiveButtonMask = 0xFFFF;
// The tag, the block size and the type, four bytes each, stand before the text.
constexpr uint32_t kUserBlockHead = 12;
constexpr uint32_t kUserBlockInfo = 0, kUserBlockComment = 1;
constexpr int kUserTextCap = 1024;
constexpr const char* kCommentText = "Write a comment";
constexpr const char* kVersionText = "1.00a";
constexpr float kRateX = 479.0f, kRateY = 450.0f;
constexpr uint32_t kRateLowColour = 0xFF5050FFu, kRateMidColour = 0xFFA0A0FFu, kRateColour = 0xFFFFFFFFu;
constexpr int kRateLow = 30, kRateMid = 50;

// Offsets of the data header and the stage header.
enum : uint32_t {
    // The offsets leave gaps, for instance bytes 92 to 95 between character and level.
    // buildPayload starts from a zeroed buffer, so the gaps are written as zeros.
    kDhName = 0,
    kDhTime = 12,
    kDhScore = 20,
    kDhSettings = 24,
    kDhSlowRate = 84,
    kDhCharacter = 88,
    kDhLevel = 96,
    kDhIndex = 100,
};
// Fields are 16 or 32 bits wide, as the write and read calls below show. The clear times start at
// 76 and the flags at 156, which leaves room for 20 slots of four bytes; more slots would run into
// the flags.
enum : uint32_t {
    kShScene = 0,
    kShRand = 2,
    kShFrames = 4,
    kShBytes = 8,
    kShScore = 12,
    kShGameVar = 16,
    kShSpare1 = 20,
    kShCounterA = 24,
    kShCounterB = 26,
    kShSpare2 = 28,
    kShSpare3 = 30,
    kShRank = 32,
    kShRankLevel = 44,
    kShPlayerX = 48,
    kShPlayerY = 52,
    kShSpare4 = 56,
    kShSpare5 = 60,
    kShMoveMode = 64,
    kShSpare6 = 68,
    kShClearTimes = 76,
    kShFlags = 156,
};

// The result is never used: callers write "return failRead(...), -1", where the comma operator
// drops it and returns -1.
bool failRead(const char* why) {
    g_log.print("Replay file not read: %s.\r\n", why);
    return false;
}

// Rounds up to a multiple of four: 28 stays 28, 29 becomes 32.
uint32_t roundUp4(uint32_t n) { return (n + 3u) & ~3u; }

void writeStageHeader(uint8_t* p, const ReplayStageDataHeaderInf& h) {
    // The header has unused bytes between some fields; clearing first keeps them zero in every
    // file.
    std::memset(p, 0, REPLAY_STAGE_HEADER_SIZE);
    writeLe16(p + kShScene, static_cast<uint16_t>(h.m_sceneId));
    writeLe16(p + kShRand, h.m_randState);
    writeLe32(p + kShFrames, static_cast<uint32_t>(h.m_frameCount));
    writeLe32(p + kShBytes, static_cast<uint32_t>(h.m_dataBytes));
    writeLe32(p + kShScore, static_cast<uint32_t>(h.m_score));
    writeLe16(p + kShGameVar, static_cast<uint16_t>(h.m_gameVar));
    writeLe32(p + kShSpare1, static_cast<uint32_t>(h.m_spare1));
    writeLe16(p + kShCounterA, static_cast<uint16_t>(h.m_counterA));
    writeLe16(p + kShCounterB, static_cast<uint16_t>(h.m_counterB));
    writeLe16(p + kShSpare2, static_cast<uint16_t>(h.m_spare2));
    writeLe16(p + kShSpare3, static_cast<uint16_t>(h.m_spare3));
    writeLe32(p + kShRank, static_cast<uint32_t>(h.m_rank));
    writeLe32(p + kShRankLevel, static_cast<uint32_t>(h.m_rankLevel));
    writeLe32(p + kShPlayerX, static_cast<uint32_t>(h.m_playerX));
    writeLe32(p + kShPlayerY, static_cast<uint32_t>(h.m_playerY));
    writeLe32(p + kShSpare4, static_cast<uint32_t>(h.m_spare4));
    writeLe32(p + kShSpare5, static_cast<uint32_t>(h.m_spare5));
    writeLe32(p + kShMoveMode, static_cast<uint32_t>(h.m_moveMode));
    writeLe32(p + kShSpare6, static_cast<uint32_t>(h.m_spare6));
    for (int i = 0; i < REPLAY_CLEAR_SLOTS; i++)
        writeLe32(p + kShClearTimes + 4 * i, static_cast<uint32_t>(h.m_clearTimes[i]));
    writeLe32(p + kShFlags, h.m_flags);
}

// Mirror of writeStageHeader. It checks nothing: parsePayload tests the scene, the frame count and
// the byte count afterwards, and the other values are taken as they are.
void readStageHeader(const uint8_t* p, ReplayStageDataHeaderInf* h) {
    h->m_sceneId = readLeI16(p + kShScene);
    h->m_randState = readLe16(p + kShRand);
    h->m_frameCount = readLeI32(p + kShFrames);
    h->m_dataBytes = readLeI32(p + kShBytes);
    h->m_score = readLeI32(p + kShScore);
    h->m_gameVar = readLeI16(p + kShGameVar);
    h->m_spare1 = readLeI32(p + kShSpare1);
    h->m_counterA = readLeI16(p + kShCounterA);
    h->m_counterB = readLeI16(p + kShCounterB);
    h->m_spare2 = readLeI16(p + kShSpare2);
    h->m_spare3 = readLeI16(p + kShSpare3);
    h->m_rank = readLeI32(p + kShRank);
    h->m_rankLevel = readLeI32(p + kShRankLevel);
    h->m_playerX = readLeI32(p + kShPlayerX);
    h->m_playerY = readLeI32(p + kShPlayerY);
    h->m_spare4 = readLeI32(p + kShSpare4);
    h->m_spare5 = readLeI32(p + kShSpare5);
    h->m_moveMode = readLeI32(p + kShMoveMode);
    h->m_spare6 = readLeI32(p + kShSpare6);
    for (int i = 0; i < REPLAY_CLEAR_SLOTS; i++) h->m_clearTimes[i] = readLeI32(p + kShClearTimes + 4 * i);
    h->m_flags = readLe32(p + kShFlags);
}

// The name padded with spaces to 8 characters, then terminated.
void setName(char out[REPLAY_NAME_LENGTH + 1], const char* name) {
    // A null name gives eight spaces, a longer one is cut: "AB" becomes "AB" and six spaces.
    int n = 0;
    for (; name && name[n] && n < REPLAY_NAME_LENGTH; n++) out[n] = name[n];
    for (; n < REPLAY_NAME_LENGTH; n++) out[n] = ' ';
    out[REPLAY_NAME_LENGTH] = 0;
}

// Works in place and keeps the length. Encoding applies key 1 and then key 2, so decoding has to
// undo key 2 first; with the same order both ways the data would not come back.
void scramble(uint8_t* data, uint32_t n, bool encode) {
    const ReplayScrambleKey* order[2] = {&REPLAY_SCRAMBLE_1, &REPLAY_SCRAMBLE_2};
    if (!encode) std::swap(order[0], order[1]);
    for (const ReplayScrambleKey* k : order) {
        if (encode) encodeData(k->key, data, static_cast<int>(n), k->step, k->blockSize, k->limit);
        else decodeData(k->key, data, static_cast<int>(n), k->step, k->blockSize, k->limit);
    }
}

std::string replayPath(const char* fileName) {
    return g_main.m_dataFolder + REPLAY_FOLDER + "/" + (fileName ? fileName : "");
}

// A file name of the replay folder: no folder parts, nothing empty.
bool plainFileName(const char* name) {
    if (!name || !*name) return false;
    // With both kinds of slash refused, ".." is the name left that would lead to the parent
    // folder.
    return !std::strchr(name, '/') && !std::strchr(name, '\\') && std::strcmp(name, "..") != 0;
}

}  // namespace

// ---- The file layout ----

uint8_t replayRateByte(float rate) {
    const float r = rate + 0.5f;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0. After the added half the cast rounds to nearest: 59.6 becomes 60.1 and then 60.
    if (!(r >= 0.0f)) return 0;
    // Casting a float beyond the byte range is undefined in C++, so rates from 255.5 up are
    // replaced before the cast.
    if (r >= 256.0f) return REPLAY_END_BYTE;
    return static_cast<uint8_t>(r);
}

// Lays out the data header, the stage header, the input of all frames and then the rate bytes,
// with no separators. The reader finds the border between input and rates from the two counts in
// the stage header.
std::vector<uint8_t> buildPayload(const ReplayFileInf& r) {
    const ReplayStageInf& s = r.m_stage;
    std::vector<uint8_t> out(REPLAY_DATA_HEADER_SIZE + REPLAY_STAGE_HEADER_SIZE);
    uint8_t* p = out.data();
    std::memcpy(p + kDhName, r.m_data.m_name, REPLAY_NAME_LENGTH);
    p[kDhName + REPLAY_NAME_LENGTH] = 0;
    writeLe64(p + kDhTime, static_cast<uint64_t>(r.m_data.m_timeStamp));
    writeLe32(p + kDhScore, static_cast<uint32_t>(r.m_data.m_score));
    std::memcpy(p + kDhSettings, r.m_data.m_settings, REPLAY_SETTINGS_SIZE);
    writeLeF32(p + kDhSlowRate, r.m_data.m_slowRate);
    writeLe32(p + kDhCharacter, static_cast<uint32_t>(r.m_data.m_character));
    writeLe32(p + kDhLevel, static_cast<uint32_t>(r.m_data.m_level));
    writeLe32(p + kDhIndex, static_cast<uint32_t>(r.m_data.m_index));
    // The counts are derived from the vectors on a copy, so the header held in r may carry stale
    // counts without harming the file.
    ReplayStageDataHeaderInf h = s.m_header;
    h.m_frameCount = static_cast<int32_t>(s.m_input.size() / REPLAY_FRAME_BYTES);
    h.m_dataBytes = static_cast<int32_t>(s.m_input.size() + s.m_rates.size());
    writeStageHeader(p + REPLAY_DATA_HEADER_SIZE, h);
    out.insert(out.end(), s.m_input.begin(), s.m_input.end());
    out.insert(out.end(), s.m_rates.begin(), s.m_rates.end());
    return out;
}

// Returns 0, or -1 after logging the reason. *out is assigned only at the end, so a refused
// payload leaves the caller's data as it was.
int parsePayload(const uint8_t* data, uint32_t size, ReplayFileInf* out) {
    if (!data || size < REPLAY_DATA_HEADER_SIZE + REPLAY_STAGE_HEADER_SIZE)
        return failRead("payload too short"), -1;
    ReplayDataHeaderInf d;
    std::memcpy(d.m_name, data + kDhName, REPLAY_NAME_LENGTH);
    d.m_name[REPLAY_NAME_LENGTH] = 0;
    d.m_timeStamp = static_cast<int64_t>(readLe64(data + kDhTime));
    d.m_score = readLeI32(data + kDhScore);
    std::memcpy(d.m_settings, data + kDhSettings, REPLAY_SETTINGS_SIZE);
    d.m_slowRate = readLeF32(data + kDhSlowRate);
    // A broken slow rate does not make the replay unreadable; it is replaced, while the checks
    // that follow refuse the file.
    if (!std::isfinite(d.m_slowRate)) d.m_slowRate = 0.0f;
    d.m_character = readLeI32(data + kDhCharacter);
    d.m_level = readLeI32(data + kDhLevel);
    d.m_index = readLeI32(data + kDhIndex);
    if (d.m_character != 0 && d.m_character != 1) return failRead("unknown character"), -1;
    if (d.m_level < 0 || d.m_level >= kLevelCount) return failRead("unknown level"), -1;
    // Depends on the level check just above, because the level is the index into
    // g_levelSceneCount.
    if (d.m_index < 0 || d.m_index >= g_levelSceneCount[d.m_level]) return failRead("unknown scene"), -1;
    ReplayStageInf s;
    readStageHeader(data + REPLAY_DATA_HEADER_SIZE, &s.m_header);
    const ReplayStageDataHeaderInf& h = s.m_header;
    // Scene ids are built as level times ten plus index: level 3 with index 4 must carry id 34.
    if (h.m_sceneId != d.m_level * 10 + d.m_index) return failRead("the scene does not match its level"), -1;
    // Taken as 64-bit values so that the product with the frame size cannot overflow, however
    // large the count in the file is.
    const int64_t frames = h.m_frameCount, bytes = h.m_dataBytes;
    const int64_t room = static_cast<int64_t>(size) - REPLAY_DATA_HEADER_SIZE - REPLAY_STAGE_HEADER_SIZE;
    // The byte count covers input and rates together, so it may exceed the input size but not the
    // bytes that are there. Payload bytes beyond it are ignored.
    if (frames < 0 || bytes < frames * REPLAY_FRAME_BYTES || bytes > room)
        return failRead("bad frame count"), -1;
    const uint8_t* in = data + REPLAY_DATA_HEADER_SIZE + REPLAY_STAGE_HEADER_SIZE;
    s.m_input.assign(in, in + frames * REPLAY_FRAME_BYTES);
    // Whatever the byte count holds beyond the frames is the rate list, which may be empty;
    // playFrame copes with that.
    s.m_rates.assign(in + frames * REPLAY_FRAME_BYTES, in + bytes);
    out->m_data = d;
    out->m_stage = std::move(s);
    return 0;
}

// Makes one plain-text block for the end of the file. The stored size counts the head, the text,
// its terminator and the padding: a text of 15 characters gives 12 + 15 + 1 = 28 bytes, one of 16
// gives 29, padded to 32. The text must not be null.
std::vector<uint8_t> buildUserBlock(uint32_t type, const char* text) {
    const uint32_t len = static_cast<uint32_t>(std::strlen(text));
    std::vector<uint8_t> b(roundUp4(kUserBlockHead + len + 1), 0);
    std::memcpy(b.data(), "USER", 4);
    writeLe32(b.data() + 4, static_cast<uint32_t>(b.size()));
    writeLe32(b.data() + 8, type);
    std::memcpy(b.data() + kUserBlockHead, text, len);
    return b;
}

void formatReplayInfo(const ReplayDataHeaderInf& d, char* out, int cap) {
    const std::time_t t = static_cast<std::time_t>(d.m_timeStamp);
    std::tm tm{};
    // If the time cannot be converted, the zeroed fields print as 00/01/00 00:00.
    if (!localtime_r(&t, &tm)) tm = std::tm{};
    // This function may get a header that parsePayload has not checked, so character and level
    // fall back to 0 rather than index outside the labels. The two character labels come first in
    // g_sceneLabels, hence the offset of 2 for the levels.
    const int ch = d.m_character == 1 ? 1 : 0;
    const int level = d.m_level >= 0 && d.m_level < kLevelCount ? d.m_level : 0;
    char name[REPLAY_NAME_LENGTH + 1];
    std::memcpy(name, d.m_name, REPLAY_NAME_LENGTH);
    name[REPLAY_NAME_LENGTH] = 0;
    std::snprintf(out, cap,
                  "Morvane Tindrel Replay Info\r\nVersion %s\r\nName %s\r\nDate %.2d/%.2d/%.2d %.2d:%.2d\r\n"
                  "Chara %s\r\n%s-%d\r\nScore %d\r\nSlow Rate %2.2f\r\n",
                  kVersionText, name, tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  g_sceneLabels[ch], g_sceneLabels[2 + level], d.m_index + 1, d.m_score,
                  static_cast<double>(d.m_slowRate));
}

// Packs first and scrambles the packed bytes, the order that parseReplayFile undoes. Also refills
// the file header in *r. An empty vector means that packing failed.
std::vector<uint8_t> buildReplayFile(ReplayFileInf* r) {
    std::vector<uint8_t> payload = buildPayload(*r);
    uint32_t packedLen = 0;
    uint8_t* packed = lzssEncode(payload.data(), static_cast<uint32_t>(payload.size()), &packedLen);
    if (!packed) return {};
    scramble(packed, packedLen, true);
    ReplayFileHeaderInf& fh = r->m_fileHeader;
    fh = ReplayFileHeaderInf{};
    fh.m_unpackedSize = static_cast<uint32_t>(payload.size());
    fh.m_packedSize = packedLen;
    fh.m_userOffset = REPLAY_FILE_HEADER_SIZE + packedLen;
    // Sized for header and payload at once: the payload is copied in, not appended.
    std::vector<uint8_t> file(REPLAY_FILE_HEADER_SIZE + packedLen, 0);
    // Bytes 6 to 11 and 20 to 27 have no field here and stay zero from the vector's construction.
    std::memcpy(file.data(), fh.m_magic, 4);
    writeLe16(file.data() + 4, fh.m_version);
    writeLe32(file.data() + 12, fh.m_userOffset);
    writeLe32(file.data() + 16, fh.m_constant);
    writeLe32(file.data() + 28, fh.m_packedSize);
    writeLe32(file.data() + 32, fh.m_unpackedSize);
    std::memcpy(file.data() + REPLAY_FILE_HEADER_SIZE, packed, packedLen);
    std::free(packed);
    char info[kUserTextCap];
    formatReplayInfo(r->m_data, info, sizeof info);
    // The text blocks follow the packed data at m_userOffset, neither packed nor scrambled.
    // parseReplayFile does not read them, so their content has no effect on playback.
    for (const std::vector<uint8_t>& b :
         {buildUserBlock(kUserBlockInfo, info), buildUserBlock(kUserBlockComment, kCommentText)})
        file.insert(file.end(), b.begin(), b.end());
    return file;
}

// Checks the sizes in the header before using them, then descrambles, unpacks and hands the
// payload to parsePayload. Returns 0 or -1; *out changes only on success. With checkMagic 0, as
// for demos, the magic and version are not compared, but all size checks still apply.
int parseReplayFile(const uint8_t* data, uint32_t size, int checkMagic, ReplayFileInf* out) {
    if (!data || size < REPLAY_FILE_HEADER_SIZE) return failRead("shorter than its header"), -1;
    ReplayFileHeaderInf fh;
    std::memcpy(fh.m_magic, data, 4);
    fh.m_version = readLe16(data + 4);
    fh.m_userOffset = readLe32(data + 12);
    fh.m_constant = readLe32(data + 16);
    fh.m_packedSize = readLe32(data + 28);
    fh.m_unpackedSize = readLe32(data + 32);
    if (checkMagic && (std::memcmp(fh.m_magic, REPLAY_MAGIC, 4) != 0 || fh.m_version != REPLAY_VERSION))
        return failRead("not a replay of this version"), -1;
    // The packed size is compared with the remaining bytes instead of being added to the header
    // size, since that sum could wrap. The subtraction cannot wrap because the first check made
    // sure that a whole header is there.
    if (fh.m_packedSize > REPLAY_MAX_PACKED || fh.m_packedSize > size - REPLAY_FILE_HEADER_SIZE)
        return failRead("truncated"), -1;
    // The upper limit bounds the allocation that a header can ask for; the lower one matches the
    // two headers that parsePayload needs.
    if (fh.m_unpackedSize > REPLAY_MAX_UNPACKED ||
        fh.m_unpackedSize < REPLAY_DATA_HEADER_SIZE + REPLAY_STAGE_HEADER_SIZE)
        return failRead("impossible size"), -1;
    // Descrambling works in place and the input is const, hence the copy.
    std::vector<uint8_t> work(data + REPLAY_FILE_HEADER_SIZE,
                              data + REPLAY_FILE_HEADER_SIZE + fh.m_packedSize);
    scramble(work.data(), fh.m_packedSize, false);
    int result = LZSS_SHORT;
    uint8_t* payload = lzssDecode(work.data(), fh.m_packedSize, nullptr, fh.m_unpackedSize, &result);
    if (!payload) return failRead("out of memory"), -1;
    // The decoder can return a buffer together with a failure result, so the buffer has to be
    // freed on this path too.
    if (result != LZSS_OK) {
        std::free(payload);
        return failRead("damaged packed data"), -1;
    }
    const int r = parsePayload(payload, fh.m_unpackedSize, out);
    std::free(payload);
    if (r == 0) out->m_fileHeader = fh;
    return r;
}

// Returns 1 when the chunk can take no more, either because this frame filled it or because it was
// full before, in which case the frame is not stored. The callers add a new chunk on 1, so the
// next frame finds room.
int ReplayRecDataInf::addFrame(uint8_t held, uint8_t pressed, uint8_t released) {
    if (m_inputBytes + static_cast<int>(REPLAY_FRAME_BYTES) > static_cast<int>(sizeof m_input)) return 1;
    m_input[m_inputBytes] = held;
    m_input[m_inputBytes + 1] = pressed;
    m_input[m_inputBytes + 2] = released;
    m_inputBytes += REPLAY_FRAME_BYTES;
    return m_inputBytes >= static_cast<int>(sizeof m_input) ? 1 : 0;
}

// ---- Objects ----

ReplayInf* ReplayInf::create(int mode) {
    auto* r = new (std::nothrow) ReplayInf();
    if (!r) return nullptr;
    // On failure the destructor also clears g_replay, which initialize may already have set.
    if (r->initialize(mode, g_replayFileName) != 0) {
        destroy(r);
        return nullptr;
    }
    return r;
}

// Reads a file for its data alone: no tasks are added and g_replay is left untouched, so it can be
// used while another replay object is active.
ReplayInf* ReplayInf::loadInfo(const char* fileName) {
    auto* r = new (std::nothrow) ReplayInf();
    if (!r) return nullptr;
    r->m_mode = kReplayInfo;
    if (r->loadReplayFile(fileName) != 0) {
        destroy(r);
        return nullptr;
    }
    return r;
}

void ReplayInf::destroy(ReplayInf* r) { delete r; }

// The tasks hold a raw pointer to this object, so they are cut here. g_replay is cleared only if
// it points to this object; otherwise destroying an info object would detach the running recording
// or playback.
ReplayInf::~ReplayInf() {
    freeRecData();
    if (g_funcCtrl)
        for (funcChainInf* t : {m_calcTask, m_skipTask, m_drawTask})
            if (t) g_funcCtrl->cut(t);
    if (g_replay == this) g_replay = nullptr;
}

void ReplayInf::addRecData() {
    auto* c = new (std::nothrow) ReplayRecDataInf();
    // If the allocation fails the list stays as it was, which is why users of the last chunk test
    // for an empty list first.
    if (c) m_chunks.push_back(c);
}

void ReplayInf::freeRecData() {
    for (ReplayRecDataInf* c : m_chunks) delete c;
    m_chunks.clear();
}

// Prepares the object before the scene starts. Recording takes down the present state, playback
// loads the file and puts its state into the game, and other modes just load the file and return.
// Returns 0, or a nonzero value when the file cannot be used.
int ReplayInf::initialize(int mode, const char* fileName) {
    m_mode = mode;
    GameStateInf& gs = g_gameState;
    ReplayStageDataHeaderInf& h = m_file.m_stage.m_header;
    if (mode == kReplayRecord) {
        g_replay = this;
        freeRecData();
        addRecData();
        m_file.m_data = ReplayDataHeaderInf{};
        m_file.m_data.m_character = gs.m_character;
        m_file.m_data.m_level = gs.m_level;
        m_file.m_data.m_index = gs.m_index;
        if (g_game) g_game->m_config.toBytes(m_file.m_data.m_settings);
        h = ReplayStageDataHeaderInf{};
        h.m_sceneId = static_cast<int16_t>(gs.m_sceneId);
        h.m_randState = g_rand.m_state;
        if (g_mother.m_freshStart) h.m_flags |= REPLAY_FRESH_START_FLAG;
        storeGameState();
        // Placeholder values 0, filler, twice the filler and so on. The product is unsigned so
        // that a wrap is well defined.
        for (int i = 0; i < REPLAY_CLEAR_SLOTS; i++)
            h.m_clearTimes[i] = static_cast<int32_t>(static_cast<uint32_t>(i) * REPLAY_CLEAR_FILLER);
        m_sceneId = gs.m_sceneId;
    } else if (mode == kReplayPlay) {
        g_replay = this;
        if (loadReplayFile(fileName) != 0) return -1;
        // Playback does not choose the scene itself: selectLoadedReplay must have selected the
        // recorded one before, or the replay is refused here.
        if (h.m_sceneId != gs.m_sceneId) {
            g_log.print("Replay %s records scene %d, not the scene to play (%d).\r\n", m_fileName,
                        h.m_sceneId, gs.m_sceneId);
            return -1;
        }
        // Playback runs with the settings of the recording, because they replace the game's
        // current ones. An invalid copy is logged but does not stop the replay.
        if (g_game && g_game->m_config.fromBytes(m_file.m_data.m_settings, REPLAY_SETTINGS_SIZE) != 0)
            g_log.print("Replay %s: its settings copy is not valid; the current one is kept.\r\n",
                        m_fileName);
        m_cursor = ReplayStageCursorInf{};
        gs.m_character = m_file.m_data.m_character;
        restoreGameState();
        // A negative scene makes playFrame deliver no buttons until beginStage sets the real one.
        m_sceneId = -1;
    } else {
        return loadReplayFile(fileName);
    }
    if (g_funcCtrl) {
        // Added inactive, since the scene is still being built; beginStage turns all three on.
        m_calcTask = g_funcCtrl->addCalcInactive(mode == kReplayRecord ? onCalcRecord : onCalcPlay, this,
                                                 kCalcPriority);
        m_skipTask = g_funcCtrl->addCalcInactive(onCalcSkip, this, kSkipPriority);
        m_drawTask = g_funcCtrl->addDrawInactive(onDraw, this, kDrawPriority);
    }
    // While this is negative, recordFrame passes the live input on without storing it.
    m_frame = -1;
    return 0;
}

// m_spare[4] is missing here because beginStage stores it at scene start, together with the player
// data.
void ReplayInf::storeGameState() {
    const GameStateInf& gs = g_gameState;
    ReplayStageDataHeaderInf& h = m_file.m_stage.m_header;
    h.m_score = gs.m_score;
    h.m_gameVar = static_cast<int16_t>(gs.m_gameVar);
    h.m_spare1 = gs.m_spare[0];
    h.m_counterA = static_cast<int16_t>(gs.m_counterA);
    h.m_counterB = static_cast<int16_t>(gs.m_counterB);
    h.m_spare2 = static_cast<int16_t>(gs.m_spare[1]);
    h.m_spare3 = static_cast<int16_t>(gs.m_spare[2]);
    h.m_rank = gs.m_rank;
    h.m_rankLevel = gs.m_rankLevel;
    h.m_spare4 = gs.m_spare[3];
    h.m_spare6 = gs.m_spare[5];
}

void ReplayInf::restoreGameState() {
    GameStateInf& gs = g_gameState;
    const ReplayStageDataHeaderInf& h = m_file.m_stage.m_header;
    gs.m_score = h.m_score;
    // The file's value is clamped to the game's bounds, where entry 0 is the upper and entry 1 the
    // lower limit.
    int32_t v = h.m_gameVar;
    if (v > gs.m_gameVarBounds[0]) v = gs.m_gameVarBounds[0];
    if (v < gs.m_gameVarBounds[1]) v = gs.m_gameVarBounds[1];
    gs.m_gameVar = v;
    gs.m_spare[0] = h.m_spare1;
    gs.m_counterA = h.m_counterA;
    gs.m_counterB = h.m_counterB;
    gs.m_spare[1] = h.m_spare2;
    gs.m_spare[2] = h.m_spare3;
    gs.m_rank = h.m_rank;
    gs.m_rankLevel = h.m_rankLevel;
    gs.m_spare[3] = h.m_spare4;
    gs.m_spare[4] = h.m_spare5;
    gs.m_spare[5] = h.m_spare6;
}

// Loads into a local object and moves it over m_file only after a full parse, so a failed load
// keeps the old contents; m_fileName changes in either case. A demo name goes to loadFile as it
// is, while other names must be plain and are looked up in the replay folder.
int ReplayInf::loadReplayFile(const char* fileName) {
    std::snprintf(m_fileName, sizeof m_fileName, "%s", fileName ? fileName : "");
    const bool demo = demoPlaying();
    if (!demo && !plainFileName(m_fileName)) {
        g_log.print("Replay file not read: \"%s\" is not a file name of the replay folder.\r\n", m_fileName);
        return -1;
    }
    int size = 0;
    uint8_t* bytes =
        demo ? loadFile(m_fileName, &size, 0) : loadFile(replayPath(m_fileName).c_str(), &size, 1);
    if (!bytes) {
        g_log.print("Replay file %s could not be read.\r\n", m_fileName);
        return -1;
    }
    ReplayFileInf f;
    const int r = parseReplayFile(bytes, static_cast<uint32_t>(size), demo ? 0 : 1, &f);
    std::free(bytes);
    if (r != 0) {
        g_log.print("Replay file %s is damaged.\r\n", m_fileName);
        return -1;
    }
    m_file = std::move(f);
    return 0;
}

// Recording saves the generator state and playback puts it back, so the random numbers repeat. It
// has to be called at the same point of the scene start in both modes, or the two runs would draw
// different numbers.
void ReplayInf::syncRandom() {
    ReplayStageDataHeaderInf& h = m_file.m_stage.m_header;
    if (m_mode == kReplayRecord) h.m_randState = g_rand.m_state;
    else if (m_mode == kReplayPlay) g_rand.m_state = h.m_randState;
    else return;
    g_rand.m_count = 0;
}

// Scene start for both modes. Frame 0 of the recording begins here, so the player must already
// stand at the start position: a later reset would undo the restored position in playback or make
// the recorded one wrong.
void ReplayInf::beginStage() {
    {
        LockHoldInf hold(LOCK_TASKS);
        for (funcChainInf* t : {m_calcTask, m_skipTask, m_drawTask})
            if (t) t->setActive(true);
    }
    const int32_t s = g_gameState.m_sceneId;
    ReplayStageDataHeaderInf& h = m_file.m_stage.m_header;
    if (m_mode == kReplayRecord) {
        freeRecData();
        addRecData();
        // Without a fresh start the state of this moment replaces what initialize stored; with
        // one, the values from initialize are kept.
        if (!g_mother.m_freshStart) storeGameState();
        if (g_player) {
            h.m_playerX = g_player->m_fixedX;
            h.m_playerY = g_player->m_fixedY;
            h.m_moveMode = g_player->m_moveMode;
        }
        h.m_spare5 = g_gameState.m_spare[4];
        m_sceneId = s;
    } else if (m_mode == kReplayPlay) {
        m_sceneId = s;
        if (g_player) {
            g_player->m_fixedX = h.m_playerX;
            g_player->m_fixedY = h.m_playerY;
            // The float position is derived from the fixed one so that the two agree from the
            // first frame: 51200 steps become 400 pixels.
            g_player->m_pos.x = static_cast<float>(h.m_playerX) * (1.0f / 128.0f);
            g_player->m_pos.y = static_cast<float>(h.m_playerY) * (1.0f / 128.0f);
            g_player->m_moveMode = h.m_moveMode;
        }
        m_cursor.m_input = 0;
        m_cursor.m_rate = 0;
        m_cursor.m_frame = 0;
    }
    m_frame = 0;
}

void ReplayInf::stampHeader() {
    // saveReplay does not set the time, so the date in a saved file is the one of the last call
    // here.
    m_file.m_data.m_timeStamp = static_cast<int64_t>(std::time(nullptr));
    m_file.m_data.m_level = g_gameState.m_level;
    m_file.m_data.m_index = g_gameState.m_index;
}

// During recording the frames are still in the chunks, otherwise in the loaded input. An end
// marker counts as a frame.
int32_t ReplayInf::recordedFrames() const {
    if (m_mode != kReplayRecord)
        return static_cast<int32_t>(m_file.m_stage.m_input.size() / REPLAY_FRAME_BYTES);
    int32_t n = 0;
    for (const ReplayRecDataInf* c : m_chunks)
        n += c->m_inputBytes / static_cast<int32_t>(REPLAY_FRAME_BYTES);
    return n;
}

void ReplayInf::collectRecording() {
    ReplayStageInf& s = m_file.m_stage;
    s.m_input.clear();
    s.m_rates.clear();
    // Each chunk holds input and rates side by side, but the file needs all input first and then
    // all rates, hence two passes.
    for (const ReplayRecDataInf* c : m_chunks)
        s.m_input.insert(s.m_input.end(), c->m_input, c->m_input + c->m_inputBytes);
    for (const ReplayRecDataInf* c : m_chunks)
        s.m_rates.insert(s.m_rates.end(), c->m_rates, c->m_rates + c->m_rateBytes);
}

// The first call fixes the recording, adding an end marker frame if asked, and later calls write
// the same frames again, even when the first could not write its file. Name, score and slow rate
// are taken anew each time. Returns 0, or -1 when not recording, on a bad name or on a failed
// write.
int ReplayInf::saveReplay(const char* fileName, const char* playerName, int endMarker) {
    if (m_mode != kReplayRecord) return -1;
    setName(m_file.m_data.m_name, playerName);
    if (!(m_flags & kReplaySaved)) {
        if (endMarker && !m_chunks.empty() &&
            m_chunks.back()->addFrame(REPLAY_END_BYTE, REPLAY_END_BYTE, REPLAY_END_BYTE))
            addRecData();
        // Later saves write the same frames: what was recorded up to the first save.
        collectRecording();
    }
    m_flags |= kReplaySaved;
    m_file.m_data.m_score = g_gameState.m_score;
    m_file.m_data.m_slowRate = g_fps ? g_fps->slowRate() : 0.0f;
    if (!plainFileName(fileName)) {
        g_log.print("Replay not saved: \"%s\" is not a file name of the replay folder.\r\n",
                    fileName ? fileName : "");
        return -1;
    }
    mvp::makeDir(g_main.m_dataFolder + REPLAY_FOLDER);
    const std::vector<uint8_t> file = buildReplayFile(&m_file);
    if (file.empty() ||
        writeFile(replayPath(fileName).c_str(), file.data(), static_cast<int>(file.size())) != 0) {
        g_log.print("Replay %s could not be written.\r\n", fileName);
        return -1;
    }
    return 0;
}

// ---- Per frame ----

void ReplayInf::recordFrame() {
    // The game gets its input through here too, so the copy from the live buttons happens even
    // when nothing is stored. The previous buttons must be saved before the current ones are
    // overwritten.
    if (!g_game) return;
    InputInf& in = g_input[0];
    in.m_gamePrev = in.m_gameCur;
    in.m_gameCur = in.m_cur & kLiveButtonMask;
    in.updateGame();
    if (m_frame < 0 || m_chunks.empty()) return;
    ReplayRecDataInf* c = m_chunks.back();
    // One rate sample is taken every REPLAY_RATE_PERIOD frames, in the chunk that is current then.
    // A full sample buffer skips the sample but never the input.
    if (m_frame % REPLAY_RATE_PERIOD == 0 && c->m_rateBytes < static_cast<int32_t>(sizeof c->m_rates))
        c->m_rates[c->m_rateBytes++] = replayRateByte(g_fps ? g_fps->m_rate : 0.0f);
    if (c->addFrame(static_cast<uint8_t>(in.m_gameCur), static_cast<uint8_t>(in.m_gamePressed),
                    static_cast<uint8_t>(in.m_gameReleased)))
        addRecData();
    m_frame++;
}

void ReplayInf::endOfData() {
    // Without the pause screen (tests of this manager alone) the replay ends at the title.
    if (g_pause) g_pause->openReplayMenu();
    else g_mother.setNextScene(kSceneTitle);
}

// Replaces the game's buttons with those of the recording. It delivers no buttons before the scene
// starts and after the data has ended, so the live keys do not steer the game at those times
// either.
void ReplayInf::playFrame() {
    if (!g_game) return;
    InputInf& in = g_input[0];
    auto clear = [&] { in.m_gameCur = in.m_gamePressed = in.m_gameReleased = 0; };
    if (m_sceneId < 0) {
        clear();
        // Counted even while waiting, because onCalcSkip looks at this number to decide when to
        // end its run of passes.
        m_frame++;
        return;
    }
    ReplayStageCursorInf& c = m_cursor;
    if (c.m_frame < 0) {
        clear();
        return;
    }
    in.m_gamePrev = in.m_gameCur;
    const std::vector<uint8_t>& input = m_file.m_stage.m_input;
    const int32_t frames = static_cast<int32_t>(input.size() / REPLAY_FRAME_BYTES);
    if (c.m_frame >= frames) {
        // Reached when the input runs out without an end marker. The cursor moves on afterwards,
        // so endOfData is called once: with 600 frames at cursor 600, and not again at 601.
        if (c.m_frame == frames) endOfData();
        clear();
        c.m_frame++;
        m_frame++;
        return;
    }
    const uint8_t* f = input.data() + c.m_input;
    // The cursor stays on the marker, so later passes come here again; the flag limits endOfData
    // to one call.
    if (f[0] == REPLAY_END_BYTE && f[1] == REPLAY_END_BYTE && f[2] == REPLAY_END_BYTE) {
        clear();
        if (!(m_flags & kReplayEnded)) endOfData();
        m_flags |= kReplayEnded;
        return;
    }
    // Only the held buttons are taken from the file. Pressed and released are worked out again by
    // updateGame, as in recording; their stored bytes matter just for the marker test above.
    in.m_gameCur = f[0] & kRecordedButtons;
    in.updateGame();
    const std::vector<uint8_t>& rates = m_file.m_stage.m_rates;
    // When the samples run out the last one stays in use; with no samples m_rate keeps its value.
    if (!rates.empty())
        m_rate = rates[c.m_rate < static_cast<int32_t>(rates.size()) ? c.m_rate : rates.size() - 1];
    c.m_input += REPLAY_FRAME_BYTES;
    if (m_frame % REPLAY_RATE_PERIOD == 0) c.m_rate++;
    c.m_frame++;
    m_frame++;
}

void ReplayInf::drawFps() {
    if (m_mode != kReplayPlay || !g_ascii) return;
    // Rates below 30 get the low colour, 30 to 49 the middle one, and 50 or more the normal one.
    // The normal colour is set again afterwards because g_ascii is shared with other text.
    g_ascii->setColor(m_rate < kRateLow ? kRateLowColour : m_rate < kRateMid ? kRateMidColour : kRateColour);
    g_ascii->print(Vec3{kRateX, kRateY, 0.0f}, "%3d", m_rate);
    g_ascii->setColor(kRateColour);
}

int ReplayInf::onCalcRecord(void* self) {
    static_cast<ReplayInf*>(self)->recordFrame();
    return kTaskNext;
}

int ReplayInf::onCalcPlay(void* self) {
    static_cast<ReplayInf*>(self)->playFrame();
    return kTaskNext;
}

// Fast forward: while Ctrl is held the calc pass restarts until m_frame is a multiple of six.
// After frame 6, for example, frames 7 to 11 restart the pass and frame 12 lets it go on. Ctrl is
// read from the live buttons, since playFrame has overwritten the game's own.
int ReplayInf::onCalcSkip(void* self) {
    const ReplayInf* r = static_cast<ReplayInf*>(self);
    if (!g_game || (g_game->m_flags & kGameInitialising) || r->m_mode != kReplayPlay) return kTaskNext;
    if (!(g_input[0].m_cur & kBtnCtrl) || r->m_frame % kSkipPasses == 0) return kTaskNext;
    // A photo waiting for its capture needs the present between its two steps.
    if (g_game->m_flags & kGamePhotoWaits) return kTaskNext;
    return kTaskRestartPass;
}

int ReplayInf::onDraw(void* self) {
    if (!g_game || (g_game->m_flags & kGameInitialising)) return kTaskNext;
    static_cast<ReplayInf*>(self)->drawFps();
    return kTaskNext;
}

// ---- Starting a replay ----

int selectReplay(const char* fileName) {
    // The file is loaded only to learn its character and scene, then dropped; create loads it
    // again for playback.
    ReplayInf* info = ReplayInf::loadInfo(fileName);
    if (!info) return -1;
    const int r = selectLoadedReplay(*info);
    ReplayInf::destroy(info);
    return r;
}

int selectLoadedReplay(const ReplayInf& info) {
    const ReplayDataHeaderInf& d = info.m_file.m_data;
    // The name must be kept here, as info may be destroyed right after this call.
    std::snprintf(g_replayFileName, sizeof g_replayFileName, "%s", info.m_fileName);
    g_gameState.m_character = d.m_character;
    return setCurrentScene(d.m_level, d.m_index, &g_gameState);
}

// In live play the mother's flag answers; in playback the recording must, because the flag of the
// present session says nothing about the recorded run.
bool freshStartSeen() {
    if (!g_game) return false;
    if (g_game->m_mode == kGamePlay) return g_mother.m_freshStart != 0;
    return g_replay && g_replay->m_mode == kReplayPlay && g_replay->recordedFreshStart();
}

void installReplayManager() {
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrReplay];
    h.create = [](int mode, const SceneDataInf*) {
        // Every mode other than kGameReplay gets a recorder, so ordinary play is recorded from the
        // start and can be saved later. The new object is not lost: initialize has put it into
        // g_replay, from where the other two hooks take it.
        return ReplayInf::create(mode == kGameReplay ? kReplayPlay : kReplayRecord) ? 0 : -1;
    };
    h.destroy = [] { ReplayInf::destroy(g_replay); };
    h.sceneStart = [] {
        if (g_replay) g_replay->beginStage();
    };
}
