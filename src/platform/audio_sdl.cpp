// SDL2 output: the device's callback pulls from the mixer. The device stays unpaused from open
// to close, so the output keeps running even while no voice plays.
#include <SDL.h>

#include <atomic>

#include "platform/audio.h"

namespace mvp {

namespace {

class SdlOutput : public AudioOutput {
public:
    SdlOutput(Mixer* mixer, SDL_AudioDeviceID dev) : m_mixer(mixer), m_dev(dev) {}
    ~SdlOutput() override { close(); }
    void close() override {
        if (!m_dev) return;
        // SDL waits for a running callback before this returns, so afterwards the mixer is no
        // longer pulled from this device.
        SDL_CloseAudioDevice(m_dev);
        m_dev = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    static void callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlOutput*>(user);
        // A stereo frame takes 4 bytes, so a 4096-byte request is 1024 frames.
        self->m_mixer->render(reinterpret_cast<int16_t*>(stream), len / (2 * kMixChannels));
    }
    Mixer* m_mixer;
    SDL_AudioDeviceID m_dev;
};

std::atomic<bool> g_driverHeld{false};

}  // namespace

bool holdAudioDriver() {
    if (g_driverHeld.exchange(true)) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    g_driverHeld.store(false);
    return false;
}

void releaseAudioDriver() {
    if (g_driverHeld.exchange(false)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void endAudioThread() { SDL_TLSCleanup(); }

std::unique_ptr<AudioOutput> openSdlOutput(Mixer* mixer) {
    if (!mixer || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    // Made before the device because the callback needs its address as user data. Its m_dev is
    // still 0, so its close() does nothing if opening fails, and the failure path must give back
    // the audio subsystem itself.
    auto out = std::make_unique<SdlOutput>(mixer, 0);
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = kMixChannels;
    want.samples = 1024;
    want.callback = &SdlOutput::callback;
    want.userdata = out.get();
    // With no changes allowed, SDL converts to the hardware's format and the callback keeps the
    // requested one.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!dev) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    out->m_dev = dev;
    // SDL opens devices paused; the callback starts only after this.
    SDL_PauseAudioDevice(dev, 0);
    return out;
}

}  // namespace mvp
