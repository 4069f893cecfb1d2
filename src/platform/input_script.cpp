/*
 * Plays back pushed frames: beginFrame copies the next one into m_current, and the reads answer
 * from that copy until the following beginFrame.
 */
#include "platform/input.h"

namespace mvp {

void ScriptedInput::beginFrame() {
    if (m_next < m_frames.size()) {
        m_current = m_frames[m_next++];
    } else {
        m_current = Frame{};
    }
}

void ScriptedInput::clearKeys() {
    m_current.keys = 0;
    ++m_clearCount;
}

int ScriptedInput::readJoypad(JoypadState* out) {
    if (!m_current.padAttached) {
        *out = JoypadState{};
        return -1;
    }
    *out = m_current.pad;
    return 0;
}

}  // namespace mvp
