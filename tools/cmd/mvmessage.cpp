// Writes the dialogue "sp1.msg" from its text form, and the two portrait files "face0.anm" and
// "face1.anm", into a folder of archive members.
//   mvmessage SOURCE.txt MEMBER_FOLDER
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bgmwriter.h"
#include "faceanm.h"
#include "msgwriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mvmessage SOURCE.txt MEMBER_FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mvmessage: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> msg;
    std::string error;
    if (assembleMessageText(text.str(), &msg, &error) != 0) {
        std::fprintf(stderr, "mvmessage: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string folder = argv[2];
    struct {
        std::string name;
        std::vector<uint8_t> bytes;
    } files[] = {{"sp1.msg", msg}, {"face0.anm", makeFaceAnm(0)}, {"face1.anm", makeFaceAnm(1)}};
    for (const auto& f : files) {
        const std::string path = folder + "/" + f.name;
        if (writeFileBytes(path.c_str(), f.bytes) != 0) {
            std::fprintf(stderr, "mvmessage: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
