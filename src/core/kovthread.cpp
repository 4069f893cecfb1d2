/*
 * Each shared lock is a recursive mutex paired with a per-thread depth count, and each worker is a
 * std::thread that announces its own end. start() first stops the wrapper's previous thread, then
 * launches runThread, which calls the procedure and finally sets m_done under m_doneMutex. stop()
 * raises the quit request, waits for that flag and joins, so a procedure that does not return
 * keeps stop() waiting.
 */
#include "core/kovthread.h"

#include <chrono>
#include <system_error>

namespace {

std::recursive_mutex g_sharedMutex[SHARED_LOCK_COUNT];
std::atomic<bool> g_lockingOn{false};
// Per-thread depth of each lock: lets unlock ignore calls from a thread that does not hold it.
thread_local int t_lockDepth[SHARED_LOCK_COUNT];
thread_local ThreadInf* t_currentThread = nullptr;
std::atomic<uint32_t> g_nextThreadId{1};

}  // namespace

void initSharedLocks() { g_lockingOn.store(true); }

void deleteSharedLocks() { g_lockingOn.store(false); }

bool sharedLockingOn() { return g_lockingOn.load(); }

int lockShared(int index) {
    if (index < 0 || index >= SHARED_LOCK_COUNT || !g_lockingOn.load()) return 0;
    g_sharedMutex[index].lock();
    ++t_lockDepth[index];
    return 1;
}

void unlockShared(int index) {
    // The depth decides here, not the locking switch, so a lock taken before locking was turned
    // off is still released.
    if (index < 0 || index >= SHARED_LOCK_COUNT || t_lockDepth[index] <= 0) return;
    --t_lockDepth[index];
    g_sharedMutex[index].unlock();
}

int sharedLockDepth(int index) {
    if (index < 0 || index >= SHARED_LOCK_COUNT) return 0;
    return t_lockDepth[index];
}

ThreadInf::~ThreadInf() { stop(); }

ThreadInf* ThreadInf::current() { return t_currentThread; }

void ThreadInf::runThread(ThreadInf* self, ThreadProcFn proc, void* arg) {
    t_currentThread = self;
    proc(arg);
    self->m_running.store(0);
    std::lock_guard<std::mutex> g(self->m_doneMutex);
    self->m_done = true;
    self->m_doneCv.notify_all();
}

int ThreadInf::start(ThreadProcFn proc, void* arg) {
    if (t_currentThread == this) return -1;
    stop();
    m_proc = proc;
    m_running.store(1);
    m_quitRequest.store(0);
    {
        // Cleared before the thread exists: clearing it later could erase the end signal of a very
        // short procedure and leave stop() waiting forever.
        std::lock_guard<std::mutex> g(m_doneMutex);
        m_done = false;
    }
    try {
        m_handle = std::thread(runThread, this, proc, arg);
    } catch (const std::system_error&) {
        m_running.store(0);
        m_proc = nullptr;
        return -1;
    }
    m_id = g_nextThreadId.fetch_add(1);
    return 0;
}

int ThreadInf::stop() {
    // A thread whose procedure has returned is still joinable, so it is joined below and counts as
    // stopped.
    if (!m_handle.joinable()) return 0;
    m_quitRequest.store(1);
    m_running.store(0);
    // A thread cannot join itself; the handle stays joinable for a later stop() from another
    // thread.
    if (t_currentThread == this) return 0;
    std::unique_lock<std::mutex> g(m_doneMutex);
    while (!m_doneCv.wait_for(g, std::chrono::milliseconds(200), [this] { return m_done; })) {
        // A thread that cleared the request on its own gets it again.
        m_quitRequest.store(1);
        m_running.store(0);
        g.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g.lock();
    }
    g.unlock();
    m_handle.join();
    m_proc = nullptr;
    m_id = 0;
    return 1;
}
