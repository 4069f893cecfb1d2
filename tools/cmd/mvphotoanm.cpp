// Writes the photos' and the camera's animation file "photo.anm" into a folder of archive members.
//   mvphotoanm MEMBER_FOLDER
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "photoanm.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mvphotoanm MEMBER_FOLDER\n");
        return 2;
    }
    std::string path = std::string(argv[1]) + "/photo.anm";
    if (writeFileBytes(path.c_str(), makePhotoAnm()) != 0) {
        std::fprintf(stderr, "mvphotoanm: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
