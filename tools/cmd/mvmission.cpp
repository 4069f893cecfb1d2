// Writes the sample data's "mission.msg" into a folder of archive members, with the words of a
// mission text source (data/mission/mission.txt).
//   mvmission MEMBER_FOLDER [TEXT_FILE]
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bgmwriter.h"
#include "missionwriter.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: mvmission MEMBER_FOLDER [TEXT_FILE]\n");
        return 2;
    }
    MissionTexts words;
    if (argc == 3) {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!in || parseMissionTexts(text.str(), &words, &error) != 0) {
            std::fprintf(stderr, "mvmission: %s: %s\n", argv[2], in ? error.c_str() : "cannot read");
            return 1;
        }
    }
    std::string path = std::string(argv[1]) + "/mission.msg";
    if (writeFileBytes(path.c_str(), buildMissionFile(sampleMissionEntries(words), encodeMissionLine)) != 0) {
        std::fprintf(stderr, "mvmission: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
