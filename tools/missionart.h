// The level select's sample pictures: the mission images ("missionNNN.png" for the scenes'
// picture numbers, "mission1NN.png" for the boss photos a scene needs, "mission_NN.png" for a
// closed level) and the character pictures ("pl00_NN.png", "pl01_NN.png"). Drawn procedurally;
// with a readable font file their words are written in that font.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scenegen.h"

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

// Every picture the sample's scene table and mission file name. `scenes` (the scene lists) name
// each enemy group's boss on its mission images.
std::vector<MissionArtFile> makeMissionArt(const char* fontPath = nullptr,
                                           const std::vector<SceneSpecInf>& scenes = {});

// The words on the band of mission image n: a picture stands for an enemy group, shared by several
// scenes of one level, so it names that level and the group's boss (the first word of its spell
// cards' names before " Sign"), or the level alone when no scene names one. Picture 31 opens the
// SP level's two stories.
std::string missionBanner(int picture, const std::vector<SceneSpecInf>& scenes);
// Reads the scene lists at `paths` into *out: 0, or -1 with the file and the reason in *error.
int readMissionSceneLists(const std::vector<std::string>& paths, std::vector<SceneSpecInf>* out,
                          std::string* error);
// The left inset and the width the band's words must fit in.
constexpr int kMissionBannerX = 8, kMissionBannerW = kMissionImageSize - 2 * kMissionBannerX;
