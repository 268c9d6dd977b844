// How the benchmarks report: the processor time of the whole process (a shared, loaded machine
// stretches the wall time, not this), over several repetitions, with their minimum, median and
// maximum. Rates (counters with kIsRate) are divided by that processor time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench {

inline constexpr int DefaultRepetitions = 5;

// The reporting above, for BENCHMARK(...)->Apply(bench::Measured) (a ->Repetitions(n) after it
// changes their number); the console shows the aggregates only (mean, median, stddev, cv, min,
// max). For a time the minimum is the best run, for a rate the maximum.
inline void Measured(benchmark::internal::Benchmark *benchmark) {
    benchmark->MeasureProcessCPUTime()
        ->Repetitions(DefaultRepetitions)
        ->ComputeStatistics("min",
                            [](const std::vector<double> &values) {
                                return *std::min_element(values.begin(), values.end());
                            })
        ->ComputeStatistics("max",
                            [](const std::vector<double> &values) {
                                return *std::max_element(values.begin(), values.end());
                            })
        ->DisplayAggregatesOnly(true);
}

} // namespace bench
