// Packs files into a data archive the program reads.
//   mvpack -o ARCHIVE FOLDER       every regular file of FOLDER, ordered by name
//   mvpack -o ARCHIVE FILE...      the files in the order given, named by their base names
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arcpack.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: mvpack -o ARCHIVE FOLDER\n       mvpack -o ARCHIVE FILE...\n");
    return 2;
}

bool isFolder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1]) {
            return usage();
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (out.empty() || inputs.empty()) return usage();

    std::vector<ArcPackMember> members;
    std::string err;
    if (inputs.size() == 1 && isFolder(inputs[0].c_str())) {
        if (arcPackReadFolder(inputs[0], &members, &err) != 0) {
            std::fprintf(stderr, "mvpack: %s\n", err.c_str());
            return 1;
        }
    } else {
        for (const auto& path : inputs) {
            ArcPackMember m;
            if (arcPackReadFile(path, &m, &err) != 0) {
                std::fprintf(stderr, "mvpack: %s\n", err.c_str());
                return 1;
            }
            members.push_back(std::move(m));
        }
    }
    if (arcPackWriteFile(out, members, &err) != 0) {
        std::fprintf(stderr, "mvpack: %s\n", err.c_str());
        return 1;
    }
    std::printf("mvpack: %zu members into %s\n", members.size(), out.c_str());
    return 0;
}
