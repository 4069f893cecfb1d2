// The window-mode dialog and the game window on the offscreen video driver, driven by events.
#include <GL/glcorearb.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx.h"
#include "platform/input.h"
#include "platform/window.h"

namespace {

// SDL unloads the GL driver when its last GL window goes, and the driver's own allocations then
// look leaked. One window kept for the whole test program keeps the driver loaded.
mvp::Window* g_keptWindow = nullptr;  // never deleted

struct KeepDriverLoaded : ::testing::Environment {
    void SetUp() override {
        if (mvp::videoInit() != 0) return;
        mvp::WindowDesc d;
        d.m_mode = mvp::kMode640;
        g_keptWindow = mvp::Window::create(d);
        if (g_keptWindow) g_keptWindow->show(false);
    }
};
const auto* const g_keep = ::testing::AddGlobalTestEnvironment(new KeepDriverLoaded);

void pushKey(SDL_Keycode k, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void pushClick(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void pushClose() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

struct Dialog : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(mvp::videoInit(), 0);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
};

TEST_F(Dialog, KeyboardChoosesTheModeAndStartsTheGame) {
    mvp::ModeDialogState st{true, 1};
    pushKey(SDLK_DOWN);
    pushKey(SDLK_DOWN);  // 960, then 1280
    pushKey(SDLK_TAB);   // focus on "Always ask"
    pushKey(SDLK_SPACE);
    pushKey(SDLK_RETURN);
    EXPECT_EQ(mvp::runModeDialog(&st), 1);
    EXPECT_EQ(st.m_mode, 3);
    EXPECT_FALSE(st.m_alwaysAsk);
}

TEST_F(Dialog, ArrowsWrapRoundTheFourModes) {
    mvp::ModeDialogState st{false, 0};
    pushKey(SDLK_UP);
    pushKey(SDLK_RETURN);
    EXPECT_EQ(mvp::runModeDialog(&st), 1);
    EXPECT_EQ(st.m_mode, 3);
}

TEST_F(Dialog, MouseTogglesTheCheckBoxPicksAModeAndPressesTheButton) {
    mvp::ModeDialogState st{false, 3};
    pushClick(40, 45);    // "Full Screen"
    pushClick(30, 160);   // "Always ask"
    pushClick(150, 200);  // "Start Game"
    EXPECT_EQ(mvp::runModeDialog(&st), 1);
    EXPECT_EQ(st.m_mode, 0);
    EXPECT_TRUE(st.m_alwaysAsk);
}

TEST_F(Dialog, ClosingItReportsClosedAndKeepsTheChoiceUnapplied) {
    mvp::ModeDialogState st{true, 2};
    pushKey(SDLK_DOWN);
    pushClose();
    EXPECT_EQ(mvp::runModeDialog(&st), 0);
}

TEST_F(Dialog, EscapeDoesNotCloseIt) {
    mvp::ModeDialogState st{false, 1};
    pushKey(SDLK_ESCAPE);
    pushKey(SDLK_RETURN);
    EXPECT_EQ(mvp::runModeDialog(&st), 1);
    EXPECT_EQ(st.m_mode, 1);
}

// A key pressed and let go between two frames: the key state never shows it, the key-down event
// does, and it counts as down at the next read only.
TEST(GameWindow, AKeyTappedBetweenTwoReadsCountsOnce) {
    ASSERT_EQ(mvp::videoInit(), 0);
    mvp::setInput(nullptr);
    while (mvp::pumpEvent()) {}
    mvp::input().readKeys();  // forget anything noted so far
    for (SDL_Scancode sc : {SDL_SCANCODE_Z, SDL_SCANCODE_F10}) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
    }
    SDL_Event held{};  // a repeat says nothing new
    held.type = SDL_KEYDOWN;
    held.key.repeat = 1;
    held.key.keysym.scancode = SDL_SCANCODE_X;
    SDL_PushEvent(&held);
    while (mvp::pumpEvent()) {}
    EXPECT_EQ(mvp::input().readKeys(), mvp::keyBit(mvp::KeyZ) | mvp::keyBit(mvp::KeyF10));
    EXPECT_EQ(mvp::input().readKeys(), 0u);
    // A tap before a clear (the start-up's) is forgotten with the held keys.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&e);
    while (mvp::pumpEvent()) {}
    mvp::input().clearKeys();
    EXPECT_EQ(mvp::input().readKeys(), 0u);
}

// The game window's events reach the window procedure one per pump.
TEST(GameWindow, EventsReachTheProcedureOnePerPump) {
    ASSERT_EQ(mvp::videoInit(), 0);
    mvp::WindowDesc d;
    d.m_mode = mvp::kMode640;
    mvp::Window* w = mvp::Window::create(d);
    ASSERT_NE(w, nullptr);
    // Events of windows made and gone before (a dialog's, the kept one's) may still be on their way.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    while (mvp::pumpEvent()) {}
    static std::vector<int> got;
    got.clear();
    mvp::setWindowProc(
        [](void*, const mvp::WindowEvent& ev) {
            got.push_back(ev.m_type * 10 + ev.m_value);
            return 0;
        },
        nullptr);
    pushClose();
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    EXPECT_TRUE(mvp::pumpEvent());
    EXPECT_EQ(got.size(), 1u);
    EXPECT_TRUE(mvp::pumpEvent());
    while (mvp::pumpEvent()) {}
    EXPECT_EQ(got, (std::vector<int>{mvp::kWinClose * 10, mvp::kWinClose * 10}));
    mvp::setWindowProc(nullptr, nullptr);
    delete w;
}

TEST(GameWindow, ModesRestyleTheWindow) {
    ASSERT_EQ(mvp::videoInit(), 0);
    mvp::WindowDesc d;
    d.m_mode = mvp::kMode960;
    mvp::Window* w = mvp::Window::create(d);
    ASSERT_NE(w, nullptr);
    int cw, ch;
    SDL_GetWindowSize(static_cast<SDL_Window*>(w->native()), &cw, &ch);
    EXPECT_EQ(cw, 960);
    EXPECT_EQ(ch, 720);
    w->setMode(mvp::kMode1280, 10, 20);
    SDL_GetWindowSize(static_cast<SDL_Window*>(w->native()), &cw, &ch);
    EXPECT_EQ(cw, 1280);
    EXPECT_EQ(ch, 960);
    EXPECT_EQ(w->mode(), mvp::kMode1280);
    w->setMode(mvp::kModeFullScreen, 0, 0);
    EXPECT_TRUE(SDL_GetWindowFlags(static_cast<SDL_Window*>(w->native())) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    delete w;
}

// A larger mode asked for at the old position near the display's far corner stays on the display.
TEST(GameWindow, ALargerModeIsMovedBackOntoTheDisplay) {
    ASSERT_EQ(mvp::videoInit(), 0);
    mvp::WindowDesc d;
    d.m_mode = mvp::kMode640;
    mvp::Window* w = mvp::Window::create(d);
    ASSERT_NE(w, nullptr);
    SDL_Rect b;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &b), 0) << SDL_GetError();
    for (int mode : {mvp::kMode960, mvp::kMode1280}) {
        int mw, mh;
        mvp::windowModeSize(mode, &mw, &mh);
        const int oldX = b.x + b.w - 700, oldY = b.y + b.h - 500;  // a 640 x 480 window just fits
        w->setMode(mode, oldX, oldY);
        int32_t x, y;
        w->position(&x, &y);
        if (mw <= b.w) EXPECT_LE(x + mw, b.x + b.w) << mode;
        else EXPECT_EQ(x, b.x) << mode;
        if (mh <= b.h) EXPECT_LE(y + mh, b.y + b.h) << mode;
        else EXPECT_EQ(y, b.y) << mode;
        EXPECT_GE(x, b.x) << mode;
        EXPECT_GE(y, b.y) << mode;
        EXPECT_TRUE(x != oldX || y != oldY) << mode;
    }
    delete w;
}

// The device's back buffer: clears by viewport, read back top row first.
TEST(GlDevice, ClearsTheViewportAndReadsBackTopRowFirst) {
    ASSERT_EQ(mvp::videoInit(), 0);
    mvp::WindowDesc d;
    mvp::Window* w = mvp::Window::create(d);
    ASSERT_NE(w, nullptr);
    mvp::DeviceDesc dd;
    dd.m_swapInterval = 0;
    std::string log;
    mvp::GfxDevice* dev = mvp::createGlDevice(*w, dd, &log);
    ASSERT_NE(dev, nullptr) << log;
    dev->beginScene();
    dev->setViewport(mvp::Viewport());
    dev->clear(mvp::kClearColor | mvp::kClearDepth, 0xFF102030, 1.0f);
    mvp::Viewport top;
    top.m_x = 10;
    top.m_y = 0;
    top.m_width = 20;
    top.m_height = 5;
    dev->setViewport(top);
    dev->clear(mvp::kClearColor, 0xFFFF0000, 1.0f);
    dev->endScene();
    std::vector<uint8_t> px(640 * 480 * 4);
    ASSERT_EQ(dev->readBackBuffer(px.data(), 640 * 4), 0);
    auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * 640 + x) * 4]; };
    EXPECT_EQ(at(15, 0)[2], 0xFF);  // red, top rows
    EXPECT_EQ(at(15, 0)[1], 0x00);
    EXPECT_EQ(at(15, 4)[2], 0xFF);
    EXPECT_EQ(at(15, 5)[2], 0x10);  // below the viewport: the first clear (B, G, R = 30, 20, 10)
    EXPECT_EQ(at(15, 5)[1], 0x20);
    EXPECT_EQ(at(15, 5)[0], 0x30);
    EXPECT_EQ(at(5, 0)[2], 0x10);
    EXPECT_EQ(at(639, 479)[0], 0x30);
    EXPECT_EQ(dev->present(), 0);
    EXPECT_EQ(dev->renderStates().m_depthFunc, mvp::CmpFunc::Always);
    delete dev;
    delete w;
}

}  // namespace

namespace {

// The window around the frame: bars beside a frame that does not fill it are cleared to black, a
// frame that fills it is the whole window. Read from the window's own buffer, where the video
// driver keeps it after the present (the offscreen one does).
TEST(GlDevice, PresentClearsOnlyTheBarsBesideTheFrame) {
    ASSERT_EQ(mvp::videoInit(), 0);
    mvp::WindowDesc d;
    mvp::Window* w = mvp::Window::create(d);
    ASSERT_NE(w, nullptr);
    mvp::DeviceDesc dd;
    dd.m_swapInterval = 0;
    std::string log;
    mvp::GfxDevice* dev = mvp::createGlDevice(*w, dd, &log);
    ASSERT_NE(dev, nullptr) << log;
    using BindFb = void (*)(GLenum, GLuint);
    using Read = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    auto bind = reinterpret_cast<BindFb>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    auto readPixels = reinterpret_cast<Read>(SDL_GL_GetProcAddress("glReadPixels"));
    ASSERT_TRUE(bind && readPixels);
    // One pixel of the window, x from the left and y from the bottom, as 0xRRGGBB.
    auto windowPixel = [&](int x, int y) {
        uint8_t p[4] = {};
        bind(GL_READ_FRAMEBUFFER, 0);
        readPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    };
    auto frame = [&](uint32_t argb) {
        dev->beginScene();
        dev->setViewport(mvp::Viewport());
        dev->clear(mvp::kClearColor, argb, 1.0f);
        dev->endScene();
        ASSERT_EQ(dev->present(), 0);
    };
    frame(0xFFFFFFFFu);
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(w->native()), &ww, &wh);
    if (windowPixel(ww / 2, wh / 2) != 0xFFFFFFu) {
        delete dev;
        delete w;
        GTEST_SKIP() << "the window's buffer is not kept after a present";
    }
    EXPECT_EQ(windowPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(windowPixel(ww - 1, wh - 1), 0xFFFFFFu);
    // A frame that fills the window covers all of it.
    frame(0xFF204080u);
    EXPECT_EQ(windowPixel(0, 0), 0x204080u);
    EXPECT_EQ(windowPixel(ww - 1, wh / 2), 0x204080u);
    // Wider than 4:3: bars left and right, over a window painted white.
    SDL_SetWindowSize(static_cast<SDL_Window*>(w->native()), 800, 480);
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(w->native()), &ww, &wh);
    ASSERT_EQ(ww, 800);
    {
        using ClearColor = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
        using Clear = void (*)(GLbitfield);
        bind(GL_DRAW_FRAMEBUFFER, 0);
        reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"))(1, 1, 1, 1);
        reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"))(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(windowPixel(40, 240), 0xFFFFFFu);
        frame(0xFF204080u);
        EXPECT_EQ(windowPixel(40, 240), 0x000000u);
        EXPECT_EQ(windowPixel(760, 240), 0x000000u);
        EXPECT_EQ(windowPixel(400, 240), 0x204080u);
    }
    delete dev;
    delete w;
}

TEST(GameWindow, SavedPositionOffEveryDisplayIsNotUsed) {
    ASSERT_EQ(mvp::videoInit(), 0);
    mvp::WindowDesc d;
    d.m_mode = mvp::kMode640;
    d.m_x = -32000;  // where a minimised window sits on some systems
    d.m_y = -32000;
    mvp::Window* w = mvp::Window::create(d);
    ASSERT_NE(w, nullptr);
    int32_t x, y;
    w->position(&x, &y);
    EXPECT_GT(x, -640);
    EXPECT_GT(y, -480);
    delete w;
}

}  // namespace
