/*
 * Builds small archives in memory, writes them to a temporary directory and checks what the
 * archive reader makes of them. Well-formed archives come from the packer through build, while
 * RawArchive puts header, members and directory together by hand so that single values can be
 * falsified. Most tests share the fixture's one archive record and judge a failure by null
 * results, a closed record and the text in the global log. The later tests go through
 * openDataArchive and loadFile, which work on global state; those with threads create the shared
 * locks first and delete them after the threads have joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "arcpack.h"
#include "core/hooks.h"
#include "core/kovlib.h"
#include "pack/ResFile.h"
#include "pack/_ArcMngr.h"
#include "pack/arckeys.h"
#include "pack/support/packfixture.h"

namespace {

Bytes strBytes(const char* s) { return Bytes(s, s + std::strlen(s)); }

Bytes build(const std::vector<ArcPackMember>& members) {
    Bytes out;
    std::string err;
    // A packer error is reported here but does not stop the caller, which then goes on with
    // whatever bytes were produced.
    EXPECT_EQ(arcPackBuild(members, &out, &err), 0) << err;
    return out;
}

// Header, member area and sealed directory, with header words that tests may falsify.
struct RawArchive {
    Bytes body;  // the bytes between header and directory
    std::vector<ArcDirRecord> records;
    // A negative value means that bytes() works the word out. The 64-bit type leaves room for that
    // mark beside the full 32-bit range, so that 0 and 0xFFFFFFFF can both be written as false
    // values.
    int64_t count = -1;        // default: records.size()
    int64_t dirUnpacked = -1;  // default: the plain directory's size
    int64_t dirPacked = -1;    // default: the sealed directory's size
    const char* magic = nullptr;

    // The directory is built at the time of the call, so changes to the records made after
    // addMember take effect. It has to be sealed before the header is written, because the header
    // states its sealed size.
    Bytes bytes() const {
        Bytes plain = arcPlainDirectory(records);
        Bytes dir = arcSealDirectory(plain);
        Bytes head = arcHeaderBytes(uint32_t(dirUnpacked >= 0 ? dirUnpacked : int64_t(plain.size())),
                                    uint32_t(dirPacked >= 0 ? dirPacked : int64_t(dir.size())),
                                    uint32_t(count >= 0 ? count : int64_t(records.size())), magic);
        Bytes out = head;
        out.insert(out.end(), body.begin(), body.end());
        out.insert(out.end(), dir.begin(), dir.end());
        return out;
    }
};

// Member area of stored members back to back, and the records that point at them.
void addMember(RawArchive& a, const std::string& name, const Bytes& data) {
    Bytes stored = arcSealMember(name, data);
    // The offset counts from the start of the file and is taken before the body grows: the first
    // member lies at ARC_HEADER_SIZE, the next one behind the first's stored bytes. The size is
    // that of the plain data, not of the stored bytes.
    a.records.push_back({name, uint32_t(ARC_HEADER_SIZE + a.body.size()), uint32_t(data.size()), 0, false});
    a.body.insert(a.body.end(), stored.begin(), stored.end());
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    // This also closes the archive when an assertion ended the test early, and it runs before
    // m_dir is destroyed, so the file is no longer open by then.
    void TearDown() override { closeArcFile(&m_arc); }

    bool openBytes(const Bytes& b) {
        writeBytes(m_path, b);
        return openArcFile(m_path.c_str(), &m_arc);
    }
    Bytes member(const char* name) {
        uint32_t size = arcMemberSize(&m_arc, name);
        // With a null buffer the reader allocates the result, which the caller must release with
        // free. A failed read comes back from this helper as empty bytes, so it looks the same as
        // a member of size 0.
        uint8_t* p = readArcMember(name, &m_arc, nullptr);
        if (!p) return {};
        Bytes out(p, p + size);
        std::free(p);
        return out;
    }
    bool logHas(const char* text) const { return std::strstr(g_log.m_text, text) != nullptr; }
    void expectClosed() const {
        EXPECT_EQ(m_arc.m_entries, nullptr);
        EXPECT_EQ(m_arc.m_file, nullptr);
        EXPECT_EQ(m_arc.m_name, nullptr);
        EXPECT_EQ(m_arc.m_count, 0);
    }

    // Must be declared before m_path, whose initializer uses it, since members are initialized in
    // the order of their declaration.
    TempDir m_dir;
    std::string m_path = m_dir.path("test.dat");
    ARCFILE_INFO m_arc;
};

}  // namespace

TEST_F(ArchiveTest, EveryMemberReadsBackByteForByte) {
    std::vector<ArcPackMember> members = {
        {"one.bin", {0x42}},
        {"script.ecl", textBytes(5000, 1)},
        {"noise.png", randomBytes(3000, 2)},
        {"long.msg", textBytes(100000, 3)},
        {"Mixed.Case.TXT", textBytes(40, 4)},
    };
    ASSERT_TRUE(openBytes(build(members)));
    EXPECT_EQ(m_arc.m_count, 5);
    EXPECT_STREQ(m_arc.m_name, m_path.c_str());
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(arcMemberSize(&m_arc, m.name.c_str()), m.data.size());
        EXPECT_EQ(member(m.name.c_str()), m.data);
        // Into a caller's buffer of exactly the member's size.
        Bytes buf(m.data.size());
        EXPECT_EQ(readArcMember(m.name.c_str(), &m_arc, buf.data()), buf.data());
        EXPECT_EQ(buf, m.data);
    }
    // The entry array has one more element than m_count. This closing entry has no name and no
    // size.
    EXPECT_EQ(m_arc.m_entries[5].m_name, nullptr);
    EXPECT_EQ(m_arc.m_entries[5].m_size, 0u);
    EXPECT_EQ(g_log.m_text[0], '\0') << g_log.m_text;
}

TEST_F(ArchiveTest, IncompressibleMembersAreStoredRawAndOthersPacked) {
    std::vector<ArcPackMember> members = {{"noise", randomBytes(2000, 5)}, {"text", textBytes(2000, 6)}};
    ASSERT_TRUE(openBytes(build(members)));
    const ARCFILE_ENTRY* e = m_arc.m_entries;
    // An entry holds no packed size; it is the distance to the next entry's offset. Here 2000
    // bytes lie between the two, as many as the member has, so it was stored raw. For the second
    // member the closing entry supplies the end.
    EXPECT_EQ(e[1].m_offset - e[0].m_offset, 2000u);  // raw: packed size equals size
    EXPECT_LT(e[2].m_offset - e[1].m_offset, 1000u);
    EXPECT_EQ(member("noise"), members[0].data);
    EXPECT_EQ(member("text"), members[1].data);
}

TEST_F(ArchiveTest, TheLastMemberEndsWhereTheDirectoryStarts) {
    RawArchive a;
    addMember(a, "first", textBytes(900, 13));
    addMember(a, "last", randomBytes(77, 14));
    ASSERT_TRUE(openBytes(a.bytes()));
    // Without this offset in the closing entry, the packed size of the last member could not be
    // worked out.
    EXPECT_EQ(m_arc.m_entries[2].m_offset, ARC_HEADER_SIZE + a.body.size());
    EXPECT_EQ(member("last"), randomBytes(77, 14));
}

TEST_F(ArchiveTest, LookupIgnoresCaseAndTheEarlierOfTwoEqualNamesWins) {
    RawArchive a;
    addMember(a, "stage1.std", strBytes("first"));
    addMember(a, "STAGE1.STD", strBytes("second"));
    ASSERT_TRUE(openBytes(a.bytes()));
    EXPECT_EQ(member("Stage1.Std"), strBytes("first"));
    EXPECT_EQ(member("stage1.std"), strBytes("first"));
    EXPECT_EQ(findArcEntry(&m_arc, "STAGE1.STD"), &m_arc.m_entries[0]);
    // The whole name has to match: one character less or one more finds nothing.
    EXPECT_EQ(findArcEntry(&m_arc, "stage1.st"), nullptr);
    EXPECT_EQ(findArcEntry(&m_arc, "stage1.std2"), nullptr);
}

TEST_F(ArchiveTest, EmptyArchiveOpensAndFindsNothing) {
    ASSERT_TRUE(openBytes(build({})));
    EXPECT_EQ(m_arc.m_count, 0);
    EXPECT_EQ(arcMemberSize(&m_arc, "anything"), 0u);
    EXPECT_EQ(readArcMember("anything", &m_arc, nullptr), nullptr);
    // An empty name must not match the closing entry, which is the only one in this archive.
    EXPECT_EQ(findArcEntry(&m_arc, ""), nullptr);
}

// Each damaged archive is refused with a log line and leaves the record closed.
TEST_F(ArchiveTest, DamagedArchivesAreRefused) {
    RawArchive good;
    addMember(good, "a.txt", textBytes(3000, 7));
    addMember(good, "b.bin", randomBytes(500, 8));
    // The unchanged bytes have to open first, or the refusals below would say nothing about the
    // one change made in each case.
    ASSERT_TRUE(openBytes(good.bytes()));
    closeArcFile(&m_arc);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* log;
    };
    std::vector<Case> cases;
    Bytes whole = good.bytes();
    cases.push_back({"empty file", {}, "too short"});
    cases.push_back({"half a header", Bytes(whole.begin(), whole.begin() + 9), "too short"});
    cases.push_back({"cut in the directory", Bytes(whole.begin(), whole.end() - 3), "damaged"});
    {
        RawArchive a = good;
        a.magic = "MVA2";
        cases.push_back({"wrong magic", a.bytes(), "not a data archive"});
    }
    {
        RawArchive a = good;
        // With the header in front, a directory as long as the whole file cannot fit into it.
        a.dirPacked = int64_t(whole.size());
        cases.push_back({"directory larger than the file", a.bytes(), "damaged header"});
    }
    {
        RawArchive a = good;
        a.dirPacked = 0;
        cases.push_back({"directory of no bytes", a.bytes(), "damaged header"});
    }
    {
        RawArchive a = good;
        // One more entry than the count is needed for the closing entry, and 0xFFFFFFFF + 1 is 0
        // in 32 bits, so an unchecked sum would ask for no entries at all.
        a.count = 0xFFFFFFFF;
        cases.push_back({"entry count wraps", a.bytes(), "damaged header"});
    }
    {
        RawArchive a = good;
        // That is almost 2 GiB claimed for a directory of two records. It is refused as a header
        // fault, not as a failed unpacking.
        a.dirUnpacked = 0x7FFFFFF0;
        cases.push_back({"directory size beyond what its bytes hold", a.bytes(), "damaged header"});
    }
    {
        RawArchive a = good;
        // The long name makes the directory big enough for three records, so the count passes the
        // check by size and the missing record is noticed only while the entries are read.
        a.records[0].name = std::string(40, 'n');
        a.count = 3;  // room for 3 by size, but only 2 records
        a.dirUnpacked = int64_t(arcPlainDirectory(a.records).size());
        cases.push_back({"fewer records than counted", a.bytes(), "damaged directory entries"});
    }
    {
        RawArchive a = good;
        a.dirUnpacked = int64_t(arcPlainDirectory(a.records).size()) + 8;
        cases.push_back({"directory stream shorter than its size", a.bytes(), "damaged directory"});
    }
    {
        RawArchive a = good;
        a.records[1].name = "b.bin_without_its_terminator";
        a.records[1].rawName = true;
        a.records.pop_back();
        a.records.push_back({"unterminated", 0, 0, 0, true});
        cases.push_back({"name without a terminator", a.bytes(), "damaged directory entries"});
    }
    {
        RawArchive a = good;
        // Offsets may not decrease, because the packed size is the difference of two neighbours
        // and would come out negative here.
        std::swap(a.records[0].offset, a.records[1].offset);
        cases.push_back({"offsets go back", a.bytes(), "damaged directory entries"});
    }
    {
        RawArchive a = good;
        a.records[1].offset = uint32_t(ARC_HEADER_SIZE + a.body.size() + 1);
        cases.push_back({"offset past the directory start", a.bytes(), "damaged directory entries"});
    }
    {
        RawArchive a = good;
        a.records[0].offset = 4;
        cases.push_back({"offset inside the header", a.bytes(), "damaged directory entries"});
    }
    {
        RawArchive a = good;
        // The entry claims 268435456 bytes for a member that was packed from 3000, more than its
        // stored bytes could unpack to.
        a.records[0].size = 0x10000000;
        cases.push_back({"size its packed bytes cannot hold", a.bytes(), "damaged directory entries"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that a message from an earlier one cannot satisfy the checks
        // below.
        g_log.clear();
        EXPECT_FALSE(openBytes(c.bytes));
        expectClosed();
        EXPECT_TRUE(logHas(c.log)) << g_log.m_text;
        EXPECT_TRUE(logHas("cannot be opened")) << g_log.m_text;
    }
}

TEST_F(ArchiveTest, MissingArchiveFailsAndARecordCanBeReopened) {
    EXPECT_FALSE(openArcFile(m_dir.path("none.dat").c_str(), &m_arc));
    expectClosed();
    ASSERT_TRUE(openBytes(build({{"x", {1, 2, 3}}})));
    // Opening again over an open record closes it first.
    ASSERT_TRUE(openBytes(build({{"y", {4}}})));
    EXPECT_EQ(m_arc.m_count, 1);
    EXPECT_EQ(member("y"), (Bytes{4}));
    EXPECT_EQ(findArcEntry(&m_arc, "x"), nullptr);
    closeArcFile(&m_arc);
    // Closing a record that is already closed must do no harm; TearDown relies on this too.
    closeArcFile(&m_arc);
    expectClosed();
    // A closed record refuses reads and sizes.
    uint8_t one = 0;
    EXPECT_EQ(readArcMember("y", &m_arc, &one), nullptr);
    EXPECT_EQ(readArcMember("y", &m_arc, nullptr), nullptr);
    EXPECT_EQ(arcMemberSize(&m_arc, "y"), 0u);
}

// Damage inside a member fails that read only; the archive stays open for the others.
TEST_F(ArchiveTest, DamagedMembersFailAloneAndTheArchiveStaysUsable) {
    Bytes text = textBytes(4000, 9);
    struct Case {
        const char* name;
        int32_t sizeChange;  // the directory's size for "bad" differs from the real one by this
        const char* log;
    } cases[] = {
        {"stream holds more than its size", -10, "damaged"},
        {"stream holds less than its size", +10, "damaged"},
        {"a member of no bytes with packed bytes", -4000, "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        RawArchive a;
        addMember(a, "bad", text);
        addMember(a, "good", text);
        // The sum is formed with signs because the change can be negative: 4000 becomes 3990, 4010
        // or 0. These sizes are still plausible enough for the archive to open, so the fault
        // appears only when the member is read.
        a.records[0].size = uint32_t(int32_t(text.size()) + c.sizeChange);
        ASSERT_TRUE(openBytes(a.bytes()));
        // The buffer has the falsified size, so a reader that unpacked the real 4000 bytes into
        // 3990 would write past its end.
        Bytes buf(a.records[0].size);
        EXPECT_EQ(readArcMember("bad", &m_arc, buf.data()), nullptr);
        EXPECT_EQ(readArcMember("bad", &m_arc, nullptr), nullptr);
        EXPECT_TRUE(logHas(c.log)) << g_log.m_text;
        EXPECT_EQ(member("good"), text);
    }
}

// Any cut and any flipped byte of a small archive: no crash, no over-read (the sanitizer build
// watches), and whatever opens reads members of their stated sizes or fails cleanly.
TEST_F(ArchiveTest, SurvivesEveryTruncationAndByteFlip) {
    Bytes good = build({{"a", textBytes(300, 10)}, {"bb", randomBytes(40, 11)}, {"ccc", {7}}});
    auto probe = [&](const Bytes& b) {
        if (!openBytes(b)) return;
        for (int32_t i = 0; i < m_arc.m_count; ++i) {
            const char* n = m_arc.m_entries[i].m_name;
            // Sized exactly as the archive states, so that a single byte too many is an overrun
            // the sanitizer can see. Results are not compared, since a flipped byte may change the
            // data; the free below accepts null.
            Bytes buf(arcMemberSize(&m_arc, n));
            readArcMember(n, &m_arc, buf.data());
            std::free(readArcMember(n, &m_arc, nullptr));
        }
    };
    for (size_t n = 0; n < good.size(); ++n) {
        // Even a cut of one byte at the end must be refused, as the directory lies there.
        ASSERT_FALSE(openBytes(Bytes(good.begin(), good.begin() + n))) << "cut at " << n;
    }
    for (size_t i = 0; i < good.size(); ++i) {
        // The lowest bit changes a byte by 1 and the highest by 128, which gives a small and a
        // large error in whatever value the byte belongs to.
        for (uint8_t bit : {0x01, 0x80}) {
            Bytes b = good;
            b[i] ^= bit;
            probe(b);
        }
    }
    g_log.clear();
}

TEST_F(ArchiveTest, DataArchiveFeedsTheWholeFileLoader) {
    Bytes anm = textBytes(2000, 12);
    writeBytes(m_dir.path("mv580e.dat"), build({{"title.anm", anm}, {"mv580_0100a.ver", {'1'}}}));
    writeBytes(m_dir.path("loose.txt"), {'d', 'i', 's', 'k'});
    // A successful open installs the hooks through which loadFile reaches the archive, and
    // closeDataArchive takes them out again.
    ASSERT_TRUE(openDataArchive(m_dir.path("mv580e.dat").c_str()));

    int size = -1;
    // The folders are dropped at either kind of slash and case is ignored, so this finds
    // title.anm.
    uint8_t* p = loadFile("data\\img/TITLE.ANM", &size, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + size), anm);
    std::free(p);

    // Starting from -1 shows that a failed load really sets the size to 0.
    size = -1;
    EXPECT_EQ(loadFile("missing.anm", &size, 0), nullptr);
    EXPECT_EQ(size, 0);

    // From disk on request, whatever the archive holds.
    p = loadFile(m_dir.path("loose.txt").c_str(), &size, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 4);
    std::free(p);
    EXPECT_EQ(loadFile(m_dir.path("loose.txt").c_str(), &size, 0), nullptr) << "not an archive member";

    closeDataArchive();
    EXPECT_EQ(g_arcMemberSize, nullptr);
    EXPECT_EQ(g_arcReadMember, nullptr);
    EXPECT_FALSE(openDataArchive(m_dir.path("absent.dat").c_str()));
    EXPECT_EQ(g_arcReadMember, nullptr);
}

TEST_F(ArchiveTest, ThreadsLoadMembersAtTheSameTime) {
    std::vector<ArcPackMember> members;
    for (int i = 0; i < 16; ++i)
        members.push_back({"m" + std::to_string(i), textBytes(3000 + i * 500, 20 + i)});
    writeBytes(m_dir.path("mv580e.dat"), build(members));
    // The locks must exist before the first thread loads and may be deleted only after the last
    // one has joined.
    initSharedLocks();
    ASSERT_TRUE(openDataArchive(m_dir.path("mv580e.dat").c_str()));
    bool ok[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ok[t] = true;
            for (int round = 0; round < 40; ++round) {
                // The threads start at members 0, 7, 14 and 5, so they read different ones at the
                // same time, and 40 rounds take each thread through all 16 members at least twice.
                const auto& m = members[(t * 7 + round) % members.size()];
                int size = 0;
                uint8_t* p = loadFile(m.name.c_str(), &size, 0);
                ok[t] = ok[t] && p && Bytes(p, p + size) == m.data;
                std::free(p);
            }
        });
    }
    for (auto& t : threads) t.join();
    closeDataArchive();
    deleteSharedLocks();
    for (bool b : ok) EXPECT_TRUE(b);
}

// Quitting early closes the data archive while loader threads may still read from it. A read
// that was running when the close came finishes whole first; every read that starts after the
// close fails, and nothing is read from a freed directory or file.
TEST_F(ArchiveTest, ClosingWhileThreadsLoadEndsLaterReadsCleanly) {
    std::vector<ArcPackMember> members;
    for (int i = 0; i < 8; ++i)
        members.push_back({"w" + std::to_string(i), textBytes(20000 + i * 700, 40 + i)});
    writeBytes(m_dir.path("mv580e.dat"), build(members));
    initSharedLocks();
    ASSERT_TRUE(openDataArchive(m_dir.path("mv580e.dat").c_str()));
    std::atomic<int> reads{0};
    std::atomic<bool> closed{false};
    bool whole[4] = {};
    bool failedAfterClose[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            whole[t] = true;
            for (int round = 0;; ++round) {
                // Sampled before the load, so true means that the close had finished before this
                // read began. Sampled afterwards, it could condemn a read that started earlier and
                // rightly succeeded.
                bool after = closed.load();
                const auto& m = members[(t * 3 + round) % members.size()];
                int size = -1;
                uint8_t* p = loadFile(m.name.c_str(), &size, 0);
                // A null result while after is still false is no error, because the close may have
                // happened between the sample and the read.
                if (p) {
                    whole[t] = whole[t] && Bytes(p, p + size) == m.data;
                    std::free(p);
                    reads.fetch_add(1);
                }
                if (after) {
                    failedAfterClose[t] = !p && size == 0;
                    return;
                }
            }
        });
    }
    while (reads.load() < 12) std::this_thread::yield();
    // The threads are still loading at this point, with at least 12 reads completed. The flag is
    // set only once the close has returned, which is what gives it its meaning in the threads.
    closeDataArchive();
    closed.store(true);
    for (auto& t : threads) t.join();
    deleteSharedLocks();
    for (int t = 0; t < 4; ++t) {
        EXPECT_TRUE(whole[t]) << t;
        EXPECT_TRUE(failedAfterClose[t]) << t;
    }
    EXPECT_EQ(g_dataArc.m_file, nullptr);
    EXPECT_EQ(g_dataArc.m_entries, nullptr);
    EXPECT_EQ(g_arcReadMember, nullptr);
}

TEST_F(ArchiveTest, ArchiveFromABuiltInResource) {
    // Static, so the registered bytes outlive the test body.
    static Bytes image = build({{"help.txt", textBytes(700, 30)}});
    ASSERT_TRUE(Vrn::addResource("MVDATA", image.data(), uint32_t(image.size())));
    ASSERT_TRUE(openArcResource("MVDATA", &m_arc));
    EXPECT_EQ(member("HELP.TXT"), textBytes(700, 30));
    closeArcFile(&m_arc);
    EXPECT_FALSE(openArcResource("NOSUCH", &m_arc));
    expectClosed();
    // The registered resources are global and would otherwise still be there for later tests.
    Vrn::clearResources();
}
