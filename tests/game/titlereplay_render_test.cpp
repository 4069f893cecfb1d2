// The title's replay list on the OpenGL device with the sample title and glyph files: twenty rows on
// the list's pale plate, the one under the cursor in white and the others dark grey, a loaded row
// showing its name where an empty one shows dashes, on the slot page and on a user page.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "asciianm.h"
#include "common/waitfor.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "game/ascii.h"
#include "game/mother.h"
#include "game/score.h"
#include "game/title.h"
#include "missionwriter.h"
#include "platform/support/gldevice.h"
#include "replaywriter.h"
#include "titleanm.h"

namespace {

// Rows are 18 pixels apart, so row 19, the last, starts at 88 + 18 * 19 = 430.
constexpr int kRowX = 56, kRowY = 88, kRowPitch = 18, kRowHeight = 14;
// The name field starts at x = 56 + 9 * 10 = 146 and is 8 * 9 = 72 pixels wide.
constexpr int kNameColumn = 10, kNameChars = 8, kGlyphAdvance = 9;

class ReplayListRender : public mvtest::SprtRenderSuite {
protected:
    std::filesystem::path dir;
    // The data folder is global, so its old value is kept here and put back by TearDown.
    std::string savedFolder;
    AsciiInf* ascii = nullptr;

    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        const std::string font = privateFont();
        if (!std::filesystem::exists(font)) GTEST_SKIP() << "no private font beside the program";
        startSprites();
        MemFiles::files()["title.anm"] = makeTitleAnm(TitleWords(), font.c_str());
        MemFiles::files()["title_v.anm"] = makeTitleSecondAnm();
        MemFiles::files()["mission.msg"] = buildMissionFile(sampleMissionEntries(), encodeMissionLine);
        MemFiles::files()["ascii.anm"] = makeAsciiAnm(font.c_str());
        SprtGroupInf* g = ctrl->preloadAnimFile("ascii.anm", kAsciiAnmSlot);
        ASSERT_NE(g, nullptr) << g_log.m_text;
        // The glyph file has to be fully loaded before createAsciiInf runs, so the preload started
        // above is finished here instead of over several frames.
        ASSERT_TRUE(mvtest::finishAnimNow(ctrl, g)) << g_log.m_text;
        ascii = createAsciiInf();
        ASSERT_NE(ascii, nullptr) << g_log.m_text;
        dir = std::filesystem::temp_directory_path() / "mv_replaylist_render";
        // Replays left by an interrupted run would fill rows the test expects to be empty, so the
        // folder is emptied before it is made anew.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "replay");
        savedFolder = g_main.m_dataFolder;
        g_main.m_dataFolder = dir.string() + "/";
        ScoreInf::create(g_main.m_dataFolder.c_str());
        g_gameSpeed = 1.0f;
        g_lastReplayIndex = 0;
    }
    void TearDown() override {
        // A skipped SetUp leaves no sprite controller, and nothing below has been created then.
        if (!ctrl) return;
        // The title goes first and the job thread is stopped next, so neither is still at work
        // when the score, the glyphs and the files are taken away.
        TitleInf::release();
        g_mother.m_jobThread.stop();
        ScoreInf::release();
        deleteAsciiInf();
        MemFiles::files().clear();
        endSprites();
        g_main.m_dataFolder = savedFolder;
        g_lastReplayIndex = 0;
        std::filesystem::remove_all(dir);
    }
    // Writes a replay of 60 frames without input into the folder the list reads. The player names
    // are padded with spaces to the eight characters of the name field.
    void write(const char* name, const char* player) {
        ReplaySpec s;
        s.name = player;
        s.input = replayFrames(std::vector<uint8_t>(60, 0));
        const ReplayBytes b = buildReplayBytes(replayPayload(s));
        std::ofstream(dir / "replay" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    void frame() {
        ctrl->postloadAnimStep();
        g_funcCtrl->runCalc();
        ctrl->calcWorldList();
        // Waiting for the job thread after each frame makes the loading advance by frames rather
        // than by the speed of the machine.
        waitFor([] { return !g_mother.m_jobThread.m_running.load(); });
    }
    // The sprites are drawn and flushed before the title draws its rows, so the text lands on top
    // of the plate. The second flush sends that text out before the pixels are read back.
    std::vector<uint32_t> drawn(TitleInf* t) {
        dev->clear(mvp::kClearColor, 0xFF000000u, 1.0f);
        ctrl->drawLayer(kTitleLayer);
        ctrl->flushBatch();
        TitleInf::draw(t);
        ctrl->flushBatch();
        return read();
    }
    static int lightest(uint32_t c) {
        return std::max({int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)});
    }
    static int darkest(uint32_t c) {
        return std::min({int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)});
    }
    // White and dark ink in a stretch of characters of one row.
    static void ink(const std::vector<uint32_t>& px, int row, int column, int chars, int* white, int* dark,
                    int* tall) {
        *white = *dark = 0;
        // These start values lie outside the picture, so the first ink pixel replaces both. A
        // stretch without ink leaves them alone and gives a height of -1 - 1000 + 1 = -1000.
        int top = 1000, bottom = -1;
        // The two extra pixels above and below make the band 18 high, the same as the row pitch,
        // so neighbouring bands touch but do not count each other's ink.
        const int y0 = kRowY + kRowPitch * row;
        for (int y = y0 - 2; y < y0 + kRowHeight + 2; y++)
            for (int x = kRowX + kGlyphAdvance * column; x < kRowX + kGlyphAdvance * (column + chars); x++) {
                const uint32_t c = at(px, x, y);
                // White needs even the darkest channel above 235, and dark needs even the lightest
                // below 90. The plate's mid tones and strongly coloured pixels count as neither.
                const bool w = darkest(c) > 235, d = lightest(c) < 90;
                *white += w;
                *dark += d;
                if (w || d) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        *tall = bottom - top + 1;
    }
};

TEST_F(ReplayListRender, TheRowsShowOnThePlateTheChosenOneWhite) {
    write("mv580_02.rpy", "MARLOWE ");
    write("mv580_udWXYZ.rpy", "HOLLIS  ");
    TitleInf* t = TitleInf::create(kTitleFromReplay);
    ASSERT_NE(t, nullptr);
    waitFor([t] { return t->m_ready.load(); }, [this] { frame(); });
    ASSERT_TRUE(t->m_ready.load()) << g_log.m_text;
    // The title still has to move on to the list after it is ready; the state check below shows
    // whether these frames were enough.
    for (int i = 0; i < 40; i++) frame();
    ASSERT_EQ(t->m_state, kTitleReplayList);
    ASSERT_NE(t->m_replays[1], nullptr);
    // The list holds the pages one after another with twenty rows each, so index 20 is the first
    // row of page 1, where the user replay lands. The numbered file 02 lands at index 1.
    ASSERT_NE(t->m_replays[20], nullptr);
    // Row 1 stays chosen on both pages. On page 0 it is the loaded row and on page 1 an empty one,
    // so the white colour is seen to follow the cursor and not the contents.
    t->m_itemCursor.m_cursor = 1;
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        t->m_mainCursor.m_cursor = page;
        const std::vector<uint32_t> px = drawn(t);
        const int loaded = page == 0 ? 1 : 0;  // the row with the replay
        for (int r = 0; r < kTitleReplayRows; r++) {
            int white = 0, dark = 0, tall = 0;
            // Forty characters reach from x = 56 to 416, which covers the row's text.
            ink(px, r, 0, 40, &white, &dark, &tall);
            if (r == 1) {
                EXPECT_GT(white, 60) << r << ": the chosen row is white";
                EXPECT_LT(dark, 10) << r;
            } else {
                EXPECT_GT(dark, 60) << r << ": the other rows are dark grey";
                EXPECT_LT(white, 10) << r;
            }
            // The name's field: letters stand tall, the dashes of an empty row are one thin line.
            ink(px, r, kNameColumn, kNameChars, &white, &dark, &tall);
            if (r == loaded) EXPECT_GE(tall, 7) << r << ": the player's name";
            else EXPECT_LE(tall, 4) << r << ": dashes";
        }
        // The plate lies under the rows, pale, beside their text.
        const uint32_t plate = at(px, 590, kRowY + 100);
        // The sample at x = 590 lies right of the measured text. Its bounds keep the plate clear
        // of both ink tests, so it can be mistaken for neither white nor dark letters.
        EXPECT_GT(darkest(plate), 110) << std::hex << plate;
        EXPECT_LT(lightest(plate), 220) << std::hex << plate;
    }
}

}  // namespace
