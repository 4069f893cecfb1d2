// Writes the photos' and the camera's animation file "photo.anm" into a folder of archive members.
//   mvphotoanm MEMBER_FOLDER [FONT_FILE]
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "photoanm.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: mvphotoanm MEMBER_FOLDER [FONT_FILE]\n");
        return 2;
    }
    std::string path = std::string(argv[1]) + "/photo.anm";
    if (writeFileBytes(path.c_str(), makePhotoAnm(argc == 3 ? argv[2] : nullptr)) != 0) {
        std::fprintf(stderr, "mvphotoanm: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
