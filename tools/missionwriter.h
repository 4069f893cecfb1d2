// Writer of "mission.msg": the per-scene, per-character mission entries that fill in the scene
// table, and the sample data's set of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MissionEntrySpec {
    uint16_t level = 0, index = 0, character = 0;
    uint8_t picture = 0, photos = 0;
    int32_t thresholds[2] = {};
    int32_t lines[3][2] = {{-1, 0}, {-1, 0}, {-1, 0}};  // value (negative: empty line), second
    const char* text[6] = {};                           // lines 0 to 5, at most 127 characters
};

// Turns one 128-byte text line of an entry into its stored form (the title's text scrambling).
using MissionLineEncoder = void (*)(uint8_t* line, int lineNo, const MissionEntrySpec& entry);

// The title's scrambling of a stored line: scene entries keyed by their level, index and character,
// extra entries by the fixed extra key level.
void encodeMissionLine(uint8_t* line, int lineNo, const MissionEntrySpec& entry);

// The file: entry count, offsets, then the entries back to back (40-byte head, six 128-byte
// lines each). Lines are stored as given when no encoder is passed.
std::vector<uint8_t> buildMissionFile(const std::vector<MissionEntrySpec>& entries,
                                      MissionLineEncoder encode = nullptr);

// Little-endian stores into a file being built.
void putMission16(std::vector<uint8_t>& b, size_t at, uint32_t v);
void putMission32(std::vector<uint8_t>& b, size_t at, uint32_t v);

// The sample's character pictures, per character: 0 to 3 those of the extra entries 0 to 3 (closed
// level, no score, low score, best photo only), then two of the scenes' own.
constexpr int kSampleFirstScenePicture = 4;
constexpr int kSamplePictureCount = 6;
// The picture number a sample scene entry gives scene index i (before character 1's 100).
int sampleScenePicture(int index);

// The sample's words (data/mission/mission.txt); the defaults are the ones the data holds.
struct MissionTexts {
    std::string m_line0 = "Level {level}, scene {scene}";
    std::string m_line1[2] = {"Catch the boss inside the frame.", "Frame the boss before it fires."};
    std::string m_line2 = "Dodge, charge, release: 100%% focus.";
    std::string m_line3 = "Boss photos needed: %d";
    std::string m_line4 = "Top grade from %d points";
    std::string m_extra[4][2] = {{"This level is locked.", "Clear the level before it."},
                                 {"No photo of this scene yet.", "Take a photo of the boss."},
                                 {"Aim for a better score.", "Bigger frames, better photos."},
                                 {"A best photo is stored.", "Clear the scene to score it."}};
};
// Reads "key: text" lines ('#' starts a comment line): line0, line1.0, line1.1, line2, line3,
// line4, extra0 to extra3 (two lines parted by " | "). 0, or -1 with the reason in *error.
int parseMissionTexts(const std::string& text, MissionTexts* out, std::string* error);

// One entry per scene for each character that plays it (scenes 130 to 133 the first, 134 to 138
// the second, all others both) with the table's default photos, plus the title's extra entries
// 0 to 3 of level 14 for both characters.
std::vector<MissionEntrySpec> sampleMissionEntries(const MissionTexts& texts = MissionTexts());
