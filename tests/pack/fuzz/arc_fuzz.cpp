// Fuzz target: opening an archive and reading every member.
//   byte 0 even: the rest is an archive file image as it stands
//   byte 0 odd:  the rest is [u16 n][n bytes of plain directory][member area]; this target seals
//                the directory and writes the header (count from byte 0), so that the fuzzer
//                works on the directory's contents behind the scrambling and packing
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "arcpack.h"
#include "core/kovlib.h"
#include "pack/ResFile.h"
#include "pack/_ArcMngr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> image;
    if (data[0] % 2 == 0) {
        image.assign(data + 1, data + size);
    } else {
        if (size < 3) return 0;
        size_t n = size_t(data[1]) | size_t(data[2]) << 8;
        if (n > size - 3) n = size - 3;
        std::vector<uint8_t> plain(data + 3, data + 3 + n);
        std::vector<uint8_t> body(data + 3 + n, data + size);
        std::vector<uint8_t> dir = arcSealDirectory(plain);
        image = arcHeaderBytes(uint32_t(plain.size()), uint32_t(dir.size()), data[0] >> 1);
        image.insert(image.end(), body.begin(), body.end());
        image.insert(image.end(), dir.begin(), dir.end());
    }

    Vrn::clearResources();
    Vrn::addResource("fuzz", image.data(), uint32_t(image.size()));
    ARCFILE_INFO arc;
    if (openArcResource("fuzz", &arc)) {
        for (int32_t i = 0; i < arc.m_count; ++i) {
            const char* name = arc.m_entries[i].m_name;
            uint32_t n = arcMemberSize(&arc, name);
            std::unique_ptr<uint8_t[]> buf(new uint8_t[n]);
            uint8_t* got = readArcMember(name, &arc, buf.get());
            if (got && got != buf.get()) std::abort();
            std::free(readArcMember(name, &arc, nullptr));
        }
    }
    closeArcFile(&arc);
    Vrn::clearResources();
    g_log.clear();
    return 0;
}
