// The settings record: 60 bytes, stored in "mv580.cfg" in the per-user data folder byte for byte
// (little-endian). The C++ object is never copied to disk as it stands: toBytes/fromBytes write and
// read every field at its fixed offset.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/settings.h"

// The fields core reads live in the settings view (option bits at 56, modes, volumes, window place);
// the rest are the game's own.
class ConfigInf : public SettingsInf {
public:
    static constexpr uint32_t kVersion = 0x00120501;
    static constexpr size_t kFileSize = 60;
    static constexpr const char* kFileName = "mv580.cfg";

    uint32_t m_version;          // 0
    int16_t m_joypadMap[9];      // 4: joypad button per input role, -1 = none
    int16_t m_joypadThresholdX;  // 22
    int16_t m_joypadThresholdY;  // 24
    // 26: m_colourDepth (0 32-bit, 1 16-bit back buffer in full screen)
    // 27: m_musicMode (0 none, 1 and 2 play music)
    // 28: m_soundMode (0 off, 1 on)
    // 29: m_windowMode (0 full screen, 1..3 window 640/960/1280 wide)
    // 30: m_frameSkip (draw every 1st, 2nd or 3rd frame)
    uint8_t m_reserved31;  // 31: only validated
    // 32: m_musicVolume (percent)
    // 33: m_soundVolume (percent)
    uint8_t m_reserved34;  // 34
    // 35: m_presentMode (2 raster wait, 3 no vsync, 1 vsync + sleep, 0 vsync)
    uint8_t m_reserved36[4];  // 36
    // 40: m_windowX
    // 44: m_windowY
    uint8_t m_reserved48[8];  // 48
    // 56: m_options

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
};
