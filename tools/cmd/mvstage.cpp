// Writes the sample stage: the stage file from its text source and the stage animation file it
// names, into a folder of archive members.
//   mvstage SOURCE.txt MEMBER_FOLDER
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bgmwriter.h"
#include "stdwriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mvstage SOURCE.txt MEMBER_FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "mvstage: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> stage;
    std::string error;
    if (stdFromText(text.str(), &stage, &error) != 0) {
        std::fprintf(stderr, "mvstage: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::string src = argv[1], dir = argv[2];
    std::string name = src.substr(src.find_last_of('/') + 1);
    name = name.substr(0, name.rfind('.')) + ".std";
    if (writeFileBytes((dir + "/" + name).c_str(), stage) != 0 ||
        writeFileBytes((dir + "/stage01.anm").c_str(), makeStageAnm()) != 0) {
        std::fprintf(stderr, "mvstage: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
