// Reading the live order list: 500 cloud orders as the board reads them (helpers and order
// predicates) against the JSON parse of the same text, measured in the same run. The board
// re-reads every order on each refresh and timer tick, so reading must not cost more than
// decoding did.

#include "base/format.h"
#include "base/money.h"
#include "cloud/courier_arrival.h"
#include "domain/distance.h"
#include "domain/order_board_keys.h"
#include "domain/order_facts.h"
#include "domain/order_timer.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <cstdio>
#include <string_view>

#include <unistd.h>
#include <map>
#include <random>
#include <string>

namespace {

// The fixed "now" for both the generated timestamps and the helpers that take a time. With the
// wall clock instead, countdowns and timers would take other branches from one run to the next.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate);

// Offset in seconds from kNow, negative for the past. kNow is UTC, so the text ends in Z:
// isoAt(300) gives 2025-03-05T09:05:00.000Z.
std::string isoAt(qint64 secondsFromNow)
{
    return kNow.addSecs(secondsFromNow).toString(Qt::ISODateWithMs).toStdString();
}

// A day's worth of orders in the mix a busy restaurant sees: marketplace and phone orders in
// every stage, some awaiting a decision, some fulfilled by the marketplace, a few returning.
std::string makeOrdersText(int count)
{
    // A fixed seed, with values reduced by % and not by a library distribution, keeps the orders
    // the same from run to run. Adding or moving a draw changes every order after it.
    std::mt19937 random(20250305);
    const auto pick = [&](auto const& list) { return list[random() % std::size(list)]; };
    // Repeated entries are weights: CREATED fills 3 of the 12 places, so about a quarter of the
    // orders get it. YEMEKSEPETI has 2 of the 6 sources in the same way.
    const char* statuses[] = {
        "CREATED",   "CREATED",  "CREATED", "SCHEDULED", "OFFERED", "ASSIGNED", "EN_ROUTE_TO_PICKUP", "AT_PICKUP", "PICKED_UP", "EN_ROUTE_TO_DROPOFF",
        "DELIVERED", "CANCELLED"};
    const char* sources[] = {"UBER_EATS", "YEMEKSEPETI", "MIGROS_YEMEK", "MANUAL", "ORDER_SITE", "YEMEKSEPETI"};
    const char* methods[] = {"NONE", "CASH", "POS"};
    const char* products[] = {"Adana Dürüm", "Tavuk Şiş Porsiyon", "Mercimek Çorbası", "İskender", "Lahmacun", "Ayran", "Künefe"};
    const char* options[] = {"Acı", "Soğan", "Ketçap", "Mayonez", "Ekstra Peynir", "Domates"};
    const char* streets[] = {"Moda Cd.", "Bağdat Cd.", "İstiklal Cd.", "Şair Nedim Sk.", "Ihlamurdere Cd."};

    Json orders = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string source = pick(sources);
        const std::string status = pick(statuses);
        // Between 0 and 5,399 seconds before kNow, and the other times hang on it. An order
        // created at -600 has a decision deadline at -300, already past, and a readyAt at +600,
        // still ahead.
        const qint64 created = -static_cast<qint64>(random() % 5400);
        Json o;
        o["id"] = "ord_" + std::to_string(100000 + i) + "_7f3a9c";
        // Every 17th order has a null code, so the label is also read for orders without one.
        o["displayCode"] = i % 17 == 0 ? Json() : Json("A" + std::to_string(1000 + i));
        o["restaurantId"] = "rst_42";
        o["centerId"] = "cen_7";
        o["fulfillingCenterId"] = i % 5 == 0 ? Json("cen_9") : Json();
        o["status"] = status;
        o["source"] = source;
        // Manual orders have no decision at all. Of the others, those with i divisible by 6 are
        // pending and the rest accepted.
        o["marketplaceDecision"] = source == "MANUAL" ? Json() : Json(i % 6 == 0 ? "PENDING" : "ACCEPTED");
        o["marketplaceDecisionDeadlineAt"] = isoAt(created + 300);
        o["marketplaceStoreName"] = source == "MANUAL" ? "" : "Kadıköy Şube";
        // These two keys are missing from other orders, whereas fields such as preparedAt are
        // present but null, so the readers meet both kinds of gap. i is a multiple of 3 here:
        // order 3 would be Picking and order 6 Shipped.
        if (source == "UBER_EATS" && i % 3 == 0) {
            o["marketplaceFulfillment"] = "MARKETPLACE_COURIER";
            o["marketplacePackageStatus"] = i % 2 ? "Picking" : "Shipped";
        }
        o["createdAt"] = isoAt(created);
        o["readyAt"] = isoAt(created + 1200);
        o["isScheduled"] = status == "SCHEDULED";
        o["preparedAt"] = i % 3 == 0 ? Json(isoAt(created + 900)) : Json();
        o["pickedUpAt"] = status == "PICKED_UP" || status == "EN_ROUTE_TO_DROPOFF" ? Json(isoAt(created + 1500)) : Json();
        o["preparationTimeEditable"] = i % 9 != 0;
        o["activeCourierId"] = status == "CREATED" || status == "SCHEDULED" ? Json() : Json("cou_" + std::to_string(i % 23));
        o["courierRating"] = status == "DELIVERED" && i % 2 ? Json(5) : Json();
        o["sharedToPool"] = false;
        o["splitGroupId"] = Json();
        o["courierPoolPublishedAt"] = Json();
        o["collectionMethod"] = pick(methods);
        o["collectionAmountKurus"] = 10000 + static_cast<int>(random() % 90000);
        o["orderAmountKurus"] = 10000 + static_cast<int>(random() % 90000);
        o["deliveryFeeKurus"] = 2500;
        // Every fourth order has no route distance, only the pickup and dropoff points; the others
        // get 300 to 9,299 metres.
        o["routeDistanceMeters"] = i % 4 == 0 ? Json() : Json(300 + static_cast<int>(random() % 9000));
        o["pickup"] = {{"point", {{"latitude", 40.9903}, {"longitude", 29.0290}}}};
        // The point is drawn from a square just under 0.05 degrees wide: random() % 1000 / 20000.0
        // runs from 0 to 0.04995.
        o["dropoff"] = {{"fullText", std::string(pick(streets)) + " No:" + std::to_string(1 + i % 90) + " D:" + std::to_string(1 + i % 12)
                                         + ", Kadıköy/İstanbul"},
                        {"point", {{"latitude", 40.98 + (random() % 1000) / 20000.0}, {"longitude", 29.02 + (random() % 1000) / 20000.0}}},
                        {"deliveryNote", i % 4 ? "" : "Zili çalmayın, kapıya bırakın"}};
        o["customer"] = {{"fullName", "Müşteri " + std::to_string(i)}, {"phone", "+90555" + std::to_string(1000000 + i)}};
        if (status == "PICKED_UP" && i % 7 == 0)
            o["returnFlow"] = {{"status", "RETURN_REQUESTED"}};
        Json items = Json::array();
        // One to four lines per order, with k % 3 options each. An order with i = 3 has four lines
        // carrying 0, 1, 2 and 0 options, and the second option of the third line is marked
        // removed.
        for (int k = 0; k < 1 + i % 4; ++k) {
            Json item = {{"productName", pick(products)}, {"quantity", 1 + k % 2}, {"unitPriceKurus", 15000 + k * 1000}};
            Json opts = Json::array();
            for (int m = 0; m < k % 3; ++m)
                opts.push_back({{"name", pick(options)}, {"quantity", 1 + m}, {"removed", m == 1}});
            item["options"] = opts;
            item["note"] = k == 0 && i % 5 == 0 ? "Az pişmiş" : "";
            items.push_back(item);
        }
        o["items"] = items;
        orders.push_back(o);
    }
    // Returned as text, so that parsing has real input to work on; the rows sit under "orders",
    // the key the reading benchmark asks for.
    return Json {{"orders", orders}}.dump();
}

// Built on the first call and kept. Both benchmarks call it before their loops, so generating the
// orders is never timed and both work on the same text.
const std::string& ordersText()
{
    static const std::string text = makeOrdersText(500);
    return text;
}

// The denominator of the ratio. The parsed tree is local to the loop body, so each iteration pays
// for freeing it as well as for building it.
void BM_ParseOrders(benchmark::State& state)
{
    const std::string& text = ordersText();
    for (auto _ : state) {
        Json parsed = Json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// What one refresh of the board reads of every order: its tab and column, the status text and
// timer, the decision countdown, the card's texts and the actions offered.
void BM_ReadOrdersThroughHelpers(benchmark::State& state)
{
    // Parsed once, outside the loop, so the timed part holds the reading alone.
    const Json parsed = Json::parse(ordersText());
    for (auto _ : state) {
        int offered = 0;
        for (const Json& order : core::rowsAt(parsed, "orders")) {
            benchmark::DoNotOptimize(domain::orderLabel(order));
            benchmark::DoNotOptimize(domain::orderStatus(order, kNow));
            benchmark::DoNotOptimize(domain::orderFilter(order, kNow));
            benchmark::DoNotOptimize(domain::boardColumn(order));
            benchmark::DoNotOptimize(domain::orderTimer(order, kNow));
            benchmark::DoNotOptimize(domain::decisionCountdown(order, kNow));
            benchmark::DoNotOptimize(domain::orderSourceName(order));
            benchmark::DoNotOptimize(domain::address(order));
            benchmark::DoNotOptimize(domain::collectionText(order));
            benchmark::DoNotOptimize(core::money(core::field(order, "orderAmountKurus")));
            benchmark::DoNotOptimize(domain::orderDistanceLabel(order));
            // Adding up the answers gives every predicate's result a use, and the sum then goes to
            // DoNotOptimize; unused results could let the compiler drop work that is meant to be
            // measured.
            offered += domain::canPrepare(order) + domain::canAdjustPreparation(order) + domain::canRequestCancellation(order)
                       + domain::canSplit(order) + domain::canRateCourier(order) + domain::showsCourier(order) + domain::readyForPickup(order, kNow);
        }
        benchmark::DoNotOptimize(offered);
    }
}

BENCHMARK(BM_ParseOrders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOrdersThroughHelpers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The names must match the registered functions, since BENCHMARK names a benchmark after its
    // function. The reading side comes first, as in the title, and 1.0 means no slower than the
    // parse.
    return bench::runAndReportRatio(argc, argv, "reading 500 orders through the helpers and predicates / parsing their JSON",
                                    "BM_ReadOrdersThroughHelpers", "BM_ParseOrders", 1.0);
}
