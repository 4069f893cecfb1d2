/*
 * Runs the file functions on real files in a temporary folder that is made for each test and
 * removed after it. Replacing writes go through a sibling named with ".tmp", so the tests look
 * both at the target's content and at whether that sibling is gone. Failures come from real
 * conditions, such as a folder in the way or a limit on file size, and the old content must
 * survive them.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/support/filelimit.h"

namespace {

// The helpers are public so that the captureless lambdas in FailedWritesKeepTheOldFile can call
// them through a FilesTest reference.
struct FilesTest : ::testing::Test {
    std::string m_dir;
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/mvfilesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + m_dir + "'").c_str()), 0); }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // A missing file also gives an empty string; use exists() to tell it from an empty file.
    std::string content(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    bool exists(const std::string& name) const { return ::access(path(name).c_str(), F_OK) == 0; }
};

TEST_F(FilesTest, WholeReadsAndSizesTakeRegularFilesOnly) {
    put("a.dat", "abcdef");
    put("empty.dat", "");
    ::mkdir(path("folder").c_str(), 0755);
    struct Case {
        const char* name;
        // Inclusive: the 6-byte file is read with a limit of 6 and refused with 5.
        int64_t limit;
        bool read;
        // What fileSize gives whatever the limit: -1 for a missing name and for a folder.
        int64_t size;
    } cases[] = {
        {"a.dat", 100, true, 6},     {"a.dat", 6, true, 6},           {"a.dat", 5, false, 6},
        {"empty.dat", 100, true, 0}, {"missing.dat", 100, false, -1}, {"folder", 100, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
        EXPECT_EQ(mvp::fileSize(path(c.name)), c.size);
        // Neither outcome yields -7, so the check below proves that the size is also written on
        // failure, where it must become 0.
        int64_t got = -7;
        uint8_t* buf = mvp::readWholeFile(path(c.name), &got, c.limit);
        // An empty file must still give a buffer, so null means failure and not "no bytes". The
        // caller releases the buffer with free.
        EXPECT_EQ(buf != nullptr, c.read);
        EXPECT_EQ(got, c.read ? c.size : 0);
        if (buf && c.size > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "abcdef");
        }
        std::free(buf);
    }
    // Either separator names the same file.
    uint8_t* buf = mvp::readWholeFile(m_dir + "\\a.dat", nullptr);
    EXPECT_NE(buf, nullptr);
    std::free(buf);
}

TEST_F(FilesTest, WholeWritesReplaceTheFileAndLeaveNoTemporary) {
    put("s.cfg", "old");
    EXPECT_EQ(mvp::writeWholeFile(path("s.cfg"), "new!", 4), 0);
    EXPECT_EQ(content("s.cfg"), "new!");
    EXPECT_FALSE(exists("s.cfg.tmp"));
    // A write of zero bytes still has to create the file.
    EXPECT_EQ(mvp::writeWholeFile(path("fresh.cfg"), "", 0), 0);
    EXPECT_TRUE(exists("fresh.cfg"));
}

// Whatever step fails, the old file stays whole and no temporary file is left behind.
TEST_F(FilesTest, FailedWritesKeepTheOldFile) {
    struct Case {
        const char* what;
        int rc;
        // A plain function pointer, so the lambdas capture nothing and get the fixture as an
        // argument.
        void (*arrange)(FilesTest& t);
        bool limitSize;
        bool tempGone;  // false where the test put a folder in the temporary's place
    } cases[] = {
        {"temporary cannot be made", -1, [](FilesTest& t) { ::mkdir(t.path("keep.dat.tmp").c_str(), 0755); },
         false, false},
        {"short write", -2, [](FilesTest&) {}, true, true},
        {"rename refused", -1,
         [](FilesTest& t) {
             ::unlink(t.path("keep.dat").c_str());
             ::mkdir(t.path("keep.dat").c_str(), 0755);
             // A file cannot be renamed over a folder. The old content moves inside that folder,
             // where the check after the write looks for it.
             t.put("keep.dat/inside", "old");
         },
         false, true},
    };
    // Four times the 1024 bytes allowed in the limited case, so that write must stop short.
    const std::string big(4096, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left; the first one's folder at keep.dat.tmp would
        // otherwise block every later write.
        ASSERT_EQ(std::system(("rm -rf '" + path("keep.dat") + "' '" + path("keep.dat.tmp") + "'").c_str()),
                  0);
        put("keep.dat", "old");
        c.arrange(*this);
        int rc;
        {
            // Destroyed at the end of this block, before the checks and before the next case puts
            // its files down.
            std::optional<mvtest::FileSizeLimit> limit;
            if (c.limitSize) limit.emplace(1024);
            rc = mvp::writeWholeFile(path("keep.dat"), big.data(), int64_t(big.size()));
        }
        EXPECT_EQ(rc, c.rc);
        // fileSize is -1 for a folder, so the refused rename is judged by the file inside it.
        std::string kept =
            mvp::fileSize(path("keep.dat")) >= 0 ? content("keep.dat") : content("keep.dat/inside");
        EXPECT_EQ(kept, "old");
        if (c.tempGone) {
            EXPECT_FALSE(exists("keep.dat.tmp"));
        }
    }
}

TEST_F(FilesTest, AbandonedOrUnfinishedWritersLeaveTheOldFile) {
    put("r.rpy", "old");
    {
        mvp::SafeWriter w;
        ASSERT_EQ(w.begin(path("r.rpy")), 0);
        EXPECT_EQ(w.begin(path("r.rpy")), -1);  // one write at a time
        EXPECT_EQ(w.write("part", 4), 0);
        // Bytes already accepted by the writer must not show in the target before commit.
        EXPECT_EQ(content("r.rpy"), "old");
    }  // destroyed without commit
    EXPECT_EQ(content("r.rpy"), "old");
    EXPECT_FALSE(exists("r.rpy.tmp"));
    mvp::SafeWriter w;
    ASSERT_EQ(w.begin(path("r.rpy")), 0);
    EXPECT_EQ(w.write("ab", 2), 0);
    EXPECT_EQ(w.write("cd", 2), 0);
    EXPECT_EQ(w.commit(), 0);
    EXPECT_FALSE(w.active());
    EXPECT_EQ(content("r.rpy"), "abcd");
    EXPECT_EQ(w.commit(), -1);  // nothing under way
}

TEST_F(FilesTest, OpenFilesReadWriteAppendAndSeek) {
    put("f.dat", "0123456789");
    mvp::DiskFile f;
    ASSERT_TRUE(f.open(path("f.dat"), mvp::DiskFile::kRead));
    EXPECT_EQ(f.size(), 10);
    EXPECT_FALSE(f.write("x", 1));
    char buf[16] = {};
    // Origin 2 counts from the end: 10 - 3 = 7, which leaves "789", so a request for 16 bytes
    // returns 3.
    ASSERT_TRUE(f.seek(-3, 2));
    EXPECT_EQ(f.read(buf, 16), 3);
    EXPECT_EQ(std::string(buf, 3), "789");
    ASSERT_TRUE(f.seek(2, 0));
    // Origin 1 counts from the current position, so 2 + 1 gives 3. Origin 3 below is no valid
    // origin and is refused.
    ASSERT_TRUE(f.seek(1, 1));
    EXPECT_EQ(f.tell(), 3);
    EXPECT_FALSE(f.seek(0, 3));

    // Opened again without a close in between: one object must be able to pass from one file or
    // mode to the next.
    ASSERT_TRUE(f.open(path("f.dat"), mvp::DiskFile::kAppend));
    EXPECT_TRUE(f.write("ab", 2));
    f.close();
    EXPECT_EQ(content("f.dat"), "0123456789ab");
    EXPECT_EQ(f.tell(), -1);
    EXPECT_EQ(f.size(), -1);

    // kCreate empties an existing file; the 12 bytes from the append are gone before anything is
    // written.
    ASSERT_TRUE(f.open(path("f.dat"), mvp::DiskFile::kCreate));
    EXPECT_EQ(f.size(), 0);
    EXPECT_TRUE(f.write("new", 3));
    f.close();
    EXPECT_EQ(content("f.dat"), "new");

    ::mkdir(path("folder").c_str(), 0755);
    EXPECT_FALSE(f.open(path("folder"), mvp::DiskFile::kRead));
    EXPECT_FALSE(f.open(path("missing"), mvp::DiskFile::kRead));
    EXPECT_FALSE(f.isOpen());
}

TEST_F(FilesTest, FolderListsHoldTheRegularFilesSorted) {
    put("b.rpy", "1");
    put("a.rpy", "2");
    put("c.txt", "3");
    ::mkdir(path("sub").c_str(), 0755);
    // The old entry shows that the list is replaced and not added to; a failed call must empty it
    // too.
    std::vector<std::string> names = {"stale"};
    ASSERT_EQ(mvp::listFolder(m_dir, &names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"a.rpy", "b.rpy", "c.txt"}));
    EXPECT_EQ(mvp::listFolder(path("missing"), &names), -1);
    EXPECT_TRUE(names.empty());
}

}  // namespace
