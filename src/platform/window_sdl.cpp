// SDL2 backend of the window service, the message box and the window-mode dialog.
#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/window.h"

namespace mvp {

namespace {
// Set as a pair by setWindowProc and read by deliver. The user pointer is handed back untouched
// and is not owned here.
WindowProc g_proc = nullptr;
void* g_procUser = nullptr;
// Written by the signal handler and cleared by whichever loop sees it first, pumpEvent or the mode
// dialog. It is a flag and not a count, so several signals before the next poll give one close
// event.
std::atomic<int> g_closeSignal{0};
void (*g_boxHook)(const char*, const char*) = nullptr;
bool g_videoUp = false;

// A signal can interrupt SDL or the allocator halfway, so the handler only stores a flag. The
// window procedure is called later, from the pump.
void onCloseSignal(int) { g_closeSignal = 1; }

// Full screen is a borderless window covering the display. The window manager's full-screen
// state keeps panels off it; the explicit bounds make it cover the display where no window
// manager honours that state.
void coverDisplay(SDL_Window* sw) {
    SDL_Rect b;
    // A negative index means the display could not be found; the first display is used then.
    int d = SDL_GetWindowDisplayIndex(sw);
    SDL_SetWindowBordered(sw, SDL_FALSE);
    if (SDL_GetDisplayBounds(d < 0 ? 0 : d, &b) == 0) {
        SDL_SetWindowPosition(sw, b.x, b.y);
        SDL_SetWindowSize(sw, b.w, b.h);
    }
    SDL_SetWindowFullscreen(sw, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// With no procedure installed the event is dropped, though the pump has already taken it off the
// queue.
void deliver(int type, int value) {
    if (g_proc) g_proc(g_procUser, WindowEvent{type, value});
}
}  // namespace

// Both outputs are written for every mode: full screen and out-of-range values take the default
// branch and get the frame size.
void windowModeSize(int mode, int* w, int* h) {
    switch (mode) {
        case kMode960:
            *w = 960;
            *h = 720;
            break;
        case kMode1280:
            *w = 1280;
            *h = 960;
            break;
        default:
            *w = kFrameWidth;
            *h = kFrameHeight;
            break;
    }
}

void keepOnDisplay(const FitRect& area, int w, int h, int* x, int* y) {
    // The far edge first, then the near one, so a window larger than the area shows its top left.
    if (int64_t(*x) + w > int64_t(area.x) + area.w) *x = area.x + area.w - w;
    // The sums are 64-bit so a position near the int limit cannot wrap. Example: area y 0, height
    // 1080, window height 960 at y 300 ends at 1260, so y becomes 120. A window 1200 high would
    // get -120 here, and the near-edge test below brings it back to 0.
    if (int64_t(*y) + h > int64_t(area.y) + area.h) *y = area.y + area.h - h;
    if (*x < area.x) *x = area.x;
    if (*y < area.y) *y = area.y;
}

// Tries the full width first and falls back to the full height when that is too tall. Example: a
// 640x480 frame in 1920x1080 would need height 1440, so the height becomes 1080, the width 1080 *
// 640 / 480 = 1440, and the result is {240, 0, 1440, 1080}.
FitRect fitFrame(int ww, int wh, int fw, int fh) {
    // An empty drawable or frame gives an empty rectangle, which also keeps the divisions below
    // away from zero.
    if (ww <= 0 || wh <= 0 || fw <= 0 || fh <= 0) return {0, 0, 0, 0};
    int w = ww, h = static_cast<int>(static_cast<int64_t>(ww) * fh / fw);
    if (h > wh) {
        h = wh;
        w = static_cast<int>(static_cast<int64_t>(wh) * fw / fh);
    }
    return {(ww - w) / 2, (wh - h) / 2, w, h};
}

int videoInit() {
    // SDL counts subsystem starts. Taking one count however often this is called lets the single
    // SDL_QuitSubSystem in videoQuit balance it.
    if (g_videoUp) return 0;
    // Our own handlers turn SIGINT/SIGTERM into a close request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without this hint SDL may minimise a full-screen window as soon as it loses the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
    g_videoUp = true;
    return 0;
}

void videoQuit() {
    if (!g_videoUp) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_videoUp = false;
}

// SDL reports no driver until video is up, so this is also true before videoInit has succeeded.
bool videoHeadless() {
    const char* d = SDL_GetCurrentVideoDriver();
    return !d || strcmp(d, "offscreen") == 0 || strcmp(d, "dummy") == 0;
}

// Starts the video system itself if need be. The caller owns the result and should delete it
// before videoQuit, because SDL destroys remaining windows when its video system shuts down and
// m_native would then dangle.
Window* Window::create(const WindowDesc& desc) {
    if (videoInit() != 0) return nullptr;
    int w, h;
    windowModeSize(desc.m_mode, &w, &h);
    // Our "not given" value differs from SDL's, so it is translated. If only y is missing, SDL's
    // large placeholder fails the display test below and both coordinates fall back to the
    // default.
    int x = desc.m_x == kWindowPosDefault ? SDL_WINDOWPOS_UNDEFINED : desc.m_x;
    int y = desc.m_y == kWindowPosDefault ? SDL_WINDOWPOS_UNDEFINED : desc.m_y;
    if (x != SDL_WINDOWPOS_UNDEFINED) {
        // A saved position off every display (a display since unplugged) is not used.
        bool onScreen = false;
        for (int i = 0; i < SDL_GetNumVideoDisplays() && !onScreen; i++) {
            SDL_Rect b;
            // The window may hang off the left by half its width, its top must not lie above the
            // display, and more than 32 units must remain to the right and below its corner. On a
            // 1920x1080 display at the origin, a 640 wide window is accepted for x from -320 to
            // 1887 and y from 0 to 1047.
            if (SDL_GetDisplayBounds(i, &b) == 0)
                onScreen = x >= b.x - w / 2 && x < b.x + b.w - 32 && y >= b.y && y < b.y + b.h - 32;
        }
        if (!onScreen) x = y = SDL_WINDOWPOS_UNDEFINED;
    }
    // The OpenGL flag is needed for drawableSize, which asks SDL's GL layer. With high DPI
    // allowed, the drawable can have more pixels than the client size requested here.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (desc.m_mode == kModeFullScreen) {
        flags |= SDL_WINDOW_BORDERLESS;
        // A saved position belongs to the windowed modes; coverDisplay sets the real bounds once
        // the window exists.
        x = y = SDL_WINDOWPOS_UNDEFINED;
    }
    SDL_Window* sw = SDL_CreateWindow(desc.m_title, x, y, w, h, flags);
    if (!sw) return nullptr;
    if (desc.m_mode == kModeFullScreen) coverDisplay(sw);
    SDL_SetWindowMinimumSize(sw, 160, 120);
    Window* win = new Window();
    win->m_native = sw;
    win->m_mode = desc.m_mode;
    return win;
}

Window::~Window() {
    if (m_native) SDL_DestroyWindow(static_cast<SDL_Window*>(m_native));
}

// Also used to re-apply the current mode. Full screen ignores x and y.
void Window::setMode(int mode, int32_t x, int32_t y) {
    auto* sw = static_cast<SDL_Window*>(m_native);
    m_mode = mode;
    if (mode == kModeFullScreen) {
        coverDisplay(sw);
        return;
    }
    // Full screen is left first and a maximised or minimised state undone, because in those states
    // the window manager decides the size and the one set below might not hold.
    SDL_SetWindowFullscreen(sw, 0);
    SDL_SetWindowBordered(sw, SDL_TRUE);
    SDL_RestoreWindow(sw);
    int w, h;
    windowModeSize(mode, &w, &h);
    SDL_SetWindowSize(sw, w, h);
    int px = x, py = y;
    // One missing coordinate is enough to keep the present position on both axes, since the query
    // overwrites px and py together.
    if (x == kWindowPosDefault || y == kWindowPosDefault) SDL_GetWindowPosition(sw, &px, &py);
    // A larger size at the old place may run off the display: move it back onto the display's
    // usable area, frame included.
    SDL_Rect usable;
    const int d = SDL_GetWindowDisplayIndex(sw);
    if (SDL_GetDisplayUsableBounds(d < 0 ? 0 : d, &usable) == 0) {
        int top = 0, left = 0, bottom = 0, right = 0;
        // Positions refer to the client area, so the usable bounds are shrunk by the frame.
        // Example: usable height 1040 and a 30 high title bar give an area from 30 to 1040; a 960
        // high client at y 200 would end at 1160 and moves up to y 80. Borders that cannot be read
        // count as 0.
        SDL_GetWindowBordersSize(sw, &top, &left, &bottom, &right);
        const FitRect area = {usable.x + left, usable.y + top, usable.w - left - right,
                              usable.h - top - bottom};
        keepOnDisplay(area, w, h, &px, &py);
    }
    if ((x != kWindowPosDefault && y != kWindowPosDefault) || px != x || py != y)
        SDL_SetWindowPosition(sw, px, py);
    // Brings back a window hidden through show(false).
    SDL_ShowWindow(sw);
}

void Window::position(int32_t* x, int32_t* y) const {
    int ix = 0, iy = 0;
    SDL_GetWindowPosition(static_cast<SDL_Window*>(m_native), &ix, &iy);
    *x = ix;
    *y = iy;
}

bool Window::minimized() const {
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(m_native)) & SDL_WINDOW_MINIMIZED) != 0;
}

void Window::raise() { SDL_RaiseWindow(static_cast<SDL_Window*>(m_native)); }

void Window::show(bool visible) {
    if (visible) SDL_ShowWindow(static_cast<SDL_Window*>(m_native));
    else SDL_HideWindow(static_cast<SDL_Window*>(m_native));
}

// Pixels, not window coordinates: on a high DPI display this can be larger than the size set by
// setMode.
void Window::drawableSize(int* w, int* h) const {
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_native), w, h);
}

int Window::refreshHz() const {
    SDL_DisplayMode m;
    int d = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(m_native));
    // Zero stands for a failed query as well as for a rate SDL does not know, so callers must test
    // it before dividing by it.
    if (d < 0 || SDL_GetCurrentDisplayMode(d, &m) != 0) return 0;
    return m.refresh_rate;
}

void setWindowProc(WindowProc proc, void* user) {
    g_proc = proc;
    g_procUser = user;
}

bool pumpEvent() {
    // Reading and clearing in one step keeps a signal that lands in between from being lost. The
    // test comes before the video check so a close request gets through even without a video
    // system.
    if (g_closeSignal.exchange(0)) {
        deliver(kWinClose, 0);
        return true;
    }
    if (!g_videoUp) return false;
    SDL_Event e;
    // Takes one event off the queue. The function returns true for it even when nothing below
    // passes it on, so true does not mean the procedure was called.
    if (!SDL_PollEvent(&e)) return false;
    switch (e.type) {
        case SDL_QUIT: deliver(kWinClose, 0); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                // Closing the last window normally makes SDL queue SDL_QUIT as well, so one click
                // can reach the procedure as two kWinClose events.
                case SDL_WINDOWEVENT_CLOSE: deliver(kWinClose, 0); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: deliver(kWinActivate, 1); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: deliver(kWinActivate, 0); break;
                case SDL_WINDOWEVENT_MAXIMIZED: deliver(kWinMaximized, 0); break;
                case SDL_WINDOWEVENT_ENTER: deliver(kWinSetCursor, 0); break;
                default: break;
            }
            break;
        case SDL_KEYDOWN:
            // Key presses bypass the window procedure and go to the input module by scancode, the
            // key's place on the keyboard whatever the layout. Auto-repeat is dropped so a held
            // key counts as one press.
            if (!e.key.repeat) noteKeyPress(e.key.keysym.scancode);
            break;
        case SDL_MOUSEMOTION: deliver(kWinSetCursor, 0); break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) deliver(kWinMouseDown, 0);
            break;
        default: break;
    }
    return true;
}

// The cleared flags leave out SA_RESTART, so a blocking system call may return early with EINTR.
// The handlers stay installed, and a second Ctrl+C again only sets the flag.
void installCloseSignals() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onCloseSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// Only looks: the flag stays set for pumpEvent or the dialog to consume.
bool closeSignalPending() { return g_closeSignal != 0; }

void showCursor(bool visible) {
    if (g_videoUp) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void setTextInput(bool on) {
    if (!g_videoUp) return;
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
}

void setMessageBoxHook(void (*hook)(const char*, const char*)) { g_boxHook = hook; }

// Order of choice: the hook, then a real box, then stderr. A real box blocks until it is
// dismissed.
void messageBox(const char* title, const char* text) {
    if (g_boxHook) {
        g_boxHook(title, text);
        return;
    }
    bool shown = false;
    // Two tests, because SDL can show a simple box before video is started. With video up the
    // driver in use decides; otherwise the environment tells which driver was asked for. On a
    // display nobody sees, a box would wait for a click that cannot come.
    if (!(g_videoUp && videoHeadless())) {
        const char* drv = getenv("SDL_VIDEODRIVER");
        bool headless = drv && (strcmp(drv, "offscreen") == 0 || strcmp(drv, "dummy") == 0);
        if (!headless) shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
    }
    if (!shown) fprintf(stderr, "%s:\n%s", title, text);
}

// ---- The window-mode dialog: a small window of our own, drawn in software. ----

namespace {

// Dialog texts through the platform's text rasteriser, drawn straight into the window surface.
struct DialogFont {
    // Null when the font could not be made. Drawing then does nothing and widths are 0, so the
    // dialog still works, without its labels.
    Font* font = nullptr;
    DialogFont() { font = createFont("MS Shell Dlg", 15, 400, kCharsetAnsi); }
    ~DialogFont() {
        if (font) releaseFont(font);
    }
    // Windows-1252 text with its cell's top left at (x, y).
    void draw(SDL_Surface* s, int x, int y, const char* text) {
        // The layout below describes 32-bit pixels, so on any other surface the text is left out
        // while the filled shapes still appear.
        if (!font || s->format->BytesPerPixel != 4) return;
        TextBitmap bmp{
            static_cast<uint8_t*>(s->pixels), s->w, s->h, s->pitch,
            PixelLayout{32, s->format->Amask, s->format->Rmask, s->format->Gmask, s->format->Bmask}};
        drawText(&bmp, font, x, y, text, static_cast<int>(strlen(text)), 0x000000);
    }
    // The pen advance of the text, measured on a scratch bitmap.
    int width(const char* text) {
        if (!font) return 0;
        // A zeroed 512x32 bitmap of 65536 bytes, thrown away after the call. It is there because
        // the advance is known only as the result of drawing.
        std::vector<uint8_t> px(static_cast<size_t>(kScratchW) * kScratchH * 4);
        TextBitmap bmp{px.data(), kScratchW, kScratchH, kScratchW * 4,
                       PixelLayout{32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu}};
        int w = drawText(&bmp, font, 0, 0, text, static_cast<int>(strlen(text)), 0x000000);
        return w > 0 ? w : 0;
    }
    static constexpr int kScratchW = 512, kScratchH = 32;
};

constexpr int kDlgW = 300, kDlgH = 232;
// Indexed by WindowMode. The literals are split after \xD7 because a hex escape takes in every hex
// digit that follows, and the 4, 7 or 9 of the height would become part of it.
const char* const kModeLabels[4] = {"Full Screen (640\xD7"
                                    "480)",
                                    "Windowed (640\xD7"
                                    "480)",
                                    "Windowed (960\xD7"
                                    "720)",
                                    "Windowed (1280\xD7"
                                    "960)"};
// Controls in tab order: the radio group, the check box, the button.
enum { kFocusModes, kFocusAlways, kFocusStart, kFocusCount };

// Rows are 22 high and 26 apart, so row 3 spans y 118 to 139. Painting and hit testing share these
// rectangles, which keeps them in step when the layout changes.
SDL_Rect modeRect(int i) { return {20, 40 + 26 * i, 260, 22}; }
const SDL_Rect kAlwaysRect = {20, 152, 260, 22};
const SDL_Rect kStartRect = {95, 188, 110, 30};

// The right and bottom edges are outside, so touching rectangles never both claim a point.
bool inside(const SDL_Rect& r, int x, int y) {
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

void fill(SDL_Surface* s, SDL_Rect r, Uint32 rgb) {
    SDL_FillRect(s, &r, SDL_MapRGB(s->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
}

// The one-pixel border lies inside r, so nothing is drawn beyond the rectangle.
void frame(SDL_Surface* s, SDL_Rect r, Uint32 rgb) {
    fill(s, {r.x, r.y, r.w, 1}, rgb);
    fill(s, {r.x, r.y + r.h - 1, r.w, 1}, rgb);
    fill(s, {r.x, r.y, 1, r.h}, rgb);
    fill(s, {r.x + r.w - 1, r.y, 1, r.h}, rgb);
}

// A round 12 x 12 radio button at (x, y), with its dot when selected.
void radio(SDL_Surface* s, int x, int y, bool on) {
    for (int py = 0; py < 12; py++)
        for (int px = 0; px < 12; px++) {
            // The centre falls between pixels at 5.5. Squared distances: above 36 is background,
            // above 25 the ring, up to 6.25 the dot. Pixel (0, 5) has 30.5 and is ring, (4, 4) has
            // 4.5 and is dot, and the corner (0, 0) has 60.5 and is left alone.
            float dx = px - 5.5f, dy = py - 5.5f, d2 = dx * dx + dy * dy;
            if (d2 > 36.0f) continue;
            Uint32 c = d2 > 25.0f ? 0x505050 : (on && d2 <= 6.25f ? 0x000000 : 0xFFFFFF);
            fill(s, {x + px, y + py, 1, 1}, c);
        }
}

// Redraws the whole dialog from the state. The surface is fetched anew each time because SDL may
// replace it when the window changes.
void paint(SDL_Window* w, DialogFont& font, const ModeDialogState& st, int focus) {
    SDL_Surface* s = SDL_GetWindowSurface(w);
    if (!s) return;
    // font.draw writes to the pixels directly, which needs the lock; it is released before the
    // surface is shown.
    SDL_LockSurface(s);
    fill(s, {0, 0, s->w, s->h}, 0xF0F0F0);
    font.draw(s, 14, 12, "Select Window Mode:");
    for (int i = 0; i < 4; i++) {
        SDL_Rect r = modeRect(i);
        radio(s, r.x + 4, r.y + 5, st.m_mode == i);
        font.draw(s, r.x + 24, r.y + 3, kModeLabels[i]);
        // The radio group is a single tab stop, so its focus frame goes round the selected row.
        if (focus == kFocusModes && st.m_mode == i) frame(s, r, 0x3070D0);
    }
    SDL_Rect box = {kAlwaysRect.x + 4, kAlwaysRect.y + 5, 12, 12};
    fill(s, box, 0xFFFFFF);
    frame(s, box, 0x505050);
    if (st.m_alwaysAsk) {
        // A tick: a short stroke down to the right, then a long one up to the right.
        for (int i = 0; i < 3; i++) fill(s, {box.x + 2 + i, box.y + 5 + i, 2, 2}, 0x000000);
        // Relative to the box, the short stroke runs from (2, 5) to (4, 7) and this one from (5,
        // 7) to (9, 3), in 2x2 dots that stay within the 12x12 box.
        for (int i = 0; i < 5; i++) fill(s, {box.x + 5 + i, box.y + 7 - i, 2, 2}, 0x000000);
    }
    font.draw(s, kAlwaysRect.x + 24, kAlwaysRect.y + 3, "Always ask");
    if (focus == kFocusAlways) frame(s, kAlwaysRect, 0x3070D0);
    fill(s, kStartRect, 0xE1E1E1);
    frame(s, kStartRect, focus == kFocusStart ? 0x3070D0 : 0x707070);
    font.draw(s, kStartRect.x + (kStartRect.w - font.width("Start Game")) / 2, kStartRect.y + 7,
              "Start Game");
    SDL_UnlockSurface(s);
    SDL_UpdateWindowSurface(w);
}

}  // namespace

// Edits the caller's state as the user clicks, so after a return of 0 it may hold choices that
// were not confirmed.
int runModeDialog(ModeDialogState* st) {
    if (videoInit() != 0) return -1;
    SDL_Window* w =
        SDL_CreateWindow("Sablewing", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDlgW, kDlgH, 0);
    if (!w) return -1;
    DialogFont font;
    // An unknown mode becomes full screen. This keeps one row selected and gives the arrow keys a
    // start from 0 to 3.
    if (st->m_mode < 0 || st->m_mode > 3) st->m_mode = 0;
    int focus = kFocusStart;  // the default button
    // Means "still open"; it differs from each value the function returns.
    int result = -2;
    paint(w, font, *st, focus);
    while (result == -2) {
        // The request is consumed here, so pumpEvent will not deliver it a second time.
        if (g_closeSignal.exchange(0)) {
            result = 0;
            break;
        }
        SDL_Event e;
        // The handler cannot wake SDL, so the wait is cut to 50 ms to let the loop look at the
        // signal flag. A timeout skips the repaint.
        if (!SDL_WaitEventTimeout(&e, 50)) continue;
        switch (e.type) {
            case SDL_QUIT: result = 0; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) result = 0;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                for (int i = 0; i < 4; i++)
                    if (inside(modeRect(i), e.button.x, e.button.y)) {
                        st->m_mode = i;
                        focus = kFocusModes;
                    }
                if (inside(kAlwaysRect, e.button.x, e.button.y)) {
                    st->m_alwaysAsk = !st->m_alwaysAsk;
                    focus = kFocusAlways;
                }
                if (inside(kStartRect, e.button.x, e.button.y)) result = 1;
                break;
            case SDL_KEYDOWN:
                switch (e.key.keysym.sym) {
                    // Enter starts the game whichever control has the focus; Space below acts on
                    // the focused control.
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER: result = 1; break;
                    case SDLK_TAB:
                        // Adding kFocusCount - 1 steps back without going negative: from 0, (0 +
                        // 2) % 3 = 2.
                        focus = (e.key.keysym.mod & KMOD_SHIFT) ? (focus + kFocusCount - 1) % kFocusCount
                                                                : (focus + 1) % kFocusCount;
                        break;
                    case SDLK_UP:
                    case SDLK_LEFT:
                        // Adding 3 modulo 4 is one step up with wrap-around: 0 goes to 3, and 2
                        // goes to 1.
                        st->m_mode = (st->m_mode + 3) % 4;
                        focus = kFocusModes;
                        break;
                    case SDLK_DOWN:
                    case SDLK_RIGHT:
                        st->m_mode = (st->m_mode + 1) % 4;
                        focus = kFocusModes;
                        break;
                    case SDLK_SPACE:
                        if (focus == kFocusAlways) st->m_alwaysAsk = !st->m_alwaysAsk;
                        else if (focus == kFocusStart) result = 1;
                        break;
                    default: break;
                }
                break;
            default: break;
        }
        // Any event leads here, so an uncovered window is redrawn without handling expose events
        // separately.
        paint(w, font, *st, focus);
    }
    // The video system stays up, ready for Window::create.
    SDL_DestroyWindow(w);
    return result;
}

}  // namespace mvp
