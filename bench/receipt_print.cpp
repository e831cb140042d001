// Printing the long test receipt on a raw 80 mm printer: rendering it into strips, thresholding
// them to dots and encoding ESC/POS, against the time a 250 mm/s thermal printer at 203 dpi
// (8 dots a millimetre) needs to print the same rows. The computer must stay far ahead of the
// paper so that a print never waits for us.

#include "core/printing/receipt_content.h"
#include "core/printing/receipt_layout.h"
#include "core/printing/receipt_raster.h"
#include "core/printing/receipt_renderer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include <unistd.h>

using namespace printing;

namespace {

constexpr double kPrinterDotsPerSecond = 250.0 * 8.0; // 250 mm/s at 8 dots/mm

const ReceiptLayout& layout()
{
    static const ReceiptLayout value = receiptLayoutFor(ReceiptPaperMode::mm80, std::nullopt, {.method = ReceiptMethod::raw});
    return value;
}

const ReceiptLines& lines()
{
    static const ReceiptLines value = longTestReceiptLines(QStringLiteral("Lezzet Durağı"));
    return value;
}

RenderedReceipt render()
{
    const ReceiptLayout& l = layout();
    return renderReceiptBands(lines(), false, l.marginPx, l.paper, l.widthPx, l.dpi, 6, 25);
}

int g_rows = 0;

void BM_RenderThresholdEncode(benchmark::State& state)
{
    for (auto _ : state) {
        RenderedReceipt receipt = render();
        const QByteArray bytes = escPosRaster(receiptBitmap(receipt, receiptThreshold(false)), layout().widthPx, receipt.height(), 1);
        benchmark::DoNotOptimize(bytes.constData());
        g_rows = receipt.height();
    }
    state.counters["rows"] = g_rows;
}

void BM_Render(benchmark::State& state)
{
    for (auto _ : state) {
        RenderedReceipt receipt = render();
        benchmark::DoNotOptimize(receipt.strips.data());
    }
}

void BM_Threshold(benchmark::State& state)
{
    const RenderedReceipt receipt = render();
    std::vector<QByteArray> rgba;
    for (const QImage& strip : receipt.strips)
        rgba.push_back(receiptStripRgba(strip));
    for (auto _ : state) {
        for (std::size_t i = 0; i < rgba.size(); ++i)
            benchmark::DoNotOptimize(monochromeDib(rgba[i], receipt.strips[i].width(), receipt.strips[i].height(), 160).constData());
    }
}

void BM_Encode(benchmark::State& state)
{
    const RenderedReceipt receipt = render();
    const QByteArray bits = receiptBitmap(receipt, 160);
    for (auto _ : state)
        benchmark::DoNotOptimize(escPosRaster(bits, layout().widthPx, receipt.height(), 2).constData());
}

BENCHMARK(BM_RenderThresholdEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Threshold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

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
            // Seconds per iteration, whatever unit the benchmark prints in.
            auto& [sum, n] = m_seconds[run.run_name.function_name];
            sum += run.real_accumulated_time / double(run.iterations);
            ++n;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    [[nodiscard]] double meanSeconds(const std::string& name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() || it->second.second == 0 ? 0 : it->second.first / it->second.second;
    }

private:
    std::map<std::string, std::pair<double, int>> m_seconds;
};

benchmark::ConsoleReporter::OutputOptions outputOptions(int argc, char** argv)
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

} // namespace

int main(int argc, char** argv)
{
    // Text layout needs the toolkit's font machinery, which needs an application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);

    // The first rendering loads the fonts and fills the glyph caches; a print service pays that
    // once per run, so it stays out of the measurement.
    (void)render();

    const auto options = outputOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(options);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double ours = reporter.meanSeconds("BM_RenderThresholdEncode");
    if (ours > 0 && g_rows > 0) {
        const double printer = g_rows / kPrinterDotsPerSecond;
        const double ratio = printer / ours;
        std::printf("\nprinting %d rows at 250 mm/s (%.2f s) / rendering, thresholding and encoding them (%.1f ms): %.1fx "
                    "(target >= 20x: %s)\n",
                    g_rows, printer, ours * 1000, ratio, ratio >= 20 ? "met" : "MISSED");
    }
    return 0;
}
