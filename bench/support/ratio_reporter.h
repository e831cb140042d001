#pragma once

// Shared by the benchmark programs: each measures a reference in the same run and ends with
// lines "label: value (target <= T: met|MISSED)" that scripts/bench gathers.
//
// Every figure behind a target line is a median: of the repetitions of a benchmark
// (--benchmark_repetitions=N, one sample per repetition), or of per-iteration samples that a
// benchmark keeps itself. A shared machine stalls a few runs now and then; a median ignores them
// where a mean would move.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace bench {

/// The middle of a set of samples (the mean of the two middle ones for an even count; 0 for
/// none).
inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const std::size_t half = samples.size() / 2;
    return samples.size() % 2 == 1 ? samples[half] : (samples[half - 1] + samples[half]) / 2;
}

// Prints each result as usual and keeps one sample per repetition of every benchmark: its time
// per iteration in the benchmark's unit, in seconds, and its counters.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options)
        : ConsoleReporter(options)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration)
                keep(m_repetitions[run.run_name.function_name], run);
            else if (run.aggregate_name == "median") // all there is with --benchmark_display_aggregates_only
                keep(m_medians[run.run_name.function_name], run);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    /// The median time per iteration over the repetitions, in the benchmark's unit.
    [[nodiscard]] double median(const std::string& name) const { return pick(name, &Samples::times); }
    /// The same in seconds, whatever unit the benchmark prints in.
    [[nodiscard]] double medianSeconds(const std::string& name) const { return pick(name, &Samples::seconds); }
    /// The median of a counter over the repetitions (0 when the benchmark has none by that name).
    [[nodiscard]] double medianCounter(const std::string& name, const std::string& counter) const
    {
        const Samples* samples = find(name);
        if (!samples)
            return 0;
        const auto it = samples->counters.find(counter);
        return it == samples->counters.end() ? 0 : bench::median(it->second);
    }
    /// How many repetitions the medians of `name` come from (0 when it did not run).
    [[nodiscard]] int repetitions(const std::string& name) const
    {
        const auto it = m_repetitions.find(name);
        if (it != m_repetitions.end())
            return static_cast<int>(it->second.times.size());
        return m_medians.count(name) ? 1 : 0;
    }

private:
    struct Samples {
        std::vector<double> times;
        std::vector<double> seconds;
        std::map<std::string, std::vector<double>> counters;
    };

    static void keep(Samples& samples, const Run& run)
    {
        samples.times.push_back(run.GetAdjustedRealTime());
        samples.seconds.push_back(run.iterations > 0 ? run.real_accumulated_time / static_cast<double>(run.iterations) : 0);
        for (const auto& [counter, value] : run.counters)
            samples.counters[counter].push_back(value.value);
    }

    [[nodiscard]] const Samples* find(const std::string& name) const
    {
        if (const auto it = m_repetitions.find(name); it != m_repetitions.end())
            return &it->second;
        if (const auto it = m_medians.find(name); it != m_medians.end())
            return &it->second;
        return nullptr;
    }

    [[nodiscard]] double pick(const std::string& name, std::vector<double> Samples::*field) const
    {
        const Samples* samples = find(name);
        return samples ? bench::median(samples->*field) : 0;
    }

    std::map<std::string, Samples> m_repetitions;
    std::map<std::string, Samples> m_medians;
};

// The reporter is ours, so the colour and table switches are read here as the library would.
inline benchmark::ConsoleReporter::OutputOptions outputOptions(int argc, char** argv)
{
    bool color = isatty(STDOUT_FILENO);
    bool tabular = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--benchmark_color=false" || arg == "--benchmark_color=no" || arg == "--benchmark_color=0")
            color = false;
        else if (arg == "--benchmark_color=true" || arg == "--benchmark_color=yes" || arg == "--benchmark_color=1")
            color = true;
        else if (arg == "--benchmark_counters_tabular=true" || arg == "--benchmark_counters_tabular")
            tabular = true;
    }
    int options = benchmark::ConsoleReporter::OO_None;
    if (color)
        options |= benchmark::ConsoleReporter::OO_Color;
    if (tabular)
        options |= benchmark::ConsoleReporter::OO_Tabular;
    return static_cast<benchmark::ConsoleReporter::OutputOptions>(options);
}

/// Runs every registered benchmark with the ratio reporter; null for unrecognised arguments.
inline std::unique_ptr<RatioReporter> runBenchmarks(int argc, char** argv)
{
    const auto options = outputOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return nullptr;
    auto reporter = std::make_unique<RatioReporter>(options);
    benchmark::RunSpecifiedBenchmarks(reporter.get());
    benchmark::Shutdown();
    std::fflush(stdout);
    return reporter;
}

/// Prints "label: ratio (target <= T: met|MISSED)" for value / base; "label: not measured
/// (target <= T: MISSED)" when either side is missing, so that no target goes unreported.
inline void printRatio(const char* label, double value, double base, double target)
{
    if (base > 0 && value > 0) {
        const double ratio = value / base;
        std::printf("\n%s: %.2f (target <= %.2f: %s)\n", label, ratio, target, ratio <= target ? "met" : "MISSED");
    } else {
        std::printf("\n%s: not measured (target <= %.2f: MISSED)\n", label, target);
    }
    std::fflush(stdout);
}

/// Prints "label: ratio (target >= T: met|MISSED)" for a ratio that must be at least T.
inline void printRatioAtLeast(const char* label, double value, double base, double target)
{
    if (base > 0 && value > 0) {
        const double ratio = value / base;
        std::printf("\n%s: %.2f (target >= %.2f: %s)\n", label, ratio, target, ratio >= target ? "met" : "MISSED");
    } else {
        std::printf("\n%s: not measured (target >= %.2f: MISSED)\n", label, target);
    }
    std::fflush(stdout);
}

/// Prints "label: value unit (target <= limit unit: met|MISSED)" for an absolute limit.
inline void printLimit(const char* label, double value, const char* unit, double limit)
{
    if (value > 0)
        std::printf("\n%s: %.2f %s (target <= %.2f %s: %s)\n", label, value, unit, limit, unit, value <= limit ? "met" : "MISSED");
    else
        std::printf("\n%s: not measured (target <= %.2f %s: MISSED)\n", label, limit, unit);
    std::fflush(stdout);
}

/// Prints the ratio of the medians of `measured` and `reference` over their repetitions.
inline void reportRatio(const RatioReporter& reporter, const char* label, const std::string& measured, const std::string& reference, double target)
{
    printRatio(label, reporter.median(measured), reporter.median(reference), target);
}

/// Runs every registered benchmark, then prints measured / reference against the target.
inline int runAndReportRatio(int argc, char** argv, const char* label, const std::string& measured, const std::string& reference, double target)
{
    const auto reporter = runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    reportRatio(*reporter, label, measured, reference, target);
    return 0;
}

} // namespace bench
