// The rules of the level and scene select that need no title object: how many levels are
// listed, whose records a scene shows, its grade mark, the level's particle colour, which
// character picture and which mission text a scene shows, and the image names the title's image
// worker loads.
#pragma once
#include <cstdint>

#include "game/scene.h"

constexpr int kSelectNoPicture = 255;      // no character picture shown
constexpr int kSelectGradeTop = 89;        // at or above the second threshold
constexpr int kSelectGradeMid = 90;        // between the thresholds
constexpr int kSelectGradeLow = 91;        // below the first threshold
constexpr int kSelectOpeningPicture = 31;  // the mission picture of scene ids 130 and 134

// The totals at the top right of the select, right-aligned at (x, y) in the record font: the
// character's total high score, its cleared scenes of its total, the play time.
enum : int { kSelectTotalScore, kSelectTotalCleared, kSelectTotalTime, kSelectTotals };
constexpr float kSelectTotalX[kSelectTotals] = {635.0f, 632.0f, 630.0f};
constexpr float kSelectTotalY[kSelectTotals] = {-2.0f, 14.0f, 30.0f};
constexpr int kSelectRecordFont = 9;
constexpr int kSelectThresholdFont = 7;  // the scene's first score threshold

// The queues between the select and the title's image worker, by index into TitleInf::m_queues.
// The worker takes requests (shot requests and releases, mission requests with their required
// photos, pending pictures); the select takes what it answers (shot results, image keys).
enum : int {
    kQShotRequests = 0,
    kQShotReleases = 1,
    kQShotResults = 2,
    kQMissionRequests = 3,
    kQRequiredPhotos = 4,
    kQImageKeys = 5,
    kQPendingPictures = 6,
    kQSelectCount = 7,
};

// Levels the select lists for the highest open level h: 3 up to level 1, 6 up to level 4, else
// h + 2, at most all 14.
int selectLevelsListed(int highestUnlocked);
// The character whose records, best shots and texts a scene shows: character 0 for scene ids 130
// to 133, 1 for 134 to 138, else the cursor.
int selectRecordCharacter(int sceneId, int characterCursor);
// The grade mark image of a scene the record character has cleared, by its high score against
// the character's thresholds; -1 (no mark) when not cleared.
int selectGradeImage(bool cleared, int32_t highScore, const int32_t thresholds[2]);
// The level's particle colour as 0x00RRGGBB.
uint32_t selectLevelColour(int level);
// The level name image of "title.anm".
int selectLevelNameImage(int level);

// What the select knows of a scene for its record character.
struct SelectSceneStateInf {
    bool m_levelOpen;
    int32_t m_highScore;
    bool m_hasBestShot;
    bool m_cleared;
};

// The extra entry (of the character's table) that stands for the scene's state, or -1 when the
// scene's own mission data applies (an open scene scored at or above its first threshold).
int selectExtraEntry(const SelectSceneStateInf& st, int32_t firstThreshold);
// The character picture of the scene for character c, or kSelectNoPicture for scene 134 not yet
// cleared by c.
int selectCharacterPicture(const SceneDataInf& scene, int c, const SelectSceneStateInf& st,
                           const MissionExtraInf (*extra)[kMissionExtraCount]);

// The mission text of the scene for character c: its text block (null: none), its line records,
// the key the block was scrambled with and the two text colours (0x00BBGGRR).
struct SelectMissionTextInf {
    const uint8_t* m_block;
    const MissionLineInf* m_lines;
    int32_t m_keyLevel, m_keyIndex;
    uint32_t m_mainColour, m_shadowColour;
};
SelectMissionTextInf selectMissionText(const SceneDataInf& scene, int c, const SelectSceneStateInf& st,
                                       const MissionExtraInf (*extra)[kMissionExtraCount]);

// Line k (0 to 5) of a mission text as drawn, into out (cap bytes): descrambled, lines 3 to 5 with
// their line record's value, " " for a line record below 0 and for a scene without text.
void selectMissionLine(const SelectMissionTextInf& text, int k, int character, char* out, int cap);

// The mission picture request of a scene: its picture number (31 for scene ids 130 and 134) on an
// open level, the bitwise complement of the level on a closed one.
int selectMissionRequest(const SceneDataInf& scene, bool levelOpen);
// The archive names the image worker loads: for a request d < 0 (closed level ~d) the level's
// locked image "mission_NN.png" numbered level + 1; for d >= 0 "missionNNN.png". The picture p of a
// character "pl00_NN.png" (p < 100) or "pl01_NN.png" (p - 100). cap >= 16.
void selectMissionImageName(char* out, int cap, int request);
void selectPictureName(char* out, int cap, int picture);
