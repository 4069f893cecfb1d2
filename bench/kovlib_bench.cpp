// Throughput of the core helpers that run per member, per bullet or per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/kovlib.h"
#include "shared_locks.h"

namespace {

void BM_DecodeData(benchmark::State& state) {
    std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 31);
    for (auto _ : state) {
        decodeData(0x1B, buf.data(), static_cast<int>(buf.size()), 0x37, 0x400, 0x4000);
        // Makes the compiler treat the decoded bytes as read, so the stores into buf are not
        // dropped.
        benchmark::ClobberMemory();
    }
    // The count is capped at 0x4000, the last argument given to decodeData: the 65536-byte run
    // reports 16384 bytes per iteration, the 4096-byte run all 4096.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::min<size_t>(buf.size(), 0x4000)));
}
BENCHMARK(BM_DecodeData)->Arg(4096)->Arg(1 << 16);

void BM_HitCircleRotRect(benchmark::State& state) {
    RandInf r;
    std::vector<float> pts(2048);
    for (float& p : pts) p = r.randFloatSignedRange(200.0f);
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        hits += hitCircleRotRect(0.0f, 200.0f, 120.0f, 90.0f, 0.6f, pts[i], pts[i + 1] + 200.0f, 4.0f);
        // Steps one x, y pair at a time; the mask wraps 2046 + 2 to 0, so i stays even and i + 1
        // never passes 2047. It needs a power-of-two size.
        i = (i + 2) & 2047;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_HitCircleRotRect);

void BM_MotionFrame(benchmark::State& state) {
    MotionInf m;
    m.m_speed = 1.5f;
    m.m_angle = 0.3f;
    for (auto _ : state) {
        m.update();
        m.apply();
        // Turns the heading between frames, so update() does not see the same angle each time.
        m.m_angle = addAngle(m.m_angle, 0.01f);
        benchmark::DoNotOptimize(m.m_pos);
    }
}
BENCHMARK(BM_MotionFrame);

void BM_Rand32(benchmark::State& state) {
    RandInf r;
    for (auto _ : state) benchmark::DoNotOptimize(r.rand32());
}
BENCHMARK(BM_Rand32);

}  // namespace
