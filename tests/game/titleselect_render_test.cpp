// The level select on the OpenGL device with the sample title file, mission file and pictures:
// the mission text is drawn dark on its light plate, the records' strip below it is dark, and the
// character picture shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/waitfor.h"
#include "core/kovtask.h"
#include "core/sprttext.h"
#include "core/support/anmfiles.h"
#include "core/support/sprtrender.h"
#include "game/mother.h"
#include "game/score.h"
#include "game/title.h"
#include "missionart.h"
#include "missionwriter.h"
#include "platform/fonts.h"
#include "platform/support/gldevice.h"
#include "selectanm.h"
#include "titleanm.h"

namespace {

// Where the sample scripts put the first mission line and the character picture.
constexpr int kLineX = static_cast<int>(kSelectLineX), kLineY = static_cast<int>(kSelectLineY);
constexpr int kPictureX = static_cast<int>(kSelectPictureX), kPictureY = static_cast<int>(kSelectPictureY);

// The top of the records' strip, and a band of the plate under the lines and above it.
int stripTop() {
    float r[4];
    selectRecordsRect(r);
    return static_cast<int>(r[1]);
}

class SelectRender : public mvtest::SprtRenderSuite {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        const std::string font = std::string(MV_TEST_BINARY_DIR) + "/MVSpatial.ttf";
        if (!std::filesystem::exists(font)) GTEST_SKIP() << "no private font beside the program";
        startSprites();
        initFonts();
        MemFiles::files()["title.anm"] = makeTitleAnm(TitleWords(), font.c_str());
        MemFiles::files()["title_v.anm"] = makeTitleSecondAnm();
        MemFiles::files()["mission.msg"] = buildMissionFile(sampleMissionEntries(), encodeMissionLine);
        for (const MissionArtFile& f : makeMissionArt(font.c_str())) MemFiles::files()[f.m_name] = f.m_png;
        dir = std::filesystem::temp_directory_path() / "mv_select_render";
        std::filesystem::create_directories(dir);
        ScoreInf::create((dir.string() + "/").c_str());
        g_gameSpeed = 1.0f;
    }
    void TearDown() override {
        if (!ctrl) return;
        TitleInf::release();
        g_mother.m_jobThread.stop();
        ScoreInf::release();
        releaseFonts();
        mvp::removePrivateFonts();
        MemFiles::files().clear();
        endSprites();
        std::filesystem::remove_all(dir);
    }
    void frame() {
        ctrl->postloadAnimStep();
        g_funcCtrl->runCalc();
        ctrl->calcWorldList();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    static int maxChannel(uint32_t c) {
        return std::max({int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)});
    }
};

TEST_F(SelectRender, TheMissionTextIsDarkOnItsPlateAndThePictureShows) {
    TitleInf* t = TitleInf::create(kTitleFromBoot);
    ASSERT_NE(t, nullptr);
    waitFor([t] { return t->m_ready.load(); }, [this] { frame(); });
    ASSERT_TRUE(t->m_ready.load()) << g_log.m_text;
    frame();
    t->m_mainCursor.m_count = kTitleMainEntries;
    t->setState(kTitleLevelSelect);
    for (int i = 0; i < 120; i++) frame();
    startFrame();
    ctrl->drawLayer(kTitleLayer);
    ctrl->flushBatch();
    const std::vector<uint32_t> px = read();
    int light = 0, dark = 0;
    for (int y = kLineY - 6; y < kLineY + 10; y++)
        for (int x = kLineX - 160; x < kLineX + 60; x++) {
            const int m = maxChannel(at(px, x, y));
            light += m > 180;
            dark += m < 90;
        }
    EXPECT_GT(light, 1000) << "the plate behind the line";
    EXPECT_GT(dark, 150) << "the line's letters";
    // Lower on the same plate, below the lines, nothing dark.
    const int plateEmptyY = stripTop() - 12;
    int plate = 0, stray = 0;
    for (int y = plateEmptyY; y < plateEmptyY + 12; y++)
        for (int x = kLineX - 160; x < kLineX + 60; x++) {
            const int m = maxChannel(at(px, x, y));
            plate += m > 180;
            stray += m < 90;
        }
    EXPECT_GT(plate, 2000);
    EXPECT_EQ(stray, 0);
    // The strip the white records are written on is dark, from the plate's light top down.
    int dim = 0;
    for (int y = stripTop() + 4; y < stripTop() + 10; y++)
        for (int x = kLineX - 160; x < kLineX + 200; x++) dim += maxChannel(at(px, x, y)) < 90;
    EXPECT_GT(dim, 6 * 360 * 9 / 10);
    // The picture's face (a skin tone) in the middle of the character picture.
    const uint32_t face = at(px, kPictureX, kPictureY - 8);
    EXPECT_GT(int(face >> 16 & 0xFF), 150) << std::hex << face;
    EXPECT_GT(int(face >> 16 & 0xFF), int(face & 0xFF)) << std::hex << face;
}

}  // namespace
