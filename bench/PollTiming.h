#pragma once

// Times simple polls through Transact, one per benchmark iteration, and publishes the
// percentiles as counters. Shared by the benchmarks over a pseudo-terminal and over the bus.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench/BenchLine.h"
#include "cctalk/Commands.h"

namespace bench {

struct PollTimes {
    std::vector<double> ms;  // sorted
    int failures = 0;

    double at(double p) const {
        return ms[std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(p * ms.size()))) - 1];
    }
};

inline PollTimes TimeSimplePolls(benchmark::State& state, cctalk::Link& link, std::uint8_t address) {
    PollTimes times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::uint16_t status = cctalk::CmdSimplePoll(link, address);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / 1000.0);
        times.ms.push_back(took.count());
        if (status != cctalk::lsAck) ++times.failures;
    }
    std::sort(times.ms.begin(), times.ms.end());
    state.counters["p50_ms"] = times.at(0.50);
    state.counters["p99_ms"] = times.at(0.99);
    state.counters["max_ms"] = times.ms.back();
    state.counters["failures"] = times.failures;
    return times;
}

}  // namespace bench
