/*
 * Exercises the file, log, scrambler, text line and checksum functions of the core library against
 * real files in a throwaway folder, a fake one-member archive and small worked inputs. The file
 * tests share one fixture that creates the folder and the locks before a test and removes both
 * after it, and the log tests build on it because writing the log needs the same folder. Streams,
 * archive hooks and the log are global state, so the fixtures reset them between tests. Many file
 * tests end by asking for the depth of the file lock, since an unbalanced hold would stall another
 * thread rather than fail at once. The scrambler, line and checksum tests need no fixture and work
 * on memory alone.
 */
#include "core/kovfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/hooks.h"
#include "core/kovthread.h"
#include "platform/support/filelimit.h"

namespace {

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file is there.
std::string readAllText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The stream closes when the function returns, so the bytes are in the file before the tested call
// opens it.
void writeText(const std::string& path, const std::string& s) {
    std::ofstream f(path, std::ios::binary);
    f << s;
}

// True for a folder as well as a file, unlike fileExists, which the tests below expect to answer 0
// for a folder.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class FileTest : public ::testing::Test {
protected:
    std::string m_dir;
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp overwrites the six X in place, so the template is copied into a writable buffer
        // and given its own NUL.
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovfileXXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(::mkdtemp(buf.data()), nullptr);
        m_dir = buf.data();
        initSharedLocks();
    }
    void TearDown() override {
        // Ends a stream that a failed test left open, while the lock it holds still exists; with
        // no stream open the call does nothing and returns 0.
        fileClose();
        deleteSharedLocks();
        // The hooks are global: left set, they would send the next test's loads to the fake
        // archive instead of the disk.
        g_arcMemberSize = nullptr;
        g_arcReadMember = nullptr;
        // The single quotes keep a folder name with spaces as one shell argument.
        std::string cmd = "rm -rf '" + m_dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
};

using mvtest::FileSizeLimit;

// The content has a NUL in the middle and is built with an explicit length of 5, so a size found
// by searching for the end of a string would come out as 2. The caller owns the buffer and
// releases it with free.
TEST_F(FileTest, LoadFromDiskGivesTheWholeFile) {
    writeText(path("a.bin"), std::string("ab\0cd", 5));
    int size = -1;
    uint8_t* buf = loadFile(path("a.bin").c_str(), &size, 1);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::memcmp(buf, "ab\0cd", 5), 0);
    std::free(buf);
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 0);
}

// An empty file must give a non-null buffer with size 0, because null is the answer for a file
// that could not be loaded.
TEST_F(FileTest, LoadAcceptsBackslashesAndEmptyFiles) {
    writeText(path("e.bin"), "");
    std::string p = path("e.bin");
    // Turns every separator round, the leading one included, so the load succeeds only if the
    // whole path is converted back.
    for (char& c : p)
        if (c == '/') c = '\\';
    int size = -1;
    uint8_t* buf = loadFile(p.c_str(), &size, 1);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 0);
    std::free(buf);
}

TEST_F(FileTest, LoadOfMissingFileOrFolderGivesNullAndSizeZero) {
    // The starting value 77 shows that a failed load writes 0 to the size itself and does not
    // merely leave it alone. The last check passes a null size pointer, which a failed load must
    // also accept.
    for (std::string p : {path("missing.bin"), m_dir}) {
        int size = 77;
        EXPECT_EQ(loadFile(p.c_str(), &size, 1), nullptr) << p;
        EXPECT_EQ(size, 0) << p;
    }
    EXPECT_EQ(loadFile(path("missing.bin").c_str(), nullptr, 1), nullptr);
}

// A fake archive of one member, recording the names it was asked for.
std::string g_askedName;
// Result of a read that has already copied its bytes; -1 stands for a member that is found and has
// a size but fails while being read.
int g_readResult = 0;
// Records the name before comparing it, so a test can also check what was asked for when the
// lookup fails. Size 0 means no such member.
int fakeMemberSize(const char* name) {
    g_askedName = name;
    return strcasecmp(name, "stage1.std") == 0 ? 4 : 0;
}
// Refuses a size other than 4, so the loader has to hand back exactly the size it was given by
// fakeMemberSize.
int fakeReadMember(const char* name, uint8_t* buf, int size) {
    if (strcasecmp(name, "stage1.std") != 0 || size != 4) return -1;
    std::memcpy(buf, "STD1", 4);
    return g_readResult;
}

TEST_F(FileTest, ArchiveLoadAsksForTheBaseName) {
    g_arcMemberSize = fakeMemberSize;
    g_arcReadMember = fakeReadMember;
    g_readResult = 0;
    // The base name starts after the last separator of either kind: in "a/b\stage1.STD" that is
    // the backslash, in "a\b/stage1.std" the slash. Stopping at the last of one kind only would
    // leave part of a folder in the name.
    for (const char* p :
         {"stage1.std", "data\\STAGE1.STD", "a/b/Stage1.std", "a/b\\stage1.STD", "a\\b/stage1.std"}) {
        int size = 0;
        uint8_t* buf = loadFile(p, &size, 0);
        ASSERT_NE(buf, nullptr) << p;
        EXPECT_EQ(size, 4);
        EXPECT_EQ(std::memcmp(buf, "STD1", 4), 0);
        // Compared without regard to case, so the test does not settle whether the loader passes
        // the name's case through.
        EXPECT_EQ(strcasecmp(g_askedName.c_str(), "stage1.std"), 0) << p;
        std::free(buf);
    }
}

// Covers the two ways an archive load fails: the size lookup gives 0, or the lookup gives 4 and
// the read then returns -1. Both must give null and reset the size from 9 to 0.
TEST_F(FileTest, ArchiveMissingOrUnreadableMemberGivesNull) {
    g_arcMemberSize = fakeMemberSize;
    g_arcReadMember = fakeReadMember;
    int size = 9;
    EXPECT_EQ(loadFile("dir\\nothing.anm", &size, 0), nullptr);
    EXPECT_EQ(g_askedName, "nothing.anm");
    EXPECT_EQ(size, 0);
    g_readResult = -1;
    size = 9;
    EXPECT_EQ(loadFile("stage1.std", &size, 0), nullptr);
    EXPECT_EQ(size, 0);
    g_readResult = 0;
}

// The third argument 0 asks for the archive, but both hooks are null here, so the load has to fall
// back to the disk.
TEST_F(FileTest, WithoutArchiveReaderFilesComeFromDisk) {
    writeText(path("x.txt"), "disk");
    int size = 0;
    uint8_t* buf = loadFile(path("x.txt").c_str(), &size, 0);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), "disk");
    std::free(buf);
}

TEST_F(FileTest, FileExists) {
    writeText(path("here"), "1");
    EXPECT_EQ(fileExists(path("here").c_str()), 1);
    EXPECT_EQ(fileExists(path("gone").c_str()), 0);
    EXPECT_EQ(fileExists(m_dir.c_str()), 0);
}

// The old contents are longer than the new ones, so writing over them without shortening the file
// would leave a visible rest after "new".
TEST_F(FileTest, WriteFileReplacesTheFileAndLeavesNoTemporary) {
    writeText(path("s.cfg"), "old contents, longer");
    EXPECT_EQ(writeFile(path("s.cfg").c_str(), "new", 3), 0);
    EXPECT_EQ(readAllText(path("s.cfg")), "new");
    EXPECT_FALSE(exists(path("s.cfg.tmp")));
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 0);
}

TEST_F(FileTest, WriteFileThatCannotCreateReturnsMinusOneAndKeepsOldFile) {
    EXPECT_EQ(writeFile(path("no/such/folder/f").c_str(), "x", 1), -1);
    writeText(path("keep.dat"), "precious");
    ::mkdir(path("keep.dat.tmp").c_str(), 0755);  // the temporary cannot be made
    // Failing to create the temporary must end the call before the real file is touched; writing
    // directly to the old file as a fallback would lose its contents.
    EXPECT_EQ(writeFile(path("keep.dat").c_str(), "x", 1), -1);
    EXPECT_EQ(readAllText(path("keep.dat")), "precious");
}

// With 4096 bytes against a limit of 1000 the file can be created but not filled, which is
// reported as -2, apart from the -1 of a file that cannot be created. The old file survives
// because the bytes go to the temporary, which must then be removed.
TEST_F(FileTest, ShortWriteReturnsMinusTwoAndKeepsOldFile) {
    writeText(path("score.dat"), "precious");
    std::string big(4096, 'z');
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(writeFile(path("score.dat").c_str(), big.data(), static_cast<int>(big.size())), -2);
    }
    EXPECT_EQ(readAllText(path("score.dat")), "precious");
    EXPECT_FALSE(exists(path("score.dat.tmp")));
}

// Follows one write stream from open to close: the lock is taken once by the open, kept through
// the writes and given back by the close, which is also the moment the new contents replace the
// old.
TEST_F(FileTest, WriteStreamHoldsTheLockUntilCloseAndPutsTheFileInPlace) {
    writeText(path("r.rpy"), "old");
    ASSERT_EQ(fileOpenWrite(path("r.rpy").c_str()), 0);
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 1);
    // The same thread already holds the lock and can take it again, so the refusal comes from the
    // open stream and not from waiting. The depth must remain 1: a refused open gives back only
    // its own hold.
    EXPECT_EQ(fileOpenWrite(path("other").c_str()), -1);  // one stream at a time
    EXPECT_EQ(fileOpenRead(path("r.rpy").c_str()), -1);
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 1);
    EXPECT_EQ(fileWrite("abc", 3), 0);
    EXPECT_EQ(fileWrite("de", 2), 0);
    EXPECT_EQ(readAllText(path("r.rpy")), "old");  // not in place before close
    EXPECT_EQ(fileClose(), 0);
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 0);
    EXPECT_EQ(readAllText(path("r.rpy")), "abcde");
    EXPECT_EQ(fileWrite("x", 1), -1);
    EXPECT_EQ(fileClose(), 0);  // no stream: nothing
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 0);
}

// A failed write closes the stream by itself: lock released, temporary removed, old file kept. The
// caller's later close then finds no stream and returns 0, so it is the result of fileWrite, not
// of fileClose, that tells of the failure.
TEST_F(FileTest, ShortStreamWriteEndsTheStreamAndReleasesTheLock) {
    writeText(path("r.rpy"), "old");
    std::string big(4096, 'z');
    ASSERT_EQ(fileOpenWrite(path("r.rpy").c_str()), 0);
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(fileWrite(big.data(), static_cast<int>(big.size())), -2);
    }
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 0);
    EXPECT_EQ(fileWrite("x", 1), -1);
    EXPECT_EQ(fileClose(), 0);
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 0);
    EXPECT_EQ(readAllText(path("r.rpy")), "old");
    EXPECT_FALSE(exists(path("r.rpy.tmp")));
}

// A failed open leaves nothing to close, so it must drop the lock itself; reads and writes that
// follow have no stream and fail.
TEST_F(FileTest, FailedOpensReleaseTheLock) {
    EXPECT_EQ(fileOpenRead(path("missing").c_str()), -1);
    EXPECT_EQ(fileOpenWrite(path("no/folder/x").c_str()), -1);
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 0);
    EXPECT_EQ(fileRead(1), nullptr);
    EXPECT_EQ(fileWrite("x", 1), -1);
}

TEST_F(FileTest, ReadStreamReadsChunksAndRefusesToReadPastTheEnd) {
    writeText(path("in.dat"), "0123456789");
    ASSERT_EQ(fileOpenRead(path("in.dat").c_str()), 0);
    EXPECT_EQ(fileWrite("x", 1), -1);  // a read stream takes no writes
    // Each successful read returns a new buffer that the caller frees; the stream keeps its
    // position, so 4 of the 10 bytes are gone for the next read.
    uint8_t* a = fileRead(4);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::memcmp(a, "0123", 4), 0);
    std::free(a);
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 1);
    EXPECT_EQ(fileRead(7), nullptr);            // only 6 left: a truncated file, not a buffer of junk
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 0);  // a failed read ends the stream
    EXPECT_EQ(fileRead(1), nullptr);
    EXPECT_EQ(fileClose(), 0);
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 0);
}

// Reading all 10 bytes at once is the boundary that must still succeed, as asking for one byte
// more than is left fails. A negative count is refused too.
TEST_F(FileTest, ReadStreamToTheExactEnd) {
    writeText(path("in.dat"), "0123456789");
    ASSERT_EQ(fileOpenRead(path("in.dat").c_str()), 0);
    uint8_t* a = fileRead(10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::memcmp(a, "0123456789", 10), 0);
    std::free(a);
    EXPECT_EQ(fileRead(-1), nullptr);
    EXPECT_EQ(fileClose(), 0);
}

TEST_F(FileTest, StreamsFromTwoThreadsTakeTurnsUnderTheLock) {
    // Each thread streams its own file in many chunks; the file lock keeps the streams apart.
    auto writer = [this](char c, int* result) {
        // Thread 'a' writes file "ta" and thread 'b' file "tb", so a byte that went to the wrong
        // stream would show up in the contents.
        std::string name = path(std::string("t") + c);
        *result = fileOpenWrite(name.c_str());
        for (int i = 0; i < 200 && *result == 0; ++i) *result = fileWrite(&c, 1);
        if (*result == 0) *result = fileClose();
        uint8_t* whole = loadFile(name.c_str(), nullptr, 1);  // re-enters the lock on the same thread
        // The value -9 sets a failed reload apart from the -1 and -2 of the stream calls. It is
        // stored in a variable the main thread reads only after joining.
        if (!whole) *result = -9;
        std::free(whole);
    };
    int ra = -1, rb = -1;
    std::thread a(writer, 'a', &ra), b(writer, 'b', &rb);
    a.join();
    b.join();
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(rb, 0);
    EXPECT_EQ(readAllText(path("ta")), std::string(200, 'a'));
    EXPECT_EQ(readAllText(path("tb")), std::string(200, 'b'));
}

TEST_F(FileTest, OtherThreadsCannotEndOrUseAStream) {
    // A worker streams a file; the main thread's stray calls must neither end that stream nor
    // drop the worker's hold on the file lock.
    std::atomic<int> phase{0};
    // Starting at -9, a value no check expects, makes a step the worker never reached count as a
    // failure.
    int writeRc = -9, closeRc = -9, depthWhileOpen = -9, depthAfter = -9;
    std::thread worker([&] {
        if (fileOpenWrite(path("shot.bmp").c_str()) != 0) {
            // Reports the failed open through the phase, so the main thread's wait for a change
            // from 0 ends. The phases are 0 before the open, 1 with the stream open and 2 once the
            // main thread has made its calls.
            phase = -1;
            return;
        }
        phase = 1;
        while (phase.load() != 2) std::this_thread::yield();
        writeRc = fileWrite("BM", 2);
        depthWhileOpen = sharedLockDepth(LOCK_FILES);
        closeRc = fileClose();
        depthAfter = sharedLockDepth(LOCK_FILES);
    });
    while (phase.load() == 0) std::this_thread::yield();
    ASSERT_EQ(phase.load(), 1);
    // The main thread does not own the stream, so its close must act as if none were open: it
    // returns 0 at once, without waiting for the lock the worker holds.
    EXPECT_EQ(fileClose(), 0);
    EXPECT_EQ(fileWrite("xx", 2), -1);
    EXPECT_EQ(fileRead(1), nullptr);
    phase = 2;
    worker.join();
    EXPECT_EQ(writeRc, 0);
    EXPECT_EQ(depthWhileOpen, 1);
    EXPECT_EQ(closeRc, 0);
    EXPECT_EQ(depthAfter, 0);
    EXPECT_EQ(readAllText(path("shot.bmp")), "BM");
}

// The log is one global buffer: every test empties it and its flag first.
class LogTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        g_log.clear();
        g_log.m_errorFlag = 0;
    }
    void TearDown() override {
        g_log.clear();
        g_log.m_errorFlag = 0;
        FileTest::TearDown();
    }
    // The cursor stands on the terminating NUL, so this is the text length without it.
    static int used() { return static_cast<int>(g_log.m_cursor - g_log.m_text); }
};

TEST_F(LogTest, LinesAppendWithPrintfRules) {
    g_log.print("Morvane log\r\n");
    g_log.print("%s %d\r\n", "value", 42);
    EXPECT_STREQ(g_log.m_text, "Morvane log\r\nvalue 42\r\n");
    // The first line is 11 characters and its line break, 13 bytes; "value 42" with its break is
    // 10 more.
    EXPECT_EQ(used(), 23);
    EXPECT_EQ(g_log.m_errorFlag, 0);
}

TEST_F(LogTest, ALineMustEndBeforeTheLastByte) {
    // A line fits when the used length plus its own stays at most 8190 (its NUL at byte 8190).
    struct Case {
        int fill;
        int line;
        bool fits;
    };
    for (Case c : {Case{8000, 190, true}, Case{8000, 191, false}, Case{0, 8190, true}, Case{0, 8191, false},
                   Case{8190, 0, true}, Case{8190, 1, false}}) {
        g_log.clear();
        std::string fill(c.fill, 'f'), line(c.line, 'l');
        if (c.fill) g_log.print("%s", fill.c_str());
        ASSERT_EQ(used(), c.fill);
        g_log.print("%s", line.c_str());
        // A line that does not fit is dropped whole, not cut: 8000 + 190 reaches 8190 and is kept,
        // while 8000 + 191 leaves the length at 8000.
        EXPECT_EQ(used(), c.fits ? c.fill + c.line : c.fill) << c.fill << "+" << c.line;
        EXPECT_EQ(g_log.m_text[used()], '\0');
        EXPECT_EQ(g_log.m_text[LOG_TEXT_SIZE - 1], '\0');
    }
}

// 8100 + 200 is over 8190, so the second line is dropped, yet the cursor stays put and the 7 bytes
// of the third line still go in.
TEST_F(LogTest, DroppedLineLeavesRoomForShorterLaterLines) {
    std::string fill(8100, 'f');
    g_log.print("%s", fill.c_str());
    g_log.print("%s", std::string(200, 'x').c_str());
    EXPECT_EQ(used(), 8100);
    g_log.print("short\r\n");
    EXPECT_EQ(used(), 8107);
    EXPECT_STREQ(g_log.m_text + 8100, "short\r\n");
}

// The buffer is exactly full, so the error text is lost, but the flag must still be set because
// writeLogFile decides by it whether to show the box.
TEST_F(LogTest, ErrorLineSetsTheFlagEvenWhenDropped) {
    g_log.print("%s", std::string(8190, 'f').c_str());
    g_log.printError("Can't draw texture %s.\r\n", "x");
    EXPECT_EQ(used(), 8190);
    EXPECT_EQ(g_log.m_errorFlag, 1);
}

TEST_F(LogTest, LongFormattedLinesAreCutToTheScratchBuffer) {
    std::string name(3000, 'n');  // e.g. a name taken from a damaged data file
    g_log.printError("error : %s\r\n", name.c_str());
    // The line would be 8 + 3000 + 2 characters; printError keeps the first 511, so its own line
    // break is cut off too.
    EXPECT_EQ(used(), 511);
    EXPECT_EQ(std::string(g_log.m_text, 8), "error : ");
    g_log.clear();
    // Three names make 9000 characters. Here the cut leaves 8191, one more than an empty log
    // accepts, so nothing is stored, whereas the shorter cut of printError always fits an empty
    // log.
    g_log.print("%s%s%s", name.c_str(), name.c_str(), name.c_str());
    EXPECT_EQ(used(), 0);  // 8191 characters after cutting: too long to fit
}

// Emptying the text does not forget that an error happened, which is why the fixture resets the
// flag separately.
TEST_F(LogTest, ClearingKeepsTheErrorFlag) {
    g_log.printError("bad\r\n");
    g_log.clear();
    EXPECT_TRUE(g_log.empty());
    EXPECT_STREQ(g_log.m_text, "");
    EXPECT_EQ(g_log.m_errorFlag, 1);
}

TEST_F(LogTest, LinesFromSeveralThreadsStayWholeUnderTheLock) {
    auto work = [](char c) {
        for (int i = 0; i < 100; ++i) {
            // One line in ten goes through printError, so both ways into the buffer compete for
            // the lock.
            if (i % 10 == 0) g_log.printError("%c%c%c%c\r\n", c, c, c, c);
            else g_log.print("%c%c%c%c\r\n", c, c, c, c);
        }
    };
    std::thread a(work, 'a'), b(work, 'b'), c(work, 'c');
    a.join();
    b.join();
    c.join();
    // 300 lines of 6 bytes are 1800, far below the limit, so no line may be missing. The fixed
    // length lets the loop find every line without knowing in which order the threads wrote.
    ASSERT_EQ(used(), 300 * 6);
    for (int i = 0; i < 300; ++i) {
        const char* line = g_log.m_text + i * 6;
        EXPECT_TRUE(line[0] == line[1] && line[1] == line[2] && line[2] == line[3] && line[4] == '\r' &&
                    line[5] == '\n');
    }
    EXPECT_EQ(g_log.m_errorFlag, 1);
}

// Holds three strings for each box shown: the caption, the text and whether the log file existed
// at that moment.
std::vector<std::string> g_boxCalls;
// The box callback receives no path, so a test that expects a box sets this before calling
// writeLogFile.
std::string g_boxLogPath;
void recordBox(const char* caption, const char* text) {
    g_boxCalls.push_back(caption);
    g_boxCalls.push_back(text);
    g_boxCalls.push_back(exists(g_boxLogPath) ? "file already written" : "file not yet written");
}

const char* const kSeparator = "---------------------------------------------- \r\n";

// The error flag is set on purpose: an empty log must win over it, giving neither file nor box.
TEST_F(LogTest, NothingLoggedWritesNoFileAndShowsNoBox) {
    g_boxCalls.clear();
    g_log.m_errorFlag = 1;
    EXPECT_EQ(writeLogFile(path("log.txt").c_str(), recordBox), 0);
    EXPECT_FALSE(exists(path("log.txt")));
    EXPECT_TRUE(g_boxCalls.empty());
}

TEST_F(LogTest, LogWithoutErrorIsWrittenWithTheSeparatorAndNoBox) {
    g_boxCalls.clear();
    g_log.print("Morvane log\r\n");
    EXPECT_EQ(writeLogFile(path("log.txt").c_str(), recordBox), 0);
    EXPECT_EQ(readAllText(path("log.txt")), std::string("Morvane log\r\n") + kSeparator);
    EXPECT_TRUE(g_boxCalls.empty());
}

TEST_F(LogTest, ErrorLogIsShownBeforeItIsWritten) {
    g_boxCalls.clear();
    g_boxLogPath = path("log.txt");
    g_log.print("name \x82\xA0\r\n");
    g_log.printError("error : Data file does not exist.\r\n");
    EXPECT_EQ(writeLogFile(path("log.txt").c_str(), recordBox), 0);
    // Three entries mean the box was shown exactly once.
    ASSERT_EQ(g_boxCalls.size(), 3u);
    EXPECT_EQ(g_boxCalls[0], "log");
    // Each of the two bytes 0x82 and 0xA0 becomes its own question mark in the box, while the file
    // below keeps the original bytes.
    std::string body = "name ??\r\nerror : Data file does not exist.\r\n";
    EXPECT_EQ(g_boxCalls[1], body + kSeparator);  // two-byte characters are masked for the box
    EXPECT_EQ(g_boxCalls[2], "file not yet written");
    EXPECT_EQ(readAllText(path("log.txt")),
              std::string("name \x82\xA0\r\nerror : Data file does not exist.\r\n") + kSeparator);
}

TEST_F(LogTest, ErrorLogWithoutBoxFunctionIsStillWritten) {
    g_log.printError("bad\r\n");
    EXPECT_EQ(writeLogFile(path("log.txt").c_str(), nullptr), 0);
    EXPECT_EQ(readAllText(path("log.txt")), std::string("bad\r\n") + kSeparator);
}

TEST(Scrambler, DecodeKnownBlock) {
    // One block of 4 with key 0 and step 1: the bytes go to positions 3, 1, then 2, 0.
    uint8_t d[4] = {0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(decodeData(0, d, 4, 1, 4, 4), d);
    // Input byte i is combined with key i and then placed: 0x10 with key 0 lands at position 3,
    // 0x20 with key 1 at position 1, 0x30 with key 2 at position 2 and 0x40 with key 3 at position
    // 0.
    const uint8_t want[4] = {0x40 ^ 3, 0x20 ^ 1, 0x30 ^ 2, 0x10 ^ 0};
    EXPECT_EQ(std::memcmp(d, want, 4), 0);
}

TEST(Scrambler, EncodeKnownBlocksWithTheKeyRunningOn) {
    // Encoding reads positions b-1, b-3, ..., b-2, ... and writes them in order; two blocks of 5
    // and the key carries from 0x10 into the second block (step 0x11, wrapping).
    uint8_t d[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(encodeData(0x10, d, 10, 0x11, 5, 10), d);
    // Source index for each output byte. Output 5 is the first of the second block: it takes byte
    // 9 with key 0x10 + 5 * 0x11 = 0x65 and gives 0x6C; a key restarted per block would use 0x10
    // there.
    const int order[10] = {4, 2, 0, 3, 1, 9, 7, 5, 8, 6};
    for (int j = 0; j < 10; ++j) EXPECT_EQ(d[j], static_cast<uint8_t>(order[j] ^ (0x10 + 0x11 * j))) << j;
}

// Zero data with a key that is never 0 over the first 255 bytes: exactly the scrambled bytes
// become nonzero, so the untouched tail is visible.
int scrambledPrefix(int length, int block, int limit, bool decode) {
    // Key 1 with step 1 gives the bytes keys 1, 2, 3 and so on, reaching 0 only at the 256th, so
    // this helper suits ranges of up to 255 scrambled bytes.
    std::vector<uint8_t> d(length, 0);
    (decode ? decodeData : encodeData)(1, d.data(), length, 1, block, limit);
    int n = 0;
    while (n < length && d[n] != 0) ++n;
    // A nonzero byte after the first zero means the scrambled range has a gap; -1 matches no
    // expected count.
    for (int i = n; i < length; ++i)
        if (d[i] != 0) return -1;
    return n;
}

TEST(Scrambler, ShortTailsAndTheOddByteStayUnchanged) {
    struct Case {
        int length, block, limit, processed;
    };
    // The counts without a limiting last value follow from the length: take off the remainder
    // after whole blocks if it is below a quarter block, then one more if the length is odd, and
    // stop at 0. For 43 and 20 the remainder 3 is below 5, so 43 - 3 - 1 = 39; for 51 and 20 the
    // remainder 11 stays in, so 51 - 1 = 50.
    const Case cases[] = {
        {44, 20, 1000, 40},  // 2B + 4: tail of 4 < B/4 stays
        {43, 20, 1000, 39},  // 2B + 3: tail of 3 and the odd byte; second block has B - 1 bytes
        {51, 20, 1000, 50},  // 2B + B/2 + 1: two blocks, one of B/2, the final byte stays
        {52, 24, 1000, 48},  // 2B + 4 with B = 24
        {51, 24, 1000, 47},  // 2B + 3 with B = 24
        {61, 24, 1000, 60},  // 2B + 13 with B = 24
        {7, 20, 1000, 6},    // shorter than one block
        {3, 20, 1000, 0},    // all tail
        {60, 20, 20, 20},    // the limit stops after the first block
        {60, 20, 0, 0},      // no limit: nothing
        {40, 20, 40, 40},
    };
    // Both directions must leave out the same bytes, or decoding would alter a tail that encoding
    // never touched.
    for (const Case& c : cases) {
        EXPECT_EQ(scrambledPrefix(c.length, c.block, c.limit, true), c.processed)
            << c.length << "/" << c.block;
        EXPECT_EQ(scrambledPrefix(c.length, c.block, c.limit, false), c.processed)
            << c.length << "/" << c.block;
    }
}

TEST(Scrambler, DecodeUndoesEncode) {
    struct Case {
        uint8_t key, step;
        int length, block, limit;
    };
    // The lengths, blocks and limits include a single byte, blocks of one byte, and limits that
    // end before the data does.
    const Case cases[] = {
        {0x35, 0x97, 1, 20, 1000},   {0x35, 0x97, 5, 20, 1000},      {0x12, 0x34, 43, 20, 1000},
        {0x12, 0x34, 44, 20, 1000},  {0xAA, 0x55, 51, 24, 48},       {0x00, 0x00, 61, 24, 1000},
        {0xFF, 0x01, 1001, 64, 512}, {0x7C, 0xE1, 4097, 1024, 8192}, {0x01, 0x02, 999, 1, 1000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> orig(c.length);
        for (int i = 0; i < c.length; ++i) orig[i] = static_cast<uint8_t>(i * 37 + 11);
        std::vector<uint8_t> d = orig;
        ASSERT_NE(encodeData(c.key, d.data(), c.length, c.step, c.block, c.limit), nullptr);
        // Shorter data may lie wholly in the untouched tail, as the single byte here does. With
        // key and step both 0 the values do not change, so only the reordering makes the data
        // differ.
        if (c.length >= 4) {
            EXPECT_NE(d, orig) << c.length;
        }
        ASSERT_NE(decodeData(c.key, d.data(), c.length, c.step, c.block, c.limit), nullptr);
        EXPECT_EQ(d, orig) << c.length << "/" << c.block;
    }
}

// Zero and negative block sizes give null, and the data must be left as it was.
TEST(Scrambler, RefusesABlockSizeBelowOne) {
    uint8_t d[4] = {1, 2, 3, 4};
    EXPECT_EQ(decodeData(0, d, 4, 1, 0, 4), nullptr);
    EXPECT_EQ(encodeData(0, d, 4, 1, -4, 4), nullptr);
    const uint8_t same[4] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(d, same, 4), 0);
}

// Source buffers are exact heap copies without a NUL, so reading past their end is caught.
struct Source {
    std::vector<char> m_bytes;
    explicit Source(const std::string& s) : m_bytes(s.begin(), s.end()) {}
    const char* begin() const { return m_bytes.data(); }
    const char* end() const { return m_bytes.data() + m_bytes.size(); }
};

TEST(TextLine, SkipsAllLineBreaksAfterTheLine) {
    Source s("ab\r\n\r\nnext");
    char line[65];
    const char* p = readTextLine(s.begin(), s.end(), line, sizeof line);
    EXPECT_STREQ(line, "ab");
    // Two characters and both line break pairs make 6 bytes, so the blank line between is
    // swallowed and never returned as a line of its own.
    EXPECT_EQ(p, s.begin() + 6);
    p = readTextLine(p, s.end(), line, sizeof line);
    EXPECT_STREQ(line, "next");
    EXPECT_EQ(p, s.end());
    // At the end of the text a call yields an empty line and the same pointer, so a reading loop
    // has to stop by comparing the pointer with the end.
    p = readTextLine(p, s.end(), line, sizeof line);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(p, s.end());
}

TEST(TextLine, SplitsLongLinesAndKeepsTwoByteCharactersWhole) {
    // A capacity of 65 holds 64 bytes and the NUL. With 63 plain bytes first, a two-byte character
    // would need bytes 63 and 64, one too many, so it moves whole to the next line; with capacity
    // 4, "ab" is cut short for the same reason.
    struct Case {
        std::string text;
        int cap;
        std::vector<std::string> lines;
    };
    const std::string x63(63, 'x'), x64(64, 'x');
    const Case cases[] = {
        {x64 + "abc\n", 65, {x64, "abc"}},  // 64 bytes, then the rest
        {x64 + "\r\n" + "z", 65, {x64, "z"}},
        {x63 + "\x82\xA0" + "b\r\n",
         65,
         {x63, "\x82\xA0"
               "b"}},  // lead byte at position 63
        {"\x82\xA0\x82\xA1\n", 65, {"\x82\xA0\x82\xA1"}},
        {"abcdef", 4, {"abc", "def"}},  // capacity smaller than 64
        {"ab\x82\xA0", 4, {"ab", "\x82\xA0"}},
        {"tail\x82", 65, {"tail\x82"}},  // a lead byte cut off by the end
    };
    for (const Case& c : cases) {
        Source s(c.text);
        const char* p = s.begin();
        std::vector<char> line(c.cap);
        for (const std::string& want : c.lines) {
            p = readTextLine(p, s.end(), line.data(), c.cap);
            EXPECT_EQ(std::string(line.data()), want);
            // The buffer starts zeroed and text may fill at most one byte less than the capacity,
            // so the last byte must still be 0.
            EXPECT_EQ(line[c.cap - 1], '\0');
        }
        EXPECT_EQ(p, s.end()) << c.text;
    }
}

TEST(TextLine, DamagedTextIsReadWithinItsBufferAndNothingIsLost) {
    // Text of line breaks, two-byte lead bytes and plain bytes in random order, without a final
    // line break: every call moves on, stays inside the source and the destination, and returns
    // exactly the bytes it passed (the line, then only line breaks).
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits, as the low bits of such a generator repeat after a short period.
        return (seed >> 16) & 0x7FFF;
    };
    const char alphabet[] = {'\r', '\n', 'a', 'b', '\x81', '\x9F', '\xE0', '\xFC', '\x41', '\x7F'};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int len = 1 + static_cast<int>(next() % 300);
        for (int i = 0; i < len; ++i) text += alphabet[next() % sizeof alphabet];
        Source src(text);
        // Capacity 2 leaves room for one byte beside the NUL, so a two-byte character cannot fit
        // whole, yet the call must still move on.
        for (int cap : {2, 3, 4, 65}) {
            SCOPED_TRACE(cap);
            std::vector<char> line(cap);
            const char* p = src.begin();
            int calls = 0;
            // Each call has to pass at least one byte, so a text of len bytes needs no more than
            // len calls; the count keeps a reader that stands still from looping forever.
            while (p < src.end() && calls <= len) {
                const char* q = readTextLine(p, src.end(), line.data(), cap);
                ++calls;
                ASSERT_GT(q, p);
                ASSERT_LE(q, src.end());
                const size_t n = std::strlen(line.data());
                ASSERT_LE(n, static_cast<size_t>(std::min(cap - 1, TEXT_LINE_MAX)));
                ASSERT_EQ(std::string(p, n), std::string(line.data(), n));
                for (const char* r = p + n; r < q; ++r) ASSERT_TRUE(*r == '\r' || *r == '\n');
                p = q;
            }
            EXPECT_EQ(p, src.end());
        }
    }
}

TEST(Checksum, SumsLittleEndianWordsAndIgnoresTrailingBytes) {
    const uint8_t d[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF};
    // Seven bytes hold one whole word, lowest byte first; the three 0xFF after it do not count.
    EXPECT_EQ(checksum32(7, d), 0x04030201u);
    const uint8_t w[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x80};
    // 0xFFFFFFFF + 2 wraps to 1, and adding 0x80000010 gives 0x80000011.
    EXPECT_EQ(checksum32(12, w), 0x80000011u);  // wraps
    // Three bytes hold no whole word, so the sum is 0.
    EXPECT_EQ(checksum32(3, d), 0u);
}

}  // namespace
