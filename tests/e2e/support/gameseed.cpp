#include "e2e/support/gameseed.h"

#include "core/kovtask.h"
#include "core/kovthread.h"
#include "core/kovtimer.h"
#include "game/game.h"
#include "game/replay.h"

namespace {

int32_t s_state = -1;

int seededCalc(void* self) {
    const auto* g = static_cast<const GameInf*>(self);
    // The task runs only once the set-up has ended (it turns the task on last).
    if (s_state >= 0 && g->m_frameTimer.m_prev < 0 && g_replay && g_replay->m_frame < 0) {
        g_rand.m_state = static_cast<uint16_t>(s_state);
        g_rand.m_count = 0;
    }
    return GameInf::onCalc(self);
}

}  // namespace

void seedGameStart(int32_t state) {
    s_state = state;
    if (!g_funcCtrl) return;
    // The set-up thread links the game's task under this lock.
    LockHoldInf hold(LOCK_TASKS);
    for (funcChainNode* n = g_funcCtrl->m_calcRoot.m_node.m_next; n; n = n->m_next)
        if (n->m_owner->m_func == GameInf::onCalc) n->m_owner->m_func = seededCalc;
}
