// The scene table against its naming rules, the scene selection and the mission file reader.
#include "game/scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/kovfile.h"
#include "game/game.h"
#include "missionwriter.h"

namespace {

// Works out what a table row should hold from its position and picture number, then compares field
// by field. The id is level times ten plus index, so row 4 of level 13 must be 134, while its
// stage file counts levels from one and is world14.std. A row that departs from a rule needs its
// exception written here as well as in the table.
TEST(SceneTable, ScenesFollowTheNamingRules) {
    int total = 0;
    for (int l = 0; l < kLevelCount; l++) {
        // Counts the scripts met so far for each group in this level. It starts at zero again for
        // the next level, so letters run from 'a' in table order within a level. Group numbers
        // index it directly and must stay below 64.
        int letters[64] = {};
        for (int i = 0; i < g_levelSceneCount[l]; i++) {
            const SceneDataInf& s = g_levelTable[l][i];
            SCOPED_TRACE(s.m_sceneId);
            total++;
            EXPECT_EQ(findScene(l, i), &s);
            EXPECT_EQ(s.m_sceneId, l * 10 + i);
            EXPECT_EQ(s.m_level, l);
            EXPECT_EQ(s.m_index, i);
            char want[32];
            std::snprintf(want, sizeof want, "world%.2d.std", l + 1);
            EXPECT_STREQ(s.m_stageFile, want);
            // Scene 134 shows picture 29 but takes its script from group 30, so the picture number
            // can't serve as its group. The two checks after the loops pin both halves of this
            // exception.
            int group = s.m_sceneId == 134 ? 30 : s.m_pictureNumber;
            // The increment inside the call hands out the letter and moves on: the first scene of
            // group 6 in a level expects ecl6_a.ecl, the second ecl6_b.ecl. Reordering rows of one
            // group therefore breaks the names.
            std::snprintf(want, sizeof want, "ecl%d_%c.ecl", group, 'a' + letters[group]++);
            EXPECT_STREQ(s.m_enemyScriptFile, want);
            EXPECT_EQ(s.m_musicTitleIndex, s.m_musicIndex);
            EXPECT_EQ(s.m_musicTrack, s.m_musicIndex + 1);
            EXPECT_EQ(s.m_requiredPhotos[0], s.m_requiredPhotos[1]);
            EXPECT_GE(s.m_requiredPhotos[0], 3);
            EXPECT_LE(s.m_requiredPhotos[0], kMaxRequiredPhotos);
            int musicByLevel[kLevelCount] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, -1, 4};
            // Level 12 is the one level with two pieces of music: scenes 120 to 125 use 2 and the
            // later ones 3. Its -1 in the array is not reached, because this choice comes first.
            int music = l == 12 ? (s.m_sceneId <= 125 ? 2 : 3) : musicByLevel[l];
            EXPECT_EQ(s.m_musicIndex, music);
            // Level 0 shares one animation file whatever the group, and in level 2 groups 6 and 7
            // trade files: ecl6 scripts go with enm7.anm and ecl7 scripts with enm6.anm. Elsewhere
            // the two numbers agree.
            int anm = l == 0 ? 1 : (l == 2 && group == 6) ? 7 : (l == 2 && group == 7) ? 6 : group;
            std::snprintf(want, sizeof want, "enm%d.anm", anm);
            EXPECT_STREQ(s.m_enemyAnimFile, want);
            EXPECT_EQ(s.m_missionText[0], nullptr);
        }
        // One past the last index must give null, which is how a caller notices the end of a
        // level.
        EXPECT_EQ(findScene(l, g_levelSceneCount[l]), nullptr);
    }
    EXPECT_EQ(total, kSceneCount);
    EXPECT_EQ(findScene(13, 4)->m_pictureNumber, 29);
    EXPECT_STREQ(findScene(13, 4)->m_enemyScriptFile, "ecl30_a.ecl");
    EXPECT_EQ(findScene(-1, 0), nullptr);
    EXPECT_EQ(findScene(14, 0), nullptr);
    EXPECT_EQ(findScene(0, -1), nullptr);
    // Level l has its label at 2 + l, after two entries padded to seven characters. Level 11 is
    // thus label 13, "12", and levels 12 and 13 are "EX" and "SP".
    EXPECT_STREQ(g_sceneLabels[0], "Oza    ");
    EXPECT_STREQ(g_sceneLabels[1], "Quenby ");
    EXPECT_STREQ(g_sceneLabels[2], " 1");
    EXPECT_STREQ(g_sceneLabels[13], "12");
    EXPECT_STREQ(g_sceneLabels[14], "EX");
    EXPECT_STREQ(g_sceneLabels[15], "SP");
    EXPECT_STREQ(g_stageMusicNames[1], "mv580_03.wav");
}

TEST(SceneTable, SelectionSetsTheIdsOfTheGameState) {
    // The selection functions write to the global game state, so the test works on a reset one and
    // puts this copy back at the end.
    GameStateInf saved = g_gameState;
    resetGameState(&g_gameState);
    ASSERT_EQ(setCurrentScene(5, 3, &g_gameState), 0);
    EXPECT_EQ(g_currentScene, findScene(5, 3));
    EXPECT_EQ(g_gameState.m_sceneId, 53);
    EXPECT_EQ(g_gameState.m_selectedSceneId, 53);
    // Level 5 ends at index 7, so 8 is the first index refused. The old selection has to survive a
    // refusal whole.
    EXPECT_EQ(setCurrentScene(5, 8, &g_gameState), -1);
    EXPECT_EQ(g_gameState.m_sceneId, 53) << "nothing changes outside the table";
    selectNextScene();
    EXPECT_EQ(g_currentScene, findScene(5, 4));
    EXPECT_EQ(g_gameState.m_index, 4);
    EXPECT_EQ(g_gameState.m_sceneId, 54);
    EXPECT_EQ(g_gameState.m_selectedSceneId, 54);
    // A retry restores the scene id from the selected one.
    g_gameState.m_sceneId = 99;
    // With the pointer cleared and the id spoiled, reselecting can succeed only by looking the
    // scene up again from the selected id, 54.
    g_currentScene = nullptr;
    reselectCurrentScene();
    EXPECT_EQ(g_currentScene, findScene(5, 4));
    EXPECT_EQ(g_gameState.m_sceneId, 54);
    // At the end of a level the next scene stays the last one.
    ASSERT_EQ(setCurrentScene(5, 7, &g_gameState), 0);
    g_log.clear();
    selectNextScene();
    EXPECT_EQ(g_currentScene, findScene(5, 7));
    EXPECT_EQ(g_gameState.m_sceneId, 57);
    EXPECT_FALSE(g_log.empty());
    g_gameState = saved;
    g_currentScene = nullptr;
}

struct MissionTest : ::testing::Test {
    // Applying a mission file writes into the global scene table, so each test starts by copying
    // the table here. Nine columns are the most a level may have; the copy loops stop at the
    // level's own count, and columns past it stay unset and unread.
    SceneDataInf m_saved[kLevelCount][9];
    MissionExtraInf m_extra[2][kMissionExtraCount] = {};
    void SetUp() override {
        for (int l = 0; l < kLevelCount; l++)
            for (int i = 0; i < g_levelSceneCount[l]; i++) m_saved[l][i] = g_levelTable[l][i];
        g_log.clear();
    }
    void TearDown() override { restore(); }
    // Kept apart from TearDown so that a loop over many files can put the table back between
    // rounds.
    void restore() {
        for (int l = 0; l < kLevelCount; l++)
            for (int i = 0; i < g_levelSceneCount[l]; i++) g_levelTable[l][i] = m_saved[l][i];
    }
    // Compares raw bytes, text pointers included, so even a field that no test names counts as a
    // change.
    bool tableUnchanged() {
        for (int l = 0; l < kLevelCount; l++)
            for (int i = 0; i < g_levelSceneCount[l]; i++)
                if (std::memcmp(&g_levelTable[l][i], &m_saved[l][i], sizeof(SceneDataInf)) != 0) return false;
        return true;
    }
};

TEST_F(MissionTest, EntriesFillTheSceneTableAndTheExtraTable) {
    // The first three numbers of an entry are level, index and character. The first two entries
    // fill both characters' halves of scene 1 of level 0; level 14 lies past the table and goes to
    // the extra table under [character][index]. Pictures of character 1 are moved up by 100, so 5
    // becomes 105 and 9 becomes 109.
    std::vector<uint8_t> f = buildMissionFile({
        {0, 1, 0, 7, 2, {100, 900}, {{1, 2}, {-1, 0}, {3, 4}}, {"line A"}},
        {0, 1, 1, 5, 6, {200, 800}, {{5, 6}, {7, 8}, {9, 10}}, {"line B"}},
        {14, 3, 1, 9, 4, {10, 20}, {{11, 12}, {13, 14}, {15, 16}}, {"extra"}},
    });
    EXPECT_EQ(applyMissionFile(f.data(), f.size(), m_extra), 3);
    const SceneDataInf& s = *findScene(0, 1);
    EXPECT_STREQ(s.m_missionText[0], "line A");
    EXPECT_STREQ(s.m_missionText[1], "line B");
    EXPECT_EQ(s.m_playerPicture[0], 7);
    EXPECT_EQ(s.m_playerPicture[1], 105);
    EXPECT_EQ(s.m_requiredPhotos[0], 2);
    EXPECT_EQ(s.m_requiredPhotos[1], 6);
    EXPECT_EQ(s.m_scoreThreshold[0][0], 100);
    EXPECT_EQ(s.m_scoreThreshold[1][1], 800);
    EXPECT_EQ(s.m_lines[0][1].m_value, -1);
    EXPECT_EQ(s.m_lines[1][2].m_second, 10);
    // The extra entry leaves the scene table alone.
    EXPECT_EQ(findScene(1, 3)->m_requiredPhotos[1], m_saved[1][3].m_requiredPhotos[1]);
    const MissionExtraInf& x = m_extra[1][3];
    EXPECT_STREQ(x.m_text, "extra");
    EXPECT_EQ(x.m_playerPicture, 109);
    EXPECT_EQ(x.m_lines[2].m_value, 15);
    // Other scenes keep the defaults and have no text.
    EXPECT_EQ(findScene(0, 0)->m_missionText[0], nullptr);
    EXPECT_EQ(findScene(0, 0)->m_requiredPhotos[0], 5);
    clearMissionTexts(m_extra);
    EXPECT_EQ(s.m_missionText[0], nullptr);
    EXPECT_EQ(s.m_missionText[1], nullptr);
    EXPECT_EQ(m_extra[1][3].m_text, nullptr);
}

TEST_F(MissionTest, BadEntriesAreSkippedWithALogLine) {
    // Follows the bad entry in each file, to show that a skipped entry does not stop the ones
    // behind it.
    MissionEntrySpec good = {2, 0, 0, 1, 2, {1, 2}, {}, {"ok"}};
    struct {
        const char* what;
        MissionEntrySpec e;
    } cases[] = {
        {"level past the table", {15, 10, 0, 1, 2, {0, 0}, {}, {""}}},
        {"index past its level", {3, 7, 0, 1, 2, {0, 0}, {}, {""}}},
        {"character 2", {0, 0, 2, 1, 2, {0, 0}, {}, {""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        std::vector<uint8_t> f = buildMissionFile({c.e, good});
        EXPECT_EQ(applyMissionFile(f.data(), f.size(), m_extra), 1);
        EXPECT_STREQ(findScene(2, 0)->m_missionText[0], "ok");
        // Takes back by hand what the good entry wrote, field by field. The comparison below then
        // shows that the bad entry left no trace anywhere in the table.
        findScene(2, 0)->m_missionText[0] = nullptr;
        findScene(2, 0)->m_requiredPhotos[0] = m_saved[2][0].m_requiredPhotos[0];
        findScene(2, 0)->m_playerPicture[0] = 0;
        findScene(2, 0)->m_scoreThreshold[0][0] = findScene(2, 0)->m_scoreThreshold[0][1] = 0;
        EXPECT_TRUE(tableUnchanged());
        EXPECT_FALSE(g_log.empty());
    }
    for (const auto& row : m_extra)
        for (const MissionExtraInf& x : row) EXPECT_EQ(x.m_text, nullptr);
}

TEST_F(MissionTest, RequiredPhotosOutsideOneToTenKeepTheTableValue) {
    // Both neighbours of the accepted range, and the largest value a byte can hold. The entry
    // still counts as applied; the photo count alone falls back to the table's 5.
    for (int photos : {0, 11, 255}) {
        SCOPED_TRACE(photos);
        g_log.clear();
        std::vector<uint8_t> f =
            buildMissionFile({{4, 2, 1, 3, static_cast<uint8_t>(photos), {5, 6}, {}, {"t"}}});
        EXPECT_EQ(applyMissionFile(f.data(), f.size(), m_extra), 1);
        EXPECT_EQ(findScene(4, 2)->m_requiredPhotos[1], 5);
        EXPECT_EQ(findScene(4, 2)->m_playerPicture[1], 103) << "the rest of the entry applies";
        EXPECT_FALSE(g_log.empty());
    }
    std::vector<uint8_t> f = buildMissionFile({{4, 2, 1, 3, 10, {5, 6}, {}, {"t"}}});
    applyMissionFile(f.data(), f.size(), m_extra);
    EXPECT_EQ(findScene(4, 2)->m_requiredPhotos[1], 10);
}

TEST_F(MissionTest, TruncatedAndCorruptFilesReadNothingOutside) {
    std::vector<uint8_t> full =
        buildMissionFile({{0, 0, 0, 1, 2, {0, 0}, {}, {"a"}}, {0, 1, 0, 1, 2, {0, 0}, {}, {"b"}}});
    // Every cut: the header must fit, an entry whose text block is cut off is skipped.
    for (size_t n = 0; n < full.size(); n++) {
        // The copy has exactly the cut length, so a read past the cut leaves the buffer instead of
        // quietly finding the rest of the file.
        std::vector<uint8_t> f(full.begin(), full.begin() + static_cast<long>(n));
        int r = applyMissionFile(f.data(), f.size(), m_extra);
        // Twelve bytes are the entry count and two offsets of four bytes each; anything shorter is
        // refused outright with -1. Past that the result is the number of entries that fit whole:
        // none until the first block is complete, then one.
        int want = n < 12 ? -1
                   : n < 12 + 2 * static_cast<size_t>(kMissionEntryBytes)
                       ? (n >= 12 + kMissionEntryBytes ? 1 : 0)
                       : 2;
        EXPECT_EQ(r, want) << n;
        restore();
    }
    struct {
        const char* what;
        size_t at;
        uint32_t value;
        int applied;
    } corrupt[] = {
        {"huge count", 0, 0xFFFFFFFFu, -1},
        // The third offset is read from the first entry's head: 0, an entry of character 12.
        {"count past the offsets", 0, 3, 2},
        {"offset past the end", 4, 0xFFFFFFF0u, 1},
        {"offset near the end", 8, static_cast<uint32_t>(full.size() - 10), 1},
    };
    for (const auto& c : corrupt) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> f = full;
        putMission32(f, c.at, c.value);
        EXPECT_EQ(applyMissionFile(f.data(), f.size(), m_extra), c.applied);
        EXPECT_FALSE(g_log.empty());
        restore();
        g_log.clear();
    }
    EXPECT_EQ(applyMissionFile(nullptr, 0, m_extra), -1);
}

}  // namespace

namespace {

TEST_F(MissionTest, TheSampleSetDescribesEveryScenePlayedAndKeepsTheDefaultPhotos) {
    std::vector<uint8_t> f = buildMissionFile(sampleMissionEntries());
    // 215 entries: the 99 scenes of levels 0 to 12 have one for each character, the 9 of level 13
    // have one apiece, and the extra table gets 4 for each character.
    EXPECT_EQ(applyMissionFile(f.data(), f.size(), m_extra), 99 * 2 + 9 + 8);
    EXPECT_TRUE(g_log.empty()) << g_log.m_text;
    for (int l = 0; l < kLevelCount; l++)
        for (int i = 0; i < g_levelSceneCount[l]; i++) {
            const SceneDataInf& s = g_levelTable[l][i];
            SCOPED_TRACE(s.m_sceneId);
            // Level 13 is shared out: scenes 130 to 133 belong to character 0 and those from 134
            // on to character 1. The character who doesn't play a scene must keep a null text and
            // picture 0.
            bool plays[2] = {s.m_sceneId < 134, s.m_sceneId < 130 || s.m_sceneId >= 134};
            for (int c = 0; c < 2; c++) {
                EXPECT_EQ(s.m_missionText[c] != nullptr, plays[c]);
                EXPECT_EQ(s.m_requiredPhotos[c], m_saved[l][i].m_requiredPhotos[c]);
                EXPECT_EQ(s.m_playerPicture[c], plays[c] ? 100 * c + sampleScenePicture(i) : 0);
            }
        }
    for (int c = 0; c < 2; c++)
        for (int i = 0; i < kMissionExtraCount; i++) EXPECT_EQ(m_extra[c][i].m_text != nullptr, i < 4);
}

}  // namespace
