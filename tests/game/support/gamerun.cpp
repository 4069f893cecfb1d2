/*
 * Lets a test wait for the game's set-up job by polling its thread and emptying the music queue
 * meanwhile.
 */
#include "game/support/gamerun.h"

#include <chrono>
#include <thread>

#include "core/kovthread.h"
#include "core/sound.h"
#include "game/game.h"
#include "game/mother.h"

void drainMusicQueue() {
    LockHoldInf hold(LOCK_MUSIC);
    for (BgmCommandInf& c : g_sound.m_queue) c = BgmCommandInf();
}

void waitForSetUpJob(const std::atomic<bool>* pumpAfter) {
    // At most 3000 sleeps of 2 ms, about six seconds; the thread is then stopped even if still
    // running.
    for (int i = 0; i < 3000 && g_mother.m_jobThread.m_running.load(); i++) {
        if (!pumpAfter || pumpAfter->load()) drainMusicQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    g_mother.m_jobThread.stop();
}

GameInf* startGameAndWait(int mode, const std::atomic<bool>* pumpAfter) {
    GameInf* g = GameInf::create(mode);
    waitForSetUpJob(pumpAfter);
    return g;
}
