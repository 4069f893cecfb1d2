// Writes the head-up display's animation file "front.anm" into a folder of archive members.
//   mvfrontanm MEMBER_FOLDER
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "frontanm.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mvfrontanm MEMBER_FOLDER\n");
        return 2;
    }
    std::string path = std::string(argv[1]) + "/front.anm";
    if (writeFileBytes(path.c_str(), makeFrontAnm()) != 0) {
        std::fprintf(stderr, "mvfrontanm: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
