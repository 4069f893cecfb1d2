// Replays: the recorder and the player in a game whose only manager is the replay, the file layout
// against the independent writer of tools/, and the reader's checks of damaged files.
#include "game/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/kovtimer.h"
#include "core/main.h"
#include "game/config.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/scene.h"
#include "game/support/gamerun.h"
#include "platform/byteorder.h"
#include "replaywriter.h"

namespace {

constexpr int kLevel = 0, kIndex = 1;

struct ReplayTest : ::testing::Test {
    FuncCtrlInf* m_ctrl = nullptr;
    std::string m_folder;
    std::string m_savedFolder;

    void SetUp() override {
        char tmpl[] = "/tmp/mvreplayXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_folder = std::string(tmpl) + "/";
        m_savedFolder = g_main.m_dataFolder;
        g_main.m_dataFolder = m_folder;
        m_ctrl = new FuncCtrlInf();
        g_funcCtrl = m_ctrl;
        for (InputInf& in : g_input) in = InputInf();
        g_gameManagers = GameManagersInf();
        installReplayManager();
        resetGameState(&g_gameState);
        ASSERT_EQ(setCurrentScene(kLevel, kIndex, &g_gameState), 0);
        g_mother.m_freshStart = 1;
        g_mother.m_nextScene = g_mother.m_scene = kSceneGame;
        g_log.clear();
    }
    void TearDown() override {
        delete g_game;
        g_mother.m_jobThread.stop();
        g_gameManagers = GameManagersInf();
        g_funcCtrl = nullptr;
        delete m_ctrl;
        drainMusicQueue();
        resetGameState(&g_gameState);
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        g_mother.m_scene = g_mother.m_nextScene = 0;
        for (InputInf& in : g_input) in = InputInf();
        g_main.m_dataFolder = m_savedFolder;
        g_replayFileName[0] = 0;
        const int r = std::system(("rm -rf '" + m_folder + "'").c_str());
        (void)r;
    }
    GameInf* start(int mode) {
        GameInf* g = startGameAndWait(mode);
        EXPECT_NE(g, nullptr);
        return g;
    }
    void end() {
        delete g_game;
        g_mother.m_jobThread.stop();
    }
    // One displayed frame with these live buttons.
    void frame(uint32_t live) {
        g_input[0].m_cur = live;
        m_ctrl->runCalc();
    }
    std::string path(const char* name) { return m_folder + REPLAY_FOLDER + "/" + name; }
    std::vector<uint8_t> read(const char* name) {
        int size = 0;
        uint8_t* p = loadFile(path(name).c_str(), &size, 1);
        std::vector<uint8_t> v(p, p + size);
        std::free(p);
        return v;
    }
    void put(const char* name, const ReplayBytes& b) {
        std::system(("mkdir -p '" + m_folder + REPLAY_FOLDER + "'").c_str());
        ASSERT_EQ(writeFile(path(name).c_str(), b.data(), static_cast<int>(b.size())), 0);
    }
};

// A button word of the eight recorded buttons and some above them, which the file cannot hold.
std::vector<uint8_t> randomHeld(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// The recorder keeps the live buttons of every frame with their edges, one rate byte per 30 frames,
// and an end marker only when the pause menu saves.
TEST_F(ReplayTest, RecordingsOfEveryLengthRoundTripThroughTheFile) {
    for (int n : {0, 1, 29, 30, 31, 899, 900, 901, 1800}) {
        for (int marker : {0, 1}) {
            SCOPED_TRACE(testing::Message() << n << " frames, marker " << marker);
            start(kGamePlay);
            ASSERT_NE(g_replay, nullptr);
            const std::vector<uint8_t> held = randomHeld(n, 77u + n);
            for (uint8_t h : held) frame(h | kBtnEnter);
            g_gameState.m_score = 1234 + n;
            ASSERT_EQ(g_replay->saveReplay("mv580_01.rpy", "AB", marker), 0);
            end();
            ReplayInf* r = ReplayInf::loadInfo("mv580_01.rpy");
            ASSERT_NE(r, nullptr) << g_log.m_text;
            std::vector<uint8_t> want = replayFrames(held);
            if (marker) want.insert(want.end(), 3, REPLAY_END_BYTE);
            EXPECT_EQ(r->m_file.m_stage.m_input, want);
            EXPECT_EQ(r->m_file.m_stage.m_header.m_frameCount, n + marker);
            EXPECT_EQ(r->m_file.m_stage.m_rates.size(), n ? static_cast<size_t>((n - 1) / 30 + 1) : 0u);
            EXPECT_EQ(r->m_file.m_stage.m_header.m_dataBytes,
                      static_cast<int32_t>(want.size() + r->m_file.m_stage.m_rates.size()));
            EXPECT_EQ(r->m_file.m_data.m_score, 1234 + n);
            EXPECT_STREQ(r->m_file.m_data.m_name, "AB      ");
            EXPECT_EQ(r->m_file.m_fileHeader.m_userOffset,
                      REPLAY_FILE_HEADER_SIZE + r->m_file.m_fileHeader.m_packedSize);
            ReplayInf::destroy(r);
        }
    }
}

// Saving into a second slot writes the same frames without a second marker; score is taken anew.
TEST_F(ReplayTest, ASecondSaveWritesTheSameFramesAndANewScore) {
    start(kGamePlay);
    for (uint8_t h : randomHeld(40, 5)) frame(h);
    g_gameState.m_score = 10;
    ASSERT_EQ(g_replay->saveReplay("mv580_01.rpy", "FIRST", 1), 0);
    frame(kBtnShot);  // recorded after the save: not in either file
    g_gameState.m_score = 20;
    ASSERT_EQ(g_replay->saveReplay("mv580_02.rpy", "SECOND", 1), 0);
    end();
    ReplayInf* a = ReplayInf::loadInfo("mv580_01.rpy");
    ReplayInf* b = ReplayInf::loadInfo("mv580_02.rpy");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->m_file.m_stage.m_input, b->m_file.m_stage.m_input);
    EXPECT_EQ(b->m_file.m_stage.m_header.m_frameCount, 41);
    EXPECT_EQ(a->m_file.m_data.m_score, 10);
    EXPECT_EQ(b->m_file.m_data.m_score, 20);
    EXPECT_STREQ(b->m_file.m_data.m_name, "SECOND  ");
    ReplayInf::destroy(a);
    ReplayInf::destroy(b);
}

// The file's two text blocks follow the payload: information (a multiple of 4, text terminated)
// and the 28-byte comment.
TEST_F(ReplayTest, TheFileEndsWithTheInformationAndCommentBlocks) {
    g_gameState.m_character = 1;
    start(kGamePlay);
    frame(0);
    g_replay->stampHeader();
    g_gameState.m_score = 4321;
    ASSERT_EQ(g_replay->saveReplay("mv580_03.rpy", "AB", 0), 0);
    end();
    const std::vector<uint8_t> f = read("mv580_03.rpy");
    ASSERT_GE(f.size(), REPLAY_FILE_HEADER_SIZE);
    const uint32_t at = readLe32(f.data() + 12);
    ASSERT_EQ(at, REPLAY_FILE_HEADER_SIZE + readLe32(f.data() + 28));
    ASSERT_LT(at + 12, f.size());
    EXPECT_EQ(std::memcmp(f.data() + at, "USER", 4), 0);
    const uint32_t len = readLe32(f.data() + at + 4);
    EXPECT_EQ(len % 4, 0u);
    EXPECT_EQ(readLe32(f.data() + at + 8), 0u);
    ASSERT_LE(at + len + 28, f.size());
    const std::string text(reinterpret_cast<const char*>(f.data() + at + 12));
    EXPECT_LT(12 + text.size(), len) << "at least one zero byte after the text";
    EXPECT_NE(text.find("Morvane Tindrel Replay Info\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name AB      \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Chara Quenby \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 1-2\r\nScore 4321\r\n"), std::string::npos) << text;
    const uint8_t* c = f.data() + at + len;
    EXPECT_EQ(std::memcmp(c, "USER", 4), 0);
    EXPECT_EQ(readLe32(c + 4), 28u);
    EXPECT_EQ(readLe32(c + 8), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(c + 12), "Write a comment");
    EXPECT_EQ(at + len + 28, f.size());
}

TEST(ReplayRate, MeasuredRatesRoundToTheirByte) {
    const struct {
        float rate;
        int byte;
    } cases[] = {{59.5f, 60}, {59.4f, 59}, {255.7f, 255}, {255.4f, 255},
                 {0.0f, 0},   {-3.0f, 0},  {300.0f, 255}};
    for (const auto& c : cases) EXPECT_EQ(replayRateByte(c.rate), c.byte) << c.rate;
}

// What the recorder keeps of the start: the scene's words, the rank value, the fresh start, the
// generator's state at frame 0 (not at set-up) and the clear-time filler.
TEST_F(ReplayTest, TheRecorderKeepsTheStateTheSceneStartedFrom) {
    g_gameState.m_rank = 3;
    g_gameState.m_gameVar = 7;
    g_gameState.m_spare[2] = 9;
    g_rand.m_state = 111;
    start(kGamePlay);
    g_rand.m_state = 4242;  // what sprites drew between the set-up and frame 0
    frame(0);
    const ReplayStageDataHeaderInf& h = g_replay->m_file.m_stage.m_header;
    EXPECT_EQ(h.m_randState, 4242);
    EXPECT_EQ(g_rand.m_count, 0u);
    EXPECT_EQ(h.m_rank, 3);
    EXPECT_EQ(h.m_gameVar, 7);
    EXPECT_EQ(h.m_spare3, 9);
    EXPECT_EQ(h.m_counterA, 2) << "a fresh start sets counter A";
    EXPECT_EQ(h.m_flags, REPLAY_FRESH_START_FLAG);
    EXPECT_EQ(h.m_sceneId, kLevel * 10 + kIndex);
    EXPECT_EQ(h.m_clearTimes[0], 0);
    EXPECT_EQ(static_cast<uint32_t>(h.m_clearTimes[5]), 5u * REPLAY_CLEAR_FILLER);
    EXPECT_TRUE(freshStartSeen());
    end();
    g_mother.m_freshStart = 0;
    start(kGamePlay);
    frame(0);
    EXPECT_EQ(g_replay->m_file.m_stage.m_header.m_flags, 0u);
    EXPECT_FALSE(freshStartSeen());
}

ReplaySpec sampleSpec(const std::vector<uint8_t>& held, int rates) {
    ReplaySpec s;
    s.level = kLevel;
    s.index = kIndex;
    s.input = replayFrames(held);
    for (int i = 0; i < rates; i++) s.rates.push_back(static_cast<uint8_t>(10 + i));
    return s;
}

// Playback feeds the recorded buttons with their edges derived again, shows rate byte k for the
// frames 30(k-1)+1 to 30k, restores the start state and, at the end of the data, leaves.
TEST_F(ReplayTest, PlaybackFeedsTheRecordedButtonsAndRestoresTheStart) {
    const std::vector<uint8_t> held = randomHeld(95, 9);
    ReplaySpec s = sampleSpec(held, 4);
    s.character = 1;
    s.rank = 5;
    s.randState = 999;
    s.gameVar = 30000;  // above the upper bound: limited
    s.flags = 0;
    ConfigInf cfg;
    cfg.m_frameSkip = 2;
    s.settings.resize(REPLAY_SETTINGS_SIZE);
    cfg.toBytes(s.settings.data());
    put("mv580_04.rpy", buildReplayBytes(replayPayload(s)));
    ASSERT_EQ(selectReplay("mv580_04.rpy"), 0);
    EXPECT_EQ(g_gameState.m_character, 1) << "before the set-up makes the player";
    g_gameState.m_gameVarBounds[0] = 100;
    GameInf* g = start(kGameReplay);
    ASSERT_EQ(g->m_flags & kGameSetupFailed, 0u) << g_log.m_text;
    EXPECT_EQ(g->m_config.m_frameSkip, 2);
    EXPECT_EQ(g_gameState.m_rank, 5);
    EXPECT_EQ(g_gameState.m_gameVar, 100);
    g_rand.m_state = 1;
    uint8_t prev = 0;
    for (int i = 0; i < 95; i++) {
        frame(i == 3 ? ~uint32_t{kBtnCtrl} : 0u);  // live buttons do not reach the game (Ctrl would skip)
        if (i == 0) {
            EXPECT_EQ(g_rand.m_state, 999);
        }
        const InputInf& in = g_input[0];
        ASSERT_EQ(in.m_gameCur, held[i]) << i;
        ASSERT_EQ(in.m_gamePressed, static_cast<uint32_t>(held[i] & ~prev)) << i;
        ASSERT_EQ(in.m_gameReleased, static_cast<uint32_t>(prev & ~held[i])) << i;
        prev = held[i];
        // Frames past the last rate byte (from 91 on) repeat it.
        const int shown = std::min(i == 0 ? 0 : (i - 1) / 30 + 1, 3);
        ASSERT_EQ(g_replay->m_rate, 10 + shown) << i;
    }
    EXPECT_FALSE(freshStartSeen()) << "the recorded flag, not the root's";
    EXPECT_EQ(g_mother.m_nextScene, kSceneGame);
    frame(0);
    EXPECT_EQ(g_mother.m_nextScene, kSceneTitle) << "the data has ended";
    EXPECT_EQ(g_input[0].m_gameCur, 0u);
}

// The end marker stops the playback where it stands.
TEST_F(ReplayTest, PlaybackStopsAtTheEndMarkerWithoutPassingIt) {
    ReplaySpec s = sampleSpec({1, 3, 2}, 1);
    s.input.insert(s.input.end(), 3, REPLAY_END_BYTE);
    put("mv580_05.rpy", buildReplayBytes(replayPayload(s)));
    ASSERT_EQ(selectReplay("mv580_05.rpy"), 0);
    start(kGameReplay);
    for (int i = 0; i < 3; i++) frame(0);
    EXPECT_EQ(g_mother.m_nextScene, kSceneGame);
    for (int i = 0; i < 3; i++) {
        frame(0);
        EXPECT_EQ(g_mother.m_nextScene, kSceneTitle);
        EXPECT_EQ(g_input[0].m_gameCur, 0u);
        EXPECT_EQ(g_replay->m_cursor.m_input, 9);
    }
}

// Ctrl runs calc passes until the frame counter reaches a multiple of 6; a pause stops it.
TEST_F(ReplayTest, CtrlRunsUpToSixPassesAFrame) {
    put("mv580_06.rpy", buildReplayBytes(replayPayload(sampleSpec(randomHeld(100, 3), 4))));
    ASSERT_EQ(selectReplay("mv580_06.rpy"), 0);
    GameInf* g = start(kGameReplay);
    for (int i = 0; i < 7; i++) frame(0);
    ASSERT_EQ(g_replay->m_frame, 7);
    const struct {
        uint32_t live;
        bool paused;
        int frameAfter;
    } steps[] = {{kBtnCtrl, false, 12}, {kBtnCtrl, false, 18}, {0, false, 19},
                 {kBtnCtrl, true, 19},  {kBtnCtrl, false, 24}, {0, false, 25}};
    for (const auto& s : steps) {
        if (s.paused) g->m_flags |= kGamePaused;
        else g->m_flags &= ~kGamePaused;
        frame(s.live);
        EXPECT_EQ(g_replay->m_frame, s.frameAfter);
    }
}

// Fast-forward never runs in play.
TEST_F(ReplayTest, CtrlInPlayIsAnOrdinaryButton) {
    start(kGamePlay);
    for (int i = 0; i < 3; i++) frame(kBtnCtrl);
    EXPECT_EQ(g_replay->m_frame, 3);
    EXPECT_EQ(g_input[0].m_gameCur, uint32_t{kBtnCtrl});
}

struct Damage {
    const char* what;
    void (*edit)(ReplaySpec*, ReplayFileSpec*);
};

// Every check of the reader: a damaged field is a file that is not read, with a log line.
TEST_F(ReplayTest, DamagedFilesAreNotRead) {
    const Damage cases[] = {
        {"version 2", [](ReplaySpec*, ReplayFileSpec* f) { f->version = 2; }},
        {"another magic", [](ReplaySpec*, ReplayFileSpec* f) { f->magic[0] = 'x'; }},
        {"packed size past the end", [](ReplaySpec*, ReplayFileSpec* f) { f->packedSize = 1 << 20; }},
        {"huge unpacked size", [](ReplaySpec*, ReplayFileSpec* f) { f->unpackedSize = 0xFFFFFFFFu; }},
        {"unpacked size too small", [](ReplaySpec*, ReplayFileSpec* f) { f->unpackedSize = 270; }},
        {"unpacked size too large", [](ReplaySpec*, ReplayFileSpec* f) { f->unpackedSize = 4000; }},
        {"scene id past the table", [](ReplaySpec* s, ReplayFileSpec*) { s->sceneId = 999; }},
        {"scene id of another scene", [](ReplaySpec* s, ReplayFileSpec*) { s->sceneId = 2; }},
        {"level 14", [](ReplaySpec* s, ReplayFileSpec*) { s->level = 14; }},
        {"level -1", [](ReplaySpec* s, ReplayFileSpec*) { s->level = -1; }},
        {"index past the level", [](ReplaySpec* s, ReplayFileSpec*) { s->index = 6; }},
        {"character 2", [](ReplaySpec* s, ReplayFileSpec*) { s->character = 2; }},
        {"frames past the payload", [](ReplaySpec* s, ReplayFileSpec*) { s->frameCount = 1000; }},
        {"negative frame count", [](ReplaySpec* s, ReplayFileSpec*) { s->frameCount = 0xFFFFFFFFu; }},
        {"bytes below the frames", [](ReplaySpec* s, ReplayFileSpec*) { s->dataBytes = 3; }},
        {"bytes past the payload", [](ReplaySpec* s, ReplayFileSpec*) { s->dataBytes = 100000; }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        ReplaySpec s = sampleSpec(randomHeld(40, 1), 2);
        ReplayFileSpec f;
        c.edit(&s, &f);
        put("mv580_ud0001.rpy", buildReplayBytes(replayPayload(s), f));
        g_log.clear();
        EXPECT_EQ(ReplayInf::loadInfo("mv580_ud0001.rpy"), nullptr);
        EXPECT_NE(std::strstr(g_log.m_text, "not read"), nullptr) << g_log.m_text;
        EXPECT_EQ(selectReplay("mv580_ud0001.rpy"), -1);
    }
    // The unchanged file is read, so each case above failed on its own damage.
    put("mv580_ud0001.rpy", buildReplayBytes(replayPayload(sampleSpec(randomHeld(40, 1), 2))));
    ReplayInf* r = ReplayInf::loadInfo("mv580_ud0001.rpy");
    ASSERT_NE(r, nullptr) << g_log.m_text;
    ReplayInf::destroy(r);
}

// A name without its terminator is cut to 8 characters; a second scene is ignored; file names
// that leave the replay folder are refused.
TEST_F(ReplayTest, ReadersTolerateWhatTheyCanAndRefuseForeignPaths) {
    ReplaySpec s = sampleSpec(randomHeld(10, 2), 1);
    s.name = "LONGNAMEX";
    s.nameEnd = 'X';
    s.secondStage = true;
    put("mv580_ud0002.rpy", buildReplayBytes(replayPayload(s)));
    ReplayInf* r = ReplayInf::loadInfo("mv580_ud0002.rpy");
    ASSERT_NE(r, nullptr) << g_log.m_text;
    EXPECT_STREQ(r->m_file.m_data.m_name, "LONGNAME");
    EXPECT_EQ(r->m_file.m_stage.m_header.m_sceneId, kLevel * 10 + kIndex);
    EXPECT_EQ(r->m_file.m_stage.m_input.size(), 30u);
    ReplayInf::destroy(r);
    for (const char* bad : {"../mv580_ud0002.rpy", "replay/mv580_ud0002.rpy", "", ".."})
        EXPECT_EQ(ReplayInf::loadInfo(bad), nullptr) << bad;
    start(kGamePlay);
    EXPECT_EQ(g_replay->saveReplay("../escape.rpy", "X", 0), -1);
}

// A file cut at any length is not read; the demo form reads without the magic test.
TEST(ReplayParse, EveryTruncationIsRefusedAndDemosSkipTheMagic) {
    ReplaySpec s = sampleSpec(randomHeld(200, 8), 7);
    const ReplayBytes full = buildReplayBytes(replayPayload(s));
    ReplayFileInf out;
    ASSERT_EQ(parseReplayFile(full.data(), static_cast<uint32_t>(full.size()), 1, &out), 0);
    const uint32_t packedEnd = REPLAY_FILE_HEADER_SIZE + readLe32(full.data() + 28);
    for (uint32_t n = 0; n < packedEnd; n++) {
        ReplayFileInf o;
        EXPECT_EQ(parseReplayFile(full.data(), n, 1, &o), -1) << n;
    }
    ReplayFileSpec f;
    std::memcpy(f.magic, "demo", 4);
    f.version = 7;
    const ReplayBytes demo = buildReplayBytes(replayPayload(s), f);
    EXPECT_EQ(parseReplayFile(demo.data(), static_cast<uint32_t>(demo.size()), 1, &out), -1);
    EXPECT_EQ(parseReplayFile(demo.data(), static_cast<uint32_t>(demo.size()), 0, &out), 0);
    EXPECT_EQ(out.m_stage.m_input, s.input);
    g_log.clear();
}

// The program's writer and the independent one of tools/ lay out the same payload.
TEST(ReplayParse, TheWriterMatchesTheIndependentLayout) {
    ReplaySpec s = sampleSpec(randomHeld(64, 4), 3);
    s.name = "MATCH   ";
    s.timeStamp = 1700000000;
    s.score = 77;
    s.slowRate = 1.5f;
    s.character = 1;
    s.randState = 513;
    s.score0 = 5;
    s.gameVar = -3;
    s.counterA = 4;
    s.counterB = -2;
    s.rank = 6;
    s.rankLevel = 2;
    s.playerX = 128 * 40;
    s.playerY = -128 * 3;
    s.moveMode = 1;
    s.clearTimes = {11, 22, 33};
    s.settings.assign(REPLAY_SETTINGS_SIZE, 0x5A);
    const ReplayBytes want = replayPayload(s);
    ReplayFileInf r;
    ASSERT_EQ(parsePayload(want.data(), static_cast<uint32_t>(want.size()), &r), 0);
    EXPECT_EQ(buildPayload(r), want);
    ReplayFileInf again;
    std::vector<uint8_t> file = buildReplayFile(&r);
    ASSERT_EQ(parseReplayFile(file.data(), static_cast<uint32_t>(file.size()), 1, &again), 0);
    EXPECT_EQ(buildPayload(again), want);
}

}  // namespace
