// The settings the start-up, the frame loop, the sound and the sprite loader read. The game's
// settings record derives from this view, so both name the same storage: a change the mode dialog
// makes here is what the record writes back, and a change the game makes is what core reads.
#pragma once
#include <cstdint>

struct SettingsInf {
    // Option bits (m_options).
    static constexpr uint32_t kOpt16BitTextures = 0x1;
    static constexpr uint32_t kOptReferenceRasterizer = 0x2;
    static constexpr uint32_t kOptRestrainFog = 0x4;
    static constexpr uint32_t kOptNoDirectInput = 0x8;
    static constexpr uint32_t kOptMusicInMemory = 0x10;
    static constexpr uint32_t kOptNoVSync = 0x20;
    static constexpr uint32_t kOptNoAutoDetect = 0x40;
    static constexpr uint32_t kOptAlwaysAsk = 0x100;
    static constexpr int32_t kDefaultWindowPos = INT32_MIN;  // "let the window system choose"

    uint8_t m_colourDepth = 0;    // 0 32-bit, 1 16-bit back buffer in full screen
    uint8_t m_musicMode = 1;      // 0 none, 1 and 2 play music
    uint8_t m_soundMode = 1;      // 0 off, 1 on
    uint8_t m_windowMode = 0;     // 0 full screen, 1..3 window 640/960/1280 wide
    uint8_t m_frameSkip = 0;      // draw every 1st, 2nd or 3rd frame
    uint8_t m_musicVolume = 100;  // percent
    uint8_t m_soundVolume = 80;   // percent
    uint8_t m_presentMode = 2;    // 2 raster wait, 3 no vsync, 1 vsync + sleep, 0 vsync
    int32_t m_windowX = kDefaultWindowPos;
    int32_t m_windowY = kDefaultWindowPos;
    uint32_t m_options = kOptAlwaysAsk;

    int use16BitTextures() const { return (m_options & kOpt16BitTextures) ? 1 : 0; }
    int useReferenceRasterizer() const { return (m_options & kOptReferenceRasterizer) ? 1 : 0; }
    int restrainFog() const { return (m_options & kOptRestrainFog) ? 1 : 0; }
    int noDirectInput() const { return (m_options & kOptNoDirectInput) ? 1 : 0; }
    int noVSync() const { return (m_options & kOptNoVSync) ? 1 : 0; }
    int noAutoDetect() const { return (m_options & kOptNoAutoDetect) ? 1 : 0; }
};
