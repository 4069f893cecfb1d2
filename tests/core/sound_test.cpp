#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bgmwriter.h"
#include "core/hooks.h"
#include "core/kovlib.h"
#include "core/kovthread.h"
#include "core/sound.h"
#include "game/config.h"
#include "platform/clock.h"
#include "soundgen.h"

namespace {

// An in-memory stand-in for the data archive, served through the archive hooks.
std::map<std::string, std::vector<uint8_t>> g_members;

int memberSize(const char* name) {
    auto it = g_members.find(name);
    return it == g_members.end() ? 0 : static_cast<int>(it->second.size());
}
int readMember(const char* name, uint8_t* buf, int size) {
    auto it = g_members.find(name);
    if (it == g_members.end() || static_cast<int>(it->second.size()) != size) return -1;
    std::memcpy(buf, it->second.data(), static_cast<size_t>(size));
    return 0;
}

std::string tempPath(const char* name) {
    const char* d = std::getenv("APPDATA");
    return std::string(d ? d : "/tmp") + "/" + name;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// Every effect wave as a short constant 16-bit mono tone at the mixing rate.
void fillEffectMembers() {
    g_members.clear();
    std::vector<int16_t> s(2000, 10000);
    for (const char* n : g_seWaveNames) g_members[n] = makeWaveFile(1, 44100, 16, pcm16Bytes(s));
}

bool logHas(const char* text) { return std::strstr(g_log.m_text, text) != nullptr; }

class SoundTest : public testing::Test {
protected:
    ConfigInf m_cfg;

    void SetUp() override {
        g_log.clear();
        g_arcMemberSize = &memberSize;
        g_arcReadMember = &readMember;
        SoundInf::s_outputKind = AUDIO_OUTPUT_NULL;
        fillEffectMembers();
        m_cfg.m_musicVolume = 100;
        m_cfg.m_soundVolume = 100;
        g_sound.setSettings(&m_cfg);
    }
    void TearDown() override {
        g_sound.requestAbort();
        g_sound.waitThreads();
        g_sound.shutdown();
        g_sound.setSettings(nullptr);
        g_arcMemberSize = nullptr;
        g_arcReadMember = nullptr;
        SoundInf::s_outputKind = AUDIO_OUTPUT_SDL;
    }
    int startSound() {
        g_sound.startInitThread(nullptr);
        g_sound.startLoadThread();
        return g_sound.completeInit();
    }
    mvp::AudioBuffer* buf(int id) { return g_sound.m_slots[id].m_buffer; }
};

}  // namespace

TEST(SoundTables, EveryIdHasOneDefinitionWithAValidWave) {
    int loops = 0;
    for (int id = 0; id < SE_ID_COUNT; ++id) {
        const SeDefInf* d = findSeDef(id);
        ASSERT_NE(d, nullptr) << id;
        EXPECT_GE(d->m_wave, 0);
        EXPECT_LT(d->m_wave, SE_WAVE_COUNT);
        loops += d->m_flags & 1;
    }
    EXPECT_EQ(loops, 3);
    EXPECT_STREQ(g_seWaveNames[findSeDef(21)->m_wave], "se_lazer02.wav");
    EXPECT_EQ(findSeDef(35)->m_volume, -880);
    EXPECT_EQ(g_seDefs[4].m_id, 2);  // stored row order
    EXPECT_EQ(findSeDef(69), nullptr);
}

TEST(SoundTables, VolumeCurves) {
    struct Case {
        int percent, level, power, expect;
    };
    const Case cases[] = {
        {100, -1200, 3, -1200},
        {50, -1200, 3, static_cast<int>(0.875f * 3800.0f) - 5000},  // -1675
        {50, 0, 2, static_cast<int>(0.75f * 5000.0f) - 5000},       // music at 50 %: -1250
        {0, 0, 3, -10000},
        {0, 0, 2, -10000},
        {250, -1900, 3, -1900},  // a percent above 100 from the settings file counts as 100
        {-5, 0, 3, -10000},
        {100, -6000, 3, -6000},
        {1, -3000, 3, -4941},  // (1 - 0.99^3) * 2000 = 59.4
    };
    for (const Case& c : cases)
        EXPECT_EQ(volumeLevel(c.percent, c.level, c.power), c.expect)
            << c.percent << "% of " << c.level << " power " << c.power;
}

TEST_F(SoundTest, StartUpMakesEveryBufferAndIdsOfOneWaveShareItsSamples) {
    ASSERT_EQ(startSound(), 0);
    EXPECT_TRUE(logHas("DirectSound was initialized normally\r\n"));
    for (int id = 0; id < SE_ID_COUNT; ++id) EXPECT_NE(buf(id), nullptr) << id;
    // ids 0 and 1 use one wave: writing through one shows in the other, volumes and pans differ.
    int16_t v = 1234;
    buf(0)->write(0, &v, 2);
    g_sound.playSeAt(0, -192.0f);
    g_sound.playSeAt(1, 192.0f);
    g_sound.update();
    EXPECT_EQ(buf(0)->volume(), -1900);
    EXPECT_EQ(buf(1)->volume(), -2100);
    EXPECT_EQ(buf(0)->pan(), -1000);
    EXPECT_EQ(buf(1)->pan(), 1000);
    std::vector<int16_t> out(2);
    buf(0)->stop();
    buf(1)->setVolume(0);
    buf(1)->setPan(0);
    g_sound.m_manager->m_mixer.render(out.data(), 1);
    EXPECT_EQ(out[0], 1234);
    EXPECT_EQ(g_sound.m_manager->m_mixer.voiceCount(), SE_ID_COUNT);
}

// Every id by number: the wave it plays, its level at full effect volume and whether it loops.
TEST_F(SoundTest, EveryIdPlaysItsWaveAtItsLevelAndLoopsOnlyWhenFlagged) {
    struct Row {
        int wave, volume, loop;
    };
    const Row rows[SE_ID_COUNT] = {
        {0, -1900, 0},  {0, -2100, 0},  {2, -1100, 0},  {1, -1200, 0},  {1, -1500, 0},  {15, -900, 0},
        {39, -500, 0},  {8, -500, 0},   {8, -300, 0},   {9, -400, 0},   {10, -800, 0},  {22, -500, 0},
        {29, -300, 0},  {24, -800, 0},  {25, -800, 0},  {26, -800, 0},  {27, -800, 0},  {30, 0, 0},
        {34, -100, 0},  {13, -1300, 0}, {14, -1400, 0}, {41, -3000, 1}, {5, -1900, 0},  {6, -2200, 0},
        {7, -2400, 0},  {5, -300, 0},   {6, -1800, 0},  {7, -1800, 0},  {5, -1100, 0},  {3, -700, 0},
        {4, -700, 0},   {32, -300, 0},  {33, -300, 0},  {11, -1500, 0}, {12, -300, 0},  {16, -880, 0},
        {28, -500, 0},  {45, -880, 0},  {17, -1500, 0}, {18, -200, 0},  {19, -1100, 0}, {20, -1300, 0},
        {21, -1500, 0}, {19, -500, 0},  {23, -1100, 0}, {23, -1200, 0}, {31, 0, 0},     {31, -600, 0},
        {35, 0, 0},     {37, 0, 0},     {38, 0, 0},     {36, -200, 0},  {40, -400, 0},  {42, -300, 0},
        {43, -1400, 1}, {44, -300, 0},  {46, -500, 0},  {47, 0, 0},     {48, 0, 0},     {48, -300, 0},
        {49, -300, 0},  {50, -300, 0},  {51, -500, 0},  {52, -500, 0},  {53, 0, 0},     {54, 0, 0},
        {55, 0, 1},     {56, -300, 0},  {57, -300, 0},
    };
    // Each wave file its own length, so a buffer's size tells which file it plays.
    g_members.clear();
    std::map<std::string, uint32_t> bytes;
    for (int w = 0; w < SE_WAVE_COUNT; ++w) {
        std::vector<int16_t> s(static_cast<size_t>(500 + 10 * w), 8000);
        g_members[g_seWaveNames[w]] = makeWaveFile(1, 44100, 16, pcm16Bytes(s));
        bytes[g_seWaveNames[w]] = static_cast<uint32_t>(s.size() * 2);
    }
    ASSERT_EQ(startSound(), 0);
    for (int first = 0; first < SE_ID_COUNT; first += SE_REQUEST_SLOTS) {
        int last = std::min(first + SE_REQUEST_SLOTS, SE_ID_COUNT);
        for (int id = first; id < last; ++id) g_sound.playSe(id);
        g_sound.update();
        for (int id = first; id < last; ++id) {
            ASSERT_NE(buf(id), nullptr) << id;
            EXPECT_EQ(buf(id)->size(), bytes[g_seWaveNames[rows[id].wave]]) << id;
            EXPECT_EQ(buf(id)->volume(), rows[id].volume) << id;
            EXPECT_TRUE(buf(id)->isPlaying()) << id;
        }
        // Longer than every wave: one-shots have ended, looping ids still play.
        g_sound.m_manager->m_null->renderFrames(1200);
        for (int id = first; id < last; ++id) EXPECT_EQ(buf(id)->isPlaying(), rows[id].loop == 1) << id;
        g_sound.stopSe(-1);
    }
}

TEST_F(SoundTest, RequestsOfAFrameAreAveragedLimitedAndStarted) {
    ASSERT_EQ(startSound(), 0);
    // Three requests of id 3: pan truncate((-1000 + 0 + 500) / 3) = -166.
    g_sound.playSeAt(3, -192.0f);
    g_sound.playSe(3);
    g_sound.playSeAt(3, 96.0f);
    // 12 distinct ids fill the slots; a 13th is dropped, a repeat of a pending one still counts.
    for (int id = 10; id < 21; ++id) g_sound.playSe(id);
    g_sound.playSe(40);
    g_sound.playSeAt(10, 192.0f);
    // Ids from data outside the table are ignored.
    g_sound.playSe(69);
    g_sound.playSe(-7);
    g_sound.stopSe(100);
    g_sound.update();
    EXPECT_TRUE(buf(3)->isPlaying());
    EXPECT_EQ(buf(3)->pan(), -166);
    EXPECT_EQ(g_sound.m_slots[3].m_pan, -166);
    EXPECT_EQ(buf(3)->volume(), -1200);
    for (int id = 10; id < 21; ++id) EXPECT_TRUE(buf(id)->isPlaying()) << id;
    EXPECT_FALSE(buf(40)->isPlaying());
    EXPECT_EQ(buf(10)->pan(), 500);
    EXPECT_EQ(g_sound.m_reqIds[0], -1);  // all slots are empty again

    // More than 128 requests: only the first 128 pans count.
    for (int i = 0; i < 128; ++i) g_sound.playSeAt(40, 192.0f);
    g_sound.playSeAt(40, -192.0f);
    g_sound.update();
    EXPECT_EQ(buf(40)->pan(), 1000);
    // Far outside the play field the pan stays within the range.
    g_sound.playSeAt(40, 1.0e9f);
    g_sound.update();
    EXPECT_EQ(buf(40)->pan(), 10000);
}

TEST_F(SoundTest, StopAndPlayInOneFrameFollowTheirOrder) {
    ASSERT_EQ(startSound(), 0);
    g_sound.playSe(7);
    g_sound.update();
    ASSERT_TRUE(buf(7)->isPlaying());
    g_sound.playSe(7);
    g_sound.stopSe(7);
    g_sound.update();
    EXPECT_FALSE(buf(7)->isPlaying());
    EXPECT_EQ(g_sound.m_slots[7].m_wasPlaying, 1);
    g_sound.stopSe(9);
    g_sound.playSeAt(9, 96.0f);
    g_sound.update();
    EXPECT_TRUE(buf(9)->isPlaying());
    EXPECT_EQ(buf(9)->pan(), 500);
    // Stop-all acts at once and records what was playing.
    g_sound.stopSe(-1);
    EXPECT_FALSE(buf(9)->isPlaying());
    EXPECT_EQ(g_sound.m_slots[9].m_wasPlaying, 1);
    EXPECT_EQ(g_sound.m_slots[7].m_wasPlaying, 0);
}

TEST_F(SoundTest, AResumeAfterAStopOfAllPlaysOnlyWhatWasPlayingFromWhereItStood) {
    ASSERT_EQ(startSound(), 0);
    const int loop = 21, shot = 7, ended = 9, idle = 40;
    ASSERT_EQ(findSeDef(loop)->m_flags & 1, 1);
    g_sound.playSe(loop);
    g_sound.playSe(ended);
    g_sound.update();
    // Longer than the one-shot wave (2000 frames): it has ended; the loop plays on.
    g_sound.m_manager->m_null->renderFrames(2500);
    ASSERT_FALSE(buf(ended)->isPlaying());
    g_sound.playSe(shot);
    g_sound.update();
    g_sound.m_manager->m_null->renderFrames(500);
    ASSERT_TRUE(buf(shot)->isPlaying());
    ASSERT_TRUE(buf(loop)->isPlaying());
    g_sound.stopSe(-1);
    const uint32_t shotAt = buf(shot)->position(), loopAt = buf(loop)->position();
    EXPECT_GT(shotAt, 0u);
    // Stopped buffers keep their place while the pause lasts.
    g_sound.m_manager->m_null->renderFrames(300);
    EXPECT_EQ(buf(shot)->position(), shotAt);
    g_sound.resumeSe();
    EXPECT_TRUE(buf(shot)->isPlaying());
    EXPECT_TRUE(buf(loop)->isPlaying());
    EXPECT_EQ(buf(shot)->position(), shotAt);
    EXPECT_EQ(buf(loop)->position(), loopAt);
    EXPECT_FALSE(buf(ended)->isPlaying());
    EXPECT_FALSE(buf(idle)->isPlaying());
    g_sound.m_manager->m_null->renderFrames(2500);
    EXPECT_TRUE(buf(loop)->isPlaying()) << "the loop still repeats";
    EXPECT_FALSE(buf(shot)->isPlaying()) << "the one-shot ran to its end";
    // A second resume has nothing left to start.
    g_sound.stopSe(-1);
    g_sound.resumeSe();
    g_sound.resumeSe();
    EXPECT_EQ(g_sound.m_slots[loop].m_wasPlaying, 0);
    EXPECT_FALSE(buf(shot)->isPlaying());
}

TEST_F(SoundTest, EffectVolumeAndModeComeFromTheSettings) {
    m_cfg.m_soundVolume = 50;
    ASSERT_EQ(startSound(), 0);
    g_sound.playSe(3);
    g_sound.update();
    EXPECT_EQ(buf(3)->volume(), static_cast<int>(0.875f * (-1200 + 5000)) - 5000);
    g_sound.m_seVolume = 0;
    g_sound.playSe(3);
    g_sound.update();
    EXPECT_EQ(buf(3)->volume(), -10000);
    g_sound.m_seVolume = 100;
    buf(3)->stop();
    m_cfg.m_soundMode = 0;
    g_sound.playSe(3);
    g_sound.update();
    EXPECT_FALSE(buf(3)->isPlaying());
    EXPECT_EQ(g_sound.m_reqIds[0], 3);  // the request waits
    m_cfg.m_soundMode = 1;
    g_sound.update();
    EXPECT_TRUE(buf(3)->isPlaying());
}

TEST_F(SoundTest, MissingOrDamagedWavesSilenceOnlyTheirIds) {
    g_members.erase("se_tan00.wav");                                          // ids 22, 25, 28
    g_members["se_ok00.wav"] = {'J', 'U', 'N', 'K', 0, 0, 0, 0, 0, 0, 0, 0};  // ids 7, 8
    auto bad = g_members["se_cancel00.wav"];  // id 9: a "WAVE" that is something else
    bad[8] = 'X';
    g_members["se_cancel00.wav"] = bad;
    mvp::SteadyClock c;
    int64_t t0 = c.nowMicros();
    EXPECT_EQ(startSound(), 0);
    EXPECT_LT(c.nowMicros() - t0, 5000000);
    EXPECT_TRUE(logHas("Error: unreadable Sound file data found se_tan00.wav\r\n"));
    EXPECT_TRUE(logHas("Not a WAV file se_ok00.wav\r\n"));
    EXPECT_TRUE(logHas("Not a WAV file? se_cancel00.wav\r\n"));
    EXPECT_FALSE(logHas("initialized normally"));
    for (int id : {22, 25, 28, 7, 8, 9}) EXPECT_EQ(buf(id), nullptr) << id;
    for (int id : {0, 23, 29, 68}) EXPECT_NE(buf(id), nullptr) << id;
    g_sound.playSe(22);
    g_sound.playSe(23);
    g_sound.update();  // a silent id is accepted and does nothing
    EXPECT_TRUE(buf(23)->isPlaying());
}

// The request slots belong to the main thread: requests made while the start-up thread runs
// are emptied by completeInit, not raced by that thread, and requests after it play.
TEST_F(SoundTest, RequestsMadeWhileTheStartUpThreadRunsAreEmptiedByCompleteInit) {
    g_sound.startInitThread(nullptr);
    for (int id : {3, 5, 7}) g_sound.playSeAt(id, 96.0f);
    g_sound.stopSe(9);
    g_sound.startLoadThread();
    ASSERT_EQ(g_sound.completeInit(), 0);
    for (int i = 0; i < SE_REQUEST_SLOTS; ++i) {
        EXPECT_EQ(g_sound.m_reqIds[i], -1) << i;
        EXPECT_EQ(g_sound.m_reqCounts[i], 0) << i;
    }
    g_sound.playSe(5);
    g_sound.update();
    EXPECT_TRUE(buf(5)->isPlaying());
    EXPECT_FALSE(buf(3)->isPlaying());
    EXPECT_FALSE(buf(7)->isPlaying());
}

// The game ends the start-up on its loading thread while the main thread goes on requesting and
// playing effects: the requests stay whole (ThreadSanitizer watches the slots), and the ones made
// after the start-up ended play.
TEST_F(SoundTest, StartUpEndedOnTheLoadingThreadLeavesTheMainThreadsRequestsWhole) {
    g_sound.startInitThread(nullptr);
    g_sound.startLoadThread();
    std::atomic<int> ended{0};
    std::thread loading([&ended] {
        g_sound.completeInit();
        ended.store(1);
    });
    for (int frame = 0; frame < 100000 && !ended.load(); ++frame) {
        for (int id : {3, 5, 7}) g_sound.playSeAt(id, static_cast<float>(frame % 384));
        g_sound.stopSe(9);
        g_sound.update();
        // The slots are read as the sound code reads them, under the music lock.
        LockHoldInf hold(LOCK_MUSIC);
        for (int i = 0; i < SE_REQUEST_SLOTS; ++i) {
            ASSERT_GE(g_sound.m_reqIds[i], -1);
            ASSERT_LT(g_sound.m_reqIds[i], SE_ID_COUNT);
            ASSERT_LE(g_sound.m_reqCounts[i], SE_PAN_SAMPLES);
        }
    }
    loading.join();
    ASSERT_EQ(ended.load(), 1);
    g_sound.playSe(5);
    g_sound.update();
    EXPECT_TRUE(buf(5)->isPlaying());
}

// The loading thread names the archive of in-memory tracks while the main thread's commands read
// the name under the music lock: naming waits for that lock.
TEST_F(SoundTest, NamingTheMusicArchiveWaitsForTheMusicLock) {
    g_sound.nameBgmArchive("old.dat");
    std::atomic<int> named{0};
    std::thread loading;
    {
        LockHoldInf hold(LOCK_MUSIC);
        loading = std::thread([&named] {
            g_sound.nameBgmArchive("mvbgm.dat");
            named.store(1);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(named.load(), 0) << "named while the main thread held the music lock";
        EXPECT_STREQ(g_sound.m_bgmArchive, "old.dat");
    }
    loading.join();
    EXPECT_EQ(named.load(), 1);
    LockHoldInf hold(LOCK_MUSIC);
    EXPECT_STREQ(g_sound.m_bgmArchive, "mvbgm.dat");
    g_sound.nameBgmArchive("");
}

TEST_F(SoundTest, StartUpFinishesWithoutADeviceAndWithoutALoader) {
    SoundInf::s_outputKind = AUDIO_OUTPUT_NONE;
    g_sound.startInitThread(nullptr);
    EXPECT_EQ(g_sound.completeInit(), -1);
    EXPECT_TRUE(logHas("DirectSound object initialization failed\r\n"));
    g_sound.playSe(3);
    g_sound.stopSe(-1);
    g_sound.update();
    // With no device every music command drains, so a shut-down loop on the update ends.
    for (int i = 0; i < 31; ++i) g_sound.queueCommand(BGM_CMD_PLAY, -1, "x.wav");
    int frames = 0;
    while (g_sound.update() != 0 && frames < 100) ++frames;
    EXPECT_EQ(frames, 0);
    g_sound.shutdown();

    // A device but no wave loader ever started: the start-up ends, every effect silent.
    SoundInf::s_outputKind = AUDIO_OUTPUT_NULL;
    g_sound.startInitThread(nullptr);
    mvp::SteadyClock c;
    int64_t t0 = c.nowMicros();
    EXPECT_EQ(g_sound.completeInit(), 0);
    EXPECT_LT(c.nowMicros() - t0, 5000000);
    EXPECT_EQ(buf(0), nullptr);
}

TEST_F(SoundTest, StartUpOnTheSdlOutputFinishesAndShutsDown) {
    // SDL's dummy driver in the test runs (or the null fall-back where SDL has no driver at all).
    SoundInf::s_outputKind = AUDIO_OUTPUT_SDL;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(startSound(), 0);
        // One of the two lines, never both.
        EXPECT_NE(logHas("DirectSound was initialized normally\r\n"),
                  logHas("DirectSound object initialization failed\r\n"))
            << g_log.m_text;
        ASSERT_NE(buf(3), nullptr);
        g_sound.playSe(3);
        g_sound.update();
        EXPECT_TRUE(buf(3)->isPlaying());
        g_sound.requestAbort();
        g_sound.waitThreads();
        g_sound.shutdown();
        EXPECT_EQ(g_sound.m_manager, nullptr);
        g_log.clear();
    }
}

TEST_F(SoundTest, WithoutAnAudioDeviceOnlyTheFailureIsLogged) {
    // A driver name SDL does not have stands for a machine without sound: the silent output takes
    // over, effects are still accepted, and the log does not claim a normal start.
    if (SDL_WasInit(SDL_INIT_AUDIO)) GTEST_SKIP() << "an audio driver is already up in this process";
    const char* was = getenv("SDL_AUDIODRIVER");
    const std::string saved = was ? was : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SoundInf::s_outputKind = AUDIO_OUTPUT_SDL;
    const int r = startSound();
    if (was) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(r, 0) << g_log.m_text;
    EXPECT_TRUE(logHas("DirectSound object initialization failed\r\n")) << g_log.m_text;
    EXPECT_FALSE(logHas("DirectSound was initialized normally")) << g_log.m_text;
    ASSERT_NE(buf(3), nullptr);
    g_sound.playSe(3);
    g_sound.update();
    EXPECT_TRUE(buf(3)->isPlaying());
}

// --- music

namespace {

// A stereo 16-bit track at the mixing rate whose frame k carries k: left k & 0x7FFF, right k >> 15.
BgmTrackInf rampTrack(const char* name, int frames, int loopFrame, int lengthFrames) {
    BgmTrackInf t;
    t.m_name = name;
    t.m_format = pcmFormat(2, 44100, 16);
    std::vector<int16_t> s;
    for (int k = 0; k < frames; ++k) {
        s.push_back(static_cast<int16_t>(k & 0x7FFF));
        s.push_back(static_cast<int16_t>(k >> 15));
    }
    t.m_pcm = pcm16Bytes(s);
    t.m_loopStart = static_cast<uint32_t>(loopFrame * 4);
    t.m_length = static_cast<uint32_t>(lengthFrames * 4);
    return t;
}

// Runs updates until the queue is empty; a command may wait a frame while the notification
// thread holds its stream, so updates are a millisecond apart. Returns the number of updates.
int drainQueue() {
    int n = 1;
    while (g_sound.update() != 0 && n < 2000) {
        ++n;
        mvp::SteadyClock().sleepMicros(1000);
    }
    return n;
}

int frameId(const std::vector<int16_t>& out, size_t j) { return out[j * 2] + (out[j * 2 + 1] << 15); }

class MusicTest : public SoundTest {
protected:
    std::string m_archive;
    void SetUp() override {
        SoundTest::SetUp();
        // Tests run in parallel processes: each has its own archive file.
        m_archive = tempPath(
            (std::string("music_") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat")
                .c_str());
    }
    void TearDown() override {
        SoundTest::TearDown();
        std::remove(m_archive.c_str());
    }
    void installTracks(const std::vector<BgmTrackInf>& tracks) {
        std::vector<uint8_t> table, archive;
        ASSERT_EQ(buildBgm(tracks, &table, &archive), 0);
        writeBytes(m_archive, archive);
        g_members["mvbgm.fmt"] = table;
    }
    // Renders seconds of sound in quarter-second steps, refilling after each as the
    // notification thread would (it may refill too: both take the stream lock).
    std::vector<int16_t> renderStream(CStreamingSound* s, int quarters) {
        std::vector<int16_t> all;
        for (int q = 0; q < quarters; ++q) {
            g_sound.m_manager->m_null->setCapture(true);
            g_sound.m_manager->m_null->renderFrames(11025);
            auto part = g_sound.m_manager->m_null->takeCapture();
            all.insert(all.end(), part.begin(), part.end());
            std::lock_guard<std::mutex> g(s->m_busy);
            s->HandleWaveStreamNotification();
        }
        return all;
    }
    void expectLooping(const std::vector<int16_t>& out, int len, int loop, const char* what) {
        int bad = 0;
        for (size_t j = 0; j < out.size() / 2 && bad < 5; ++j) {
            int expect = j < static_cast<size_t>(len) ? static_cast<int>(j)
                                                      : loop + static_cast<int>((j - len) % (len - loop));
            if (frameId(out, j) != expect) {
                ADD_FAILURE() << what << ": frame " << j << " holds " << frameId(out, j) << ", expected "
                              << expect;
                ++bad;
            }
        }
    }
};

}  // namespace

TEST_F(MusicTest, FindBgmDropsDirectoriesAndFallsBackToRecordZero) {
    installTracks({rampTrack("mv580_00.wav", 100, 0, 0), rampTrack("mv580_01.wav", 100, 0, 0),
                   rampTrack("A.wav", 100, 0, 0)});
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    struct Case {
        const char* name;
        int index;
    };
    const Case cases[] = {
        {"mv580_01.wav", 1},
        {"bgm/mv580_01.wav", 1},
        {"a\\b\\mv580_01.wav", 1},
        {"x/y\\mv580_01.wav", 0},  // a '/' wins over later '\\': "y\\mv580_01.wav" is unknown
        {"../../bgm/A.wav", 2},
        {"a.wav", 0},
        {"MV580_01.WAV", 0},
        {"missing.wav", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(g_sound.findBgm(c.name), c.index) << c.name;
}

TEST_F(MusicTest, StreamLoopsFromItsLoopStartInFileAndMemoryMode) {
    // 1.5 s track, loop start at frame 20000: shorter than the 4-second buffer.
    const int len = 66150, loop = 20000;
    installTracks({rampTrack("ramp.wav", len, loop, len)});
    ASSERT_EQ(startSound(), 0);
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    const BgmFormatInf& rec = g_sound.m_bgmTable[0];
    EXPECT_EQ(streamBlockSize(rec.m_format), 44100u);
    std::vector<uint8_t> mem(rec.m_size);
    FILE* f = std::fopen(m_archive.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(mem.data(), 1, mem.size(), f), mem.size());
    std::fclose(f);
    mvp::AudioEvent ev;
    for (int mode = 0; mode < 2; ++mode) {
        CStreamingSound* s = nullptr;
        int rc = mode == 0 ? g_sound.m_manager->CreateStreaming(&s, m_archive.c_str(), &rec, &ev)
                           : g_sound.m_manager->CreateStreamingFromMemory(
                                 &s, mem.data(), static_cast<uint32_t>(mem.size()), &rec, &ev);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(s->m_bufferSize, 16u * 44100);
        s->Reset();
        s->FillBufferWithSound(s->GetBuffer(), true);
        s->Play();
        auto out = renderStream(s, 40);  // 10 s: many refills
        EXPECT_TRUE(ev.wait(0));         // the buffer signalled its blocks
        expectLooping(out, len, loop, mode == 0 ? "file" : "memory");
        delete s;
    }
}

TEST_F(MusicTest, CommandsWorkOneStagePerFrame) {
    installTracks(
        {rampTrack("mv580_00.wav", 44100 * 5, 0, 0), rampTrack("mv580_01.wav", 44100 * 5, 4410, 0)});
    ASSERT_EQ(startSound(), 0);
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    struct Case {
        bool memory;
        int playFrame;
        int doneFrame;
    };
    // Counting from the frame the play command reaches the head: memory mode plays on its 8th
    // frame and finishes on its 21st, streaming plays on its 5th and finishes on its 8th.
    const Case cases[] = {{false, 5, 8}, {true, 8, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory ? "memory" : "streaming");
        if (c.memory) m_cfg.m_options |= ConfigInf::kOptMusicInMemory;
        else m_cfg.m_options &= ~ConfigInf::kOptMusicInMemory;
        g_sound.haltBgmStream();
        if (!c.memory) ASSERT_EQ(g_sound.openBgmArchive(m_archive.c_str()), 0);
        else std::snprintf(g_sound.m_bgmArchive, BGM_NAME_SIZE, "%s", m_archive.c_str());
        // The preload is removed at once and the play starts in the same frame.
        g_sound.queueCommand(BGM_CMD_PRELOAD, 0, "bgm/mv580_01.wav");
        g_sound.queueCommand(BGM_CMD_PLAY, 0, "");
        int played = 0, done = 0;
        for (int frame = 1; frame <= 30 && !done; ++frame) {
            int head = g_sound.update();
            if (!played && g_sound.m_stream && g_sound.m_stream->m_playing) played = frame;
            if (head == 0) done = frame;
        }
        EXPECT_EQ(played, c.playFrame);
        EXPECT_EQ(done, c.doneFrame);
        ASSERT_NE(g_sound.m_stream, nullptr);
        EXPECT_STREQ(g_sound.m_stream->m_waveFile->record().m_name, "mv580_01.wav");
        EXPECT_EQ(g_sound.m_bgmData[0] != nullptr, c.memory);
    }
    // Preloading the same name into the same slot again reads nothing.
    m_cfg.m_options |= ConfigInf::kOptMusicInMemory;
    uint8_t* before = g_sound.m_bgmData[0];
    EXPECT_EQ(g_sound.preloadBgm("bgm/mv580_01.wav", 0), 0);
    EXPECT_EQ(g_sound.m_bgmData[0], before);
    // Stop and delete: the notification thread ends and the stream is gone.
    g_sound.queueCommand(BGM_CMD_DELETE, 0, "");
    int frames = 0;
    while (g_sound.update() != 0 && frames < 50) ++frames;
    // Ten stages, and one frame more for every 256 ms the notification thread takes to end (a
    // loaded machine or a sanitizer makes it slow): never fewer, and it does end.
    EXPECT_GE(frames, 10);
    EXPECT_LT(frames, 50);
    EXPECT_EQ(g_sound.m_stream, nullptr);
    EXPECT_FALSE(g_sound.m_notifyThread.m_handle.joinable());
}

TEST_F(MusicTest, EachCommandTakesItsFramesOneStageAFrame) {
    installTracks({rampTrack("mv580_00.wav", 44100 * 5, 0, 0)});
    m_cfg.m_musicMode = 1;
    ASSERT_EQ(startSound(), 0);
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    ASSERT_EQ(g_sound.openBgmArchive(m_archive.c_str()), 0);
    struct Cmd {
        int command, argument;
    };
    struct Case {
        const char* what;
        std::vector<Cmd> cmds;
        int frames;
    };
    // In order: the stream exists until the delete, then every command finds no stream.
    const Case cases[] = {
        {"play", {{BGM_CMD_PLAY, -1}}, 8},
        {"volume", {{BGM_CMD_VOLUME, 0}}, 1},
        {"preload, then volume in the same frame", {{BGM_CMD_PRELOAD, 0}, {BGM_CMD_VOLUME, 0}}, 1},
        {"pause", {{BGM_CMD_PAUSE, 0}}, 1},
        {"resume", {{BGM_CMD_RESUME, 0}}, 1},
        {"fade", {{BGM_CMD_FADE, 0x40000000 /* 2.0f */}}, 1},
        {"stop", {{BGM_CMD_STOP, 0}}, 2},
        {"play again", {{BGM_CMD_PLAY, -1}}, 8},
        {"stop and delete", {{BGM_CMD_DELETE, 0}}, 11},
        {"play without a stream", {{BGM_CMD_PLAY, -1}}, 1},
        {"stop without a stream", {{BGM_CMD_STOP, 0}}, 1},
        {"delete without a stream", {{BGM_CMD_DELETE, 0}}, 1},
        {"fade without a stream", {{BGM_CMD_FADE, 0x40000000}}, 1},
        {"pause without a stream", {{BGM_CMD_PAUSE, 0}}, 1},
        {"volume without a stream", {{BGM_CMD_VOLUME, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Cmd& k : c.cmds) g_sound.queueCommand(k.command, k.argument, "mv580_00.wav");
        int frames = 0, lastStage = 0;
        while (frames < 100) {
            ++frames;
            int head = g_sound.update();
            if (head == 0) break;
            // The head moved on by exactly one stage this frame.
            EXPECT_EQ(g_sound.m_queue[0].m_stage, lastStage + 1) << "frame " << frames;
            lastStage = g_sound.m_queue[0].m_stage;
        }
        EXPECT_EQ(frames, c.frames);
    }
    EXPECT_EQ(g_sound.m_stream, nullptr);
}

TEST_F(MusicTest, QueueHoldsThirtyOneCommands) {
    ASSERT_EQ(startSound(), 0);
    for (int i = 0; i < 32; ++i) g_sound.queueCommand(BGM_CMD_VOLUME, i, "n");
    EXPECT_EQ(g_sound.m_queue[30].m_argument, 30);
    EXPECT_EQ(g_sound.m_queue[31].m_command, 0);
    int frames = 0;
    while (g_sound.update() != 0 && frames < 100) ++frames;
    EXPECT_EQ(frames, 30);  // one volume command a frame, the 31st on the last update
}

TEST_F(MusicTest, FadeVolumePauseAndResume) {
    installTracks({rampTrack("mv580_00.wav", 44100 * 6, 0, 0)});
    ASSERT_EQ(startSound(), 0);
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    ASSERT_EQ(g_sound.openBgmArchive(m_archive.c_str()), 0);
    g_sound.queueCommand(BGM_CMD_PLAY, -1, "mv580_00.wav");
    for (int i = 0; i < 10; ++i) drainQueue();
    CStreamingSound* s = g_sound.m_stream;
    ASSERT_TRUE(s && s->m_playing);
    mvp::AudioBuffer* b = s->GetBuffer();
    EXPECT_EQ(b->volume(), 0);

    // Music volume: 0 is silence whatever the base; 50 % is the square curve.
    g_sound.m_bgmVolume = 50;
    g_sound.queueCommand(BGM_CMD_VOLUME, 0, "");
    drainQueue();
    EXPECT_EQ(b->volume(), -1250);
    g_sound.m_bgmVolume = 0;
    s->SetVolume(-300);
    EXPECT_EQ(b->volume(), -10000);
    g_sound.m_bgmVolume = 100;
    s->SetVolume(0);

    // Pause and resume do nothing unless the music mode is 1; resume goes on at the sample.
    m_cfg.m_musicMode = 2;
    g_sound.queueCommand(BGM_CMD_PAUSE, 0, "");
    drainQueue();
    EXPECT_TRUE(b->isPlaying());
    m_cfg.m_musicMode = 1;
    g_sound.m_manager->m_null->renderFrames(30000);
    g_sound.queueCommand(BGM_CMD_PAUSE, 0, "");
    drainQueue();
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(s->m_paused, 1);
    g_sound.m_manager->m_null->renderFrames(5000);
    g_sound.queueCommand(BGM_CMD_RESUME, 0, "");
    drainQueue();
    EXPECT_TRUE(b->isPlaying());
    g_sound.m_manager->m_null->setCapture(true);
    g_sound.m_manager->m_null->renderFrames(1);
    EXPECT_EQ(frameId(g_sound.m_manager->m_null->takeCapture(), 0), 30000);

    // A fade of 2 seconds lowers the volume over 120 frames and then stops the music.
    g_sound.queueFade(2.0f);
    drainQueue();
    int last = 0, frames = 0;
    bool falling = true;
    while (b->isPlaying() && frames < 200) {
        g_sound.stepFade();
        ++frames;
        if (b->isPlaying()) {
            falling = falling && b->volume() <= last;
            last = b->volume();
        }
    }
    EXPECT_EQ(frames, 120);
    EXPECT_TRUE(falling);
    EXPECT_LT(last, -4900);
    EXPECT_EQ(s->m_fadeMode, 0);
}

TEST_F(MusicTest, StopClosesTheFileAndAZeroFadeStopsAtOnce) {
    installTracks({rampTrack("mv580_00.wav", 44100 * 5, 0, 0)});
    ASSERT_EQ(startSound(), 0);
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    ASSERT_EQ(g_sound.openBgmArchive(m_archive.c_str()), 0);
    auto play = [] {
        g_sound.queueCommand(BGM_CMD_PLAY, -1, "mv580_00.wav");
        drainQueue();
        ASSERT_TRUE(g_sound.m_stream && g_sound.m_stream->m_playing);
    };
    play();
    CStreamingSound* s = g_sound.m_stream;
    // Stop: the first frame stops the music and closes the archive, the second removes it.
    g_sound.queueCommand(BGM_CMD_STOP, 0, "");
    EXPECT_EQ(g_sound.update(), BGM_CMD_STOP);
    EXPECT_FALSE(s->GetBuffer()->isPlaying());
    EXPECT_EQ(s->m_playing, 0);
    EXPECT_FALSE(s->m_waveFile->isOpen());
    EXPECT_EQ(g_sound.update(), 0);
    // The next play reopens the archive.
    play();
    EXPECT_TRUE(s->m_waveFile->isOpen());
    // A fade shorter than a frame stops at once; fades are truncate(seconds * 60.0) frames.
    g_sound.queueFade(0.0f);
    g_sound.update();
    EXPECT_FALSE(s->GetBuffer()->isPlaying());
    EXPECT_EQ(s->m_fadeMode, 0);
    play();
    g_sound.queueFade(0.35f);  // 20.99999964 frames: 20, where a float product would give 21
    g_sound.update();
    EXPECT_EQ(s->m_fadeMode, 1);
    EXPECT_EQ(s->m_fadeDuration, 20);
    // A fade of a million seconds (a tiny game speed): the level steps without overflowing.
    play();
    g_sound.queueFade(1.0e6f);
    g_sound.update();
    ASSERT_EQ(s->m_fadeDuration, 60000000);
    for (int i = 0; i < 3; ++i) g_sound.stepFade();
    EXPECT_EQ(s->GetBuffer()->volume(), -1);  // 59999997 * 5000 / 60000000 - 5000
    EXPECT_TRUE(s->GetBuffer()->isPlaying());
}

TEST_F(MusicTest, StreamingTakesEachTracksOwnFormat) {
    // A 16-bit stereo ramp and an 8-bit mono track at half the rate holding the value 200.
    BgmTrackInf mono;
    mono.m_name = "mono8.wav";
    mono.m_format = pcmFormat(1, 22050, 8);
    mono.m_pcm.assign(22050 * 5, 200);
    installTracks({rampTrack("ramp.wav", 44100 * 5, 0, 0), mono});
    ASSERT_EQ(startSound(), 0);
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    ASSERT_EQ(g_sound.openBgmArchive(m_archive.c_str()), 0);
    mvp::NullOutput* out = g_sound.m_manager->m_null;
    struct Case {
        const char* name;
        int channels, rate, bits;
        uint32_t block;
    };
    const Case cases[] = {{"mono8.wav", 1, 22050, 8, 5512}, {"ramp.wav", 2, 44100, 16, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_sound.queueCommand(BGM_CMD_PLAY, -1, c.name);
        drainQueue();
        CStreamingSound* s = g_sound.m_stream;
        ASSERT_TRUE(s && s->m_playing);
        const mvp::PcmFormat& f = s->GetBuffer()->format();
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_EQ(f.bits, c.bits);
        EXPECT_EQ(s->m_blockSize, c.block);
        EXPECT_EQ(s->m_bufferSize, 16 * c.block);
        out->setCapture(true);
        out->renderFrames(3);
        auto cap = out->takeCapture();
        out->setCapture(false);
        ASSERT_EQ(cap.size(), 6u);
        if (c.bits == 8) {
            for (int16_t v : cap) EXPECT_EQ(v, (200 - 128) * 256);  // mono feeds both channels
        } else {
            for (size_t j = 0; j < 3; ++j) EXPECT_EQ(frameId(cap, j), static_cast<int>(j));
        }
    }
}

TEST_F(MusicTest, PreloadRefusesATrackOutsideTheArchive) {
    // The second record claims far more bytes than the archive holds; the first is fine.
    auto good = rampTrack("good.wav", 4410, 0, 0);
    auto big = rampTrack("big.wav", 4410, 0, 0);
    std::vector<uint8_t> table, archive;
    ASSERT_EQ(buildBgm({good, big}, &table, &archive), 0);
    BgmFormatInf r;
    ASSERT_TRUE(r.read(table.data() + 52));
    r.m_size = 0x7FFFFFFCu;
    r.write(table.data() + 52);
    writeBytes(m_archive, archive);
    g_members["mvbgm.fmt"] = table;
    m_cfg.m_options |= ConfigInf::kOptMusicInMemory;
    ASSERT_EQ(startSound(), 0);
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    std::snprintf(g_sound.m_bgmArchive, BGM_NAME_SIZE, "%s", m_archive.c_str());
    EXPECT_EQ(g_sound.preloadBgm("big.wav", 1), -1);
    EXPECT_EQ(g_sound.m_bgmData[1], nullptr);
    EXPECT_EQ(g_sound.preloadBgm("good.wav", 0), 0);
    ASSERT_NE(g_sound.m_bgmData[0], nullptr);
    EXPECT_EQ(g_sound.m_bgmSize[0], 4410u * 4);
}

TEST_F(MusicTest, MemoryModeResumeGoesOnFromThePausedSample) {
    // 8 s in memory: after a pause at 1.5 s the feed must go on from where it stopped reading,
    // not from the track start, once the 4 s the buffer held have played.
    const int len = 44100 * 8;
    installTracks({rampTrack("long.wav", len, 0, 0)});
    m_cfg.m_options |= ConfigInf::kOptMusicInMemory;
    m_cfg.m_musicMode = 1;
    ASSERT_EQ(startSound(), 0);
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    std::snprintf(g_sound.m_bgmArchive, BGM_NAME_SIZE, "%s", m_archive.c_str());
    g_sound.queueCommand(BGM_CMD_PRELOAD, 0, "long.wav");
    g_sound.queueCommand(BGM_CMD_PLAY, 0, "");
    drainQueue();
    CStreamingSound* s = g_sound.m_stream;
    ASSERT_TRUE(s && s->m_playing);
    auto out = renderStream(s, 6);
    g_sound.queueCommand(BGM_CMD_PAUSE, 0, "");
    drainQueue();
    EXPECT_FALSE(s->GetBuffer()->isPlaying());
    g_sound.queueCommand(BGM_CMD_RESUME, 0, "");
    drainQueue();
    ASSERT_TRUE(s->GetBuffer()->isPlaying());
    auto more = renderStream(s, 20);
    out.insert(out.end(), more.begin(), more.end());
    expectLooping(out, len, 0, "memory resume");
}

TEST_F(MusicTest, HostileTablesNeverHangOrCrash) {
    // No terminator, a zero-length track, loop start past the length, block align 0.
    auto good = rampTrack("good.wav", 44100 * 2, 100, 0);
    auto loopPast = rampTrack("looppast.wav", 1000, 2000, 1000);
    auto zeroAlign = rampTrack("zeroalign.wav", 1000, 0, 0);
    zeroAlign.m_format.m_blockAlign = 0;
    BgmTrackInf empty = rampTrack("empty.wav", 0, 0, 0);
    std::vector<uint8_t> table, archive;
    ASSERT_EQ(buildBgm({loopPast, good, zeroAlign, empty}, &table, &archive), 0);
    table.resize(table.size() - 52);        // drop the terminator
    table.resize(table.size() + 20, 0xAB);  // and leave a torn record at the end
    writeBytes(m_archive, archive);
    g_members["mvbgm.fmt"] = table;
    ASSERT_EQ(startSound(), 0);
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    EXPECT_EQ(g_sound.m_bgmTable.size(), 4u);
    EXPECT_TRUE(logHas("error : BGM record looppast.wav is damaged.\r\n"));
    EXPECT_TRUE(logHas("error : the track table has no end record (228 bytes, 4 whole records).\r\n"));
    // Record 0 is damaged: streaming cannot open on it, and the music stays silent.
    EXPECT_EQ(g_sound.openBgmArchive(m_archive.c_str()), -1);
    m_cfg.m_options |= ConfigInf::kOptMusicInMemory;
    for (const char* n : {"looppast.wav", "zeroalign.wav", "empty.wav", "good.wav"}) {
        g_sound.queueCommand(BGM_CMD_DELETE, 0, "");
        g_sound.queueCommand(BGM_CMD_PRELOAD, 0, n);
        g_sound.queueCommand(BGM_CMD_PLAY, 0, "");
        int frames = 0;
        while (g_sound.update() != 0 && frames < 100) ++frames;
        EXPECT_LT(frames, 100) << n;
        bool playing = g_sound.m_stream && g_sound.m_stream->m_playing;
        EXPECT_EQ(playing, std::strcmp(n, "good.wav") == 0) << n;
    }
    // A missing table: nothing to play, nothing waits.
    g_members.erase("mvbgm.fmt");
    EXPECT_EQ(g_sound.loadBgmTable(), -1);
    EXPECT_TRUE(logHas("error : the track table mvbgm.fmt could not be read.\r\n"));
    g_sound.queueCommand(BGM_CMD_DELETE, 0, "");
    g_sound.queueCommand(BGM_CMD_PRELOAD, 0, "good.wav");
    g_sound.queueCommand(BGM_CMD_PLAY, 0, "");
    int frames = 0;
    while (g_sound.update() != 0 && frames < 100) ++frames;
    EXPECT_LT(frames, 100);
    EXPECT_EQ(g_sound.m_stream, nullptr);
    EXPECT_EQ(g_sound.openBgmArchive(m_archive.c_str()), -1);
}

// A music archive that is missing or cut short: silence, and the log names the file and the track.
TEST_F(MusicTest, AMissingOrShortMusicArchiveSaysWhatIsWrong) {
    installTracks({rampTrack("first.wav", 4000, 0, 0)});
    ASSERT_EQ(startSound(), 0);
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    const auto size = std::filesystem::file_size(m_archive);
    ASSERT_GT(size, 100u);
    std::filesystem::resize_file(m_archive, size - 100);
    EXPECT_EQ(g_sound.openBgmArchive(m_archive.c_str()), -1);
    EXPECT_TRUE(logHas("does not hold track first.wav")) << g_log.m_text;
    m_cfg.m_options |= ConfigInf::kOptMusicInMemory;
    g_log.clear();
    EXPECT_EQ(g_sound.preloadBgm("first.wav", 0), -1);
    EXPECT_TRUE(logHas("does not hold track first.wav")) << g_log.m_text;
    std::remove(m_archive.c_str());
    g_log.clear();
    EXPECT_EQ(g_sound.preloadBgm("first.wav", 1), -1);
    EXPECT_TRUE(logHas("could not be opened")) << g_log.m_text;
    m_cfg.m_options &= ~ConfigInf::kOptMusicInMemory;
    g_log.clear();
    EXPECT_EQ(g_sound.openBgmArchive(m_archive.c_str()), -1);
    EXPECT_TRUE(logHas("could not be opened")) << g_log.m_text;
}

TEST_F(MusicTest, NotificationThreadKeepsALongTrackPlaying) {
    // 6 s of ramp streamed through the command queue, rendered in quarter seconds; the
    // notification thread alone refills, so the output must stay continuous past 4 s.
    const int len = 44100 * 6;
    installTracks({rampTrack("long.wav", len, 0, 0)});
    ASSERT_EQ(startSound(), 0);
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    ASSERT_EQ(g_sound.openBgmArchive(m_archive.c_str()), 0);
    g_sound.queueCommand(BGM_CMD_PLAY, -1, "long.wav");
    for (int i = 0; i < 10; ++i) g_sound.update();
    CStreamingSound* s = g_sound.m_stream;
    ASSERT_TRUE(s && s->m_playing);
    mvp::NullOutput* out = g_sound.m_manager->m_null;
    out->setCapture(true);
    mvp::SteadyClock c;
    for (int q = 0; q < 28; ++q) {
        uint32_t before;
        {
            std::lock_guard<std::mutex> g(s->m_busy);
            before = s->m_nextWrite;
        }
        out->renderFrames(11025);
        // Wait (bounded) until the thread has refilled the block just finished.
        int64_t t0 = c.nowMicros();
        for (;;) {
            {
                std::lock_guard<std::mutex> g(s->m_busy);
                if (s->m_nextWrite != before) break;
            }
            if (c.nowMicros() - t0 > 2000000) break;
            c.sleepMicros(500);
        }
    }
    auto cap = out->takeCapture();
    ASSERT_EQ(cap.size(), 28u * 11025 * 2);
    int bad = 0;
    for (size_t j = 0; j < cap.size() / 2 && bad < 3; ++j)
        if (frameId(cap, j) != static_cast<int>(j % len)) {
            ADD_FAILURE() << "frame " << j << " holds " << frameId(cap, j);
            ++bad;
        }
}

namespace {

// "Length (seconds):" style figures of `sox FILE -n stat`; -1 when sox or the line is missing.
double soxStat(const std::string& file, const char* label) {
    std::string cmd = "sox '" + file + "' -n stat 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char line[256];
    double v = -1;
    while (std::fgets(line, sizeof line, p)) {
        const char* at = std::strstr(line, label);
        if (at) v = std::atof(std::strchr(at, ':') + 1);
    }
    pclose(p);
    return v;
}

}  // namespace

TEST_F(MusicTest, SampleSoundsRenderToAWavFileAtAHealthyLevel) {
    // Every synthesized effect once (the first id of each wave), then the title track for 5 s,
    // mixed through the null output and written out as a WAV file.
    g_members.clear();
    std::map<std::string, size_t> lengths;
    for (const SynthEffectInf& e : synthEffects()) {
        g_members[e.m_name] = makeWaveFile(1, 22050, 16, pcm16Bytes(e.m_samples));
        lengths[e.m_name] = e.m_samples.size();
    }
    EXPECT_EQ(lengths.size(), 57u);
    installTracks(synthTracks());
    ASSERT_EQ(startSound(), 0);
    EXPECT_TRUE(logHas("DirectSound was initialized normally\r\n"));
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    EXPECT_EQ(g_sound.m_bgmTable.size(), 7u);
    for (uint8_t ok : g_sound.m_bgmValid) EXPECT_EQ(ok, 1);
    mvp::NullOutput* out = g_sound.m_manager->m_null;
    out->setCapture(true);
    size_t expectFrames = 0;
    std::vector<std::pair<size_t, size_t>> segments;  // start frame, frames
    for (int w = 0; w < SE_WAVE_COUNT; ++w) {
        int id = 0;
        while (g_sound.m_slots[id].m_def->m_wave != w) ++id;
        if (w == 35) continue;  // the second entry of se_cardget.wav
        bool loop = g_sound.m_slots[id].m_def->m_flags & 1;
        size_t frames = loop ? 22050 : lengths[g_seWaveNames[w]] * 2;
        g_sound.playSe(id);
        g_sound.update();
        out->renderFrames(static_cast<int>(frames));
        if (loop) {
            g_sound.stopSe(id);
            g_sound.update();
        }
        out->renderFrames(2205);
        segments.push_back({expectFrames, frames});
        expectFrames += frames + 2205;
    }
    ASSERT_EQ(g_sound.openBgmArchive(m_archive.c_str()), 0);
    g_sound.queueCommand(BGM_CMD_PLAY, -1, "bgm/mv580_00.wav");
    drainQueue();
    ASSERT_TRUE(g_sound.m_stream && g_sound.m_stream->m_playing);
    auto before = out->takeCapture();
    auto music = renderStream(g_sound.m_stream, 20);
    before.insert(before.end(), music.begin(), music.end());
    segments.push_back({expectFrames, 20 * 11025});
    expectFrames += 20 * 11025;
    ASSERT_EQ(before.size(), expectFrames * 2);

    int peak = 0;
    for (int16_t s : before) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 32767);  // nothing clips
    EXPECT_GT(peak, 3000);
    for (size_t k = 0; k < segments.size(); ++k) {
        int segPeak = 0;
        for (size_t j = segments[k].first * 2; j < (segments[k].first + segments[k].second) * 2; ++j)
            segPeak = std::max(segPeak, std::abs(static_cast<int>(before[j])));
        EXPECT_GT(segPeak, 150) << "segment " << k << " is silent";
    }

    std::string wav = tempPath("sound_heard.wav");  // kept for listening until the folder goes
    writeBytes(wav, makeWaveFile(2, 44100, 16, pcm16Bytes(before)));
    double seconds = soxStat(wav, "Length (seconds)");
    if (seconds < 0) GTEST_SKIP() << "sox is not installed; the level was checked in code";
    EXPECT_NEAR(seconds, static_cast<double>(expectFrames) / 44100.0, 0.001);
    EXPECT_NEAR(soxStat(wav, "Maximum amplitude"), peak / 32768.0, 0.01);
    EXPECT_GT(soxStat(wav, "RMS     amplitude"), 0.005);
}
