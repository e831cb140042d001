// Applying a refresh of the live orders: 500 active orders as the cloud answers them, parsed,
// read into rows, kept for the restaurant, ordered newest first by their creation instant and
// handed to a listener, against the plain JSON parse of the same answer in the same run. The
// workspace does this every 20 s and after every burst of realtime events, so applying must stay
// close to the cost of decoding.

#include "base/json.h"
#include "cloud/workspace.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QObject>

#include <random>
#include <string>

namespace {

std::string makeAnswerText(int count)
{
    std::mt19937 random(20250305);
    const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate);
    const char* statuses[] = {"CREATED", "SCHEDULED", "ASSIGNED", "AT_PICKUP", "PICKED_UP", "EN_ROUTE_TO_DROPOFF"};
    const char* sources[] = {"UBER_EATS", "YEMEKSEPETI", "MIGROS_YEMEK", "MANUAL", "ORDER_SITE"};
    const char* products[] = {"Adana Dürüm", "Tavuk Şiş Porsiyon", "Mercimek Çorbası", "İskender", "Lahmacun", "Ayran"};
    Json orders = Json::array();
    for (int i = 0; i < count; ++i) {
        const qint64 ageSeconds = static_cast<qint64>(random() % 5400);
        // The cloud writes instants with and without milliseconds and, from some services, with
        // an offset: the order must come from the instant, not the text.
        const QDateTime created = now.addSecs(-ageSeconds);
        std::string createdAt = i % 3 == 0 ? created.toOffsetFromUtc(3 * 3600).toString(Qt::ISODate).toStdString()
                                           : created.toString(i % 2 ? Qt::ISODateWithMs : Qt::ISODate).toStdString();
        Json o;
        o["id"] = "ord_" + std::to_string(100000 + i);
        o["restaurantId"] = i % 50 == 0 ? "rst_other" : "rst_42";
        o["centerId"] = "cen_7";
        o["status"] = statuses[random() % std::size(statuses)];
        o["source"] = sources[random() % std::size(sources)];
        o["version"] = 1 + static_cast<int>(random() % 9);
        o["createdAt"] = createdAt;
        o["activeCourierId"] = i % 3 ? Json("cou_" + std::to_string(i % 23)) : Json();
        o["orderAmountKurus"] = 10000 + static_cast<int>(random() % 90000);
        o["dropoff"] = {{"fullText", "Moda Cd. No:" + std::to_string(1 + i % 90) + ", Kadıköy/İstanbul"},
                        {"point", {{"latitude", 40.98 + (random() % 1000) / 20000.0}, {"longitude", 29.02 + (random() % 1000) / 20000.0}}}};
        o["customer"] = {{"fullName", "Müşteri " + std::to_string(i)}, {"phone", "+90555" + std::to_string(1000000 + i)}};
        Json items = Json::array();
        for (int k = 0; k < 1 + i % 4; ++k)
            items.push_back(
                {{"productName", products[random() % std::size(products)]}, {"quantity", 1 + k % 2}, {"unitPriceKurus", 15000 + k * 1000}});
        o["items"] = items;
        orders.push_back(o);
    }
    return Json {{"data", orders}}.dump();
}

const std::string& answerText()
{
    static const std::string text = makeAnswerText(500);
    return text;
}

void BM_ParseAnswer(benchmark::State& state)
{
    const std::string& text = answerText();
    for (auto _ : state) {
        Json parsed = Json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
}

void BM_ApplyRefresh(benchmark::State& state)
{
    const std::string& text = answerText();
    const QString restaurantId = QStringLiteral("rst_42");
    std::vector<cloud::Order> loaded;
    // A listener that reads what a board reads first: the newest order.
    QObject notifier;
    qint64 seen = 0;
    QObject::connect(&notifier, &QObject::objectNameChanged, &notifier, [&] { seen += loaded.empty() ? 0 : loaded.front().version.value_or(0); });
    int round = 0;
    for (auto _ : state) {
        const Json parsed = Json::parse(text);
        // What the workspace does with a loaded list: each order read into its record, then kept.
        loaded = cloud::restaurantActiveOrders(cloud::readRecordEntries<cloud::Order>(core::rowsAt(parsed, "data")).records, restaurantId);
        notifier.setObjectName(QString::number(++round));
    }
    benchmark::DoNotOptimize(seen);
}

BENCHMARK(BM_ParseAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runAndReportRatio(argc, argv, "applying a refresh of 500 active orders / parsing the answer", "BM_ApplyRefresh", "BM_ParseAnswer",
                                    2.0);
}
