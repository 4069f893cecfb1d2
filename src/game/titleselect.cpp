// The level and scene select of the title.
#include "game/titleselect.h"

#include <cstdio>

#include "game/missiontext.h"
#include "game/scene.h"

namespace {

constexpr int kFewLevelsUpTo = 1;  // up to this open level, kFewLevels are listed
constexpr int kFewLevels = 3;
constexpr int kSomeLevelsUpTo = 4;  // up to this one, kSomeLevels
constexpr int kSomeLevels = 6;
constexpr int kFirstSecondOnlyScene = 134;  // scene ids 130 to 133 belong to the first character,
constexpr int kFirstFirstOnlyScene = 130;   // 134 to 138 to the second
constexpr int kLastSpScene = 138;
constexpr int kSpOpeningPicture = 31;  // the mission picture of scene ids 130 and 134
constexpr int kLevelNameFirstImage = 57;
constexpr int kSecondCharacterPictures = 100;
constexpr int kFirstNumberLine = 3;  // mission lines 3 to 5 show their line record's value

// Extra entries by the state of a scene.
enum { kExtraLocked = 0, kExtraUnplayed = 1, kExtraLowScore = 2, kExtraBestShotOnly = 3 };

constexpr uint32_t kExtraTextColour = 0x202020;
constexpr uint32_t kSceneTextShadow = 0x102030;

constexpr uint32_t kLevelColours[kLevelCount] = {
    0xFF4040, 0x4040FF, 0xE0C060, 0x80C0FF, 0xFF40FF, 0xC00000, 0xFFC040,
    0x8040FF, 0xA0D0FF, 0xD0F0D0, 0x40E0D0, 0xA000A0, 0xD04060, 0xFF0000,
};

}  // namespace

int selectLevelsListed(int h) {
    if (h <= kFewLevelsUpTo) return kFewLevels;
    if (h <= kSomeLevelsUpTo) return kSomeLevels;
    return h + 2 < kLevelCount ? h + 2 : kLevelCount;
}

int selectRecordCharacter(int sceneId, int cursor) {
    if (sceneId >= kFirstFirstOnlyScene && sceneId < kFirstSecondOnlyScene) return 0;
    if (sceneId >= kFirstSecondOnlyScene && sceneId <= kLastSpScene) return 1;
    return cursor;
}

int selectGradeImage(bool cleared, int32_t highScore, const int32_t thresholds[2]) {
    if (!cleared) return -1;
    if (highScore < thresholds[0]) return kSelectGradeLow;
    if (highScore < thresholds[1]) return kSelectGradeMid;
    return kSelectGradeTop;
}

uint32_t selectLevelColour(int level) {
    return level >= 0 && level < kLevelCount ? kLevelColours[level] : kLevelColours[1];
}

int selectLevelNameImage(int level) { return kLevelNameFirstImage + level; }

int selectExtraEntry(const SelectSceneStateInf& st, int32_t firstThreshold) {
    if (!st.m_levelOpen) return kExtraLocked;
    if (st.m_highScore <= 0) return st.m_hasBestShot ? kExtraBestShotOnly : kExtraUnplayed;
    if (st.m_highScore < firstThreshold) return kExtraLowScore;
    return -1;
}

int selectCharacterPicture(const SceneDataInf& scene, int c, const SelectSceneStateInf& st,
                           const MissionExtraInf (*extra)[kMissionExtraCount]) {
    if (scene.m_sceneId == kFirstSecondOnlyScene && !st.m_cleared) return kSelectNoPicture;
    int e = selectExtraEntry(st, scene.m_scoreThreshold[c][0]);
    return e < 0 ? scene.m_playerPicture[c] : extra[c][e].m_playerPicture;
}

SelectMissionTextInf selectMissionText(const SceneDataInf& scene, int c, const SelectSceneStateInf& st,
                                       const MissionExtraInf (*extra)[kMissionExtraCount]) {
    int e = selectExtraEntry(st, scene.m_scoreThreshold[c][0]);
    if (e >= 0) {
        const MissionExtraInf& x = extra[c][e];
        return {reinterpret_cast<const uint8_t*>(x.m_text),
                x.m_lines,
                kMissionExtraKeyLevel,
                e,
                kExtraTextColour,
                0};
    }
    return {reinterpret_cast<const uint8_t*>(scene.m_missionText[c]),
            scene.m_lines[c],
            scene.m_level,
            scene.m_index,
            0,
            kSceneTextShadow};
}

void selectMissionLine(const SelectMissionTextInf& t, int k, int character, char* out, int cap) {
    const MissionLineInf* record =
        k >= kFirstNumberLine && t.m_lines ? &t.m_lines[k - kFirstNumberLine] : nullptr;
    if (!t.m_block || (record && record->m_value < 0)) {
        formatMissionLine(out, cap, " ", nullptr);
        return;
    }
    const char* plain = descrambleMissionLine(k, t.m_block, t.m_keyLevel, t.m_keyIndex, character);
    formatMissionLine(out, cap, plain, record ? &record->m_value : nullptr);
}

int selectMissionRequest(const SceneDataInf& scene, bool levelOpen) {
    if (!levelOpen) return ~scene.m_level;
    bool opening = scene.m_sceneId == kFirstFirstOnlyScene || scene.m_sceneId == kFirstSecondOnlyScene;
    return opening ? kSpOpeningPicture : scene.m_pictureNumber;
}

void selectMissionImageName(char* out, int cap, int request) {
    if (request < 0) std::snprintf(out, cap, "mission_%.2d.png", ~request + 1);
    else std::snprintf(out, cap, "mission%.3d.png", request);
}

void selectPictureName(char* out, int cap, int picture) {
    if (picture >= kSecondCharacterPictures)
        std::snprintf(out, cap, "pl01_%.2d.png", picture - kSecondCharacterPictures);
    else std::snprintf(out, cap, "pl00_%.2d.png", picture);
}
