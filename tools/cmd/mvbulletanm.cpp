// Writes the bullets' animation file "bullet.anm" into a folder of archive members.
//   mvbulletanm MEMBER_FOLDER
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "bulletanm.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mvbulletanm MEMBER_FOLDER\n");
        return 2;
    }
    std::string path = std::string(argv[1]) + "/bullet.anm";
    if (writeFileBytes(path.c_str(), makeBulletAnm()) != 0) {
        std::fprintf(stderr, "mvbulletanm: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
