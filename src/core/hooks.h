// Calls from core into layers above it, kept to a few plain declarations.
#pragma once
#include <atomic>
#include <cstdint>

// Data archive reader, installed by the archive layer (null until then: loadFile reads from disk).
// loadFile calls both under the file lock (LOCK_FILES), so the archive layer installs and removes
// them, and opens and closes the archive behind them, while holding that lock too: a loader thread
// may be reading a member at that moment.
// Size of the member `name` (a base name, any letter case); 0 when it is missing.
extern int (*g_arcMemberSize)(const char* name);
// Reads member `name` into `buf` of `size` bytes; 0 on success, -1 on failure.
extern int (*g_arcReadMember)(const char* name, uint8_t* buf, int size);

struct SettingsInf;
namespace mvp {
class GfxDevice;
struct DeviceDesc;
}  // namespace mvp

// What the start-up and the frame loop need from the application root. The program entry
// installs the root's (installGameHooks in game/mother.h); tests install their own. Pointers may
// be null where a test has nothing to offer.
struct GameHooksInf {
    SettingsInf* m_settings = nullptr;             // the root's settings record, as core sees it
    std::atomic<uint32_t>* m_mainFlags = nullptr;  // the root's main flag word
    int32_t* m_asyncPresent = nullptr;             // the root's asynchronous-presentation flag
    int32_t* m_windowRect = nullptr;               // the root's window rectangle: left, top, right, bottom
    // Loads, checks and writes back the settings record: 0, or -1 when it cannot be written.
    int (*m_loadConfig)(const char* dataFolder) = nullptr;
    // Writes the settings record to dataFolder at shut-down: 0, or -1.
    int (*m_saveConfig)(const char* dataFolder) = nullptr;
    // Registers the root's calc and draw tasks; returns the on-register result.
    int (*m_initialize)() = nullptr;
    // After the main loop: the root's own shut-down.
    void (*m_shutdown)() = nullptr;
    // Stops the root's job thread (the calc pass reported quit or restart, or the chains shut down).
    void (*m_stopJobThread)() = nullptr;
    // Before the calc pass: make view block 1 current and apply it to the device.
    void (*m_beginFrame)() = nullptr;
    // Before the draw pass: fog state unknown, fog off.
    void (*m_beforeDraw)() = nullptr;
    // Around a reset of the device.
    void (*m_releaseRenderTargets)() = nullptr;
    void (*m_setupRenderTargets)() = nullptr;
    // Writes the back buffer to a 24-bit BMP file at path: 0, or 1 when the format is unsupported.
    int (*m_snapShotScreen)(const char* path) = nullptr;
    // After each present: the frame-rate meter and the spell card's clear-time capture.
    void (*m_afterPresent)() = nullptr;
    // A device of the caller's in place of the window's (headless runs: the null device), or null.
    mvp::GfxDevice* (*m_createDevice)(const mvp::DeviceDesc& desc) = nullptr;
};

extern GameHooksInf g_gameHooks;
