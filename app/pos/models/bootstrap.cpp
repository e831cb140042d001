#include "pos/models/bootstrap.h"

namespace pos {

PosBootstrapHub PosBootstrapHub::fromJson(const Json& json)
{
    return {readText(json, "hubId"), readText(json, "restaurantId"), readText(json, "restaurantName"),
            readInt(json, "hubEpoch", 1), readTextOrNull(json, "version")};
}

Json PosBootstrapHub::toJson() const
{
    Json json = Json::object();
    put(json, "hubId", hubId);
    put(json, "restaurantId", restaurantId);
    put(json, "restaurantName", restaurantName);
    put(json, "hubEpoch", hubEpoch);
    if (version)
        put(json, "version", *version);
    return json;
}

PosHubSyncState PosHubSyncState::fromJson(const Json& json)
{
    return {readBool(json, "cloudOnline"), readInt(json, "pendingOps"), readTextOrNull(json, "lastPushAt"),
            readBool(json, "dayEndOverdue"), readBool(json, "clockSuspect")};
}

Json PosHubSyncState::toJson() const
{
    Json json = Json::object();
    put(json, "cloudOnline", cloudOnline);
    put(json, "pendingOps", pendingOps);
    put(json, "lastPushAt", lastPushAt);
    put(json, "dayEndOverdue", dayEndOverdue);
    put(json, "clockSuspect", clockSuspect);
    return json;
}

PosHubSyncState PosHubSyncState::updatedBy(const PosHubSyncEvent& event) const
{
    return {event.cloudOnline, event.pendingOps, lastPushAt, dayEndOverdue, event.clockSuspect};
}

PosBootstrap PosBootstrap::fromJson(const Json& json)
{
    PosBootstrap b;
    b.cursor = readRecord<PosCursor>(json, "cursor");
    b.serverTime = readText(json, "serverTime");
    b.hub = readRecord<PosBootstrapHub>(json, "hub");
    b.openBusinessDate = readTextOrNull(json, "openBusinessDate");
    b.me = readRecord<PosHubMe>(json, "me");
    b.masterVersion = readText(json, "masterVersion");
    b.config = readRecord<PosRestaurantConfig>(json, "config");
    b.products = readList<PosMenuProduct>(json, "products");
    b.staff = readList<PosStaffName>(json, "staff");
    b.soldOut = readList<PosSoldOut>(json, "soldOut");
    b.stockLevels = readList<PosStockLevel>(json, "stockLevels");
    b.openChecks = readList<PosCheck>(json, "openChecks");
    b.kitchenChecks = readList<PosKitchenCheckView>(json, "kitchenChecks");
    b.occupancy = readList<PosCheckOccupancy>(json, "occupancy");
    b.openShift = PosShift::fromJsonOrNull(at(json, "openShift"));
    b.sync = readRecord<PosHubSyncState>(json, "sync");
    return b;
}

Json PosBootstrap::toJson() const
{
    Json json = Json::object();
    putJson(json, "cursor", cursor.toJson());
    put(json, "serverTime", serverTime);
    putJson(json, "hub", hub.toJson());
    put(json, "openBusinessDate", openBusinessDate);
    putJson(json, "me", me.toJson());
    put(json, "masterVersion", masterVersion);
    putJson(json, "config", config.toJson());
    putList(json, "products", products);
    putList(json, "staff", staff);
    putList(json, "soldOut", soldOut);
    putList(json, "stockLevels", stockLevels);
    putList(json, "openChecks", openChecks);
    putList(json, "kitchenChecks", kitchenChecks);
    putList(json, "occupancy", occupancy);
    putRecord(json, "openShift", openShift);
    putJson(json, "sync", sync.toJson());
    return json;
}

QString PosHubPrintFailedEvent::message() const
{
    return printerName + QStringLiteral(" yazıcısına basılamadı.");
}

namespace {

// The print-failed message carries its data at the top level or inside "job"; the top level wins.
PosHubPrintFailedEvent printFailed(const Json& json)
{
    const Json& job = at(json, "job"); // null when missing: every lookup in it then gives null
    PosHubPrintFailedEvent event;
    if (const Json& id = at(json, "jobId"); id.is_string())
        event.jobId = textOf(id);
    else
        event.jobId = readText(job, "id");
    if (const Json& name = at(json, "printerName"); name.is_string())
        event.printerName = textOf(name);
    else
        event.printerName = readText(job, "printerName");
    const Json& topNumber = at(json, "checkNumber");
    event.checkNumber = wireIntOrNull(topNumber.is_null() ? at(job, "checkNumber") : topNumber);
    return event;
}

} // namespace

PosHubEvent PosHubEvent::fromJson(const Json& json)
{
    const Json& typeValue = at(json, "type");
    const std::string_view type = typeValue.is_string() ? std::string_view(typeValue.get_ref<const std::string&>())
                                                        : std::string_view();
    if (type == "hello")
        return {PosHubHelloEvent{readRecord<PosCursor>(json, "cursor")}};
    if (type == "op")
        return {PosHubOpEvent{readRecord<PosCursor>(json, "cursor"), readRecord<PosHubOpAfter>(json, "after")}};
    if (type == "master-updated")
        return {PosHubMasterUpdatedEvent{}};
    if (type == "snapshot-required")
        return {PosHubSnapshotRequiredEvent{}};
    if (type == "print-failed")
        return {printFailed(json)};
    if (type == "sync")
        return {PosHubSyncEvent{readBool(json, "cloudOnline"), readInt(json, "pendingOps"), readBool(json, "clockSuspect")}};
    if (type == "superseded")
        return {PosHubSupersededEvent{}};
    return {PosHubUnknownEvent{}};
}

} // namespace pos
