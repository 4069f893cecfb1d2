// Wave data readers: the RIFF WAVE parser for sound-effect files, the music track record of the
// track table, and CWaveFile, which reads one track's samples from the music archive on disk or
// from a track held in memory, looping from the track's loop start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The format block of a wave: the first 18 bytes of a "fmt " chunk, or bytes 32-49 of a track
// record (tag, channels, samples per second, bytes per second, block align, bits, extra size).
struct WaveFormatInf {
    uint16_t m_tag = 0;
    uint16_t m_channels = 0;
    uint32_t m_rate = 0;
    uint32_t m_bytesPerSec = 0;
    uint16_t m_blockAlign = 0;
    uint16_t m_bits = 0;
    uint16_t m_extraSize = 0;

    // Plain PCM the mixer can play: tag 1, 1-2 channels, 8 or 16 bits, a consistent block align
    // and a rate of 1,000 to 192,000 Hz.
    bool isPlayablePcm() const;
};

// Finds the first chunk with the four-character id among {id, u32 length, data} chunks, stepping
// length + 8 (no pad byte). A chunk whose length runs past the range yields what the range holds
// when it is the chunk looked for, and ends the walk otherwise. Returns 0 with *data and *length,
// or -1 when fewer than 8 bytes remain before the chunk is found.
int findRiffChunk(const uint8_t* range, size_t rangeLength, const char id[4], const uint8_t** data,
                  uint32_t* length);

// A sound-effect wave file checked and taken apart.
struct WaveDataInf {
    WaveFormatInf m_format;
    const uint8_t* m_data = nullptr;  // points into the file
    uint32_t m_size = 0;              // whole blocks only
};

enum : int {
    kWaveOk = 0,
    kWaveNotRiff = -1,    // no "RIFF" at byte 0 (or shorter than 12 bytes)
    kWaveBadLayout = -2,  // no "WAVE", "fmt " or "data", or a short "fmt " chunk
    kWaveBadFormat = -3,  // not plain PCM the mixer plays, or no whole block of data
};

// Parses "RIFF", "WAVE" at byte 8, and the "fmt " (16 bytes or more; extra size 0 when absent)
// and "data" chunks among the chunks after "WAVE". Returns one of the codes above.
int parseWave(const uint8_t* file, size_t size, WaveDataInf* out);

// One 52-byte record of the track table "mvbgm.fmt".
struct BgmFormatInf {
    static constexpr size_t kRecordSize = 52;
    char m_name[17] = {};      // 16 bytes on file, always terminated here
    uint32_t m_offset = 0;     // of the track's samples in the music archive
    uint32_t m_size = 0;       // bytes a preload reads
    uint32_t m_loopStart = 0;  // bytes from the track start where playback goes on after the end
    uint32_t m_length = 0;     // bytes played before looping (0 = the whole size)
    WaveFormatInf m_format;

    // Reads one record (52 bytes at rec); false when its name begins with a zero byte.
    bool read(const uint8_t* rec);
    void write(uint8_t* rec) const;
    // The length actually played: the length field, or the size when the field is 0.
    uint32_t playLength() const { return m_length ? m_length : m_size; }
    // A record that can be played: playable PCM, a size of at least one block, offset + size
    // within archiveSize (when archiveSize is not 0), loop start below the length played and
    // that length within the size, all of them multiples of the block align.
    bool isValid(uint64_t archiveSize) const;
};

// Reads one track. File mode reads the music archive through its own handle; memory mode reads a
// preloaded track. Positions are bytes from the track's start.
class CWaveFile {
public:
    CWaveFile() = default;
    ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // File mode: opens fileName, keeps the record, seeks to the track's start. 0, or -1.
    int Open(const BgmFormatInf* record, const char* fileName);
    // Memory mode over data (size bytes, the record's track from its start); not owned.
    int OpenFromMemory(const uint8_t* data, uint32_t size, const BgmFormatInf* record);
    // Takes the new record and goes to position, reopening the file when it was closed.
    int Reopen(const BgmFormatInf* record, uint32_t position);
    // To the loop start when loop is set and the record has one; else to position.
    void ResetFile(bool loop, uint32_t position);
    // Copies up to count bytes of the track (never past its played length); bytes read.
    uint32_t Read(uint8_t* buffer, uint32_t count);
    uint32_t GetSize() const { return m_record.playLength(); }
    // Remembers the current position (for a pause) and closes an owned file.
    void savePosition();
    uint32_t savedPosition() const { return m_savedPos; }
    uint32_t tell() const { return m_pos; }
    void Close();
    bool isOpen() const { return m_memory || m_file != nullptr; }
    const BgmFormatInf& record() const { return m_record; }

private:
    int openFile();

    BgmFormatInf m_record;
    bool m_memory = false;
    const uint8_t* m_memStart = nullptr;
    uint32_t m_memSize = 0;
    FILE* m_file = nullptr;
    char m_name[256] = {};
    uint32_t m_pos = 0;  // next byte to read, from the track's start
    uint32_t m_savedPos = 0;
};
