/*
 * Maps the sales report, the day summary and the top products list between JSON and their structs.
 * For the report and summary types a compile-time table pairs each JSON key with a struct member,
 * and that type's fromJson and toJson both go through the same table, so reading and writing
 * cannot drift apart. Two functions hold logic of their own: dayHours spreads the report's hour
 * rows over a full day, and PosTopProducts::fromJson picks ids out of an item list by hand.
 */
#include "pos/models/reports.h"

#include "pos/models/wire_fields.h"

namespace pos {

namespace {

// The quoted keys are the wire names, so a member can be renamed freely while changing a key
// changes the exchanged format. A new member needs an entry here, or it is neither read nor
// written. Amounts ending in Kurus are whole kuruş, 100 to the lira, which avoids rounding from
// fractions.
constexpr auto kSalesTotalsFields = wireFields<PosSalesTotals>(
    wireField("checks", &PosSalesTotals::checks), wireField("guests", &PosSalesTotals::guests), wireField("grossKurus", &PosSalesTotals::grossKurus),
    wireField("discountKurus", &PosSalesTotals::discountKurus), wireField("complimentaryKurus", &PosSalesTotals::complimentaryKurus),
    wireField("voidKurus", &PosSalesTotals::voidKurus), wireField("netKurus", &PosSalesTotals::netKurus),
    wireField("voidedChecks", &PosSalesTotals::voidedChecks), wireField("voidedChecksKurus", &PosSalesTotals::voidedChecksKurus));

constexpr auto kSalesOpenChecksFields = wireFields<PosSalesOpenChecks>(wireField("count", &PosSalesOpenChecks::count),
                                                                       wireField("totalKurus", &PosSalesOpenChecks::totalKurus));

// Product rows carry both gross and net amounts, while the category, hour and waiter rows below
// carry net only.
constexpr auto kSalesProductFields = wireFields<PosSalesProduct>(
    wireField("productId", &PosSalesProduct::productId), wireField("name", &PosSalesProduct::name), wireField("category", &PosSalesProduct::category),
    wireField("quantity", &PosSalesProduct::quantity), wireField("grossKurus", &PosSalesProduct::grossKurus),
    wireField("netKurus", &PosSalesProduct::netKurus));

constexpr auto kSalesCategoryFields = wireFields<PosSalesCategory>(wireField("category", &PosSalesCategory::category),
                                                                   wireField("quantity", &PosSalesCategory::quantity),
                                                                   wireField("netKurus", &PosSalesCategory::netKurus));

// Rows are identified by their `hour` value, not by their position in the list; dayHours relies on
// that when it places them.
constexpr auto kSalesHourFields = wireFields<PosSalesHour>(wireField("hour", &PosSalesHour::hour), wireField("checks", &PosSalesHour::checks),
                                                           wireField("netKurus", &PosSalesHour::netKurus));

constexpr auto kSalesWaiterFields = wireFields<PosSalesWaiter>(wireField("userId", &PosSalesWaiter::userId), wireField("name", &PosSalesWaiter::name),
                                                               wireField("checks", &PosSalesWaiter::checks),
                                                               wireField("netKurus", &PosSalesWaiter::netKurus));

// Grouped by method alone. The day summary's payment rows have a table of their own because they
// also split by meal voucher brand.
constexpr auto kSalesPaymentFields = wireFields<PosSalesPayment>(wireField("method", &PosSalesPayment::method),
                                                                 wireField("count", &PosSalesPayment::count),
                                                                 wireField("amountKurus", &PosSalesPayment::amountKurus));

// One flat row shape serves every kind of adjustment, with `kind` telling them apart. Check and
// user appear both as an id and as a readable number or name, so a row can be shown without
// looking either up.
constexpr auto kSalesAdjustmentFields = wireFields<PosSalesAdjustment>(
    wireField("kind", &PosSalesAdjustment::kind), wireField("at", &PosSalesAdjustment::at), wireField("checkId", &PosSalesAdjustment::checkId),
    wireField("checkNumber", &PosSalesAdjustment::checkNumber), wireField("businessDate", &PosSalesAdjustment::businessDate),
    wireField("tableName", &PosSalesAdjustment::tableName), wireField("label", &PosSalesAdjustment::label),
    wireField("byUserId", &PosSalesAdjustment::byUserId), wireField("byName", &PosSalesAdjustment::byName),
    wireField("lineName", &PosSalesAdjustment::lineName), wireField("quantity", &PosSalesAdjustment::quantity),
    wireField("amountKurus", &PosSalesAdjustment::amountKurus), wireField("reason", &PosSalesAdjustment::reason),
    wireField("method", &PosSalesAdjustment::method));

// The outer table: its members include the row types above, so a key changed in one of those
// tables changes the report's JSON too. `adjustmentsTruncated` travels beside the list because the
// list's length alone cannot tell a cut list from a complete one.
constexpr auto kSalesReportFields = wireFields<PosSalesReport>(
    wireField("from", &PosSalesReport::from), wireField("to", &PosSalesReport::to), wireField("totals", &PosSalesReport::totals),
    wireField("openChecks", &PosSalesReport::openChecks), wireField("products", &PosSalesReport::products),
    wireField("categories", &PosSalesReport::categories), wireField("hours", &PosSalesReport::hours), wireField("waiters", &PosSalesReport::waiters),
    wireField("adjustments", &PosSalesReport::adjustments), wireField("adjustmentsTruncated", &PosSalesReport::adjustmentsTruncated),
    wireField("payments", &PosSalesReport::payments));

// `outsideShiftKurus` is the one entry in these tables with a flag, kOmitWhenEmpty; keep it when
// editing, since it sets this field's handling apart from that of its neighbours.
constexpr auto kDayCashSummaryFields = wireFields<PosDayCashSummary>(
    wireField("openingKurus", &PosDayCashSummary::openingKurus), wireField("cashSalesKurus", &PosDayCashSummary::cashSalesKurus),
    wireField("payInKurus", &PosDayCashSummary::payInKurus), wireField("payOutKurus", &PosDayCashSummary::payOutKurus),
    wireField("expectedKurus", &PosDayCashSummary::expectedKurus), wireField("countedKurus", &PosDayCashSummary::countedKurus),
    wireField("differenceKurus", &PosDayCashSummary::differenceKurus),
    wireField("outsideShiftKurus", &PosDayCashSummary::outsideShiftKurus, kOmitWhenEmpty));

// Method and brand together identify a row, so the same method can occur in several rows; a total
// per method has to add them up.
constexpr auto kPaymentSummaryFields = wireFields<PosPaymentSummary>(
    wireField("method", &PosPaymentSummary::method), wireField("mealVoucherBrand", &PosPaymentSummary::mealVoucherBrand),
    wireField("count", &PosPaymentSummary::count), wireField("amountKurus", &PosPaymentSummary::amountKurus));

constexpr auto kOrderTypeSummaryFields = wireFields<PosOrderTypeSummary>(wireField("orderType", &PosOrderTypeSummary::orderType),
                                                                         wireField("checkCount", &PosOrderTypeSummary::checkCount),
                                                                         wireField("totalKurus", &PosOrderTypeSummary::totalKurus));

// The keys differ from those of the sales totals even where the figures look alike: `checkCount`
// here against `checks` there, and `voidedCheckCount` against `voidedChecks`. Discounts are also
// split into line and check parts instead of one `discountKurus`. Entries therefore cannot be
// copied between the two tables.
constexpr auto kDaySummaryFields = wireFields<PosDaySummary>(
    wireField("businessDate", &PosDaySummary::businessDate), wireField("checkCount", &PosDaySummary::checkCount),
    wireField("voidedCheckCount", &PosDaySummary::voidedCheckCount), wireField("guestCount", &PosDaySummary::guestCount),
    wireField("grossKurus", &PosDaySummary::grossKurus), wireField("complimentaryKurus", &PosDaySummary::complimentaryKurus),
    wireField("lineDiscountKurus", &PosDaySummary::lineDiscountKurus), wireField("checkDiscountKurus", &PosDaySummary::checkDiscountKurus),
    wireField("voidKurus", &PosDaySummary::voidKurus), wireField("voidedChecksKurus", &PosDaySummary::voidedChecksKurus),
    wireField("totalKurus", &PosDaySummary::totalKurus), wireField("byPayment", &PosDaySummary::byPayment), wireField("vat", &PosDaySummary::vat),
    wireField("byOrderType", &PosDaySummary::byOrderType), wireField("fiscalIssuedKurus", &PosDaySummary::fiscalIssuedKurus),
    wireField("notFiscalKurus", &PosDaySummary::notFiscalKurus), wireField("cash", &PosDaySummary::cash));

} // namespace

// This pair sets the pattern for the types below: conversion rules belong in the field table, and
// the two functions only pass the value through it.
PosSalesTotals PosSalesTotals::fromJson(const Json& json)
{
    return kSalesTotalsFields.read(json);
}

Json PosSalesTotals::toJson() const
{
    return kSalesTotalsFields.write(*this);
}

PosSalesOpenChecks PosSalesOpenChecks::fromJson(const Json& json)
{
    return kSalesOpenChecksFields.read(json);
}

Json PosSalesOpenChecks::toJson() const
{
    return kSalesOpenChecksFields.write(*this);
}

PosSalesProduct PosSalesProduct::fromJson(const Json& json)
{
    return kSalesProductFields.read(json);
}

Json PosSalesProduct::toJson() const
{
    return kSalesProductFields.write(*this);
}

PosSalesCategory PosSalesCategory::fromJson(const Json& json)
{
    return kSalesCategoryFields.read(json);
}

Json PosSalesCategory::toJson() const
{
    return kSalesCategoryFields.write(*this);
}

PosSalesHour PosSalesHour::fromJson(const Json& json)
{
    return kSalesHourFields.read(json);
}

Json PosSalesHour::toJson() const
{
    return kSalesHourFields.write(*this);
}

PosSalesWaiter PosSalesWaiter::fromJson(const Json& json)
{
    return kSalesWaiterFields.read(json);
}

Json PosSalesWaiter::toJson() const
{
    return kSalesWaiterFields.write(*this);
}

PosSalesPayment PosSalesPayment::fromJson(const Json& json)
{
    return kSalesPaymentFields.read(json);
}

Json PosSalesPayment::toJson() const
{
    return kSalesPaymentFields.write(*this);
}

PosSalesAdjustment PosSalesAdjustment::fromJson(const Json& json)
{
    return kSalesAdjustmentFields.read(json);
}

Json PosSalesAdjustment::toJson() const
{
    return kSalesAdjustmentFields.write(*this);
}

// Keeps the hour rows as they were received; gaps are filled only when dayHours is called, so
// toJson does not write the added zero rows.
PosSalesReport PosSalesReport::fromJson(const Json& json)
{
    return kSalesReportFields.read(json);
}

Json PosSalesReport::toJson() const
{
    return kSalesReportFields.write(*this);
}

// Gives exactly 24 rows in which the index equals the hour, whatever order or gaps `hours` has.
// With rows for 13 and 9 only, entries 9 and 13 carry their figures and the other 22 show zero. If
// an hour occurs twice, the later row replaces the earlier one; the two are not added up.
QList<PosSalesHour> PosSalesReport::dayHours() const
{
    QList<PosSalesHour> result;
    result.reserve(24);
    // The rows must be appended, since reserve only sets aside memory and leaves the list empty,
    // and the loop below writes by index. The braces fill members by position, so they depend on
    // the hour being declared first.
    for (qint64 h = 0; h < 24; ++h)
        result.push_back({h, 0, 0});
    for (const PosSalesHour& row : hours) {
        // Guards the index: an hour such as 24 or -1 from the JSON is dropped instead of writing
        // outside the list.
        if (row.hour >= 0 && row.hour < 24)
            result[row.hour] = row;
    }
    return result;
}

PosDayCashSummary PosDayCashSummary::fromJson(const Json& json)
{
    return kDayCashSummaryFields.read(json);
}

Json PosDayCashSummary::toJson() const
{
    return kDayCashSummaryFields.write(*this);
}

PosPaymentSummary PosPaymentSummary::fromJson(const Json& json)
{
    return kPaymentSummaryFields.read(json);
}

Json PosPaymentSummary::toJson() const
{
    return kPaymentSummaryFields.write(*this);
}

PosOrderTypeSummary PosOrderTypeSummary::fromJson(const Json& json)
{
    return kOrderTypeSummaryFields.read(json);
}

Json PosOrderTypeSummary::toJson() const
{
    return kOrderTypeSummaryFields.write(*this);
}

PosDaySummary PosDaySummary::fromJson(const Json& json)
{
    return kDaySummaryFields.read(json);
}

Json PosDaySummary::toJson() const
{
    return kDaySummaryFields.write(*this);
}

// Hand-written: only the product ids of the items are kept, and only those that are not empty.
PosTopProducts PosTopProducts::fromJson(const Json& json)
{
    PosTopProducts top;
    const Json& items = at(json, "items");
    // Anything but an array under "items" gives an empty list rather than an error, so the caller
    // sees no top products.
    if (!items.is_array())
        return top;
    for (const auto& item : items) {
        const Json& id = at(item, "productId");
        // is_string must come first, because get_ref throws when the value has another type. A bad
        // item is skipped alone: ids "a", "" and 7 leave just "a". The rest keep their order, and
        // repeated ids are kept.
        if (id.is_string() && !id.get_ref<const std::string&>().empty())
            top.productIds.push_back(textOf(id));
    }
    return top;
}

} // namespace pos
