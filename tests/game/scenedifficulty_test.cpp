// How hard the scenes are, measured on the real scene scripts: every scene of the table (the
// hand-written first one and the generated rest) is run by the enemy manager with the sample
// bullets, its boss moved through every photo stage, while a player stands at its start spot (the
// aimed patterns aim there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>

#include "bulletanm.h"
#include "enemyanm.h"
#include "game/bullet.h"
#include "game/card.h"
#include "game/mother.h"
#include "game/scene.h"
#include "game/support/enemyrun.h"
#include "game/support/pausefix.h"
#include "game/support/scenesource.h"
#include "game/titleselect.h"
#include "scenegen.h"

namespace {

constexpr int kSettleFrames = 30;      // after each photo: the new phase's first volleys leave the boss
constexpr int kPeriodFrames = 120;     // one period of every boss pattern
constexpr float kPlayerBand = 300.0f;  // bullets below this line press the player
constexpr float kStartY = static_cast<float>(kPlayerStartY) / 128.0f;
constexpr double kFramesPerSecond = 60.0;

using mvtest::levelList;
using mvtest::readSource;

// What one scene's boss did over one pattern period of each photo stage.
struct SceneRunInf {
    double m_intoBand = 0.0;  // bullets a second that crossed into the player's part of the field
    int m_shortestRest = 0;   // the shortest longest run of frames without a new bullet, over the stages
    int m_clock = 0;          // the scene clock once the boss is out
    int m_photos = 0;
};

struct SceneDifficultyTest : EnemyTest {
    void SetUp() override {
        EnemyTest::SetUp();
        put("bullet.anm", makeBulletAnm());
        ASSERT_NE(ready(kBulletAnmSlot, "bullet.anm"), nullptr) << log();
        ASSERT_NE(BulletInf::create(), nullptr) << log();
        ASSERT_NE(LaserInf::create(), nullptr) << log();
        ASSERT_NE(CardInf::create(kGamePlay), nullptr);
        put("lasers.ecl", asmEcl(readSource("data/ecl/lasers.txt")));
        ASSERT_NE(m_pause.create(), nullptr) << log();
        setBossPhotos(0);
        g_player->m_pos = {0.0f, kStartY, 0.0f};
    }
    void TearDown() override {
        BulletInf::release();
        delete g_card;
        g_card = nullptr;
        EnemyTest::TearDown();
    }
    // One frame of enemies, bullets and lasers: the bullets that crossed into the band in it, and
    // the bullets fired in it.
    void step(int* entered, int* fired) {
        g_enemyCtrl->calc();
        g_bullet->calc();
        g_laser->calc();
        *entered = *fired = 0;
        for (int i = 0; i < kBulletCount; i++) {
            const BulletDataInf& b = g_bullet->m_bullets[i];
            const bool live = b.m_state != kBulletFree;
            *entered += live && m_above[i] && b.m_pos.y >= kPlayerBand;
            *fired += live && !m_live[i];
            m_above[i] = live && b.m_pos.y < kPlayerBand;
            m_live[i] = live;
        }
    }
    // Scene `t` played from its start, its boss through every photo stage for `stageFrames` each
    // after the settling (the figure counts the first period of them).
    SceneRunInf run(const SceneDataInf* t, const std::vector<SceneSpecInf>& listed, int stageFrames) {
        SceneRunInf out;
        const std::string name = t->m_enemyScriptFile;
        const SceneSpecInf* spec = nullptr;
        for (const SceneSpecInf& s : listed)
            if (s.m_name + ".ecl" == name) spec = &s;
        const std::string text = spec ? sceneEclText(*spec) : readSource("data/ecl/ecl1_a.txt");
        const int group = spec ? spec->m_group : 1;
        // The photos of the character the level select plays the scene with.
        out.m_photos = t->m_requiredPhotos[selectRecordCharacter(t->m_sceneId, 0)];
        const std::string g = std::to_string(group);
        put("enm" + g + ".anm", makeEnemyAnm(group));
        put("boss" + g + ".anm", makeBossAnm(group));
        put("cutin" + g + ".anm", makeCutInAnm(group));
        setBossPhotos(0);
        g_bullet->cancelAll();
        g_laser->deleteAll();
        std::fill(std::begin(m_above), std::end(m_above), false);
        std::fill(std::begin(m_live), std::end(m_live), false);
        EXPECT_NE(make(text, name.c_str()), nullptr) << name << log();
        if (!g_enemyCtrl) return out;
        g_gameState.m_sceneClock.set(kSceneClock - 1);  // the boss sets its own
        spawn(0, 0, "Appear");
        int entered = 0, fired = 0;
        for (int f = 0; !g_enemyCtrl->m_bosses[0] && f < kSceneBossArrives + 10; f++) step(&entered, &fired);
        EXPECT_NE(g_enemyCtrl->m_bosses[0], nullptr) << name;
        out.m_clock = g_gameState.m_sceneClock.m_cur;
        long enteredSum = 0;
        out.m_shortestRest = kPeriodFrames;
        for (int p = 0; p < out.m_photos; p++) {
            setBossPhotos(p);
            for (int f = 0; f < kSettleFrames; f++) step(&entered, &fired);
            int rest = 0, longest = 0;
            for (int f = 0; f < stageFrames; f++) {
                step(&entered, &fired);
                if (f < kPeriodFrames) enteredSum += entered;
                rest = fired ? 0 : rest + 1;
                longest = std::max(longest, rest);
            }
            out.m_shortestRest = std::min(out.m_shortestRest, longest);
        }
        EnemyCtrlInf::release();
        out.m_intoBand = static_cast<double>(enteredSum) * kFramesPerSecond /
                         (static_cast<double>(out.m_photos) * kPeriodFrames);
        return out;
    }
    // Every scene of level `level` in table order.
    std::vector<SceneRunInf> runLevel(int level, int stageFrames) {
        const std::vector<SceneSpecInf> listed = levelList(level);
        std::vector<SceneRunInf> out;
        for (int i = 0; i < g_levelSceneCount[level]; i++)
            out.push_back(run(findScene(level, i), listed, stageFrames));
        return out;
    }
    bool m_above[kBulletCount] = {};  // per bullet slot, a frame before: live and above the band
    bool m_live[kBulletCount] = {};   // per bullet slot, a frame before: live
    PauseFixInf m_pause;
};

// A level's figure is the mean over its scenes of the bullets a second that cross into the player's
// part of the field (its lower third); lasers are not counted. The first level stays gentle and the
// top levels press hardest: each of the top three levels sends the player at least two and a half
// times the first level's bullets a second, and the figure climbs from the first third of the levels
// through the middle to the last.
TEST_F(SceneDifficultyTest, TheTopLevelsPressThePlayerHarderThanTheFirst) {
    constexpr double kTopOverFirst = 2.5;
    std::vector<double> levels;
    for (int l = 0; l < kLevelCount; l++) {
        double sum = 0.0;
        for (const SceneRunInf& r : runLevel(l, kPeriodFrames)) {
            EXPECT_GT(r.m_intoBand, 0.0) << "level " << l << ": no bullet reaches the player";
            sum += r.m_intoBand;
        }
        levels.push_back(sum / g_levelSceneCount[l]);
        std::printf("level %s: %5.1f bullets a second into the player's part of the field\n",
                    sceneLabel(2 + l), levels.back());
    }
    for (int l = kLevelCount - 3; l < kLevelCount; l++)
        EXPECT_GE(levels[l], kTopOverFirst * levels[0]) << "level " << sceneLabel(2 + l);
    auto mean = [&](int from, int to) {
        return std::accumulate(levels.begin() + from, levels.begin() + to, 0.0) / (to - from);
    };
    const int third = kLevelCount / 3;
    EXPECT_LT(mean(0, third), mean(third, kLevelCount - third));
    EXPECT_LT(mean(third, kLevelCount - third), mean(kLevelCount - third, kLevelCount));
}

// However dense the patterns, every generated boss of the level holds its fire for a while in every
// period of every phase (a moment to stand and aim the camera near it), and a scene of many photos
// gives each of them time: the careful player needs some 480 frames a photo in the densest scenes.
struct LevelRestTest : SceneDifficultyTest, testing::WithParamInterface<int> {};

TEST_P(LevelRestTest, EveryBossRestsInEveryPeriodAndEveryPhotoHasTime) {
    constexpr int kLeastRest = 30;
    constexpr int kFramesPerPhoto = 540;
    const int level = GetParam();
    // Over a period and a half, so that a rest across the end of the period shows whole.
    const std::vector<SceneRunInf> runs = runLevel(level, kPeriodFrames * 3 / 2);
    for (size_t i = level == 0 ? 1 : 0; i < runs.size(); i++) {  // the first scene is written by hand
        const char* name = findScene(level, static_cast<int>(i))->m_enemyScriptFile;
        EXPECT_GE(runs[i].m_shortestRest, kLeastRest) << name;
        EXPECT_GE(runs[i].m_clock, kSceneClock) << name;
        EXPECT_GE(runs[i].m_clock, kFramesPerPhoto * runs[i].m_photos) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelRestTest, testing::Range(0, kLevelCount));

}  // namespace
