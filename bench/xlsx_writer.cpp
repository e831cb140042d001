// Writing a workbook of 100,000 cells (texts, whole numbers, money) to a file, against
// libxlsxwriter writing the same cells with the same number formats in the same run.
// Target: a ratio (ours / libxlsxwriter) of at most 1.

#include "domain/xlsx.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <vector>

#ifdef VELMORA_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace {

// Times building and saving one sheet through domain::buildXlsx and, when libxlsxwriter is
// compiled in, saving the same rows through that library. Both writers take their data from
// lines() and return their own elapsed seconds. A single benchmark calls them in turn within each
// iteration, so both meet similar machine conditions, and publishes the averages as counters.
// main() builds the ratio from those counters rather than from the benchmark's own time.
constexpr int kRows = 20000; // × 5 columns = 100,000 cells

struct Line {
    QString product;
    QString category;
    qint64 quantity;
    qint64 grossKurus;
    qint64 netKurus;
};

const std::vector<Line>& lines()
{
    static const std::vector<Line> data = [] {
        std::vector<Line> out;
        out.reserve(kRows);
        // Row 401 gives product 1, category 5, quantity 14, gross 55,036 and net 46,729. The net
        // amount is negative for rows 0 to 38, so negative money is written too.
        for (int i = 0; i < kRows; ++i) {
            // A few hundred distinct products, as a real sales report repeats its names.
            out.push_back({QStringLiteral("Ürün %1 · İçecek").arg(i % 400), QStringLiteral("Kategori %1").arg(i % 12), qint64(i % 97 + 1),
                           qint64(i) * 137 + 99, qint64(i) * 129 - 5000});
        }
        return out;
    }();
    return data;
}

domain::XlsxSheet velmoraSheet()
{
    domain::XlsxSheet sheet;
    sheet.name = QStringLiteral("Ürünler");
    // The order here must match the values pushed for each row below, as a cell is tied to its
    // column by position.
    sheet.columns = {{QStringLiteral("Ürün"), domain::XlsxKind::text},
                     {QStringLiteral("Kategori"), domain::XlsxKind::text},
                     {QStringLiteral("Adet"), domain::XlsxKind::integer},
                     {QStringLiteral("Brüt"), domain::XlsxKind::money},
                     {QStringLiteral("Ciro"), domain::XlsxKind::money}};
    sheet.dataRows.reserve(lines().size());
    // Money is handed over as whole kurus, while the reference writer divides by 100 itself:
    // 55,036 becomes 550.36 there.
    for (const Line& line : lines())
        sheet.dataRows.push_back({line.product, line.category, line.quantity, line.grossKurus, line.netKurus});
    return sheet;
}

double writeVelmora(const QString& path)
{
    const auto start = std::chrono::steady_clock::now();
    // The sheets are built inside the timing too: the caller hands rows over like this.
    const QByteArray bytes = domain::buildXlsx({velmoraSheet()});
    QFile file(path);
    // Each iteration reuses the path, so the old content is truncated. A failed or short write
    // aborts, since its time would not stand for a full workbook.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    // Closed before the clock is read, so flushing the file counts.
    file.close();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

#ifdef VELMORA_HAVE_XLSXWRITER
double writeReference(const QString& path)
{
    const auto start = std::chrono::steady_clock::now();
    // The UTF-8 conversions in this function are timed as well, being part of what a Qt caller
    // pays to use the library.
    const QByteArray file = path.toUtf8();
    lxw_workbook* book = workbook_new(file.constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Ürünler");
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    lxw_format* integer = workbook_add_format(book);
    format_set_num_format_index(integer, 3);
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00\\ \"₺\"");
    const char* headings[] = {"Ürün", "Kategori", "Adet", "Brüt", "Ciro"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headings[c], header);
    worksheet_freeze_panes(sheet, 1, 0);
    // Row 0 holds the headings, so the data fills rows 1 to 20,000.
    lxw_row_t row = 1;
    for (const Line& line : lines()) {
        worksheet_write_string(sheet, row, 0, line.product.toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, row, 1, line.category.toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, row, 2, double(line.quantity), integer);
        worksheet_write_number(sheet, row, 3, double(line.grossKurus) / 100.0, money);
        worksheet_write_number(sheet, row, 4, double(line.netKurus) / 100.0, money);
        ++row;
    }
    // workbook_close() assembles and writes the file, so it has to stay inside the timing. It also
    // frees the workbook with its sheet and formats; none of those pointers may be used
    // afterwards.
    if (workbook_close(book) != LXW_NO_ERROR)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
#endif

void BM_Workbook100kCells(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("velmora.xlsx"));
    const QString theirs = dir.filePath(QStringLiteral("reference.xlsx"));
    (void)lines();
    // The rows are generated just above, before the loop, so the first timed write does not pay
    // for them.
    double oursTotal = 0;
    double referenceTotal = 0;
    for (auto _ : state) {
        const double seconds = writeVelmora(ours);
        oursTotal += seconds;
        // Reports our time alone as the iteration's time; the reference write that follows does
        // not inflate it.
        state.SetIterationTime(seconds);
#ifdef VELMORA_HAVE_XLSXWRITER
        referenceTotal += writeReference(theirs);
#endif
    }
    state.counters["cells"] = 100000;
    state.counters["bytes"] = double(QFile(ours).size());
    // Average per iteration in milliseconds: 3 s over 10 iterations gives 300.
    state.counters["ours_ms"] = oursTotal * 1000.0 / double(state.iterations());
    // The total stays 0 when the library is not compiled in; the reference counters are then left
    // out, and the division by zero with them.
    if (referenceTotal > 0) {
        state.counters["reference_ms"] = referenceTotal * 1000.0 / double(state.iterations());
        state.counters["ratio"] = oursTotal / referenceTotal;
        state.counters["reference_bytes"] = double(QFile(theirs).size());
    }
}
// Manual time makes the benchmark use the value from SetIterationTime(), so the 2 s minimum counts
// our writes and the whole run lasts longer when the reference is written too.
BENCHMARK(BM_Workbook100kCells)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    bench::printRatio("writing a workbook of 100,000 cells / libxlsxwriter", reporter->medianCounter("BM_Workbook100kCells", "ours_ms"),
                      reporter->medianCounter("BM_Workbook100kCells", "reference_ms"), 1.0);
    return 0;
}
