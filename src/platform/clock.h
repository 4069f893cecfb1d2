// Time source of the frame loop: a steady clock for the program, a manual clock for tests.
#pragma once
#include <cstdint>

namespace mvp {

// Microseconds since an arbitrary origin. Monotonic for the real clock; a manual clock may be
// set backwards by tests to exercise the loop's handling of a clock that goes back.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowMicros() = 0;
    // Blocks the caller for about `micros` (a manual clock advances instead of blocking).
    virtual void sleepMicros(int64_t micros) = 0;
    // The same in milliseconds; nothing for 0 or less.
    void sleepMs(int ms) {
        if (ms > 0) sleepMicros(static_cast<int64_t>(ms) * 1000);
    }
};

// The process-wide clock used by the game; tests may install a ManualClock with setClock().
Clock& clock();
void setClock(Clock* c);  // nullptr restores the steady clock

class SteadyClock : public Clock {
public:
    int64_t nowMicros() override;
    void sleepMicros(int64_t micros) override;
};

class ManualClock : public Clock {
public:
    int64_t m_now = 0;
    int64_t m_slept = 0;  // total of all sleep requests, for tests
    int64_t nowMicros() override { return m_now; }
    void sleepMicros(int64_t micros) override {
        if (micros > 0) {
            m_now += micros;
            m_slept += micros;
        }
    }
    void advance(int64_t micros) { m_now += micros; }
};

}  // namespace mvp
