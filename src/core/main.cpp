#include "core/main.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/hooks.h"
#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/kovthread.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "platform/clock.h"

MainInf g_main;
GameHooksInf g_gameHooks;

namespace {

constexpr double kTick = 1.0 / 60.0;
// A present ending this much before its deadline is taken as a swap that did not wait.
constexpr double kSwapSlack = 0.002;
constexpr const char* kWindowTitle = "Sablewing ~ Morvane Tindrel ver 1.00a";
constexpr const char* kInstanceName = "Morvane 40 App";

std::atomic<uint32_t> g_noFlags{0};
std::atomic<uint32_t>& mainFlags() { return g_gameHooks.m_mainFlags ? *g_gameHooks.m_mainFlags : g_noFlags; }
SettingsInf& config() {
    static SettingsInf fallback;
    return g_gameHooks.m_settings ? *g_gameHooks.m_settings : fallback;
}
bool asyncPresent() { return g_gameHooks.m_asyncPresent && *g_gameHooks.m_asyncPresent; }

void callHook(void (*f)()) {
    if (f) f();
}

void stopJobThread() { callHook(g_gameHooks.m_stopJobThread); }

void showLogBox(const char* caption, const char* text) { mvp::messageBox(caption, text); }

// The fixed render states; what the sprite manager remembers of the device's states is stale then.
void setRenderStates() {
    if (g_main.m_device) g_main.m_device->setRenderStates(mvp::fixedRenderStates());
    if (g_sprtCtrl) g_sprtCtrl->invalidateStates();
}

// The render-target textures of the animation slots, around a reset of the device.
void releaseRenderTargetTextures() {
    if (g_sprtCtrl) g_sprtCtrl->releaseRenderTargets();
}
void recreateRenderTargetTextures() {
    if (g_sprtCtrl) g_sprtCtrl->remakeRenderTargets();
}

}  // namespace

double getTime() {
    LockHoldInf hold(LOCK_SCENE);
    double t = static_cast<double>(mvp::clock().nowMicros() - g_main.m_clockStart) / 1e6;
    if (t < g_main.m_clockOrigin) g_main.m_clockOrigin = t;
    return t - g_main.m_clockOrigin;
}

void selectSleepEntry(int index) {
    if (index >= 0 && index < 4) g_main.m_sleepIndex = index;
}

PresentChoiceInf choosePresentation(int windowMode, int frameSkip, int presentMode, bool async,
                                    int displayHz) {
    PresentChoiceInf c{};
    c.m_raster = frameSkip == 0 && presentMode == 2;
    // 59.94 Hz displays report 59 or 60.
    bool at60 = displayHz >= 59 && displayHz <= 61;
    if (windowMode != 0) {
        if (!at60) {
            c.m_refreshNot60 = true;
            c.m_raster = false;
        }
        c.m_swapInterval = (c.m_raster || presentMode == 3 || !at60) ? 0 : 1;
    } else if (async) {
        c.m_swapInterval = 0;
    } else {
        // Full screen keeps the desktop's refresh rate, so vertical sync paces only at 60 Hz.
        c.m_swapInterval = (c.m_raster || presentMode == 3 || !at60) ? 0 : 1;
    }
    return c;
}

std::string nextSnapshotPath(const std::string& dataFolder) {
    char path[64];
    for (int n = 0; n < 1000; n++) {
        snprintf(path, sizeof path, "snapshot\\mv%.3d.bmp", n);
        std::string p = dataFolder + path;
        if (!fileExists(p.c_str())) return p;
    }
    return "";
}

// ---- Start-up environment ----

int MainInf::checkStartupShortcut() {
    // Linux has no start-up title and no shortcut files, so the start is never foreign.
    mainFlags() |= kMainNoTitle;
    m_foreignShortcut = 0;
    return m_instance.held() ? 0 : -1;
}

void MainInf::initEnvironment() {
    if (mvp::videoInit() == 0) mvp::screenSaverOff();
    m_clockStart = mvp::clock().nowMicros();
    m_dataFolder = mvp::userDataFolder(true);
    if (m_dataFolder.empty()) g_log.print("Couldn't make the data folder, using the program folder.\r\n");
    m_programFolder = mvp::programFolder();
    if (!m_programFolder.empty()) mvp::changeDir(m_programFolder);
    mvp::makeDir(m_dataFolder + "replay");
    m_environmentReady = true;
}

int showModeDialog(int (*run)(mvp::ModeDialogState*)) {
    SettingsInf& cfg = config();
    mvp::ModeDialogState st{(cfg.m_options & SettingsInf::kOptAlwaysAsk) != 0, cfg.m_windowMode & 3};
    int r;
    if (run) {
        g_main.m_windowFlags = (g_main.m_windowFlags & ~kWinFlagDialogClosed) | kWinFlagDialogOpen;
        r = run(&st);
    } else if (mvp::videoInit() != 0 || mvp::videoHeadless()) {
        r = -1;  // nobody could see it
    } else {
        g_main.m_windowFlags = (g_main.m_windowFlags & ~kWinFlagDialogClosed) | kWinFlagDialogOpen;
        r = mvp::runModeDialog(&st);
    }
    if (r == 1) {
        cfg.m_options = st.m_alwaysAsk ? (cfg.m_options | SettingsInf::kOptAlwaysAsk)
                                       : (cfg.m_options & ~SettingsInf::kOptAlwaysAsk);
        cfg.m_windowMode = static_cast<uint8_t>(st.m_mode & 3);
        g_main.m_windowFlags &= ~(kWinFlagDialogClosed | kWinFlagDialogOpen);
    } else if (r == 0) {
        if ((g_main.m_windowFlags & (kWinFlagDialogOpen | kWinFlagDialogClosed)) == kWinFlagDialogOpen)
            g_main.m_windowFlags = (g_main.m_windowFlags & ~kWinFlagDialogOpen) | kWinFlagDialogClosed;
    } else {
        g_main.m_windowFlags &= ~(kWinFlagDialogClosed | kWinFlagDialogOpen);
    }
    return r;
}

void MainInf::resetSleepTable() {
    static const SleepEntryInf initial[4] = {{15, 15, 0}, {12, 12, 0}, {12, 12, 0}, {8, 8, 0}};
    for (int i = 0; i < 4; i++) m_sleepTable[i] = initial[i];
    m_sleepIndex = 0;
}

int MainInf::createWindow() {
    SettingsInf& cfg = config();
    m_active = 1;
    m_showCursor = 0;
    setWindowMode(cfg.m_windowMode);
    if (cfg.m_frameSkip == 0 && cfg.m_presentMode == 2) m_windowFlags |= kWinFlagRaster;
    else m_windowFlags &= ~kWinFlagRaster;
    resetSleepTable();
    mvp::WindowDesc d;
    d.m_title = kWindowTitle;
    d.m_mode = windowMode();
    d.m_x = cfg.m_windowX;
    d.m_y = cfg.m_windowY;
    mvp::setWindowProc(wndProc, nullptr);
    m_window = mvp::Window::create(d);
    if (!m_window) return 1;
    if (int32_t* r = g_gameHooks.m_windowRect) {
        int w, h;
        mvp::windowModeSize(windowMode(), &w, &h);
        if (windowMode() == mvp::kModeFullScreen) {
            r[0] = r[1] = mvp::kWindowPosDefault;  // a later windowed mode lets the desktop place it
        } else {
            m_window->position(&r[0], &r[1]);
        }
        r[2] = r[0] + w;
        r[3] = r[1] + h;
    }
    m_window->raise();
    return 0;
}

int MainInf::createDevice() {
    SettingsInf& cfg = config();
    std::atomic<uint32_t>& flags = mainFlags();
    int mode = windowMode();
    mvp::DeviceDesc desc;
    if (mode != 0) {
        PresentChoiceInf c = choosePresentation(mode, cfg.m_frameSkip, cfg.m_presentMode, false,
                                                m_window ? m_window->refreshHz() : 0);
        if (c.m_refreshNot60) {
            g_log.print("Refresh rate is not set at 60Hz\r\n");
            m_windowFlags &= ~kWinFlagRaster;
        }
        desc.m_swapInterval = c.m_swapInterval;
    } else {
        if (cfg.m_options & SettingsInf::kOpt16BitTextures) cfg.m_colourDepth = 1;
        desc.m_16bit = cfg.m_colourDepth == 1;
        if (m_foreignShortcut && g_gameHooks.m_asyncPresent) *g_gameHooks.m_asyncPresent = 1;
        PresentChoiceInf c = choosePresentation(0, cfg.m_frameSkip, cfg.m_presentMode, asyncPresent(),
                                                m_window ? m_window->refreshHz() : 0);
        if (asyncPresent()) g_log.print("Attempting asynchrounous VSync\r\n");
        else g_log.print("Attempting to change refresh rate to 60Hz\r\n");
        desc.m_swapInterval = c.m_swapInterval;
    }
    flags |= kMainDeviceCreated;
    // Hardware first unless only the software rasterizer is asked for; one try each.
    bool hardware = !(cfg.m_options & SettingsInf::kOptReferenceRasterizer);
    std::string why;
    if (g_gameHooks.m_createDevice) m_device = g_gameHooks.m_createDevice(desc);
    if (!m_device && hardware && m_window) {
        desc.m_software = false;
        m_device = mvp::createGlDevice(*m_window, desc, &why);
        if (m_device) {
            g_log.print("Executing with T&L HAL\r\n");
            flags |= kMainHardwareVertex;
        }
    }
    if (!m_device && m_window) {
        desc.m_software = true;
        m_device = mvp::createGlDevice(*m_window, desc, &why);
        if (m_device) {
            g_log.print("Executing with REF, but the game will probaly fail...\r\n");
            flags &= ~kMainHardwareVertex;
        }
    }
    if (!m_device) {
        // What the GL start-up said, so that the player's log shows why.
        if (!why.empty()) g_log.print("%s\r\n", why.c_str());
        g_log.printError("Direct3D initialization failed, cannot launch game\r\n");
        return 1;
    }
    // Start-up camera.
    const float pi = 3.14159265358979f;
    m_device->setTransform(mvp::kTransformView,
                           mvp::lookAtLH({320.0f, -240.0f, -240.0f / std::tan(pi / 12.0f)},
                                         {320.0f, -240.0f, 0.0f}, {0.0f, 1.0f, 0.0f}));
    m_device->setTransform(mvp::kTransformProjection,
                           mvp::perspectiveFovLH(pi / 6.0f, 4.0f / 3.0f, 100.0f, 10000.0f));
    if (m_device->maxTextureSize() <= 256)
        g_log.print("Can't support more than 512 textures. Further drawings will look wrong\r\n");
    // 32-bit textures with alpha always exist here.
    flags |= kMainArgbTextures;
    setRenderStates();
    resetScreenViewport();
    return 0;
}

// ---- Window procedure ----

int wndProc(void*, const mvp::WindowEvent& ev) {
    MainInf& m = g_main;
    switch (ev.m_type) {
        case mvp::kWinMaximized:
            if (m.m_windowFlags & kWinFlagLoopRuns) {
                m.setWindowMode(mvp::kModeFullScreen);
                m.m_windowFlags |= kWinFlagModeChange;
            }
            return 0;
        case mvp::kWinClose:
            mainFlags() = (mainFlags() & ~kMainQuit2) | kMainCloseRequest;  // the root acts on it
            return 1;
        case mvp::kWinActivate:
            m.m_active = ev.m_value;
            m.m_showCursor = ev.m_value == 0;
            // No device is ever lost here; leaving full screen's focus stands in for it, so
            // the pause screen still opens by itself.
            if (!ev.m_value && m.windowMode() == mvp::kModeFullScreen) mainFlags() |= kMainDeviceReset;
            return 0;
        case mvp::kWinSetCursor:
            mvp::showCursor(m.windowMode() != mvp::kModeFullScreen || !m.m_active);
            return 1;
        case mvp::kWinMouseDown:
            if (m.m_window) m.m_window->raise();
            return 0;
        default: return 0;
    }
}

// ---- The loop ----

int MainInf::loopStep() {
    if (mvp::pumpEvent()) return 0;
    if (m_windowFlags & kWinFlagModeChange) {
        resetDevice();
        return 0;
    }
    int r = runFrame();
    if (r != 0) return r;
    // Only a frame whose calc pass ran has shown the flag to the root and the pause screen.
    if (m_calcRan) mainFlags() &= ~kMainDeviceReset;
    return 0;
}

int MainInf::runFrame() {
    m_calcRan = false;
    if (m_windowFlags & kWinFlagRaster) return runFrameRaster();
    if (m_device && m_device->swapInterval() == 1 && config().m_frameSkip == 0) return runFrameVsync();
    return runFrameTimer();
}

int MainInf::runFrameTimer() {
    double now = getTime();
    m_frameStart = now;
    if (now < m_prevReading) m_nextTick = now;  // the clock went back
    m_prevReading = now;
    if ((m_nextTick - now) * 1000.0 >= 1.5) mvp::clock().sleepMs(1);
    if (!(m_frameStart > m_nextTick)) return 0;
    // Missed ticks are dropped: no catch-up.
    while (m_nextTick < m_frameStart) m_nextTick += kTick;
    return frameBody(0);
}

int MainInf::runFrameVsync() { return frameBody(1); }

int MainInf::runFrameRaster() {
    if (m_frameStart > m_nextTick)
        while (m_nextTick < m_frameStart) m_nextTick += kTick;
    return frameBody(2);
}

void MainInf::drawThisFrame() { m_drawCounter = static_cast<int8_t>(config().m_frameSkip); }

int MainInf::frameBody(int mode) {
    if (g_sprtCtrl) g_sprtCtrl->flushBatch();
    callHook(g_gameHooks.m_beginFrame);
    m_calcRan = true;
    int report = g_funcCtrl ? g_funcCtrl->runCalc() : 0;
    if (report == 0) {
        stopJobThread();
        return 1;
    }
    if (report == -1) {
        stopJobThread();
        return 2;
    }
    m_drawCounter = static_cast<int8_t>(m_drawCounter + 1);
    if (m_drawCounter >= config().m_frameSkip + 1) {
        if (m_device) m_device->beginScene();
        if (g_sprtCtrl) g_sprtCtrl->resetBatch();
        callHook(g_gameHooks.m_beforeDraw);
        g_funcCtrl->runDraw();
        if (g_sprtCtrl) g_sprtCtrl->flushBatch();
        if (m_device) {
            m_device->setTexture(0);
            m_device->endScene();
        }
        m_drawCounter = 0;
        if (mode == 0) presentTimer();
        else if (mode == 1) presentVsync();
        else presentRaster();
    }
    return 0;
}

namespace {
// Shows the frame; a failed present rebuilds what a reset would.
void presentOrRecover() {
    g_main.takeSnapshots();
    if (!g_main.m_device || g_main.m_device->present() >= 0) return;
    callHook(g_gameHooks.m_releaseRenderTargets);
    releaseRenderTargetTextures();
    recreateRenderTargetTextures();
    callHook(g_gameHooks.m_setupRenderTargets);
    setRenderStates();
}
}  // namespace

void MainInf::presentTimer() {
    presentOrRecover();
    callHook(g_gameHooks.m_afterPresent);
}

void MainInf::presentVsync() {
    double now = getTime();
    m_frameStart = now;
    double since = now - m_lastPresentEnd;
    if (config().m_presentMode == 1 && since > 0 && since < kTick)
        mvp::clock().sleepMs(static_cast<int>(std::trunc((m_lastPresentEnd + kTick - now) * 1000.0 - 3.5)));
    double prevEnd = m_lastPresentEnd;
    m_rasterRef = getTime();
    presentOrRecover();
    double end = getTime();
    // A swap that did not wait for a vertical blank (hidden window, a driver without vsync)
    // must not run the game faster than 60 frames a second: it sleeps to the next deadline of a
    // 1/60 s grid. A frame late by less than a tick keeps the grid, so the next ones catch up;
    // a swap that waited, or one further off, starts the beat again from its own end.
    double deadline = (m_presentOnGrid ? m_presentDeadline : prevEnd) + kTick;
    double early = deadline - kSwapSlack - end;
    if (early > 0 && early < kTick) {
        mvp::clock().sleepMicros(static_cast<int64_t>((early + kSwapSlack) * 1e6));
        m_presentDeadline = deadline;
        m_presentOnGrid = true;
    } else if (m_presentOnGrid && end > deadline && end - deadline < kTick) {
        m_presentDeadline = deadline;
    } else {
        m_presentDeadline = end;
        m_presentOnGrid = false;
    }
    m_lastPresentEnd = getTime();
    callHook(g_gameHooks.m_afterPresent);
}

void MainInf::presentRaster() {
    double now = getTime();
    m_frameStart = now;
    int remaining = static_cast<int>(std::trunc((m_lastPresentEnd + kTick - now) * 1000.0 - 2.5));
    SleepEntryInf& e = m_sleepTable[m_sleepIndex & 3];
    if (e.m_current < remaining) {
        if (++e.m_counter >= 15) {
            if (e.m_current < e.m_max) e.m_current++;
            e.m_counter = 0;
        }
    } else {
        e.m_current = remaining > 0 ? remaining : 0;
        e.m_counter = 0;
    }
    double t = getTime();
    if (t < m_rasterRef) m_rasterRef = t;
    if (t - m_rasterRef < 1.0 / 59.0) {
        while (getTime() - m_rasterRef < 0.013) mvp::clock().sleepMs(1);
        // No scan line to poll: the vertical blank is taken to come 1/60 s after the last one.
        double target = m_rasterRef + kTick;
        double left = target - getTime();
        if (left > 0) mvp::clock().sleepMicros(static_cast<int64_t>(left * 1e6));
        m_rasterRef = target;
    } else {
        if (e.m_current > 0) e.m_current--;
        // Late: no wait, and the reference moves to the last 1/60 s step already passed rather
        // than to now, so the next frames keep their deadlines.
        m_rasterRef += kTick * std::floor((getTime() - m_rasterRef) / kTick);
    }
    presentOrRecover();
    callHook(g_gameHooks.m_afterPresent);
    mvp::clock().sleepMs(e.m_current);
    m_lastPresentEnd = getTime();
}

void MainInf::takeSnapshots() {
    if (g_sprtCtrl) g_sprtCtrl->runPendingCaptures();
    if (!(g_input[0].m_pressed & kBtnScreenshot)) return;
    mvp::makeDir(m_dataFolder + "snapshot");
    std::string path = nextSnapshotPath(m_dataFolder);
    if (!path.empty() && g_gameHooks.m_snapShotScreen) g_gameHooks.m_snapShotScreen(path.c_str());
}

void MainInf::resetDevice() {
    SettingsInf& cfg = config();
    m_modeKeyCountdown = 10;
    bool pending = (m_windowFlags & kWinFlagModeChange) != 0;
    int mode = windowMode();
    if (pending) {
        int32_t* r = g_gameHooks.m_windowRect;
        // The position of a minimised window is not a place to come back to.
        if (mode == mvp::kModeFullScreen && r && m_window && m_window->mode() != mvp::kModeFullScreen &&
            !m_window->minimized()) {
            m_window->position(&r[0], &r[1]);
        }
        PresentChoiceInf c = choosePresentation(mode, cfg.m_frameSkip, cfg.m_presentMode, asyncPresent(),
                                                m_window ? m_window->refreshHz() : 0);
        if (c.m_raster) m_windowFlags |= kWinFlagRaster;
        else m_windowFlags &= ~kWinFlagRaster;
        if (m_device) m_device->setSwapInterval(c.m_swapInterval);
    }
    callHook(g_gameHooks.m_releaseRenderTargets);
    releaseRenderTargetTextures();
    setRenderStates();
    recreateRenderTargetTextures();
    mainFlags() |= kMainDeviceReset;
    if (pending) {
        if (mode != mvp::kModeFullScreen) {
            int32_t x = mvp::kWindowPosDefault, y = mvp::kWindowPosDefault;
            if (int32_t* r = g_gameHooks.m_windowRect) {
                x = r[0];
                y = r[1];
            }
            if (m_window) m_window->setMode(mode, x, y);
            mvp::setTextInput(true);
            mvp::showCursor(true);
        } else {
            if (m_window) m_window->setMode(mode, 0, 0);
            mvp::setTextInput(false);
            mvp::showCursor(false);
            m_showCursor = 0;
        }
    }
    callHook(g_gameHooks.m_setupRenderTargets);
    m_windowFlags &= ~kWinFlagModeChange;
}

// ---- Start-up, run and exit ----

namespace {

// Steps from the restart point to the end of the loop. Returns 1 (quit), 2 (restart) or -1
// when start-up stopped.
int runSession() {
    MainInf& m = g_main;
    g_funcCtrl = new FuncCtrlInf();
    g_funcCtrl->m_onShutdown = g_gameHooks.m_stopJobThread;
    if (mvp::videoInit() != 0) {
        g_log.printError("Somehow, couldn't draw the Direct3D object.\r\n");
        return -1;
    }
    if (m.createWindow() != 0) return -1;
    detectJoypad();
    clearKeyboardState();
    uint32_t inputFlags = mainFlags();
    initInputDevices(&inputFlags, config().m_options);
    mainFlags() = inputFlags;
    g_sound.setSettings(&config());
    g_sound.startInitThread(m.m_window);
    if (m.createDevice() != 0) return -1;
    // The session's sprite manager, drawing on the new device, with its calc and layer tasks.
    SprtCtrlInf* sprites = new (std::nothrow) SprtCtrlInf();
    if (!sprites) return -1;
    sprites->registerTasks();
    if (m.windowMode() == mvp::kModeFullScreen) {
        mvp::setTextInput(false);
        mvp::showCursor(false);
    }
    m.m_clockOrigin = 0;
    m.m_frameStart = m.m_prevReading = m.m_nextTick = getTime();
    m.m_lastPresentEnd = m.m_rasterRef = getTime();
    m.m_presentDeadline = m.m_lastPresentEnd;
    m.m_presentOnGrid = false;
    m.m_window->raise();
    if (g_gameHooks.m_initialize) g_gameHooks.m_initialize();
    m.m_windowFlags |= kWinFlagLoopRuns;
    m.m_drawCounter = -4;
    int result;
    while ((result = m.loopStep()) == 0) {}
    m.m_windowFlags &= ~kWinFlagLoopRuns;
    SettingsInf& cfg = config();
    cfg.m_windowMode = static_cast<uint8_t>(m.windowMode());
    if (m.windowMode() != mvp::kModeFullScreen && m.m_window && !m.m_window->minimized())
        m.m_window->position(&cfg.m_windowX, &cfg.m_windowY);
    callHook(g_gameHooks.m_shutdown);
    return result;
}

// What every stop and every end of a session tears down.
void teardown() {
    MainInf& m = g_main;
    delete g_funcCtrl;  // runs the shut-down pass
    g_funcCtrl = nullptr;
    g_sound.waitThreads();
    g_sound.shutdown();
    delete g_sprtCtrl;
    g_sprtCtrl = nullptr;
    delete m.m_device;
    m.m_device = nullptr;
    if (m.m_window) {
        m.m_window->show(false);
        delete m.m_window;
        m.m_window = nullptr;
    }
    mvp::showCursor(true);
}

}  // namespace

int mainEntry(int argc, char** argv) {
    MainInf& m = g_main;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--select-mode") == 0) m.m_selectMode = true;
    mvp::installCloseSignals();
    // Sleeps of 1 ms already last about 1 ms: no timer resolution to raise.
    mainFlags() |= kMainLocking;
    initSharedLocks();
    g_log.print("Morvane log\r\n---------------------------------------------- \r\n");
    bool stop = false;
    const mvp::InstanceLock::Result lock = m.m_instance.acquire(kInstanceName);
    if (lock != mvp::InstanceLock::kTaken) {
        // The box may not show (no desktop), so the terminal hears of it as well.
        if (lock == mvp::InstanceLock::kHeldElsewhere) g_log.printError("Can't open game twice\r\n");
        else g_log.printError("Couldn't make the lock file in %s\r\n", mvp::lockFolder().c_str());
        fprintf(stderr, "morvane: %s\n",
                lock == mvp::InstanceLock::kHeldElsewhere ? "already running for this user, not started again"
                                                          : "no lock file could be made, not started");
        stop = true;
    } else if (m.checkStartupShortcut() != 0) {
        stop = true;
    }
    if (!stop) {
        m.initEnvironment();
        if (!g_gameHooks.m_loadConfig || g_gameHooks.m_loadConfig(m.m_dataFolder.c_str()) != 0) {
            stop = true;
        } else {
            m.m_configLoaded = true;
        }
    }
    if (!stop && ((config().m_options & SettingsInf::kOptAlwaysAsk) || m.m_selectMode)) {
        showModeDialog(nullptr);
        if (m.m_windowFlags & (kWinFlagDialogClosed | kWinFlagDialogOpen)) stop = true;
    }
    if (!stop) {
        m.setWindowMode(config().m_windowMode);
        for (;;) {
            int r = runSession();
            teardown();
            if (r != 2) break;
            g_log.clear();
            g_log.print("An option requiring a reboot has occurred, rebooting.\r\n");
            if (m.windowMode() == mvp::kModeFullScreen) mvp::setTextInput(true);
            for (int i = 0; i < 60; i++) mvp::pumpEvent();
            mainFlags() &= ~(kMainCloseRequest | kMainQuit2);
        }
    } else {
        teardown();
    }
    // A folder turned read-only or full: the log box (stderr without a window) names what was lost.
    if (m.m_configLoaded && g_gameHooks.m_saveConfig && g_gameHooks.m_saveConfig(m.m_dataFolder.c_str()) != 0)
        g_log.printError("Couldn't write the settings file %smv580.cfg.\r\n", m.m_dataFolder.c_str());
    // A refused start has no data folder of its own to write to: its log is only shown.
    const std::string logPath = m.m_dataFolder + "log.txt";
    if (writeLogFile(m.m_environmentReady ? logPath.c_str() : nullptr, showLogBox) != 0)
        std::fprintf(stderr, "Couldn't write the log file %s.\n", logPath.c_str());
    mainFlags() &= ~kMainLocking;
    deleteSharedLocks();
    if (m.m_environmentReady) mvp::screenSaverOn();
    mvp::setTextInput(true);
    m.m_instance.release();
    mvp::videoQuit();
    return 0;
}
