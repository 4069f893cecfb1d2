// Audio service: our own software mixer fed to an output (an SDL2 device, or a null output driven
// by the clock). The mixer always produces 44,100 Hz 16-bit stereo. Buffers hold PCM in their own
// format; duplicates share the samples but keep their own cursor, volume, pan and play state.
// Levels are in hundredths of a decibel: volume -10000..0, pan -10000 (left) .. 10000 (right).
// Every buffer operation takes the mixer lock briefly, so any thread may call them.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mvp {

constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;
constexpr int kLevelMin = -10000;  // silence
constexpr int kPanMax = 10000;

// Plain PCM: 8-bit unsigned or 16-bit signed, 1 or 2 channels.
struct PcmFormat {
    int channels = 2;
    int rate = kMixRate;
    int bits = 16;
    int blockAlign() const { return channels * bits / 8; }
    bool valid() const;  // 1-2 channels, 8 or 16 bits, rate 1000..192000
};

// Linear gain of a level in hundredths of a decibel (10^(level/2000)); kLevelMin and below is 0.
float levelGain(int level);

// Auto-reset event: signal() wakes one wait(); several signals before a wait count once.
class AudioEvent {
public:
    void signal();
    // true when signalled (and resets the event), false after timeoutMs without a signal.
    bool wait(int timeoutMs);

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_set = false;
};

class Mixer;

// One voice over a byte array of samples. Created and released through the mixer.
class AudioBuffer {
public:
    // Copies bytes into the samples at offset, wrapping past the end; returns 0, -1 when
    // bytes exceed the buffer size.
    int write(uint32_t offset, const void* data, uint32_t bytes);
    // Starts (or keeps) playing from the current cursor; loop repeats the whole buffer.
    void play(bool loop);
    // Stops and keeps the cursor, so a later play() resumes.
    void stop();
    bool isPlaying();
    uint32_t position();               // play cursor in bytes, block-aligned
    void setPosition(uint32_t bytes);  // clamped to the size, rounded down to the block align
    void setVolume(int level);         // clamped to [-10000, 0]
    void setPan(int pan);              // clamped to [-10000, 10000]
    int volume();
    int pan();
    uint32_t size() const { return m_size; }
    const PcmFormat& format() const { return m_format; }
    // While playing, each time the cursor moves past one of the byte offsets, signal the event.
    // An empty list (or a null event) ends notifications.
    void setNotify(const std::vector<uint32_t>& offsets, AudioEvent* event);

private:
    friend class Mixer;
    AudioBuffer(Mixer* mixer, const PcmFormat& fmt, std::shared_ptr<std::vector<uint8_t>> data);
    void mixInto(int32_t* acc, int frames);  // mixer lock held

    Mixer* m_mixer;
    PcmFormat m_format;
    std::shared_ptr<std::vector<uint8_t>> m_data;
    uint32_t m_size;
    uint32_t m_frames;
    uint64_t m_pos = 0;  // cursor in source frames, 32.32 fixed point
    uint64_t m_step;     // source frames per output frame, 32.32
    bool m_playing = false;
    bool m_loop = false;
    int m_volume = 0;
    int m_pan = 0;
    float m_gainL = 1.0f;
    float m_gainR = 1.0f;
    std::vector<uint32_t> m_notify;
    AudioEvent* m_event = nullptr;
};

class Mixer {
public:
    Mixer() = default;
    ~Mixer();  // releases every buffer still alive
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // A silent, stopped buffer of the given size (rounded down to the block align), or nullptr
    // for an invalid format or a size below one block.
    AudioBuffer* createBuffer(const PcmFormat& fmt, uint32_t bytes);
    // A new voice over the same samples, stopped at position 0, full volume, centre pan.
    AudioBuffer* duplicate(AudioBuffer* src);
    void release(AudioBuffer* buf);  // nullptr is ignored
    int voiceCount();

    // Mixes `frames` stereo frames of every playing voice into out (interleaved L, R), saturated.
    void render(int16_t* out, int frames);
    uint64_t framesRendered();

private:
    friend class AudioBuffer;
    std::mutex m_lock;
    std::vector<AudioBuffer*> m_voices;
    std::vector<int32_t> m_acc;
    uint64_t m_rendered = 0;
};

// Where the mixed sound goes. The output pulls from the mixer on its own thread.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void close() = 0;  // stops pulling; idempotent
};

// Opens the default SDL2 audio device at 44,100 Hz 16-bit stereo, unpaused, pulling from the mixer.
// nullptr when there is no usable device.
std::unique_ptr<AudioOutput> openSdlOutput(Mixer* mixer);
// Starts SDL's audio subsystem on the calling thread (SDL wants its subsystems started where the
// window's was), so that a device opened later on another thread finds it running. Kept until
// releaseAudioDriver; repeated calls hold it once. false when SDL has no audio driver.
bool holdAudioDriver();
void releaseAudioDriver();
// Frees what SDL keeps per thread (its error text); a thread that opened a device calls it last.
void endAudioThread();

// Runs the mixer with no device, at the pace of mvp::clock(): each pump() renders the frames that
// became due since the last pump. start() runs pump() on a thread every couple of milliseconds;
// tests with a manual clock call pump() themselves. With capture on, the mixed frames are kept.
class NullOutput : public AudioOutput {
public:
    explicit NullOutput(Mixer* mixer);
    ~NullOutput() override;
    void start();
    void close() override;
    int pump();                // frames rendered by this call
    void renderFrames(int n);  // renders exactly n frames now, whatever the clock says
    void setCapture(bool on);
    std::vector<int16_t> takeCapture();

private:
    Mixer* m_mixer;
    std::mutex m_lock;
    int64_t m_startMicros;
    uint64_t m_done = 0;
    bool m_capture = false;
    std::vector<int16_t> m_captured;
    std::vector<int16_t> m_scratch;
    std::thread m_thread;
    bool m_run = false;
    std::mutex m_runLock;
    std::condition_variable m_runCond;
};

}  // namespace mvp
