// The player's camera: the film gauge and its charge, the rotated frame that follows the player
// toward the boss, aiming in slow motion, the shutter, and the scoring of what the frame caught.
// The record is embedded in PlayerInf; the camera's functions are PlayerInf members (camera.cpp).
#pragma once
#include <cstdint>

#include "core/kovmath.h"
#include "core/kovtimer.h"
#include "core/sprtctrl.h"
#include "game/scorekeys.h"

constexpr int kPhotoAnmSlot = 30;                  // "photo.anm", kept from its first load until shut-down
constexpr int kCameraSprtLayer = kLayerFieldClip;  // clipped to the play field
constexpr int kCameraDigits = 4;

enum : int32_t {
    kCameraFollow = 0,
    kCameraAiming = 1,
    kCameraTaken = 2,
    kCameraRecovering = 3,
    kCameraDone = 4,
};

// Camera flags.
enum : uint32_t {
    kCameraBossCaught = 0x1,  // the last evaluation found a boss in the frame
    kCameraBoosting = 0x2,
    kCameraAimShowsBoss = 0x4,
    kCameraReadyShown = 0x8,
    kCameraFirstDisplay = 0x10,
    kCameraBossSoundPlayed = 0x40,
};

// Breakdown flags: which lines of a photo's score apply.
enum : uint32_t {
    kPhotoBoss = 0x1,
    kPhotoPlayerInside = 0x2,
    kPhotoPlayerWithBoss = 0x4,
    kPhotoTiming = 0x8,
    kPhotoProximity = 0x10,
    kPhotoColourGroup1 = 0x40,  // groups 1 to 7: 0x40 << (group - 1)
    kPhotoThreeGroups = 0x2000,
    kPhotoAllGroups = 0x4000,
    kPhotoEmpty = 0x8000,
    kPhotoSubjectAlone = 0x10000,
    kPhotoAlways = 0x100000 | 0x200000,
    kPhotoCloseUp = 0x400000,
    kPhotoAngle = 0x800000,
    kPhotoPosition100 = 0x1000000,
    kPhotoPosition300 = 0x2000000,
    kPhotoPosition200 = 0x4000000,
    kPhotoClearShot = 0x8000000,
    kPhotoSpecialScene = 0x10000000,
};

// One photo's score and breakdown; the photo manager keeps it with the photo.
struct PhotoScoreInf {
    uint32_t m_flags;
    int32_t m_total;
    int32_t m_base;
    int32_t m_objectCount;  // bullets + enemies + laser parts
    int32_t m_proximity;    // closeness of bullets and lasers to the player at the shutter
    int32_t m_proximityBonus;
    float m_distanceMul;
    float m_timingMul;
    float m_angleMul;
    int32_t m_closeUpBonus;
    int32_t m_positionBonus;
    int32_t m_clearShotBonus;
    int32_t m_rest[12];
};
static_assert(sizeof(PhotoScoreInf) == kPhotoBreakdownBytes);

// A breakdown from and to its stored form.
PhotoScoreInf readPhotoBreakdown(const uint8_t* stored);
void writePhotoBreakdown(const PhotoScoreInf& b, uint8_t* stored);

struct PlayerCameraInf {
    int32_t m_state;
    Vec3 m_target;
    Vec3 m_offset;
    SprtID m_frameSprt, m_crosshairSprt;
    SprtID m_aimSprts[5];  // corners top-right, top-left, bottom-right, bottom-left; the centre
    SprtID m_readySprt, m_notReadySprt;
    float m_distance;
    float m_direction;
    Vec3 m_prevPlayerPos;
    float m_gauge;
    TimerInf m_stateTimer, m_chargeTimer, m_displayTimer;
    float m_maxSize[2], m_minSize[2];
    int32_t m_totalPhotos;
    int32_t m_bossPhotos;
    int32_t m_requiredPhotos;
    int32_t m_obstruction;
    uint32_t m_flags;
    int32_t m_boostCounter;
    Vec3 m_frameCentre;
    Vec3 m_frameSize;
    float m_frameAngle, m_prevFrameAngle;
    float m_rotation;
    int32_t m_armed;
};

// The nearest boss's distance when no boss is in the frame.
constexpr float kNoBossDistance = 998001.0f;

// What countBossesInFrame found about the bosses it counted.
struct BossesInFrameInf {
    float m_nearest = kNoBossDistance;  // distance of the nearest to the frame centre
    float m_countdownRatio = 0.0f;
    Vec3 m_pos{};  // of the last one counted
    float m_width = 0.0f, m_height = 0.0f;
};

struct BulletDataInf;

// The photo value of one caught bullet from its type value, age in frames and speed.
int bulletPhotoValue(int value, float age, float speed);
// The frame angle after the shutter's snap to the nearest quarter turn within 0.03 rad.
float snapFrameAngle(float angle);
// The boss photos the current scene requires of a character (1-10).
int sceneRequiredPhotos(int character);
// The game speed while aiming with this gauge.
float aimingGameSpeed(float gauge);
