// Replays: the recorded game input of one attempt at one scene with the state the scene started
// from. ReplayInf records in play (it is what copies the live buttons into the game input), plays a
// file back in replay mode (the recorded buttons drive the game), and reads a file's headers for
// the slot and replay lists. The file layout and its reader are pure functions, so tests and the
// fuzz target drive them without a game.
#pragma once
#include <cstdint>
#include <vector>

#include "core/kovtask.h"
#include "game/replaykeys.h"

// The 36-byte file header.
struct ReplayFileHeaderInf {
    char m_magic[4] = {REPLAY_MAGIC[0], REPLAY_MAGIC[1], REPLAY_MAGIC[2], REPLAY_MAGIC[3]};
    uint16_t m_version = REPLAY_VERSION;
    uint32_t m_userOffset = 0;  // 36 + packed size
    uint32_t m_constant = REPLAY_HEADER_CONSTANT;
    uint32_t m_packedSize = 0;
    uint32_t m_unpackedSize = 0;
};

// The payload's 104-byte data header.
struct ReplayDataHeaderInf {
    char m_name[REPLAY_NAME_LENGTH + 1] = {};  // padded with spaces, always terminated
    int64_t m_timeStamp = 0;                   // seconds since 1970 UTC, taken when the name entry opens
    int32_t m_score = 0;
    uint8_t m_settings[REPLAY_SETTINGS_SIZE] = {};  // the orchestrator's settings copy
    float m_slowRate = 0.0f;                        // percent
    int32_t m_character = 0;
    int32_t m_level = 0;
    int32_t m_index = 0;
};

// The 160-byte header of one recorded scene: the state the scene starts from.
struct ReplayStageDataHeaderInf {
    int16_t m_sceneId = 0;
    uint16_t m_randState = 0;
    int32_t m_frameCount = 0;  // the end marker included
    int32_t m_dataBytes = 0;   // frames * 3 + rate bytes
    int32_t m_score = 0;
    int16_t m_gameVar = 0;
    int32_t m_spare1 = 0;
    int16_t m_counterA = 0, m_counterB = 0;
    int16_t m_spare2 = 0, m_spare3 = 0;
    int32_t m_rank = 0;  // the rank value, kept in the header's first zero field
    int32_t m_rankLevel = 0;
    int32_t m_playerX = 0, m_playerY = 0;  // fixed point, 1/128 px
    int32_t m_spare4 = 0, m_spare5 = 0;
    int32_t m_moveMode = 0;
    int32_t m_spare6 = 0;
    int32_t m_clearTimes[REPLAY_CLEAR_SLOTS] = {};
    uint32_t m_flags = 0;  // REPLAY_FRESH_START_FLAG
};

// One scene of a file: its header, its input frames (3 bytes each) and its rate bytes.
struct ReplayStageInf {
    ReplayStageDataHeaderInf m_header;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_rates;
};

// A whole replay as it stands in a file.
struct ReplayFileInf {
    ReplayFileHeaderInf m_fileHeader;
    ReplayDataHeaderInf m_data;
    ReplayStageInf m_stage;  // a written file holds one scene; the reader keeps the first
};

// The payload's bytes (data header, stage header, frames, rate bytes) and back. parsePayload checks
// every size and count, the scene id against the data header's level and index, the level, index
// and character; 0, or -1 with a log line naming what is wrong.
std::vector<uint8_t> buildPayload(const ReplayFileInf& r);
int parsePayload(const uint8_t* data, uint32_t size, ReplayFileInf* out);
// A whole file: header, packed and scrambled payload, the information and comment blocks.
std::vector<uint8_t> buildReplayFile(ReplayFileInf* r);
// Reads a file's bytes. checkMagic 0 skips the magic and version test (demos from the archive).
// 0, or -1 with a log line; out is complete only on 0.
int parseReplayFile(const uint8_t* data, uint32_t size, int checkMagic, ReplayFileInf* out);
// The eight lines of the information block.
std::vector<uint8_t> buildUserBlock(uint32_t type, const char* text);
void formatReplayInfo(const ReplayDataHeaderInf& d, char* out, int cap);
// Rate byte of a measured rate: rounded, 255 from 255.5 up.
uint8_t replayRateByte(float rate);

// One chunk of recorded input: 900 frames, one rate byte per 30 of them.
constexpr int REPLAY_CHUNK_FRAMES = 900;
struct ReplayRecDataInf {
    uint8_t m_input[REPLAY_CHUNK_FRAMES * REPLAY_FRAME_BYTES] = {};
    int32_t m_inputBytes = 0;
    uint8_t m_rates[REPLAY_CHUNK_FRAMES] = {};
    int32_t m_rateBytes = 0;
    // Stores one frame; 1 when the chunk now holds 900 frames.
    int addFrame(uint8_t held, uint8_t pressed, uint8_t released);
};

// Playback position in the scene.
struct ReplayStageCursorInf {
    int32_t m_input = 0;  // byte offset of the next frame
    int32_t m_rate = 0;   // index of the displayed rate byte
    int32_t m_frame = -1;
};

enum : int32_t { kReplayRecord = 0, kReplayPlay = 1, kReplayInfo = 2 };

class ReplayInf {
public:
    funcChainInf* m_calcTask = nullptr;  // priority 12: recorder or player
    funcChainInf* m_skipTask = nullptr;  // priority 30: fast-forward
    funcChainInf* m_drawTask = nullptr;  // priority 61: the recorded rate
    int32_t m_mode = kReplayRecord;
    ReplayFileInf m_file;
    // Record mode: the scene's chunks, in order.
    std::vector<ReplayRecDataInf*> m_chunks;
    ReplayStageCursorInf m_cursor;
    uint8_t m_rate = 0;  // the displayed rate
    int32_t m_frame = -1;
    int32_t m_sceneId = -1;
    uint32_t m_flags = 0;  // kReplaySaved
    char m_fileName[256] = {};

    // Mode 0 records the attempt, 1 plays g_replayFileName; null when the file cannot be played.
    static ReplayInf* create(int mode);
    // Reads a file's headers (slot rows, replay list, demo start); null when it cannot be read.
    static ReplayInf* loadInfo(const char* fileName);
    static void destroy(ReplayInf* r);
    ~ReplayInf();
    ReplayInf(const ReplayInf&) = delete;
    ReplayInf& operator=(const ReplayInf&) = delete;

    int initialize(int mode, const char* fileName);
    // The file at "replay/<fileName>" in the data folder, or the archive member while a demo plays.
    int loadReplayFile(const char* fileName);
    // Scene start, frame 0.
    void beginStage();
    // When the name entry opens: the time stamp, level and index.
    void stampHeader();
    // Writes the recording into "replay/<fileName>". endMarker 1 (from the pause menu) appends the
    // end marker once. 0, or -1 when the file could not be written (the old file stays).
    int saveReplay(const char* fileName, const char* playerName, int endMarker);

    // Frame 0, before anything of the scene start draws a number: the game generator's state is
    // taken (record) or put back (playback), on the main thread.
    void syncRandom();
    void recordFrame();
    void playFrame();
    void drawFps();
    // The clear times of the scene: written in play, read back in a replay.
    int32_t* clearTimes() { return m_file.m_stage.m_header.m_clearTimes; }
    // Whether the recorded attempt began from a fresh start (enemy variable -9927 reads it).
    bool recordedFreshStart() const {
        return (m_file.m_stage.m_header.m_flags & REPLAY_FRESH_START_FLAG) != 0;
    }
    int32_t recordedFrames() const;

    static int onCalcRecord(void* self);
    static int onCalcPlay(void* self);
    static int onCalcSkip(void* self);
    static int onDraw(void* self);

private:
    ReplayInf() = default;
    void addRecData();
    void freeRecData();
    void collectRecording();
    void storeGameState();
    void restoreGameState();
    void endOfData();
};

enum : uint32_t { kReplaySaved = 0x1, kReplayEnded = 0x2 };

extern ReplayInf* g_replay;
// The replay the title chose (a user-folder file name, or the demo's archive name).
extern char g_replayFileName[256];

// Prepares a replay start: reads the file's headers and sets the file name, character, level and
// scene index that the game will play, so the player is made for the recorded character. For a
// demo the caller sets the game state's demo flag first. 0, or -1 (the title stays).
int selectReplay(const char* fileName);
// The same from the headers of a file already read (a replay list's entry).
int selectLoadedReplay(const ReplayInf& info);

// What enemy variable -9927 reads: in play the root's fresh-start flag, in playback the flag the
// replay was recorded with, so both see the same value.
bool freshStartSeen();

// Plugs the replay manager into the orchestrator's table.
void installReplayManager();
