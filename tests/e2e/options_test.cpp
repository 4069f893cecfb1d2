// The program driven through the title's options and music room headless, with scripted keys and
// joypad: volumes turned down are heard in the null device's levels and kept in the settings file
// written at exit, a joypad button swapped in moves the action, and the music room plays a heard
// song, an unheard one after its warning, and gives the title music back on cancel.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/sound.h"
#include "e2e/support/proberun.h"
#include "game/config.h"

namespace {

constexpr int kStartMusic = 100, kStartEffects = 80;

TEST(OptionsRun, VolumesAndAJoypadButtonAreHeardUsedAndKeptAndTheMusicRoomPlays) {
    std::string home;
    const std::string r =
        runProbe(MV_OPTIONS_PROBE, {}, &home, kStartMusic, kStartEffects, kProbeHangSeconds);
    ASSERT_FALSE(r.empty()) << "the probe did not finish";
    std::printf("options probe report:\n%s", r.c_str());
    EXPECT_NE(r.find("quit 1"), std::string::npos) << r;
    // Music 100 -> 90 and effects 80 -> 60, at once on the playing stream and the sample.
    EXPECT_NE(r.find("volumes music 90 effect 60"), std::string::npos) << r;
    EXPECT_EQ(valueAfter(r, "music level before "), volumeLevel(kStartMusic, 0, 2)) << r;
    EXPECT_EQ(valueAfter(r, " after "), volumeLevel(90, 0, 2)) << r;
    const SeDefInf* sample = findSeDef(60);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(valueAfter(r, "effect level "), volumeLevel(60, sample->m_volume, 3)) << r;
    // The shot (entry 0) took button 2 from entries 1 and 3, which got its 0.
    EXPECT_NE(r.find("working 2 0 1 0\n"), std::string::npos) << r;
    EXPECT_NE(r.find("live 2 0 1 0\n"), std::string::npos) << r;
    EXPECT_NE(r.find("options left 1 pad opened 1\n"), std::string::npos) << "button 2 decides now: " << r;
    EXPECT_NE(r.find("heard bgm/mv580_00.wav warned 1 stopped 1 after warning bgm/mv580_01.wav\n"),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("room left 1 back bgm/mv580_00.wav\n"), std::string::npos) << r;
    // The settings file written at exit keeps all of it.
    const std::string cfgText = readWholeFile(home + "/Ravenmoor/mv580/mv580.cfg");
    ConfigInf cfg;
    ASSERT_EQ(cfg.fromBytes(reinterpret_cast<const uint8_t*>(cfgText.data()), cfgText.size()), 0);
    EXPECT_EQ(cfg.m_musicVolume, 90);
    EXPECT_EQ(cfg.m_soundVolume, 60);
    const int16_t want[4] = {2, 0, 1, 0};
    for (int e = 0; e < 4; e++) EXPECT_EQ(cfg.m_joypadMap[e], want[e]) << e;
    removeProbeHome(home);
}

}  // namespace
