#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tamblin::bench {

// Wall and process CPU seconds of one run. On a shared machine the wall
// time carries the waits for a core; the CPU time does not.
struct Seconds {
    double wall = 0;
    double cpu = 0;
};

inline double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <class Body> Seconds timeOnce(Body&& body)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    body();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(), processCpuSeconds() - cpuStart};
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The runs of each side of a comparison, in the order they were taken.
struct Runs {
    std::vector<Seconds> runs;

    void add(Seconds s) { runs.push_back(s); }
    double medianWall() const { return median(pick(&Seconds::wall)); }
    double medianCpu() const { return median(pick(&Seconds::cpu)); }

private:
    std::vector<double> pick(double Seconds::*field) const
    {
        std::vector<double> values;
        for (const Seconds& s : runs)
            values.push_back(s.*field);
        return values;
    }
};

// Runs every body once per round, one after the other, after one round that
// is not counted (it warms the caches and the heap for every side alike).
// Interleaving spreads the load of the machine over all sides.
inline std::map<std::string, Runs> interleaved(int rounds,
                                               const std::vector<std::pair<std::string, std::function<void()>>>& bodies)
{
    std::map<std::string, Runs> result;
    for (int round = -1; round < rounds; ++round)
        for (const auto& [name, body] : bodies) {
            const Seconds s = timeOnce(body);
            if (round >= 0)
                result[name].add(s);
        }
    return result;
}

} // namespace tamblin::bench
