// Temporary stand-in for the sprite engine's float interpolator (InterpInf<float> of
// core/sprtlib.h), with the same fields and calls; removed once that header is in place.
#pragma once
#include <cstdint>

#include "core/kovlib.h"

struct SptInterpStandIn {
    float m_p0 = 0, m_p1 = 0, m_m0 = 0, m_m1 = 0;
    TimerInf m_timer;
    int32_t m_frames = 0;
    int32_t m_mode = 0;

    void start(float p0, float p1, float m0, float m1, int32_t frames, int32_t mode);
    float step();
    bool active() const { return m_frames != 0; }
    void stop() { m_frames = 0; }
};
