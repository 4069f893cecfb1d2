// Worker threads and the twelve shared locks that guard what workers and the main thread share.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Lock indices. 1, 7 and 8 exist but have no users.
enum {
    LOCK_TASKS = 0,         // the task chains
    LOCK_FILES = 2,         // file access; a stream holds it from open to close
    LOCK_LOG = 3,           // the log buffer
    LOCK_TITLE_QUEUES = 4,  // the title's image queue and replay list
    LOCK_SCENE = 5,         // scene changes
    LOCK_JOB = 6,           // starting a job on the root's job thread
    LOCK_SPRITES = 9,       // the sprite lists
    LOCK_RAND = 10,         // the random generators
    LOCK_MUSIC = 11,        // the music command queue and the effect requests
    SHARED_LOCK_COUNT = 12
};

// Turns locking on (start-up, before any worker exists) and off (exit, after all workers stopped).
void initSharedLocks();
void deleteSharedLocks();
bool sharedLockingOn();

// Enters lock `index` when locking is on; the owning thread may enter again. Returns 1 when the lock
// was taken (then exactly one unlockShared must follow), 0 when locking is off or the index is invalid.
int lockShared(int index);
// Leaves lock `index` once, but only when the calling thread holds it, so an unbalanced call made
// while locking was off does nothing.
void unlockShared(int index);
// How many times the calling thread currently holds lock `index`.
int sharedLockDepth(int index);

// Holds a shared lock for a scope.
class LockHoldInf {
public:
    int m_index;
    int m_taken;
    explicit LockHoldInf(int index) : m_index(index), m_taken(lockShared(index)) {}
    ~LockHoldInf() {
        if (m_taken) unlockShared(m_index);
    }
    LockHoldInf(const LockHoldInf&) = delete;
    LockHoldInf& operator=(const LockHoldInf&) = delete;
};

using ThreadProcFn = unsigned (*)(void* arg);

// One worker thread with a cooperative quit request. The procedure polls m_quitRequest; stop() never
// forces a thread to end. A job that finishes sets m_quitRequest to 1 and clears m_running itself;
// the wrapper also clears m_running when the procedure returns.
class ThreadInf {
public:
    std::thread m_handle;
    uint32_t m_id = 0;
    std::atomic<int> m_quitRequest{0};
    std::atomic<int> m_running{0};
    ThreadProcFn m_proc = nullptr;

    ThreadInf() = default;
    virtual ~ThreadInf();
    ThreadInf(const ThreadInf&) = delete;
    ThreadInf& operator=(const ThreadInf&) = delete;

    // Stops any thread this wrapper still has, then runs proc(arg) on a new thread.
    // -1 when the thread cannot be created, or when called from this wrapper's own thread.
    int start(ThreadProcFn proc, void* arg);
    // Asks the thread to quit and waits for it in 200 ms steps. 1 when a thread was stopped, 0 when
    // there was none (or when called from the wrapper's own thread, which only raises the request).
    int stop();
    // Threads run as soon as they are started; kept for callers that resume a wrapper.
    void resume() {}

    // The wrapper whose thread runs the caller, or null (main thread, foreign threads), so that code
    // waiting on the main thread can also honour its own thread's quit request.
    static ThreadInf* current();

private:
    std::mutex m_doneMutex;
    std::condition_variable m_doneCv;
    bool m_done = false;
    static void runThread(ThreadInf* self, ThreadProcFn proc, void* arg);
};
