/*
 * Checks the snapshot a client gets from the hub and the events that follow it. The snapshot is
 * read from fixtures, written back and compared key for key, then read again from empty and
 * misshapen JSON to pin down the defaults. Events are told apart by their type text and end up as
 * one alternative of a variant, with a last alternative for whatever is not recognised. A sync
 * event is also applied to an earlier sync state, which changes just part of it.
 */
#include "pos/models/bootstrap.h"

#include "pos_test_support.h"

using namespace pos;
using pos_test::fixture;
using pos_test::parse;
using pos_test::q;

namespace {

// Puts the config and check fixtures into the snapshot fixture, so the values expected below are
// spread over three files. The result is also the expected output of the round trip, where member
// order counts: assigning to a member that already exists keeps its place.
Json bootstrapWire()
{
    Json wire = fixture("bootstrap.json");
    wire["config"] = fixture("config.json");
    wire["openChecks"] = Json::array({fixture("check.json")});
    return wire;
}

} // namespace

TEST(PosBootstrapMessage, FullSnapshotRoundTripsKeyForKey)
{
    const Json wire = bootstrapWire();
    const PosBootstrap bootstrap = PosBootstrap::fromJson(wire);
    // The indented dump puts each member on its own line, which makes a failed comparison easier
    // to read.
    EXPECT_EQ(bootstrap.toJson().dump(2), wire.dump(2));

    EXPECT_EQ(bootstrap.cursor, (PosCursor {2, 1042}));
    EXPECT_TRUE(bootstrap.hub.supportsAccounts());
    EXPECT_TRUE(bootstrap.me.can(RestaurantPermission::cashShift));
    EXPECT_EQ(bootstrap.config.revision, 12);
    EXPECT_EQ(bootstrap.openChecks[0].number, 41);
    EXPECT_EQ(bootstrap.kitchenChecks[0].lines[0].options, (QStringList {q("Acılı"), q("Lavaş")}));
    // An open check need not belong to a table.
    EXPECT_EQ(bootstrap.occupancy[1].tableId, std::nullopt);
    // Has to be an ASSERT: the next check dereferences the optional shift.
    ASSERT_TRUE(bootstrap.openShift.has_value());
    EXPECT_EQ(bootstrap.openShift->movements[0].kind, PosCashMovementKind::payOut);
    EXPECT_EQ(bootstrap.staff[1].restaurantStaffRole, RestaurantStaffRole::waiter);
    EXPECT_EQ(bootstrap.sync.pendingOps, 3);
}

TEST(PosBootstrapMessage, MissingPartsReadAsDefaults)
{
    const PosBootstrap empty = PosBootstrap::fromJson(Json::object());
    // The hub's epoch defaults to 1 but the epoch inside the cursor to 0, so an empty snapshot's
    // cursor does not carry the hub's own epoch.
    EXPECT_EQ(empty.hub.hubEpoch, 1);
    EXPECT_EQ(empty.hub.hubId, "");
    EXPECT_EQ(empty.hub.version, std::nullopt);
    EXPECT_FALSE(empty.hub.supportsAccounts());
    EXPECT_EQ(empty.cursor, (PosCursor {0, 0}));
    EXPECT_EQ(empty.config, PosRestaurantConfig::fromJson(Json::object()));
    EXPECT_FALSE(empty.openShift.has_value());

    const Json written = empty.toJson();
    EXPECT_EQ(written.size(), 16u);
    EXPECT_TRUE(written["openBusinessDate"].is_null());
    EXPECT_TRUE(written["openShift"].is_null());
    // The absent hub version is left out altogether, while lastPushAt in the sync state below is
    // written as null. The two kinds of absence are not interchangeable on the wire.
    EXPECT_EQ(written["hub"].dump(), R"({"hubId":"","restaurantId":"","restaurantName":"","hubEpoch":1})");
    EXPECT_EQ(written["sync"].dump(), R"({"cloudOnline":false,"pendingOps":0,"lastPushAt":null,"dayEndOverdue":false,"clockSuspect":false})");

    // Each text is pasted into the JSON as it stands, so the first is a JSON string with its
    // quotes. Neither that, nor an array around a shift, nor null may be read as an open shift.
    for (const char* shift : {R"("shift-1")", R"([{"id":"shift-1"}])", "null"}) {
        SCOPED_TRACE(shift);
        const auto bootstrap = PosBootstrap::fromJson(parse((std::string(R"({"openShift":)") + shift + "}").c_str()));
        EXPECT_FALSE(bootstrap.openShift.has_value());
    }
    const auto odd = PosBootstrap::fromJson(parse(R"({"hub":"hub-1","me":[],"openChecks":{"id":"c"},"products":[1,{"id":"p"}]})"));
    EXPECT_EQ(odd.hub.hubEpoch, 1);
    EXPECT_TRUE(odd.openChecks.isEmpty());
    // The bare 1 is skipped and the object is kept, although it has nothing but an id.
    EXPECT_EQ(odd.products.size(), 1);
    // Support for accounts hangs on the hub's version text: 0.1.9 is too old, and the number 2 is
    // not text, so it counts as no version.
    EXPECT_FALSE(PosBootstrapHub::fromJson(parse(R"({"version":"0.1.9"})")).supportsAccounts());
    EXPECT_FALSE(PosBootstrapHub::fromJson(parse(R"({"version":2})")).supportsAccounts());
}

TEST(PosBootstrapMessage, SyncEventKeepsPushTimeAndDayEndFlag)
{
    // The event carries three values, online state, pending count and clock flag, and these
    // replace the old ones: 9 becomes 12. The push time and the day-end flag are not part of it
    // and have to survive from the earlier state.
    const PosHubSyncState before {true, 9, QStringLiteral("2025-03-05T19:00:00.000Z"), true, false};
    const PosHubSyncState after = before.updatedBy(PosHubSyncEvent {false, 12, true});
    EXPECT_EQ(after, (PosHubSyncState {false, 12, QStringLiteral("2025-03-05T19:00:00.000Z"), true, true}));
}

TEST(PosHubEvents, TypeIsMatchedExactly)
{
    struct Case {
        const char* json;
        // Adding or moving an alternative in Kind shifts these numbers, so the table has to change
        // with it.
        std::size_t kind; // index into PosHubEvent::Kind
    };
    // Index 7 collects everything unrecognised: other letter case, a type that is not text, no
    // type, an unlisted name and even a message that is not an object.
    const Case cases[] = {
        {R"({"type":"hello","cursor":{"hubEpoch":2,"seq":10}})", 0},
        {R"({"type":"op","cursor":{"hubEpoch":2,"seq":11}})", 1},
        {R"({"type":"master-updated","masterVersion":"m2"})", 2},
        {R"({"type":"snapshot-required","reason":"EPOCH_CHANGED"})", 3},
        {R"({"type":"print-failed"})", 4},
        {R"({"type":"sync","cloudOnline":true})", 5},
        {R"({"type":"superseded"})", 6},
        {R"({"type":"HELLO"})", 7},
        {R"({"type":"Hello"})", 7},
        {R"({"type":5})", 7},
        {R"({})", 7},
        {R"({"type":"ping"})", 7},
        {R"("hello")", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(PosHubEvent::fromJson(parse(c.json)).kind.index(), c.kind);
    }
    // Unused members of a message leave no trace in the event, so the two compare equal.
    EXPECT_EQ(PosHubEvent::fromJson(parse(R"({"type":"superseded"})")), PosHubEvent::fromJson(parse(R"({"type":"superseded","extra":1})")));
}

TEST(PosHubEvents, OpHelloAndSyncCarryTheirData)
{
    const PosHubEvent hello = PosHubEvent::fromJson(parse(R"({"type":"hello","cursor":{"hubEpoch":2,"seq":10}})"));
    EXPECT_EQ(hello.as<PosHubHelloEvent>()->cursor, (PosCursor {2, 10}));

    // An op event without a cursor and with text in place of its changes is still an op event; the
    // changes read as if from an empty object.
    const PosHubEvent bare = PosHubEvent::fromJson(parse(R"({"type":"op","opType":"CHECK_CLOSED","after":"x"})"));
    ASSERT_TRUE(bare.is<PosHubOpEvent>());
    EXPECT_EQ(bare.as<PosHubOpEvent>()->after, PosHubOpAfter::fromJson(Json::object()));
    EXPECT_FALSE(bare.as<PosHubOpEvent>()->after.touchesChecks());

    const PosHubEvent op = PosHubEvent::fromJson(parse(R"({"type":"op","cursor":{"hubEpoch":2,"seq":11},"opType":"CHECK_CLOSED","actorUserId":"u1",)"
                                                       R"("after":{"checks":[{"id":"c1","status":"CLOSED","version":18}],"occupancy":[]}})"));
    const auto* opEvent = op.as<PosHubOpEvent>();
    ASSERT_NE(opEvent, nullptr);
    EXPECT_EQ(opEvent->cursor.seq, 11);
    EXPECT_EQ(opEvent->after.checks->at(0).status, PosCheckStatus::closed);
    // An empty list that was sent is still present, which differs from a list that was not sent.
    EXPECT_TRUE(opEvent->after.occupancy->isEmpty());

    const PosHubEvent sync = PosHubEvent::fromJson(parse(R"({"type":"sync","cloudOnline":true,"pendingOps":"4","clockSuspect":1})"));
    // The text "4" gives 0 pending operations and the number 1 does not set the clock flag:
    // neither is converted.
    EXPECT_EQ(*sync.as<PosHubSyncEvent>(), (PosHubSyncEvent {true, 0, false}));
}

TEST(PosHubEvents, PrintFailedPrefersTheTopLevel)
{
    struct Case {
        const char* json;
        const char* jobId;
        const char* printer;
        std::optional<qint64> checkNumber;
    };
    // The two kinds of member fall back differently. A mistyped top-level jobId (7) gives way to
    // the id inside job. A checkNumber gives way only when it is null or missing: the text "17"
    // hides the 18 inside job and the result is absent. A whole number written as 21.0 is accepted
    // as 21, and a job that is not an object is ignored.
    const Case cases[] = {
        {R"({"type":"print-failed","jobId":7,"job":{"id":"job-9","printerName":"Bar"}})", "job-9", "Bar", std::nullopt},
        {R"({"type":"print-failed","jobId":"job-1","printerName":"Mutfak","job":{"id":"job-9","printerName":"Bar"}})", "job-1", "Mutfak",
         std::nullopt},
        {R"({"type":"print-failed","checkNumber":null,"job":{"checkNumber":17}})", "", "", 17},
        {R"({"type":"print-failed","checkNumber":"17","job":{"checkNumber":18}})", "", "", std::nullopt},
        {R"({"type":"print-failed","checkNumber":21.0,"job":"broken"})", "", "", 21},
        {R"({"type":"print-failed","job":{"lastError":"paper out","kind":"KITCHEN"}})", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const PosHubEvent event = PosHubEvent::fromJson(parse(c.json));
        const auto* failed = event.as<PosHubPrintFailedEvent>();
        // Stops here on a wrong event kind, because the checks below go through the pointer.
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->jobId, c.jobId);
        EXPECT_EQ(failed->printerName, c.printer);
        EXPECT_EQ(failed->checkNumber, c.checkNumber);
    }
    EXPECT_EQ((PosHubPrintFailedEvent {{}, QStringLiteral("Mutfak"), {}}).message(), q("Mutfak yazıcısına basılamadı."));
    EXPECT_EQ(PosHubPrintFailedEvent {}.message(), q(" yazıcısına basılamadı."));
}
