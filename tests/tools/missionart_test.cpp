// The level select's sample pictures cover every name the scene table and the sample mission
// file can make the title load, each an image of its texture's size.
#include "missionart.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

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

}  // namespace
