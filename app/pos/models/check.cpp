/*
 * Maps a check and everything inside it between JSON and values, and answers a few questions about
 * its lines and money. Nearly every record has one field table that both its fromJson and its
 * toJson use; the payment allocation is coded by hand because its keys vary. Amounts such as nets,
 * totals and balance are taken from the JSON as they stand and are not recalculated on reading.
 * The helpers at the end build on those amounts, so they are only as current as the check they are
 * given. Line lookups hand out copies and leave the check unchanged.
 */
#include "pos/models/check.h"

#include "pos/models/wire_fields.h"

#include <algorithm>

namespace pos {

std::optional<PosKitchenStatus> kitchenStatusFromWireOrNull(const Json& value)
{
    return fromWireOrNull<PosKitchenStatus>(value);
}

namespace {

// The tables are constexpr and so exist from compile time; a fromJson that runs while other
// globals are still being constructed finds them ready.
constexpr auto kLineOptionFields = wireFields<PosLineOption>(
    wireField("optionId", &PosLineOption::optionId), wireField("groupId", &PosLineOption::groupId), wireField("groupName", &PosLineOption::groupName),
    wireField("name", &PosLineOption::name), wireField("priceDeltaKurus", &PosLineOption::priceDeltaKurus));

// Has the three keys of a PosReasonStamp plus wasFired, so a voided line also tells whether it had
// been fired.
constexpr auto kLineVoidFields = wireFields<PosLineVoid>(wireField("at", &PosLineVoid::at), wireField("byUserId", &PosLineVoid::byUserId),
                                                         wireField("reason", &PosLineVoid::reason), wireField("wasFired", &PosLineVoid::wasFired));

constexpr auto kReasonStampFields = wireFields<PosReasonStamp>(wireField("at", &PosReasonStamp::at), wireField("byUserId", &PosReasonStamp::byUserId),
                                                               wireField("reason", &PosReasonStamp::reason));

constexpr auto kDiscountFields = wireFields<PosDiscount>(
    wireField("kind", &PosDiscount::kind), wireField("value", &PosDiscount::value), wireField("reason", &PosDiscount::reason),
    wireField("appliedByUserId", &PosDiscount::appliedByUserId), wireField("appliedAt", &PosDiscount::appliedAt));

// The wire key "void" goes to voidStamp, since void is a C++ keyword and cannot name a member. The
// gross, discount and net amounts at the end are read like any other field, not worked out from
// quantity and unit price, so code that changes a quantity has to see to them itself.
constexpr auto kCheckLineFields = wireFields<PosCheckLine>(
    wireField("id", &PosCheckLine::id), wireField("productId", &PosCheckLine::productId), wireField("name", &PosCheckLine::name),
    wireField("category", &PosCheckLine::category), wireField("unitBasePriceKurus", &PosCheckLine::unitBasePriceKurus),
    wireField("options", &PosCheckLine::options), wireField("unitPriceKurus", &PosCheckLine::unitPriceKurus),
    wireField("quantity", &PosCheckLine::quantity), wireField("vatRatePercent", &PosCheckLine::vatRatePercent),
    wireField("stationId", &PosCheckLine::stationId), wireField("course", &PosCheckLine::course), wireField("note", &PosCheckLine::note),
    wireField("sendState", &PosCheckLine::sendState), wireField("kitchenStatus", &PosCheckLine::kitchenStatus),
    wireField("fireBatchId", &PosCheckLine::fireBatchId), wireField("firedAt", &PosCheckLine::firedAt),
    wireField("preparingAt", &PosCheckLine::preparingAt), wireField("readyAt", &PosCheckLine::readyAt),
    wireField("servedAt", &PosCheckLine::servedAt), wireField("void", &PosCheckLine::voidStamp),
    wireField("complimentary", &PosCheckLine::complimentary), wireField("discount", &PosCheckLine::discount),
    wireField("paidQuantity", &PosCheckLine::paidQuantity), wireField("addedAt", &PosCheckLine::addedAt),
    wireField("addedByUserId", &PosCheckLine::addedByUserId), wireField("addedDeviceId", &PosCheckLine::addedDeviceId),
    wireField("grossKurus", &PosCheckLine::grossKurus), wireField("lineDiscountKurus", &PosCheckLine::lineDiscountKurus),
    wireField("checkDiscountShareKurus", &PosCheckLine::checkDiscountShareKurus), wireField("netKurus", &PosCheckLine::netKurus));

constexpr auto kItemAllocationFields = wireFields<PosItemAllocation>(wireField("lineId", &PosItemAllocation::lineId),
                                                                     wireField("quantity", &PosItemAllocation::quantity));

// The account keys have kOmitWhenEmpty, so a payment that is not on account is written without
// them. The other entries do not have this flag, mealVoucherBrand included. As with lines, "void"
// is read into voidStamp.
constexpr auto kPaymentFields = wireFields<PosPayment>(
    wireField("id", &PosPayment::id), wireField("method", &PosPayment::method), wireField("mealVoucherBrand", &PosPayment::mealVoucherBrand),
    wireField("accountId", &PosPayment::accountId, kOmitWhenEmpty), wireField("accountName", &PosPayment::accountName, kOmitWhenEmpty),
    wireField("amountKurus", &PosPayment::amountKurus), wireField("tenderedKurus", &PosPayment::tenderedKurus),
    wireField("changeKurus", &PosPayment::changeKurus), wireField("fiscalReceiptIssued", &PosPayment::fiscalReceiptIssued),
    wireField("allocation", &PosPayment::allocation), wireField("shiftId", &PosPayment::shiftId), wireField("createdAt", &PosPayment::createdAt),
    wireField("createdByUserId", &PosPayment::createdByUserId), wireField("deviceId", &PosPayment::deviceId),
    wireField("void", &PosPayment::voidStamp));

constexpr auto kEqualSplitFields = wireFields<PosEqualSplit>(wireField("id", &PosEqualSplit::id), wireField("parts", &PosEqualSplit::parts),
                                                             wireField("paidParts", &PosEqualSplit::paidParts));

constexpr auto kVatGroupFields = wireFields<PosVatGroup>(
    wireField("ratePercent", &PosVatGroup::ratePercent), wireField("amountKurus", &PosVatGroup::amountKurus),
    wireField("vatKurus", &PosVatGroup::vatKurus), wireField("baseKurus", &PosVatGroup::baseKurus));

// The totals are a set of finished figures: balanceKurus is read on its own and not derived from
// totalKurus and paidKurus.
constexpr auto kCheckTotalsFields = wireFields<PosCheckTotals>(
    wireField("grossKurus", &PosCheckTotals::grossKurus), wireField("complimentaryKurus", &PosCheckTotals::complimentaryKurus),
    wireField("lineDiscountKurus", &PosCheckTotals::lineDiscountKurus), wireField("checkDiscountKurus", &PosCheckTotals::checkDiscountKurus),
    wireField("voidKurus", &PosCheckTotals::voidKurus), wireField("totalKurus", &PosCheckTotals::totalKurus),
    wireField("paidKurus", &PosCheckTotals::paidKurus), wireField("balanceKurus", &PosCheckTotals::balanceKurus),
    wireField("changeKurus", &PosCheckTotals::changeKurus), wireField("vat", &PosCheckTotals::vat));

// A void of the whole check is kept flat in voidReason and voidedByUserId, unlike lines and
// payments, which nest theirs under "void". Lines, payments and totals are part of the check, so
// writing one check writes all of them.
constexpr auto kCheckFields = wireFields<PosCheck>(
    wireField("id", &PosCheck::id), wireField("restaurantId", &PosCheck::restaurantId), wireField("hubId", &PosCheck::hubId),
    wireField("hubEpoch", &PosCheck::hubEpoch), wireField("number", &PosCheck::number), wireField("businessDate", &PosCheck::businessDate),
    wireField("orderType", &PosCheck::orderType), wireField("tableId", &PosCheck::tableId), wireField("tableName", &PosCheck::tableName),
    wireField("areaName", &PosCheck::areaName), wireField("label", &PosCheck::label), wireField("guestCount", &PosCheck::guestCount),
    wireField("waiterUserId", &PosCheck::waiterUserId), wireField("waiterName", &PosCheck::waiterName), wireField("status", &PosCheck::status),
    wireField("note", &PosCheck::note), wireField("openedAt", &PosCheck::openedAt), wireField("openedByUserId", &PosCheck::openedByUserId),
    wireField("closedAt", &PosCheck::closedAt), wireField("closedByUserId", &PosCheck::closedByUserId),
    wireField("billRequestedAt", &PosCheck::billRequestedAt), wireField("lines", &PosCheck::lines), wireField("discount", &PosCheck::discount),
    wireField("payments", &PosCheck::payments), wireField("equalSplit", &PosCheck::equalSplit),
    wireField("mergedIntoCheckId", &PosCheck::mergedIntoCheckId), wireField("voidReason", &PosCheck::voidReason),
    wireField("voidedByUserId", &PosCheck::voidedByUserId), wireField("totals", &PosCheck::totals), wireField("version", &PosCheck::version),
    wireField("updatedAt", &PosCheck::updatedAt));

// Each of these keys also occurs under the same name in kCheckFields. A key renamed in one table
// has to be renamed in the other for the two forms to stay in step.
constexpr auto kCheckOccupancyFields = wireFields<PosCheckOccupancy>(
    wireField("id", &PosCheckOccupancy::id), wireField("tableId", &PosCheckOccupancy::tableId), wireField("number", &PosCheckOccupancy::number),
    wireField("status", &PosCheckOccupancy::status), wireField("guestCount", &PosCheckOccupancy::guestCount),
    wireField("openedAt", &PosCheckOccupancy::openedAt), wireField("hubEpoch", &PosCheckOccupancy::hubEpoch),
    wireField("version", &PosCheckOccupancy::version));

} // namespace

PosLineOption PosLineOption::fromJson(const Json& json)
{
    return kLineOptionFields.read(json);
}

Json PosLineOption::toJson() const
{
    return kLineOptionFields.write(*this);
}

PosLineVoid PosLineVoid::fromJson(const Json& json)
{
    return kLineVoidFields.read(json);
}

// Only an object makes a stamp; null, text or a number gives nothing. An object goes to fromJson
// however few keys it holds, so {} is not treated like null.
std::optional<PosLineVoid> PosLineVoid::fromJsonOrNull(const Json& value)
{
    return value.is_object() ? std::optional<PosLineVoid>(fromJson(value)) : std::nullopt;
}

Json PosLineVoid::toJson() const
{
    return kLineVoidFields.write(*this);
}

PosReasonStamp PosReasonStamp::fromJson(const Json& json)
{
    return kReasonStampFields.read(json);
}

// Follows the same rule as PosLineVoid: whether there is a stamp depends on the value being an
// object, not on what its keys say.
std::optional<PosReasonStamp> PosReasonStamp::fromJsonOrNull(const Json& value)
{
    return value.is_object() ? std::optional<PosReasonStamp>(fromJson(value)) : std::nullopt;
}

Json PosReasonStamp::toJson() const
{
    return kReasonStampFields.write(*this);
}

PosDiscount PosDiscount::fromJson(const Json& json)
{
    return kDiscountFields.read(json);
}

// Keeps "no discount" apart from a discount whose value is 0: the first is nothing, the second a
// present PosDiscount.
std::optional<PosDiscount> PosDiscount::fromJsonOrNull(const Json& value)
{
    return value.is_object() ? std::optional<PosDiscount>(fromJson(value)) : std::nullopt;
}

Json PosDiscount::toJson() const
{
    return kDiscountFields.write(*this);
}

PosCheckLine PosCheckLine::fromJson(const Json& json)
{
    return kCheckLineFields.read(json);
}

Json PosCheckLine::toJson() const
{
    return kCheckLineFields.write(*this);
}

PosItemAllocation PosItemAllocation::fromJson(const Json& json)
{
    return kItemAllocationFields.read(json);
}

Json PosItemAllocation::toJson() const
{
    return kItemAllocationFields.write(*this);
}

// Hand-written: which keys the allocation has depends on its kind.
PosPaymentAllocation PosPaymentAllocation::fromJson(const Json& json)
{
    PosPaymentAllocation a;
    // The kind has to be read first, as it decides which other keys are looked at. For any kind
    // but equal and items, the remaining members keep their defaults.
    a.kind = readEnum<PosAllocationKind>(json, "kind");
    // parts and splitId are taken only for an equal split. If they turn up beside another kind
    // they are ignored, so leftovers cannot enter the value.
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
    Json json = newObject(4);
    put(json, "kind", kind);
    // Mirrors fromJson: only the keys of the current kind are written. Example: an items
    // allocation that still has parts set to 3 is written with kind and items only, so after
    // reading it back parts has its default again. A new kind with keys of its own needs a branch
    // in both methods.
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
    return kPaymentFields.read(json);
}

Json PosPayment::toJson() const
{
    return kPaymentFields.write(*this);
}

PosEqualSplit PosEqualSplit::fromJson(const Json& json)
{
    return kEqualSplitFields.read(json);
}

// A non-object gives nothing, so a check without an equal split stays distinct from one whose
// split has no paid part yet.
std::optional<PosEqualSplit> PosEqualSplit::fromJsonOrNull(const Json& value)
{
    return value.is_object() ? std::optional<PosEqualSplit>(fromJson(value)) : std::nullopt;
}

Json PosEqualSplit::toJson() const
{
    return kEqualSplitFields.write(*this);
}

PosVatGroup PosVatGroup::fromJson(const Json& json)
{
    return kVatGroupFields.read(json);
}

Json PosVatGroup::toJson() const
{
    return kVatGroupFields.write(*this);
}

PosCheckTotals PosCheckTotals::fromJson(const Json& json)
{
    return kCheckTotalsFields.read(json);
}

Json PosCheckTotals::toJson() const
{
    return kCheckTotalsFields.write(*this);
}

PosCheck PosCheck::fromJson(const Json& json)
{
    return kCheckFields.read(json);
}

Json PosCheck::toJson() const
{
    return kCheckFields.write(*this);
}

// Returns a copy of the first line with this id, so changing the result does not change the check.
// Voided lines are found too; a caller that wants only live ones has to test isVoided.
std::optional<PosCheckLine> PosCheck::line(const QString& lineId) const
{
    for (const auto& l : lines) {
        if (l.id == lineId)
            return l;
    }
    return std::nullopt;
}

// Copies the lines that are not voided and keeps their order. The result is empty when there are
// no lines or all are voided.
QList<PosCheckLine> PosCheck::activeLines() const
{
    QList<PosCheckLine> result;
    for (const auto& l : lines) {
        if (!l.isVoided())
            result.push_back(l);
    }
    return result;
}

// Both tests are needed: a voided line does not count as waiting to be sent, whatever its
// sendState says. A check without lines gives false.
bool PosCheck::hasUnsentLines() const
{
    return std::any_of(lines.cbegin(), lines.cend(), [](const PosCheckLine& l) { return !l.isVoided() && l.sendState == PosSendState::unsent; });
}

// Held is a state of its own and not a kind of unsent. A check whose live lines are all held gives
// true here and false from hasUnsentLines, so code that looks for any line not yet sent has to ask
// both.
bool PosCheck::hasHeldLines() const
{
    return std::any_of(lines.cbegin(), lines.cend(), [](const PosCheckLine& l) { return !l.isVoided() && l.sendState == PosSendState::held; });
}

// Gives the share of a line's net that belongs to part of its quantity, as when only some of the
// items are being paid.
qint64 posLineNetOf(const PosCheckLine& line, qint64 quantity)
{
    // Also keeps the division below from meeting a quantity of zero.
    if (line.quantity <= 0 || quantity <= 0)
        return 0;
    // The whole line gets its exact net without rounding, and asking for more than the line has
    // cannot give more than that net.
    if (quantity >= line.quantity)
        return line.netKurus;
    // Multiplies before dividing, because the integer division drops the fraction: 1 / 3 first
    // would give 0. Example: a net of 1000 for 3 items gives 333 for one and 666 for two. Shares
    // worked out one by one therefore may not add up to the net (3 times 333 is 999), so a last
    // share is better taken as the net minus the earlier ones.
    return line.netKurus * quantity / line.quantity;
}

// Tells whether lowering the total by removedKurus would leave less than has already been paid.
bool posPaymentsWouldExceedTotal(const PosCheck& check, qint64 removedKurus)
{
    // The comparison is strict, so payments that exactly cover the reduced total are accepted.
    // Example: with a total of 10000 and 6000 paid, removing 4000 gives false and removing 4001
    // gives true. When nothing is removed the answer is false even if the check is already
    // overpaid, because the removal is not the cause.
    return removedKurus > 0 && check.totals.paidKurus > check.totals.totalKurus - removedKurus;
}

PosCheckOccupancy PosCheckOccupancy::fromJson(const Json& json)
{
    return kCheckOccupancyFields.read(json);
}

Json PosCheckOccupancy::toJson() const
{
    return kCheckOccupancyFields.write(*this);
}

} // namespace pos
