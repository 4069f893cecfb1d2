// The frame loop's clock for runs that need many frames: it advances by what the program sleeps,
// and a little on every look, so the loop never waits and never spins for ever.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/clock.h"

class RushClock : public mvp::Clock {
public:
    int64_t nowMicros() override { return m_now.fetch_add(kLook) + kLook; }
    void sleepMicros(int64_t micros) override {
        if (micros > 0) m_now.fetch_add(micros);
    }

private:
    static constexpr int64_t kLook = 50;
    std::atomic<int64_t> m_now{0};
};
