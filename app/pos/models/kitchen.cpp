#include "pos/models/kitchen.h"

namespace pos {

PosKitchenTicketLine PosKitchenTicketLine::fromJson(const Json& json)
{
    PosKitchenTicketLine l;
    l.lineId = readText(json, "lineId");
    l.name = readText(json, "name");
    l.quantity = readInt(json, "quantity", 1);
    l.options = readStrings(json, "options");
    l.note = readTextOrNull(json, "note");
    l.kitchenStatus = readEnum<PosKitchenStatus>(json, "kitchenStatus");
    l.voided = readBool(json, "voided");
    return l;
}

Json PosKitchenTicketLine::toJson() const
{
    Json json = Json::object();
    put(json, "lineId", lineId);
    put(json, "name", name);
    put(json, "quantity", quantity);
    put(json, "options", options);
    put(json, "note", note);
    put(json, "kitchenStatus", kitchenStatus);
    put(json, "voided", voided);
    return json;
}

PosKitchenTicket PosKitchenTicket::fromJson(const Json& json)
{
    PosKitchenTicket t;
    t.id = readText(json, "id");
    t.checkId = readText(json, "checkId");
    t.checkNumber = readInt(json, "checkNumber", 1);
    t.tableName = readTextOrNull(json, "tableName");
    t.areaName = readTextOrNull(json, "areaName");
    t.orderType = readEnum<PosOrderType>(json, "orderType");
    t.waiterName = readTextOrNull(json, "waiterName");
    t.stationId = readText(json, "stationId");
    t.firedAt = readText(json, "firedAt");
    t.course = readInt(json, "course", 1);
    t.lines = readList<PosKitchenTicketLine>(json, "lines");
    return t;
}

Json PosKitchenTicket::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "checkId", checkId);
    put(json, "checkNumber", checkNumber);
    put(json, "tableName", tableName);
    put(json, "areaName", areaName);
    put(json, "orderType", orderType);
    put(json, "waiterName", waiterName);
    put(json, "stationId", stationId);
    put(json, "firedAt", firedAt);
    put(json, "course", course);
    putList(json, "lines", lines);
    return json;
}

PosKitchenLine PosKitchenLine::fromJson(const Json& json)
{
    PosKitchenLine l;
    l.id = readText(json, "id");
    l.name = readText(json, "name");
    l.quantity = readInt(json, "quantity", 1);
    l.options = readStrings(json, "options");
    l.note = readTextOrNull(json, "note");
    l.course = readInt(json, "course", 1);
    l.stationId = readTextOrNull(json, "stationId");
    l.fireBatchId = readText(json, "fireBatchId");
    l.kitchenStatus = readEnum<PosKitchenStatus>(json, "kitchenStatus");
    l.firedAt = readText(json, "firedAt");
    l.preparingAt = readTextOrNull(json, "preparingAt");
    l.readyAt = readTextOrNull(json, "readyAt");
    l.servedAt = readTextOrNull(json, "servedAt");
    l.voided = readBool(json, "voided");
    return l;
}

Json PosKitchenLine::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "name", name);
    put(json, "quantity", quantity);
    put(json, "options", options);
    put(json, "note", note);
    put(json, "course", course);
    put(json, "stationId", stationId);
    put(json, "fireBatchId", fireBatchId);
    put(json, "kitchenStatus", kitchenStatus);
    put(json, "firedAt", firedAt);
    put(json, "preparingAt", preparingAt);
    put(json, "readyAt", readyAt);
    put(json, "servedAt", servedAt);
    put(json, "voided", voided);
    return json;
}

PosKitchenCheckView PosKitchenCheckView::fromJson(const Json& json)
{
    PosKitchenCheckView v;
    v.id = readText(json, "id");
    v.number = readInt(json, "number", 1);
    v.businessDate = readText(json, "businessDate");
    v.orderType = readEnum<PosOrderType>(json, "orderType");
    v.tableName = readTextOrNull(json, "tableName");
    v.areaName = readTextOrNull(json, "areaName");
    v.waiterName = readTextOrNull(json, "waiterName");
    v.status = readEnum<PosCheckStatus>(json, "status");
    v.hubEpoch = readInt(json, "hubEpoch", 1);
    v.version = readInt(json, "version", 1);
    v.lines = readList<PosKitchenLine>(json, "lines");
    return v;
}

Json PosKitchenCheckView::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "number", number);
    put(json, "businessDate", businessDate);
    put(json, "orderType", orderType);
    put(json, "tableName", tableName);
    put(json, "areaName", areaName);
    put(json, "waiterName", waiterName);
    put(json, "status", status);
    put(json, "hubEpoch", hubEpoch);
    put(json, "version", version);
    putList(json, "lines", lines);
    return json;
}

} // namespace pos
