// LZSS throughput on data shaped like the archive's members and on the members of the built
// archive "mv580e.dat" (grouped by file kind; waves are the slow case), and the time to open a
// large archive. Figures: bytes_per_second of each encode/decode run; time per open of a
// 5,000-member archive. The built archive is looked up beside the program's folder (one level
// above this benchmark) or at $MV_ARCHIVE.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

#include <vector>

#include "arcpack.h"
#include "pack/LzssUtil.h"
#include "pack/_ArcMngr.h"
#include "shared_locks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Message-script and help-text shaped: lines of words from a small vocabulary.
Bytes textData(size_t n) {
    static const char* words[] = {"the ",        "enemy ", "fires ",  "a ",     "ring ",  "of ",
                                  "bullets ",    "photo ", "camera ", "frame ", "score ", "12 ",
                                  "wait 30\r\n", "boss ",  "spell ",  "card ",  "\r\n"};
    std::mt19937 rng(1);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % 17];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

// Texture shaped: 32-bit pixels, smooth gradients with noise in the low bits and transparent areas.
Bytes imageData(size_t n) {
    std::mt19937 rng(2);
    Bytes b(n);
    const size_t w = 256;
    for (size_t i = 0; i + 4 <= n; i += 4) {
        size_t px = i / 4, x = px % w, y = px / w;
        bool clear = ((x / 32) + (y / 32)) % 3 == 0;
        b[i + 0] = clear ? 0 : uint8_t(x + (rng() & 3));
        b[i + 1] = clear ? 0 : uint8_t(y);
        b[i + 2] = clear ? 0 : uint8_t((x + y) / 2);
        b[i + 3] = clear ? 0 : 0xFF;
    }
    return b;
}

// Compiled-script shaped: 16-byte instruction records with small opcodes and varied operands.
Bytes scriptData(size_t n) {
    std::mt19937 rng(3);
    Bytes b(n);
    for (size_t i = 0; i + 16 <= n; i += 16) {
        uint32_t time = uint32_t(i / 64), op = rng() % 40, arg = rng() % 8 ? rng() % 100 : rng();
        std::memcpy(&b[i], &time, 4);
        b[i + 4] = uint8_t(op);
        b[i + 5] = 0;
        b[i + 6] = 16;
        b[i + 7] = 0xFF;
        std::memcpy(&b[i + 8], &arg, 4);
        float f = float(rng() % 64) * 0.5f;
        std::memcpy(&b[i + 12], &f, 4);
    }
    return b;
}

const Bytes& sample(int kind) {
    static const Bytes text = textData(4 << 20), image = imageData(4 << 20), script = scriptData(4 << 20);
    return kind == 0 ? text : kind == 1 ? image : script;
}

const char* kindName(int kind) { return kind == 0 ? "text" : kind == 1 ? "image" : "script"; }

void BM_LzssEncode(benchmark::State& state) {
    const Bytes& in = sample(int(state.range(0)));
    uint32_t packed = 0;
    for (auto _ : state) {
        uint8_t* p = lzssEncode(in.data(), uint32_t(in.size()), &packed);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.SetLabel(kindName(int(state.range(0))));
    state.counters["ratio"] = double(packed) / double(in.size());
}

void BM_LzssDecode(benchmark::State& state) {
    const Bytes& in = sample(int(state.range(0)));
    uint32_t packed = 0;
    uint8_t* p = lzssEncode(in.data(), uint32_t(in.size()), &packed);
    Bytes out(in.size());
    for (auto _ : state) {
        int result = 0;
        lzssDecode(p, packed, out.data(), uint32_t(out.size()), &result);
        benchmark::DoNotOptimize(out.data());
        if (result != LZSS_OK) state.SkipWithError("decode failed");
    }
    std::free(p);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.SetLabel(kindName(int(state.range(0))));
}

// Opening an archive of `range(0)` small members: header, directory decode and entry parsing.
void BM_ArchiveOpen(benchmark::State& state) {
    std::vector<ArcPackMember> members;
    for (int64_t i = 0; i < state.range(0); ++i) {
        std::string name = "stage" + std::to_string(i % 14) + "_scene" + std::to_string(i) + ".anm";
        members.push_back({name, Bytes(textData(64 + i % 200))});
    }
    std::string path = (std::filesystem::temp_directory_path() / "mvbench-open.dat").string();
    std::string err;
    if (arcPackWriteFile(path, members, &err) != 0) {
        state.SkipWithError(err.c_str());
        return;
    }
    ARCFILE_INFO arc;
    for (auto _ : state) {
        if (!openArcFile(path.c_str(), &arc)) state.SkipWithError("open failed");
        closeArcFile(&arc);
    }
    std::remove(path.c_str());
}

// The built archive's members, unpacked, by file kind (the name's extension).
const std::map<std::string, std::vector<Bytes>>& archiveMembers() {
    static std::map<std::string, std::vector<Bytes>> kinds;
    static bool loaded = false;
    if (loaded) return kinds;
    loaded = true;
    std::string path;
    if (const char* env = std::getenv("MV_ARCHIVE")) {
        path = env;
    } else {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return kinds;
        path = std::filesystem::path(std::string(self, size_t(n))).parent_path().parent_path() / "mv580e.dat";
    }
    ARCFILE_INFO arc;
    if (!openArcFile(path.c_str(), &arc)) return kinds;
    for (int32_t i = 0; i < arc.m_count; ++i) {
        const char* name = arc.m_entries[i].m_name;
        uint32_t size = arc.m_entries[i].m_size;
        if (!name || size == 0) continue;
        Bytes b(size);
        if (!readArcMember(name, &arc, b.data())) continue;
        std::string ext = std::filesystem::path(name).extension().string();
        kinds[ext.empty() ? "(none)" : ext].push_back(std::move(b));
    }
    closeArcFile(&arc);
    return kinds;
}

void memberRun(benchmark::State& state, bool encode) {
    const auto& kinds = archiveMembers();
    if (kinds.empty()) {
        state.SkipWithError("built archive not found (set MV_ARCHIVE)");
        return;
    }
    if (state.range(0) >= int64_t(kinds.size())) {
        state.SkipWithError("no such kind");
        return;
    }
    auto it = kinds.begin();
    std::advance(it, state.range(0));
    struct Packed {
        uint8_t* p;
        uint32_t n;
    };
    std::vector<Packed> packed;
    int64_t total = 0, packedTotal = 0;
    for (const Bytes& b : it->second) {
        uint32_t n = 0;
        packed.push_back({lzssEncode(b.data(), uint32_t(b.size()), &n), n});
        total += int64_t(b.size());
        packedTotal += n;
    }
    Bytes out;
    for (auto _ : state) {
        for (size_t i = 0; i < packed.size(); ++i) {
            const Bytes& b = it->second[i];
            if (encode) {
                uint32_t n = 0;
                uint8_t* p = lzssEncode(b.data(), uint32_t(b.size()), &n);
                benchmark::DoNotOptimize(p);
                std::free(p);
            } else {
                out.resize(b.size());
                int result = 0;
                lzssDecode(packed[i].p, packed[i].n, out.data(), uint32_t(out.size()), &result);
                benchmark::DoNotOptimize(out.data());
                if (result != LZSS_OK) state.SkipWithError("decode failed");
            }
        }
    }
    for (Packed& p : packed) std::free(p.p);
    state.SetBytesProcessed(int64_t(state.iterations()) * total);
    state.SetLabel(it->first + " x" + std::to_string(it->second.size()));
    state.counters["ratio"] = double(packedTotal) / double(total);
}

void BM_LzssEncodeMembers(benchmark::State& state) { memberRun(state, true); }
void BM_LzssDecodeMembers(benchmark::State& state) { memberRun(state, false); }

// One case per file kind in the archive (the kinds are known once it is read, so a few spare
// indices are registered and skipped when absent).
constexpr int kMaxKinds = 8;

}  // namespace

BENCHMARK(BM_LzssEncodeMembers)->DenseRange(0, kMaxKinds - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssDecodeMembers)->DenseRange(0, kMaxKinds - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveOpen)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
