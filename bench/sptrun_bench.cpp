// Instructions per second of the script runner on a mixed script: int and float arithmetic, frame
// variables, comparisons and a conditional jump, 12 base instructions per loop pass.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "script/sptlib.h"
#include "shared_locks.h"
#include "sptasm.h"

namespace {

constexpr int kPasses = 5000;
constexpr int kPerPass = 12;

const char* kMixed = "sub Main\n"
                     " frame 8\n"
                     " start:\n"
                     " pushi 0\n popi $0\n"
                     " top:\n"
                     " pushi $0\n pushi 1\n addi\n popi $0\n"
                     " pushf $4.0\n pushf 0.5\n mulf\n popf $4\n"
                     " pushi $0\n pushi 5000\n lti\n jnz top\n"
                     " 1: jmp start\n";

void BM_SptRunMixed(benchmark::State& state) {
    SptAsmInf as;
    std::vector<uint8_t> image;
    if (as.assemble(kMixed, &image) != 0) std::abort();
    SptResourceInf res;
    res.load(image.data(), static_cast<uint32_t>(image.size()));
    SptInf obj;
    obj.reset();
    obj.setSub(&res, "Main");
    for (auto _ : state) {
        if (obj.run(1.0f) != 0) std::abort();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kPasses) * kPerPass);
}
BENCHMARK(BM_SptRunMixed);

}  // namespace
