// Minimum, median and maximum over a benchmark's repetitions, beside Google
// Benchmark's mean and spread: the first, slow case and the odd slow run stay
// visible instead of being averaged away.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace kw_bench {

inline double MinOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
inline double MaxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// For BENCHMARK(...)->Apply(kw_bench::Spread)->Repetitions(n): the runs are
// shown as their aggregates (the median is one of Google Benchmark's own); the
// JSON output keeps every run.
inline void Spread(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->DisplayAggregatesOnly(true);
}

} // namespace kw_bench
