// Frame timers that follow the global game speed, and the 16-bit random generators.
#pragma once
#include <cstdint>

// The global game speed: 1.0 normally. Written on the main thread only.
extern float g_gameSpeed;

// A frame counter. Near speed 1 it counts whole frames exactly; at other speeds it accumulates the
// speed in m_frac and m_cur is its integer part.
class TimerInf {
public:
    int32_t m_prev = 0;   // m_cur before the last change
    int32_t m_cur = 0;    // whole frames
    float m_frac = 0.0f;  // the exact count
    float* m_speed = &g_gameSpeed;
    uint32_t m_flags = 0;  // bit 0: initialised

    TimerInf() = default;
    // The first set initialises the timer (count 0, previous -999999, follows the game speed).
    void set(int n);         // m_cur := n, m_prev := n - 1, m_frac := n
    void setFloat(float x);  // m_frac := x, m_cur := trunc(x), m_prev := m_cur - 1
    void reset();            // m_prev := -999999, m_cur := 0, m_frac := 0
    int tick();              // one frame; the new m_cur
    int add(float x);        // x frames; the new m_cur
    int sub(int n) { return add(static_cast<float>(-n)); }
    int mod(int n) const;  // m_cur % n (sign of the count); 0 for n == 0
    int lessThan(int n) const { return m_cur < n ? 1 : 0; }
    float speed() const { return *m_speed; }
    float scaleBySpeed(float x) const { return x * *m_speed; }
    void followGameSpeed() { m_speed = &g_gameSpeed; }

private:
    void init();
};

// A 16-bit random generator with a count of its steps. Every operation holds the random lock while
// locking is on, since loading threads draw numbers too.
class RandInf {
public:
    uint16_t m_state = 0;
    uint32_t m_count = 0;

    uint16_t rand16();                    // one step: the new state
    uint32_t rand32();                    // two steps: the first step's value in the high half
    float randFloat();                    // [0, 1)
    float randFloatSigned();              // [-1, 1)
    float randFloatRange(float x);        // [0, x) for x > 0
    float randFloatSignedRange(float x);  // [-x, x)
    float randAngle();                    // [-pi, pi)
};

// The game's generator (saved and restored by replays) and the auxiliary one of flagged sprites.
extern RandInf g_rand;
extern RandInf g_randAux;

// The game generator's shared draws: a float in [0, x) and an angle in [-pi, pi).
float randomFloat(float x);
float randomAngle();

// The float mapping of a rand32 value, kept strictly below 1.0.
float randFloatFromBits(uint32_t u);
float randFloatSignedFromBits(uint32_t u);
