// Two sides of a comparison run in one loop, turn about, each timed on its own, so both see the
// same machine at the same moment; the ratio is a counter of each repetition (median, least and
// most of the repetitions in the report). With OSL_BENCH_CPU_TIME set, each side is timed by the
// process's CPU time instead of the clock: on a machine shared with other work, the time waited for
// the processor is left out.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace benchpair {

// Milliseconds of the clock, or of the process's CPU time with OSL_BENCH_CPU_TIME.
inline double NowMs()
{
    static const bool cpu = std::getenv("OSL_BENCH_CPU_TIME") != nullptr;
    if (cpu) {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Two works in one loop, each timed on its own, their order alternating, so both see the same
// machine at the same moment; before(side) runs untimed before each, work(side) is timed (side 0
// the first, 1 the second). Counters: <first>_ms, <second>_ms and ratio, the second's time over the
// first's (run with repetitions for the median and spread).
template <class Work, class Before>
void Alternate(benchmark::State& state, const std::string& first, const std::string& second, Work work, Before before)
{
    double ms[2] = {0, 0};
    bool secondFirst = false;
    for (auto _ : state) {
        secondFirst = !secondFirst;
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (turn == 0) == secondFirst ? 1 : 0;
            state.PauseTiming();
            before(side);
            state.ResumeTiming();
            const double t0 = NowMs();
            work(side);
            ms[side] += NowMs() - t0;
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
