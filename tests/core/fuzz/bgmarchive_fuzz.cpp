// Fuzz target of the music archive's track data (libFuzzer): the input holds a track table and the
// archive it points into. Byte 0 gives the number of table records (1 to 8) and the mode, the
// records follow, the rest is written to a file as the music archive. Every playable track is then
// played the way the game plays it: streamed from the file, or preloaded into memory and played
// from there, for some blocks with loops. Run by scripts/fuzz.sh; the corpus in
// tests/core/fuzz/corpus/bgmarchive_fuzz is replayed as a test.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/kovfile.h"
#include "core/settings.h"
#include "core/sound.h"

namespace {

constexpr size_t kMaxInput = 1u << 20;
constexpr int kMaxRecords = 8;
constexpr int kMemorySlot = 0;
constexpr int kRefills = 12;
constexpr int kFramesPerRefill = 4096;

// One archive file for the whole run (each fuzzing process its own).
const std::string& archivePath() {
    static std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir && *dir ? dir : "/tmp") + "/mvbgmfuzz_XXXXXX";
        int fd = mkstemp(p.data());
        if (fd >= 0) close(fd);
        std::atexit([] { std::remove(archivePath().c_str()); });
        return p;
    }();
    return path;
}

bool writeArchive(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(archivePath().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void play(CSoundManager* m, CStreamingSound* s) {
    if (!s) return;
    s->Play();
    for (int k = 0; k < kRefills; ++k) {
        m->m_null->renderFrames(kFramesPerRefill);
        std::lock_guard<std::mutex> g(s->m_busy);
        s->HandleWaveStreamNotification();
    }
    s->Stop(true);
    delete s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    const int records = 1 + data[0] % kMaxRecords;
    const bool memory = (data[0] & 0x80) != 0;
    const size_t tableBytes = std::min(size - 1, records * BgmFormatInf::kRecordSize);
    const uint8_t* table = data + 1;
    if (!writeArchive(table + tableBytes, size - 1 - tableBytes)) return 0;

    SettingsInf settings;
    settings.m_options = memory ? SettingsInf::kOptMusicInMemory : 0;
    SoundInf s;
    s.setSettings(&settings);
    s.m_manager = new CSoundManager;
    if (s.m_manager->Initialize(AUDIO_OUTPUT_NULL) != 0) return 0;
    s.setBgmTable(table, static_cast<int>(tableBytes));
    std::snprintf(s.m_bgmArchive, BGM_NAME_SIZE, "%s", archivePath().c_str());
    for (size_t i = 0; i < s.m_bgmTable.size(); ++i) {
        const BgmFormatInf& r = s.m_bgmTable[i];
        if (!s.m_bgmValid[i]) continue;
        CStreamingSound* stream = nullptr;
        if (memory) {
            if (s.preloadBgm(r.m_name, kMemorySlot) != 0 || !s.m_bgmData[kMemorySlot]) continue;
            // The record the name found (names may repeat) is the one whose bytes were read.
            const int used = s.m_bgmRecord[kMemorySlot];
            if (used < 0 || used >= static_cast<int>(s.m_bgmTable.size())) __builtin_trap();
            const BgmFormatInf& u = s.m_bgmTable[static_cast<size_t>(used)];
            if (s.m_bgmSize[kMemorySlot] != u.m_size) __builtin_trap();
            s.m_manager->CreateStreamingFromMemory(&stream, s.m_bgmData[kMemorySlot],
                                                   s.m_bgmSize[kMemorySlot], &u, nullptr);
        } else {
            s.m_manager->CreateStreaming(&stream, archivePath().c_str(), &r, nullptr);
        }
        play(s.m_manager, stream);
    }
    s.setSettings(nullptr);
    g_log.clear();
    return 0;
}
