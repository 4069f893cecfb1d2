// Writes the manual's sample data ("help.anm", "help_00.png" to "help_07.png") into a folder of
// archive members.
//   mvhelpdata MEMBER_FOLDER [FONT_FILE]
// With a readable font file the labels and pages carry their words.
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "helpdata.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: mvhelpdata MEMBER_FOLDER [FONT_FILE]\n");
        return 2;
    }
    std::string dir = argv[1];
    const char* font = argc == 3 ? argv[2] : nullptr;
    int bad = writeFileBytes((dir + "/help.anm").c_str(), makeHelpAnm(font));
    for (int k = 0; k < 8 && bad == 0; k++) {
        char name[32];
        std::snprintf(name, sizeof name, "/help_%02d.png", k);
        bad = writeFileBytes((dir + name).c_str(), makeHelpPage(k, font));
    }
    if (bad != 0) {
        std::fprintf(stderr, "mvhelpdata: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
