// Where to cut or overwrite a corpus input: a fixed number of positions per input, chosen the same
// way on every run, so a corpus that grows under the fuzzer keeps its replay test fast. Every byte
// of the head, of the tail and of each span the caller marks (chunk headers, records) is taken
// first; an even spread over the whole input fills the rest of the budget.
#pragma once
#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

namespace mvtest {

struct DamagePlanInf {
    size_t m_headBytes = 64;
    size_t m_tailBytes = 8;
    size_t m_budget = 256;  // positions at most
};

// A span: its first byte and its length.
using DamageSpan = std::pair<size_t, size_t>;

// Sorted positions below `size`, at most `plan.m_budget` of them.
inline std::vector<size_t> damagePositions(size_t size, const std::vector<DamageSpan>& spans,
                                           const DamagePlanInf& plan = {}) {
    std::set<size_t> at;
    auto take = [&](size_t from, size_t count) {
        for (size_t i = from; i < size && i - from < count && at.size() < plan.m_budget; ++i) at.insert(i);
    };
    take(0, plan.m_headBytes);
    take(size > plan.m_tailBytes ? size - plan.m_tailBytes : 0, plan.m_tailBytes);
    for (const auto& [from, count] : spans) take(from, count);
    if (at.size() < plan.m_budget) {
        size_t step = std::max<size_t>(1, size / (plan.m_budget - at.size()));
        for (size_t i = step / 2; i < size && at.size() < plan.m_budget; i += step) at.insert(i);
    }
    return {at.begin(), at.end()};
}

}  // namespace mvtest
