// The enemy manager with 200 enemies running scripts: one calc pass per iteration, 1,000 of them.
// Half orbit their spawn point; the others go back and forth every 40 frames while an orbit
// interpolator widens and narrows around them. Each counts frames in
// its locals, reads the player's position and picks a rank-scaled value, so a frame runs the
// script runner, the instruction table, the special variables and the motion update.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "game/enemy.h"
#include "game/game.h"
#include "shared_locks.h"
#include "sptasm.h"

namespace {

constexpr int kEnemies = 200;
constexpr int kFrames = 1000;

const char* const kScript = R"(
sub Main
op 310 0.0 0.03 24.0 0.0
loop:
pushi $-9985
pushi 1
addi
popi $-9985
pushf $-9991.0
popf $-9981.0
op 434 $-9984 10 30
1: jmp loop
sub Turn
op 310 0.0 0.05 0.0 0.0
turn:
op 328 0.0 0.5
op 311 40 1 0.05 20.0 0.0
40: op 328 3.14159 0.5
op 311 40 1 0.05 0.0 0.0
80: jmp turn 0
)";

std::vector<uint8_t> g_file;
int memSize(const char* n) { return std::strcmp(n, "bench.ecl") == 0 ? static_cast<int>(g_file.size()) : 0; }
int memRead(const char* n, uint8_t* buf, int size) {
    if (std::strcmp(n, "bench.ecl") != 0 || static_cast<int>(g_file.size()) != size) return -1;
    std::memcpy(buf, g_file.data(), size);
    return 0;
}

void BM_EnemyFrame(benchmark::State& state) {
    SptAsmInf a;
    if (a.assemble(kScript, &g_file) != 0) {
        state.SkipWithError(a.m_error.c_str());
        return;
    }
    g_arcMemberSize = memSize;
    g_arcReadMember = memRead;
    g_funcCtrl = new FuncCtrlInf();
    g_gameSpeed = 1.0f;
    g_gameState = GameStateInf{};
    EnemyCtrlInf* m = EnemyCtrlInf::create("bench.ecl");
    if (!m) {
        state.SkipWithError("no enemy manager");
        return;
    }
    for (int k = 0; k < kEnemies; k++) {
        EnemySpawnInf r = {};
        r.m_pos = {static_cast<float>((k * 37) % 300 - 150), static_cast<float>(60 + (k * 23) % 300), 0.0f};
        r.m_life = 100;
        m->spawnEnemy(r, k % 2 ? "Main" : "Turn");
    }
    int64_t live = 0;
    for (auto _ : state) {
        m->calc();
        live += m->m_count;
    }
    state.counters["enemies"] =
        benchmark::Counter(static_cast<double>(live), benchmark::Counter::kAvgIterations);
    if (m->m_count != kEnemies)
        state.SkipWithError(("enemies left the field: " + std::to_string(m->m_count)).c_str());
    EnemyCtrlInf::release();
    delete g_funcCtrl;
    g_funcCtrl = nullptr;
    g_arcMemberSize = nullptr;
    g_arcReadMember = nullptr;
}
BENCHMARK(BM_EnemyFrame)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

}  // namespace
