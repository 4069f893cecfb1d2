// Reads every file of a fuzz corpus folder (dot files skipped): its name and its bytes, in folder
// order; empty when the folder cannot be read.
#pragma once
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace mvtest {

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> readCorpusFolder(const std::string& dir) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        FILE* f = std::fopen((dir + "/" + e->d_name).c_str(), "rb");
        if (!f) continue;
        std::vector<uint8_t> data;
        int c;
        while ((c = std::fgetc(f)) != EOF) data.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        out.push_back({e->d_name, std::move(data)});
    }
    closedir(d);
    return out;
}

// The folder `sub` beside the source file `file` (pass __FILE__).
inline std::string besideSource(const char* file, const char* sub) {
    std::string dir(file);
    return dir.substr(0, dir.rfind('/')) + "/" + sub;
}

}  // namespace mvtest
