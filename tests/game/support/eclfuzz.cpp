/*
 * Turns fuzz bytes into an enemy script, serves it from memory through the archive hooks and runs
 * it under the enemy manager. The hooks, task controller, game state and speed are swapped for the
 * case and put back at the end, so a caller's own setup survives.
 */
#include "game/support/eclfuzz.h"

#include <cstring>
#include <vector>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "game/enemy.h"
#include "game/game.h"
#include "sptasm.h"

namespace {

const char* const kFuzzName = "fuzz.ecl";
std::vector<uint8_t> g_image;

int memberSize(const char* n) {
    return std::strcmp(n, kFuzzName) == 0 ? static_cast<int>(g_image.size()) : 0;
}
int memberRead(const char* n, uint8_t* buf, int size) {
    // The size must equal the image's exactly, so the copy cannot run past a buffer of that size.
    if (std::strcmp(n, kFuzzName) != 0 || static_cast<int>(g_image.size()) != size) return -1;
    std::memcpy(buf, g_image.data(), g_image.size());
    return 0;
}

}  // namespace

int eclFuzzOne(const uint8_t* data, size_t size) {
    // Three setting bytes come first; exactly three leave an empty body, which still runs.
    if (size < 3) return 0;
    const uint8_t* body = data + 3;
    const size_t bodySize = size - 3;
    if (data[0] & 1) {
        g_image.assign(body, body + bodySize);
    } else {
        std::vector<uint8_t> code(body, body + bodySize);
        g_image = sptWriteContainer({{"Main", code}, {"A", code}}, {});
    }
    auto* const savedSize = g_arcMemberSize;
    auto* const savedRead = g_arcReadMember;
    FuncCtrlInf* const savedTasks = g_funcCtrl;
    const GameStateInf savedState = g_gameState;
    const float savedSpeed = g_gameSpeed;
    g_arcMemberSize = memberSize;
    g_arcReadMember = memberRead;
    g_funcCtrl = new FuncCtrlInf();
    g_gameState = GameStateInf{};
    // For example, 0x07 selects a whole file and rank 3.
    g_gameState.m_rank = (data[0] >> 1) & 7;
    // The byte is signed: 0xFF gives -4, and the range is -512 to 508.
    g_gameState.m_rankLevel = static_cast<int8_t>(data[1]) * 4;
    g_gameState.m_sceneClock.set(3600);
    g_gameSpeed = 1.0f;
    g_rand.m_state = data[2];
    g_rand.m_count = 0;

    int frames = 0;
    if (EnemyCtrlInf* c = EnemyCtrlInf::create(kFuzzName)) {
        EnemySpawnInf r = {};
        r.m_pos = {0.0f, 100.0f, 0.0f};
        r.m_life = 100;
        c->spawnEnemy(r, "Main");
        // Stops early once no enemy is counted.
        for (; frames < kEclFuzzFrames && c->m_count > 0; ++frames) c->calc();
        EnemyCtrlInf::release();
    }

    delete g_funcCtrl;
    g_funcCtrl = savedTasks;
    g_gameState = savedState;
    g_gameSpeed = savedSpeed;
    g_arcMemberSize = savedSize;
    g_arcReadMember = savedRead;
    g_image.clear();
    return frames;
}
