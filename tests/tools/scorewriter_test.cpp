// The score file writer for hand tests: the file it writes reads back through the program with
// the clears and flags asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bgmwriter.h"
#include "game/scene.h"
#include "game/score.h"
#include "scorewriter.h"

TEST(ScoreWriter, ClearedScenesReadBackThroughTheProgram) {
    char tmpl[] = "/tmp/mvscorewXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::string(tmpl) + "/";
    const std::vector<ScoreClearSpec> clears = {{0, 0, 3}, {0, 12, 99}, {1, 13, 5}, {2, 0, 1}, {0, 14, 1}};
    ASSERT_EQ(
        writeFileBytes((dir + SCORE_FILE_NAME).c_str(), buildClearedScoreFile(clears, kScoreSecondCharacter)),
        0);
    ScoreInf* s = ScoreInf::create(dir.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_readResult, kScoreReadOk);
    EXPECT_EQ(s->countClearedInLevel(0), 3);
    EXPECT_EQ(s->countClearedInLevel(12), g_levelSceneCount[12]);
    EXPECT_EQ(s->countClearedScenes(0), 3 + g_levelSceneCount[12]);
    EXPECT_EQ(s->countClearedScenes(1), 0);  // level 13 does not count for the second character
    EXPECT_TRUE(s->sceneData(1, g_levelTable[13][4].m_sceneId)->cleared());
    EXPECT_FALSE(s->sceneData(1, g_levelTable[13][5].m_sceneId)->cleared());
    EXPECT_EQ(s->highScore(0, g_levelTable[0][2].m_sceneId), 1000);
    EXPECT_EQ(s->isSecondCharacterAvailable(), 1);
    EXPECT_EQ(s->isLevelUnlocked(1), 1);
    ScoreInf::release();
    std::filesystem::remove_all(tmpl);
}
