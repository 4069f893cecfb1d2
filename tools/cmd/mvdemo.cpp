// Writes the sample data's four demo replays "demo0.rpy" to "demo3.rpy" into a folder of archive
// members. A replay holds only input and the state a scene starts from, so a demo is scripted
// input from the scene's start: the game plays it the same way every time.
//   mvdemo MEMBER_FOLDER
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "demowriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mvdemo MEMBER_FOLDER\n");
        return 2;
    }
    for (int n = 0; n < kSampleDemoCount; n++) {
        const std::string path = std::string(argv[1]) + "/demo" + std::to_string(n) + ".rpy";
        if (writeFileBytes(path.c_str(), sampleDemo(n)) != 0) {
            std::fprintf(stderr, "mvdemo: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
