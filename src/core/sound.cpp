/*
 * Plays the game's sound effects and its music through one mixer. A start-up thread opens the
 * output and makes a buffer for each effect id from wave files that a second thread loads;
 * completeInit waits for both and applies the volume settings. Effect requests and music commands
 * are left in small tables guarded by LOCK_MUSIC, and update starts the effects and moves the
 * music command at the head of the queue on by a stage. Music is one stream over a ring buffer,
 * refilled by a notification thread that shares the stream through its m_busy mutex. Where both
 * locks are needed, LOCK_MUSIC is taken first.
 */
#include "core/sound.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kovlib.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/system.h"

// CSound::SetVolume reads the music volume from this object directly, not through its manager.
SoundInf g_sound;
// Read by startInitThread and again on the start-up thread by initDevice, so a different kind has
// to be chosen before startInitThread is called.
AudioOutputKind SoundInf::s_outputKind = AUDIO_OUTPUT_SDL;

// --- tables

const char* const g_seWaveNames[SE_WAVE_COUNT] = {
    "se_plst00.wav",   "se_enep00.wav",   "se_pldead00.wav",   "se_power0.wav",   "se_power1.wav",
    "se_tan00.wav",    "se_tan01.wav",    "se_tan02.wav",      "se_ok00.wav",     "se_cancel00.wav",
    "se_select00.wav", "se_gun00.wav",    "se_cat00.wav",      "se_lazer00.wav",  "se_lazer01.wav",
    "se_enep01.wav",   "se_damage00.wav", "se_item00.wav",     "se_item01.wav",   "se_kira00.wav",
    "se_kira01.wav",   "se_kira02.wav",   "se_timeout.wav",    "se_graze.wav",    "se_powerup.wav",
    "se_pause.wav",    "se_cardget.wav",  "se_option.wav",     "se_damage01.wav", "se_timeout2.wav",
    "se_invalid.wav",  "se_slash.wav",    "se_ch00.wav",       "se_ch01.wav",     "se_extend.wav",
    "se_cardget.wav",  "se_nep00.wav",    "se_bonus.wav",      "se_bonus2.wav",   "se_enep02.wav",
    "se_ufo.wav",      "se_lazer02.wav",  "se_changeitem.wav", "se_ufoalert.wav", "se_piyo.wav",
    "se_nodamage.wav", "se_boon00.wav",   "se_don00.wav",      "se_boon01.wav",   "se_shutter.wav",
    "se_focus.wav",    "se_nice.wav",     "se_focusin.wav",    "se_focusfix.wav", "se_focusfix2.wav",
    "se_focusrot.wav", "se_ch02.wav",     "se_cat01.wav",
};

// The first column is the id, the second the index into g_seWaveNames. Rows are not in id order,
// but ids 0 to 68 each have one; linkSlots depends on that, since later code uses m_def without a
// null check. Several ids may share a wave at different levels: 22, 25 and 28 all use wave 5.
const SeDefInf g_seDefs[SE_ID_COUNT] = {
    {0, 0, -1900, 0, 0},   {1, 0, -2100, 0, 0},   {3, 1, -1200, 0, 0},   {4, 1, -1500, 0, 0},
    {2, 2, -1100, 0, 0},   {29, 3, -700, 0, 0},   {30, 4, -700, 0, 0},   {22, 5, -1900, 0, 0},
    {23, 6, -2200, 0, 0},  {24, 7, -2400, 0, 0},  {7, 8, -500, 0, 0},    {9, 9, -400, 0, 0},
    {10, 10, -800, 0, 0},  {33, 11, -1500, 0, 0}, {34, 12, -300, 0, 0},  {28, 5, -1100, 0, 0},
    {19, 13, -1300, 0, 0}, {20, 14, -1400, 0, 0}, {5, 15, -900, 0, 0},   {35, 16, -880, 0, 0},
    {37, 45, -880, 0, 0},  {38, 17, -1500, 0, 0}, {39, 18, -200, 0, 0},  {25, 5, -300, 0, 0},
    {26, 6, -1800, 0, 0},  {27, 7, -1800, 0, 0},  {40, 19, -1100, 0, 0}, {41, 20, -1300, 0, 0},
    {42, 21, -1500, 0, 0}, {11, 22, -500, 0, 0},  {44, 23, -1100, 0, 0}, {13, 24, -800, 0, 0},
    {45, 23, -1200, 0, 0}, {43, 19, -500, 0, 0},  {14, 25, -800, 0, 0},  {15, 26, -800, 0, 0},
    {16, 27, -800, 0, 0},  {36, 28, -500, 0, 0},  {12, 29, -300, 0, 0},  {17, 30, 0, 0, 0},
    {46, 31, 0, 0, 0},     {47, 31, -600, 0, 0},  {8, 8, -300, 0, 0},    {31, 32, -300, 0, 0},
    {32, 33, -300, 0, 0},  {18, 34, -100, 0, 0},  {48, 35, 0, 0, 0},     {51, 36, -200, 0, 0},
    {49, 37, 0, 0, 0},     {50, 38, 0, 0, 0},     {6, 39, -500, 0, 0},   {52, 40, -400, 0, 0},
    {21, 41, -3000, 0, 1}, {53, 42, -300, 0, 0},  {54, 43, -1400, 0, 1}, {55, 44, -300, 0, 0},
    {56, 46, -500, 0, 0},  {57, 47, 0, 0, 0},     {58, 48, 0, 0, 0},     {59, 48, -300, 0, 0},
    {60, 49, -300, 0, 0},  {61, 50, -300, 0, 0},  {62, 51, -500, 0, 0},  {63, 52, -500, 0, 0},
    {64, 53, 0, 0, 0},     {65, 54, 0, 0, 0},     {66, 55, 0, 0, 1},     {67, 56, -300, 0, 0},
    {68, 57, -300, 0, 0},
};

// A linear search, because the row number is not the id: id 2 sits in the fifth row. linkSlots
// keeps the result per slot, so the search is not repeated for each sound played.
const SeDefInf* findSeDef(int id) {
    for (const SeDefInf& d : g_seDefs)
        if (d.m_id == id) return &d;
    return nullptr;
}

// Scales a level by a volume percentage along a curve, in mixer level units where 0 is full. The
// level is shifted up by 5000, multiplied by 1 - (1 - percent/100)^power and shifted back. At 50
// percent, level 0 and power 2 the factor is 0.75, so 3750 - 5000 = -1250. At 100 percent the
// level comes back unchanged.
int volumeLevel(int percent, int level, int power) {
    percent = std::clamp(percent, 0, 100);
    // Zero percent has to be handled apart: the formula below would give -5000 for it, whatever
    // the level.
    if (percent == 0) return mvp::kLevelMin;
    float rest = 1.0f - static_cast<float>(percent) / 100.0f;
    float r = rest;
    for (int i = 1; i < power; ++i) r = r * rest;
    float k = 1.0f - r;
    float scaled = k * static_cast<float>(level + 5000);
    int v = static_cast<int>(scaled) - 5000;
    return std::clamp(v, mvp::kLevelMin, 0);
}

namespace {

// Stands in while m_settings is null: music and effects on, music at 100 and effects at 80
// percent, music streamed rather than held in memory.
const SettingsInf& defaultSettings() {
    static const SettingsInf c;
    return c;
}

// Pan of a play-field x: truncate(x * 1000 / 192), within the pan range.
int panOfX(float x) {
    float p = x * 1000.0f / 192.0f;
    // The negated test also catches NaN, whose conversion to int would be undefined; it becomes
    // the centre, 0. Ordinary positions stay far from the limits: x = 96 gives 500 and x = 192
    // gives 1000.
    if (!(p > -10000.0f)) return p != p ? 0 : -mvp::kPanMax;  // also NaN
    if (p > 10000.0f) return mvp::kPanMax;
    return static_cast<int>(p);
}

mvp::PcmFormat pcmOf(const WaveFormatInf& f) {
    return mvp::PcmFormat{f.m_channels, static_cast<int>(f.m_rate), f.m_bits};
}

// Waits until a worker has ended (its running flag is clear), in 100-ms steps with a 1-ms sleep;
// false when maxMs passed first.
bool waitEnded(ThreadInf& t, int maxMs) {
    // The flag is polled about every millisecond. A thread that has already ended gives true at
    // once, even when maxMs is 0.
    mvp::SteadyClock c;
    int64_t t0 = c.nowMicros();
    while (t.m_running.load()) {
        if (c.nowMicros() - t0 > static_cast<int64_t>(maxMs) * 1000) return false;
        mvp::SteadyClock().sleepMs(1);
    }
    return true;
}

}  // namespace

// --- music buffers

uint32_t streamBlockSize(const WaveFormatInf& f) {
    // A block is a quarter second of sound (four seconds divided by 16), cut down to whole sample
    // frames so that a refill cannot split one. At 22050 Hz with 4-byte frames, 352800 / 16 =
    // 22050, which becomes 22048. A zero block alignment counts as 1, which avoids a division by
    // zero.
    uint32_t ba = f.m_blockAlign ? f.m_blockAlign : 1;
    uint32_t c = ba * f.m_rate * 4;
    uint32_t b = c / 16;
    return b - b % ba;
}

// Takes over the wave file, which the destructor deletes. The buffer is filled from the start of
// the track here, so m_bufferSize has to be set first.
CSound::CSound(CSoundManager* manager, mvp::AudioBuffer* buffer, const BufferDescInf& desc,
               CWaveFile* waveFile)
    : m_waveFile(waveFile), m_desc(desc), m_manager(manager) {
    m_buffers[0] = buffer;
    m_numBuffers = buffer ? 1 : 0;
    m_bufferSize = desc.m_size;
    if (buffer) FillBufferWithSound(buffer, false);
}

// The buffers go back through the manager's mixer, so a sound has to be destroyed before its
// manager; SoundInf::shutdown keeps that order.
CSound::~CSound() {
    if (m_manager)
        for (int i = 0; i < m_numBuffers; ++i) m_manager->m_mixer.release(m_buffers[i]);
    delete m_waveFile;
}

// Replaces each buffer by a new one made from m_desc, with the same event for its notifications.
// The new buffers hold no track data yet, so FillBufferWithSound has to follow before Play. On
// failure m_numBuffers becomes 0, which makes the other methods refuse or do nothing until
// useTrackFormat tries again.
int CSound::RecreateBuffers() {
    m_playing = 0;
    for (int i = 0; i < m_numBuffers; ++i) {
        m_manager->m_mixer.release(m_buffers[i]);
        m_buffers[i] = m_manager->createStreamBuffer(m_desc, m_event);
        if (!m_buffers[i]) {
            m_numBuffers = 0;
            return -1;
        }
    }
    m_bufferSize = m_desc.m_size;
    return 0;
}

// Loads the whole buffer from the start of the track and leaves the file just behind what was
// read, where the first streamed refill goes on. Without repeat, or when looping yields nothing
// more, the rest is filled with silence.
int CSound::FillBufferWithSound(mvp::AudioBuffer* buffer, bool repeat) {
    if (!buffer || !m_waveFile) return -1;
    RestoreBuffer(buffer);
    std::vector<uint8_t> data(m_bufferSize);
    m_waveFile->ResetFile(false, 0);
    uint32_t got = m_waveFile->Read(data.data(), m_bufferSize);
    // Looping short tracks goes on from the loop start; a rewind that yields nothing ends it.
    while (repeat && got > 0 && got < m_bufferSize) {
        m_waveFile->ResetFile(true, 0);
        uint32_t n = m_waveFile->Read(data.data() + got, m_bufferSize - got);
        if (n == 0) break;
        got += n;
    }
    // Silence is the middle of the sample range: 128 for 8-bit samples, which are unsigned, and 0
    // for the signed wider ones.
    if (got < m_bufferSize)
        std::memset(data.data() + got, m_desc.m_format.bits == 8 ? 128 : 0, m_bufferSize - got);
    buffer->write(0, data.data(), m_bufferSize);
    return 0;
}

bool CSound::RestoreBuffer(mvp::AudioBuffer*) { return false; }

// Prefers a buffer that is not playing and takes a random one when all are busy. The zero check
// also keeps the modulo from dividing by zero.
mvp::AudioBuffer* CSound::GetFreeBuffer() {
    if (!m_numBuffers) return nullptr;
    for (int i = 0; i < m_numBuffers; ++i)
        if (!m_buffers[i]->isPlaying()) return m_buffers[i];
    return m_buffers[std::rand() % m_numBuffers];
}

// Starts at full level, cancelling a fade that may have left the volume low. The buffer has to
// loop whatever the track does, because it is a ring that the refills keep running; bit 0 of
// m_flags tells Resume to loop it as well.
int CSound::Play() {
    mvp::AudioBuffer* b = GetFreeBuffer();
    if (!b) return -1;
    m_fadeMode = 0;
    m_fadeLeft = 0;
    SetVolume(0);
    m_playing = 1;
    m_priority = 0;
    m_flags = 1;
    b->play(true);
    return 0;
}

// The base is a level from 0 down to -5000, such as a fade step, and the user's music volume is
// applied on top with a squared curve. Calling it with 0 therefore just applies a changed music
// volume.
int CSound::SetVolume(int base) {
    if (!m_numBuffers) return -1;
    m_buffers[0]->setVolume(volumeLevel(g_sound.m_bgmVolume, base, 2));
    return 0;
}

// Stops and rewinds the buffers. Clearing m_paused makes a later Resume do nothing. The file stays
// open unless closeFile is set, so a caller that is about to switch tracks passes false.
int CSound::Stop(bool closeFile) {
    m_playing = 0;
    m_paused = 0;
    for (int i = 0; i < m_numBuffers; ++i) {
        m_buffers[i]->stop();
        m_buffers[i]->setPosition(0);
    }
    m_fadeMode = 0;
    if (closeFile && m_waveFile) m_waveFile->Close();
    return 0;
}

// Clearing m_playing keeps the notification thread from refilling. The buffer is not rewound, and
// the file's read position is saved so that Resume can continue the track where the refills left
// off.
int CSound::Pause() {
    if (!m_playing || !m_numBuffers) return 0;
    m_playing = 0;
    m_paused = 1;
    m_buffers[0]->stop();
    if (m_waveFile) m_waveFile->savePosition();
    return 0;
}

// The file is reopened at the saved position before m_playing is set, because the notification
// thread refills from it as soon as that flag is up. Without a preceding Pause this does nothing
// and returns 0.
int CSound::Resume() {
    if (!m_paused || !m_numBuffers) return 0;
    m_paused = 0;
    if (m_waveFile && m_waveFile->Reopen(&m_waveFile->record(), m_waveFile->savedPosition()) != 0) return -1;
    m_playing = 1;
    m_buffers[0]->play(m_flags & 1);
    return 0;
}

int CSound::Reset() {
    for (int i = 0; i < m_numBuffers; ++i) m_buffers[i]->setPosition(0);
    return 0;
}

// One frame of a fade; the caller holds m_busy. Mode 1 goes from 0 down to -5000 and then stops
// the sound, mode 2 rises from -5000 to 0, mode 3 from -1000 to 0, and mode 4 sinks from 0 to
// -1000 and stays there. In mode 1 with 30 of 60 frames left, part(5000) is 2500 and the level
// -2500.
void CSound::stepFade() {
    if (!m_fadeMode || m_fadeDuration <= 0) return;
    --m_fadeLeft;
    if (m_fadeLeft < 0) m_fadeLeft = 0;
    // Long fades (seconds from data, divided by a small game speed) need 64 bits for the product.
    auto part = [this](int64_t scale) {
        // Multiplying before dividing keeps the precision. With a scale of 5000 the product would
        // pass the 32-bit range beyond 429496 frames.
        return static_cast<int>(static_cast<int64_t>(m_fadeLeft) * scale / m_fadeDuration);
    };
    switch (m_fadeMode) {
        case 1:
            if (m_fadeLeft >= 1) {
                SetVolume(part(5000) - 5000);
            } else {
                // The end of a fade-out stops the buffer without rewinding it or closing the file,
                // and clears m_playing so that the refills end too.
                m_fadeMode = 0;
                if (m_numBuffers) m_buffers[0]->stop();
                m_playing = 0;
            }
            return;
        case 2: SetVolume(part(-5000)); break;
        case 3: SetVolume(part(-1000)); break;
        case 4: SetVolume(part(1000) - 1000); break;
        default: break;
    }
    if (m_fadeLeft == 0) m_fadeMode = 0;
}

CStreamingSound::CStreamingSound(CSoundManager* manager, mvp::AudioBuffer* buffer, const BufferDescInf& desc,
                                 CWaveFile* waveFile, mvp::AudioEvent* event)
    : CSound(manager, buffer, desc, waveFile), m_blockSize(desc.m_blockSize) {
    // The first buffer was already tied to the event by createStreamBuffer. The pointer is kept
    // for RecreateBuffers, which ties new buffers to the same one.
    m_event = event;
}

CStreamingSound::~CStreamingSound() = default;

// Refills the part of the ring that has been played; the caller holds m_busy. The distance from
// m_nextWrite to the play cursor, taken round the ring, is what may be overwritten. With blocks of
// 100 in a ring of 400, m_nextWrite 300 and the cursor at 120, it is 220: the blocks at 300 and 0
// are written, then 20 is left and the loop ends.
int CStreamingSound::HandleWaveStreamNotification() {
    if (!m_numBuffers || !m_blockSize || !m_waveFile) return -1;
    mvp::AudioBuffer* b = m_buffers[0];
    uint32_t pos = b->position();
    std::vector<uint8_t> block(m_blockSize);
    // Every block the cursor has left behind since the last call (wake-ups may coalesce).
    for (int n = 0; n < BGM_STREAM_BLOCKS; ++n) {
        uint32_t played = (pos + m_bufferSize - m_nextWrite) % m_bufferSize;
        // Less than a whole block behind means the cursor is still inside the block at
        // m_nextWrite, which must not be overwritten while it sounds.
        if (played < m_blockSize) break;
        // A read that comes up short has reached the end of the track; the loop below goes on from
        // the loop start, more than once if the looped part is shorter than a block.
        uint32_t got = m_waveFile->Read(block.data(), m_blockSize);
        while (got < m_blockSize) {
            m_waveFile->ResetFile(true, 0);
            uint32_t more = m_waveFile->Read(block.data() + got, m_blockSize - got);
            if (more == 0) break;  // nothing to loop: silence instead of spinning
            got += more;
        }
        if (got < m_blockSize)
            std::memset(block.data() + got, m_desc.m_format.bits == 8 ? 128 : 0, m_blockSize - got);
        b->write(m_nextWrite, block.data(), m_blockSize);
        m_nextWrite = (m_nextWrite + m_blockSize) % m_bufferSize;
    }
    // Counts the bytes played since Reset. Adding m_bufferSize before the modulo keeps the
    // unsigned difference right when the cursor has wrapped: from 350 to 50 in a ring of 400 is
    // 100.
    m_played += (pos + m_bufferSize - m_lastPlayPos) % m_bufferSize;
    m_lastPlayPos = pos;
    return 0;
}

// Puts the file, the ring counters and the play cursor back to the start together.
// FillBufferWithSound has to follow before Play, because m_nextWrite = 0 assumes a full ring whose
// first block is the first to be replaced.
int CStreamingSound::Reset() {
    m_lastPlayPos = 0;
    m_played = 0;
    m_nextWrite = 0;
    m_fillSilence = 0;
    if (m_waveFile) m_waveFile->ResetFile(false, 0);
    return CSound::Reset();
}

// Makes the buffer fit the format of the next track and keeps the present one when channels, rate
// and bits agree. The file is not touched; callers reopen it afterwards. A negative result means
// no buffer is left.
int CStreamingSound::useTrackFormat(const BgmFormatInf& record) {
    BufferDescInf d;
    d.m_format = pcmOf(record.m_format);
    d.m_blockSize = streamBlockSize(record.m_format);
    d.m_size = d.m_blockSize * BGM_STREAM_BLOCKS;
    if (d.m_format.channels == m_desc.m_format.channels && d.m_format.rate == m_desc.m_format.rate &&
        d.m_format.bits == m_desc.m_format.bits && m_numBuffers)
        return 0;
    // m_desc has to be set before RecreateBuffers, which takes both the new buffers and
    // m_bufferSize from it.
    m_desc = d;
    m_blockSize = d.m_blockSize;
    // After an earlier failure the count is 0 and RecreateBuffers would loop over nothing and
    // report success; a count of 1 makes it try again.
    if (m_numBuffers == 0) m_numBuffers = 1;
    return RecreateBuffers();
}

CSoundManager::~CSoundManager() {
    // The output was given the address of m_mixer, so it is closed before the members are
    // destroyed.
    if (m_output) m_output->close();
}

// Returns 0 when the wanted output is open, 1 when the device could not be opened and a silent
// output stands in, and -1 for no output at all. With 1 the game runs on as usual, just without
// sound.
int CSoundManager::Initialize(AudioOutputKind kind) {
    if (kind == AUDIO_OUTPUT_NONE) return -1;
    if (kind == AUDIO_OUTPUT_SDL) {
        m_output = mvp::openSdlOutput(&m_mixer);
        if (m_output) return 0;
    }
    auto n = std::make_unique<mvp::NullOutput>(&m_mixer);
    m_null = n.get();
    if (kind == AUDIO_OUTPUT_SDL) n->start();
    m_output = std::move(n);
    return kind == AUDIO_OUTPUT_SDL ? 1 : 0;
}

// For a streaming buffer, notifications are set on the last byte of each block, so the event fires
// as the cursor leaves a block: with blocks of 100 at 99, 199, 299 and so on. Without a block size
// or an event it is a plain buffer.
mvp::AudioBuffer* CSoundManager::createStreamBuffer(const BufferDescInf& desc, mvp::AudioEvent* event) {
    mvp::AudioBuffer* b = m_mixer.createBuffer(desc.m_format, desc.m_size);
    if (!b) return nullptr;
    if (desc.m_blockSize && event) {
        std::vector<uint32_t> offs;
        for (int i = 0; i < BGM_STREAM_BLOCKS; ++i) offs.push_back(desc.m_blockSize * (i + 1) - 1);
        b->setNotify(offs, event);
    }
    return b;
}

// Owns the wave file from the call on: it goes to the new stream, or is deleted on failure. A
// block size of 0 counts as failure, since the ring arithmetic needs a real size.
static int makeStream(CSoundManager* m, CStreamingSound** out, CWaveFile* wf, const BgmFormatInf* record,
                      mvp::AudioEvent* event) {
    BufferDescInf d;
    d.m_format = pcmOf(record->m_format);
    d.m_blockSize = streamBlockSize(record->m_format);
    d.m_size = d.m_blockSize * BGM_STREAM_BLOCKS;
    mvp::AudioBuffer* b = d.m_blockSize ? m->createStreamBuffer(d, event) : nullptr;
    if (!b) {
        delete wf;
        return -1;
    }
    *out = new CStreamingSound(m, b, d, wf, event);
    return 0;
}

// On failure the out pointer is null and nothing is left open. On success the stream's buffer is
// already filled from the start of the track, because the constructor does that.
int CSoundManager::CreateStreaming(CStreamingSound** out, const char* archive, const BgmFormatInf* record,
                                   mvp::AudioEvent* event) {
    *out = nullptr;
    if (!record || !record->m_format.isPlayablePcm()) return -1;
    CWaveFile* wf = new CWaveFile;
    if (wf->Open(record, archive) != 0) {
        delete wf;
        return -1;
    }
    return makeStream(this, out, wf, record, event);
}

// As CreateStreaming, with the track's bytes in memory instead of a file. The stream does not free
// them; SoundInf keeps them in m_bgmData and frees them in shutdown, after the stream has gone.
int CSoundManager::CreateStreamingFromMemory(CStreamingSound** out, const uint8_t* data, uint32_t size,
                                             const BgmFormatInf* record, mvp::AudioEvent* event) {
    *out = nullptr;
    if (!record || !data || !record->m_format.isPlayablePcm()) return -1;
    CWaveFile* wf = new CWaveFile;
    wf->OpenFromMemory(data, size, record);
    return makeStream(this, out, wf, record, event);
}

// --- the sound object: start-up and shut-down

SoundInf::SoundInf() {
    for (auto& s : m_waveState) s.store(0);
    for (int& r : m_bgmRecord) r = -1;
    linkSlots();
    resetRequests();
}

// A stop request of 2 ends the threads without finishing their work; waitThreads leaves that value
// alone.
SoundInf::~SoundInf() {
    m_stopRequest.store(2);
    waitThreads();
    shutdown();
}

// Gives each slot its row in g_seDefs. The playing and loading code uses m_def unchecked, so this
// has to run before both.
void SoundInf::linkSlots() {
    for (int i = 0; i < SE_ID_COUNT; ++i) {
        m_slots[i].m_def = findSeDef(i);
        m_slots[i].m_id = i;
        m_slots[i].m_value = -1;
    }
}

void SoundInf::resetRequests() {
    for (int i = 0; i < SE_REQUEST_SLOTS; ++i) {
        m_reqIds[i] = -1;
        m_reqCounts[i] = 0;
    }
}

// The stop request is 0 to carry on, 1 to end once the work is done and 2 to give the work up.
// m_initDone is set even when initDevice fails, or else the music queue would wait for ever.
// Afterwards the thread stays until it is asked to stop, then closes its side of the audio driver.
static unsigned soundInitThread(void* arg) {
    SoundInf* s = static_cast<SoundInf*>(arg);
    s->initDevice();
    s->m_initDone.store(1);
    while (s->m_stopRequest.load() == 0) mvp::SteadyClock().sleepMs(1);
    mvp::endAudioThread();
    return 0;
}

static unsigned loadSeFilesThread(void* arg) {
    SoundInf* s = static_cast<SoundInf*>(arg);
    for (int i = 0; i < SE_WAVE_COUNT && s->m_stopRequest.load() != 2; ++i) {
        int size = 0;
        uint8_t* buf = loadFile(g_seWaveNames[i], &size, 0);
        if (!buf) {
            g_log.printError("Error: unreadable Sound file data found %s\r\n", g_seWaveNames[i]);
            s->m_waveState[i].store(2);
            continue;  // the effect stays silent; the others still load
        }
        // The pointer and size are stored before the state, since createSeBuffer reads them as
        // soon as it sees 1. State 0 is pending, 1 loaded and 2 failed. createSeBuffer frees the
        // bytes, or shutdown if it got no chance to.
        s->m_waveFiles[i] = buf;
        s->m_waveSizes[i] = size;
        s->m_waveState[i].store(1);
    }
    while (s->m_stopRequest.load() == 0) mvp::SteadyClock().sleepMs(1);
    return 0;
}

// Can be called again for a restart. waitThreads leaves the stop request set, so it goes back to 0
// before the new thread starts, and the wave states are cleared because shutdown has freed the
// bytes they spoke of. Call it before startLoadThread, whose results it would otherwise discard.
int SoundInf::startInitThread(void* window) {
    waitThreads();
    shutdown();
    for (auto& st : m_waveState) st.store(0);
    m_stopRequest.store(0);
    m_initDone.store(0);
    // The requests and the slots' links belong to the main thread, which may make requests while
    // the start-up thread runs: they are set here, before that thread starts, not by initDevice.
    linkSlots();
    resetRequests();
    m_window = window;
    if (s_outputKind == AUDIO_OUTPUT_SDL) mvp::holdAudioDriver();
    m_initThread.start(&soundInitThread, this);
    return 0;
}

int SoundInf::startLoadThread() {
    if (m_loadThread.m_running.load()) return 0;
    return m_loadThread.start(&loadSeFilesThread, this);
}

// Runs on the start-up thread. An effect that fails is counted and the others are still made, so
// -1 can also mean an open device with some silent effects; m_manager tells whether there is one.
int SoundInf::initDevice() {
    CSoundManager* m = new CSoundManager;
    // 1: no device, a silent output stands in; only the failure is logged then.
    int rc = m->Initialize(s_outputKind);
    if (rc != 0) g_log.print("DirectSound object initialization failed\r\n");
    if (rc < 0) {
        delete m;
        return -1;
    }
    m_bgmVolume = 100;
    m_seVolume = 100;
    // Published before the loop because createSeBuffer makes its buffers through it. The volumes
    // of 100 last until completeInit reads the settings.
    m_manager = m;
    int failed = 0;
    for (int id = 0; id < SE_ID_COUNT; ++id) {
        if (m_stopRequest.load() == 2) return -1;
        int r = createSeBuffer(id, g_seWaveNames[m_slots[id].m_def->m_wave]);
        if (r == -1)
            g_log.printError("Error: unreadable Sound file data found %s\r\n",
                             g_seWaveNames[m_slots[id].m_def->m_wave]);
        if (r != 0) ++failed;
    }
    if (failed) return -1;
    if (rc == 0) g_log.print("DirectSound was initialized normally\r\n");
    return 0;
}

// -1: the wave is damaged (logged here); -2: the wave failed to load or an earlier id of the same
// wave has no buffer (logged already).
int SoundInf::createSeBuffer(int slot, const char* name) {
    if (!m_manager || slot < 0 || slot >= SE_ID_COUNT) return 0;
    SeSlotInf& s = m_slots[slot];
    m_manager->m_mixer.release(s.m_buffer);
    s.m_buffer = nullptr;
    int wave = s.m_def->m_wave;
    for (int id = 0; id < slot; ++id) {
        if (m_slots[id].m_def->m_wave != wave) continue;
        s.m_buffer = m_manager->m_mixer.duplicate(m_slots[id].m_buffer);
        return s.m_buffer ? 0 : -2;
    }
    // Wait for the loader; a wave it failed on, or a loader that is gone, ends the wait.
    while (m_waveState[wave].load() == 0) {
        if (m_stopRequest.load() == 2) return 0;
        // While the stop request is 0 the loader may simply not have started yet, so the wait goes
        // on. The wave state is read again after the running flag, because the loader may have
        // stored it just before it ended.
        if (m_stopRequest.load() != 0 && !m_loadThread.m_running.load() && m_waveState[wave].load() == 0)
            return -2;
        mvp::SteadyClock().sleepMs(10);
    }
    if (m_waveState[wave].load() != 1) return -2;
    WaveDataInf w;
    int rc = parseWave(m_waveFiles[wave], static_cast<size_t>(m_waveSizes[wave]), &w);
    if (rc == kWaveNotRiff) g_log.print("Not a WAV file %s\r\n", name);
    else if (rc != kWaveOk) g_log.print("Not a WAV file? %s\r\n", name);
    if (rc == kWaveOk) {
        s.m_buffer = m_manager->m_mixer.createBuffer(pcmOf(w.m_format), w.m_size);
        if (s.m_buffer) s.m_buffer->write(0, w.m_data, w.m_size);
    }
    // The file's bytes are freed whether or not they could be parsed. Later ids of this wave
    // return from the loop above and do not need them.
    std::free(m_waveFiles[wave]);
    m_waveFiles[wave] = nullptr;
    return s.m_buffer ? 0 : -1;
}

// Ends the start-up: drops the effects requested meanwhile, waits for the threads and takes the
// volumes from the settings. Returns -1 when there is no device. LOCK_MUSIC is not held during the
// wait, which can be long and would block the main thread's requests and update.
int SoundInf::completeInit() {
    {
        // The loading thread may end the start-up while the main thread makes requests.
        LockHoldInf hold(LOCK_MUSIC);
        resetRequests();
    }
    waitThreads();
    if (!m_manager) return -1;
    const SettingsInf& c = m_settings ? *m_settings : defaultSettings();
    LockHoldInf hold(LOCK_MUSIC);  // the main thread's effects read the volume
    m_bgmVolume = std::clamp<int>(c.m_musicVolume, 0, 100);
    m_seVolume = std::clamp<int>(c.m_soundVolume, 0, 100);
    return 0;
}

int SoundInf::waitThreads() {
    if (!m_initThread.m_handle.joinable() && !m_loadThread.m_handle.joinable()) return 0;
    int expected = 0;
    // Only a 0 is replaced by 1, so a request of 2 made by the destructor is not weakened.
    m_stopRequest.compare_exchange_strong(expected, 1);
    // Both threads end once their work is done; work that drags on past the bound is abandoned.
    for (ThreadInf* t : {&m_initThread, &m_loadThread}) {
        if (!waitEnded(*t, 10000)) {
            m_stopRequest.store(2);
            waitEnded(*t, 10000);
        }
        t->stop();
    }
    return 0;
}

// Can be run repeatedly, as each pointer is nulled after it is freed. The stream goes first, since
// it uses both the manager's mixer and, in memory mode, the bytes in m_bgmData; then the effect
// buffers, then the manager that holds the mixer. The track table is cleared too, so it has to be
// loaded again afterwards.
int SoundInf::shutdown() {
    m_bgmTable.clear();
    m_bgmValid.clear();
    if (m_manager) {
        haltBgmStream();
        for (SeSlotInf& s : m_slots) {
            m_manager->m_mixer.release(s.m_buffer);
            s.m_buffer = nullptr;
        }
        delete m_manager;
        m_manager = nullptr;
    }
    for (int i = 0; i < SE_WAVE_COUNT; ++i) {
        std::free(m_waveFiles[i]);
        m_waveFiles[i] = nullptr;
    }
    for (int i = 0; i < BGM_SLOTS; ++i) {
        std::free(m_bgmData[i]);
        m_bgmData[i] = nullptr;
        m_bgmSize[i] = 0;
        m_bgmRecord[i] = -1;
    }
    m_bgmPlaying = -1;
    for (BgmCommandInf& c : m_queue) c = BgmCommandInf();
    m_initDone.store(0);
    mvp::releaseAudioDriver();
    return 0;
}

// --- effects

bool SoundInf::memoryMode() const {
    const SettingsInf& c = m_settings ? *m_settings : defaultSettings();
    return (c.m_options & SettingsInf::kOptMusicInMemory) != 0;
}
int SoundInf::musicMode() const { return (m_settings ? *m_settings : defaultSettings()).m_musicMode; }
int SoundInf::seMode() const { return (m_settings ? *m_settings : defaultSettings()).m_soundMode; }

// Notes a request for the next update. Entries fill up from the front, so the first free one ends
// the search. Repeats of an id before that update share one entry and add their pan, so the sound
// starts once, at the average position. Pans beyond SE_PAN_SAMPLES, and new ids when the table is
// full, are dropped.
void SoundInf::playSeAt(int id, float x) {
    if (id < 0 || id >= SE_ID_COUNT) return;
    int pan = panOfX(x);
    LockHoldInf hold(LOCK_MUSIC);
    for (int i = 0; i < SE_REQUEST_SLOTS; ++i) {
        if (m_reqIds[i] == id) {
            if (m_reqCounts[i] < 0) {  // a pending stop becomes a play with this pan only
                m_reqPans[i][0] = pan;
                m_reqCounts[i] = 1;
            } else if (m_reqCounts[i] < SE_PAN_SAMPLES) {
                m_reqPans[i][m_reqCounts[i]++] = pan;
            }
            return;
        }
        if (m_reqIds[i] < 0) {
            m_reqIds[i] = id;
            m_reqPans[i][0] = pan;
            m_reqCounts[i] = 1;
            m_slots[id].m_value = m_slots[id].m_def->m_value;
            return;
        }
    }
}

void SoundInf::playSe(int id) { playSeAt(id, 0.0f); }

// For an id of 0 or more the stop is queued as a count of -1, replacing plays of that id still
// pending. A negative id stops all effects at once, without the queue, and remembers which were
// playing for resumeSe.
void SoundInf::stopSe(int id) {
    if (id >= SE_ID_COUNT) return;
    if (id >= 0) {
        LockHoldInf hold(LOCK_MUSIC);
        for (int i = 0; i < SE_REQUEST_SLOTS; ++i) {
            if (m_reqIds[i] == id || m_reqIds[i] < 0) {
                m_reqIds[i] = id;
                m_reqCounts[i] = -1;
                return;
            }
        }
        return;
    }
    if (!m_initDone.load()) return;
    for (SeSlotInf& s : m_slots) {
        if (!s.m_buffer) continue;
        s.m_wasPlaying = s.m_buffer->isPlaying() ? 1 : 0;
        s.m_buffer->stop();
    }
}

// Starts again the effects that were playing when they were stopped, without rewinding them here.
// The mark is cleared first, so a second call does nothing.
void SoundInf::resumeSe() {
    if (!m_initDone.load()) return;
    for (SeSlotInf& s : m_slots) {
        if (!s.m_wasPlaying) continue;
        s.m_wasPlaying = 0;
        if (s.m_buffer && s.m_def) s.m_buffer->play(s.m_def->m_flags & 1);
    }
}

// Acts on the buffer at once rather than through the request table, for an effect that moves while
// it sounds.
void SoundInf::setSePan(int id, float x) {
    if (id < 0 || id >= SE_ID_COUNT || !m_initDone.load() || !m_slots[id].m_buffer) return;
    m_slots[id].m_buffer->setPan(panOfX(x));
}

// Each id has one buffer, so an effect that is still sounding is cut off and starts from the
// beginning. The volume uses a cubed curve, against the squared one of the music: at 50 percent a
// level of -1900 becomes -2288.
void SoundInf::startSe(int slot, int pan) {
    SeSlotInf& s = m_slots[slot];
    if (!s.m_buffer) return;
    s.m_buffer->stop();
    s.m_buffer->setPosition(0);
    s.m_buffer->setPan(pan);
    s.m_pan = pan;
    s.m_buffer->setVolume(volumeLevel(m_seVolume, s.m_def->m_volume, 3));
    s.m_buffer->play(s.m_def->m_flags & 1);
}

// Steps the music queue, then carries out the effect requests. Returns the music command now at
// the head, 0 when the queue is empty, so a caller can wait for the music to settle.
int SoundInf::update() {
    LockHoldInf hold(LOCK_MUSIC);
    bgmCommandStep();
    // Effects wait until start-up has made their buffers; with effects off the requests stay.
    if (m_initDone.load() && seMode() != 0) {
        for (int i = 0; i < SE_REQUEST_SLOTS && m_reqIds[i] >= 0; ++i) {
            int id = m_reqIds[i];
            int count = m_reqCounts[i];
            // The entry is freed as it is read. The loop runs from the front up to the first free
            // entry, so the whole table is empty again afterwards.
            m_reqIds[i] = -1;
            m_reqCounts[i] = 0;
            SeSlotInf& s = m_slots[id];
            if (count < 0) {
                if (s.m_buffer) {
                    // The mark set here means resumeSe also restarts an effect that was stopped
                    // through a request.
                    s.m_wasPlaying = s.m_buffer->isPlaying() ? 1 : 0;
                    s.m_buffer->stop();
                }
                continue;
            }
            // The average of the collected pans: -100 and 300 give 100.
            int64_t sum = 0;
            for (int k = 0; k < count; ++k) sum += m_reqPans[i][k];
            startSe(id, count ? static_cast<int>(sum / count) : 0);
        }
    }
    return m_queue[0].m_command;
}

// --- music: table and archive

int SoundInf::loadBgmTable() {
    int size = 0;
    uint8_t* buf = loadFile("mvbgm.fmt", &size, 0);
    if (!buf) {
        g_log.print("error : the track table mvbgm.fmt could not be read.\r\n");
        m_bgmTable.clear();
        m_bgmValid.clear();
        return -1;
    }
    int rc = setBgmTable(buf, size);
    std::free(buf);
    return rc;
}

// Replaces the table with the records up to the end record, or up to the last whole record if
// there is none. Returns -1 when no track was found.
int SoundInf::setBgmTable(const uint8_t* data, int size) {
    m_bgmTable.clear();
    m_bgmValid.clear();
    if (!data || size < 0) return -1;
    size_t n = static_cast<size_t>(size) / BgmFormatInf::kRecordSize;
    bool ended = false;
    for (size_t i = 0; i < n; ++i) {
        BgmFormatInf r;
        if (!r.read(data + i * BgmFormatInf::kRecordSize)) {
            ended = true;
            break;
        }
        // A damaged record stays in the table, marked invalid, so that the indexes of the others
        // do not shift; playableRecord then refuses it. The archive's size is not known here, so
        // openBgmArchive and preloadBgm check again with the real one.
        uint8_t ok = r.isValid(0) ? 1 : 0;
        if (!ok) g_log.print("error : BGM record %s is damaged.\r\n", r.m_name);
        m_bgmTable.push_back(r);
        m_bgmValid.push_back(ok);
    }
    if (!ended)
        g_log.printError("error : the track table has no end record (%d bytes, %zu whole records).\r\n", size,
                         n);
    if (m_bgmTable.empty()) g_log.printError("error : the track table holds no track.\r\n");
    return m_bgmTable.empty() ? -1 : 0;
}

// The pointer goes into m_bgmTable and is dead after the next setBgmTable or shutdown. Null for an
// index outside the table, such as the -1 of an empty slot, or for a damaged record.
const BgmFormatInf* SoundInf::playableRecord(int index) const {
    if (index < 0 || index >= static_cast<int>(m_bgmTable.size()) || !m_bgmValid[index]) return nullptr;
    return &m_bgmTable[static_cast<size_t>(index)];
}

// Compares the name without its folders, so "bgm/a.wav" finds "a.wav". An unknown or null name
// gives 0, the first track, so the result does not tell whether the name was found.
int SoundInf::findBgm(const char* name) const {
    if (!name) return 0;
    const char* base = std::strrchr(name, '/');
    if (!base) base = std::strrchr(name, '\\');
    base = base ? base + 1 : name;
    for (size_t i = 0; i < m_bgmTable.size(); ++i)
        if (std::strcmp(m_bgmTable[i].m_name, base) == 0) return static_cast<int>(i);
    return 0;
}

// Takes m_busy but not LOCK_MUSIC: other threads wait for this one to end while they hold
// LOCK_MUSIC, and taking it here could lock both up. The wait of 100 ms bounds how late a quit
// request is noticed if no signal comes.
static unsigned bgmNotifyThread(void* arg) {
    SoundInf* s = static_cast<SoundInf*>(arg);
    ThreadInf& self = s->m_notifyThread;
    mvp::AudioEvent* ev = s->m_notifyEvent;
    while (!self.m_quitRequest.load()) {
        if (!ev->wait(100)) continue;
        if (self.m_quitRequest.load()) break;
        CStreamingSound* st = s->m_notifyStream.load();
        if (!st) continue;
        std::lock_guard<std::mutex> g(st->m_busy);
        // Checked under the mutex, so a stream that Stop or Pause has just halted is not refilled.
        if (st->m_playing) st->HandleWaveStreamNotification();
    }
    return 0;
}

// Makes the event before the thread, which reads the pointer once as it starts. Callers run this
// before creating a stream, because the buffers need the event too.
int SoundInf::startNotifyThread() {
    if (!m_notifyEvent) m_notifyEvent = new mvp::AudioEvent;
    return m_notifyThread.start(&bgmNotifyThread, this);
}

// Asks the notification thread to end and waits up to waitMs; 1 when it has ended.
int SoundInf::stopNotifyThread(int waitMs) {
    if (!m_notifyThread.m_handle.joinable()) return 1;
    m_notifyThread.m_quitRequest.store(1);
    // Wakes the thread at once instead of letting it sleep out its 100 ms.
    if (m_notifyEvent) m_notifyEvent->signal();
    if (!waitEnded(m_notifyThread, waitMs)) return 0;
    m_notifyThread.stop();
    return 1;
}

// Stops the stream, ends the notification thread and deletes both stream and event. The inner
// block releases m_busy before the wait, since the thread may need it to finish a refill, and
// because the mutex is a member of the stream about to be deleted. Callers must not hold m_busy.
void SoundInf::haltBgmStream() {
    if (m_stream) {
        std::lock_guard<std::mutex> g(m_stream->m_busy);
        m_stream->Stop(true);
    }
    while (!stopNotifyThread(256)) {}
    deleteStream();
}

// Forgets the stream once no notification thread can touch it.
void SoundInf::deleteStream() {
    // Cleared before the delete, so that a notification thread started later does not pick up the
    // old stream.
    m_notifyStream.store(nullptr);
    delete m_stream;
    m_stream = nullptr;
    delete m_notifyEvent;
    m_notifyEvent = nullptr;
    m_bgmPlaying = -1;
}

void SoundInf::nameBgmArchive(const char* archive) {
    LockHoldInf hold(LOCK_MUSIC);
    std::snprintf(m_bgmArchive, sizeof m_bgmArchive, "%s", archive ? archive : "");
}

// Opens the archive with its first track as a start; a play command switches to the wanted one
// later. The track table has to be loaded already. The old stream is halted before the checks, so
// a failure leaves no music.
int SoundInf::openBgmArchive(const char* archive) {
    // Called on the loading thread while the main thread steps the stream's fade and commands.
    LockHoldInf hold(LOCK_MUSIC);
    // Takes LOCK_MUSIC a second time on this thread, so that lock has to be recursive.
    nameBgmArchive(archive);
    if (!m_manager) return -1;
    haltBgmStream();
    const BgmFormatInf* r = playableRecord(0);
    struct stat st;
    std::string path = mvp::diskPath(m_bgmArchive);
    // No table, no archive or a first track outside it: the music stays silent, and the log says why.
    if (!r) return -1;
    if (stat(path.c_str(), &st) != 0) {
        g_log.print("error : the music archive %s could not be opened.\r\n", m_bgmArchive);
        return -1;
    }
    if (!r->isValid(static_cast<uint64_t>(st.st_size))) {
        g_log.printError(
            "error : the music archive %s (%lld bytes) does not hold track %s (bytes %u to %llu).\r\n",
            m_bgmArchive, static_cast<long long>(st.st_size), r->m_name, r->m_offset,
            static_cast<unsigned long long>(r->m_offset) + r->m_size);
        return -1;
    }
    // Creates m_notifyEvent as well, so it has to come before CreateStreaming, which ties the
    // buffer to it.
    startNotifyThread();
    if (m_manager->CreateStreaming(&m_stream, path.c_str(), r, m_notifyEvent) != 0) {
        haltBgmStream();
        return -1;
    }
    m_notifyStream.store(m_stream);
    return 0;
}

// Takes the first free entry. The last one is left unused, and a command that finds the others
// taken is dropped without a message.
void SoundInf::queueCommand(int command, int argument, const char* name) {
    LockHoldInf hold(LOCK_MUSIC);
    for (int i = 0; i < BGM_QUEUE_SIZE - 1; ++i) {
        if (m_queue[i].m_command != 0) continue;
        m_queue[i].m_command = command;
        m_queue[i].m_argument = argument;
        m_queue[i].m_stage = 0;
        std::snprintf(m_queue[i].m_name, BGM_NAME_SIZE, "%s", name ? name : "");
        return;
    }
}

// The seconds travel as the raw bits of the float in the integer argument; bgmCommandStep copies
// them back. A plain conversion would lose the fraction.
void SoundInf::queueFade(float seconds) {
    int bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    queueCommand(BGM_CMD_FADE, bits, nullptr);
}

// Assigns a track to a slot and, in memory mode, reads its bytes from the archive. When streaming,
// only the name is kept, for playStage to look up. A track already held in the slot is not read
// again.
int SoundInf::preloadBgm(const char* name, int slot) {
    if (slot < 0 || slot >= BGM_SLOTS) return -1;
    int index = findBgm(name);
    if (m_bgmData[slot] && m_bgmRecord[slot] == index && std::strcmp(m_bgmNames[slot], name) == 0) return 0;
    std::snprintf(m_bgmNames[slot], BGM_NAME_SIZE, "%s", name);
    if (!memoryMode() || !m_manager) return 0;
    // A stream playing from memory may be reading these bytes, so it has to be halted first; the
    // preload command in bgmCommandStep does that.
    std::free(m_bgmData[slot]);
    m_bgmData[slot] = nullptr;
    m_bgmSize[slot] = 0;
    m_bgmRecord[slot] = -1;
    const BgmFormatInf* r = playableRecord(index);
    if (!r) return -1;
    LockHoldInf files(LOCK_FILES);
    FILE* f = std::fopen(mvp::diskPath(m_bgmArchive).c_str(), "rb");
    if (!f) {
        g_log.print("error : the music archive %s could not be opened.\r\n", m_bgmArchive);
        return -1;
    }
    // A damaged table must not size the allocation: the track has to lie inside the archive.
    long archiveSize = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    if (archiveSize <= 0 || !r->isValid(static_cast<uint64_t>(archiveSize))) {
        g_log.printError(
            "error : the music archive %s (%ld bytes) does not hold track %s (bytes %u to %llu).\r\n",
            m_bgmArchive, archiveSize, r->m_name, r->m_offset,
            static_cast<unsigned long long>(r->m_offset) + r->m_size);
        std::fclose(f);
        return -1;
    }
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(r->m_size));
    bool ok = buf && std::fseek(f, static_cast<long>(r->m_offset), SEEK_SET) == 0 &&
              std::fread(buf, 1, r->m_size, f) == r->m_size;
    std::fclose(f);
    if (!ok) {  // a short read means the archive does not hold the track
        g_log.printError("error : the music archive %s could not be read for track %s.\r\n", m_bgmArchive,
                         r->m_name);
        std::free(buf);
        return -1;
    }
    // The slot is filled in only now that the read has succeeded; after a failure it stays empty,
    // with record -1, and createBgmFromMemory refuses it.
    m_bgmData[slot] = buf;
    m_bgmSize[slot] = r->m_size;
    m_bgmRecord[slot] = index;
    return 0;
}

// Switches the open stream to another track without filling or starting it. m_busy is held
// throughout, so the notification thread cannot read while the buffer and the file are changed.
int SoundInf::reopenBgm(const char* name) {
    if (!m_stream) return -1;
    const BgmFormatInf* r = playableRecord(findBgm(name));
    if (!r) return -1;
    std::lock_guard<std::mutex> g(m_stream->m_busy);
    if (m_stream->useTrackFormat(*r) != 0) return -1;
    return m_stream->m_waveFile->Reopen(r, 0);
}

// In memory mode builds a new stream over the slot's bytes, replacing the old one entirely.
// Otherwise it just switches the open stream to the slot's track.
int SoundInf::createBgmFromMemory(int slot) {
    if (!m_manager || musicMode() == 0 || slot < 0 || slot >= BGM_SLOTS) return -1;
    if (!memoryMode()) return reopenBgm(m_bgmNames[slot]);
    const BgmFormatInf* r = playableRecord(m_bgmRecord[slot]);
    if (!m_bgmData[slot] || !r) return -1;
    if (m_stream) haltBgmStream();
    startNotifyThread();
    if (m_manager->CreateStreamingFromMemory(&m_stream, m_bgmData[slot], m_bgmSize[slot], r, m_notifyEvent) !=
        0) {
        haltBgmStream();
        return -1;
    }
    m_notifyStream.store(m_stream);
    m_bgmPlaying = slot;
    return 0;
}

// Meant to run once per frame: the fade command counts 60 steps to the second.
void SoundInf::stepFade() {
    LockHoldInf hold(LOCK_MUSIC);
    if (!m_stream) return;
    std::lock_guard<std::mutex> g(m_stream->m_busy);
    m_stream->stepFade();
}

// --- music: the command queue

namespace {
// What a stage reports to bgmCommandStep: kDone removes the command, kNext moves on to the next
// stage at the next call, and kWait repeats the same stage then.
enum { kDone, kNext, kWait };
}

// One stage of starting a track, so the work is spread over several calls. Streaming stops,
// rebuilds the buffer, switches track, fills and plays at stage 4, the fifth call. From memory,
// playing starts at stage 7 and the command stays at the head until stage 20. Stages without work
// just pass the time.
int SoundInf::playStage(BgmCommandInf& c) {
    int slot = c.m_argument;
    if (musicMode() == 0) return kDone;
    if (memoryMode() && slot >= 0) {
        // Runs before m_busy is taken, because it may halt and delete the stream that holds the
        // mutex.
        if (c.m_stage == 0) return createBgmFromMemory(slot) == 0 ? kNext : kDone;
        if (!m_stream) return kDone;
        std::lock_guard<std::mutex> g(m_stream->m_busy);
        switch (c.m_stage) {
            case 2: return m_stream->Reset() == 0 ? kNext : kDone;
            case 5: {
                // A track whose m_length is 0 is not looped to fill the first buffer; the rest of
                // it is silence.
                bool repeat = m_stream->m_waveFile->record().m_length != 0;
                return m_stream->FillBufferWithSound(m_stream->GetBuffer(), repeat) == 0 ? kNext : kDone;
            }
            case 7: m_stream->Play(); return kNext;
            default: return c.m_stage >= 20 ? kDone : kNext;
        }
    }
    if (!m_stream) return kDone;
    // The notification thread may hold the mutex while it reads from disk. Trying, and coming back
    // at the next call, keeps the caller from waiting for it.
    std::unique_lock<std::mutex> g(m_stream->m_busy, std::try_to_lock);
    if (!g.owns_lock()) return kWait;
    switch (c.m_stage) {
        case 0: m_stream->Stop(false); return kNext;
        case 1: return m_stream->RecreateBuffers() == 0 ? kNext : kDone;
        case 2: {
            // A slot number takes the name preloadBgm stored there; any other argument uses the
            // name carried by the command.
            const char* name = (slot >= 0 && slot < BGM_SLOTS) ? m_bgmNames[slot] : c.m_name;
            const BgmFormatInf* r = playableRecord(findBgm(name));
            // The buffer is fitted to the track before the file is reopened; stage 3 then fills it
            // from the start.
            if (!r || m_stream->useTrackFormat(*r) != 0) return kDone;
            return m_stream->m_waveFile->Reopen(r, 0) == 0 ? kNext : kDone;
        }
        case 3: {
            m_stream->Reset();
            bool repeat = m_stream->m_waveFile->record().m_length != 0;
            return m_stream->FillBufferWithSound(m_stream->GetBuffer(), repeat) == 0 ? kNext : kDone;
        }
        case 4: m_stream->Play(); return kNext;
        case 5:
        case 6: return kNext;
        default: return kDone;
    }
}

// Does the work of haltBgmStream over several calls, so that a frame waits 256 ms at most for the
// notification thread. The thread is asked to end at stage 1 and waited for at stage 2, which
// gives it a call's time to finish; stage 2 repeats until it has. The stream is deleted only after
// that.
int SoundInf::deleteStage(BgmCommandInf& c) {
    switch (c.m_stage) {
        case 0:
            if (!m_stream) return kDone;
            {
                std::lock_guard<std::mutex> g(m_stream->m_busy);
                m_stream->Stop(true);
            }
            return kNext;
        case 1:
            if (!m_notifyThread.m_handle.joinable()) {
                deleteStream();
                return kDone;
            }
            m_notifyThread.m_quitRequest.store(1);
            if (m_notifyEvent) m_notifyEvent->signal();
            return kNext;
        case 2: return stopNotifyThread(256) ? kNext : kWait;
        case 3: deleteStream(); return kNext;
        default: return c.m_stage >= 10 ? kDone : kNext;
    }
}

// Works on the command at the head of the queue; update holds LOCK_MUSIC around it. At most one
// stage is run per call, except that preloads, and any command when there is no device, finish at
// once and let the next one begin. Returns the command now at the head, or 0.
int SoundInf::bgmCommandStep() {
    for (;;) {
        BgmCommandInf& c = m_queue[0];
        if (c.m_command == 0) return 0;
        int r = kDone;
        bool again = false;
        if (!m_initDone.load()) return c.m_command;  // the device is still being opened
        if (!m_manager) {
            // No device: every command is done at once, so the queue never fills up or stalls.
            if (c.m_command == BGM_CMD_PRELOAD) preloadBgm(c.m_name, c.m_argument);
            again = true;
        } else {
            switch (c.m_command) {
                case BGM_CMD_PRELOAD:
                    // The stream may be playing from the very bytes that preloadBgm is about to
                    // free.
                    if (memoryMode()) haltBgmStream();
                    preloadBgm(c.m_name, c.m_argument);
                    again = true;
                    break;
                case BGM_CMD_PLAY: r = playStage(c); break;
                case BGM_CMD_STOP:
                    // The first call stops the music and the second, at stage 1, falls through to
                    // kDone, so the command takes two calls.
                    if (m_stream && c.m_stage == 0) {
                        std::lock_guard<std::mutex> g(m_stream->m_busy);
                        m_stream->Stop(true);
                        r = kNext;
                    }
                    break;
                case BGM_CMD_DELETE: r = deleteStage(c); break;
                case BGM_CMD_FADE:
                    if (m_stream) {
                        float sec;
                        std::memcpy(&sec, &c.m_argument, sizeof sec);
                        // The upper limit keeps the product within an int: 3.0e7 seconds are 1.8e9
                        // frames. NaN fails both comparisons and gives 0. Two seconds make 120
                        // frames; anything that comes to no whole frame stops the music at once.
                        int frames = (sec > 0.0f && sec < 3.0e7f) ? static_cast<int>(sec * 60.0) : 0;
                        std::lock_guard<std::mutex> g(m_stream->m_busy);
                        m_stream->m_fadeMode = frames > 0 ? 1 : 0;
                        m_stream->m_fadeLeft = m_stream->m_fadeDuration = frames;
                        if (frames <= 0) m_stream->Stop(false);
                    }
                    break;
                case BGM_CMD_PAUSE:
                case BGM_CMD_RESUME:
                    // Pausing works in music mode 1 alone; in the others the command is removed
                    // without effect.
                    if (musicMode() == 1 && m_stream) {
                        std::unique_lock<std::mutex> g(m_stream->m_busy, std::try_to_lock);
                        if (!g.owns_lock()) {
                            r = kWait;
                            break;
                        }
                        if (c.m_command == BGM_CMD_PAUSE) m_stream->Pause();
                        else m_stream->Resume();
                    }
                    break;
                case BGM_CMD_VOLUME:
                    if (m_stream) {
                        std::lock_guard<std::mutex> g(m_stream->m_busy);
                        // Applies the present m_bgmVolume at full base level.
                        m_stream->SetVolume(0);
                    }
                    break;
                default: break;
            }
        }
        if (r == kWait) return c.m_command;
        if (r == kNext) {
            ++c.m_stage;
            return c.m_command;
        }
        // Moves the waiting commands up by one as raw bytes, so BgmCommandInf has to stay
        // trivially copyable. From here on the reference c names the next command, not the
        // finished one.
        std::memmove(&m_queue[0], &m_queue[1], sizeof(BgmCommandInf) * (BGM_QUEUE_SIZE - 1));
        m_queue[BGM_QUEUE_SIZE - 1] = BgmCommandInf();
        if (!again) return m_queue[0].m_command;
    }
}
