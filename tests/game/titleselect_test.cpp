// The level select's rules and its mission texts, against the sample mission file as the tools
// write it.
#include "game/titleselect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/missiontext.h"
#include "game/scene.h"
#include "missionwriter.h"

namespace {

// The list stays at 3 for 0 and 1 and at 6 for 2 and 4. From there it runs two past the highest,
// so 5 gives 7 and 11 gives 13, until 14 caps it for level 13.
TEST(SelectRules, LevelsListedGrowWithTheHighestOpenLevel) {
    struct {
        int highest, listed;
    } cases[] = {{0, 3}, {1, 3}, {2, 6}, {4, 6}, {5, 7}, {11, 13}, {12, 14}, {13, 14}};
    for (auto& c : cases) EXPECT_EQ(selectLevelsListed(c.highest), c.listed) << c.highest;
}

// Scenes 130 and 133 give 0 even with the cursor on 1, and 134 and 138 give 1 even with it on 0.
// Scene 129, just below that range, still follows the cursor.
TEST(SelectRules, SpScenesKeepTheirOwnCharacter) {
    struct {
        int sceneId, cursor, want;
    } cases[] = {{0, 1, 1},   {129, 1, 1}, {129, 0, 0}, {130, 1, 0}, {133, 1, 0},
                 {134, 0, 1}, {138, 0, 1}, {138, 1, 1}, {128, 0, 0}};
    for (auto& c : cases) EXPECT_EQ(selectRecordCharacter(c.sceneId, c.cursor), c.want) << c.sceneId;
}

// A limit belongs to the better grade: 999 gives image 91, 1000 gives 90 and 5000 gives 89. A
// scene not cleared gives -1 even at 90000 points.
TEST(SelectRules, GradeMarkFollowsTheThresholds) {
    const int32_t limits[2] = {1000, 5000};
    struct {
        bool cleared;
        int32_t score;
        int want;
    } cases[] = {{true, 0, 91},    {true, 999, 91},   {true, 1000, 90},   {true, 4999, 90},
                 {true, 5000, 89}, {true, 90000, 89}, {false, 90000, -1}, {false, 0, -1}};
    for (auto& c : cases) EXPECT_EQ(selectGradeImage(c.cleared, c.score, limits), c.want) << c.score;
}

TEST(SelectRules, LevelColoursAndNames) {
    EXPECT_EQ(selectLevelColour(0), 0xFF4040u);
    EXPECT_EQ(selectLevelColour(1), 0x4040FFu);
    EXPECT_EQ(selectLevelColour(8), 0xA0D0FFu);
    EXPECT_EQ(selectLevelColour(13), 0xFF0000u);
    EXPECT_EQ(selectLevelNameImage(0), 57);
    EXPECT_EQ(selectLevelNameImage(11), 68);
    EXPECT_EQ(selectLevelNameImage(12), 69);
    EXPECT_EQ(selectLevelNameImage(13), 70);
}

TEST(SelectRules, MissionImageRequestsAndNames) {
    char name[32];
    struct {
        int level, index;
        bool open;
        const char* want;
    } cases[] = {{0, 0, false, "mission_01.png"}, {13, 2, false, "mission_14.png"},
                 {0, 2, true, "mission002.png"},  {13, 0, true, "mission031.png"},
                 {13, 4, true, "mission031.png"}, {13, 1, true, "mission029.png"},
                 {12, 8, true, "mission028.png"}};
    for (auto& c : cases) {
        // The sign of the request tells the two states apart: a closed scene gives a negative
        // number, which is named by its level plus one, and an open scene gives the number of its
        // own image. The scene pointer is used unchecked, so the cases must name scenes that
        // exist.
        int d = selectMissionRequest(*findScene(c.level, c.index), c.open);
        EXPECT_EQ(d < 0, !c.open);
        selectMissionImageName(name, sizeof name, d);
        EXPECT_STREQ(name, c.want) << c.level << "," << c.index;
    }
    // The hundreds choose the pl number and the rest is printed with two digits, so 105 becomes
    // pl01_05 and 99 stays in pl00.
    selectPictureName(name, sizeof name, 5);
    EXPECT_STREQ(name, "pl00_05.png");
    selectPictureName(name, sizeof name, 105);
    EXPECT_STREQ(name, "pl01_05.png");
    selectPictureName(name, sizeof name, 99);
    EXPECT_STREQ(name, "pl00_99.png");
}

// One %d or %i is filled in with its flags and width, and %% becomes a single percent sign. A
// second %d, other conversions, an oversized width, a lone % at the end and a %d without a value
// are copied as plain text.
TEST(MissionText, FormattingNeverTakesDataAsAFormat) {
    int32_t five = 5;
    struct {
        const char* line;
        const int32_t* value;
        const char* want;
    } cases[] = {
        {"Boss photos needed: %d", &five, "Boss photos needed: 5"},
        {"[%3d]", &five, "[  5]"},
        {"[%-3i]", &five, "[5  ]"},
        {"[%03d]", &five, "[005]"},
        {"%d and %d", &five, "5 and %d"},
        {"%s %n %x", &five, "%s %n %x"},
        {"100%% sure", nullptr, "100% sure"},
        {"%d", nullptr, "%d"},
        {"ends in %", &five, "ends in %"},
        {"%999999999d", &five, "%999999999d"},
        {"", &five, ""},
    };
    for (auto& c : cases) {
        char out[kMissionPlainBytes];
        int n = formatMissionLine(out, sizeof out, c.line, c.value);
        EXPECT_STREQ(out, c.want) << c.line;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.want)));
    }
    char small[6];
    // The text is cut to 5 characters plus the terminator, and the return value is the length
    // written, not the 8 characters of the whole line that snprintf would report.
    EXPECT_EQ(formatMissionLine(small, sizeof small, "%d photos", &five), 5);
    EXPECT_STREQ(small, "5 pho");
}

TEST(MissionText, FullLineIsTerminatedAndNullBlockIsEmpty) {
    uint8_t block[kMissionLineCount * kMissionLineBytes];
    // Filling all bytes leaves no terminator in the stored line, so the descrambled text has to
    // get one after its last byte.
    std::memset(block, 'x', sizeof block);
    for (int l = 0; l < kMissionLineCount; l++)
        scrambleMissionLine(block + l * kMissionLineBytes, l, 3, 2, 1);
    const char* plain = descrambleMissionLine(5, block, 3, 2, 1);
    EXPECT_EQ(std::strlen(plain), static_cast<size_t>(kMissionLineBytes));
    EXPECT_EQ(std::string(plain), std::string(kMissionLineBytes, 'x'));
    // A wrong key gives something else: the key depends on every part.
    EXPECT_NE(std::string(descrambleMissionLine(5, block, 3, 2, 0)), std::string(kMissionLineBytes, 'x'));
    EXPECT_NE(std::string(descrambleMissionLine(5, block, 3, 1, 1)), std::string(kMissionLineBytes, 'x'));
    uint8_t line[kMissionLineBytes];
    std::memcpy(line, block + 5 * kMissionLineBytes, sizeof line);
    unscrambleMissionLine(line, 4, 3, 2, 1);
    EXPECT_NE(std::string(reinterpret_cast<char*>(line), sizeof line), std::string(kMissionLineBytes, 'x'));
    EXPECT_STREQ(descrambleMissionLine(0, nullptr, 0, 0, 0), "");
    EXPECT_STREQ(descrambleMissionLine(kMissionLineCount, block, 3, 2, 1), "");
}

// The mission file is applied to the global g_levelTable, so the fixture copies the rows in use
// and puts them back after each test.
class SelectMissionTest : public ::testing::Test {
protected:
    // There are ten places for each level, so no g_levelSceneCount may exceed 10.
    SceneDataInf m_saved[kLevelCount][10];
    MissionExtraInf m_extra[2][kMissionExtraCount] = {};
    std::vector<uint8_t> m_file;
    void SetUp() override {
        for (int l = 0; l < kLevelCount; l++)
            for (int i = 0; i < g_levelSceneCount[l]; i++) m_saved[l][i] = g_levelTable[l][i];
        // The rows must be saved before this point. If the assertion below fails, gtest skips the
        // test body but still runs TearDown.
        m_file = buildMissionFile(sampleMissionEntries(), encodeMissionLine);
        ASSERT_GT(applyMissionFile(m_file.data(), m_file.size(), m_extra), 0);
    }
    void TearDown() override {
        for (int l = 0; l < kLevelCount; l++)
            for (int i = 0; i < g_levelSceneCount[l]; i++) g_levelTable[l][i] = m_saved[l][i];
    }
    // Line k of what the select shows for the scene and state, as drawn.
    std::string shown(const SceneDataInf& s, int c, const SelectSceneStateInf& st, int k) {
        char out[kMissionPlainBytes];
        selectMissionLine(selectMissionText(s, c, st, m_extra), k, c, out, sizeof out);
        return out;
    }
};

TEST_F(SelectMissionTest, EveryStateShowsItsOwnTextPictureAndColours) {
    const SceneDataInf& s = *findScene(2, 3);  // id 23
    const int32_t first = s.m_scoreThreshold[1][0];
    ASSERT_GT(first, 0);
    // The fourth case has a stored photo as well, yet its score, one point under the first
    // threshold, decides the text. At the threshold itself the scene's own text, picture and
    // colours appear.
    struct {
        SelectSceneStateInf st;
        const char* line0;
        int picture;
        uint32_t main;
    } cases[] = {
        {{false, 0, false, false}, "This level is locked.", 100, 0x202020},
        {{true, 0, false, false}, "No photo of this scene yet.", 101, 0x202020},
        {{true, 0, true, false}, "A best photo is stored.", 103, 0x202020},
        {{true, first - 1, true, true}, "Aim for a better score.", 102, 0x202020},
        {{true, first, false, true}, "Level 3, scene 4", 100 + sampleScenePicture(3), 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line0);
        EXPECT_EQ(shown(s, 1, c.st, 0), c.line0);
        EXPECT_EQ(selectCharacterPicture(s, 1, c.st, m_extra), c.picture);
        EXPECT_EQ(selectMissionText(s, 1, c.st, m_extra).m_mainColour, c.main);
    }
    SelectSceneStateInf good = {true, first, false, true};
    // The stored text holds a placeholder, and the number comes from the scene's row for the
    // chosen character.
    EXPECT_EQ(shown(s, 1, good, 3), "Boss photos needed: " + std::to_string(s.m_requiredPhotos[1]));
    EXPECT_EQ(shown(s, 1, good, 4), "Top grade from " + std::to_string(s.m_scoreThreshold[1][1]) + " points");
    EXPECT_EQ(shown(s, 1, good, 5), " ");  // its line record is negative
    EXPECT_EQ(shown(s, 1, {false, 0, false, false}, 3), " ");
    EXPECT_EQ(shown(s, 1, good, 2), "Dodge, charge, release: 100% focus.");
    EXPECT_EQ(selectMissionText(s, 1, good, m_extra).m_shadowColour, 0x102030u);
}

TEST_F(SelectMissionTest, SceneWithoutTextShowsBlankLinesAndScene134HidesItsPicture) {
    SelectSceneStateInf good = {true, 1 << 30, false, true};
    // Scene 130 is the first character's alone: the second has no text there.
    const SceneDataInf& s130 = *findScene(13, 0);
    // A line without text is drawn as one space, not as an empty string, and the line with a
    // number is blank as well.
    EXPECT_EQ(shown(s130, 1, good, 0), " ");
    EXPECT_EQ(shown(s130, 1, good, 3), " ");
    EXPECT_EQ(shown(s130, 0, good, 0), "Level SP, scene 1");
    const SceneDataInf& s134 = *findScene(13, 4);
    SelectSceneStateInf notCleared = {true, 1 << 30, false, false};
    // Until it is cleared, scene 134 shows no picture at all, not even one of the state pictures
    // from 100 to 103.
    EXPECT_EQ(selectCharacterPicture(s134, 1, notCleared, m_extra), kSelectNoPicture);
    EXPECT_EQ(selectCharacterPicture(s134, 1, good, m_extra), 100 + sampleScenePicture(4));
}

TEST_F(SelectMissionTest, StoredLinesAreScrambled) {
    const SceneDataInf& s = *findScene(0, 0);
    ASSERT_NE(s.m_missionText[0], nullptr);
    // Comparing 7 bytes at most avoids relying on a terminator, which scrambled bytes need not
    // contain.
    EXPECT_EQ(std::strncmp(s.m_missionText[0], "Level 1", 7) == 0, false);
    EXPECT_EQ(
        std::string(descrambleMissionLine(0, reinterpret_cast<const uint8_t*>(s.m_missionText[0]), 0, 0, 0)),
        "Level 1, scene 1");
}

}  // namespace
