// Score pop-ups: small numbers that rise from a point of the play field where points were won and
// fade within a second, fainter near the player.
#pragma once
#include <cstdint>

#include "core/kovlib.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "core/sprtlib.h"

constexpr int kSmollSlots = 10;
constexpr int kSmollDigits = 12;
constexpr int kSmollMinusDigit = 10;  // the glyph shown alone for a negative value
constexpr int kSmollLifeFrames = 60;
constexpr int kSmollCalcPriority = 16;
constexpr int kSmollDrawPriority = 44;

struct SmollNumberInf {
    uint8_t m_digits[kSmollDigits];  // least significant first
    Vec3 m_pos;                      // play field
    uint32_t m_color;
    TimerInf m_timer;  // frames since it started
    uint8_t m_active;
    uint8_t m_digitCount;
};

// Where a digit of a pop-up is drawn in one frame, for the draw pass and the tests.
struct SmollGlyphInf {
    int32_t m_image;
    float m_x, m_y;
    uint8_t m_alpha;
};

class SmollScoreInf {
public:
    uint32_t m_flags = 0x2;
    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;
    SprtGroupInf* m_font = nullptr;  // the text renderer's "ascii.anm"
    SprtInf m_digitSprt;
    int32_t m_next = 0;
    SmollNumberInf m_slots[kSmollSlots] = {};

    static SmollScoreInf* create();
    static void release();
    ~SmollScoreInf();
    SmollScoreInf(const SmollScoreInf&) = delete;
    SmollScoreInf& operator=(const SmollScoreInf&) = delete;

    void enable();
    void addNumber(int32_t value, const Vec3& pos);
    void calc();
    void draw();
    // The glyphs of one active pop-up this frame, most significant digit first; their count (0
    // when it is not drawn this frame). out holds kSmollDigits entries.
    int layout(const SmollNumberInf& n, const Vec3& player, SmollGlyphInf* out) const;

    static int onCalc(void* self);
    static int onDraw(void* self);

private:
    SmollScoreInf() = default;
};

extern SmollScoreInf* g_smollScore;

// The pop-ups' row of the orchestrator's table.
void installSmollScoreManager();
