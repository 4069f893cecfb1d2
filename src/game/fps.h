// The frame-rate meter: counts presented frames per wall-clock second, keeps the slow-down
// statistics the slow rate of photos and replays comes from, and shows the rate in the screen's
// bottom-right corner.
#pragma once
#include <cstdint>

#include "core/kovtask.h"

constexpr int kFpsDrawPriority = 65;

// Where the rate text of `length` glyphs of this advance and line height starts: (588, 470),
// moved left and up as far as it takes to end inside the 640 x 480 screen.
struct FpsTextPosInf {
    float x, y;
};
FpsTextPosInf fpsTextPos(int length, float advance, float lineHeight);
constexpr double kFpsExpectedPerSecond = 60.0;

class FPSInf {
public:
    uint32_t m_flags = 0x2;
    funcChainInf* m_drawTask = nullptr;  // priority 65, active
    double m_secondStart = 0.0;          // clock time at which the current second began
    uint32_t m_frames = 0;               // frames counted in the current second
    double m_measured = 0.0;             // per counted second: the rate, or 60 when above 57
    double m_expected = 0.0;             // 60 per counted second
    float m_rate = 0.0f;                 // frames per second of the last full second
    double (*m_clock)() = nullptr;       // seconds; the monotonic clock unless a test sets one

    static FPSInf* create();
    static void release();
    ~FPSInf();
    FPSInf(const FPSInf&) = delete;
    FPSInf& operator=(const FPSInf&) = delete;

    // Once per presented frame: 1.
    int measure();
    void draw();
    // 100 - 100 * measured / expected in percent; 0 before any second was counted.
    float slowRate() const;
    void resetStatistics() { m_measured = m_expected = 0.0; }

    static int onDraw(void* self);

private:
    FPSInf() = default;
};

extern FPSInf* g_fps;

// Plugs the meter into the frame loop's after-present step (keeping whatever step was there) and
// the orchestrator's reset of the statistics.
void installFpsMeter();
