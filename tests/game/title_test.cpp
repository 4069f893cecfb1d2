// The title on the null device with scripted keys: its image queues, the entry modes, the main
// menu's cancel and idle rules, the clear screens the score file asks for, the manual, the menu's
// fade when a game starts, and a title deleted while its loader still runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/waitfor.h"
#include "core/kovinput.h"
#include "core/sound.h"
#include "game/help.h"
#include "game/mother.h"
#include "game/score.h"
#include "game/support/titlerun.h"
#include "game/title.h"

namespace {

TEST(TitleQueue, PushStopsAtTheCapacityPushReplaceOverwritesTheLastAndPopShifts) {
    const struct {
        int capacity;
        std::vector<int32_t> pushes;
        bool replace;
        std::vector<int> results;
        std::vector<int32_t> popped;  // then empty pops give 0
    } cases[] = {
        {2, {7, 8, 9}, false, {1, 2, -1}, {7, 8}},
        {2, {7, 8, 9}, true, {1, 2, 2}, {7, 9}},
        {0, {5}, false, {-1}, {}},
        {0, {5}, true, {-1}, {}},
        {16, {0, 1}, false, {1, 2}, {0, 1}},  // 0 is an item like any other
        {40,
         std::vector<int32_t>(17, 3),
         false,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1},
         std::vector<int32_t>(16, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        TitleQueueInf q;
        q.m_capacity = c.capacity;
        std::vector<int> results;
        for (int32_t v : c.pushes) results.push_back(c.replace ? q.pushReplace(v) : q.push(v));
        EXPECT_EQ(results, c.results);
        std::vector<int32_t> popped;
        while (q.m_count > 0) popped.push_back(q.pop());
        EXPECT_EQ(popped, c.popped);
        EXPECT_EQ(q.pop(), 0);
        EXPECT_EQ(q.m_count, 0);
    }
}

// After boot the main menu comes; after a game the level select; after a replay the replay list
// with the menu's cursor on its entry. Back from a demo the menu comes and the music goes on.
TEST_F(TitleTest, TheEntryModeChoosesTheFirstScreen) {
    const struct {
        int mode;
        int backFromDemo;
        int32_t state;
        int32_t cursor;
        bool musicRestarted;
    } cases[] = {
        {kTitleFromBoot, 0, kTitleMainMenu, 0, true},
        {kTitleFromGame, 0, kTitleLevelSelect, 0, true},
        {kTitleFromReplay, 0, kTitleReplayList, kTitleEntryReplay, true},
        {kTitleFromReplay, 1, kTitleMainMenu, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.backFromDemo);
        g_backFromDemo = c.backFromDemo;
        TitleInf* t = open(c.mode);
        ASSERT_NE(t, nullptr);
        for (BgmCommandInf& q : g_sound.m_queue) q.m_command = 0;
        frame(0);
        EXPECT_EQ(t->m_state, c.state);
        EXPECT_EQ(t->m_mainCursor.m_cursor, c.cursor);
        EXPECT_EQ(t->m_entryMode, kTitleFromBoot);
        EXPECT_EQ(g_backFromDemo, 0);
        EXPECT_EQ(queued(BGM_CMD_PRELOAD, "mv580_00.wav"), c.musicRestarted);
        delete t;
    }
}

// Cancel on the last entry (Quit) chooses it; elsewhere it only moves the cursor there.
TEST_F(TitleTest, CancelQuitsFromTheLastEntryAndElsewhereMovesThere) {
    for (int from = 0; from < kTitleMainEntries; from++) {
        SCOPED_TRACE(from);
        TitleInf* t = open(kTitleFromBoot);
        ASSERT_NE(t, nullptr);
        toMenu(t);
        t->m_mainCursor.m_cursor = from;
        m_sounds.clear();
        frame(kBtnEsc);
        EXPECT_EQ(t->m_mainCursor.m_cursor, kTitleEntryQuit);
        if (from == kTitleEntryQuit) {
            EXPECT_EQ(t->m_subState, 3) << "chosen";
            EXPECT_EQ(m_sounds, std::vector<int>{7});
            for (int i = 0; i < 40 && t->m_state != kTitleWaitScene; i++) frame(0);
            EXPECT_EQ(t->m_state, kTitleWaitScene);
            EXPECT_EQ(g_mother.m_nextScene, kSceneQuit);
        } else {
            EXPECT_EQ(t->m_subState, 2) << "still choosing";
            EXPECT_EQ(m_sounds, std::vector<int>{9});
            EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
        }
        delete t;
        g_mother.m_nextScene = kSceneTitle;
    }
}

// Only shot, second, Enter and Esc count as the player being there; arrows and slow do not. At
// 1800 idle frames the next demo is due; without a demo to play the menu stays.
TEST_F(TitleTest, OnlyTheAwakeButtonsResetTheIdleCountAndAnIdleMenuMovesOnToTheNextDemo) {
    const struct {
        uint32_t held;
        bool counts;
    } cases[] = {{kBtnDown, true}, {kBtnUp, true}, {kBtnSlow, true}, {kBtnSecond, false}, {kBtnEsc, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        TitleInf* t = open(kTitleFromBoot);
        ASSERT_NE(t, nullptr);
        toMenu(t);
        g_idleCount = 0;
        for (int i = 0; i < 30; i++) frame(c.held);
        EXPECT_EQ(g_idleCount, c.counts ? 30 : 0);
        delete t;
    }
    TitleInf* t = open(kTitleFromBoot);
    ASSERT_NE(t, nullptr);
    toMenu(t);
    std::vector<int> demos;
    for (int k = 0; k < 5; k++) {
        g_idleCount = kTitleIdleFrames - 2;
        demos.push_back(g_demoNumber);
        frame(0);
        EXPECT_EQ(g_idleCount, kTitleIdleFrames - 1);
        frame(0);
        EXPECT_EQ(g_idleCount, 0) << "the count starts again";
        EXPECT_EQ(t->m_state, kTitleMainMenu);
        EXPECT_EQ(g_mother.m_nextScene, kSceneTitle) << "no replay to hand over to";
    }
    EXPECT_EQ(demos, (std::vector<int>{0, 1, 2, 3, 0}));
}

// Which clear screen runs follows the score's flags and the cleared scenes; once shown it is not
// shown again.
TEST_F(TitleTest, TheClearScreensFollowTheScoreFlagsAndShowOnce) {
    const struct {
        uint32_t flags;
        bool allClear;
        int scripts;  // of the file shown: 1 "clear0.anm", 2 "clear1.anm", 0 none
        uint32_t after;
    } cases[] = {
        {0, false, 0, 0},
        {kScoreSecondCharacter, false, 1, kScoreSecondCharacter | kScoreSecondAnnounced},
        {kScoreSecondCharacter | kScoreSecondAnnounced, false, 0,
         kScoreSecondCharacter | kScoreSecondAnnounced},
        {kScoreSecondCharacter | kScoreSecondAnnounced | kScoreAllClearShown, false, 0,
         kScoreSecondCharacter | kScoreSecondAnnounced},
        {kScoreSecondCharacter | kScoreSecondAnnounced, true, 2,
         kScoreSecondCharacter | kScoreSecondAnnounced | kScoreAllClearShown},
        {kScoreSecondCharacter | kScoreSecondAnnounced | kScoreAllClearShown, true, 0,
         kScoreSecondCharacter | kScoreSecondAnnounced | kScoreAllClearShown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags * 10 + c.allClear);
        for (auto& row : g_score->m_scenes)
            for (ScoreSceneDataInf& s : row) s.m_flags = c.allClear ? kSceneCleared : 0;
        g_score->m_system.m_flags = c.flags;
        g_score->m_system.m_lastLevel = 3;
        TitleInf* t = open(kTitleFromBoot);
        ASSERT_NE(t, nullptr);
        frame(0);
        SprtGroupInf* g = m_ctrl->m_slots[kTitleClearAnmSlot].load();
        EXPECT_EQ(g ? g->m_scriptCount : 0, c.scripts);
        if (c.scripts) {
            EXPECT_NE(t->m_state, kTitleMainMenu) << "the menu waits";
            for (int i = 0; i < 130; i++) frame(0);
            EXPECT_NE(m_ctrl->m_slots[kTitleClearAnmSlot].load(), nullptr) << "a button ends it";
            frame(kBtnShot);
            for (int i = 0; i < 70; i++) frame(0);
            EXPECT_EQ(m_ctrl->m_slots[kTitleClearAnmSlot].load(), nullptr);
            EXPECT_EQ(g_score->m_system.m_lastLevel, 0);
        }
        frame(0);
        EXPECT_EQ(g_score->m_system.m_flags, c.after);
        EXPECT_EQ(t->m_state, kTitleMainMenu);
        delete t;
    }
}

// The manual opens the help screen with the frame and its caption, and comes back to the menu
// when the help screen is done; without its file the help screen is done at once.
TEST_F(TitleTest, TheManualOpensTheHelpScreenAndComesBack) {
    for (bool file : {true, false}) {
        SCOPED_TRACE(file);
        if (!file) MemFiles::files().erase("help.anm");
        TitleInf* t = open(kTitleFromBoot);
        ASSERT_NE(t, nullptr);
        toMenu(t);
        t->m_mainCursor.m_cursor = kTitleEntryManual;
        frame(kBtnEnter);
        for (int i = 0; i < 60 && t->m_state != kTitleManual; i++) frame(0);
        ASSERT_EQ(t->m_state, kTitleManual);
        frame(0);
        EXPECT_NE(t->m_sprites[130].getSprt(), nullptr);
        EXPECT_NE(t->m_sprites[136].getSprt(), nullptr);
        if (file) {
            ASSERT_NE(g_help, nullptr);
            for (int i = 0; i < 200 && g_help && g_help->m_step.load() != HelpInf::kStepMenu; i++) frame(0);
            for (int i = 0; i < 30; i++) frame(0);
            EXPECT_EQ(t->m_state, kTitleManual) << "the help screen runs";
            frame(kBtnEsc);
        }
        for (int i = 0; i < 100 && t->m_state == kTitleManual; i++) frame(0);
        EXPECT_EQ(t->m_state, kTitleMainMenu);
        EXPECT_EQ(g_help, nullptr);
        EXPECT_EQ(t->m_help, nullptr);
        delete t;
    }
}

// A game's set-up hides the menu from its own thread; the title's next pass ends the frame and
// restarts its timer, the menu takes no more keys, and 60 frames later the title may go.
TEST_F(TitleTest, HidingTheMenuGivesItSixtyFramesBeforeTheTitleMayGo) {
    TitleInf* t = open(kTitleFromBoot);
    ASSERT_NE(t, nullptr);
    toMenu(t);
    for (int i = 0; i < 100; i++) frame(0);
    EXPECT_FALSE(t->menuGone()) << "never hidden";
    std::thread([t] { t->hideMenuSprts(); }).join();
    for (int i = 0; i < kTitleHideFrames; i++) {
        EXPECT_FALSE(t->menuGone()) << i;
        // The game has the keys now: cancels reach the menu no more.
        frame(i % 2 ? 0u : uint32_t(kBtnEsc));
    }
    EXPECT_TRUE(t->menuGone());
    EXPECT_EQ(t->m_mainCursor.m_cursor, kTitleEntryStart);
    EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
}

// Until its loader has read the files and written the scene table, the title takes no keys: a
// player hammering decide from the first frame starts no game (its set-up reads that table).
TEST_F(TitleTest, KeysBeforeTheLoaderIsDoneStartNothing) {
    TitleInf* t = TitleInf::create(kTitleFromBoot);
    ASSERT_NE(t, nullptr);
    // No texture step runs, so the loader waits inside its first file.
    for (int i = 0; i < 120; i++) {
        m_in.push(keysForButtons(i % 2 ? 0u : uint32_t(kBtnShot | kBtnEnter)));
        pollInput(1);
        g_funcCtrl->runCalc();
        g_funcCtrl->runDraw();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(t->m_ready.load());
    EXPECT_FALSE(t->m_flags.load() & kTitleLoaded);
    EXPECT_EQ(t->m_state, kTitleStart);
    EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
    // Once loaded, the same keys choose the menu's first entry.
    waitFor([t] { return t->m_ready.load(); }, [this] { m_ctrl->postloadAnimStep(); });
    ASSERT_TRUE(t->m_ready.load()) << log();
    toMenu(t);
    frame(kBtnShot);
    EXPECT_EQ(t->m_mainCursor.m_cursor, kTitleEntryStart);
    EXPECT_EQ(t->m_subState, 3) << "chosen";
}

// Deleted while its loader still waits for its files, the title stops the loader before it
// frees anything: the loader's own end (here a failed load) is over when the delete returns.
TEST_F(TitleTest, ADeleteDuringTheLoadStopsTheLoaderFirst) {
    TitleInf* t = TitleInf::create(kTitleFromBoot);
    ASSERT_NE(t, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_mother.m_mainFlags |= kMainCloseRequest;  // the loader's wait for its textures gives up
    delete t;
    EXPECT_EQ(g_title, nullptr);
    EXPECT_NE(log().find("Couldn't find title data. Load failed.\r\n"), std::string::npos) << log();
}

}  // namespace
