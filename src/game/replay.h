// The replay being played back or recorded. This counterpart only marks that a replay runs.
#pragma once

class ReplayInf {
public:
    ReplayInf();
    ~ReplayInf();
    ReplayInf(const ReplayInf&) = delete;
    ReplayInf& operator=(const ReplayInf&) = delete;
};

extern ReplayInf* g_replay;
