/*
 * Turns arbitrary bytes into a script image, loads it and steps one owner through it until the run
 * ends or the frame cap is reached. Input that fails to load returns 0 before an owner exists.
 * During the run, execOp requests parameters as values and as pointers whatever the instruction
 * is, so ids taken from the input reach the variable getters below.
 */
#include "script/support/sptfuzz.h"

#include <vector>

#include "script/sptlib.h"
#include "sptasm.h"

namespace {

// An owner with a few variables that holds some instructions and starts over on one of them.
class FuzzOwner : public SptInf {
public:
    int m_holds = 0;
    int m_ints[4] = {};
    float m_floats[4] = {};

    int execOp() override {
        const SptCmdInf& c = cmd();
        getIntParam(0);
        getFloatParam(1);
        getIntParamPtr();
        getFloatParamPtr(2);
        // Each hold uses up one count, so byte 2 allows at most 255 of them.
        if (c.m_op == 200 && m_holds > 0) {
            --m_holds;
            return -1;
        }
        if (c.m_op == 201) jumpToSub("A");
        return 0;
    }
    // Ids -102 to -105 map to indexes 0 to 3, so -104 gives m_ints[2]; other ids return
    // themselves.
    int getIntVar(int id) override { return id >= -105 && id <= -102 ? m_ints[-102 - id] : id; }
    int* getIntVarPtr(int id) override { return id >= -105 && id <= -102 ? &m_ints[-102 - id] : nullptr; }
    float getFloatVar(int id) override { return id >= -105 && id <= -102 ? m_floats[-102 - id] : 0.5f; }
    float* getFloatVarPtr(int id) override {
        return id >= -105 && id <= -102 ? &m_floats[-102 - id] : nullptr;
    }
};

constexpr int kFuzzFrames = 64;

}  // namespace

int sptFuzzOne(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    std::vector<uint8_t> image;
    const uint8_t* body = data + 3;
    const size_t bodySize = size - 3;
    if (data[0] & 1) {
        image.assign(body, body + bodySize);
    } else {
        std::vector<uint8_t> code(body, body + bodySize);
        image = sptWriteContainer({{"Main", code}, {"A", code}}, {});
    }
    SptResourceInf res;
    if (res.load(image.data(), static_cast<uint32_t>(image.size())) < 0) return 0;
    FuzzOwner obj;
    obj.m_holds = data[2];
    obj.reset();
    obj.m_main.m_rankMask = data[1];
    // Without a "Main", the first sub is used, provided the table has one.
    if (obj.setSub(&res, "Main") < 0 && res.m_subCount) obj.setSub(&res, res.m_subTable[0].m_name);
    int frames = 0;
    while (frames < kFuzzFrames && obj.run(frames % 7 == 3 ? 0.5f : 1.0f) == 0) ++frames;
    obj.clearAsync();
    return frames;
}
