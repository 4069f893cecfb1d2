// Writes the enemy script of every scene of a scene list: NAME.txt (the assembler text, for
// reading) and NAME.ecl (assembled) into a folder of archive members.
//   mveclgen SCENE_LIST MEMBER_FOLDER
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "bgmwriter.h"
#include "eclops.h"
#include "scenegen.h"
#include "sptasm.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mveclgen SCENE_LIST MEMBER_FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mveclgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream list;
    list << in.rdbuf();
    std::vector<SceneSpecInf> scenes;
    std::string error;
    if (sceneParseList(list.str(), &scenes, &error) != 0) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    for (const SceneSpecInf& s : scenes) {
        const std::string text = sceneEclText(s), base = std::string(argv[2]) + "/" + s.m_name;
        SptAsmInf as;
        addEclOps(&as);
        std::vector<uint8_t> image;
        if (as.assemble(text, &image) != 0) {
            std::fprintf(stderr, "mveclgen: %s: %s\n", s.m_name.c_str(), as.m_error.c_str());
            return 1;
        }
        if (writeFileBytes((base + ".txt").c_str(), std::vector<uint8_t>(text.begin(), text.end())) != 0 ||
            writeFileBytes((base + ".ecl").c_str(), image) != 0) {
            std::fprintf(stderr, "mveclgen: cannot write %s\n", base.c_str());
            return 1;
        }
    }
    return 0;
}
