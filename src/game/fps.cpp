#include "game/fps.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/hooks.h"
#include "game/ascii.h"
#include "game/game.h"
#include "game/mother.h"
#include "platform/clock.h"

FPSInf* g_fps = nullptr;

namespace {

constexpr float kFullRateAbove = 57.0f;
constexpr int32_t kNoMeterSceneA = 15;  // the next scenes without the rate shown
constexpr int32_t kNoMeterSceneB = kSceneTitle;
constexpr float kFpsX = 588.0f, kFpsY = 470.0f, kRoundUp = 0.05f;
constexpr float kScreenRight = mvp::kFrameWidth, kScreenBottom = mvp::kFrameHeight;
constexpr uint32_t kColourVerySlow = 0xFF5050FFu, kColourSlow = 0xFFA0A0FFu, kColourNormal = 0xFFFFFFFFu;
constexpr float kVerySlowBelow = 30.0f, kSlowBelow = 40.0f;

double monotonicSeconds() { return static_cast<double>(mvp::clock().nowMicros()) / 1e6; }

void (*g_previousAfterPresent)() = nullptr;

void measureThenPrevious() {
    if (g_fps) g_fps->measure();
    if (g_previousAfterPresent) g_previousAfterPresent();
}

}  // namespace

FPSInf* FPSInf::create() {
    auto* f = new (std::nothrow) FPSInf();
    if (!f) return nullptr;
    f->m_clock = monotonicSeconds;
    g_fps = f;
    if (g_funcCtrl) f->m_drawTask = g_funcCtrl->addDrawActive(onDraw, f, kFpsDrawPriority);
    return f;
}

void FPSInf::release() { delete g_fps; }

FPSInf::~FPSInf() {
    if (g_funcCtrl && m_drawTask) g_funcCtrl->cutLocked(m_drawTask);
    m_drawTask = nullptr;
    if (g_fps == this) g_fps = nullptr;
}

int FPSInf::measure() {
    const double now = m_clock ? m_clock() : monotonicSeconds();
    // A clock that steps back restarts the second rather than giving a negative rate.
    if (now < m_secondStart) m_secondStart = now;
    if (now - m_secondStart >= 1.0) {
        const double span = now - m_secondStart;
        m_secondStart = now;
        m_rate = static_cast<float>(m_frames / span);
        if (g_game) {
            if (!(g_game->m_flags & (kGamePaused | kGameInitialising))) {
                m_expected += kFpsExpectedPerSecond;
                m_measured += m_rate > kFullRateAbove ? kFpsExpectedPerSecond : m_rate;
            }
            g_game->m_flags &= ~kGameNotTimed;
        }
        m_frames = 0;
    }
    m_frames += 1 + g_mother.m_config.m_frameSkip;
    return 1;
}

FpsTextPosInf fpsTextPos(int length, float advance, float lineHeight) {
    // At (588, 470) the rate of the default font ("60.0fps", 63 px wide, 14 high) would run past
    // the screen's right and bottom edges.
    return {std::min(kFpsX, kScreenRight - static_cast<float>(length) * advance),
            std::min(kFpsY, kScreenBottom - lineHeight)};
}

float FPSInf::slowRate() const {
    if (!(m_expected > 0.0)) return 0.0f;
    return static_cast<float>(100.0 - 100.0 * m_measured / m_expected);
}

void FPSInf::draw() {
    // The boot loader's thread makes the text renderer while this scene runs: nothing of it is
    // ours to touch until the loader has handed over.
    if (g_mother.m_scene == kSceneBootLoading || g_mother.m_scene == kSceneBoot) return;
    const int32_t next = g_mother.m_nextScene;
    if (next == kNoMeterSceneA || next == kNoMeterSceneB || !g_ascii) return;
    g_ascii->setColor(m_rate < kVerySlowBelow ? kColourVerySlow
                      : m_rate < kSlowBelow   ? kColourSlow
                                              : kColourNormal);
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%2.1ffps", static_cast<double>(m_rate + kRoundUp));
    const AsciiFontInf f = asciiFont(g_ascii->m_font, g_ascii->m_scale.x, g_ascii->m_font0Advance);
    const FpsTextPosInf at = fpsTextPos(std::clamp(n, 0, static_cast<int>(sizeof text) - 1), f.m_advance,
                                        f.m_lineHeight * g_ascii->m_scale.y);
    g_ascii->drawTextNow(Vec3{at.x, at.y, 0.0f}, "%s", text);
    g_ascii->setColor(kColourNormal);
}

int FPSInf::onDraw(void* self) {
    static_cast<FPSInf*>(self)->draw();
    return 1;
}

void installFpsMeter() {
    // The spell card's capture may already sit in the step: run it after the meter.
    if (g_gameHooks.m_afterPresent != measureThenPrevious) {
        g_previousAfterPresent = g_gameHooks.m_afterPresent;
        g_gameHooks.m_afterPresent = measureThenPrevious;
    }
    g_gameManagers.resetFrameMeter = [] {
        if (g_fps) g_fps->resetStatistics();
    };
}
