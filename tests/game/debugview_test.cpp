// The development screens: the enemy-script viewer's listing, loading on its loader thread,
// playing a sub and stopping; the sound test on the null audio device; the script test running a
// sub to its end; and their destructors, which join the loader and delete what they made.
#include "game/debugview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bulletanm.h"
#include "core/main.h"
#include "core/sound.h"
#include "frontanm.h"
#include "game/ascii.h"
#include "game/bullet.h"
#include "game/front.h"
#include "game/item.h"
#include "game/mother.h"
#include "game/smollscore.h"
#include "game/support/debugfolder.h"
#include "game/support/enemyrun.h"
#include "soundgen.h"

namespace {

// Moves right at 2 pixels a frame from (0, 100).
const char* const kWalker = R"(
sub Appear
100000: nop
sub Walk
pos 0.0 100.0
angleSpeed 0.0 2.0
100000: nop
)";

// Counts 10 frames, then ends.
const char* const kCounter = R"(
sub Count
10: nop
end
sub Other
end
)";

// What the screens queued for the text renderer this frame.
struct Queued {
    std::string text;
    float x, y;
    uint32_t colour;
    // Exact float comparison works here because the expected positions are small whole numbers,
    // which a float holds exactly.
    bool operator==(const Queued& o) const {
        return text == o.text && x == o.x && y == o.y && colour == o.colour;
    }
};
// The test library prints mismatches through this operator. The stream goes back to decimal after
// the colour, or later numbers in the same message would come out in hex.
std::ostream& operator<<(std::ostream& os, const Queued& q) {
    return os << '"' << q.text << "\" at (" << q.x << ", " << q.y << ") " << std::hex << q.colour << std::dec;
}
// Runs one draw on an emptied queue and copies out what it added, in the order it was queued,
// which lets tests pick a row by index. It needs a live g_ascii, so the tests that call it hold an
// AsciiInf. No calc runs here, so drawing twice shows the same state.
template <class Screen> std::vector<Queued> drawn(Screen* s) {
    g_ascii->clearQueue();
    s->draw();
    std::vector<Queued> out;
    for (int i = 0; i < g_ascii->m_count; i++) {
        const AsciiTextInf& e = g_ascii->m_texts[i];
        out.push_back({e.m_text, e.m_pos.x, e.m_pos.y, e.m_colorA});
    }
    return out;
}
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Drives the screens by whole frames through the real task list, with scripts and images supplied
// as in-memory files and a temporary folder for the names to list. Loads run on a second thread
// that depends on this one for textures, so a test has to keep calling frame() until a load is
// done.
struct DebugViewTest : SprtManagerTest {
    mvtest::DebugFolder m_folder;
    uint32_t m_mainFlags = 0;

    void SetUp() override {
        SprtManagerTest::SetUp();
        installSprtCtrlHooks();  // a loader whose thread is being stopped gives up
        // The flags are saved before any are cleared, so that TearDown can put back exactly what
        // was there.
        m_mainFlags = g_mother.m_mainFlags;
        g_mother.m_mainFlags &= ~uint32_t(kMainCloseRequest | kMainQuit2 | kMainDebugScenes);
        g_mother.m_nextScene = kSceneNone;
        // The task list has to exist before a test creates a screen, because frame() reaches the
        // screen's calc through it.
        g_funcCtrl = new FuncCtrlInf();
        g_input[0] = InputInf();
        g_gameState = GameStateInf{};
        g_gameSpeed = 1.0f;
        put("player.sht", buildPlayerSht(PlayerShtSpec()));
        put("player.anm", makePlayerAnm(0));
        put("bullet.anm", makeBulletAnm());
        put("front.anm", makeFrontAnm());
    }
    void TearDown() override {
        // The screens go first, while the task list and sprite manager still exist. A test may
        // have released its screen already, so release() must accept that there is none. The two
        // checks after it show that the managers made by a load went with the screen.
        EclViewInf::release();
        SptTestInf::release();
        EXPECT_EQ(g_player, nullptr);
        EXPECT_EQ(g_enemyCtrl, nullptr);
        g_mother.m_mainFlags = m_mainFlags;
        g_mother.m_nextScene = kSceneNone;
        g_input[0] = InputInf();
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        SprtManagerTest::TearDown();
    }
    // One frame: textures of files being loaded, then the calc pass, with `pressed` new this
    // frame (held), or `released` let go.
    void frame(uint32_t pressed = 0, uint32_t released = 0) {
        // The old buttons must be saved before m_cur is overwritten. A release is not worked out
        // from the two: a plain frame() after a press drops the button without reporting it, so a
        // test has to pass the release itself.
        InputInf& in = g_input[0];
        in.m_prev = in.m_cur;
        in.m_cur = pressed;
        in.m_pressed = pressed;
        in.m_repeat = 0;
        in.m_released = released;
        // This makes the textures the loader is waiting for. Without it a load would stay in the
        // loading state.
        m_ctrl->postloadAnimStep();
        g_funcCtrl->runCalc();
    }
    // A decide as the sub-routine entry takes it: pressed, then let go.
    void decideReleased() {
        // Two frames are needed because the sub entry acts on the release; the press alone leaves
        // the menu up.
        frame(kBtnShot);
        frame(0, kBtnShot);
    }
    template <class Screen> bool waitLoaded(Screen* s) {
        // The limit turns a stuck load into a failed test after at least 10 seconds, and the sleep
        // gives the loader time between frames.
        for (int i = 0; i < 10000 && s->m_state.load() == kDebugStateLoading; i++) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The thread must have finished as well as the state having changed, so that the test can
        // read what it made. True does not mean the file was good: missing and damaged scripts
        // also end back at the menu.
        return s->m_state.load() == kDebugStateMenu && !s->m_loader.m_running.load();
    }
    static std::string str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
};

TEST_F(DebugViewTest, ListsThePlainEnemyScriptNamesOfTheDataFolder) {
    // "x\\..\\b.ecl" is a name of its own on disk, but our paths read it as x/../b.ecl, and the
    // folder x exists.
    std::filesystem::create_directories(m_folder.data / "x");
    // Two of the six names qualify. The extension matches in either case, while "ecl" without a
    // dot does not count as one.
    for (const char* n : {"b.ecl", "A.ECL", "notes.txt", "ecl", "x\\..\\b.ecl", "..z.ecl"})
        m_folder.write(n, "x");
    EclViewInf* v = EclViewInf::create();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(g_gameState.m_sceneId, 0);
    EXPECT_EQ(g_gameState.m_selectedSceneId, 0);
    // The folder is read by the first calc, not by create(), so the list can be checked from here
    // on.
    frame();
    ASSERT_EQ(v->m_state.load(), kDebugStateMenu);
    ASSERT_EQ(v->m_files.m_count, 2);
    // The files were written with b.ecl first, so this order shows that the list is sorted.
    EXPECT_STREQ(v->m_files.name(0), "A.ECL");
    EXPECT_STREQ(v->m_files.name(1), "b.ecl");
    // A name refused for its path characters leaves a line in the log, so someone missing a file
    // can find out why.
    EXPECT_NE(log().find("x\\..\\b.ecl is not listed"), std::string::npos) << log();
    EXPECT_NE(log().find("..z.ecl is not listed"), std::string::npos) << log();
    EXPECT_EQ(v->m_menu.m_count, kDebugEntries);
    EXPECT_EQ(v->m_fileCursor.m_count, 2);
    // Right changes the file; the menu wraps.
    frame(kBtnRight);
    EXPECT_EQ(v->m_fileCursor.m_cursor, 1);
    // Up from the first entry wraps to the last, which is quit; down from there wraps back to the
    // file entry.
    frame(kBtnUp);
    EXPECT_EQ(v->m_menu.m_cursor, kDebugEntryQuit);
    frame(kBtnDown);
    EXPECT_EQ(v->m_menu.m_cursor, kDebugEntryFile);
}

TEST_F(DebugViewTest, NamesThatCouldLeaveTheFolderAreNeverAskedFor) {
    // Either kind of slash makes a name unsafe, and so do two dots in a row anywhere: "x..ecl" is
    // refused though it names no parent folder. A single dot is fine.
    const struct {
        const char* name;
        bool safe;
    } cases[] = {{"ecl1_a.ecl", true}, {"a/b.ecl", false}, {"a\\b.ecl", false},
                 {"..", false},        {"x..ecl", false},  {"", false}};
    for (const auto& c : cases) EXPECT_EQ(debugNameSafe(c.name), c.safe) << c.name;
    EXPECT_FALSE(debugNameSafe(nullptr));
}

TEST_F(DebugViewTest, WithoutScriptFilesTheFileEntryDoesNothingAndQuitStillWorks) {
    EclViewInf* v = EclViewInf::create();
    ASSERT_NE(v, nullptr);
    frame();
    EXPECT_EQ(v->m_files.m_count, 0);
    frame(kBtnShot);
    // With an empty list, decide on the file entry must not start the loader, so the state does
    // not pass through loading.
    EXPECT_EQ(v->m_state.load(), kDebugStateMenu);
    EXPECT_EQ(g_player, nullptr) << "nothing was loaded";
    // Up wraps from the file entry straight to quit, and Enter decides there just as shot does.
    frame(kBtnUp);
    frame(kBtnEnter);
    EXPECT_EQ(g_mother.m_nextScene, kSceneQuit);
}

TEST_F(DebugViewTest, TheChosenFileIsLoadedFromTheArchiveOnTheLoaderThenASubPlaysUntilStopped) {
    // On disk the name is listed; its bytes are the archive's member of that name.
    m_folder.write("walk.ecl", "not a script");
    put("walk.ecl", asmEcl(kWalker));
    EclViewInf* v = EclViewInf::create();
    ASSERT_NE(v, nullptr);
    frame();
    frame(kBtnShot);
    // The loader waits for the textures this thread makes, so the state shows loading.
    EXPECT_EQ(v->m_state.load(), kDebugStateLoading);
    EXPECT_STREQ(v->m_loadPath, "../../data/walk.ecl");
    ASSERT_TRUE(waitLoaded(v)) << log();
    // The managers have unrelated types, so they are cast to void pointers to be checked in one
    // loop.
    for (void* m :
         {static_cast<void*>(g_player), static_cast<void*>(g_bullet), static_cast<void*>(g_item),
          static_cast<void*>(g_smollScore), static_cast<void*>(g_enemyCtrl), static_cast<void*>(g_front)})
        EXPECT_NE(m, nullptr) << log();
    ASSERT_NE(g_enemyCtrl, nullptr);
    ASSERT_EQ(v->m_subCursor.m_count, 2);
    frame(kBtnDown);
    frame(kBtnRight);
    // Looking the cursor up in the script's own table shows that both use the same order, so the
    // sub about to start is Walk and not Appear.
    ASSERT_STREQ(g_enemyCtrl->m_resource->m_subTable[v->m_subCursor.m_cursor].m_name, "Walk");
    // The sub starts on the release of shot, not its press.
    frame(kBtnShot);
    EXPECT_EQ(v->m_state.load(), kDebugStateMenu);
    frame(0, kBtnShot);
    ASSERT_EQ(v->m_state.load(), kDebugStateRunning);
    EXPECT_EQ(g_enemyCtrl->m_count, 1);
    // Twenty frames at 2 pixels would bring the enemy to about x = 40. The bound of 30 leaves room
    // for start-up frames, while y must stay at exactly 100.
    for (int i = 0; i < 20; i++) frame();
    // No game runs, and still the enemy moves.
    EXPECT_EQ(g_game, nullptr);
    EXPECT_GT(v->m_pos.x, 30.0f);
    EXPECT_FLOAT_EQ(v->m_pos.y, 100.0f);
    EXPECT_TRUE(g_player->m_calcTask->m_flags & kTaskActive);
    // The live input reaches the game input while the enemy runs.
    frame(kBtnLeft);
    EXPECT_EQ(g_input[0].m_gameCur & kBtnLeft, kBtnLeft);
    frame(kDebugStopButton);
    EXPECT_EQ(v->m_state.load(), kDebugStateMenu);
    EXPECT_EQ(g_enemyCtrl->m_count, 0);
    // Stopping switches these tasks off but keeps the managers and the script, which is why the
    // next start needs no second load.
    for (funcChainInf* t :
         {g_player->m_calcTask, g_bullet->m_calcTask, g_enemyCtrl->m_calcTask, g_item->m_calcTask})
        EXPECT_FALSE(t->m_flags & kTaskActive);
    // A second start plays again from the beginning.
    decideReleased();
    EXPECT_EQ(v->m_state.load(), kDebugStateRunning);
    EXPECT_EQ(g_enemyCtrl->m_count, 1);
}

TEST_F(DebugViewTest, TheViewerShowsItsMenuWhileLoadingAndWhileRunning) {
    AsciiInf text;  // the queue alone: no glyph file is needed to see what is queued
    EclViewInf* v = EclViewInf::create();
    ASSERT_NE(v, nullptr);
    frame();
    using Q = std::vector<Queued>;
    // Rows are 10 pixels apart from y = 16, with their text at x = 42 and the cursor at x = 32.
    // With no file and no script, two rows carry a message in place of a name.
    EXPECT_EQ(drawn(v), (Q{{"SprtView\n", 0, 0, kWhite},
                           {"File not found.", 42, 16, kWhite},
                           {"Ecl not load", 42, 26, kWhite},
                           {"Quit", 42, 36, kWhite},
                           {">", 32, 16, kWhite}}));
    // The list is freed and the state set back by hand, so the next frame reads the folder again
    // and finds the file just written.
    v->freeFileList();
    m_folder.write("walk.ecl", "x");
    put("walk.ecl", asmEcl(kWalker));
    v->m_state = kDebugStateList;
    frame();
    frame(kBtnDown);
    // Index 1 is the file row and index 4 the cursor, after the title and three rows. The cursor
    // is at y = 26 because down moved it to the second row.
    EXPECT_EQ(drawn(v)[1], (Queued{"File walk.ecl", 42, 16, kWhite}));
    EXPECT_EQ(drawn(v)[4], (Queued{">", 32, 26, kWhite}));
    frame(kBtnUp);
    frame(kBtnShot);
    ASSERT_EQ(v->m_state.load(), kDebugStateLoading);
    // While loading, the rows and the cursor give way to a single line. No frame runs between the
    // decide and this draw, so the loader cannot finish first.
    EXPECT_EQ(drawn(v), (Q{{"SprtView\n", 0, 0, kWhite}, {"Loading walk.ecl", 32, 16, 0xFFFF4040u}}));
    ASSERT_TRUE(waitLoaded(v)) << log();
    EXPECT_EQ(drawn(v)[2], (Queued{"Ecl Appear", 42, 26, kWhite}));
    frame(kBtnDown);
    frame(kBtnRight);
    decideReleased();
    ASSERT_EQ(v->m_state.load(), kDebugStateRunning);
    // A position set by hand gives known digits, and no frame follows that could move it. -7.6
    // shows as -007, so the fraction is cut off rather than rounded to -008.
    v->m_pos = {-7.6f, 100.0f, 0.0f};
    EXPECT_EQ(drawn(v), (Q{{"SprtView\n", 0, 0, kWhite},
                           {"Pos -007 100", 32, 16, 0xFFA0A0A0u},
                           {"Enemy 1", 500, 240, kWhite}}));
    // The text style is as the screen found it.
    EXPECT_EQ(text.m_color, kWhite);
}

TEST_F(DebugViewTest, TheScriptTestShowsItsMenu) {
    AsciiInf text;
    m_folder.write("count.ecl", "x");
    put("count.ecl", asmEcl(kCounter));
    SptTestInf* t = SptTestInf::create();
    ASSERT_NE(t, nullptr);
    frame();
    using Q = std::vector<Queued>;
    EXPECT_EQ(drawn(t), (Q{{"Spt Test\n", 0, 0, kWhite},
                           {"File count.ecl", 42, 16, kWhite},
                           {"Ecl not load", 42, 26, kWhite},
                           {"Quit", 42, 36, kWhite},
                           {">", 32, 16, kWhite}}));
    frame(kBtnShot);
    ASSERT_TRUE(waitLoaded(t)) << log();
    EXPECT_EQ(drawn(t)[2], (Queued{"Ecl Count", 42, 26, kWhite}));
    // One step down reaches the sub entry, whose first sub is Count, so no step to the right is
    // needed.
    frame(kBtnDown);
    decideReleased();
    ASSERT_EQ(t->m_state.load(), kDebugStateRunning);
    const Q running = drawn(t);
    ASSERT_EQ(running.size(), 2u);
    // The search from position 0 acts as a test for a prefix. The numbers after it are left out,
    // because this test does not set the position.
    EXPECT_EQ(running[1].text.rfind("Pos ", 0), 0u) << running[1];
    EXPECT_EQ(running[1].colour, 0xFFA0A0A0u);
}

TEST_F(DebugViewTest, AFileTheArchiveLacksLeavesNoSubToStart) {
    // The reverse of the earlier load: here the disk holds a good script and the archive has none.
    // An empty sub list then proves that the disk copy is not used as a fallback.
    m_folder.write("gone.ecl", str(asmEcl(kWalker)));
    EclViewInf* v = EclViewInf::create();
    ASSERT_NE(v, nullptr);
    frame();
    frame(kBtnShot);
    ASSERT_TRUE(waitLoaded(v)) << log();
    EXPECT_EQ(v->m_subCursor.m_count, 0);
    frame(kBtnDown);
    // With no subs the cursor has nothing to point at, so a full press and release must leave the
    // menu up and create no enemy.
    decideReleased();
    EXPECT_EQ(v->m_state.load(), kDebugStateMenu);
    EXPECT_EQ(g_enemyCtrl->m_count, 0);
}

// Deleting the viewer while its loader waits for textures nobody makes: the loader gives up and is
// joined before the managers it made are deleted.
TEST_F(DebugViewTest, TheDestructorJoinsTheLoaderBeforeDeletingTheManagers) {
    m_folder.write("walk.ecl", "x");
    put("walk.ecl", asmEcl(kWalker));
    EclViewInf* v = EclViewInf::create();
    ASSERT_NE(v, nullptr);
    frame();
    frame(kBtnShot);
    ASSERT_EQ(v->m_state.load(), kDebugStateLoading);
    // The pause gives the loader time to get under way. No frame runs after it, so textures still
    // wanted are not made and release() has to end the wait itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EclViewInf::release();
    EXPECT_EQ(g_eclView, nullptr);
    // All six globals must be cleared as well as their objects deleted, or later code would use a
    // dangling pointer.
    for (void* m :
         {static_cast<void*>(g_player), static_cast<void*>(g_bullet), static_cast<void*>(g_item),
          static_cast<void*>(g_smollScore), static_cast<void*>(g_enemyCtrl), static_cast<void*>(g_front)})
        EXPECT_EQ(m, nullptr);
}

TEST_F(DebugViewTest, TheScriptTestRunsTheChosenSubToItsEnd) {
    m_folder.write("count.ecl", "x");
    put("count.ecl", asmEcl(kCounter));
    SptTestInf* t = SptTestInf::create();
    ASSERT_NE(t, nullptr);
    frame();
    ASSERT_EQ(t->m_files.m_count, 1);
    frame(kBtnEnter);
    ASSERT_TRUE(waitLoaded(t)) << log();
    ASSERT_NE(t->m_resource, nullptr);
    EXPECT_EQ(t->m_subCursor.m_count, 2);
    frame(kBtnDown);
    decideReleased();
    ASSERT_EQ(t->m_state.load(), kDebugStateRunning);
    ASSERT_NE(t->m_script, nullptr);
    int frames = 0;
    // The cap of 100 frames keeps a script that does not end from hanging the test.
    while (t->m_state.load() == kDebugStateRunning && frames < 100) {
        frame();
        frames++;
    }
    EXPECT_EQ(t->m_state.load(), kDebugStateMenu);
    EXPECT_EQ(t->m_script, nullptr);
    // The script waits 10 frames. The range allows for the frame that took the release, which is
    // not counted here, and for the frame that notices the end.
    EXPECT_GE(frames, 9);
    EXPECT_LE(frames, 12);
    // Loading again frees what the first load made; the quit entry still works.
    frame(kBtnUp);
    frame(kBtnShot);
    ASSERT_TRUE(waitLoaded(t)) << log();
    EXPECT_NE(t->m_resource, nullptr);
    // From the file entry, up wraps to quit, which needs just the press of shot.
    frame(kBtnUp);
    frame(kBtnShot);
    EXPECT_EQ(g_mother.m_nextScene, kSceneQuit);
}

TEST_F(DebugViewTest, TheScriptTestOfADamagedFileHasNoSubToRun) {
    m_folder.write("bad.ecl", "x");
    std::vector<uint8_t> bytes = asmEcl(kCounter);
    // Twenty bytes leave a file that exists but is cut short. The load must drop both the parsed
    // script and the raw bytes, and still return to the menu.
    bytes.resize(20);
    put("bad.ecl", bytes);
    SptTestInf* t = SptTestInf::create();
    ASSERT_NE(t, nullptr);
    frame();
    frame(kBtnShot);
    ASSERT_TRUE(waitLoaded(t)) << log();
    EXPECT_EQ(t->m_resource, nullptr);
    EXPECT_EQ(t->m_file, nullptr);
    frame(kBtnDown);
    decideReleased();
    EXPECT_EQ(t->m_state.load(), kDebugStateMenu);
    EXPECT_EQ(t->m_script, nullptr);
}

TEST_F(DebugViewTest, TheScriptTestDestructorJoinsItsLoaderAndFreesTheScript) {
    m_folder.write("count.ecl", "x");
    put("count.ecl", asmEcl(kCounter));
    SptTestInf* t = SptTestInf::create();
    ASSERT_NE(t, nullptr);
    frame();
    frame(kBtnShot);
    ASSERT_TRUE(waitLoaded(t));
    frame(kBtnDown);
    decideReleased();
    // Without this check the release below could pass without ever meeting a running script.
    ASSERT_NE(t->m_script, nullptr);
    // Deleted while its sub runs, and again while a second load is under way.
    SptTestInf::release();
    EXPECT_EQ(g_sptTest, nullptr);
    // Creating the screen again after a release shows that nothing left from the first one blocks
    // a new one.
    t = SptTestInf::create();
    ASSERT_NE(t, nullptr);
    frame();
    frame(kBtnShot);
    SptTestInf::release();
    EXPECT_EQ(g_sptTest, nullptr);
}

// ---- Sound test ----

struct SoundTestTest : ::testing::Test {
    // The sound object gets this by address, so TearDown passes it null before the fixture goes
    // away.
    ConfigInf m_cfg;
    void SetUp() override {
        g_log.clear();
        // The file hooks and the waves must be in place before the sound threads start, since
        // those may read at once.
        g_arcMemberSize = MemFiles::size;
        g_arcReadMember = MemFiles::read;
        MemFiles::files().clear();
        // 2000 samples at 44100 Hz last about 45 ms, and each effect name gets the same wave.
        std::vector<int16_t> s(2000, 10000);
        for (const char* n : g_seWaveNames) MemFiles::files()[n] = makeWaveFile(1, 44100, 16, pcm16Bytes(s));
        // The output is chosen before the init thread starts, so the test needs no audio device.
        SoundInf::s_outputKind = AUDIO_OUTPUT_NULL;
        m_cfg.m_musicVolume = m_cfg.m_soundVolume = 100;
        g_sound.setSettings(&m_cfg);
        g_sound.startInitThread(nullptr);
        g_sound.startLoadThread();
        ASSERT_EQ(g_sound.completeInit(), 0);
        g_funcCtrl = new FuncCtrlInf();
        g_input[0] = InputInf();
        g_mother.m_nextScene = kSceneNone;
    }
    void TearDown() override {
        // The screen stops its sounds when deleted, so it has to go while the sound object still
        // works.
        SoundTestInf::release();
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        // The threads are told to stop, then waited for, then the sound is shut down. The file
        // hooks are cleared after that, so no thread can be reading through them.
        g_sound.requestAbort();
        g_sound.waitThreads();
        g_sound.shutdown();
        g_sound.setSettings(nullptr);
        g_arcMemberSize = nullptr;
        g_arcReadMember = nullptr;
        MemFiles::files().clear();
        SoundInf::s_outputKind = AUDIO_OUTPUT_SDL;
        g_mother.m_nextScene = kSceneNone;
        g_input[0] = InputInf();
    }
    void frame(uint32_t pressed = 0, uint32_t repeat = 0) {
        // A repeating button is held but not newly pressed, so it appears in m_cur and m_repeat
        // alone. Nothing is set for releases: this screen acts on the press.
        g_input[0].m_cur = pressed | repeat;
        g_input[0].m_pressed = pressed;
        g_input[0].m_repeat = repeat;
        g_funcCtrl->runCalc();
        // Sound is updated after calc, so an effect requested in a frame can be checked at the end
        // of that same frame.
        g_sound.update();
    }
    // The effect id is used directly as the slot index. A slot without a buffer counts as silent.
    bool playing(int id) { return g_sound.m_slots[id].m_buffer && g_sound.m_slots[id].m_buffer->isPlaying(); }
};

TEST_F(SoundTestTest, DecidePlaysTheChosenEffectAndCancelStopsIt) {
    SoundTestInf* t = SoundTestInf::create();
    ASSERT_NE(t, nullptr);
    frame();
    ASSERT_EQ(t->m_effect.m_count, SE_ID_COUNT);
    // Three steps right reach effect 3 and the repeated left goes back to 2. Checking that 3 stays
    // silent shows that the cursor's final place decides what plays.
    for (int i = 0; i < 3; i++) frame(kBtnRight);
    frame(0, kBtnLeft);  // a repeating direction moves too
    ASSERT_EQ(t->m_effect.m_cursor, 2);
    frame(kBtnShot);
    EXPECT_TRUE(playing(2));
    EXPECT_FALSE(playing(3));
    frame(kBtnSecond);
    EXPECT_FALSE(playing(2));
    // Deleting the screen stops whatever plays.
    frame(kBtnEnter);
    ASSERT_TRUE(playing(2));
    SoundTestInf::release();
    EXPECT_FALSE(playing(2));
}

TEST_F(SoundTestTest, TheMenuShowsTheEffectAndTheCursor) {
    AsciiInf text;
    SoundTestInf* t = SoundTestInf::create();
    ASSERT_NE(t, nullptr);
    frame();
    // Twelve steps give a number of two digits, so the row's format is tested with more than one.
    for (int i = 0; i < 12; i++) frame(kBtnRight);
    using Q = std::vector<Queued>;
    EXPECT_EQ(drawn(t), (Q{{"Sound Test\n", 0, 0, kWhite},
                           {"S.E. 12", 42, 16, kWhite},
                           {"Quit", 42, 26, kWhite},
                           {">", 32, 16, kWhite}}));
    frame(kBtnDown);
    EXPECT_EQ(drawn(t)[3], (Queued{">", 32, 26, kWhite}));
}

TEST_F(SoundTestTest, TheEffectStaysWithinItsIdsAndQuitRequestsTheEnd) {
    SoundTestInf* t = SoundTestInf::create();
    ASSERT_NE(t, nullptr);
    frame();
    // The effect number stops at both ends and does not wrap: left from 0 stays at 0, and the five
    // extra steps right are ignored.
    frame(kBtnLeft);
    EXPECT_EQ(t->m_effect.m_cursor, 0);
    for (int i = 0; i < SE_ID_COUNT + 5; i++) frame(kBtnRight);
    EXPECT_EQ(t->m_effect.m_cursor, SE_ID_COUNT - 1);
    frame(kBtnDown);
    EXPECT_EQ(t->m_menu.m_cursor, SoundTestInf::kEntryQuit);
    frame(kBtnRight);
    EXPECT_EQ(t->m_effect.m_cursor, SE_ID_COUNT - 1) << "off the effect entry, left and right do nothing";
    frame(kBtnShot);
    EXPECT_EQ(g_mother.m_nextScene, kSceneQuit);
}

}  // namespace
