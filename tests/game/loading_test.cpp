// Boot loading: the loader thread reads the logo, makes the text renderer, reads the text file,
// the music table and the game's shared files and makes the score object; the hand-over lets the
// text renderer's tasks run and asks for the title. A missing logo, glyph or text file quits; the
// game's files and the music table only log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "asciianm.h"
#include "bgmwriter.h"
#include "bulletanm.h"
#include "core/kovtask.h"
#include "core/kovthread.h"
#include "core/main.h"
#include "core/support/anmfiles.h"
#include "frontanm.h"
#include "game/ascii.h"
#include "game/camera.h"
#include "game/loading.h"
#include "game/mother.h"
#include "game/score.h"
#include "photoanm.h"
#include "sampleanm.h"
#include "titleanm.h"

namespace {

struct LoadingTest : SprtManagerTest {
    std::string m_dataDir;  // the loader reads and writes the score file here
    void SetUp() override {
        SprtManagerTest::SetUp();
        char tmpl[] = "/tmp/mvloadXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dataDir = std::string(tmpl) + "/";
        g_main.m_dataFolder = m_dataDir;
        initSharedLocks();
        g_funcCtrl = new FuncCtrlInf();
        putAll();
        g_mother.m_nextScene = g_mother.m_scene = 0;
    }
    void TearDown() override {
        delete g_loading;
        deleteAsciiInf();
        if (g_score) ScoreInf::release();
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        deleteSharedLocks();
        g_mother.m_nextScene = g_mother.m_scene = 0;
        // The hand-over set the root's render targets up in text.anm, which goes with this test.
        g_mother.releaseRenderTargets();
        g_mother.m_textGroup = nullptr;
        g_main.m_dataFolder.clear();
        std::filesystem::remove_all(m_dataDir);
        SprtManagerTest::TearDown();
    }
    // Every file the boot loader reads.
    void putAll() {
        put("sig.anm", makeSigAnm(TitleWords()));
        put("ascii.anm", makeAsciiAnm(nullptr));
        put("text.anm", makeTextAnm());
        put("front.anm", makeFrontAnm());
        put("bullet.anm", makeBulletAnm());
        put("photo.anm", makePhotoAnm());
        std::vector<uint8_t> table, archive;
        BgmTrackInf track;
        track.m_name = "mv580_00.wav";
        track.m_format = pcmFormat(1, 22050, 16);
        track.m_pcm.assign(64, 0);
        ASSERT_EQ(buildBgm({track}, &table, &archive), 0);
        put("mvbgm.fmt", table);
    }
    // Runs frames (the calc pass, the draw pass and the texture step) until the loader has
    // handed over or failed.
    LoadingInf* boot() {
        LoadingInf* l = LoadingInf::create();
        if (!l) return nullptr;
        for (int k = 0; k < 5000 && !l->handedOver() && !l->m_failed.load(); k++) {
            g_funcCtrl->runCalc();
            g_funcCtrl->runDraw();
            m_ctrl->postloadAnimStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return l;
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
};

TEST_F(LoadingTest, TheLoaderMakesTheTextRendererAndTheHandOverStartsItsTasks) {
    LoadingInf* l = boot();
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->handedOver()) << log();
    ASSERT_NE(g_ascii, nullptr) << log();
    EXPECT_EQ(g_ascii->m_anm, m_ctrl->m_slots[kAsciiAnmSlot].load());
    for (funcChainInf* t : {g_ascii->m_calcTask, g_ascii->m_drawTask0, g_ascii->m_drawTask1}) {
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->isActive()) << t->m_priority;
    }
    EXPECT_EQ(log().find("Literal"), std::string::npos) << log();
    EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
    // The logo shows from the draw task, which counts its passes for the title.
    EXPECT_EQ(l->m_logoState.load(), 2);
    EXPECT_NE(m_ctrl->getSprt(l->m_logoSprt), nullptr);
    EXPECT_GT(l->m_frames.load(), 0);
    for (int slot : {kBootLogoSlot, kAnmSlotFront, kAnmSlotBullet, kPhotoAnmSlot})
        EXPECT_NE(m_ctrl->m_slots[slot].load(), nullptr) << slot;
    delete g_loading;
    EXPECT_EQ(g_ascii, nullptr);
    for (int slot :
         {kAsciiAnmSlot, kAnmSlotText, kBootLogoSlot, kAnmSlotFront, kAnmSlotBullet, kPhotoAnmSlot})
        EXPECT_EQ(m_ctrl->m_slots[slot].load(), nullptr) << slot;
}

// Which file is missing decides: the logo, the glyphs and the text file end the program (only the
// glyphs say why); the game's files and the music table are logged and the title still comes.
TEST_F(LoadingTest, AMissingFileQuitsOrOnlyLogsByWhichFileItIs) {
    const struct {
        const char* missing;
        int scene;
        const char* line;  // logged once; null: no error line at all
    } cases[] = {
        {"sig.anm", kSceneQuit, nullptr},
        {"ascii.anm", kSceneQuit, "error : Literal initialization failed."},
        {"text.anm", kSceneQuit, nullptr},
        {"mvbgm.fmt", kSceneTitle, "error : BGM initialization failed.\r\n"},
        {"front.anm", kSceneTitle, "Couldn't find screen config data. Load failed.\r\n"},
        {"bullet.anm", kSceneTitle, "Couldn't find enemy bullet data. Load failed.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        putAll();
        MemFiles::files().erase(c.missing);
        g_log.clear();
        g_mother.m_nextScene = 0;
        LoadingInf* l = boot();
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(g_mother.m_nextScene, c.scene) << log();
        EXPECT_EQ(l->handedOver(), c.scene == kSceneTitle);
        if (c.line) {
            EXPECT_EQ(count(log(), c.line), 1) << log();
        } else {
            EXPECT_EQ(log().find("error :"), std::string::npos) << log();
        }
        for (const char* other : {"Literal", "BGM initialization", "screen config", "enemy bullet"}) {
            if (!c.line || std::string(c.line).find(other) == std::string::npos) {
                EXPECT_EQ(log().find(other), std::string::npos) << other << "\n" << log();
            }
        }
        // A failed load leaves the calc task idle: more frames do not bring the title.
        for (int k = 0; k < 5; k++) g_funcCtrl->runCalc();
        EXPECT_EQ(g_mother.m_nextScene, c.scene);
        delete g_loading;
        deleteAsciiInf();
    }
}

// The hand-over picks the frame pacing of the scenes and ends the debug scene redirection, so
// the title request reaches the title.
TEST_F(LoadingTest, TheHandOverSelectsSleepEntryOneAndClearsTheDebugSceneFlag) {
    const uint32_t flags = g_mother.m_mainFlags;
    const int32_t sleep = g_main.m_sleepIndex;
    g_main.m_sleepIndex = 0;
    g_mother.m_mainFlags |= kMainDebugScenes;
    LoadingInf* l = boot();
    const bool handedOver = l && l->handedOver();
    const uint32_t after = g_mother.m_mainFlags;
    const int32_t chosen = g_main.m_sleepIndex;
    g_mother.m_mainFlags = flags;
    g_main.m_sleepIndex = sleep;
    ASSERT_TRUE(handedOver) << log();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(after & kMainDebugScenes, 0u);
    EXPECT_EQ(after | kMainDebugScenes, flags | kMainDebugScenes);  // nothing else changed
    EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
}

// The score object exists before the title can be asked for, and the boot loader's end writes
// it a last time.
TEST_F(LoadingTest, TheBootLoaderMakesTheScoreObjectAndSavesItWhenItGoes) {
    LoadingInf* l = LoadingInf::create();
    ASSERT_NE(l, nullptr);
    for (int k = 0; k < 5000 && !l->handedOver(); k++) {
        g_funcCtrl->runCalc();
        if (l->handedOver()) break;
        // The loader makes the score object before it lets the calc task on: read it only then.
        ASSERT_TRUE(!l->m_calcOn.load() || g_score) << "the calc task ran before the score object was made";
        m_ctrl->postloadAnimStep();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(l->handedOver()) << log();
    ASSERT_NE(g_score, nullptr);
    EXPECT_EQ(g_score->m_folder, m_dataDir);
    g_score->addPlayTime(777);
    delete g_loading;
    EXPECT_EQ(g_score, nullptr);
    ScoreInf* s = ScoreInf::create(m_dataDir.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_system.m_playTime, 777u);
    ScoreInf::release();
}

}  // namespace
