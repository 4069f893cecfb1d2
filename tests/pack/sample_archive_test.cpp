#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pack/_ArcMngr.h"
#include "platform/system.h"

// The build packs data/ into build/<preset>/mv580e.dat, two folders above this test program.
TEST(SampleArchive, OpensAndHoldsTheVersionMember) {
    std::string path = mvp::programFolder() + "/../../mv580e.dat";
    ARCFILE_INFO arc;
    ASSERT_TRUE(openArcFile(path.c_str(), &arc)) << path;
    EXPECT_GT(arcMemberSize(&arc, "mv580_0100a.ver"), 0u);
    uint8_t* p = readArcMember("MV580_0100A.VER", &arc, nullptr);
    EXPECT_NE(p, nullptr);
    std::free(p);
    // Every member reads back whole.
    for (int32_t i = 0; i < arc.m_count; ++i) {
        uint8_t* m = readArcMember(arc.m_entries[i].m_name, &arc, nullptr);
        EXPECT_NE(m, nullptr) << arc.m_entries[i].m_name;
        std::free(m);
    }
}
