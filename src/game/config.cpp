/*
 * Turns the settings record into 60 little-endian bytes and back, and brings it in at start-up.
 * load sets the defaults, lets fromBytes replace them if the file passes its checks, hands the
 * joypad map and thresholds to the input globals, logs the options and writes the record out
 * through save. toBytes and fromBytes spell out the same offsets by hand, so a change to one needs
 * the same change in the other.
 */
#include "game/config.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kovinput.h"
#include "core/kovlib.h"
#include "platform/byteorder.h"

static_assert(ConfigInf::kFileSize == 60, "the settings file is 60 bytes");

namespace {

std::string configPath(const char* dataFolder) {
    // The parts are joined as they stand, so the folder must bring its own separator; a null
    // folder gives the bare file name.
    return std::string(dataFolder ? dataFolder : "") + ConfigInf::kFileName;
}

}  // namespace

void ConfigInf::setDefaults() {
    // Assigns the base part alone; the fields that ConfigInf adds are set one by one below.
    static_cast<SettingsInf&>(*this) = SettingsInf();
    m_version = kVersion;
    std::memcpy(m_joypadMap, g_input[0].m_joypadMap, sizeof m_joypadMap);
    m_joypadThresholdX = 600;
    m_joypadThresholdY = 600;
    m_reserved31 = 2;
    m_reserved34 = 0;
    std::memset(m_reserved36, 0, sizeof m_reserved36);
    std::memset(m_reserved48, 0, sizeof m_reserved48);
}

void ConfigInf::toBytes(uint8_t out[kFileSize]) const {
    std::memset(out, 0, kFileSize);
    writeLe32(out + 0, m_version);
    // An unassigned button, -1, goes out as 0xFFFF, and the cast to int16_t in fromBytes makes it
    // -1 again.
    for (int i = 0; i < 9; ++i) writeLe16(out + 4 + 2 * i, uint16_t(m_joypadMap[i]));
    writeLe16(out + 22, uint16_t(m_joypadThresholdX));
    writeLe16(out + 24, uint16_t(m_joypadThresholdY));
    // The place in this array is the file offset less 26: the music volume, at index 6, lands on
    // byte 32.
    const uint8_t bytes[10] = {m_colourDepth, m_musicMode,   m_soundMode,   m_windowMode, m_frameSkip,
                               m_reserved31,  m_musicVolume, m_soundVolume, m_reserved34, m_presentMode};
    std::memcpy(out + 26, bytes, sizeof bytes);
    std::memcpy(out + 36, m_reserved36, sizeof m_reserved36);
    writeLe32(out + 40, uint32_t(m_windowX));
    writeLe32(out + 44, uint32_t(m_windowY));
    std::memcpy(out + 48, m_reserved48, sizeof m_reserved48);
    writeLe32(out + 56, m_options);
}

int ConfigInf::fromBytes(const uint8_t* data, size_t size) {
    // The checks must stay ahead of the first assignment below, since a refusal after it would
    // leave a half-replaced record.
    if (!data || size != kFileSize) return -1;
    if (readLe32(data) != kVersion) return -1;
    // Colour depth, music mode, effect mode, window mode, frame skip, reserved: exclusive limits.
    static const uint8_t kLimits[6] = {2, 3, 2, 4, 3, 3};
    // The limit itself is refused: the window mode in byte 29 may be 0 to 3, and a 4 fails.
    for (int i = 0; i < 6; ++i)
        if (data[26 + i] >= kLimits[i]) return -1;
    // Map entries index the joypad's buttons and volumes become gains: out-of-range values would be
    // read out of bounds or turn into levels beyond silence/full.
    for (int i = 0; i < 9; ++i) {
        int16_t b = int16_t(readLe16(data + 4 + 2 * i));
        if (b < -1 || b >= kJoypadButtonCount) return -1;
    }
    if (data[32] > 100 || data[33] > 100) return -1;

    m_version = readLe32(data);
    for (int i = 0; i < 9; ++i) m_joypadMap[i] = int16_t(readLe16(data + 4 + 2 * i));
    m_joypadThresholdX = int16_t(readLe16(data + 22));
    m_joypadThresholdY = int16_t(readLe16(data + 24));
    m_colourDepth = data[26];
    m_musicMode = data[27];
    m_soundMode = data[28];
    m_windowMode = data[29];
    m_frameSkip = data[30];
    m_reserved31 = data[31];
    m_musicVolume = data[32];
    m_soundVolume = data[33];
    m_reserved34 = data[34];
    m_presentMode = data[35];
    std::memcpy(m_reserved36, data + 36, sizeof m_reserved36);
    m_windowX = int32_t(readLe32(data + 40));
    m_windowY = int32_t(readLe32(data + 44));
    std::memcpy(m_reserved48, data + 48, sizeof m_reserved48);
    m_options = readLe32(data + 56);
    return 0;
}

int ConfigInf::load(const char* dataFolder, int32_t* asyncPresent) {
    setDefaults();
    const std::string path = configPath(dataFolder);
    int size = 0;
    uint8_t* data = loadFile(path.c_str(), &size, 1);
    if (!data) {
        g_log.print("Couldn't find config data, reinitializing.\r\n");
    } else {
        if (fromBytes(data, size_t(size)) == 0) {
            // Only a map that passed the checks reaches the input record, which otherwise keeps
            // the map the defaults were taken from.
            std::memcpy(g_input[0].m_joypadMap, m_joypadMap, sizeof m_joypadMap);
        } else {
            g_log.print("Config data abnormality detected, reinitializing.\r\n");
            setDefaults();
        }
        std::free(data);
    }
    g_joypadThresholdX = m_joypadThresholdX;
    g_joypadThresholdY = m_joypadThresholdY;

    int32_t async = 0;
    if (m_options & kOptRestrainFog) g_log.print("Restraining use of fog.\r\n");
    if (m_options & kOpt16BitTextures) g_log.print("Forcing use of 16-bit textures.\r\n");
    if (m_windowMode != 0) g_log.print("Launching in windowed mode.\r\n");
    if (m_options & kOptReferenceRasterizer) g_log.print("Forcing reference rasterizer.\r\n");
    if (m_options & kOptNoDirectInput) g_log.print("Not using DirectInput for joypad or keyboard input.\r\n");
    // The text says the opposite of the effect (tracks are preloaded); kept as users see it.
    if (m_options & kOptMusicInMemory) g_log.print("Not reading BGM from memory.\r\n");
    if (m_options & kOptNoVSync) {
        g_log.print("Not using vert. sync.\r\n");
        async = 1;
    }
    if (m_options & kOptNoAutoDetect) g_log.print("Not auto-detecting draw environment");
    if (asyncPresent) *asyncPresent = async;

    // Runs whatever happened above, so a missing file is created and a refused one is overwritten
    // with the defaults. When the write fails load returns -1, but the settings in memory are
    // already in place.
    if (save(dataFolder) != 0) {
        g_log.printError("Can't write out file %s.\r\n", kFileName);
        g_log.printError("Couldn't write to the game directory, is your hard disk full?\r\n");
        return -1;
    }
    return 0;
}

int ConfigInf::save(const char* dataFolder) const {
    uint8_t bytes[kFileSize];
    toBytes(bytes);
    return writeFile(configPath(dataFolder).c_str(), bytes, int(kFileSize)) == 0 ? 0 : -1;
}
