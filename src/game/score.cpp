/*
 * Keeps the scene records and the system record in memory, and carries them to and from the score
 * file together with the best photo of a scene. create() must run first: it parses the file, sets
 * g_score and hooks the object into g_gameManagers, and release() undoes this without saving.
 * serialize() turns the records into checksummed chunks, packs and scrambles them, and parse()
 * goes the opposite way. A best photo has a file of its own, tied to its scene record by a
 * checksum, so save() orders its writes to keep the two in step. Clears, totals and unlocked
 * levels are worked out from the records on demand.
 */
#include "game/score.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "core/kovfile.h"
#include "core/main.h"
#include "core/sprtanim.h"
#include "game/game.h"
#include "game/photo.h"
#include "game/scene.h"
#include "pack/LzssUtil.h"
#include "platform/byteorder.h"
#include "platform/system.h"

// Owns the object: set by create(), deleted by release(). The hooks in g_gameManagers read it at
// each call instead of holding a pointer of their own.
ScoreInf* g_score = nullptr;

namespace {

// The head takes 12 little-endian bytes: tag at 0, version at 2, size at 4, checksum at 8. Nothing
// is checked here; parse() compares size, version and checksum before it lets a record read
// itself.
void readHead(ScoreChunkHeadInf& h, const uint8_t* p) {
    h.m_tag[0] = static_cast<char>(p[0]);
    h.m_tag[1] = static_cast<char>(p[1]);
    h.m_version = readLe16(p + 2);
    h.m_size = readLe32(p + 4);
    h.m_checksum = readLe32(p + 8);
}
// Writes the checksum as it stands in h, which is why serialize() sets it to zero first and
// patches the real sum into the bytes afterwards.
void writeHead(const ScoreChunkHeadInf& h, uint8_t* p) {
    p[0] = static_cast<uint8_t>(h.m_tag[0]);
    p[1] = static_cast<uint8_t>(h.m_tag[1]);
    writeLe16(p + 2, h.m_version);
    writeLe32(p + 4, h.m_size);
    writeLe32(p + 8, h.m_checksum);
}

// A chunk is accepted when twice its stored checksum equals the sum of the chunk as stored.
bool chunkAccepted(const uint8_t* chunk, uint32_t size) {
    // The writer sums the chunk with the checksum field at zero and then stores the sum there, so
    // the stored chunk sums to twice that value: a sum of 1000 gives 2000. Both sides are 32-bit
    // unsigned and wrap alike.
    return readLe32(chunk + 8) * 2u == checksum32(static_cast<int>(size), chunk);
}

// True when the file does not exist (as opposed to existing but failing to be read).
bool fileMissing(const std::string& path) {
    std::error_code ec;
    // The error_code form does not throw. A status that cannot be determined has a type other than
    // not_found, so such a file counts as present and is not mistaken for a first run.
    auto st = std::filesystem::status(mvp::diskPath(path), ec);
    return st.type() == std::filesystem::file_type::not_found;
}

// Every scene of the table's levels 0 to levels - 1.
template <typename Fn> void forEachScene(int levels, Fn fn) {
    // The scene count differs by level, so the inner bound comes from the table; a levels value
    // above kLevelCount is cut off there.
    for (int l = 0; l < levels && l < kLevelCount; ++l)
        for (int i = 0; i < g_levelSceneCount[l]; ++i) fn(g_levelTable[l][i]);
}

}  // namespace

// ---- Records ----

void ScoreSceneDataInf::markInUse() {
    // Tag, version and size are set together, so a record read from a larger chunk is saved with
    // the size that serialize() gives it.
    m_head.m_tag[0] = 'S';
    m_head.m_tag[1] = 'C';
    m_head.m_version = SCORE_SCENE_CHUNK_VERSION;
    m_head.m_size = SCORE_SCENE_CHUNK_SIZE;
}

// Fills 72 bytes at p, the last 8 of them reserved. The reserved fields are carried through
// unchanged, so a load followed by a save keeps whatever the file held there.
void ScoreSceneDataInf::write(uint8_t* p) const {
    writeHead(m_head, p);
    writeLe32(p + 12, m_sceneId);
    writeLe32(p + 16, m_highScore);
    writeLe32(p + 20, m_highScoreClock);
    writeLe32(p + 24, m_character);
    writeLe32(p + 28, m_reserved28);
    writeLe32(p + 32, m_photoCount);
    writeLe32(p + 36, m_firstClearPhotos);
    writeLe32(p + 40, m_reserved40);
    writeLe64(p + 44, static_cast<uint64_t>(m_bestShotTime));
    writeLe32(p + 52, m_bestShotChecksum);
    p[56] = m_flags;
    std::memcpy(p + 57, m_reserved57, 3);
    writeLe32(p + 60, static_cast<uint32_t>(m_bestShotScore));
    std::memcpy(p + 64, m_reserved64, 8);
}

// Uses the same offsets as write(). Moving a field changes the meaning of existing score files,
// and only a new SCORE_SCENE_CHUNK_VERSION lets parse() tell the two layouts apart.
void ScoreSceneDataInf::read(const uint8_t* p) {
    readHead(m_head, p);
    m_sceneId = readLe32(p + 12);
    m_highScore = readLe32(p + 16);
    m_highScoreClock = readLe32(p + 20);
    m_character = readLe32(p + 24);
    m_reserved28 = readLe32(p + 28);
    m_photoCount = readLe32(p + 32);
    m_firstClearPhotos = readLe32(p + 36);
    m_reserved40 = readLe32(p + 40);
    m_bestShotTime = static_cast<int64_t>(readLe64(p + 44));
    m_bestShotChecksum = readLe32(p + 52);
    m_flags = p[56];
    std::memcpy(m_reserved57, p + 57, 3);
    m_bestShotScore = static_cast<int32_t>(readLe32(p + 60));
    std::memcpy(m_reserved64, p + 64, 8);
}

// Everything not set below becomes its member default, including the play time and the heard
// songs, so calling this on a loaded record discards it.
void ScoreSystemDataInf::setDefaults() {
    *this = ScoreSystemDataInf{};
    m_head.m_tag[0] = 'S';
    m_head.m_tag[1] = 'T';
    m_head.m_version = SCORE_SYSTEM_CHUNK_VERSION;
    m_head.m_size = SCORE_SYSTEM_CHUNK_SIZE;
    // An unset name is eight spaces, not an empty string; byte 8 is the terminator.
    std::memset(m_name, ' ', 8);
    m_name[8] = 0;
}

// The name takes 9 bytes with its terminator, and 3 reserved bytes bring the song flags to offset
// 24. The reserved blocks are written back as they were read.
void ScoreSystemDataInf::write(uint8_t* p) const {
    writeHead(m_head, p);
    std::memcpy(p + 12, m_name, 9);
    std::memcpy(p + 21, m_reserved21, 3);
    std::memcpy(p + 24, m_songHeard, kScoreSongCount);
    writeLe16(p + 56, m_lastLevel);
    writeLe16(p + 58, m_lastIndex);
    std::memcpy(p + 60, m_hintCounters, kScoreHintGroups);
    writeLe32(p + 68, m_flags);
    p[72] = m_lastCharacter;
    std::memcpy(p + 73, m_reserved73, 3);
    writeLe64(p + 76, m_playTime);
    std::memcpy(p + 84, m_reserved84, sizeof m_reserved84);
}

void ScoreSystemDataInf::read(const uint8_t* p) {
    readHead(m_head, p);
    std::memcpy(m_name, p + 12, 9);
    m_name[8] = 0;  // the name is always terminated, whatever the file holds
    std::memcpy(m_reserved21, p + 21, 3);
    std::memcpy(m_songHeard, p + 24, kScoreSongCount);
    m_lastLevel = readLe16(p + 56);
    m_lastIndex = readLe16(p + 58);
    std::memcpy(m_hintCounters, p + 60, kScoreHintGroups);
    m_flags = readLe32(p + 68);
    m_lastCharacter = p[72];
    std::memcpy(m_reserved73, p + 73, 3);
    m_playTime = readLe64(p + 76);
    std::memcpy(m_reserved84, p + 84, sizeof m_reserved84);
}

// The score is the second 32-bit word of the breakdown block, which is kept as raw file bytes and
// decoded only when asked for. It is a separate value from m_score.
uint32_t BestShotHeaderInf::breakdownScore() const { return readLe32(m_breakdown + 4); }

void BestShotHeaderInf::write(uint8_t* p) const {
    std::memcpy(p, m_magic, 4);
    p[4] = m_version;
    p[5] = m_bytesPerPixel;
    const uint16_t words[] = {m_level,         m_index,       m_word10,     m_width,
                              m_height,        m_visibleLeft, m_visibleTop, m_visibleWidth,
                              m_visibleHeight, m_halfWidth,   m_halfHeight};
    // Eleven 16-bit words fill bytes 6 to 27, so the time starts at 28. The order of the list is
    // the file layout and must match the list of pointers in read().
    for (size_t i = 0; i < std::size(words); ++i) writeLe16(p + 6 + 2 * i, words[i]);
    writeLe64(p + 28, static_cast<uint64_t>(m_time));
    writeLeF32(p + 36, m_slowRate);
    std::memcpy(p + 40, m_breakdown, sizeof m_breakdown);
    writeLeF32(p + 136, m_angle);
    writeLe32(p + 140, static_cast<uint32_t>(m_score));
    writeLe32(p + 144, m_checksum);
}

void BestShotHeaderInf::read(const uint8_t* p) {
    std::memcpy(m_magic, p, 4);
    m_version = p[4];
    m_bytesPerPixel = p[5];
    uint16_t* words[] = {&m_level,         &m_index,       &m_word10,     &m_width,
                         &m_height,        &m_visibleLeft, &m_visibleTop, &m_visibleWidth,
                         &m_visibleHeight, &m_halfWidth,   &m_halfHeight};
    for (size_t i = 0; i < std::size(words); ++i) *words[i] = readLe16(p + 6 + 2 * i);
    m_time = static_cast<int64_t>(readLe64(p + 28));
    m_slowRate = readLeF32(p + 36);
    std::memcpy(m_breakdown, p + 40, sizeof m_breakdown);
    m_angle = readLeF32(p + 136);
    m_score = static_cast<int32_t>(readLe32(p + 140));
    m_checksum = readLe32(p + 144);
}

// ---- Best-photo files ----

std::string bestShotFileName(int character, int level, int index) {
    // An empty name means there is no such photo file; saveBestShot() stops on it.
    if (level < 0 || level >= kLevelCount || character < 0 || character > 1) return {};
    const char* prefix = character ? "bestshot/bs2_" : "bestshot/bs_";
    char name[64];
    // Levels and indices count from 0 in the code and from 1 in the names. Character 0, level 0,
    // index 0 gives "bestshot/bs_01_1.dat"; character 1, level 12, index 2 gives
    // "bestshot/bs2_ex_3.dat".
    if (level < 12) std::snprintf(name, sizeof name, "%s%.2d_%d.dat", prefix, level + 1, index + 1);
    else std::snprintf(name, sizeof name, "%s%s_%d.dat", prefix, level == 12 ? "ex" : "sp", index + 1);
    return name;
}

// Adds the sums of the image, the attack name and the serialized header, so a change in any of
// them shows. The header must already describe the image, since imageSize() decides how many bytes
// are read.
uint32_t bestShotChecksum(const BestShotHeaderInf& header, const char* name, const uint8_t* image) {
    uint8_t head[BESTSHOT_HEADER_SIZE];
    header.write(head);
    // The checksum field counts as zero, so the result is the same before the sum is stored and
    // after the file is read back.
    writeLe32(head + 144, 0);
    return checksum32(static_cast<int>(header.imageSize()), image) +
           checksum32(BESTSHOT_NAME_SIZE, reinterpret_cast<const uint8_t*>(name)) +
           checksum32(BESTSHOT_HEADER_SIZE, head);
}

// Gives fully transparent pixels next to visible ones a partial alpha and the mean colour of those
// neighbours, and recolours pixels of alpha 254 while leaving their alpha alone. The pitch is in
// pixels, not bytes. Images that do not have 4 bytes a pixel are left unchanged.
void softenImageEdges(uint8_t* image, const BestShotHeaderInf& header, int pitch) {
    const int w = header.m_width, h = header.m_height;
    if (!image || header.m_bytesPerPixel != 4 || w <= 0 || h <= 0 || pitch < w) return;
    // The last row is counted only up to the image width, so the copy does not read the padding
    // that may follow it.
    const size_t bytes = (static_cast<size_t>(h - 1) * pitch + w) * 4;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(bytes));
    if (!copy) return;
    // Neighbours are read from this copy. Reading the image being changed would let one softened
    // pixel feed the next and spread the edge across the picture.
    std::memcpy(copy, image, bytes);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = (static_cast<size_t>(y) * pitch + x) * 4;
            const uint8_t alpha = copy[at + 3];
            if (alpha != 0 && alpha != 254) continue;
            const uint8_t* nb[4];
            int n = 0;
            // Border pixels simply have fewer neighbours: a corner has two, and a 1x1 image has
            // none.
            if (x > 0) nb[n++] = copy + at - 4;
            if (x + 1 < w) nb[n++] = copy + at + 4;
            if (y > 0) nb[n++] = copy + at - static_cast<size_t>(pitch) * 4;
            if (y + 1 < h) nb[n++] = copy + at + static_cast<size_t>(pitch) * 4;
            int sum[3] = {}, opaque = 0, alphas = 0;
            for (int i = 0; i < n; ++i) {
                alphas += nb[i][3];
                // A transparent neighbour counts in the alpha mean but not in the colour mean,
                // where its hidden colour would tint the edge.
                if (nb[i][3] == 0) continue;
                ++opaque;
                for (int c = 0; c < 3; ++c) sum[c] += nb[i][c];
            }
            uint8_t* out = image + at;
            if (alpha == 0) {
                if (n == 0) continue;
                // The mean is raised by half. With two of four neighbours at 255 and two at 0, m
                // is 510 / 4 = 127 and the new alpha is 127 + 63 = 190.
                const int m = alphas / n;
                // m + m / 2 passes 255 above a mean of 170: such a pixel becomes fully opaque.
                const int a = std::min(255, m + m / 2);
                out[3] = static_cast<uint8_t>(a);
                // A zero here means that the neighbours are transparent or too faint to lift the
                // mean to 1, so the colour stays. Past this point at least one neighbour has a
                // non-zero alpha, so the division below has a divisor.
                if (a == 0) continue;
            } else if (opaque == 0) {
                // A pixel of alpha 254 with no visible neighbour keeps its own colour.
                continue;
            }
            for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sum[c] / opaque);
        }
    }
    std::free(copy);
}

// Lays out the file as header, attack name, packed image; only the image is compressed. The header
// is written with the checksum it already holds, so that must be computed beforehand. An empty
// vector means that packing failed.
std::vector<uint8_t> buildBestShotFile(const BestShotHeaderInf& header, const char* name,
                                       const uint8_t* image) {
    uint32_t packedLen = 0;
    uint8_t* packed = lzssEncode(image, header.imageSize(), &packedLen);
    if (!packed) return {};
    std::vector<uint8_t> out(BESTSHOT_HEADER_SIZE + BESTSHOT_NAME_SIZE + packedLen);
    header.write(out.data());
    std::memcpy(out.data() + BESTSHOT_HEADER_SIZE, name, BESTSHOT_NAME_SIZE);
    std::memcpy(out.data() + BESTSHOT_HEADER_SIZE + BESTSHOT_NAME_SIZE, packed, packedLen);
    std::free(packed);
    return out;
}

// On success the caller owns *image and releases it with free(). On failure *image is null, though
// header and name may already hold values from the file. The checksum is left to loadBestShot().
int parseBestShotFile(const uint8_t* data, size_t size, BestShotHeaderInf* header, char* name,
                      uint8_t** image) {
    *image = nullptr;
    const size_t head = BESTSHOT_HEADER_SIZE + BESTSHOT_NAME_SIZE;
    if (!data || size < head) {
        g_log.print("Best photo: the file is too short (%zu bytes).\r\n", size);
        return -1;
    }
    header->read(data);
    std::memcpy(name, data + BESTSHOT_HEADER_SIZE, BESTSHOT_NAME_SIZE);
    const int bpp = header->m_bytesPerPixel;
    // The sides and pixel size are bounded before imageSize() is used, because the file's own
    // numbers decide how much the decoder is asked to produce.
    if ((bpp != 2 && bpp != 4) || header->m_width < 1 || header->m_width > BESTSHOT_MAX_SIDE ||
        header->m_height < 1 || header->m_height > BESTSHOT_MAX_SIDE) {
        g_log.print("Best photo: impossible image size %dx%d at %d bytes a pixel.\r\n", header->m_width,
                    header->m_height, bpp);
        return -1;
    }
    int result = LZSS_SHORT;
    uint8_t* out =
        lzssDecode(data + head, static_cast<uint32_t>(size - head), nullptr, header->imageSize(), &result);
    // A stream that ends early or runs on is refused even though a buffer came back; a photo is
    // taken whole or not at all, unlike the score file, where parse() keeps what it can.
    if (!out || result != LZSS_OK) {
        g_log.print("Best photo: the packed image is damaged.\r\n");
        std::free(out);
        return -1;
    }
    *image = out;
    return 0;
}

// ---- The score object ----

ScoreInf::ScoreInf() { m_system.setDefaults(); }

// Frees the image and file buffers of each slot. A photo still waiting to be written is lost, so
// save() has to come first.
ScoreInf::~ScoreInf() {
    for (int c = 0; c < SCORE_CHARACTERS; ++c)
        for (int id = 0; id < SCORE_SCENE_IDS; ++id) freeBestShot(c, id);
}

// Builds the header for a file that starts anew. The packed, unpacked and total sizes stay zero
// here because serialize() fills them in for each file it builds.
void ScoreInf::freshHeader() {
    std::memset(m_header, 0, sizeof m_header);
    std::memcpy(m_header, SCORE_MAGIC, 4);
    writeLe16(m_header + 8, SCORE_VERSION);
    writeLe32(m_header + 12, SCORE_FRESH_WORD12);
}

ScoreInf* ScoreInf::create() { return create(g_main.m_dataFolder.c_str()); }

// Loads the score file if there is one and publishes the object. A missing, damaged or unreadable
// file still gives a usable object; null comes back only when the object cannot be allocated.
ScoreInf* ScoreInf::create(const char* dataFolder) {
    auto* s = new (std::nothrow) ScoreInf();
    if (!s) return nullptr;
    s->m_folder = dataFolder ? dataFolder : "";
    const std::string file = s->path(SCORE_FILE_NAME);
    int size = 0;
    uint8_t* data = loadFile(file.c_str(), &size, 1);
    if (data) {
        // A damaged result does not mean that nothing was read: the records accepted so far stay
        // in the object and go into the next save.
        s->m_readResult = s->parse(data, static_cast<size_t>(size));
    } else if (!fileMissing(file)) {
        g_log.printError("The score file could not be read; it is left as it is, and scores of this session "
                         "will not be saved.\r\n");
        s->m_readResult = kScoreReadDamaged;
        // Turns save() off for the session. The file exists and may be intact, so writing over it
        // could destroy scores that were never seen.
        s->m_keepDamagedFile = true;
    }
    if (s->m_readResult == kScoreReadDamaged && data) {
        // The next save replaces the file: keep the player's bytes first, beside any earlier copy.
        const std::string copy = s->keepAside(data, size);
        if (!copy.empty()) {
            g_log.print("The damaged score file was kept as %s.\r\n", copy.c_str());
        } else {
            g_log.printError("The damaged score file could not be copied aside; scores of this session "
                             "will not be saved.\r\n");
            s->m_keepDamagedFile = true;
        }
    }
    // Without data parse() never ran, so no header has been set up. After a damaged stream parse()
    // has already done this itself, and if only some records were dropped, the file's own header
    // stays in use.
    if (s->m_readResult == kScoreReadMissing || !data) s->freshHeader();
    std::free(data);

    g_score = s;
    // The hooks capture nothing and look up g_score at each call; with no score object they read 0
    // or do nothing.
    g_gameManagers.highScore = [](int character, int sceneId) {
        return g_score ? g_score->highScore(character, sceneId) : 0;
    };
    g_gameManagers.addPlayTime = [](int64_t hundredths) {
        if (g_score) g_score->addPlayTime(hundredths);
    };
    g_gameManagers.saveScore = [] {
        if (g_score) g_score->save();
    };
    g_gameManagers.setLastSelection = [](int level, int index) {
        if (g_score) g_score->setLastSelection(level, index);
    };
    return s;
}

void ScoreInf::release() {
    ScoreInf* s = g_score;
    if (!s) return;
    // The global and the hooks are cleared before the object is deleted, so none of them leads to
    // it while its destructor runs. Nothing is saved here.
    g_score = nullptr;
    g_gameManagers.highScore = nullptr;
    g_gameManagers.addPlayTime = nullptr;
    g_gameManagers.saveScore = nullptr;
    g_gameManagers.setLastSelection = nullptr;
    delete s;
}

// Checks the header, descrambles and unpacks the body, then walks its chunks. A bad header or a
// broken chunk chain stops the reading, while a bad record inside an intact chain is dropped and
// the walk goes on. Either way the result is kScoreReadDamaged, which makes create() keep a copy
// of the file.
int ScoreInf::parse(const uint8_t* data, size_t size) {
    // Damage before or during the walk: a fresh header, and whatever was read before it stays.
    auto damaged = [this](const char* why) {
        g_log.print("The score file is damaged (%s).\r\n", why);
        freshHeader();
        return kScoreReadDamaged;
    };
    m_droppedRecords = 0;
    if (!data) return kScoreReadMissing;
    if (size < SCORE_HEADER_SIZE) return damaged("too short");
    if (std::memcmp(data, SCORE_MAGIC, 4) != 0) return damaged("not a score file");
    if (readLe16(data + 8) != SCORE_VERSION) return damaged("unknown version");
    const uint32_t packed = readLe32(data + 16), unpacked = readLe32(data + 20);
    // The size is known to cover the header by now, so the subtraction cannot wrap below zero.
    if (packed > size - SCORE_HEADER_SIZE) return damaged("truncated");
    if (unpacked > SCORE_MAX_UNPACKED) return damaged("impossible size");
    // The whole header is kept because serialize() starts from it: apart from the three size
    // words, its bytes go back into the next file as they came.
    std::memcpy(m_header, data, SCORE_HEADER_SIZE);
    // An empty chunk stream is a walk that ends at once.
    if (unpacked == 0) return kScoreReadOk;

    std::vector<uint8_t> work(data + SCORE_HEADER_SIZE, data + SCORE_HEADER_SIZE + packed);
    // Descrambling works in place on a copy, since create() still needs the original bytes for the
    // copy it sets aside.
    if (packed && !decodeData(SCORE_SCRAMBLE.key, work.data(), static_cast<int>(packed), SCORE_SCRAMBLE.step,
                              SCORE_SCRAMBLE.blockSize, static_cast<int>(packed)))
        return damaged("cannot be descrambled");
    int result = LZSS_SHORT;
    uint8_t* stream = lzssDecode(work.data(), packed, nullptr, unpacked, &result);
    if (!stream) return damaged("out of memory");
    // The stated size is read either way: a longer stream loses only what lies past it, and a shorter
    // one ends the walk at its zero fill.
    if (result == LZSS_OVERRUN) {
        g_log.print("The score file is damaged (the packed data runs past its stated size; the rest was "
                    "dropped).\r\n");
        ++m_droppedRecords;
    }

    auto drop = [this](int chunk, const uint8_t* at, const char* why) {
        if (at[1] == 'C')
            g_log.print(
                "The score file is damaged: chunk %d, the scene record of character %u, scene %u, was "
                "dropped (%s).\r\n",
                chunk, readLe32(at + 24), readLe32(at + 12), why);
        else
            g_log.print("The score file is damaged: chunk %d, the system record, was dropped (%s).\r\n",
                        chunk, why);
        // The count alone turns an otherwise complete walk into a damaged result at the end.
        ++m_droppedRecords;
    };
    int outcome = kScoreReadOk;
    uint32_t remaining = unpacked;
    const uint8_t* cur = stream;
    for (int chunk = 0; remaining > 0; ++chunk) {
        // With fewer bytes left than a chunk head the size field is not read; the 0 used instead
        // fails the next test. That test also guarantees that each round moves forward by at least
        // one head and stays inside the stream.
        const uint32_t chunkSize = remaining >= SCORE_CHUNK_HEAD_SIZE ? readLe32(cur + 4) : 0;
        if (chunkSize < SCORE_CHUNK_HEAD_SIZE || chunkSize > remaining) {
            outcome = damaged("chunk size");
            break;
        }
        const uint16_t version = readLe16(cur + 2);
        const bool scene = cur[0] == 'S' && cur[1] == 'C', system = cur[0] == 'S' && cur[1] == 'T';
        if (!scene && !system) {
            outcome = damaged("unknown chunk");
            break;
        }
        // A larger chunk than the record is read for its first bytes once its checksum is accepted.
        const uint32_t recordSize = scene ? SCORE_SCENE_CHUNK_SIZE : SCORE_SYSTEM_CHUNK_SIZE;
        // The size comes first because the record's read() takes the full record from the chunk,
        // whatever size the chunk states.
        if (chunkSize < recordSize) {
            drop(chunk, cur, "too small");
        } else if (version != (scene ? SCORE_SCENE_CHUNK_VERSION : SCORE_SYSTEM_CHUNK_VERSION)) {
            drop(chunk, cur, "unknown version");
        } else if (!chunkAccepted(cur, chunkSize)) {
            drop(chunk, cur, "checksum");
        } else if (system) {
            m_system.read(cur);
            // The chunk may have been larger than the record; the next save writes the record at
            // its own size, and the head has to say so.
            m_system.m_head.m_size = SCORE_SYSTEM_CHUNK_SIZE;
        } else {
            const uint32_t character = readLe32(cur + 24), id = readLe32(cur + 12);
            // Both values are unsigned, so a negative number in the file appears as a huge one and
            // fails the same test. If two chunks name the same scene, the later one wins.
            if (character < SCORE_CHARACTERS && id < SCORE_SCENE_IDS) {
                m_scenes[character][id].read(cur);
                m_scenes[character][id].markInUse();
            } else drop(chunk, cur, "no such scene");
        }
        remaining -= chunkSize;
        cur += chunkSize;
    }
    std::free(stream);
    // A walk that was cut short has already set its own outcome; this covers walks that reached
    // the end but lost records on the way.
    if (outcome == kScoreReadOk && m_droppedRecords) outcome = kScoreReadDamaged;
    return outcome;
}

// Builds the complete file in memory: scene chunks, then the system chunk, packed, scrambled and
// put behind the header. An empty vector means failure, and nothing on disk has been touched.
std::vector<uint8_t> ScoreInf::serialize(const uint8_t* header) {
    std::vector<uint8_t> stream;
    stream.reserve(SCORE_MAX_UNPACKED);
    auto append = [&stream](auto& record, uint32_t size) {
        // The sum has to be taken with this field at zero, then goes both into the record and into
        // the bytes already written; chunkAccepted() relies on this.
        record.m_head.m_checksum = 0;
        const size_t at = stream.size();
        stream.resize(at + size);
        record.write(stream.data() + at);
        record.m_head.m_checksum = checksum32(static_cast<int>(size), stream.data() + at);
        writeLe32(stream.data() + at + 8, record.m_head.m_checksum);
    };
    for (int c = 0; c < SCORE_CHARACTERS; ++c) {
        for (int id = 0; id < SCORE_SCENE_IDS; ++id) {
            ScoreSceneDataInf& r = m_scenes[c][id];
            if (!r.inUse()) continue;
            // The position in the array decides the character and scene id, so a record that was
            // only marked in use still gets the right ones.
            r.m_character = static_cast<uint32_t>(c);
            r.m_sceneId = static_cast<uint32_t>(id);
            // While a chosen photo waits, the record may already carry its time and score although
            // the photo file is still the old one. The copy names the photo in place instead.
            // saveBestShot() moves the placed values forward just before the file that should name
            // the new photo.
            ScoreSceneDataInf written = r;
            if (m_bestShots[c][id].m_pending) {
                written.m_bestShotTime = m_bestShots[c][id].m_placedTime;
                written.m_bestShotScore = m_bestShots[c][id].m_placedScore;
            }
            append(written, SCORE_SCENE_CHUNK_SIZE);
            r.m_head.m_checksum = written.m_head.m_checksum;
        }
    }
    // The system chunk is written even when no scene record is in use, so the stream is never
    // empty.
    append(m_system, SCORE_SYSTEM_CHUNK_SIZE);

    uint32_t packedLen = 0;
    uint8_t* packed = lzssEncode(stream.data(), static_cast<uint32_t>(stream.size()), &packedLen);
    if (!packed) return {};
    if (!encodeData(SCORE_SCRAMBLE.key, packed, static_cast<int>(packedLen), SCORE_SCRAMBLE.step,
                    SCORE_SCRAMBLE.blockSize, static_cast<int>(packedLen))) {
        std::free(packed);
        return {};
    }
    std::vector<uint8_t> out(SCORE_HEADER_SIZE + packedLen);
    std::memcpy(out.data(), header, SCORE_HEADER_SIZE);
    // Offset 20 holds the unpacked size, 16 the packed size and 4 the size of the whole file.
    // parse() uses the first two and does not look at the third.
    writeLe32(out.data() + 20, static_cast<uint32_t>(stream.size()));
    writeLe32(out.data() + 16, packedLen);
    writeLe32(out.data() + 4, packedLen + SCORE_HEADER_SIZE);
    std::memcpy(out.data() + SCORE_HEADER_SIZE, packed, packedLen);
    std::free(packed);
    return out;
}

// Prepares the pending photo of the current scene and writes it as a ".new" file. It returns the
// photo's final name, or an empty string when nothing was written; the three outputs are filled
// only with a name. save() must then either put the file in place or restore the old values.
std::string ScoreInf::saveBestShot(ScoreSceneDataInf* before, int64_t* placedTime, int32_t* placedScore) {
    if (!g_currentScene) return {};
    const int character = g_gameState.m_character;
    const int id = g_currentScene->m_sceneId;
    BestShotDataInf* bs = bestShot(character, id);
    ScoreSceneDataInf* rec = sceneData(character, id);
    if (!bs || !rec || !bs->m_pending) return {};
    // The photo's time and score, which the record takes once the photo is written; the header was
    // copied from the photo when it was chosen.
    int64_t time = bs->m_header.m_time;
    int32_t score = static_cast<int32_t>(bs->m_header.breakdownScore());
    // An index of 0 or more means that the image still lies with the photo manager; -1 means that
    // the slot has its own copy, as on a retry after a failed write.
    if (bs->m_photoIndex >= 0) {
        // The chosen photo is still the photo manager's: its image is copied out of its texture.
        const PhotoDataInf* photo =
            g_photo && bs->m_photoIndex < kPhotoRecords ? &g_photo->m_records[bs->m_photoIndex] : nullptr;
        // The old image is released first, and the test below looks for a new one in the slot, so
        // a copy that reports success but leaves no image also counts as failed.
        std::free(bs->m_image);
        bs->m_image = nullptr;
        if (!photo || g_photo->storeBestShotImage(bs->m_photoIndex) != 0 || !bs->m_image) {
            g_log.print("Best photo: the photo's image could not be copied.\r\n");
            return {};
        }
        score = static_cast<int32_t>(photo->m_header.breakdownScore());
        time = photo->m_header.m_time;
        // From here on the record holds its own image, so a failed write can be retried.
        bs->m_photoIndex = -1;
        bs->m_imageSoftened = photo->m_softened ? 1 : 0;
    }
    if (!bs->m_image) return {};
    BestShotHeaderInf& h = bs->m_header;
    // The flag outlives a failed write, so a retry does not soften the same image a second time
    // and widen its edge further.
    if (!bs->m_imageSoftened) {
        softenImageEdges(bs->m_image, h, h.m_width);
        bs->m_imageSoftened = 1;
    }
    // The half sizes are part of the header and the softened pixels part of the image, so both
    // must be final before the checksum is taken.
    h.setHalfSize();
    h.m_checksum = 0;
    h.m_checksum = bestShotChecksum(h, bs->m_attackName, bs->m_image);

    const std::string name = bestShotFileName(character, g_currentScene->m_level, g_currentScene->m_index);
    if (name.empty()) return {};
    std::vector<uint8_t> file = buildBestShotFile(h, bs->m_attackName, bs->m_image);
    // Written beside its place; it replaces the old photo only once the score file names it.
    const std::string fresh = path(name.c_str()) + ".new";
    if (file.empty() || writeFile(fresh.c_str(), file.data(), static_cast<int>(file.size())) != 0) {
        g_log.printError("Couldn't write the best photo %s; it stays to be written.\r\n", name.c_str());
        return {};
    }
    // The record names the new photo only for the score file written next; save() puts the old
    // record back unless the photo reaches its place.
    *before = *rec;
    *placedTime = bs->m_placedTime;
    *placedScore = bs->m_placedScore;
    rec->markInUse();
    rec->m_bestShotTime = bs->m_placedTime = time;
    rec->m_bestShotScore = bs->m_placedScore = score;
    // loadBestShot() compares this value with the photo file, so a photo that belongs to another
    // record or an earlier save is not accepted.
    rec->m_bestShotChecksum = h.m_checksum;
    return name;
}

// Tries the plain copy name first, then the same name with 2, 3 and so on up to the limit. It
// returns the name used, or an empty string when none was free or the write failed.
std::string ScoreInf::keepAside(const uint8_t* data, int size) const {
    for (int n = 1; n <= SCORE_DAMAGED_COPY_LIMIT; ++n) {
        std::string name = SCORE_DAMAGED_COPY_NAME;
        if (n > 1) name += std::to_string(n);
        const std::string full = path(name.c_str());
        std::error_code ec;
        // A name whose state cannot be determined is passed over like a taken one, so no earlier
        // copy is overwritten by mistake.
        if (std::filesystem::exists(mvp::diskPath(full), ec) || ec) continue;
        return writeFile(full.c_str(), data, size) == 0 ? name : std::string();
    }
    return {};
}

int ScoreInf::writeScoreFile() {
    std::vector<uint8_t> file = serialize(m_header);
    return file.empty()
               ? -1
               : writeFile(path(SCORE_FILE_NAME).c_str(), file.data(), static_cast<int>(file.size()));
}

// Writes the new photo beside the old one, then the score file, then moves the photo into place. A
// failure at either later step restores the old record values and leaves the photo pending for the
// next save. The result speaks of the score file only: 0 can also mean that the photo is still
// waiting.
int ScoreInf::save() {
    if (m_keepDamagedFile) {
        // Said once, when the file was read; play goes on without saving.
        return -1;
    }
    mvp::makeDir(path(BESTSHOT_FOLDER));
    ScoreSceneDataInf before = {};
    int64_t placedTime = 0;
    int32_t placedScore = 0;
    const std::string photo = saveBestShot(&before, &placedTime, &placedScore);
    int rc = writeScoreFile();
    if (!photo.empty()) {
        // A non-empty name implies that g_currentScene is set, because saveBestShot() returns
        // early without it.
        const int character = g_gameState.m_character, id = g_currentScene->m_sceneId;
        ScoreSceneDataInf* rec = sceneData(character, id);
        BestShotDataInf* bs = bestShot(character, id);
        // Undoes exactly what saveBestShot() changed in the record and the placed values. The
        // pending mark and the image stay, which is what allows the retry.
        auto putBack = [&] {
            *rec = before;
            bs->m_placedTime = placedTime;
            bs->m_placedScore = placedScore;
        };
        const std::string fresh = path(photo.c_str()) + ".new";
        if (rc != 0) {
            // The old photo and the old score file both stay; the chosen photo waits for the next save.
            std::remove(mvp::diskPath(fresh).c_str());
            putBack();
        } else if (std::rename(mvp::diskPath(fresh).c_str(), mvp::diskPath(path(photo.c_str())).c_str()) !=
                   0) {
            g_log.printError("Couldn't put the best photo %s in place; it stays to be written.\r\n",
                             photo.c_str());
            std::remove(mvp::diskPath(fresh).c_str());
            // The file just written names a photo that is not there: write it again with the old one.
            putBack();
            // Since putBack() has run, serialize() sees a pending photo with the old placed values
            // and names the old photo again. This second result replaces the first.
            rc = writeScoreFile();
        } else {
            // The photo is on disk now, so its memory copy and pending mark go. The placed values
            // already describe it.
            freeBestShot(character, id);
        }
    }
    if (rc != 0) {
        g_log.printError("Couldn't write the score file %s.\r\n", SCORE_FILE_NAME);
        return -1;
    }
    return 0;
}

// Null for a character or scene id outside the arrays. The slot exists for each valid pair,
// whether or not it holds a photo.
BestShotDataInf* ScoreInf::bestShot(int character, int sceneId) {
    if (character < 0 || character >= SCORE_CHARACTERS || sceneId < 0 || sceneId >= SCORE_SCENE_IDS)
        return nullptr;
    return &m_bestShots[character][sceneId];
}

ScoreSceneDataInf* ScoreInf::sceneData(int character, int sceneId) {
    if (character < 0 || character >= SCORE_CHARACTERS || sceneId < 0 || sceneId >= SCORE_SCENE_IDS)
        return nullptr;
    return &m_scenes[character][sceneId];
}

// Goes by the game state's scene id, whereas saveBestShot() goes by g_currentScene; the two have
// to name the same scene for a choice made here to be saved.
BestShotDataInf* ScoreInf::currentBestShot() {
    return bestShot(g_gameState.m_character, g_gameState.m_sceneId);
}
ScoreSceneDataInf* ScoreInf::currentSceneData() {
    return sceneData(g_gameState.m_character, g_gameState.m_sceneId);
}

// Empties the slot's buffers and marks, and may be called again on an empty slot. The header,
// attack name and photo index keep their old values, so m_valid, m_pending and m_image must be
// checked before those are used.
void ScoreInf::freeBestShot(int character, int sceneId) {
    BestShotDataInf* bs = bestShot(character, sceneId);
    if (!bs) return;
    // Nothing waits: the record's values are those of the photo in its file (a choice that follows
    // may change the record before its photo is written).
    if (!bs->m_pending) {
        bs->m_placedTime = m_scenes[character][sceneId].m_bestShotTime;
        bs->m_placedScore = m_scenes[character][sceneId].m_bestShotScore;
    }
    std::free(bs->m_fileBuffer);
    std::free(bs->m_image);
    bs->m_fileBuffer = nullptr;
    bs->m_image = nullptr;
    bs->m_fileSize = 0;
    bs->m_valid = 0;
    bs->m_pending = 0;
    bs->m_imageSoftened = 0;
}

// Reads a scene's photo file into its slot and returns 0 only when the photo matches its record.
// After a failure the slot may still hold a file buffer or an image, which stay until the next
// freeBestShot(); m_valid is 0 then.
int ScoreInf::loadBestShot(int level, int index, int character) {
    const SceneDataInf* scene = findScene(level, index);
    if (!scene) return -1;
    ScoreSceneDataInf* rec = sceneData(character, scene->m_sceneId);
    if (!rec || rec->m_bestShotTime == 0) return -1;
    // Whatever the slot held is dropped, including a choice that still waits to be written.
    freeBestShot(character, scene->m_sceneId);
    BestShotDataInf* bs = bestShot(character, scene->m_sceneId);
    const std::string file = path(bestShotFileName(character, level, index).c_str());
    if (fileMissing(file)) {
        // The file is truly gone, so the record stops claiming a photo. A file that exists but
        // cannot be read leaves the record alone, since a later attempt may succeed.
        rec->m_bestShotScore = 0;
        rec->m_bestShotTime = 0;
        return -1;
    }
    int size = 0;
    bs->m_fileBuffer = loadFile(file.c_str(), &size, 1);
    if (!bs->m_fileBuffer) {
        g_log.print("Best photo %s could not be read.\r\n", file.c_str());
        return -1;
    }
    bs->m_fileSize = size;
    if (parseBestShotFile(bs->m_fileBuffer, static_cast<size_t>(size), &bs->m_header, bs->m_attackName,
                          &bs->m_image) != 0)
        return -1;
    const uint32_t sum = bestShotChecksum(bs->m_header, bs->m_attackName, bs->m_image);
    // The stored sum shows that the file is intact, and the record's sum shows that it is the
    // photo this record means; an intact file from another save fails the second test.
    bs->m_valid = bs->m_header.m_version == BESTSHOT_VERSION && bs->m_header.m_checksum == sum &&
                  sum == rec->m_bestShotChecksum;
    return bs->m_valid ? 0 : -1;
}

// Copies a loaded photo into the holder's texture, converting each pixel to the texture's format.
// The result is 0 on every path, so it does not tell whether anything was drawn.
int ScoreInf::loadBestShotTexture(SprtGroupTexInf* holder, int character, int sceneId) {
    const BestShotDataInf* bs = bestShot(character, sceneId);
    mvp::GfxDevice* dev = g_main.m_device;
    mvp::TextureDesc desc;
    if (!bs || !bs->m_valid || !bs->m_image || !holder || !dev || !dev->textureDesc(holder->m_texture, &desc))
        return 0;
    int pitch = 0;
    uint8_t* dst = dev->lockTexture(holder->m_texture, &pitch);
    if (!dst) return 0;
    const int bpp = bs->m_header.m_bytesPerPixel;
    const mvp::TexFormat from = bpp == 4 ? mvp::TexFormat::A8R8G8B8 : mvp::TexFormat::A4R4G4B4;
    const int to = mvp::texFormatBytes(desc.m_format);
    // A photo larger than the texture is cropped at the right and bottom; with a smaller one, the
    // rest of the texture is not written.
    const int w = std::min<int>(bs->m_header.m_width, desc.m_width);
    const int h = std::min<int>(bs->m_header.m_height, desc.m_height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Source rows follow each other without padding, while the texture's pitch is in bytes
            // and may exceed its visible row.
            const uint8_t* src = bs->m_image + (static_cast<size_t>(y) * bs->m_header.m_width + x) * bpp;
            mvp::writeTexel(desc.m_format, mvp::readTexel(from, src),
                            dst + static_cast<size_t>(y) * pitch + x * to);
        }
    dev->unlockTexture(holder->m_texture);
    return 0;
}

// Changes the pixels in memory, so the image no longer has to agree with the header's checksum; it
// belongs after loadBestShot() has made its comparison.
void ScoreInf::softenBestShotImage(int character, int sceneId) {
    BestShotDataInf* bs = bestShot(character, sceneId);
    if (bs && bs->m_image) softenImageEdges(bs->m_image, bs->m_header, bs->m_header.m_width);
}

// ---- Counts and unlocks ----

int ScoreInf::countClearedScenes(int character) const {
    if (character < 0 || character >= SCORE_CHARACTERS) return 0;
    int n = 0;
    // Character 0 is counted over all 14 levels, character 1 without the last one, the SP level.
    forEachScene(character == 0 ? 14 : 13, [&](const SceneDataInf& s) {
        if (m_scenes[character][s.m_sceneId].cleared()) ++n;
    });
    return n;
}

int ScoreInf::countClearedInLevel(int level) const {
    if (level < 0 || level >= kLevelCount) return 0;
    int n = 0;
    // Only character 0's records count, here and in the total used by isLevelUnlocked(), so clears
    // by character 1 open no level.
    for (int i = 0; i < g_levelSceneCount[level]; ++i)
        if (m_scenes[0][g_levelTable[level][i].m_sceneId].cleared()) ++n;
    return n;
}

int ScoreInf::isLevelUnlocked(int level) const {
    // By level: the total that opens it, and the clears in the level before that open it too.
    static constexpr int kTotal[kLevelCount] = {0, 999, 999, 999, 20, 25, 30, 35, 38, 40, 42, 45, 52, 58};
    static constexpr int kBefore[kLevelCount] = {0, 3, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 0, 3};
    if (level == 0) return 1;
    if (level < 0 || level >= kLevelCount) return 0;
    const int total = countClearedScenes(0);
    // Either condition is enough. Level 4 opens with 20 clears in total or 2 in level 3. For
    // levels 1 to 3 the total of 999 exceeds the number of scenes, so only 3 clears in the level
    // before open them.
    if (level <= 11)
        return (total >= kTotal[level] || countClearedInLevel(level - 1) >= kBefore[level]) ? 1 : 0;
    if (level == 12) {
        // Level 12 needs both a clear in each of levels 0 to 11 and 52 in total; its entry in
        // kBefore is not used.
        for (int l = 0; l <= 11; ++l)
            if (countClearedInLevel(l) < 1) return 0;
        return total >= kTotal[12] ? 1 : 0;
    }
    // Level 13 also needs both conditions: 58 clears in total and 3 of them in level 12.
    return (total >= kTotal[13] && countClearedInLevel(12) >= kBefore[13]) ? 1 : 0;
}

// Stops at the first locked level, so a level that is open beyond a locked one is not reported.
// Level 0 is open from the start, which makes 0 the lowest result.
int ScoreInf::highestUnlockedLevel() const {
    int level = 0;
    while (level + 1 < kLevelCount && isLevelUnlocked(level + 1)) ++level;
    return level;
}

int64_t ScoreInf::totalHighScore(int character) const {
    if (character < 0 || character >= SCORE_CHARACTERS) return 0;
    int64_t sum = 0;
    // Scene ids are level * 10 + index, so 130 ends before level 13 and matches the levels that
    // countClearedScenes() counts for each character. Ids that no scene uses are included as well.
    for (int id = 0; id < (character == 0 ? 140 : 130); ++id) sum += m_scenes[character][id].m_highScore;
    return sum;
}

int64_t ScoreInf::totalPhotoCount(int character) const {
    int64_t sum = 0;
    // Unlike the clear count, this covers all levels for both characters. A character out of range
    // gives 0 for each level and so 0 in total.
    for (int l = 0; l < kLevelCount; ++l) sum += levelPhotoCount(character, l);
    return sum;
}

int64_t ScoreInf::levelPhotoCount(int character, int level) const {
    if (character < 0 || character >= SCORE_CHARACTERS || level < 0 || level >= kLevelCount) return 0;
    int64_t sum = 0;
    for (int i = 0; i < g_levelSceneCount[level]; ++i)
        sum += m_scenes[character][g_levelTable[level][i].m_sceneId].m_photoCount;
    return sum;
}

int32_t ScoreInf::highScore(int character, int sceneId) const {
    if (character < 0 || character >= SCORE_CHARACTERS || sceneId < 0 || sceneId >= SCORE_SCENE_IDS) return 0;
    return static_cast<int32_t>(m_scenes[character][sceneId].m_highScore);
}

void ScoreInf::addPlayTime(int64_t hundredths) {
    // Zero and negative spans are ignored; cast to unsigned, a span of -1 would add the largest
    // 64-bit value and turn the total back by one.
    if (hundredths > 0) m_system.m_playTime += static_cast<uint64_t>(hundredths);
}

void ScoreInf::setLastSelection(int level, int index) {
    // Cut to 16 bits, the width these fields have in the file, without a range check. The
    // selection reaches the disk with the next save().
    m_system.m_lastLevel = static_cast<uint16_t>(level);
    m_system.m_lastIndex = static_cast<uint16_t>(index);
}

void ScoreInf::markSongHeard(int track) {
    // Tracks outside the array are ignored. Setting the flag again changes nothing, so the caller
    // need not know whether the song was heard before.
    if (track >= 0 && track < kScoreSongCount) m_system.m_songHeard[track] = 1;
}
