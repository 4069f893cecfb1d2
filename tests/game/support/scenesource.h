// The scene sources of the repository, read as the data build reads them: a source file by its
// path from the repository's root, and a level's list of generated scenes.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scenegen.h"

namespace mvtest {

inline std::string readSource(const std::string& path) {
    std::ifstream f(std::string(MV_TEST_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The scenes of level `level`'s list ("level<level + 1>.scenes").
inline std::vector<SceneSpecInf> levelList(int level) {
    std::vector<SceneSpecInf> out;
    std::string error;
    const std::string name = "data/ecl/level" + std::to_string(level + 1) + ".scenes";
    EXPECT_EQ(sceneParseList(readSource(name), &out, &error), 0) << name << ": " << error;
    return out;
}

}  // namespace mvtest
