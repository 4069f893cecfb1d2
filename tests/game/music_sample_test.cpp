// The built music archive holds every track the game asks for by name: each scene's stage music,
// the title's and the clear screen's, and every song of the music room. A name missing from the
// track table would quietly play the first track instead, so each must find its own record, lie
// inside "mvbgm.dat" and sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/sound.h"
#include "game/mother.h"
#include "game/musiccmt.h"
#include "game/scene.h"
#include "game/title.h"
#include "pack/_ArcMngr.h"
#include "platform/system.h"

namespace {

struct MusicSample : ::testing::Test {
    std::string m_folder = mvp::programFolder() + "/../../";
    std::vector<uint8_t> m_music;  // the whole of mvbgm.dat

    void SetUp() override {
        ASSERT_TRUE(openDataArchive((m_folder + "mv580e.dat").c_str()));
        ASSERT_EQ(g_sound.loadBgmTable(), 0);
        FILE* f = std::fopen((m_folder + "mvbgm.dat").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint8_t chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            m_music.insert(m_music.end(), chunk, chunk + n);
        std::fclose(f);
    }
    void TearDown() override {
        g_sound.m_bgmTable.clear();
        g_sound.m_bgmValid.clear();
        closeDataArchive();
    }
    // The record the game plays for `name` (as the root's music requests name it), checked whole.
    int expectTrack(const char* name) {
        char wav[BGM_NAME_SIZE];
        bgmWavName(name, wav, sizeof wav);
        const int i = g_sound.findBgm(wav);
        const char* base = std::strrchr(wav, '/');
        base = base ? base + 1 : wav;
        const BgmFormatInf& r = g_sound.m_bgmTable[static_cast<size_t>(i)];
        EXPECT_STREQ(r.m_name, base) << name << " is not in the track table: the first track plays instead";
        EXPECT_TRUE(r.isValid(m_music.size())) << name;
        if (!r.isValid(m_music.size())) return i;
        // A second of the track from its start is not silence.
        const size_t from = r.m_offset, n = std::min<size_t>(r.playLength(), r.m_format.m_bytesPerSec);
        size_t loud = 0;
        for (size_t k = from; k + 1 < from + n; k += 2) {
            const int16_t v = static_cast<int16_t>(m_music[k] | m_music[k + 1] << 8);
            loud += std::abs(v) > 500;
        }
        EXPECT_GT(loud, n / 100) << name << " is silent";
        return i;
    }
};

TEST_F(MusicSample, EveryTrackTheGameNamesIsItsOwnAndSounds) {
    std::set<int> stage;
    for (int l = 0; l < kLevelCount; l++)
        for (int i = 0; i < g_levelSceneCount[l]; i++) {
            const SceneDataInf& s = g_levelTable[l][i];
            ASSERT_GE(s.m_musicIndex, 0);
            ASSERT_LT(s.m_musicIndex, kStageMusicCount);
            stage.insert(expectTrack(g_stageMusicNames[s.m_musicIndex]));
        }
    EXPECT_EQ(stage.size(), static_cast<size_t>(kStageMusicCount)) << "each stage music has its own track";
    const int title = expectTrack(kTitleMusic), clear = expectTrack(kTitleClearMusic);
    EXPECT_EQ(stage.count(title), 0u);
    EXPECT_NE(title, clear);
    // The music room's songs.
    const uint32_t size = arcMemberSize(&g_dataArc, "musiccmt.txt");
    uint8_t* text = readArcMember("musiccmt.txt", &g_dataArc, nullptr);
    ASSERT_NE(text, nullptr);
    MusicCommentsInf songs;
    const int count = readMusicComments(text, size, &songs);
    std::free(text);
    EXPECT_GE(count, kStageMusicCount + 1);
    for (int k = 0; k < count; k++) expectTrack(songs.m_files[k]);
    // A heard song's row shows its title, one not yet heard "No.n ???...": titles carry their
    // number too, so that the rows read alike.
    for (int k = 0; k < count; k++) {
        const std::string number = "No." + std::to_string(k + 1) + " ";
        EXPECT_EQ(std::string(songs.m_titles[k]).rfind(number, 0), 0u) << songs.m_titles[k];
        EXPECT_GT(std::strlen(songs.m_titles[k]), number.size()) << k;
    }
}

}  // namespace
