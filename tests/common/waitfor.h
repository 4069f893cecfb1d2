// Waiting in a test for another thread (a loader, a worker, a job) by the wall clock, so that a
// loaded machine or a sanitizer does not turn a count of short sleeps into a false failure.
#pragma once
#include <chrono>
#include <thread>

// Long enough for any thread of the program to finish its work on a loaded machine.
constexpr double kThreadWaitSeconds = 60.0;

// Runs `step` (the main thread's part while it waits: a frame, a texture pass, or nothing) and
// sleeps a millisecond until `done` holds or `seconds` have passed; whether `done` held.
template <class Done, class Step> bool waitFor(Done done, Step step, double seconds = kThreadWaitSeconds) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

template <class Done> bool waitFor(Done done) {
    return waitFor(done, [] {});
}
