// Builds sprite scripts for tests and data: typed parameters, labels resolved to byte offsets from
// the script start, and the terminating op -1 appended by build(). Corruption knobs let negative
// tests state a broken script as plainly as a sound one.
//
//   SprtScript s;
//   s.op(0, 3, {sI(0)}).label("loop").op(1, 9, {sVarF(10004), sF(0.5f)}).op(2, 4, {sAt("loop"), sI(1)});
//   std::vector<uint8_t> bytes = s.build();
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SprtArg {
    enum Kind { kInt, kFloat, kLabel } m_kind;
    int32_t m_int;
    float m_float;
    bool m_var;  // sets the parameter's mask bit
    std::string m_label;
};
inline SprtArg sI(int32_t v) { return {SprtArg::kInt, v, 0.0f, false, {}}; }
inline SprtArg sF(float v) { return {SprtArg::kFloat, 0, v, false, {}}; }
inline SprtArg sVar(int32_t id) { return {SprtArg::kInt, id, 0.0f, true, {}}; }         // int operand
inline SprtArg sVarF(int32_t id) { return {SprtArg::kFloat, 0, (float)id, true, {}}; }  // float operand
inline SprtArg sAt(const std::string& label) { return {SprtArg::kLabel, 0, 0.0f, false, label}; }
// Two int16 in one parameter (anchors).
inline SprtArg sPair(int16_t lo, int16_t hi) {
    return sI((int32_t)(((uint32_t)(uint16_t)hi << 16) | (uint16_t)lo));
}

// The script of a spell card's name sprite (its plate and its text): shows `image` at (x, y) and
// fades it in; interrupt 2 shows it again, 3 dims it while the player is near, 1 fades it out
// and ends it.
std::vector<uint8_t> cardNameScript(int image, float x, float y);

class SprtScript {
public:
    SprtScript& op(int time, int opcode, std::vector<SprtArg> args = {});
    SprtScript& label(const std::string& name);
    // Corruption knobs for the next op added or the whole script.
    SprtScript& sizeOverride(int size);  // the next op's size field
    SprtScript& noEnd();                 // build() appends no op -1
    SprtScript& endTime(int time);       // time of the op -1 (default 32767: never reached)
    std::vector<uint8_t> build() const;
    // Byte offset of a label; -1 when unknown.
    int offsetOf(const std::string& name) const;

private:
    struct Op {
        int time, opcode, size;
        std::vector<SprtArg> args;
    };
    std::vector<Op> m_ops;
    std::vector<std::pair<std::string, size_t>> m_labels;  // name, index of the next op
    int m_nextSize = -1;
    bool m_noEnd = false;
    int m_endTime = 32767;  // scripts run until stopped unless a test asks otherwise
    size_t offsetOfOp(size_t index) const;
};
