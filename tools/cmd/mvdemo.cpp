// Writes the sample data's four demo replays "demo0.rpy" to "demo3.rpy" into a folder of archive
// members, each from its text source "demoN.keys" (the buttons the program recorded while the
// careful scripted player played; scripts/record-demos.sh remakes them). A replay holds only input
// and the state a scene starts from, so the game plays a demo the same way every time.
//   mvdemo SOURCE_FOLDER MEMBER_FOLDER
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bgmwriter.h"
#include "demowriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mvdemo SOURCE_FOLDER MEMBER_FOLDER\n");
        return 2;
    }
    for (int n = 0; n < kSampleDemoCount; n++) {
        const std::string name = "demo" + std::to_string(n);
        const std::string source = std::string(argv[1]) + "/" + name + ".keys";
        std::ifstream in(source, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "mvdemo: cannot read %s\n", source.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        DemoKeysInf d;
        std::string error;
        if (parseDemoKeys(text.str(), &d, &error) != 0) {
            std::fprintf(stderr, "mvdemo: %s: %s\n", source.c_str(), error.c_str());
            return 1;
        }
        const DemoKeysInf want = sampleDemoStart(n);
        if (d.m_character != want.m_character || d.m_level != want.m_level || d.m_index != want.m_index) {
            std::fprintf(stderr,
                         "mvdemo: %s starts character %d level %d index %d, not demo %d's (%d %d %d)\n",
                         source.c_str(), d.m_character, d.m_level, d.m_index, n, want.m_character,
                         want.m_level, want.m_index);
            return 1;
        }
        const std::string path = std::string(argv[2]) + "/" + name + ".rpy";
        if (writeFileBytes(path.c_str(), demoReplay(d)) != 0) {
            std::fprintf(stderr, "mvdemo: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
