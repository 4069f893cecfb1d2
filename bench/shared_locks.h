// Every benchmark runs with the shared locks on, as the program does from its first line, so that
// lock costs are part of the figures.
#pragma once
#include "core/kovthread.h"

namespace {
struct SharedLocksOn {
    SharedLocksOn() { initSharedLocks(); }
    ~SharedLocksOn() { deleteSharedLocks(); }
};
const SharedLocksOn g_sharedLocksOn;
}  // namespace
