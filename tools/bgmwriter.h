// Writers of the music track table ("mvbgm.fmt", 52-byte records and a zero record) and the
// music archive ("mvbgm.dat", the tracks' raw samples one after another).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/kwave.h"

struct BgmTrackInf {
    std::string m_name;          // at most 15 characters, as the game requests it
    WaveFormatInf m_format;      // PCM
    std::vector<uint8_t> m_pcm;  // raw sample bytes
    uint32_t m_loopStart = 0;    // bytes
    uint32_t m_length = 0;       // bytes played before looping (0 = all)
};

// The PCM format record for the given layout (tag 1, derived block align and byte rate).
WaveFormatInf pcmFormat(int channels, int rate, int bits);

// Lays the tracks out one after another from offset 0 of the archive. Returns 0, or -1 for a name
// longer than 15 characters.
int buildBgm(const std::vector<BgmTrackInf>& tracks, std::vector<uint8_t>* table,
             std::vector<uint8_t>* archive);
// Writes bytes to a file; 0, or -1 when it cannot be written whole.
int writeFileBytes(const char* path, const std::vector<uint8_t>& data);
// The same, written to two files; 0 or -1.
int writeBgmFiles(const std::vector<BgmTrackInf>& tracks, const char* tablePath, const char* archivePath);
