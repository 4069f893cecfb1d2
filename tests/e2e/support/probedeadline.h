// When a probe program gives up: by the wall clock, not by a count of frames (a frame on the
// rushing clock takes microseconds, one under a sanitizer on a loaded machine far longer).
#pragma once
#include <chrono>

#include "e2e/support/proberun.h"

// A little short of the tests' hang limit, so that the probe's report still says where it stood.
constexpr int kProbeReportSlackSeconds = 30;
constexpr double kProbeGiveUpSeconds = kProbeHangSeconds - kProbeReportSlackSeconds;

class ProbeDeadline {
public:
    explicit ProbeDeadline(double seconds = kProbeGiveUpSeconds)
        : m_end(std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(seconds))) {}
    bool passed() const { return std::chrono::steady_clock::now() >= m_end; }

private:
    std::chrono::steady_clock::time_point m_end;
};
