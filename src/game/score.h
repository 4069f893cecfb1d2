// The score object: what the game remembers between runs. Per character and scene a scene record
// (high score, photo counts, cleared and keep flags, the best photo's stamp), one system record
// (name, songs heard, last selection, hint counters, unlock flags, play time), and per character
// and scene the best photo with its image, kept in its own file. It also decides which levels are
// open. Records are plain structs in memory and are written field by field, little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/scorekeys.h"

struct SprtGroupTexInf;

// The 12-byte head of every chunk of the score file.
struct ScoreChunkHeadInf {
    char m_tag[2];
    uint16_t m_version;
    uint32_t m_size;
    uint32_t m_checksum;
};

// Scene record flags.
enum : uint8_t { kSceneCleared = 0x1, kSceneBestShotKept = 0x2 };

class ScoreSceneDataInf {
public:
    ScoreChunkHeadInf m_head;  // in use when the tag is "SC"
    uint32_t m_sceneId;
    uint32_t m_highScore;
    uint32_t m_highScoreClock;  // the scene clock when the high score was set
    uint32_t m_character;
    uint32_t m_reserved28;
    uint32_t m_photoCount;        // counts up to 999,999
    uint32_t m_firstClearPhotos;  // set once, when still 0
    uint32_t m_reserved40;
    int64_t m_bestShotTime;       // seconds since 1970; 0: no best shot
    uint32_t m_bestShotChecksum;  // the one in the best-photo file
    uint8_t m_flags;
    uint8_t m_reserved57[3];
    int32_t m_bestShotScore;
    uint8_t m_reserved64[8];

    bool inUse() const { return m_head.m_tag[0] == 'S' && m_head.m_tag[1] == 'C'; }
    // Tag "SC", version 0, size 72.
    void markInUse();
    bool cleared() const { return (m_flags & kSceneCleared) != 0; }
    // 72 bytes; the checksum field as it stands.
    void write(uint8_t* out) const;
    void read(const uint8_t* in);
};

// System record flags.
enum : uint32_t {
    kScoreSecondCharacter = 0x1,  // the second character is available
    kScoreSecondAnnounced = 0x2,  // its announcement screen was shown
    kScoreAllClearShown = 0x4,
};

constexpr int kScoreSongCount = 32;
constexpr int kScoreHintGroups = 8;

class ScoreSystemDataInf {
public:
    ScoreChunkHeadInf m_head;
    char m_name[9];  // 8 characters, space-padded, then 0
    uint8_t m_reserved21[3];
    uint8_t m_songHeard[kScoreSongCount];  // by music-room track index
    uint16_t m_lastLevel;
    uint16_t m_lastIndex;
    uint8_t m_hintCounters[kScoreHintGroups];
    uint32_t m_flags;
    uint8_t m_lastCharacter;
    uint8_t m_reserved73[3];
    uint64_t m_playTime;  // hundredths of a second
    uint8_t m_reserved84[1056];

    // Tag "ST", version 1, size 1140, name of 8 spaces, everything else 0.
    void setDefaults();
    void write(uint8_t* out) const;  // 1140 bytes
    void read(const uint8_t* in);
};

// The head of every photo record and best-photo file (148 bytes on disk).
class BestShotHeaderInf {
public:
    char m_magic[4];          // "BST2"
    uint8_t m_version;        // 5
    uint8_t m_bytesPerPixel;  // 4 (A8R8G8B8, bytes B G R A) or 2 (A4R4G4B4)
    uint16_t m_level;         // level + 1
    uint16_t m_index;         // scene index + 1
    uint16_t m_word10;        // 0x100
    uint16_t m_width;
    uint16_t m_height;
    uint16_t m_visibleLeft;
    uint16_t m_visibleTop;
    uint16_t m_visibleWidth;
    uint16_t m_visibleHeight;
    uint16_t m_halfWidth;
    uint16_t m_halfHeight;
    int64_t m_time;                             // seconds since 1970
    float m_slowRate;                           // percent
    uint8_t m_breakdown[kPhotoBreakdownBytes];  // the photo's score breakdown as stored
    float m_angle;                              // frame angle
    int32_t m_score;
    uint32_t m_checksum;  // of the best-photo file

    void setHalfSize() {
        m_halfWidth = static_cast<uint16_t>(m_width / 2);
        m_halfHeight = static_cast<uint16_t>(m_height / 2);
    }
    // The photo's score as the breakdown holds it (its second word).
    uint32_t breakdownScore() const;
    // Bytes of the image the header describes.
    uint32_t imageSize() const { return uint32_t(m_width) * m_height * m_bytesPerPixel; }
    void write(uint8_t* out) const;  // 148 bytes
    void read(const uint8_t* in);
};

class BestShotDataInf {
public:
    BestShotHeaderInf m_header;
    char m_attackName[BESTSHOT_NAME_SIZE];  // the spell card's name, or zeros
    uint8_t m_pending;                      // record and image still to be written by the next save
    uint8_t m_valid;                        // read from its file and every check passed
    uint8_t m_imageSoftened;                // the image buffer was already run through the edge filter
    int32_t m_photoIndex;                   // the photo manager's photo the next save copies in, or -1
    uint8_t* m_fileBuffer;                  // the best-photo file as read (malloc)
    int32_t m_fileSize;
    uint8_t* m_image;  // width x height x bytes per pixel (malloc)
    // The scene record's best-shot time and score for the photo in its file; the score file holds
    // these while a chosen photo waits to be written, so the record never names a photo not there.
    int64_t m_placedTime;
    int32_t m_placedScore;
};

// How a score file read went (ScoreInf::m_readResult).
enum ScoreReadResult : int {
    kScoreReadOk = 0,
    kScoreReadMissing = 1,  // no file: defaults, nothing logged
    kScoreReadDamaged = 2,  // a copy of the file was kept before anything overwrites it
};

class ScoreInf {
public:
    uint8_t m_header[SCORE_HEADER_SIZE] = {};  // as read, or a fresh one; reused when writing
    ScoreSystemDataInf m_system = {};
    ScoreSceneDataInf m_scenes[SCORE_CHARACTERS][SCORE_SCENE_IDS] = {};
    BestShotDataInf m_bestShots[SCORE_CHARACTERS][SCORE_SCENE_IDS] = {};
    std::string m_folder;  // the data folder, with its trailing slash, or empty
    int32_t m_readResult = kScoreReadMissing;
    // A damaged file that could not be copied aside is never overwritten.
    bool m_keepDamagedFile = false;
    // Records the last parse dropped (each named in the log).
    int m_droppedRecords = 0;

    // Reads the score file of the data folder (g_main's) and sets the singleton; null without memory.
    static ScoreInf* create();
    static ScoreInf* create(const char* dataFolder);
    // Frees every buffer, deletes the object and clears the singleton. The caller saves first.
    static void release();

    // Writes a pending best photo of the current scene, then the score file: 0, or -1 when the
    // score file was not written (the file on disk stays as it was).
    int save();

    BestShotDataInf* bestShot(int character, int sceneId);
    BestShotDataInf* currentBestShot();
    ScoreSceneDataInf* sceneData(int character, int sceneId);
    ScoreSceneDataInf* currentSceneData();
    void freeBestShot(int character, int sceneId);
    // Reads the scene's best-photo file: 0 when it is valid, else -1. Runs on the job thread.
    int loadBestShot(int level, int index, int character);
    // Copies a valid best shot's image into the top-left corner of the holder's texture (texel by
    // texel, converted to the texture's format, cut to its size); an invalid record or a holder
    // without a texture leaves it as it is. 0. Main thread.
    int loadBestShotTexture(SprtGroupTexInf* holder, int character, int sceneId);

    int isLevelUnlocked(int level) const;
    int highestUnlockedLevel() const;
    int countClearedScenes(int character) const;
    int countClearedInLevel(int level) const;
    static int getTotalSceneCount(int withoutSp) { return withoutSp ? 99 : 108; }
    int64_t totalHighScore(int character) const;
    int64_t totalPhotoCount(int character) const;
    int64_t levelPhotoCount(int character, int level) const;
    int32_t highScore(int character, int sceneId) const;

    char* nameBuffer() { return m_system.m_name; }
    int isSecondCharacterAvailable() const { return (m_system.m_flags & kScoreSecondCharacter) ? 1 : 0; }
    void addPlayTime(int64_t hundredths);
    void setLastSelection(int level, int index);
    void markSongHeard(int track);
    void softenBestShotImage(int character, int sceneId);

    // The whole score file for the records in memory and the given 24-byte header (tools and
    // tests use it too); empty when out of memory.
    std::vector<uint8_t> serialize(const uint8_t* header);
    // Parses a score file image into the records; the result as in m_readResult.
    int parse(const uint8_t* data, size_t size);

    ScoreInf(const ScoreInf&) = delete;
    ScoreInf& operator=(const ScoreInf&) = delete;
    ~ScoreInf();

private:
    ScoreInf();
    // Writes the pending best photo beside its file; the name to rename into place once the
    // score file is written, or empty.
    // *before receives the scene record and its placed values as they were, to be put back when
    // the photo does not reach its place.
    std::string saveBestShot(ScoreSceneDataInf* before, int64_t* placedTime, int32_t* placedScore);
    // The records in memory to the score file: 0, or writeFile's failure.
    int writeScoreFile();
    void freshHeader();
    // Copies a damaged file under the first free kept-aside name: that name, or empty on failure.
    std::string keepAside(const uint8_t* data, int size) const;
    std::string path(const char* name) const { return m_folder + name; }
};

extern ScoreInf* g_score;

// The best-photo file name, relative to the data folder, or empty outside levels 0 to 13.
std::string bestShotFileName(int character, int level, int index);
// checksum32 of the image + of the 80-byte name + of the header with its checksum field 0.
uint32_t bestShotChecksum(const BestShotHeaderInf& header, const char* name, const uint8_t* image);
// The edge filter, for 4 bytes a pixel only; pitch in pixels.
void softenImageEdges(uint8_t* image, const BestShotHeaderInf& header, int pitch);

// The best-photo file: header, name and packed image. Empty when out of memory.
std::vector<uint8_t> buildBestShotFile(const BestShotHeaderInf& header, const char* name,
                                       const uint8_t* image);
// Reads a best-photo file image: 0 with its header, name and a new image buffer (malloc, the
// header's size), -1 with a log line when it is truncated or its sizes are impossible (nothing
// allocated). The checksums are the caller's to compare.
int parseBestShotFile(const uint8_t* data, size_t size, BestShotHeaderInf* header, char* name,
                      uint8_t** image);
