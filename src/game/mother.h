// The application root: one static object holding the settings record, the main flag word, the
// three view blocks, the scene state machine, the render targets the frame is composed through,
// and the root's job thread. Its calc task (priority 1) runs first in every frame; its eight draw
// tasks frame every drawn frame.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/kovlib.h"
#include "core/kovtask.h"
#include "core/kovthread.h"
#include "core/sprtctrl.h"
#include "game/config.h"
#include "platform/gfx.h"
#include "platform/window.h"

// Main flag bits the root itself owns (the start-up's are in core/main.h).
enum : uint32_t {
    kMainAtStart = 0x4240,  // set by the constructor
    kMainKeyboardPresent = 0x400,
    kMainJoypadPresent = 0x800,
    kMainDebugScenes = 0x2000,        // every request through setNextScene becomes scene 2
    kMainPlayFieldViewport = 0x4000,  // view blocks 0 and 2 use the play-field geometry
};

// Scene codes: the next-scene field holds a request, the current scene is what runs.
enum : int32_t {
    kSceneNone = -2,
    kSceneBoot = 0,
    kSceneBootLoading = 1,
    kSceneDebug = 2,
    kSceneQuit = 3,
    kSceneTitle = 4,
    kSceneGame = 7,
    kSceneRetry = 10,
    kSceneRetryReplay = 11,
    kSceneNextScene = 12,
    kSceneReplay = 13,
    kSceneRestartScene = 14,
    kSceneTitleMenu = 16,
    kSceneRestart = 17,
};

// Title modes the scene switch asks for.
enum : int { kTitleFromBoot = 0, kTitleFromGame = 1, kTitleFromReplay = 2 };
// Game modes.
enum : int { kGamePlay = 0, kGameReplay = 1 };

// One view block.
struct CameraInf {
    Vec3 m_position;
    Vec3 m_direction;  // the camera looks at position + direction
    Vec3 m_up;
    Vec3 m_move;       // block 0: the stage camera's movement of the last frame (the root does not use it)
    Vec3 m_side;       // normalise(direction x up), written by applyCamera
    Vec3 m_eyeOffset;  // the eye is at position + eye offset
    float m_fov;       // radians
    mvp::Mat4 m_view;
    mvp::Mat4 m_projection;
    mvp::Viewport m_viewport;
    uint32_t m_flag;
    float m_sprtOffset[2];  // copied into the sprite manager's draw offset when applied
};

// The screen position of a world point through the camera's view, projection and viewport; depth
// in [0, 1] for points between the near and far planes.
Vec3 cameraProject(const Vec3& p, const CameraInf* c);
// The same through the camera's view times projection, made once for many points.
Vec3 cameraProject(const Vec3& p, const mvp::Mat4& viewProjection, const mvp::Viewport& v);

// How the scene switch makes and removes the scene objects. The defaults come from the scene
// files (loading, title, game, replay); tests put in their own.
struct SceneOpsInf {
    int (*createLoading)();  // 0, or -1 when the boot loader cannot be made
    void (*releaseLoading)();
    void (*createTitle)(int mode);
    void (*releaseTitle)();
    bool (*titleExists)();
    void (*createGame)(int mode);
    void (*releaseGame)();
    int (*gameMode)();  // the running game's mode, -1 without one
    void (*releaseReplay)();
    void (*reselectScene)();  // a retry plays the current scene again
    void (*selectNextScene)();
};
SceneOpsInf defaultSceneOps();

// A job run on the root's job thread. It sets the thread's quit request and clears its running
// flag when it has finished.
using JobFn = unsigned (*)(void*);

// The view blocks' viewports in screen pixels, beside the play field's own (core/playfield.h) and
// the whole frame (platform/window.h): block 2's region of the render targets, which the root's
// draw tasks clear and compose, is the play field's height and a little wider than it; without the
// play-field viewport block 2 is a whole square target.
constexpr int kTargetRegionX = 109, kTargetRegionY = 0;
constexpr int kTargetRegionWidth = 422, kTargetRegionHeight = 480;
constexpr int kTargetWholeSide = 512;

// The root's screen sprites, by what each draws.
enum : int {
    kScreenSprtAIntoB = 0,
    kScreenSprtBIntoA = 1,
    kScreenSprtToBack = 2,  // A onto the back buffer: the play field on the screen
    kScreenSprtCount = 3,
};

class MotherInf {
public:
    ConfigInf m_config;
    CameraInf m_cameras[kBlockCount];
    SprtCameraInf m_sprtCameras[kBlockCount] = {};
    CameraInf* m_camera = nullptr;  // the current view block
    int32_t m_cameraIndex = 0;
    int32_t m_scene = 0;      // current scene
    int32_t m_nextScene = 0;  // the request
    int32_t m_prevScene = 0;
    int32_t m_freshStart = 0;  // 1 when a game starts from the title or goes on to the next scene
    int32_t m_asyncPresent = 0;
    int32_t m_windowRect[4] = {};  // left, top, right, bottom
    SprtGroupInf* m_textGroup = nullptr;
    // Read by loading threads (quit requests) while the main thread changes it.
    std::atomic<uint32_t> m_mainFlags{kMainAtStart};
    uint32_t m_randSeed = 0;
    ThreadInf m_jobThread;
    uint8_t m_fogState = 0xFF;  // 1 on, 0 off, 0xFF unknown
    uint8_t m_depthWriteState = 0xFF;
    uint8_t* m_versionText = nullptr;
    int32_t m_versionSize = 0;
    uint32_t m_clearColour = 0xFF000000u;
    SceneOpsInf m_sceneOps;

    // Render targets A and B (textures 2 and 3 of "text.anm") and the screen sprites that draw them.
    mvp::TextureId m_targetA = 0, m_targetB = 0;  // 0: none
    SprtInf* m_screenSprt[kScreenSprtCount] = {};
    // Set by the orchestrator (its set-up job clears them), called after the copies on the main thread.
    std::atomic<void (*)()> m_gameDrawHook[2] = {};
    // The root's own loading icon (nothing shows it; the orchestrator ends or aborts it).
    int32_t m_loadingIconState = 0;  // 0 none, 1 shown, 2 aborted
    int32_t m_loadingIcon[3] = {};

    MotherInf();
    ~MotherInf();
    MotherInf(const MotherInf&) = delete;
    MotherInf& operator=(const MotherInf&) = delete;

    int loadConfig(const char* dataFolder);
    // Registers the calc task (priority 1) and the eight draw tasks; the on-register result.
    int initialize();
    // The eight draw tasks of the frame composition (priorities 1, 12, 14, 38, 40, 50, 51, 74).
    void registerDrawTasks();
    static int startUp(void* self);
    static int calc(void* self);
    int calcStep();
    int switchScene();
    void setNextScene(int32_t code);
    void releaseScenes();
    void shutdown();
    void checkDataVersion();
    void initCameras();

    // What the sprite drawing reads of view block `block`.
    const SprtCameraInf* sprtCamera(int block);
    void selectCamera(int i);
    void selectCamera2D(int i);
    void applyCamera(CameraInf* c);
    void applyCamera2D(CameraInf* c);
    void setupRenderTargets();
    void releaseRenderTargets();

    int StartSubThread(JobFn job, void* arg = nullptr);
    // Interrupt 1 (end) or 2 (abort) to the loading icon's sprites, only while it is shown.
    void endLoadingIcon();
    void abortLoadingIcon();
    void stopJobThread() { m_jobThread.stop(); }
    // A job should give up: the program is closing, or its own thread was asked to stop.
    bool jobStopping() const;
    // A job's last step: it stops asking and no longer counts as running, so the next job and
    // the close request may go ahead.
    void endJob();

    void enableFog();
    void disableFog();
    void enableDepthWrite();
    void disableDepthWrite();

    // Window mode the next frame will be drawn in: 0 full screen, 1-3 windowed sizes.
    int windowMode() const;
    bool windowed() const { return windowMode() != 0; }

    // The eight draw steps of the frame composition.
    static int drawClear(void* self);    // 1
    static int drawIntoB(void* self);    // 12
    static int drawAIntoB(void* self);   // 14
    static int drawIntoA(void* self);    // 38
    static int drawBIntoA(void* self);   // 40
    static int drawToBack(void* self);   // 50
    static int drawAToBack(void* self);  // 51
    static int drawEnd(void* self);      // 74

private:
    // Sets the request to `code` unless a newer one came in; the switch acts on `code`.
    void rewriteRequest(int32_t seen, int32_t code);
    void clearRect();
    void flush();
    bool targetsReady() const;
    void setBlendAdd();
    void switchTarget(uint32_t target);
    void drawScreenSprite(int i);
    void drawLayer(int layer);
    void copySprtOffset(const CameraInf* c);
};

extern MotherInf g_mother;

// Gives the sprite manager the root's view blocks, camera selection, fog and quit state, and the
// sprite scripts the stage camera (view block 0).
void installSprtCtrlHooks();

// Installs the root into core's start-up and loop (g_gameHooks).
void installGameHooks();

// Writes the back buffer to path as a 640x480 24-bit bottom-up BMP: 0, or 1 when no file was
// written (16-bit or unreadable back buffer, no memory, the file cannot be written).
int snapShotScreen(const char* path);

// A world sprite running script 82 of "text.anm" on layer 29 (script 85 on layer 30 when upper)
// with n vertex pairs for its strip: render type 12 with I0 = n for n >= 3, else none; vertices
// start at depth 0, w 1 and opaque white. The grid meshes of the effects draw through it.
int32_t* createStripSprt(int32_t* outId, int n, bool upper = false);

// Music commands (the sound code works them one stage per frame).
void loadBgm(int slot, const char* name);
void playBgm(int slot, int track);
void haltBgm();
void fadeOutBgm(float seconds);
int bgmEnabled();  // 0 when music plays (mode 1 or 2), else -1
// The name with its extension replaced by "wav" (appended when there is none), into out.
void bgmWavName(const char* name, char* out, int cap);

// The lookup of a key line "KEY12 a b" in the data version text: 0 when the key is "debug" or
// a line carries the two numbers, else -1.
int checkVersionKey(const char* key, int a, int b);
