/*
 * Holds the fixed table of playable scenes, one array per level, and the pointer to the scene now
 * selected. Selection goes by level and index through findScene, which bounds both before it
 * indexes the tables; the setters then copy the choice into the game state. The rows are writable
 * because applyMissionFile lays the contents of mission.msg over them: text, picture, score
 * thresholds, photo counts and lines. The texts are not copied but point into the file's bytes, so
 * those bytes must outlive them, until clearMissionTexts drops the pointers.
 */
#include "game/scene.h"

#include <cstring>

#include "core/kovfile.h"
#include "game/game.h"
#include "platform/byteorder.h"

namespace {

// Per-character fields start at zero; both characters share the default photo count.
#define S(id, level, index, stage, anm, ecl, music, picture, photos)                                         \
    SceneDataInf {                                                                                           \
        id, level, index, stage, anm, ecl, music, music, picture, {photos, photos}, (music) + 1,             \
            {{0, 0}, {0, 0}}, {nullptr, nullptr}, {0, 0}, {                                                  \
            {{0, 0}, {0, 0}, {0, 0}}, {                                                                      \
                {0, 0}, {0, 0}, { 0, 0 }                                                                     \
            }                                                                                                \
        }                                                                                                    \
    }

// Rows are found by position, so a scene's place in its array must equal its index column, and its
// id must be level * 10 + index, the value setCurrentScene computes. All six scenes here share one
// enemy sprite file; the picture number follows the number in the script name, 1 or 2.
SceneDataInf g_level0[] = {
    S(0, 0, 0, "world01.std", "enm1.anm", "ecl1_a.ecl", 0, 1, 5),
    S(1, 0, 1, "world01.std", "enm1.anm", "ecl1_b.ecl", 0, 1, 3),
    S(2, 0, 2, "world01.std", "enm1.anm", "ecl2_a.ecl", 0, 2, 3),
    S(3, 0, 3, "world01.std", "enm1.anm", "ecl1_c.ecl", 0, 1, 3),
    S(4, 0, 4, "world01.std", "enm1.anm", "ecl2_b.ecl", 0, 2, 4),
    S(5, 0, 5, "world01.std", "enm1.anm", "ecl1_d.ecl", 0, 1, 4),
};
SceneDataInf g_level1[] = {
    S(10, 1, 0, "world02.std", "enm3.anm", "ecl3_a.ecl", 0, 3, 4),
    S(11, 1, 1, "world02.std", "enm4.anm", "ecl4_a.ecl", 0, 4, 4),
    S(12, 1, 2, "world02.std", "enm3.anm", "ecl3_b.ecl", 0, 3, 5),
    S(13, 1, 3, "world02.std", "enm4.anm", "ecl4_b.ecl", 0, 4, 4),
    S(14, 1, 4, "world02.std", "enm3.anm", "ecl3_c.ecl", 0, 3, 4),
    S(15, 1, 5, "world02.std", "enm4.anm", "ecl4_c.ecl", 0, 4, 4),
};
// Three sprite files take turns here, and their numbers do not run parallel to the scripts: enm6
// goes with ecl7 and picture 7, enm7 with ecl6 and picture 6. The picture follows the script's
// number.
SceneDataInf g_level2[] = {
    S(20, 2, 0, "world03.std", "enm5.anm", "ecl5_a.ecl", 1, 5, 4),
    S(21, 2, 1, "world03.std", "enm6.anm", "ecl7_a.ecl", 1, 7, 4),
    S(22, 2, 2, "world03.std", "enm7.anm", "ecl6_a.ecl", 1, 6, 4),
    S(23, 2, 3, "world03.std", "enm5.anm", "ecl5_b.ecl", 1, 5, 5),
    S(24, 2, 4, "world03.std", "enm6.anm", "ecl7_b.ecl", 1, 7, 5),
    S(25, 2, 5, "world03.std", "enm7.anm", "ecl6_b.ecl", 1, 6, 4),
    S(26, 2, 6, "world03.std", "enm5.anm", "ecl5_c.ecl", 1, 5, 3),
    S(27, 2, 7, "world03.std", "enm6.anm", "ecl7_c.ecl", 1, 7, 5),
};
SceneDataInf g_level3[] = {
    S(30, 3, 0, "world04.std", "enm8.anm", "ecl8_a.ecl", 1, 8, 4),
    S(31, 3, 1, "world04.std", "enm9.anm", "ecl9_a.ecl", 1, 9, 5),
    S(32, 3, 2, "world04.std", "enm8.anm", "ecl8_b.ecl", 1, 8, 5),
    S(33, 3, 3, "world04.std", "enm9.anm", "ecl9_b.ecl", 1, 9, 5),
    S(34, 3, 4, "world04.std", "enm8.anm", "ecl8_c.ecl", 1, 8, 4),
    S(35, 3, 5, "world04.std", "enm9.anm", "ecl9_c.ecl", 1, 9, 5),
    S(36, 3, 6, "world04.std", "enm8.anm", "ecl8_d.ecl", 1, 8, 5),
};
SceneDataInf g_level4[] = {
    S(40, 4, 0, "world05.std", "enm10.anm", "ecl10_a.ecl", 1, 10, 5),
    S(41, 4, 1, "world05.std", "enm11.anm", "ecl11_a.ecl", 1, 11, 5),
    S(42, 4, 2, "world05.std", "enm10.anm", "ecl10_b.ecl", 1, 10, 5),
    S(43, 4, 3, "world05.std", "enm11.anm", "ecl11_b.ecl", 1, 11, 5),
    S(44, 4, 4, "world05.std", "enm10.anm", "ecl10_c.ecl", 1, 10, 6),
    S(45, 4, 5, "world05.std", "enm11.anm", "ecl11_c.ecl", 1, 11, 5),
    S(46, 4, 6, "world05.std", "enm10.anm", "ecl10_d.ecl", 1, 10, 4),
    S(47, 4, 7, "world05.std", "enm11.anm", "ecl11_d.ecl", 1, 11, 4),
};
SceneDataInf g_level5[] = {
    S(50, 5, 0, "world06.std", "enm12.anm", "ecl12_a.ecl", 2, 12, 6),
    S(51, 5, 1, "world06.std", "enm13.anm", "ecl13_a.ecl", 2, 13, 5),
    S(52, 5, 2, "world06.std", "enm12.anm", "ecl12_b.ecl", 2, 12, 5),
    S(53, 5, 3, "world06.std", "enm13.anm", "ecl13_b.ecl", 2, 13, 3),
    S(54, 5, 4, "world06.std", "enm12.anm", "ecl12_c.ecl", 2, 12, 7),
    S(55, 5, 5, "world06.std", "enm13.anm", "ecl13_c.ecl", 2, 13, 5),
    S(56, 5, 6, "world06.std", "enm12.anm", "ecl12_d.ecl", 2, 12, 5),
    S(57, 5, 7, "world06.std", "enm13.anm", "ecl13_d.ecl", 2, 13, 5),
};
SceneDataInf g_level6[] = {
    S(60, 6, 0, "world07.std", "enm14.anm", "ecl14_a.ecl", 2, 14, 9),
    S(61, 6, 1, "world07.std", "enm15.anm", "ecl15_a.ecl", 2, 15, 3),
    S(62, 6, 2, "world07.std", "enm14.anm", "ecl14_b.ecl", 2, 14, 5),
    S(63, 6, 3, "world07.std", "enm15.anm", "ecl15_b.ecl", 2, 15, 7),
    S(64, 6, 4, "world07.std", "enm14.anm", "ecl14_c.ecl", 2, 14, 6),
    S(65, 6, 5, "world07.std", "enm15.anm", "ecl15_c.ecl", 2, 15, 7),
    S(66, 6, 6, "world07.std", "enm14.anm", "ecl14_d.ecl", 2, 14, 5),
};
SceneDataInf g_level7[] = {
    S(70, 7, 0, "world08.std", "enm16.anm", "ecl16_a.ecl", 2, 16, 6),
    S(71, 7, 1, "world08.std", "enm17.anm", "ecl17_a.ecl", 2, 17, 7),
    S(72, 7, 2, "world08.std", "enm16.anm", "ecl16_b.ecl", 2, 16, 6),
    S(73, 7, 3, "world08.std", "enm17.anm", "ecl17_b.ecl", 2, 17, 7),
    S(74, 7, 4, "world08.std", "enm16.anm", "ecl16_c.ecl", 2, 16, 7),
    S(75, 7, 5, "world08.std", "enm17.anm", "ecl17_c.ecl", 2, 17, 10),
    S(76, 7, 6, "world08.std", "enm16.anm", "ecl16_d.ecl", 2, 16, 8),
    S(77, 7, 7, "world08.std", "enm17.anm", "ecl17_d.ecl", 2, 17, 4),
};
SceneDataInf g_level8[] = {
    S(80, 8, 0, "world09.std", "enm18.anm", "ecl18_a.ecl", 3, 18, 6),
    S(81, 8, 1, "world09.std", "enm19.anm", "ecl19_a.ecl", 3, 19, 6),
    S(82, 8, 2, "world09.std", "enm18.anm", "ecl18_b.ecl", 3, 18, 7),
    S(83, 8, 3, "world09.std", "enm19.anm", "ecl19_b.ecl", 3, 19, 6),
    S(84, 8, 4, "world09.std", "enm18.anm", "ecl18_c.ecl", 3, 18, 6),
    S(85, 8, 5, "world09.std", "enm19.anm", "ecl19_c.ecl", 3, 19, 7),
    S(86, 8, 6, "world09.std", "enm18.anm", "ecl18_d.ecl", 3, 18, 8),
    S(87, 8, 7, "world09.std", "enm19.anm", "ecl19_d.ecl", 3, 19, 7),
};
SceneDataInf g_level9[] = {
    S(90, 9, 0, "world10.std", "enm20.anm", "ecl20_a.ecl", 3, 20, 8),
    S(91, 9, 1, "world10.std", "enm21.anm", "ecl21_a.ecl", 3, 21, 6),
    S(92, 9, 2, "world10.std", "enm20.anm", "ecl20_b.ecl", 3, 20, 6),
    S(93, 9, 3, "world10.std", "enm21.anm", "ecl21_b.ecl", 3, 21, 10),
    S(94, 9, 4, "world10.std", "enm20.anm", "ecl20_c.ecl", 3, 20, 7),
    S(95, 9, 5, "world10.std", "enm21.anm", "ecl21_c.ecl", 3, 21, 6),
    S(96, 9, 6, "world10.std", "enm20.anm", "ecl20_d.ecl", 3, 20, 6),
    S(97, 9, 7, "world10.std", "enm21.anm", "ecl21_d.ecl", 3, 21, 9),
};
SceneDataInf g_level10[] = {
    S(100, 10, 0, "world11.std", "enm22.anm", "ecl22_a.ecl", 3, 22, 8),
    S(101, 10, 1, "world11.std", "enm23.anm", "ecl23_a.ecl", 3, 23, 6),
    S(102, 10, 2, "world11.std", "enm22.anm", "ecl22_b.ecl", 3, 22, 6),
    S(103, 10, 3, "world11.std", "enm23.anm", "ecl23_b.ecl", 3, 23, 10),
    S(104, 10, 4, "world11.std", "enm22.anm", "ecl22_c.ecl", 3, 22, 7),
    S(105, 10, 5, "world11.std", "enm23.anm", "ecl23_c.ecl", 3, 23, 6),
    S(106, 10, 6, "world11.std", "enm22.anm", "ecl22_d.ecl", 3, 22, 6),
    S(107, 10, 7, "world11.std", "enm23.anm", "ecl23_d.ecl", 3, 23, 9),
};
SceneDataInf g_level11[] = {
    S(110, 11, 0, "world12.std", "enm24.anm", "ecl24_a.ecl", 3, 24, 8),
    S(111, 11, 1, "world12.std", "enm25.anm", "ecl25_a.ecl", 3, 25, 6),
    S(112, 11, 2, "world12.std", "enm24.anm", "ecl24_b.ecl", 3, 24, 6),
    S(113, 11, 3, "world12.std", "enm25.anm", "ecl25_b.ecl", 3, 25, 10),
    S(114, 11, 4, "world12.std", "enm24.anm", "ecl24_c.ecl", 3, 24, 7),
    S(115, 11, 5, "world12.std", "enm25.anm", "ecl25_c.ecl", 3, 25, 6),
    S(116, 11, 6, "world12.std", "enm24.anm", "ecl24_d.ecl", 3, 24, 6),
    S(117, 11, 7, "world12.std", "enm25.anm", "ecl25_d.ecl", 3, 25, 9),
};
// The only level whose rows differ in music: scenes 120 to 125 use entry 2, scenes 126 to 128 use
// entry 3. With nine scenes the ids end at 128; an eleventh row in a level would run into the next
// level's ids.
SceneDataInf g_level12[] = {
    S(120, 12, 0, "world13.std", "enm26.anm", "ecl26_a.ecl", 2, 26, 8),
    S(121, 12, 1, "world13.std", "enm27.anm", "ecl27_a.ecl", 2, 27, 6),
    S(122, 12, 2, "world13.std", "enm28.anm", "ecl28_a.ecl", 2, 28, 6),
    S(123, 12, 3, "world13.std", "enm26.anm", "ecl26_b.ecl", 2, 26, 10),
    S(124, 12, 4, "world13.std", "enm27.anm", "ecl27_b.ecl", 2, 27, 7),
    S(125, 12, 5, "world13.std", "enm28.anm", "ecl28_b.ecl", 2, 28, 6),
    S(126, 12, 6, "world13.std", "enm26.anm", "ecl26_c.ecl", 3, 26, 6),
    S(127, 12, 7, "world13.std", "enm27.anm", "ecl27_c.ecl", 3, 27, 9),
    S(128, 12, 8, "world13.std", "enm28.anm", "ecl28_c.ecl", 3, 28, 9),
};
SceneDataInf g_level13[] = {
    S(130, 13, 0, "world14.std", "enm29.anm", "ecl29_a.ecl", 4, 29, 6),
    S(131, 13, 1, "world14.std", "enm29.anm", "ecl29_b.ecl", 4, 29, 6),
    S(132, 13, 2, "world14.std", "enm29.anm", "ecl29_c.ecl", 4, 29, 5),
    S(133, 13, 3, "world14.std", "enm29.anm", "ecl29_d.ecl", 4, 29, 6),
    S(134, 13, 4, "world14.std", "enm30.anm", "ecl30_a.ecl", 4, 29, 10),
    S(135, 13, 5, "world14.std", "enm30.anm", "ecl30_b.ecl", 4, 30, 5),
    S(136, 13, 6, "world14.std", "enm30.anm", "ecl30_c.ecl", 4, 30, 3),
    S(137, 13, 7, "world14.std", "enm30.anm", "ecl30_d.ecl", 4, 30, 10),
    S(138, 13, 8, "world14.std", "enm30.anm", "ecl30_e.ecl", 4, 30, 10),
};

#undef S

}  // namespace

// The order is the level number. The pointers are fixed, but the rows behind them can be written,
// which the mission file needs.
SceneDataInf* const g_levelTable[kLevelCount] = {g_level0,  g_level1,  g_level2,  g_level3, g_level4,
                                                 g_level5,  g_level6,  g_level7,  g_level8, g_level9,
                                                 g_level10, g_level11, g_level12, g_level13};
// The row count of each array above, kept by hand since the pointers in g_levelTable carry no
// length. Adding or removing a row means changing the count here too: too high lets findScene hand
// out memory past the array, too low hides the last scenes.
const int32_t g_levelSceneCount[kLevelCount] = {6, 6, 8, 7, 8, 8, 7, 8, 8, 8, 8, 8, 9, 9};
// Two names padded to seven characters come first, then one two-character label per level, so
// level n sits at n + 2: level 0 reads " 1" and level 12, at entry 14, reads "EX".
const char* const g_sceneLabels[2 + kLevelCount] = {"Oza    ", "Quenby ", " 1", " 2", " 3", " 4", " 5", " 6",
                                                    " 7",      " 8",      " 9", "10", "11", "12", "EX", "SP"};
// Five names, matching the range 0 to 4 of the music column in the scene rows.
const char* const g_stageMusicNames[kStageMusicCount] = {"mv580_01.wav", "mv580_03.wav", "mv580_04.wav",
                                                         "mv580_05.wav", "mv580_06.wav"};

// An index outside the table gives two spaces, as wide as a level label, so a caller always gets a
// printable string.
const char* sceneLabel(int i) { return i >= 0 && i < 2 + kLevelCount ? g_sceneLabels[i] : "  "; }

// Null until a scene is first selected. It points into the static tables, so it is never freed,
// and it sees whatever the mission file writes into that row.
SceneDataInf* g_currentScene = nullptr;

SceneDataInf* findScene(int level, int index) {
    // The level is tested before it is used to index the counts. Level 3 has 7 scenes, so index 6
    // gives scene 36 and index 7 gives null.
    if (level < 0 || level >= kLevelCount || index < 0 || index >= g_levelSceneCount[level]) return nullptr;
    return g_levelTable[level] + index;
}

// Returns 0, or -1 for a scene that does not exist, in which case neither the global pointer nor
// the state has changed. The pointer is global whichever state is passed in.
int setCurrentScene(int level, int index, GameStateInf* state) {
    SceneDataInf* s = findScene(level, index);
    if (!s) return -1;
    g_currentScene = s;
    state->m_level = level;
    state->m_index = index;
    // Both ids are set together, so a later reselect can bring m_sceneId back from the selected
    // one. Level 12, index 8 gives 128.
    state->m_sceneId = state->m_selectedSceneId = level * 10 + index;
    return 0;
}

// Points g_currentScene back at the row for the state's level and index, and undoes any change
// made to m_sceneId since the selection. If the level and index name no scene the pointer stays as
// it was, but the id is still copied.
void reselectCurrentScene() {
    if (SceneDataInf* s = findScene(g_gameState.m_level, g_gameState.m_index)) g_currentScene = s;
    g_gameState.m_sceneId = g_gameState.m_selectedSceneId;
}

// Moves one scene on within the same level and never rolls over into the next: from level 0, index
// 5, the lookup of index 6 fails, a line is logged and the selection stays.
void selectNextScene() {
    GameStateInf& st = g_gameState;
    if (!findScene(st.m_level, st.m_index + 1)) {
        g_log.print("no scene after %d in level %d\r\n", st.m_index, st.m_level);
        return;
    }
    // The lookup above has already succeeded with the same arguments, so the result needs no
    // check.
    setCurrentScene(st.m_level, st.m_index + 1, &st);
}

namespace {

// Three pairs of 32-bit values, 8 bytes a pair, from byte 16 of the entry: the last pair sits at
// 32 and 36, so bytes up to 39 are read. There is no bounds test here; the caller makes it.
void readLines(const uint8_t* e, MissionLineInf* lines) {
    for (int k = 0; k < 3; k++) {
        lines[k].m_value = readLeI32(e + 16 + 8 * k);
        lines[k].m_second = readLeI32(e + 20 + 8 * k);
    }
}

}  // namespace

// Returns the number of entries applied, or -1 when the entry table itself cannot be read. A bad
// entry is skipped and the rest still count, so 0 is possible too. If two entries name the same
// scene and character, the later one wins and both are counted. extra may be null; otherwise it
// must have two rows, one per character.
int applyMissionFile(const uint8_t* data, size_t size, MissionExtraInf (*extra)[kMissionExtraCount]) {
    if (!data || size < 4) {
        g_log.print("mission.msg: no entry table\r\n");
        return -1;
    }
    uint32_t count = readLe32(data);
    // Dividing the size instead of multiplying the count keeps a huge count from overflowing the
    // test. A 12-byte file has room for 2 offsets, so a count of 3 is refused.
    if (count > (size - 4) / 4) {
        g_log.print("mission.msg: %u entries do not fit the file\r\n", count);
        return -1;
    }
    int applied = 0;
    for (uint32_t j = 0; j < count; j++) {
        uint32_t off = readLe32(data + 4 + 4 * j);
        // The offset is compared first, so the unsigned subtraction cannot wrap around.
        if (off > size || size - off < static_cast<size_t>(kMissionEntryBytes)) {
            g_log.print("mission.msg: entry %u lies outside the file\r\n", j);
            continue;
        }
        const uint8_t* e = data + off;
        // The fields are 16 bits wide in the file, so the casts to int further down cannot turn
        // negative.
        uint32_t level = readLe16(e), index = readLe16(e + 2), character = readLe16(e + 4);
        int32_t picture = e[6];
        int32_t photos = e[7];
        const char* text = reinterpret_cast<const char*>(e + kMissionEntryHead);
        // The character indexes two-element arrays below, so only 0 and 1 may pass.
        if (character > 1) {
            g_log.print("mission.msg: entry %u has character %u\r\n", j, character);
            continue;
        }
        // The second character's pictures are numbered from 100 up: a stored 7 becomes 107.
        if (character == 1) picture += 100;
        // A count out of range does not reject the entry; the earlier count stays and everything
        // else is applied.
        bool photosOk = photos >= 1 && photos <= kMaxRequiredPhotos;
        // Levels from here up belong to the extra missions, which live in the caller's array and
        // have no row in the scene tables.
        if (level >= static_cast<uint32_t>(kMissionExtraLevel)) {
            if (index >= static_cast<uint32_t>(kMissionExtraCount)) {
                g_log.print("mission.msg: entry %u has extra index %u\r\n", j, index);
                continue;
            }
            // Without an array the extra entries are passed over silently and are not counted.
            if (!extra) continue;
            MissionExtraInf& x = extra[character][index];
            // Points into the file's bytes, as the scene texts below do.
            x.m_text = text;
            x.m_playerPicture = picture;
            if (photosOk) x.m_requiredPhotos = photos;
            x.m_scoreThreshold[0] = readLeI32(e + 8);
            x.m_scoreThreshold[1] = readLeI32(e + 12);
            readLines(e, x.m_lines);
            applied++;
            continue;
        }
        // Also turns away levels that lie past the tables but below the extra level.
        SceneDataInf* s = findScene(static_cast<int>(level), static_cast<int>(index));
        if (!s) {
            g_log.print("mission.msg: entry %u names no scene (%u, %u)\r\n", j, level, index);
            continue;
        }
        s->m_missionText[character] = text;
        s->m_playerPicture[character] = picture;
        s->m_scoreThreshold[character][0] = readLeI32(e + 8);
        s->m_scoreThreshold[character][1] = readLeI32(e + 12);
        // The value came from a single byte, so the narrowing loses nothing. When it is refused,
        // the row keeps its table default or what an earlier call stored.
        if (photosOk) s->m_requiredPhotos[character] = static_cast<uint8_t>(photos);
        else
            g_log.print("mission.msg: entry %u asks for %d photos; %d kept\r\n", j, photos,
                        s->m_requiredPhotos[character]);
        readLines(e, s->m_lines[character]);
        applied++;
    }
    return applied;
}

// Call it before the mission file's bytes are freed, or the rows keep dangling texts. Only the
// text pointers are reset: pictures, thresholds, photo counts and lines keep the values from the
// file, and the table defaults do not come back.
void clearMissionTexts(MissionExtraInf (*extra)[kMissionExtraCount]) {
    for (int l = 0; l < kLevelCount; l++)
        for (int i = 0; i < g_levelSceneCount[l]; i++) {
            g_levelTable[l][i].m_missionText[0] = nullptr;
            g_levelTable[l][i].m_missionText[1] = nullptr;
        }
    // The same array that was given to applyMissionFile, or null if there was none.
    if (extra)
        for (int c = 0; c < 2; c++)
            for (int i = 0; i < kMissionExtraCount; i++) extra[c][i].m_text = nullptr;
}
