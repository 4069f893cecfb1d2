// Task chains: every object that lives from frame to frame runs as a calc task and usually a
// draw task, each chain sorted by ascending priority. One controller exists per (re)start,
// reached through g_funcCtrl.
#pragma once
#include <cstdint>

// The per-frame function and the two notifications of a task; all take the task's user object.
typedef int (*TaskFunc)(void* user);

class funcChainInf;

struct funcChainNode {
    funcChainInf* m_owner;
    funcChainNode* m_next;
    funcChainNode* m_prev;  // null: not linked (or the head of a chain)
};

enum : uint32_t {
    kTaskHeap = 0x1,    // the controller frees the task when it is removed
    kTaskActive = 0x2,  // only active tasks run
};

// Result codes of a task callback.
enum : int {
    kTaskCut = 0,          // remove the task, go on
    kTaskNext = 1,         // go on
    kTaskAgain = 2,        // run the same task again while it stays active
    kTaskStop = 3,         // stop the pass, report 1
    kTaskQuit = 4,         // stop the pass, report 0 (quit)
    kTaskRestart = 5,      // stop the pass, report -1 (restart)
    kTaskRestartPass = 6,  // calc only: run the pass again from the head
    kTaskCallCut = 7,      // calc only: call the removal callback, keep the task
    kTaskQuitCalc = 8,     // calc only: stop the pass, report 0
};

class funcChainInf {
public:
    int32_t m_priority;
    uint32_t m_flags;
    TaskFunc m_func;
    TaskFunc m_onRegister;  // called once when added; cleared after the call
    TaskFunc m_onCut;       // called by the shut-down pass and for result code 7
    funcChainNode m_node;
    void* m_user;

    funcChainInf();
    explicit funcChainInf(TaskFunc func);
    void clearFuncs();
    bool isActive() const { return (m_flags & kTaskActive) != 0; }
    void setActive(bool on) { m_flags = on ? (m_flags | kTaskActive) : (m_flags & ~kTaskActive); }
    // A new heap-owned task with the given callback, unlinked; null when allocation fails.
    static funcChainInf* create(TaskFunc func);
};

class FuncCtrlInf {
public:
    funcChainInf m_calcRoot;
    funcChainInf m_drawRoot;
    funcChainNode* m_cursor;  // the node the running pass visits next
    int32_t m_quitting;
    // Called first by the shut-down (the root stops its job thread there); may be null.
    void (*m_onShutdown)();
    // The task whose callback a pass is running. Removing it from inside its own callback
    // unlinks it at once, but the pass frees it (when heap-owned) only after the callback has
    // returned and never reads it again: its owner may be gone by then.
    funcChainInf* m_visiting;
    enum : int { kNotCut, kCutOnly, kCutAndFree };
    int m_visitingCut;

    FuncCtrlInf();
    ~FuncCtrlInf();
    FuncCtrlInf(const FuncCtrlInf&) = delete;
    FuncCtrlInf& operator=(const FuncCtrlInf&) = delete;

    // Link a task at a priority; returns the on-register callback's result (0 without one).
    int addCalc(funcChainInf* task, int32_t priority);
    int addDraw(funcChainInf* task, int32_t priority);
    // One pass over a chain: the report of the table of result codes, or the number of tasks
    // with a callback passed when the pass reaches the end of the chain.
    int runCalc();
    int runDraw();
    // Remove a task from whichever chain holds it (null, unlinked tasks and roots: nothing).
    void cut(funcChainInf* task);
    void cutLocked(funcChainInf* task);
    void cutAll(funcChainInf* root);
    // Last calc pass with only removal callbacks, then both chains emptied.
    void shutdown();

    // Create-and-add: a heap task with the callback and user object, active or not, linked at
    // the priority. Returns the task (null when allocation failed) for the owner to cut later.
    funcChainInf* addCalcActive(TaskFunc func, void* user, int32_t priority);
    funcChainInf* addDrawActive(TaskFunc func, void* user, int32_t priority);
    funcChainInf* addCalcInactive(TaskFunc func, void* user, int32_t priority);
    funcChainInf* addDrawInactive(TaskFunc func, void* user, int32_t priority);

private:
    int add(funcChainInf* root, funcChainInf* task, int32_t priority);
    int runPass(funcChainInf* root, bool calc);
    funcChainInf* addNew(bool calc, TaskFunc func, void* user, int32_t priority, bool active);
    // Runs one callback of the task with lock 0 released; *cut tells whether the task was
    // removed meanwhile (it must not be touched then).
    int callTask(funcChainInf* task, TaskFunc f, bool* cut);
};

extern FuncCtrlInf* g_funcCtrl;
