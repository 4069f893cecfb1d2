// The root's music requests: commands queued for the sound code, which works them one stage per
// frame.
#include <cstdio>
#include <cstring>

#include "core/sound.h"
#include "game/mother.h"
#include "game/score.h"

void bgmWavName(const char* name, char* out, int cap) {
    if (cap <= 0) return;
    if (!name) name = "";
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    const char* bslash = std::strrchr(name, '\\');
    if (bslash > slash) slash = bslash;
    // A dot inside a folder name is no extension.
    int stem =
        (dot && (!slash || dot > slash)) ? static_cast<int>(dot - name) : static_cast<int>(std::strlen(name));
    std::snprintf(out, static_cast<size_t>(cap), "%.*s.wav", stem, name);
}

void loadBgm(int slot, const char* name) {
    char wav[BGM_NAME_SIZE];
    bgmWavName(name, wav, sizeof wav);
    g_sound.queueCommand(BGM_CMD_PRELOAD, slot, wav);
}

void playBgm(int slot, int track) {
    if (g_score) g_score->markSongHeard(track);
    if (g_mother.m_config.m_options & ConfigInf::kOptMusicInMemory)
        g_sound.queueCommand(BGM_CMD_DELETE, 0, "dummy");
    g_sound.queueCommand(BGM_CMD_PLAY, slot, "dummy");
}

void haltBgm() {
    bool memory = (g_mother.m_config.m_options & ConfigInf::kOptMusicInMemory) != 0;
    g_sound.queueCommand(memory ? BGM_CMD_DELETE : BGM_CMD_STOP, 0, "dummy");
}

void fadeOutBgm(float seconds) {
    float s = (g_gameSpeed != 0.0f && g_gameSpeed <= 1.0f) ? seconds / g_gameSpeed : seconds;
    // Whole seconds; a fade under a second stops the music at once.
    if (!(s > 0.0f)) s = 0.0f;
    if (s > 1.0e6f) s = 1.0e6f;
    g_sound.queueFade(static_cast<float>(static_cast<int>(s)));
}

int bgmEnabled() {
    uint8_t mode = g_mother.m_config.m_musicMode;
    return (mode == 1 || mode == 2) ? 0 : -1;
}
