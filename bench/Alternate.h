// Two sides of a comparison run in one loop, turn about, each timed on its own, so both see the
// same machine at the same moment; the ratio is a counter of each repetition (median, least and
// most of the repetitions in the report).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace benchpair {

// Two works in one loop, each timed on its own, their order alternating, so both see the same
// machine at the same moment; before(side) runs untimed before each, work(side) is timed (side 0
// the first, 1 the second). Counters: <first>_ms, <second>_ms and ratio, the second's time over the
// first's (run with repetitions for the median and spread).
template <class Work, class Before>
void Alternate(benchmark::State& state, const std::string& first, const std::string& second, Work work, Before before)
{
    using Clock = std::chrono::steady_clock;
    double ms[2] = {0, 0};
    bool secondFirst = false;
    for (auto _ : state) {
        secondFirst = !secondFirst;
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (turn == 0) == secondFirst ? 1 : 0;
            state.PauseTiming();
            before(side);
            state.ResumeTiming();
            const Clock::time_point t0 = Clock::now();
            work(side);
            ms[side] += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        }
    }
    const double n = double(state.iterations());
    state.counters[first + "_ms"] = ms[0] / n;
    state.counters[second + "_ms"] = ms[1] / n;
    state.counters["ratio"] = ms[0] > 0 ? ms[1] / ms[0] : 0;
}

// A case of Alternate: milliseconds, 3 s a repetition, the least and the most of the repetitions
// beside their median.
inline void Paired(benchmark::internal::Benchmark* b)
{
    auto least = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };
    auto top = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    b->Unit(benchmark::kMillisecond)->MinTime(3.0)->ComputeStatistics("min", least)->ComputeStatistics("max", top);
}

} // namespace benchpair
