/*
 * Checks how the shift, day closure, sales report and top-products records read JSON and write it
 * back. The round-trip tests build a record from a full document and compare the dumped texts, so
 * key order and written nulls count as much as the values. The tolerance tests feed empty or
 * mistyped input and expect defaults, empty optionals or skipped list elements rather than an
 * error. No test depends on a record built by another.
 */
#include "pos/models/reports.h"
#include "pos/models/shift.h"

#include "pos_test_support.h"

using namespace pos;
using pos_test::fixture;
using pos_test::parse;

TEST(PosShiftRecord, EmptyObjectAndMistypedValues)
{
    // The epoch and version start at 1, not 0, so a record read from nothing already has the
    // entity version {1, 1}.
    const PosShift empty = PosShift::fromJson(Json::object());
    EXPECT_EQ(empty.hubEpoch, 1);
    EXPECT_EQ(empty.version, 1);
    EXPECT_EQ(empty.status, PosShiftStatus::unknown);
    EXPECT_EQ(empty.openingCashKurus, 0);
    EXPECT_TRUE(empty.movements.isEmpty());
    EXPECT_EQ(empty.closedAt, std::nullopt);
    EXPECT_EQ(empty.countedCashKurus, std::nullopt);
    EXPECT_EQ(empty.entityVersion(), (PosEntityVersion {1, 1}));

    // Numeric text is not converted, so "3" leaves hubEpoch at 1, while real numbers are cut to
    // integers: 4.9 gives 4 and 1000.0 gives 1000. Lower-case "open" matches no status, and the
    // bare 1 in movements is dropped, leaving one movement.
    const PosShift odd = PosShift::fromJson(parse(R"({"hubEpoch":"3","version":4.9,"openingCashKurus":-250,
        "status":"open","closedAt":17,"countedCashKurus":"1000","expectedCashKurus":1000.0,
        "movements":[1,{"kind":"PAY_OUT","amountKurus":500}]})"));
    EXPECT_EQ(odd.hubEpoch, 1);
    EXPECT_EQ(odd.version, 4);
    EXPECT_EQ(odd.openingCashKurus, -250);
    EXPECT_EQ(odd.status, PosShiftStatus::unknown);
    EXPECT_EQ(odd.closedAt, std::nullopt);
    EXPECT_EQ(odd.countedCashKurus, std::nullopt);
    EXPECT_EQ(odd.expectedCashKurus, 1000);
    ASSERT_EQ(odd.movements.size(), 1);
    EXPECT_EQ(odd.movements[0], (PosCashMovement {QString(), PosCashMovementKind::payOut, 500, QString(), QString(), QString()}));
    EXPECT_EQ(PosShift::fromJson(parse(R"({"status":"CLOSED"})")).status, PosShiftStatus::closed);
    // The nullable reader separates a value that is no object, which gives no record, from an
    // empty object, which gives a record of defaults.
    EXPECT_FALSE(PosShift::fromJsonOrNull(parse("[]")).has_value());
    EXPECT_TRUE(PosShift::fromJsonOrNull(Json::object()).has_value());
}

TEST(PosShiftRecord, WrittenShiftReadsBackWithNullClosingFields)
{
    // The keys stand in the order the record writes them; moving one would fail the dump
    // comparison though the values agree. The amounts fit together: 50000 opening plus 10000 paid
    // in is the expected 60000, and 59000 counted leaves -1000.
    const Json wire = parse(
        R"({"id":"shift-1","restaurantId":"rest-7","hubId":"hub-1","hubEpoch":2,"businessDate":"2025-03-05",)"
        R"("status":"CLOSED","openedAt":"2025-03-05T09:00:00.000Z","openedByUserId":"u1","openingCashKurus":50000,)"
        R"("movements":[{"id":"m1","kind":"PAY_IN","amountKurus":10000,"reason":"Bozuk para","at":"2025-03-05T10:00:00.000Z","byUserId":"u1"}],)"
        R"("closedAt":"2025-03-05T23:00:00.000Z","closedByUserId":"u2","countedCashKurus":59000,)"
        R"("expectedCashKurus":60000,"differenceKurus":-1000,"note":null,"version":9,"updatedAt":"2025-03-05T23:00:00.000Z"})");
    const PosShift shift = PosShift::fromJson(wire);
    EXPECT_EQ(shift.toJson().dump(), wire.dump());
    EXPECT_EQ(PosShift::fromJson(shift.toJson()), shift);

    const Json emptyWritten = PosShift::fromJson(Json::object()).toJson();
    // The same 18 keys as in the full document above: the closing fields of an open shift are
    // written as null, not left out.
    EXPECT_EQ(emptyWritten.size(), 18u);
    for (const char* key : {"closedAt", "closedByUserId", "countedCashKurus", "expectedCashKurus", "differenceKurus", "note"})
        EXPECT_TRUE(emptyWritten.at(key).is_null()) << key;
    // An unknown status is written as empty text rather than null, and that text reads back as
    // unknown.
    EXPECT_EQ(emptyWritten["status"], "");
}

TEST(PosDayClosureRecord, RoundTripAndMissingSummary)
{
    const Json wire = fixture("day_closure.json");
    const PosDayClosure closure = PosDayClosure::fromJson(wire);
    // The fixture file must keep its keys in written order, as the texts are compared.
    EXPECT_EQ(closure.toJson().dump(2), wire.dump(2));
    EXPECT_EQ(closure.summary.cash.differenceKurus, -1000);
    EXPECT_EQ(closure.summary.byPayment[1].mealVoucherBrand, QStringLiteral("Multinet"));
    EXPECT_EQ(closure.summary.byOrderType[1].orderType, PosOrderType::takeaway);

    // Text in place of the summary object gives a default summary, so the nested members can be
    // used without a check.
    const PosDayClosure bare = PosDayClosure::fromJson(parse(R"({"summary":"none","fiscalZTotalKurus":"100"})"));
    EXPECT_EQ(bare.version, 1);
    EXPECT_EQ(bare.fiscalZTotalKurus, std::nullopt);
    EXPECT_EQ(bare.summary, PosDaySummary {});
    EXPECT_EQ(bare.summary.cash.countedKurus, std::nullopt);
    const Json written = bare.toJson();
    EXPECT_EQ(written.size(), 9u);
    // The sums start at 0, but the counted amount and its difference stay null: cash not yet
    // counted differs from a count of zero.
    EXPECT_EQ(written["summary"]["cash"].dump(),
              R"({"openingKurus":0,"cashSalesKurus":0,"payInKurus":0,"payOutKurus":0,"expectedKurus":0,"countedKurus":null,"differenceKurus":null})");
    EXPECT_EQ(written["summary"].size(), 17u);
}

TEST(PosSalesReportRecord, RoundTripAndDefaults)
{
    const Json wire = fixture("sales_report.json");
    const PosSalesReport report = PosSalesReport::fromJson(wire);
    EXPECT_EQ(report.toJson().dump(2), wire.dump(2));
    EXPECT_EQ(report.adjustments[0].kind, PosSalesAdjustmentKind::lineVoid);
    EXPECT_EQ(report.adjustments[1].method, PosPaymentMethod::onAccount);
    EXPECT_EQ(report.waiters[1].userId, std::nullopt);

    // The text "true" is not taken as a boolean, and an array in place of the open checks leaves
    // their defaults.
    const PosSalesReport empty = PosSalesReport::fromJson(parse(R"({"adjustmentsTruncated":"true","openChecks":[1]})"));
    EXPECT_EQ(empty.from, "");
    EXPECT_EQ(empty.totals, PosSalesTotals {});
    EXPECT_EQ(empty.openChecks, PosSalesOpenChecks {});
    EXPECT_FALSE(empty.adjustmentsTruncated);
    EXPECT_TRUE(empty.products.isEmpty());
}

TEST(PosSalesReportRecord, AdjustmentAndWaiterTolerance)
{
    // The method has three outcomes: absent or null gives nothing, a known text gives its value,
    // and any other value tried here gives unknown.
    struct Case {
        const char* json;
        std::optional<PosPaymentMethod> method;
        std::optional<qint64> quantity;
    };
    const Case cases[] = {
        {R"({"method":null,"quantity":"2"})", std::nullopt, std::nullopt}, {R"({"quantity":2})", std::nullopt, 2},
        {R"({"method":"XYZ"})", PosPaymentMethod::unknown, std::nullopt},  {R"({"method":4})", PosPaymentMethod::unknown, std::nullopt},
        {R"({"method":"CARD"})", PosPaymentMethod::card, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto adjustment = PosSalesAdjustment::fromJson(parse(c.json));
        EXPECT_EQ(adjustment.method, c.method);
        EXPECT_EQ(adjustment.quantity, c.quantity);
        EXPECT_EQ(adjustment.kind, PosSalesAdjustmentKind::unknown);
    }
    // Writing keeps that difference: an unrecognised method becomes empty text, an absent one
    // null.
    EXPECT_EQ(PosSalesAdjustment::fromJson(parse(R"({"method":"XYZ"})")).toJson()["method"], "");
    EXPECT_TRUE(PosSalesAdjustment::fromJson(Json::object()).toJson()["method"].is_null());
    EXPECT_EQ(PosSalesWaiter::fromJson(parse(R"({"userId":7,"name":"Mert"})")).userId, std::nullopt);
}

TEST(PosSalesReportRecord, DayHoursFillsTwentyFourRows)
{
    // Hours 25 and -1 lie outside the day and are dropped. The two rows for hour 14 are not added
    // up: the result is 2 checks and 200, not 3 and 300.
    const PosSalesReport report = PosSalesReport::fromJson(parse(R"({"hours":[
        {"hour":9,"checks":3,"netKurus":4500},{"hour":25,"checks":1,"netKurus":1},{"hour":-1,"checks":1,"netKurus":1},
        {"hour":14,"checks":1,"netKurus":100},{"hour":14,"checks":2,"netKurus":200}]})"));
    // The result has one row per hour, so the index is the hour.
    const auto hours = report.dayHours();
    ASSERT_EQ(hours.size(), 24);
    for (qint64 h = 0; h < 24; ++h) {
        SCOPED_TRACE(h);
        EXPECT_EQ(hours[h].hour, h);
        if (h == 9)
            EXPECT_EQ(hours[h], (PosSalesHour {9, 3, 4500}));
        else if (h == 14)
            EXPECT_EQ(hours[h], (PosSalesHour {14, 2, 200})); // the later row counts
        else
            EXPECT_EQ(hours[h], (PosSalesHour {h, 0, 0}));
    }
}

TEST(PosSalesReportRecord, TopProductsKeepsNonEmptyIdsWithDuplicates)
{
    // The empty id, the bare "b" and the numeric id are skipped. Both "a" entries stay, so the
    // list may not be treated as a set.
    const auto top = PosTopProducts::fromJson(
        parse(R"({"businessDate":"2025-03-05","items":[{"productId":""},{"productId":"a"},"b",{"productId":7},{"productId":"a"}]})"));
    EXPECT_EQ(top.productIds, (QStringList {"a", "a"}));
    EXPECT_TRUE(PosTopProducts::fromJson(parse(R"({"items":{"productId":"a"}})")).productIds.isEmpty());
}
