#pragma once

// Shared by the benchmark programs: each measures a reference in the same run and ends with one
// line "label: ratio (target <= T: met|MISSED)" that scripts/bench gathers.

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

// Prints each result as usual and keeps the mean time per benchmark for the ratio at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options)
        : ConsoleReporter(options)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            auto& [sum, n] = m_times[run.run_name.function_name];
            sum += run.GetAdjustedRealTime();
            ++n;
            // Seconds per iteration, whatever unit the benchmark prints in.
            auto& [seconds, m] = m_seconds[run.run_name.function_name];
            seconds += run.real_accumulated_time / double(run.iterations);
            ++m;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    [[nodiscard]] double mean(const std::string& name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() || it->second.second == 0 ? 0 : it->second.first / it->second.second;
    }

    [[nodiscard]] double meanSeconds(const std::string& name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() || it->second.second == 0 ? 0 : it->second.first / it->second.second;
    }

private:
    std::map<std::string, std::pair<double, int>> m_times;
    std::map<std::string, std::pair<double, int>> m_seconds;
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
    return reporter;
}

/// Prints "label: ratio (target <= T: met|MISSED)" for value / base.
inline void printRatio(const char* label, double value, double base, double target)
{
    if (base > 0 && value > 0) {
        const double ratio = value / base;
        std::printf("\n%s: %.2f (target <= %.2f: %s)\n", label, ratio, target, ratio <= target ? "met" : "MISSED");
    }
}

/// Prints "label: ratio (target <= T: met|MISSED)" for measured / reference.
inline void reportRatio(const RatioReporter& reporter, const char* label, const std::string& measured, const std::string& reference,
    double target)
{
    printRatio(label, reporter.mean(measured), reporter.mean(reference), target);
}

/// The middle of a set of samples (0 for none): for timings on a shared machine, where a few
/// iterations stalled by other work would move a mean.
inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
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
