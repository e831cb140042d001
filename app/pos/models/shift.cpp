#include "pos/models/shift.h"

namespace pos {

PosCashMovement PosCashMovement::fromJson(const Json& json)
{
    return {readText(json, "id"),  readEnum<PosCashMovementKind>(json, "kind"), readInt(json, "amountKurus"),
            readText(json, "reason"), readText(json, "at"), readText(json, "byUserId")};
}

Json PosCashMovement::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "kind", kind);
    put(json, "amountKurus", amountKurus);
    put(json, "reason", reason);
    put(json, "at", at);
    put(json, "byUserId", byUserId);
    return json;
}

PosShift PosShift::fromJson(const Json& json)
{
    PosShift s;
    s.id = readText(json, "id");
    s.restaurantId = readText(json, "restaurantId");
    s.hubId = readText(json, "hubId");
    s.hubEpoch = readInt(json, "hubEpoch", 1);
    s.businessDate = readText(json, "businessDate");
    s.status = readEnum<PosShiftStatus>(json, "status");
    s.openedAt = readText(json, "openedAt");
    s.openedByUserId = readText(json, "openedByUserId");
    s.openingCashKurus = readInt(json, "openingCashKurus");
    s.movements = readList<PosCashMovement>(json, "movements");
    s.closedAt = readTextOrNull(json, "closedAt");
    s.closedByUserId = readTextOrNull(json, "closedByUserId");
    s.countedCashKurus = readIntOrNull(json, "countedCashKurus");
    s.expectedCashKurus = readIntOrNull(json, "expectedCashKurus");
    s.differenceKurus = readIntOrNull(json, "differenceKurus");
    s.note = readTextOrNull(json, "note");
    s.version = readInt(json, "version", 1);
    s.updatedAt = readText(json, "updatedAt");
    return s;
}

std::optional<PosShift> PosShift::fromJsonOrNull(const Json& value)
{
    return value.is_object() ? std::optional<PosShift>(fromJson(value)) : std::nullopt;
}

Json PosShift::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "restaurantId", restaurantId);
    put(json, "hubId", hubId);
    put(json, "hubEpoch", hubEpoch);
    put(json, "businessDate", businessDate);
    put(json, "status", status);
    put(json, "openedAt", openedAt);
    put(json, "openedByUserId", openedByUserId);
    put(json, "openingCashKurus", openingCashKurus);
    putList(json, "movements", movements);
    put(json, "closedAt", closedAt);
    put(json, "closedByUserId", closedByUserId);
    put(json, "countedCashKurus", countedCashKurus);
    put(json, "expectedCashKurus", expectedCashKurus);
    put(json, "differenceKurus", differenceKurus);
    put(json, "note", note);
    put(json, "version", version);
    put(json, "updatedAt", updatedAt);
    return json;
}

PosDayClosure PosDayClosure::fromJson(const Json& json)
{
    PosDayClosure d;
    d.id = readText(json, "id");
    d.restaurantId = readText(json, "restaurantId");
    d.hubId = readText(json, "hubId");
    d.businessDate = readText(json, "businessDate");
    d.closedAt = readText(json, "closedAt");
    d.closedByUserId = readText(json, "closedByUserId");
    d.summary = readRecord<PosDaySummary>(json, "summary");
    d.fiscalZTotalKurus = readIntOrNull(json, "fiscalZTotalKurus");
    d.version = readInt(json, "version", 1);
    return d;
}

Json PosDayClosure::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "restaurantId", restaurantId);
    put(json, "hubId", hubId);
    put(json, "businessDate", businessDate);
    put(json, "closedAt", closedAt);
    put(json, "closedByUserId", closedByUserId);
    putJson(json, "summary", summary.toJson());
    put(json, "fiscalZTotalKurus", fiscalZTotalKurus);
    put(json, "version", version);
    return json;
}

} // namespace pos
