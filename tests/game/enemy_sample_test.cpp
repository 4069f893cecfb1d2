// The sample enemy data: the enemy groups' art and the first scene's script, run by the enemy
// manager with a real spell card.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "enemyanm.h"
#include "game/card.h"
#include "game/mother.h"
#include "game/support/enemyrun.h"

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
