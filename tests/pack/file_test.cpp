/*
 * Checks opening, reading, seeking and writing on disk files, then on a memory buffer, and finally
 * loading through the table of archives. Inputs are written by the tests themselves and the
 * results compared byte for byte. The working directory and the archive table belong to the whole
 * process, so the tests that change them put them back before they end. Blocks returned by readAll
 * and loadPackFile belong to the caller, which releases them with free.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "arcpack.h"
#include "pack/File.h"
#include "pack/_ArcMngr.h"
#include "pack/support/packfixture.h"
#include "platform/system.h"

using Vrn::File;
using Vrn::MemFile;

namespace {

Bytes strBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A MemFile over given bytes (MemFile itself cannot open anything).
class BytesFile : public MemFile {
public:
    explicit BytesFile(const Bytes& b) {
        // Asks for at least one byte because malloc(0) may return null, and an empty buffer would
        // then look like a failed allocation.
        auto* p = static_cast<uint8_t*>(std::malloc(b.size() ? b.size() : 1));
        std::copy(b.begin(), b.end(), p);
        adopt(p, uint32_t(b.size()));
    }
    // Refusing here does not stop load() from filling the object, which the archive table test
    // relies on.
    bool open(const char*, const char*) override { return false; }
};

}  // namespace

// Characters before the deciding letter are skipped: "xyr+w" passes x and y, meets r and opens for
// reading, so the later w has no effect. In "b+a" the a decides, and the write lands after the old
// content.
TEST(File, TheFirstOfRWAInTheModeDecides) {
    TempDir dir;
    std::string path = dir.path("f.bin");
    writeBytes(path, strBytes("old!"));
    struct Case {
        const char* mode;
        bool opens;
        int fileMode;
        const char* after;  // file content after writing "new" (when writable)
    } cases[] = {
        {"r", true, File::MODE_READ, "old!"},
        {"xyr+w", true, File::MODE_READ, "old!"},
        {"rw", true, File::MODE_READ, "old!"},
        {"wb", true, File::MODE_WRITE, "new"},
        {"b+a", true, File::MODE_WRITE, "old!new"},
        {"xyz", false, 0, "old!"},
        {"", false, 0, "old!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Restores the content for each case, since "wb" empties the file and "b+a" lengthens it.
        writeBytes(path, strBytes("old!"));
        File f;
        EXPECT_EQ(f.open(path.c_str(), c.mode), c.opens);
        EXPECT_EQ(f.m_mode, c.fileMode);
        // The write is tried in every mode, so it must also fail harmlessly on a file opened for
        // reading or not opened at all.
        bool writes = f.write("new", 3);
        EXPECT_EQ(writes, c.fileMode == File::MODE_WRITE);
        uint8_t buf[8];
        // Asking for 8 bytes of a 4-byte file gives a short count, not a failure.
        EXPECT_EQ(f.read(buf, 8), c.fileMode == File::MODE_READ ? 4u : 0u);
        f.close();
        EXPECT_EQ(readBytes(path), strBytes(c.after));
    }
    File f;
    EXPECT_FALSE(f.open(dir.path("missing").c_str(), "r"));
    EXPECT_FALSE(f.open(dir.m_path.c_str(), "r")) << "a folder is no file";
}

TEST(File, ReadsSeeksAndReportsClosedState) {
    TempDir dir;
    std::string path = dir.path("f.bin");
    writeBytes(path, strBytes("0123456789"));
    File f;
    EXPECT_EQ(f.getSize(), 0u);
    EXPECT_EQ(f.tell(), 0u);
    EXPECT_FALSE(f.seek(0, 0));
    ASSERT_TRUE(f.open(path.c_str(), "r"));
    EXPECT_EQ(f.getSize(), 10u);
    char buf[16] = {};
    // Whence 2 counts from the end: 10 - 3 puts the cursor at 7, leaving three bytes. The zeroed
    // buffer supplies the terminator for the string comparison.
    EXPECT_TRUE(f.seek(-3, 2));
    EXPECT_EQ(f.read(buf, 16), 3u);
    EXPECT_STREQ(buf, "789");
    EXPECT_TRUE(f.seek(2, 0));
    EXPECT_TRUE(f.seek(1, 1));
    EXPECT_EQ(f.tell(), 3u);
    // Reopening an open file starts over.
    ASSERT_TRUE(f.open(path.c_str(), "r"));
    EXPECT_EQ(f.tell(), 0u);
}

TEST(File, ReadAllHonoursItsLimitAndKeepsThePosition) {
    TempDir dir;
    std::string path = dir.path("f.bin");
    writeBytes(path, strBytes("abcdefgh"));
    File f;
    ASSERT_TRUE(f.open(path.c_str(), "r"));
    // One byte under the file's size gives null instead of a cut result; a limit equal to the size
    // is enough.
    EXPECT_EQ(f.readAll(7), nullptr);
    uint32_t n = 0;
    uint8_t* p = f.readAll(8, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + n), strBytes("abcdefgh"));
    std::free(p);
    // readAll starts at the cursor, so from 5 it returns the last three bytes, and then puts the
    // cursor back at 5.
    f.seek(5, 0);
    p = f.readAll(100, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + n), strBytes("fgh"));
    EXPECT_EQ(f.tell(), 5u);
    std::free(p);
    File w;
    ASSERT_TRUE(w.open(dir.path("w.bin").c_str(), "w"));
    EXPECT_EQ(w.readAll(100), nullptr) << "write mode";
}

TEST(File, BareNamesLiveBesideTheProgram) {
    char out[Vrn::VRN_PATH_MAX];
    std::string folder = mvp::programFolder();
    ASSERT_FALSE(folder.empty());
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Moving elsewhere proves that bare names resolve against the program's folder and not the
    // working directory.
    ASSERT_EQ(chdir(dir.m_path.c_str()), 0);
    EXPECT_TRUE(Vrn::makeExePath("mv580e.dat", out));
    EXPECT_EQ(std::string(out), folder + "/mv580e.dat");
    EXPECT_TRUE(Vrn::makeExePath("sub\\x.dat", out));
    EXPECT_EQ(std::string(out), folder + "/sub/x.dat");
    // Goes back before the temporary folder is deleted, so later tests don't run in a directory
    // that is gone.
    ASSERT_EQ(chdir(cwd), 0);

    EXPECT_TRUE(Vrn::makeExePath("/abs/path.dat", out));
    EXPECT_STREQ(out, "/abs/path.dat");
    // A drive letter counts as absolute too, so no folder is put in front and only the backslashes
    // change.
    EXPECT_TRUE(Vrn::makeExePath("C:\\game\\a.dat", out));
    EXPECT_STREQ(out, "C:/game/a.dat");
    // Too long for the path buffer: refused, never cut.
    EXPECT_FALSE(Vrn::makeExePath(("/" + std::string(300, 'x')).c_str(), out));
    EXPECT_STREQ(out, "");
    File f;
    EXPECT_FALSE(f.open(("/" + std::string(300, 'x')).c_str(), "w"));
}

TEST(MemFile, SeeksStayInsideTheBuffer) {
    // With 10 bytes, whence 0 and 1 may land on 0 to 9, so 3 + 7 is refused. Whence 2 may land on
    // 1 to 10: offset 0 gives 10, while -10 is refused. A refused seek leaves the cursor where it
    // was.
    struct Case {
        int32_t from;  // cursor before
        int32_t offset;
        int whence;
        bool ok;
        uint32_t at;  // cursor after
    } cases[] = {
        {0, 0, 0, true, 0},  {0, 9, 0, true, 9},  {0, 10, 0, false, 0},  {3, -1, 0, false, 3},
        {3, 6, 1, true, 9},  {3, 7, 1, false, 3}, {3, -3, 1, true, 0},   {3, -4, 1, false, 3},
        {3, 0, 2, true, 10}, {3, -9, 2, true, 1}, {3, -10, 2, false, 3}, {3, 1, 2, false, 3},
        {3, 0, 3, false, 3},
    };
    BytesFile f(strBytes("0123456789"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.offset << " " << c.whence);
        ASSERT_TRUE(f.seek(c.from, 0));
        EXPECT_EQ(f.seek(c.offset, c.whence), c.ok);
        EXPECT_EQ(f.tell(), c.at);
    }
    f.seek(8, 0);
    char buf[8] = {};
    EXPECT_EQ(f.read(buf, 8), 2u);
    EXPECT_STREQ(buf, "89");
    EXPECT_EQ(f.read(buf, 8), 0u);
    EXPECT_FALSE(f.write("x", 1));
    f.close();
    EXPECT_EQ(f.getSize(), 0u);
    EXPECT_FALSE(f.seek(0, 0));
    EXPECT_EQ(f.read(buf, 1), 0u);
}

TEST(ArchiveTable, PathsNameAnArchiveOrADiskFile) {
    // Table archives are opened by bare name, so this one has to lie beside the program; its
    // name is unique to the run and it is removed at the end.
    std::string base = "mvtest" + std::to_string(getpid());
    std::string arcName = base + ".dat";
    std::string arcPath = mvp::programFolder() + "/" + arcName;
    // The destructor also runs when an ASSERT leaves the test early, so the archive doesn't stay
    // beside the program.
    struct Remove {
        std::string p;
        ~Remove() { std::remove(p.c_str()); }
    } cleanup{arcPath};
    TempDir dir;
    Bytes data = textBytes(1000, 3);
    std::string err;
    ASSERT_EQ(arcPackWriteFile(arcPath, {{"rep01.rpy", data}}, &err), 0) << err;
    writeBytes(dir.path("plain.bin"), strBytes("disk"));

    ASSERT_TRUE(Vrn::addArcFile(arcName.c_str()));
    // The folder part is the archive's name without its extension; the member is stored in lower
    // case, so this lookup also shows that case is ignored.
    std::string viaTable = base + "/REP01.rpy";
    EXPECT_EQ(Vrn::findArcForPath(viaTable.c_str()), &Vrn::g_arcTable[0]);
    EXPECT_EQ(Vrn::findArcForPath(arcName.c_str()), &Vrn::g_arcTable[0]);
    EXPECT_EQ(Vrn::findArcForPath("other/rep01.rpy"), nullptr);
    // The folder must match as a whole, not merely begin with the archive's name.
    EXPECT_EQ(Vrn::findArcForPath((base + "X/rep01.rpy").c_str()), nullptr);
    EXPECT_EQ(Vrn::packFileSize(viaTable.c_str()), data.size());
    EXPECT_EQ(Vrn::packFileSize((base + "/absent").c_str()), 0u);
    uint32_t n = 0;
    uint8_t* p = Vrn::loadPackFile(viaTable.c_str(), &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + n), data);
    std::free(p);
    EXPECT_EQ(Vrn::loadPackFile((base + "/absent").c_str(), &n), nullptr);

    // Not an archive path: the disk file.
    std::string plain = dir.path("plain.bin");
    EXPECT_EQ(Vrn::packFileSize(plain.c_str()), 4u);
    BytesFile mf({});
    EXPECT_TRUE(mf.load(plain.c_str()));
    EXPECT_EQ(mf.getSize(), 4u);
    // A failed load also drops what was held before, so the size falls from 4 to 0.
    EXPECT_FALSE(mf.load(dir.path("absent").c_str()));
    EXPECT_EQ(mf.getSize(), 0u);

    // The table holds 20 archives; a 21st is refused.
    for (int i = 1; i < Vrn::ARC_TABLE_SIZE; ++i) ASSERT_TRUE(Vrn::addArcFile(arcName.c_str())) << i;
    // Adding the same archive again takes a new slot each time, which is how one file fills the
    // table.
    EXPECT_FALSE(Vrn::addArcFile(arcName.c_str()));
    EXPECT_EQ(Vrn::g_arcTableCount, Vrn::ARC_TABLE_SIZE);
    // Empties the table for later tests, and does so before the archive file is removed.
    Vrn::closeArcTable();
    EXPECT_EQ(Vrn::g_arcTableCount, 0);
    EXPECT_EQ(Vrn::findArcForPath(viaTable.c_str()), nullptr);
}
