#include "game/replay.h"

ReplayInf* g_replay = nullptr;
char g_replayFileName[256] = {};

ReplayInf::~ReplayInf() {
    if (g_replay == this) g_replay = nullptr;
}
