/*
 * Keeps two lists of callbacks in ascending priority, one for calculation and one for drawing, and
 * runs each as a pass in which return codes can repeat, cut or end things early. Callbacks run
 * with LOCK_TASKS released, so they may add or cut tasks, their own included. The shared m_cursor
 * and visiting record, which cut updates, keep the pass valid through that.
 */
#include "core/kovtask.h"

#include <new>

#include "core/kovthread.h"

FuncCtrlInf* g_funcCtrl = nullptr;

namespace {

void initTask(funcChainInf* t, TaskFunc func) {
    t->m_priority = 0;
    t->m_flags = 0;
    t->m_func = func;
    t->m_onRegister = nullptr;
    t->m_onCut = nullptr;
    t->m_node.m_owner = t;
    t->m_node.m_next = nullptr;
    t->m_node.m_prev = nullptr;
    t->m_user = nullptr;
}

bool chainHolds(funcChainInf* root, const funcChainNode* node) {
    // Compares addresses without reading through node; the root itself counts as held.
    for (const funcChainNode* n = &root->m_node; n; n = n->m_next)
        if (n == node) return true;
    return false;
}
}  // namespace

funcChainInf::funcChainInf() { initTask(this, nullptr); }
funcChainInf::funcChainInf(TaskFunc func) { initTask(this, func); }

void funcChainInf::clearFuncs() {
    m_func = nullptr;
    m_onRegister = nullptr;
    m_onCut = nullptr;
}

funcChainInf* funcChainInf::create(TaskFunc func) {
    funcChainInf* t = new (std::nothrow) funcChainInf(func);
    // The flag lets cut delete the task; a task embedded in another object lacks it and stays with
    // its owner.
    if (t) t->m_flags |= kTaskHeap;
    return t;
}

FuncCtrlInf::FuncCtrlInf()
    : m_cursor(nullptr), m_quitting(0), m_onShutdown(nullptr), m_visiting(nullptr), m_visitingCut(kNotCut) {}

FuncCtrlInf::~FuncCtrlInf() {
    shutdown();
    m_calcRoot.clearFuncs();
    m_drawRoot.clearFuncs();
}

int FuncCtrlInf::add(funcChainInf* root, funcChainInf* task, int32_t priority) {
    int result = 0;
    if (task->m_onRegister) {
        TaskFunc f = task->m_onRegister;
        // Cleared before the call so that it runs once. It runs outside the lock and before
        // linking, and its result does not stop the task from being added.
        task->m_onRegister = nullptr;
        result = f(task->m_user);
    }
    lockShared(LOCK_TASKS);
    task->m_priority = priority;
    // Stops before the first task whose priority is not lower: a new 5 added to 1, 5, 5 goes ahead
    // of the older fives. The task must not be linked already, since its links are overwritten.
    funcChainNode* at = &root->m_node;
    while (at->m_next && at->m_next->m_owner->m_priority < priority) at = at->m_next;
    funcChainNode* n = &task->m_node;
    n->m_next = at->m_next;
    n->m_prev = at;
    if (at->m_next) at->m_next->m_prev = n;
    at->m_next = n;
    unlockShared(LOCK_TASKS);
    return result;
}

int FuncCtrlInf::addCalc(funcChainInf* task, int32_t priority) { return add(&m_calcRoot, task, priority); }
int FuncCtrlInf::addDraw(funcChainInf* task, int32_t priority) { return add(&m_drawRoot, task, priority); }

// The caller must hold LOCK_TASKS. m_onCut is not called here, and a task in neither list is
// ignored.
void FuncCtrlInf::cut(funcChainInf* task) {
    if (!task) return;
    funcChainNode* node = &task->m_node;
    if (!chainHolds(&m_calcRoot, node) && !chainHolds(&m_drawRoot, node)) return;
    // A pass about to visit this task moves on to the one after it.
    if (m_cursor == node) m_cursor = node->m_next;
    if (!node->m_prev) return;  // a root
    node->m_prev->m_next = node->m_next;
    if (node->m_next) node->m_next->m_prev = node->m_prev;
    node->m_next = nullptr;
    node->m_prev = nullptr;
    task->m_func = nullptr;
    bool visiting = task == m_visiting;
    if (visiting) m_visitingCut = kCutOnly;
    if (task->m_flags & kTaskHeap) {
        task->m_onRegister = nullptr;
        task->m_onCut = nullptr;
        // The task's callback is still running, so callTask deletes it after the return.
        if (visiting) m_visitingCut = kCutAndFree;
        else delete task;
    }
}

void FuncCtrlInf::cutLocked(funcChainInf* task) {
    if (!task) return;
    lockShared(LOCK_TASKS);
    cut(task);
    unlockShared(LOCK_TASKS);
}

void FuncCtrlInf::cutAll(funcChainInf* root) {
    for (;;) {
        lockShared(LOCK_TASKS);
        // Takes the head afresh each round, since the list may change while the lock is free.
        // After the unlock n may point to a freed task and is only tested for null.
        funcChainNode* n = root->m_node.m_next;
        if (n) cut(n->m_owner);
        unlockShared(LOCK_TASKS);
        if (!n) break;
    }
}

// Entered and left with the lock held; only f runs without it. The outer visiting record is saved
// and restored around the call.
int FuncCtrlInf::callTask(funcChainInf* task, TaskFunc f, bool* wasCut) {
    funcChainInf* outerTask = m_visiting;
    int outerCut = m_visitingCut;
    m_visiting = task;
    m_visitingCut = kNotCut;
    unlockShared(LOCK_TASKS);
    int r = f(task->m_user);
    lockShared(LOCK_TASKS);
    int how = m_visitingCut;
    m_visiting = outerTask;
    m_visitingCut = outerCut;
    *wasCut = how != kNotCut;
    // An embedded task may be gone with its owner by now: only the record made at the cut
    // tells whether there is anything to free.
    if (how == kCutAndFree) delete task;
    return r;
}

int FuncCtrlInf::runPass(funcChainInf* root, bool calc) {
    lockShared(LOCK_TASKS);
    int count = 0;
    funcChainNode* node = root->m_node.m_next;
    while (node) {
        // Held in the member so that cut can move it while a callback runs.
        m_cursor = node->m_next;
        funcChainInf* task = node->m_owner;
        if (!task->m_func) {
            node = m_cursor;
            continue;
        }
        count++;
        if (!task->isActive()) {
            node = m_cursor;
            continue;
        }
        bool gone = false;
        // While quitting, m_onCut runs in place of m_func and its return code is ignored.
        if (calc && m_quitting) {
            if (task->m_onCut) callTask(task, task->m_onCut, &gone);
            node = m_cursor;
            continue;
        }
        int code = callTask(task, task->m_func, &gone);
        // Acting on the task itself needs it still linked; the effects on the pass hold anyway.
        while (!gone && code == kTaskAgain && task->isActive() && task->m_func)
            code = callTask(task, task->m_func, &gone);
        if (!gone) {
            // kTaskCut unlinks without calling m_onCut; kTaskCallCut calls it and does not itself
            // unlink the task.
            if (code == kTaskCut) cut(task);
            else if (calc && code == kTaskCallCut && task->m_onCut) callTask(task, task->m_onCut, &gone);
        }
        int report = 2;  // the pass goes on
        if (code == kTaskStop) report = 1;
        else if (code == kTaskQuit || (calc && code == kTaskQuitCalc)) report = 0;
        else if (code == kTaskRestart) report = -1;
        if (report != 2) {
            m_cursor = nullptr;
            unlockShared(LOCK_TASKS);
            return report;
        }
        // Tasks at the front run a second time in the same pass, and the count starts over.
        if (calc && code == kTaskRestartPass) {
            count = 0;
            node = root->m_node.m_next;
            continue;
        }
        node = m_cursor;
    }
    m_cursor = nullptr;
    unlockShared(LOCK_TASKS);
    return count;
}

int FuncCtrlInf::runCalc() { return runPass(&m_calcRoot, true); }
int FuncCtrlInf::runDraw() { return runPass(&m_drawRoot, false); }

// m_quitting must be set before the pass for m_onCut to run, and the pass must come before the
// lists are emptied. Draw tasks and inactive tasks are cut without m_onCut.
void FuncCtrlInf::shutdown() {
    if (m_onShutdown) m_onShutdown();
    m_quitting = 1;
    runCalc();
    cutAll(&m_calcRoot);
    cutAll(&m_drawRoot);
}

funcChainInf* FuncCtrlInf::addNew(bool calc, TaskFunc func, void* user, int32_t priority, bool active) {
    funcChainInf* t = funcChainInf::create(func);
    if (!t) return nullptr;
    // Set before linking, because a pass can call the task as soon as it is in the list.
    t->setActive(active);
    t->m_user = user;
    if (calc) addCalc(t, priority);
    else addDraw(t, priority);
    return t;
}

funcChainInf* FuncCtrlInf::addCalcActive(TaskFunc f, void* u, int32_t p) {
    return addNew(true, f, u, p, true);
}
funcChainInf* FuncCtrlInf::addDrawActive(TaskFunc f, void* u, int32_t p) {
    return addNew(false, f, u, p, true);
}
funcChainInf* FuncCtrlInf::addCalcInactive(TaskFunc f, void* u, int32_t p) {
    return addNew(true, f, u, p, false);
}
funcChainInf* FuncCtrlInf::addDrawInactive(TaskFunc f, void* u, int32_t p) {
    return addNew(false, f, u, p, false);
}
