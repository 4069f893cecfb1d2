#pragma once
// Test helper: an animation file made usable at once. The program makes a preloaded file's
// textures on the main thread one entry per frame; tests make them all before they go on.
#include "core/sprtctrl.h"

namespace mvtest {

// Runs the main thread's texture step for g until every entry is made; false when one fails.
inline bool finishAnimNow(SprtCtrlInf* ctrl, SprtGroupInf* g) {
    if (!ctrl || !g) return false;
    g->m_cursor.store(1);
    while (g->m_cursor.load() > 0)
        if (!ctrl->postloadAnim(g)) return false;
    return true;
}

// Preloads name into slot and makes its textures; null when either fails.
inline SprtGroupInf* loadAnimNow(SprtCtrlInf* ctrl, const char* name, int slot) {
    SprtGroupInf* g = ctrl ? ctrl->preloadAnimFile(name, slot) : nullptr;
    return finishAnimNow(ctrl, g) ? g : nullptr;
}

}  // namespace mvtest
