// Null output: the mixer runs at the pace of the program clock with no device behind it.
#include <algorithm>
#include <chrono>

#include "platform/audio.h"
#include "platform/clock.h"

namespace mvp {

namespace {
constexpr int kChunk = 1024;
}

NullOutput::NullOutput(Mixer* mixer) : m_mixer(mixer), m_startMicros(clock().nowMicros()) {}

NullOutput::~NullOutput() { close(); }

void NullOutput::start() {
    std::lock_guard<std::mutex> g(m_runLock);
    if (m_run) return;
    m_run = true;
    m_thread = std::thread([this] {
        std::unique_lock<std::mutex> g2(m_runLock);
        while (m_run) {
            // pump() runs without m_runLock, so close() can clear m_run while a mix is under way.
            g2.unlock();
            pump();
            g2.lock();
            m_runCond.wait_for(g2, std::chrono::milliseconds(2), [this] { return !m_run; });
        }
    });
}

void NullOutput::close() {
    {
        std::lock_guard<std::mutex> g(m_runLock);
        m_run = false;
        m_runCond.notify_all();
    }
    // Joined after m_runLock is released, since the thread needs that lock to see m_run and leave
    // its loop.
    if (m_thread.joinable()) m_thread.join();
}

int NullOutput::pump() {
    int64_t elapsed = clock().nowMicros() - m_startMicros;
    if (elapsed < 0) elapsed = 0;
    // Frames due since construction, not since the last pump, so rounding never adds up: 2 ms
    // gives 88 (from 88.2), yet 10 ms gives exactly 441.
    uint64_t due = static_cast<uint64_t>(elapsed) * kMixRate / 1000000;
    uint64_t done;
    {
        std::lock_guard<std::mutex> g(m_lock);
        done = m_done;
    }
    if (due <= done) return 0;
    // A stalled caller never makes the mixer catch up more than a second at once.
    uint64_t n = std::min<uint64_t>(due - done, kMixRate);
    // renderFrames takes m_lock itself and the mutex is not recursive, so it must not be held
    // here.
    renderFrames(static_cast<int>(n));
    std::lock_guard<std::mutex> g(m_lock);
    // Set to due even when n was capped: after a 3 second stall 44,100 frames are rendered and the
    // other 88,200 are skipped for good.
    m_done = due;
    return static_cast<int>(n);
}

void NullOutput::renderFrames(int n) {
    std::lock_guard<std::mutex> g(m_lock);
    while (n > 0) {
        int c = std::min(n, kChunk);
        m_scratch.resize(static_cast<size_t>(c) * kMixChannels);
        m_mixer->render(m_scratch.data(), c);
        if (m_capture) m_captured.insert(m_captured.end(), m_scratch.begin(), m_scratch.end());
        n -= c;
    }
}

void NullOutput::setCapture(bool on) {
    std::lock_guard<std::mutex> g(m_lock);
    m_capture = on;
}

std::vector<int16_t> NullOutput::takeCapture() {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<int16_t> out;
    out.swap(m_captured);
    return out;
}

}  // namespace mvp
