/*
 * Runs small hand-built sprite scripts and checks what their instructions do to the sprite, its
 * clock, the random generators and the children it creates. start() runs frame 0 straight away,
 * and each later runScript() is one more frame that returns nonzero once the script has ended. In
 * the numbers expected here, the first runScript() after a start at full speed therefore sees
 * clock 1. Later tests feed damaged bytes both to the load check and directly to the interpreter.
 * Game speed, pause, camera and generators are shared state that the tests set or sample around
 * their runs.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "core/support/sprtenv.h"

namespace {

using SprtScriptTest = SprtEnvTest;

// Ids of script variables as operands name them: I0 to I2 are m_i[0] to m_i[2], F0 and F1 are
// m_f[0] and m_f[1], and I4 is m_i4.
constexpr int I0 = 10000, I1 = 10001, I2 = 10002, F0 = 10004, F1 = 10005, I4 = 10008;

// Runs a started sprite until it reports finished; the number of runs, or -1 past the limit.
int runsUntilFinished(SprtInf& s, int limit) {
    // k starts at 1 because the result counts runScript calls; the frame already run by the start
    // is not included.
    for (int k = 1; k <= limit; ++k)
        if (s.runScript()) return k;
    return -1;
}

TEST_F(SprtScriptTest, ImageShowsFromTheStartAndStopEndsOnItsFrame) {
    anm.addImage(0, 0, 32, 16);
    auto s = start(SprtScript().op(0, 3, {sI(0)}).op(60, 2));
    EXPECT_TRUE(s->m_flags & kSprtVisible);
    EXPECT_EQ(s->m_imageNo, 0);
    EXPECT_FLOAT_EQ(s->m_size.x, 32);
    // The start ran frame 0; runs 1..59 keep it, the run at 60 ends it and it stays visible (op 2).
    EXPECT_EQ(runsUntilFinished(*s, 100), 60);
    EXPECT_FALSE(s->hasScript());
    EXPECT_TRUE(s->m_flags & kSprtVisible);
    // Running a sprite whose script has ended is allowed and keeps reporting finished.
    EXPECT_EQ(s->runScript(), 1);
}

TEST_F(SprtScriptTest, DeleteOpsHideAndEnd) {
    for (int op : {-1, 1}) {
        auto s = start(SprtScript().op(0, 3, {sI(0)}).op(2, op));
        // The start runs clock 0, run 1 sees clock 1 and run 2 sees clock 2, where the op ends the
        // script.
        EXPECT_EQ(runsUntilFinished(*s, 10), 2) << op;
        EXPECT_FALSE(s->m_flags & kSprtVisible) << op;
    }
}

// Frames until an instruction at time 4 runs, by game speed and the full-speed flag. Op 86 is read
// in the first run, which has already chosen its speed, so the flag counts from the next run.
TEST_F(SprtScriptTest, ScriptClockFollowsGameSpeedUnlessFlagged) {
    struct Case {
        // At 0.25 the clock reads 0.25 x k in run k, so time 4 comes in run 16. With the flag the
        // start still adds 0.25 and each run after it adds 1: run 5 sees 4.25, the first reading
        // of at least 4.
        float speed;
        bool fullSpeed;
        int runs;
    } cases[] = {
        {1.0f, false, 4}, {0.25f, false, 16}, {0.5f, false, 8}, {0.25f, true, 5}, {1.005f, false, 4}};
    for (const Case& c : cases) {
        g_gameSpeed = c.speed;
        auto s = start(SprtScript().op(0, 86, {sI(c.fullSpeed)}).op(4, 6, {sI(I0), sI(7)}));
        int runs = 0;
        // Stops at 100 runs, so an instruction that never comes fails the count instead of
        // hanging.
        while (s->m_i[0] != 7 && runs < 100) {
            s->runScript();
            ++runs;
            EXPECT_FLOAT_EQ(g_gameSpeed, c.speed) << "the run puts the game speed back";
        }
        EXPECT_EQ(runs, c.runs) << c.speed << " " << c.fullSpeed;
    }
}

TEST_F(SprtScriptTest, FullSpeedSpriteMovesAtFullSpeedAndRestoresSpeedOnEveryReturn) {
    g_gameSpeed = 0.25f;
    auto s = start(SprtScript().op(0, 86, {sI(1)}).op(0, 53, {sF(0), sF(0), sF(0.1f)}).op(3, 2));
    EXPECT_FLOAT_EQ(g_gameSpeed, 0.25f);
    // Op 53 sets a turn of 0.1 a frame. Frame 0 was chosen at speed 0.25, so it adds 0.025; each
    // flagged run then adds the full 0.1, giving 0.125, 0.225 and 0.325.
    EXPECT_NEAR(s->m_rot.z, 0.025f, 1e-6);  // the first run had chosen the slow speed
    std::vector<float> rot;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s->runScript(), 0);
        rot.push_back(s->m_rot.z);
        EXPECT_FLOAT_EQ(g_gameSpeed, 0.25f);
    }
    EXPECT_NEAR(rot[0], 0.125f, 1e-6);
    EXPECT_NEAR(rot[2], 0.325f, 1e-6);
    // The clock read 0.25 after the start and 3.25 after three full-speed runs, so the fourth run
    // reaches op 2 at time 3.
    EXPECT_EQ(s->runScript(), 1);  // ends in the instruction loop: an early return
    EXPECT_FLOAT_EQ(g_gameSpeed, 0.25f);
    // A sprite flagged before its start runs its first frame at full speed too.
    auto t = std::make_unique<SprtInf>();
    t->reset();
    // The flag has to be there before frame 0 runs, so the script is started with the variant that
    // leaves the sprite's state alone.
    t->m_flags2 |= kSprt2FullSpeed;
    t->startScriptNoReset(anm.group(), anm.add(SprtScript().op(0, 53, {sF(0), sF(0), sF(0.1f)})));
    EXPECT_NEAR(t->m_rot.z, 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(g_gameSpeed, 0.25f);
}

// The game's set-up thread starts sprites while the main thread runs its own: at full game speed
// neither run writes the speed (ThreadSanitizer watches it), and both run at that speed.
TEST_F(SprtScriptTest, SpritesOnTwoThreadsAtFullGameSpeedLeaveTheSpeedAlone) {
    g_gameSpeed = 1.0f;
    // Both scripts are added before the second thread starts, because adding changes storage the
    // two threads then read. Neither script has an instruction that writes into its own bytes.
    const int normal = anm.add(SprtScript().op(0, 53, {sF(0), sF(0), sF(0.1f)}));
    const int full = anm.add(SprtScript().op(0, 86, {sI(1)}).op(0, 53, {sF(0), sF(0), sF(0.1f)}));
    constexpr int kRounds = 200;
    constexpr int kRuns = 4;
    auto runMany = [&] {
        float sum = 0.0f;
        for (int k = 0; k < kRounds; ++k)
            for (int n : {normal, full}) {
                // Each sprite lives on its own thread's stack, so the threads share the script
                // bytes and the global speed but no sprite.
                SprtInf s;
                s.startScript(anm.group(), n);
                for (int r = 0; r < kRuns; ++r) s.runScript();
                sum += s.m_rot.z;
            }
        return sum;
    };
    float setUpSum = 0.0f;
    std::thread setUp([&] { setUpSum = runMany(); });
    // The main thread does the same work while the other one runs; setUpSum may be read after
    // join() and not before.
    const float mainSum = runMany();
    setUp.join();
    // Every sprite turned 0.1 a frame over its first frame and four runs.
    const float expected = 2.0f * kRounds * 0.1f * (kRuns + 1);
    EXPECT_NEAR(mainSum, expected, 1e-2f);
    EXPECT_NEAR(setUpSum, expected, 1e-2f);
    EXPECT_FLOAT_EQ(g_gameSpeed, 1.0f);
}

// Instructions are not sorted: the first one whose time lies ahead ends the frame's loop, so one
// listed after it waits for it even when its own time has come.
TEST_F(SprtScriptTest, InstructionsRunInListOrderNotTimeOrder) {
    auto s =
        start(SprtScript().op(5, 6, {sI(I0), sI(1)}).op(2, 6, {sI(I1), sI(2)}).op(3, 6, {sI(I2), sI(3)}));
    std::vector<int> seen;
    for (int k = 1; k <= 6; ++k) {
        s->runScript();
        // Packs the three variables into one decimal number, so 123 means that I0, I1 and I2 were
        // all set.
        seen.push_back(s->m_i[0] * 100 + s->m_i[1] * 10 + s->m_i[2]);
    }
    // Nothing before frame 5; then all three in the same run.
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 0, 123, 123}));
}

// An id the variable table does not know reads as the number itself, int and float alike.
TEST_F(SprtScriptTest, UnknownVariableIdsReadAsTheirNumber) {
    auto s = start(SprtScript()
                       .op(0, 6, {sI(I0), sVar(12345)})
                       .op(0, 7, {sVarF(F0), sVarF(9999)})
                       .op(0, 6, {sI(I1), sVar(-7)}));
    // The operands had their mask bit set, so they were looked up as variables first and fell back
    // to the number when no variable matched.
    EXPECT_EQ(s->m_i[0], 12345);
    EXPECT_FLOAT_EQ(s->m_f[0], 9999.0f);
    EXPECT_EQ(s->m_i[1], -7);
}

TEST_F(SprtScriptTest, JumpMovesTheClockAndLoops) {
    // I0 counts frames 1 and 3 of each 4-frame lap; the jump at 4 goes back to time 0.
    auto s = start(SprtScript()
                       .label("top")
                       .op(1, 8, {sI(I0), sI(1)})
                       .op(3, 8, {sI(I0), sI(1)})
                       .op(4, 4, {sAt("top"), sI(0)}));
    std::vector<int> seen;
    for (int k = 0; k < 9; ++k) {
        s->runScript();
        seen.push_back(s->m_i[0]);
    }
    // Run 4 sees clock 4, jumps to 0 and ends the frame there, so time 4 of one lap and time 0 of
    // the next share a run. A lap is 4 runs, and I0 grows in its first and third.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 5}));
    // A jump sets current, previous and fraction: the second lap's jump read 0, then runs 8 and 9
    // ticked it to 2.
    EXPECT_EQ(s->m_timer.m_cur, 2);
    EXPECT_EQ(s->m_timer.m_prev, 1);
    EXPECT_FLOAT_EQ(s->m_timer.m_frac, 2.0f);
}

TEST_F(SprtScriptTest, JumpSetsTheTimerToItsTime) {
    auto s = start(SprtScript().op(0, 4, {sAt("t"), sI(20)}).label("t").op(0, 64, {sI(9)}));
    // After the jump the timer read 20, then the frame tail ticked it to 21.
    EXPECT_EQ(s->m_timer.m_cur, 21);
    EXPECT_EQ(s->m_timer.m_prev, 20);
}

TEST_F(SprtScriptTest, LiteralCounterIsSharedBySpritesOfTheSameScript) {
    // Op 5 lowers the counter and jumps while it is still above 0: 3 becomes 2 and 1 with a jump
    // each, then 0 falls through. The counter is a literal, so the lowered value is stored in the
    // script's bytes.
    int n = anm.add(SprtScript().label("top").op(0, 8, {sI(I0), sI(1)}).op(0, 5, {sI(3), sAt("top"), sI(0)}));
    auto a = start(n);
    EXPECT_EQ(a->m_i[0], 3);  // jumped twice, fell through on the third pass
    auto b = start(n);
    EXPECT_EQ(b->m_i[0], 1);  // the counter in the file's bytes was 0: -1 falls through at once
    int32_t counter;
    // The first instruction is an 8-byte header and two 4-byte parameters, 16 bytes; another 8
    // skip the header of op 5 to its first parameter.
    std::memcpy(&counter, anm.scripts[n].data() + 16 + 8, 4);
    EXPECT_EQ(counter, -1);
}

TEST_F(SprtScriptTest, CounterInAVariableLoops) {
    auto s = start(SprtScript()
                       .op(0, 6, {sI(I1), sI(4)})
                       .label("top")
                       .op(0, 8, {sI(I0), sI(10)})
                       .op(0, 5, {sI(I1), sAt("top"), sI(0)}));
    // The counter goes 4, 3, 2, 1, 0, which makes four passes of 10. Kept in a variable, it
    // belongs to the sprite and does not touch the shared script bytes. The operand is written as
    // well as read, so I1 is found even without a mask bit.
    EXPECT_EQ(s->m_i[0], 40);
    EXPECT_EQ(s->m_i[1], 0);
}

struct IntOpCase {
    int op;
    int32_t d, a, b;  // ops 6-17: d op= a; ops 18-27: d = a op b
    int32_t want;
};

TEST_F(SprtScriptTest, IntegerArithmetic) {
    // Division truncates toward zero and the remainder takes the sign of the dividend: -7 / 2 is
    // -3 and -7 % 3 is -1. Results outside the range wrap. INT32_MIN / -1 and INT32_MAX + 1 are
    // undefined for plain int in C++, so the interpreter has to handle them itself.
    const IntOpCase cases[] = {
        {6, 5, 9, 0, 9},
        {8, 5, 9, 0, 14},
        {10, 5, 9, 0, -4},
        {12, 5, -3, 0, -15},
        {14, 7, 2, 0, 3},
        {14, -7, 2, 0, -3},
        {16, -7, 3, 0, -1},
        {16, 7, -3, 0, 1},
        {18, 0, 4, 5, 9},
        {20, 0, 4, 5, -1},
        {22, 0, 4, -5, -20},
        {24, 0, -9, 2, -4},
        {26, 0, -9, 4, -1},
        {14, INT32_MIN, -1, 0, INT32_MIN},
        {24, 0, INT32_MIN, -1, INT32_MIN},
        {8, INT32_MAX, 1, 0, INT32_MIN},
    };
    for (const IntOpCase& c : cases) {
        SprtScript sc;
        // Loads the old value of the destination first, so that ops 6 to 17 have something to
        // combine with.
        sc.op(0, 6, {sI(I0), sI(c.d)});
        if (c.op < 18) sc.op(0, c.op, {sI(I0), sI(c.a)});
        else sc.op(0, c.op, {sI(I0), sI(c.a), sI(c.b)});
        auto s = start(sc);
        EXPECT_EQ(s->m_i[0], c.want) << "op " << c.op << " d " << c.d << " a " << c.a << " b " << c.b;
        // Overflow must not stop the script; a division by zero does, as the bad-script tests
        // show.
        EXPECT_TRUE(s->hasScript());
    }
}

struct FloatOpCase {
    int op;
    float d, a, b;
    float want;
};

TEST_F(SprtScriptTest, FloatArithmeticAndFunctions) {
    // Op 17 keeps the sign of the dividend like its integer twin: -7.5 modulo 2 is -1.5. The
    // trigonometric ops take radians.
    const FloatOpCase cases[] = {
        {7, 1, 2.5f, 0, 2.5f},
        {9, 1, 2.5f, 0, 3.5f},
        {11, 1, 2.5f, 0, -1.5f},
        {13, 3, 0.5f, 0, 1.5f},
        {15, 3, 2, 0, 1.5f},
        {17, -7.5f, 2, 0, -1.5f},
        {19, 0, 1, 2, 3},
        {21, 0, 1, 2, -1},
        {23, 0, 1.5f, 2, 3},
        {25, 0, 1, 4, 0.25f},
        {27, 0, 7.5f, 2, 1.5f},
        {42, 0, 0.5f, 0, std::sin(0.5f)},
        {43, 0, 0.5f, 0, std::cos(0.5f)},
        {44, 0, 0.5f, 0, std::tan(0.5f)},
        {45, 0, 0.5f, 0, std::acos(0.5f)},
        {46, 0, 0.5f, 0, std::atan(0.5f)},
    };
    for (const FloatOpCase& c : cases) {
        SprtScript sc;
        sc.op(0, 7, {sVarF(F1), sF(c.d)});
        // Ops below 18 and from 42 on have one source operand, ops 19 to 27 have two.
        if (c.op < 18 || c.op >= 42) sc.op(0, c.op, {sVarF(F1), sF(c.a)});
        else sc.op(0, c.op, {sVarF(F1), sF(c.a), sF(c.b)});
        auto s = start(sc);
        EXPECT_NEAR(s->m_f[1], c.want, 1e-6) << "op " << c.op;
    }
    // Op 47 works in place on one operand and brings an angle back by a full turn: 7 - 2 pi is
    // about 0.717.
    auto s = start(SprtScript().op(0, 7, {sVarF(F0), sF(7.0f)}).op(0, 47, {sVarF(F0)}));
    EXPECT_NEAR(s->m_f[0], 7.0f - 6.2831855f, 1e-5);
}

TEST_F(SprtScriptTest, OperandsNameVariablesOnlyWithTheirMaskBit) {
    // A source operand counts as a variable when its mask bit is set. Int destinations are
    // different: I0 to I2 are written here with sI, without the bit, and are still found by their
    // id.
    auto s = start(SprtScript()
                       .op(0, 7, {sVarF(F0), sF(2.5f)})
                       .op(0, 6, {sI(I1), sVar(F0)})      // int read of F0 truncates
                       .op(0, 7, {sVarF(F1), sVarF(F0)})  // float 10004.0 with its bit reads F0
                       .op(0, 6, {sI(I0), sI(F0)})        // no mask bit: the literal
                       .op(0, 6, {sI(I2), sVar(10013)})   // position x is no int: the number
                       .op(0, 48, {sF(3.0f), sF(0), sF(0)})
                       .op(0, 7, {sVarF(10006), sVarF(10013)}));  // ...but it is a float
    EXPECT_EQ(s->m_i[1], 2);
    EXPECT_FLOAT_EQ(s->m_f[1], 2.5f);
    EXPECT_EQ(s->m_i[0], F0);
    EXPECT_EQ(s->m_i[2], 10013);
    EXPECT_FLOAT_EQ(s->m_f[2], 3.0f);
}

TEST_F(SprtScriptTest, FloatIdIgnoresItsFraction) {
    SprtScript sc;
    sc.op(0, 7, {sVarF(F0), sF(4.0f)});
    // 10004.75 with its mask bit set by hand. The id is cut to 10004, which is F0, so F1 receives
    // 4 and not 10004.75.
    SprtArg a = sF(10004.75f);
    a.m_var = true;
    sc.op(0, 7, {sVarF(F1), a});
    auto s = start(sc);
    EXPECT_FLOAT_EQ(s->m_f[1], 4.0f);
}

TEST_F(SprtScriptTest, DestinationWithoutVariableWritesTheParameter) {
    // 77 is no variable id and 1.5 has no mask bit, so both results land in the parameter itself,
    // inside the script's bytes. Every sprite that runs this script from then on sees the changed
    // value.
    int n = anm.add(SprtScript().op(0, 6, {sI(77), sI(5)}).op(0, 7, {sF(1.5f), sF(2.5f)}));
    auto s = start(n);
    int32_t iv;
    float fv;
    // The first parameter of each instruction lies 8 bytes in, after the header; the second
    // instruction starts at 16.
    std::memcpy(&iv, anm.scripts[n].data() + 8, 4);
    std::memcpy(&fv, anm.scripts[n].data() + 16 + 8, 4);
    EXPECT_EQ(iv, 5);
    EXPECT_FLOAT_EQ(fv, 2.5f);
    // Writable positions and rotations through float destinations.
    auto t = start(SprtScript()
                       .op(0, 7, {sVarF(10014), sF(8)})
                       .op(0, 7, {sVarF(10025), sF(1)})
                       .op(0, 6, {sI(I4), sI(3)}));
    EXPECT_FLOAT_EQ(t->m_scriptPos.y, 8);
    EXPECT_FLOAT_EQ(t->m_rot.z, 1);
    EXPECT_EQ(t->m_i4, 3);
}

struct CompareCase {
    int op;
    float a, b;
    bool jumps;
};

TEST_F(SprtScriptTest, CompareJumps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // From 28 up in steps of two, the even ops are the integer tests ==, !=, <, <=, > and >=, and
    // the odd op after each is its float twin. With NaN the comparison follows IEEE: == and <= do
    // not jump, != does.
    const CompareCase cases[] = {
        {28, 1, 1, true},  {28, 1, 2, false}, {30, 1, 2, true},    {30, 2, 2, false},   {32, 1, 2, true},
        {32, 2, 2, false}, {34, 2, 2, true},  {34, 3, 2, false},   {36, 3, 2, true},    {36, 2, 2, false},
        {38, 2, 2, true},  {38, 1, 2, false}, {29, 1, 1, true},    {29, nan, 1, false}, {31, nan, 1, true},
        {31, 1, 1, false}, {33, 1, 2, true},  {35, nan, 1, false}, {37, 3, 2, true},    {39, 1, 2, false},
    };
    for (const CompareCase& c : cases) {
        SprtScript sc;
        // Even opcodes take int operands and odd ones float, so the operands must be built to
        // match.
        bool isFloat = c.op % 2;
        SprtArg a = isFloat ? sF(c.a) : sI((int)c.a);
        SprtArg b = isFloat ? sF(c.b) : sI((int)c.b);
        // Without a jump I0 becomes 1 and op 2 ends the script before the label; with a jump I0
        // becomes 2. One of the two happens in frame 0 either way.
        sc.op(0, c.op, {a, b, sAt("yes"), sI(0)})
            .op(0, 6, {sI(I0), sI(1)})
            .op(0, 2)
            .label("yes")
            .op(0, 6, {sI(I0), sI(2)});
        auto s = start(sc);
        EXPECT_EQ(s->m_i[0], c.jumps ? 2 : 1) << "op " << c.op << " " << c.a << " " << c.b;
    }
}

TEST_F(SprtScriptTest, InterruptGoesToItsLabelAndReturns) {
    auto s = start(SprtScript()
                       .op(0, 63)
                       .op(0, 6, {sI(I1), sI(1)})
                       .op(0, 2)
                       .label("five")
                       .op(0, 64, {sI(5)})
                       .op(0, 6, {sI(I0), sI(50)})
                       .op(3, 81));
    // Op 63 makes the script wait, so the ops behind it have not run and the label can be reached
    // by an interrupt alone.
    EXPECT_TRUE(s->m_flags & kSprtWaiting);
    for (int k = 0; k < 5; ++k) s->runScript();
    EXPECT_EQ(s->m_timer.m_cur, 0) << "the clock stands still while waiting";
    // interrupt() just notes the number; the search for the label and the jump happen in the next
    // run.
    s->interrupt(5);
    s->runScript();
    EXPECT_EQ(s->m_i[0], 50);
    EXPECT_FALSE(s->m_flags & kSprtWaiting);
    EXPECT_EQ(s->m_pendingInt, 0);
    // The label's code runs from its own time; at 3 op 81 returns to the wait, which waits again.
    s->runScript();
    // The interrupted run was at clock 0, so these runs see 1, 2 and 3, and op 81 comes in the
    // last of them.
    s->runScript();
    s->runScript();
    EXPECT_TRUE(s->m_flags & kSprtWaiting);
    EXPECT_TRUE(s->hasScript());
    // The return leads back to the wait and not past it, so the op after op 63 still has not run.
    EXPECT_EQ(s->m_i[1], 0);
}

TEST_F(SprtScriptTest, WaitHoldsTheClockAtEverySpeed) {
    for (float speed : {1.0f, 0.25f, 0.5f, 2.0f}) {
        g_gameSpeed = speed;
        auto s = start(SprtScript().op(0, 63).op(0, 64, {sI(1)}).op(2, 6, {sI(I0), sI(1)}));
        // The fraction is compared as well as the whole count, because at speed 0.25 a creeping
        // clock would take four runs to show in m_cur.
        float frac = s->m_timer.m_frac;
        for (int k = 0; k < 12; ++k) s->runScript();
        EXPECT_EQ(s->m_timer.m_cur, 0) << speed;
        EXPECT_FLOAT_EQ(s->m_timer.m_frac, frac) << speed;
        EXPECT_EQ(s->m_i[0], 0) << speed;
    }
}

TEST_F(SprtScriptTest, InterruptFallsBackToMinusOneLabelOrOnlyClears) {
    SprtScript withFallback;
    // A label numbered -1 takes any interrupt that has no label of its own.
    withFallback.op(0, 63).op(0, 64, {sI(-1)}).op(0, 6, {sI(I0), sI(9)}).op(0, 63);
    auto a = start(withFallback);
    a->interrupt(5);
    a->runScript();
    EXPECT_EQ(a->m_i[0], 9);

    auto b = start(SprtScript().op(0, 8, {sI(I0), sI(1)}).op(2, 8, {sI(I0), sI(1)}));
    // The start left the clock at 1. The run with the interrupt does not move it, so two more runs
    // are needed until the op at time 2 has run.
    b->interrupt(5);
    int t = b->m_timer.m_cur;
    b->runScript();
    EXPECT_EQ(b->m_pendingInt, 0);
    EXPECT_EQ(b->m_timer.m_cur, t) << "no label: the clock stood still this frame";
    EXPECT_EQ(b->m_i[0], 1);
    b->runScript();
    b->runScript();
    EXPECT_EQ(b->m_i[0], 2) << "the script goes on where it was";
}

TEST_F(SprtScriptTest, InterruptShowsAHiddenWaitingSprite) {
    auto s = std::make_unique<SprtInf>();
    // Op 69 must also wait as op 63 does, otherwise op 2 would end the script before the interrupt
    // arrives.
    int n = anm.add(SprtScript().op(0, 69).op(0, 2).label("l").op(0, 64, {sI(3)}).op(0, 6, {sI(I0), sI(4)}));
    s->startScript(anm.group(), n);
    EXPECT_FALSE(s->m_flags & kSprtVisible) << "op 69 hides";
    s->interrupt(3);
    s->runScript();
    EXPECT_EQ(s->m_i[0], 4);
    EXPECT_TRUE(s->m_flags & kSprtVisible) << "taking an interrupt shows the sprite";
}

TEST_F(SprtScriptTest, InterruptCallbackSeesEveryInterrupt) {
    // Static, so that the callback below can write it without a capture. It is set to 0 again
    // because a static keeps its value when the test is repeated.
    static int got;
    got = 0;
    auto s = start(SprtScript().op(0, 63));
    s->m_onInterrupt = [](SprtInf*, int n) { got = n; };
    s->interrupt2();
    // No run lies in between: the callback is called from inside interrupt2() itself, while the
    // number is still pending.
    EXPECT_EQ(got, 2);
    EXPECT_EQ(s->m_pendingInt, 2);
}

TEST_F(SprtScriptTest, ReturnWithoutInterruptDoesNothing) {
    auto s = start(SprtScript().op(0, 81).op(0, 6, {sI(I0), sI(1)}));
    EXPECT_TRUE(s->hasScript());
    // With no saved place to go back to, op 81 lets the script carry on with the next instruction.
    EXPECT_EQ(s->m_i[0], 1);
}

TEST_F(SprtScriptTest, PauseModeOneStandsStillUnlessAnInterruptIsPending) {
    auto s = start(SprtScript()
                       .op(0, 111, {sI(1)})
                       .op(0, 63)
                       .label("l")
                       .op(0, 64, {sI(1)})
                       .op(0, 8, {sI(I0), sI(1)})
                       .op(1, 4, {sAt("l"), sI(0)}));
    paused = true;
    int t = s->m_timer.m_cur;
    EXPECT_EQ(s->runScript(), 0);
    EXPECT_EQ(s->m_timer.m_cur, t);
    // A pending interrupt outranks the pause for one run. It is used up in that run, so the four
    // runs after it stand still again.
    s->interrupt(1);
    s->runScript();
    EXPECT_EQ(s->m_i[0], 1) << "the frame with the pending interrupt runs fully";
    for (int k = 0; k < 4; ++k) s->runScript();
    EXPECT_EQ(s->m_i[0], 1);
    paused = false;
    s->runScript();
    // The clock had stopped at 1. The first run after the pause sees the jump at time 1, goes back
    // to the label and adds to I0 once more.
    EXPECT_EQ(s->m_i[0], 2);
    // Pause mode 0 runs during the pause.
    auto u = start(SprtScript().op(0, 111, {sI(0)}).op(1, 8, {sI(I0), sI(1)}));
    paused = true;
    u->runScript();
    EXPECT_EQ(u->m_i[0], 1);
}

TEST_F(SprtScriptTest, FirstRunIgnoresThePauseAndFrozenSpritesDoNothing) {
    paused = true;
    auto s = start(SprtScript().op(0, 6, {sI(I0), sI(1)}));
    EXPECT_EQ(s->m_i[0], 1);
    // Pause mode 1 is what a sprite has when its script says nothing, so it is the mode that stops
    // during a pause.
    EXPECT_EQ(s->pauseMode(), 1);
    s->m_flags |= kSprtFrozen;
    paused = false;
    int t = s->m_timer.m_cur;
    // A frozen sprite reports 0, not finished, although nothing in it moved.
    EXPECT_EQ(s->runScript(), 0);
    EXPECT_EQ(s->m_timer.m_cur, t);
}

// Random reads: which generator, and how many draws (replays reproduce the game generator).
TEST_F(SprtScriptTest, RandomReadsDrawFromTheRightGeneratorTheRightNumberOfTimes) {
    struct Case {
        const char* what;
        SprtScript script;
        uint32_t gameSteps, auxSteps;
    };
    std::vector<Case> cases;
    // Each random float takes two generator steps, so three of them take 6. The same holds for
    // each other draw in this table.
    cases.push_back(
        {"three random positions", SprtScript().op(0, 48, {sVarF(10012), sVarF(10011), sVarF(10010)}), 6, 0});
    cases.push_back(
        {"auxiliary flag", SprtScript().op(0, 87, {sI(1)}).op(0, 48, {sVarF(10012), sF(0), sF(0)}), 0, 2});
    cases.push_back(
        {"int read of a random float id draws nothing", SprtScript().op(0, 6, {sI(I0), sVar(10012)}), 0, 0});
    cases.push_back({"int read of the 32-bit id", SprtScript().op(0, 6, {sI(I0), sVar(10022)}), 2, 0});
    cases.push_back({"op 40", SprtScript().op(0, 40, {sI(I0), sI(10)}), 2, 0});
    cases.push_back({"op 40 with 0 draws nothing", SprtScript().op(0, 40, {sI(I0), sI(0)}), 0, 0});
    cases.push_back(
        {"op 41 on the auxiliary", SprtScript().op(0, 87, {sI(1)}).op(0, 41, {sVarF(F0), sF(2)}), 0, 2});
    cases.push_back(
        {"op 102 always the game's", SprtScript().op(0, 87, {sI(1)}).op(0, 102, {sI(0), sI(1)}), 2, 0});
    // The number 10012 without a mask bit is a plain coordinate, so no generator is touched.
    cases.push_back({"literals draw nothing", SprtScript().op(0, 48, {sF(10012), sF(0), sF(0)}), 0, 0});
    for (Case& c : cases) {
        // The counters run on from case to case, so the difference is compared and not the value.
        uint32_t g0 = g_rand.m_count, a0 = g_randAux.m_count;
        auto s = start(c.script);
        EXPECT_EQ(g_rand.m_count - g0, c.gameSteps) << c.what;
        EXPECT_EQ(g_randAux.m_count - a0, c.auxSteps) << c.what;
    }
}

TEST_F(SprtScriptTest, RandomOperandsAreReadInParameterOrder) {
    // A copy of the generator replays the numbers the script is about to draw. The three ids use
    // three different ranges, so reading the operands in another order would give other values.
    RandInf ref = g_rand;
    auto s = start(SprtScript().op(0, 48, {sVarF(10011), sVarF(10012), sVarF(10010)}));
    EXPECT_FLOAT_EQ(s->m_scriptPos.x, (float)ref.randFloat());
    EXPECT_FLOAT_EQ(s->m_scriptPos.y, (float)ref.randFloatSigned());
    EXPECT_FLOAT_EQ(s->m_scriptPos.z, ref.randFloatSignedRange(3.1415927f));
    // Copied again, since the first script has moved the game's generator on.
    RandInf ref2 = g_rand;
    auto t = start(SprtScript().op(0, 40, {sI(I0), sI(1000)}).op(0, 7, {sVarF(F0), sVarF(10022)}));
    // Op 40 takes the remainder of a 32-bit draw, so 1000 gives 0 to 999. The next read of 10022
    // must get the draw after it.
    EXPECT_EQ(t->m_i[0], (int32_t)(ref2.rand32() % 1000u));
    EXPECT_FLOAT_EQ(t->m_f[0], (float)ref2.rand32());
}

TEST_F(SprtScriptTest, GameRandomDrawsPerFrameArePinned) {
    // Each frame draws one random float: two generator steps a frame, none while waiting.
    auto s = start(SprtScript().label("l").op(0, 7, {sVarF(F0), sVarF(10011)}).op(1, 4, {sAt("l"), sI(0)}));
    uint32_t c0 = g_rand.m_count;
    for (int k = 0; k < 10; ++k) s->runScript();
    // Each run sees clock 1, jumps back to time 0 and draws once: 10 runs x 2 steps.
    EXPECT_EQ(g_rand.m_count - c0, 20u);
    auto w = start(SprtScript().op(0, 7, {sVarF(F0), sVarF(10011)}).op(0, 63));
    // Sampled after the start, which already drew once before reaching the wait.
    uint32_t c1 = g_rand.m_count;
    for (int k = 0; k < 10; ++k) w->runScript();
    EXPECT_EQ(g_rand.m_count, c1);
}

TEST_F(SprtScriptTest, RandomImagePicksFromItsRange) {
    for (int k = 0; k < 4; ++k) anm.addImage(0, 0, 8.0f * (k + 1), 8);
    RandInf ref = g_rand;
    auto s = start(SprtScript().op(0, 102, {sI(1), sI(3)}));
    // Op 102 takes a base and a count: base 1 and count 3 give images 1 to 3.
    EXPECT_EQ(s->m_imageNo, (int)(1 + ref.rand32() % 3u));
    auto z = start(SprtScript().op(0, 102, {sI(2), sI(0)}));
    EXPECT_EQ(z->m_imageNo, 2) << "a zero range shows the base image";
}

TEST_F(SprtScriptTest, ImageSelectCallbackAndTextFallback) {
    anm.addImage(0, 0, 8, 8);
    anm.addImage(0, 0, 16, 16);
    // 298 images make 297 the last valid index. That one is 12 wide while the others are 4, so the
    // size proves which image was taken.
    for (int k = 0; k < 298; ++k) text.addImage(0, 0, 4, 4);
    text.images[297].m_width = 12;
    auto s = std::make_unique<SprtInf>();
    int n = anm.add(SprtScript().op(0, 3, {sI(0)}).op(1, 3, {sI(-1)}).op(2, 3, {sI(7)}));
    s->m_onSelectImage = nullptr;
    s->startScript(anm.group(), n);
    EXPECT_EQ(s->m_imageNo, 0);
    s->m_onSelectImage = [](SprtInf*, int k) { return k == 0 ? 1 : k; };
    s->runScript();
    // Image -1 in the script leads to image 297 of the text file and not to one of the sprite's
    // own two images.
    EXPECT_EQ(s->m_imageNo, 297);
    EXPECT_FLOAT_EQ(s->m_size.x, 12);
    s->runScript();
    EXPECT_EQ(s->m_imageNo, 297) << "an image the file lacks leaves the image as it was";
}

TEST_F(SprtScriptTest, PositionInterpolationReachesItsEndOnTheLastFrame) {
    auto s = start(SprtScript().op(0, 56, {sI(5), sI(0), sF(10), sF(20), sF(0)}));
    // The first step ran in the start's frame tail.
    std::vector<float> xs{s->m_scriptPos.x};
    // Five runs, although the fourth already arrives at 10: the last one shows that the value then
    // stays there.
    for (int k = 0; k < 5; ++k) {
        s->runScript();
        xs.push_back(s->m_scriptPos.x);
    }
    EXPECT_EQ(xs, (std::vector<float>{2, 4, 6, 8, 10, 10}));
    EXPECT_FALSE(s->m_posInterp.active());
    EXPECT_FLOAT_EQ(s->m_scriptPos.y, 20);
}

TEST_F(SprtScriptTest, InterpolationOpsStartFromTheCurrentValue) {
    auto s = start(SprtScript()
                       .op(0, 52, {sI(100), sI(50), sI(0)})
                       .op(0, 57, {sI(2), sI(0), sI(200), sI(50), sI(100)})
                       .op(0, 58, {sI(4), sI(0), sI(0x7F)})
                       .op(0, 60, {sI(2), sI(0), sF(3), sF(5)})
                       .op(0, 59, {sI(2), sI(0), sF(0), sF(0), sF(1)})
                       .op(0, 76, {sI(1), sI(2), sI(3)})
                       .op(0, 78, {sI(2), sI(0), sI(11), sI(12), sI(13)})
                       .op(0, 79, {sI(2), sI(0), sI(0x40)})
                       .op(0, 93, {sI(2), sI(0), sF(0.5f)})
                       .op(0, 107, {sI(2), sI(0), sF(2), sF(4)}));
    // After one step of two: half way.
    EXPECT_EQ(s->m_color & 0xFFFFFF, (150u << 16) | (50u << 8) | 50u);
    // The scale started from 1, so half way to 3 is 2.
    EXPECT_NEAR(s->m_scale.x, 2.0f, 1e-6);
    EXPECT_NEAR(s->m_rot.z, 0.5f, 1e-6);
    EXPECT_NEAR(s->m_uSpeed, 0.25f, 1e-6);
    s->runScript();
    EXPECT_EQ(s->m_color & 0xFFFFFF, (200u << 16) | (50u << 8) | 100u);
    EXPECT_EQ(s->m_color2, (0x40u << 24) | (11u << 16) | (12u << 8) | 13u);
    EXPECT_FLOAT_EQ(s->m_scale.y, 5);
    EXPECT_FLOAT_EQ(s->m_uvScale.y, 4);
    EXPECT_FLOAT_EQ(s->m_uSpeed, 0.5f);
    EXPECT_TRUE(s->m_flags & kSprtUvScaleSet);
    s->runScript();
    s->runScript();
    // The alpha needs 4 steps: one in the start and three in the runs above.
    EXPECT_EQ(s->m_color >> 24, 0x7Fu);
}

TEST_F(SprtScriptTest, HermiteOpUsesTheGivenTangents) {
    // After the frame count come three triples. The first is zero and adds nothing, the second is
    // the end position (8, 0, 0) and the third the tangent at the end (4, 0, 0).
    auto s = start(
        SprtScript().op(0, 100, {sI(4), sF(0), sF(0), sF(0), sF(8), sF(0), sF(0), sF(4), sF(0), sF(0)}));
    // t = 1/4: h01 = 0.15625, h11 = -0.046875 -> 8 * 0.15625 + 4 * -0.046875
    EXPECT_NEAR(s->m_scriptPos.x, 1.25f - 0.1875f, 1e-5);
    for (int k = 0; k < 3; ++k) s->runScript();
    // At t = 1 the weight of the end position is 1 and those of the tangents are 0, so the tangent
    // of 4 leaves no trace in the final value.
    EXPECT_FLOAT_EQ(s->m_scriptPos.x, 8);
    EXPECT_EQ(s->m_posInterp.m_mode, kInterpHermite);
}

TEST_F(SprtScriptTest, PositionTargetBitWritesTheSecondOffset) {
    auto s = std::make_unique<SprtInf>();
    s->reset();
    // The bit is set before the start and frame 0 already obeys it, so op 48 writes m_offset2 and
    // leaves the script position at 0.
    s->m_flags |= kSprtPosTarget;
    s->startScriptNoReset(anm.group(), anm.add(SprtScript().op(0, 48, {sF(1), sF(2), sF(3)})));
    EXPECT_FLOAT_EQ(s->m_offset2.y, 2);
    EXPECT_FLOAT_EQ(s->m_scriptPos.y, 0);
}

TEST_F(SprtScriptTest, StateOps) {
    // Several values are wider than the fields they go into, to show that the upper bits are
    // dropped: alpha 0x180 becomes 0x80, blend 9 becomes 1, layer 0x105 becomes 5, colour mode 6
    // becomes 2 and pause mode 7 becomes 3.
    auto s = start(SprtScript()
                       .op(0, 49, {sF(0.1f), sF(0.2f), sF(0.3f)})
                       .op(0, 50, {sF(2), sF(3)})
                       .op(0, 51, {sI(0x180)})
                       .op(0, 61)
                       .op(0, 65, {sPair(1, 2)})
                       .op(0, 66, {sI(9)})
                       .op(0, 68, {sI(0x105)})
                       .op(0, 73, {sI(1)})
                       .op(0, 74, {sI(1)})
                       .op(0, 77, {sI(0x22)})
                       .op(0, 80, {sI(6)})
                       .op(0, 82, {sI(1)})
                       .op(0, 85, {sI(1)})
                       .op(0, 89, {sI(1)})
                       .op(0, 99, {sI(1)})
                       .op(0, 111, {sI(7)})
                       .op(0, 112, {sI(1)})
                       .op(0, 103, {sF(30), sF(40)})
                       .op(0, 106, {sF(2), sF(0.5f)}));
    EXPECT_FLOAT_EQ(s->m_rot.y, 0.2f);
    // Op 61 turned the 2 set by op 50 negative and also set the mirror bit.
    EXPECT_FLOAT_EQ(s->m_scale.x, -2);
    EXPECT_TRUE(s->m_flags & kSprtMirrorX);
    EXPECT_EQ(s->m_color >> 24, 0x80u);
    EXPECT_EQ((s->m_flags >> kSprtAnchorXShift) & 3, 1u);
    EXPECT_EQ((s->m_flags >> kSprtAnchorYShift) & 3, 2u);
    EXPECT_EQ((s->m_flags & kSprtBlendMask) >> kSprtBlendShift, 1u);
    EXPECT_EQ(s->m_layer, 5);
    EXPECT_TRUE(s->m_flags & kSprtNoDepthWrite);
    EXPECT_TRUE(s->m_flags & kSprtFollowCamera);
    EXPECT_EQ(s->m_color2 >> 24, 0x22u);
    EXPECT_EQ((s->m_flags & kSprtColorModeMask) >> kSprtColorModeShift, 2u);
    EXPECT_TRUE(s->m_flags & kSprtOrient);
    EXPECT_TRUE(s->m_flags & kSprtFlag31);
    EXPECT_TRUE(s->m_flags2 & kSprt2Point);
    EXPECT_TRUE(s->m_flags2 & kSprt2ScreenUv);
    EXPECT_EQ(s->pauseMode(), 3);
    EXPECT_TRUE(s->m_flags2 & kSprt2NoParent);
    EXPECT_EQ(s->renderType(), 14);
    EXPECT_FLOAT_EQ(s->m_size.y, 40);
    EXPECT_FLOAT_EQ(s->m_uvScale.y, 0.5f);
}

TEST_F(SprtScriptTest, VisibilityAndTimerOps) {
    auto s = start(SprtScript().op(0, 72, {sI(0)}).op(3, 75, {sI(2)}).op(4, 8, {sI(I0), sI(1)}));
    EXPECT_FALSE(s->m_flags & kSprtVisible);
    // Op 75 at 3 steps the clock back 2: the op at 4 runs 3 frames later than it would have.
    int runs = 0;
    while (s->m_i[0] == 0 && runs < 20) {
        s->runScript();
        ++runs;
    }
    // Run 3 sees clock 3, drops to 1 and ticks to 2. Runs 4, 5 and 6 see 2, 3 and 4, so the op at
    // time 4 comes in run 6 instead of run 4. Op 75 lies behind by then and is not run again.
    EXPECT_EQ(runs, 6);
}

// Op 75 steps the clock back n frames, scaled by the game speed like every timer change.
TEST_F(SprtScriptTest, TimerBackFollowsTheGameSpeedForAnyCount) {
    struct Case {
        float speed;
        int n;
        int runs;  // runs until the op at time 4 has run
    } cases[] = {{1.0f, 2, 6}, {0.5f, 2, 10}, {1.0f, 0, 4}, {1.0f, -3, 3}};
    for (const Case& c : cases) {
        g_gameSpeed = c.speed;
        auto s = start(SprtScript().op(3, 75, {sI(c.n)}).op(4, 8, {sI(I0), sI(1)}));
        int runs = 0;
        while (s->m_i[0] == 0 && runs < 40) {
            s->runScript();
            ++runs;
        }
        EXPECT_EQ(runs, c.runs) << c.speed << " " << c.n;
    }
    // The most negative count moves the clock far ahead; it must not overflow on the way.
    g_gameSpeed = 1.0f;
    auto s = start(SprtScript().op(0, 75, {sI(INT32_MIN)}).op(30000, 8, {sI(I0), sI(1)}));
    // Going back by -2147483648 means going ahead by 2147483648, which does not fit an int32_t;
    // the clock's fraction holds it as a float.
    EXPECT_GT(s->m_timer.m_frac, 2.0e9f);
    EXPECT_EQ(s->m_i[0], 1) << "the later instruction ran in the same frame";
}

TEST_F(SprtScriptTest, EntityPositionMovesIntoTheScriptPosition) {
    auto s = std::make_unique<SprtInf>();
    s->m_entityPos = {5, 6, 7};
    s->startScript(anm.group(), anm.add(SprtScript().op(0, 83)));
    // Op 83 moves the value and clears its source, so the sum of the two positions is the same
    // before and after.
    EXPECT_FLOAT_EQ(s->m_scriptPos.y, 6);
    EXPECT_FLOAT_EQ(s->m_entityPos.y, 0);
}

TEST_F(SprtScriptTest, ChildOpsAskTheManager) {
    int child = anm.add(SprtScript().op(0, 6, {sI(I0), sI(42)}));
    auto s = start(SprtScript()
                       .op(0, 88, {sI(child)})
                       .op(0, 90, {sI(child)})
                       .op(0, 91, {sI(child)})
                       .op(0, 92, {sI(child)})
                       .op(0, 95, {sI(child)})
                       .op(0, 96, {sI(child), sF(3), sF(4)})
                       .op(0, 97, {sI(child), sF(5), sF(6)}));
    ASSERT_EQ(children.size(), 7u);
    // The flag values recorded for ops 88, 90, 91, 92, 95, 96 and 97, in script order.
    const int flags[] = {0, 4, 2, 6, -1, 0, -1};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(children[k].flags, flags[k]) << k;
        EXPECT_EQ(children[k].parent, s.get());
        EXPECT_EQ(children[k].made->m_i[0], 42) << "the child ran its first frame";
    }
    // Ops 96 and 97 carry an x and a y besides the script number; they end up in the child's
    // second offset.
    EXPECT_FLOAT_EQ(children[5].made->m_offset2.x, 3);
    EXPECT_FLOAT_EQ(children[6].made->m_offset2.y, 6);
}

// A script whose first frame creates a child running the same script would nest runs without
// end; the nesting is bounded and the deepest script stops with a log line.
TEST_F(SprtScriptTest, SelfCreatingScriptNestsOnlySoDeep) {
    g_log.clear();
    for (int op : {88, 95, 96}) {
        children.clear();
        // The index the next script will get, taken beforehand so the script can name itself as
        // its child. The ASSERT on add() confirms the guess.
        const int n = (int)anm.scripts.size();
        SprtScript sc;
        if (op == 96) sc.op(0, op, {sI(n), sF(1), sF(2)});
        else sc.op(0, op, {sI(n)});
        ASSERT_EQ(anm.add(sc.op(0, 6, {sI(I0), sI(5)})), n);
        auto s = start(n);
        EXPECT_TRUE(s->hasScript()) << op;
        EXPECT_EQ(s->m_i[0], 5) << op;
        // The outermost run counts as a level too, so there is one child fewer than
        // kSprtMaxNesting.
        ASSERT_EQ(children.size(), (size_t)kSprtMaxNesting - 1) << op;
        // A child is listed after its own first run has returned, so the innermost one comes first
        // and the direct child of s comes last.
        EXPECT_FALSE(children.front().made->hasScript()) << "the deepest one stopped, op " << op;
        EXPECT_TRUE(children.back().made->hasScript()) << op;
        EXPECT_NE(std::strstr(g_log.m_text, "creates children too deeply"), nullptr) << op;
    }
}

// Two such child ops double the sprites at every level; the sprites one run creates are bounded.
TEST_F(SprtScriptTest, SelfDoublingScriptCreatesOnlySoManyAtOnce) {
    g_log.clear();
    const int n = (int)anm.scripts.size();
    ASSERT_EQ(anm.add(SprtScript().op(0, 88, {sI(n)}).op(0, 91, {sI(n)})), n);
    auto s = start(n);
    // Each script would create two copies of itself, so the depth limit alone would still allow a
    // number that doubles per level. The total for one outermost run is limited separately.
    EXPECT_EQ(children.size(), (size_t)kSprtMaxChildrenPerRun);
    EXPECT_FALSE(s->hasScript()) << "its second child op came after the limit";
    // The count starts again with the next outermost run.
    children.clear();
    // The inner add() runs first and gives the child's number, a script that creates nothing. One
    // child must be possible again after the limit was used up above.
    auto t = start(anm.add(SprtScript().op(0, 88, {sI(anm.add(SprtScript().op(0, 0)))})));
    EXPECT_EQ(children.size(), 1u);
    EXPECT_TRUE(t->hasScript());
}

TEST_F(SprtScriptTest, RestartForgetsWhereTheLastInterruptCameFrom) {
    int a = anm.add(SprtScript().op(0, 63).op(0, 64, {sI(5)}).op(0, 63));
    int b = anm.add(SprtScript().op(0, 81).op(0, 6, {sI(I0), sI(1)}));
    auto s = start(a);
    s->interrupt(5);
    s->runScript();
    // Taking the interrupt stored the place to return to, a pointer into script a. If the restart
    // kept it, op 81 in script b would jump into the other script.
    ASSERT_NE(s->m_savedIp, nullptr);
    ASSERT_NE(s->restartScript(anm.group(), b), nullptr);
    EXPECT_EQ(s->m_i[0], 1) << "op 81 with no place to return to does nothing";
    EXPECT_TRUE(s->hasScript());
}

TEST_F(SprtScriptTest, StageCameraIsReadAndFollowed) {
    camPos = {1, 2, 3};
    camDir = {0, 0, 1};
    camMove = {0.5f, 0, 0};
    auto s = start(SprtScript()
                       .op(0, 7, {sVarF(F0), sVarF(10017)})
                       .op(0, 7, {sVarF(F1), sVarF(10021)})
                       .op(0, 74, {sI(1)}));
    // Id 10017 reads the camera position's y and 10021 the z of its direction.
    EXPECT_FLOAT_EQ(s->m_f[0], 2);
    EXPECT_FLOAT_EQ(s->m_f[1], 1);
    // The camera's movement is added once a frame, frame 0 included, so the start alone gives 0.5
    // and the first run makes it 1.0.
    EXPECT_FLOAT_EQ(s->m_entityPos.x, 0.5f);
    s->runScript();
    EXPECT_FLOAT_EQ(s->m_entityPos.x, 1.0f);
}

TEST_F(SprtScriptTest, UnknownOpcodesAreSkipped) {
    SprtScript sc;
    sc.op(0, 113).op(0, -7).op(0, 6, {sI(I0), sI(3)});
    auto s = start(sc);
    // An unknown opcode is stepped over by the size in its header, so the instruction after it
    // still runs.
    EXPECT_EQ(s->m_i[0], 3);
}

// ------------------------------------------------------------ bad scripts

struct BadScriptCase {
    const char* what;
    std::vector<uint8_t> bytes;
};

// Builds the script, then overwrites the size of the instruction that starts at byte `at`. The
// size is the 16-bit value 2 bytes into the header. The caller must give an offset where an
// instruction really starts.
std::vector<uint8_t> withSize(SprtScript sc, size_t at, uint16_t size) {
    std::vector<uint8_t> b = sc.build();
    std::memcpy(b.data() + at + 2, &size, 2);
    return b;
}

TEST(SprtCheckScript, RejectsBrokenScripts) {
    std::vector<BadScriptCase> cases;
    cases.push_back({"size 0", withSize(SprtScript().op(0, 6, {sI(I0), sI(1)}), 0, 0)});
    cases.push_back({"size past the end", withSize(SprtScript().op(0, 6, {sI(I0), sI(1)}), 0, 400)});
    cases.push_back({"size not a multiple of 4", withSize(SprtScript().op(0, 6, {sI(I0), sI(1)}), 0, 18)});
    // An op 6 with its two parameters takes 16 bytes; 12 has room for one of them. The op behind
    // it gives the walk something to land in.
    cases.push_back(
        {"too short for its parameters", withSize(SprtScript().op(0, 6, {sI(I0), sI(1)}).op(0, 0), 0, 12)});
    cases.push_back({"no terminator", SprtScript().op(0, 6, {sI(I0), sI(1)}).noEnd().build()});
    cases.push_back({"jump past the end", SprtScript().op(0, 4, {sI(400), sI(0)}).build()});
    cases.push_back({"jump backwards out", SprtScript().op(0, 4, {sI(-8), sI(0)}).build()});
    // 4 bytes are half a header, so no instruction can start there.
    cases.push_back({"jump into an instruction",
                     SprtScript().op(0, 6, {sI(I0), sI(1)}).op(0, 4, {sI(4), sI(0)}).build()});
    cases.push_back({"compare jump out", SprtScript().op(0, 28, {sI(0), sI(0), sI(1000), sI(0)}).build()});
    cases.push_back({"counter jump out", SprtScript().op(0, 5, {sI(3), sI(1000), sI(0)}).build()});
    // Counts written as literals are refused here already. Counts that come from a variable can be
    // judged at run time only, which UncheckedBrokenScriptsStopWithALogLine covers.
    cases.push_back({"ring of 1 pair", SprtScript().op(0, 84, {sI(1)}).build()});
    cases.push_back({"arc of a negative count", SprtScript().op(0, 101, {sI(-5)}).build()});
    cases.push_back({"circle of 2 segments", SprtScript().op(0, 104, {sF(10), sI(2)}).build()});
    cases.push_back({"outline of 0 segments", SprtScript().op(0, 105, {sF(10), sI(0)}).build()});
    cases.push_back({"empty", {}});
    cases.push_back({"half a header", {0xFF, 0xFF, 8, 0}});
    for (const BadScriptCase& c : cases) {
        const char* why = nullptr;
        // Starts at 99 to prove that a refused script sets the length to 0 and does not just leave
        // it alone.
        uint32_t len = 99;
        EXPECT_EQ(sprtCheckScript(c.bytes.data(), (uint32_t)c.bytes.size(), &len, &why), -1) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
        EXPECT_EQ(len, 0u) << c.what;
    }
}

TEST(SprtCheckScript, AcceptsSoundScriptsAndMeasuresThem) {
    SprtScript sc;
    sc.label("a")
        .op(0, 3, {sI(0)})
        .op(0, 84, {sI(8)})
        .op(0, 104, {sF(3), sVar(I0)})
        .op(1, 28, {sVar(I0), sI(0), sAt("a"), sI(0)});
    sc.op(1, 113);  // unknown opcodes are skipped, not refused
    std::vector<uint8_t> b = sc.build();
    size_t len = b.size();
    // In a file other data follows a script, so the check must stop at the terminator and report
    // that length, whatever the bytes after it hold.
    b.resize(len + 40, 0xEE);  // the rest of the file after the script
    uint32_t got = 0;
    // The reason may be left out by passing nullptr.
    EXPECT_EQ(sprtCheckScript(b.data(), (uint32_t)b.size(), &got, nullptr), 0);
    EXPECT_EQ(got, len);
}

// Puts raw bytes straight into the script list, past the load check, so that the interpreter
// itself has to notice the damage. The log starts empty in each test, and logged() looks for a
// fragment of the expected line in it.
class SprtBadRunTest : public SprtEnvTest {
protected:
    // Starts raw bytes as script 0 without any check and runs it a few frames.
    std::unique_ptr<SprtInf> startRaw(std::vector<uint8_t> bytes) {
        anm.scripts.push_back(std::move(bytes));
        return start((int)anm.scripts.size() - 1);
    }
    bool logged(const char* what) { return std::strstr(g_log.m_text, what) != nullptr; }
    void SetUp() override {
        SprtEnvTest::SetUp();
        // Cleared after the base set-up, so lines written during it cannot be mistaken for the
        // script's own.
        g_log.clear();
    }
};

TEST_F(SprtBadRunTest, UncheckedBrokenScriptsStopWithALogLine) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"size 0", withSize(SprtScript().op(0, 6, {sI(I0), sI(1)}), 0, 0), "bad instruction size"});
    cases.push_back({"size past the end", withSize(SprtScript().op(0, 6, {sI(I0), sI(1)}), 0, 1000),
                     "bad instruction size"});
    cases.push_back(
        {"no terminator", SprtScript().op(0, 6, {sI(I0), sI(1)}).noEnd().build(), "runs past its end"});
    cases.push_back(
        {"jump out", SprtScript().op(0, 4, {sI(4000), sI(0)}).build(), "jump outside the script"});
    cases.push_back({"loop within a frame", SprtScript().label("l").op(0, 4, {sAt("l"), sI(0)}).build(),
                     "loops without waiting"});
    cases.push_back(
        {"division by zero", SprtScript().op(0, 14, {sI(I0), sI(0)}).build(), "integer division by zero"});
    // The divisor is I1, which is 0 in a newly started sprite. The load check could not see this,
    // so the interpreter has to test the value it has read.
    cases.push_back({"remainder by zero", SprtScript().op(0, 26, {sI(I0), sI(4), sVar(I1)}).build(),
                     "integer division by zero"});
    cases.push_back({"ring from a variable", SprtScript().op(0, 84, {sVar(I0)}).build(), "bad pair count"});
    cases.push_back(
        {"circle from a variable", SprtScript().op(0, 105, {sF(4), sVar(I0)}).build(), "bad segment count"});
    for (Case& c : cases) {
        g_log.clear();
        // The start runs frame 0, so the script has already stopped when start returns.
        auto s = startRaw(c.bytes);
        EXPECT_FALSE(s->hasScript()) << c.what;
        EXPECT_EQ(s->runScript(), 1) << c.what;
        EXPECT_TRUE(logged(c.line)) << c.what << ": " << g_log.m_text;
    }
}

// Sound scripts with seeded corruptions, run unchecked for a few frames with interrupts: nothing
// may crash or hang, the game speed comes back after every run, and a script the load check
// accepts never stops for a broken structure at run time.
TEST_F(SprtBadRunTest, CorruptedScriptsRunSafelyAndTheCheckAgreesWithTheRun) {
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(SprtScript()
                        .op(0, 3, {sI(0)})
                        .label("l")
                        .op(0, 6, {sI(I0), sI(3)})
                        .op(0, 9, {sVarF(F0), sVarF(10012)})
                        .op(1, 56, {sI(4), sI(1), sF(1), sF(2), sF(3)})
                        .op(1, 5, {sVar(I0), sAt("l"), sI(1)})
                        .op(2, 63)
                        .op(2, 64, {sI(1)})
                        .op(2, 84, {sI(4)})
                        .op(3, 81)
                        .build());
    seeds.push_back(SprtScript()
                        .op(0, 67, {sI(10)})
                        .op(0, 101, {sI(3)})
                        .op(0, 104, {sF(3), sI(8)})
                        .op(1, 40, {sI(I1), sVar(10022)})
                        .op(1, 24, {sI(I2), sVar(I1), sVar(I0)})
                        .op(1, 30, {sVar(I1), sI(0), sI(0), sI(0)})
                        .op(2, 88, {sI(0)})
                        .op(2, 102, {sI(0), sI(2)})
                        .op(2, 64, {sI(-1)})
                        .op(3, 69)
                        .build());
    anm.addImage(0, 0, 8, 8);
    // A fixed seed makes the sequence the same in every run, so the mutation number in a failure
    // message is enough to reproduce it.
    uint32_t lcg = 12345;
    auto next = [&]() {
        lcg = lcg * 1103515245u + 12345u;
        // The low bits of such a generator repeat after few steps, so they are shifted out before
        // the remainders are taken.
        return lcg >> 8;
    };
    const char* structural[] = {"bad instruction size", "runs past its end", "jump outside the script",
                                "looking for a label"};
    int accepted = 0;
    for (int k = 0; k < 4000; ++k) {
        std::vector<uint8_t> b = seeds[k % seeds.size()];
        const int edits = 1 + (int)(next() % 4);
        for (int e = 0; e < edits; ++e) {
            // b must not be empty here, or the remainder would divide by zero. Cutting at 0 can
            // empty it, which is why a zero byte is put back at the end of each edit.
            const uint32_t at = next() % b.size();
            switch (next() % 4) {
                case 0: b[at] = (uint8_t)next(); break;                // any byte
                case 1: b[at & ~3u] = (uint8_t)(next() % 120); break;  // an opcode or size byte
                case 2: b.resize(at); break;                           // cut short
                default: b[at] ^= (uint8_t)(1u << (next() % 8)); break;
            }
            if (b.empty()) b.push_back(0);
        }
        uint32_t len = 0;
        const bool ok = sprtCheckScript(b.data(), (uint32_t)b.size(), &len, nullptr) == 0;
        accepted += ok;
        g_log.clear();
        // The parity of k picks the seed script as well as the speed: the first script runs at
        // 1.0, the second at 0.25.
        g_gameSpeed = (k & 1) ? 0.25f : 1.0f;
        children.clear();
        auto s = startRaw(b);
        for (int f = 0; f < 12 && s->hasScript(); ++f) {
            // Runs 3, 7 and 11 get an interrupt numbered 1 to 3. The first seed has label 1 and
            // the second the catch-all -1, so found and missing labels both occur.
            if (f % 4 == 3) s->interrupt(1 + (int)(next() % 3));
            s->runScript();
            ASSERT_EQ(g_gameSpeed, (k & 1) ? 0.25f : 1.0f) << "mutation " << k;
            for (ChildCall& c : children) c.made->runScript();
        }
        if (ok) {
            // The check promises a sound structure and nothing more. An accepted script may still
            // stop for a zero divisor, a bad count from a variable or a loop without a wait, so
            // those lines are not in the list.
            for (const char* line : structural)
                EXPECT_FALSE(logged(line)) << "mutation " << k << " passed the check but: " << g_log.m_text;
        }
        // Drops the children of this round, which would otherwise pile up over 4000 rounds.
        made.clear();
    }
    // If the check refused nearly everything, the comparison above would pass without having
    // tested anything.
    EXPECT_GT(accepted, 200) << "the mutations should leave some scripts sound";
}

TEST_F(SprtBadRunTest, BrokenScriptFoundWhileLookingForALabel) {
    std::vector<uint8_t> b = SprtScript().op(0, 63).op(0, 0).op(0, 64, {sI(3)}).build();
    uint16_t zero = 0;
    // Op 63 has no parameters and takes 8 bytes, so the op 0 starts at 8 and its size lies at 10.
    std::memcpy(b.data() + 8 + 2, &zero, 2);  // the op 0 has size 0
    auto s = startRaw(b);
    // The wait comes before the damaged instruction, so the start does not notice it. The search
    // for label 3 has to walk over it and finds a size that would never move it forward.
    ASSERT_TRUE(s->hasScript());
    s->interrupt(3);
    EXPECT_EQ(s->runScript(), 1);
    EXPECT_TRUE(logged("looking for a label"));
}

}  // namespace
