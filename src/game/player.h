// The player character of a game scene: reads the game input state, moves over the play field in
// 1/128-pixel steps, keeps the hit and collect boxes, answers the hit and graze tests of bullets,
// lasers and enemies, and runs its life cycle (normal, shot down, scene cleared). It has no shot:
// the camera (camera.h) is its only weapon.
#pragma once
#include <cstdint>

#include "core/kovmath.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "core/sprtctrl.h"
#include "core/sprtlib.h"
#include "game/camera.h"

constexpr int kPlayerAnmSlot = 7;
constexpr int kPlayerBulletAnmSlot = 6;  // "bullet.anm": focus marker and shot-down effects
constexpr int kPlayerCalcPriority = 17;
constexpr int kPlayerDrawPriority = 24;
constexpr int kPlayerCameraDrawPriority = 33;
constexpr int kPlayerFocusScript = 78;
constexpr int kPlayerFocusLayer = 12;
constexpr int kPlayerDeathScript = 81;
constexpr int kPlayerSparkScript = 82;
constexpr int kPlayerSparkCount = 32;
constexpr int kPlayerDeathLayer = kLayerScreen;

// Limits of the fixed position (1/128 px): x within +-184 px, y from 32 to 432 px.
constexpr int32_t kPlayerMinX = -23552, kPlayerMaxX = 23552;
constexpr int32_t kPlayerMinY = 4096, kPlayerMaxY = 55296;
constexpr int32_t kPlayerStartX = 0, kPlayerStartY = 51200;
// Slow with the shot button held (charging the film): this part of the slow speed.
constexpr float kSlowShotFactor = 0.22f;

enum : int32_t { kPlayerNormal = 1, kPlayerShotDown = 2, kPlayerCleared = 3 };
enum : int32_t { kMoveNormal = 0, kMoveSlow = 1, kMoveSlowShot = 2 };
enum : int { kHitMiss = 0, kHitHit = 1, kHitGraze = 2 };

// "player.sht", one file for both characters: a 36-byte head, a directory of shot tables, the
// tables. Only the head is used; the directory is checked against the file.
constexpr int kPlayerShtHead = 36;
constexpr int kPlayerShtDirEntry = 8;
constexpr int kPlayerShtRecord = 56;
// Speeds beyond this many pixels a frame are refused (the conversion to 1/128 px would overflow).
constexpr float kPlayerShtMaxSpeed = 1000.0f;
constexpr float kPlayerShtMaxSize = 1000.0f;

struct PlayerShtInf {
    uint16_t m_tableCount = 0;
    float m_hitSize = 0.0f;                     // side of the hit box; the circle test's player radius
    float m_secondSize = 0.0f;                  // a box no test reads
    float m_collectSize = 0.0f;                 // side of the item-collect box
    float m_speed = 0.0f, m_focusSpeed = 0.0f;  // px per frame
    float m_diagSpeed = 0.0f, m_focusDiagSpeed = 0.0f;  // the two above times cos(pi/4)
};

// Parses a whole "player.sht": 0, or -1 when the head, the directory or a table does not fit the
// file, or a size or speed is not a finite number in range.
int parsePlayerSht(const uint8_t* data, int size, PlayerShtInf* out);

struct BoxInf {
    float m_minX, m_minY, m_maxX, m_maxY;
};

class PlayerInf;

class PlayerInf {
public:
    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;
    funcChainInf* m_cameraDrawTask = nullptr;
    int32_t m_state = 0;
    int32_t m_mode = 0;  // the game's: 0 play, 1 replay playback
    SprtGroupInf* m_anm = nullptr;
    SprtInf m_sprt;
    int32_t m_direction = 0;
    BoxInf m_hitBox{};
    BoxInf m_collectBox{};
    float m_hitHalf = 0.0f, m_secondHalf = 0.0f, m_collectHalf = 0.0f;
    Vec3 m_pos{};
    int32_t m_fixedX = 0, m_fixedY = 0;
    int32_t m_speeds[4] = {};  // normal, focused, normal diagonal, focused diagonal (1/128 px)
    int32_t m_velX = 0, m_velY = 0, m_prevVelX = 0, m_prevVelY = 0;
    uint8_t* m_sht = nullptr;
    int32_t m_shtSize = 0;
    PlayerShtInf m_shtData;
    TimerInf m_stateTimer;
    SprtID m_focusMarker;
    int32_t m_tutorialStage = 0;
    int32_t m_moveMode = kMoveNormal;
    PlayerCameraInf m_camera{};
    SprtInf m_gaugeDigits[kCameraDigits];   // hundreds, tens, ones, the percent sign
    bool m_digitShown[kCameraDigits] = {};  // leading zeros are not drawn

    // The player of the chosen character, or null (logged) when its data cannot be loaded.
    static PlayerInf* create(int mode = 0);
    static void release();
    int initialize();
    int loadSht();
    void reset();
    // Scene start, after the resets: the three tasks on.
    void restart();
    ~PlayerInf();

    static int onCalc(void* self);
    static int onDraw(void* self);
    static int onDrawCamera(void* self);
    int calc();
    void move();
    void tutorial();
    void die();
    // The camera's last required photo: state 3, its timer from 0.
    void sceneCleared();

    // Camera (camera.cpp).
    void initCamera();
    void updateCamera();
    void chargeFilm();
    // Bosses wholly inside the frame and the play field; the details of those counted in *out.
    int countBossesInFrame(BossesInFrameInf* out);
    // Scores a photo of the caught bullets (linked by m_photoNext), enemies and laser parts.
    void evaluatePhoto(PhotoScoreInf* b, BulletDataInf* bullets, int enemies, int laserParts, int proximity);
    void snapPhoto();
    void updateCameraSprts();
    void drawCamera();
    // A new shot press arms the next aim.
    void armCamera() { m_camera.m_armed = 1; }

    float angleToPlayer(const Vec3& from) const;
    float angleFromPlayer(const Vec3& to) const;

    // 0 miss, 1 hit (the player is shot down), 2 graze.
    int hitTestBox(const Vec3& centre, const Vec2& size);
    int hitTestCircle(const Vec3& centre, float radius);
    int hitTestRotatedBox(const Vec3& origin, float angle, float width, float length);
    int hitTestCenteredBox(const Vec3& centre, float angle, float width, float length);
    // The hit overlap of hitTestRotatedBox without its effects: 1 or 0.
    int overlapRotatedBox(const Vec3& origin, float angle, float width, float length) const;

    PlayerInf(const PlayerInf&) = delete;
    PlayerInf& operator=(const PlayerInf&) = delete;

private:
    PlayerInf();
    void updateBoxes();
    // A hit overlap becomes a kill unless a message runs or the player is already down or done.
    int reportHit();
    // 1 hit overlap, 2 graze overlap, 0 neither, for u from uMin to uMin + length.
    int rotatedBoxOverlap(const Vec3& origin, float angle, float width, float length, float uMin) const;
    void followFrame();
    void cameraCommonStep();
    void aimStep();
    void endAimOnEmptyGauge();
    void aimingVisuals();
    void releaseCameraSprts();
    void deleteAimSprts();
    void interruptCameraDisplay(int n);
};

extern PlayerInf* g_player;

// The direction index (0 none, 1 up, 2 down, 3 left, 4 right, 5-8 diagonals) of the arrow buttons.
int32_t directionFromButtons(uint32_t buttons);

// Plugs the player into the orchestrator's manager table.
void installPlayerManager();
