#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

namespace tamblin::bench {

// Seconds per iteration of each named benchmark, for the ratios and the
// comparisons with targets printed at the end of a run.
inline std::map<std::string, double>& secondsPerRun()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

// Runs the benchmark's loop over body and records its wall time per run.
template <class Body> void timed(benchmark::State& state, const char* name, Body&& body)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    size_t runs = 0;
    for (auto _ : state) {
        body();
        ++runs;
    }
    if (runs > 0)
        secondsPerRun()[name] = std::chrono::duration<double>(Clock::now() - start).count() / double(runs);
}

} // namespace tamblin::bench
