// The title's options and music room: the button swap rule, the volume steps and their bounds,
// the lowest joypad button, and both screens run from the main menu with scripted keys and joypad.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/kovinput.h"
#include "core/sound.h"
#include "game/menucursor.h"
#include "game/mother.h"
#include "game/score.h"
#include "game/support/titlerun.h"
#include "game/title.h"
#include "game/titleoptions.h"

namespace {

using Map = std::array<int16_t, 4>;

// The item's entry takes the new button, and each other entry that held it takes the item's old
// one. With {0, 2, 1, 2}, item 1 and button 2, entry 2 gives up its 1, entries 1 and 3 both held 2
// and receive that 1, so the map ends as {0, 1, 2, 1}.
TEST(OptionRules, AButtonTakenFromAnotherEntryGivesItTheItemsPreviousButton) {
    const struct {
        Map before;
        int item;
        int button;
        Map after;
    } cases[] = {
        {{0, 2, 1, 2}, 0, 5, {5, 2, 1, 2}},        // a free button
        {{0, 2, 1, 2}, 0, 1, {1, 2, 0, 2}},        // item 0 is entry 0; entry 2 held 1
        {{0, 2, 1, 2}, 1, 2, {0, 1, 2, 1}},        // item 1 is entry 2; both holders of 2 take 1
        {{0, 2, 1, 2}, 2, 0, {2, 0, 1, 2}},        // item 2 is entry 1
        {{0, 2, 1, 2}, 3, 3, {0, 2, 1, 3}},        // item 3 is entry 3
        {{0, 2, 1, 3}, 3, 3, {0, 2, 1, 3}},        // its own button again
        {{0, -1, -1, -1}, 1, 0, {-1, -1, 0, -1}},  // the holder takes "none"
        {{0, 2, 1, 2}, 4, 7, {0, 2, 1, 2}},        // not a button item
    };
    for (const auto& c : cases) {
        // The trace packs both inputs into one number, so item 1 with button 2 reads 102. The two
        // rows for item 3 and button 3 both read 303, and only their starting maps tell them
        // apart.
        SCOPED_TRACE(c.item * 100 + c.button);
        // The assignment works in place on four entries, so each case gets its own copy.
        Map m = c.before;
        optionAssignButton(m.data(), c.item, c.button);
        EXPECT_EQ(m, c.after);
    }
    // Items and entries differ in the middle, where items 1 and 2 cross over to entries 2 and 1.
    // The -1 for item 4 goes with the last case above, in which a non-button item leaves the map
    // alone.
    EXPECT_EQ(optionItemEntry(0), 0);
    EXPECT_EQ(optionItemEntry(1), 2);
    EXPECT_EQ(optionItemEntry(2), 1);
    EXPECT_EQ(optionItemEntry(3), 3);
    EXPECT_EQ(optionItemEntry(4), -1);
}

// Only the sign of the move is passed in, and the result is cut off at the bounds rather than
// rounded to a multiple of five: 3 down would be -2 and gives 0, 97 up would be 102 and gives 100.
TEST(OptionRules, VolumesMoveInStepsOfFiveBetweenZeroAndAHundred) {
    const struct {
        int value, delta, want;
    } cases[] = {{50, 1, 55}, {50, -1, 45}, {100, 1, 100}, {100, -1, 95}, {0, -1, 0},
                 {0, 1, 5},   {3, -1, 0},   {97, 1, 100},  {5, -1, 0},    {95, 1, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(optionStepVolume(c.value, c.delta), c.want) << c.value << " " << c.delta;
}

TEST(OptionRules, TheLowestButtonDownCountsAndButtonsFromThirtyTwoOnDoNot) {
    uint8_t b[kJoypadButtonBytes] = {};
    EXPECT_EQ(optionLowestButton(b), kTitleNoButton);
    // Only index 40 is down at this point, so the "no button" answer shows that the search ends
    // before it rather than that nothing is set.
    b[40] = 0x80;
    EXPECT_EQ(optionLowestButton(b), kTitleNoButton);
    b[9] = 0x80;
    b[31] = 0x80;
    EXPECT_EQ(optionLowestButton(b), 9);
    // Index 2 is lower than 9 and not zero, so a test for any non-zero byte would wrongly pick it;
    // only the 0x80 bit counts.
    b[2] = 0x01;  // not the down bit
    EXPECT_EQ(optionLowestButton(b), 9);
    // A null state is a legal argument and reads as no button.
    EXPECT_EQ(optionLowestButton(nullptr), kTitleNoButton);
}

// Each opener goes through the real main menu, so the screens start with the cursor, timers and
// sprites the title itself sets up. The two specific openers also wait out the opening frames and
// drop the sounds recorded on the way, so a test sees only what its own keys cause.
struct TitleScreens : TitleTest {
    // The screen behind main-menu entry `entry` once it is in `state`.
    TitleInf* openScreen(int entry, int32_t state) {
        TitleInf* t = open(kTitleFromBoot);
        if (!t) return nullptr;
        toMenu(t);
        // The cursor is written directly, which spares the key presses and makes the entry
        // independent of where the menu starts.
        t->m_mainCursor.m_cursor = entry;
        frame(kBtnEnter);
        // The wait is bounded so that a screen that never opens fails the check below instead of
        // hanging. That check does not stop the test, and the title is still returned.
        for (int i = 0; i < 60 && t->m_state != state; i++) frame(0);
        EXPECT_EQ(t->m_state, state);
        return t;
    }
    // The options once they take keys.
    TitleInf* openOptions() {
        TitleInf* t = openScreen(kTitleEntryOptions, kTitleOptions);
        // Keys count only once the timer has passed kOptionInputFrames, so a press made earlier
        // would be lost. The test on t keeps a failed opening from being dereferenced.
        for (int i = 0; t && i < 40 && t->m_timerA.m_cur <= kOptionInputFrames; i++) frame(0);
        m_sounds.clear();
        return t;
    }
    // The music room once it takes keys.
    TitleInf* openMusicRoom() {
        TitleInf* t = openScreen(kTitleEntryMusicRoom, kTitleMusicRoom);
        for (int i = 0; t && i < 40 && t->m_subState != 2; i++) frame(0);
        // A null title becomes -1 here, which fails the check without touching the pointer.
        EXPECT_EQ(t ? t->m_subState : -1, 2);
        m_sounds.clear();
        // Opening the room passes through the title and its music, so the queue is emptied to let
        // later counts start from zero.
        clearMusicQueue();
        return t;
    }
    // Only the command field is reset, since that is all queuedCount compares; the rest of each
    // slot stays as it was.
    static void clearMusicQueue() {
        for (BgmCommandInf& q : g_sound.m_queue) q.m_command = 0;
    }
    static int queuedCount(int command) {
        int n = 0;
        for (const BgmCommandInf& q : g_sound.m_queue) n += q.m_command == command;
        return n;
    }
    // Image and shown bit of the options sprite's child.
    static int childImage(TitleInf* t, int child) {
        // A missing sprite gives -2 and a hidden one -1, so a check for a hidden digit cannot pass
        // merely because the child does not exist.
        SprtInf* s = t->findChildSprt(kOptionSprtScript, child);
        if (!s) return -2;
        return (s->m_flags & kSprtShown) ? s->m_imageNo : -1;
    }
    // The bytes are stored without a terminating zero, as they would be in a file on disk.
    void putText(const std::string& name, const std::string& text) {
        put(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The second frame releases the key. Without it the next press of the same key would look like
    // one held down, which repeats on its own timing.
    void press(uint32_t b) {
        frame(b);
        frame(0);
    }
};

TEST_F(TitleScreens, OptionsShowTheButtonsAndVolumesAndOnlyBackLeaves) {
    ConfigInf& cfg = g_mother.m_config;
    // The settings are global and outlive the test, so they are copied here and put back at the
    // end.
    const ConfigInf saved = cfg;
    // Four different values make a mix-up of entries visible, and they cover one digit, two digits
    // and "none". Item 1 reads entry 2, so 12 must appear as a 1 on child 26 and a 2 on child 27.
    const Map start = {3, 7, 12, -1};
    for (int e = 0; e < 4; e++) cfg.m_joypadMap[e] = start[e];
    cfg.m_musicVolume = 100;
    cfg.m_soundVolume = 45;
    TitleInf* t = openOptions();
    ASSERT_NE(t, nullptr);
    const int d = kOptionDigitImage;
    // Item k shows entry 0, 2, 1, 3; "none" shows no digits; the volumes hide leading zeros.
    const std::vector<std::pair<int, int>> shown = {
        {24, d + 0}, {25, d + 3}, {26, d + 1}, {27, d + 2}, {28, d + 0}, {29, d + 7}, {30, -1},
        {31, -1},    {32, d + 1}, {33, d + 0}, {34, d + 0}, {36, -1},    {37, d + 4}, {38, d + 5}};
    for (const auto& [child, image] : shown) EXPECT_EQ(childImage(t, child), image) << child;
    // The lit label follows the cursor.
    SprtInf* label0 = t->findChildSprt(kOptionPanelScript, kOptionLabelScript);
    SprtInf* label1 = t->findChildSprt(kOptionPanelScript, kOptionLabelScript + 1);
    ASSERT_TRUE(label0 && label1);
    // Each label has two neighbouring images, the plain one and then the lit one: label k uses
    // kOptionLabelImage + 2k and the next. Label 0 lit is therefore +1, label 1 plain is +2, and
    // after the move label 1 lit is +3.
    EXPECT_EQ(label0->m_imageNo, kOptionLabelImage + 1);
    EXPECT_EQ(label1->m_imageNo, kOptionLabelImage + 2);
    press(kBtnDown);
    EXPECT_EQ(label0->m_imageNo, kOptionLabelImage);
    EXPECT_EQ(label1->m_imageNo, kOptionLabelImage + 3);
    EXPECT_EQ(m_sounds, std::vector<int>{kMenuSeMove});
    // Decide and cancel on items 0 to 5 stay; only cancel sounds.
    for (int item = 0; item < kOptionItemBack; item++) {
        SCOPED_TRACE(item);
        t->m_mainCursor.m_cursor = item;
        m_sounds.clear();
        press(kBtnEsc);
        press(kBtnShot);
        EXPECT_EQ(t->m_state, kTitleOptions);
        // The sample sound plays by itself on the effects item, and whether it falls within these
        // few frames depends on the timer, so it is removed before comparing.
        std::erase(m_sounds, kOptionSampleSe);
        EXPECT_EQ(m_sounds, std::vector<int>{kMenuSeCancel});
    }
    t->m_mainCursor.m_cursor = kOptionItemBack;
    m_sounds.clear();
    // A single frame is used instead of press, so the state is checked on the very frame the key
    // goes down, before the menu runs another one.
    frame(kBtnEnter);
    EXPECT_EQ(t->m_state, kTitleMainMenu);
    EXPECT_EQ(t->m_mainCursor.m_cursor, kTitleEntryOptions) << "the menu's cursor comes back";
    EXPECT_EQ(m_sounds, std::vector<int>{kMenuSeCancel});
    // Leaving writes the working map back, so an unchanged visit must return every entry as it
    // was, the -1 included.
    for (int e = 0; e < 4; e++) EXPECT_EQ(cfg.m_joypadMap[e], start[e]) << e;
    cfg = saved;
}

TEST_F(TitleScreens, VolumeStepsReachTheSoundAtOnceAndStopAtTheirBounds) {
    ConfigInf& cfg = g_mother.m_config;
    const ConfigInf saved = cfg;
    // The music starts two steps above its lower bound and the effects one step below their upper
    // bound, so a few presses reach each end and then push against it.
    cfg.m_musicVolume = 10;
    cfg.m_soundVolume = 95;
    TitleInf* t = openOptions();
    ASSERT_NE(t, nullptr);
    t->m_mainCursor.m_cursor = kOptionItemMusic;
    const struct {
        uint32_t key;
        int want;
        int commands;  // "SetVol" commands queued by the press
    } music[] = {{kBtnLeft, 5, 1}, {kBtnLeft, 0, 1}, {kBtnLeft, 0, 0}, {kBtnRight, 5, 1}};
    for (const auto& m : music) {
        // Emptying the queue before each press makes the count that press's own. The third row
        // presses left at 0, where nothing changes and no command may be queued.
        clearMusicQueue();
        press(m.key);
        EXPECT_EQ(cfg.m_musicVolume, m.want);
        EXPECT_EQ(g_sound.m_bgmVolume, m.want);
        EXPECT_EQ(queuedCount(BGM_CMD_VOLUME), m.commands);
    }
    // The last press went from 0 to 5, so the units digit shows 5 and the tens digit is hidden
    // rather than showing 0.
    EXPECT_EQ(childImage(t, kOptionMusicDigits + 2), kOptionDigitImage + 5);
    EXPECT_EQ(childImage(t, kOptionMusicDigits + 1), -1);
    // Held, the key repeats until the top.
    for (int i = 0; i < 400; i++) frame(kBtnRight);
    EXPECT_EQ(cfg.m_musicVolume, 100);
    EXPECT_EQ(g_sound.m_bgmVolume, 100);
    // The key must come up first, or the next press on the effects item would continue the long
    // hold.
    frame(0);
    t->m_mainCursor.m_cursor = kOptionItemEffects;
    clearMusicQueue();
    // The first press moves 95 to 100 and the second stays at 100.
    for (int want : {100, 100}) {
        press(kBtnRight);
        EXPECT_EQ(cfg.m_soundVolume, want);
        EXPECT_EQ(g_sound.m_seVolume, want);
    }
    press(kBtnLeft);
    EXPECT_EQ(cfg.m_soundVolume, 95);
    EXPECT_EQ(g_sound.m_seVolume, 95);
    EXPECT_EQ(queuedCount(BGM_CMD_VOLUME), 0) << "the effects need no music command";
    EXPECT_EQ(cfg.m_musicVolume, 100) << "the other volume stays";
    cfg = saved;
    // The sound keeps its own copies of the volumes, which restoring the settings does not touch.
    g_sound.m_bgmVolume = g_sound.m_seVolume = 100;
}

TEST_F(TitleScreens, TheEffectSamplePlaysEveryFortyFramesOnTheEffectItemOnly) {
    TitleInf* t = openOptions();
    ASSERT_NE(t, nullptr);
    for (int item : {kOptionItemEffects, kOptionItemMusic}) {
        SCOPED_TRACE(item);
        t->m_mainCursor.m_cursor = item;
        m_sounds.clear();
        // A stretch of four whole periods holds exactly four plays whatever the timer's phase when
        // the cursor arrives, so the test need not line up with it.
        for (int i = 0; i < 4 * kOptionSamplePeriod; i++) frame(0);
        EXPECT_EQ(std::count(m_sounds.begin(), m_sounds.end(), kOptionSampleSe),
                  item == kOptionItemEffects ? 4 : 0);
    }
}

TEST_F(TitleScreens, AJoypadButtonAssignsOnceWhileHeldSwapsAndIsWrittenOnLeaving) {
    ConfigInf& cfg = g_mother.m_config;
    const ConfigInf saved = cfg;
    const Map start = {0, 2, 1, 2};
    // The settings and the live input map start out equal, so any later difference between them
    // comes from the options screen.
    for (int e = 0; e < 4; e++) cfg.m_joypadMap[e] = g_input[0].m_joypadMap[e] = start[e];
    TitleInf* t = openOptions();
    ASSERT_NE(t, nullptr);
    t->m_mainCursor.m_cursor = 0;
    // The second argument is a bit mask of joypad buttons, so 1 << 5 is button 5. No entry holds 5
    // yet, so only entry 0 changes.
    for (int i = 0; i < 5; i++) frame(0, 1 << 5);
    EXPECT_EQ(std::count(m_sounds.begin(), m_sounds.end(), kMenuSeDecide), 1) << "held, it assigns once";
    // The screen edits its own copy, m_optJoypad, and the settings keep the old map until Back is
    // chosen.
    EXPECT_EQ((Map{t->m_optJoypad[0], t->m_optJoypad[1], t->m_optJoypad[2], t->m_optJoypad[3]}),
              (Map{5, 2, 1, 2}));
    EXPECT_EQ(childImage(t, 25), kOptionDigitImage + 5);
    // The button has to be released here, because one held down is assigned only once and the next
    // item would not take it.
    frame(0, 0);
    // Item 1 (entry 2) takes button 5: entry 0 gets entry 2's 1.
    t->m_mainCursor.m_cursor = 1;
    frame(0, 1 << 5);
    frame(0, 0);
    EXPECT_EQ((Map{t->m_optJoypad[0], t->m_optJoypad[1], t->m_optJoypad[2], t->m_optJoypad[3]}),
              (Map{1, 2, 5, 2}));
    // Not on a button item nothing is assigned.
    t->m_mainCursor.m_cursor = kOptionItemMusic;
    frame(0, 1 << 9);
    frame(0, 0);
    EXPECT_EQ(t->m_optJoypad[0], 1);
    for (int e = 0; e < 4; e++) EXPECT_EQ(cfg.m_joypadMap[e], start[e]) << "the settings wait for Back";
    t->m_mainCursor.m_cursor = kOptionItemBack;
    frame(kBtnEnter);
    ASSERT_EQ(t->m_state, kTitleMainMenu);
    const Map want = {1, 2, 5, 2};
    for (int e = 0; e < 4; e++) {
        EXPECT_EQ(cfg.m_joypadMap[e], want[e]) << e;
        EXPECT_EQ(g_input[0].m_joypadMap[e], want[e]) << e;
    }
    // The live map moves the action: button 1 is the shot now, which decides on the menu.
    frame(0, 0);
    frame(0, 1 << 1);
    EXPECT_TRUE(g_input[0].m_pressed & kBtnShot);
    cfg = saved;
    // The live map is separate from the settings, so it needs its own restoring.
    for (int e = 0; e < 4; e++) g_input[0].m_joypadMap[e] = saved.m_joypadMap[e];
}

// It uses openScreen rather than openOptions so that the button is already down while the screen
// is not yet taking input. The 50 frames then run well past that point, and the button must still
// count as held from before.
TEST_F(TitleScreens, AButtonHeldWhenTheOptionsOpenIsNotAssigned) {
    TitleInf* t = openScreen(kTitleEntryOptions, kTitleOptions);
    ASSERT_NE(t, nullptr);
    const int16_t before = g_mother.m_config.m_joypadMap[0];
    for (int i = 0; i < 50; i++) frame(0, 1 << 7);
    EXPECT_EQ(t->m_optJoypad[0], before);
}

// One song is an @ line with the file, a title line and exactly kMusicCommentLines comment lines,
// with the CR LF endings of a Windows text file.
std::string songBlock(const std::string& file, const std::string& title) {
    std::string s = "@" + file + "\r\n" + title + "\r\n";
    for (int k = 0; k < kMusicCommentLines; k++) s += title + " comment " + std::to_string(k) + "\r\n";
    return s;
}

TEST_F(TitleScreens, TheMusicRoomPlaysHeardSongsWarnsOfUnheardOnesAndPlaysThemOnASecondDecide) {
    putText("musiccmt.txt", "# songs\n" + songBlock("bgm/heard.wav", "Heard") +
                                songBlock("bgm/new.wav", "New") + songBlock("bgm/other.wav", "Other"));
    TitleInf* t = openMusicRoom();
    ASSERT_NE(t, nullptr);
    // The flags are cleared after the room has opened, so songs 1 and 2 count as unheard whatever
    // the score held before.
    g_score->m_system.m_songHeard[1] = 0;
    g_score->m_system.m_songHeard[2] = 0;
    EXPECT_EQ(t->m_mainCursor.m_count, 3);
    // The fourth index checks that no row sprite is made beyond the last song.
    for (int i = 0; i < 4; i++) EXPECT_EQ(t->m_sprites[kMusicRowScript + i].getSprt() != nullptr, i < 3) << i;
    // Song 0 has been heard (the title plays it): one decide plays it.
    press(kBtnShot);
    EXPECT_TRUE(queued(BGM_CMD_PRELOAD, "heard.wav"));
    EXPECT_EQ(queuedCount(BGM_CMD_PLAY), 1);
    EXPECT_EQ(t->m_musicWarning, 0);
    clearMusicQueue();
    press(kBtnDown);
    EXPECT_EQ(t->m_mainCursor.m_cursor, 1);
    EXPECT_EQ(m_sounds, std::vector<int>{kMenuSeMove});
    // Song 1 not: the first decide stops the music and warns, the second plays it.
    press(kBtnShot);
    EXPECT_EQ(queuedCount(BGM_CMD_STOP), 1);
    EXPECT_EQ(queuedCount(BGM_CMD_PRELOAD), 0);
    EXPECT_EQ(t->m_musicWarning, 1);
    // The refused decide already selects the song, which is how a second decide on the same one
    // can be told from a first.
    EXPECT_EQ(t->m_selectedSong, 1);
    clearMusicQueue();
    press(kBtnEnter);
    EXPECT_TRUE(queued(BGM_CMD_PRELOAD, "new.wav"));
    EXPECT_EQ(t->m_musicWarning, 0);
    clearMusicQueue();
    // Warned of song 1 again, then moved off once the warning is written: the warning is gone,
    // and song 2 is warned of in its turn rather than played.
    press(kBtnShot);
    ASSERT_EQ(t->m_musicWarning, 1);
    // Two frames for each line are enough for the warning text to be written out in full, which
    // the next check confirms.
    for (int i = 0; i < 2 * kMusicCommentLines; i++) frame(0);
    EXPECT_EQ(t->m_commentLine, kMusicCommentLines);
    press(kBtnDown);
    EXPECT_EQ(t->m_musicWarning, 0);
    clearMusicQueue();
    press(kBtnShot);
    EXPECT_EQ(queuedCount(BGM_CMD_PRELOAD), 0);
    EXPECT_EQ(t->m_musicWarning, 1);
    // Warned of song 2, moved to song 1 before the warning is out: song 1 is warned of too.
    frame(kBtnUp);
    frame(0);
    clearMusicQueue();
    press(kBtnShot);
    EXPECT_EQ(queuedCount(BGM_CMD_PRELOAD), 0) << "a warning for one song plays no other";
    // Cancel: the rows end, and ten frames later the menu comes back with the title music.
    m_sounds.clear();
    clearMusicQueue();
    press(kBtnEsc);
    // The loop allows slightly more than the ten frames the exit takes and stops as soon as the
    // menu is back.
    for (int i = 0; i < 12 && t->m_state == kTitleMusicRoom; i++) frame(0);
    EXPECT_EQ(t->m_state, kTitleMainMenu);
    EXPECT_EQ(t->m_musicFile, nullptr);
    EXPECT_TRUE(queued(BGM_CMD_PRELOAD, "mv580_00.wav"));
    EXPECT_EQ(std::count(m_sounds.begin(), m_sounds.end(), kMenuSeCancel), 1);
    EXPECT_EQ(t->m_mainCursor.m_cursor, kTitleEntryMusicRoom);
    // The menu and the music room share m_mainCursor, so leaving has to restore the number of
    // entries as well as the position; the room's 3 would cut the menu short.
    EXPECT_EQ(t->m_mainCursor.m_count, kTitleMainEntries);
}

TEST_F(TitleScreens, WithoutItsFileTheMusicRoomIsEmptyDecideDoesNothingAndCancelLeaves) {
    TitleInf* t = openMusicRoom();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_mainCursor.m_count, 0);
    EXPECT_EQ(t->m_sprites[kMusicRowScript].getSprt(), nullptr);
    press(kBtnShot);
    // With a count of zero the cursor has nowhere to go, so the key must neither move it nor make
    // a sound.
    press(kBtnDown);
    for (int c : {BGM_CMD_PRELOAD, BGM_CMD_PLAY, BGM_CMD_STOP}) EXPECT_EQ(queuedCount(c), 0) << c;
    EXPECT_TRUE(m_sounds.empty());
    press(kBtnEsc);
    for (int i = 0; i < 12 && t->m_state == kTitleMusicRoom; i++) frame(0);
    EXPECT_EQ(t->m_state, kTitleMainMenu);
}

TEST_F(TitleScreens, OnlySongsWithARowAreListedAndTheRowsScrollWithTheCursor) {
    std::string text;
    for (int i = 0; i < 20; i++)
        text += songBlock("bgm/s" + std::to_string(i) + ".wav", "S" + std::to_string(i));
    putText("musiccmt.txt", text);
    TitleInf* t = openMusicRoom();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_mainCursor.m_count, kMusicRows);
    // The loop runs one index past the last row to show that the songs beyond kMusicRows get no
    // sprite.
    for (int i = 0; i <= kMusicRows; i++)
        EXPECT_EQ(t->m_sprites[kMusicRowScript + i].getSprt() != nullptr, i < kMusicRows) << i;
    auto rowShown = [&](int i) {
        SprtInf* s = t->m_sprites[kMusicRowScript + i].getSprt();
        return s && (s->m_flags & kSprtShown);
    };
    // Ten rows are visible at a time, so with the list at its top rows 0 to 9 show and row 10
    // waits below.
    EXPECT_TRUE(rowShown(9));
    EXPECT_FALSE(rowShown(10));
    for (int i = 0; i < 10; i++) press(kBtnDown);
    EXPECT_EQ(t->m_mainCursor.m_cursor, 10);
    // The list scrolls just far enough to keep the cursor in view: with the cursor on 10 and ten
    // places, the top becomes 1.
    EXPECT_EQ(t->m_musicTop, 1);
    // The rows are given time to reach their new places before their flags and positions are read.
    for (int i = 0; i < 30; i++) frame(0);
    EXPECT_FALSE(rowShown(0));
    EXPECT_TRUE(rowShown(10));
    SprtInf* cur = t->m_sprites[kMusicRowScript + 10].getSprt();
    ASSERT_NE(cur, nullptr);
    EXPECT_FLOAT_EQ(cur->m_entityPos.x, 60.0f) << "the row under the cursor stands 4 pixels left";
    // Row 10 with the top at 1 stands in place 9, which is 96 + 180 = 276.
    EXPECT_FLOAT_EQ(cur->m_entityPos.y, 96.0f + 20.0f * 9);
    press(kBtnUp);
    for (int i = 0; i < 5; i++) press(kBtnDown);  // 9 to 13, then wraps to the first
    EXPECT_EQ(t->m_mainCursor.m_cursor, 0);
    EXPECT_EQ(t->m_musicTop, 0);
}

}  // namespace
