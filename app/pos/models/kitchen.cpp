/*
 * Converts the kitchen structs to and from JSON through one constant table per struct. Each table
 * pairs a JSON key with a pointer to the member that holds its value. Both directions of a struct
 * go through the same table, so reading and writing cannot drift apart in key names. The tables
 * hold no state and must stand above the methods that use them.
 */
#include "pos/models/kitchen.h"

#include "pos/models/wire_fields.h"

namespace pos {

namespace {

// A member added to the struct also needs an entry here. Without one it is neither read nor
// written, yet the defaulted comparison still looks at it, so a value sent through JSON and back
// could compare unequal.
constexpr auto kKitchenTicketLineFields = wireFields<PosKitchenTicketLine>(
    wireField("lineId", &PosKitchenTicketLine::lineId), wireField("name", &PosKitchenTicketLine::name),
    wireField("quantity", &PosKitchenTicketLine::quantity), wireField("options", &PosKitchenTicketLine::options),
    wireField("note", &PosKitchenTicketLine::note), wireField("kitchenStatus", &PosKitchenTicketLine::kitchenStatus),
    wireField("voided", &PosKitchenTicketLine::voided));

// The quoted keys are the contract with the other side, while the member names are local: a member
// can be renamed freely, a key cannot. The check's number travels as "checkNumber" here but as
// "number" in the check view.
constexpr auto kKitchenTicketFields = wireFields<PosKitchenTicket>(
    wireField("id", &PosKitchenTicket::id), wireField("checkId", &PosKitchenTicket::checkId),
    wireField("checkNumber", &PosKitchenTicket::checkNumber), wireField("tableName", &PosKitchenTicket::tableName),
    wireField("areaName", &PosKitchenTicket::areaName), wireField("orderType", &PosKitchenTicket::orderType),
    wireField("waiterName", &PosKitchenTicket::waiterName), wireField("stationId", &PosKitchenTicket::stationId),
    wireField("firedAt", &PosKitchenTicket::firedAt), wireField("course", &PosKitchenTicket::course), wireField("lines", &PosKitchenTicket::lines));

// These lines are keyed by "id", whereas the lines of a ticket use "lineId", so the two tables
// cannot stand in for each other.
constexpr auto kKitchenLineFields = wireFields<PosKitchenLine>(
    wireField("id", &PosKitchenLine::id), wireField("name", &PosKitchenLine::name), wireField("quantity", &PosKitchenLine::quantity),
    wireField("options", &PosKitchenLine::options), wireField("note", &PosKitchenLine::note), wireField("course", &PosKitchenLine::course),
    wireField("stationId", &PosKitchenLine::stationId), wireField("fireBatchId", &PosKitchenLine::fireBatchId),
    wireField("kitchenStatus", &PosKitchenLine::kitchenStatus), wireField("firedAt", &PosKitchenLine::firedAt),
    wireField("preparingAt", &PosKitchenLine::preparingAt), wireField("readyAt", &PosKitchenLine::readyAt),
    wireField("servedAt", &PosKitchenLine::servedAt), wireField("voided", &PosKitchenLine::voided));

// The epoch and version travel as two separate keys; entityVersion() joins them after reading.
constexpr auto kKitchenCheckViewFields = wireFields<PosKitchenCheckView>(
    wireField("id", &PosKitchenCheckView::id), wireField("number", &PosKitchenCheckView::number),
    wireField("businessDate", &PosKitchenCheckView::businessDate), wireField("orderType", &PosKitchenCheckView::orderType),
    wireField("tableName", &PosKitchenCheckView::tableName), wireField("areaName", &PosKitchenCheckView::areaName),
    wireField("waiterName", &PosKitchenCheckView::waiterName), wireField("status", &PosKitchenCheckView::status),
    wireField("hubEpoch", &PosKitchenCheckView::hubEpoch), wireField("version", &PosKitchenCheckView::version),
    wireField("lines", &PosKitchenCheckView::lines));

} // namespace

PosKitchenTicketLine PosKitchenTicketLine::fromJson(const Json& json)
{
    return kKitchenTicketLineFields.read(json);
}

Json PosKitchenTicketLine::toJson() const
{
    return kKitchenTicketLineFields.write(*this);
}

PosKitchenTicket PosKitchenTicket::fromJson(const Json& json)
{
    return kKitchenTicketFields.read(json);
}

Json PosKitchenTicket::toJson() const
{
    return kKitchenTicketFields.write(*this);
}

PosKitchenLine PosKitchenLine::fromJson(const Json& json)
{
    return kKitchenLineFields.read(json);
}

Json PosKitchenLine::toJson() const
{
    return kKitchenLineFields.write(*this);
}

PosKitchenCheckView PosKitchenCheckView::fromJson(const Json& json)
{
    return kKitchenCheckViewFields.read(json);
}

Json PosKitchenCheckView::toJson() const
{
    return kKitchenCheckViewFields.write(*this);
}

} // namespace pos
