#include "pos/models/check.h"

#include <algorithm>

namespace pos {

std::optional<PosKitchenStatus> kitchenStatusFromWireOrNull(const Json& value)
{
    if (value.is_null() || value.is_discarded())
        return std::nullopt;
    return fromWire<PosKitchenStatus>(value);
}

PosLineOption PosLineOption::fromJson(const Json& json)
{
    PosLineOption o;
    o.optionId = readText(json, "optionId");
    o.groupId = readText(json, "groupId");
    o.groupName = readText(json, "groupName");
    o.name = readText(json, "name");
    o.priceDeltaKurus = readInt(json, "priceDeltaKurus");
    return o;
}

Json PosLineOption::toJson() const
{
    Json json = Json::object();
    put(json, "optionId", optionId);
    put(json, "groupId", groupId);
    put(json, "groupName", groupName);
    put(json, "name", name);
    put(json, "priceDeltaKurus", priceDeltaKurus);
    return json;
}

PosLineVoid PosLineVoid::fromJson(const Json& json)
{
    return {readText(json, "at"), readText(json, "byUserId"), readText(json, "reason"), readBool(json, "wasFired")};
}

std::optional<PosLineVoid> PosLineVoid::fromJsonOrNull(const Json& value)
{
    return value.is_object() ? std::optional<PosLineVoid>(fromJson(value)) : std::nullopt;
}

Json PosLineVoid::toJson() const
{
    Json json = Json::object();
    put(json, "at", at);
    put(json, "byUserId", byUserId);
    put(json, "reason", reason);
    put(json, "wasFired", wasFired);
    return json;
}

PosReasonStamp PosReasonStamp::fromJson(const Json& json)
{
    return {readText(json, "at"), readText(json, "byUserId"), readText(json, "reason")};
}

std::optional<PosReasonStamp> PosReasonStamp::fromJsonOrNull(const Json& value)
{
    return value.is_object() ? std::optional<PosReasonStamp>(fromJson(value)) : std::nullopt;
}

Json PosReasonStamp::toJson() const
{
    Json json = Json::object();
    put(json, "at", at);
    put(json, "byUserId", byUserId);
    put(json, "reason", reason);
    return json;
}

PosDiscount PosDiscount::fromJson(const Json& json)
{
    PosDiscount d;
    d.kind = readEnum<PosDiscountKind>(json, "kind");
    d.value = readInt(json, "value");
    d.reason = readText(json, "reason");
    d.appliedByUserId = readText(json, "appliedByUserId");
    d.appliedAt = readText(json, "appliedAt");
    return d;
}

std::optional<PosDiscount> PosDiscount::fromJsonOrNull(const Json& value)
{
    return value.is_object() ? std::optional<PosDiscount>(fromJson(value)) : std::nullopt;
}

Json PosDiscount::toJson() const
{
    Json json = Json::object();
    put(json, "kind", kind);
    put(json, "value", value);
    put(json, "reason", reason);
    put(json, "appliedByUserId", appliedByUserId);
    put(json, "appliedAt", appliedAt);
    return json;
}

PosCheckLine PosCheckLine::fromJson(const Json& json)
{
    PosCheckLine l;
    l.id = readText(json, "id");
    l.productId = readText(json, "productId");
    l.name = readText(json, "name");
    l.category = readText(json, "category");
    l.unitBasePriceKurus = readInt(json, "unitBasePriceKurus");
    l.options = readList<PosLineOption>(json, "options");
    l.unitPriceKurus = readInt(json, "unitPriceKurus");
    l.quantity = readInt(json, "quantity", 1);
    l.vatRatePercent = readInt(json, "vatRatePercent");
    l.stationId = readTextOrNull(json, "stationId");
    l.course = readInt(json, "course", 1);
    l.note = readTextOrNull(json, "note");
    l.sendState = readEnum<PosSendState>(json, "sendState");
    l.kitchenStatus = kitchenStatusFromWireOrNull(at(json, "kitchenStatus"));
    l.fireBatchId = readTextOrNull(json, "fireBatchId");
    l.firedAt = readTextOrNull(json, "firedAt");
    l.preparingAt = readTextOrNull(json, "preparingAt");
    l.readyAt = readTextOrNull(json, "readyAt");
    l.servedAt = readTextOrNull(json, "servedAt");
    l.voidStamp = readRecordOrNull<PosLineVoid>(json, "void");
    l.complimentary = readRecordOrNull<PosReasonStamp>(json, "complimentary");
    l.discount = readRecordOrNull<PosDiscount>(json, "discount");
    l.paidQuantity = readInt(json, "paidQuantity");
    l.addedAt = readText(json, "addedAt");
    l.addedByUserId = readText(json, "addedByUserId");
    l.addedDeviceId = readText(json, "addedDeviceId");
    l.grossKurus = readInt(json, "grossKurus");
    l.lineDiscountKurus = readInt(json, "lineDiscountKurus");
    l.checkDiscountShareKurus = readInt(json, "checkDiscountShareKurus");
    l.netKurus = readInt(json, "netKurus");
    return l;
}

Json PosCheckLine::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "productId", productId);
    put(json, "name", name);
    put(json, "category", category);
    put(json, "unitBasePriceKurus", unitBasePriceKurus);
    putList(json, "options", options);
    put(json, "unitPriceKurus", unitPriceKurus);
    put(json, "quantity", quantity);
    put(json, "vatRatePercent", vatRatePercent);
    put(json, "stationId", stationId);
    put(json, "course", course);
    put(json, "note", note);
    put(json, "sendState", sendState);
    putJson(json, "kitchenStatus", kitchenStatus ? wireJson(*kitchenStatus) : Json());
    put(json, "fireBatchId", fireBatchId);
    put(json, "firedAt", firedAt);
    put(json, "preparingAt", preparingAt);
    put(json, "readyAt", readyAt);
    put(json, "servedAt", servedAt);
    putRecord(json, "void", voidStamp);
    putRecord(json, "complimentary", complimentary);
    putRecord(json, "discount", discount);
    put(json, "paidQuantity", paidQuantity);
    put(json, "addedAt", addedAt);
    put(json, "addedByUserId", addedByUserId);
    put(json, "addedDeviceId", addedDeviceId);
    put(json, "grossKurus", grossKurus);
    put(json, "lineDiscountKurus", lineDiscountKurus);
    put(json, "checkDiscountShareKurus", checkDiscountShareKurus);
    put(json, "netKurus", netKurus);
    return json;
}

PosItemAllocation PosItemAllocation::fromJson(const Json& json)
{
    return {readText(json, "lineId"), readInt(json, "quantity")};
}

Json PosItemAllocation::toJson() const
{
    Json json = Json::object();
    put(json, "lineId", lineId);
    put(json, "quantity", quantity);
    return json;
}

PosPaymentAllocation PosPaymentAllocation::fromJson(const Json& json)
{
    PosPaymentAllocation a;
    a.kind = readEnum<PosAllocationKind>(json, "kind");
    if (a.kind == PosAllocationKind::equal) {
        a.parts = readInt(json, "parts");
        a.splitId = readTextOrNull(json, "splitId");
    }
    if (a.kind == PosAllocationKind::items)
        a.items = readList<PosItemAllocation>(json, "items");
    return a;
}

Json PosPaymentAllocation::toJson() const
{
    Json json = Json::object();
    put(json, "kind", kind);
    if (kind == PosAllocationKind::equal) {
        put(json, "parts", parts);
        putOptional(json, "splitId", splitId);
    } else if (kind == PosAllocationKind::items) {
        putList(json, "items", items);
    }
    return json;
}

PosPayment PosPayment::fromJson(const Json& json)
{
    PosPayment p;
    p.id = readText(json, "id");
    p.method = readEnum<PosPaymentMethod>(json, "method");
    p.mealVoucherBrand = readTextOrNull(json, "mealVoucherBrand");
    p.accountId = readTextOrNull(json, "accountId");
    p.accountName = readTextOrNull(json, "accountName");
    p.amountKurus = readInt(json, "amountKurus");
    p.tenderedKurus = readIntOrNull(json, "tenderedKurus");
    p.changeKurus = readInt(json, "changeKurus");
    p.fiscalReceiptIssued = readBool(json, "fiscalReceiptIssued");
    p.allocation = readRecord<PosPaymentAllocation>(json, "allocation");
    p.shiftId = readTextOrNull(json, "shiftId");
    p.createdAt = readText(json, "createdAt");
    p.createdByUserId = readText(json, "createdByUserId");
    p.deviceId = readText(json, "deviceId");
    p.voidStamp = readRecordOrNull<PosReasonStamp>(json, "void");
    return p;
}

Json PosPayment::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "method", method);
    put(json, "mealVoucherBrand", mealVoucherBrand);
    if (accountId)
        put(json, "accountId", *accountId);
    if (accountName)
        put(json, "accountName", *accountName);
    put(json, "amountKurus", amountKurus);
    put(json, "tenderedKurus", tenderedKurus);
    put(json, "changeKurus", changeKurus);
    put(json, "fiscalReceiptIssued", fiscalReceiptIssued);
    putJson(json, "allocation", allocation.toJson());
    put(json, "shiftId", shiftId);
    put(json, "createdAt", createdAt);
    put(json, "createdByUserId", createdByUserId);
    put(json, "deviceId", deviceId);
    putRecord(json, "void", voidStamp);
    return json;
}

PosEqualSplit PosEqualSplit::fromJson(const Json& json)
{
    return {readText(json, "id"), readInt(json, "parts"), readInt(json, "paidParts")};
}

std::optional<PosEqualSplit> PosEqualSplit::fromJsonOrNull(const Json& value)
{
    return value.is_object() ? std::optional<PosEqualSplit>(fromJson(value)) : std::nullopt;
}

Json PosEqualSplit::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "parts", parts);
    put(json, "paidParts", paidParts);
    return json;
}

PosVatGroup PosVatGroup::fromJson(const Json& json)
{
    return {readInt(json, "ratePercent"), readInt(json, "amountKurus"), readInt(json, "vatKurus"),
            readInt(json, "baseKurus")};
}

Json PosVatGroup::toJson() const
{
    Json json = Json::object();
    put(json, "ratePercent", ratePercent);
    put(json, "amountKurus", amountKurus);
    put(json, "vatKurus", vatKurus);
    put(json, "baseKurus", baseKurus);
    return json;
}

PosCheckTotals PosCheckTotals::fromJson(const Json& json)
{
    PosCheckTotals t;
    t.grossKurus = readInt(json, "grossKurus");
    t.complimentaryKurus = readInt(json, "complimentaryKurus");
    t.lineDiscountKurus = readInt(json, "lineDiscountKurus");
    t.checkDiscountKurus = readInt(json, "checkDiscountKurus");
    t.voidKurus = readInt(json, "voidKurus");
    t.totalKurus = readInt(json, "totalKurus");
    t.paidKurus = readInt(json, "paidKurus");
    t.balanceKurus = readInt(json, "balanceKurus");
    t.changeKurus = readInt(json, "changeKurus");
    t.vat = readList<PosVatGroup>(json, "vat");
    return t;
}

Json PosCheckTotals::toJson() const
{
    Json json = Json::object();
    put(json, "grossKurus", grossKurus);
    put(json, "complimentaryKurus", complimentaryKurus);
    put(json, "lineDiscountKurus", lineDiscountKurus);
    put(json, "checkDiscountKurus", checkDiscountKurus);
    put(json, "voidKurus", voidKurus);
    put(json, "totalKurus", totalKurus);
    put(json, "paidKurus", paidKurus);
    put(json, "balanceKurus", balanceKurus);
    put(json, "changeKurus", changeKurus);
    putList(json, "vat", vat);
    return json;
}

PosCheck PosCheck::fromJson(const Json& json)
{
    PosCheck c;
    c.id = readText(json, "id");
    c.restaurantId = readText(json, "restaurantId");
    c.hubId = readText(json, "hubId");
    c.hubEpoch = readInt(json, "hubEpoch", 1);
    c.number = readInt(json, "number", 1);
    c.businessDate = readText(json, "businessDate");
    c.orderType = readEnum<PosOrderType>(json, "orderType");
    c.tableId = readTextOrNull(json, "tableId");
    c.tableName = readTextOrNull(json, "tableName");
    c.areaName = readTextOrNull(json, "areaName");
    c.label = readTextOrNull(json, "label");
    c.guestCount = readInt(json, "guestCount");
    c.waiterUserId = readTextOrNull(json, "waiterUserId");
    c.waiterName = readTextOrNull(json, "waiterName");
    c.status = readEnum<PosCheckStatus>(json, "status");
    c.note = readTextOrNull(json, "note");
    c.openedAt = readText(json, "openedAt");
    c.openedByUserId = readText(json, "openedByUserId");
    c.closedAt = readTextOrNull(json, "closedAt");
    c.closedByUserId = readTextOrNull(json, "closedByUserId");
    c.billRequestedAt = readTextOrNull(json, "billRequestedAt");
    c.lines = readList<PosCheckLine>(json, "lines");
    c.discount = readRecordOrNull<PosDiscount>(json, "discount");
    c.payments = readList<PosPayment>(json, "payments");
    c.equalSplit = readRecordOrNull<PosEqualSplit>(json, "equalSplit");
    c.mergedIntoCheckId = readTextOrNull(json, "mergedIntoCheckId");
    c.voidReason = readTextOrNull(json, "voidReason");
    c.voidedByUserId = readTextOrNull(json, "voidedByUserId");
    c.totals = readRecord<PosCheckTotals>(json, "totals");
    c.version = readInt(json, "version", 1);
    c.updatedAt = readText(json, "updatedAt");
    return c;
}

Json PosCheck::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "restaurantId", restaurantId);
    put(json, "hubId", hubId);
    put(json, "hubEpoch", hubEpoch);
    put(json, "number", number);
    put(json, "businessDate", businessDate);
    put(json, "orderType", orderType);
    put(json, "tableId", tableId);
    put(json, "tableName", tableName);
    put(json, "areaName", areaName);
    put(json, "label", label);
    put(json, "guestCount", guestCount);
    put(json, "waiterUserId", waiterUserId);
    put(json, "waiterName", waiterName);
    put(json, "status", status);
    put(json, "note", note);
    put(json, "openedAt", openedAt);
    put(json, "openedByUserId", openedByUserId);
    put(json, "closedAt", closedAt);
    put(json, "closedByUserId", closedByUserId);
    put(json, "billRequestedAt", billRequestedAt);
    putList(json, "lines", lines);
    putRecord(json, "discount", discount);
    putList(json, "payments", payments);
    putRecord(json, "equalSplit", equalSplit);
    put(json, "mergedIntoCheckId", mergedIntoCheckId);
    put(json, "voidReason", voidReason);
    put(json, "voidedByUserId", voidedByUserId);
    putJson(json, "totals", totals.toJson());
    put(json, "version", version);
    put(json, "updatedAt", updatedAt);
    return json;
}

std::optional<PosCheckLine> PosCheck::line(const QString& lineId) const
{
    for (const auto& l : lines) {
        if (l.id == lineId)
            return l;
    }
    return std::nullopt;
}

QList<PosCheckLine> PosCheck::activeLines() const
{
    QList<PosCheckLine> result;
    for (const auto& l : lines) {
        if (!l.isVoided())
            result.push_back(l);
    }
    return result;
}

bool PosCheck::hasUnsentLines() const
{
    return std::any_of(lines.cbegin(), lines.cend(),
                       [](const PosCheckLine& l) { return !l.isVoided() && l.sendState == PosSendState::unsent; });
}

bool PosCheck::hasHeldLines() const
{
    return std::any_of(lines.cbegin(), lines.cend(),
                       [](const PosCheckLine& l) { return !l.isVoided() && l.sendState == PosSendState::held; });
}

PosCheckOccupancy PosCheckOccupancy::fromJson(const Json& json)
{
    PosCheckOccupancy o;
    o.id = readText(json, "id");
    o.tableId = readTextOrNull(json, "tableId");
    o.number = readInt(json, "number", 1);
    o.status = readEnum<PosCheckStatus>(json, "status");
    o.guestCount = readInt(json, "guestCount");
    o.openedAt = readText(json, "openedAt");
    o.hubEpoch = readInt(json, "hubEpoch", 1);
    o.version = readInt(json, "version", 1);
    return o;
}

Json PosCheckOccupancy::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "tableId", tableId);
    put(json, "number", number);
    put(json, "status", status);
    put(json, "guestCount", guestCount);
    put(json, "openedAt", openedAt);
    put(json, "hubEpoch", hubEpoch);
    put(json, "version", version);
    return json;
}

} // namespace pos
