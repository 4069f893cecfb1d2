/*
 * Keeps one process-wide clock pointer, which starts at a built-in steady clock; setClock swaps it
 * without locking or taking ownership, so an installed clock must outlive its use.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace mvp {

namespace {
SteadyClock g_steady;
Clock* g_clock = &g_steady;
}  // namespace

Clock& clock() { return *g_clock; }
void setClock(Clock* c) { g_clock = c ? c : &g_steady; }

int64_t SteadyClock::nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepMicros(int64_t micros) {
    if (micros > 0) std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

}  // namespace mvp
