// Boot loading and the text renderer: the loader thread makes the renderer from its glyph file,
// the hand-over lets its tasks run, and the boot loader's end deletes it; without the glyph file
// the loader says so and still hands over.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "asciianm.h"
#include "core/kovtask.h"
#include "core/kovthread.h"
#include "core/main.h"
#include "core/support/anmfiles.h"
#include "game/ascii.h"
#include "game/loading.h"
#include "game/mother.h"
#include "sampleanm.h"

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
        put("text.anm", makeTextAnm());
        put("testscene.anm", makeSceneAnm());
        g_mother.m_nextScene = g_mother.m_scene = 0;
    }
    void TearDown() override {
        delete g_loading;
        deleteAsciiInf();
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        deleteSharedLocks();
        g_mother.m_nextScene = g_mother.m_scene = 0;
        g_main.m_dataFolder.clear();
        std::filesystem::remove_all(m_dataDir);
        SprtManagerTest::TearDown();
    }
    // Runs frames (the calc pass and the texture step) until the loader has handed over.
    bool bootUntilHandOver() {
        LoadingInf* l = LoadingInf::create();
        if (!l) return false;
        for (int k = 0; k < 5000 && !l->m_handedOver; k++) {
            g_funcCtrl->runCalc();
            m_ctrl->postloadAnimStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return l->m_handedOver != 0;
    }
};

TEST_F(LoadingTest, TheLoaderMakesTheTextRendererAndTheHandOverStartsItsTasks) {
    put("ascii.anm", makeAsciiAnm(nullptr));
    ASSERT_TRUE(bootUntilHandOver()) << log();
    ASSERT_NE(g_ascii, nullptr) << log();
    EXPECT_EQ(g_ascii->m_anm, m_ctrl->m_slots[kAsciiAnmSlot].load());
    for (funcChainInf* t : {g_ascii->m_calcTask, g_ascii->m_drawTask0, g_ascii->m_drawTask1}) {
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->isActive()) << t->m_priority;
    }
    EXPECT_EQ(log().find("Literal"), std::string::npos) << log();
    EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
    delete g_loading;
    EXPECT_EQ(g_ascii, nullptr);
    EXPECT_EQ(m_ctrl->m_slots[kAsciiAnmSlot].load(), nullptr);
    EXPECT_EQ(m_ctrl->m_slots[kAnmSlotText].load(), nullptr);
}

TEST_F(LoadingTest, WithoutTheGlyphFileTheLoaderSaysSoAndStillHandsOver) {
    ASSERT_TRUE(bootUntilHandOver()) << log();
    EXPECT_EQ(g_ascii, nullptr);
    EXPECT_NE(log().find("Data load failed.\r\nerror : Literal initialization failed.\r\n"),
              std::string::npos)
        << log();
    EXPECT_NE(m_ctrl->m_slots[kAnmSlotText].load(), nullptr);
    EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
}

// The hand-over picks the frame pacing of the scenes and ends the debug scene redirection, so
// the title request reaches the title.
TEST_F(LoadingTest, TheHandOverSelectsSleepEntryOneAndClearsTheDebugSceneFlag) {
    put("ascii.anm", makeAsciiAnm(nullptr));
    const uint32_t flags = g_mother.m_mainFlags;
    const int32_t sleep = g_main.m_sleepIndex;
    g_main.m_sleepIndex = 0;
    g_mother.m_mainFlags |= kMainDebugScenes;
    const bool handedOver = bootUntilHandOver();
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

}  // namespace
