// Screen effects: fades of the whole screen or the play field, a repeated flash over the play
// field, and screen shakes. An effect is created, forgotten, and removes itself when done.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/kovtask.h"
#include "core/kovtimer.h"

// Effect types.
enum : int32_t {
    kScreenFadeInFull = 0,     // whole screen fades in from the colour
    kScreenShake = 1,          // amplitude from start to end; draws nothing
    kScreenFadeOutField = 2,   // play field fades out to the colour
    kScreenFadeInField = 3,    // play field fades in from the colour
    kScreenFlash = 4,          // flash over the play field, repeated
    kScreenFadeOutFull = 5,    // whole screen fades out to the colour
    kScreenHalfFull = 6,       // whole screen dims to half until released
    kScreenHalfField = 7,      // play field dims to half until released
    kScreenShakeEnvelope = 8,  // shake with attack, hold and release; draws nothing
    kScreenTypeCount = 9,
};

enum { kScreenCalcPriority = 15 };

class ScreenInf {
public:
    uint32_t m_flags;  // bit 1 set at construction
    uint32_t m_unused0;
    funcChainInf* m_calcTask;
    funcChainInf* m_drawTask;  // none for the shakes
    int32_t m_type;
    int32_t m_unused1;
    int32_t m_alpha;   // 0-255
    int32_t m_param1;  // duration in frames (shake envelope: the amplitude)
    int32_t m_param2;  // colour 0xRRGGBB; flash: repeat count; shake: start; envelope: attack
    int32_t m_param3;  // flash: colour ARGB; shake: end amplitude; envelope: hold frames
    int32_t m_releaseFrames;
    int32_t m_released;
    TimerInf m_timer;

    ~ScreenInf();

    // A new effect, already running; null for an unknown type, without a task controller, or
    // when allocation fails.
    static ScreenInf* create(int32_t type, int32_t param1, int32_t param2, int32_t param3,
                             int32_t drawPriority);
    static void init(ScreenInf* effect, int32_t type, int32_t param1, int32_t param2, int32_t param3,
                     int32_t drawPriority);
    static int onCut(void* effect);
    // Half fades return to transparent after this.
    static void release(ScreenInf* effect);

    static int calcFadeIn(void* effect);
    static int calcFadeOut(void* effect);
    static int calcHalfFade(void* effect);
    static int calcFlash(void* effect);
    static int calcShake(void* effect);
    static int calcShakeEnvelope(void* effect);
    static int drawFullScreen(void* effect);
    static int drawFullScreenKeepViewport(void* effect);
    static int drawPlayField(void* effect);
    static int drawFlash(void* effect);

private:
    ScreenInf() = default;
    uint32_t colour() const;
};

// Set by the in-game orchestrator when it is destroyed, cleared when it initialises: every effect
// but the half fades then removes itself. The set-up job clears it while the effects run.
extern std::atomic<int32_t> g_screenNoGame;
// The orchestrator's flag word while it exists (it points this at its flags and clears it when
// it goes), else null. Fade-outs hold while bit 0x1 or 0x4 is set; the shake envelope needs it.
extern const std::atomic<uint32_t>* g_screenGameFlags;
// Where the shakes write their offset: camera block 2's sprite offset, which the root points this
// at (x, y). Until then it points at a pair of floats of its own.
extern float* g_screenShakeOffset;

// Replacements for the effects' own drawing, which flushes the sprite batch, draws on the sprite
// manager's device (else the program's) and marks the sprite render-state cache stale.
struct ScreenHooksInf {
    // Flush the sprite batch; draw one untextured quad (x0, y0)-(x1, y1) in screen pixels with
    // source-alpha blending; mark the sprite render-state cache stale.
    void (*drawRect)(uint32_t argb, float x0, float y0, float x1, float y1);
    // Flush the sprite batch; set the root's screen viewport record to (0, 0, 640, 480), apply it.
    // Without it the batch is flushed and the viewport set on the device directly.
    void (*fullScreenViewport)();
};
extern ScreenHooksInf g_screenHooks;

void drawScreenRect(uint32_t argb, float x0, float y0, float x1, float y1);
// After the device is made: the full-screen viewport (0, 0, 640, 480, depth 0 to 1), then
// clearScreenBlack.
void resetScreenViewport();
// Twice: clear target and depth to opaque black (depth 1.0) and present.
void clearScreenBlack();
