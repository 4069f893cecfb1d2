// The options and the music room on the OpenGL device with the generated title and text files:
// each option item's label and numbers show, the lit one brighter; the music room shows a row per
// song and the selected song's comment under them.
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
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "game/mother.h"
#include "game/score.h"
#include "game/title.h"
#include "game/titleoptions.h"
#include "missionwriter.h"
#include "platform/fonts.h"
#include "platform/support/gldevice.h"
#include "sampleanm.h"
#include "titleanm.h"

namespace {

// Where the sample scripts put the options' items and numbers, and the music room's lines.
constexpr int kLabelX = 208, kItemTop = 120, kItemStep = 40, kNumberX = 400;
constexpr int kRowX = 64, kRowTop = 96, kRowStep = 20, kCommentTop = 304, kCommentStep = 18;

class ScreensRender : public mvtest::SprtRenderSuite {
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
        MemFiles::files()["text.anm"] = makeTextAnm();
        g_mother.m_textGroup = mvtest::loadAnimNow(ctrl, "text.anm", 0);
        ASSERT_NE(g_mother.m_textGroup, nullptr) << g_log.m_text;
        dir = std::filesystem::temp_directory_path() / "mv_options_render";
        std::filesystem::create_directories(dir);
        ScoreInf::create((dir.string() + "/").c_str());
        g_gameSpeed = 1.0f;
    }
    void TearDown() override {
        if (!ctrl) return;
        TitleInf::release();
        g_mother.m_jobThread.stop();
        g_mother.m_textGroup = nullptr;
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
    // The title in `state` after `frames` frames, drawn.
    std::vector<uint32_t> show(int32_t state, int frames) {
        TitleInf* t = TitleInf::create(kTitleFromBoot);
        EXPECT_NE(t, nullptr);
        if (!t) return {};
        waitFor([t] { return t->m_ready.load(); }, [this] { frame(); });
        EXPECT_TRUE(t->m_ready.load()) << g_log.m_text;
        frame();
        t->setState(state);
        for (int i = 0; i < frames; i++) frame();
        startFrame();
        ctrl->drawLayer(kTitleLayer);
        ctrl->flushBatch();
        return read();
    }
    // The dimmest channel: the screens' words are white or grey, the title's particles are tinted.
    static int minChannel(uint32_t c) {
        return std::min({int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)});
    }
    // Grey or white pixels brighter than `level` in the band x0..x1 around row y.
    static int bright(const std::vector<uint32_t>& px, int x0, int x1, int y, int half, int level) {
        int n = 0;
        for (int yy = y - half; yy <= y + half; yy++)
            for (int x = x0; x < x1; x++) n += minChannel(at(px, x, yy)) > level;
        return n;
    }
};

TEST_F(ScreensRender, TheOptionsShowEveryItemWithItsNumbersAndTheFirstLit) {
    const std::vector<uint32_t> px = show(kTitleOptions, 60);
    ASSERT_FALSE(px.empty());
    int litWhite = 0, dimWhite = 0;
    for (int k = 0; k < kOptionItemCount; k++) {
        SCOPED_TRACE(k);
        const int y = kItemTop + kItemStep * k;
        EXPECT_GT(bright(px, kLabelX - 100, kLabelX + 100, y, 9, 120), 40) << "the label's word";
        const int white = bright(px, kLabelX - 100, kLabelX + 100, y, 9, 235);
        (k == 0 ? litWhite : dimWhite) = std::max(k == 0 ? litWhite : dimWhite, white);
        // Buttons and volumes have numbers; Back has none.
        const int digits = bright(px, kNumberX - 30, kNumberX + 30, y, 10, 200);
        if (k == kOptionItemBack) EXPECT_EQ(digits, 0);
        else EXPECT_GT(digits, 20) << "the item's number";
    }
    EXPECT_GT(litWhite, 3 * std::max(dimWhite, 1)) << "the lit item is white, the others grey";
    // Nothing between two items' lines.
    EXPECT_EQ(bright(px, kLabelX - 100, kNumberX + 30, kItemTop + kItemStep / 2, 2, 120), 0);
}

TEST_F(ScreensRender, TheMusicRoomShowsARowPerSongAndTheFirstSongsComment) {
    std::string text;
    for (const char* title : {"First song", "Second song", "Third song"}) {
        text += std::string("@bgm/mv580_00.wav\n") + title + "\n";
        for (int k = 0; k < 8; k++) text += k % 2 ? " \n" : "A comment line of some length\n";
    }
    MemFiles::files()["musiccmt.txt"] = std::vector<uint8_t>(text.begin(), text.end());
    const std::vector<uint32_t> px = show(kTitleMusicRoom, 60);
    ASSERT_FALSE(px.empty());
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        const int y = kRowTop + kRowStep * i + 9;
        const int lit = bright(px, kRowX - 4, kRowX + 200, y, 6, 100);
        if (i < 3) EXPECT_GT(lit, 30) << "the song's row";
        else EXPECT_EQ(lit, 0) << "no row without a song";
    }
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        const int lit = bright(px, kRowX, kRowX + 300, kCommentTop + kCommentStep * k + 9, 5, 100);
        if (k % 2) EXPECT_EQ(lit, 0) << "a blank line";
        else EXPECT_GT(lit, 30) << "a comment line";
    }
}

}  // namespace
