// The software mixer: voices in their own PCM format, resampled linearly to 44,100 Hz stereo,
// scaled by volume and pan gains and summed with saturation.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/audio.h"

namespace mvp {

bool PcmFormat::valid() const {
    return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate >= 1000 && rate <= 192000;
}

float levelGain(int level) {
    if (level <= kLevelMin) return 0.0f;
    if (level >= 0) return 1.0f;
    // Hundredths of a decibel become an amplitude factor: -2000 is 20 dB down and gives 10^-1 =
    // 0.1.
    return static_cast<float>(std::pow(10.0, level / 2000.0));
}

void AudioEvent::signal() {
    std::lock_guard<std::mutex> g(m_lock);
    m_set = true;
    m_cond.notify_one();
}

bool AudioEvent::wait(int timeoutMs) {
    std::unique_lock<std::mutex> g(m_lock);
    if (!m_cond.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return m_set; })) return false;
    m_set = false;
    return true;
}

AudioBuffer::AudioBuffer(Mixer* mixer, const PcmFormat& fmt, std::shared_ptr<std::vector<uint8_t>> data)
    : m_mixer(mixer), m_format(fmt), m_data(std::move(data)) {
    m_size = static_cast<uint32_t>(m_data->size());
    m_frames = m_size / fmt.blockAlign();
    // Source frames to advance per output frame: 22,050 Hz gives 0x80000000, half a frame, so each
    // source frame spans two output frames.
    m_step = (static_cast<uint64_t>(fmt.rate) << 32) / kMixRate;
}

int AudioBuffer::write(uint32_t offset, const void* data, uint32_t bytes) {
    if (bytes > m_size) return -1;
    std::lock_guard<std::mutex> g(m_mixer->m_lock);
    // The samples act as a ring: with size 8, offset 6 and 4 bytes, two go to the end and two to
    // the start. The size is never 0, since createBuffer refuses less than one block.
    offset %= m_size;
    uint32_t first = std::min(bytes, m_size - offset);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    std::memcpy(m_data->data() + offset, src, first);
    if (bytes > first) std::memcpy(m_data->data(), src + first, bytes - first);
    return 0;
}

void AudioBuffer::play(bool loop) {
    std::lock_guard<std::mutex> g(m_mixer->m_lock);
    m_loop = loop;
    m_playing = true;
}

void AudioBuffer::stop() {
    std::lock_guard<std::mutex> g(m_mixer->m_lock);
    m_playing = false;
}

bool AudioBuffer::isPlaying() {
    std::lock_guard<std::mutex> g(m_mixer->m_lock);
    return m_playing;
}

uint32_t AudioBuffer::position() {
    std::lock_guard<std::mutex> g(m_mixer->m_lock);
    uint64_t f = m_pos >> 32;
    // A one-shot that has played its last frame keeps its cursor at or past the end until the next
    // mix notices; that is reported as the start.
    if (f >= m_frames) f = 0;
    return static_cast<uint32_t>(f) * m_format.blockAlign();
}

void AudioBuffer::setPosition(uint32_t bytes) {
    std::lock_guard<std::mutex> g(m_mixer->m_lock);
    uint64_t f = bytes / m_format.blockAlign();
    if (f >= m_frames) f = 0;
    m_pos = f << 32;
}

// Pan only weakens the side it moves away from: pan 2000 scales left by levelGain(-2000) = 0.1 and
// leaves right at the volume gain.
static void computeGains(int volume, int pan, float* l, float* r) {
    float v = levelGain(volume);
    *l = v * (pan > 0 ? levelGain(-pan) : 1.0f);
    *r = v * (pan < 0 ? levelGain(pan) : 1.0f);
}

void AudioBuffer::setVolume(int level) {
    std::lock_guard<std::mutex> g(m_mixer->m_lock);
    m_volume = std::clamp(level, kLevelMin, 0);
    computeGains(m_volume, m_pan, &m_gainL, &m_gainR);
}

void AudioBuffer::setPan(int pan) {
    std::lock_guard<std::mutex> g(m_mixer->m_lock);
    m_pan = std::clamp(pan, -kPanMax, kPanMax);
    computeGains(m_volume, m_pan, &m_gainL, &m_gainR);
}

int AudioBuffer::volume() {
    std::lock_guard<std::mutex> g(m_mixer->m_lock);
    return m_volume;
}

int AudioBuffer::pan() {
    std::lock_guard<std::mutex> g(m_mixer->m_lock);
    return m_pan;
}

void AudioBuffer::setNotify(const std::vector<uint32_t>& offsets, AudioEvent* event) {
    std::lock_guard<std::mutex> g(m_mixer->m_lock);
    m_notify.clear();
    m_event = event;
    if (!event) return;
    // Kept as frame numbers, the unit mixInto compares in; offsets past the end are dropped.
    for (uint32_t o : offsets)
        if (o < m_size) m_notify.push_back(o / m_format.blockAlign());
}

// Sample of one channel of one frame as a signed 16-bit value.
static inline int32_t sampleAt(const uint8_t* d, const PcmFormat& f, uint32_t frame, int ch) {
    if (f.bits == 8) return (static_cast<int32_t>(d[frame * f.channels + ch]) - 128) * 256;
    const uint8_t* p = d + (static_cast<size_t>(frame) * f.channels + ch) * 2;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

void AudioBuffer::mixInto(int32_t* acc, int frames) {
    if (!m_playing || m_frames == 0) return;
    const uint8_t* d = m_data->data();
    const uint64_t end = static_cast<uint64_t>(m_frames) << 32;
    const uint64_t startFrame = m_pos >> 32;
    uint64_t wrapped = 0;  // whole buffers passed while looping
    int ch2 = m_format.channels == 2 ? 1 : 0;
    int i = 0;
    for (; i < frames; ++i) {
        // Checked before a frame is read, because the previous call may have left the cursor past
        // the end. A one-shot stops here and adds nothing to the rest of acc.
        if (m_pos >= end) {
            if (!m_loop) {
                m_playing = false;
                break;
            }
            m_pos -= end;
            ++wrapped;
        }
        uint32_t idx = static_cast<uint32_t>(m_pos >> 32);
        uint32_t frac = static_cast<uint32_t>(m_pos & 0xFFFFFFFFu);
        int32_t l = sampleAt(d, m_format, idx, 0);
        int32_t r = sampleAt(d, m_format, idx, ch2);
        if (frac) {
            uint32_t nxt = idx + 1;
            // The last frame blends into the first when looping, which avoids a click at the join;
            // a one-shot holds its last value.
            if (nxt >= m_frames) nxt = m_loop ? 0 : idx;
            // Linear blend by the top 16 bits of the fraction: half way from 1000 to 3000, (2000 *
            // 32768) >> 16 adds 1000. The product needs 64 bits, as the difference can reach
            // 65535.
            int64_t f16 = frac >> 16;
            l += static_cast<int32_t>(((sampleAt(d, m_format, nxt, 0) - l) * f16) >> 16);
            r += static_cast<int32_t>(((sampleAt(d, m_format, nxt, ch2) - r) * f16) >> 16);
        }
        acc[i * 2] += static_cast<int32_t>(std::lrintf(static_cast<float>(l) * m_gainL));
        acc[i * 2 + 1] += static_cast<int32_t>(std::lrintf(static_cast<float>(r) * m_gainR));
        m_pos += m_step;
    }
    // Wraps are added to the end so that the distance moved is a plain difference: with 1000
    // frames, a start at 900 and one wrap to 100, endFrame is 1100 and moved is 200. Offset 50
    // then lies (50 + 1000 - 900) % 1000 = 150 ahead and is hit; offset 500 lies 600 ahead and is
    // not. A finished one-shot counts as having reached m_frames.
    uint64_t endFrame = wrapped * m_frames + (m_playing ? (m_pos >> 32) : m_frames);
    if (!m_playing) m_pos = 0;  // a finished one-shot starts over on its next play
    if (m_event && !m_notify.empty() && endFrame > startFrame) {
        uint64_t moved = endFrame - startFrame;
        bool hit = moved >= m_frames;
        for (size_t k = 0; !hit && k < m_notify.size(); ++k) {
            uint64_t dist =
                (m_notify[k] + static_cast<uint64_t>(m_frames) - startFrame % m_frames) % m_frames;
            hit = dist < moved;
        }
        if (hit) m_event->signal();
    }
}

Mixer::~Mixer() {
    for (AudioBuffer* b : m_voices) delete b;
}

AudioBuffer* Mixer::createBuffer(const PcmFormat& fmt, uint32_t bytes) {
    if (!fmt.valid()) return nullptr;
    uint32_t ba = static_cast<uint32_t>(fmt.blockAlign());
    bytes -= bytes % ba;
    if (bytes < ba) return nullptr;
    uint8_t silence = fmt.bits == 8 ? 128 : 0;
    auto data = std::make_shared<std::vector<uint8_t>>(bytes, silence);
    AudioBuffer* b = new AudioBuffer(this, fmt, std::move(data));
    std::lock_guard<std::mutex> g(m_lock);
    m_voices.push_back(b);
    return b;
}

AudioBuffer* Mixer::duplicate(AudioBuffer* src) {
    if (!src) return nullptr;
    std::lock_guard<std::mutex> g(m_lock);
    // Both voices hold the same sample array, so a write through one is heard in the other, and
    // the last one released frees it.
    AudioBuffer* b = new AudioBuffer(this, src->m_format, src->m_data);
    m_voices.push_back(b);
    return b;
}

void Mixer::release(AudioBuffer* buf) {
    if (!buf) return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // A pointer not in the list, such as one already released, is ignored without being
        // dereferenced.
        auto it = std::find(m_voices.begin(), m_voices.end(), buf);
        if (it == m_voices.end()) return;
        m_voices.erase(it);
    }
    delete buf;
}

int Mixer::voiceCount() {
    std::lock_guard<std::mutex> g(m_lock);
    return static_cast<int>(m_voices.size());
}

void Mixer::render(int16_t* out, int frames) {
    if (frames <= 0) return;
    std::lock_guard<std::mutex> g(m_lock);
    // Voices add to the accumulator, so it must start at zero; 32-bit sums let loud voices exceed
    // 16 bits until the clamp below.
    m_acc.assign(static_cast<size_t>(frames) * 2, 0);
    for (AudioBuffer* b : m_voices) b->mixInto(m_acc.data(), frames);
    for (size_t i = 0; i < m_acc.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(m_acc[i], -32768, 32767));
    m_rendered += static_cast<uint64_t>(frames);
}

uint64_t Mixer::framesRendered() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_rendered;
}

}  // namespace mvp
