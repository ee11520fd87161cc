#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Runs the registered benchmarks and then prints each figure as a multiple of its baseline,
// both measured in this run: the machines are shared, so only ratios compare across runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>; // {figure, baseline}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // A benchmark run several times is represented by its median, which a burst of load
        // from the machine's other users moves least; the median comes after the runs.
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                seconds_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }

    void printRatios(const Pairs &pairs) const
    {
        std::printf("\n%-40s %-40s %8s\n", "figure", "baseline", "ratio");
        for (const auto &[figure, baseline] : pairs) {
            const auto f = seconds_.find(figure), b = seconds_.find(baseline);
            if (f == seconds_.end() || b == seconds_.end() || b->second <= 0)
                continue;
            std::printf("%-40s %-40s %7.2fx\n", figure.c_str(), baseline.c_str(), f->second / b->second);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

inline int runWithRatios(int argc, char **argv, const RatioReporter::Pairs &pairs)
{
    // The allocator keeps the memory it was given instead of mapping and unmapping large blocks
    // as it goes: whether a run found its memory mapped already would otherwise decide figures
    // that compare work, and both sides of a ratio allocate alike.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(pairs);
    benchmark::Shutdown();
    return 0;
}
