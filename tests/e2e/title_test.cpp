// The program driven through the title headless with scripted input: boot, the main menu, every
// entry's screen and back, Start into the first scene, the game back to the title, and quit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "e2e/support/proberun.h"
#include "game/title.h"

namespace {

// The title probe's run takes its time: boot, every menu entry and a whole game start.
TEST(TitleRun, EveryMenuEntryOpensItsScreenStartPlaysAndCancelQuits) {
    std::string home;
    const SettingsInf defaults;
    const std::string r = runProbe(MV_TITLE_PROBE, {}, &home, defaults.m_musicVolume, defaults.m_soundVolume,
                                   kProbeHangSeconds);
    ASSERT_FALSE(r.empty()) << "the probe did not finish";
    std::printf("title probe report:\n%s", r.c_str());
    // Start, main menu, level select, replay list, quit, start game, options, music room, manual,
    // waiting for the scene change.
    const std::string states = r.substr(0, r.find('\n'));
    for (int s : {kTitleStart, kTitleMainMenu, kTitleLevelSelect, kTitleReplayList, kTitleQuit,
                  kTitleStartGame, kTitleOptions, kTitleMusicRoom, kTitleManual, kTitleWaitScene})
        EXPECT_NE((states + " ").find(" " + std::to_string(s) + " "), std::string::npos)
            << s << ": " << states;
    EXPECT_NE(r.find("help opened 1 closed 1\n"), std::string::npos) << r;
    // The game's set-up hides the title's menu, which then has its 60 frames before the title goes
    // (a tutorial prompt at the game's start may hold the game's calc pass a few frames longer).
    const int gone = valueAfter(r, "title gone at ");
    EXPECT_GE(gone, kTitleHideFrames) << r;
    EXPECT_LE(gone, kTitleHideFrames + 30) << r;
    EXPECT_NE(r.find("titles 2 second mode 1\n"), std::string::npos) << r;
    EXPECT_NE(r.find("quit 1"), std::string::npos) << r;
    // Start led through the level select, which started its second scene with its mission texts
    // up; back from the game the select came first and was cancelled.
    EXPECT_NE(r.find("select scene 1 cancelled 1 texts 6\n"), std::string::npos) << r;
    const std::string log = readWholeFile(home + "/Ravenmoor/mv580/log.txt");
    EXPECT_EQ(log.find("Load failed"), std::string::npos) << log;
    // Boot to the title's first live frame, for the record (not a pass mark).
    std::printf("boot to the title's first frame: %d ms (loading done at %d ms; the logo keeps 180 frames)\n",
                valueAfter(r, "first title frame ms "), valueAfter(r, "hand-over ms "));
    EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

}  // namespace
