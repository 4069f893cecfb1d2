// Writes the sample player data into a folder of archive members: "player.sht", "player.anm"
// and "player2.anm".
//   mvplayerdata MEMBER_FOLDER
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "playerdata.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mvplayerdata MEMBER_FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {{"player.sht", buildPlayerSht(PlayerShtSpec())},
                 {"player.anm", makePlayerAnm(0)},
                 {"player2.anm", makePlayerAnm(1)}};
    for (const auto& f : files) {
        std::string path = dir + "/" + f.name;
        if (writeFileBytes(path.c_str(), f.bytes) != 0) {
            std::fprintf(stderr, "mvplayerdata: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
