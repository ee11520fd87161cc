#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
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
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                seconds_[r.run_name.function_name] = r.GetAdjustedRealTime();
            if (const auto turns = r.counters.find("ratio"); turns != r.counters.end())
                byTurns_[r.run_name.function_name] = {r.report_label, turns->second.value};
        }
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
        for (const auto &[figure, turns] : byTurns_)
            std::printf("%-40s %-40s %7.2fx\n", figure.c_str(), turns.first.c_str(), turns.second);
    }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, std::pair<std::string, double>> byTurns_; // {baseline, median ratio}
};

// The median of some figures; `values` is reordered.
inline double medianOf(std::vector<double> &values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Times a figure and its baseline by turns, one of each per iteration, and reports the median of
// the iterations' ratios as the counter "ratio", "`baselineName`, by turns" as the label. A shared
// machine's speed drifts over seconds: both sides of one turn see the same machine, where two
// benchmarks run a minute apart need not. Each side runs twice and is timed the second time, so
// that neither is timed in the caches the other left, and which goes first alternates. `prepare`
// runs untimed before each run; the time reported, with UseManualTime, is the figure's.
//
// Also reported, as "own_cpu_ms_over": the median of how much more of this process's CPU time
// the figure took than its baseline, in milliseconds. The work of other processes (a database
// server's) counts in neither side, so it is the share of the figure that this process's code
// decides; between two builds run one after the other it tells apart changes of a few tenths of
// a millisecond, which the ratio's noise hides.
template <typename Prepare, typename Figure, typename Baseline>
void byTurns(benchmark::State &state, const char *baselineName, Prepare &&prepare, Figure &&figure,
             Baseline &&baseline)
{
    struct Spent {
        double seconds, cpuSeconds;
    };
    const auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const auto spent = [&](auto &&side) {
        prepare();
        side(); // untimed, so that the timed run finds the caches warm from its own kind of work
        prepare();
        const double cpuStart = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        side();
        const auto end = std::chrono::steady_clock::now();
        return Spent{std::chrono::duration<double>(end - start).count(), cpuSeconds() - cpuStart};
    };
    std::vector<double> ratios, cpuOver;
    for (auto _ : state) {
        Spent f{}, b{};
        if (ratios.size() % 2) {
            b = spent(baseline);
            f = spent(figure);
        } else {
            f = spent(figure);
            b = spent(baseline);
        }
        ratios.push_back(f.seconds / b.seconds);
        cpuOver.push_back((f.cpuSeconds - b.cpuSeconds) * 1000);
        state.SetIterationTime(f.seconds);
    }
    if (ratios.empty())
        return;
    state.counters["ratio"] = medianOf(ratios);
    state.counters["own_cpu_ms_over"] = medianOf(cpuOver);
    state.SetLabel(std::string(baselineName) + ", by turns");
}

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
