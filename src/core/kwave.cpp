/*
 * Wave bytes are checked and taken apart here, and a track's samples are then served by position.
 * parseWave() finds the format and data chunks and hands back a pointer into the caller's buffer,
 * so that buffer must outlive the result. CWaveFile keeps m_pos relative to the track start for
 * both file and memory sources. Open(), OpenFromMemory() and Reopen() set it through ResetFile(),
 * and Read() advances it, returning 0 at the track's end until the caller resets the position.
 */
#include "core/kwave.h"

#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"

namespace {

void readFormat(const uint8_t* p, bool withExtra, WaveFormatInf* f) {
    f->m_tag = readLe16(p);
    f->m_channels = readLe16(p + 2);
    f->m_rate = readLe32(p + 4);
    f->m_bytesPerSec = readLe32(p + 8);
    f->m_blockAlign = readLe16(p + 12);
    f->m_bits = readLe16(p + 14);
    // Without the extra field bytes 16 and 17 are not read, since a 16-byte chunk may end the
    // buffer.
    f->m_extraSize = withExtra ? readLe16(p + 16) : 0;
}

}  // namespace

bool WaveFormatInf::isPlayablePcm() const {
    // Two channels of 16 bits need a block align of 4. Bytes per second is not checked.
    return m_tag == 1 && (m_channels == 1 || m_channels == 2) && (m_bits == 8 || m_bits == 16) &&
           m_blockAlign == m_channels * m_bits / 8 && m_rate >= 1000 && m_rate <= 192000;
}

int findRiffChunk(const uint8_t* range, size_t rangeLength, const char id[4], const uint8_t** data,
                  uint32_t* length) {
    size_t at = 0;
    // at never passes rangeLength, because a longer chunk ends the walk below, so this unsigned
    // subtraction cannot wrap.
    while (rangeLength - at >= 8) {
        const uint8_t* h = range + at;
        uint32_t len = readLe32(h + 4);
        size_t room = rangeLength - at - 8;
        if (std::memcmp(h, id, 4) == 0) {
            *data = h + 8;
            *length = static_cast<uint32_t>(std::min<size_t>(len, room));
            return 0;
        }
        if (len > room) return -1;
        at += 8 + static_cast<size_t>(len);
    }
    return -1;
}

int parseWave(const uint8_t* file, size_t size, WaveDataInf* out) {
    if (!file || size < 12 || std::memcmp(file, "RIFF", 4) != 0) return kWaveNotRiff;
    if (std::memcmp(file + 8, "WAVE", 4) != 0) return kWaveBadLayout;
    const uint8_t* fmt = nullptr;
    const uint8_t* data = nullptr;
    uint32_t fmtLen = 0, dataLen = 0;
    // Both searches start after "WAVE", so the two chunks may come in either order.
    if (findRiffChunk(file + 12, size - 12, "fmt ", &fmt, &fmtLen) != 0 || fmtLen < 16) return kWaveBadLayout;
    if (findRiffChunk(file + 12, size - 12, "data", &data, &dataLen) != 0) return kWaveBadLayout;
    readFormat(fmt, fmtLen >= 18, &out->m_format);
    if (!out->m_format.isPlayablePcm()) return kWaveBadFormat;
    // Ten bytes with a block align of 4 become 8. The format check has already ruled out a zero
    // divisor.
    dataLen -= dataLen % out->m_format.m_blockAlign;
    if (dataLen == 0) return kWaveBadFormat;
    out->m_data = data;
    out->m_size = dataLen;
    return kWaveOk;
}

bool BgmFormatInf::read(const uint8_t* rec) {
    if (rec[0] == 0) return false;
    std::memcpy(m_name, rec, 16);
    m_name[16] = 0;
    m_offset = readLe32(rec + 16);
    m_size = readLe32(rec + 20);
    m_loopStart = readLe32(rec + 24);
    m_length = readLe32(rec + 28);
    readFormat(rec + 32, true, &m_format);
    return true;
}

void BgmFormatInf::write(uint8_t* rec) const {
    // Zeroing first pads short names and the record's last two bytes, which no field below fills.
    std::memset(rec, 0, kRecordSize);
    std::memcpy(rec, m_name, std::min<size_t>(std::strlen(m_name), 16));
    writeLe32(rec + 16, m_offset);
    writeLe32(rec + 20, m_size);
    writeLe32(rec + 24, m_loopStart);
    writeLe32(rec + 28, m_length);
    writeLe16(rec + 32, m_format.m_tag);
    writeLe16(rec + 34, m_format.m_channels);
    writeLe32(rec + 36, m_format.m_rate);
    writeLe32(rec + 40, m_format.m_bytesPerSec);
    writeLe16(rec + 44, m_format.m_blockAlign);
    writeLe16(rec + 46, m_format.m_bits);
    writeLe16(rec + 48, m_format.m_extraSize);
}

bool BgmFormatInf::isValid(uint64_t archiveSize) const {
    // Comes first because it guarantees a block align of at least 1 for the remainders below.
    if (!m_format.isPlayablePcm()) return false;
    uint32_t ba = m_format.m_blockAlign;
    uint32_t len = playLength();
    if (m_size < ba || len > m_size || m_loopStart >= len) return false;
    if (m_size % ba || len % ba || m_loopStart % ba) return false;
    // The sum is made in 64 bits, as a 32-bit offset plus size could wrap and pass.
    if (archiveSize && static_cast<uint64_t>(m_offset) + m_size > archiveSize) return false;
    return true;
}

CWaveFile::~CWaveFile() { Close(); }

int CWaveFile::openFile() {
    if (m_file) return 0;
    m_file = std::fopen(m_name, "rb");
    return m_file ? 0 : -1;
}

int CWaveFile::Open(const BgmFormatInf* record, const char* fileName) {
    Close();
    m_memory = false;
    m_record = *record;
    // The name is kept so that Reopen() can open the file again after savePosition() closed it.
    std::snprintf(m_name, sizeof m_name, "%s", fileName ? fileName : "");
    if (openFile() != 0) return -1;
    ResetFile(false, 0);
    return 0;
}

int CWaveFile::OpenFromMemory(const uint8_t* data, uint32_t size, const BgmFormatInf* record) {
    Close();
    if (!data) return -1;
    m_memory = true;
    m_memStart = data;
    m_memSize = size;
    m_record = *record;
    ResetFile(false, 0);
    return 0;
}

int CWaveFile::Reopen(const BgmFormatInf* record, uint32_t position) {
    // A handle that is still open is reused; when opening fails, the old record and position stay.
    if (!m_memory && openFile() != 0) return -1;
    m_record = *record;
    ResetFile(false, position);
    return 0;
}

void CWaveFile::ResetFile(bool loop, uint32_t position) {
    uint32_t len = m_record.playLength();
    // A memory block shorter than the record's length limits the track, here and in Read().
    if (m_memory) len = std::min(len, m_memSize);
    // A loop start of 0 falls through to position, so a caller looping a whole track passes 0
    // there.
    uint32_t to = (loop && m_record.m_loopStart > 0) ? m_record.m_loopStart : position;
    m_pos = std::min(to, len);
    if (!m_memory && m_file)
        std::fseek(m_file, static_cast<long>(m_record.m_offset) + static_cast<long>(m_pos), SEEK_SET);
}

uint32_t CWaveFile::Read(uint8_t* buffer, uint32_t count) {
    uint32_t len = m_record.playLength();
    if (m_memory) len = std::min(len, m_memSize);
    // The comparison guards the unsigned subtraction. With 1000 bytes to play and m_pos at 900, a
    // request for 256 yields 100.
    uint32_t n = m_pos < len ? std::min(count, len - m_pos) : 0;
    if (n == 0) return 0;
    if (m_memory) {
        std::memcpy(buffer, m_memStart + m_pos, n);
    } else {
        if (!m_file) return 0;
        // fread may deliver less than asked; advancing by the real count keeps m_pos in step with
        // the file position.
        n = static_cast<uint32_t>(std::fread(buffer, 1, n, m_file));
    }
    m_pos += n;
    return n;
}

void CWaveFile::savePosition() {
    // Passing savedPosition() to Reopen() resumes here. In memory mode just the position is
    // stored, as there is no handle to close.
    m_savedPos = m_pos;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void CWaveFile::Close() {
    if (m_file) {
        std::fclose(m_file);
        // A null handle makes repeated calls harmless, and openFile() takes it as the sign to open
        // anew.
        m_file = nullptr;
    }
}
