/*
 * Checks the 60-byte settings record in memory and then as a file on disk. The in-memory tests
 * turn a record into bytes and back, and feed it damaged bytes that must be refused. The file
 * tests run load and save in a temporary folder and compare the returned record, the bytes left on
 * disk and the exact log text. Both groups measure against one hand-written default image, so a
 * moved field shows up even when writing and reading agree with each other. A new record takes its
 * joypad map from input record 0 and a load writes that map back, so the input globals are shared
 * state that has to be reset around each file test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/kovinput.h"
#include "core/kovlib.h"
#include "game/config.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The default record as it must appear on disk, written out by hand.
Bytes defaultFileBytes() {
    // Everything starts at zero, so only the non-zero bytes are set below; an offset that is not
    // mentioned is expected to be 0 on disk.
    Bytes b(60, 0);
    b[0] = 0x01;
    b[1] = 0x05;
    b[2] = 0x12;
    b[3] = 0x00;
    const int16_t map[9] = {0, 2, 1, 2, -1, -1, -1, -1, -1};
    for (int i = 0; i < 9; ++i) {
        b[4 + 2 * i] = uint8_t(map[i]);
        // The cast to unsigned comes before the shift, so -1 becomes 0xFFFF and gives 0xFF for the
        // high byte as well as the low one. The nine entries fill offsets 4 to 21.
        b[5 + 2 * i] = uint8_t(uint16_t(map[i]) >> 8);
    }
    // Both thresholds are 600 = 0x0258, stored low byte first as 58 02.
    b[22] = 600 & 0xFF;
    b[23] = 600 >> 8;
    b[24] = 600 & 0xFF;
    b[25] = 600 >> 8;
    b[27] = 1;
    b[28] = 1;
    b[31] = 2;
    b[32] = 100;
    b[33] = 80;
    b[35] = 2;
    b[43] = 0x80;
    b[47] = 0x80;  // window x, y = 0x80000000
    b[57] = 0x01;  // options 0x100
    return b;
}

// Gives each test its own empty folder, a cleared log and known joypad maps. The input globals and
// the log outlive a test, so they are put back afterwards.
class ConfigFile : public ::testing::Test {
protected:
    std::string m_dir;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/mvcfgXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = std::string(tmpl) + "/";
        // The tests compare the whole log text, so nothing from an earlier test may remain in it.
        g_log.clear();
        g_log.m_errorFlag = 0;
        for (auto& rec : g_input) {
            // A record's default map is copied from input record 0, so without this the expected
            // default bytes would depend on which tests ran before.
            const int16_t map[9] = {0, 2, 1, 2, -1, -1, -1, -1, -1};
            std::memcpy(rec.m_joypadMap, map, sizeof map);
        }
    }
    // Loading copies the record's joypad map and thresholds into the input globals; later tests
    // of the program take their defaults from there.
    void TearDown() override {
        g_log.clear();
        g_log.m_errorFlag = 0;
        std::filesystem::remove_all(m_dir);
        for (auto& rec : g_input)
            std::memcpy(rec.m_joypadMap, InputInf().m_joypadMap, sizeof rec.m_joypadMap);
        g_joypadThresholdX = m_thresholdX;
        g_joypadThresholdY = m_thresholdY;
    }
    // These initialisers run when the fixture is built, before SetUp and the test body, so they
    // hold the thresholds as they were before a load could change them.
    int16_t m_thresholdX = g_joypadThresholdX;
    int16_t m_thresholdY = g_joypadThresholdY;
    std::string path() const { return m_dir + "mv580.cfg"; }
    static std::string logText() { return g_log.m_text; }
    void writeRaw(const Bytes& b) {
        std::ofstream f(path(), std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // A file that can't be opened gives an empty vector, so a missing file fails the comparison
    // with the expected bytes.
    Bytes readRaw() const {
        std::ifstream f(path(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
};

}  // namespace

TEST(ConfigRecord, DefaultsSerialiseToTheFixedLayout) {
    ConfigInf c;
    uint8_t out[60];
    // The fill value makes any byte that toBytes leaves unwritten differ from the expected zeros.
    std::memset(out, 0xAA, sizeof out);
    c.toBytes(out);
    EXPECT_EQ(Bytes(out, out + 60), defaultFileBytes());
}

TEST(ConfigRecord, DefaultsTakeTheJoypadMapOfInputRecordZero) {
    const int16_t saved[9] = {0, 2, 1, 2, -1, -1, -1, -1, -1};
    const int16_t custom[9] = {5, 6, 7, 8, -1, -1, -1, -1, 9};
    std::memcpy(g_input[0].m_joypadMap, custom, sizeof custom);
    ConfigInf c;
    // The shared map is restored before the check, so the custom values can only be found if the
    // constructor copied them, and a failed check can't leave them behind for other tests.
    std::memcpy(g_input[0].m_joypadMap, saved, sizeof saved);
    EXPECT_EQ(0, std::memcmp(c.m_joypadMap, custom, sizeof custom));
}

TEST(ConfigRecord, EveryFieldRoundTripsAtItsOffset) {
    ConfigInf c;
    // The values differ from the defaults, and several are negative or fill the top byte, so a
    // wrong width, sign or byte order shows.
    c.m_joypadMap[0] = 31;
    c.m_joypadMap[8] = -1;
    c.m_joypadThresholdX = -300;
    c.m_joypadThresholdY = 1234;
    c.m_colourDepth = 1;
    c.m_musicMode = 2;
    c.m_soundMode = 0;
    c.m_windowMode = 3;
    c.m_frameSkip = 2;
    c.m_reserved31 = 1;
    c.m_musicVolume = 37;
    c.m_soundVolume = 0;
    c.m_reserved34 = 0x5A;
    c.m_presentMode = 7;
    c.m_reserved36[3] = 0x11;
    c.m_windowX = -20;
    c.m_windowY = 0x12345678;
    c.m_reserved48[7] = 0x22;
    c.m_options = 0x8000017F;
    uint8_t out[60];
    c.toBytes(out);
    EXPECT_EQ(out[4], 31);
    // -300 is 0xFED4 in 16 bits, so offset 22 holds D4 and offset 23 holds FE.
    EXPECT_EQ(out[22], uint8_t(-300 & 0xFF));
    EXPECT_EQ(out[23], uint8_t((-300 >> 8) & 0xFF));
    EXPECT_EQ(out[29], 3);
    EXPECT_EQ(out[35], 7);
    // -20 is 0xFFFFFFEC, whose low byte comes first.
    EXPECT_EQ(out[40], 0xEC);
    EXPECT_EQ(out[44], 0x78);
    EXPECT_EQ(out[47], 0x12);
    EXPECT_EQ(out[59], 0x80);
    EXPECT_EQ(out[56], 0x7F);

    ConfigInf d;
    ASSERT_EQ(0, d.fromBytes(out, 60));
    uint8_t again[60];
    d.toBytes(again);
    // Comparing the whole second image also covers the fields that have no check of their own
    // here, such as the reserved bytes.
    EXPECT_EQ(0, std::memcmp(out, again, 60));
    EXPECT_EQ(d.m_windowY, 0x12345678);
    EXPECT_EQ(d.m_joypadThresholdX, -300);
}

// Core changes the settings through its view only (the mode dialog, the colour depth, the window
// place); each change must land at its offset in the written record, and the view's own defaults
// must be the record's.
struct ViewField {
    const char* name;
    // Takes the base type, so a row can only reach fields that the view itself declares. The
    // lambdas capture nothing and therefore convert to a plain function pointer.
    void (*change)(SettingsInf& v);
    int offset;
    Bytes bytes;
};

TEST(ConfigRecord, ChangesThroughTheSettingsViewAreWrittenAtTheirOffsets) {
    const ViewField fields[] = {
        {"colour depth", [](SettingsInf& v) { v.m_colourDepth = 1; }, 26, {1}},
        {"music mode", [](SettingsInf& v) { v.m_musicMode = 2; }, 27, {2}},
        {"sound mode", [](SettingsInf& v) { v.m_soundMode = 0; }, 28, {0}},
        {"window mode", [](SettingsInf& v) { v.m_windowMode = 3; }, 29, {3}},
        {"frame skip", [](SettingsInf& v) { v.m_frameSkip = 2; }, 30, {2}},
        {"music volume", [](SettingsInf& v) { v.m_musicVolume = 7; }, 32, {7}},
        {"sound volume", [](SettingsInf& v) { v.m_soundVolume = 9; }, 33, {9}},
        {"present mode", [](SettingsInf& v) { v.m_presentMode = 0; }, 35, {0}},
        {"window x", [](SettingsInf& v) { v.m_windowX = 0x01020304; }, 40, {4, 3, 2, 1}},
        {"window y", [](SettingsInf& v) { v.m_windowY = -2; }, 44, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"options",
         [](SettingsInf& v) { v.m_options = SettingsInf::kOptNoVSync | 0x10000; },
         56,
         {0x20, 0, 1, 0}},
    };
    for (const ViewField& f : fields) {
        SCOPED_TRACE(f.name);
        ConfigInf c;
        f.change(c);
        uint8_t out[60];
        c.toBytes(out);
        Bytes want = defaultFileBytes();
        // Only the named bytes are replaced in the default image, so a change that spills into a
        // neighbouring field fails too.
        std::copy(f.bytes.begin(), f.bytes.end(), want.begin() + f.offset);
        EXPECT_EQ(Bytes(out, out + 60), want);
    }
    SettingsInf fresh;
    uint8_t out[60];
    ConfigInf c;
    // Assigning through the base reference replaces only the view's part of the record; the rest
    // keeps the defaults it was built with.
    static_cast<SettingsInf&>(c) = fresh;
    c.toBytes(out);
    EXPECT_EQ(Bytes(out, out + 60), defaultFileBytes());
}

// One way to spoil the default image: it is cut or zero-padded to the size first, then one byte is
// overwritten. An offset must therefore lie inside the size given.
struct BadFile {
    const char* name;
    size_t size;
    int offset;  // -1: none
    uint8_t value;
};

TEST(ConfigRecord, InvalidBytesAreRejectedAndLeaveTheRecordAlone) {
    const BadFile cases[] = {
        {"59 bytes", 59, -1, 0},
        {"61 bytes", 61, -1, 0},
        {"empty", 0, -1, 0},
        {"wrong version", 60, 0, 0x02},
        {"colour depth 2", 60, 26, 2},
        {"music mode 3", 60, 27, 3},
        {"effect mode 2", 60, 28, 2},
        {"window mode 4", 60, 29, 4},
        {"frame skip 3", 60, 30, 3},
        {"reserved 31 = 3", 60, 31, 3},
        {"window mode 255", 60, 29, 255},
        {"map entry 32", 60, 4, 32},
        {"map entry -2 (high byte)", 60, 21, 0xFF},  // entry 8 = 0xFFxx with low byte set below
        {"music volume 101", 60, 32, 101},
        {"effect volume 250", 60, 33, 250},
    };
    for (const BadFile& bf : cases) {
        SCOPED_TRACE(bf.name);
        Bytes b = defaultFileBytes();
        b.resize(bf.size, 0);
        if (bf.offset >= 0) b[bf.offset] = bf.value;
        // Byte 21 is already 0xFF in the default image, so it is this low byte that turns the
        // entry from -1 into 0xFFFE = -2.
        if (bf.offset == 21) b[20] = 0xFE;  // entry 8 = -2
        ConfigInf c;
        // 42 is neither the default nor the 100 in the bytes, so a refusal that had already copied
        // fields would be noticed.
        c.m_musicVolume = 42;
        EXPECT_EQ(-1, c.fromBytes(b.data(), b.size()));
        EXPECT_EQ(c.m_musicVolume, 42);
    }
}

TEST(ConfigRecord, NoDamagedByteOrLengthGivesAnUnsafeRecord) {
    // Any one byte changed: the record is refused, or every field that indexes or scales
    // something is in range. Any other length is refused.
    const uint8_t values[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x1F, 0x20, 0x64, 0x65, 0x7F, 0x80, 0xFE, 0xFF};
    int accepted = 0, refused = 0;
    for (int offset = 0; offset < 60; ++offset) {
        for (uint8_t v : values) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " value " << int(v));
            Bytes b = defaultFileBytes();
            b[offset] = v;
            ConfigInf c;
            if (c.fromBytes(b.data(), b.size()) != 0) {
                ++refused;
                continue;
            }
            ++accepted;
            EXPECT_EQ(c.m_version, ConfigInf::kVersion);
            for (int16_t e : c.m_joypadMap) {
                EXPECT_GE(e, -1);
                EXPECT_LT(e, kJoypadButtonCount);
            }
            EXPECT_LT(c.m_colourDepth, 2);
            EXPECT_LT(c.m_musicMode, 3);
            EXPECT_LT(c.m_soundMode, 2);
            EXPECT_LT(c.m_windowMode, 4);
            EXPECT_LT(c.m_frameSkip, 3);
            EXPECT_LE(c.m_musicVolume, 100);
            EXPECT_LE(c.m_soundVolume, 100);
            uint8_t again[60];
            c.toBytes(again);
            EXPECT_EQ(Bytes(again, again + 60), b);  // an accepted record is kept byte for byte
        }
    }
    // Both outcomes must occur, otherwise the loop would pass without having tested one of them.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
    for (size_t len = 0; len <= 64; ++len) {
        if (len == 60) continue;
        Bytes b = defaultFileBytes();
        b.resize(len, 0);
        ConfigInf c;
        EXPECT_EQ(-1, c.fromBytes(b.data(), b.size())) << len;
    }
}

TEST(ConfigRecord, OutOfTableButHarmlessValuesAreAccepted) {
    Bytes b = defaultFileBytes();
    b[35] = 7;  // presentation mode: only compared with 2 and 3
    // Both bytes of the entry have to change: 0xFF in just one of them would give 255 or -256,
    // which are out of range.
    b[4] = 0xFF;
    b[5] = 0xFF;  // map entry -1: unassigned
    b[6] = 31;    // highest raw button
    b[32] = 100;
    ConfigInf c;
    ASSERT_EQ(0, c.fromBytes(b.data(), b.size()));
    EXPECT_EQ(c.m_presentMode, 7);
    EXPECT_EQ(c.m_joypadMap[0], -1);
    EXPECT_EQ(c.m_joypadMap[1], 31);
}

TEST_F(ConfigFile, MissingFileIsCreatedWithTheDefaults) {
    ConfigInf c;
    // Mode 2 and the 99 below are leftovers that the load must overwrite, with the default mode
    // and with 0.
    c.m_windowMode = 2;
    int32_t async = 99;
    ASSERT_EQ(0, c.load(m_dir.c_str(), &async));
    EXPECT_EQ(async, 0);
    EXPECT_EQ(c.m_windowMode, 0);
    EXPECT_EQ(readRaw(), defaultFileBytes());
    EXPECT_EQ(logText(), "Couldn't find config data, reinitializing.\r\n");
    // A missing file is logged but doesn't count as an error, unlike a failed write.
    EXPECT_EQ(g_log.m_errorFlag, 0);
}

TEST_F(ConfigFile, ChangedRecordRoundTripsThroughTheFile) {
    ConfigInf c;
    c.m_windowMode = 2;
    c.m_musicVolume = 55;
    c.m_joypadMap[0] = 7;
    c.m_windowX = 40;
    ASSERT_EQ(0, c.save(m_dir.c_str()));
    const Bytes written = readRaw();
    ASSERT_EQ(written.size(), 60u);

    // A second record does the loading, so its values can only have come from the file.
    ConfigInf d;
    ASSERT_EQ(0, d.load(m_dir.c_str(), nullptr));
    EXPECT_EQ(d.m_windowMode, 2);
    EXPECT_EQ(d.m_musicVolume, 55);
    EXPECT_EQ(d.m_windowX, 40);
    // A valid file's map becomes input record 0's map.
    EXPECT_EQ(g_input[0].m_joypadMap[0], 7);
    EXPECT_EQ(readRaw(), written);  // a valid file is written back unchanged
    // Window mode 2 gives this line; the default option value 0x100 adds none.
    EXPECT_EQ(logText(), "Launching in windowed mode.\r\n");
}

TEST_F(ConfigFile, InvalidFilesAreReplacedByTheDefaults) {
    const BadFile cases[] = {
        {"59 bytes", 59, -1, 0},           {"61 bytes", 61, -1, 0},      {"empty", 0, -1, 0},
        {"wrong version", 60, 3, 0x01},    {"window mode 4", 60, 29, 4}, {"frame skip 3", 60, 30, 3},
        {"map entry 1000", 60, 7, 0x03},  // entry 1 = 0x03xx
        {"music volume 250", 60, 32, 250},
    };
    for (const BadFile& bf : cases) {
        SCOPED_TRACE(bf.name);
        Bytes b = defaultFileBytes();
        // In the row that spoils offset 29 itself, the bad value replaces this one.
        b[29] = 1;  // otherwise valid change that must not survive
        b.resize(bf.size, 0);
        if (bf.offset >= 0) b[bf.offset] = bf.value;
        writeRaw(b);
        g_log.clear();
        ConfigInf c;
        ASSERT_EQ(0, c.load(m_dir.c_str(), nullptr));
        // An existing file of 0 bytes also gets this message, not the one for a missing file.
        EXPECT_EQ(logText(), "Config data abnormality detected, reinitializing.\r\n");
        EXPECT_EQ(c.m_windowMode, 0);
        EXPECT_EQ(readRaw(), defaultFileBytes());
        // Entry 1 must still be 2. A bad map that reached input record 0 would also become the
        // default of the next record built.
        EXPECT_EQ(g_input[0].m_joypadMap[1], 2);
    }
}

TEST_F(ConfigFile, NoVSyncOptionSetsAsynchronousPresentation) {
    Bytes b = defaultFileBytes();
    b[56] = 0x20;
    writeRaw(b);
    ConfigInf c;
    int32_t async = 0;
    ASSERT_EQ(0, c.load(m_dir.c_str(), &async));
    EXPECT_EQ(async, 1);
    EXPECT_EQ(c.noVSync(), 1);
    EXPECT_EQ(c.noDirectInput(), 0);
}

TEST_F(ConfigFile, OptionBitsAreLoggedInTheirOrder) {
    Bytes b = defaultFileBytes();
    b[29] = 3;  // windowed
    // 0x7F sets seven option bits and the log has seven option lines; the windowed line comes from
    // mode 3 in byte 29.
    b[56] = 0x7F;
    b[57] = 0x01;
    writeRaw(b);
    ConfigInf c;
    int32_t async = 0;
    ASSERT_EQ(0, c.load(m_dir.c_str(), &async));
    EXPECT_EQ(logText(), "Restraining use of fog.\r\n"
                         "Forcing use of 16-bit textures.\r\n"
                         "Launching in windowed mode.\r\n"
                         "Forcing reference rasterizer.\r\n"
                         "Not using DirectInput for joypad or keyboard input.\r\n"
                         "Not reading BGM from memory.\r\n"
                         "Not using vert. sync.\r\n"
                         "Not auto-detecting draw environment");
    EXPECT_EQ(async, 1);
    // The sum is 6 because each getter gives 1 for a set bit; one that returned its raw mask, such
    // as 0x20, would break it.
    EXPECT_EQ(c.use16BitTextures() + c.useReferenceRasterizer() + c.restrainFog() + c.noDirectInput() +
                  c.noVSync() + c.noAutoDetect(),
              6);
    EXPECT_EQ(readRaw(), b);
}

TEST_F(ConfigFile, UnwritablePathFailsTheLoadAndKeepsWhatIsThere) {
    // A folder where the file should be: neither readable as a record nor replaceable.
    ASSERT_TRUE(std::filesystem::create_directory(path()));
    ConfigInf c;
    EXPECT_EQ(-1, c.load(m_dir.c_str(), nullptr));
    // A folder under that name is reported as missing, not as abnormal data, and only the attempt
    // to write the defaults fails.
    EXPECT_EQ(logText(), "Couldn't find config data, reinitializing.\r\n"
                         "Can't write out file mv580.cfg.\r\n"
                         "Couldn't write to the game directory, is your hard disk full?\r\n");
    EXPECT_EQ(g_log.m_errorFlag, 1);
    EXPECT_EQ(-1, c.save(m_dir.c_str()));
    // The failed writes must not have removed or replaced what stood at the path.
    EXPECT_TRUE(std::filesystem::is_directory(path()));
}

TEST_F(ConfigFile, MissingFolderFailsTheLoad) {
    ConfigInf c;
    // The load doesn't create the folders on the way, so the defaults can't be written and it
    // returns -1.
    const std::string gone = m_dir + "no/such/";
    EXPECT_EQ(-1, c.load(gone.c_str(), nullptr));
}
