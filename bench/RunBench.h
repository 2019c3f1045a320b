#pragma once
// The run the benchmarks share: `setUp` prepares the data (false: `missing` is printed and the run
// fails), the registered benchmarks run with `reporter` (null: the library's own), and an error of
// the database layer ends the run with its number and text.

#include "platform/Error.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

inline int RunBenchmarks(const std::function<bool()>& setUp, const char* missing,
                         benchmark::BenchmarkReporter* reporter = nullptr)
{
    try {
        if (!setUp()) {
            std::fprintf(stderr, "%s\n", missing);
            return 1;
        }
        if (reporter)
            benchmark::RunSpecifiedBenchmarks(reporter);
        else
            benchmark::RunSpecifiedBenchmarks();
    } catch (const osl::Error& e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), e.description().toUtf8().constData());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
