// The spell card without sprites: the clear-time encoding and its check, the capture one frame
// behind the card, the 20 kept durations, replays reading theirs back, and the enemies' card calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "game/card.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/mother.h"

namespace {

double g_now = 0.0;
double fakeClock() { return g_now; }

struct SpellCardTest : ::testing::Test {
    void SetUp() override {
        g_funcCtrl = new FuncCtrlInf();
        g_now = 100.0;
    }
    void TearDown() override {
        delete g_card;
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
    }
    CardInf* make(int mode) {
        CardInf* c = CardInf::create(mode);
        EXPECT_NE(c, nullptr);
        if (c) c->m_clock = fakeClock;
        return c;
    }
    // A card of `seconds` real time: started, presented, ended, presented.
    void timeCard(CardInf* c, double seconds) {
        c->start("Test Sign", 3);
        c->captureClearTime();
        g_now += seconds;
        c->end();
        c->captureClearTime();
    }
};

TEST(ClearTime, EncodingRoundTripsAndRejectsTampering) {
    const struct { int s, h; } cases[] = {{0, 0}, {12, 34}, {999, 99}, {620, 43}, {1, 99}, {998, 0}};
    for (const auto& k : cases) {
        int32_t v = encodeClearTime(k.s, k.h);
        EXPECT_TRUE(clearTimeValid(v)) << k.s << "." << k.h;
        int s = -1, h = -1;
        decodeClearTime(v, &s, &h);
        EXPECT_EQ(s, k.s);
        EXPECT_EQ(h, k.h);
        // A changed check digit always fails; a changed time passes only when it is exactly the
        // encoding of another duration (a carry can make one).
        EXPECT_FALSE(clearTimeValid(v + 100000));
        EXPECT_FALSE(clearTimeValid(v - 100000));
        for (int32_t delta : {1, 100, -1, -100}) {
            int s2 = -1, h2 = -1;
            decodeClearTime(v + delta, &s2, &h2);
            EXPECT_EQ(clearTimeValid(v + delta), v + delta == encodeClearTime(s2, h2))
                << k.s << "." << k.h << " + " << delta;
        }
    }
    for (int32_t bad : {-1, 0, 12345, 0x7FFFFFFF}) {
        EXPECT_FALSE(clearTimeValid(bad)) << bad;
        EXPECT_EQ(checkedClearTime(bad), encodeClearTime(999, 99)) << bad;
    }
}

TEST(ClearTime, DurationsRoundToTheFrameStep) {
    int s, h;
    // 12.34 s: 738 steps of 0.0167 are 12.3246 and the remainder 0.0154 is at least half a step,
    // so 739 steps: 12.3413 -> 12 s 34.
    decodeClearTime(encodeDuration(12.34), &s, &h);
    EXPECT_EQ(s, 12);
    EXPECT_EQ(h, 34);
    decodeClearTime(encodeDuration(0.0), &s, &h);
    EXPECT_EQ(s * 100 + h, 0);
    decodeClearTime(encodeDuration(0.01), &s, &h);  // rounds up to one step
    EXPECT_EQ(h, 1);
    decodeClearTime(encodeDuration(0.008), &s, &h);  // below half a step: none
    EXPECT_EQ(h, 0);
    // A thousand seconds or more keeps 999 and its hundredths.
    decodeClearTime(encodeDuration(1000.5), &s, &h);
    EXPECT_EQ(s, 999);
    EXPECT_GE(h, 49);
    EXPECT_LE(h, 51);
}

TEST_F(SpellCardTest, TheClockFollowsOneFrameBehindAndTwoCardsFillEntriesZeroAndOne) {
    CardInf* c = make(kGamePlay);
    ASSERT_NE(c, nullptr);
    c->start("Sign", 1);
    EXPECT_FALSE(c->m_flags & kCardClockRunning);  // not before the next present
    c->captureClearTime();
    EXPECT_TRUE(c->m_flags & kCardClockRunning);
    g_now += 12.34;
    c->end();
    EXPECT_TRUE(c->m_flags & kCardClockRunning);
    c->captureClearTime();
    EXPECT_FALSE(c->m_flags & kCardClockRunning);
    EXPECT_EQ(c->m_clearTimes[0], encodeClearTime(12, 34));
    EXPECT_EQ(c->m_cardsTimed, 1);
    c->captureClearTime();  // idle frames store nothing
    EXPECT_EQ(c->m_cardsTimed, 1);
    timeCard(c, 3.5);
    EXPECT_EQ(c->m_cardsTimed, 2);
    int s, h;
    decodeClearTime(c->m_clearTimes[1], &s, &h);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(h, 50);
}

TEST_F(SpellCardTest, OnlyTwentyDurationsAreKept) {
    CardInf* c = make(kGamePlay);
    ASSERT_NE(c, nullptr);
    for (int k = 0; k < kCardClearSlots + 3; k++) timeCard(c, 1.5 + k);
    EXPECT_EQ(c->m_cardsTimed, kCardClearSlots + 3);
    int s, h;
    decodeClearTime(c->m_clearTimes[kCardClearSlots - 1], &s, &h);
    EXPECT_EQ(s, kCardClearSlots);
    // The 21st card's time is measured but has no slot.
    decodeClearTime(c->m_clearTime, &s, &h);
    EXPECT_EQ(s, kCardClearSlots + 3);
}

TEST_F(SpellCardTest, AReplayReadsItsStoredDurationsAndReplacesBadOnes) {
    CardInf* c = make(kGameReplay);
    ASSERT_NE(c, nullptr);
    c->m_clearTimes[0] = encodeClearTime(42, 7);
    c->m_clearTimes[1] = encodeClearTime(42, 7) + 1;  // tampered
    timeCard(c, 5.0);
    EXPECT_EQ(c->m_clearTime, encodeClearTime(42, 7));
    timeCard(c, 5.0);
    EXPECT_EQ(c->m_clearTime, encodeClearTime(999, 99));
    EXPECT_EQ(c->m_clearTimes[1], encodeClearTime(42, 7) + 1);  // a replay writes nothing
}

TEST_F(SpellCardTest, TheManagerRowMakesTheCardAndTheAfterPresentStepTimesIt) {
    GameManagersInf saved = g_gameManagers;
    installCardManager();
    ASSERT_EQ(g_gameManagers.m_mgr[kGameMgrCard].create(kGamePlay, nullptr), 0);
    ASSERT_NE(g_card, nullptr);
    g_card->m_clock = fakeClock;
    g_card->start("Moon Sign", 111);
    EXPECT_STREQ(g_card->m_name, "Moon Sign");
    EXPECT_TRUE(g_card->running());
    // The frame loop's after-present step times it.
    g_gameHooks.m_afterPresent();
    g_now += 2.0;
    g_card->end();
    g_gameHooks.m_afterPresent();
    EXPECT_EQ(g_card->m_clearTimes[0], encodeClearTime(2, 0));
    g_gameManagers.m_mgr[kGameMgrCard].destroy();
    EXPECT_EQ(g_card, nullptr);
    g_gameHooks.m_afterPresent();  // without a card: nothing
    g_gameHooks.m_afterPresent = nullptr;
    g_gameManagers = saved;
}

TEST_F(SpellCardTest, ANameLongerThanTheRecordIsCut) {
    CardInf* c = make(kGamePlay);
    ASSERT_NE(c, nullptr);
    std::string longName(200, 'x');
    c->start(longName.c_str(), 1);
    EXPECT_EQ(std::strlen(c->m_name), static_cast<size_t>(kCardNameSize - 1));
    c->start(nullptr, 2);
    EXPECT_STREQ(c->m_name, "");
}

}  // namespace
