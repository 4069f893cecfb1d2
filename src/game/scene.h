// The built-in scene table: 14 levels of 6 to 9 scenes, reached through a level table, with what
// each scene needs to start (stage file, enemy script, music, boss photos that clear it), the
// selection of the current scene, and the mission file that fills in the per-character fields.
#pragma once
#include <cstddef>
#include <cstdint>

class GameStateInf;

constexpr int kLevelCount = 14;
constexpr int kSpLevel = kLevelCount - 1;  // the last level holds the SP scenes
constexpr int kSceneCount = 108;
constexpr int kStageMusicCount = 5;
constexpr int kMissionLineBytes = 128;
constexpr int kMissionLineCount = 6;   // the title reads lines 0 to 5
constexpr int kMissionEntryHead = 40;  // the text block starts here
constexpr int kMissionEntryBytes = kMissionEntryHead + kMissionLineCount * kMissionLineBytes;
constexpr int kMissionExtraCount = 10;  // extra entries per character
constexpr int kMissionExtraLevel = 14;  // entry levels from here on are extra
constexpr int kMaxRequiredPhotos = 10;  // the photo manager keeps 10 boss photos

// One line record of the mission texts 3 to 5: a negative value leaves the line empty.
struct MissionLineInf {
    int32_t m_value;
    int32_t m_second;
};

struct SceneDataInf {
    int32_t m_sceneId;  // level * 10 + index
    int32_t m_level;
    int32_t m_index;
    const char* m_stageFile;
    const char* m_enemyAnimFile;  // kept for the table's completeness; enemy scripts name their own
    const char* m_enemyScriptFile;
    int32_t m_musicIndex;
    int32_t m_musicTitleIndex;  // head-up display music title: script 14 + this
    uint8_t m_pictureNumber;
    uint8_t m_requiredPhotos[2];     // per character
    int32_t m_musicTrack;            // 1 to 5, marked heard when the stage music starts
    int32_t m_scoreThreshold[2][2];  // per character: first, second
    const char* m_missionText[2];    // per character, inside the loaded mission file, or null
    // Per character; 100 is added for character 1. Wider than a byte so that no number wraps
    // into the other character's range.
    int32_t m_playerPicture[2];
    MissionLineInf m_lines[2][3];
};

// A mission entry of level 14 or more: the title's own table, at (character, index).
struct MissionExtraInf {
    const char* m_text;  // null: no entry
    int32_t m_playerPicture;
    int32_t m_requiredPhotos;
    int32_t m_scoreThreshold[2];
    MissionLineInf m_lines[3];
};

extern SceneDataInf* const g_levelTable[kLevelCount];
extern const int32_t g_levelSceneCount[kLevelCount];
// "Oza    ", "Quenby ", then the level labels " 1" ... "12", "EX", "SP".
extern const char* const g_sceneLabels[2 + kLevelCount];
// Label i of that table; two spaces for a value outside it (a damaged file's character or level).
const char* sceneLabel(int i);
extern const char* const g_stageMusicNames[kStageMusicCount];

// The scene a game or replay plays.
extern SceneDataInf* g_currentScene;

// The scene (level, index), or null outside the table.
SceneDataInf* findScene(int level, int index);

// Current scene := (level, index); the state's level, index, scene id and selected scene id follow.
// -1 (nothing changed) outside the table.
int setCurrentScene(int level, int index, GameStateInf* state);
// Current scene := the game state's level and index; scene id := selected scene id.
void reselectCurrentScene();
// The next scene of the level: index + 1, scene id and selected scene id follow. The root only
// asks for it when the level has one; at the level's end nothing changes (with a log line).
void selectNextScene();

// Fills the per-character fields of the scene table (levels 0 to 13) and the extra table (levels
// 14 and up, indices 0 to 9) from a loaded "mission.msg". The text pointers point into data, which
// must stay loaded while they are read. Entries outside the file or the tables are skipped with a
// log line; required photos outside 1 to 10 keep the table's default. The number of entries
// applied, or -1 when the header does not fit the file.
int applyMissionFile(const uint8_t* data, size_t size, MissionExtraInf (*extra)[kMissionExtraCount]);
// Forgets the mission texts of the scene table (and of extra, when given) before their file is freed.
void clearMissionTexts(MissionExtraInf (*extra)[kMissionExtraCount]);
