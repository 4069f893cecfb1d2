// A script owner for tests: records the instructions it owns, exposes owner variables and builds
// a resource from assembler text.
#pragma once

#include <string>
#include <vector>

#include "script/sptlib.h"

struct SptOwnerCallInf {
    int m_frame;  // run index in which it arrived
    int m_op;
    int m_int;      // parameter 0 read as int (a literal or the variable it names)
    float m_float;  // parameter 0 read as float
    float m_clock;
};

class SptTestOwner : public SptInf {
public:
    std::vector<SptOwnerCallInf> m_calls;
    int m_frame = 0;
    int m_holdFrames = 0;    // instruction 102 holds the context this many times
    int m_jumps = 0;         // instruction 104 "Name" jumps to the sub this many times
    int m_ownerInt = 0;      // variable -100
    float m_ownerFloat = 0;  // variable -101
    int m_stackInt = 0;      // stores through id -1 (int)
    float m_stackFloat = 0;  // stores through id -1 (float)

    int execOp() override;
    int getIntVar(int id) override;
    int* getIntVarPtr(int id) override;
    float getFloatVar(int id) override;
    float* getFloatVarPtr(int id) override;
    std::vector<int> ints() const;  // parameter 0 of each recorded call, as int
};

// Assembles `text`, registers it and points the owner's main context at "Main".
class SptFixture {
public:
    std::vector<uint8_t> m_image;
    SptResourceInf m_res;
    SptTestOwner m_obj;

    explicit SptFixture(const std::string& text, void (*patch)(std::vector<uint8_t>&) = nullptr);
    // Runs frames until the main context ends or n frames ran; returns the number of frames run
    // before the main context ended, or -1 when it still runs.
    int runFrames(int n, float speed = 1.0f);
};
