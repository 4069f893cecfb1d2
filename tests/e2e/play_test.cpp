// The program played from the title into the sample scene, headless with scripted input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/support/proberun.h"
#include "game/card.h"
#include "game/config.h"
#include "game/game.h"
#include "game/scene.h"
#include "game/score.h"
#include "game/titleselect.h"
#include "platform/audio.h"

namespace {

constexpr int kMusicVolume = 50;
constexpr int kEffectVolume = 70;
// The short run lasts well over 20 s even at the pace; the probe sees a frame's delay between the
// meter's clock reading at a present and its own at the next frame, at both ends of its span.
constexpr int kMeterSecondsAtLeast = 15;
constexpr int kMeterSpanSlackMs = 250;

// One run of the probe, shared by the tests below; its folder goes when the tests end.
struct PlayRun {
    std::string home, report;
    explicit PlayRun(const std::vector<std::string>& args = {}) {
        report = runProbe(MV_PLAY_PROBE, args, &home, kMusicVolume, kEffectVolume, kProbeHangSeconds);
    }
    // With a scene id that scene played to its end, as the character given, from the probe's random
    // state for it or from `seed`.
    PlayRun(int scene, int character, const char* seed) {
        std::vector<std::string> args = {std::to_string(scene), std::to_string(character)};
        if (seed) args.push_back(seed);
        report = runProbe(MV_PLAY_PROBE, args, &home, kMusicVolume, kEffectVolume, kProbeHangSeconds);
    }
    ~PlayRun() { removeProbeHome(home); }
};
const PlayRun& playRun() {
    static PlayRun run;
    return run;
}

TEST(Play, TheDialogueSceneShowsItsLinesAndPortraitsAndThenItsEnemiesCome) {
    const PlayRun run({"dialogue"});
    ASSERT_FALSE(run.report.empty()) << "the probe did not end normally; see " << run.home
                                     << "/Ravenmoor/mv580/log.txt";
    const std::string& report = run.report;
    const std::string log = readWholeFile(run.home + "/Ravenmoor/mv580/log.txt");
    EXPECT_EQ(valueAfter(report, "setup failed "), 0) << report << log;
    // Scene 130 opens with its dialogue: both portraits, a line for each speaker, its three waits
    // of 300 frames running out with nothing pressed; then its end lets the enemy script go on,
    // which sends enemies.
    const size_t at = report.find("dialogue frames ");
    ASSERT_NE(at, std::string::npos) << report;
    const std::string d = report.substr(at);
    EXPECT_GT(valueAfter(d, "dialogue frames "), 900) << d;
    EXPECT_LT(valueAfter(d, "dialogue frames "), 1000) << d;
    EXPECT_EQ(valueAfter(d, " waits "), 3) << d;
    EXPECT_EQ(valueAfter(d, " portraits "), 1) << d;
    EXPECT_NE(d.find(" speakers 1 1 "), std::string::npos) << d;
    EXPECT_EQ(valueAfter(d, " ended "), 1) << d;
    EXPECT_GE(valueAfter(d, " enemies after "), 2) << d << log;
}

constexpr int kRequiredPhotos = 2;

TEST(Play, TheTitleAndThePlaySceneRunWithTheirMusicEveryListedManagerAndEnemiesThatShoot) {
    const std::string& home = playRun().home;
    const std::string& report = playRun().report;
    ASSERT_FALSE(report.empty()) << "the probe did not end normally; see " << home
                                 << "/Ravenmoor/mv580/log.txt";
    const std::string log = readWholeFile(home + "/Ravenmoor/mv580/log.txt");
    EXPECT_EQ(valueAfter(report, "setup failed "), 0) << report << log;
    EXPECT_GT(valueAfter(report, "game frames "), 0) << report << log;
    // Every row the table lists was created, and succeeded; these four exist now.
    for (int row : {kGameMgrPlayer, kGameMgrBullet, kGameMgrEnemy, kGameMgrEffect})
        EXPECT_NE(report.find("row " + std::to_string(row) + " created"), std::string::npos) << row << report;
    size_t rows = 0;
    for (size_t at = report.find("row "); at != std::string::npos; at = report.find("row ", at + 1)) {
        rows++;
        EXPECT_EQ(report.compare(report.find(" created ", at), 11, " created 1\n"), 0) << report;
    }
    EXPECT_GE(rows, 4u);
    EXPECT_NE(report.find("managers player 1 bullet 1 enemy 1 effect 1\n"), std::string::npos) << report;
    // The first level's stage is drawn, and its camera flies along the scenery.
    EXPECT_NE(report.find("background 1 "), std::string::npos) << report << log;
    EXPECT_GT(valueAfter(report, "stage drawn "), 0) << report;
    EXPECT_GT(valueAfter(report, "eye travel "), 100) << report;
    // The director and at least two of the enemies it sends; each fires rings of 16.
    EXPECT_GE(valueAfter(report, "max enemies "), 3) << report;
    // The laser enemy fires a straight laser, an infinite beam and a curved laser of 48 nodes at
    // 2.5 px a frame, whose body stretches out behind its head as it flies (47 steps: 117 px).
    EXPECT_GE(valueAfter(report, "lasers line "), 1) << report;
    EXPECT_GE(valueAfter(report, " beam "), 1) << report;
    EXPECT_GE(valueAfter(report, " curve "), 1) << report;
    EXPECT_GE(valueAfter(report, " curve span "), 110) << report;
    EXPECT_GE(valueAfter(report, "max bullets "), 16) << report;
    // They show their own art, and the ones on the field when the boss arrives die; the boss takes
    // slot 0 and declares its card, which times out, and its clear time is stored once it ends.
    EXPECT_GE(valueAfter(report, "art enemies "), 2) << report;
    EXPECT_GE(valueAfter(report, " deaths "), 2) << report;
    EXPECT_EQ(valueAfter(report, " boss "), 1) << report;
    EXPECT_NE(report.find(" name Lantern Sign: Turning Wick\n"), std::string::npos) << report;
    EXPECT_GE(valueAfter(report, "card frames "), 300) << report;
    const int clear = valueAfter(report, " clear time ");
    EXPECT_TRUE(clearTimeValid(clear)) << clear << report;
    int seconds = 0, hundredths = 0;
    decodeClearTime(clear, &seconds, &hundredths);
    EXPECT_GE(seconds * 100 + hundredths, 300) << "the card ran six seconds of play" << report;
    // The settings' volumes reached the sound code; the title's track played, then the scene's,
    // both turned down from full level by the music volume.
    EXPECT_EQ(valueAfter(report, "music volume "), kMusicVolume) << report;
    EXPECT_EQ(valueAfter(report, "effect volume "), kEffectVolume) << report;
    EXPECT_NE(report.find("title music bgm/mv580_00.wav level "), std::string::npos) << report;
    EXPECT_NE(report.find("game music mv580_01.wav level "), std::string::npos) << report;
    for (const char* what : {"title music ", "game music "}) {
        const size_t at = report.find(what);
        ASSERT_NE(at, std::string::npos) << report;
        const int level = valueAfter(report.substr(at), " level ");
        EXPECT_LT(level, 0) << what << report;
        EXPECT_GT(level, mvp::kLevelMin) << what << report;
    }
    // The frame-rate meter lives from start-up to shut-down and measures the paced loop: each
    // second it closes holds the frames the loop ran over that span (however uneven a loaded
    // machine or a sanitizer makes them), its spans add up to the wall-clock time they covered, and
    // its best second never goes above the pace. A pop-up started in the scene rises by half a
    // pixel a frame and ends.
    const size_t meter = report.find("meter always 1 ");
    ASSERT_NE(meter, std::string::npos) << report;
    const std::string m = report.substr(meter);
    EXPECT_GE(valueAfter(m, " seconds "), kMeterSecondsAtLeast) << m;
    EXPECT_EQ(valueAfter(m, " worst frames "), 0) << m;
    EXPECT_NEAR(valueAfter(m, " meter ms "), valueAfter(m, " loop ms "), kMeterSpanSlackMs) << m;
    EXPECT_GT(valueAfter(m, " max rate "), 0) << m;
    EXPECT_LE(valueAfter(m, " max rate "), 65) << m;
    EXPECT_NE(report.find("pop-up shown 1 rise 15 ended 1\n"), std::string::npos) << report;
    // The head-up display was made from the sample "front.anm" and shows the play field's frame.
    EXPECT_NE(report.find("front 1 frame 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("row " + std::to_string(kGameMgrFront) + " created 1\n"), std::string::npos)
        << report;
}

TEST(Play, AChargedCameraAimedAtTheBossTakesABossPhotoKeptAsTheScenesBestPhoto) {
    const std::string& home = playRun().home;
    const std::string& report = playRun().report;
    ASSERT_FALSE(report.empty()) << "the probe did not end normally; see " << home
                                 << "/Ravenmoor/mv580/log.txt";
    const std::string log = readWholeFile(home + "/Ravenmoor/mv580/log.txt");
    EXPECT_EQ(valueAfter(report, "photo manager "), 1) << report << log;
    // Holding shot and slow filled the gauge; the shot button then aimed until it was let go.
    EXPECT_EQ(valueAfter(report, "max gauge "), 100) << report;
    EXPECT_GT(valueAfter(report, "aimed "), 10) << report;
    // The boss was in the frame: one boss photo, with a score, and the game held for the photo.
    EXPECT_EQ(valueAfter(report, "boss photos "), 1) << report << log;
    const int score = valueAfter(report, "photo score ");
    EXPECT_GT(score, 0) << report;
    // Held from the shutter until the photo's 35th pass.
    EXPECT_GE(valueAfter(report, "held "), 34) << report;
    // The bullets caught in the frame turned into items during the photo's frozen passes; the
    // items homed in on the player and, collected, raised the film gauge.
    EXPECT_GT(valueAfter(report, "max items "), 0) << report;
    const size_t film = report.find("item film ");
    ASSERT_NE(film, std::string::npos) << report;
    EXPECT_GT(valueAfter(report, "item film "), 0) << report;
    EXPECT_GT(valueAfter(report.substr(film), " frames "), 0) << report;
    // The photo's breakdown went up beside the play field: the base first, the total last.
    const size_t column = report.find("column lines ");
    ASSERT_NE(column, std::string::npos) << report;
    EXPECT_GE(valueAfter(report, "column lines "), 3) << report;
    EXPECT_EQ(valueAfter(report.substr(column), " first "), 55) << report;
    EXPECT_EQ(valueAfter(report.substr(column), " last "), 56) << report;
    // The side columns held a marker per required photo; the play field darkened outside the frame
    // while aiming; after the boss photo a notice told how many remain (the words and the number)
    // and a pin went onto the photo.
    const int required = valueAfter(report, "markers ");
    EXPECT_GE(required, 2) << report;
    EXPECT_GT(valueAfter(report, " darkening "), 100) << report;
    EXPECT_EQ(valueAfter(report, " notice "), 45) << report;
    EXPECT_EQ(valueAfter(report, " number "), 45 + required - 1) << report;
    EXPECT_EQ(valueAfter(report, " pinned "), 1) << report;
    // After exit the scene's best photo is in the score folder, whole, with that photo's score.
    const std::string file = readWholeFile(home + "/Ravenmoor/mv580/" + bestShotFileName(0, 0, 0));
    ASSERT_FALSE(file.empty()) << "no best photo in " << home << "\n" << log;
    BestShotHeaderInf h;
    char name[BESTSHOT_NAME_SIZE];
    uint8_t* image = nullptr;
    ASSERT_EQ(parseBestShotFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &h, name, &image),
              0)
        << log;
    EXPECT_EQ(h.m_score, score);
    EXPECT_GT(h.m_width, 0);
    EXPECT_GT(h.m_height, 0);
    EXPECT_EQ(h.m_checksum, bestShotChecksum(h, name, image)) << "the photo's image is the one stored";
    // The captured picture is not blank: some pixels inside the light band differ from it.
    int coloured = 0;
    for (int y = 3; y + 3 < h.m_height; y++)
        for (int x = 3; x + 3 < h.m_width; x++) {
            const uint8_t* p = image + (static_cast<size_t>(y) * h.m_width + x) * h.m_bytesPerPixel;
            coloured += p[0] != 254 || p[1] != 254;
        }
    EXPECT_GT(coloured, 0);
    std::free(image);
}

// The scene asks for two boss photos: after the first a notice says one remains, the second clears
// the scene (the camera is done, the player stands cleared), and the better one is the best photo.
TEST(Play, TheRequiredBossPhotosClearTheScene) {
    const PlayRun run({std::to_string(kRequiredPhotos)});
    const std::string& home = run.home;
    const std::string& report = run.report;
    const std::string log = readWholeFile(home + "/Ravenmoor/mv580/log.txt");
    EXPECT_FALSE(report.empty()) << "the probe did not end normally; see " << home << log;
    EXPECT_EQ(valueAfter(report, "boss photos "), kRequiredPhotos) << report;
    EXPECT_EQ(valueAfter(report, " notice "), 46) << report;
    EXPECT_EQ(valueAfter(report, " number "), -1) << report;
    EXPECT_GE(valueAfter(report, "cleared "), 60) << report;
    EXPECT_EQ(valueAfter(report, "camera state "), 4) << report;
    const std::string file = readWholeFile(home + "/Ravenmoor/mv580/" + bestShotFileName(0, 0, 0));
    EXPECT_FALSE(file.empty()) << "no best photo in " << home << "\n" << log;
}

// Whole scenes played in the program from the title by the careful player (e2e/support/careful.h),
// with no shield: it dodges what it sees, charges the film, walks up below the boss and photographs
// it again and again until the scene is cleared. One case per scene of the table, each with the
// character that plays it (the SP level's last group belongs to the second one); a sample of them
// runs on every preset, the whole table on the optimised one (see skipReason).
struct SceneRunCase {
    int scene;
    int character;
};

// 10: accelerating rings, curved lasers, halting rings; 11: bouncing spreads, straight lasers,
// beams; 134: the second character (its frame moves slowly, so it must stay near the boss) against
// beams aimed at it, with ten photos to take; 136: the second character's SP scene.
constexpr int kSampleScenes[] = {10, 11, 134, 136};

// Which cases run: only the sample with MV_PLAY_SAMPLE=1 (the sanitizer presets: there a case takes
// many times as long) unless MV_PLAY_TABLE=1 asks for the whole table; otherwise every one (the
// optimised preset: the whole table takes well under a minute on a few cores).
bool envIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::string(v) == value;
}

const char* skipReason(int scene) {
    if (envIs("MV_PLAY_TABLE", "1")) return nullptr;
    if (envIs("MV_PLAY_SAMPLE", "1"))
        return std::find(std::begin(kSampleScenes), std::end(kSampleScenes), scene) == std::end(kSampleScenes)
                   ? "runs outside the sample with MV_PLAY_TABLE=1"
                   : nullptr;
    return nullptr;
}

class PlayScene : public testing::TestWithParam<SceneRunCase> {};

TEST_P(PlayScene, TheBossFiresAndIsPhotographedToTheClear) {
    const SceneRunCase c = GetParam();
    if (const char* why = skipReason(c.scene)) GTEST_SKIP() << "scene " << c.scene << ": " << why;
    // MV_PLAY_SEED plays every case from that random state instead of its own.
    PlayRun run(c.scene, c.character, std::getenv("MV_PLAY_SEED"));
    ASSERT_FALSE(run.report.empty()) << "scene " << c.scene << ": the probe did not end normally; see "
                                     << run.home << "/Ravenmoor/mv580/log.txt";
    const std::string log = readWholeFile(run.home + "/Ravenmoor/mv580/log.txt");
    const std::string& r = run.report;
    const SceneDataInf* t = findScene(c.scene / 10, c.scene % 10);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(valueAfter(r, "setup failed "), 0) << r << log;
    EXPECT_EQ(valueAfter(r, "background "), 1) << r << log;
    EXPECT_GT(valueAfter(r, "stage drawn "), 0) << r;
    EXPECT_GE(valueAfter(r, "art enemies "), 2) << r;
    EXPECT_EQ(valueAfter(r, " boss "), 1) << r;
    EXPECT_GT(valueAfter(r, "boss fire "), 0) << r;
    // Its spell card started, under its name.
    const size_t name = r.find(" name ");
    ASSERT_NE(name, std::string::npos) << r;
    EXPECT_NE(r[name + 6], '\n') << r;
    EXPECT_GT(valueAfter(r, "card frames "), 0) << r;
    EXPECT_EQ(valueAfter(r, "required "), t->m_requiredPhotos[c.character]) << r;
    EXPECT_EQ(valueAfter(r, "boss photos "), t->m_requiredPhotos[c.character]) << r << log;
    // Never hit: one hit ends the scene; and the photos were taken before the scene's time ran out.
    EXPECT_EQ(valueAfter(r, "shot down "), 0) << r;
    EXPECT_EQ(valueAfter(r, "timed out "), 0) << r;
    EXPECT_EQ(valueAfter(r, "scene clear "), 1) << r << log;
    // The fire made it turn aside from where it meant to go.
    EXPECT_GT(valueAfter(r, "dodge frames "), 0) << r;
}

std::vector<SceneRunCase> sceneRuns() {
    std::vector<SceneRunCase> v;
    for (int level = 0; level < kLevelCount; level++)
        for (int i = 0; i < g_levelSceneCount[level]; i++)
            if (const SceneDataInf* t = findScene(level, i))
                // The character the level select plays the scene with (the first where both may).
                v.push_back({t->m_sceneId, selectRecordCharacter(t->m_sceneId, 0)});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Scenes, PlayScene, testing::ValuesIn(sceneRuns()),
                         [](const testing::TestParamInfo<SceneRunCase>& i) {
                             return "Scene" + std::to_string(i.param.scene);
                         });

}  // namespace
