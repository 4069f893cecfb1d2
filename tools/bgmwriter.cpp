/*
 * Builds the track table and the sample archive in memory, then writes each to disk as one block.
 */
#include "bgmwriter.h"

#include <cstdio>

WaveFormatInf pcmFormat(int channels, int rate, int bits) {
    WaveFormatInf f;
    f.m_tag = 1;
    f.m_channels = static_cast<uint16_t>(channels);
    f.m_rate = static_cast<uint32_t>(rate);
    f.m_bits = static_cast<uint16_t>(bits);
    // The block size comes first because the byte rate is derived from it: 2 channels of 16 bits
    // give 4 bytes, and at 44100 that is 176400 per second.
    f.m_blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.m_bytesPerSec = f.m_rate * f.m_blockAlign;
    return f;
}

int buildBgm(const std::vector<BgmTrackInf>& tracks, std::vector<uint8_t>* table,
             std::vector<uint8_t>* archive) {
    // The extra record stays zero and closes the table.
    table->assign((tracks.size() + 1) * BgmFormatInf::kRecordSize, 0);
    archive->clear();
    for (size_t i = 0; i < tracks.size(); ++i) {
        const BgmTrackInf& t = tracks[i];
        // A refusal here leaves both outputs partly filled.
        if (t.m_name.size() > 15 || t.m_name.empty()) return -1;
        BgmFormatInf r;
        std::snprintf(r.m_name, sizeof r.m_name, "%s", t.m_name.c_str());
        // Must be read before this track's samples are appended, while the archive's size is still
        // the sum of the earlier tracks.
        r.m_offset = static_cast<uint32_t>(archive->size());
        r.m_size = static_cast<uint32_t>(t.m_pcm.size());
        r.m_loopStart = t.m_loopStart;
        r.m_length = t.m_length;
        r.m_format = t.m_format;
        r.write(table->data() + i * BgmFormatInf::kRecordSize);
        archive->insert(archive->end(), t.m_pcm.begin(), t.m_pcm.end());
    }
    return 0;
}

int writeFileBytes(const char* path, const std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    size_t n = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), f);
    // Buffered bytes may fail to reach the disk until the close, so its result counts too.
    int rc = std::fclose(f);
    return (n == data.size() && rc == 0) ? 0 : -1;
}

int writeBgmFiles(const std::vector<BgmTrackInf>& tracks, const char* tablePath, const char* archivePath) {
    std::vector<uint8_t> table, archive;
    // A bad name is caught before either file is opened.
    if (buildBgm(tracks, &table, &archive) != 0) return -1;
    if (writeFileBytes(tablePath, table) != 0) return -1;
    return writeFileBytes(archivePath, archive);
}
