// Keyboard and joypad service. The window service pumps the system's events; this service only
// reads the resulting key state and the first attached joypad. A scripted source replaces the
// devices in tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mvp {

// The keys the game reads. A key set is a bit mask: bit (1 << key) = key down.
enum Key : int {
    KeyZ,
    KeyX,
    KeyLShift,
    KeyRShift,
    KeyLCtrl,
    KeyRCtrl,
    KeyUp,
    KeyDown,
    KeyLeft,
    KeyRight,
    KeyKp1,
    KeyKp2,
    KeyKp3,
    KeyKp4,
    KeyKp6,
    KeyKp7,
    KeyKp8,
    KeyKp9,
    KeyQ,
    KeyS,
    KeyP,
    KeyHome,
    KeyEnter,
    KeyKpEnter,
    KeyD,
    KeyR,
    KeyF10,
    KeyL,
    KeyC,
    KeyEsc,
    KeyCount
};
using KeySet = uint64_t;
constexpr KeySet keyBit(Key k) { return KeySet(1) << k; }

constexpr int kJoyButtons = 32;    // raw buttons reported (0..31)
constexpr int kJoyAxisMax = 1000;  // axes are scaled to -kJoyAxisMax..kJoyAxisMax

struct JoypadState {
    int32_t x = 0, y = 0;  // -1000..1000, positive right / down
    uint32_t buttons = 0;  // bit n = raw button n down
};

class Input {
public:
    virtual ~Input() = default;
    // Once per frame before the reads: notices a joypad plugged in or pulled out (scripted: next frame).
    virtual void beginFrame() = 0;
    // Keys down now.
    virtual KeySet readKeys() = 0;
    // Forgets keys held so far, so that a key held during start does not count until pressed again.
    virtual void clearKeys() = 0;
    // 0 and *out filled when a joypad is attached, else -1 (*out cleared).
    virtual int readJoypad(JoypadState* out) = 0;
};

// Called by the window service for every key-down event it takes: a key pressed and let go between
// two reads of the SDL keyboard still reads as down once, at the next read.
void noteKeyPress(int scancode);

// The process-wide input source: the SDL devices unless a test installed another with setInput().
Input& input();
void setInput(Input* in);  // nullptr restores the SDL devices

// Test source: one frame per beginFrame(), in the order pushed; after the last frame nothing is held
// and no joypad is attached. Before the first beginFrame() nothing is held either.
class ScriptedInput : public Input {
public:
    struct Frame {
        KeySet keys = 0;
        int padAttached = 0;
        JoypadState pad;
    };
    std::vector<Frame> m_frames;
    size_t m_next = 0;  // index of the frame the next beginFrame() makes current
    Frame m_current;
    int m_clearCount = 0;  // clearKeys() calls, for tests

    void push(KeySet keys) { m_frames.push_back(Frame{keys, 0, {}}); }
    void push(KeySet keys, const JoypadState& pad) { m_frames.push_back(Frame{keys, 1, pad}); }

    void beginFrame() override;
    KeySet readKeys() override { return m_current.keys; }
    void clearKeys() override;
    int readJoypad(JoypadState* out) override;
};

}  // namespace mvp
