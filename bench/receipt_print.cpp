// Printing the long test receipt on a raw 80 mm printer: rendering it into strips, thresholding
// them to dots and encoding ESC/POS, against the time a 250 mm/s thermal printer at 203 dpi
// (8 dots a millimetre) needs to print the same rows. The computer must stay far ahead of the
// paper so that a print never waits for us.

#include "printing/receipt_content.h"
#include "printing/receipt_layout.h"
#include "printing/receipt_raster.h"
#include "printing/receipt_renderer.h"

#include "support/ratio_reporter.h"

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

} // namespace

int main(int argc, char** argv)
{
    // Text layout needs the toolkit's font machinery, which needs an application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);

    // The first rendering loads the fonts and fills the glyph caches; a print service pays that
    // once per run, so it stays out of the measurement.
    (void)render();

    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    const double ours = reporter->medianSeconds("BM_RenderThresholdEncode");
    const double printer = g_rows / kPrinterDotsPerSecond;
    std::printf("\nprinting %d rows at 250 mm/s takes %.2f s; rendering, thresholding and encoding them %.1f ms\n", g_rows, printer, ours * 1000);
    bench::printRatioAtLeast("printing the rows / rendering, thresholding and encoding them", printer, ours, 20.0);
    return 0;
}
