// Sound effects and music. SoundInf is the program's one sound object (g_sound): it opens the
// audio output on a start-up thread, loads the 58 effect waves on a loader thread, starts the
// effects the game requested during a frame once per frame with an averaged pan, and works the
// music command queue one stage per frame. Music streams through a buffer of 16 quarter-second
// blocks that a notification thread refills, looping every track from its loop start.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/kovthread.h"
#include "core/kwave.h"
#include "platform/audio.h"

struct SettingsInf;

constexpr int SE_ID_COUNT = 69;
constexpr int SE_WAVE_COUNT = 58;
constexpr int SE_REQUEST_SLOTS = 12;
constexpr int SE_PAN_SAMPLES = 128;
constexpr int BGM_SLOTS = 16;
constexpr int BGM_QUEUE_SIZE = 32;  // the last entry always stays empty
constexpr int BGM_NAME_SIZE = 256;
constexpr int BGM_STREAM_BLOCKS = 16;

// One row of the effect table.
struct SeDefInf {
    int m_id;
    int m_wave;        // index into the wave list
    int16_t m_volume;  // hundredths of a decibel
    int16_t m_value;   // copied into the slot on a request; nothing reads it
    int m_flags;       // 1 = loop
};

// The live state of one effect id.
struct SeSlotInf {
    mvp::AudioBuffer* m_buffer = nullptr;
    int m_value = -1;
    const SeDefInf* m_def = nullptr;
    int m_id = 0;
    int m_pan = 0;
    int m_wasPlaying = 0;  // set by a stop that found the effect playing (pause screens resume it)
};

extern const SeDefInf g_seDefs[SE_ID_COUNT];  // in the stored row order
extern const char* const g_seWaveNames[SE_WAVE_COUNT];
const SeDefInf* findSeDef(int id);

// Audio level of a percent volume for a table level: -10000 at 0 %, else
// truncate(k * (level + 5000)) - 5000 with k = 1 - (1 - p/100)^power, intermediates in float.
// The percent is clamped to 0..100 and the result to -10000..0.
int volumeLevel(int percent, int level, int power);

// Music commands.
enum {
    BGM_CMD_NONE = 0,
    BGM_CMD_PRELOAD = 1,  // argument: memory slot
    BGM_CMD_PLAY = 2,     // argument: memory slot, or -1 for the command's own name
    BGM_CMD_STOP = 3,
    BGM_CMD_DELETE = 4,  // stop, end the notification thread, delete the stream
    BGM_CMD_FADE = 5,    // argument: seconds, as the bits of a 32-bit float (queueFade)
    BGM_CMD_PAUSE = 6,
    BGM_CMD_RESUME = 7,
    BGM_CMD_VOLUME = 8,
};

struct BgmCommandInf {
    int m_command = 0;
    int m_argument = 0;
    int m_stage = 0;
    char m_name[BGM_NAME_SIZE] = {};
};

// A voice layout kept so the buffers can be made again.
struct BufferDescInf {
    mvp::PcmFormat m_format;
    uint32_t m_size = 0;
    uint32_t m_blockSize = 0;  // 0: no notifications
};

class CSoundManager;

// Music playback over one buffer; the wave file feeds it.
class CSound {
public:
    CSound(CSoundManager* manager, mvp::AudioBuffer* buffer, const BufferDescInf& desc, CWaveFile* waveFile);
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    int RecreateBuffers();
    // Fills the whole buffer from the track's start; the rest is looped from the loop start with
    // repeat, else silence. 0, or -1 without a buffer.
    int FillBufferWithSound(mvp::AudioBuffer* buffer, bool repeat);
    bool RestoreBuffer(mvp::AudioBuffer* buffer);  // our buffers are never lost: false
    mvp::AudioBuffer* GetFreeBuffer();
    mvp::AudioBuffer* GetBuffer() { return m_numBuffers ? m_buffers[0] : nullptr; }
    int Play();
    int SetVolume(int base);
    int Stop(bool closeFile);
    int Pause();
    int Resume();
    int Reset();
    void stepFade();

    mvp::AudioBuffer* m_buffers[1] = {};
    uint32_t m_bufferSize = 0;
    CWaveFile* m_waveFile;
    int m_numBuffers = 0;
    int m_fadeLeft = 0;
    int m_fadeDuration = 0;
    int m_fadeMode = 0;
    int m_priority = 0;
    int m_flags = 0;
    int m_playing = 0;
    int m_paused = 0;
    BufferDescInf m_desc;
    CSoundManager* m_manager;
    mvp::AudioEvent* m_event = nullptr;  // notifications of the buffer's blocks, if any
};

class CStreamingSound : public CSound {
public:
    CStreamingSound(CSoundManager* manager, mvp::AudioBuffer* buffer, const BufferDescInf& desc,
                    CWaveFile* waveFile, mvp::AudioEvent* event);
    ~CStreamingSound() override;

    // Refills every block the play cursor has finished since the last call. The caller holds
    // m_busy. 0, or -1 without a buffer.
    int HandleWaveStreamNotification();
    int Reset();
    // Makes the buffer anew when the record's layout differs from the current one.
    int useTrackFormat(const BgmFormatInf& record);

    uint32_t m_lastPlayPos = 0;
    uint64_t m_played = 0;
    uint32_t m_nextWrite = 0;
    int m_fillSilence = 0;
    uint32_t m_blockSize;
    // Held by the notification thread while it refills and by the main thread while it changes
    // the stream; the main thread waits (keeps a command at its stage) while it cannot take it.
    std::mutex m_busy;
};

// Quarter-second notification block of a format: (block align * rate * 4) / 16, whole blocks.
uint32_t streamBlockSize(const WaveFormatInf& f);

enum AudioOutputKind { AUDIO_OUTPUT_SDL, AUDIO_OUTPUT_NULL, AUDIO_OUTPUT_NONE };

// The device owner: the mixer and where it goes.
class CSoundManager {
public:
    CSoundManager() = default;
    ~CSoundManager();
    // SDL: the SDL2 device, or, when there is none, the null output running on its own thread
    // (then 1 is returned so the caller can log). NULL: a null output the caller pumps.
    // NONE: fails. 0 success, 1 success on the null fall-back, -1 failure.
    int Initialize(AudioOutputKind kind);
    int SetPrimaryBufferFormat() { return 0; }  // the mixer always runs at 44,100 Hz 16-bit stereo
    // Streams the record's track from the archive file / from memory (size bytes at data).
    int CreateStreaming(CStreamingSound** out, const char* archive, const BgmFormatInf* record,
                        mvp::AudioEvent* event);
    int CreateStreamingFromMemory(CStreamingSound** out, const uint8_t* data, uint32_t size,
                                  const BgmFormatInf* record, mvp::AudioEvent* event);
    mvp::AudioBuffer* createStreamBuffer(const BufferDescInf& desc, mvp::AudioEvent* event);

    mvp::Mixer m_mixer;
    std::unique_ptr<mvp::AudioOutput> m_output;
    mvp::NullOutput* m_null = nullptr;  // the output when it is a null one
};

class SoundInf {
public:
    SoundInf();
    ~SoundInf();

    // --- start-up and shut-down
    int startInitThread(void* window);
    int startLoadThread();  // the wave loader
    int completeInit();
    int waitThreads();
    int shutdown();
    int initDevice();
    void requestAbort() { m_stopRequest.store(2); }
    // Settings read by the sound code (volumes, modes, option 0x10); null uses the defaults.
    void setSettings(const SettingsInf* settings) { m_settings = settings; }

    // --- effects (main thread)
    void playSe(int id);
    void playSeAt(int id, float x);
    void stopSe(int id);
    // Plays on, from where they stood, the effects the last stop of all found playing.
    void resumeSe();
    void setSePan(int id, float x);
    int update();  // per frame: one music stage, then the requested effects; the head command
    int createSeBuffer(int slot, const char* name);
    void startSe(int slot, int pan);

    // --- music
    int loadBgmTable();
    int setBgmTable(const uint8_t* data, int size);  // parses and checks a track table
    int openBgmArchive(const char* archive);
    // Only names the archive the tracks are read from into memory (the loading thread does this
    // while the main thread's commands may read the name).
    void nameBgmArchive(const char* archive);
    void queueCommand(int command, int argument, const char* name);
    void queueFade(float seconds);
    int findBgm(const char* name) const;
    int preloadBgm(const char* name, int slot);
    int createBgmFromMemory(int slot);
    int reopenBgm(const char* name);
    void haltBgmStream();
    void stepFade();  // the root steps the playing stream's fade once per frame
    int bgmCommandStep();
    bool memoryMode() const;
    int musicMode() const;
    int seMode() const;

    // The output used by the next start-up (tests choose the null output or none).
    static AudioOutputKind s_outputKind;

    CSoundManager* m_manager = nullptr;  // null when start-up failed
    int m_reqIds[SE_REQUEST_SLOTS];
    int m_reqCounts[SE_REQUEST_SLOTS];
    int m_reqPans[SE_REQUEST_SLOTS][SE_PAN_SAMPLES];
    SeSlotInf m_slots[SE_ID_COUNT];
    uint8_t* m_waveFiles[SE_WAVE_COUNT] = {};
    int m_waveSizes[SE_WAVE_COUNT] = {};
    std::atomic<int> m_waveState[SE_WAVE_COUNT];  // 0 pending, 1 loaded, 2 failed

    uint8_t* m_bgmData[BGM_SLOTS] = {};
    uint32_t m_bgmSize[BGM_SLOTS] = {};
    int m_bgmRecord[BGM_SLOTS];  // record index of the slot's data, -1 none
    int m_bgmPlaying = -1;
    std::vector<BgmFormatInf> m_bgmTable;
    std::vector<uint8_t> m_bgmValid;  // per record: 1 playable
    BgmCommandInf m_queue[BGM_QUEUE_SIZE];
    char m_bgmNames[BGM_SLOTS][BGM_NAME_SIZE] = {};
    char m_bgmArchive[BGM_NAME_SIZE] = {};
    CStreamingSound* m_stream = nullptr;
    mvp::AudioEvent* m_notifyEvent = nullptr;
    ThreadInf m_notifyThread;
    std::atomic<CStreamingSound*> m_notifyStream{nullptr};  // what the notification thread refills

    ThreadInf m_initThread;
    ThreadInf m_loadThread;
    std::atomic<int> m_stopRequest{0};  // 0 run, 1 finish and end, 2 abort
    void* m_window = nullptr;
    std::atomic<int> m_initDone{0};  // the start-up thread has finished initDevice
    int m_bgmVolume = 100;
    int m_seVolume = 100;
    const SettingsInf* m_settings = nullptr;

private:
    void resetRequests();
    void linkSlots();
    int startNotifyThread();
    int stopNotifyThread(int waitMs);
    void deleteStream();
    int playStage(BgmCommandInf& c);
    int deleteStage(BgmCommandInf& c);
    const BgmFormatInf* playableRecord(int index) const;
};

extern SoundInf g_sound;
