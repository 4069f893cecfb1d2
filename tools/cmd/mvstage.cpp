// Writes the sample stages: each stage file from its text source, and the stage animation file
// they name, into a folder of archive members.
//   mvstage SOURCE.txt... MEMBER_FOLDER
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bgmwriter.h"
#include "stdwriter.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mvstage SOURCE.txt... MEMBER_FOLDER\n");
        return 2;
    }
    // The folder is the last argument, so the sources are argv[1] to argv[argc - 2]. The check for
    // three arguments guarantees at least one source.
    const std::string dir = argv[argc - 1];
    for (int i = 1; i < argc - 1; i++) {
        std::ifstream in(argv[i]);
        if (!in) {
            std::fprintf(stderr, "mvstage: cannot read %s\n", argv[i]);
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::vector<uint8_t> stage;
        std::string error;
        // A source that fails to parse ends the run at once, while the stage files of the sources
        // before it are already written.
        if (stdFromText(text.str(), &stage, &error) != 0) {
            std::fprintf(stderr, "mvstage: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
        const std::string src = argv[i];
        std::string name = src.substr(src.find_last_of('/') + 1);
        // Only the last extension is replaced: "data/a.b.txt" gives "a.b.std". A path without a
        // slash is kept whole because npos + 1 wraps to 0, and a name without a dot just gains
        // ".std".
        name = name.substr(0, name.rfind('.')) + ".std";
        if (writeFileBytes((dir + "/" + name).c_str(), stage) != 0) {
            std::fprintf(stderr, "mvstage: cannot write into %s\n", dir.c_str());
            return 1;
        }
    }
    if (writeFileBytes((dir + "/stage01.anm").c_str(), makeStageAnm()) != 0) {
        std::fprintf(stderr, "mvstage: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
