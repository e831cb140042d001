/*
 * Converts cash movements, shifts and day closures between JSON and structs. Each struct has one
 * constexpr field table that its fromJson and toJson share, so the keys of both directions cannot
 * drift apart. The conversions do no arithmetic: expected cash and difference are carried as
 * received.
 */
#include "pos/models/shift.h"

#include "pos/models/wire_fields.h"

namespace pos {

namespace {

constexpr auto kCashMovementFields = wireFields<PosCashMovement>(
    wireField("id", &PosCashMovement::id), wireField("kind", &PosCashMovement::kind), wireField("amountKurus", &PosCashMovement::amountKurus),
    wireField("reason", &PosCashMovement::reason), wireField("at", &PosCashMovement::at), wireField("byUserId", &PosCashMovement::byUserId));

// A member missing from this table is neither read nor written, though operator== still compares
// it, so a new member of PosShift needs a line here. The movements are a list of PosCashMovement,
// which has its own table above.
constexpr auto kShiftFields = wireFields<PosShift>(
    wireField("id", &PosShift::id), wireField("restaurantId", &PosShift::restaurantId), wireField("hubId", &PosShift::hubId),
    wireField("hubEpoch", &PosShift::hubEpoch), wireField("businessDate", &PosShift::businessDate), wireField("status", &PosShift::status),
    wireField("openedAt", &PosShift::openedAt), wireField("openedByUserId", &PosShift::openedByUserId),
    wireField("openingCashKurus", &PosShift::openingCashKurus), wireField("movements", &PosShift::movements),
    wireField("closedAt", &PosShift::closedAt), wireField("closedByUserId", &PosShift::closedByUserId),
    wireField("countedCashKurus", &PosShift::countedCashKurus), wireField("expectedCashKurus", &PosShift::expectedCashKurus),
    wireField("differenceKurus", &PosShift::differenceKurus), wireField("note", &PosShift::note), wireField("version", &PosShift::version),
    wireField("updatedAt", &PosShift::updatedAt));

// The summary is a whole PosDaySummary nested under one key.
constexpr auto kDayClosureFields = wireFields<PosDayClosure>(
    wireField("id", &PosDayClosure::id), wireField("restaurantId", &PosDayClosure::restaurantId), wireField("hubId", &PosDayClosure::hubId),
    wireField("businessDate", &PosDayClosure::businessDate), wireField("closedAt", &PosDayClosure::closedAt),
    wireField("closedByUserId", &PosDayClosure::closedByUserId), wireField("summary", &PosDayClosure::summary),
    wireField("fiscalZTotalKurus", &PosDayClosure::fiscalZTotalKurus), wireField("version", &PosDayClosure::version));

} // namespace

PosCashMovement PosCashMovement::fromJson(const Json& json)
{
    return kCashMovementFields.read(json);
}

Json PosCashMovement::toJson() const
{
    return kCashMovementFields.write(*this);
}

PosShift PosShift::fromJson(const Json& json)
{
    return kShiftFields.read(json);
}

std::optional<PosShift> PosShift::fromJsonOrNull(const Json& value)
{
    // Only the JSON type is tested, not the keys: null, a text or an array gives nothing, while an
    // empty object still gives a shift. Callers that need a real shift must look at its fields.
    return value.is_object() ? std::optional<PosShift>(fromJson(value)) : std::nullopt;
}

Json PosShift::toJson() const
{
    return kShiftFields.write(*this);
}

PosDayClosure PosDayClosure::fromJson(const Json& json)
{
    return kDayClosureFields.read(json);
}

Json PosDayClosure::toJson() const
{
    return kDayClosureFields.write(*this);
}

} // namespace pos
