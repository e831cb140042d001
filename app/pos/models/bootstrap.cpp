/*
 * Converts the hub's snapshot between JSON and values, and turns the messages of its event stream
 * into typed events. Each snapshot record has one table that pairs wire keys with members, and its
 * fromJson and toJson both run through that table, so the two directions cannot drift apart.
 * Events are only read: PosHubEvent::fromJson looks at "type" first and then takes just the keys
 * that this type needs. A sync event carries part of the sync state, so updatedBy merges it into
 * the state already held.
 */
#include "pos/models/bootstrap.h"

#include "pos/models/wire_fields.h"

namespace pos {

namespace {

// The version entry alone has kOmitWhenEmpty, so a hub without a version is written without that
// key.
constexpr auto kBootstrapHubFields = wireFields<PosBootstrapHub>(
    wireField("hubId", &PosBootstrapHub::hubId), wireField("restaurantId", &PosBootstrapHub::restaurantId),
    wireField("restaurantName", &PosBootstrapHub::restaurantName), wireField("hubEpoch", &PosBootstrapHub::hubEpoch),
    wireField("version", &PosBootstrapHub::version, kOmitWhenEmpty));

constexpr auto kHubSyncStateFields = wireFields<PosHubSyncState>(
    wireField("cloudOnline", &PosHubSyncState::cloudOnline), wireField("pendingOps", &PosHubSyncState::pendingOps),
    wireField("lastPushAt", &PosHubSyncState::lastPushAt), wireField("dayEndOverdue", &PosHubSyncState::dayEndOverdue),
    wireField("clockSuspect", &PosHubSyncState::clockSuspect));

// A member added to PosBootstrap needs an entry here too. Without one it is neither read nor
// written, yet the defaulted equality still compares it, so a snapshot would no longer equal its
// own round trip.
constexpr auto kBootstrapFields = wireFields<PosBootstrap>(
    wireField("cursor", &PosBootstrap::cursor), wireField("serverTime", &PosBootstrap::serverTime), wireField("hub", &PosBootstrap::hub),
    wireField("openBusinessDate", &PosBootstrap::openBusinessDate), wireField("me", &PosBootstrap::me),
    wireField("masterVersion", &PosBootstrap::masterVersion), wireField("config", &PosBootstrap::config),
    wireField("products", &PosBootstrap::products), wireField("staff", &PosBootstrap::staff), wireField("soldOut", &PosBootstrap::soldOut),
    wireField("stockLevels", &PosBootstrap::stockLevels), wireField("openChecks", &PosBootstrap::openChecks),
    wireField("kitchenChecks", &PosBootstrap::kitchenChecks), wireField("occupancy", &PosBootstrap::occupancy),
    wireField("openShift", &PosBootstrap::openShift), wireField("sync", &PosBootstrap::sync));

} // namespace

PosBootstrapHub PosBootstrapHub::fromJson(const Json& json)
{
    return kBootstrapHubFields.read(json);
}

Json PosBootstrapHub::toJson() const
{
    return kBootstrapHubFields.write(*this);
}

PosHubSyncState PosHubSyncState::fromJson(const Json& json)
{
    return kHubSyncStateFields.read(json);
}

Json PosHubSyncState::toJson() const
{
    return kHubSyncStateFields.write(*this);
}

PosHubSyncState PosHubSyncState::updatedBy(const PosHubSyncEvent& event) const
{
    // The values go in by position, in the member order of PosHubSyncState. Three of the five are
    // bool, so a swapped pair would still compile. Example: a state of offline, 5 pending and day
    // end overdue, updated by online and 0 pending, becomes online and 0 pending with the day end
    // still overdue.
    return {event.cloudOnline, event.pendingOps, lastPushAt, dayEndOverdue, event.clockSuspect};
}

PosBootstrap PosBootstrap::fromJson(const Json& json)
{
    return kBootstrapFields.read(json);
}

Json PosBootstrap::toJson() const
{
    return kBootstrapFields.write(*this);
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
    // Only a string counts at the top level, so a null or a number there falls through to the job,
    // while an empty string still wins. Inside the job the key is "id", not "jobId".
    if (const Json& id = at(json, "jobId"); id.is_string())
        event.jobId = textOf(id);
    else
        event.jobId = readText(job, "id");
    if (const Json& name = at(json, "printerName"); name.is_string())
        event.printerName = textOf(name);
    else
        event.printerName = readText(job, "printerName");
    // Here the test is for null and not for the type: a top-level value of a wrong type is still
    // the one converted, and the job is not asked. Example: a null checkNumber beside a job with
    // checkNumber 12 gives 12.
    const Json& topNumber = at(json, "checkNumber");
    event.checkNumber = wireIntOrNull(topNumber.is_null() ? at(job, "checkNumber") : topNumber);
    return event;
}

} // namespace

// Hand-written: the message's "type" decides which event the other keys make.
PosHubEvent PosHubEvent::fromJson(const Json& json)
{
    const Json& typeValue = at(json, "type");
    // The view points into the string held by json, so nothing is copied and it must not outlive
    // json. The is_string test comes first because get_ref throws on another type; such a message
    // gets an empty view, which matches no case below.
    const std::string_view type = typeValue.is_string() ? std::string_view(typeValue.get_ref<const std::string&>()) : std::string_view();
    if (type == "hello")
        return {PosHubHelloEvent {readRecord<PosCursor>(json, "cursor")}};
    if (type == "op")
        return {PosHubOpEvent {readRecord<PosCursor>(json, "cursor"), readRecord<PosHubOpAfter>(json, "after")}};
    if (type == "master-updated")
        return {PosHubMasterUpdatedEvent {}};
    if (type == "snapshot-required")
        return {PosHubSnapshotRequiredEvent {}};
    if (type == "print-failed")
        return {printFailed(json)};
    if (type == "sync")
        return {PosHubSyncEvent {readBool(json, "cloudOnline"), readInt(json, "pendingOps"), readBool(json, "clockSuspect")}};
    if (type == "superseded")
        return {PosHubSupersededEvent {}};
    return {PosHubUnknownEvent {}};
}

} // namespace pos
