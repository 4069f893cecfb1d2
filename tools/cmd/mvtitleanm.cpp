// Writes the title's sample data ("sig.anm", "title.anm", "title_v.anm", "clear0.anm",
// "clear1.anm") into a folder of archive members, worded from a source text.
//   mvtitleanm WORDS_FILE MEMBER_FOLDER [FONT_FILE]
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bgmwriter.h"
#include "titleanm.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: mvtitleanm WORDS_FILE MEMBER_FOLDER [FONT_FILE]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mvtitleanm: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    TitleWords words;
    std::string error;
    // The words are parsed before the first file is written, so a bad words file leaves the folder
    // as it was.
    if (parseTitleWords(text.str(), &words, &error) != 0) {
        std::fprintf(stderr, "mvtitleanm: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string dir = argv[2];
    // Without the fourth argument the font is null, and that null is passed on to the makers that
    // take a font.
    const char* font = argc == 4 ? argv[3] : nullptr;
    // The results are gathered with |= instead of stopping at the first failure, so all five
    // writes are tried and a nonzero result from one stays in the sum. The single message
    // therefore names the folder and not the file that failed.
    int bad = writeFileBytes((dir + "/sig.anm").c_str(), makeSigAnm(words, font));
    bad |= writeFileBytes((dir + "/title.anm").c_str(), makeTitleAnm(words, font));
    bad |= writeFileBytes((dir + "/title_v.anm").c_str(), makeTitleSecondAnm());
    bad |= writeFileBytes((dir + "/clear0.anm").c_str(), makeClearAnm(0, words, font));
    bad |= writeFileBytes((dir + "/clear1.anm").c_str(), makeClearAnm(1, words, font));
    if (bad != 0) {
        std::fprintf(stderr, "mvtitleanm: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
