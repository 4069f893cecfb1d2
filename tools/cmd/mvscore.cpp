// Writes a score file with chosen scenes cleared, to try the level unlocks and the title's clear
// screens by hand.
//   mvscore OUT_FILE [--flags N] [CHARACTER:LEVEL:COUNT]...
// Each CHARACTER:LEVEL:COUNT clears the first COUNT scenes of LEVEL (0 to 13) for CHARACTER (0, 1).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bgmwriter.h"
#include "scorewriter.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mvscore OUT_FILE [--flags N] [CHARACTER:LEVEL:COUNT]...\n");
        return 2;
    }
    std::vector<ScoreClearSpec> clears;
    uint32_t flags = 0;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--flags" && i + 1 < argc) {
            flags = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
            continue;
        }
        ScoreClearSpec c;
        if (std::sscanf(a.c_str(), "%d:%d:%d", &c.character, &c.level, &c.count) != 3) {
            std::fprintf(stderr, "mvscore: not CHARACTER:LEVEL:COUNT: %s\n", a.c_str());
            return 2;
        }
        clears.push_back(c);
    }
    if (writeFileBytes(argv[1], buildClearedScoreFile(clears, flags)) != 0) {
        std::fprintf(stderr, "mvscore: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
