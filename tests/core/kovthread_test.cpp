/*
 * Starts real threads to check two things: a wrapper that runs one job at a time and ends it by
 * request, and a set of numbered locks shared by the whole process. Jobs poll the wrapper's quit
 * request and report through atomics, which the main thread waits on before it checks anything.
 * Locking is a global switch, so the lock tests set it themselves, mostly through a scope object,
 * and some of them cross the switch on purpose while a lock is held.
 */
#include "core/kovthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Turns locking on for one scope; the destructor also runs when a failed ASSERT leaves the test
// early, so the switch does not leak into the next test.
struct LockingOn {
    LockingOn() { initSharedLocks(); }
    ~LockingOn() { deleteSharedLocks(); }
};

// A cooperative job: runs until its wrapper asks it to quit (or a safety deadline passes, so a
// broken stop fails the test instead of hanging it).
struct JobState {
    ThreadInf* m_self = nullptr;
    std::atomic<int> m_started{0};
    std::atomic<int> m_sawQuit{0};
    std::atomic<int> m_ended{0};
    std::atomic<int>* m_sequence = nullptr;  // shared order counter
    // A plain int is enough: it is written before m_started is set, and the main thread reads it
    // after seeing that flag. m_endOrder and m_ended work the same way.
    int m_startOrder = 0;
    int m_endOrder = 0;
};

unsigned pollingJob(void* arg) {
    auto* s = static_cast<JobState*>(arg);
    if (s->m_sequence) s->m_startOrder = s->m_sequence->fetch_add(1);
    s->m_started = 1;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!s->m_self->m_quitRequest.load() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Stores the request itself, so a job that ended on its deadline leaves 0 here and can be told
    // from one that was asked to stop.
    s->m_sawQuit = s->m_self->m_quitRequest.load();
    if (s->m_sequence) s->m_endOrder = s->m_sequence->fetch_add(1);
    s->m_ended = 1;
    return 0;
}

// Gives up silently after five seconds, so a caller has to check the flag or something that
// depends on it.
void waitFor(const std::atomic<int>& flag) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!flag.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ThreadInf, StopWithoutThreadReturnsZeroAtOnce) {
    ThreadInf t;
    EXPECT_EQ(t.stop(), 0);
    EXPECT_EQ(t.m_running.load(), 0);
    EXPECT_EQ(t.m_quitRequest.load(), 0);
    EXPECT_EQ(t.m_id, 0u);
}

TEST(ThreadInf, StopEndsACooperativeThreadWhileItRuns) {
    ThreadInf t;
    JobState s;
    s.m_self = &t;
    ASSERT_EQ(t.start(pollingJob, &s), 0);
    EXPECT_NE(t.m_id, 0u);
    waitFor(s.m_started);
    ASSERT_EQ(s.m_started.load(), 1);
    EXPECT_EQ(t.m_running.load(), 1);
    EXPECT_EQ(t.m_quitRequest.load(), 0);
    auto t0 = Clock::now();
    EXPECT_EQ(t.stop(), 1);
    // Five seconds is half of the job's own deadline, so a stop that merely outwaited the job
    // would fail here.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(s.m_ended.load(), 1);
    EXPECT_EQ(s.m_sawQuit.load(), 1);
    EXPECT_EQ(t.m_running.load(), 0);
    EXPECT_EQ(t.m_proc, nullptr);
    EXPECT_EQ(t.stop(), 0);  // nothing left to stop
}

TEST(ThreadInf, StartingASecondJobStopsTheFirstBeforeItBegins) {
    ThreadInf t;
    std::atomic<int> seq{0};
    JobState a, b;
    a.m_self = b.m_self = &t;
    a.m_sequence = b.m_sequence = &seq;
    ASSERT_EQ(t.start(pollingJob, &a), 0);
    // Makes sure that the first job is really running when the second start has to replace it.
    waitFor(a.m_started);
    ASSERT_EQ(t.start(pollingJob, &b), 0);
    EXPECT_EQ(a.m_ended.load(), 1);
    EXPECT_EQ(a.m_sawQuit.load(), 1);
    waitFor(b.m_started);
    // The shared counter gives 0 to the start of a, 1 to its end and 2 to the start of b, so the
    // comparison is 1 < 2; overlapping jobs would break that order.
    EXPECT_LT(a.m_endOrder, b.m_startOrder);
    EXPECT_EQ(t.m_quitRequest.load(), 0);  // the new job starts with a clear request
    EXPECT_EQ(t.stop(), 1);
    EXPECT_EQ(b.m_sawQuit.load(), 1);
}

// A job that ignores the first quit request (it clears it and carries on): stop raises it again
// after its 200 ms wait, so the job still ends.
unsigned stubbornJob(void* arg) {
    auto* s = static_cast<JobState*>(arg);
    s->m_started = 1;
    int seen = 0;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (seen < 2 && Clock::now() < deadline) {
        if (s->m_self->m_quitRequest.load()) {
            ++seen;
            // Without this clear the same request would be seen again a millisecond later and
            // counted as the second one.
            if (seen == 1) s->m_self->m_quitRequest = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s->m_sawQuit = seen;
    s->m_ended = 1;
    return 0;
}

TEST(ThreadInf, StopRaisesTheRequestAgainAfterEachWait) {
    ThreadInf t;
    JobState s;
    s.m_self = &t;
    ASSERT_EQ(t.start(stubbornJob, &s), 0);
    waitFor(s.m_started);
    auto t0 = Clock::now();
    EXPECT_EQ(t.stop(), 1);
    auto waited = Clock::now() - t0;
    EXPECT_EQ(s.m_sawQuit.load(), 2);
    // The lower bound sits somewhat under the 200 ms wait to allow for timer tolerance; the upper
    // one is far below the job's ten-second deadline.
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::seconds(3));
}

struct SelfEndingJob {
    ThreadInf* m_self;
    std::atomic<int> m_done{0};
    ThreadInf* m_seenCurrent = nullptr;
    int m_restart = 0;
};

unsigned selfEndingJob(void* arg) {
    auto* s = static_cast<SelfEndingJob*>(arg);
    s->m_seenCurrent = ThreadInf::current();
    // Starting a job first waits for the previous one to end, so a job that did this on its own
    // wrapper would wait for itself. The refusal is reported as -1.
    s->m_restart = s->m_self->start(selfEndingJob, arg);  // must refuse from its own thread
    // A finished job raises its own quit request and clears its running flag.
    s->m_self->m_quitRequest = 1;
    s->m_self->m_running = 0;
    // Set last, so that the main thread finds the other results complete once it sees this flag.
    s->m_done = 1;
    return 0;
}

TEST(ThreadInf, JobThatFinishesClearsRunningAndKnowsItsWrapper) {
    ThreadInf t;
    SelfEndingJob s{&t};
    ASSERT_EQ(t.start(selfEndingJob, &s), 0);
    waitFor(s.m_done);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (t.m_running.load() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(t.m_running.load(), 0);
    EXPECT_EQ(t.m_quitRequest.load(), 1);
    EXPECT_EQ(t.stop(), 1);  // the handle is still open until stop closes it
    EXPECT_EQ(s.m_seenCurrent, &t);
    EXPECT_EQ(s.m_restart, -1);
    // The main thread was not started by a wrapper, so it has no current one.
    EXPECT_EQ(ThreadInf::current(), nullptr);
}

TEST(ThreadInf, DestructorStopsTheThread) {
    // Outlives the wrapper because it is read after the block. The job in turn polls a flag inside
    // the wrapper, so the destructor has to wait for the job's end before that memory goes away.
    JobState s;
    {
        ThreadInf t;
        s.m_self = &t;
        ASSERT_EQ(t.start(pollingJob, &s), 0);
        waitFor(s.m_started);
    }
    EXPECT_EQ(s.m_ended.load(), 1);
    EXPECT_EQ(s.m_sawQuit.load(), 1);
}

TEST(SharedLocks, DoNothingWhileLockingIsOff) {
    // Every test starts with locking on, as the program runs; this one turns it off.
    deleteSharedLocks();
    ASSERT_FALSE(sharedLockingOn());
    EXPECT_EQ(lockShared(LOCK_FILES), 0);
    EXPECT_EQ(sharedLockDepth(LOCK_FILES), 0);
    unlockShared(LOCK_FILES);  // unbalanced: harmless
    unlockShared(LOCK_FILES);
    {
        LockingOn on;
        // Nothing was taken while off, so the calls above left the lock free.
        std::atomic<int> got{0};
        // Asked from another thread because the locks are reentrant: the main thread would get the
        // lock even if it still held it.
        std::thread other([&] {
            got = lockShared(LOCK_FILES);
            unlockShared(LOCK_FILES);
        });
        other.join();
        EXPECT_EQ(got.load(), 1);
    }
}

TEST(SharedLocks, InvalidIndexIsIgnored) {
    LockingOn on;
    // Covers one below the range, the first index past its end, and one far outside.
    for (int i : {-1, static_cast<int>(SHARED_LOCK_COUNT), 100}) {
        EXPECT_EQ(lockShared(i), 0);
        unlockShared(i);
        EXPECT_EQ(sharedLockDepth(i), 0);
    }
}

TEST(SharedLocks, AreReentrantWithADepthPerThread) {
    LockingOn on;
    EXPECT_EQ(lockShared(LOCK_LOG), 1);
    EXPECT_EQ(lockShared(LOCK_LOG), 1);
    EXPECT_EQ(sharedLockDepth(LOCK_LOG), 2);
    std::atomic<int> otherDepth{-1};
    // The depth belongs to the calling thread, so the other thread sees 0 while this one holds the
    // lock twice.
    std::thread([&] { otherDepth = sharedLockDepth(LOCK_LOG); }).join();
    EXPECT_EQ(otherDepth.load(), 0);
    unlockShared(LOCK_LOG);
    EXPECT_EQ(sharedLockDepth(LOCK_LOG), 1);
    unlockShared(LOCK_LOG);
    EXPECT_EQ(sharedLockDepth(LOCK_LOG), 0);
    unlockShared(LOCK_LOG);  // one too many: ignored
    EXPECT_EQ(sharedLockDepth(LOCK_LOG), 0);
}

TEST(SharedLocks, HeldLockKeepsOtherThreadsOutUntilFullyReleased) {
    LockingOn on;
    lockShared(LOCK_RAND);
    lockShared(LOCK_RAND);
    std::atomic<int> entered{0};
    std::thread other([&] {
        unlockShared(LOCK_RAND);  // not the owner: must not release the main thread's hold
        lockShared(LOCK_RAND);
        entered = 1;
        unlockShared(LOCK_RAND);
    });
    // The pause gives the other thread time to get in wrongly. A slow machine can hide such an
    // error but cannot make a correct lock fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(entered.load(), 0);
    unlockShared(LOCK_RAND);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(entered.load(), 0);  // still held once
    unlockShared(LOCK_RAND);
    other.join();
    EXPECT_EQ(entered.load(), 1);
}

TEST(SharedLocks, SerialiseUpdatesFromSeveralThreads) {
    LockingOn on;
    long counter = 0;  // deliberately plain: only the lock protects it
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            LockHoldInf hold(LOCK_SPRITES);
            // The second hold nests in the first on the same thread. It is destroyed first and
            // lowers the depth to 1, so the lock becomes free only when the outer hold goes. Three
            // threads of 20000 rounds give 60000.
            LockHoldInf again(LOCK_SPRITES);
            ++counter;
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
    EXPECT_EQ(sharedLockDepth(LOCK_SPRITES), 0);
}

TEST(SharedLocks, HoldTakenWhileOffReleasesNothingAfterLockingTurnsOn) {
    deleteSharedLocks();
    // On the heap so that it can be destroyed at a chosen point, after locking is turned on. It
    // remembers that it took nothing, and its destructor then releases nothing.
    LockHoldInf* hold = new LockHoldInf(LOCK_MUSIC);
    EXPECT_EQ(hold->m_taken, 0);
    LockingOn on;
    delete hold;
    EXPECT_EQ(sharedLockDepth(LOCK_MUSIC), 0);
    EXPECT_EQ(lockShared(LOCK_MUSIC), 1);
    unlockShared(LOCK_MUSIC);
}

}  // namespace

namespace {

// Releasing must work with the switch off, or the lock would keep its owner. The other thread
// would then wait in lockShared once locking is on again, and the join would not return.
TEST(SharedLocks, HoldTakenWhileOnIsReleasedEvenAfterLockingTurnsOff) {
    initSharedLocks();
    ASSERT_EQ(lockShared(LOCK_SCENE), 1);
    deleteSharedLocks();
    unlockShared(LOCK_SCENE);
    EXPECT_EQ(sharedLockDepth(LOCK_SCENE), 0);
    initSharedLocks();
    std::atomic<int> got{0};
    std::thread([&] {
        got = lockShared(LOCK_SCENE);
        unlockShared(LOCK_SCENE);
    }).join();
    deleteSharedLocks();
    EXPECT_EQ(got.load(), 1);
}

}  // namespace
