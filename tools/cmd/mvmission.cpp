// Writes the sample data's "mission.msg" into a folder of archive members.
//   mvmission MEMBER_FOLDER
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "missionwriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mvmission MEMBER_FOLDER\n");
        return 2;
    }
    std::string path = std::string(argv[1]) + "/mission.msg";
    if (writeFileBytes(path.c_str(), buildMissionFile(sampleMissionEntries(), encodeMissionLine)) != 0) {
        std::fprintf(stderr, "mvmission: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
