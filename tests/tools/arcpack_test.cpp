/*
 * Packs members into archives and reads them back with the program's own archive reader, so names,
 * order and bytes must survive the round trip. unpack copies out the members of a written archive
 * for the tests to compare with what went in. The tests cover refusals by the packing functions,
 * reading a folder, and the packer program run through the shell, which is judged by its exit code
 * and output.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "arcpack.h"
#include "core/kovlib.h"
#include "pack/_ArcMngr.h"
#include "pack/support/packfixture.h"
#include "platform/system.h"

namespace {

Bytes strBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Every member of an archive file, in directory order.
std::vector<ArcPackMember> unpack(const std::string& path) {
    // Stays empty when the archive can't be opened, which is why callers assert the size before
    // they index the result.
    std::vector<ArcPackMember> out;
    ARCFILE_INFO arc;
    if (!openArcFile(path.c_str(), &arc)) return out;
    for (int32_t i = 0; i < arc.m_count; ++i) {
        const char* n = arc.m_entries[i].m_name;
        uint32_t size = arcMemberSize(&arc, n);
        uint8_t* p = readArcMember(n, &arc, nullptr);
        // A failed read becomes empty data. The packer refuses empty members, so this can't be
        // mistaken for a packed one.
        out.push_back({n, p ? Bytes(p, p + size) : Bytes{}});
        std::free(p);
    }
    return out;
}

// Gives the exit code, or -1 when the shell did not exit normally, which matches none of the
// expected codes. The shell splits the line, so paths in it must hold no spaces.
int run(const std::string& cmd) {
    int status = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The packer program of this build: build/<preset>/tools/mvpack, two folders above this test.
std::string mvpack() {
    const char* bin = std::getenv("MV_BINARY_DIR");
    return (bin ? std::string(bin) : mvp::programFolder() + "/../..") + "/tools/mvpack";
}

}  // namespace

TEST(ArcPack, RefusesWhatTheReaderCouldNotTellApart) {
    // The names that differ only in case have another member between them, so comparing neighbours
    // in the given order would miss the clash.
    struct Case {
        const char* why;
        std::vector<ArcPackMember> members;
        const char* error;
    } cases[] = {
        {"empty member", {{"a.txt", {}}}, "empty member"},
        {"empty name", {{"", {1}}}, "empty name"},
        {"folder in the name", {{"data/a.txt", {1}}}, "separator"},
        {"backslash in the name", {{"data\\a.txt", {1}}}, "separator"},
        {"control character", {{"a\tb", {1}}}, "control"},
        {"long name", {{std::string(256, 'n'), {1}}}, "longer"},
        {"names equal up to case", {{"Title.anm", {1}}, {"x", {2}}, {"TITLE.ANM", {3}}}, "share"},
    };
    TempDir dir;
    std::string path = dir.path("out.dat");
    writeBytes(path, strBytes("previous"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The preset byte, like the "previous" file above, shows that a refusal leaves the old
        // output as it was.
        Bytes out = {9};
        std::string err;
        EXPECT_EQ(arcPackBuild(c.members, &out, &err), -1);
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        EXPECT_EQ(out, Bytes{9});
        EXPECT_EQ(arcPackWriteFile(path, c.members, &err), -1);
        EXPECT_EQ(readBytes(path), strBytes("previous"));
    }
    EXPECT_EQ(arcPackNameProblem(std::string(255, 'n')), nullptr);
    EXPECT_EQ(arcPackNameProblem("mv580_0100a.ver"), nullptr);
}

TEST(ArcPack, PacksAFolderInNameOrderWithoutSubFolders) {
    TempDir dir;
    std::string src = dir.path("src");
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((src + "/sub").c_str(), 0755), 0);
    // Written before a.png, so the order expected below can't come from the order of creation.
    writeBytes(src + "/b.ecl", textBytes(9000, 1));
    writeBytes(src + "/a.png", randomBytes(700, 2));
    writeBytes(src + "/sub/skipped.txt", strBytes("no"));
    std::vector<ArcPackMember> members;
    std::string err;
    ASSERT_EQ(arcPackReadFolder(src, &members, &err), 0) << err;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "a.png");
    EXPECT_EQ(members[1].name, "b.ecl");
    ASSERT_EQ(arcPackWriteFile(dir.path("x.dat"), members, &err), 0) << err;
    auto back = unpack(dir.path("x.dat"));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].data, randomBytes(700, 2));
    EXPECT_EQ(back[1].data, textBytes(9000, 1));
    EXPECT_EQ(arcPackReadFolder(dir.path("absent"), &members, &err), -1);
}

TEST(ArcPack, CommandLinePacksAFolderOrAListOfFiles) {
    TempDir dir;
    std::string src = dir.path("src");
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    writeBytes(src + "/help.txt", textBytes(3000, 3));
    writeBytes(src + "/one.bin", {0x7F});
    writeBytes(dir.path("empty.bin"), {});

    ASSERT_EQ(run(mvpack() + " -o " + dir.path("a.dat") + " " + src), 0);
    auto a = unpack(dir.path("a.dat"));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].name, "help.txt");
    EXPECT_EQ(a[0].data, textBytes(3000, 3));
    EXPECT_EQ(a[1].data, Bytes{0x7F});

    // Files in the order given, named by their base names.
    ASSERT_EQ(run(mvpack() + " -o " + dir.path("b.dat") + " " + src + "/one.bin " + src + "/help.txt"), 0);
    auto b = unpack(dir.path("b.dat"));
    ASSERT_EQ(b.size(), 2u);
    // The folder run put help.txt first; here one.bin leads because it came first on the command
    // line.
    EXPECT_EQ(b[0].name, "one.bin");
    EXPECT_EQ(b[1].name, "help.txt");

    EXPECT_EQ(run(mvpack() + " -o " + dir.path("c.dat") + " " + dir.path("empty.bin")), 1);
    EXPECT_TRUE(readBytes(dir.path("c.dat")).empty());
    EXPECT_EQ(run(mvpack() + " -o " + dir.path("c.dat") + " " + dir.path("absent.bin")), 1);
    // Wrong usage, here no -o and then no input, exits with 2; input that can't be packed exits
    // with 1.
    EXPECT_EQ(run(mvpack() + " " + src), 2);
    EXPECT_EQ(run(mvpack() + " -o " + dir.path("c.dat")), 2);
}
