/*
 * Pins how an order, given as JSON, is sorted into the list's filters and the board's columns, and
 * which countdown or timer text it shows. Each table row pairs an input with its exact result, and
 * a loop feeds the rows to the function under test. Where time matters it is passed in as an
 * argument, and most rows are built as offsets from one fixed instant, so results do not depend on
 * the machine's clock.
 */
#include "domain/order_board_keys.h"
#include "domain/order_timer.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;

namespace {

// Noon in Istanbul, three hours ahead of UTC; the clock texts in the timer table rely on that
// offset.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate);

// Negative offsets lie in the past. Milliseconds are kept because some rows sit one millisecond
// from a limit, such as 59'001 against 59'000.
QString iso(qint64 msFromNow)
{
    return kNow.addMSecs(msFromNow).toString(Qt::ISODateWithMs);
}

// Parses the base text anew on each call, so rows that share a base cannot affect one another.
Json withField(const char* base, const char* key, const QString& value)
{
    Json o = Json::parse(base);
    o[key] = value.toStdString();
    return o;
}

} // namespace

TEST(OrderBoardKeys, FilterAndColumnTable)
{
    struct Case {
        const char* order;
        OrderFilter filter;
        BoardColumn column;
    };
    // The two results may differ: boardColumn takes no time, and it gives finished orders a column
    // as well, so a delivered order with a preparedAt sits under ready. In both functions a
    // pending decision or a pickup outranks preparedAt.
    const Case cases[] = {
        {R"({"status":"PICKED_UP","returnFlow":{"status":"RETURN_REQUESTED"}})", OrderFilter::other, BoardColumn::transit},
        {R"({"status":"DELIVERED","returnFlow":{"status":"COMPLETED"}})", OrderFilter::finished, BoardColumn::preparing},
        {R"({"status":"CANCELLED","source":"YEMEKSEPETI","marketplaceDecision":"PENDING"})", OrderFilter::finished, BoardColumn::preparing},
        {R"({"status":"DELIVERED","preparedAt":"2025-03-05T08:00:00Z"})", OrderFilter::finished, BoardColumn::ready},
        {R"({"status":"CREATED","source":"YEMEKSEPETI","marketplaceDecision":"PENDING","preparedAt":"2025-03-05T08:00:00Z"})", OrderFilter::pending,
         BoardColumn::pending},
        {R"({"status":"PICKED_UP","preparedAt":"2025-03-05T08:00:00Z"})", OrderFilter::transit, BoardColumn::transit},
        {R"({"status":"EN_ROUTE_TO_DROPOFF"})", OrderFilter::transit, BoardColumn::transit},
        {R"({"status":"CREATED","preparedAt":"2025-03-05T08:00:00Z"})", OrderFilter::ready, BoardColumn::ready},
        {R"({"status":"ASSIGNED","preparedAt":"2025-03-05T08:00:00Z"})", OrderFilter::ready, BoardColumn::ready},
        // automatically ready: ready for the list, still preparing on the board
        {R"({"status":"CREATED","readyAt":"2025-03-05T08:59:00Z"})", OrderFilter::ready, BoardColumn::preparing},
        {R"({"status":"CREATED","readyAt":"2025-03-05T09:01:00Z"})", OrderFilter::preparing, BoardColumn::preparing},
        {R"({})", OrderFilter::preparing, BoardColumn::preparing},
    };
    for (const auto& c : cases) {
        const Json o = Json::parse(c.order);
        EXPECT_EQ(orderFilter(o, kNow), c.filter) << c.order;
        EXPECT_EQ(boardColumn(o), c.column) << c.order;
    }
}

TEST(OrderBoardKeys, KeysAndColumns)
{
    // Listed in the numeric order of OrderFilter, since the loop casts the index to the enum;
    // reordering only one of them breaks the match.
    const char* keys[] = {"ALL", "PENDING", "PREPARING", "READY", "TRANSIT", "OTHER", "FINISHED"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(orderFilterKey(static_cast<OrderFilter>(i)), QString::fromLatin1(keys[i]));
        EXPECT_EQ(orderFilterFromKey(QString::fromLatin1(keys[i])), static_cast<OrderFilter>(i));
    }
    // Keys are case-sensitive, and an unknown one gives an empty optional rather than a default
    // filter.
    EXPECT_FALSE(orderFilterFromKey(QStringLiteral("ready")).has_value());

    const auto& columns = boardColumns();
    const std::tuple<const char*, const char*, StatusTone> expected[] = {
        {"PENDING", "Onay Bekleyen", StatusTone::warning},
        {"PREPARING", "Hazırlanıyor", StatusTone::info},
        {"READY", "Hazır", StatusTone::success},
        {"TRANSIT", "Yolda", StatusTone::neutral},
    };
    // The loop is bounded by the real column table and indexes expected with the same i, so a new
    // column needs a row above as well.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].idText(), QString::fromLatin1(std::get<0>(expected[i])));
        EXPECT_EQ(columns[i].titleText(), QString::fromUtf8(std::get<1>(expected[i])));
        EXPECT_EQ(columns[i].tone, std::get<2>(expected[i]));
        // Compares addresses, not values: the lookup must hand out the very entry of the shared
        // table, not a copy.
        EXPECT_EQ(&boardColumnInfo(columns[i].column), &columns[i]);
    }
}

TEST(DecisionCountdown, DeadlineTable)
{
    struct Case {
        qint64 msBeforeDeadline;
        bool expired;
        const char* text;
        StatusTone tone;
    };
    // Remaining time is rounded up to whole seconds: 90'500 ms becomes 91 s, shown as 1:31. The
    // tone follows the rounded value, so 59'001 ms still gets the warning tone and 59'000 ms turns
    // to danger. Expiry includes the deadline itself, and minutes run past 59 instead of turning
    // into hours.
    const Case cases[] = {
        {90'500, false, "1:31 içinde karar verin", StatusTone::warning},
        {60'000, false, "1:00 içinde karar verin", StatusTone::warning},
        {59'001, false, "1:00 içinde karar verin", StatusTone::warning}, // a started second counts
        {59'000, false, "0:59 içinde karar verin", StatusTone::danger},
        {1, false, "0:01 içinde karar verin", StatusTone::danger},
        {0, true, "Süre doldu · Yemeksepeti iptal edebilir", StatusTone::danger},
        {-5'000, true, "Süre doldu · Yemeksepeti iptal edebilir", StatusTone::danger},
        {3'600'000, false, "60:00 içinde karar verin", StatusTone::warning},
    };
    for (const auto& c : cases) {
        const auto reading = decisionDeadline(Json(iso(c.msBeforeDeadline).toStdString()), kNow);
        ASSERT_TRUE(reading.has_value()) << c.msBeforeDeadline;
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(*reading, (CountdownReading {c.expired, QString::fromUtf8(c.text), c.tone})) << c.msBeforeDeadline;
    }
    // A null or unparsable deadline means no reading at all, not an expired one.
    EXPECT_FALSE(decisionDeadline(Json(), kNow).has_value());
    EXPECT_FALSE(decisionDeadline(Json("soon"), kNow).has_value());
}

TEST(DecisionCountdown, OnlyForOrdersAwaitingADecision)
{
    const char* pending = R"({"status":"CREATED","source":"YEMEKSEPETI","marketplaceDecision":"PENDING"})";
    const char* accepted = R"({"status":"CREATED","source":"YEMEKSEPETI","marketplaceDecision":"ACCEPTED"})";
    // Both orders get the same valid deadline, 30 seconds ahead, so the decision alone makes the
    // difference.
    EXPECT_TRUE(decisionCountdown(withField(pending, "marketplaceDecisionDeadlineAt", iso(30'000)), kNow).has_value());
    EXPECT_FALSE(decisionCountdown(withField(accepted, "marketplaceDecisionDeadlineAt", iso(30'000)), kNow).has_value());
    EXPECT_FALSE(decisionCountdown(withField(pending, "marketplaceDecisionDeadlineAt", QStringLiteral("x")), kNow).has_value());
    EXPECT_FALSE(decisionCountdown(Json::parse(pending), kNow).has_value());
}

TEST(OrderTimer, ReadingTable)
{
    struct Case {
        Json order;
        std::optional<TimerReading> expected;
    };
    const char* pending = R"({"status":"CREATED","source":"YEMEKSEPETI","marketplaceDecision":"PENDING"})";
    const char* preparing = R"({"status":"CREATED"})";
    const char* scheduled = R"({"status":"CREATED","isScheduled":true})";
    const char* ready = R"({"status":"ASSIGNED"})";
    const char* transit = R"({"status":"PICKED_UP"})";
    using T = TimerReading;
    // Minutes are cut, not rounded, so 4 min 59 s reads 4 dk. A countdown is first cut to whole
    // seconds: 1'000 ms is still time left, while 999 ms becomes zero and already counts as late.
    // Ready orders turn to warning at ten minutes, and 21:05Z shows as 00:05 because Istanbul is
    // already in the next day. An empty returnFlow object is enough to remove the timer.
    const Case cases[] = {
        // waiting for a decision
        {withField(pending, "createdAt", iso(-4 * 60'000 - 59'000)), T {QStringLiteral("4 dk bekliyor"), StatusTone::warning}},
        {withField(pending, "createdAt", iso(-5 * 60'000)), T {QStringLiteral("5 dk bekliyor"), StatusTone::danger}},
        {Json::parse(pending), std::nullopt},
        // preparing, counting down to the planned ready time
        {withField(preparing, "readyAt", iso(4 * 60'000 + 59'000)), T {QStringLiteral("4 dk kaldı"), StatusTone::warning}},
        {withField(preparing, "readyAt", iso(5 * 60'000)), T {QStringLiteral("5 dk kaldı"), StatusTone::info}},
        {withField(preparing, "readyAt", iso(1'000)), T {QStringLiteral("<1 dk kaldı"), StatusTone::warning}},
        {withField(preparing, "readyAt", iso(999)), T {QStringLiteral("<1 dk gecikti"), StatusTone::warning}},
        {withField(preparing, "readyAt", iso(-30'000)), T {QStringLiteral("<1 dk gecikti"), StatusTone::warning}},
        {withField(preparing, "readyAt", iso(-5 * 60'000)), T {QStringLiteral("5 dk gecikti"), StatusTone::danger}},
        {withField(preparing, "readyAt", iso(-125 * 60'000)), T {QStringLiteral("2 sa 5 dk gecikti"), StatusTone::danger}},
        {Json::parse(preparing), std::nullopt},
        // scheduled orders more than an hour away show their ready clock in Istanbul time
        {withField(scheduled, "readyAt", iso(61 * 60'000)), T {QStringLiteral("Planlı · 13:01"), StatusTone::info}},
        {withField(scheduled, "readyAt", iso(3'600'000)), T {QStringLiteral("1 sa kaldı"), StatusTone::info}},
        {withField(scheduled, "readyAt", iso(59 * 60'000)), T {QStringLiteral("59 dk kaldı"), StatusTone::info}},
        // ready
        {withField(ready, "preparedAt", iso(-9 * 60'000 - 59'000)), T {QStringLiteral("Hazır 11:50"), StatusTone::success}},
        {withField(ready, "preparedAt", iso(-10 * 60'000)), T {QStringLiteral("Hazır 11:50"), StatusTone::warning}},
        {withField(ready, "preparedAt", QStringLiteral("2025-03-04T21:05:00Z")), T {QStringLiteral("Hazır 00:05"), StatusTone::warning}},
        {withField(ready, "preparedAt", QStringLiteral("sometime")), std::nullopt},
        // on the way
        {withField(transit, "pickedUpAt", iso(-12 * 60'000)), T {QStringLiteral("12 dk yolda"), StatusTone::neutral}},
        {Json::parse(transit), std::nullopt},
        // finished or returning
        {withField(R"({"status":"DELIVERED"})", "pickedUpAt", iso(-60'000)), std::nullopt},
        {withField(R"({"status":"PICKED_UP","returnFlow":{}})", "pickedUpAt", iso(-60'000)), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orderTimer(c.order, kNow), c.expected) << c.order.dump();
}

TEST(OrderTimer, SpanTable)
{
    // Shows at most two neighbouring units: 1500 minutes is 1 day 1 hour, while in 1441 the odd
    // minute is dropped. The sign is ignored, so -125 reads like 125.
    const std::pair<double, const char*> cases[] = {
        {0, "<1 dk"},    {0.99, "<1 dk"},          {1, "1 dk"},           {59.9, "59 dk"}, {60, "1 sa"},
        {120, "2 sa"},   {125, "2 sa 5 dk"},       {1439, "23 sa 59 dk"}, {1440, "1 gün"}, {1500, "1 gün 1 sa"},
        {1441, "1 gün"}, {2 * 1440 + 59, "2 gün"}, {-125, "2 sa 5 dk"},   {-0.5, "<1 dk"},
    };
    for (const auto& [minutes, expected] : cases)
        EXPECT_EQ(span(static_cast<qint64>(minutes * 60'000)), QString::fromUtf8(expected)) << minutes;
    // The lowest qint64 has no positive counterpart, so plain negation would overflow; the test
    // asks only that some text comes back.
    EXPECT_FALSE(span(std::numeric_limits<qint64>::min()).isEmpty());
}
