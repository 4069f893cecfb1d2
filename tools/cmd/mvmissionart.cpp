// Writes the level select's sample pictures (mission images, character pictures) into a folder
// of archive members, and lists their names on standard output.
//   mvmissionart MEMBER_FOLDER [FONT_FILE]
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "missionart.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: mvmissionart MEMBER_FOLDER [FONT_FILE]\n");
        return 2;
    }
    std::string dir = argv[1];
    for (const MissionArtFile& f : makeMissionArt(argc == 3 ? argv[2] : nullptr)) {
        if (writeFileBytes((dir + "/" + f.m_name).c_str(), f.m_png) != 0) {
            std::fprintf(stderr, "mvmissionart: cannot write %s\n", f.m_name.c_str());
            return 1;
        }
    }
    return 0;
}
