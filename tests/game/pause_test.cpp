// The pause and result overlay without a running game: the hint parser's cuts, each menu path
// to its scene request, the game speed kept while it shows, the fail screen's hint rotation, the
// clear screen's record update and unlocks, and S with no photo shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "core/sound.h"
#include "core/support/anmfiles.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/scene.h"
#include "game/score.h"
#include "game/support/gamerun.h"
#include "soundgen.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// ---- The hint file ----

struct HintCase {
    const char* name;
    std::string text;
    int group;
    int count;
    int hint;  // the hint whose lines are checked, -1 none
    std::string first, second;
};

// Each text is parsed into its own table, and both the group's count and the sum over all groups
// must match. A hint that was merely filed under the wrong group therefore fails as well.
TEST(PauseHints, ParsesGroupsAndCutsEverythingPastItsRoom) {
    // Eleven hints for group 3, numbered from 0. Ten fit, so "hint 9" must be the last one kept
    // and "hint 10" the one dropped.
    std::string eleven;
    for (int i = 0; i < 11; i++) eleven += "level:3\nhint " + std::to_string(i) + "\nsecond\n";
    // The limits show in the rows: of 60 characters 43 are kept, and of the groups 10 and 11 the
    // first is stored while the second is dropped without harming the hint that follows it.
    const HintCase cases[] = {
        {"two hints", "# c\n\nlevel:0\na\nb\nlevel:0\nc\nd\n", 0, 2, 1, "c", "d"},
        {"crlf and comments between", "level:1\r\n#x\r\none\r\n\r\ntwo\r\n", 1, 1, 0, "one", "two"},
        {"end stops", "level:0\na\nb\nend\nlevel:0\nc\nd\n", 0, 1, 0, "a", "b"},
        {"long line cut", "level:2\n" + repeat('x', 60) + "\ny\n", 2, 1, 0, repeat('x', 43), "y"},
        {"group past the last dropped", "level:11\na\nb\nlevel:10\nc\nd\n", 10, 1, 0, "c", "d"},
        {"negative group dropped", "level:-1\na\nb\n", 0, 0, -1, "", ""},
        {"eleventh hint dropped", eleven, 3, 10, 9, "hint 9", "second"},
        {"hint cut short by the file", "level:4\nonly", 4, 1, 0, "only", ""},
    };
    for (const HintCase& c : cases) {
        HintTableInf t;
        // The vector carries no terminating zero, so the parser has nothing but the size to stop
        // at. This matters most for the text that ends in the middle of a hint.
        const std::vector<uint8_t> b = bytes(c.text);
        parseHints(b.data(), b.size(), &t);
        EXPECT_EQ(t.m_count[c.group], c.count) << c.name;
        // With one group expected to hold everything, the sum equals that group's count exactly
        // when no other group received a hint.
        int total = 0;
        for (int g = 0; g < kHintGroups; g++) total += t.m_count[g];
        EXPECT_EQ(total, c.count) << c.name;
        if (c.hint >= 0) {
            EXPECT_EQ(std::string(t.m_lines[c.group][c.hint][0]), c.first) << c.name;
            EXPECT_EQ(std::string(t.m_lines[c.group][c.hint][1]), c.second) << c.name;
        }
    }
}

// ---- The overlay ----

constexpr int kHints = 3;

// Fixture that drives the overlay by hand. The overlay is steered through globals: keys go in
// through g_input, and results come out in g_mother.m_nextScene, g_gameSpeed and g_sound. SetUp
// and TearDown both put these back so that one test cannot colour the next.
struct PauseTest : SprtManagerTest {
    std::string m_dir;
    void SetUp() override {
        SprtManagerTest::SetUp();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/mvpauseXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The slash at the end lets file and folder names be appended to m_dir directly.
        m_dir = std::string(tmpl) + "/";
        g_funcCtrl = new FuncCtrlInf();
        g_gameSpeed = 1.0f;
        g_input[0] = InputInf();
        resetGameState(&g_gameState);
        // Starting from kSceneNone makes a request visible: whatever else is found here later was
        // asked for by the overlay.
        g_mother.m_nextScene = kSceneNone;
        std::string hints;
        // All the hints go into group 0, so the rotation test sees a group of exactly kHints
        // entries.
        for (int i = 0; i < kHints; i++) hints += "level:0\nhint " + std::to_string(i) + "\nline two\n";
        put("help.txt", bytes(hints));
        clearSounds();
    }
    // The overlay and the score are released while g_funcCtrl still exists. Release must also cope
    // with there being no overlay, since the failed creation test and the tests that release it
    // themselves end up here too.
    void TearDown() override {
        PauseInf::release();
        ScoreInf::release();
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        g_gameSpeed = 1.0f;
        g_input[0] = InputInf();
        g_mother.m_nextScene = kSceneNone;
        MemFiles::files().erase("help.txt");
        std::filesystem::remove_all(m_dir);
        SprtManagerTest::TearDown();
    }
    // An id of -1 with a count of 0 marks a free request slot. Calling this just before a step
    // makes soundRequested answer for that step alone.
    void clearSounds() {
        for (int i = 0; i < SE_REQUEST_SLOTS; i++) {
            g_sound.m_reqIds[i] = -1;
            g_sound.m_reqCounts[i] = 0;
        }
    }
    bool soundRequested(int id) const {
        // Both conditions are needed: an id counts as requested only while its count is above
        // zero.
        for (int i = 0; i < SE_REQUEST_SLOTS; i++)
            if (g_sound.m_reqIds[i] == id && g_sound.m_reqCounts[i] > 0) return true;
        return false;
    }
    // Returns null when the creation fails, so callers assert on the result before they use it.
    PauseInf* make(int mode = kGamePlay) {
        PauseInf* p = PauseInf::create(mode);
        if (p) p->enable();
        return p;
    }
    ScoreInf* score() { return ScoreInf::create(m_dir.c_str()); }
    // One frame with `pressed` newly pressed.
    void frame(PauseInf* p, uint32_t pressed = 0) {
        // The press is set for a single calc and taken away again after it, so a key never counts
        // twice. The repeat bits stay clear, which keeps menu movement to one step per call.
        g_input[0].m_pressed = pressed;
        g_input[0].m_repeat = 0;
        p->calc();
        g_input[0].m_pressed = 0;
    }
    void idle(PauseInf* p, int n) {
        for (int i = 0; i < n; i++) frame(p);
    }
};

TEST_F(PauseTest, MissingHintFileFailsTheCreation) {
    MemFiles::files().erase("help.txt");
    // With the log emptied first, the message searched for below can only come from this creation.
    g_log.clear();
    EXPECT_EQ(PauseInf::create(kGamePlay), nullptr);
    EXPECT_EQ(g_pause, nullptr);
    EXPECT_NE(std::string(g_log.m_text).find("Couldn't find screen config data. Load failed."),
              std::string::npos);
}

struct MenuPath {
    const char* name;
    int mode;
    bool replayEnd;
    std::vector<uint32_t> keys;  // one press per frame once the menu listens
    int32_t scene;               // the request left, kSceneNone for none
    int32_t state;               // where the overlay ends up
};

// Walks each path from a new overlay: open, wait for the menu, press one key per frame, wait for
// the closing, then compare the scene request and the final state.
TEST_F(PauseTest, EachMenuPathReachesItsScene) {
    // The menu runs resume, quit, save replay, retry, so one step up from resume wraps to retry.
    // At a replay's end the cursor starts on quit: up passes resume and lands on retry, and a
    // second up passes the save item and returns to quit.
    const MenuPath paths[] = {
        {"resume", kGamePlay, false, {kBtnShot}, kSceneNone, PauseInf::kIdle},
        {"esc resumes", kGamePlay, false, {kBtnEsc}, kSceneNone, PauseInf::kIdle},
        {"quit", kGamePlay, false, {kBtnDown, kBtnEnter}, kSceneTitle, PauseInf::kIdle},
        {"retry by wrapping up", kGamePlay, false, {kBtnUp, kBtnShot}, kSceneRetry, PauseInf::kIdle},
        {"R retries", kGamePlay, false, {kBtnR}, kSceneRetry, PauseInf::kIdle},
        {"Q quits", kGamePlay, false, {kBtnQ}, kSceneTitle, PauseInf::kIdle},
        {"replay retry skips disabled items",
         kGameReplay,
         false,
         {kBtnUp, kBtnShot},
         kSceneRetryReplay,
         PauseInf::kIdle},
        {"replay-end menu starts on quit", kGameReplay, true, {kBtnShot}, kSceneTitle, PauseInf::kIdle},
        {"replay-end menu ignores esc, R and Q",
         kGameReplay,
         true,
         {kBtnEsc, kBtnR, kBtnQ},
         kSceneNone,
         PauseInf::kMenu},
        {"replay-end menu goes round quit and retry only",
         kGameReplay,
         true,
         {kBtnUp, kBtnUp, kBtnShot},
         kSceneTitle,
         PauseInf::kIdle},
    };
    for (const MenuPath& m : paths) {
        PauseInf* p = make(m.mode);
        ASSERT_NE(p, nullptr);
        g_mother.m_nextScene = kSceneNone;
        if (m.replayEnd) p->openReplayMenu();
        else p->openMenu();
        // The menu takes no keys while it opens. Eleven frames carry it past that, and the
        // assertion below stops a path whose keys would otherwise be lost.
        idle(p, 11);
        ASSERT_EQ(p->m_state, PauseInf::kMenu) << m.name;
        for (uint32_t k : m.keys) frame(p, k);
        // Closing takes several frames too, so the request and the state are read only after it
        // has had time to finish.
        idle(p, 14);
        EXPECT_EQ(g_mother.m_nextScene, m.scene) << m.name;
        EXPECT_EQ(p->m_state, m.state) << m.name;
        // The next path has to begin with a new overlay, without the cursor or state this one
        // left.
        PauseInf::release();
    }
}

TEST_F(PauseTest, TheMenuHoldsTheGameSpeedAtOneAndGivesItBack) {
    PauseInf* p = make();
    ASSERT_NE(p, nullptr);
    // A speed other than 1 is set before the menu opens, otherwise holding it at one and giving it
    // back would look the same.
    g_gameSpeed = 0.5f;
    clearSounds();
    p->openMenu();
    EXPECT_FLOAT_EQ(g_gameSpeed, 1.0f);
    EXPECT_TRUE(soundRequested(kPauseSeOpened));
    idle(p, 11);
    // Moving down and back up shows that the speed stays at one while keys are handled, and leaves
    // the cursor on resume for the press that follows.
    frame(p, kBtnDown);
    EXPECT_FLOAT_EQ(g_gameSpeed, 1.0f);
    frame(p, kBtnUp);
    frame(p, kBtnShot);
    idle(p, 14);
    EXPECT_EQ(p->m_state, PauseInf::kIdle);
    EXPECT_FLOAT_EQ(g_gameSpeed, 0.5f);
}

// Sprites behind the overlay keep running while it shows; whatever they draw from the game's
// generator must not move play on, so each screen gives the generator back as it found it.
TEST_F(PauseTest, TheGamesGeneratorComesBackAsItWasWhenEachScreenCloses) {
    struct Case {
        const char* name;
        void (*open)(PauseInf*);
        std::vector<uint32_t> keys;  // pressed once the screen is open, a frame each
        // The pause menu and the prompt go back to idle and can open again, while the result
        // screens end in kFinished.
        int32_t end;
    } cases[] = {
        {"pause menu resumed", [](PauseInf* p) { p->openMenu(); }, {kBtnEsc}, PauseInf::kIdle},
        {"pause menu quit", [](PauseInf* p) { p->openMenu(); }, {kBtnQ}, PauseInf::kIdle},
        {"prompt", [](PauseInf* p) { p->showPrompt(0); }, {kBtnShot}, PauseInf::kIdle},
        {"fail screen retried", [](PauseInf* p) { p->openFailScreen(); }, {kBtnShot}, PauseInf::kFinished},
        {"clear screen quit",
         [](PauseInf* p) { p->openClearScreen(); },
         {kBtnEsc, kBtnEsc},
         PauseInf::kFinished},
    };
    for (const Case& c : cases) {
        PauseInf* p = make();
        ASSERT_NE(p, nullptr);
        // The values are arbitrary but set after the creation and right before the opening, so
        // they are what the screen finds and has to restore.
        g_rand.m_state = 0x3c5a;
        g_rand.m_count = 77;
        c.open(p);
        auto step = [&](uint32_t k) {
            // Draws before the overlay's calc, as something running behind it would. The draw in
            // the closing frame therefore also comes before the restore and is undone with the
            // rest.
            g_rand.rand32();  // a sprite behind the menu
            frame(p, k);
        };
        for (int i = 0; i < 12; i++) step(0);
        for (uint32_t k : c.keys) step(k);
        // The loop must stop as soon as the overlay is gone. One more step would draw from the
        // generator after it was restored and fail the checks below. The bound of 20 keeps a
        // screen that never closes from hanging the test.
        for (int i = 0; i < 20 && p->isShowing(); i++) step(0);
        EXPECT_EQ(p->m_state, c.end) << c.name;
        EXPECT_EQ(g_rand.m_state, 0x3c5a) << c.name;
        EXPECT_EQ(g_rand.m_count, 77u) << c.name;
        PauseInf::release();
    }
}

// On the null audio device: the menu stops the effects that play, and resuming plays on those
// (from where they stood), not the ones that had ended.
TEST_F(PauseTest, ResumingPlaysOnTheEffectsTheMenuStopped) {
    // A short wave of 2000 samples stands in for every effect, so the one-shot is over within the
    // 2500 frames rendered below while the looping one keeps going.
    const std::vector<uint8_t> wave =
        makeWaveFile(1, 44100, 16, pcm16Bytes(std::vector<int16_t>(2000, 9000)));
    for (const char* n : g_seWaveNames) put(n, wave);
    // With the null output no time passes by itself. Buffers advance only when renderFrames is
    // called, which makes the positions below exact.
    SoundInf::s_outputKind = AUDIO_OUTPUT_NULL;
    g_sound.startInitThread(nullptr);
    g_sound.startLoadThread();
    ASSERT_EQ(g_sound.completeInit(), 0) << log();
    const int loop = 21, ended = 9;
    mvp::AudioBuffer* loopBuf = g_sound.m_slots[loop].m_buffer;
    mvp::AudioBuffer* endedBuf = g_sound.m_slots[ended].m_buffer;
    ASSERT_NE(loopBuf, nullptr);
    ASSERT_NE(endedBuf, nullptr);
    g_sound.playSe(loop);
    g_sound.playSe(ended);
    // playSe only leaves a request; update is what starts the buffers, so it has to run before
    // anything is rendered.
    g_sound.update();
    g_sound.m_manager->m_null->renderFrames(2500);  // past the end of the one-shot
    ASSERT_TRUE(loopBuf->isPlaying());
    ASSERT_FALSE(endedBuf->isPlaying());
    for (bool resume : {true, false}) {
        PauseInf* p = make();
        ASSERT_NE(p, nullptr);
        // The loop must be playing when the menu opens, or the check that opening stops it would
        // prove nothing.
        if (!loopBuf->isPlaying()) {
            g_sound.playSe(loop);
            g_sound.update();
        }
        p->openMenu();
        EXPECT_FALSE(loopBuf->isPlaying());
        // Read after the menu has stopped the buffer. Nothing is rendered from here to the end of
        // the round, so a resumed buffer must stand at exactly this position; one restarted from
        // the beginning would not.
        const uint32_t at = loopBuf->position();
        idle(p, 11);
        frame(p, resume ? kBtnEsc : kBtnQ);
        idle(p, 13);
        EXPECT_EQ(loopBuf->isPlaying(), resume) << "the loop plays on only when the game does";
        if (resume) {
            EXPECT_EQ(loopBuf->position(), at);
        }
        EXPECT_FALSE(endedBuf->isPlaying());
        PauseInf::release();
    }
    // The threads are told to stop and waited for before shutdown takes away what they work on.
    g_sound.requestAbort();
    g_sound.waitThreads();
    g_sound.shutdown();
    // The output kind is static and would otherwise stay on the null device for later tests.
    SoundInf::s_outputKind = AUDIO_OUTPUT_SDL;
}

TEST_F(PauseTest, TheReplaySavePathAsksFirstTakesANameAndSaysWhenTheSaveFailed) {
    // The entered name is kept in g_score, so the score has to exist before the name entry is
    // used.
    ASSERT_NE(score(), nullptr);
    PauseInf* p = make();
    ASSERT_NE(p, nullptr);
    p->openMenu();
    idle(p, 11);
    // Two steps down from resume, past quit, reach the save item.
    frame(p, kBtnDown);
    frame(p, kBtnDown);
    frame(p, kBtnShot);
    ASSERT_EQ(p->m_state, PauseInf::kConfirm);
    idle(p, 31);
    EXPECT_EQ(p->m_cursor.m_cursor, 1);  // the question starts on "no"
    frame(p, kBtnShot);                  // no: back to the menu, on the save item
    idle(p, 21);
    ASSERT_EQ(p->m_state, PauseInf::kMenu);
    EXPECT_EQ(p->m_cursor.m_cursor, PauseInf::kItemSaveReplay);
    frame(p, kBtnShot);
    idle(p, 31);
    // The question starts on "no" again, so "yes" is one step up.
    frame(p, kBtnUp);
    frame(p, kBtnShot);  // yes
    idle(p, 21);
    ASSERT_EQ(p->m_state, PauseInf::kSlotList);
    idle(p, 10);
    frame(p, kBtnDown);
    frame(p, kBtnShot);  // slot 2
    ASSERT_EQ(p->m_state, PauseInf::kNameEntry);
    idle(p, 10);
    frame(p, kBtnShot);  // "A"
    frame(p, kBtnUp);    // to the last row, then left round to "end"
    frame(p, kBtnLeft);
    g_log.clear();
    frame(p, kBtnShot);
    EXPECT_EQ(p->m_state, PauseInf::kSlotList);
    // No recording exists in this test, so the save must fail. The screen still returns to the
    // slot list and carries the failure in m_saveResult.
    EXPECT_EQ(p->m_saveResult, -1);
    EXPECT_NE(std::string(g_log.m_text).find("could not be saved in slot 2"), std::string::npos)
        << g_log.m_text;
    // The single letter is padded with blanks to eight characters, and the name is kept even
    // though the save failed.
    EXPECT_EQ(std::string(g_score->m_system.m_name), "A       ");
    // Leaving the pause menu's slot list ends the game.
    idle(p, 10);
    frame(p, kBtnEsc);
    idle(p, 14);
    EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
}

// With the attempt being recorded, the name entry's end writes the slot's file, and the list, read
// again from the files, shows it; a damaged slot file is an empty line, never a failed screen.
TEST_F(PauseTest, WithARecordingTheNamedSaveWritesTheSlotFileThatTheListThenShows) {
    ASSERT_NE(score(), nullptr);
    // The replay folder is looked up under g_main.m_dataFolder, so it is pointed at the temporary
    // directory for this test and put back at the end.
    const std::string savedFolder = g_main.m_dataFolder;
    g_main.m_dataFolder = m_dir;
    std::filesystem::create_directories(m_dir + REPLAY_FOLDER);
    const std::string damaged = m_dir + REPLAY_FOLDER + "/mv580_01.rpy";
    // Twelve bytes of plain text in the first slot's file: the file exists but is no replay, which
    // is a different case from the missing file of the second slot.
    ASSERT_EQ(writeFile(damaged.c_str(), "not a replay", 12), 0);
    // The recording has to exist before the name is confirmed, since it supplies the data for the
    // slot file. This is the difference from the failing save in the test above.
    ReplayInf* rec = ReplayInf::create(kReplayRecord);
    ASSERT_NE(rec, nullptr);
    PauseInf* p = make();
    ASSERT_NE(p, nullptr);
    p->openMenu();
    idle(p, 11);
    frame(p, kBtnDown);
    frame(p, kBtnDown);
    frame(p, kBtnShot);  // save replay
    idle(p, 31);
    frame(p, kBtnUp);
    frame(p, kBtnShot);  // yes
    idle(p, 21);
    ASSERT_EQ(p->m_state, PauseInf::kSlotList);
    EXPECT_EQ(p->m_slotInfo[0], nullptr) << "the damaged file is an empty slot";
    EXPECT_EQ(p->m_slotInfo[1], nullptr);
    idle(p, 10);
    frame(p, kBtnDown);
    frame(p, kBtnShot);  // slot 2
    ASSERT_EQ(p->m_state, PauseInf::kNameEntry);
    EXPECT_NE(rec->m_file.m_data.m_timeStamp, 0) << "the header is stamped when the name entry opens";
    idle(p, 10);
    frame(p, kBtnShot);  // "A"
    frame(p, kBtnUp);
    frame(p, kBtnLeft);  // "end"
    frame(p, kBtnShot);
    EXPECT_EQ(p->m_state, PauseInf::kSlotList);
    EXPECT_EQ(p->m_saveResult, 0) << g_log.m_text;
    ASSERT_NE(p->m_slotInfo[1], nullptr) << "the saved slot is read again";
    EXPECT_EQ(std::string(p->m_slotInfo[1]->m_file.m_data.m_name), "A       ");
    EXPECT_EQ(p->m_slotInfo[0], nullptr);
    // The pause menu's save marks where the recording was cut.
    const std::vector<uint8_t>& input = p->m_slotInfo[1]->m_file.m_stage.m_input;
    // The length is checked first because back() on an empty vector is undefined.
    ASSERT_GE(input.size(), 3u);
    EXPECT_EQ(input.back(), REPLAY_END_BYTE);
    // Leaving the list lets go of the slot files' headers.
    idle(p, 10);
    frame(p, kBtnEsc);
    for (ReplayInf* info : p->m_slotInfo) EXPECT_EQ(info, nullptr);
    // The overlay goes first, while the recording it saved from is still there.
    PauseInf::release();
    ReplayInf::destroy(rec);
    g_main.m_dataFolder = savedFolder;
}

TEST_F(PauseTest, AResultScreensSlotListGoesBackToItsMenu) {
    PauseInf* p = make();
    ASSERT_NE(p, nullptr);
    p->openFailScreen();
    // Three frames are enough for the fail screen to take keys; it does not need the longer wait
    // used for the pause menu.
    idle(p, 3);
    frame(p, kBtnDown);
    frame(p, kBtnDown);
    frame(p, kBtnShot);
    ASSERT_EQ(p->m_state, PauseInf::kFailSlots);
    idle(p, 10);
    frame(p, kBtnEsc);
    EXPECT_EQ(p->m_state, PauseInf::kFail);
    EXPECT_EQ(p->m_cursor.m_cursor, PauseInf::kFailSaveReplay);
    // The cursor must have the fail menu's four items again, or its wrapping would follow the
    // wrong length.
    EXPECT_EQ(p->m_cursor.m_count, 4);
    // Leaving this list requests no scene, unlike the pause menu's list, where leaving ends the
    // game.
    EXPECT_EQ(g_mother.m_nextScene, kSceneNone);
}

TEST_F(PauseTest, FailScreenHintsRotateWrapAndLeaveTheUnlockFlagsAlone) {
    ASSERT_NE(score(), nullptr);
    // Two flag bits are set beforehand so that a hint counter written over them, or flags cleared
    // by mistake, would show.
    g_score->m_system.m_flags = kScoreSecondCharacter | kScoreAllClearShown;
    const uint32_t flags = g_score->m_system.m_flags;
    PauseInf* p = make();
    ASSERT_NE(p, nullptr);
    std::vector<int> shown;
    // Two openings more than there are hints, so the sequence has to wrap: 0, 1, 2, 0, 1.
    for (int i = 0; i < kHints + 2; i++) {
        p->openFailScreen();
        shown.push_back(p->m_hintShown);
        EXPECT_EQ(p->m_state, PauseInf::kFailShown);
        // The state is set back by hand, so the next opening starts from idle without running the
        // closing, which would also request a scene.
        p->m_state = PauseInf::kIdle;
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1}));
    // The counter names the next hint to show. After the fifth opening showed hint 1 it stands at
    // 2.
    EXPECT_EQ(g_score->m_system.m_hintCounters[0], 2);
    EXPECT_EQ(g_score->m_system.m_flags, flags);
    // A stored counter past the group's hints still names one of them.
    g_score->m_system.m_hintCounters[0] = 200;
    p->openFailScreen();
    // With three hints, 200 leaves a remainder of 2, so the last hint is shown and nothing past
    // the group is read.
    EXPECT_EQ(p->m_hintShown, 200 % kHints);
}

struct ResultPath {
    const char* name;
    bool clear;
    std::vector<uint32_t> keys;
    int32_t scene;
};

TEST_F(PauseTest, EachResultScreenPathReachesItsScene) {
    // Cancel on the fail screen only moves the cursor to quit and a further press chooses it,
    // while on the clear screen, already on quit, it leaves at once. Up from the clear screen's
    // quit gives next, and another up wraps to retry.
    const ResultPath paths[] = {
        {"fail retry", false, {kBtnShot}, kSceneRetry},
        {"fail quit", false, {kBtnDown, kBtnShot}, kSceneTitle},
        {"fail cancel moves to quit", false, {kBtnEsc, kBtnShot}, kSceneTitle},
        {"clear starts on quit", true, {kBtnShot}, kSceneTitle},
        {"clear next", true, {kBtnUp, kBtnShot}, kSceneNextScene},
        {"clear retry", true, {kBtnUp, kBtnUp, kBtnShot}, kSceneRetry},
        {"clear cancel on quit leaves", true, {kBtnEsc}, kSceneTitle},
    };
    for (const ResultPath& r : paths) {
        PauseInf* p = make();
        ASSERT_NE(p, nullptr);
        g_mother.m_nextScene = kSceneNone;
        // The first scene of level 0 has one after it, so the clear screen's next item can be
        // chosen here.
        g_gameState.m_level = 0;
        g_gameState.m_index = 0;
        if (r.clear) p->openClearScreen();
        else p->openFailScreen();
        idle(p, 12);
        ASSERT_EQ(p->m_state, r.clear ? PauseInf::kClear : PauseInf::kFail) << r.name;
        for (uint32_t k : r.keys) frame(p, k);
        idle(p, 14);
        EXPECT_EQ(g_mother.m_nextScene, r.scene) << r.name;
        EXPECT_EQ(p->m_state, PauseInf::kFinished) << r.name;
        PauseInf::release();
    }
}

TEST_F(PauseTest, OnALevelsLastSceneNextCannotBeChosen) {
    PauseInf* p = make();
    ASSERT_NE(p, nullptr);
    g_gameState.m_level = 0;
    g_gameState.m_index = 5;  // level 0 holds six scenes
    p->openClearScreen();
    idle(p, 12);
    ASSERT_EQ(p->m_state, PauseInf::kClear);
    frame(p, kBtnUp);
    EXPECT_EQ(p->m_cursor.m_cursor, PauseInf::kClearRetry);  // item 0 is passed over
    // Going down from retry wraps, passes the disabled item 0 again and stops on quit.
    frame(p, kBtnDown);
    EXPECT_EQ(p->m_cursor.m_cursor, PauseInf::kClearQuit);
}

TEST_F(PauseTest, ClearingWritesTheSceneRecordAndAppliesTheUnlock) {
    ASSERT_NE(score(), nullptr);
    PauseInf* p = make();
    ASSERT_NE(p, nullptr);
    // Every unlock scene but the last cleared: clearing the last sets the flag.
    for (int id = 134; id < 138; id++) g_score->sceneData(0, id)->m_flags |= kSceneCleared;
    g_gameState.m_level = 13;
    g_gameState.m_index = 8;
    g_gameState.m_sceneId = 138;
    g_gameState.m_character = 0;
    g_gameState.m_score = 500;
    g_gameState.m_sceneClock.set(321);
    // The other character already holds 900, more than the 500 scored now, so that record shows
    // whether a lower score is kept out.
    g_score->sceneData(1, 138)->m_highScore = 900;
    // The records are read right after this call, so they must be written when the screen opens
    // and not when the player leaves it.
    p->openClearScreen();
    // One clear marks the scene as cleared for both characters, although only the character who
    // played gets the new score.
    for (int c = 0; c < 2; c++) {
        const ScoreSceneDataInf* rec = g_score->sceneData(c, 138);
        EXPECT_TRUE(rec->inUse()) << c;
        EXPECT_TRUE(rec->cleared()) << c;
        EXPECT_EQ(rec->m_sceneId, 138u);
        EXPECT_EQ(rec->m_character, static_cast<uint32_t>(c));
    }
    EXPECT_EQ(g_score->sceneData(0, 138)->m_highScore, 500u);
    EXPECT_EQ(g_score->sceneData(0, 138)->m_highScoreClock, 321u);
    EXPECT_EQ(g_score->sceneData(1, 138)->m_highScore, 900u);  // a lower score never replaces it
    idle(p, 12);
    frame(p, kBtnShot);  // quit
    idle(p, 14);
    EXPECT_TRUE(g_score->m_system.m_flags & kScoreSecondCharacter);

    // With one of them not cleared, both unlock bits go.
    PauseInf::release();
    p = make();
    // kScoreSecondCharacter is still set from the first half. Taking one scene's mark away must
    // remove it together with the announced bit set below, and leave the unrelated
    // kScoreAllClearShown standing.
    g_score->sceneData(0, 135)->m_flags &= ~kSceneCleared;
    g_score->m_system.m_flags |= kScoreSecondAnnounced | kScoreAllClearShown;
    // The second clear is of scene 0, outside the unlock scenes, so it cannot mark scene 135 as
    // cleared again.
    g_gameState.m_level = 0;
    g_gameState.m_sceneId = 0;
    p->openClearScreen();
    idle(p, 12);
    frame(p, kBtnShot);
    idle(p, 14);
    EXPECT_EQ(g_score->m_system.m_flags, static_cast<uint32_t>(kScoreAllClearShown));
}

TEST_F(PauseTest, SWithNoPhotoShownDoesNothing) {
    ASSERT_NE(score(), nullptr);
    PauseInf* p = make();
    ASSERT_NE(p, nullptr);
    p->openFailScreen();
    idle(p, 3);
    ASSERT_EQ(p->m_state, PauseInf::kFail);
    EXPECT_EQ(p->m_photoIndex, -1);
    // Opening the screen may have requested sounds, so the slots are emptied before the key is
    // pressed.
    clearSounds();
    frame(p, kBtnS);
    EXPECT_FALSE(soundRequested(kPauseSeBestShot));
    const ScoreSceneDataInf* rec = g_score->sceneData(0, 0);
    EXPECT_FALSE(rec->inUse());
    // Besides making no sound, the key must neither mark the scene's record nor write the score
    // file.
    EXPECT_FALSE(std::filesystem::exists(m_dir + SCORE_FILE_NAME));
    EXPECT_EQ(p->chooseShownPhoto(), -1);
}

}  // namespace

// ---- In a running game ----

struct PauseInGameTest : PauseTest {
    void SetUp() override {
        PauseTest::SetUp();
        g_gameManagers = GameManagersInf();
        // Installed after g_gameManagers has been reset, since the reset would wipe an earlier
        // installation.
        installPauseManager();
        ASSERT_EQ(setCurrentScene(0, 1, &g_gameState), 0);
        g_mother.m_freshStart = 1;
        g_mother.m_mainFlags = kMainAtStart;
        // Both scenes are the game here, so "nothing requested" reads as kSceneGame in these
        // tests, not as kSceneNone.
        g_mother.m_nextScene = g_mother.m_scene = kSceneGame;
        // The window counts as active from the start; an inactive one would pause the game by
        // itself, as a test below relies on.
        g_main.m_active = 1;
        drainMusicQueue();
    }
    void TearDown() override {
        // The game is deleted before the job thread is stopped and the managers are cleared, the
        // same order the tests use when they start several games.
        delete g_game;
        g_mother.m_jobThread.stop();
        g_gameManagers = GameManagersInf();
        drainMusicQueue();
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        g_mother.m_scene = g_mother.m_nextScene = 0;
        g_main.m_active = 1;
        PauseTest::TearDown();
    }
    // One calc pass of the chain with `pressed` newly pressed.
    void pass(uint32_t pressed = 0) {
        // Unlike frame, this runs the whole calc chain, so the game advances along with the
        // overlay and its pausing can be observed.
        g_input[0].m_pressed = pressed;
        g_funcCtrl->runCalc();
        g_input[0].m_pressed = 0;
    }
};

TEST_F(PauseInGameTest, EscPausesTheGameOnlyOnceItHasRunThirtyFrames) {
    GameInf* g = startGameAndWait(kGamePlay);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g_pause, nullptr);
    pass();
    // The game has run only a frame or so, far short of thirty, so this press must have no effect.
    pass(kBtnEsc);
    EXPECT_EQ(g_pause->m_state, PauseInf::kIdle);
    while (g->m_frameTimer.m_cur < 30) pass();
    pass(kBtnEsc);
    EXPECT_EQ(g_pause->m_state, PauseInf::kMenuOpening);
    EXPECT_TRUE(g->m_flags & kGamePaused);
    // The timer is noted once the menu is opening; it must hold this value until the overlay has
    // closed, and move again on the pass after that.
    const int32_t frozen = g->m_frameTimer.m_cur;
    for (int i = 0; i < 20; i++) pass();
    EXPECT_EQ(g->m_frameTimer.m_cur, frozen);  // the game stands still behind the menu
    pass(kBtnEsc);
    for (int i = 0; i < 14; i++) pass();
    EXPECT_EQ(g_pause->m_state, PauseInf::kIdle);
    EXPECT_FALSE(g->m_flags & kGamePaused);
    pass();
    EXPECT_GT(g->m_frameTimer.m_cur, frozen);
}

TEST_F(PauseInGameTest, LosingTheWindowPausesButADemoNeverDoes) {
    GameInf* g = startGameAndWait(kGamePlay);
    ASSERT_NE(g, nullptr);
    while (g->m_frameTimer.m_cur < 30) pass();
    g_gameState.m_flags |= kGameStateDemo;
    // An inactive window and Esc together give two reasons to pause, and the demo flag must hold
    // off both.
    g_main.m_active = 0;
    pass(kBtnEsc);
    EXPECT_EQ(g_pause->m_state, PauseInf::kIdle);
    g_gameState.m_flags &= ~kGameStateDemo;
    // No key is pressed this time. The window is still inactive, so removing the demo flag alone
    // is enough for the pause.
    pass();
    EXPECT_EQ(g_pause->m_state, PauseInf::kMenuOpening);
}

TEST_F(PauseInGameTest, ThePlayersRequestsOpenTheResultScreens) {
    struct Case {
        int mode;
        bool clear;
        int32_t state;  // after the request
        int32_t scene;  // the request left
    } cases[] = {
        {kGamePlay, false, PauseInf::kFailShown, kSceneGame},
        {kGamePlay, true, PauseInf::kClearShown, kSceneGame},
        {kGameReplay, false, PauseInf::kReplayMenuOpening, kSceneGame},
        {kGameReplay, true, PauseInf::kReplayMenuOpening, kSceneGame},
    };
    for (const Case& c : cases) {
        g_mother.m_nextScene = kSceneGame;
        GameInf* g = startGameAndWait(c.mode);
        ASSERT_NE(g, nullptr);
        pass();
        // The request is only noted here; the screen opens during the next pass, so the state is
        // checked after that.
        if (c.clear) g_pause->requestClearScreen();
        else g_pause->requestFailScreen();
        pass();
        EXPECT_EQ(g_pause->m_state, c.state) << c.mode << c.clear;
        EXPECT_TRUE(g->m_flags & kGamePaused);
        EXPECT_EQ(g_mother.m_nextScene, c.scene);
        // Each row needs a game of its own mode, so the old one and its job thread are finished
        // before the next start.
        delete g_game;
        g_mother.m_jobThread.stop();
    }
}

namespace {

// A prompt asked in the middle of a frame (by the player or the message player) opens at the start
// of the next one: the frame that asked ends at its game speed, as it does in the replay, where no
// prompt opens.
TEST_F(PauseInGameTest, APromptOpensAtTheNextFrameAndNeverInAReplay) {
    for (int mode : {kGamePlay, kGameReplay}) {
        SCOPED_TRACE(mode);
        g_mother.m_nextScene = kSceneGame;
        GameInf* g = startGameAndWait(mode);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g_pause, nullptr);
        pass();
        // A speed other than 1 shows both that the request leaves it alone and that the closed
        // prompt gives it back.
        g_gameSpeed = 0.25f;
        g_pause->openPrompt(-1);
        EXPECT_FALSE(g->m_flags & kGamePaused);
        EXPECT_FLOAT_EQ(g_gameSpeed, 0.25f);
        EXPECT_EQ(g_pause->m_state, PauseInf::kIdle);
        pass();
        if (mode == kGameReplay) {
            EXPECT_EQ(g_pause->m_state, PauseInf::kIdle);
            EXPECT_FALSE(g->m_flags & kGamePaused);
            EXPECT_FLOAT_EQ(g_gameSpeed, 0.25f);
        } else {
            EXPECT_EQ(g_pause->m_state, PauseInf::kPromptOpening);
            EXPECT_TRUE(g->m_flags & kGamePaused);
            EXPECT_FLOAT_EQ(g_gameSpeed, 1.0f);
            // The limit of 100 passes turns a prompt that never gets ready into a failed assertion
            // in place of an endless loop.
            for (int i = 0; i < 100 && g_pause->m_state != PauseInf::kPrompt; i++) pass();
            ASSERT_EQ(g_pause->m_state, PauseInf::kPrompt);
            pass(kBtnEnter);
            for (int i = 0; i < 100 && g_pause->m_state != PauseInf::kIdle; i++) pass();
            EXPECT_EQ(g_pause->m_state, PauseInf::kIdle);
            EXPECT_FALSE(g->m_flags & kGamePaused);
            EXPECT_FLOAT_EQ(g_gameSpeed, 0.25f);
            // Asked once, shown once.
            pass();
            EXPECT_EQ(g_pause->m_state, PauseInf::kIdle);
        }
        // The speed is global, so without this the replay round would start its game at 0.25.
        g_gameSpeed = 1.0f;
        delete g_game;
        g_mother.m_jobThread.stop();
    }
}

}  // namespace
