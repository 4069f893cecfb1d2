// Assembles a script text into a "SCPT" file: mvsptasm <input.txt> <output>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "eclops.h"
#include "sptasm.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mvsptasm <input.txt> <output>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mvsptasm: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    SptAsmInf as;
    // The enemy instructions are registered before assemble reads the text, because the source
    // names its instructions with them.
    addEclOps(&as);
    std::vector<uint8_t> image;
    if (as.assemble(text.str(), &image) != 0) {
        std::fprintf(stderr, "%s:%s\n", argv[1], as.m_error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // The output stream is tested once, here. A failed open or write leaves its error state set,
    // and flush pushes out the bytes still buffered, so a full disk is noticed before the program
    // returns 0.
    if (!out.flush()) {
        std::fprintf(stderr, "mvsptasm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
