// Writes the level select's sample pictures (mission images, character pictures) into a folder
// of archive members; the scene lists name the bosses on the mission images.
//   mvmissionart MEMBER_FOLDER [FONT_FILE] [--scenes SCENE_LIST...]
#include <cstdio>
#include <cstring>
#include <string>

#include "bgmwriter.h"
#include "missionart.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mvmissionart MEMBER_FOLDER [FONT_FILE] [--scenes SCENE_LIST...]\n");
        return 2;
    }
    std::string dir = argv[1];
    int next = 2;
    const char* font = nullptr;
    if (next < argc && std::strcmp(argv[next], "--scenes") != 0) font = argv[next++];
    std::vector<std::string> lists;
    if (next < argc) {
        if (std::strcmp(argv[next], "--scenes") != 0) {
            std::fprintf(stderr, "mvmissionart: unexpected %s\n", argv[next]);
            return 2;
        }
        for (next++; next < argc; next++) lists.push_back(argv[next]);
    }
    std::vector<SceneSpecInf> scenes;
    std::string error;
    if (readMissionSceneLists(lists, &scenes, &error) != 0) {
        std::fprintf(stderr, "mvmissionart: %s\n", error.c_str());
        return 1;
    }
    for (const MissionArtFile& f : makeMissionArt(font, scenes)) {
        if (writeFileBytes((dir + "/" + f.m_name).c_str(), f.m_png) != 0) {
            std::fprintf(stderr, "mvmissionart: cannot write %s\n", f.m_name.c_str());
            return 1;
        }
    }
    return 0;
}
