/*
 * Timers keep an integer count beside a float count, and the generators turn a 16-bit state into
 * integers, floats and angles. tick() and add() read the speed through m_speed on each call, so a
 * speed change takes effect at the next step. The float draws go through rand32(), which takes two
 * generator steps under the random lock.
 */
#include "core/kovtimer.h"

#include <climits>
#include <cmath>

#include "core/kovthread.h"

float g_gameSpeed = 1.0f;
RandInf g_rand;
RandInf g_randAux;

namespace {

constexpr float kSpeedLow = 0.99f;
constexpr float kSpeedHigh = 1.01f;
constexpr float kBelowOne = 0.99999994f;  // the largest float below 1
constexpr float kPiFloat = 3.1415927f;

// trunc towards zero, saturating instead of overflowing on huge or invalid counts.
int32_t truncToInt(float x) {
    // NaN is the one value unequal to itself. The bounds below keep the cast in range, as
    // converting an outside value is undefined; 2147483520 is the largest float below 2^31.
    if (!(x == x)) return 0;
    if (x >= 2147483520.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(x);
}

bool nearOne(float s) { return s > kSpeedLow && s < kSpeedHigh; }

}  // namespace

void TimerInf::init() {
    // Runs once per timer, so a later set() keeps an m_speed that was pointed elsewhere.
    if (m_flags & 1) return;
    m_frac = 0.0f;
    m_cur = 0;
    m_prev = -999999;
    m_speed = &g_gameSpeed;
    m_flags |= 1;
}

void TimerInf::set(int n) {
    init();
    m_cur = n;
    m_prev = static_cast<int32_t>(static_cast<uint32_t>(n) - 1u);
    m_frac = static_cast<float>(n);
}

void TimerInf::setFloat(float x) {
    init();
    m_frac = x;
    m_cur = truncToInt(x);
    m_prev = static_cast<int32_t>(static_cast<uint32_t>(m_cur) - 1u);
}

void TimerInf::reset() {
    m_prev = -999999;
    m_cur = 0;
    m_frac = 0.0f;
}

int TimerInf::tick() {
    m_prev = m_cur;
    float s = *m_speed;
    // Near speed 1 the count rises by exactly one. At speed 0.5 from 0, m_frac goes 0.5, 1.0, 1.5
    // and m_cur goes 0, 1, 1.
    if (nearOne(s)) {
        m_cur = static_cast<int32_t>(static_cast<uint32_t>(m_cur) + 1u);
        m_frac = m_frac + 1.0f;
    } else {
        m_frac = m_frac + s;
        m_cur = truncToInt(m_frac);
    }
    return m_cur;
}

int TimerInf::add(float x) {
    m_prev = m_cur;
    float s = *m_speed;
    if (nearOne(s)) {
        m_frac = m_frac + x;
    } else {
        float scaled = s * x;
        m_frac = m_frac + scaled;
    }
    m_cur = truncToInt(m_frac);
    return m_cur;
}

int TimerInf::mod(int n) const {
    // Division by -1 leaves no remainder, and INT32_MIN % -1 would overflow.
    if (n == 0 || n == -1) return 0;
    return m_cur % n;
}

namespace {

// One generator step: returns the value before the rotation; the state becomes it rotated by 2.
uint16_t step(RandInf& r) {
    // From state 0 the value is 0x9630 - 0x6553 = 0x30DD, and the state becomes 0xC374. rand16()
    // returns the latter, rand32() builds on the former.
    uint16_t x = static_cast<uint16_t>((r.m_state ^ 0x9630) - 0x6553);
    r.m_state = static_cast<uint16_t>((x << 2) | (x >> 14));
    ++r.m_count;
    return x;
}

}  // namespace

uint16_t RandInf::rand16() {
    LockHoldInf hold(LOCK_RAND);
    step(*this);
    return m_state;
}

uint32_t RandInf::rand32() {
    LockHoldInf hold(LOCK_RAND);
    // Separate statements fix which step fills the high half; operands of one expression have no
    // set order.
    uint32_t hi = step(*this);
    uint32_t lo = step(*this);
    return hi << 16 | lo;
}

float randFloatFromBits(uint32_t u) {
    float f = static_cast<float>(static_cast<double>(u) * 2.3283064365386963e-10);
    // Rounding to float can reach 1.0, as for 0xFFFFFFFF, hence the cap.
    return f < 1.0f ? f : kBelowOne;
}

float randFloatSignedFromBits(uint32_t u) {
    float f = static_cast<float>(static_cast<double>(u) * 4.656612873077393e-10 - 1.0);
    return f < 1.0f ? f : kBelowOne;
}

float RandInf::randFloat() { return randFloatFromBits(rand32()); }

float RandInf::randFloatSigned() { return randFloatSignedFromBits(rand32()); }

float RandInf::randFloatRange(float x) { return randFloat() * x; }

float RandInf::randFloatSignedRange(float x) { return randFloatSigned() * x; }

float RandInf::randAngle() { return randFloatSigned() * kPiFloat; }

float randomFloat(float x) { return g_rand.randFloatRange(x); }

float randomAngle() { return g_rand.randAngle(); }
