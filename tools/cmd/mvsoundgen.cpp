// Writes the sample data's sound: the effect waves and the track table into a folder of archive
// members, and the music archive into the program's folder.
//   mvsoundgen MEMBER_FOLDER PROGRAM_FOLDER
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "soundgen.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mvsoundgen MEMBER_FOLDER PROGRAM_FOLDER\n");
        return 2;
    }
    std::string members = argv[1];
    std::string program = argv[2];
    for (const SynthEffectInf& e : synthEffects()) {
        std::string path = members + "/" + e.m_name;
        if (writeFileBytes(path.c_str(), makeWaveFile(1, 22050, 16, pcm16Bytes(e.m_samples))) != 0) {
            std::fprintf(stderr, "mvsoundgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::string table = members + "/mvbgm.fmt";
    std::string archive = program + "/mvbgm.dat";
    if (writeBgmFiles(synthTracks(), table.c_str(), archive.c_str()) != 0) {
        std::fprintf(stderr, "mvsoundgen: cannot write %s or %s\n", table.c_str(), archive.c_str());
        return 1;
    }
    return 0;
}
