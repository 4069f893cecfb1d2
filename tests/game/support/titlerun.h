// The title on the null device with scripted keys: the sample title files in the in-memory archive,
// a score file in a fresh folder, and frames that run the title's tasks and wait for its job.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "core/sound.h"
#include "core/support/anmfiles.h"
#include "game/help.h"
#include "game/mother.h"
#include "game/score.h"
#include "game/support/scenetable.h"
#include "game/title.h"
#include "helpdata.h"
#include "missionwriter.h"
#include "platform/input.h"
#include "titleanm.h"

// A clear screen with `scripts` scripts, so that the test can tell which file was loaded.
inline std::vector<uint8_t> clearAnm(int scripts) {
    AnmBuilder b;
    AnmEntry& e = b.entry(8, 8, 1, "@");
    e.sprite(0, 0, 8, 8);
    for (int i = 0; i < scripts; i++)
        e.script(SprtScript().op(0, 3, {sI(0)}).op(0, 63).op(0, 64, {sI(1)}).op(0, 1).build());
    return b.build();
}

struct TitleTest : SprtManagerTest {
    mvp::ScriptedInput m_in;
    std::vector<int> m_sounds;
    uint32_t m_mainFlags = 0;
    std::string m_dataDir;
    mvtest::SceneTableKeeper m_sceneTable;

    void SetUp() override {
        SprtManagerTest::SetUp();
        m_sceneTable.save();
        installSprtCtrlHooks();
        m_mainFlags = g_mother.m_mainFlags;
        g_mother.m_mainFlags &= ~uint32_t(kMainCloseRequest | kMainQuit2 | kMainDebugScenes);
        initSharedLocks();
        g_funcCtrl = new FuncCtrlInf();
        mvp::setInput(&m_in);
        g_gameSpeed = 1.0f;
        g_input[0] = InputInf();
        g_idleCount = g_backFromDemo = g_demoNumber = 0;
        g_mother.m_nextScene = g_mother.m_scene = kSceneTitle;
        char tmpl[] = "/tmp/mvtitleXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dataDir = std::string(tmpl) + "/";
        ASSERT_NE(ScoreInf::create(m_dataDir.c_str()), nullptr);
        put("title.anm", makeTitleAnm(TitleWords()));
        put("title_v.anm", makeTitleSecondAnm());
        put("mission.msg", buildMissionFile(sampleMissionEntries()));
        put("help.anm", makeHelpAnm());
        put("clear0.anm", clearAnm(1));
        put("clear1.anm", clearAnm(2));
    }
    void TearDown() override {
        delete g_title;
        HelpInf::release();
        g_mother.m_jobThread.stop();
        if (g_score) ScoreInf::release();
        g_mother.m_mainFlags = m_mainFlags;
        g_mother.m_nextScene = g_mother.m_scene = 0;
        mvp::setInput(nullptr);
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        deleteSharedLocks();
        std::filesystem::remove_all(m_dataDir);
        m_sceneTable.restore();
        SprtManagerTest::TearDown();
    }
    // The title of `mode` once its loader has given the go.
    TitleInf* open(int mode) {
        TitleInf* t = TitleInf::create(mode);
        EXPECT_NE(t, nullptr);
        if (!t) return nullptr;
        for (int i = 0; i < 5000 && !t->m_ready.load() && !t->m_loadFailed.load(); i++) {
            m_ctrl->postloadAnimStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(t->m_ready.load()) << log();
        return t;
    }
    // One frame with the keys of `buttons` and, when padButtons is not negative, a joypad attached
    // with those raw buttons down.
    void frame(uint32_t buttons, int64_t padButtons = -1) {
        if (padButtons < 0) {
            m_in.push(keysForButtons(buttons));
        } else {
            mvp::JoypadState pad;
            pad.buttons = static_cast<uint32_t>(padButtons);
            m_in.push(keysForButtons(buttons), pad);
        }
        pollInput(1);
        m_ctrl->postloadAnimStep();
        g_funcCtrl->runCalc();
        g_funcCtrl->runDraw();
        for (int i = 0; i < 2000 && g_mother.m_jobThread.m_running.load(); i++) {
            m_ctrl->postloadAnimStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_ctrl->calcUiList();
        for (int i = 0; i < SE_REQUEST_SLOTS; i++) {
            if (g_sound.m_reqIds[i] >= 0) m_sounds.push_back(g_sound.m_reqIds[i]);
            g_sound.m_reqIds[i] = -1;
            g_sound.m_reqCounts[i] = 0;
        }
    }
    static bool queued(int command, const char* name) {
        for (const BgmCommandInf& q : g_sound.m_queue)
            if (q.m_command == command && std::string(q.m_name).find(name) != std::string::npos) return true;
        return false;
    }
    // Idle frames until the main menu takes keys.
    void toMenu(TitleInf* t) {
        for (int i = 0; i < 200 && !(t->m_state == kTitleMainMenu && t->m_subState == 2); i++) frame(0);
        ASSERT_EQ(t->m_state, kTitleMainMenu);
        ASSERT_EQ(t->m_subState, 2);
    }
};
