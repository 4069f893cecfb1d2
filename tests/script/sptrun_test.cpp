#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/kovlib.h"
#include "script/support/spttestowner.h"
#include "sptasm.h"

namespace {

std::string mainSub(const std::string& body) { return "sub Main\n" + body + "\n end\n"; }

// ---------------------------------------------------------------------------------------------
// Arithmetic, comparisons and typed pops: each body leaves one value on the stack.

struct ValueCase {
    const char* body;
    bool isFloat;
    double expect;
};

const ValueCase kValueCases[] = {
    {"pushi 7\n pushi 5\n addi", false, 12},
    {"pushi 7\n pushi 5\n subi", false, 2},
    {"pushi -3\n pushi 4\n muli", false, -12},
    {"pushi 7\n pushi 2\n divi", false, 3},
    {"pushi -7\n pushi 2\n divi", false, -3},
    {"pushi -7\n pushi 3\n modi", false, -1},
    {"pushi 7\n pushi -3\n modi", false, 1},
    {"pushi 2147483647\n pushi 1\n addi", false, INT_MIN},
    {"pushi -2147483648\n pushi -1\n divi", false, INT_MIN},
    {"pushi -2147483648\n pushi -1\n modi", false, 0},
    {"pushi 3\n pushi 3\n eqi", false, 1},
    {"pushi 3\n pushi 4\n nei", false, 1},
    {"pushi 2\n pushi 3\n lti", false, 1},
    {"pushi 3\n pushi 3\n lei", false, 1},
    {"pushi 2\n pushi 3\n gti", false, 0},
    {"pushi 3\n pushi 2\n gei", false, 1},
    {"pushi 0\n pushi 5\n or", false, 1},
    {"pushi 0\n pushi 0\n or", false, 0},
    {"pushi 2\n pushi 0\n and", false, 0},
    {"pushi 2\n pushi 9\n and", false, 1},
    {"pushi 6\n pushi 3\n xor", false, 5},
    {"pushi 6\n pushi 3\n bor", false, 7},
    {"pushi 6\n pushi 3\n band", false, 2},
    {"pushi 0\n noti", false, 1},
    {"pushi 4\n noti", false, 0},
    {"pushf 0.0\n notf", false, 1},
    {"pushi 5\n negi", false, -5},
    {"pushf 1.5\n pushf 2.25\n addf", true, 3.75},
    {"pushf 1.5\n pushf 2.25\n subf", true, -0.75},
    {"pushf 1.5\n pushf 4\n mulf", true, 6.0},
    {"pushf 1\n pushf 4\n divf", true, 0.25},
    {"pushf 1.5\n negf", true, -1.5},
    {"pushf 2.5\n pushf 2.5\n eqf", false, 1},
    {"pushf 2.5\n pushf 2.25\n ltf", false, 0},
    {"pushf 2.25\n pushf 2.5\n lef", false, 1},
    {"pushf 2.5\n pushf 2.25\n gtf", false, 1},
    {"pushf 2.5\n pushf 2.5\n gef", false, 1},
    {"pushf 2.5\n pushf 2.25\n nef", false, 1},
    {"pushf 6.25\n sqrt", true, 2.5},
    // Typed pops convert: a float popped as int is truncated toward zero, an int popped as float
    // is converted.
    {"pushf 2.9\n pushi 1\n addi", false, 3},
    {"pushf -2.9\n pushi -2\n eqi", false, 1},
    {"pushi 3\n pushf 0.5\n addf", true, 3.5},
    {"pushi 7\n pushi 2\n divf", true, 3.5},
    {"pushf 1e10\n pushi 0\n addi", false, INT_MIN},
    {"pushf 2.9\n pushf 2.1\n eqi", false, 1},  // both truncated to 2 before the compare
    {"pushf 2.25\n pushf 2.5\n ltf", false, 1},
    {"pushi 3\n pushi 2\n lti", false, 0},
    {"pushi 3\n pushi 3\n gti", false, 0},
    {"pushi 2\n pushi 3\n gei", false, 0},
    {"pushi 4\n pushi 3\n lei", false, 0},
    {"pushi 3\n pushi 3\n nei", false, 0},
    {"pushf 1.5\n notf", false, 0},
    {"pushf -2.5\n pushi 3\n modi", false, -2},
    {"pushi -2147483648\n negi", false, INT_MIN},
    {"pushi 0x7fffffff\n pushi 2\n muli", false, -2},
    {"pushi -2147483648\n pushi 1\n subi", false, INT_MAX},
    {"pushf 0.5\n cos", true, cosF(0.5f)},
    {"pushi 2\n pushf 0.5\n subf", true, 1.5},  // an int popped as float is converted
};

TEST(SptRun, ArithmeticAndComparisonsTable) {
    for (const ValueCase& c : kValueCases) {
        std::string store = c.isFloat ? " popf $-101" : " popi $-100";
        SptFixture f(mainSub(" " + std::string(c.body) + "\n" + store));
        f.m_obj.m_ownerInt = 12345;
        f.m_obj.m_ownerFloat = 12345;
        EXPECT_EQ(f.runFrames(2), 0) << c.body;
        if (c.isFloat) EXPECT_FLOAT_EQ(f.m_obj.m_ownerFloat, float(c.expect)) << c.body;
        else EXPECT_EQ(f.m_obj.m_ownerInt, int(c.expect)) << c.body;
        EXPECT_EQ(f.m_obj.m_main.m_sp, 0) << c.body;
    }
}

TEST(SptRun, MathInstructionsUseTheAngleHelpers) {
    SptFixture f(mainSub(" frame 32\n"
                         " polar $0 $4 4.0 2.0\n"  // angle 4.0 is normalised first
                         " pushf 7.0\n popf $8\n normangle $8\n"
                         " sqlen $12 3.0 4.0\n"
                         " atan2 $16 1.0 1.0 0.0 3.0\n"
                         " anglediff $20 3.0 -3.0\n"
                         " rotate $24 $28 1.0 0.0 1.5\n"
                         " pushf 0.5\n sin\n popf $-101\n"
                         " op 103 $0.0\n op 103 $4.0\n op 103 $8.0\n op 103 $12.0\n op 103 $16.0\n"
                         " op 103 $20.0\n op 103 $24.0\n op 103 $28.0\n ret"));
    EXPECT_EQ(f.runFrames(2), 0);
    const auto& c = f.m_obj.m_calls;
    ASSERT_EQ(c.size(), 8u);
    const float a = normalizeAngle(4.0f);
    EXPECT_EQ(c[0].m_float, cosF(a) * 2.0f);
    EXPECT_EQ(c[1].m_float, sinF(a) * 2.0f);
    EXPECT_EQ(c[2].m_float, normalizeAngle(7.0f));
    EXPECT_EQ(c[3].m_float, 25.0f);
    EXPECT_EQ(c[4].m_float, atan2F(2.0f, -1.0f));
    EXPECT_EQ(c[5].m_float, angleDiff(-3.0f, 3.0f));
    Vec2 r, s{1.0f, 0.0f};
    rotateVec2(&s, &r, normalizeAngle(1.5f));
    EXPECT_EQ(c[6].m_float, r.x);
    EXPECT_EQ(c[7].m_float, r.y);
    EXPECT_EQ(f.m_obj.m_ownerFloat, sinF(0.5f));
}

// ---------------------------------------------------------------------------------------------
// Timing

TEST(SptRun, InstructionsRunWhenTheirTimeComesInOrder) {
    SptFixture f(mainSub(" 0: op 100 1\n op 100 2\n"
                         " 3: op 100 3\n op 100 4\n"
                         " 4: op 100 5\n"
                         " 9: nop"));
    EXPECT_EQ(f.runFrames(20), 9);
    const auto& c = f.m_obj.m_calls;
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{1, 2, 3, 4, 5}));
    const int frames[] = {0, 0, 3, 3, 4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c[i].m_frame, frames[i]) << i;
}

TEST(SptRun, RankMaskSkipsInstructionsAndTheRestKeepTheirTimes) {
    SptFixture f(mainSub(" 0: op 100 1 !0x1\n op 100 2 !0x2\n"
                         " 2: op 100 3 !0x5\n op 100 4 !0x6\n"
                         " 3: op 100 5"));
    f.m_obj.m_main.m_rankMask = 0x2;
    f.runFrames(10);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{2, 4, 5}));
    EXPECT_EQ(f.m_obj.m_calls[1].m_frame, 2);
    EXPECT_EQ(f.m_obj.m_calls[2].m_frame, 3);
}

TEST(SptRun, WaitDelaysTheFollowingInstructions) {
    SptFixture f(mainSub(" 10: wait 30\n 11: op 100 1\n 12: op 100 2"));
    f.runFrames(100);
    ASSERT_EQ(f.m_obj.m_calls.size(), 2u);
    EXPECT_EQ(f.m_obj.m_calls[0].m_frame, 10 + 31);
    EXPECT_EQ(f.m_obj.m_calls[1].m_frame, 10 + 32);
}

TEST(SptRun, TheClockFollowsTheGameSpeed) {
    SptFixture f(mainSub(" 10: op 100 1"));
    f.runFrames(40, 0.5f);
    ASSERT_EQ(f.m_obj.m_calls.size(), 1u);
    EXPECT_EQ(f.m_obj.m_calls[0].m_frame, 20);
    EXPECT_EQ(f.m_obj.m_calls[0].m_clock, 10.0f);
}

TEST(SptRun, LoopsWithJumpsAndCounters) {
    // One pass per frame: the jump puts the clock back to the label's time 0.
    SptFixture f(mainSub(" frame 4\n pushi 3\n popi $0\n"
                         " top:\n op 100 $0\n"
                         " 1: dec $0\n jnz top\n"
                         " pushi 0\n jz out\n op 100 77\n out:\n op 100 -1\n ret"));
    EXPECT_EQ(f.runFrames(20), 4);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{3, 2, 1, 0, -1}));
    const int frames[] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.m_obj.m_calls[i].m_frame, frames[i]);
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST(SptRun, CallPassesConvertedArgumentsAndReturnsOnTheCallersClock) {
    SptFixture f("sub Main\n"
                 " frame 8\n pushf 2.5\n popf $4\n"
                 " 5: call \"Callee\" if:7 fi:$4 ii:-9\n"
                 " op 100 99\n"
                 " 6: op 100 100\n end\n"
                 "sub Callee\n"
                 " frame 12\n op 103 $0.0\n op 100 $4\n op 100 $8\n"
                 " 10: op 100 50\n ret\n");
    f.runFrames(30);
    const auto& c = f.m_obj.m_calls;
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0].m_float, 7.0f);  // int 7 into a float slot
    EXPECT_EQ(c[1].m_int, 2);       // float 2.5 (read in the caller's frame) truncated
    EXPECT_EQ(c[2].m_int, -9);
    EXPECT_EQ(c[0].m_frame, 5);  // the callee's time-0 instructions run at once
    EXPECT_EQ(c[3].m_int, 50);
    EXPECT_EQ(c[3].m_frame, 15);
    EXPECT_EQ(c[4].m_int, 99);  // after the return, on the caller's clock 5
    EXPECT_EQ(c[4].m_frame, 15);
    EXPECT_EQ(c[4].m_clock, 5.0f);
    EXPECT_EQ(c[5].m_frame, 16);
}

// An argument read from the stack (id -1) is popped after the call has taken the stack pointer, so
// the return record lands 8 bytes lower and the callee finds the argument at offset 8, not 0.
TEST(SptRun, StackArgumentOfACallShiftsTheCalleeFrame) {
    SptFixture f("sub Main\n frame 8\n pushi 5\n call \"S\" ii:$-1\n op 100 99\n end\n"
                 "sub S\n frame 4\n op 100 $0\n op 100 $8\n ret\n");
    EXPECT_EQ(f.runFrames(3), 0);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{0, 5, 99}));
}

TEST(SptRun, NestedCallsUnwindInOrder) {
    SptFixture f("sub A\n frame 4\n op 100 2\n call \"B\" ii:5\n op 100 4\n ret\n"
                 "sub B\n frame 4\n op 100 $0\n ret\n"
                 "sub Main\n frame 8\n op 100 1\n call \"A\"\n op 100 9\n ret\n");
    EXPECT_EQ(f.runFrames(5), 0);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{1, 2, 5, 4, 9}));
}

TEST(SptRun, MainReturnEndsTheObjectBeforeAsyncContextsRun) {
    SptFixture f("sub Main\n frame 4\n async \"Tick\"\n 1: ret\n"
                 "sub Tick\n top:\n op 100 1\n 1: jmp top\n");
    EXPECT_EQ(f.m_obj.run(1.0f), 0);
    EXPECT_EQ(f.m_obj.run(1.0f), -1);
    EXPECT_TRUE(f.m_obj.m_calls.empty());
}

TEST(SptRun, MissingSubEndsTheCaller) {
    SptFixture f(mainSub(" op 100 1\n call \"Nope\"\n op 100 2"));
    EXPECT_EQ(f.runFrames(5), 0);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{1}));
    SptInf* plain = newSptInf(&f.m_res, "Absent");
    EXPECT_EQ(plain->run(1.0f), -1);
    delete plain;
}

// ---------------------------------------------------------------------------------------------
// Asynchronous contexts

TEST(SptRun, AsyncContextStartsRunningNextFrame) {
    SptFixture f("sub Main\n op 100 1\n async \"A\" ii:4\n op 100 2\n 5: end\n"
                 "sub A\n frame 4\n op 100 $0\n 1: op 100 11\n ret\n");
    f.runFrames(10);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{1, 2, 4, 11}));
    const int frames[] = {0, 0, 1, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.m_obj.m_calls[i].m_frame, frames[i]) << i;
    EXPECT_EQ(f.m_obj.m_asyncCount, 0);  // its return ended it and the run removed it
    EXPECT_EQ(f.m_obj.m_asyncHead.m_next, nullptr);
}

TEST(SptRun, AsyncContextsRunNewestFirstAndAreKilledById) {
    SptFixture f("sub Main\n asyncid \"L\" 7 ii:1\n asyncid \"L\" 8 ii:2\n"
                 " 2: setflag 8\n setuser 8 55\n 3: killasync 7\n 5: killasync 8\n 9: end\n"
                 "sub L\n frame 4\n top:\n op 100 $0\n 1: jmp top\n");
    f.runFrames(3);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{2, 1, 2, 1}));
    LinkInf* n = f.m_obj.findAsync(8);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_ctx->m_flags & 1u, 1u);
    EXPECT_EQ(n->m_ctx->m_userValue, 55);
    f.m_obj.m_calls.clear();
    f.runFrames(6);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{2, 2}));  // 7 ended in the frame of the kill
    EXPECT_EQ(f.m_obj.findAsync(7), nullptr);
    EXPECT_EQ(f.m_obj.findAsync(8), nullptr);
    EXPECT_EQ(f.m_obj.findAsync(-1)->m_ctx, &f.m_obj.m_main);
}

TEST(SptRun, KillingIdMinusOneEndsTheMainContext) {
    SptFixture f("sub Main\n async \"K\"\n 10: op 100 1\n end\n"
                 "sub K\n 2: killasync -1\n op 100 2\n 3: end\n");
    // K runs from frame 1 on its own clock: the kill comes in frame 3, the end is reported in 4.
    EXPECT_EQ(f.runFrames(20), 4);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{2}));
}

TEST(SptRun, KillAllFromAnAsyncContextStopsItAtOnce) {
    SptFixture f("sub Main\n async \"K\"\n async \"B\"\n 4: op 100 9\n end\n"
                 "sub K\n 1: killall\n op 100 1\n end\n"
                 "sub B\n top:\n op 100 2\n 1: jmp top\n");
    f.runFrames(10);
    // B (newest) runs before K in frames 1 and 2; K's kill in frame 2 ends both, itself at once.
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{2, 2, 9}));
    EXPECT_EQ(f.m_obj.m_asyncCount, 0);
}

// ---------------------------------------------------------------------------------------------
// Owner hand-off

TEST(SptRun, OwnerReceivesEveryNumberOutsideTheBaseSet) {
    SptFixture f(mainSub(" op 2 1\n op 9 2\n op 22 3\n op 31 4\n op 47 5\n op 93 6\n op 300 7\n op -5 8\n"
                         " op 0 9\n op 30 10"));
    f.runFrames(2);
    std::vector<int> ops;
    for (const auto& c : f.m_obj.m_calls) ops.push_back(c.m_op);
    EXPECT_EQ(ops, (std::vector<int>{2, 9, 22, 31, 47, 93, 300, -5}));
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(SptRun, OwnerVariablesAndStackVariables) {
    SptFixture f(mainSub(" pushi $-100\n pushi 1\n addi\n popi $-100\n"  // owner int read and written
                         " pushf 0.25\n popf $-101\n"
                         " pushi 5\n pushi 6\n op 100 $-1\n op 100 $-1\n"  // id -1 pops
                         " pushi 8\n popi $-1"));                          // stores to -1 go to the owner
    f.m_obj.m_ownerInt = 41;
    f.runFrames(2);
    EXPECT_EQ(f.m_obj.m_ownerInt, 42);
    EXPECT_EQ(f.m_obj.m_ownerFloat, 0.25f);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{6, 5}));
    EXPECT_EQ(f.m_obj.m_stackInt, 8);
}

TEST(SptRun, OwnerHoldingAnInstructionStopsTheClockButNotInterpolation) {
    SptFixture f(mainSub(" interp 0 $-101 10 0 0.0 10.0\n"
                         " op 102 0\n"
                         " 1: op 100 1"));
    f.m_obj.m_holdFrames = 3;
    f.runFrames(1);
    EXPECT_EQ(f.m_obj.m_main.m_time, 0.0f);
    EXPECT_FLOAT_EQ(f.m_obj.m_ownerFloat, 1.0f);
    f.runFrames(3);  // three more offers: two held, one passes
    ASSERT_EQ(f.m_obj.m_calls.size(), 4u);
    for (const auto& c : f.m_obj.m_calls) EXPECT_EQ(c.m_op, 102);
    EXPECT_EQ(f.m_obj.m_main.m_time, 1.0f);
    EXPECT_FLOAT_EQ(f.m_obj.m_ownerFloat, 4.0f);
    f.runFrames(1);
    EXPECT_EQ(f.m_obj.m_calls.back().m_op, 100);
}

// ---------------------------------------------------------------------------------------------
// Interpolated variables

TEST(SptRun, InterpolationReachesTheEndOnItsLastStepAndStops) {
    SptFixture f(mainSub(" frame 8\n"
                         " interp 0 $-101 60 0 0.0 6.0\n"
                         " interpx 3 $4.0 -1 7 1.0 0.5 0.0 0.0\n"
                         " 200: ret"));
    for (int i = 1; i <= 60; ++i) {
        f.m_obj.run(1.0f);
        if (i < 60) {
            EXPECT_NEAR(f.m_obj.m_ownerFloat, 6.0f * i / 60.0f, 1e-5) << i;
        }
    }
    EXPECT_EQ(f.m_obj.m_ownerFloat, 6.0f);
    f.m_obj.m_ownerFloat = 99.0f;
    f.m_obj.run(1.0f);
    EXPECT_EQ(f.m_obj.m_ownerFloat, 99.0f);
    // Endless constant velocity into a frame local: 1 + 0.5 per frame.
    float local;
    std::memcpy(&local, f.m_obj.m_main.m_stack + f.m_obj.m_main.m_frameBase + 4, 4);
    EXPECT_FLOAT_EQ(local, 1.0f + 0.5f * 61);
}

// Mode 17 takes its velocity from the second extra value and adds the end value to it each frame.
TEST(SptRun, AccelerationUsesTheExtraValues) {
    SptFixture f(mainSub(" interpx 2 $-101 -1 17 0.0 1.0 0.0 0.5\n 10: nop"));
    const float expect[] = {0.5f, 2.0f, 4.5f, 8.0f};
    for (float e : expect) {
        f.m_obj.run(1.0f);
        EXPECT_EQ(f.m_obj.m_ownerFloat, e);
    }
}

// An interpolation started in a sub of an included file keeps running after the context returns
// into the first file; its frame-local target follows the frame current at each step.
TEST(SptRun, InterpolationStartedInAnotherFileKeepsRunning) {
    SptAsmInf as;
    std::vector<uint8_t> a, b;
    ASSERT_EQ(as.assemble("sub Main\n frame 8\n call \"Sub\"\n 20: op 103 $4.0\n end\n", &a), 0);
    ASSERT_EQ(as.assemble("sub Sub\n frame 0\n interp 0 $-101 10 0 0.0 10.0\n"
                          " interp 1 $4.0 10 0 0.0 5.0\n ret\n",
                          &b),
              0);
    SptResourceInf res;
    ASSERT_EQ(res.load(a.data(), uint32_t(a.size())), 0);
    ASSERT_EQ(res.load(b.data(), uint32_t(b.size())), 1);
    SptTestOwner obj;
    obj.reset();
    obj.setSub(&res, "Main");
    g_log.clear();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(obj.run(1.0f), 0) << i << g_log.m_text;
    EXPECT_EQ(obj.run(1.0f), -1);  // the end at time 20
    EXPECT_EQ(obj.m_ownerFloat, 10.0f);
    ASSERT_EQ(obj.m_calls.size(), 1u);
    EXPECT_EQ(obj.m_calls[0].m_float, 5.0f);  // Main's frame offset 4, written after the return
}

// ---------------------------------------------------------------------------------------------
// Stack limits: a refused push, frame or pop is silent and the script goes on with the next
// instruction; a pop that finds nothing leaves its target alone and reads as 0.

TEST(SptRun, StackLimitsAreSilentAndTheScriptGoesOn) {
    struct Case {
        const char* what;
        const char* body;
        std::vector<int> ints;
        int sp;
    } cases[] = {
        {"push onto a stack at 4092", " frame 4088\n op 100 1\n pushi 1\n op 100 2", {1, 2}, 4092},
        {"push at 4088 still fits", " frame 4080\n pushi 7\n op 100 $-1\n op 100 2", {7, 2}, 4084},
        {"frame reaching 4096", " frame 4096\n op 100 5", {5}, 0},
        {"pop into a variable", " popi $-100\n op 100 2", {2}, 0},
        {"pop as a parameter", " op 100 $-1\n op 100 3", {0, 3}, 0},
        {"binary operation", " pushi 9\n addi\n op 100 4\n op 100 $-1", {4, 0}, 0},
        {"jump if zero", " jz skip\n op 100 1\n skip:\n op 100 2", {1, 2}, 0},
        {"jump if not zero", " jnz skip\n op 100 1\n skip:\n op 100 2", {1, 2}, 0},
    };
    for (const Case& c : cases) {
        SptFixture f(mainSub(c.body + std::string("\n op 100 -9\n 1: op 100 -8")));
        f.m_obj.m_ownerInt = 55;
        g_log.clear();
        EXPECT_EQ(f.m_obj.run(1.0f), 0) << c.what;
        EXPECT_EQ(f.m_obj.m_main.m_sp, c.sp) << c.what;
        std::vector<int> want = c.ints;
        want.push_back(-9);
        EXPECT_EQ(f.m_obj.ints(), want) << c.what;
        EXPECT_EQ(f.m_obj.m_ownerInt, 55) << c.what;
        // Still running: the next frame reaches the instruction at time 1 and the end after it.
        EXPECT_EQ(f.m_obj.run(1.0f), -1) << c.what;
        want.push_back(-8);
        EXPECT_EQ(f.m_obj.ints(), want) << c.what;
        EXPECT_TRUE(g_log.empty()) << c.what << ": " << g_log.m_text;
    }
}

std::string manyArgs(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += " ii:1";
    return s;
}

void patchFirstSize(std::vector<uint8_t>& f, uint16_t size) {
    uint32_t off;
    std::memcpy(&off, f.data() + 36, 4);
    std::memcpy(f.data() + off + 16 + 6, &size, 2);
}

struct HostileCase {
    const char* what;
    std::string text;
    void (*patch)(std::vector<uint8_t>&);
    const char* logged;
};

TEST(SptRun, HostileScriptsStopTheirContext) {
    const HostileCase cases[] = {
        {"size 0", mainSub(" nop"), [](std::vector<uint8_t>& f) { patchFirstSize(f, 0); }, "bad instruction"},
        {"size beyond the file", mainSub(" nop"), [](std::vector<uint8_t>& f) { patchFirstSize(f, 0xfff0); },
         "bad instruction"},
        {"running off the end", "sub Main\n nop\n", nullptr, "bad instruction"},
        {"jump out of range", mainSub(" op 12 100000 0"), nullptr, "jump out of range"},
        {"jump backwards out of the file", mainSub(" op 12 -100000 0"), nullptr, "jump out of range"},
        {"frame variable far away", mainSub(" pushi 1\n popi $100000"), nullptr, "variable id out of range"},
        {"frame variable not aligned", mainSub(" frame 8\n pushi 1\n popi $2"), nullptr,
         "variable id out of range"},
        {"negative frame", mainSub(" frame -8"), nullptr, "bad frame size"},
        {"too many arguments for the stack", mainSub(" frame 3800\n call \"Main\"" + manyArgs(254)), nullptr,
         "call arguments beyond the stack"},
        {"parameter count beyond the instruction", mainSub(" call \"Main\" ii:1"),
         [](std::vector<uint8_t>& f) {
             uint32_t off;
             std::memcpy(&off, f.data() + 36, 4);
             f[off + 16 + 11] = 200;
         },
         "call arguments beyond the instruction"},
        {"string longer than the instruction", mainSub(" call \"Main\""),
         [](std::vector<uint8_t>& f) {
             uint32_t off;
             std::memcpy(&off, f.data() + 36, 4);
             f[off + 16 + 16 + 1] = 0x10;
         },
         "bad string"},
        {"integer division by zero", mainSub(" pushi 1\n pushi 0\n divi"), nullptr, "division by zero"},
        {"integer remainder by zero", mainSub(" pushi 1\n pushi 0\n modi"), nullptr, "division by zero"},
        {"store through a literal", mainSub(" pushi 1\n op 43 5"), nullptr, "not a variable"},
        {"store to an unknown owner variable", mainSub(" pushi 1\n popi $-555"), nullptr, "not a variable"},
        {"interpolation slot out of range", mainSub(" interp 9 $-101 10 0 0.0 1.0"), nullptr,
         "slot out of range"},
        {"endless loop without wait", mainSub(" top:\n nop\n jmp top"), nullptr, "too many instructions"},
        {"endless recursion", mainSub(" call \"Main\""), nullptr, "too many instructions"},
        {"asynchronous flood", mainSub(" top:\n async \"Main\"\n jmp top"), nullptr, "too many asynchronous"},
        {"forged return address",
         "sub Main\n frame 4\n call \"S\"\n end\nsub S\n frame 0\n unframe\n popi $-100\n pushi 12345\n "
         "frame 0\n ret\n",
         nullptr, "bad return address"},
    };
    for (const HostileCase& c : cases) {
        SptFixture f(c.text, c.patch);
        g_log.clear();
        EXPECT_GE(f.runFrames(3), 0) << c.what;
        EXPECT_NE(std::strstr(g_log.m_text, c.logged), nullptr) << c.what << ": " << g_log.m_text;
    }
}

TEST(SptRun, ReturnAfterResetReadsOldWordsSafely) {
    SptFixture f("sub Main\n frame 16\n pushi 7\n pushi 9\n 5: end\n"
                 "sub Again\n frame 4\n ret\n");
    f.m_obj.run(1.0f);
    f.m_obj.clearAsync();
    f.m_obj.reset();
    EXPECT_EQ(f.m_obj.m_main.m_sp, 36);  // the reset keeps the stack
    f.m_obj.jumpToSub("Again");
    // The return takes the words below the new frame as its record: garbage, caught.
    EXPECT_GE(f.runFrames(3), 0);
}

// ---------------------------------------------------------------------------------------------
// Review additions: context instructions, jumps, owner jumps and restarts

// Instructions 17-20 address a context by id; -1 is the main context, an unknown id does nothing.
TEST(SptRun, ContextInstructionsAddressContextsById) {
    struct Case {
        const char* body;
        uint32_t mainFlags;
        uint32_t asyncFlags;
        int asyncUser;
        int mainUser;
    } cases[] = {
        {"setflag 3", 0, 1, 0, 0},
        {"setflag 3\n clearflag 3", 0, 0, 0, 0},
        {"setflag -1", 1, 0, 0, 0},
        {"setflag 9\n setuser 9 4\n killasync 9", 0, 0, 0, 0},
        {"setuser 3 77", 0, 0, 77, 0},
        {"setuser -1 -5", 0, 0, 0, -5},
        {"frame 4\n pushi 3\n popi $0\n setflag $0\n setuser $0 $0", 0, 1, 3, 0},
    };
    for (const Case& c : cases) {
        SptFixture f("sub Main\n asyncid \"L\" 3\n " + std::string(c.body) +
                     "\n op 100 1\n 1: end\nsub L\n top:\n nop\n 1: jmp top\n");
        g_log.clear();
        EXPECT_EQ(f.m_obj.run(1.0f), 0) << c.body;
        EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{1})) << c.body << g_log.m_text;
        LinkInf* n = f.m_obj.findAsync(3);
        ASSERT_NE(n, nullptr) << c.body;
        EXPECT_EQ(n->m_ctx->m_flags, c.asyncFlags) << c.body;
        EXPECT_EQ(n->m_ctx->m_userValue, c.asyncUser) << c.body;
        EXPECT_EQ(f.m_obj.m_main.m_flags, c.mainFlags) << c.body;
        EXPECT_EQ(f.m_obj.m_main.m_userValue, c.mainUser) << c.body;
    }
}

TEST(SptRun, AsyncIdMayBeAVariableAndArgumentsFollowIt) {
    SptFixture f("sub Main\n frame 4\n pushi 6\n popi $0\n asyncid \"L\" $0 ii:$0 fi:2.5\n 3: end\n"
                 "sub L\n frame 8\n op 100 $0\n op 100 $4\n 5: ret\n");
    f.runFrames(2);
    ASSERT_NE(f.m_obj.findAsync(6), nullptr);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{6, 2}));
}

// A started context takes the rank mask of the context that starts it.
TEST(SptRun, AsyncContextInheritsTheRankMask) {
    SptFixture f("sub Main\n async \"A\"\n 3: end\n"
                 "sub A\n op 100 1 !0x1\n op 100 2 !0x2\n op 100 3 !0xff\n end\n");
    f.m_obj.m_main.m_rankMask = 0x2;
    f.runFrames(3);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{2, 3}));
}

// A context started by an asynchronous context also waits for the next frame, then runs in front
// of its starter (newest first).
TEST(SptRun, AsyncStartedByAsyncRunsNextFrameNewestFirst) {
    SptFixture f("sub Main\n async \"A\"\n 9: end\n"
                 "sub A\n op 100 1\n async \"B\"\n 2: op 100 3\n end\n"
                 "sub B\n op 100 2\n 1: op 100 4\n end\n");
    f.runFrames(6);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{1, 2, 4, 3}));
    const int frames[] = {1, 2, 3, 3};
    ASSERT_EQ(f.m_obj.m_calls.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.m_obj.m_calls[i].m_frame, frames[i]) << i;
    EXPECT_EQ(f.m_obj.m_asyncCount, 0);
}

// A failed start ends the starting context; the empty new context goes in the next run.
TEST(SptRun, AsyncStartOfAMissingSubEndsTheStarter) {
    SptFixture f("sub Main\n async \"A\"\n 9: end\n"
                 "sub A\n async \"Nope\"\n op 100 1\n end\n");
    f.runFrames(2);  // frame 1: A starts Nope and ends; A is removed, the empty one stays
    EXPECT_TRUE(f.m_obj.m_calls.empty());
    EXPECT_EQ(f.m_obj.m_asyncCount, 1);
    f.m_obj.run(1.0f);
    EXPECT_EQ(f.m_obj.m_asyncCount, 0);
    EXPECT_EQ(f.m_obj.m_asyncHead.m_next, nullptr);

    SptFixture m(mainSub(" op 100 1\n async \"Nope\"\n op 100 2"));
    EXPECT_EQ(m.runFrames(3), 0);
    EXPECT_EQ(m.m_obj.ints(), (std::vector<int>{1}));
}

TEST(SptRun, CallFromAnAsyncContextReturnsIntoIt) {
    SptFixture f("sub Main\n async \"A\"\n 9: end\n"
                 "sub A\n frame 4\n call \"B\" ii:3\n op 100 2\n ret\n"
                 "sub B\n frame 4\n op 100 $0\n ret\n");
    f.runFrames(2);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{3, 2}));
    EXPECT_EQ(f.m_obj.m_calls[1].m_frame, 1);
    EXPECT_EQ(f.m_obj.m_asyncCount, 0);  // A's outermost return ended it
}

// Jumps set the clock to their second parameter (the label's time unless given); conditional
// jumps pop their condition.
TEST(SptRun, JumpTimingTable) {
    struct Case {
        const char* body;
        std::vector<int> ints;
        std::vector<int> frames;
    } cases[] = {
        {" op 100 1\n jmp fwd 10\n op 100 2\n fwd:\n 11: op 100 3", {1, 3}, {0, 1}},
        {" op 100 1\n jmp fwd 20\n op 100 2\n fwd:\n 11: op 100 3", {1, 3}, {0, 0}},
        {" frame 4\n pushi 20\n popi $0\n jmp fwd $0\n fwd:\n 22: op 100 3", {3}, {2}},
        {" pushi 1\n jz skip\n op 100 1\n skip:\n op 100 2", {1, 2}, {0, 0}},
        {" pushi 0\n jz skip\n op 100 1\n skip:\n op 100 2", {2}, {0}},
        {" pushf 0.5\n jnz skip\n op 100 1\n skip:\n op 100 2", {1, 2}, {0, 0}},  // 0.5 pops as 0
        {" pushi -4\n jnz skip\n op 100 1\n skip:\n op 100 2", {2}, {0}},
        // Backwards to an earlier time: the passed instructions run again at once.
        {" frame 4\n pushi 2\n popi $0\n top:\n 3: op 100 $0\n dec $0\n jnz top 2\n 4: op 100 9",
         {2, 1, 0, 9},
         {3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SptFixture f(mainSub(c.body + std::string("\n 30: nop")));
        g_log.clear();
        f.runFrames(40);
        EXPECT_EQ(f.m_obj.ints(), c.ints) << c.body << g_log.m_text;
        std::vector<int> frames;
        for (const auto& k : f.m_obj.m_calls) frames.push_back(k.m_frame);
        EXPECT_EQ(frames, c.frames) << c.body;
    }
}

// An owner instruction that jumps to a sub is not advanced past, even when the jump lands on the
// very instruction that made it (a sub that starts itself over).
TEST(SptRun, OwnerJumpToASubIsNotAdvancedPast) {
    SptFixture f("sub Main\n op 100 1\n op 104 \"Next\"\n op 100 2\n end\n"
                 "sub Next\n op 100 3\n 2: end\n");
    f.m_obj.m_jumps = 1;
    EXPECT_EQ(f.runFrames(5), 2);
    EXPECT_EQ(f.m_obj.m_calls.size(), 3u);
    EXPECT_EQ(f.m_obj.m_calls.back().m_int, 3);

    SptFixture g("sub Main\n op 104 \"Main\"\n op 100 1\n end\n");
    g.m_obj.m_jumps = 2;
    EXPECT_EQ(g.runFrames(2), 0);
    std::vector<int> ops;
    for (const auto& k : g.m_obj.m_calls) ops.push_back(k.m_op);
    EXPECT_EQ(ops, (std::vector<int>{104, 104, 104, 100}));
}

// An owner restarting the object (clearAsync, reset, jumpToSub) from inside a run, from the main
// context or from an asynchronous one: the listed contexts end in that walk and are freed by it.
TEST(SptRun, OwnerRestartDuringARunEndsTheAsyncContexts) {
    const std::string subs = "sub L\n top:\n op 100 1\n 1: jmp top\n"
                             "sub After\n op 100 7\n 3: end\n";
    {
        SptFixture f("sub Main\n async \"L\"\n async \"L\"\n 2: op 105 \"After\"\n end\n" + subs);
        f.runFrames(2);
        f.m_obj.m_calls.clear();
        EXPECT_EQ(f.m_obj.run(1.0f), 0);
        EXPECT_EQ(f.m_obj.ints().back(), 7);  // the new sub's time-0 instruction in the same frame
        EXPECT_EQ(f.m_obj.m_calls.size(), 2u);
        EXPECT_EQ(f.m_obj.m_asyncCount, 0);
        EXPECT_EQ(f.m_obj.m_asyncHead.m_next, nullptr);
        EXPECT_EQ(f.runFrames(10), 2);  // After's clock went on from 1 in that frame
    }
    {
        SptFixture f("sub Main\n async \"L\"\n async \"R\"\n 20: end\n"
                     "sub R\n 1: op 105 \"After\"\n op 100 2\n end\n" +
                     subs);
        f.runFrames(2);
        f.m_obj.m_calls.clear();
        EXPECT_EQ(f.m_obj.run(1.0f), 0);  // R (newest) restarts the object, L does not run
        EXPECT_EQ(f.m_obj.m_calls.size(), 1u);
        EXPECT_EQ(f.m_obj.m_asyncCount, 0);
        f.m_obj.m_calls.clear();
        f.m_obj.run(1.0f);
        EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{7}));  // main runs After from the next frame
    }
}

TEST(SptRun, ResetRewindsTheMainContextButKeepsItsStack) {
    SptFixture f(mainSub(
        " frame 8\n setflag -1\n setuser -1 9\n interp 0 $-101 10 0 0.0 10.0\n async \"Main\"\n 5: nop"));
    f.m_obj.run(1.0f);
    SptBaseInf& m = f.m_obj.m_main;
    ASSERT_EQ(m.m_flags, 1u);
    ASSERT_EQ(m.m_userValue, 9);
    const int sp = m.m_sp, fb = m.m_frameBase;
    f.m_obj.reset();
    EXPECT_EQ(m.m_flags, 0u);
    EXPECT_EQ(m.m_userValue, 0);
    EXPECT_EQ(m.m_time, 0.0f);
    EXPECT_EQ(m.m_ip, nullptr);
    EXPECT_EQ(m.m_sp, sp);
    EXPECT_EQ(m.m_frameBase, fb);
    EXPECT_EQ(f.m_obj.m_asyncHead.m_next, nullptr);
    for (int i = 0; i < kSptInterpSlots; ++i) EXPECT_FALSE(m.m_interp[i].active()) << i;
    EXPECT_EQ(f.m_obj.run(1.0f), -1);  // no instruction until the owner points it at a sub
}

TEST(SptRun, DecrementAndStackStoresThroughOwnerVariables) {
    SptFixture f(mainSub(" dec $-100\n op 100 $-1\n frame 4\n unframe\n op 100 9"));
    f.m_obj.m_ownerInt = 5;
    f.runFrames(2);
    EXPECT_EQ(f.m_obj.m_ownerInt, 4);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{5, 9}));
    EXPECT_EQ(f.m_obj.m_main.m_sp, 0);
    EXPECT_EQ(f.m_obj.m_main.m_frameBase, 0);
}

// Float parameters name variables by float ids: >= 0 a frame offset (truncated), -1.0 the stack,
// anything else the owner's variable of the truncated id.
TEST(SptRun, FloatVariableIdsTable) {
    struct Case {
        const char* body;
        float expect;
    } cases[] = {
        {" pushf $-101.0\n pushf 1\n addf", 1.75f},
        {" pushf 4.5\n pushf $-1.0", 4.5f},
        {" frame 8\n pushf 6.5\n popf $4\n pushf $4.0", 6.5f},
        {" frame 8\n pushf 6.5\n popf $4\n pushf $4.9", 6.5f},
        {" pushf $-100.5", 3.0f},  // owner id -100 (the int variable, as float)
        // Call arguments read float variables too ('g' reads as 'f'): S adds its two arguments.
        {" frame 8\n pushf 2.5\n popf $4\n call \"S\" gf:$4.0 ff:$-101.0\n pushf $-101.0", 3.25f},
    };
    for (const Case& c : cases) {
        SptFixture f("sub Main\n" + std::string(c.body) +
                     "\n popf $-101\n end\n"
                     "sub S\n frame 8\n pushf $0.0\n pushf $4.0\n addf\n popf $-101\n ret\n");
        f.m_obj.m_ownerFloat = 0.75f;
        f.m_obj.m_ownerInt = 3;
        g_log.clear();
        f.runFrames(2);
        EXPECT_EQ(f.m_obj.m_ownerFloat, c.expect) << c.body << g_log.m_text;
    }
}

// A context that ends itself (17 with its own id) stops at once, from the main context as well.
TEST(SptRun, KillingItsOwnIdStopsTheContextAtOnce) {
    SptFixture f("sub Main\n asyncid \"A\" 5\n 4: op 100 9\n end\n"
                 "sub A\n op 100 1\n 1: killasync 5\n op 100 2\n 3: end\n");
    f.runFrames(3);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{1}));
    EXPECT_EQ(f.m_obj.m_asyncCount, 0);

    SptFixture m(mainSub(" op 100 1\n killasync -1\n op 100 2"));
    EXPECT_EQ(m.runFrames(3), 0);
    EXPECT_EQ(m.m_obj.ints(), (std::vector<int>{1}));
}

// A call made while the context's stack is still empty gets the record {4, 0, none}, like an
// asynchronous start: the callee's return ends the calling context. Subs open a frame first.
TEST(SptRun, CallWithAnEmptyStackEndsTheCallerOnReturn) {
    SptFixture f("sub Main\n call \"S\"\n op 100 2\n 3: end\n"
                 "sub S\n frame 0\n op 100 1\n ret\n");
    EXPECT_EQ(f.runFrames(5), 0);
    EXPECT_EQ(f.m_obj.ints(), (std::vector<int>{1}));
}

// 92 hands its extra values to the slot (mode 8: Hermite tangents) and ends on the end value; a
// slot started again takes the new values from its next step.
TEST(SptRun, InterpolationWithTangentsAndRestartedSlots) {
    SptFixture f(mainSub(" interpx 1 $-101 4 8 0.0 8.0 2.0 -2.0\n"
                         " 6: interp 1 $-101 2 0 100.0 50.0\n"
                         " 20: nop"));
    InterpInf<float> ref;
    ref.start(0.0f, 8.0f, 2.0f, -2.0f, 4, 8);
    for (int i = 1; i <= 4; ++i) {
        f.m_obj.run(1.0f);
        EXPECT_EQ(f.m_obj.m_ownerFloat, ref.step()) << i;
    }
    EXPECT_EQ(f.m_obj.m_ownerFloat, 8.0f);
    f.m_obj.run(1.0f);
    f.m_obj.run(1.0f);
    EXPECT_EQ(f.m_obj.m_ownerFloat, 8.0f);  // off after its last step
    f.m_obj.run(1.0f);                      // clock 6: restarted, first step halfway
    EXPECT_EQ(f.m_obj.m_ownerFloat, 75.0f);
    f.m_obj.run(1.0f);
    EXPECT_EQ(f.m_obj.m_ownerFloat, 50.0f);
}

}  // namespace
