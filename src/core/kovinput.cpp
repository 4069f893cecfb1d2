#include "core/kovinput.h"

InputInf g_input[kInputRecordCount];
int16_t g_joypadThresholdX = 600;
int16_t g_joypadThresholdY = 600;

namespace {

// One state's bookkeeping; counters and last holds point at that state's 32 entries.
void updateState(uint32_t cur, uint32_t prev, uint32_t* repeat, uint32_t* pressed, uint32_t* released,
                 uint32_t* held8, uint32_t* counters, uint32_t* lastHold) {
    *repeat = 0;
    *held8 = 0;
    for (int i = 0; i < 32; ++i) {
        const uint32_t bit = 1u << i;
        if (cur & bit) {
            uint32_t c = counters[i] + 1;
            if (c >= 8) *held8 |= bit;
            if (c >= 26) {
                *repeat |= bit;
                c -= 8;
            }
            counters[i] = c;
            lastHold[i] = c;
        } else {
            counters[i] = 0;
        }
    }
    *pressed = (cur ^ prev) & cur;
    *released = (cur ^ prev) & ~cur;
}

}  // namespace

void InputInf::update() {
    updateState(m_cur, m_prev, &m_repeat, &m_pressed, &m_released, &m_held8, m_holdCount, m_lastHold);
}

void InputInf::updateGame() {
    updateState(m_gameCur, m_gamePrev, &m_gameRepeat, &m_gamePressed, &m_gameReleased, &m_gameHeld8,
                m_holdCount + 32, m_lastHold + 32);
}

int32_t MenuCursorInf::move(int32_t delta) {
    if (m_count <= 0) return m_cursor;
    const int32_t start = m_cursor;
    int32_t cur = m_cursor;
    // Every enabled entry is reached within m_count steps of any nonzero delta that is coprime
    // with the count; past that (all disabled, or delta 0 on a disabled entry) give up.
    for (int32_t step = 0; step < m_count; ++step) {
        cur += delta;
        if (cur > m_count - 1) {
            if (m_wrap) {
                cur %= m_count;
            } else {
                cur = m_count - 1;
            }
        } else if (cur < 0) {
            if (m_wrap) {
                cur %= m_count;
                if (cur < 0) cur += m_count;
            } else {
                cur = 0;
            }
        }
        bool disabled = false;
        const int32_t n = m_disabledCount < 0 ? 0 : (m_disabledCount > 16 ? 16 : m_disabledCount);
        for (int32_t i = 0; i < n; ++i)
            if (m_disabled[i] == cur) disabled = true;
        if (!disabled) {
            m_cursor = cur;
            return m_cursor;
        }
    }
    m_cursor = start;
    return m_cursor;
}

void MenuCursorInf::push() {
    const int32_t slot = m_depth < 0 ? 0 : (m_depth > 15 ? 15 : m_depth);
    m_savedCursor[slot] = m_cursor;
    m_savedCount[slot] = m_count;
    if (m_depth < 16) ++m_depth;
    m_disabledCount = 0;
}

void MenuCursorInf::pop() {
    if (m_depth > 0) --m_depth;
    const int32_t slot = m_depth > 15 ? 15 : m_depth;
    m_cursor = m_savedCursor[slot];
    m_count = m_savedCount[slot];
    m_disabledCount = 0;
}
