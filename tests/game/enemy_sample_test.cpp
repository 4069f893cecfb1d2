// The sample enemy data: the enemy groups' art and the first scene's script, run by the enemy
// manager with a real spell card.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bulletanm.h"
#include "enemyanm.h"
#include "game/bullet.h"
#include "game/card.h"
#include "game/mother.h"
#include "game/scene.h"
#include "game/support/enemyrun.h"
#include "scenegen.h"

namespace {

std::string readSource(const char* path) {
    std::ifstream f(std::string(MV_TEST_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct SampleEnemyTest : EnemyTest {
    void SetUp() override {
        EnemyTest::SetUp();
        put("bullet.anm", oneEntryAnm());
        for (int g = 1; g <= 2; g++) {
            const std::string n = std::to_string(g);
            put("enm" + n + ".anm", makeEnemyAnm(g));
            put("boss" + n + ".anm", makeBossAnm(g));
            put("cutin" + n + ".anm", makeCutInAnm(g));
        }
    }
    void TearDown() override {
        delete g_card;
        EnemyTest::TearDown();
    }
    // A sprite running script `script` of the file loaded in `slot`, stepped `n` frames.
    SprtInf* run(SprtInf* s, int n) {
        for (int i = 0; i < n; i++) EXPECT_EQ(s->runScript(), 0) << "frame " << i;
        return s;
    }
    std::vector<EnemyInf*> enemies() {
        std::vector<EnemyInf*> out;
        for (EnemyNodeInf* n = g_enemyCtrl->m_head; n; n = n->m_next) out.push_back(n->m_enemy);
        return out;
    }
};

// Every script of each file shows an image of the size the scripts are drawn for and never ends;
// the files differ by group.
TEST_F(SampleEnemyTest, TheArtFilesShowSizedImagesThatPersist) {
    struct Case {
        const char* file;
        int scripts;
        int script;
        int width;
    };
    const Case cases[] = {
        {"enm1.anm", kEnmAnmScripts, 0, kEnmAnmSmallSize},
        {"enm1.anm", kEnmAnmScripts, 5 * (kEnmAnmKinds - 1) + 4, kEnmAnmSmallSize},
        {"enm1.anm", kEnmAnmScripts, kEnmAnmLarge, kEnmAnmLargeSize},
        {"boss1.anm", 2, kBossAnmBody, kBossAnmBodySize},
        {"boss1.anm", 2, kBossAnmRing, kBossAnmBodySize},
        {"cutin1.anm", 1, 0, kCutInWidth},
    };
    int slot = 8;
    for (const Case& k : cases) {
        SprtGroupInf* g = ready(slot++, k.file);
        ASSERT_NE(g, nullptr) << k.file << log();
        EXPECT_EQ(g->m_scriptCount, k.scripts) << k.file;
        SprtInf s;
        s.startScript(g, k.script);
        run(&s, 300);
        ASSERT_NE(s.m_image, nullptr) << k.file << " " << k.script;
        EXPECT_FLOAT_EQ(s.m_image->m_width, static_cast<float>(k.width)) << k.file << " " << k.script;
    }
    EXPECT_NE(makeEnemyAnm(1), makeEnemyAnm(2));
}

// The portrait slides in from the right to its resting place while fading in, then fades out
// again so that it does not hide the card's bullets; it waits for the card to delete it.
TEST_F(SampleEnemyTest, TheCutInSlidesInAndFadesAway) {
    SprtGroupInf* g = ready(10, "cutin1.anm");
    ASSERT_NE(g, nullptr) << log();
    SprtInf s;
    s.startScript(g, 0);
    run(&s, 1);
    EXPECT_GT(s.m_scriptPos.x, static_cast<float>(kCutInRestX));
    EXPECT_LT(s.m_color >> 24, 0x20u);
    run(&s, 60);
    EXPECT_FLOAT_EQ(s.m_scriptPos.x, static_cast<float>(kCutInRestX));
    EXPECT_FLOAT_EQ(s.m_scriptPos.y, static_cast<float>(kCutInRestY));
    EXPECT_GE(s.m_color >> 24, 0xC0u);
    run(&s, 200);
    EXPECT_EQ(s.m_color >> 24, 0u);
    EXPECT_NE(s.m_ip, nullptr);
}

}  // namespace

namespace {

constexpr int kBossArrives = 270;  // the director's timeline
constexpr int kPhaseTimeOut = 240, kCardTimeOut = 360;

// The first scene as the game plays it without photos: four enemies with their own art, cleared
// away with death effects when the boss arrives; the boss takes slot 0, its card starts when the
// first phase times out and ends when the card does.
TEST_F(SampleEnemyTest, TheFirstSceneSendsArtEnemiesThenABossWhoseCardTimesOut) {
    ASSERT_NE(CardInf::create(kGamePlay), nullptr);
    make(readSource("data/ecl/ecl1_a.txt"), "ecl1_a.ecl");
    ASSERT_NE(g_enemyCtrl->anim(1), nullptr) << log();
    ASSERT_NE(g_enemyCtrl->anim(3), nullptr) << log();
    spawn(0, 0, "Appear");
    int maxArt = 0, cardStart = -1, cardEnd = -1;
    for (int f = 1; f < kBossArrives + kPhaseTimeOut + kCardTimeOut + 20; f++) {
        frames(1);
        int art = 0;
        for (EnemyInf* e : enemies()) {
            SprtInf* s = e->mainSprt();
            if (s && s->m_image && s->m_group == g_enemyCtrl->anim(1)) art++;
        }
        maxArt = std::max(maxArt, art);
        if (f == kBossArrives - 1) {
            EXPECT_EQ(art, 4) << "four enemies on the field before the boss";
        }
        if (f == kBossArrives + 1) {
            EXPECT_EQ(art, 0) << "cleared as the boss arrives";
        }
        if (g_card->running() && cardStart < 0) cardStart = f;
        if (!g_card->running() && cardStart >= 0 && cardEnd < 0) cardEnd = f;
    }
    EXPECT_EQ(maxArt, 4);
    EnemyInf* boss = g_enemyCtrl->m_bosses[0];
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->mainSprt()->m_group, g_enemyCtrl->anim(2));
    EXPECT_NEAR(cardStart, kBossArrives + kPhaseTimeOut, 2);
    EXPECT_NEAR(cardEnd, kBossArrives + kPhaseTimeOut + kCardTimeOut, 3);
    EXPECT_STREQ(g_card->m_name, "Lantern Sign: Turning Wick");
}

}  // namespace

namespace {

std::vector<SceneSpecInf> listedScenes() {
    std::vector<SceneSpecInf> out;
    std::string error;
    EXPECT_EQ(sceneParseList(readSource("data/ecl/level1.scenes"), &out, &error), 0) << error;
    return out;
}

// The list holds the first level's scenes after the first, in the scene table's order, with the
// table's required photos, and its patterns grow stronger from scene to scene.
TEST(SceneList, TheFirstLevelsListFollowsTheSceneTable) {
    const std::vector<SceneSpecInf> scenes = listedScenes();
    ASSERT_EQ(static_cast<int>(scenes.size()), g_levelSceneCount[0] - 1);
    for (size_t i = 0; i < scenes.size(); i++) {
        const SceneDataInf* t = findScene(0, static_cast<int>(i) + 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(scenes[i].m_name + ".ecl", t->m_enemyScriptFile);
        EXPECT_EQ(scenes[i].m_photos, t->m_requiredPhotos[0]) << scenes[i].m_name;
        EXPECT_EQ(scenes[i].m_group, t->m_pictureNumber) << scenes[i].m_name;
        if (i > 0) {
            EXPECT_GT(scenes[i].m_strength, scenes[i - 1].m_strength);
        }
    }
}

TEST(SceneList, BadLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"ecl1_b 1 3 1 ring ring ring\n", "line 1: expected"},
        {"# note\necl1_b 1 0 1 ring ring ring \"A\"\n", "line 2: expected"},
        {"ecl1_b 1 11 1 ring ring ring \"A\"\n", "line 1: expected"},
        {"ecl1_b 0 3 1 ring ring ring \"A\"\n", "line 1: expected"},
        {"ecl1_b 1 3 1 ring laser ring \"A\"\n", "line 1: unknown pattern"},
        {"ecl1_b 1 3 1 ring ring+ ring \"A\"\n", "line 1: unknown pattern"},
    };
    for (const Case& k : cases) {
        std::vector<SceneSpecInf> out;
        std::string error;
        EXPECT_EQ(sceneParseList(k.text, &out, &error), -1) << k.text;
        EXPECT_EQ(error.rfind(k.error, 0), 0u) << error;
    }
    std::vector<SceneSpecInf> out;
    std::string error;
    ASSERT_EQ(sceneParseList("a 1 3 1 ring fan+spiral spread \"Name # with hash\" # note\n", &out, &error),
              0);
    EXPECT_EQ(out[0].m_cardName, "Name # with hash");
    EXPECT_EQ(out[0].m_phases[1], "fan+spiral");
}

TEST(SceneList, PhaseThresholdsLeaveTheLastPhotoForTheClear) {
    for (int photos = 1; photos <= 10; photos++) {
        int card = 0, third = 0;
        scenePhaseThresholds(photos, &card, &third);
        EXPECT_GE(card, 1) << photos;
        EXPECT_GT(third, card) << photos;
        if (photos >= 3) {
            EXPECT_LT(third, photos) << photos;
        }
    }
}

// The generated scenes with the sample bullets: each fires.
struct GeneratedSceneTest : SampleEnemyTest {
    void SetUp() override {
        SampleEnemyTest::SetUp();
        put("bullet.anm", makeBulletAnm());
        ASSERT_NE(ready(kBulletAnmSlot, "bullet.anm"), nullptr) << log();
        ASSERT_NE(BulletInf::create(), nullptr) << log();
        ASSERT_NE(CardInf::create(kGamePlay), nullptr);
    }
    void TearDown() override {
        BulletInf::release();
        SampleEnemyTest::TearDown();
    }
    int liveBullets() const {
        int n = 0;
        for (int i = 0; i < kBulletCount; i++) n += g_bullet->m_bullets[i].m_state != kBulletFree;
        return n;
    }
    // Frames of the enemies and bullets together; the most bullets alive at once.
    int play(int n) {
        int most = 0;
        for (int i = 0; i < n; i++) {
            g_enemyCtrl->calc();
            g_bullet->calc();
            most = std::max(most, liveBullets());
        }
        return most;
    }
    int artEnemies() {
        int art = 0;
        for (EnemyInf* e : enemies()) {
            SprtInf* s = e->mainSprt();
            if (s && s->m_image && s->m_group == g_enemyCtrl->anim(1)) art++;
        }
        return art;
    }
};

// Every listed scene: the director's waves show the group's art and shoot; the boss arrives with
// its own art and clears them; each phase fires; photos move it into its card and out of it, and
// the last photo's "BossDead" frees its slot.
TEST_F(GeneratedSceneTest, PhotosMoveEveryBossThroughItsCardToItsEnd) {
    for (const SceneSpecInf& s : listedScenes()) {
        const std::string text = sceneEclText(s);
        make(text, (s.m_name + ".ecl").c_str());
        ASSERT_NE(g_enemyCtrl->anim(3), nullptr) << s.m_name << log();
        g_bullet->cancelAll();
        Counters::photos = 0;
        spawn(0, 0, "Appear");
        int art = 0, wavesFired = 0;
        for (int f = 1; f < kSceneBossArrives; f++) {
            wavesFired = std::max(wavesFired, play(1));
            art = std::max(art, artEnemies());
        }
        EXPECT_GE(art, 3) << s.m_name;
        EXPECT_GT(wavesFired, 0) << s.m_name;
        play(2);
        EXPECT_EQ(artEnemies(), 0) << s.m_name;
        EnemyInf* boss = g_enemyCtrl->m_bosses[0];
        ASSERT_NE(boss, nullptr) << s.m_name;
        EXPECT_EQ(boss->mainSprt()->m_group, g_enemyCtrl->anim(2)) << s.m_name;
        g_bullet->cancelAll();
        play(30);
        EXPECT_GT(play(kScenePhaseTimeOut / 2), 0) << s.m_name << ": phase 1 fires";
        int card = 0, third = 0;
        scenePhaseThresholds(s.m_photos, &card, &third);
        Counters::photos = card;
        play(2);
        EXPECT_TRUE(g_card->running()) << s.m_name;
        EXPECT_EQ(g_card->m_name, s.m_cardName) << s.m_name;
        g_bullet->cancelAll();
        EXPECT_GT(play(kSceneCardTimeOut / 3), 0) << s.m_name << ": the card fires";
        Counters::photos = third;
        play(2);
        EXPECT_FALSE(g_card->running()) << s.m_name;
        g_bullet->cancelAll();
        EXPECT_GT(play(200), 0) << s.m_name << ": phase 3 fires";
        EXPECT_EQ(g_enemyCtrl->m_bosses[0], boss) << s.m_name;
        g_enemyCtrl->bossesToDeadSub();
        play(45);
        EXPECT_EQ(g_enemyCtrl->m_bosses[0], nullptr) << s.m_name;
        EnemyCtrlInf::release();
    }
}

// Without photos the first phase and the card time out; the third phase holds until the scene
// clock runs out ("BossEscape" ends the scene).
TEST_F(GeneratedSceneTest, WithoutPhotosTheCardTimesOut) {
    const SceneSpecInf s = listedScenes().front();
    make(sceneEclText(s), "t.ecl");
    spawn(0, 0, "Appear");
    int cardStart = -1, cardEnd = -1;
    for (int f = 1; f < kSceneBossArrives + kScenePhaseTimeOut + kSceneCardTimeOut + 20; f++) {
        play(1);
        if (g_card->running() && cardStart < 0) cardStart = f;
        if (!g_card->running() && cardStart >= 0 && cardEnd < 0) cardEnd = f;
    }
    EXPECT_NEAR(cardStart, kSceneBossArrives + kScenePhaseTimeOut, 2);
    EXPECT_NEAR(cardEnd, kSceneBossArrives + kScenePhaseTimeOut + kSceneCardTimeOut, 3);
    EXPECT_NE(g_enemyCtrl->m_bosses[0], nullptr);
}

// Patterns grow with strength: a stronger scene's boss puts more bullets on the field.
TEST_F(GeneratedSceneTest, AStrongerSceneFiresMoreBullets) {
    int most[2] = {};
    const int strengths[2] = {1, 8};
    for (int k = 0; k < 2; k++) {
        SceneSpecInf s;
        s.m_name = "t";
        s.m_strength = strengths[k];
        s.m_phases[0] = s.m_phases[1] = s.m_phases[2] = "ring+spread";
        s.m_cardName = "Test";
        make(sceneEclText(s), "t.ecl");
        g_bullet->cancelAll();
        spawn(0, 0, "Appear");
        play(kSceneBossArrives + 2);
        g_bullet->cancelAll();
        most[k] = play(300);
        EnemyCtrlInf::release();
    }
    EXPECT_GT(most[1], most[0] * 3 / 2);
}

}  // namespace
