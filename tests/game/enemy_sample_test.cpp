// The sample enemy data: the enemy groups' art and the first scene's script, run by the enemy
// manager with a real spell card.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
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
#include "scenegen.h"

namespace {

using mvtest::levelList;
using mvtest::readSource;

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

std::vector<SceneSpecInf> listedScenes() { return levelList(0); }

// Every list line of every level, in scene-table order.
std::vector<SceneSpecInf> allListedScenes() {
    std::vector<SceneSpecInf> out;
    for (int l = 0; l < kLevelCount; l++) {
        const std::vector<SceneSpecInf> v = levelList(l);
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

// The character a scene is played with: the SP level's last group belongs to the second one.
constexpr int kSecondCharacterGroup = 30;
int sceneCharacter(int group) { return group == kSecondCharacterGroup ? 1 : 0; }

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

// The lists of all levels hold every scene of the table after the first, in order, with its
// group (the picture number, but for the one scene whose group differs), its required photos and
// a strength that never falls within a level and rises from level to level; only the two scenes
// that load the dialogue file show a dialogue, each its own script.
TEST(SceneList, EveryLevelsListFollowsTheSceneTable) {
    int lastTop = 0;
    for (int l = 0; l < kLevelCount; l++) {
        const std::vector<SceneSpecInf> scenes = levelList(l);
        const int first = l == 0 ? 1 : 0;  // the first scene's script is written by hand
        ASSERT_EQ(static_cast<int>(scenes.size()), g_levelSceneCount[l] - first) << "level " << l;
        for (size_t i = 0; i < scenes.size(); i++) {
            const SceneSpecInf& s = scenes[i];
            const SceneDataInf* t = findScene(l, static_cast<int>(i) + first);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(s.m_name + ".ecl", t->m_enemyScriptFile);
            EXPECT_EQ(s.m_photos, t->m_requiredPhotos[sceneCharacter(s.m_group)]) << s.m_name;
            EXPECT_EQ(s.m_group, t->m_sceneId == 134 ? kSecondCharacterGroup : t->m_pictureNumber)
                << s.m_name;
            if (i > 0) {
                EXPECT_GE(s.m_strength, scenes[i - 1].m_strength) << s.m_name;
            }
            const int message = t->m_sceneId == 130 ? 0 : t->m_sceneId == 134 ? 1 : -1;
            EXPECT_EQ(s.m_message, message) << s.m_name;
        }
        EXPECT_GT(scenes.back().m_strength, lastTop) << "level " << l;
        lastTop = scenes.back().m_strength;
    }
}

// Between them the lists use every pattern of the library, so that each one is played.
TEST(SceneList, TheListsUseEveryPattern) {
    std::set<std::string> used;
    for (const SceneSpecInf& s : allListedScenes())
        for (const std::string& phase : s.m_phases) {
            std::stringstream ss(phase);
            for (std::string name; std::getline(ss, name, '+');) used.insert(name);
        }
    for (const char* name :
         {"ring", "fan", "spiral", "spread", "accel", "aimstop", "bounce", "laser", "beam", "curve"})
        EXPECT_EQ(used.count(name), 1u) << name;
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
        {"ecl1_b 1 3 1 ring wave ring \"A\"\n", "line 1: unknown pattern"},
        {"ecl1_b 1 3 1 ring ring ring \"A\" message\n", "line 1: after the card name"},
        {"ecl1_b 1 3 1 ring ring ring \"A\" message -1\n", "line 1: after the card name"},
        {"ecl1_b 1 3 1 ring ring ring \"A\" message 1 2\n", "line 1: after the card name"},
        {"ecl1_b 1 3 1 ring ring ring \"A\" extra\n", "line 1: after the card name"},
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
    EXPECT_EQ(out[0].m_message, -1);
    ASSERT_EQ(sceneParseList("b 1 3 1 ring ring ring \"B\" message 1 # note\n", &out, &error), 0) << error;
    EXPECT_EQ(out[1].m_message, 1);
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
        ASSERT_NE(LaserInf::create(), nullptr) << log();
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
            g_laser->calc();
            most = std::max(most, liveBullets());
            int kinds[3] = {};
            for (LaserDataInf* l = g_laser->first(); l; l = l->m_next)
                if (l->m_kind >= 0 && l->m_kind < 3) kinds[l->m_kind]++;
            for (int k = 0; k < 3; k++) m_mostLasers[k] = std::max(m_mostLasers[k], kinds[k]);
        }
        return most;
    }
    int m_mostLasers[3] = {};  // live at once since the fixture began, per kind: line, beam, curve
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
        setBossPhotos(0);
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
        setBossPhotos(card);
        play(2);
        EXPECT_TRUE(g_card->running()) << s.m_name;
        EXPECT_EQ(g_card->m_name, s.m_cardName) << s.m_name;
        g_bullet->cancelAll();
        EXPECT_GT(play(kSceneCardTimeOut / 3), 0) << s.m_name << ": the card fires";
        setBossPhotos(third);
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

namespace {

// Every scene of the table, level by level: its script (the hand-written first one or its list
// line written out by the generator) loads, its director sends art enemies that shoot, its boss
// arrives and fires in every phase, each photo up to the last but one leaves it fighting (the card
// starts and ends on the way), and the last photo's "BossDead" clears it; nothing on the way ends
// the scene or logs a fault.
struct TableSceneTest : GeneratedSceneTest, testing::WithParamInterface<int> {};

constexpr int kStepFrames = 90;   // played after each photo count: every phase fires within it
constexpr int kClearFrames = 45;  // "BossDead" frees the boss slot within these
// The most bullets on the field at once that leave a careful player room: the first level stays
// gentle, the top levels are dense but never fill the field.
constexpr int kGentleBullets = 240, kFairBullets = 600;

TEST_P(TableSceneTest, EverySceneRunsAndItsBossIsPhotographedToAClear) {
    const int level = GetParam();
    std::vector<SceneSpecInf> listed = levelList(level);
    put("lasers.ecl", asmEcl(readSource("data/ecl/lasers.txt")));
    // A scene of the sample set never ends in a scene over (the fail screen).
    PauseFixInf pause;
    ASSERT_NE(pause.create(), nullptr) << log();
    for (int i = 0; i < g_levelSceneCount[level]; i++) {
        const SceneDataInf* t = findScene(level, i);
        ASSERT_NE(t, nullptr);
        const std::string name = t->m_enemyScriptFile;
        std::string text;
        const SceneSpecInf* spec = nullptr;
        for (const SceneSpecInf& s : listed)
            if (s.m_name + ".ecl" == name) spec = &s;
        if (spec) text = sceneEclText(*spec);
        else if (name == "ecl1_a.ecl") text = readSource("data/ecl/ecl1_a.txt");
        ASSERT_FALSE(text.empty()) << name << ": no script source";
        const int photos = t->m_requiredPhotos[sceneCharacter(spec ? spec->m_group : 1)];
        ASSERT_GE(photos, 1) << name;

        const std::string g = std::to_string(spec ? spec->m_group : 1);
        put("enm" + g + ".anm", makeEnemyAnm(std::stoi(g)));
        put("boss" + g + ".anm", makeBossAnm(std::stoi(g)));
        put("cutin" + g + ".anm", makeCutInAnm(std::stoi(g)));
        g_log.m_text[0] = '\0';
        setBossPhotos(0);
        g_bullet->cancelAll();
        g_laser->deleteAll();
        for (int& k : m_mostLasers) k = 0;
        ASSERT_NE(make(text, name.c_str()), nullptr) << name << log();
        ASSERT_NE(g_enemyCtrl->anim(3), nullptr) << name << log();
        spawn(0, 0, "Appear");
        int frame = 0, art = 0, waveShots = 0;
        while (!g_enemyCtrl->m_bosses[0] && frame < kSceneBossArrives + 10) {
            waveShots = std::max(waveShots, play(1));
            art = std::max(art, artEnemies());
            frame++;
        }
        EXPECT_GE(art, 3) << name;
        EXPECT_GT(waveShots, 0) << name;
        EnemyInf* boss = g_enemyCtrl->m_bosses[0];
        ASSERT_NE(boss, nullptr) << name << ": no boss by frame " << frame;
        bool cardSeen = false;
        for (int p = 0; p < photos; p++) {
            setBossPhotos(p);
            g_bullet->cancelAll();
            g_laser->cancelAll();
            int shots = 0;
            for (int f = 0; f < kStepFrames; f++) {
                shots = std::max(shots, play(1) + (g_laser->first() != nullptr));
                cardSeen |= g_card->running();
            }
            EXPECT_GT(shots, 0) << name << ": the boss fires after " << p << " photos";
            EXPECT_LE(shots, level == 0 ? kGentleBullets : kFairBullets)
                << name << " after " << p << " photos";
            EXPECT_EQ(g_enemyCtrl->m_bosses[0], boss) << name << ": still fighting after " << p << " photos";
        }
        EXPECT_TRUE(cardSeen) << name;
        EXPECT_FALSE(g_card->running()) << name << ": the card ends before the last photo";
        if (spec) {
            // Each laser kind flies exactly in the scenes whose patterns name it.
            const std::string all = spec->m_phases[0] + "+" + spec->m_phases[1] + "+" + spec->m_phases[2];
            EXPECT_EQ(m_mostLasers[0] > 0, all.find("laser") != std::string::npos) << name;
            EXPECT_EQ(m_mostLasers[1] > 0, all.find("beam") != std::string::npos) << name;
            EXPECT_EQ(m_mostLasers[2] > 0, all.find("curve") != std::string::npos) << name;
        }
        setBossPhotos(photos);
        g_enemyCtrl->bossesToDeadSub();
        play(kClearFrames);
        EXPECT_EQ(g_enemyCtrl->m_bosses[0], nullptr) << name << ": cleared";
        EXPECT_FALSE(g_pause->isFailScreen()) << name;
        EXPECT_EQ(log().find("Script stopped"), std::string::npos) << name << log();
        EnemyCtrlInf::release();
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, TableSceneTest, testing::Range(0, kLevelCount));

}  // namespace
