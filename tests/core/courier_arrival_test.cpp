/*
 * Checks the wording shown for a courier's arrival and for the lines of an order. The arrival
 * tests build an order and an estimate from small JSON records, pass both with a fixed current
 * time to the copy functions, and compare the resulting label and value. Whether there is any copy
 * depends on the order's status and courier; the estimate then supplies the minutes if it is fresh
 * and fits the order. The order line tests compare titles and details first with fixed text, then
 * between a raw JSON line and the same line read into an order.
 */
#include "base/json.h"
#include "cloud/courier_arrival.h"
#include "cloud/order.h"

#include <gtest/gtest.h>

using namespace core;
using namespace cloud;

namespace {

// Used both as the current time and as the base for generatedAt, so the age of an estimate does
// not depend on when the tests run.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate);

// Builds an estimate for order o1. The defaults, ten seconds old and from courier k1, make it
// usable for an order from orderIn, so a case overrides just what it tests. A negative ageSeconds
// puts generatedAt after kNow. The duration is Json so that a case can pass a string or null. If
// the record is refused, value() throws and the test fails.
CourierArrival arrival(const char* status, const char* target, Json duration, qint64 ageSeconds = 10, const char* courier = "k1")
{
    return CourierArrival::fromJson(Json {{"orderId", "o1"},
                                          {"courierId", courier},
                                          {"generatedAt", kNow.addSecs(-ageSeconds).toString(Qt::ISODate).toStdString()},
                                          {"status", status},
                                          {"target", target},
                                          {"durationSeconds", duration}})
        .record.value();
}

Order order(const Json& json)
{
    return Order::fromJson(json).record.value();
}

// The ids match the defaults of arrival(), so the two pair up unless a case changes the courier.
Order orderIn(const char* status)
{
    return order(Json {{"id", "o1"}, {"activeCourierId", "k1"}, {"status", status}});
}

// Gives the raw JSON of both inputs for a failure message, since the table's cases have no names.
std::string described(const Order& order, const std::optional<CourierArrival>& arrival)
{
    return order.raw.dump() + ' ' + (arrival ? arrival->raw.dump() : "none");
}

} // namespace

TEST(CourierArrival, CopyTable)
{
    struct Case {
        Order order;
        std::optional<CourierArrival> arrival;
        std::optional<CourierArrivalCopy> expected;
        const char* text;
    };
    // The expected result when the courier is still on the way to the restaurant but no usable
    // estimate exists.
    const CourierArrivalCopy calculating(QStringLiteral("Divavudaa"), QStringLiteral("Hesaplanıyor"));
    // Minutes round up and are at least one: 61 seconds give 2, 120 give 2, 120.5 give 3 and 0
    // gives 1, while 1e300 stops at 1000000000. An estimate 120 seconds old, or 120 seconds ahead,
    // still counts; at 121 seconds it does not, nor does one with a text duration or another
    // courier. AT_PICKUP reads "Şimdi" whatever the estimate says. After pickup an estimate aimed
    // at the restaurant is ignored. Finished orders, and orders with a missing or empty courier
    // id, get no copy.
    const Case cases[] = {
        {orderIn("ASSIGNED"), arrival("AVAILABLE", "RESTAURANT", 61), CourierArrivalCopy(QStringLiteral("Divavudaa"), QStringLiteral("2 dk")),
         "Divavudaa 2 dk"},
        {orderIn("ASSIGNED"), arrival("AVAILABLE", "RESTAURANT", 0), CourierArrivalCopy(QStringLiteral("Divavudaa"), QStringLiteral("1 dk")),
         "Divavudaa 1 dk"},
        {orderIn("ASSIGNED"), arrival("AVAILABLE", "RESTAURANT", 120), CourierArrivalCopy(QStringLiteral("Divavudaa"), QStringLiteral("2 dk")),
         "Divavudaa 2 dk"},
        {orderIn("ASSIGNED"), arrival("AVAILABLE", "RESTAURANT", 120.5), CourierArrivalCopy(QStringLiteral("Divavudaa"), QStringLiteral("3 dk")),
         "Divavudaa 3 dk"},
        {orderIn("ASSIGNED"), arrival("AVAILABLE", "RESTAURANT", 1e300),
         CourierArrivalCopy(QStringLiteral("Divavudaa"), QStringLiteral("1000000000 dk")), "Divavudaa 1000000000 dk"},
        {orderIn("ASSIGNED"), arrival("AVAILABLE", "RESTAURANT", "61"), calculating, "Divavudaa varış hesaplanıyor"},
        {orderIn("ASSIGNED"), arrival("AVAILABLE", "RESTAURANT", 61, 121), calculating, "Divavudaa varış hesaplanıyor"},
        {orderIn("ASSIGNED"), arrival("AVAILABLE", "RESTAURANT", 61, 120), CourierArrivalCopy(QStringLiteral("Divavudaa"), QStringLiteral("2 dk")),
         "Divavudaa 2 dk"},
        {orderIn("ASSIGNED"), arrival("AVAILABLE", "RESTAURANT", 61, -120), CourierArrivalCopy(QStringLiteral("Divavudaa"), QStringLiteral("2 dk")),
         "Divavudaa 2 dk"},
        {orderIn("ASSIGNED"), arrival("AVAILABLE", "RESTAURANT", 61, 10, "k2"), calculating, "Divavudaa varış hesaplanıyor"},
        {orderIn("ASSIGNED"), std::nullopt, calculating, "Divavudaa varış hesaplanıyor"},
        {orderIn("ASSIGNED"), arrival("ARRIVED", "CUSTOMER", Json()), CourierArrivalCopy(QStringLiteral("Divavudaa"), QStringLiteral("Şimdi")),
         "Divavudaa şimdi"},
        {orderIn("AT_PICKUP"), arrival("AVAILABLE", "RESTAURANT", 600), CourierArrivalCopy(QStringLiteral("Divavudaa"), QStringLiteral("Şimdi")),
         "Divavudaa şimdi"},
        {orderIn("AT_PICKUP"), std::nullopt, CourierArrivalCopy(QStringLiteral("Divavudaa"), QStringLiteral("Şimdi")), "Divavudaa şimdi"},
        {orderIn("PICKED_UP"), arrival("AVAILABLE", "RESTAURANT", 300), CourierArrivalCopy(QStringLiteral("Teslime"), QStringLiteral("Hesaplanıyor")),
         "Teslime varış hesaplanıyor"},
        {orderIn("EN_ROUTE_TO_DROPOFF"), arrival("AVAILABLE", "CUSTOMER", 300), CourierArrivalCopy(QStringLiteral("Teslime"), QStringLiteral("5 dk")),
         "Teslime 5 dk"},
        {orderIn("DELIVERED"), arrival("AVAILABLE", "RESTAURANT", 61), std::nullopt, ""},
        {orderIn("DELIVERED"), std::nullopt, std::nullopt, ""},
        {orderIn("CANCELLED"), arrival("ARRIVED", "RESTAURANT", Json()), std::nullopt, ""},
        {order(Json {{"id", "o1"}, {"status", "ASSIGNED"}}), arrival("AVAILABLE", "RESTAURANT", 61), std::nullopt, ""},
        {order(Json {{"id", "o1"}, {"activeCourierId", ""}}), arrival("AVAILABLE", "RESTAURANT", 61), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto copy = orderCourierArrivalCopy(c.order, c.arrival, kNow);
        // Compares optionals, so a case that expects no copy fails if one is returned.
        EXPECT_EQ(copy, c.expected) << described(c.order, c.arrival);
        if (copy) {
            // The sentence form is checked apart from the value because it differs: "Hesaplanıyor"
            // becomes "varış hesaplanıyor" and "Şimdi" becomes "şimdi".
            EXPECT_EQ(copy->text(), QString::fromUtf8(c.text));
        }
    }
}

TEST(CourierArrival, CardCopyOnlyBeforePickup)
{
    // The table above turns a 300 second customer estimate into "5 dk" for an order on its way to
    // dropoff, so the missing card copy below comes from the order and not from the estimate.
    const CourierArrival fresh = arrival("AVAILABLE", "CUSTOMER", 300);
    EXPECT_FALSE(restaurantCourierArrivalCopy(orderIn("PICKED_UP"), fresh, kNow).has_value());
    EXPECT_FALSE(restaurantCourierArrivalCopy(orderIn("EN_ROUTE_TO_DROPOFF"), fresh, kNow).has_value());
    EXPECT_FALSE(restaurantCourierArrivalCopy(orderIn("DELIVERED"), fresh, kNow).has_value());
    EXPECT_FALSE(restaurantCourierArrivalCopy(orderIn("CANCELLED"), fresh, kNow).has_value());
    EXPECT_FALSE(restaurantCourierArrivalCopy(order(Json {{"id", "o1"}, {"status", "ASSIGNED"}}), fresh, kNow).has_value());
    const auto copy = restaurantCourierArrivalCopy(orderIn("EN_ROUTE_TO_PICKUP"), arrival("AVAILABLE", "RESTAURANT", 240), kNow);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->text(), QStringLiteral("Divavudaa 4 dk"));
}

TEST(CourierArrival, ArrivalForPicksTheOrdersFirstRecord)
{
    const RecordList<CourierArrival> arrivals = readRecordList<CourierArrival>(Json::array({
        Json {{"orderId", "o2"}, {"courierId", "a"}},
        Json {{"orderId", "o1"}, {"courierId", "b"}},
        Json {{"orderId", "o1"}, {"courierId", "c"}},
        Json {{"courierId", "d"}},
    }));
    // Entries are counted from zero, so entry 3 is the fourth. It is reported and the others are
    // still read, though they have no status or duration.
    EXPECT_EQ(arrivals.problems, QStringList {QStringLiteral("entry 3: no orderId")}) << "an estimate of no order is none";
    // Two records belong to o1, and the earlier one, from b, wins.
    EXPECT_EQ(arrivalFor(arrivals.records, order(Json {{"id", "o1"}}))->courierId, QStringLiteral("b"));
    EXPECT_FALSE(arrivalFor(arrivals.records, order(Json {{"id", "o9"}})).has_value());
    // An order numbered as a whole number meets its estimate numbered either way.
    const std::vector<CourierArrival> numbered {CourierArrival::fromJson(Json {{"orderId", 42}, {"courierId", "e"}}).record.value()};
    EXPECT_EQ(arrivalFor(numbered, order(Json {{"id", "42"}}))->courierId, QStringLiteral("e"));
}

TEST(CourierArrival, CopiesCompareByTargetAndValue)
{
    EXPECT_EQ(CourierArrivalCopy(QStringLiteral("Teslime"), QStringLiteral("3 dk")),
              CourierArrivalCopy(QStringLiteral("Teslime"), QStringLiteral("3 dk")));
    EXPECT_NE(CourierArrivalCopy(QStringLiteral("Teslime"), QStringLiteral("3 dk")),
              CourierArrivalCopy(QStringLiteral("Divavudaa"), QStringLiteral("3 dk")));
    EXPECT_EQ(CourierArrivalCopy(QStringLiteral("Teslime"), QStringLiteral("3 dk")).toString(), QStringLiteral("Teslime 3 dk"));
}

TEST(OrderLines, TitleAndDetails)
{
    const Json line = Json::parse(R"({
        "productName": "  Köfte Dürüm ", "name": "x",
        "options": [
            {"name": "Ketçap", "quantity": 2},
            {"name": "Soğan", "removed": true},
            {"name": "   ", "quantity": 3},
            {"name": "Acı", "quantity": "1"},
            "not an option",
            {"name": "Domates", "quantity": 1, "removed": true},
            {"name": "Peynir", "quantity": 3, "removed": "true"}
        ],
        "note": "  az pişmiş  "
    })");
    // productName wins over name, and its outer spaces are trimmed.
    EXPECT_EQ(orderLineTitle(line), QStringLiteral("Köfte Dürüm"));
    // The rows come in a fixed order: options, removed, note. A quantity is written only above
    // one, so "Acı" with the text "1" has no prefix. Blank names and entries that are not objects
    // are skipped. Only a true boolean removes an option: "Peynir" has the text "true" and stays
    // among the options with its 3.
    const std::vector<OrderLineDetail> expected {
        {OrderLineDetailKind::options, QStringLiteral("2 × Ketçap, Acı, 3 × Peynir")},
        {OrderLineDetailKind::removed, QStringLiteral("Çıkar: Soğan, Domates")},
        {OrderLineDetailKind::note, QStringLiteral("Not: az pişmiş")},
    };
    EXPECT_EQ(orderLineDetails(line), expected);

    // A blank productName counts as missing and falls back to name.
    EXPECT_EQ(orderLineTitle(Json::parse(R"({"productName":"  ","name":"Ayran"})")), QStringLiteral("Ayran"));
    EXPECT_EQ(orderLineTitle(Json::parse(R"({"name":12})")), QStringLiteral("12"));
    // Blank option names and a blank note leave no rows at all, rather than rows with a bare
    // prefix.
    EXPECT_TRUE(orderLineDetails(Json::parse(R"({"productName":"Su","options":[{"name":" "}],"note":"  "})")).empty());
    const std::vector<OrderLineDetail> onlyRemoved {{OrderLineDetailKind::removed, QStringLiteral("Çıkar: Soğan")}};
    EXPECT_EQ(orderLineDetails(Json::parse(R"({"options":[{"name":"Soğan","removed":true}]})")), onlyRemoved);
}

// A line read into its order's record gives the title and details its document gives.
TEST(OrderLines, ARecordLineReadsAsItsDocument)
{
    // The first four repeat inputs whose exact results the test above fixes; the last has no
    // fields at all.
    const char* lines[] = {
        R"({"productName":"  Köfte Dürüm ","name":"x","options":[{"name":"Ketçap","quantity":2},{"name":"Soğan","removed":true},{"name":"   ","quantity":3},
            {"name":"Acı","quantity":"1"},"not an option",{"name":"Domates","quantity":1,"removed":true},{"name":"Peynir","quantity":3,"removed":"true"}],
            "note":"  az pişmiş  "})",
        R"({"productName":"  ","name":"Ayran"})",
        R"({"productName":"Su","options":[{"name":" "}],"note":"  "})",
        R"({"options":[{"name":"Soğan","removed":true}]})",
        R"({})",
    };
    for (const char* text : lines) {
        SCOPED_TRACE(text);
        const Json line = Json::parse(text);
        // The order is given nothing but its items, so readAny has to accept one without an id or
        // status.
        const Order order = Order::readAny(Json {{"items", Json::array({line})}});
        // Even the empty line must be kept as an item. Stopping here also keeps items[0] from
        // being read out of an empty list.
        ASSERT_EQ(order.items.size(), 1u);
        EXPECT_EQ(orderLineTitle(order.items[0]), orderLineTitle(line));
        EXPECT_EQ(orderLineDetails(order.items[0]), orderLineDetails(line));
    }
}
