/*
 * Logs each instruction the owner receives, then acts on the few that hold, jump or restart, so
 * tests can compare the log with what they expect. The fixture assembles text, loads the image and
 * selects "Main"; runFrames then stamps the frame index that execOp copies into each entry.
 */
#include "script/support/spttestowner.h"

#include <gtest/gtest.h>

#include "sptasm.h"

int SptTestOwner::execOp() {
    const SptCmdInf& c = cmd();
    if (c.m_op == 103)  // instruction 103 reads its parameter as a float
        m_calls.push_back({m_frame, c.m_op, 0, getFloatParam(0), clock()});
    else m_calls.push_back({m_frame, c.m_op, getIntParam(0), 0.0f, clock()});
    // The call is already logged here, so a held 102 leaves an entry for that arrival too.
    if (c.m_op == 102 && m_holdFrames > 0) {
        --m_holdFrames;
        return -1;
    }
    // 104 "Name": jump to the sub (as an owner instruction would); 105 "Name": start the object
    // over there, the way an enemy's interrupt does.
    if (c.m_op == 104 || c.m_op == 105) {
        uint32_t len = 0;
        const char* name = m_current->stringParam(0, &len);
        // The m_jumps budget keeps a script that jumps back to itself from looping forever; at 0,
        // 104 is only logged.
        if (name && c.m_op == 104 && m_jumps > 0) {
            --m_jumps;
            jumpToSub(name);
        } else if (name && c.m_op == 105) {
            clearAsync();
            reset();
            jumpToSub(name);
        }
    }
    return 0;
}

// Reading -101 as int truncates, so 2.7 gives 2.
int SptTestOwner::getIntVar(int id) { return id == -100 ? m_ownerInt : id == -101 ? int(m_ownerFloat) : 0; }
int* SptTestOwner::getIntVarPtr(int id) {
    return id == -100 ? &m_ownerInt : id == -1 ? &m_stackInt : nullptr;
}
float SptTestOwner::getFloatVar(int id) {
    return id == -101 ? m_ownerFloat : id == -100 ? float(m_ownerInt) : 0.0f;
}
float* SptTestOwner::getFloatVarPtr(int id) {
    return id == -101 ? &m_ownerFloat : id == -1 ? &m_stackFloat : nullptr;
}

std::vector<int> SptTestOwner::ints() const {
    std::vector<int> v;
    for (const SptOwnerCallInf& c : m_calls) v.push_back(c.m_int);
    return v;
}

SptFixture::SptFixture(const std::string& text, void (*patch)(std::vector<uint8_t>&)) {
    SptAsmInf as;
    EXPECT_EQ(as.assemble(text, &m_image), 0) << as.m_error;
    // Patching comes before load, so the loader sees the altered bytes.
    if (patch) patch(m_image);
    EXPECT_GE(m_res.load(m_image.data(), uint32_t(m_image.size())), 0);
    m_obj.reset();
    m_obj.setSub(&m_res, "Main");
}

int SptFixture::runFrames(int n, float speed) {
    for (int i = 0; i < n; ++i) {
        // Numbering restarts at 0 on every runFrames call.
        m_obj.m_frame = i;
        if (m_obj.run(speed) == -1) return i;
    }
    return -1;
}
