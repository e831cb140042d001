// Paging the sales summary's orders: 10,000 order rows arriving in pages of 100, each page parsed
// and appended to the rows on screen (kept once each by id, the new rows handed to the view), beside
// a plain parse of the same pages, measured in the same run. The view appends page after page,
// so keeping the rows must cost no more than reading them: target a ratio of at most 2.

#include "base/json.h"
#include "domain/statements/sales_model.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr int kPage = 100;

std::size_t g_distinctRows = 0;

// The pages as the cloud sends them: the summary's orders part with its total. New orders arrive
// while the user pages: after every tenth page two more sit on top of the list, so the pages that
// follow start two rows earlier than the one before ended.
const std::vector<std::string>& pageTexts()
{
    static const std::vector<std::string> pages = [] {
        std::set<int> distinct;
        std::mt19937 random(20250305);
        const char* sources[] = {"UBER_EATS", "YEMEKSEPETI", "GETIR_YEMEK", "MIGROS_YEMEK", "ORDER_SITE", "MANUAL"};
        const char* methods[] = {"ONLINE", "CASH", "CARD", "MEAL_CARD"};
        const char* outcomes[] = {"DELIVERED", "DELIVERED", "DELIVERED", "CANCELLED", "RETURNED", "OPEN"};
        std::vector<std::string> out;
        for (int page = 0; page < kRows / kPage; ++page) {
            Json items = Json::array();
            const int first = page * kPage - 2 * (page / 10);
            for (int i = first; i < first + kPage; ++i) {
                distinct.insert(i);
                const std::string source = sources[random() % std::size(sources)];
                items.push_back(
                    {{"id", "ord_" + std::to_string(100000 + i) + "_7f3a9c"},
                     {"displayCode", "TGO-" + std::to_string(5000 + i)},
                     {"status", "DELIVERED"},
                     {"source", source},
                     {"storeName", source == "MANUAL" ? Json(nullptr) : Json("Trendyol Go Kadıköy")},
                     {"createdAt", "2025-03-05T08:" + std::to_string(10 + i % 50) + ":00.000Z"},
                     {"amountKurus", 4500 + qint64(random() % 90000)},
                     {"paymentDetail", {{"method", methods[random() % std::size(methods)]}, {"where", "DOOR"}, {"mealCardBrand", "Multinet"}}},
                     {"fulfillment", "COURIER"},
                     {"outcome", outcomes[random() % std::size(outcomes)]}});
            }
            out.push_back(Json {{"orders", {{"items", items}, {"total", kRows}}}}.dump());
        }
        g_distinctRows = distinct.size();
        return out;
    }();
    return pages;
}

void BM_ParsePages(benchmark::State& state)
{
    const auto& pages = pageTexts();
    for (auto _ : state) {
        std::size_t rows = 0;
        for (const std::string& text : pages) {
            Json page = core::parseJson(text);
            rows += page["orders"]["items"].size();
            benchmark::DoNotOptimize(page);
        }
        benchmark::DoNotOptimize(rows);
    }
}

void BM_ParseAndAppendPages(benchmark::State& state)
{
    const auto& pages = pageTexts();
    const domain::SalesOrderIds firstPage; // the first page is one of the pages here
    for (auto _ : state) {
        domain::SalesOrderPages kept;
        kept.startKey(QStringLiteral("rest-1|period=TODAY|0"));
        std::size_t onScreen = 0;
        for (const std::string& text : pages) {
            kept.append(core::parseJson(text), firstPage);
            // What the view reads: the rows it does not hold yet.
            for (std::size_t i = onScreen; i < kept.rows().size(); ++i)
                benchmark::DoNotOptimize(kept.rows()[i]["displayCode"]);
            onScreen = kept.rows().size();
        }
        if (onScreen != g_distinctRows)
            state.SkipWithError("rows were lost or kept twice");
    }
}

BENCHMARK(BM_ParsePages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndAppendPages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runAndReportRatio(argc, argv, "parsing and appending 10,000 sales orders in pages of 100 / parsing the pages",
                                    "BM_ParseAndAppendPages", "BM_ParsePages", 2.0);
}
