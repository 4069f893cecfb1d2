// The level select's sample pictures: the mission images ("missionNNN.png" for the scenes'
// picture numbers, "mission1NN.png" for the boss photos a scene needs, "mission_NN.png" for a
// closed level) and the character pictures ("pl00_NN.png", "pl01_NN.png"). Drawn procedurally;
// with a readable font file their words are written in that font.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Sizes of the title's textures 2 (mission images) and 3 (character pictures).
constexpr int kMissionImageSize = 256;
constexpr int kMissionBandHeight = 32;  // the top band of image A that image B leaves visible
constexpr int kPortraitSize = 256;

constexpr int kMissionPictureCount = 31;     // mission001 to mission031
constexpr int kMissionPhotoImageCount = 10;  // mission101 to mission110

struct MissionArtFile {
    std::string m_name;
    std::vector<uint8_t> m_png;
};

// Every picture the sample's scene table and mission file name.
std::vector<MissionArtFile> makeMissionArt(const char* fontPath = nullptr);
