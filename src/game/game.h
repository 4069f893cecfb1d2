// The in-game orchestrator: GameInf runs one attempt at one scene, in play or replay playback. It
// builds the in-game managers on the root's job thread, and from the first frame on starts the
// scene, enables the managers' tasks, plays the scene music, ends demo replays, counts the scene
// clock down and books play time. GameStateInf is the one global game state the managers share.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/kovmath.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "core/playfield.h"
#include "game/config.h"
#include "game/scene.h"

// GameInf flags.
enum : uint32_t {
    kGamePhotoWaits = 0x1,    // a photo waits for its capture
    kGameCaptureFrame = 0x2,  // the photo's frame: sprite scripts hold, bullets and enemies use it
    kGameInitialising = 0x4,
    kGameSetupFailed = 0x8,
    kGamePaused = 0x10,    // pause menu, replay menu, result screens, prompts
    kGameNotTimed = 0x80,  // the frame-rate meter leaves this frame out
    kGameNoDeathSound = 0x200,
    kGameFrozen = 0x400,  // no orchestrator state sets it yet: the player and bullets stand still
};

// GameStateInf flags.
enum : uint32_t { kGameStateDemo = 0x20 };

constexpr int32_t kMaxSceneScore = 999999999;

class GameStateInf {
public:
    int32_t m_highScore;  // the scene's stored high score for the character
    int32_t m_score;      // this attempt's score
    int32_t m_gameVar;    // the first game variable enemy scripts read
    TimerInf m_gameTimer;
    int32_t m_character;  // 0 or 1
    int32_t m_counterA;
    int32_t m_counterB;
    int32_t m_rank;             // the rank value
    int32_t m_sceneId;          // level * 10 + index
    int32_t m_selectedSceneId;  // a retry restores the scene id from it
    int32_t m_level;
    int32_t m_index;
    int32_t m_sceneFrames[2];  // count unpaused frames while no message script runs
    int32_t m_rankLevel;
    int32_t m_gameVarBounds[2];  // upper, then lower
    int32_t m_spare[6];          // only replays save and restore these
    double m_playTimeStamp;      // wall-clock seconds at the last play-time booking
    TimerInf m_secondClock;
    TimerInf m_sceneClock;  // countdown in frames, never below 0
    uint32_t m_flags;
    int32_t m_scenePhase;  // set by enemy scripts; nothing in the game reads it yet

    // Adds to the scene score, which stops at 999,999,999.
    void addScore(int32_t n);
    // Both clocks := n frames.
    void setSceneClock(int32_t n);
    void setScenePhase(int32_t phase) { m_scenePhase = phase; }
};

extern GameStateInf g_gameState;

// A demo plays: the title started a recorded game by itself.
inline bool demoPlaying() { return (g_gameState.m_flags & kGameStateDemo) != 0; }

// Zero-fills the state, then rank value := 1 and the first game variable's lower bound := 1.
void resetGameState(GameStateInf* state);
// Both scene frame counters + 1; the scene clock one frame down, not below 0.
void tickSceneClock(GameStateInf* state);
// Clears the game input state, so that nothing held before the scene carries over.
void resetGameInput();

// The in-game managers, in the order they are created.
enum : int {
    kGameMgrPlayer,
    kGameMgrFront,  // head-up display
    kGameMgrBullet,
    kGameMgrItem,
    kGameMgrSmollScore,  // score pop-ups
    kGameMgrEnemy,
    kGameMgrLaser,
    kGameMgrPause,
    kGameMgrReplay,
    kGameMgrBackGround,
    kGameMgrEffect,
    kGameMgrCard,
    kGameMgrPhoto,  // lives outside the game; the tear-down makes a fresh one
    kGameMgrCount
};

// What the orchestrator asks of one manager. Every member may be null: a manager without create
// is absent, and each missing call is skipped.
struct GameManagerHooksInf {
    // On the job thread: 0, or -1 when the manager cannot be made (the set-up fails). mode is the
    // game's (0 play, 1 replay), scene the current scene (null outside the table).
    int (*create)(int mode, const SceneDataInf* scene) = nullptr;
    void (*destroy)() = nullptr;  // nothing when the manager does not exist
    void (*enable)() = nullptr;   // turns its calc and draw tasks on at scene start
    // At scene start: bullets, player and items reset, the enemies cleared, the lasers deleted,
    // the replay's stage begun, the head-up display reset, the photo manager's scene display set.
    void (*sceneStart)() = nullptr;
    // Tear-down of a retry, for the managers that are kept: the pause screen's and bullets' tasks
    // stopped, the item records cleared, the enemies cleared, the photo effects released, the
    // head-up display's message player deleted.
    void (*keepForRetry)() = nullptr;
    // Set-up of a retry, for the kept enemy manager: its timer and enemy list restart.
    void (*retrySetup)() = nullptr;
};

// The manager calls that belong to one manager only.
struct GameManagersInf {
    GameManagerHooksInf m_mgr[kGameMgrCount];
    // Enemies: spawn one enemy from an all-zero record running the sub "Appear".
    void (*spawnAppear)() = nullptr;
    // Player: the restart after the scene-start resets.
    void (*restartPlayer)() = nullptr;
    // Head-up display: true while a message script runs (the scene clock stands still).
    bool (*messageRunning)() = nullptr;
    // Background: restart the current background at frame 0.
    void (*restartBackground)() = nullptr;
    // Score file: the stored high score, play time in hundredths of a second, saving, and the
    // last selection.
    int32_t (*highScore)(int character, int sceneId) = nullptr;
    void (*addPlayTime)(int64_t hundredths) = nullptr;
    void (*saveScore)() = nullptr;
    void (*setLastSelection)(int level, int index) = nullptr;
    // Frame-rate meter: forget both time stamps.
    void (*resetFrameMeter)() = nullptr;
    // Text renderer: the loading icon shown at (x, y) during the tear-down, both loading icons
    // ended at frame 0, and the queue of texts emptied.
    void (*showLoadingIcon)(float x, float y) = nullptr;
    void (*endLoadingIcons)() = nullptr;
    void (*clearTextQueue)() = nullptr;
};

// Filled by each manager as it is built; cleared by tests.
extern GameManagersInf g_gameManagers;

// Fills the table for every manager that exists; the program calls it once at start.
void installManagers();

class GameInf {
public:
    int32_t m_sceneId = 0;
    funcChainInf* m_calcTask = nullptr;  // priority 11
    funcChainInf* m_drawTask = nullptr;  // priority 60
    TimerInf m_frameTimer;               // frames since the scene started
    ConfigInf m_config;                  // the settings at set-up; replays store it
    // The set-up job clears 0x4 while the main thread's screen effects read it.
    std::atomic<uint32_t> m_flags{0};
    int32_t m_mode = 0;  // 0 play, 1 replay playback
    // Sprites of the sample scene file, shown only while no manager draws anything.
    int32_t m_testSprites[4] = {};

    // Starts a game in mode 0 (play) or 1 (replay): the object, whose set-up runs on the root's
    // job thread; null without memory or without a task controller.
    static GameInf* create(int mode);
    // Deletes the running game, if any.
    static void release();
    // The set-up job: 0, or -1 (flag 0x8) when it failed.
    int initialize();
    static unsigned initializeJob(void* self);
    static int onCalc(void* self);
    static int onDraw(void* self);
    int calc();
    // Books the play time since the last stamp into the score file (play mode only).
    void addPlayTime(GameStateInf* state);
    void stampPlayTime(GameStateInf* state);
    ~GameInf();

    GameInf(const GameInf&) = delete;
    GameInf& operator=(const GameInf&) = delete;

private:
    GameInf() = default;
    void sceneStart();
    int setupFailed();
};

extern GameInf* g_game;

// The running game's flags, 0 without a game.
uint32_t gameFlags();

// Play-field coordinates to the screen: x + 320, y + 16, z kept. The static form writes into one
// vector and returns it.
Vec3* playfieldToScreen(Vec3* out, const Vec3* in);
Vec3* playfieldToScreenStatic(const Vec3* in);

// Stops every sound effect, remembering which were playing (the pause screen resumes them).
void stopAllSoundEffects();
