#include "pos/models/reports.h"

namespace pos {

std::optional<PosPaymentMethod> paymentMethodOrNull(const Json& value)
{
    if (value.is_null() || value.is_discarded())
        return std::nullopt;
    return fromWire<PosPaymentMethod>(value);
}

PosSalesTotals PosSalesTotals::fromJson(const Json& json)
{
    PosSalesTotals t;
    t.checks = readInt(json, "checks");
    t.guests = readInt(json, "guests");
    t.grossKurus = readInt(json, "grossKurus");
    t.discountKurus = readInt(json, "discountKurus");
    t.complimentaryKurus = readInt(json, "complimentaryKurus");
    t.voidKurus = readInt(json, "voidKurus");
    t.netKurus = readInt(json, "netKurus");
    t.voidedChecks = readInt(json, "voidedChecks");
    t.voidedChecksKurus = readInt(json, "voidedChecksKurus");
    return t;
}

Json PosSalesTotals::toJson() const
{
    Json json = Json::object();
    put(json, "checks", checks);
    put(json, "guests", guests);
    put(json, "grossKurus", grossKurus);
    put(json, "discountKurus", discountKurus);
    put(json, "complimentaryKurus", complimentaryKurus);
    put(json, "voidKurus", voidKurus);
    put(json, "netKurus", netKurus);
    put(json, "voidedChecks", voidedChecks);
    put(json, "voidedChecksKurus", voidedChecksKurus);
    return json;
}

PosSalesOpenChecks PosSalesOpenChecks::fromJson(const Json& json)
{
    return {readInt(json, "count"), readInt(json, "totalKurus")};
}

Json PosSalesOpenChecks::toJson() const
{
    Json json = Json::object();
    put(json, "count", count);
    put(json, "totalKurus", totalKurus);
    return json;
}

PosSalesProduct PosSalesProduct::fromJson(const Json& json)
{
    return {readText(json, "productId"), readText(json, "name"),       readText(json, "category"),
            readInt(json, "quantity"),   readInt(json, "grossKurus"), readInt(json, "netKurus")};
}

Json PosSalesProduct::toJson() const
{
    Json json = Json::object();
    put(json, "productId", productId);
    put(json, "name", name);
    put(json, "category", category);
    put(json, "quantity", quantity);
    put(json, "grossKurus", grossKurus);
    put(json, "netKurus", netKurus);
    return json;
}

PosSalesCategory PosSalesCategory::fromJson(const Json& json)
{
    return {readText(json, "category"), readInt(json, "quantity"), readInt(json, "netKurus")};
}

Json PosSalesCategory::toJson() const
{
    Json json = Json::object();
    put(json, "category", category);
    put(json, "quantity", quantity);
    put(json, "netKurus", netKurus);
    return json;
}

PosSalesHour PosSalesHour::fromJson(const Json& json)
{
    return {readInt(json, "hour"), readInt(json, "checks"), readInt(json, "netKurus")};
}

Json PosSalesHour::toJson() const
{
    Json json = Json::object();
    put(json, "hour", hour);
    put(json, "checks", checks);
    put(json, "netKurus", netKurus);
    return json;
}

PosSalesWaiter PosSalesWaiter::fromJson(const Json& json)
{
    return {readTextOrNull(json, "userId"), readTextOrNull(json, "name"), readInt(json, "checks"),
            readInt(json, "netKurus")};
}

Json PosSalesWaiter::toJson() const
{
    Json json = Json::object();
    put(json, "userId", userId);
    put(json, "name", name);
    put(json, "checks", checks);
    put(json, "netKurus", netKurus);
    return json;
}

PosSalesPayment PosSalesPayment::fromJson(const Json& json)
{
    return {readEnum<PosPaymentMethod>(json, "method"), readInt(json, "count"), readInt(json, "amountKurus")};
}

Json PosSalesPayment::toJson() const
{
    Json json = Json::object();
    put(json, "method", method);
    put(json, "count", count);
    put(json, "amountKurus", amountKurus);
    return json;
}

PosSalesAdjustment PosSalesAdjustment::fromJson(const Json& json)
{
    PosSalesAdjustment a;
    a.kind = readEnum<PosSalesAdjustmentKind>(json, "kind");
    a.at = readText(json, "at");
    a.checkId = readText(json, "checkId");
    a.checkNumber = readInt(json, "checkNumber");
    a.businessDate = readText(json, "businessDate");
    a.tableName = readTextOrNull(json, "tableName");
    a.label = readTextOrNull(json, "label");
    a.byUserId = readTextOrNull(json, "byUserId");
    a.byName = readTextOrNull(json, "byName");
    a.lineName = readTextOrNull(json, "lineName");
    a.quantity = readIntOrNull(json, "quantity");
    a.amountKurus = readInt(json, "amountKurus");
    a.reason = readTextOrNull(json, "reason");
    a.method = paymentMethodOrNull(pos::at(json, "method"));
    return a;
}

Json PosSalesAdjustment::toJson() const
{
    Json json = Json::object();
    put(json, "kind", kind);
    put(json, "at", at);
    put(json, "checkId", checkId);
    put(json, "checkNumber", checkNumber);
    put(json, "businessDate", businessDate);
    put(json, "tableName", tableName);
    put(json, "label", label);
    put(json, "byUserId", byUserId);
    put(json, "byName", byName);
    put(json, "lineName", lineName);
    put(json, "quantity", quantity);
    put(json, "amountKurus", amountKurus);
    put(json, "reason", reason);
    putJson(json, "method", method ? wireJson(*method) : Json());
    return json;
}

PosSalesReport PosSalesReport::fromJson(const Json& json)
{
    PosSalesReport r;
    r.from = readText(json, "from");
    r.to = readText(json, "to");
    r.totals = readRecord<PosSalesTotals>(json, "totals");
    r.openChecks = readRecord<PosSalesOpenChecks>(json, "openChecks");
    r.products = readList<PosSalesProduct>(json, "products");
    r.categories = readList<PosSalesCategory>(json, "categories");
    r.hours = readList<PosSalesHour>(json, "hours");
    r.waiters = readList<PosSalesWaiter>(json, "waiters");
    r.adjustments = readList<PosSalesAdjustment>(json, "adjustments");
    r.adjustmentsTruncated = readBool(json, "adjustmentsTruncated");
    r.payments = readList<PosSalesPayment>(json, "payments");
    return r;
}

Json PosSalesReport::toJson() const
{
    Json json = Json::object();
    put(json, "from", from);
    put(json, "to", to);
    putJson(json, "totals", totals.toJson());
    putJson(json, "openChecks", openChecks.toJson());
    putList(json, "products", products);
    putList(json, "categories", categories);
    putList(json, "hours", hours);
    putList(json, "waiters", waiters);
    putList(json, "adjustments", adjustments);
    put(json, "adjustmentsTruncated", adjustmentsTruncated);
    putList(json, "payments", payments);
    return json;
}

QList<PosSalesHour> PosSalesReport::dayHours() const
{
    QList<PosSalesHour> result;
    result.reserve(24);
    for (qint64 h = 0; h < 24; ++h)
        result.push_back({h, 0, 0});
    for (const PosSalesHour& row : hours) {
        if (row.hour >= 0 && row.hour < 24)
            result[row.hour] = row;
    }
    return result;
}

PosDayCashSummary PosDayCashSummary::fromJson(const Json& json)
{
    PosDayCashSummary c;
    c.openingKurus = readInt(json, "openingKurus");
    c.cashSalesKurus = readInt(json, "cashSalesKurus");
    c.payInKurus = readInt(json, "payInKurus");
    c.payOutKurus = readInt(json, "payOutKurus");
    c.expectedKurus = readInt(json, "expectedKurus");
    c.countedKurus = readIntOrNull(json, "countedKurus");
    c.differenceKurus = readIntOrNull(json, "differenceKurus");
    return c;
}

Json PosDayCashSummary::toJson() const
{
    Json json = Json::object();
    put(json, "openingKurus", openingKurus);
    put(json, "cashSalesKurus", cashSalesKurus);
    put(json, "payInKurus", payInKurus);
    put(json, "payOutKurus", payOutKurus);
    put(json, "expectedKurus", expectedKurus);
    put(json, "countedKurus", countedKurus);
    put(json, "differenceKurus", differenceKurus);
    return json;
}

PosPaymentSummary PosPaymentSummary::fromJson(const Json& json)
{
    return {readEnum<PosPaymentMethod>(json, "method"), readTextOrNull(json, "mealVoucherBrand"), readInt(json, "count"),
            readInt(json, "amountKurus")};
}

Json PosPaymentSummary::toJson() const
{
    Json json = Json::object();
    put(json, "method", method);
    put(json, "mealVoucherBrand", mealVoucherBrand);
    put(json, "count", count);
    put(json, "amountKurus", amountKurus);
    return json;
}

PosOrderTypeSummary PosOrderTypeSummary::fromJson(const Json& json)
{
    return {readEnum<PosOrderType>(json, "orderType"), readInt(json, "checkCount"), readInt(json, "totalKurus")};
}

Json PosOrderTypeSummary::toJson() const
{
    Json json = Json::object();
    put(json, "orderType", orderType);
    put(json, "checkCount", checkCount);
    put(json, "totalKurus", totalKurus);
    return json;
}

PosDaySummary PosDaySummary::fromJson(const Json& json)
{
    PosDaySummary s;
    s.businessDate = readText(json, "businessDate");
    s.checkCount = readInt(json, "checkCount");
    s.voidedCheckCount = readInt(json, "voidedCheckCount");
    s.guestCount = readInt(json, "guestCount");
    s.grossKurus = readInt(json, "grossKurus");
    s.complimentaryKurus = readInt(json, "complimentaryKurus");
    s.lineDiscountKurus = readInt(json, "lineDiscountKurus");
    s.checkDiscountKurus = readInt(json, "checkDiscountKurus");
    s.voidKurus = readInt(json, "voidKurus");
    s.voidedChecksKurus = readInt(json, "voidedChecksKurus");
    s.totalKurus = readInt(json, "totalKurus");
    s.byPayment = readList<PosPaymentSummary>(json, "byPayment");
    s.vat = readList<PosVatGroup>(json, "vat");
    s.byOrderType = readList<PosOrderTypeSummary>(json, "byOrderType");
    s.fiscalIssuedKurus = readInt(json, "fiscalIssuedKurus");
    s.notFiscalKurus = readInt(json, "notFiscalKurus");
    s.cash = readRecord<PosDayCashSummary>(json, "cash");
    return s;
}

Json PosDaySummary::toJson() const
{
    Json json = Json::object();
    put(json, "businessDate", businessDate);
    put(json, "checkCount", checkCount);
    put(json, "voidedCheckCount", voidedCheckCount);
    put(json, "guestCount", guestCount);
    put(json, "grossKurus", grossKurus);
    put(json, "complimentaryKurus", complimentaryKurus);
    put(json, "lineDiscountKurus", lineDiscountKurus);
    put(json, "checkDiscountKurus", checkDiscountKurus);
    put(json, "voidKurus", voidKurus);
    put(json, "voidedChecksKurus", voidedChecksKurus);
    put(json, "totalKurus", totalKurus);
    putList(json, "byPayment", byPayment);
    putList(json, "vat", vat);
    putList(json, "byOrderType", byOrderType);
    put(json, "fiscalIssuedKurus", fiscalIssuedKurus);
    put(json, "notFiscalKurus", notFiscalKurus);
    putJson(json, "cash", cash.toJson());
    return json;
}

PosTopProducts PosTopProducts::fromJson(const Json& json)
{
    PosTopProducts top;
    const Json& items = at(json, "items");
    if (!items.is_array())
        return top;
    for (const auto& item : items) {
        const Json& id = at(item, "productId");
        if (id.is_string() && !id.get_ref<const std::string&>().empty())
            top.productIds.push_back(textOf(id));
    }
    return top;
}

} // namespace pos
