/*
 * Runs one spell card at a time: start puts up the name, the marker on boss 0 and the cut-in, calc
 * moves and fades them in the game's frames, and end takes them down. The kCardRunning flag links
 * this to a second path, captureClearTime, which is called after a frame is presented, compares
 * that flag with its own kCardClockRunning and so times the card by the real clock. Durations are
 * stored with a check sum, in the replay's table when there is one. create sets g_card and
 * registers both tasks inactive, so calc waits for enable.
 */
#include "game/card.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/hooks.h"
#include "core/sound.h"
#include "core/sprttext.h"
#include "game/ascii.h"
#include "game/background.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/player.h"
#include "game/replay.h"
#include "platform/clock.h"

CardInf* g_card = nullptr;

namespace {

// The offsets of the clear-time encoding: the same for writing and checking.
constexpr int kClearOffsetS = 379, kClearOffsetH = 57, kClearOffsetC = 4201;
constexpr int kMaxSeconds = 999, kMaxHundredths = 99;
constexpr double kFrameStep = 0.0167, kHalfStep = 0.00835;
constexpr int kHideObjectsFrame = 60, kFadeFrame = 120;
// The gap between the two limits keeps the name from flickering: it fades once y is under 96 and
// returns once y passes 128, while at 110 it stays as it was.
constexpr float kFadeBelowY = 96.0f, kShowAboveY = 128.0f, kFollowRate = 0.05f;
constexpr int kCardSound = 34;
constexpr int kAnmText = 0, kAnmBullet = 6, kAnmCutIn = 10;  // slots
constexpr int kScriptPlate = 1, kScriptName = 74, kScriptFollow = 141, kScriptFlash = 151;
constexpr int kScriptClockA = 139, kScriptClockB = 140;
constexpr uint32_t kNameColour = 0xFFFFFF;

// The % operator keeps the sign of a, so a negative remainder is lifted by m: mod(-279, 1000)
// gives 721.
int mod(int a, int m) { return ((a % m) + m) % m; }

double realClock() { return static_cast<double>(mvp::clock().nowMicros()) / 1e6; }

// The handle is cleared first, so without a group or sprite control it holds 0 and not a sprite of
// an earlier card.
void createIn(SprtID* id, SprtGroupInf* g, int script, const Vec3& pos) {
    id->m_id = 0;
    if (g && g_sprtCtrl) g_sprtCtrl->createSprt(&id->m_id, &pos, g, script, kCardLayer, 0);
}

}  // namespace

// C sums the two parts before they are shifted, which lets clearTimeValid notice a changed digit.
// For 12.34 s, S is 391, H is 91 and C is 4247, giving 424739191. The largest result, 529937856
// for 999.99 s, fits the 32 bits.
int32_t encodeClearTime(int s, int h) {
    s = s < 0 ? 0 : s > kMaxSeconds ? kMaxSeconds : s;
    h = h < 0 ? 0 : h > kMaxHundredths ? kMaxHundredths : h;
    const int S = (s + kClearOffsetS) % 1000, H = (h + kClearOffsetH) % 100, C = s + h + kClearOffsetC;
    return C * 100000 + S * 100 + H;
}

// Undoes both shifts and compares the sum with C. A slot that holds plain 0 fails: it decodes to
// 621 and 43, which would need a C of 4865.
bool clearTimeValid(int32_t v) {
    if (v < 0) return false;
    const int C = v / 100000, S = (v / 100) % 1000, H = v % 100;
    return C == mod(S - kClearOffsetS, 1000) + mod(H - kClearOffsetH, 100) + kClearOffsetC;
}

int32_t checkedClearTime(int32_t v) {
    return clearTimeValid(v) ? v : encodeClearTime(kMaxSeconds, kMaxHundredths);
}

void decodeClearTime(int32_t v, int* s, int* h) {
    *s = mod((v / 100) % 1000 - kClearOffsetS, 1000);
    *h = mod(v % 100 - kClearOffsetH, 100);
}

int32_t encodeDuration(double e) {
    // Written as a negated test so that NaN becomes 0 as well as a negative time.
    if (!(e > 0.0)) e = 0.0;
    // Rounds to the nearest multiple of the step: 0.5 s leaves a remainder of 0.0157, more than
    // half a step, so e becomes 0.501 and is kept as 0.50.
    double r = std::fmod(e, kFrameStep);
    e -= r;
    if (r >= kHalfStep) e += kFrameStep;
    double whole = std::floor(e);
    // A thousand seconds or more is kept as 999 and its hundredths.
    int s = whole > kMaxSeconds ? kMaxSeconds : static_cast<int>(whole);
    int h = static_cast<int>((e - whole) * 100.0);
    return encodeClearTime(s, h);
}

CardInf* CardInf::create(int mode) {
    auto* c = new (std::nothrow) CardInf();
    if (!c) return nullptr;
    g_card = c;
    c->m_mode = mode;
    c->m_clock = realClock;
    c->initialize();
    return c;
}

void CardInf::initialize() {
    if (g_funcCtrl) {
        m_calcTask = g_funcCtrl->addCalcInactive(onCalc, this, 25);
        m_drawTask = g_funcCtrl->addDrawInactive(onDraw, this, 10);
    }
    m_timer.set(0);
}

CardInf::~CardInf() {
    m_namePlate.deleteSprt();
    m_nameText.deleteSprt();
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    // g_card may already point to another card, which must survive this one's deletion.
    if (g_card == this) g_card = nullptr;
}

void CardInf::enable() {
    if (m_calcTask) m_calcTask->setActive(true);
    if (m_drawTask) m_drawTask->setActive(true);
}

Vec3 CardInf::bossPos() const {
    EnemyInf* b = g_enemyCtrl ? g_enemyCtrl->boss(0) : nullptr;
    // Without a boss the target is the marker's own place, so calc's easing adds nothing and the
    // marker rests.
    return b ? b->m_data.pos() : m_followPos;
}

void CardInf::start(const char* name, int number) {
    m_timer.set(0);
    m_number = number;
    std::memset(m_name, 0, sizeof m_name);
    // The zeroed buffer and a limit one short of its size leave a terminator even when the name is
    // cut.
    if (name) std::strncpy(m_name, name, kCardNameSize - 1);
    // Dropping kCardClockRunning makes captureClearTime take a new start time at its next call.
    m_flags &= ~(kCardMarked | kCardFollowRemoved | kCardClockRunning);
    m_flags |= kCardRunning;
    const Vec3 origin = {0.0f, 0.0f, 0.0f};
    createIn(&m_namePlate, g_ascii ? g_ascii->m_anm : nullptr, kScriptPlate, origin);
    createIn(&m_nameText, animInSlot(kAnmText), kScriptName, origin);
    if (SprtInf* s = m_nameText.getSprt()) sprtTextOut(s, 0, 0, kNameColour, 0, 0, "%s", m_name);
    g_sound.playSe(kCardSound);
    m_followPos = bossPos();
    Vec3 screen;
    playfieldToScreen(&screen, &m_followPos);
    createIn(&m_follow, animInSlot(kAnmBullet), kScriptFollow, screen);
    for (int script : {kScriptClockA, kScriptClockB})
        if (SprtInf* child = m_follow.findChildSprt(script)) child->m_i[2] = g_gameState.m_sceneClock.m_cur;
    SprtID flash;
    createIn(&flash, animInSlot(kAnmBullet), kScriptFlash, screen);
    createIn(&m_cutIn, animInSlot(kAnmCutIn), 0, origin);
}

void CardInf::end() {
    if (!(m_flags & kCardRunning)) return;
    if (g_backGround) g_backGround->m_flags |= kBgObjectsShown;
    m_namePlate.interrupt(1);
    m_nameText.interrupt(1);
    // kCardClockRunning stays set: together with the cleared running flag it tells
    // captureClearTime to stop the clock and store the time.
    m_flags &= ~kCardRunning;
    m_cutIn.deleteSprt();
    m_cutIn.m_id = 0;
    m_follow.deleteSprt();
    m_follow.m_id = 0;
}

// With the handle at 0, calc no longer positions the marker, though m_followPos goes on easing
// toward the boss.
void CardInf::removeFollowVm() {
    m_flags |= kCardFollowRemoved;
    m_follow.deleteSprt();
    m_follow.m_id = 0;
}

int CardInf::onCalc(void* self) {
    static_cast<CardInf*>(self)->calc();
    return kTaskNext;
}

int CardInf::onDraw(void*) { return kTaskNext; }

void CardInf::calc() {
    if (!(m_flags & kCardRunning)) return;
    if (m_timer.m_cur >= kHideObjectsFrame && g_backGround) g_backGround->m_flags &= ~kBgObjectsShown;
    m_timer.tick();
    if (m_timer.m_cur >= kFadeFrame && g_player) {
        const float y = g_player->m_pos.y;
        if ((m_flags & kCardFaded) && y > kShowAboveY) {
            m_namePlate.interrupt(2);
            m_nameText.interrupt(2);
            m_flags &= ~kCardFaded;
        } else if (!(m_flags & kCardFaded) && y < kFadeBelowY) {
            m_namePlate.interrupt(3);
            m_nameText.interrupt(3);
            m_flags |= kCardFaded;
        }
    }
    const Vec3 to = bossPos();
    // Covers 5% of the remaining distance per frame: from 100 units away it moves 5, then 4.75,
    // and so trails the boss smoothly.
    m_followPos.x += (to.x - m_followPos.x) * kFollowRate;
    m_followPos.y += (to.y - m_followPos.y) * kFollowRate;
    m_followPos.z += (to.z - m_followPos.z) * kFollowRate;
    if (m_follow.m_id) {
        Vec3 screen;
        playfieldToScreen(&screen, &m_followPos);
        m_follow.setPos(screen);
    }
}

void CardInf::captureClearTime() {
    const bool on = (m_flags & kCardRunning) != 0, clock = (m_flags & kCardClockRunning) != 0;
    if (on && !clock) {
        m_startTime = m_clock ? m_clock() : 0.0;
        m_flags |= kCardClockRunning;
        return;
    }
    if (on || !clock) return;
    m_elapsed = (m_clock ? m_clock() : 0.0) - m_startTime;
    m_clearTime = encodeDuration(m_elapsed);
    m_flags &= ~kCardClockRunning;
    // A scene keeps 20 card durations; later cards are timed but not kept.
    if (m_cardsTimed < kCardClearSlots) {
        // The replay's stage header holds them, so a replay shows the recorded times.
        int32_t* times = g_replay ? g_replay->clearTimes() : m_clearTimes;
        // In play the measured time is stored. Otherwise the stored time replaces the measured
        // one, and a value that fails the check becomes 999.99 s.
        if (m_mode == kGamePlay) times[m_cardsTimed] = m_clearTime;
        else m_clearTime = checkedClearTime(times[m_cardsTimed]);
        m_clearTimes[m_cardsTimed] = times[m_cardsTimed];
    }
    m_cardsTimed++;
}

void installCardManager() {
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrCard];
    h.create = [](int mode, const SceneDataInf*) { return CardInf::create(mode) ? 0 : -1; };
    // The destructor clears g_card, so a second destroy deletes a null pointer, which does
    // nothing.
    h.destroy = [] { delete g_card; };
    h.enable = [] {
        if (g_card) g_card->enable();
    };
    // While the set-up thread makes the card, the main thread leaves it alone.
    g_gameHooks.m_afterPresent = [] {
        if (!(gameFlags() & kGameInitialising) && g_card) g_card->captureClearTime();
    };
}
