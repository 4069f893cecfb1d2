// The title's replay list and its idle demos with scripted keys: the list's job reads the slot files
// and the user files of the replay folder (damaged ones are empty rows, other names are not listed),
// the page and row cursors and the last replay's place, the rows' texts, choosing a replay or an
// empty row, and the demos read from the archive after the idle frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/kovthread.h"
#include "core/main.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/replay.h"
#include "game/scene.h"
#include "game/support/titlerun.h"
#include "game/title.h"
#include "replaywriter.h"

namespace {

constexpr int kSeDecide = 7, kSeCancel = 9, kSeMove = 10, kSeEmpty = 17;

ReplaySpec spec(const char* name, int character, int level, int index) {
    ReplaySpec s;
    s.name = name;
    s.character = character;
    s.level = level;
    s.index = index;
    s.score = 4321;
    s.slowRate = 3.0f;
    s.input = replayFrames(std::vector<uint8_t>(120, 0));
    return s;
}

ReplayBytes file(const ReplaySpec& s, const ReplayFileSpec& f = {}) {
    return buildReplayBytes(replayPayload(s), f);
}

struct ReplayListTest : TitleTest {
    std::string m_savedFolder;
    std::string m_savedTz;
    bool m_hadTz = false;

    void SetUp() override {
        TitleTest::SetUp();
        m_savedFolder = g_main.m_dataFolder;
        g_main.m_dataFolder = m_dataDir;
        std::filesystem::create_directories(m_dataDir + "replay");
        g_lastReplayIndex = 0;
        g_replayFileName[0] = 0;
        resetGameState(&g_gameState);
        if (const char* tz = std::getenv("TZ")) {
            m_hadTz = true;
            m_savedTz = tz;
        }
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        TitleTest::TearDown();
        g_main.m_dataFolder = m_savedFolder;
        g_lastReplayIndex = 0;
        g_replayFileName[0] = 0;
        resetGameState(&g_gameState);
        if (m_hadTz) setenv("TZ", m_savedTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    void write(const std::string& name, const ReplayBytes& bytes) {
        std::ofstream(m_dataDir + "replay/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The title on its main menu with the cursor on Replay, then the list open and taking keys.
    TitleInf* openList(int mode = kTitleFromBoot) {
        TitleInf* t = open(mode);
        if (!t) return nullptr;
        if (mode == kTitleFromBoot) {
            toMenu(t);
            t->m_mainCursor.m_cursor = kTitleEntryReplay;
            frame(kBtnEnter);
            for (int i = 0; i < 60 && t->m_state != kTitleReplayList; i++) frame(0);
        } else {
            frame(0);
        }
        EXPECT_EQ(t->m_state, kTitleReplayList);
        for (int i = 0; i < 30; i++) frame(0);
        return t;
    }
    static std::string row(const TitleInf* t, int entry) {
        char out[160];
        // Its result says whether the entry holds a replay; the row shows that as well.
        EXPECT_EQ(t->replayRow(entry, out, sizeof out) == 0, t->m_replays[entry] != nullptr) << entry;
        return out;
    }
};

TEST(ReplayListNames, OnlyUserReplayNamesAreListed) {
    const struct {
        const char* name;
        bool user;
    } cases[] = {
        {"mv580_udABCD.rpy", true},  {"MV580_UD1234.RPY", true},   {"mv580_ud%s%n.rpy", true},
        {"mv580_udABC.rpy", false},  {"mv580_udABCDE.rpy", false}, {"mv580_01.rpy", false},
        {"mv580_udABCD.rpz", false}, {"xv580_udABCD.rpy", false},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isUserReplayName(c.name), c.user) << c.name;
    EXPECT_FALSE(isUserReplayName(nullptr));
}

// The rows' two forms, on the slot page and on the user pages, loaded and empty.
TEST_F(ReplayListTest, RowsShowTheHeaderFieldsOrDashes) {
    ReplaySpec a = spec("ALICE   ", 1, 2, 3);
    a.timeStamp = 1772600760;  // 2026-03-04 05:06 UTC
    a.score = 123456;
    a.slowRate = 12.4f;
    write("mv580_05.rpy", file(a));
    ReplaySpec b = spec("BO", 0, 12, 0);
    b.timeStamp = 0;
    b.score = 7;
    b.slowRate = 0.0f;
    write("mv580_udQ7x1.rpy", file(b));
    // A name with bytes the font lacks.
    ReplaySpec c = spec("A\tB\x81%n", 0, 0, 0);
    write("mv580_07.rpy", file(c));
    TitleInf* t = openList();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(row(t, 4), "    No.05 ALICE     3-4 26/03/04 05:06 123456 12% Quenby ");
    EXPECT_EQ(row(t, 0), "    No.01 --------  *-* --/--/-- --:-- ------ --% ---");
    EXPECT_EQ(row(t, 19), "    No.20 --------  *-* --/--/-- --:-- ------ --% ---");
    EXPECT_EQ(row(t, 20), "User Q7x1 BO EX-1 70/01/01 00:00      7  0% Oza    ");
    EXPECT_EQ(row(t, 21), "User ---- --------  *-* --/--/-- --:-- ------ --% ---");
    EXPECT_EQ(row(t, 6).substr(0, 18), "    No.07 A?B?%n  ");
}

// Slots 1 to 20 fill page 0 by number; user files follow in name order from entry 20; a damaged
// file is an empty entry in its place, other names are not listed, slots past 20 neither.
TEST_F(ReplayListTest, TheJobReadsTheSlotsThenTheUserFiles) {
    write("mv580_01.rpy", file(spec("ONE", 0, 0, 0)));
    write("mv580_20.rpy", file(spec("TWENTY", 1, 1, 2)));
    write("mv580_21.rpy", file(spec("XXI", 0, 0, 0)));
    ReplayBytes cut = file(spec("CUT", 0, 0, 0));
    cut.resize(cut.size() / 2);
    write("mv580_03.rpy", cut);
    write("MV580_UD0001.RPY", file(spec("UPPER", 0, 0, 1)));
    write("mv580_udAAAA.rpy", file(spec("AAAA", 1, 0, 0)));
    write("mv580_udBBBB.rpy", file(spec("BADLEVEL", 0, 99, 0)));
    write("mv580_udCCCC.rpy", file(spec("CCCC", 0, 0, 0)));
    write("mv580_udABC.rpy", file(spec("SHORT", 0, 0, 0)));
    write("notes.txt", file(spec("NOTES", 0, 0, 0)));
    TitleInf* t = openList();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_replayWorker.load(), 0) << "the job has ended";
    EXPECT_FALSE(g_mother.m_jobThread.m_running.load());
    auto name = [t](int e) {
        return t->m_replays[e] ? std::string(t->m_replays[e]->m_file.m_data.m_name) : "-";
    };
    std::vector<std::string> names;
    for (int e = 0; e < 25; e++) names.push_back(name(e));
    // (The writer pads names with zeros.)
    std::vector<std::string> want(25, "-");
    want[0] = "ONE";
    want[19] = "TWENTY";
    want[20] = "UPPER";
    want[21] = "AAAA";
    want[23] = "CCCC";
    EXPECT_EQ(names, want);
    for (int e = 24; e < kTitleReplayEntries; e++) EXPECT_EQ(t->m_replays[e], nullptr) << e;
    EXPECT_EQ(std::string(t->m_replays[20]->m_fileName), "MV580_UD0001.RPY");
    EXPECT_NE(log().find("mv580_03.rpy is damaged"), std::string::npos) << log();
}

// The user pages hold 60 files; more are not read.
TEST_F(ReplayListTest, AtMostSixtyUserFilesAreRead) {
    for (int i = 0; i < 62; i++) {
        char n[32];
        std::snprintf(n, sizeof n, "mv580_ud%04d.rpy", i);
        write(n, file(spec("USER", 0, 0, 0)));
    }
    TitleInf* t = openList();
    ASSERT_NE(t, nullptr);
    for (int e = kTitleReplaySlots; e < kTitleReplayEntries; e++) {
        ASSERT_NE(t->m_replays[e], nullptr) << e;
        char n[32];
        std::snprintf(n, sizeof n, "mv580_ud%04d.rpy", e - kTitleReplaySlots);
        EXPECT_EQ(std::string(t->m_replays[e]->m_fileName), n);
    }
}

// A close request stops the job before it reads anything; its running flag is cleared.
TEST_F(ReplayListTest, TheJobStopsOnAQuitRequest) {
    write("mv580_01.rpy", file(spec("ONE", 0, 0, 0)));
    write("mv580_udAAAA.rpy", file(spec("AAAA", 0, 0, 0)));
    TitleInf* t = open(kTitleFromBoot);
    ASSERT_NE(t, nullptr);
    g_mother.m_mainFlags |= kMainCloseRequest;
    g_mother.m_jobThread.m_running = 1;
    t->m_replayWorker = 1;
    TitleInf::replayListWorker(t);
    g_mother.m_mainFlags &= ~uint32_t(kMainCloseRequest);
    EXPECT_FALSE(g_mother.m_jobThread.m_running.load());
    EXPECT_EQ(t->m_replayWorker.load(), 0);
    for (ReplayInf* r : t->m_replays) EXPECT_EQ(r, nullptr);
}

// A title deleted while its list's job still reads stops the job before the entries go.
TEST_F(ReplayListTest, DeletingTheTitleStopsTheListsJobFirst) {
    for (int i = 0; i < 60; i++) {
        char n[32];
        std::snprintf(n, sizeof n, "mv580_ud%04d.rpy", i);
        write(n, file(spec("USER", 0, 0, 0)));
    }
    TitleInf* t = open(kTitleFromBoot);
    ASSERT_NE(t, nullptr);
    toMenu(t);
    t->setState(kTitleReplayList);
    {
        // The job waits at its first entry while the entries' lock is held here, so that it is
        // still reading when the title goes (it could read all 60 before a loaded machine let
        // this thread look).
        LockHoldInf hold(LOCK_TITLE_QUEUES);
        t->replayList();
        EXPECT_EQ(t->m_replayWorker.load(), 1);
    }
    delete t;
    EXPECT_FALSE(g_mother.m_jobThread.m_running.load());
    EXPECT_EQ(g_title, nullptr);
}

// The list opens on the last replay's page and row; Left and Right turn the pages, Up and Down
// move the row, both wrapping, with the cursor sound; the keys count from the 30th frame.
TEST_F(ReplayListTest, ThePageAndRowCursorsStartAtTheLastReplayAndWrap) {
    g_lastReplayIndex = 47;
    TitleInf* t = open(kTitleFromBoot);
    ASSERT_NE(t, nullptr);
    toMenu(t);
    t->m_mainCursor.m_cursor = kTitleEntryReplay;
    frame(kBtnEnter);
    for (int i = 0; i < 60 && t->m_state != kTitleReplayList; i++) frame(0);
    ASSERT_EQ(t->m_state, kTitleReplayList);
    frame(0);
    EXPECT_EQ(t->m_mainCursor.m_cursor, 2);
    EXPECT_EQ(t->m_itemCursor.m_cursor, 7);
    EXPECT_EQ(g_lastReplayIndex, 0);
    for (int s : {130, 133, 92}) EXPECT_NE(t->m_sprites[s].getSprt(), nullptr) << s;
    frame(kBtnRight);
    EXPECT_EQ(t->m_mainCursor.m_cursor, 2) << "too early";
    for (int i = 0; i < 30; i++) frame(0);
    const struct {
        uint32_t key;
        int page, row;
    } steps[] = {{kBtnRight, 3, 7}, {kBtnRight, 0, 7}, {kBtnLeft, 3, 7},
                 {kBtnUp, 3, 6},    {kBtnDown, 3, 7},  {kBtnDown, 3, 8}};
    for (const auto& s : steps) {
        m_sounds.clear();
        frame(s.key);
        frame(0);
        EXPECT_EQ(t->m_mainCursor.m_cursor, s.page) << s.key;
        EXPECT_EQ(t->m_itemCursor.m_cursor, s.row) << s.key;
        EXPECT_EQ(m_sounds, std::vector<int>{kSeMove}) << s.key;
    }
    t->m_itemCursor.m_cursor = 19;
    frame(kBtnDown);
    EXPECT_EQ(t->m_itemCursor.m_cursor, 0);
    frame(0);
    frame(kBtnUp);
    EXPECT_EQ(t->m_itemCursor.m_cursor, 19);
    // Cancel: back to the menu on its Replay entry, the list's sprites told to go.
    m_sounds.clear();
    frame(kBtnEsc);
    EXPECT_EQ(m_sounds, std::vector<int>{kSeCancel});
    EXPECT_EQ(t->m_state, kTitleMainMenu);
    EXPECT_EQ(t->m_mainCursor.m_cursor, kTitleEntryReplay);
    EXPECT_EQ(t->m_mainCursor.m_count, kTitleMainEntries);
    // The title's sprites run in the world list.
    for (int i = 0; i < 40; i++) m_ctrl->calcWorldList();
    for (int s : {130, 133, 92}) EXPECT_EQ(t->m_sprites[s].getSprt(), nullptr) << s;
    EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
}

// Decide on an empty row only sounds; on a loaded one it chooses that replay, hands over to the
// replay scene, and the title after the replay opens the list on the same row.
TEST_F(ReplayListTest, DecideStartsTheChosenReplayAndTheListComesBackOnItsRow) {
    write("mv580_udAAAA.rpy", file(spec("AAAA", 0, 0, 0)));
    write("mv580_udBBBB.rpy", file(spec("BBBB", 1, 1, 2)));
    TitleInf* t = openList();
    ASSERT_NE(t, nullptr);
    m_sounds.clear();
    frame(kBtnEnter);
    EXPECT_EQ(m_sounds, std::vector<int>{kSeEmpty});
    EXPECT_EQ(t->m_state, kTitleReplayList);
    frame(kBtnRight);
    frame(0);
    frame(kBtnDown);
    frame(0);
    m_sounds.clear();
    for (BgmCommandInf& q : g_sound.m_queue) q.m_command = 0;
    frame(kBtnEnter);
    EXPECT_EQ(m_sounds, std::vector<int>{kSeDecide});
    EXPECT_EQ(std::string(g_replayFileName), "mv580_udBBBB.rpy");
    EXPECT_EQ(g_gameState.m_character, 1);
    EXPECT_EQ(g_gameState.m_level, 1);
    EXPECT_EQ(g_gameState.m_index, 2);
    EXPECT_EQ(g_gameState.m_sceneId, 12);
    EXPECT_EQ(g_gameState.m_selectedSceneId, 12);
    EXPECT_EQ(t->m_selectedSceneId, 12);
    EXPECT_EQ(g_lastReplayIndex, 21);
    EXPECT_EQ(t->m_mainCursor.m_cursor, kTitleEntryReplay) << "the menu's cursor is back";
    for (int i = 0; i < 10 && t->m_state != kTitleWaitScene; i++) frame(0);
    EXPECT_EQ(t->m_state, kTitleWaitScene);
    EXPECT_EQ(g_mother.m_nextScene, kSceneReplay);
    EXPECT_TRUE(queued(BGM_CMD_FADE, "")) << "the music fades";
    delete t;
    g_mother.m_nextScene = kSceneTitle;
    t = openList(kTitleFromReplay);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_mainCursor.m_cursor, 1);
    EXPECT_EQ(t->m_itemCursor.m_cursor, 1);
    EXPECT_NE(t->m_replays[21], nullptr);
    frame(kBtnEsc);
    EXPECT_EQ(t->m_state, kTitleMainMenu);
    EXPECT_EQ(t->m_mainCursor.m_cursor, kTitleEntryReplay);
}

// A file that goes between the listing and the choice: it is still the listed replay that plays.
// Files that fail their checks never reach the list.
TEST_F(ReplayListTest, FilesThatFailTheirChecksAreEmptyRows) {
    const struct {
        const char* what;
        ReplaySpec s;
        ReplayFileSpec f;
    } cases[] = {
        {"level 99", spec("L", 0, 99, 0), {}},
        {"character 7", spec("C", 7, 0, 0), {}},
        {"no such scene", spec("S", 0, 0, 9), {}},
        {"stage of another scene",
         [] {
             ReplaySpec s = spec("X", 0, 0, 1);
             s.sceneId = 5;
             return s;
         }(),
         {}},
        {"frames beyond the payload",
         [] {
             ReplaySpec s = spec("F", 0, 0, 0);
             s.frameCount = 1 << 20;
             return s;
         }(),
         {}},
        {"other magic", spec("M", 0, 0, 0), {{'x', '5', '8', '0'}, 1, -1, -1}},
        {"version 2", spec("V", 0, 0, 0), {{'v', '5', '8', '0'}, 2, -1, -1}},
        {"packed size past the end", spec("P", 0, 0, 0), {{'v', '5', '8', '0'}, 1, 1 << 24, -1}},
        {"short payload", spec("U", 0, 0, 0), {{'v', '5', '8', '0'}, 1, -1, 100}},
    };
    int slot = 1;
    for (const auto& c : cases) {
        char n[32];
        std::snprintf(n, sizeof n, "mv580_%.2d.rpy", slot++);
        write(n, file(c.s, c.f));
    }
    TitleInf* t = openList();
    ASSERT_NE(t, nullptr);
    for (int e = 0; e < slot - 1; e++) {
        EXPECT_EQ(t->m_replays[e], nullptr) << cases[e].what;
        EXPECT_NE(row(t, e).find("--------  *-*"), std::string::npos) << cases[e].what;
    }
    t->m_itemCursor.m_cursor = 0;
    m_sounds.clear();
    frame(kBtnEnter);
    EXPECT_EQ(m_sounds, std::vector<int>{kSeEmpty});
    EXPECT_EQ(t->m_state, kTitleReplayList);
}

// After the idle frames the next demo is read from the archive (without the magic test) into
// entry 0 and its scene and character chosen; a missing demo leaves the menu idle and the demo
// flag clear.
TEST_F(ReplayListTest, AnIdleMenuPlaysTheDemosOfTheArchive) {
    ReplaySpec d0 = spec("DEMO", 1, 0, 1);
    put("demo0.rpy", file(d0, {{'d', 'e', 'm', 'o'}, 7, -1, -1}));
    put("demo2.rpy", file(spec("DEMO", 0, 1, 0)));
    const struct {
        int number;
        bool starts;
        int scene, character;
    } cases[] = {{0, true, 1, 1}, {1, false, 0, 0}, {2, true, 10, 0}, {3, false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        resetGameState(&g_gameState);
        g_backFromDemo = 0;
        g_demoNumber = c.number;
        TitleInf* t = open(kTitleFromBoot);
        ASSERT_NE(t, nullptr);
        toMenu(t);
        g_idleCount = kTitleIdleFrames - 1;
        frame(0);
        EXPECT_EQ(g_idleCount, 0);
        EXPECT_EQ(g_demoNumber, (c.number + 1) % kTitleDemoCount);
        EXPECT_EQ(demoPlaying(), c.starts);
        EXPECT_EQ(g_backFromDemo, c.starts ? 1 : 0);
        if (c.starts) {
            ASSERT_NE(t->m_replays[0], nullptr);
            char want[32];
            std::snprintf(want, sizeof want, "demo/demo%d.rpy", c.number);
            EXPECT_EQ(std::string(g_replayFileName), want);
            EXPECT_EQ(g_gameState.m_sceneId, c.scene);
            EXPECT_EQ(g_gameState.m_character, c.character);
            for (int i = 0; i < 5 && t->m_state != kTitleWaitScene; i++) frame(0);
            EXPECT_EQ(t->m_state, kTitleWaitScene);
            EXPECT_EQ(g_mother.m_nextScene, kSceneReplay);
        } else {
            EXPECT_EQ(t->m_replays[0], nullptr);
            for (int i = 0; i < 5; i++) frame(0);
            EXPECT_EQ(t->m_state, kTitleMainMenu);
            EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
        }
        delete t;
        g_mother.m_nextScene = kSceneTitle;
    }
    // Back from a demo: the menu, with the title music going on.
    g_backFromDemo = 1;
    TitleInf* t = open(kTitleFromReplay);
    ASSERT_NE(t, nullptr);
    for (BgmCommandInf& q : g_sound.m_queue) q.m_command = 0;
    frame(0);
    EXPECT_EQ(t->m_state, kTitleMainMenu);
    EXPECT_FALSE(demoPlaying()) << "the title's load clears it";
    EXPECT_FALSE(queued(BGM_CMD_PRELOAD, "mv580_00.wav"));
}

}  // namespace
