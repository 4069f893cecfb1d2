// Start-up, the message and frame loop, window-mode switching, and the exit and restart paths.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx.h"
#include "platform/system.h"
#include "platform/window.h"

// Window flags (MainInf::m_windowFlags).
enum : uint32_t {
    kWinFlagLoopRuns = 0x1,       // window-size requests are honoured only then
    kWinFlagModeChange = 0x2,     // a window-mode change is pending
    kWinFlagModeMask = 0xC,       // bits 2-3: the window mode
    kWinFlagRaster = 0x10,        // raster-wait pacing
    kWinFlagDialogClosed = 0x20,  // the window-mode dialog was closed: exit
    kWinFlagDialogOpen = 0x40,    // the window-mode dialog is open
};

// Main flag bits of the application root that the start-up and the loop set or read.
enum : uint32_t {
    kMainHardwareVertex = 0x1,
    kMainDeviceCreated = 0x2,
    kMainArgbTextures = 0x4,
    kMainDeviceReset = 0x10,
    kMainNoTitle = 0x40,
    kMainCloseRequest = 0x80,
    kMainQuit2 = 0x100,
    kMainLocking = 0x8000,
};

// One entry of the raster-pacing sleep table (milliseconds).
struct SleepEntryInf {
    int32_t m_max;
    int32_t m_current;
    int32_t m_counter;
};

// How a mode presents: the pacing it selects and the swap interval.
struct PresentChoiceInf {
    bool m_raster;        // raster-wait pacing
    int m_swapInterval;   // 1 wait for the vertical blank, 0 present at once
    bool m_refreshNot60;  // windowed on a display that is not at 60 Hz
};

// The one rule for a mode's presentation, used when the device is made and at every mode
// change. windowMode 0 is full screen; displayHz 0 is unknown.
PresentChoiceInf choosePresentation(int windowMode, int frameSkip, int presentMode, bool async,
                                    int displayHz);

class MainInf {
public:
    mvp::Window* m_window = nullptr;
    mvp::GfxDevice* m_device = nullptr;
    int32_t m_active = 0;
    int32_t m_showCursor = 0;
    int8_t m_drawCounter = 0;
    int64_t m_clockStart = 0;  // clock reading at start-up, microseconds
    uint8_t m_foreignShortcut = 0;
    std::string m_dataFolder;     // the per-user folder with a trailing slash, or empty
    std::string m_programFolder;  // without a trailing slash
    bool m_environmentReady = false;
    bool m_configLoaded = false;
    bool m_selectMode = false;  // --select-mode: ask for the window mode whatever the settings say
    uint32_t m_windowFlags = 0;
    int32_t m_modeKeyCountdown = 0;
    double m_frameStart = 0, m_prevReading = 0, m_nextTick = 0, m_clockOrigin = 0;
    double m_lastPresentEnd = 0, m_rasterRef = 0;
    // Presents whose swap did not wait for a vertical blank keep to a grid of 1/60 s deadlines
    // (m_presentOnGrid), so that a late frame does not move the ones after it.
    double m_presentDeadline = 0;
    bool m_presentOnGrid = false;
    int32_t m_sleepIndex = 0;
    SleepEntryInf m_sleepTable[4] = {};
    bool m_calcRan = false;  // the last frame ran its calc pass
    mvp::InstanceLock m_instance;

    int windowMode() const { return static_cast<int>((m_windowFlags & kWinFlagModeMask) >> 2); }
    void setWindowMode(int mode) {
        m_windowFlags = (m_windowFlags & ~kWinFlagModeMask) | (static_cast<uint32_t>(mode & 3) << 2);
    }

    // The pieces of the start-up.
    int checkStartupShortcut();
    void initEnvironment();
    int createWindow();
    int createDevice();
    void resetSleepTable();

    // One iteration of the main loop: a waiting event, a mode change, or a frame.
    // 0 go on, 1 quit, 2 restart.
    int loopStep();
    int runFrame();
    int runFrameTimer();
    int runFrameVsync();
    int runFrameRaster();
    int frameBody(int mode);
    void presentTimer();
    void presentVsync();
    void presentRaster();
    void takeSnapshots();
    // The reset path: countdown, the new mode's presentation, render targets, restyled window.
    void
    resetDevice();  // The frame whose calc pass is running is drawn and presented whatever the frame skip (a
    // screen capture waits for its present).
    void drawThisFrame();
};

extern MainInf g_main;

// Seconds since the clock origin (never negative); any thread.
double getTime();
// The raster-pacing sleep-table entry selected by the screens (0-3).
void selectSleepEntry(int index);

// The window procedure of the game window.
int wndProc(void* user, const mvp::WindowEvent& ev);

// Shows the window-mode dialog (through `run`, or the platform's when null; a headless video
// driver counts as "cannot be shown") and applies its outcome to the settings and window flags:
// "Start Game" stores the mode and "Always ask"; closing sets window flag 0x20. Returns the
// runner's result (1 start, 0 closed, -1 not shown).
int showModeDialog(int (*run)(mvp::ModeDialogState*));

// The first free "snapshot\mvNNN.bmp" name in the data folder (000-999), or empty when all exist.
std::string nextSnapshotPath(const std::string& dataFolder);

// The program: start-up, the loop and the exit path. Returns the process status (0).
int mainEntry(int argc, char** argv);
