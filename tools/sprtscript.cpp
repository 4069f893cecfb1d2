/*
 * Queues sprite instructions and turns them into little-endian bytes. The builder calls chain
 * because each returns the script itself; ops, labels and settings are only recorded as they come,
 * and build() works out the bytes afterwards. That is why a parameter may name a label that is
 * added further down.
 */
#include "sprtscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/sprtfunc.h"
#include "platform/byteorder.h"

SprtScript& SprtScript::op(int time, int opcode, std::vector<SprtArg> args) {
    // A wrong parameter count in a test script is a mistake in the test, not a fixture to build.
    const char* kinds = sprtOpParams(opcode);
    // A pending size override switches the count check off, so an op can be malformed on purpose.
    // A null result from sprtOpParams() skips it too.
    if (kinds && m_nextSize < 0 && std::strlen(kinds) != args.size()) {
        std::fprintf(stderr, "SprtScript: op %d takes %zu parameters, got %zu\n", opcode, std::strlen(kinds),
                     args.size());
        std::abort();
    }
    m_ops.push_back({time, opcode, m_nextSize, std::move(args)});
    // The override is used up here, so the following op gets its computed size again.
    m_nextSize = -1;
    return *this;
}

SprtScript& SprtScript::label(const std::string& name) {
    m_labels.emplace_back(name, m_ops.size());
    return *this;
}

SprtScript& SprtScript::sizeOverride(int size) {
    m_nextSize = size;
    return *this;
}

SprtScript& SprtScript::noEnd() {
    m_noEnd = true;
    return *this;
}

SprtScript& SprtScript::endTime(int time) {
    m_endTime = time;
    return *this;
}

// Counts the parameters really held, not an overridden size field, so labels keep giving true byte
// positions. In the header's example "loop" follows one op with one parameter and lands at
// kSprtInsnHeader + 4.
size_t SprtScript::offsetOfOp(size_t index) const {
    size_t off = 0;
    for (size_t k = 0; k < index && k < m_ops.size(); ++k) off += kSprtInsnHeader + 4 * m_ops[k].args.size();
    return off;
}

int SprtScript::offsetOf(const std::string& name) const {
    for (const auto& l : m_labels)
        if (l.first == name) return (int)offsetOfOp(l.second);
    return -1;
}

std::vector<uint8_t> SprtScript::build() const {
    std::vector<uint8_t> out;
    for (const Op& o : m_ops) {
        // Bit i stands for parameter i: {sVarF(10004), sF(0.5f)} gives mask 1.
        uint16_t mask = 0;
        for (size_t i = 0; i < o.args.size(); ++i)
            if (o.args[i].m_var) mask |= (uint16_t)(1u << i);
        int size = o.size >= 0 ? o.size : (int)(kSprtInsnHeader + 4 * o.args.size());
        appendLe16(out, (uint16_t)(int16_t)o.opcode);
        appendLe16(out, (uint16_t)size);
        appendLe16(out, (uint16_t)(int16_t)o.time);
        appendLe16(out, mask);
        for (const SprtArg& a : o.args) {
            uint32_t v = 0;
            if (a.m_kind == SprtArg::kFloat) std::memcpy(&v, &a.m_float, 4);
            else if (a.m_kind == SprtArg::kLabel) {
                int off = offsetOf(a.m_label);
                if (off < 0) {
                    std::fprintf(stderr, "SprtScript: unknown label %s\n", a.m_label.c_str());
                    std::abort();
                }
                v = (uint32_t)off;
            } else v = (uint32_t)a.m_int;
            appendLe32(out, v);
        }
    }
    if (!m_noEnd) {
        int t = m_endTime;
        appendLe16(out, 0xFFFF);
        appendLe16(out, kSprtInsnHeader);
        appendLe16(out, (uint16_t)(int16_t)t);
        appendLe16(out, 0);
    }
    return out;
}

// The closing op 1 is the one op not at time 0. Its time of 20 matches the 20 in the last op 58,
// so change the two together.
std::vector<uint8_t> cardNameScript(int image, float x, float y) {
    return SprtScript()
        .op(0, 3, {sI(image)})
        .op(0, 48, {sF(x), sF(y), sF(0.0f)})
        .op(0, 51, {sI(0)})
        .op(0, 58, {sI(20), sI(0), sI(255)})
        .op(0, 63)
        .op(0, 64, {sI(2)})
        .op(0, 58, {sI(10), sI(0), sI(255)})
        .op(0, 63)
        .op(0, 64, {sI(3)})
        .op(0, 58, {sI(10), sI(0), sI(96)})
        .op(0, 63)
        .op(0, 64, {sI(1)})
        .op(0, 58, {sI(20), sI(0), sI(0)})
        .op(20, 1)
        .build();
}
