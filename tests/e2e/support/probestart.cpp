/*
 * Slips the probe into the game's start by swapping the root's initialise hook for a wrapper that
 * calls the saved original, so the game's hooks must be installed and adjusted before the swap.
 */
#include "e2e/support/probestart.h"

#include "core/hooks.h"
#include "core/main.h"
#include "game/mother.h"
#include "platform/input.h"

namespace {

ProbeStartInf g_start;
int (*g_rootInitialize)() = nullptr;

int initialize() {
    const int r = g_rootInitialize ? g_rootInitialize() : -1;
    if (g_start.m_afterInitialize) g_start.m_afterInitialize();
    if (r == 0 && g_funcCtrl)
        for (const ProbeTaskInf& t : g_start.m_tasks)
            g_funcCtrl->addCalcActive(t.m_calc, nullptr, t.m_priority);
    return r;
}

}  // namespace

int runProbeGame(const char* program, const ProbeStartInf& start) {
    g_start = start;
    installGameHooks();
    if (g_start.m_adjustHooks) g_start.m_adjustHooks();
    mvp::setInput(g_start.m_input);
    g_rootInitialize = g_gameHooks.m_initialize;
    g_gameHooks.m_initialize = initialize;
    char* args[] = {const_cast<char*>(program), nullptr};
    const int r = mainEntry(1, args);
    // The input object is the caller's and may end after this returns, so it is unset.
    mvp::setInput(nullptr);
    return r;
}
