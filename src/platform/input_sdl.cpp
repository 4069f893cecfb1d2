#include <SDL.h>

#include <atomic>

#include "platform/input.h"

namespace mvp {

namespace {

// SDL scancode of each Key, in Key order.
const SDL_Scancode kScancodes[KeyCount] = {
    SDL_SCANCODE_Z,     SDL_SCANCODE_X,    SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT,   SDL_SCANCODE_LCTRL,
    SDL_SCANCODE_RCTRL, SDL_SCANCODE_UP,   SDL_SCANCODE_DOWN,   SDL_SCANCODE_LEFT,     SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_KP_1,  SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,   SDL_SCANCODE_KP_4,     SDL_SCANCODE_KP_6,
    SDL_SCANCODE_KP_7,  SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9,   SDL_SCANCODE_Q,        SDL_SCANCODE_S,
    SDL_SCANCODE_P,     SDL_SCANCODE_HOME, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_D,
    SDL_SCANCODE_R,     SDL_SCANCODE_F10,  SDL_SCANCODE_L,      SDL_SCANCODE_C,        SDL_SCANCODE_ESCAPE,
};

// Keys whose down event came since the last read; the key state alone misses a quick tap.
std::atomic<KeySet> g_pressedSinceRead{0};

int32_t scaleAxis(Sint16 v) {
    int32_t s = int32_t(v) * kJoyAxisMax / 32767;
    return s < -kJoyAxisMax ? -kJoyAxisMax : s;
}

// The SDL keyboard and the first attached joystick.
class SdlInput : public Input {
public:
    ~SdlInput() override {
        // Static destruction may run after SDL_Quit; only close what SDL still knows.
        if (m_joy && SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickClose(m_joy);
    }

    void beginFrame() override { attach(); }

    KeySet readKeys() override {
        int n = 0;
        const Uint8* state = SDL_GetKeyboardState(&n);
        KeySet keys = g_pressedSinceRead.exchange(0);
        for (int k = 0; k < KeyCount; ++k)
            if (kScancodes[k] < n && state[kScancodes[k]]) keys |= keyBit(Key(k));
        return keys;
    }

    void clearKeys() override {
        SDL_ResetKeyboard();
        g_pressedSinceRead = 0;
    }

    int readJoypad(JoypadState* out) override {
        *out = JoypadState{};
        attach();
        if (!m_joy) return -1;
        out->x = scaleAxis(SDL_JoystickGetAxis(m_joy, 0));
        out->y = scaleAxis(SDL_JoystickGetAxis(m_joy, 1));
        const int count = SDL_JoystickNumButtons(m_joy);
        for (int b = 0; b < count && b < kJoyButtons; ++b)
            if (SDL_JoystickGetButton(m_joy, b)) out->buttons |= 1u << b;
        return 0;
    }

private:
    SDL_Joystick* m_joy = nullptr;
    int m_initFailed = 0;

    // Opens the first joystick whenever none is open; drops one that was pulled out.
    void attach() {
        if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
            m_joy = nullptr;  // SDL was shut down (or never started): its joysticks are gone
            if (m_initFailed) return;
            // The joypad keeps working while the window is in the background.
            SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
            if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
                m_initFailed = 1;
                return;
            }
        }
        if (m_joy && !SDL_JoystickGetAttached(m_joy)) {
            SDL_JoystickClose(m_joy);
            m_joy = nullptr;
        }
        if (!m_joy && SDL_NumJoysticks() > 0) m_joy = SDL_JoystickOpen(0);
    }
};

SdlInput g_sdlInput;
Input* g_input = &g_sdlInput;

}  // namespace

void noteKeyPress(int scancode) {
    for (int k = 0; k < KeyCount; ++k)
        if (kScancodes[k] == scancode) g_pressedSinceRead |= keyBit(Key(k));
}

Input& input() { return *g_input; }
void setInput(Input* in) { g_input = in ? in : &g_sdlInput; }

}  // namespace mvp
