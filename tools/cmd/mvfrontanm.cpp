// Writes the head-up display's animation file "front.anm" into a folder of archive members.
//   mvfrontanm MEMBER_FOLDER [FONT_FILE]   (the banners' words are drawn in the font when given)
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "frontanm.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: mvfrontanm MEMBER_FOLDER [FONT_FILE]\n");
        return 2;
    }
    std::string path = std::string(argv[1]) + "/front.anm";
    if (writeFileBytes(path.c_str(), makeFrontAnm(argc == 3 ? argv[2] : nullptr)) != 0) {
        std::fprintf(stderr, "mvfrontanm: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
