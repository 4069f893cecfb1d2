// Writes the sample data's own animation files ("text.anm", "testscene.anm") into a folder of
// archive members.
//   mvsampleanm MEMBER_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "bgmwriter.h"
#include "sampleanm.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mvsampleanm MEMBER_FOLDER\n");
        return 2;
    }
    std::string dir = argv[1];
    if (writeFileBytes((dir + "/text.anm").c_str(), makeTextAnm()) != 0 ||
        writeFileBytes((dir + "/testscene.anm").c_str(), makeSceneAnm()) != 0) {
        std::fprintf(stderr, "mvsampleanm: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
