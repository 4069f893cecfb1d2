// Damaged score and best-photo files by the thousand: chunk streams and photo heads from the
// fixture writer with words overwritten by awkward values and cut short, packed correctly so the
// damage reaches the record walk and the size checks. ASan watches every read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/kovfile.h"
#include "game/score.h"
#include "scorewriter.h"

namespace {

// Several values sit on limits the reader has to hold: 12 is the size of a chunk head, 72 and 1140
// are the sizes of the two records, and 139 is the last scene id. The others try the ends of the
// signed and unsigned ranges.
const uint32_t kAwkward[] = {0u,      1u,          11u,         12u,         72u,  1140u,
                             0xFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u, 139u, 140u};

// Makes one to four edits, each a whole word or a single bit, and in a quarter of the calls cuts
// the result to a random length, possibly zero. The size test in the loop matters: below four
// bytes, size minus 3 would wrap or be zero.
void damage(ScoreBytes& b, std::mt19937& rng) {
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && b.size() >= 4; ++e) {
        const size_t at = rng() % (b.size() - 3);
        if (rng() % 2) {
            putScore32(b, at, kAwkward[rng() % std::size(kAwkward)]);
        } else {
            b[at] ^= uint8_t(1u << (rng() % 8));
        }
    }
    if (rng() % 4 == 0) b.resize(rng() % (b.size() + 1));
}

TEST(ScoreFuzz, DamagedChunkStreamsReadCleanly) {
    char tmpl[] = "/tmp/mvscorefuzzXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    ScoreBytes seed = sceneChunk({0, 10, 111, 0, 0, 0, 0, 0, 1, 0});
    ScoreBytes b = sceneChunk({1, 139, 5, 0, 0, 0, 77, 5, 3, 9});
    ScoreBytes st = systemChunk({});
    seed.insert(seed.end(), b.begin(), b.end());
    seed.insert(seed.end(), st.begin(), st.end());
    // A fixed seed repeats the same damage in each run, so a failing round can be found again.
    std::mt19937 rng(4711);
    int ok = 0, damaged = 0;
    ScoreInf::release();
    ScoreInf* s = ScoreInf::create(tmpl);
    ASSERT_NE(s, nullptr);
    for (int round = 0; round < 3000; ++round) {
        ScoreBytes stream = seed;
        damage(stream, rng);
        ScoreFileSpec spec;
        // Every seventh round the head also lies about the unpacked size, on top of the damage in
        // the stream.
        if (round % 7 == 0) spec.unpackedSize = kAwkward[rng() % std::size(kAwkward)];
        const ScoreBytes file = buildScoreFile(stream, spec);
        const int r = s->parse(file.data(), file.size());
        ASSERT_TRUE(r == kScoreReadOk || r == kScoreReadDamaged);
        (r == kScoreReadOk ? ok : damaged)++;
        ASSERT_EQ(s->nameBuffer()[8], 0);
        for (int c = 0; c < 2; ++c)
            for (int id = 0; id < 140; ++id) {
                // Damage can alter the ids inside a record. One marked in use must still carry the
                // character and id of the slot it is found in.
                const ScoreSceneDataInf* d = s->sceneData(c, id);
                if (d->inUse()) {
                    ASSERT_TRUE(d->m_character == uint32_t(c) && d->m_sceneId == uint32_t(id));
                }
            }
        g_log.clear();
    }
    // Both outcomes have to occur, or the rounds would be testing one path only.
    EXPECT_GT(ok, 0);
    EXPECT_GT(damaged, 0);
    ScoreInf::release();
    std::filesystem::remove_all(tmpl);
}

TEST(ScoreFuzz, DamagedBestPhotosAreRefusedOrSized) {
    ScoreBytes image(16 * 9 * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 3);
    BestShotSpec spec;
    spec.width = 16;
    spec.height = 9;
    const ScoreBytes seed = buildBestShotFileBytes(spec, image);
    std::mt19937 rng(815);
    int refused = 0, read = 0;
    for (int round = 0; round < 3000; ++round) {
        ScoreBytes f = seed;
        // Damage lands in the head more often than not: that is where the sizes are.
        const size_t span = round % 3 ? 40 : f.size();
        ScoreBytes part(f.begin(), f.begin() + std::min(span, f.size()));
        damage(part, rng);
        // Damage that kept the length is laid back over the start of the file. If it cut the part,
        // the shortened part becomes the whole file.
        if (part.size() == std::min(span, f.size())) {
            std::copy(part.begin(), part.end(), f.begin());
        } else {
            f = part;
        }
        BestShotHeaderInf h{};
        char name[80];
        uint8_t* img = nullptr;
        if (parseBestShotFile(f.data(), f.size(), &h, name, &img) != 0) {
            ASSERT_EQ(img, nullptr);
            ++refused;
        } else {
            ASSERT_NE(img, nullptr);
            ASSERT_TRUE(h.m_bytesPerPixel == 2 || h.m_bytesPerPixel == 4);
            ASSERT_TRUE(h.m_width >= 1 && h.m_width <= 512 && h.m_height >= 1 && h.m_height <= 512);
            // Filter and checksum walk the image by the sizes in the head, so an accepted head
            // that claims more than the buffer holds shows up here as a bad read.
            softenImageEdges(img, h, h.m_width);
            (void)bestShotChecksum(h, name, img);
            // The buffer of an accepted photo belongs to the caller; a refused one leaves the
            // pointer null, with nothing to free.
            std::free(img);
            ++read;
        }
        g_log.clear();
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

}  // namespace
