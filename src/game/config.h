// The settings record: 60 bytes, stored in "mv580.cfg" in the per-user data folder byte for byte
// (little-endian). The C++ object is never copied to disk as it stands: toBytes/fromBytes write and
// read every field at its fixed offset.
#pragma once
#include <cstddef>
#include <cstdint>

class ConfigInf {
public:
    static constexpr uint32_t kVersion = 0x00120501;
    static constexpr size_t kFileSize = 60;
    static constexpr const char* kFileName = "mv580.cfg";
    static constexpr int32_t kDefaultWindowPos = INT32_MIN;  // "let the window system choose"

    // Option bits (offset 56).
    static constexpr uint32_t kOpt16BitTextures = 0x1;
    static constexpr uint32_t kOptReferenceRasterizer = 0x2;
    static constexpr uint32_t kOptRestrainFog = 0x4;
    static constexpr uint32_t kOptNoDirectInput = 0x8;
    static constexpr uint32_t kOptMusicInMemory = 0x10;
    static constexpr uint32_t kOptNoVSync = 0x20;
    static constexpr uint32_t kOptNoAutoDetect = 0x40;
    static constexpr uint32_t kOptAlwaysAsk = 0x100;

    uint32_t m_version;          // 0
    int16_t m_joypadMap[9];      // 4: joypad button per input role, -1 = none
    int16_t m_joypadThresholdX;  // 22
    int16_t m_joypadThresholdY;  // 24
    uint8_t m_colourDepth;       // 26: 0 32-bit, 1 16-bit back buffer in full screen
    uint8_t m_musicMode;         // 27: 0 none, 1 and 2 play music
    uint8_t m_soundMode;         // 28: 0 off, 1 on
    uint8_t m_windowMode;        // 29: 0 full screen, 1..3 window 640/960/1280 wide
    uint8_t m_frameSkip;         // 30: draw every 1st, 2nd or 3rd frame
    uint8_t m_reserved31;        // 31: only validated
    uint8_t m_musicVolume;       // 32: percent
    uint8_t m_soundVolume;       // 33: percent
    uint8_t m_reserved34;        // 34
    uint8_t m_presentMode;       // 35: 2 raster wait, 3 no vsync, 1 vsync + sleep, 0 vsync
    uint8_t m_reserved36[4];     // 36
    int32_t m_windowX;           // 40
    int32_t m_windowY;           // 44
    uint8_t m_reserved48[8];     // 48
    uint32_t m_options;          // 56

    ConfigInf() { setDefaults(); }

    // Zero, then the defaults; the joypad map comes from input record 0.
    void setDefaults();

    void toBytes(uint8_t out[kFileSize]) const;
    // Takes the bytes only when they form a valid record (exact size, version, ranges);
    // returns 0, or -1 with the record left as it was.
    int fromBytes(const uint8_t* data, size_t size);

    // Start-up: read "mv580.cfg" from dataFolder (a path ending in a separator), fall back to the
    // defaults with a log line when it is missing or invalid, log the option lines, set
    // *asyncPresent (0, or 1 with option 0x20) and write the record back at once.
    // Returns 0, or -1 when the file cannot be written.
    int load(const char* dataFolder, int32_t* asyncPresent);
    // Writes the record to dataFolder + "mv580.cfg"; 0 or -1.
    int save(const char* dataFolder) const;

    int use16BitTextures() const { return (m_options & kOpt16BitTextures) ? 1 : 0; }
    int useReferenceRasterizer() const { return (m_options & kOptReferenceRasterizer) ? 1 : 0; }
    int restrainFog() const { return (m_options & kOptRestrainFog) ? 1 : 0; }
    int noDirectInput() const { return (m_options & kOptNoDirectInput) ? 1 : 0; }
    int noVSync() const { return (m_options & kOptNoVSync) ? 1 : 0; }
    int noAutoDetect() const { return (m_options & kOptNoAutoDetect) ? 1 : 0; }
};
