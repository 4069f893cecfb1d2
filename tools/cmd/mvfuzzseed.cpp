// Writes the first inputs of the fuzz corpora whose inputs are not data files as they stand: small
// animation files, music archives with their track table in one input, enemy script include lists
// manual pages after their texture format byte, and replays (a form byte, then a file or a payload).
// The fuzzers grow the corpora from these.
//   mvfuzzseed anm|bgmarchive|eclinclude|helppage|replay FOLDER
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "anmbuild.h"
#include "bgmwriter.h"
#include "core/kwave.h"
#include "replaywriter.h"
#include "sprtscript.h"
#include "sptasm.h"

namespace {

// Three small files that differ in structure: several entries with and without pixels of their
// own, a cropped entry named after an image, and one entry with two scripts.
std::vector<std::vector<uint8_t>> anmSeeds() {
    std::vector<std::vector<uint8_t>> out;
    const std::vector<uint8_t> idle = SprtScript().build();
    {
        AnmBuilder b;
        b.entry(16, 16, 1, "@").sprite(0, 0, 8, 8).sprite(8, 8, 8, 8).script(idle);
        // The 4 by 4 image carries 32 bytes, two per texel.
        b.entry(8, 8, 5, "e").embedded(2, 4, 4, std::vector<uint8_t>(32, 0x5A)).sprite(0, 0, 4, 4);
        b.entry(640, 480, 1, "@R").sprite(0, 0, 640, 480);
        out.push_back(b.build());
    }
    {
        AnmBuilder b;
        // The label sits after the first instruction, so the reference in the last one points
        // backwards in the script.
        b.entry(4, 4, 1, "img.png")
            .crop(1, 1)
            .sprite(0, 0, 2, 2)
            .script(SprtScript().op(0, 3, {sI(0)}).label("l").op(1, 4, {sAt("l"), sI(1)}).build());
        out.push_back(b.build());
    }
    {
        AnmBuilder b;
        AnmEntry& e = b.entry(32, 32, 1, "@");
        // The sprites start at x 0, 8, 16 and 24 and fill the 32-texel width; the scripts below
        // show numbers 1 and 2 of them.
        for (int k = 0; k < 4; k++) e.sprite(8.0f * k, 0, 8, 8);
        e.script(SprtScript().op(0, 3, {sI(1)}).op(0, 52, {sI(255), sI(128), sI(0)}).op(2, 63).build());
        e.script(SprtScript().op(0, 3, {sI(2)}).label("l").op(1, 4, {sAt("l"), sI(3)}).build());
        out.push_back(b.build());
    }
    return out;
}

// Makes a track of patterned samples. Lengths and loop points are given in frames and turned into
// bytes here: 2 channels of 16 bits make a block of 4, so 2500 frames become 10000 bytes and loop
// frame 1000 becomes byte 4000. The played length keeps its default of 0.
BgmTrackInf track(const char* name, int channels, int rate, int bits, int frames, int loopFrame) {
    BgmTrackInf t;
    t.m_name = name;
    t.m_format = pcmFormat(channels, rate, bits);
    const int block = channels * bits / 8;
    t.m_pcm.resize(static_cast<size_t>(frames) * block);
    // The cast wraps the ramp, which repeats after 256 bytes.
    for (size_t i = 0; i < t.m_pcm.size(); ++i) t.m_pcm[i] = static_cast<uint8_t>(i * 7);
    t.m_loopStart = static_cast<uint32_t>(loopFrame * block);
    return t;
}

// Byte 0: table records less one, bit 7 for memory mode; the table; the archive.
std::vector<std::vector<uint8_t>> bgmSeeds() {
    std::vector<std::vector<uint8_t>> out;
    // One, two and three tracks with mixed layouts. Loop frame 1999 of 2000 starts the loop at the
    // last frame, byte 3998 of 4000.
    const std::vector<std::vector<BgmTrackInf>> sets = {
        {track("a.wav", 2, 44100, 16, 3000, 0)},
        {track("a.wav", 2, 44100, 16, 2500, 1000), track("b.wav", 1, 22050, 8, 4000, 0)},
        {track("mv580_00.wav", 1, 11025, 16, 2000, 1999), track("x.wav", 2, 22050, 8, 1500, 10),
         track("y.wav", 2, 44100, 16, 1200, 600)},
    };
    for (const auto& tracks : sets) {
        std::vector<uint8_t> table, archive;
        if (buildBgm(tracks, &table, &archive) != 0) continue;
        // The count includes the closing zero record, so one track gives 2 and byte 0 becomes 1,
        // or 0x81 in memory mode. The cap of 8 keeps the count less one within 0 to 7, clear of
        // bit 7.
        const size_t records = std::min<size_t>(8, table.size() / BgmFormatInf::kRecordSize);
        for (uint8_t memory : {uint8_t{0}, uint8_t{0x80}}) {
            std::vector<uint8_t> in = {static_cast<uint8_t>((records - 1) | memory)};
            in.insert(in.end(), table.begin(), table.begin() + records * BgmFormatInf::kRecordSize);
            in.insert(in.end(), archive.begin(), archive.end());
            out.push_back(in);
        }
    }
    return out;
}

// The lists vary in length, and each of the two arguments is left empty once.
std::vector<std::vector<uint8_t>> includeSeeds() {
    return {
        sptEclIncludes({"a.anm"}, {}),
        sptEclIncludes({"a.anm", "b.anm"}, {"sub.ecl"}),
        sptEclIncludes({}, {"fuzz.ecl", "sub.ecl", "other.ecl"}),
        sptEclIncludes({"a.anm", "b.anm", "c.anm", "d.anm", "e.anm"}, {"sub.ecl"}),
    };
}

// Byte 0: the page texture's format; then a page image smaller, larger or as large as the texture.
std::vector<std::vector<uint8_t>> helpPageSeeds() {
    std::vector<std::vector<uint8_t>> out;
    const int sizes[][2] = {{8, 8}, {64, 64}, {100, 30}, {1, 70}};
    for (int format = 0; format < 8; ++format) {
        // Eight formats share four sizes, so each size occurs twice: formats 2 and 6 both get 100
        // by 30.
        const int* wh = sizes[format % 4];
        std::vector<uint32_t> argb(static_cast<size_t>(wh[0]) * wh[1]);
        // Every third texel starts from a lower alpha, so the image mixes opaque and translucent
        // texels: texel 1 is 0xFF010203, texel 3 is 0x40030609.
        for (size_t i = 0; i < argb.size(); ++i)
            argb[i] = (i % 3 ? 0xFF000000u : 0x40000000u) | (i * 0x010203u);
        std::vector<uint8_t> in = {static_cast<uint8_t>(format)};
        const std::vector<uint8_t> png = anmPng(wh[0], wh[1], argb);
        in.insert(in.end(), png.begin(), png.end());
        out.push_back(in);
    }
    return out;
}

// Form byte 0: a whole file; 1: a payload the target packs; 2: a demo (no magic test).
std::vector<std::vector<uint8_t>> replaySeeds() {
    std::vector<std::vector<uint8_t>> out;
    // The lengths are chosen around the 30-frame rate step below: 1 frame needs one rate, 31 is
    // the first length that needs a second, and 95 needs four.
    for (int n : {1, 31, 95}) {
        ReplaySpec s;
        s.level = n % 2;
        s.index = n % 3;
        std::vector<uint8_t> held;
        // The product wraps in a byte, so the held buttons change from frame to frame: frame 6
        // gives 222, frame 7 gives 3.
        for (int i = 0; i < n; ++i) held.push_back(static_cast<uint8_t>(i * 37));
        s.input = replayFrames(held);
        // One rate for each started block of 30 frames, counting down from 60; 95 frames give 60,
        // 59, 58 and 57.
        for (int i = 0; i <= (n - 1) / 30; ++i) s.rates.push_back(static_cast<uint8_t>(60 - i));
        // Added after the frames are encoded and the rates counted, so these three bytes lengthen
        // the input without adding a rate.
        if (n == 95) s.input.insert(s.input.end(), 3, 255);
        const std::vector<uint8_t> payload = replayPayload(s);
        for (uint8_t form : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
            std::vector<uint8_t> in = {form};
            // Forms 0 and 2 carry the same built file and differ in the form byte alone; form 1
            // carries the bare payload. Three lengths in three forms make nine seeds.
            const std::vector<uint8_t> body = form == 1 ? payload : buildReplayBytes(payload);
            in.insert(in.end(), body.begin(), body.end());
            out.push_back(in);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mvfuzzseed anm|bgmarchive|eclinclude|helppage|replay FOLDER\n");
        return 2;
    }
    // The whole set is built in memory before the first write, so an unknown kind leaves the
    // folder untouched.
    std::vector<std::vector<uint8_t>> seeds;
    const std::string kind = argv[1];
    if (kind == "anm") seeds = anmSeeds();
    else if (kind == "bgmarchive") seeds = bgmSeeds();
    else if (kind == "eclinclude") seeds = includeSeeds();
    else if (kind == "helppage") seeds = helpPageSeeds();
    else if (kind == "replay") seeds = replaySeeds();
    else {
        std::fprintf(stderr, "mvfuzzseed: unknown kind %s\n", argv[1]);
        return 2;
    }
    for (size_t i = 0; i < seeds.size(); ++i) {
        // Names depend on position alone, so a second run replaces seed0, seed1 and so on. The
        // folder must already exist, since opening a file does not create it.
        std::string path = std::string(argv[2]) + "/seed" + std::to_string(i);
        // Stops at the first failure; seeds written before it stay in the folder.
        if (writeFileBytes(path.c_str(), seeds[i]) != 0) {
            std::fprintf(stderr, "mvfuzzseed: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
