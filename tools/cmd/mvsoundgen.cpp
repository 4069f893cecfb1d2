// Writes the sample data's sound: the effect waves and the track table into a folder of archive
// members, and the music archive into the program's folder.
//   mvsoundgen MEMBER_FOLDER PROGRAM_FOLDER
#include <cstdio>
#include <string>

#include "bgmwriter.h"
#include "soundgen.h"

namespace {

int writeAll(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    size_t n = std::fwrite(data.data(), 1, data.size(), f);
    return (std::fclose(f) == 0 && n == data.size()) ? 0 : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mvsoundgen MEMBER_FOLDER PROGRAM_FOLDER\n");
        return 2;
    }
    std::string members = argv[1];
    std::string program = argv[2];
    for (const SynthEffectInf& e : synthEffects()) {
        std::string path = members + "/" + e.m_name;
        if (writeAll(path, makeWaveFile(1, 22050, 16, pcm16Bytes(e.m_samples))) != 0) {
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
