// The in-game head-up display: the scene clock with its last-seconds warnings, the scene-start and
// music-title banners, the high score and the scene score, and the frame around the play field,
// all from "front.anm". It also hosts the dialogue of the scenes that have one (message.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "core/sprtctrl.h"
#include "core/sprtlib.h"

class MsgInf;

constexpr int kFrontAnmSlot = 5;
constexpr int kFaceAnmSlot0 = 28, kFaceAnmSlot1 = 29;
constexpr int kFrontCalcPriority = 27;
constexpr int kFrontDrawPriority = 49;
constexpr int kFrontLayer = kLayerScreen;
constexpr int kFrontClockSprites = 6;  // hundreds, tens, ones of the seconds, the point, tenths, hundredths
constexpr int kFrontHudSprites = 8;    // the clock, then the two frame sprites
constexpr int kMessageScene0 = 130, kMessageScene1 = 134;

// The clock's digits for a count of `frames` (whole) and `exact` (fractional) frames left: the
// seconds' hundreds, tens and ones, then the hundredths' tens and ones.
void frontClockDigits(int32_t frames, float exact, int digits[5]);
// The HUD alpha by the player's y: 64 near the top, 255 from y 128 down.
uint8_t frontHudAlpha(float playerY);

class FrontInf {
public:
    funcChainInf* m_calcTask = nullptr;  // priority 27
    funcChainInf* m_drawTask = nullptr;  // priority 49
    SprtInf m_hud[kFrontHudSprites];
    TimerInf m_timer;  // frames since the display was made
    SprtGroupInf* m_anm = nullptr;
    SprtGroupInf* m_faces[2] = {};
    SprtID m_stageBanner;
    MsgInf* m_msg = nullptr;
    uint8_t* m_msgFile = nullptr;  // the loaded message file, checked
    int32_t m_msgFileSize = 0;
    uint8_t m_alpha = 255;

    static FrontInf* create();
    static void release();
    ~FrontInf();
    FrontInf(const FrontInf&) = delete;
    FrontInf& operator=(const FrontInf&) = delete;

    // At every scene start: banners on a fresh start, the HUD sprites restarted, tasks on.
    void resetHud();
    // Starts script n of the loaded message file, ending the one that runs.
    void startMsg(int n);
    void endMsg();
    int getMsgSignal() const;
    bool msgRunning() const { return m_msg != nullptr; }
    void calc();
    void draw();

    static int onCalc(void* self);
    static int onDraw(void* self);

private:
    FrontInf() = default;
    int initialize();
    int loadMessageData();
};

extern FrontInf* g_front;

// The display's row of the orchestrator's table and its calls from the orchestrator and enemies.
void installFrontManager();
