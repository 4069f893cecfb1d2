// Writes the text renderer's glyph file "ascii.anm" into a folder of archive members.
//   mvasciianm MEMBER_FOLDER [FONT_FILE]
#include <cstdio>
#include <string>

#include "asciianm.h"
#include "bgmwriter.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: mvasciianm MEMBER_FOLDER [FONT_FILE]\n");
        return 2;
    }
    std::string path = std::string(argv[1]) + "/ascii.anm";
    if (writeFileBytes(path.c_str(), makeAsciiAnm(argc == 3 ? argv[2] : nullptr)) != 0) {
        std::fprintf(stderr, "mvasciianm: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
