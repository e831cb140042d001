// The stations page's product search over a menu of 2,000 products, one keystroke at a time: the
// query is folded and matched against the names and categories folded once when the menu came,
// against a QSortFilterProxyModel filtering the same names (fixed string, case-insensitive) in
// the same run. The owner types while the list must keep up with every key.

#include "base/text.h"
#include "pos/models/config_edits.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <QStringListModel>

namespace {

constexpr int kProducts = 2000;

const QStringList& words()
{
    static const QStringList list {QStringLiteral("Ayran"),    QStringLiteral("Köfte"),    QStringLiteral("Çay"),     QStringLiteral("Sütlaç"),
                                   QStringLiteral("Ispanak"),  QStringLiteral("İskender"), QStringLiteral("Pilav"),   QStringLiteral("Şiş"),
                                   QStringLiteral("Mercimek"), QStringLiteral("Salata"),   QStringLiteral("Gözleme"), QStringLiteral("Künefe"),
                                   QStringLiteral("Lahmacun"), QStringLiteral("Su"),       QStringLiteral("Baklava"), QStringLiteral("Döner")};
    return list;
}

// Index i picks the first word by i % 16 and the second by (i / 16) % 16, so 35 gives "Sütlaç Çay
// 35" (35 % 16 = 3, 35 / 16 = 2). Word pairs repeat after 256 products; the number at the end
// keeps the 2,000 names distinct.
QString nameOf(int i)
{
    const QStringList& w = words();
    return w[i % w.size()] + QLatin1Char(' ') + w[(i / w.size()) % w.size()] + QStringLiteral(" %1").arg(i);
}

const QStringList& queries()
{
    static const QStringList list {QStringLiteral("a"), QStringLiteral("ay"), QStringLiteral("ayr"), QStringLiteral("ayra"), QStringLiteral("ayran"),
                                   QStringLiteral("k"), QStringLiteral("kö"), QStringLiteral("köf"), QStringLiteral("köft"), QStringLiteral("köfte"),
                                   QStringLiteral("s"), QStringLiteral("su"), QStringLiteral("ı"),   QStringLiteral("ıs"),   QStringLiteral("ısp")};
    return list;
}

void BM_ProxyModelFilter(benchmark::State& state)
{
    QStringList names;
    for (int i = 0; i < kProducts; ++i)
        names.append(nameOf(i));
    QStringListModel model(names);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    int k = 0;
    for (auto _ : state) {
        proxy.setFilterFixedString(queries()[k++ % queries().size()]);
        // Asking for the row count makes the proxy build its row mapping if it has none yet, so
        // the filtering cannot be put off past the timed step.
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}

void BM_StationsProductFilter(benchmark::State& state)
{
    QStringList names;
    QStringList categories;
    for (int i = 0; i < kProducts; ++i) {
        names.append(core::searchKey(nameOf(i)));
        // Both lists are indexed by product. The category runs modulo 7 and the name's first word
        // modulo 16, so the two drift apart: product 16 is "Ayran Köfte 16" in category "Çay".
        categories.append(core::searchKey(words()[i % 7]));
    }
    int k = 0;
    for (auto _ : state) {
        const QList<int> rows = pos::matchingProducts(names, categories, queries()[k++ % queries().size()]);
        benchmark::DoNotOptimize(rows.size());
    }
}

BENCHMARK(BM_ProxyModelFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StationsProductFilter)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The two names must equal those BENCHMARK registers, which are the function names, so
    // renaming a function means changing its string here too.
    return bench::runAndReportRatio(argc, argv,
                                    "one keystroke of the stations page's product search over 2,000 products, page / QSortFilterProxyModel",
                                    "BM_StationsProductFilter", "BM_ProxyModelFilter", 1.5);
}
