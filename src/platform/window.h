// The game window, its events, the cursor, the message box and the window-mode dialog.
//
// One window shows the game's 640x480 frame: full screen is a borderless window the size of
// the desktop (the frame scaled with its aspect kept), windowed modes have client sizes of
// 640x480, 960x720 and 1280x960. Events reach the game through one procedure, in the order
// they arrive, one per pumpEvent() call, so the loop can tell "a message was waiting" from
// "time for a frame".
#pragma once
#include <cstdint>

namespace mvp {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int32_t kWindowPosDefault = INT32_MIN;  // let the window manager place the window

enum WindowMode : int {
    kModeFullScreen = 0,
    kMode640 = 1,
    kMode960 = 2,
    kMode1280 = 3,
};
// Client size of a windowed mode (full screen: the frame size).
void windowModeSize(int mode, int* w, int* h);

// Where a frame of fw x fh lands in a drawable of ww x wh: as large as fits, aspect kept,
// centred (pixel units, origin top left).
struct FitRect {
    int x, y, w, h;
};
FitRect fitFrame(int ww, int wh, int fw, int fh);

// Where a window of w x h at (x, y) goes so that it stays on the display area `area`: moved in
// by the least amount, and to the area's top left corner along an axis it does not fit.
void keepOnDisplay(const FitRect& area, int w, int h, int* x, int* y);

enum WindowEventType : int {
    kWinClose,      // the close box, or SIGINT / SIGTERM
    kWinActivate,   // m_value 1: the application became active, 0: inactive
    kWinMaximized,  // the maximise box
    kWinSetCursor,  // the pointer moved over the window: set the cursor's visibility now
    kWinMouseDown,  // left button
};

struct WindowEvent {
    int m_type;
    int m_value;
};

// The game's window procedure; the result is not used by the pump.
typedef int (*WindowProc)(void* user, const WindowEvent& ev);

struct WindowDesc {
    const char* m_title = "";
    int m_mode = kMode640;
    int32_t m_x = kWindowPosDefault;  // windowed: top left of the client area
    int32_t m_y = kWindowPosDefault;
};

class Window {
public:
    // Null when the window (or the video system) cannot be had.
    static Window* create(const WindowDesc& desc);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Restyles the window for a mode; windowed modes go to (x, y) when given.
    void setMode(int mode, int32_t x, int32_t y);
    int mode() const { return m_mode; }
    void position(int32_t* x, int32_t* y) const;
    bool minimized() const;
    void raise();
    void show(bool visible);
    // Size of the drawable area in pixels.
    void drawableSize(int* w, int* h) const;
    // Refresh rate of the display the window is on, in whole Hz (0 when unknown).
    int refreshHz() const;
    // The backend's window, for the platform's own device code only.
    void* native() const { return m_native; }

private:
    Window() = default;
    void* m_native = nullptr;
    int m_mode = kMode640;
};

// Starts and stops the video system; 0 on success. Safe to call more than once.
int videoInit();
void videoQuit();
// True when the video driver has no display a person could see (offscreen, dummy).
bool videoHeadless();

void setWindowProc(WindowProc proc, void* user);
// Delivers one waiting event to the window procedure. False when none was waiting.
bool pumpEvent();
// SIGINT and SIGTERM become a close event (delivered by pumpEvent) instead of ending the process.
void installCloseSignals();
// True once a close signal arrived and was not yet delivered (the dialog polls it).
bool closeSignalPending();

void showCursor(bool visible);
// Text input (the input method) on or off.
void setTextInput(bool on);

// A blocking message box; falls back to stderr when no box can be shown. Tests may install a
// hook instead (null restores the box).
void messageBox(const char* title, const char* text);
void setMessageBoxHook(void (*hook)(const char* title, const char* text));

// The window-mode dialog: "Always ask" and one of the four modes. Returns 1 when "Start Game"
// was chosen (the state holds the choice), 0 when the dialog was closed, -1 when it cannot be
// shown (no display).
struct ModeDialogState {
    bool m_alwaysAsk;
    int m_mode;
};
int runModeDialog(ModeDialogState* state);

}  // namespace mvp
