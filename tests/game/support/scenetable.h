// Keeps a copy of the level tables and puts it back: the title applies the mission file to them,
// and a fixture that opens the title must not leave those values to the tests after it.
#pragma once
#include <algorithm>
#include <vector>

#include "game/scene.h"

namespace mvtest {

struct SceneTableKeeper {
    std::vector<SceneDataInf> m_saved[kLevelCount];
    void save() {
        for (int l = 0; l < kLevelCount; l++)
            m_saved[l].assign(g_levelTable[l], g_levelTable[l] + g_levelSceneCount[l]);
    }
    void restore() const {
        for (int l = 0; l < kLevelCount; l++)
            std::copy(m_saved[l].begin(), m_saved[l].end(), g_levelTable[l]);
    }
};

}  // namespace mvtest
