/*
 * Saves, reloads and damages score and best-photo files in a temporary folder, and checks the
 * unlock rules and the edge filter in memory. Files come from both sides: the fixture writer makes
 * some for the score object to read, and what the score object saves is unpacked or compared byte
 * by byte. A photo travels from a record and texture of the photo manager through choosePhoto and
 * save to disk, then back through loadBestShot. The score object is a global that open replaces,
 * so unsaved changes end there.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/kovfile.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "core/sprtanim.h"
#include "core/support/anmfiles.h"
#include "game/game.h"
#include "game/loading.h"
#include "game/mother.h"
#include "game/photo.h"
#include "game/scene.h"
#include "game/score.h"
#include "pack/LzssUtil.h"
#include "photoanm.h"
#include "platform/support/filelimit.h"
#include "scorewriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts the word together from single bytes, lowest first, so neither the host's byte order nor
// alignment matters. The caller must have four bytes from the given offset.
uint32_t rd32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The unpacked chunk stream of a score file written by the program.
Bytes unpackScoreFile(const Bytes& f) {
    // The packed data starts after a head of 24 bytes. It was compressed first and scrambled
    // second, so it has to be unscrambled, in place, before it can be decompressed.
    Bytes packed(f.begin() + 24, f.end());
    decodeData(SCORE_SCRAMBLE.key, packed.data(), int(packed.size()), SCORE_SCRAMBLE.step,
               SCORE_SCRAMBLE.blockSize, int(packed.size()));
    // The word at 20 holds the unpacked size, which also limits how much the decoder may write.
    Bytes out(rd32(f, 20));
    int result = 99;
    lzssDecode(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(out.size()), &result);
    EXPECT_EQ(result, LZSS_OK);
    return out;
}

// A score folder of its own for each test, over `Base` (a sprite manager where photos are needed).
template <class Base> class ScoreFolder : public Base {
protected:
    // Ends in a slash, because file names are appended to it directly.
    std::string m_dir;
    void SetUp() override {
        Base::SetUp();
        char tmpl[] = "/tmp/mvscoreXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = std::string(tmpl) + "/";
        // Points the APPDATA variable at the test's folder too, for code that finds its folder
        // through the environment.
        setenv("APPDATA", tmpl, 1);
        // Cleared after the base is set up, so that its messages can't upset the tests that expect
        // an empty log.
        g_log.clear();
        g_gameManagers = GameManagersInf();
        g_currentScene = nullptr;
        resetGameState(&g_gameState);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the score object goes first, while its folder and
        // the base are still there.
        ScoreInf::release();
        g_currentScene = nullptr;
        g_gameManagers = GameManagersInf();
        g_log.clear();
        std::filesystem::remove_all(m_dir);
        Base::TearDown();
    }
    std::string file(const char* name = SCORE_FILE_NAME) const { return m_dir + name; }
    void writeRaw(const Bytes& b, const char* name = SCORE_FILE_NAME) {
        // Best photos lie in a folder below the score file, which has to exist before the stream
        // can open the file.
        std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
        std::ofstream f(file(name), std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    Bytes readRaw(const char* name = SCORE_FILE_NAME) const {
        std::ifstream f(file(name), std::ios::binary);
        // A file that can't be opened gives an empty vector, so a comparison with expected bytes
        // fails instead of crashing.
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
    ScoreInf* open() {
        // Drops the object of an earlier open, with whatever it had not saved. Tests use this both
        // to read a file back and to start again from blank records.
        ScoreInf::release();
        return ScoreInf::create(m_dir.c_str());
    }
};

using ScoreFile = ScoreFolder<::testing::Test>;

// ---- The score file ----

TEST_F(ScoreFile, MissingFileGivesDefaultsAndAFreshHeaderWithoutALogLine) {
    ScoreInf* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(g_score, s);
    EXPECT_EQ(s->m_readResult, kScoreReadMissing);
    EXPECT_STREQ(s->m_system.m_name, "        ");
    EXPECT_EQ(std::memcmp(s->m_system.m_head.m_tag, "ST", 2), 0);
    EXPECT_EQ(s->m_system.m_head.m_size, 1140u);
    EXPECT_EQ(s->m_system.m_head.m_version, 1);
    // The initialiser names 16 bytes and leaves the last 8, the packed and unpacked sizes, at
    // zero: nothing has been packed yet.
    const uint8_t fresh[24] = {'V', '5', '8', '0', 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(s->m_header, fresh, 24), 0);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(s->highestUnlockedLevel(), 0);
}

TEST_F(ScoreFile, ASaveWithoutSceneRecordsHoldsOnlyTheSystemRecord) {
    ASSERT_NE(open(), nullptr);
    ASSERT_EQ(g_score->save(), 0);
    Bytes f = readRaw();
    ASSERT_GE(f.size(), 24u);
    EXPECT_EQ(std::memcmp(f.data(), "V580", 4), 0);
    EXPECT_EQ(rd32(f, 20), 1140u);
    // The packed size at 16 leaves out the head, while the word at 4 counts the whole file; the
    // two must differ by exactly 24.
    EXPECT_EQ(rd32(f, 16) + 24, f.size());
    EXPECT_EQ(rd32(f, 4), f.size());
    Bytes stream = unpackScoreFile(f);
    ScoreBytes expected = systemChunk({});
    EXPECT_EQ(stream, expected);
}

TEST_F(ScoreFile, RecordsOfBothCharactersRoundTripByteForByte) {
    ScoreInf* s = open();
    ASSERT_NE(s, nullptr);
    struct Row {
        int c, id;
        uint32_t high;
        uint8_t flags;
        int64_t time;
    };
    // The rows cover the first and last scene ids, 0 and 139, and times that would not survive 32
    // bits or an unsigned reading: 0x123456789 and -1.
    const Row rows[] = {
        {0, 0, 1234, 1, 0}, {0, 137, 99999, 3, 0x1'2345'6789LL}, {1, 5, 7, 1, -1}, {1, 139, 4, 0, 5}};
    for (const Row& r : rows) {
        ScoreSceneDataInf* d = s->sceneData(r.c, r.id);
        d->markInUse();
        d->m_highScore = r.high;
        d->m_flags = r.flags;
        d->m_bestShotTime = r.time;
        d->m_photoCount = 999999;
        d->m_firstClearPhotos = 12;
        d->m_highScoreClock = 3600;
        d->m_bestShotScore = -3;
        d->m_bestShotChecksum = 0xDEADBEEF;
    }
    s->sceneData(0, 50)->m_photoCount = 4;  // not in use: not kept
    std::memcpy(s->nameBuffer(), "ABCDEFGH", 8);
    s->markSongHeard(3);
    s->markSongHeard(31);
    s->markSongHeard(32);  // out of range: ignored
    s->setLastSelection(12, 4);
    s->m_system.m_hintCounters[7] = 9;
    s->m_system.m_flags = kScoreSecondCharacter | kScoreAllClearShown;
    s->m_system.m_lastCharacter = 1;
    // One more than 32 bits can hold, so a play time cut short anywhere on its way to disk would
    // come back as 1.
    s->addPlayTime(0x1'0000'0001LL);
    s->addPlayTime(-50);  // never subtracts
    ASSERT_EQ(s->save(), 0);
    const Bytes first = readRaw();
    // 1428 bytes: four scene records of 72 and the system record of 1140. The fifth record touched
    // above was not marked in use and takes no space.
    EXPECT_EQ(rd32(first, 20), 4 * 72u + 1140u);

    ScoreInf* t = open();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_readResult, kScoreReadOk);
    EXPECT_TRUE(g_log.empty()) << g_log.m_text;
    for (const Row& r : rows) {
        const ScoreSceneDataInf* d = t->sceneData(r.c, r.id);
        EXPECT_TRUE(d->inUse());
        EXPECT_EQ(d->m_highScore, r.high);
        EXPECT_EQ(d->m_flags, r.flags);
        EXPECT_EQ(d->m_bestShotTime, r.time);
        EXPECT_EQ(d->m_character, uint32_t(r.c));
        EXPECT_EQ(d->m_sceneId, uint32_t(r.id));
        EXPECT_EQ(d->m_photoCount, 999999u);
        EXPECT_EQ(d->m_bestShotChecksum, 0xDEADBEEFu);
        EXPECT_EQ(d->m_bestShotScore, -3);
    }
    EXPECT_FALSE(t->sceneData(0, 50)->inUse());
    EXPECT_EQ(t->sceneData(0, 50)->m_photoCount, 0u);
    EXPECT_STREQ(t->nameBuffer(), "ABCDEFGH");
    EXPECT_EQ(t->m_system.m_songHeard[3], 1);
    EXPECT_EQ(t->m_system.m_songHeard[31], 1);
    EXPECT_EQ(t->m_system.m_lastLevel, 12);
    EXPECT_EQ(t->m_system.m_lastIndex, 4);
    EXPECT_EQ(t->m_system.m_hintCounters[7], 9);
    EXPECT_EQ(t->m_system.m_playTime, 0x1'0000'0001ULL);
    EXPECT_EQ(t->isSecondCharacterAvailable(), 1);
    // Saving what was just loaded must give the same file again, which also catches a field that
    // is read but not written back, and an order of records that varies.
    ASSERT_EQ(t->save(), 0);
    EXPECT_EQ(readRaw(), first);
}

TEST_F(ScoreFile, TheStreamMatchesTheIndependentWriter) {
    // Records as the fixture writer lays them out load into the fields they name, and saving them
    // again gives the same chunk stream.
    ScoreSceneSpec a{1, 77, 500, 3600, 10, 8, 1700000000, 0x1234, 3, 4321};
    ScoreSystemSpec sys;
    sys.name = "PLAYER01";
    sys.flags = 5;
    sys.playTime = 123456;
    sys.lastLevel = 3;
    sys.lastIndex = 2;
    sys.lastCharacter = 1;
    // Songs are given by index and become flags of 1 in the record.
    sys.songsHeard = {0, 7};
    ScoreBytes stream = sceneChunk(a);
    ScoreBytes st = systemChunk(sys);
    stream.insert(stream.end(), st.begin(), st.end());
    writeRaw(buildScoreFile(stream));
    ScoreInf* s = open();
    ASSERT_EQ(s->m_readResult, kScoreReadOk);
    const ScoreSceneDataInf* d = s->sceneData(1, 77);
    EXPECT_EQ(d->m_highScore, 500u);
    EXPECT_EQ(d->m_highScoreClock, 3600u);
    EXPECT_EQ(d->m_photoCount, 10u);
    EXPECT_EQ(d->m_firstClearPhotos, 8u);
    EXPECT_EQ(d->m_bestShotTime, 1700000000);
    EXPECT_EQ(d->m_bestShotChecksum, 0x1234u);
    EXPECT_EQ(d->m_flags, 3);
    EXPECT_EQ(d->m_bestShotScore, 4321);
    EXPECT_STREQ(s->nameBuffer(), "PLAYER01");
    EXPECT_EQ(s->m_system.m_flags, 5u);
    EXPECT_EQ(s->m_system.m_playTime, 123456u);
    EXPECT_EQ(s->m_system.m_lastCharacter, 1);
    EXPECT_EQ(s->m_system.m_songHeard[7], 1);
    EXPECT_EQ(s->highScore(1, 77), 500);
    ASSERT_EQ(s->save(), 0);
    // Compares the unpacked streams, so the two packers may compress differently. Order still
    // counts: scene records come first and the system record last.
    EXPECT_EQ(unpackScoreFile(readRaw()), stream);
}

TEST_F(ScoreFile, HeaderWordsAreKeptAsRead) {
    ScoreFileSpec spec;
    // The two words at bytes 10 and 12 of the head are carried along, not rebuilt. A save that
    // wrote a fresh head would lose the values given here.
    spec.word10 = 0x1234;
    spec.word12 = 0xCAFE;
    writeRaw(buildScoreFile(systemChunk({}), spec));
    ASSERT_EQ(open()->m_readResult, kScoreReadOk);
    ASSERT_EQ(g_score->save(), 0);
    Bytes f = readRaw();
    EXPECT_EQ(f[10] | f[11] << 8, 0x1234);
    EXPECT_EQ(rd32(f, 12), 0xCAFEu);
}

// A damaged file: what loads, whether the read counts as damaged, and that the player's bytes
// are kept aside before a save replaces the file.
TEST_F(ScoreFile, DamagedFilesKeepWhatWasReadBeforeTheDamage) {
    // Scores 111 and 222 mark the two scene records, so the checks below can tell which of them
    // was loaded.
    const ScoreBytes good0 = sceneChunk({0, 10, 111, 0, 0, 0, 0, 0, 1, 0});
    const ScoreBytes good1 = sceneChunk({1, 20, 222, 0, 0, 0, 0, 0, 1, 0});
    ScoreSystemSpec named;
    named.name = "KEPTNAME";
    const ScoreBytes st = systemChunk(named);
    auto cat = [](std::initializer_list<ScoreBytes> parts) {
        ScoreBytes out;
        for (const ScoreBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    ScoreFileSpec wrongMagic;
    std::memcpy(wrongMagic.magic, "V581", 4);
    ScoreFileSpec wrongVersion;
    wrongVersion.version = 3;
    ScoreFileSpec hugePacked;
    hugePacked.packedSize = 0x7FFFFFF0;
    ScoreFileSpec hugeUnpacked;
    hugeUnpacked.unpackedSize = 0xFFFFFFFFu;
    ScoreFileSpec shortUnpacked;  // the stream holds more than the header says
    // 72 bytes end exactly behind the first scene record, so that one loads and the system record
    // behind it doesn't.
    shortUnpacked.unpackedSize = 72;
    // States a size of 8, less than the chunk's own head of 12. No next chunk can be found from
    // such a size.
    ScoreBytes badSizeChunk = scoreChunk("SC", 0, ScoreBytes(60, 0), 8);
    ScoreBytes pastEnd = st;
    // The chunk's size word is at byte 4; 5000 reaches far beyond the end of the stream.
    putScore32(pastEnd, 4, 5000);
    ScoreFileSpec emptyStream;
    emptyStream.unpackedSize = 0;
    ScoreBytes stBody(st.begin() + 12, st.end());
    // Grows the chunk to 1200 bytes in all, head included, by adding zeros behind the record of
    // 1140.
    stBody.resize(1200 - 12, 0);
    const ScoreBytes largerSt = scoreChunk("ST", 1, stBody, 1200);
    struct Case {
        const char* what;
        ScoreBytes stream;
        ScoreFileSpec spec;
        int result;
        bool first, second, name;
        const char* logged;  // a line the log holds, or null for an empty log
    };
    // Two kinds of damage differ in how far reading gets. A chunk whose size can be used but whose
    // checksum, version or length is wrong is dropped alone, and those behind it still load. An
    // unknown tag or an impossible size ends the walk, so later records are lost. A chunk larger
    // than its record is not damage.
    const Case cases[] = {
        {"intact", cat({good0, good1, st}), {}, kScoreReadOk, true, true, true, nullptr},
        {"one checksum altered",
         cat({good0, sceneChunk({1, 20, 222, 0, 0, 0, 0, 0, 1, 0}, 1), st}),
         {},
         kScoreReadDamaged,
         true,
         false,
         true,
         "chunk 1, the scene record of character 1, scene 20, was dropped (checksum)"},
        {"wrong chunk version",
         cat({scoreChunk("SC", 1, ScoreBytes(good0.begin() + 12, good0.end())), good1, st}),
         {},
         kScoreReadDamaged,
         false,
         true,
         true,
         "chunk 0, the scene record of character 0, scene 10, was dropped (unknown version)"},
        {"system chunk with a bad checksum",
         cat({good0, good1, systemChunk(named, 3)}),
         {},
         kScoreReadDamaged,
         true,
         true,
         false,
         "chunk 2, the system record, was dropped (checksum)"},
        {"scene chunk smaller than its record",
         cat({good0, scoreChunk("SC", 0, ScoreBytes(good1.begin() + 12, good1.begin() + 40)), st}),
         {},
         kScoreReadDamaged,
         true,
         false,
         true,
         "chunk 1, the scene record of character 1, scene 20, was dropped (too small)"},
        {"scene chunk of 76 bytes is read for its record",
         cat({scoreChunk("SC", 0, ScoreBytes(good0.begin() + 12, good0.end()), 76), good1, st}),
         {},
         kScoreReadOk,
         true,
         true,
         true,
         nullptr},
        {"system chunk of 1200 bytes is read for its record",
         cat({good0, good1, largerSt}),
         {},
         kScoreReadOk,
         true,
         true,
         true,
         nullptr},
        {"no chunks at all", cat({good0, st}), emptyStream, kScoreReadOk, false, false, false, nullptr},
        {"unknown tag",
         cat({good0, scoreChunk("XX", 0, ScoreBytes(60, 0)), good1, st}),
         {},
         kScoreReadDamaged,
         true,
         false,
         false,
         "unknown chunk"},
        {"chunk size below 12",
         cat({good0, badSizeChunk, good1, st}),
         {},
         kScoreReadDamaged,
         true,
         false,
         false,
         "chunk size"},
        {"chunk size past the end",
         cat({good0, good1, pastEnd}),
         {},
         kScoreReadDamaged,
         true,
         true,
         false,
         "chunk size"},
        {"wrong magic", cat({good0, st}), wrongMagic, kScoreReadDamaged, false, false, false,
         "not a score file"},
        {"wrong version", cat({good0, st}), wrongVersion, kScoreReadDamaged, false, false, false,
         "unknown version"},
        {"packed size past the end", cat({good0, st}), hugePacked, kScoreReadDamaged, false, false, false,
         "truncated"},
        {"huge unpacked size", cat({good0, st}), hugeUnpacked, kScoreReadDamaged, false, false, false,
         "impossible size"},
        {"stream longer than its size keeps what the size holds", cat({good0, st}), shortUnpacked,
         kScoreReadDamaged, true, false, false, "runs past its stated size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy left by the case before would make this one use a numbered name, and would fail
        // the check that an intact file leaves no copy.
        std::filesystem::remove(file(SCORE_DAMAGED_COPY_NAME));
        const ScoreBytes bytes = buildScoreFile(c.stream, c.spec);
        writeRaw(bytes);
        g_log.clear();
        ScoreInf* s = open();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_readResult, c.result);
        EXPECT_EQ(s->sceneData(0, 10)->m_highScore, c.first ? 111u : 0u);
        EXPECT_EQ(s->sceneData(1, 20)->m_highScore, c.second ? 222u : 0u);
        EXPECT_STREQ(s->nameBuffer(), c.name ? "KEPTNAME" : "        ");
        if (c.logged) EXPECT_NE(std::string(g_log.m_text).find(c.logged), std::string::npos) << g_log.m_text;
        else EXPECT_TRUE(g_log.empty()) << g_log.m_text;
        if (c.result == kScoreReadDamaged) {
            EXPECT_NE(std::string(g_log.m_text).find("damaged"), std::string::npos) << g_log.m_text;
            // The copy must be the file as found, byte for byte, and be there before the save
            // below replaces the original.
            EXPECT_EQ(readRaw(SCORE_DAMAGED_COPY_NAME), bytes);
            // The save writes a readable file with what was kept.
            ASSERT_EQ(s->save(), 0);
            ScoreInf* t = open();
            EXPECT_EQ(t->m_readResult, kScoreReadOk);
            EXPECT_EQ(t->sceneData(0, 10)->m_highScore, c.first ? 111u : 0u);
            EXPECT_EQ(t->sceneData(1, 20)->m_highScore, c.second ? 222u : 0u);
            // The second open read a clean file, so it had no reason to touch the copy.
            EXPECT_EQ(readRaw(SCORE_DAMAGED_COPY_NAME), bytes);
        } else {
            EXPECT_FALSE(std::filesystem::exists(file(SCORE_DAMAGED_COPY_NAME)));
            // What was read is written back whole and reads the same.
            ASSERT_EQ(s->save(), 0);
            ScoreInf* t = open();
            EXPECT_EQ(t->m_readResult, kScoreReadOk);
            EXPECT_EQ(t->sceneData(0, 10)->m_highScore, c.first ? 111u : 0u);
            EXPECT_STREQ(t->nameBuffer(), c.name ? "KEPTNAME" : "        ");
        }
    }
}

// Each damaged file is kept under a name of its own; none replaces an earlier copy.
TEST_F(ScoreFile, DamagedFilesInARowAreAllKeptAside) {
    const ScoreBytes st = systemChunk({});
    std::vector<ScoreBytes> damaged;
    for (uint32_t i = 0; i < 3; ++i) {
        // The checksum is off by 1, 2 and 3 in turn, and id and score differ as well, so no two of
        // the files are alike and a mixed-up copy would show.
        ScoreBytes stream = sceneChunk({0, 10 + i, 100 + i, 0, 0, 0, 0, 0, 1, 0}, 1 + i);
        stream.insert(stream.end(), st.begin(), st.end());
        damaged.push_back(buildScoreFile(stream));
        writeRaw(damaged.back());
        g_log.clear();
        ScoreInf* s = open();
        ASSERT_EQ(s->m_readResult, kScoreReadDamaged);
        ASSERT_EQ(s->save(), 0);
        // The first copy has the plain name and numbering starts at 2: rounds 0, 1 and 2 give no
        // suffix, "2" and "3".
        const std::string copy = std::string(SCORE_DAMAGED_COPY_NAME) + (i ? std::to_string(i + 1) : "");
        EXPECT_NE(std::string(g_log.m_text).find("kept as " + copy), std::string::npos) << g_log.m_text;
    }
    EXPECT_EQ(readRaw(SCORE_DAMAGED_COPY_NAME), damaged[0]);
    EXPECT_EQ(readRaw("scoremv580.dat.bad2"), damaged[1]);
    EXPECT_EQ(readRaw("scoremv580.dat.bad3"), damaged[2]);
    // The file saved over the last one reads clean and makes no copy.
    g_log.clear();
    EXPECT_EQ(open()->m_readResult, kScoreReadOk);
    EXPECT_FALSE(std::filesystem::exists(file("scoremv580.dat.bad4")));
}

// A damaged file that cannot be copied aside is never replaced; the player is told once.
TEST_F(ScoreFile, ADamagedFileThatCannotBeKeptAsideStopsSavingWithOneMessage) {
    ScoreBytes stream = sceneChunk({0, 10, 111, 0, 0, 0, 0, 0, 1, 0}, 1);
    const ScoreBytes st = systemChunk({});
    stream.insert(stream.end(), st.begin(), st.end());
    const ScoreBytes bytes = buildScoreFile(stream);
    writeRaw(bytes);
    // Every copy name is taken by a folder that cannot be replaced.
    std::filesystem::create_directory(file(SCORE_DAMAGED_COPY_NAME));
    // Takes the numbered names from 2 up to the limit. One left free would let the copy succeed.
    for (int n = 2; n <= SCORE_DAMAGED_COPY_LIMIT; ++n)
        std::filesystem::create_directory(file(SCORE_DAMAGED_COPY_NAME) + std::to_string(n));
    g_log.clear();
    g_log.m_errorFlag = 0;
    ScoreInf* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_readResult, kScoreReadDamaged);
    const std::string first = g_log.m_text;
    EXPECT_NE(first.find("will not be saved"), std::string::npos) << first;
    EXPECT_EQ(g_log.m_errorFlag, 1);  // shown in the log box at exit
    // Refused although memory holds valid records, because writing them would destroy the one copy
    // of the player's file. The second call shows that the refusal lasts and adds nothing to the
    // log.
    EXPECT_EQ(s->save(), -1);
    EXPECT_EQ(s->save(), -1);
    EXPECT_EQ(std::string(g_log.m_text), first);  // said once
    EXPECT_EQ(readRaw(), bytes);
    g_log.m_errorFlag = 0;
}

TEST_F(ScoreFile, EveryTruncationAndByteFlipReadsWithoutCrashing) {
    ScoreBytes stream = sceneChunk({0, 10, 111, 0, 0, 0, 0, 0, 1, 0});
    ScoreBytes st = systemChunk({});
    stream.insert(stream.end(), st.begin(), st.end());
    const ScoreBytes whole = buildScoreFile(stream);
    // Starts at length 0: an empty file counts as damaged, not as missing.
    for (size_t n = 0; n < whole.size(); ++n) {
        writeRaw(ScoreBytes(whole.begin(), whole.begin() + n));
        ScoreInf* s = open();
        ASSERT_NE(s, nullptr) << n;
        EXPECT_EQ(s->m_readResult, kScoreReadDamaged) << n;
    }
    for (size_t i = 0; i < whole.size(); ++i) {
        ScoreBytes b = whole;
        b[i] ^= 0x5A;
        writeRaw(b);
        // Asks just for an object, not for a result: a flip in a head word that is kept as read
        // damages nothing, while most others do.
        ASSERT_NE(open(), nullptr) << i;
    }
}

TEST_F(ScoreFile, AFailedWriteKeepsTheOldFileAndReportsFailure) {
    ScoreInf* s = open();
    s->sceneData(0, 3)->markInUse();
    s->sceneData(0, 3)->m_highScore = 77;
    ASSERT_EQ(s->save(), 0);
    const Bytes old = readRaw();
    // Changed in memory only, so a file that holds 88 after the failed save would have been
    // overwritten.
    s->sceneData(0, 3)->m_highScore = 88;
    // The temporary file cannot be made where a folder of its name stands.
    std::filesystem::create_directory(file("scoremv580.dat.tmp"));
    g_log.clear();
    EXPECT_EQ(s->save(), -1);
    EXPECT_NE(std::string(g_log.m_text).find("Couldn't write the score file"), std::string::npos);
    EXPECT_EQ(readRaw(), old);
    EXPECT_EQ(s->sceneData(0, 3)->m_highScore, 88u);  // the records in memory stay
    // With the obstacle gone the same object can save again; a failed write doesn't block later
    // ones the way an uncopied damaged file does.
    std::filesystem::remove(file("scoremv580.dat.tmp"));
    EXPECT_EQ(s->save(), 0);
    EXPECT_EQ(open()->highScore(0, 3), 88);
}

TEST_F(ScoreFile, AnUnreadableFileIsNeverOverwritten) {
    // A folder where the file should be exists but cannot be read as a file.
    std::filesystem::create_directory(file());
    // Gives the folder a content, so that one removed and made anew could be told from the one
    // left alone.
    std::filesystem::create_directory(file() + "/keep");
    ScoreInf* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_readResult, kScoreReadDamaged);
    EXPECT_EQ(s->save(), -1);
    EXPECT_TRUE(std::filesystem::exists(file() + "/keep"));
}

TEST_F(ScoreFile, TheOrchestratorsCallsReachTheScoreObject) {
    ScoreInf* s = open();
    s->sceneData(1, 42)->m_highScore = 4242;
    // Creating the score object puts its functions into the global manager table, through which
    // other code reaches it. Releasing it must take them out again, or a later call would use an
    // object that is gone.
    ASSERT_TRUE(g_gameManagers.highScore && g_gameManagers.addPlayTime && g_gameManagers.saveScore &&
                g_gameManagers.setLastSelection);
    EXPECT_EQ(g_gameManagers.highScore(1, 42), 4242);
    // Character 2 and scene 140 are each one past the last; both answer 0 instead of reading
    // outside the records.
    EXPECT_EQ(g_gameManagers.highScore(2, 42), 0);
    EXPECT_EQ(g_gameManagers.highScore(0, 140), 0);
    g_gameManagers.addPlayTime(250);
    g_gameManagers.addPlayTime(50);
    EXPECT_EQ(s->m_system.m_playTime, 300u);
    g_gameManagers.setLastSelection(5, 6);
    g_gameManagers.saveScore();
    EXPECT_TRUE(std::filesystem::exists(file()));
    ScoreInf::release();
    EXPECT_EQ(g_score, nullptr);
    EXPECT_EQ(g_gameManagers.saveScore, nullptr);
    // Created directly, as the release above has already been done. The values can come from
    // nowhere but the file that the manager call saved.
    ScoreInf* t = ScoreInf::create(m_dir.c_str());
    EXPECT_EQ(t->m_system.m_playTime, 300u);
    EXPECT_EQ(t->m_system.m_lastLevel, 5);
    EXPECT_EQ(t->m_system.m_lastIndex, 6);
}

TEST_F(ScoreFile, PlayedMusicIsMarkedHeard) {
    ScoreInf* s = open();
    playBgm(0, 4);
    playBgm(0, 40);  // no such music-room track
    EXPECT_EQ(s->m_system.m_songHeard[4], 1);
    // Counts over the whole array, so a mark set at a wrong place by the second call would be
    // found as well.
    EXPECT_EQ(std::count(std::begin(s->m_system.m_songHeard), std::end(s->m_system.m_songHeard), 1), 1);
}

// ---- Counts and unlocks ----

// Clears `count` scenes of character c in a level, from its first scene on.
void clearScenes(ScoreInf* s, int c, int level, int count) {
    // Stops at the end of the level, so callers pass 9 to mean the whole level. It starts at the
    // first scene on each call: 2 and then 3 leaves three scenes cleared, not five.
    for (int i = 0; i < count && i < g_levelSceneCount[level]; ++i) {
        ScoreSceneDataInf* d = s->sceneData(c, g_levelTable[level][i].m_sceneId);
        d->markInUse();
        d->m_flags |= kSceneCleared;
    }
}

TEST_F(ScoreFile, LevelsOpenByTheirRules) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> clears;  // (level, scenes cleared) of character 0
        std::vector<int> open, closed;
        int highest;
    };
    // Levels 1 to 3 need three clears in the level before, levels 4 to 8 two, and levels 9 to 11
    // one. The highest level is counted up from 0 and ends at the first closed one, so the last
    // case opens 9 to 11 and still answers 0, since level 1 is closed.
    const Case cases[] = {
        {"nothing cleared", {}, {0}, {1, 2, 3, 4, 12, 13}, 0},
        {"three in level 0 open level 1", {{0, 3}}, {1}, {2}, 1},
        {"two in level 0 do not", {{0, 2}}, {0}, {1}, 0},
        {"a chain by the level before", {{0, 3}, {1, 3}, {2, 3}, {3, 2}, {4, 2}}, {1, 2, 3, 4, 5}, {6}, 5},
        {"one clear opens levels 9 to 11 after the one before",
         {{8, 1}, {9, 1}, {10, 1}},
         {9, 10, 11},
         {1, 8, 12},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing is saved in this test, so each open finds no file and begins with no clears.
        ScoreInf* s = open();
        for (auto [level, n] : c.clears) clearScenes(s, 0, level, n);
        for (int l : c.open) EXPECT_EQ(s->isLevelUnlocked(l), 1) << l;
        for (int l : c.closed) EXPECT_EQ(s->isLevelUnlocked(l), 0) << l;
        EXPECT_EQ(s->highestUnlockedLevel(), c.highest);
    }
}

TEST_F(ScoreFile, TotalsOpenTheMiddleLevelsButNeverLevelsOneToThree) {
    ScoreInf* s = open();
    // 20 clears in level 13 (SP) and 12 (EX) only: they count to the total but no level before.
    int total = 0;
    // Tops the clears up to the wanted total, from level 13 downward, passing over scenes cleared
    // by an earlier call. It stops at level 4, so levels 0 to 3 stay empty and levels 1 to 3 have
    // no clears before them to open them.
    auto clearUpTo = [&](int want) {
        for (int l = 13; l >= 4 && total < want; --l)
            for (int i = 0; i < g_levelSceneCount[l] && total < want; ++i) {
                ScoreSceneDataInf* d = s->sceneData(0, g_levelTable[l][i].m_sceneId);
                if (d->cleared()) continue;
                d->markInUse();
                d->m_flags |= kSceneCleared;
                ++total;
            }
    };
    const struct {
        int total;
        int level;
    } thresholds[] = {{20, 4}, {25, 5}, {30, 6}, {35, 7}, {38, 8}, {40, 9}, {42, 10}, {45, 11}};
    for (auto t : thresholds) {
        SCOPED_TRACE(t.level);
        // One clear short of the threshold first, then exactly on it: with 19 clears level 4 is
        // closed, with 20 it is open.
        clearUpTo(t.total - 1);
        ASSERT_EQ(s->countClearedScenes(0), t.total - 1);
        // Filling from the top may already have put enough clears into the level before, which
        // opens this one by the other rule. Then being closed proves nothing about the total, and
        // the check is left out.
        if (s->countClearedInLevel(t.level - 1) < (t.level >= 9 ? 1 : 2)) {
            EXPECT_EQ(s->isLevelUnlocked(t.level), 0);
        }
        clearUpTo(t.total);
        EXPECT_EQ(s->isLevelUnlocked(t.level), 1);
    }
    for (int l = 1; l <= 3; ++l) EXPECT_EQ(s->isLevelUnlocked(l), 0);
    EXPECT_EQ(s->highestUnlockedLevel(), 0);
}

TEST_F(ScoreFile, ExNeedsAClearInEveryLevelAndSpNeedsThreeInEx) {
    ScoreInf* s = open();
    for (int l = 0; l <= 10; ++l) clearScenes(s, 0, l, 9);  // 82 clears, none in level 11
    // The total of 82 is well above what is needed, so the empty level 11 alone keeps level 12
    // closed; the single clear below opens it.
    EXPECT_EQ(s->isLevelUnlocked(12), 0);
    clearScenes(s, 0, 11, 1);
    EXPECT_EQ(s->isLevelUnlocked(12), 1);
    EXPECT_EQ(s->isLevelUnlocked(13), 0);
    clearScenes(s, 0, 12, 2);
    EXPECT_EQ(s->isLevelUnlocked(13), 0);
    // Makes three clears in the level, not five, because the first two are cleared again.
    clearScenes(s, 0, 12, 3);
    EXPECT_EQ(s->isLevelUnlocked(13), 1);
    EXPECT_EQ(s->highestUnlockedLevel(), 13);

    // A clear in every level is not enough below a total of 52.
    ScoreInf* t = open();
    // Twelve clears, one in each of levels 0 to 11: the condition on levels is met and the total
    // isn't.
    for (int l = 0; l <= 11; ++l) clearScenes(t, 0, l, 1);
    EXPECT_EQ(t->isLevelUnlocked(12), 0);
    // Three in EX are not enough below a total of 58.
    clearScenes(t, 0, 12, 9);
    clearScenes(t, 0, 13, 9);
    // Guards the check below: with a total of 58 or more the level would open, and the test would
    // say nothing about the total.
    ASSERT_LT(t->countClearedScenes(0), 58);
    EXPECT_EQ(t->isLevelUnlocked(13), 0);

    // Character 1's clears never open anything.
    ScoreInf* u = open();
    for (int l = 0; l < kLevelCount; ++l) clearScenes(u, 1, l, 9);
    EXPECT_EQ(u->highestUnlockedLevel(), 0);
}

TEST_F(ScoreFile, CountsAndTotalsLeaveOutWhatTheSecondCharacterNeverPlays) {
    ScoreInf* s = open();
    for (int c = 0; c < 2; ++c)
        for (int l = 0; l < kLevelCount; ++l) {
            clearScenes(s, c, l, 9);
            for (int i = 0; i < g_levelSceneCount[l]; ++i) {
                ScoreSceneDataInf* d = s->sceneData(c, g_levelTable[l][i].m_sceneId);
                d->m_highScore = 10;
                d->m_photoCount = 2;
            }
        }
    EXPECT_EQ(s->countClearedScenes(0), ScoreInf::getTotalSceneCount(0));
    EXPECT_EQ(s->countClearedScenes(1), ScoreInf::getTotalSceneCount(1));
    EXPECT_EQ(ScoreInf::getTotalSceneCount(0), 108);
    // With every scene cleared for both characters, the second character's count is 9 lower, so
    // the scenes left out are skipped even when their records say cleared.
    EXPECT_EQ(ScoreInf::getTotalSceneCount(1), 99);
    EXPECT_EQ(s->totalHighScore(0), 108 * 10);
    EXPECT_EQ(s->totalHighScore(1), 99 * 10);
    // The photo total doesn't leave these scenes out: it is 108 times 2 for the second character
    // as well, while the high scores add up over 99.
    EXPECT_EQ(s->totalPhotoCount(1), 108 * 2);
    EXPECT_EQ(s->levelPhotoCount(0, 13), int64_t(g_levelSceneCount[13]) * 2);
    EXPECT_EQ(s->countClearedInLevel(0), g_levelSceneCount[0]);
}

}  // namespace

namespace {

// ---- The edge filter ----

struct Px {
    // The byte order of a 32-bit pixel as the filter reads it, with alpha last. Arrays of this are
    // passed to the filter as plain bytes.
    uint8_t b, g, r, a;
};

// Sets the size and the pixel width, and leaves the rest of the header zero.
BestShotHeaderInf imageHeader(int w, int h, int bpp = 4) {
    BestShotHeaderInf hd{};
    hd.m_width = uint16_t(w);
    hd.m_height = uint16_t(h);
    hd.m_bytesPerPixel = uint8_t(bpp);
    return hd;
}

TEST(SoftenEdges, TransparentAndBorderPixelsTakeTheirNeighboursColour) {
    struct Case {
        const char* what;
        Px left, right, up, down, centre;
        Px expected;
    };
    const Px clear{0, 0, 0, 0};
    // A clear pixel gets the mean colour of its neighbours that aren't clear, but an alpha from
    // the mean over all four. In the first case blue is (10 + 30) / 2 = 20; the alphas give 508 /
    // 4 = 127, and half as much again makes 190. In the third, 3 / 4 is cut to 0 and the pixel is
    // kept. In the fourth, 382 is capped at 255. A pixel of alpha 254 takes colour from its
    // neighbours but keeps its alpha.
    const Case cases[] = {
        {"two border and two clear neighbours",
         {10, 20, 30, 254},
         {30, 40, 50, 254},
         clear,
         clear,
         clear,
         {20, 30, 40, 190}},
        {"all clear stays clear", clear, clear, clear, clear, {7, 7, 7, 0}, {7, 7, 7, 0}},
        {"one faint neighbour: alpha 0 after the mean",
         {90, 90, 90, 3},
         clear,
         clear,
         clear,
         {1, 2, 3, 0},
         {1, 2, 3, 0}},
        {"nearly opaque neighbours: capped at 255",
         {100, 0, 0, 255},
         {0, 100, 0, 255},
         {0, 0, 100, 255},
         {50, 50, 50, 255},
         clear,
         {37, 37, 37, 255}},
        {"border pixel beside opaque ones",
         {100, 0, 0, 255},
         {0, 100, 0, 255},
         clear,
         clear,
         {9, 9, 9, 254},
         {50, 50, 0, 254}},
        {"border pixel among clear ones is kept", clear, clear, clear, clear, {9, 8, 7, 254}, {9, 8, 7, 254}},
        {"other alphas are kept", {200, 0, 0, 255}, clear, clear, clear, {1, 2, 3, 128}, {1, 2, 3, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In a 3 by 3 image the centre is 4, with up and down at 1 and 7 and left and right at 3
        // and 5. The corners stay clear.
        Px img[9] = {};
        img[3] = c.left;
        img[5] = c.right;
        img[1] = c.up;
        img[7] = c.down;
        img[4] = c.centre;
        softenImageEdges(reinterpret_cast<uint8_t*>(img), imageHeader(3, 3), 3);
        EXPECT_EQ(img[4].b, c.expected.b);
        EXPECT_EQ(img[4].g, c.expected.g);
        EXPECT_EQ(img[4].r, c.expected.r);
        EXPECT_EQ(img[4].a, c.expected.a);
    }
}

TEST(SoftenEdges, ReadsAnUnchangedCopyAndStaysInsideTheWidth) {
    // Row of 2 pixels in a pitch of 3: the third column is outside the image and never read or written.
    Px img[6] = {{0, 0, 0, 0}, {40, 40, 40, 254}, {200, 200, 200, 255},
                 {0, 0, 0, 0}, {0, 0, 0, 0},      {200, 200, 200, 255}};
    // The pitch is counted in pixels, not bytes: rows are 3 apart while the header says 2 are
    // image.
    softenImageEdges(reinterpret_cast<uint8_t*>(img), imageHeader(2, 2), 3);
    EXPECT_EQ(img[0].a, 190);  // neighbours 254 (right) and 0 (below): m = 127
    EXPECT_EQ(img[0].b, 40);
    EXPECT_EQ(img[4].a, 190);  // its neighbour (0, 1) was clear in the copy, so it counts as 0
    // This is what shows that a copy is read. Working on the image itself, the filter would by now
    // find the pixel above at alpha 190 and colour this one too.
    EXPECT_EQ(img[3].a, 0);    // both neighbours clear in the copy
    EXPECT_EQ(img[2].b, 200);
    EXPECT_EQ(img[5].a, 255);
    // A single pixel has no neighbours; 2-byte images are never filtered.
    Px one{0, 0, 0, 0};
    // With no neighbours there is nothing to divide by, so the pixel has to be left as it is.
    softenImageEdges(reinterpret_cast<uint8_t*>(&one), imageHeader(1, 1), 1);
    EXPECT_EQ(one.a, 0);
    uint16_t small[4] = {0x0000, 0xF123, 0x0000, 0x0000};
    softenImageEdges(reinterpret_cast<uint8_t*>(small), imageHeader(2, 2, 2), 2);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[1], 0xF123);
}

TEST(BestShotNames, FollowCharacterAndLevel) {
    // Names count from one while the arguments count from zero, so level 11, index 7 is 12_8.
    // Character 1 has the prefix bs2, and levels 12 and 13 use ex and sp in place of a number. A
    // level or character out of range gives an empty name, which must not be used as a path.
    EXPECT_EQ(bestShotFileName(0, 0, 0), "bestshot/bs_01_1.dat");
    EXPECT_EQ(bestShotFileName(0, 11, 7), "bestshot/bs_12_8.dat");
    EXPECT_EQ(bestShotFileName(1, 3, 2), "bestshot/bs2_04_3.dat");
    EXPECT_EQ(bestShotFileName(0, 12, 0), "bestshot/bs_ex_1.dat");
    EXPECT_EQ(bestShotFileName(1, 12, 8), "bestshot/bs2_ex_9.dat");
    EXPECT_EQ(bestShotFileName(0, 13, 4), "bestshot/bs_sp_5.dat");
    EXPECT_EQ(bestShotFileName(1, 13, 0), "bestshot/bs2_sp_1.dat");
    EXPECT_EQ(bestShotFileName(0, 14, 0), "");
    EXPECT_EQ(bestShotFileName(2, 0, 0), "");
}

// ---- Best photos through a save ----

// Photo 3 as the camera leaves it with the photo manager: its header, its softened flag and its
// image, which goes into the photo's texture.
struct TakenPhoto {
    // Shared by the helpers below and kept from one test to the next. A test calls makePhoto to
    // set header and image afresh; SetUp resets the softened flag.
    static inline BestShotHeaderInf header{};
    static inline Bytes image;
    static inline int softened = 0;
};
constexpr int kTakenPhoto = 3;

// A photo of w x h with a clear edge, a border ring and a coloured inside.
void makePhoto(int w, int h, int bpp) {
    BestShotHeaderInf& hd = TakenPhoto::header;
    hd = BestShotHeaderInf{};
    std::memcpy(hd.m_magic, "BST2", 4);
    hd.m_version = 5;
    hd.m_bytesPerPixel = uint8_t(bpp);
    // The header counts level and index from one: 2 and 3 stand for scene 2 of level 1, the one
    // SetUp selects.
    hd.m_level = 2;
    hd.m_index = 3;
    hd.m_word10 = 0x100;
    hd.m_width = hd.m_visibleWidth = uint16_t(w);
    hd.m_height = hd.m_visibleHeight = uint16_t(h);
    hd.m_time = 1'750'000'000;
    hd.m_slowRate = 1.5f;
    // 12345 is 0x3039, stored low byte first: 0x39 in byte 4 and 0x30 in byte 5.
    hd.m_breakdown[4] = 0x39;  // score 12345 in the breakdown's second word
    hd.m_breakdown[5] = 0x30;
    hd.m_angle = 0.25f;
    hd.m_score = 12345;
    TakenPhoto::image.assign(size_t(w) * h * bpp, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = TakenPhoto::image.data() + (size_t(y) * w + x) * bpp;
            // The alphas give the filter both kinds of pixel it changes: clear ones on the edge
            // and 254 on the ring, around an inside of 255. Two-byte pixels have no alpha byte to
            // set and keep the plain pattern.
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const bool ring = x == 1 || y == 1 || x == w - 2 || y == h - 2;
            for (int c = 0; c < bpp; ++c) p[c] = uint8_t(x * 7 + y * 13 + c);
            if (bpp == 4) p[3] = edge ? 0 : ring ? 254 : 255;
        }
}

// Puts the taken photo into the photo manager: its record, and its image rows into its texture.
void placePhoto() {
    ASSERT_NE(g_photo, nullptr);
    PhotoDataInf& r = g_photo->m_records[kTakenPhoto];
    r.m_header = TakenPhoto::header;
    // Tells save whether the image has been through the edge filter, so that it isn't filtered a
    // second time.
    r.m_softened = uint32_t(TakenPhoto::softened);
    SprtGroupInf* g = animInSlot(kPhotoAnmSlot);
    ASSERT_NE(g, nullptr);
    mvp::GfxDevice* dev = anmDevice();
    const mvp::TextureId tex = g->m_textures[kTakenPhoto].m_texture;
    mvp::TextureDesc d;
    ASSERT_TRUE(dev->textureDesc(tex, &d));
    const int bpp = TakenPhoto::header.m_bytesPerPixel, w = TakenPhoto::header.m_width;
    // The texture must store as many bytes a pixel as the photo, or the copy of rows below would
    // not line up. makePhotoManager has to be called with the same value as makePhoto.
    ASSERT_EQ(mvp::texFormatBytes(d.m_format), bpp);
    int pitch = 0;
    uint8_t* p = dev->lockTexture(tex, &pitch);
    ASSERT_NE(p, nullptr);
    // Copies row by row, because a texture row may be longer in memory than a row of the photo.
    for (int y = 0; y < TakenPhoto::header.m_height; ++y)
        std::memcpy(p + size_t(y) * pitch, TakenPhoto::image.data() + size_t(y) * w * bpp, size_t(w) * bpp);
    dev->unlockTexture(tex);
}

// Chooses photo 3 as the best shot of the current scene, the way the result screen does, once the
// camera has left it with the photo manager.
void choosePhoto(ScoreInf* s) {
    placePhoto();
    const int c = g_gameState.m_character, id = g_gameState.m_sceneId;
    // Gives back an image still held from an earlier choice before the new one is set up in the
    // same place.
    s->freeBestShot(c, id);
    BestShotDataInf* bs = s->bestShot(c, id);
    bs->m_header = TakenPhoto::header;
    // The record gets its new time at once, while its score and checksum are left for save to fill
    // in.
    s->sceneData(c, id)->m_bestShotTime = TakenPhoto::header.m_time;
    std::memset(bs->m_attackName, 0, sizeof bs->m_attackName);
    std::strcpy(bs->m_attackName, "Sign of the test");
    // Tells save which photo to fetch from the photo manager. Together with the pending flag this
    // is the whole request; no image is copied until save runs.
    bs->m_photoIndex = kTakenPhoto;
    bs->m_pending = 1;
}

// Best photos with a photo manager on the null device: "photo.anm" from the sample builder in its
// slot, so that the photos' textures are the program's.
class BestShotFile : public ScoreFolder<SprtManagerTest> {
protected:
    void SetUp() override {
        // Must come first: it resets the game state and clears the current scene, which would undo
        // the selection made below.
        ScoreFolder::SetUp();
        TakenPhoto::softened = 0;
        ASSERT_TRUE(makePhotoManager(4)) << log();
        // Level 1, index 2, so the tests find their record under scene id 12 and their file under
        // bs_02_3 or bs2_02_3.
        ASSERT_EQ(setCurrentScene(1, 2, &g_gameState), 0);
    }
    void TearDown() override {
        // Several paths delete the photo manager, and one test case does so itself before this
        // runs. That works only if the destructor clears the global pointer, since deleting null
        // does nothing.
        delete g_photo;
        g_currentScene = nullptr;
        ScoreFolder::TearDown();
    }
    // The photo manager over photo textures of `bpp` bytes a pixel.
    bool makePhotoManager(int bpp) {
        constexpr int kFormat32 = 1, kFormatA4R4G4B4 = 5;
        delete g_photo;
        // Empties the slot before the file is replaced, so that the new textures get the format
        // asked for instead of the old one.
        m_ctrl->releaseAnim(kPhotoAnmSlot);
        put("photo.anm", makePhotoAnm(nullptr, bpp == 2 ? kFormatA4R4G4B4 : kFormat32));
        return ready(kPhotoAnmSlot, "photo.anm") && PhotoInf::create(kGamePlay);
    }
    // Photo images copied out of the photo textures so far: each copy locks its texture once.
    uint32_t textureCopies() const { return m_dev.m_uploads; }
};

TEST_F(BestShotFile, ASavedPhotoRoundTripsAtBothPixelSizes) {
    // Odd sizes show how halves are rounded: a height of 23 gives 11. The second size is the
    // two-byte format and the third a large photo.
    const struct { int w, h, bpp, character; } cases[] = {{37, 23, 4, 0}, {5, 3, 2, 1}, {384, 448, 4, 1}};
    for (auto c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.bpp);
        g_gameState.m_character = c.character;
        ASSERT_TRUE(makePhotoManager(c.bpp)) << log();
        makePhoto(c.w, c.h, c.bpp);
        ScoreInf* s = open();
        choosePhoto(s);
        // Taken after choosePhoto, because placing the photo locks the texture once itself. The
        // difference of one is then save's own copy.
        const uint32_t copies = textureCopies();
        ASSERT_EQ(s->save(), 0);
        EXPECT_EQ(textureCopies() - copies, 1u);
        const int id = g_gameState.m_sceneId;
        const BestShotDataInf* bs = s->bestShot(c.character, id);
        EXPECT_EQ(bs->m_pending, 0);
        // Once the photo is on disk its memory is released; reading it again takes a call to
        // loadBestShot.
        EXPECT_EQ(bs->m_image, nullptr);
        const ScoreSceneDataInf* rec = s->sceneData(c.character, id);
        EXPECT_TRUE(rec->inUse());
        EXPECT_EQ(rec->m_bestShotScore, 12345);
        EXPECT_EQ(rec->m_bestShotTime, 1'750'000'000);

        // What the file must hold: half sizes set, the image filtered at 4 bytes a pixel, the
        // three-part checksum, and no leftovers beside it.
        BestShotHeaderInf want = TakenPhoto::header;
        // Save fills in the half sizes, so the expected header needs them before its checksum is
        // taken.
        want.setHalfSize();
        Bytes img = TakenPhoto::image;
        softenImageEdges(img.data(), want, c.w);
        if (c.bpp == 2) {
            EXPECT_EQ(img, TakenPhoto::image);
        }
        char name[80] = "Sign of the test";
        // The checksum is taken over a header whose own checksum field is zero, and stored there
        // afterwards. In any other order the sum would depend on what the field held before.
        want.m_checksum = 0;
        want.m_checksum = bestShotChecksum(want, name, img.data());
        EXPECT_EQ(rec->m_bestShotChecksum, want.m_checksum);
        const std::string fileName = bestShotFileName(c.character, 1, 2);
        EXPECT_EQ(readRaw(fileName.c_str()), buildBestShotFile(want, name, img.data()));
        EXPECT_FALSE(std::filesystem::exists(file(fileName.c_str()) + ".new"));

        ScoreInf* t = open();
        // The argument orders differ and the compiler can't tell: loadBestShot takes level, index,
        // character; bestShot takes character and scene id; bestShotFileName takes character,
        // level, index.
        ASSERT_EQ(t->loadBestShot(1, 2, c.character), 0);
        const BestShotDataInf* back = t->bestShot(c.character, id);
        EXPECT_EQ(back->m_valid, 1);
        EXPECT_EQ(back->m_header.m_width, c.w);
        EXPECT_EQ(back->m_header.m_halfHeight, c.h / 2);
        EXPECT_EQ(back->m_header.m_score, 12345);
        EXPECT_FLOAT_EQ(back->m_header.m_angle, 0.25f);
        EXPECT_STREQ(back->m_attackName, "Sign of the test");
        ASSERT_NE(back->m_image, nullptr);
        EXPECT_EQ(Bytes(back->m_image, back->m_image + img.size()), img);
        t->freeBestShot(c.character, id);
        EXPECT_EQ(t->bestShot(c.character, id)->m_image, nullptr);
        EXPECT_EQ(t->bestShot(c.character, id)->m_valid, 0);
    }
}

TEST_F(BestShotFile, AnAlreadySoftenedPhotoIsNotFilteredTwice) {
    makePhoto(9, 9, 4);
    // Set after makePhoto and before choosePhoto, which copies it into the photo's record. The
    // image must then come back exactly as made, although its edge has pixels the filter would
    // change.
    TakenPhoto::softened = 1;
    ScoreInf* s = open();
    choosePhoto(s);
    ASSERT_EQ(s->save(), 0);
    ASSERT_EQ(open()->loadBestShot(1, 2, 0), 0);
    const BestShotDataInf* bs = g_score->bestShot(0, g_gameState.m_sceneId);
    EXPECT_EQ(Bytes(bs->m_image, bs->m_image + TakenPhoto::image.size()), TakenPhoto::image);
}

TEST_F(BestShotFile, AFailedPhotoWriteKeepsTheOldPhotoAndTheChoice) {
    makePhoto(8, 6, 4);
    ScoreInf* s = open();
    choosePhoto(s);
    ASSERT_EQ(s->save(), 0);
    const std::string name = bestShotFileName(0, 1, 2);
    const Bytes oldPhoto = readRaw(name.c_str());
    const uint32_t oldSum = s->sceneData(0, g_gameState.m_sceneId)->m_bestShotChecksum;

    // A second photo with its own time and score is chosen; its file cannot be written.
    TakenPhoto::image[40] ^= 0xFF;
    TakenPhoto::header.m_time += 60;
    // Only the score in the breakdown is raised, while the header's own score stays 12345. The
    // record showing 12346 at the end proves that save takes the score from the breakdown.
    TakenPhoto::header.m_breakdown[4] = 0x3A;  // 12346
    choosePhoto(s);
    // A folder of this name keeps the photo's temporary file from being made. The new photo is
    // written as .new first, through a .tmp of its own, so the old photo is not touched.
    std::filesystem::create_directory(file(name.c_str()) + ".new.tmp");
    ASSERT_EQ(s->save(), 0);  // the score file itself is written
    EXPECT_EQ(readRaw(name.c_str()), oldPhoto);
    BestShotDataInf* bs = s->bestShot(0, g_gameState.m_sceneId);
    // The choice is kept, but in a new form: the image is now held in memory and the photo index
    // is -1, so the next save has no need of the photo manager.
    EXPECT_EQ(bs->m_pending, 1);
    EXPECT_NE(bs->m_image, nullptr);
    EXPECT_EQ(bs->m_photoIndex, -1);
    EXPECT_EQ(s->sceneData(0, g_gameState.m_sceneId)->m_bestShotChecksum, oldSum);
    // The old photo still loads as valid against the score file on disk.
    // The old photo still loads as valid against the score file on disk, with its own time and score.
    ScoreInf* keep = g_score;
    // Hides the object from the global, so that create makes a second one beside it and release
    // ends only that one. The first still holds the pending photo, which exists nowhere else.
    g_score = nullptr;
    ScoreInf* onDisk = ScoreInf::create(m_dir.c_str());
    EXPECT_EQ(onDisk->loadBestShot(1, 2, 0), 0);
    // The score file was written in the same save that failed on the photo. It has to hold the old
    // time and score, although the record in memory already has the new time, or it would describe
    // a photo that isn't on disk.
    EXPECT_EQ(onDisk->sceneData(0, g_gameState.m_sceneId)->m_bestShotTime, 1'750'000'000);
    EXPECT_EQ(onDisk->sceneData(0, g_gameState.m_sceneId)->m_bestShotScore, 12345);
    ScoreInf::release();
    g_score = keep;

    // The next save writes the kept choice without asking the photo manager again: what its
    // texture holds by then is not what is written.
    const Bytes chosen = TakenPhoto::image;
    // Fills the texture with other bytes. The chosen image had to be copied out first, since the
    // expected result is built from it.
    TakenPhoto::image.assign(chosen.size(), 0x5A);
    placePhoto();
    const uint32_t copies = textureCopies();
    std::filesystem::remove(file(name.c_str()) + ".new.tmp");
    ASSERT_EQ(s->save(), 0);
    EXPECT_EQ(textureCopies(), copies);
    EXPECT_NE(readRaw(name.c_str()), oldPhoto);
    ASSERT_EQ(open()->loadBestShot(1, 2, 0), 0);
    EXPECT_EQ(g_score->sceneData(0, g_gameState.m_sceneId)->m_bestShotTime, 1'750'000'060);
    EXPECT_EQ(g_score->sceneData(0, g_gameState.m_sceneId)->m_bestShotScore, 12346);
    Bytes img = chosen;
    BestShotHeaderInf hd = TakenPhoto::header;
    // The photo wasn't marked as softened, so the held image reaches the disk filtered.
    softenImageEdges(img.data(), hd, hd.m_width);
    const BestShotDataInf* back = g_score->bestShot(0, g_gameState.m_sceneId);
    EXPECT_EQ(Bytes(back->m_image, back->m_image + img.size()), img);
}

// A folder that fills up or turns read-only during play: the files on disk stay as they were, the
// log names each file not written and is shown at exit, and a later save writes everything.
TEST_F(BestShotFile, AFullOrReadOnlyFolderKeepsTheOldFilesAndSaysWhich) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        // Removes what the pass before left, so that both passes begin with no files.
        std::filesystem::remove_all(file(BESTSHOT_FOLDER));
        std::filesystem::remove(file());
        makePhoto(8, 6, 4);
        ScoreInf* s = open();
        choosePhoto(s);
        ASSERT_EQ(s->save(), 0);
        const std::string name = bestShotFileName(0, 1, 2);
        const Bytes oldScore = readRaw(), oldPhoto = readRaw(name.c_str());
        TakenPhoto::image[40] ^= 0xFF;
        TakenPhoto::header.m_time += 60;
        choosePhoto(s);
        // A change outside the photo as well, so that the last check can show the later save
        // writes scores and photo together.
        s->sceneData(0, 3)->markInUse();
        s->sceneData(0, 3)->m_highScore = 55;
        g_log.clear();
        g_log.m_errorFlag = 0;
        int rc = 0;
        if (readOnly) {
            std::filesystem::permissions(m_dir, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
            // The outer folder is already read-only here, but its execute bit still lets paths
            // below it be reached.
            std::filesystem::permissions(file(BESTSHOT_FOLDER), std::filesystem::perms::owner_read |
                                                                    std::filesystem::perms::owner_exec);
            // Permissions do not bind a privileged user: there the case cannot be made.
            const bool enforced = ::access(m_dir.c_str(), W_OK) != 0;
            rc = s->save();
            // Put back before anything is checked or the pass is left, because the next pass and
            // TearDown have to delete these folders.
            std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all);
            std::filesystem::permissions(file(BESTSHOT_FOLDER), std::filesystem::perms::owner_all);
            if (!enforced) continue;
        } else {
            // Makes writes fail partway for this block alone. The object ends with the block, so
            // the checks and the second save below run without the limit.
            mvtest::FileSizeLimit full(16);
            rc = s->save();
        }
        EXPECT_EQ(rc, -1);
        // Both old files must be whole, which holds only if nothing is written straight onto them.
        EXPECT_EQ(readRaw(), oldScore);
        EXPECT_EQ(readRaw(name.c_str()), oldPhoto);
        const std::string log = g_log.m_text;
        EXPECT_NE(log.find("Couldn't write the best photo " + name), std::string::npos) << log;
        EXPECT_NE(log.find("Couldn't write the score file scoremv580.dat"), std::string::npos) << log;
        EXPECT_EQ(g_log.m_errorFlag, 1);
        EXPECT_EQ(s->bestShot(0, g_gameState.m_sceneId)->m_pending, 1);
        g_log.m_errorFlag = 0;

        // The same object is asked again, with its pending photo and changed score still in
        // memory.
        ASSERT_EQ(s->save(), 0);
        ScoreInf* t = open();
        EXPECT_EQ(t->highScore(0, 3), 55);
        ASSERT_EQ(t->loadBestShot(1, 2, 0), 0);
        EXPECT_EQ(t->sceneData(0, g_gameState.m_sceneId)->m_bestShotTime, TakenPhoto::header.m_time);
    }
}

TEST_F(BestShotFile, AFailedScoreWriteLeavesThePhotoFileAsItWas) {
    makePhoto(8, 6, 4);
    ScoreInf* s = open();
    choosePhoto(s);
    // Blocks the score file this time, while the photo itself could be written.
    std::filesystem::create_directory(file("scoremv580.dat.tmp"));
    EXPECT_EQ(s->save(), -1);
    const std::string name = bestShotFileName(0, 1, 2);
    // The photo must not take its final name when the score file fails. Its checksum is kept in
    // the score record, and a photo that doesn't match the record is refused on loading. The
    // unfinished .new file has to go as well.
    EXPECT_FALSE(std::filesystem::exists(file(name.c_str())));
    EXPECT_FALSE(std::filesystem::exists(file(name.c_str()) + ".new"));
    EXPECT_EQ(s->bestShot(0, g_gameState.m_sceneId)->m_pending, 1);
    EXPECT_EQ(s->sceneData(0, g_gameState.m_sceneId)->m_bestShotChecksum, 0u);
    std::filesystem::remove(file("scoremv580.dat.tmp"));
    ASSERT_EQ(s->save(), 0);
    EXPECT_EQ(open()->loadBestShot(1, 2, 0), 0);
}

TEST_F(BestShotFile, APhotoThatCannotBeCopiedStaysPending) {
    // Each case spoils the copy after the photo was chosen.
    const struct {
        const char* what;
        // Plain function pointers suffice, since the cases capture nothing and reach what they
        // spoil through globals.
        void (*spoil)();
    } cases[] = {
        {"the texture holds another pixel size",
         [] { g_photo->m_records[kTakenPhoto].m_header.m_bytesPerPixel = 2; }},
        {"the photo is wider than its texture",
         [] { g_photo->m_records[kTakenPhoto].m_header.m_width = kPhotoTextureSize + 1; }},
        {"the photo's texture is gone", [] { g_sprtCtrl->releaseAnim(kPhotoAnmSlot); }},
        {"no photo manager", [] { delete g_photo; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(makePhotoManager(4)) << log();
        makePhoto(8, 6, 4);
        ScoreInf* s = open();
        choosePhoto(s);
        // Must come after choosePhoto, which needs an intact photo manager and texture to place
        // the photo.
        c.spoil();
        g_log.clear();
        // Zero, because the score file itself was written; the log tells of the missing photo.
        EXPECT_EQ(s->save(), 0);
        const BestShotDataInf* bs = s->bestShot(0, g_gameState.m_sceneId);
        EXPECT_EQ(bs->m_pending, 1);
        // Unlike a failed write, nothing was copied here, so the index stays for a later save to
        // try again.
        EXPECT_EQ(bs->m_photoIndex, kTakenPhoto);
        EXPECT_EQ(bs->m_image, nullptr);
        EXPECT_NE(std::string(g_log.m_text).find("the photo's image could not be copied"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(file(bestShotFileName(0, 1, 2).c_str())));
        EXPECT_EQ(s->sceneData(0, g_gameState.m_sceneId)->m_bestShotChecksum, 0u);
    }
    // Without a current scene nothing is written either, and the photo manager is not asked.
    ASSERT_TRUE(makePhotoManager(4)) << log();
    ScoreInf* s = open();
    choosePhoto(s);
    g_currentScene = nullptr;
    const uint32_t copies = textureCopies();
    // Without a scene there is no level and index to name the file by. The photo stays pending and
    // its texture isn't even read.
    EXPECT_EQ(s->save(), 0);
    EXPECT_EQ(textureCopies(), copies);
    EXPECT_EQ(g_score->bestShot(0, g_gameState.m_sceneId)->m_pending, 1);
    EXPECT_FALSE(std::filesystem::exists(file(bestShotFileName(0, 1, 2).c_str())));
}

// Damaged best-photo files: what loadBestShot answers and what it keeps.
TEST_F(BestShotFile, DamagedPhotosAreRefusedOrKeptInvalid) {
    const int id = g_gameState.m_sceneId;
    Bytes image(6 * 4 * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 5);
    BestShotSpec good;
    good.level = 2;
    good.index = 3;
    good.width = 6;
    good.height = 4;
    good.time = 99;
    good.score = 500;
    good.name = "Card";
    uint32_t sum = 0;
    const Bytes goodFile = buildBestShotFileBytes(good, image, 0, &sum);
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t recordSum;
        int result;
        int image;  // 1 the image buffer is kept, 0 not, -1 either (the stream may still decode)
    };
    BestShotSpec v4 = good;
    v4.version = 4;
    BestShotSpec bpp3 = good;
    bpp3.bytesPerPixel = 3;
    BestShotSpec wide = good;
    wide.width = 600;
    BestShotSpec empty = good;
    empty.height = 0;
    Bytes flipped = goodFile;
    // The head takes 228 bytes, so this turns one bit in the packed image, 20 bytes in.
    flipped[228 + 20] ^= 0x01;
    uint32_t v4sum = 0;
    // Has a checksum of its own that the record is given too, so the version is the one thing left
    // to refuse.
    Bytes v4File = buildBestShotFileBytes(v4, image, 0, &v4sum);
    // What is kept depends on what fails. Bad sizes or a packed image that can't be read leave no
    // buffer, while a wrong checksum or version keeps the decoded image but marks it invalid.
    const Case cases[] = {
        {"intact", goodFile, sum, 0, 1},
        {"file checksum wrong", buildBestShotFileBytes(good, image, 1), sum, -1, 1},
        {"record checksum differs", goodFile, sum + 1, -1, 1},
        {"version 4", v4File, v4sum, -1, 1},
        {"3 bytes a pixel", buildBestShotFileBytes(bpp3, Bytes(6 * 4 * 3)), 0, -1, 0},
        {"too wide", buildBestShotFileBytes(wide, Bytes(600 * 4 * 4)), 0, -1, 0},
        {"no rows", buildBestShotFileBytes(empty, Bytes()), 0, -1, 0},
        {"shorter than its head", Bytes(goodFile.begin(), goodFile.begin() + 227), sum, -1, 0},
        {"packed image cut", Bytes(goodFile.begin(), goodFile.end() - 20), sum, -1, 0},
        {"a byte of the packed stream altered", flipped, sum, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeRaw(c.bytes, bestShotFileName(0, 1, 2).c_str());
        ScoreInf* s = open();
        ScoreSceneDataInf* rec = s->sceneData(0, id);
        // Without a time in the record loadBestShot wouldn't read the file, so the record is
        // filled by hand.
        rec->m_bestShotTime = 99;
        rec->m_bestShotScore = 500;
        rec->m_bestShotChecksum = c.recordSum;
        g_log.clear();
        EXPECT_EQ(s->loadBestShot(1, 2, 0), c.result);
        const BestShotDataInf* bs = s->bestShot(0, id);
        EXPECT_EQ(bs->m_valid, c.result == 0 ? 1 : 0);
        if (c.image >= 0) {
            EXPECT_EQ(bs->m_image != nullptr, c.image == 1);
        }
        // A log line is required just where no image could be had; the other refusals are not
        // checked for one.
        if (c.image == 0) {
            EXPECT_FALSE(g_log.empty());
        }
        EXPECT_EQ(rec->m_bestShotTime, 99);  // a damaged file keeps the record's best shot
    }
}

TEST_F(BestShotFile, AMissingPhotoClearsTheRecordsBestShot) {
    ScoreInf* s = open();
    ScoreSceneDataInf* rec = s->sceneData(1, g_gameState.m_sceneId);
    // The time doubles as the sign that a best shot exists: at 0 the call fails before looking for
    // a file.
    EXPECT_EQ(s->loadBestShot(1, 2, 1), -1);  // no best shot recorded: nothing is read
    rec->m_bestShotTime = 5;
    rec->m_bestShotScore = 700;
    EXPECT_EQ(s->loadBestShot(1, 2, 1), -1);
    // A missing file clears time and score, so the record no longer promises a photo. A damaged
    // file, by contrast, leaves them.
    EXPECT_EQ(rec->m_bestShotTime, 0);
    EXPECT_EQ(rec->m_bestShotScore, 0);
    EXPECT_EQ(s->loadBestShot(1, 99, 1), -1);  // no such scene
}

TEST_F(BestShotFile, AValidPhotoIsCopiedIntoATextureInItsFormat) {
    // The program's one device: the sprite manager's, on which the photos are.
    mvp::NullGfxDevice& dev = m_dev;
    // The texture functions go through the program's global device, which has to be the one that
    // made the textures. It is set back to null at the end.
    g_main.m_device = &dev;
    const struct {
        int bpp;
        mvp::TexFormat target;
    } cases[] = {{4, mvp::TexFormat::A8R8G8B8}, {2, mvp::TexFormat::A8R8G8B8}, {4, mvp::TexFormat::A4R4G4B4}};
    for (auto c : cases) {
        SCOPED_TRACE(c.bpp * 10 + int(c.target));
        ASSERT_TRUE(makePhotoManager(c.bpp)) << log();
        makePhoto(6, 5, c.bpp);
        TakenPhoto::softened = 1;  // keep the image as made, to compare texel by texel
        ScoreInf* s = open();
        choosePhoto(s);
        ASSERT_EQ(s->save(), 0);
        const int id = g_gameState.m_sceneId;
        mvp::TextureDesc desc;
        desc.m_width = 4;  // narrower than the photo: the copy is cut
        // Taller than the photo's 5 rows, so rows 5 to 7 must stay empty.
        desc.m_height = 8;
        desc.m_format = c.target;
        SprtGroupTexInf holder{};
        holder.m_texture = dev.createTexture(desc);
        ASSERT_NE(holder.m_texture, 0u);
        // Not loaded yet: nothing is copied.
        EXPECT_EQ(s->loadBestShotTexture(&holder, 0, id), 0);
        int pitch = 0;
        const uint8_t* tex = dev.lockTexture(holder.m_texture, &pitch);
        // The call above reports success although no photo was loaded, so the zero bytes are what
        // proves that nothing was copied.
        EXPECT_EQ(std::count(tex, tex + pitch * 8, 0), pitch * 8);
        // Unlocked before the program copies, as it has to lock the same texture itself.
        dev.unlockTexture(holder.m_texture);

        ASSERT_EQ(s->loadBestShot(1, 2, 0), 0);
        EXPECT_EQ(s->loadBestShotTexture(&holder, 0, id), 0);
        tex = dev.lockTexture(holder.m_texture, &pitch);
        const mvp::TexFormat from = c.bpp == 4 ? mvp::TexFormat::A8R8G8B8 : mvp::TexFormat::A4R4G4B4;
        const int to = mvp::texFormatBytes(c.target);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint32_t got = mvp::readTexel(c.target, tex + y * pitch + x * to);
                uint32_t want = 0;
                if (y < 5) {
                    uint8_t conv[4] = {};
                    // Sends the expected colour through the target format and back, so that the
                    // bits lost in a four-bit format are missing on both sides. The source row is
                    // 6 pixels wide, while x stops at the texture's 4.
                    mvp::writeTexel(
                        c.target, mvp::readTexel(from, TakenPhoto::image.data() + (y * 6 + x) * c.bpp), conv);
                    want = mvp::readTexel(c.target, conv);
                }
                ASSERT_EQ(got, want) << x << "," << y;
            }
        dev.unlockTexture(holder.m_texture);
        dev.releaseTexture(holder.m_texture);
    }
    g_main.m_device = nullptr;
}

}  // namespace
