// The 3D scenery behind the play field. A stage file's script moves the camera, sets the fog and the
// clear colour, drives eight flat layer sprites and starts a screen-distortion mesh; every frame the
// background copies its camera into the root's play-field view block (so every other 3D user sees
// the same camera), clears the play field in the fog colour and draws the visible object instances
// with distance and frustum culling.
#pragma once
#include <cstdint>

#include "core/kovtask.h"
#include "core/sprtlib.h"
#include "game/mother.h"
#include "game/rmesh.h"
#include "game/stagefile.h"

// BackGroundInf flags.
enum : uint32_t { kBgObjectsShown = 0x1 };

constexpr int kBgLayerSprites = 8;
constexpr int kBgAnmSlotBase = 3;                // + (scene id & 1)
constexpr float kBgDrawDistanceSq = 9610000.0f;  // 3100 units
// A stage script whose jumps loop inside one frame stops there after this many instructions.
constexpr int kBgMaxInstrPerFrame = 4096;

class BackGroundInf {
public:
    uint32_t m_flags = 0;
    funcChainInf* m_calcTask = nullptr;  // priority 13
    funcChainInf* m_drawTask = nullptr;  // priority 2
    funcChainInf* m_topTask = nullptr;   // priority 5
    uint8_t* m_file = nullptr;           // the loaded stage file, kept for restarts
    int32_t m_fileSize = 0;
    StageFileInf m_stage;
    int32_t m_ip = 0;  // index of the next stage-script instruction
    TimerInf m_scriptTimer;
    uint8_t m_swayMode = 0;
    TimerInf m_swayTimer;
    InterpInf<Vec3> m_targetMove, m_eyeMove, m_upMove;
    InterpInf<FogInf> m_fogMove;
    int32_t m_anmSlot = kBgAnmSlotBase;
    SprtGroupInf* m_anm = nullptr;
    SprtInf* m_quadSprts = nullptr;  // m_stage.m_quadSlots of them
    SprtInf m_layerSprts[kBgLayerSprites];
    // The camera block: eye in m_position, the unit viewing direction in m_direction, the eye jump
    // of the last frame in m_move, the sway's position offset in m_eyeOffset.
    CameraInf m_camera{};
    Vec3 m_target{};
    FogInf m_fog{};
    float m_drawDistanceSq = kBgDrawDistanceSq;
    int32_t m_sceneId = 0;
    int32_t m_frames = 0;
    RMeshInf* m_mesh = nullptr;
    int32_t m_meshMode = 0;
    float m_meshRadius = 0.0f, m_meshMinRadius = 0.0f;
    float m_meshPhase[2] = {};
    int32_t m_drawn = 0, m_culled = 0, m_drawnQuads = 0;

    // A background running `stageFile`; none when the file or its animation file cannot be had
    // (logged).
    static BackGroundInf* create(const char* stageFile, int sceneId);
    ~BackGroundInf();
    BackGroundInf(const BackGroundInf&) = delete;
    BackGroundInf& operator=(const BackGroundInf&) = delete;

    // Enables the tasks, rebuilds every quad sprite and rewinds the script (frame 0 of an attempt).
    void restart();
    // Moves the script to just after the label `key`; a missing label changes nothing.
    void jumpToLabel(int32_t key);
    void calc();
    void runScript();
    void draw();
    void drawTopLayers();
    void drawObjects(int layer);
    // 1 when the instance of `object` at `pos` is beyond `distSq` from the eye or off the play field.
    static int isCulled(const CameraInf* camera, const StdObjectInf* object, const Vec3& pos, float distSq);

    static int onCalc(void* self);
    static int onDraw(void* self);
    static int onDrawTop(void* self);

private:
    BackGroundInf() = default;
    int initialize(const char* stageFile, int sceneId);
    int loadStageFile(const char* stageFile);
    void exec(const StdInstrInf& in);
    void applySway();
    void animateMesh();
    void applyFogStates();
};

extern BackGroundInf* g_backGround;

// Destroys and frees a distortion mesh (the enemy scripts' hook).
void deleteRMesh(RMeshInf* mesh);

// Plugs the background into the orchestrator's table.
void installBackGroundManager();
