/*
 * Runs one attempt at a scene, from building its managers to taking them down, and holds the score
 * and clocks they share. GameInf::create publishes g_game and starts initialize on the job thread,
 * which calls the managers' create hooks in a fixed order, clears kGameInitialising and enables
 * the two tasks. calc then does the scene start at frame 0 of m_frameTimer and advances the clocks
 * on later passes. The destructor first stops the job; m_freshStart then decides whether a group
 * of managers is destroyed or kept for a retry. A hook left null in g_gameManagers is skipped.
 */
#include "game/game.h"

#include <cstring>
#include <new>

#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/kovthread.h"
#include "core/main.h"
#include "core/playfield.h"
#include "core/screen.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "game/loading.h"
#include "game/mother.h"
#include "game/replay.h"
#include "game/title.h"
#include "platform/clock.h"

GameStateInf g_gameState;
GameManagersInf g_gameManagers;

uint32_t gameFlags() { return g_game ? static_cast<uint32_t>(g_game->m_flags.load()) : 0u; }
GameInf* g_game = nullptr;

namespace {

constexpr uint32_t kDemoExitButtons = kBtnShot | kBtnSecond | kBtnEnter | kBtnEsc;  // 0x8080003
constexpr int kDemoInputFrom = 70;
// Lies 60 frames before the end, matching the length of 60 that calc passes to ScreenInf::create,
// so the fade finishes as the demo leaves at 3600.
constexpr int kDemoFadeFrame = 3540;
constexpr int kDemoEndFrame = 3600;
constexpr int kMusicWaitSteps = 250;  // 16-ms steps: a queue nobody works off is given up after 4 s

GameManagerHooksInf& mgr(int i) { return g_gameManagers.m_mgr[i]; }

bool freshStart() { return g_mother.m_freshStart != 0; }

// Where a failed set-up goes: a replay or demo that cannot start goes back to the title.
int32_t failedScene() { return g_game && g_game->m_mode == kGameReplay ? kSceneTitle : kSceneQuit; }

// A manager without a create hook counts as made, so the game can run with part of the table
// filled. A result other than 0 from the hook is a failure.
int createManager(int i, int mode) {
    GameManagerHooksInf& h = mgr(i);
    if (!h.create) return 0;
    if (h.create(mode, g_currentScene) == 0) return 0;
    g_log.print("game set-up: manager %d could not be made\r\n", i);
    return -1;
}

void destroyManager(int i) {
    if (mgr(i).destroy) mgr(i).destroy();
}

bool anyManager() {
    for (const GameManagerHooksInf& h : g_gameManagers.m_mgr)
        if (h.create) return true;
    return false;
}

bool musicQueueEmpty() {
    LockHoldInf hold(LOCK_MUSIC);
    return g_sound.m_queue[0].m_command == 0;
}

// Called from the set-up thread, hence the lock. Either task can still be null when setupFailed
// comes here early.
void enableTasks(GameInf* g) {
    LockHoldInf hold(LOCK_TASKS);
    if (g->m_calcTask) g->m_calcTask->setActive(true);
    if (g->m_drawTask) g->m_drawTask->setActive(true);
}

// Frame n was reached by the last tick (the timer follows the game speed, so a frame can last
// several calc passes, or be passed over above speed 1).
bool reached(const TimerInf& t, int n) { return t.m_prev < n && t.m_cur >= n; }

// What sprites and the sprite manager see of the game: pause mode 1 stands still while it is
// paused, and the world list stands still while a photo's capture frame holds the scene.
int sprtGamePaused() { return g_game && (g_game->m_flags & kGamePaused) ? 1 : 0; }

int sprtWorldFrozen() {
    if (!g_game) return 0;
    // Read once, so both tests below judge the same flags even if another thread changes them in
    // between. The capture flag alone does not freeze the world; a waiting photo or a running
    // set-up must go with it.
    uint32_t f = g_game->m_flags;
    return (f & kGameCaptureFrame) && (f & (kGamePhotoWaits | kGameInitialising)) ? 1 : 0;
}

}  // namespace

// ---- Game state ----

void GameStateInf::addScore(int32_t n) {
    // Added in 64 bits so that a large n cannot overflow before the sum is cut to kMaxSceneScore.
    int64_t s = static_cast<int64_t>(m_score) + n;
    m_score = static_cast<int32_t>(s > kMaxSceneScore ? kMaxSceneScore : s);
}

// Both clocks start from the same count, but tickSceneClock takes only m_sceneClock down.
// FrontInf::calc reads the digits from that one and uses m_secondClock just to decide whether to
// update them.
void GameStateInf::setSceneClock(int32_t n) {
    m_sceneClock.set(n);
    m_secondClock.set(n);
}

void resetGameState(GameStateInf* state) {
    *state = GameStateInf{};
    state->m_rank = 1;
    state->m_gameVarBounds[1] = 1;
}

// The two frame counters rise while the scene clock falls and then rests at 0. calc skips this
// call while a message runs, which holds all three.
void tickSceneClock(GameStateInf* state) {
    state->m_sceneFrames[0]++;
    state->m_sceneFrames[1]++;
    state->m_sceneClock.sub(1);
    if (state->m_sceneClock.m_cur < 0) state->m_sceneClock.set(0);
}

// Clears the game's own view of the input and the upper half of the hold counters, entries 32 to
// 63. m_cur is left alone; the demo's exit test reads it.
void resetGameInput() {
    InputInf& in = g_input[0];
    in.m_gameCur = in.m_gamePrev = in.m_gameRepeat = in.m_gamePressed = in.m_gameReleased = 0;
    in.m_gameHeld8 = 0;
    for (int i = 32; i < 64; i++) in.m_holdCount[i] = in.m_lastHold[i] = 0;
}

// out may be the same vector as in, because each component is written from its own counterpart
// only.
Vec3* playfieldToScreen(Vec3* out, const Vec3* in) {
    out->x = in->x + kPlayfieldScreenX;
    out->y = in->y + kPlayfieldScreenY;
    out->z = in->z;
    return out;
}

// Every call returns the same static vector, so a result must be used or copied before the next
// call, and two results cannot be compared through their pointers.
Vec3* playfieldToScreenStatic(const Vec3* in) {
    static Vec3 v;
    return playfieldToScreen(&v, in);
}

void stopAllSoundEffects() { g_sound.stopSe(-1); }

// ---- Creation and set-up ----

GameInf* GameInf::create(int mode) {
    if (!g_funcCtrl) return nullptr;
    // A game started without a chosen scene plays the one the game state names.
    if (!g_currentScene) g_currentScene = findScene(g_gameState.m_level, g_gameState.m_index);
    auto* g = new (std::nothrow) GameInf();
    if (!g) return nullptr;
    selectSleepEntry(0);
    // The game speed is the main thread's to write: set here, before the set-up job runs.
    g_gameSpeed = 1.0f;
    // Managed resources need no eviction on our device: textures live until released.
    g->m_flags = kGameInitialising;
    g->m_mode = mode;
    g->m_frameTimer.set(0);  // a failed set-up is seen at frame 0
    g_game = g;
    g_screenGameFlags = &g->m_flags;
    g_sprtEnv.gamePaused = sprtGamePaused;
    g_sprtCtrlHooks.worldFrozen = sprtWorldFrozen;
    // Comes last because the job may run at once: initialize uses the mode, the flags and, through
    // failedScene, g_game, so all of them must already be set.
    g_mother.StartSubThread(initializeJob, g);
    return g;
}

void GameInf::release() {
    selectSleepEntry(0);
    delete g_game;
}

unsigned GameInf::initializeJob(void* self) {
    static_cast<GameInf*>(self)->initialize();
    return 0;
}

// kGameInitialising stays set. The enabled calc task meets kGameSetupFailed at frame 0 and picks
// the next scene there; only when no calc task exists is the scene set from here.
int GameInf::setupFailed() {
    m_flags |= kGameSetupFailed;
    g_mother.abortLoadingIcon();
    g_mother.endJob();
    if (!m_calcTask) g_mother.setNextScene(failedScene());  // no calc pass would see the failure
    enableTasks(this);
    return -1;
}

int GameInf::initialize() {
    m_flags |= kGameInitialising;
    // The stop request is checked on each turn so that the destructor's stopJobThread does not
    // have to wait for loads that may take long.
    while (g_sprtCtrl && !g_sprtCtrl->isAnimLoadIdle()) {
        if (g_mother.jobStopping()) return setupFailed();
        mvp::clock().sleepMs(1);
    }
    if (!freshStart()) mvp::clock().sleepMs(60);
    // Registered inactive, so neither calc nor onDraw runs on a half-built game; enableTasks
    // switches them on at the end.
    if (g_funcCtrl) {
        m_calcTask = g_funcCtrl->addCalcInactive(onCalc, this, 11);
        m_drawTask = g_funcCtrl->addDrawInactive(onDraw, this, 60);
    }
    if (!m_calcTask || !m_drawTask) {
        g_log.print("game set-up: no tasks\r\n");
        return setupFailed();
    }
    if (SprtInf* s = g_mother.m_screenSprt[kScreenSprtAIntoB]) {
        LockHoldInf hold(LOCK_SPRITES);
        s->interrupt(2);
        s->runScript();
    }
    const SceneDataInf* scene = g_currentScene;
    if (!scene) {
        g_log.print("game set-up: no scene (level %d, index %d)\r\n", g_gameState.m_level,
                    g_gameState.m_index);
        return setupFailed();
    }
    g_gameState.m_sceneFrames[0] = g_gameState.m_sceneFrames[1] = 0;
    g_gameState.m_score = 0;
    // The replay recorder keeps this copy and the player replaces it, so it is taken first.
    m_config = g_mother.m_config;
    if (createManager(kGameMgrPlayer, m_mode) != 0) return setupFailed();
    g_gameState.m_highScore = g_gameManagers.highScore
                                  ? g_gameManagers.highScore(g_gameState.m_character, g_gameState.m_sceneId)
                                  : 0;
    // On a retry the front, bullet, item, smoll score and enemy managers are still there from the
    // last attempt, so only the enemy hook is told to set up again. The list made in the fresh
    // branch must match the one the destructor destroys on a fresh start, or a manager would be
    // left over or missing.
    if (!freshStart()) {
        if (mgr(kGameMgrEnemy).retrySetup) mgr(kGameMgrEnemy).retrySetup();
    } else {
        g_gameState.m_counterB = 0;
        g_gameState.m_counterA = 2;
        g_gameState.m_rankLevel = 0;
        g_gameState.m_spare[4] = 0;
        if (!demoPlaying()) {
            haltBgm();
            // An index outside 0 to kStageMusicCount - 1 loads nothing, and the old music has
            // already been halted.
            int music = scene->m_musicIndex;
            if (music >= 0 && music < kStageMusicCount) loadBgm(0, g_stageMusicNames[music]);
        }
        for (int i : {kGameMgrFront, kGameMgrBullet, kGameMgrItem, kGameMgrSmollScore, kGameMgrEnemy})
            if (createManager(i, m_mode) != 0) return setupFailed();
    }
    if (scene->m_sceneId == 130) loadBgm(1, "mv580_01.wav");
    // Made for fresh starts and retries alike, because the destructor destroys these in both
    // cases.
    for (int i :
         {kGameMgrLaser, kGameMgrPause, kGameMgrReplay, kGameMgrBackGround, kGameMgrEffect, kGameMgrCard})
        if (createManager(i, m_mode) != 0) return setupFailed();
    g_gameState.m_gameTimer.set(0);
    g_gameState.setSceneClock(0);
    m_sceneId = g_gameState.m_sceneId;
    if (g_gameManagers.resetFrameMeter) g_gameManagers.resetFrameMeter();
    m_frameTimer.set(0);
    // Without an audio device the queue is dropped; one that does not drain is given up.
    for (int i = 0; i < kMusicWaitSteps && !musicQueueEmpty() && !g_mother.jobStopping(); i++)
        mvp::clock().sleepMs(16);
    g_mother.endLoadingIcon();
    // Must be cleared before enableTasks. calc does its frame 0 work ahead of the test of this
    // flag and would then return without ticking, so the scene start would run again on the next
    // pass.
    m_flags &= ~kGameInitialising;
    g_mother.endJob();
    g_screenNoGame = 0;
    g_mother.m_gameDrawHook[0] = g_mother.m_gameDrawHook[1] = nullptr;
    if (g_title) g_title->hideMenuSprts();
    enableTasks(this);
    return 0;
}

// ---- Per frame ----

int GameInf::onCalc(void* self) { return static_cast<GameInf*>(self)->calc(); }

// Draws nothing itself: it sets the sprite manager's frame counters back to 0 once per draw pass,
// and leaves them alone during set-up.
int GameInf::onDraw(void* self) {
    auto* g = static_cast<GameInf*>(self);
    if (!(g->m_flags & kGameInitialising) && g_sprtCtrl)
        for (std::atomic<int32_t>& c : g_sprtCtrl->m_frameCounters) c.store(0, std::memory_order_relaxed);
    return kTaskNext;
}

void GameInf::sceneStart() {
    for (int i : {kGameMgrBullet, kGameMgrPlayer, kGameMgrItem, kGameMgrEnemy, kGameMgrLaser})
        if (mgr(i).sceneStart) mgr(i).sceneStart();
    // Zeroed after the first managers have started and right before the replay's hook, so the
    // replay starts from frame 0 whatever ran earlier.
    g_gameState.m_sceneFrames[0] = g_gameState.m_sceneFrames[1] = 0;
    if (mgr(kGameMgrReplay).sceneStart) mgr(kGameMgrReplay).sceneStart();
    if (g_gameManagers.spawnAppear) g_gameManagers.spawnAppear();
    if (mgr(kGameMgrFront).sceneStart) mgr(kGameMgrFront).sceneStart();
    if (mgr(kGameMgrPause).enable) mgr(kGameMgrPause).enable();
    if (g_gameManagers.restartPlayer) g_gameManagers.restartPlayer();
    for (int i : {kGameMgrBullet, kGameMgrEnemy, kGameMgrItem, kGameMgrLaser, kGameMgrEffect,
                  kGameMgrSmollScore, kGameMgrCard})
        if (mgr(i).enable) mgr(i).enable();
    if (mgr(kGameMgrPhoto).sceneStart) mgr(kGameMgrPhoto).sceneStart();
    // With no in-game manager built yet, the sample scene's sprites show that a game runs.
    if (!anyManager() && g_sprtCtrl) {
        if (SprtGroupInf* grp = g_sprtCtrl->m_slots[kAnmSlotScene].load()) {
            const struct {
                float x, y;
                int script, layer;
            } place[4] = {{320, 120, 1, 0}, {320, 240, 0, 0}, {260, 360, 1, 6}, {380, 400, 0, 16}};
            // An id that is already set is not created twice, and the destructor deletes whatever
            // ids are kept here.
            for (int i = 0; i < 4; i++) {
                if (m_testSprites[i]) continue;
                Vec3 p = {place[i].x, place[i].y, 0.0f};
                g_sprtCtrl->createSprt(&m_testSprites[i], &p, grp, place[i].script, place[i].layer, 0);
            }
        }
    }
}

int GameInf::calc() {
    // The job thread is stopped first because initialize still calls hideMenuSprts on g_title near
    // its end.
    if (g_title && g_title->menuGone()) {
        g_mother.stopJobThread();
        delete g_title;
    }
    const TimerInf& t = m_frameTimer;
    if (reached(t, 0)) {
        if (m_mode == kGamePlay) stampPlayTime(&g_gameState);
        if (m_flags & kGameSetupFailed) {
            g_mother.stopJobThread();
            g_mother.setNextScene(failedScene());
            return kTaskNext;
        }
        // Before anything of the scene start can draw a number.
        if (g_replay) g_replay->syncRandom();
        resetGameInput();
        if (g_gameManagers.restartBackground) g_gameManagers.restartBackground();
        sceneStart();
        // Scene 130 starts the track in slot 1 at every attempt. Elsewhere music starts only on a
        // fresh start, since the destructor does not halt it on a retry and it plays on.
        if (m_sceneId == 130) {
            playBgm(1, 1);
        } else if (!demoPlaying() && freshStart() && g_currentScene) {
            playBgm(0, g_currentScene->m_musicTrack);
        }
        if (g_gameManagers.endLoadingIcons) g_gameManagers.endLoadingIcons();
    }
    if (reached(t, 5)) selectSleepEntry(2);
    // Still set after a failed set-up. The frame timer is not ticked here, and kGameNotTimed stays
    // until FPSInf::measure finishes its next second.
    if (m_flags & kGameInitialising) {
        m_flags |= kGameNotTimed;
        return kTaskNext;
    }
    // Input counts only from frame 70 on. This stands before the pause test below, so pausing a
    // demo leads to the title.
    if (demoPlaying() && t.m_cur >= kDemoInputFrom) {
        if ((g_input[0].m_cur & kDemoExitButtons) || (m_flags & kGamePaused))
            g_mother.setNextScene(kSceneTitle);
        if (reached(t, kDemoFadeFrame)) ScreenInf::create(kScreenFadeOutFull, 60, 0, 0, 49);
        if (reached(t, kDemoEndFrame)) g_mother.setNextScene(kSceneTitle);
    }
    // Returning before the ticks keeps the scene clock and the frame number where they were, so no
    // frame event is missed or repeated after a pause.
    if (m_flags & kGamePaused) return kTaskStop;
    if (!(g_gameManagers.messageRunning && g_gameManagers.messageRunning())) tickSceneClock(&g_gameState);
    m_frameTimer.tick();
    return kTaskNext;
}

// ---- Play time ----

void GameInf::addPlayTime(GameStateInf* state) {
    if (m_mode == kGameReplay) return;
    int32_t next = g_mother.m_nextScene;
    if (next == -1 || next == kSceneQuit) return;
    double now = getTime();
    double d = now - state->m_playTimeStamp;
    // Passed on in hundredths of a second, so 2.5 s becomes 250. If the clock stepped back nothing
    // is added, but the stamp still moves on, so the next span starts from now.
    if (d >= 0.0 && g_gameManagers.addPlayTime) g_gameManagers.addPlayTime(static_cast<int64_t>(d * 100.0));
    state->m_playTimeStamp = now;
}

void GameInf::stampPlayTime(GameStateInf* state) {
    if (m_mode == kGamePlay) state->m_playTimeStamp = getTime();
}

// ---- Tear-down ----

GameInf::~GameInf() {
    // A set-up still running would go on building into this object.
    g_mother.stopJobThread();
    addPlayTime(&g_gameState);
    if (g_title) delete g_title;
    if (g_gameManagers.saveScore) g_gameManagers.saveScore();
    g_gameSpeed = 1.0f;
    g_mother.m_gameDrawHook[0] = g_mother.m_gameDrawHook[1] = nullptr;
    if (g_gameManagers.showLoadingIcon) g_gameManagers.showLoadingIcon(kBootIconX, kBootIconY);
    if (!freshStart()) {
        for (int i :
             {kGameMgrPause, kGameMgrBullet, kGameMgrItem, kGameMgrEnemy, kGameMgrPhoto, kGameMgrFront})
            if (mgr(i).keepForRetry) mgr(i).keepForRetry();
    } else {
        // Only a fresh start gives these up; on a retry the branch above lets them prepare to be
        // used again. Pause and photo get that call too, although both are destroyed below in
        // either case.
        for (int i : {kGameMgrFront, kGameMgrBullet, kGameMgrItem, kGameMgrSmollScore, kGameMgrEnemy})
            destroyManager(i);
        if (!demoPlaying()) haltBgm();
    }
    destroyManager(kGameMgrLaser);
    destroyManager(kGameMgrPause);
    destroyManager(kGameMgrPhoto);
    // initialize does not make the photo manager, so a new one is made here for the next game to
    // find.
    if (mgr(kGameMgrPhoto).create) mgr(kGameMgrPhoto).create(m_mode, g_currentScene);
    for (int i : {kGameMgrPlayer, kGameMgrReplay, kGameMgrBackGround, kGameMgrEffect, kGameMgrCard})
        destroyManager(i);
    if (g_sprtCtrl)
        for (int32_t id : m_testSprites)
            if (id) g_sprtCtrl->deleteSprt(id);
    if (g_funcCtrl) {
        if (m_calcTask) g_funcCtrl->cut(m_calcTask);
        if (m_drawTask) g_funcCtrl->cut(m_drawTask);
    }
    if (g_gameManagers.clearTextQueue) g_gameManagers.clearTextQueue();
    // Cleared only if it still names this object. The sprite hooks below go only when no game is
    // left, since they would serve another game just as well.
    if (g_game == this) g_game = nullptr;
    if (g_screenGameFlags == &m_flags) g_screenGameFlags = nullptr;
    if (!g_game) {
        if (g_sprtEnv.gamePaused == sprtGamePaused) g_sprtEnv.gamePaused = nullptr;
        if (g_sprtCtrlHooks.worldFrozen == sprtWorldFrozen) g_sprtCtrlHooks.worldFrozen = nullptr;
    }
    stopAllSoundEffects();
    if (g_gameManagers.setLastSelection)
        g_gameManagers.setLastSelection(g_gameState.m_level, g_gameState.m_index);
    g_screenNoGame = 1;
}
