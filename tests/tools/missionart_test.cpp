// The level select's sample pictures cover every name the scene table and the sample mission
// file can make the title load, each an image of its texture's size.
#include "missionart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "arttext.h"
#include "platform/fonts.h"

#include "game/scene.h"
#include "game/titleselect.h"
#include "missionwriter.h"
#include "platform/images.h"

namespace {

TEST(MissionArt, EveryRequestableNameIsThereAtItsSize) {
    std::map<std::string, mvp::Image> files;
    for (const MissionArtFile& f : makeMissionArt()) {
        mvp::Image img;
        ASSERT_EQ(mvp::decodeImage(f.m_png.data(), f.m_png.size(), &img), 0) << f.m_name;
        EXPECT_TRUE(files.emplace(f.m_name, img).second) << "twice: " << f.m_name;
    }
    auto expectImage = [&](const char* name, int w, int h) {
        auto it = files.find(name);
        ASSERT_NE(it, files.end()) << name;
        EXPECT_EQ(it->second.m_width, w) << name;
        EXPECT_EQ(it->second.m_height, h) << name;
    };
    char name[32];
    for (int l = 0; l < kLevelCount; l++)
        for (int i = 0; i < g_levelSceneCount[l]; i++) {
            const SceneDataInf& s = g_levelTable[l][i];
            for (bool open : {false, true}) {
                selectMissionImageName(name, sizeof name, selectMissionRequest(s, open));
                expectImage(name, kMissionImageSize, kMissionImageSize);
            }
        }
    for (const MissionEntrySpec& e : sampleMissionEntries()) {
        selectPictureName(name, sizeof name, e.picture + 100 * e.character);
        expectImage(name, kPortraitSize, kPortraitSize);
        if (e.level < kMissionExtraLevel) {
            selectMissionImageName(name, sizeof name, 100 + e.photos);
            // Image B goes below the band of image A.
            expectImage(name, kMissionImageSize, kMissionImageSize - kMissionBandHeight);
        }
    }
}

std::vector<SceneSpecInf> sampleSceneLists() {
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(std::string(MV_TEST_SOURCE_DIR) + "/data/ecl"))
        if (e.path().extension() == ".scenes") paths.push_back(e.path().string());
    std::vector<SceneSpecInf> scenes;
    std::string error;
    EXPECT_EQ(readMissionSceneLists(paths, &scenes, &error), 0) << error;
    EXPECT_FALSE(paths.empty());
    return scenes;
}

// A mission image is shared by the scenes of one enemy group: its band names the level and the
// boss of the scene shown, never a picture number a player would take for a count of missions.
TEST(MissionArt, EachScenesMissionImageNamesItsLevelAndItsBoss) {
    const std::vector<SceneSpecInf> scenes = sampleSceneLists();
    const std::string fontFile = std::string(MV_TEST_BINARY_DIR) + "/MVSpatial.ttf";
    ASSERT_TRUE(std::filesystem::exists(fontFile)) << "the build did not copy the private font";
    auto band = std::make_unique<ArtFont>(fontFile.c_str(), 20);
    ASSERT_NE(band->m_font, nullptr);
    for (int l = 0; l < kLevelCount; l++)
        for (int i = 0; i < g_levelSceneCount[l]; i++) {
            const SceneDataInf& s = g_levelTable[l][i];
            const int picture = selectMissionRequest(s, true);
            const std::string banner = missionBanner(picture, scenes);
            std::string label = g_sceneLabels[2 + l];
            if (label[0] == ' ') label.erase(0, 1);
            EXPECT_EQ(banner.rfind("Level " + label + ": ", 0), 0u) << s.m_sceneId << ": " << banner;
            EXPECT_EQ(banner.find("Mission"), std::string::npos) << banner;
            EXPECT_LE(artTextWidth(*band, banner.c_str()), kMissionBannerW) << banner << " is cut off";
            if (picture == kSelectOpeningPicture) continue;
            // The boss is the one of the scene's own script: its group's spell cards are "Boss Sign: ...".
            const std::string script = std::filesystem::path(s.m_enemyScriptFile).stem().string();
            const SceneSpecInf* spec = nullptr;
            for (const SceneSpecInf& sc : scenes)
                if (sc.m_name == script || (sc.m_group == picture && !spec)) spec = &sc;
            if (!spec) ADD_FAILURE() << script;
            if (!spec) continue;
            const std::string boss = spec->m_cardName.substr(0, spec->m_cardName.find(" Sign"));
            EXPECT_EQ(banner, "Level " + label + ": " + boss) << s.m_sceneId;
        }
    band.reset();  // the font goes before its file is dropped
    mvp::removePrivateFonts();
    // Without the lists the band still names the level.
    EXPECT_EQ(missionBanner(3, {}), "Level 2");
    EXPECT_EQ(missionBanner(kSelectOpeningPicture, {}), "Level SP: the meeting");
}

}  // namespace

namespace {

TEST(MissionTexts, WordsComeFromTheSourceAndBadLinesAreNamed) {
    MissionTexts t;
    std::string error;
    ASSERT_EQ(
        parseMissionTexts("# words\nline0: L{level} S{scene}\n\nline1.1: Two\nextra2: A | B\r\n", &t, &error),
        0)
        << error;
    EXPECT_EQ(t.m_line0, "L{level} S{scene}");
    EXPECT_EQ(t.m_line1[1], "Two");
    EXPECT_EQ(t.m_line1[0], MissionTexts().m_line1[0]) << "keys not given keep their words";
    EXPECT_EQ(t.m_extra[2][0], "A");
    EXPECT_EQ(t.m_extra[2][1], "B");
    std::vector<MissionEntrySpec> v = sampleMissionEntries(t);
    ASSERT_FALSE(v.empty());
    EXPECT_STREQ(v[0].text[0], "L1 S1");
    EXPECT_STREQ(v[1].text[1], "Two") << "the second entry is the first scene's second character";
    const std::string longLine = "line2: " + std::string(130, 'x');
    struct {
        const char* text;
        const char* reason;
    } bad[] = {{"line9: x\n", "line 1: unknown key \"line9\""},
               {"# ok\nextra4: x\n", "line 2: unknown key \"extra4\""},
               {"line0\n", "line 1: no \"key: text\""},
               {longLine.c_str(), "line 1: longer than a mission line"}};
    for (auto& b : bad) {
        MissionTexts u;
        std::string why;
        EXPECT_EQ(parseMissionTexts(b.text, &u, &why), -1) << b.text;
        EXPECT_EQ(why, b.reason);
        EXPECT_EQ(u.m_line2, MissionTexts().m_line2) << "a failed read changes nothing";
    }
}

}  // namespace
