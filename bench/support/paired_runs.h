#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "bench/support/time_per_run_reporter.h"

// The nanoseconds of one iteration of two benchmarks measured side by side (a baseline and the path under
// test), for programs that print the two and their ratio.
struct PairedRuns {
    double baselineNs = 0;
    double measuredNs = 0;
    double ratio() const { return measuredNs / baselineNs; }
};

// Runs the program's benchmarks and answers the times of `baseline` and `measured` (function names); none,
// after saying so, when either did not run.
inline std::optional<PairedRuns> runPaired(int &argc, char **argv, const char *baseline, const char *measured)
{
    std::map<std::string, double> nsPerRun;
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(nsPerRun, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto b = nsPerRun.find(baseline);
    const auto m = nsPerRun.find(measured);
    if (b == nsPerRun.end() || m == nsPerRun.end()) {
        std::printf("a benchmark did not run\n");
        return std::nullopt;
    }
    return PairedRuns{b->second, m->second};
}
