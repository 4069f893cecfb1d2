// Message files and the message player without sprites: the checks a file must pass (each fault
// a table row), the text key against the writer, and the player's timing: waits, the skip with
// Ctrl, the signal, the two text lines, the end, and the display starting only scripts it has.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/sound.h"
#include "game/front.h"
#include "game/game.h"
#include "game/message.h"
#include "game/player.h"
#include "game/support/pausefix.h"
#include "msgwriter.h"
#include "platform/system.h"

namespace {

// The first script's records are placed for the byte arithmetic in the fault test: a bare
// four-byte record first, then a text record, so the text's header starts at byte 24 and its
// characters at byte 28. Adding or reordering records here moves the offsets that test patches.
std::vector<uint8_t> twoScripts() {
    MsgBuilder b;
    b.script().op(0, 1).text(5, kMsgOpNextLine, "first").wait(5, 60).op(70, kMsgOpEnd);
    b.script().opFloat(0, kMsgOpTextOffset, 4.0f).op(0, kMsgOpEnd);
    return b.build();
}

TEST(MessageFile, EveryFaultFailsTheCheckWithALogLine) {
    const std::vector<uint8_t> good = twoScripts();
    ASSERT_EQ(checkMessageFile(good.data(), good.size()), 0) << g_log.m_text;
    // Keeps the first n bytes. Taking two off the whole file halves the four-byte header of the
    // last end record, which has no arguments.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    std::vector<uint8_t> badText = good;
    // The first text starts after the table (20 bytes), the face record (4) and its header (4):
    // with its terminator changed it runs to the end of its argument.
    badText[20 + 4 + 4 + 5] ^= 0x55;
    // A record's opcode is the third byte of its header, so byte 22 belongs to the first record.
    // One above kMsgOpMax is the smallest value the check has to refuse.
    std::vector<uint8_t> badOpcode = good;
    badOpcode[20 + 2] = kMsgOpMax + 1;
    // The size is the fourth header byte; byte 27 is the one of the second record, after the table
    // and the first record's four bytes.
    std::vector<uint8_t> badSize = good;
    badSize[20 + 4 + 3] = 200;  // the text's size runs past the end
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"count cut", cut(3)},
        {"table past the end", MsgBuilder().script().op(0, 0).countOverride(9).build()},
        {"offset inside the table", MsgBuilder().script().op(0, 0).offsetOverride(0, 4).build()},
        {"offset past the end", MsgBuilder().script().op(0, 0).offsetOverride(0, 4000).build()},
        {"no end record", MsgBuilder().script().op(0, 1).op(0, 2).build()},
        {"record cut", cut(good.size() - 2)},
        {"unknown opcode", badOpcode},
        {"arguments past the end", badSize},
        {"wait without its frames", MsgBuilder().script().op(0, kMsgOpWait, {1, 0}).op(0, 0).build()},
        {"text without an end", badText},
    };
    for (const auto& c : cases) {
        // Cleared for each case, or the line logged by an earlier fault would satisfy the search
        // below.
        g_log.clear();
        // For the empty case data() may be null, so the check has to judge the size before it
        // reads a byte.
        EXPECT_EQ(checkMessageFile(c.file.data(), c.file.size()), -1) << c.what;
        EXPECT_NE(std::string(g_log.m_text).find("message file"), std::string::npos) << c.what;
    }
}

TEST(MessageFile, ScriptsAreFoundOnlyByTheirNumbers) {
    const std::vector<uint8_t> f = twoScripts();
    // With two scripts the table takes 20 bytes and script 0 follows it directly.
    EXPECT_EQ(messageScript(f.data(), f.size(), 0), f.data() + 20);
    EXPECT_NE(messageScript(f.data(), f.size(), 1), nullptr);
    // The file holds numbers 0 and 1, so 2 is the first one past its end; -1 covers a signed
    // number slipping under the range test.
    for (int n : {-1, 2, 1000}) EXPECT_EQ(messageScript(f.data(), f.size(), n), nullptr) << n;
}

TEST(MessageFile, TextsRoundTripAndStopWithinTheirBytes) {
    std::string all;
    // Holds each byte value except zero, which would end the C string that the results are
    // compared through.
    for (int c = 1; c < 256; c++) all += static_cast<char>(c);
    for (const std::string& t : {std::string(""), std::string("Hello, film."), all.substr(0, 120)}) {
        const std::vector<uint8_t> s = scrambleMessageText(t);
        char out[kMsgTextBytes];
        EXPECT_EQ(descrambleMessageText(s.data(), s.size(), out, sizeof out), static_cast<int>(t.size()));
        EXPECT_EQ(std::string(out), t);
        // Without the stored terminator the text has no end.
        EXPECT_EQ(descrambleMessageText(s.data(), s.size() - 1, out, sizeof out), -1);
        // The player's own function reports the same fault as an empty string instead of -1, even
        // where the characters before the cut could be read.
        EXPECT_STREQ(MsgInf::descramble(s.data(), s.size() - 1), "");
    }
    // A long text is cut at the buffer, still terminated.
    const std::vector<uint8_t> s = scrambleMessageText(all);
    // Eight bytes hold seven characters and the terminator. Running out of buffer is no error,
    // unlike a missing terminator: the result is the written length, 7.
    char small[8];
    EXPECT_EQ(descrambleMessageText(s.data(), s.size(), small, sizeof small), 7);
    EXPECT_EQ(std::string(small), all.substr(0, 7));
}

TEST(MessageFile, TheSampleDialogueAssemblesAndPassesTheCheck) {
    // Found from the program's folder and not from the working directory, so the test can be
    // started from anywhere.
    const std::string path = mvp::programFolder() + "/../../data/msg/sp1.msg";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(checkMessageFile(f.data(), f.size()), 0) << g_log.m_text;
    EXPECT_NE(messageScript(f.data(), f.size(), 1), nullptr);
    std::vector<uint8_t> out;
    std::string error;
    // The quote is left open in the second line of the text, and the error has to name that line.
    EXPECT_EQ(assembleMessageText("script\n0 11 \"never closed\n", &out, &error), -1);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_EQ(assembleMessageText("script\n0 99\n", &out, &error), -1);
}

// Runs one player at a time on a script built in memory. The player is given a pointer into
// m_file, so the bytes are kept here beside it. start() overwrites m_msg without deleting it,
// which is why tests that start twice delete the old player first.
struct MsgPlayerTest : ::testing::Test {
    std::vector<uint8_t> m_file;
    MsgInf* m_msg = nullptr;
    void SetUp() override {
        for (InputInf& in : g_input) in = InputInf();
        resetGameState(&g_gameState);
        clearSounds();
    }
    // The inputs and the game state are globals; resetting them keeps a held key or a scene number
    // from reaching the next test.
    void TearDown() override {
        delete m_msg;
        for (InputInf& in : g_input) in = InputInf();
        resetGameState(&g_gameState);
    }
    void start(const MsgBuilder& b, int n = 0) {
        m_file = b.build();
        ASSERT_EQ(checkMessageFile(m_file.data(), m_file.size()), 0) << g_log.m_text;
        const uint8_t* s = messageScript(m_file.data(), m_file.size(), n);
        // The length runs from the script's first byte to the end of the file, not to the end of
        // the script: a script at byte 20 of a 60-byte file gets 40.
        m_msg = new MsgInf(n, s, m_file.size() - static_cast<size_t>(s - m_file.data()));
    }
    static void clearSounds() {
        for (int i = 0; i < SE_REQUEST_SLOTS; i++) {
            // Id 0 is a real sound here, so an empty slot is marked with -1.
            g_sound.m_reqIds[i] = -1;
            g_sound.m_reqCounts[i] = 0;
        }
    }
    static bool sound0() {
        for (int i = 0; i < SE_REQUEST_SLOTS; i++)
            if (g_sound.m_reqIds[i] == 0 && g_sound.m_reqCounts[i] > 0) return true;
        return false;
    }
    // Frames run until the script ends (at most `limit`); how many ran.
    int runToEnd(int limit, uint32_t held = 0, uint32_t pressedAt = 0, int pressFrame = -1) {
        // Frames count from 1, so a pressFrame of 30 is the 30th call of run(), and the default -1
        // matches no frame. The held keys stay down throughout, while the press lasts a single
        // frame.
        for (int f = 1; f <= limit; f++) {
            g_input[0].m_gameCur = held;
            g_input[0].m_gamePressed = f == pressFrame ? pressedAt : 0;
            if (m_msg->run() != 0) return f;
        }
        // The limit ran out before the script ended; -1 cannot be mistaken for a frame number.
        return -1;
    }
};

TEST_F(MsgPlayerTest, AWaitEndsOnItsFramesOnTheShotOrAtOnceWithCtrlWhenSkippable) {
    const struct {
        const char* what;
        bool skippable;
        uint32_t held, pressed;
        int pressFrame;
        int frames;  // until the end record ran
        bool sound;
    } cases[] = {
        {"no input", false, 0, 0, -1, 120, true},
        {"the shot at frame 30", false, 0, kBtnShot, 30, 30, true},
        {"Ctrl held, skippable", true, kBtnCtrl, 0, -1, 1, false},
        {"Ctrl held, not skippable", false, kBtnCtrl, 0, -1, 120, true},
    };
    // The sound belongs to a wait that runs out or is ended by the shot; skipping with Ctrl is
    // silent. The skip record stands before the wait so that it already applies when the wait
    // begins, and all three records then run in frame 1.
    for (const auto& c : cases) {
        clearSounds();
        delete m_msg;
        MsgBuilder b;
        b.script()
            .op(0, kMsgOpSkip, {static_cast<uint8_t>(c.skippable ? 1 : 0)})
            .wait(0, 120)
            .op(0, kMsgOpEnd);
        start(b);
        EXPECT_EQ(runToEnd(400, c.held, c.pressed, c.pressFrame), c.frames) << c.what;
        EXPECT_EQ(sound0(), c.sound) << c.what;
    }
}

TEST_F(MsgPlayerTest, RecordsRunOnTheirFramesAndCtrlSkipsAhead) {
    MsgBuilder b;
    b.script().op(0, kMsgOpSkip, {1}).op(50, kMsgOpSignal).op(100, kMsgOpEnd);
    start(b);
    EXPECT_EQ(runToEnd(400), 101);  // the end record at time 100 runs in the 101st frame
    // A finished script is not rewound, so the second run needs a new player.
    delete m_msg;
    start(b);
    // Ctrl moves the script timer to the next record each frame: the skip flag, the signal, the end.
    EXPECT_EQ(runToEnd(400, kBtnCtrl), 3);
}

TEST_F(MsgPlayerTest, TheSignalLastsExactlyTheFrameAfterItRan) {
    MsgBuilder b;
    b.script().op(3, kMsgOpSignal).op(200, kMsgOpEnd);
    start(b);
    // Entry f is the signal as frame f + 1 leaves it. The end record at time 200 is far enough
    // away to play no part in the six samples.
    std::vector<int> signal;
    for (int f = 0; f < 6; f++) {
        m_msg->run();
        signal.push_back(m_msg->m_signal);
    }
    // Set in frame 4 (time 3) and lowered at the start of frame 5.
    EXPECT_EQ(signal, (std::vector<int>{0, 0, 0, 1, 0, 0}));
}

TEST_F(MsgPlayerTest, NextLinesFillLineOneThenTwoAndTheThirdStartsOver) {
    MsgBuilder b;
    b.script().op(0, kMsgOpSpeakerA);
    for (int i = 0; i < 3; i++) b.text(i + 1, kMsgOpNextLine, "line " + std::to_string(i));
    // A text starting with a bar takes no line of the box: the expected line and cleared flag stay
    // as the third text left them.
    b.text(4, kMsgOpNextLine, "|40,2,aside").op(9, kMsgOpEnd);
    start(b);
    // One row per frame, starting with the speaker record, which changes nothing. Each plain text
    // moves m_line on after using it: 0 to 1, back to 0, then to 1 again. The flag is 1 after a
    // text that started the box over and 0 after one that filled the second line.
    const struct { int line, cleared; } after[] = {{0, 0}, {1, 1}, {0, 0}, {1, 1}, {1, 1}};
    for (const auto& a : after) {
        m_msg->run();
        EXPECT_EQ(m_msg->m_line, a.line);
        EXPECT_EQ(m_msg->m_boxCleared, a.cleared);
    }
}

TEST_F(MsgPlayerTest, TheEndOpensTheTutorialPromptOnlyInItsScene) {
    PauseFixInf pause;
    ASSERT_NE(pause.create(), nullptr) << g_log.m_text;
    for (int scene : {kMessageScene0, kMessageScene1}) {
        // Set before the script runs, because the end record reads the scene at that moment.
        g_gameState.m_sceneId = scene;
        delete m_msg;
        start(MsgBuilder().script().op(0, kMsgOpEnd));
        EXPECT_EQ(m_msg->run(), -1);
        // Here -1 is a request and kNoPrompt means that none was made, so the two must not be
        // treated alike.
        EXPECT_EQ(PauseFixInf::takePrompt(), scene == kMessageScene1 ? -1 : PauseFixInf::kNoPrompt) << scene;
    }
}

}  // namespace
