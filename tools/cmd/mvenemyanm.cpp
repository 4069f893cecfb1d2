// Writes the animation files of enemy groups 1..N into a folder of archive members:
// "enm<g>.anm", "boss<g>.anm" and "cutin<g>.anm" for each group.
//   mvenemyanm MEMBER_FOLDER GROUPS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bgmwriter.h"
#include "enemyanm.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: mvenemyanm MEMBER_FOLDER GROUPS\n");
        return 2;
    }
    const int groups = std::atoi(argv[2]);
    for (int g = 1; g <= groups; g++) {
        const std::string n = std::to_string(g);
        const struct {
            std::string name;
            std::vector<uint8_t> bytes;
        } files[] = {
            {"enm" + n, makeEnemyAnm(g)}, {"boss" + n, makeBossAnm(g)}, {"cutin" + n, makeCutInAnm(g)}};
        for (const auto& f : files) {
            const std::string path = std::string(argv[1]) + "/" + f.name + ".anm";
            if (writeFileBytes(path.c_str(), f.bytes) != 0) {
                std::fprintf(stderr, "mvenemyanm: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
