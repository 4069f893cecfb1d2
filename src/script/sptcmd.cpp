/*
 * Holds the handlers for the basic script instructions and the table that maps instruction numbers
 * to them. Each handler works on one script context: it reads operands from the current
 * instruction, takes values from the context's stack and leaves its result there or in a variable.
 * A handler returns kSptNext to go on after the instruction, or kSptStay when the instruction
 * pointer is not to be advanced, as after a jump or an end. A null instruction pointer means the
 * context has stopped; operand reads can cause that, so handlers test it before they act on what
 * they read.
 */
#include "script/sptcmd.h"

#include <cstdint>
#include <cstring>

#include "script/sptlib.h"

namespace {

// Wrapping integer arithmetic: scripts may overflow, replays need one defined result.
int32_t wrapAdd(int32_t a, int32_t b) {
    // Signed overflow is undefined in C++, unsigned arithmetic wraps. INT32_MAX + 1 gives
    // INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int opNop(SptBaseInf&) { return kSptNext; }

int opEnd(SptBaseInf& c) {
    // Clearing the pointer is how a context ends; the kill instructions do the same from outside.
    c.m_ip = nullptr;
    return kSptStay;
}

int opReturn(SptBaseInf& c) {
    // The frame must go first: it lies above the return record, which is then on top of the stack.
    c.leaveFrame();
    if (!c.m_ip) return kSptStay;
    // An empty stack holds no return record, so there is no caller and the return ends the
    // context.
    if (c.m_sp == 0) {
        c.m_ip = nullptr;
        return kSptStay;
    }
    uint32_t handle, clock, sp;
    // Popped in the order handle, clock, stack depth, so the caller's side must push them the
    // other way round.
    if (c.pop(0, &handle) < 0 || c.pop(0, &clock) < 0 || c.pop(0, &sp) < 0) {
        c.fault("bad return record");  // nowhere to go back to
        return kSptStay;
    }
    // A zero handle marks a record without a caller; this is a normal end, not a fault.
    if (handle == 0) {
        c.m_ip = nullptr;
        return kSptStay;
    }
    const uint8_t* at = nullptr;
    int file = -1;
    if (c.decodeHandle(handle, &at, &file) < 0) {
        c.fault("bad return address");
        return kSptStay;
    }
    // The saved depth comes from script-writable memory, so it must lie within the stack and on a
    // 4-byte slot before it becomes m_sp.
    if (sp > kSptStackSize || (sp & 3)) {
        c.fault("bad return record");
        return kSptStay;
    }
    // Resume after the calling instruction, on the caller's clock.
    c.enterCode(at, file);
    // The handle points at the call instruction itself, not past it. The call is loaded again to
    // learn its size: a call at offset 100 with size 24 resumes at 124.
    SptCmdInf call;
    if (!c.m_ip || !c.loadCmd(at, &call)) {
        c.fault("bad return address");
        return kSptStay;
    }
    float t;
    // The slot holds the bits of a float, so they are copied and not converted.
    std::memcpy(&t, &clock, 4);
    c.m_time = t;
    // Overrides the depth left by the three pops with the one the caller had saved.
    c.m_sp = static_cast<int>(sp);
    c.m_ip = at + call.m_size;
    return kSptStay;
}

int opCall(SptBaseInf& c) {
    // The call chooses where to go on, so the interpreter must not step past this instruction;
    // opReturn does that later.
    c.callSub(&c, 0);
    return kSptStay;
}

// Jump to this instruction's address + offset, with a new clock; the target must lie in the file.
int jumpBy(SptBaseInf& c) {
    const int offset = c.getIntParam(0);
    const int time = c.getIntParam(1);
    if (!c.m_ip) return kSptStay;
    // Relative to the start of the jump instruction, so offset 0 runs the jump again. The 64-bit
    // sum cannot overflow, and a whole instruction header must fit between the target and the end
    // of the file.
    const int64_t target = int64_t(c.m_ip - c.m_codeBase) + offset;
    if (target < 0 || target + kSptCmdHeaderSize > c.m_codeSize) {
        c.fault("jump out of range");
        return kSptStay;
    }
    c.m_time = static_cast<float>(time);
    c.m_ip = c.m_codeBase + target;
    return kSptStay;
}

int opJump(SptBaseInf& c) { return jumpBy(c); }

// Without a value on the stack the conditional jumps fall through.
int opJumpIfZero(SptBaseInf& c) {
    int v;
    // The value is popped whether or not the jump is taken, so both paths go on with the same
    // stack depth.
    if (c.popInt(&v) < 0) return kSptNext;
    return v == 0 ? jumpBy(c) : kSptNext;
}

int opJumpIfNotZero(SptBaseInf& c) {
    int v;
    if (c.popInt(&v) < 0) return kSptNext;
    return v != 0 ? jumpBy(c) : kSptNext;
}

int opAsync(SptBaseInf& c) {
    c.m_owner->startAsync(-1, 0);
    return kSptNext;
}

int opAsyncId(SptBaseInf& c) {
    uint32_t len = 0;
    if (!c.stringParam(0, &len)) return kSptStay;
    // The id follows the string, so its place depends on the length: with len 8 it is read at
    // offset 12.
    const int id = c.intParamAt(len + 4, 1);
    if (!c.m_ip) return kSptStay;
    c.m_owner->startAsync(id, 1);
    return kSptNext;
}

// Returns null for an unknown id as well as for a failed read. The callers then do nothing, so
// naming a context that has already ended is not a fault.
SptBaseInf* contextOf(SptBaseInf& c) {
    const int id = c.getIntParam(0);
    if (!c.m_ip) return nullptr;
    LinkInf* n = c.m_owner->findAsync(id);
    return n ? n->m_ctx : nullptr;
}

int opKillAsync(SptBaseInf& c) {
    if (SptBaseInf* t = contextOf(c)) t->m_ip = nullptr;
    return kSptNext;
}

int opSetFlag(SptBaseInf& c) {
    // Only bit 0 changes; the other flag bits keep their values.
    if (SptBaseInf* t = contextOf(c)) t->m_flags |= 1u;
    return kSptNext;
}

int opClearFlag(SptBaseInf& c) {
    if (SptBaseInf* t = contextOf(c)) t->m_flags &= ~1u;
    return kSptNext;
}

int opSetUser(SptBaseInf& c) {
    SptBaseInf* t = contextOf(c);
    const int v = c.getIntParam(1);
    // The pointer is tested again because the second operand was read after contextOf made its own
    // check.
    if (t && c.m_ip) t->m_userValue = v;
    return kSptNext;
}

int opKillAll(SptBaseInf& c) {
    c.m_owner->killAllAsync();
    return kSptNext;
}

int opEnterFrame(SptBaseInf& c) {
    const int n = c.getIntParam(0);
    if (c.m_ip) c.enterFrame(n);
    return kSptNext;
}

int opLeaveFrame(SptBaseInf& c) {
    c.leaveFrame();
    return kSptNext;
}

int opPushInt(SptBaseInf& c) {
    const int v = c.getIntParam(0);
    if (c.m_ip) c.pushInt(v);
    return kSptNext;
}

int opPushFloat(SptBaseInf& c) {
    const float v = c.getFloatParam(0);
    if (c.m_ip) c.pushFloat(v);
    return kSptNext;
}

// Returns null when the operand cannot be stored to. The fault is raised only while the context
// still runs, so a failed operand read is not reported twice.
int* intTarget(SptBaseInf& c) {
    int* p = c.getIntParamPtr();
    if (!p && c.m_ip) c.fault("store to something that is not a variable");
    return p;
}

float* floatTarget(SptBaseInf& c, int i) {
    float* p = c.getFloatParamPtr(i);
    if (!p && c.m_ip) c.fault("store to something that is not a variable");
    return p;
}

int opPopInt(SptBaseInf& c) {
    int* p = intTarget(c);
    int v;
    // The target is resolved before the pop, so a bad one leaves the value on the stack. An empty
    // stack leaves the variable unchanged.
    if (p && c.popInt(&v) == 0) *p = v;
    return kSptNext;
}

int opPopFloat(SptBaseInf& c) {
    float* p = floatTarget(c, 0);
    float v;
    if (p && c.popFloat(&v) == 0) *p = v;
    return kSptNext;
}

// Binary operations: b is popped first, then a; the result is a op b.
template <class F> int binInt(SptBaseInf& c, F f) {
    // Example: push 7, push 2, subtract gives 5. A nonzero result from f means it raised a fault;
    // both operands are gone by then and nothing is pushed.
    int a, b;
    if (c.popInt(&b) < 0 || c.popInt(&a) < 0) return kSptNext;
    int r;
    if (f(c, a, b, &r) == 0) c.pushInt(r);
    return kSptNext;
}

template <class F> int binFloat(SptBaseInf& c, F f) {
    float a, b;
    if (c.popFloat(&b) < 0 || c.popFloat(&a) < 0) return kSptNext;
    c.pushFloat(f(a, b));
    return kSptNext;
}

// Differs from binFloat in pushing an int, so the result can feed the conditional jumps and the
// logic instructions.
template <class F> int cmpFloat(SptBaseInf& c, F f) {
    float a, b;
    if (c.popFloat(&b) < 0 || c.popFloat(&a) < 0) return kSptNext;
    c.pushInt(f(a, b) ? 1 : 0);
    return kSptNext;
}

// The unused context parameter gives these lambdas the shape binInt expects, the same as the
// division handlers, which need it to raise faults.
#define INT_OP(name, expr)                                                                                   \
    int name(SptBaseInf& c) {                                                                                \
        return binInt(c, [](SptBaseInf&, int a, int b, int* r) {                                             \
            *r = (expr);                                                                                     \
            return 0;                                                                                        \
        });                                                                                                  \
    }
#define FLOAT_OP(name, expr)                                                                                 \
    int name(SptBaseInf& c) {                                                                                \
        return binFloat(c, [](float a, float b) -> float { return (expr); });                                \
    }
#define FLOAT_CMP(name, expr)                                                                                \
    int name(SptBaseInf& c) {                                                                                \
        return cmpFloat(c, [](float a, float b) { return (expr); });                                         \
    }

// Comparisons leave 1 or 0. The logical and bitwise forms differ: for 6 and 1, opAnd gives 1 while
// opBitAnd gives 0. Float division by zero raises no fault, unlike opDivInt; it follows
// floating-point rules and gives an infinity or NaN.
INT_OP(opAddInt, wrapAdd(a, b))
INT_OP(opSubInt, wrapSub(a, b))
INT_OP(opMulInt, wrapMul(a, b))
FLOAT_OP(opAddFloat, a + b)
FLOAT_OP(opSubFloat, a - b)
FLOAT_OP(opMulFloat, a* b)
FLOAT_OP(opDivFloat, a / b)
INT_OP(opEqInt, a == b)
INT_OP(opNeInt, a != b)
INT_OP(opLtInt, a < b)
INT_OP(opLeInt, a <= b)
INT_OP(opGtInt, a > b)
INT_OP(opGeInt, a >= b)
FLOAT_CMP(opEqFloat, a == b)
FLOAT_CMP(opNeFloat, a != b)
FLOAT_CMP(opLtFloat, a < b)
FLOAT_CMP(opLeFloat, a <= b)
FLOAT_CMP(opGtFloat, a > b)
FLOAT_CMP(opGeFloat, a >= b)
INT_OP(opOr, (a != 0 || b != 0) ? 1 : 0)
INT_OP(opAnd, (a != 0 && b != 0) ? 1 : 0)
INT_OP(opXor, a ^ b)
INT_OP(opBitOr, a | b)
INT_OP(opBitAnd, a& b)

// Unary operations: the popped value is replaced by the result.
template <class F> int unInt(SptBaseInf& c, F f) {
    // On an empty stack nothing is pushed, so the depth stays as it was.
    int v;
    if (c.popInt(&v) == 0) c.pushInt(f(v));
    return kSptNext;
}

template <class F> int unFloat(SptBaseInf& c, F f) {
    float v;
    if (c.popFloat(&v) == 0) c.pushFloat(f(v));
    return kSptNext;
}

#define INT_UNARY(name, expr)                                                                                \
    int name(SptBaseInf& c) {                                                                                \
        return unInt(c, [](int v) { return (expr); });                                                       \
    }
#define FLOAT_UNARY(name, expr)                                                                              \
    int name(SptBaseInf& c) {                                                                                \
        return unFloat(c, [](float v) -> float { return (expr); });                                          \
    }

// Negation goes through wrapSub because -INT32_MIN does not fit; it yields INT32_MIN again.
INT_UNARY(opNotInt, v == 0 ? 1 : 0)
INT_UNARY(opNegInt, wrapSub(0, v))
FLOAT_UNARY(opSin, sinF(v))
FLOAT_UNARY(opCos, cosF(v))
FLOAT_UNARY(opNegFloat, -v)
FLOAT_UNARY(opSqrt, sqrtF(v))

int opDivInt(SptBaseInf& c) {
    // INT32_MIN / -1 overflows and can trap, so it is answered directly with the wrapped result.
    // Other quotients are cut towards zero: -7 / 2 = -3.
    return binInt(c, [](SptBaseInf& k, int a, int b, int* r) {
        if (b == 0) {
            k.fault("integer division by zero");
            return -1;
        }
        *r = (a == INT32_MIN && b == -1) ? INT32_MIN : a / b;
        return 0;
    });
}

int opModInt(SptBaseInf& c) {
    // Dividing by -1 leaves no remainder, and answering 0 directly avoids the overflow of
    // INT32_MIN % -1. Otherwise the sign follows a: -7 % 3 = -1.
    return binInt(c, [](SptBaseInf& k, int a, int b, int* r) {
        if (b == 0) {
            k.fault("integer division by zero");
            return -1;
        }
        *r = b == -1 ? 0 : a % b;
        return 0;
    });
}

int opNotFloat(SptBaseInf& c) {
    float v;
    // Pushes an int, as the comparisons do. Negative zero counts as zero, NaN does not.
    if (c.popFloat(&v) == 0) c.pushInt(v == 0.0f ? 1 : 0);
    return kSptNext;
}

int opDecrement(SptBaseInf& c) {
    const int v = c.getIntParam(0);
    // The old value is pushed and the variable lowered after it. With the variable at 3 and
    // opJumpIfNotZero next, the jump is taken three times and the variable ends at -1. If the push
    // fails, the variable keeps its value.
    if (!c.m_ip || c.pushInt(v) < 0) return kSptNext;
    if (int* p = intTarget(c)) *p = wrapSub(v, 1);
    return kSptNext;
}

int opPolar(SptBaseInf& c) {
    // Inputs are read before either target is written, so the angle or length may come from a
    // variable that is also a target.
    const float angle = c.getFloatParam(2);
    const float length = c.getFloatParam(3);
    if (!c.m_ip) return kSptNext;
    float* x = floatTarget(c, 0);
    // The second target is looked up only if the first is good, so one bad instruction raises one
    // fault. Neither variable is written unless both can be.
    float* y = x ? floatTarget(c, 1) : nullptr;
    if (!y) return kSptNext;
    Vec3 v{*x, *y, 0.0f};
    polarToVec(&v, normalizeAngle(angle), length);
    *x = v.x;
    *y = v.y;
    return kSptNext;
}

int opNormalize(SptBaseInf& c) {
    const float v = c.getFloatParam(0);
    if (!c.m_ip) return kSptNext;
    if (float* p = floatTarget(c, 0)) *p = normalizeAngle(v);
    return kSptNext;
}

int opWait(SptBaseInf& c) {
    const int n = c.getIntParam(0);
    // Waiting sets the context's clock back: at 30 with n = 20 it becomes 10, and a negative n
    // moves it forward.
    c.m_time -= static_cast<float>(n);
    return kSptNext;
}

int opSquaredLength(SptBaseInf& c) {
    // In double the square of a float is exact, so rounding to float happens once, at the end. The
    // result is not a root: 3 and 4 give 25.
    const double x = c.getFloatParam(1);
    const double y = c.getFloatParam(2);
    if (!c.m_ip) return kSptNext;
    if (float* p = floatTarget(c, 0)) *p = static_cast<float>(x * x + y * y);
    return kSptNext;
}

int opAtan2(SptBaseInf& c) {
    const float x1 = c.getFloatParam(1);
    const float y1 = c.getFloatParam(2);
    const float x2 = c.getFloatParam(3);
    const float y2 = c.getFloatParam(4);
    if (!c.m_ip) return kSptNext;
    // The direction from the first point to the second; the y difference is passed first.
    if (float* p = floatTarget(c, 0)) *p = atan2F(y2 - y1, x2 - x1);
    return kSptNext;
}

int opAngleDiff(SptBaseInf& c) {
    const float a = c.getFloatParam(1);
    const float b = c.getFloatParam(2);
    if (!c.m_ip) return kSptNext;
    // The operands are passed in reverse, the second one first; swapping them could change the
    // sign of the result.
    if (float* p = floatTarget(c, 0)) *p = angleDiff(b, a);
    return kSptNext;
}

int opRotate(SptBaseInf& c) {
    // A copy of the source, so a script may rotate a vector in place. Braces guarantee that the
    // two reads happen in this order.
    const Vec2 src{c.getFloatParam(2), c.getFloatParam(3)};
    const float angle = c.getFloatParam(4);
    if (!c.m_ip) return kSptNext;
    float* x = floatTarget(c, 0);
    float* y = x ? floatTarget(c, 1) : nullptr;
    if (!y) return kSptNext;
    Vec2 dst;
    rotateVec2(&src, &dst, normalizeAngle(angle));
    *x = dst.x;
    *y = dst.y;
    return kSptNext;
}

// Shared by both forms. Operand 1 is the variable to drive and is not read by value; the short
// form has no operands 6 and 7 and uses 0 for them.
int interpolate(SptBaseInf& c, bool extra) {
    const int slot = c.getIntParam(0);
    const int frames = c.getIntParam(2);
    const int mode = c.getIntParam(3);
    const float p0 = c.getFloatParam(4);
    const float p1 = c.getFloatParam(5);
    const float m0 = extra ? c.getFloatParam(6) : 0.0f;
    const float m1 = extra ? c.getFloatParam(7) : 0.0f;
    if (!c.m_ip) return kSptNext;
    // The slot indexes three parallel arrays, so it is checked before any of them is touched.
    if (slot < 0 || slot >= kSptInterpSlots) {
        c.fault("interpolation slot out of range");
        return kSptNext;
    }
    // Checked before the slot is started, so a bad instruction leaves whatever was running in that
    // slot alone.
    if (!c.m_cmd.isVar(1)) {
        c.fault("interpolation target is not a variable");
        return kSptNext;
    }
    c.m_interp[slot].start(p0, p1, m0, m1, frames, mode);
    // Remembers the instruction that set up the slot, beside its interpolation state. Using a slot
    // again replaces all three entries.
    c.m_interpCmd[slot] = c.m_ip;
    float id;
    // The raw 32 bits are kept as a float without conversion, so the slot records what the
    // instruction encodes and not a variable's present value.
    const uint32_t raw = c.rawParam(4);
    std::memcpy(&id, &raw, 4);
    c.m_interpVar[slot] = id;
    return kSptNext;
}

int opInterp(SptBaseInf& c) { return interpolate(c, false); }
int opInterpExtra(SptBaseInf& c) { return interpolate(c, true); }

// A null entry means this table has no handler for the number, so it must be tested before it is
// called.
constexpr SptOpFn kOwner = nullptr;

}  // namespace

// The position in the list is the instruction number, so an entry added or removed in the middle
// shifts each later one; the last, opInterpExtra, is 92. A list that is too long fails to compile,
// but one that is too short silently ends in null entries.
const SptOpFn kSptBaseOps[kSptBaseOpCount] = {
    /* 0 */ opNop,
    opEnd,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    /* 10 */ opReturn,
    opCall,
    opJump,
    opJumpIfZero,
    opJumpIfNotZero,
    opAsync,
    opAsyncId,
    /* 17 */ opKillAsync,
    opSetFlag,
    opClearFlag,
    /* 20 */ opSetUser,
    opKillAll,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    /* 30 */ opNop,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    kOwner,
    /* 40 */ opEnterFrame,
    opLeaveFrame,
    opPushInt,
    opPopInt,
    opPushFloat,
    opPopFloat,
    /* 46 */ kOwner,
    kOwner,
    kOwner,
    kOwner,
    /* 50 */ opAddInt,
    opAddFloat,
    opSubInt,
    opSubFloat,
    opMulInt,
    opMulFloat,
    opDivInt,
    opDivFloat,
    /* 58 */ opModInt,
    opEqInt,
    opEqFloat,
    opNeInt,
    opNeFloat,
    opLtInt,
    opLtFloat,
    opLeInt,
    /* 66 */ opLeFloat,
    opGtInt,
    opGtFloat,
    opGeInt,
    opGeFloat,
    opNotInt,
    opNotFloat,
    opOr,
    /* 74 */ opAnd,
    opXor,
    opBitOr,
    opBitAnd,
    opDecrement,
    opSin,
    opCos,
    opPolar,
    /* 82 */ opNormalize,
    opWait,
    opNegInt,
    opNegFloat,
    opSquaredLength,
    opAtan2,
    opSqrt,
    /* 89 */ opAngleDiff,
    opRotate,
    opInterp,
    opInterpExtra,
};
