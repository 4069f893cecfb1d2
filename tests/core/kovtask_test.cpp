/*
 * Runs single passes over a controller's calc and draw chains and checks three things: the order
 * of calls, the value the pass reports, and which tasks are still linked afterwards. Scripted
 * records stand behind the tasks; each callback returns its next code, may change the chain from
 * inside the pass, and writes to one shared log that the tests compare. The controller keeps raw
 * pointers to these records, so a record has to outlive the controller or be cut first. Later
 * tests cover shut-down, tasks embedded in other objects, and adding tasks from a second thread.
 */
#include "core/kovtask.h"
#include "core/kovthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A task whose callback returns scripted codes (the last one repeats) and may run an action;
// every call is appended to a shared log as "<name>" (callback) or "<name>~" (removal).
struct Rec {
    std::string name;
    std::vector<int> codes;
    size_t next = 0;
    std::function<void(Rec&)> action;
    std::function<void(Rec&)> onCutAction;
    std::vector<std::string>* log = nullptr;
    // Nothing resets this pointer when the task is cut; linked() compares it as an address without
    // following it, so it can still be asked about a freed task.
    funcChainInf* task = nullptr;
    int calls = 0, cuts = 0;

    static int run(void* u) {
        Rec& r = *static_cast<Rec*>(u);
        r.calls++;
        if (r.log) r.log->push_back(r.name);
        // The index is clamped to the last entry, so {2, 2, 1} yields 2, 2, 1, 1 and so on, and an
        // empty script yields 1. The code is chosen before the action runs, so an action cannot
        // change what this call returns.
        int code = r.codes.empty() ? 1 : r.codes[std::min(r.next, r.codes.size() - 1)];
        r.next++;
        if (r.action) r.action(r);
        return code;
    }
    static int removed(void* u) {
        Rec& r = *static_cast<Rec*>(u);
        r.cuts++;
        if (r.log) r.log->push_back(r.name + "~");
        if (r.onCutAction) r.onCutAction(r);
        return 0;
    }
};

struct Chains : ::testing::Test {
    std::vector<std::string> log;
    // Held by pointer because each task keeps the address of its record: the vector may grow, even
    // in the middle of a pass, without moving a record.
    std::vector<std::unique_ptr<Rec>> recs;
    FuncCtrlInf ctrl;  // last: its shut-down pass still calls into the records

    // Creates a record and registers it with the controller, which makes the task itself and hands
    // back a pointer to it. The returned reference stays valid until the fixture is destroyed.
    Rec& add(bool calc, const std::string& name, int prio, std::vector<int> codes, bool active = true) {
        recs.push_back(std::make_unique<Rec>());
        Rec& r = *recs.back();
        r.name = name;
        r.codes = std::move(codes);
        r.log = &log;
        r.task = calc ? (active ? ctrl.addCalcActive(Rec::run, &r, prio)
                                : ctrl.addCalcInactive(Rec::run, &r, prio))
                      : (active ? ctrl.addDrawActive(Rec::run, &r, prio)
                                : ctrl.addDrawInactive(Rec::run, &r, prio));
        // Set on every task made here, so a removal shows up in the cuts counter and as "name~" in
        // the log.
        r.task->m_onCut = Rec::removed;
        return r;
    }
    bool linked(const Rec& r) const {
        // The walk starts behind each root, so the roots themselves are not matched, and both
        // chains are searched because a record does not know which one it joined.
        for (const funcChainInf* root : {&ctrl.m_calcRoot, &ctrl.m_drawRoot})
            for (const funcChainNode* n = root->m_node.m_next; n; n = n->m_next)
                if (n->m_owner == r.task) return true;
        return false;
    }
};

// One task "t" (codes as given) between "a" (before) and "b" (after), one pass in a chain.
struct CodeCase {
    const char* what;
    bool calc;
    std::vector<int> codes;
    int report;
    bool tLinked;
    const char* order;  // the pass's calls
};

// The tasks "a" and "b" around "t" show whether the pass got past it: a missing "b" means that the
// code ended the pass early.
class ResultCodes : public Chains, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ResultCodes, ActAsTheTableSays) {
    const CodeCase& c = GetParam();
    add(c.calc, "a", 1, {1});
    Rec& t = add(c.calc, "t", 2, c.codes);
    add(c.calc, "b", 3, {1});
    int report = c.calc ? ctrl.runCalc() : ctrl.runDraw();
    std::string order;
    // A space follows every name, the last one included, which is why the expected strings in the
    // table end with a space.
    for (auto& s : log) order += s + " ";
    EXPECT_EQ(report, c.report) << c.what;
    EXPECT_EQ(linked(t), c.tLinked) << c.what;
    EXPECT_EQ(order, c.order) << c.what;
}

// The report counts tasks passed, not calls: {2, 2, 1} calls t three times and still gives 3, and
// after code 6 the count starts again, so a running twice also gives 3. Codes that end the pass
// replace the count: 3 gives 1, 4 gives 0 and 5 gives -1. Code 7 leaves the task linked although
// its removal callback ran.
INSTANTIATE_TEST_SUITE_P(
    Table, ResultCodes,
    ::testing::Values(CodeCase{"calc 0 removes, counts", true, {0}, 3, false, "a t b "},
                      CodeCase{"calc 1 goes on", true, {1}, 3, true, "a t b "},
                      CodeCase{"calc 2 repeats until another code", true, {2, 2, 1}, 3, true, "a t t t b "},
                      CodeCase{"calc 3 stops with 1", true, {3}, 1, true, "a t "},
                      CodeCase{"calc 4 quits", true, {4}, 0, true, "a t "},
                      CodeCase{"calc 5 restarts", true, {5}, -1, true, "a t "},
                      CodeCase{"calc 6 restarts the pass once", true, {6, 1}, 3, true, "a t a t b "},
                      CodeCase{"calc 7 calls the removal callback", true, {7}, 3, true, "a t t~ b "},
                      CodeCase{"calc 8 quits", true, {8}, 0, true, "a t "},
                      CodeCase{"calc 9 goes on", true, {9}, 3, true, "a t b "},
                      CodeCase{"calc -1 goes on", true, {-1}, 3, true, "a t b "},
                      CodeCase{"draw 0 removes", false, {0}, 3, false, "a t b "},
                      CodeCase{"draw 2 repeats", false, {2, 1}, 3, true, "a t t b "},
                      CodeCase{"draw 3 stops with 1", false, {3}, 1, true, "a t "},
                      CodeCase{"draw 4 quits", false, {4}, 0, true, "a t "},
                      CodeCase{"draw 5 restarts", false, {5}, -1, true, "a t "},
                      CodeCase{"draw 6 ignored", false, {6}, 3, true, "a t b "},
                      CodeCase{"draw 7 ignored", false, {7}, 3, true, "a t b "},
                      CodeCase{"draw 8 ignored", false, {8}, 3, true, "a t b "}));

// Lower numbers run first and negative ones are allowed. A new task goes in front of those with
// the same priority, so y, added after x at 5, runs before it.
TEST_F(Chains, EqualPrioritiesRunLastAddedFirst) {
    add(true, "x", 5, {1});
    add(true, "y", 5, {1});
    add(true, "z", 4, {1});
    add(true, "w", -3, {1});
    EXPECT_EQ(ctrl.runCalc(), 4);
    EXPECT_EQ(log, (std::vector<std::string>{"w", "z", "y", "x"}));
}

TEST_F(Chains, InactiveTasksCountButDoNotRunAndTasksWithoutCallbackDoNotCount) {
    Rec& off = add(true, "off", 1, {1}, false);
    funcChainInf bare;  // no callback, embedded
    ctrl.addCalc(&bare, 2);
    EXPECT_EQ(ctrl.runCalc(), 1);
    EXPECT_EQ(off.calls, 0);
    // The task lives on this stack frame while the controller belongs to the fixture and is
    // destroyed later, so it must be unlinked before the test returns.
    ctrl.cut(&bare);
}

// With nothing to count the result is 0, the same value that codes 4 and 8 give, so a caller
// cannot tell an empty chain from a request to quit.
TEST_F(Chains, EmptyOrCallbackLessChainReportsQuit) {
    EXPECT_EQ(ctrl.runCalc(), 0);
    funcChainInf bare;
    ctrl.addCalc(&bare, 1);
    EXPECT_EQ(ctrl.runCalc(), 0);
    ctrl.cut(&bare);
}

// Code 2 alone would repeat forever here, since the last scripted code is used again and again.
// The active flag is checked between repeats, so clearing it in the third call ends the loop, and
// the task still counts as passed.
TEST_F(Chains, CodeTwoStopsWhenTheTaskDeactivatesItself) {
    Rec& t = add(true, "t", 1, {2});
    t.action = [](Rec& r) {
        if (r.calls == 3) r.task->setActive(false);
    };
    EXPECT_EQ(ctrl.runCalc(), 1);
    EXPECT_EQ(t.calls, 3);
}

TEST_F(Chains, ATaskMayRemoveItselfOrItsSuccessorDuringThePass) {
    Rec& a = add(true, "a", 1, {1});
    Rec& b = add(true, "b", 2, {1});
    Rec& c = add(true, "c", 3, {1});
    Rec& d = add(true, "d", 4, {1});
    a.action = [this](Rec& r) { ctrl.cut(r.task); };          // itself (heap task, freed by the pass)
    // c is unlinked while b is running, just before the walk would reach it, so the pass has to
    // move its saved position on to d.
    b.action = [this, &c](Rec&) { ctrl.cutLocked(c.task); };  // the next one
    EXPECT_EQ(ctrl.runCalc(), 3);                             // a, b and d were passed
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_FALSE(linked(a));
    EXPECT_FALSE(linked(c));
    EXPECT_TRUE(linked(b));
    EXPECT_TRUE(linked(d));
    EXPECT_EQ(ctrl.runCalc(), 2);
}

// The removal callback of an effect deletes the effect and cuts its own task: neither code 7
// nor the shut-down pass may touch the task afterwards (run under ASan).
TEST_F(Chains, RemovalCallbackThatCutsItsOwnTaskIsSafe) {
    // The script would return 2 on a second call, so a task that wrongly stayed in the chain would
    // show up as repeating. A single cut is expected because cutting from inside the removal
    // callback does not call that callback again.
    Rec& t = add(true, "t", 1, {7, 2});
    t.onCutAction = [this](Rec& r) { ctrl.cut(r.task); };
    add(true, "b", 2, {1});
    EXPECT_EQ(ctrl.runCalc(), 2);
    EXPECT_FALSE(linked(t));
    EXPECT_EQ(t.cuts, 1);
    EXPECT_EQ(ctrl.runCalc(), 1);
}

// The repeat asked for by code 2 is dropped once the task is gone; the pass still counts it, hence
// a report of 1.
TEST_F(Chains, TaskCutInsideItsCallbackReturningTwoRunsOnce) {
    Rec& t = add(true, "t", 1, {2});
    t.action = [this](Rec& r) { ctrl.cut(r.task); };
    EXPECT_EQ(ctrl.runCalc(), 1);
    EXPECT_EQ(t.calls, 1);
}

TEST_F(Chains, OwnerFreedInsideItsCallbackWithEmbeddedTask) {
    struct Owner {
        funcChainInf task{run};
        FuncCtrlInf* ctrl;
        static int run(void* u) {
            auto* o = static_cast<Owner*>(u);
            // The cut has to come before the delete, because the chain node is part of the owner
            // and would otherwise stay linked in freed memory. After the return the pass may not
            // read the task at all.
            o->ctrl->cut(&o->task);
            delete o;
            return 0;
        }
    };
    auto* o = new Owner;
    o->ctrl = &ctrl;
    o->task.m_user = o;
    o->task.setActive(true);
    ctrl.addCalc(&o->task, 1);
    add(true, "b", 2, {1});
    EXPECT_EQ(ctrl.runCalc(), 2);
    // The owner's callback does not write to the log, so b stands alone although two tasks were
    // counted.
    EXPECT_EQ(log, std::vector<std::string>{"b"});
}

// A task linked between the running task and the cursor waits for the next pass, as does one
// linked behind the walk; a task linked further on runs in this pass.
TEST_F(Chains, TaskAddedDuringThePassRunsFromTheNextPassUnlessAheadOfTheCursor) {
    Rec& a = add(true, "a", 2, {1});
    add(true, "z", 9, {1});
    a.action = [this](Rec& r) {
        // Limits the additions to the first pass. At that moment the cursor already stands on z
        // (9): "early" (1) and "late" (3) land before it and are missed, while "last" (10) lands
        // behind it and is reached, giving 3 calls.
        if (r.calls == 1) {
            add(true, "early", 1, {1});
            add(true, "late", 3, {1});
            add(true, "last", 10, {1});
        }
    };
    EXPECT_EQ(ctrl.runCalc(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "z", "last"}));
    log.clear();
    EXPECT_EQ(ctrl.runCalc(), 5);
    EXPECT_EQ(log, (std::vector<std::string>{"early", "a", "late", "z", "last"}));
}

TEST_F(Chains, OnRegisterResultIsReturnedAndCleared) {
    funcChainInf t(Rec::run);
    // Static because the lambda captures nothing. The first registration returns 1 + 40 = 41, and
    // the callback is cleared afterwards.
    static int registered;
    registered = 0;  // a repeated run counts afresh
    t.m_onRegister = [](void*) { return ++registered + 40; };
    EXPECT_EQ(ctrl.addCalc(&t, 1), 41);
    EXPECT_EQ(t.m_onRegister, nullptr);
    ctrl.cut(&t);
}

TEST_F(Chains, CuttingRootsUnlinkedOrForeignTasksDoesNothing) {
    Rec& a = add(true, "a", 1, {1});
    funcChainInf loose(Rec::run);
    ctrl.cut(&loose);
    ctrl.cut(&ctrl.m_calcRoot);
    ctrl.cut(nullptr);
    ctrl.cutLocked(nullptr);
    // A real cut sets the callback to null, as the embedded-task test shows, so an unchanged
    // m_func proves that the loose task was left alone.
    EXPECT_EQ(loose.m_func, Rec::run);
    EXPECT_TRUE(linked(a));
    EXPECT_EQ(ctrl.runCalc(), 1);
}

TEST_F(Chains, EmbeddedTaskIsUnlinkedNotFreed) {
    Rec r;
    r.log = &log;
    funcChainInf t(Rec::run);
    t.m_user = &r;
    t.setActive(true);
    ctrl.addDraw(&t, 3);
    ctrl.cut(&t);
    // The object can still be read after the cut because the caller owns it; the controller just
    // clears the callback and the links.
    EXPECT_EQ(t.m_func, nullptr);
    EXPECT_EQ(t.m_node.m_prev, nullptr);
    EXPECT_EQ(ctrl.runDraw(), 0);
}

TEST_F(Chains, ShutdownCallsRemovalOfActiveCalcTasksOnlyThenEmptiesBoth) {
    // Static so that the shut-down lambda can reach it without a capture, and set to 0 again
    // because the value survives a repeated run in the same process.
    static int stops = 0;
    stops = 0;
    ctrl.m_onShutdown = [] { stops++; };
    Rec& on = add(true, "on", 1, {1});
    Rec& off = add(true, "off", 2, {1}, false);
    Rec& draw = add(false, "draw", 1, {1});
    ctrl.shutdown();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(on.cuts, 1);
    EXPECT_EQ(on.calls, 0);
    EXPECT_EQ(off.cuts, 0);
    EXPECT_EQ(draw.cuts, 0);
    EXPECT_EQ(ctrl.m_calcRoot.m_node.m_next, nullptr);
    EXPECT_EQ(ctrl.m_drawRoot.m_node.m_next, nullptr);
}

TEST(ChainsLifetime, DestructorRunsTheShutdownPass) {
    // Declared outside the inner block, since the controller's destructor still calls into it and
    // the counters are read after that.
    Rec r;
    {
        FuncCtrlInf ctrl;
        funcChainInf* t = ctrl.addCalcActive(Rec::run, &r, 1);
        t->m_onCut = Rec::removed;
        ctrl.addDrawActive(Rec::run, &r, 1);
    }
    EXPECT_EQ(r.cuts, 1);
    EXPECT_EQ(r.calls, 0);
}

}  // namespace

namespace {

// The counter can be a plain int because callbacks run on the thread that makes the pass; the
// loader thread just registers tasks.
int countCalls(void* u) {
    ++*static_cast<int*>(u);
    return 1;
}

// A loading thread adds tasks between two callbacks of the main thread's passes.
TEST(ChainsLocking, TasksAddedFromAnotherThreadWhilePassesRun) {
    initSharedLocks();
    int calls = 0;
    {
        FuncCtrlInf ctrl;
        // Added before the loader starts, so even the earliest pass has one task to count and the
        // lower bound of 1 holds.
        ctrl.addCalcActive(countCalls, &calls, 0);
        std::atomic<bool> done{false};
        std::thread loader([&] {
            for (int i = 0; i < 200; i++) ctrl.addCalcActive(countCalls, &calls, i % 7);
            done = true;
        });
        int passes = 0;
        // Goes on for at least ten passes even if the loader finishes at once, and for as long as
        // it is still adding.
        while (!done || passes < 10) {
            ASSERT_GE(ctrl.runCalc(), 1);
            passes++;
        }
        loader.join();
        // The earlier passes called the tasks an unknown number of times. With the loader joined
        // the chain is fixed, so one more pass must make exactly 1 + 200 = 201 calls.
        calls = 0;
        EXPECT_EQ(ctrl.runCalc(), 201);
        EXPECT_EQ(calls, 201);
    }
    deleteSharedLocks();
}

}  // namespace
