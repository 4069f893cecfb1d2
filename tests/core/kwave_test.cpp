/*
 * Builds small wave files, track records and a sound archive in memory, damages or varies them one
 * detail at a time, and checks what the parser, the records and the streaming reader make of them.
 * Expected positions and sizes are worked out from the byte layout, so a layout change in the
 * builders has to be followed here. The last tests join the pieces: a built table yields a record,
 * and that record drives one reader from a file on disk and another from a buffer, which must
 * deliver the same looped bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "bgmwriter.h"
#include "core/kwave.h"
#include "soundgen.h"

namespace {

// The step of 7 is odd, so the values repeat only after 256 bytes and a read from a slightly wrong
// position shows up as different data. The cast wraps: index 37 gives 262, stored as 6.
std::vector<uint8_t> samplePcm(int bytes) {
    std::vector<uint8_t> v(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

// Writes the value low byte first, as RIFF lengths are stored: 14 becomes 0E 00 00 00. The caller
// must leave four bytes from `at` on, as nothing is bounds-checked.
void set32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(WaveParser, ReadsFormatAndDataOfAGoodFile) {
    auto pcm = samplePcm(400);
    // A 16-byte format chunk ends before the extra-size field and an 18-byte one includes it; both
    // must report an extra size of 0.
    for (int fmtLen : {16, 18}) {
        auto f = makeWaveFile(2, 22050, 16, pcm, fmtLen);
        WaveDataInf w;
        ASSERT_EQ(parseWave(f.data(), f.size(), &w), kWaveOk) << fmtLen;
        EXPECT_EQ(w.m_format.m_channels, 2);
        EXPECT_EQ(w.m_format.m_rate, 22050u);
        EXPECT_EQ(w.m_format.m_bits, 16);
        EXPECT_EQ(w.m_format.m_extraSize, 0);
        EXPECT_EQ(w.m_size, 400u);
        EXPECT_EQ(std::memcmp(w.m_data, pcm.data(), 400), 0);
    }
}

TEST(WaveParser, RejectsDamagedFilesWithTheRightCode) {
    auto good = makeWaveFile(1, 22050, 16, samplePcm(100));
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int code;
        // Compared only for cases that expect kWaveOk; the others put 0 here as a filler.
        uint32_t size;
    };
    // Each case copies the good file and changes one thing. Its layout is RIFF header at 0, format
    // chunk header at 12, format fields from 20, data chunk header at 38 and samples from 46, for
    // 146 bytes in all.
    std::vector<Case> cases;
    cases.push_back({"empty", {}, kWaveNotRiff, 0});
    cases.push_back({"5 bytes", {'R', 'I', 'F', 'F', 0}, kWaveNotRiff, 0});
    auto noRiff = good;
    noRiff[0] = 'X';
    cases.push_back({"no RIFF", noRiff, kWaveNotRiff, 0});
    auto noWave = good;
    noWave[8] = 'X';
    cases.push_back({"no WAVE", noWave, kWaveBadLayout, 0});
    auto noFmt = good;
    noFmt[12] = 'X';
    cases.push_back({"no fmt", noFmt, kWaveBadLayout, 0});
    auto noData = good;
    // 12 bytes of RIFF header, 8 of chunk header and 18 of format fields put the data chunk's name
    // at 38; its length follows at 42.
    noData[12 + 8 + 18] = 'X';
    cases.push_back({"no data", noData, kWaveBadLayout, 0});
    auto shortFmt = good;
    set32(shortFmt, 16, 14);
    cases.push_back({"fmt of 14 bytes", shortFmt, kWaveBadLayout, 0});
    auto hugeFmt = good;
    // Adding 8 to this length still fits in 32 bits, but adding the chunk's position as well wraps
    // to a small number, so the bound has to hold without trusting such a sum.
    set32(hugeFmt, 16, 0xFFFFFFF0u);
    cases.push_back({"fmt length past the end", hugeFmt, kWaveBadLayout, 0});
    auto hugeData = good;
    set32(hugeData, 12 + 8 + 18 + 4, 0x7FFFFFFFu);
    cases.push_back({"data length past the end plays what is there", hugeData, kWaveOk, 100});
    auto cut = good;
    // 146 - 51 leaves 95 bytes, of which 49 are samples. Mono 16-bit blocks take 2 bytes, so the
    // odd last byte is dropped and 48 remain.
    cut.resize(cut.size() - 51);
    cases.push_back({"truncated data keeps whole blocks", cut, kWaveOk, 48});
    auto adpcm = good;
    adpcm[20] = 2;
    cases.push_back({"not PCM", adpcm, kWaveBadFormat, 0});
    auto chans = good;
    chans[22] = 6;
    cases.push_back({"six channels", chans, kWaveBadFormat, 0});
    auto bits = good;
    bits[34] = 24;
    cases.push_back({"24 bits", bits, kWaveBadFormat, 0});
    auto align = good;
    align[32] = 0;
    cases.push_back({"block align 0", align, kWaveBadFormat, 0});
    // Stereo 16-bit blocks take 4 bytes, so 3 bytes hold no whole block and the file counts as
    // having nothing to play.
    cases.push_back({"no sample data", makeWaveFile(2, 22050, 16, samplePcm(3)), kWaveBadFormat, 0});
    for (const Case& c : cases) {
        WaveDataInf w;
        EXPECT_EQ(parseWave(c.file.data(), c.file.size(), &w), c.code) << c.what;
        if (c.code == kWaveOk) {
            EXPECT_EQ(w.m_size, c.size) << c.what;
        }
    }
}

TEST(WaveParser, ChunkWalkStepsWithoutPadAndSkipsOtherChunks) {
    // "LIST" of 4 bytes, then "data" of 4 bytes: found by stepping length + 8.
    const uint8_t range[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 1, 2, 3, 4,
                             'd', 'a', 't', 'a', 4, 0, 0, 0, 9, 8, 7, 6};
    const uint8_t* d = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(findRiffChunk(range, sizeof range, "data", &d, &n), 0);
    // The LIST chunk takes 8 + 4 bytes, so the data header starts at 12 and its contents at 20.
    EXPECT_EQ(d, range + 20);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(findRiffChunk(range, sizeof range, "fmt ", &d, &n), -1);
    EXPECT_EQ(findRiffChunk(range, 7, "LIST", &d, &n), -1);  // fewer than 8 bytes
    // An odd-length chunk is stepped over with no pad byte: the next header sits right after it.
    const uint8_t odd[] = {'x', 'x', 'x', 'x', 1, 0, 0, 0, 5, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    // The first chunk takes 8 + 1 bytes, so the name is found at 9; rounding up to an even length
    // would look at 10 and miss it. The match ends exactly at the end of the range and is still
    // found, with length 0.
    ASSERT_EQ(findRiffChunk(odd, sizeof odd, "data", &d, &n), 0);
    EXPECT_EQ(n, 0u);
}

TEST(TrackRecord, WritesAndReadsBackEveryField) {
    BgmFormatInf r;
    std::snprintf(r.m_name, sizeof r.m_name, "%s", "mv580_03.wav");
    // Four different bytes, so that a swapped byte order cannot go unnoticed: the lowest, 0x04,
    // must come first in the record.
    r.m_offset = 0x01020304;
    r.m_size = 8000;
    r.m_loopStart = 400;
    r.m_length = 7600;
    r.m_format = pcmFormat(2, 8000, 16);
    uint8_t rec[52];
    r.write(rec);
    EXPECT_EQ(rec[16], 0x04);
    EXPECT_EQ(rec[36], 0x40);  // 8000 = 0x1F40 at offset 36
    EXPECT_EQ(rec[44], 4);
    BgmFormatInf b;
    ASSERT_TRUE(b.read(rec));
    EXPECT_STREQ(b.m_name, "mv580_03.wav");
    EXPECT_EQ(b.m_offset, r.m_offset);
    EXPECT_EQ(b.m_size, 8000u);
    EXPECT_EQ(b.m_loopStart, 400u);
    EXPECT_EQ(b.m_length, 7600u);
    EXPECT_EQ(b.m_format.m_bytesPerSec, 32000u);
    // A full 16-byte name without terminator stays bounded.
    std::memset(rec, 'A', 16);
    // The name fills its whole field, so reading has to supply the terminator itself; otherwise
    // the strlen below would run on into other memory.
    ASSERT_TRUE(b.read(rec));
    EXPECT_EQ(std::strlen(b.m_name), 16u);
    // An empty name marks the end of a track table, which is why reading such a record reports
    // false.
    rec[0] = 0;
    EXPECT_FALSE(b.read(rec));
}

TEST(TrackRecord, ValidityTable) {
    struct Case {
        const char* what;
        uint32_t off, size, loop, len;
        int ch, bits;
        uint16_t ba;
        uint64_t archive;
        bool valid;
    };
    // An archive size of 0 switches off the end check, which lets offset 100 with 4000 bytes pass
    // there but fail against an archive of 4000. In the last row 0xFFFFFF00 + 0x200 wraps to 0x100
    // in 32 bits and would seem to fit, so the sum needs 64 bits.
    const Case cases[] = {
        {"plain", 0, 4000, 400, 4000, 2, 16, 4, 4000, true},
        {"length 0 means the size", 0, 4000, 400, 0, 2, 16, 4, 4000, true},
        {"loop start at the length", 0, 4000, 4000, 4000, 2, 16, 4, 4000, false},
        {"loop start past the length", 0, 4000, 5000, 4000, 2, 16, 4, 0, false},
        {"length past the size", 0, 4000, 0, 4004, 2, 16, 4, 0, false},
        {"past the archive end", 100, 4000, 0, 4000, 2, 16, 4, 4000, false},
        {"archive size unknown", 100, 4000, 0, 4000, 2, 16, 4, 0, true},
        {"block align 0", 0, 4000, 0, 4000, 2, 16, 0, 0, false},
        {"block align inconsistent", 0, 4000, 0, 4000, 2, 16, 2, 0, false},
        {"loop start mid-block", 0, 4000, 2, 4000, 2, 16, 4, 0, false},
        {"empty", 0, 0, 0, 0, 2, 16, 4, 0, false},
        {"8-bit mono", 0, 11, 3, 11, 1, 8, 1, 0, true},
        {"offset + size overflows 32 bits", 0xFFFFFF00u, 0x200, 0, 0, 1, 8, 1, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        BgmFormatInf r;
        r.m_offset = c.off;
        r.m_size = c.size;
        r.m_loopStart = c.loop;
        r.m_length = c.len;
        r.m_format = pcmFormat(c.ch, 8000, c.bits);
        // Set after pcmFormat, which fills in the whole format, so that a row can carry a block
        // align that contradicts its channels and bits.
        r.m_format.m_blockAlign = c.ba;
        EXPECT_EQ(r.isValid(c.archive), c.valid) << c.what;
    }
}

namespace {

// Reads `total` bytes through the reader in chunks, looping from the loop start as the stream
// refill does, and returns them.
std::vector<uint8_t> readLooping(CWaveFile& w, size_t total, uint32_t chunk) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(chunk);
    while (out.size() < total) {
        uint32_t n = w.Read(buf.data(), chunk);
        // Zero bytes means the playing length is used up, so the reader goes back to the loop
        // start and tries once more. A second zero means there is nothing to loop over, and
        // stopping then keeps this from running forever.
        if (n == 0) {
            w.ResetFile(true, 0);
            n = w.Read(buf.data(), chunk);
            if (n == 0) break;
        }
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    // The last chunk may overshoot the total, so the surplus is cut off.
    out.resize(std::min(out.size(), total));
    return out;
}

}  // namespace

TEST(WaveFile, FileAndMemoryModesLoopFromTheLoopStartAlike) {
    // Two tracks in one archive; the second is read, 100 bytes with loop start 40, length 80.
    BgmTrackInf a, b;
    a.m_name = "first.wav";
    a.m_format = pcmFormat(1, 8000, 8);
    // 0xEE does not occur in the second track's 100 bytes, so reading from the wrong track is
    // noticed. These 30 bytes also give the second track a nonzero offset.
    a.m_pcm.assign(30, 0xEE);
    b.m_name = "second.wav";
    b.m_format = pcmFormat(1, 8000, 8);
    b.m_pcm = samplePcm(100);
    b.m_loopStart = 40;
    b.m_length = 80;
    std::vector<uint8_t> table, archive;
    ASSERT_EQ(buildBgm({a, b}, &table, &archive), 0);
    ASSERT_EQ(table.size(), 3u * 52);
    // Two records of 52 bytes end at 104, where a third record with an empty name closes the
    // table.
    EXPECT_EQ(table[104], 0);
    BgmFormatInf rec;
    ASSERT_TRUE(rec.read(table.data() + 52));
    EXPECT_EQ(rec.m_offset, 30u);

    // The process id keeps test runs going on at the same time from sharing one file.
    std::string path = std::string(std::getenv("APPDATA") ? std::getenv("APPDATA") : "/tmp") +
                       "/kwave_test_archive_" + std::to_string(getpid()) + ".dat";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(archive.data(), 1, archive.size(), f);
    // Closing flushes the bytes to disk before the reader opens the same path.
    std::fclose(f);

    std::vector<uint8_t> expect;
    // The intro and the first pass give bytes 0 to 79, then 40 to 79 come four times, 240 bytes in
    // all. Bytes 80 to 99 must not be heard, as they lie past the length. Chunks of 13 divide
    // neither 80 nor 40, so reads also meet the end partway through a chunk.
    for (int i = 0; i < 80; ++i) expect.push_back(b.m_pcm[static_cast<size_t>(i)]);
    for (int k = 0; k < 4; ++k)
        for (int i = 40; i < 80; ++i) expect.push_back(b.m_pcm[static_cast<size_t>(i)]);

    CWaveFile file;
    ASSERT_EQ(file.Open(&rec, path.c_str()), 0);
    EXPECT_EQ(file.GetSize(), 80u);
    EXPECT_EQ(readLooping(file, expect.size(), 13), expect);

    CWaveFile mem;
    // The buffer starts at the track itself, so here the record's offset must not be added again,
    // while file mode needs it to find the track.
    ASSERT_EQ(mem.OpenFromMemory(archive.data() + rec.m_offset, rec.m_size, &rec), 0);
    EXPECT_EQ(readLooping(mem, expect.size(), 13), expect);

    // A pause keeps the position in both modes; the reopen goes on from it.
    for (CWaveFile* w : {&file, &mem}) {
        // The looping reads above left both readers somewhere in the loop, so each starts again
        // from byte 0.
        w->ResetFile(false, 0);
        uint8_t buf[25];
        ASSERT_EQ(w->Read(buf, 25), 25u);
        w->savePosition();
        EXPECT_EQ(w->savedPosition(), 25u);
        ASSERT_EQ(w->Reopen(&rec, w->savedPosition()), 0);
        ASSERT_EQ(w->Read(buf, 5), 5u);
        EXPECT_EQ(buf[0], b.m_pcm[25]);
    }
    std::remove(path.c_str());
    CWaveFile missing;
    // The file was just removed, so opening fails, and a reader that never opened must return 0
    // without touching the null buffer.
    EXPECT_EQ(missing.Open(&rec, path.c_str()), -1);
    EXPECT_EQ(missing.Read(nullptr, 10), 0u);
}

TEST(WaveFile, MemoryModeNeverReadsPastTheHeldData) {
    // The record claims 80 bytes but only 50 are held: reading stops at 50.
    BgmFormatInf rec;
    rec.m_size = 80;
    rec.m_length = 80;
    rec.m_format = pcmFormat(1, 8000, 8);
    auto data = samplePcm(50);
    CWaveFile w;
    ASSERT_EQ(w.OpenFromMemory(data.data(), 50, &rec), 0);
    std::vector<uint8_t> buf(100);
    EXPECT_EQ(w.Read(buf.data(), 100), 50u);
    EXPECT_EQ(w.Read(buf.data(), 100), 0u);
    // Position 70 is within the record's 80 bytes but past the 50 held. The remainder must come
    // out as 0, not as 50 - 70 wrapped round to a huge unsigned count.
    w.ResetFile(false, 70);
    EXPECT_EQ(w.Read(buf.data(), 100), 0u);
}
