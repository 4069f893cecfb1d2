#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kovlib.h"
#include "core/kovthread.h"
#include "core/sound.h"
#include "pack/_ArcMngr.h"
#include "platform/clock.h"
#include "platform/system.h"

// The build packs data/ into build/<preset>/mv580e.dat, two folders above this test program.
TEST(SampleArchive, OpensAndHoldsTheVersionMember) {
    std::string path = mvp::programFolder() + "/../../mv580e.dat";
    ARCFILE_INFO arc;
    ASSERT_TRUE(openArcFile(path.c_str(), &arc)) << path;
    EXPECT_GT(arcMemberSize(&arc, "mv580_0100a.ver"), 0u);
    uint8_t* p = readArcMember("MV580_0100A.VER", &arc, nullptr);
    EXPECT_NE(p, nullptr);
    std::free(p);
    // Every member reads back whole.
    for (int32_t i = 0; i < arc.m_count; ++i) {
        uint8_t* m = readArcMember(arc.m_entries[i].m_name, &arc, nullptr);
        EXPECT_NE(m, nullptr) << arc.m_entries[i].m_name;
        std::free(m);
    }
}

// The sample archive carries the sound: every effect wave starts up without a complaint, the
// track table loads and the music archive beside it opens on its first track.
TEST(SampleArchive, SoundStartsFromItsWavesAndTrackTable) {
    std::string folder = mvp::programFolder() + "/../../";
    ASSERT_TRUE(openDataArchive((folder + "mv580e.dat").c_str()));
    for (const char* name : g_seWaveNames) EXPECT_GT(arcMemberSize(&g_dataArc, name), 0u) << name;
    g_log.clear();
    SoundInf::s_outputKind = AUDIO_OUTPUT_NULL;
    g_sound.startInitThread(nullptr);
    g_sound.startLoadThread();
    EXPECT_EQ(g_sound.completeInit(), 0);
    EXPECT_NE(std::strstr(g_log.m_text, "DirectSound was initialized normally\r\n"), nullptr) << g_log.m_text;
    for (int id = 0; id < SE_ID_COUNT; ++id) EXPECT_NE(g_sound.m_slots[id].m_buffer, nullptr) << id;
    ASSERT_EQ(g_sound.loadBgmTable(), 0);
    ASSERT_FALSE(g_sound.m_bgmTable.empty());
    for (uint8_t ok : g_sound.m_bgmValid) EXPECT_EQ(ok, 1);
    EXPECT_EQ(g_sound.openBgmArchive((folder + "mvbgm.dat").c_str()), 0);
    g_sound.requestAbort();
    g_sound.waitThreads();
    g_sound.shutdown();
    SoundInf::s_outputKind = AUDIO_OUTPUT_SDL;
    closeDataArchive();
}

// Quitting during start-up closes the data archive while the wave loader thread may still be
// reading it: each wave is then either loaded or named in the log as unreadable.
TEST(SampleArchive, ClosingUnderTheWaveLoaderThreadFailsItsLaterWavesWithALogLine) {
    std::string folder = mvp::programFolder() + "/../../";
    initSharedLocks();
    ASSERT_TRUE(openDataArchive((folder + "mv580e.dat").c_str()));
    g_log.clear();
    SoundInf::s_outputKind = AUDIO_OUTPUT_NULL;
    g_sound.startInitThread(nullptr);
    g_sound.startLoadThread();
    while (g_sound.m_waveState[0].load() == 0) mvp::SteadyClock().sleepMicros(100);
    closeDataArchive();
    for (int i = 0; i < SE_WAVE_COUNT; ++i)
        while (g_sound.m_waveState[i].load() == 0) mvp::SteadyClock().sleepMicros(100);
    g_sound.requestAbort();
    g_sound.waitThreads();
    for (int i = 0; i < SE_WAVE_COUNT; ++i) {
        int state = g_sound.m_waveState[i].load();
        EXPECT_TRUE(state == 1 || state == 2) << i;
        if (state != 2) continue;
        std::string line =
            std::string("Error: unreadable Sound file data found ") + g_seWaveNames[i] + "\r\n";
        EXPECT_NE(std::strstr(g_log.m_text, line.c_str()), nullptr) << line;
    }
    EXPECT_EQ(g_sound.m_waveState[0].load(), 1);
    g_sound.shutdown();
    SoundInf::s_outputKind = AUDIO_OUTPUT_SDL;
    deleteSharedLocks();
}
