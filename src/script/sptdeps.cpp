/*
 * Moves one float from m_p0 to m_p1 by easing, by a cubic with end slopes, or by adding a step
 * each call. start stores the setup, and each step call ticks the timer, returns the new value and
 * zeroes m_frames at the end.
 */
#include "script/sptdeps.h"

void SptInterpStandIn::start(float p0, float p1, float m0, float m1, int32_t frames, int32_t mode)
{
    m_p0 = p0;
    m_p1 = p1;
    m_m0 = m0;
    m_m1 = m1;
    m_frames = frames;
    m_mode = mode;
    m_timer.set(0);
    m_timer.m_prev = -1;
}

float SptInterpStandIn::step()
{
    if (m_frames >= 1) {
        m_timer.tick();
        if (m_timer.m_cur >= m_frames) {
            m_timer.set(m_frames);
            m_frames = 0;
            // In mode 7 m_p1 is an increment, so the value reached is m_p0.
            return m_mode == 7 ? m_p0 : m_p1;
        }
    }
    if (m_mode == 7)
        return m_p0 += m_p1;
    if (m_mode == 17) {
        m_p0 += m_m1;
        m_m1 += m_p1;
        return m_p0;
    }
    const float t = m_frames > 0 ? m_timer.m_frac / static_cast<float>(m_frames) : 0.0f;
    if (m_mode == 8) {
        const float h00 = (t - 1) * (t - 1) * (2 * t + 1), h01 = t * t * (3 - 2 * t);
        const float h10 = t * (1 - t) * (1 - t), h11 = t * t * (t - 1);
        return m_p0 * h00 + m_p1 * h01 + m_m0 * h10 + m_m1 * h11;
    }
    const float e = (m_mode >= 1 && m_mode <= 16) ? easeValue(m_mode - 1, t) : t;
    return m_p0 + (m_p1 - m_p0) * e;
}
