// The current spell card of a game scene: its name plate and cut-in, the marker that follows boss
// 0, the stage objects hidden from the card's second second, the name faded while the player is
// near the top, and the card's wall-clock duration kept in a self-checking encoded form.
#pragma once
#include <cstdint>

#include "core/kovlib.h"
#include "core/kovtask.h"
#include "core/sprtctrl.h"
#include "game/cardname.h"

// CardInf flags.
enum : uint32_t {
    kCardRunning = 0x1,
    kCardFaded = 0x4,
    kCardMarked = 0x8,  // set by an enemy instruction; nothing here reads it
    kCardFollowRemoved = 0x10,
    kCardClockRunning = 0x40,
};

constexpr int kCardClearSlots = 20;  // card durations a scene keeps
constexpr int kCardLayer = kLayerScreen;

// A duration of s seconds (0-999) and h hundredths (0-99) as C * 100000 + S * 100 + H.
int32_t encodeClearTime(int seconds, int hundredths);
bool clearTimeValid(int32_t v);
// v when valid, else the encoding of 999.99 s.
int32_t checkedClearTime(int32_t v);
// A measured duration rounded to steps of 0.0167 s, at most 999 s and its hundredths, encoded.
int32_t encodeDuration(double seconds);
void decodeClearTime(int32_t v, int* seconds, int* hundredths);

class CardInf {
public:
    funcChainInf* m_calcTask = nullptr;  // priority 25
    funcChainInf* m_drawTask = nullptr;  // priority 10; draws nothing
    SprtID m_cutIn, m_namePlate, m_nameText, m_follow;
    TimerInf m_timer;  // frames since the card started
    int32_t m_number = 0;
    uint32_t m_flags = 0;
    int32_t m_sceneClockAtStart = 0;
    int32_t m_cardsTimed = 0;
    double m_startTime = 0.0, m_elapsed = 0.0;
    int32_t m_clearTime = 0;  // the last card's duration, encoded
    Vec3 m_followPos{};
    char m_name[kCardNameSize] = {};
    int32_t m_mode = 0;  // the game's: 0 play, 1 replay
    // The scene's card durations: written in play, read back (and checked) in a replay.
    int32_t m_clearTimes[kCardClearSlots] = {};
    double (*m_clock)() = nullptr;  // the real-time clock in seconds

    static CardInf* create(int mode);
    ~CardInf();
    CardInf(const CardInf&) = delete;
    CardInf& operator=(const CardInf&) = delete;

    void enable();
    void start(const char* name, int number);
    void end();
    void removeFollowVm();
    // Once per presented frame: starts the clock one frame after a start, stops and stores it one
    // frame after the end.
    void captureClearTime();
    void calc();
    bool running() const { return (m_flags & kCardRunning) != 0; }

    static int onCalc(void* self);
    static int onDraw(void* self);

private:
    CardInf() = default;
    void initialize();
    Vec3 bossPos() const;
};

extern CardInf* g_card;

// Plugs the spell card into the orchestrator's table and the frame loop's after-present step.
void installCardManager();
