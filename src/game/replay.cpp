#include "game/replay.h"

ReplayInf* g_replay = nullptr;

ReplayInf::ReplayInf() { g_replay = this; }

ReplayInf::~ReplayInf() {
    if (g_replay == this) g_replay = nullptr;
}
