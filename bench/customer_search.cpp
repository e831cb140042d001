// Customer search as the manual order page runs it on every keystroke: 20,000 saved customers
// matched by phone digits and by the Turkish-folded name, ranked and cut, beside a plain
// QString::contains loop over the same names and phones, in the same run (target: 2.0 or less).

#include "domain/manual_orders/customer_search.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringList>

namespace {

// Generates a repeatable set of customers from short name lists and a phone pattern, then times
// two searches over it. Both benchmarks build their data before the timed loop and step through
// the same queries from the first one on, one query per iteration. main hands their names to the
// reporter, which sets one against the other.
constexpr int kCustomers = 20000;

const QStringList& firstNames()
{
    static const QStringList list {QStringLiteral("Ayşe"),  QStringLiteral("Mehmet"), QStringLiteral("Zeynep"), QStringLiteral("İsmail"),
                                   QStringLiteral("Işıl"),  QStringLiteral("Çağrı"),  QStringLiteral("Gülşen"), QStringLiteral("Ömer"),
                                   QStringLiteral("Fatma"), QStringLiteral("Ali"),    QStringLiteral("Şükrü"),  QStringLiteral("Ilgın")};
    return list;
}

const QStringList& lastNames()
{
    static const QStringList list {QStringLiteral("Yılmaz"), QStringLiteral("Demir"),  QStringLiteral("Kaya"),  QStringLiteral("Çelik"),
                                   QStringLiteral("Şahin"),  QStringLiteral("Öztürk"), QStringLiteral("Aydın"), QStringLiteral("Kılıç"),
                                   QStringLiteral("Doğan"),  QStringLiteral("Arslan"), QStringLiteral("Koç"),   QStringLiteral("Güneş")};
    return list;
}

// Combines the lists so that the last name moves on after each full round of first names: 13 gives
// Mehmet Demir. The 12 has to equal the number of first names. The 144 pairs then repeat, so many
// customers share a name.
QString nameOf(int i)
{
    return firstNames()[i % firstNames().size()] + QLatin1Char(' ') + lastNames()[(i / 12) % lastNames().size()];
}

// Customer 7 becomes +90 537 107 00007. The last group is the index itself padded to five digits,
// so no two phones are equal.
QString phoneOf(int i)
{
    return QStringLiteral("+90 5%1 %2 %3").arg(30 + i % 60).arg(100 + i % 900, 3, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0'));
}

// Mostly text growing by a letter or digit at a time, as in typing. One-character queries match
// many customers and longer ones few, so both extremes are in the average.
const QStringList& queries()
{
    static const QStringList list {QStringLiteral("a"),      QStringLiteral("ay"),  QStringLiteral("ayş"), QStringLiteral("ayşe"),
                                   QStringLiteral("ayşe y"), QStringLiteral("ı"),   QStringLiteral("ıs"),  QStringLiteral("ısm"),
                                   QStringLiteral("0"),      QStringLiteral("05"),  QStringLiteral("053"), QStringLiteral("0532"),
                                   QStringLiteral("kı"),     QStringLiteral("kılı")};
    return list;
}

void BM_PlainContains(benchmark::State& state)
{
    QStringList names;
    QStringList phones;
    for (int i = 0; i < kCustomers; ++i) {
        names.append(nameOf(i));
        phones.append(phoneOf(i));
    }
    // Steps through the queries and wraps around after the last.
    int k = 0;
    for (auto _ : state) {
        const QString& query = queries()[k++ % queries().size()];
        std::vector<int> found;
        for (int i = 0; i < kCustomers; ++i) {
            // Names are compared without regard to case; phones are compared as formatted, spaces
            // included.
            if (names[i].contains(query, Qt::CaseInsensitive) || phones[i].contains(query))
                found.push_back(i);
        }
        // The cut comes after the full scan, so a query with many matches still walks through all
        // customers.
        if (found.size() > 8)
            found.resize(8);
        benchmark::DoNotOptimize(found);
    }
}

void BM_MatchCustomers(benchmark::State& state)
{
    std::vector<cloud::Customer> customers;
    // Parsing the records is done outside the loop, so only the search is timed. The record of
    // each result is dereferenced directly, so the generated JSON has to be valid for
    // Customer::fromJson.
    customers.reserve(kCustomers);
    for (int i = 0; i < kCustomers; ++i)
        customers.push_back(*cloud::Customer::fromJson({{"id", "c" + std::to_string(i)},
                                                        {"fullName", nameOf(i).toStdString()},
                                                        {"phone", phoneOf(i).toStdString()},
                                                        {"addresses", Json::array()}})
                                 .record);
    int k = 0;
    for (auto _ : state) {
        // Receives the raw query, so any preparation of it inside matchCustomers is part of the
        // measured keystroke.
        auto found = domain::matchCustomers(customers, queries()[k++ % queries().size()]);
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_PlainContains)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchCustomers)->Unit(benchmark::kMicrosecond);

} // namespace

// The two names have to match the registered benchmark functions; the first is divided by the
// second and held against 2.0.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return bench::runAndReportRatio(argc, argv, "one keystroke of customer search over 20,000 customers, matchCustomers / QString::contains",
                                    "BM_MatchCustomers", "BM_PlainContains", 2.0);
}
