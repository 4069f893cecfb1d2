// Running the game's set-up job in tests: the root's calc pass, which works the music queue off,
// does not run there, so the waiting test empties the queue itself.
#pragma once
#include <atomic>

class GameInf;

// Empties the music command queue, as the sound code does when no device plays.
void drainMusicQueue();
// Waits for the set-up job on the root's job thread to end, working the music queue off like the
// root's calc pass once *pumpAfter is true (always when it is null).
void waitForSetUpJob(const std::atomic<bool>* pumpAfter = nullptr);
// Creates the game in `mode` and waits for its set-up job to end. While *pumpAfter is false (or
// when it is null) the queue is left alone, so that a test can look at what the set-up queued.
GameInf* startGameAndWait(int mode, const std::atomic<bool>* pumpAfter = nullptr);
