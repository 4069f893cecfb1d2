// Starting a probe program: the game as the player starts it, with the probe's input in place of
// the devices and the probe's calc tasks added once the root has registered its own.
#pragma once
#include <cstdint>
#include <vector>

#include "core/kovtask.h"

namespace mvp {
class Input;
}  // namespace mvp

struct ProbeTaskInf {
    TaskFunc m_calc = nullptr;
    int32_t m_priority = 0;
};

struct ProbeStartInf {
    mvp::Input* m_input = nullptr;
    std::vector<ProbeTaskInf> m_tasks;
    // After the game's hooks are installed, before the program starts: the probe's own changes to them.
    void (*m_adjustHooks)() = nullptr;
    // After the root's initialisation, whatever its result, before the tasks are added.
    void (*m_afterInitialize)() = nullptr;
};

// Installs the game's hooks and the probe's input, runs the program as its main would and returns
// the program's result. The tasks are added only when the root's initialisation succeeded.
int runProbeGame(const char* program, const ProbeStartInf& start);
