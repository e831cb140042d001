/*
 * Feeds JSON literals to the hub records' fromJson and checks both the typed fields and the text
 * that toJson writes back. Wrongly typed or unrecognised values are expected to become defaults or
 * unknown, or to be dropped from lists, instead of failing the whole record. Comparing dump()
 * output makes key order and the choice between null and an omitted key part of what is tested.
 * The last two tests cover the hub key digest and the version comparison, which work on plain
 * strings.
 */
#include "pos/models/hub.h"

#include "pos_test_support.h"

#include <QCryptographicHash>

using namespace pos;
using pos_test::parse;

TEST(PosHubRecords, HubInfoReadsOnlyNumbersAsPort)
{
    struct Case {
        const char* json;
        qint64 port;
        PosHubState state;
    };
    // State names match by exact case, so "ready" is unknown. A fractional port is cut, not
    // rounded: 7481.9 gives 7481.
    const Case cases[] = {
        {R"({})", 7480, PosHubState::unknown},
        {R"({"port":"7480","state":"ready"})", 7480, PosHubState::unknown},
        {R"({"port":7481.9,"state":"UNKNOWN"})", 7481, PosHubState::unknown},
        {R"({"port":7000,"state":"NO_MASTER_DATA"})", 7000, PosHubState::noMasterData},
    };
    for (const Case& c : cases) {
        // Adds the input to any failure message, since the loop would otherwise report the same
        // line for each case.
        SCOPED_TRACE(c.json);
        const PosHubInfo info = PosHubInfo::fromJson(parse(c.json));
        EXPECT_EQ(info.port, c.port);
        EXPECT_EQ(info.state, c.state);
    }
    // An empty object still writes a complete record: null for the key and epoch, empty text for
    // the strings. hostName is absent here but survives the full round trip below, so it is
    // written only when known.
    EXPECT_EQ(PosHubInfo::fromJson(Json::object()).toJson().dump(),
              R"({"hubKey":null,"hubEpoch":null,"state":"","version":"","serverTime":"","cloudOnline":false,"port":7480})");
    const Json full = parse(R"({"hubKey":"0123456789abcdef","hubEpoch":3,"state":"READY","version":"0.3.1",)"
                            R"("serverTime":"2025-03-05T09:00:00.000Z","cloudOnline":true,"port":7480,"hostName":"KASA-PC"})");
    EXPECT_EQ(PosHubInfo::fromJson(full).toJson().dump(), full.dump());
}

TEST(PosHubRecords, MeKeepsRawPermissionsAndKnownSet)
{
    // The lists mix in numbers, a duplicate, an unknown name and a lower-case one, to show what
    // the raw list keeps and what the permission set keeps.
    const Json wire = parse(R"({"userId":"u1","fullName":"Ayşe Yılmaz","restaurantStaffRole":"CASHIER",)"
                            R"("kitchenStationIds":["s1",2],"permissions":["POS_VIEW","POS_VIEW","TIME_TRAVEL",5,"pos_payment"],"deviceId":"d1"})");
    const PosHubMe me = PosHubMe::fromJson(wire);
    EXPECT_EQ(me.permissions, (QStringList {"POS_VIEW", "POS_VIEW", "TIME_TRAVEL", "pos_payment"}));
    // Of the four strings kept, only POS_VIEW is recognised, and its duplicate collapses in the
    // set. "pos_payment" stays in the raw list but grants nothing, because names match by exact
    // case.
    EXPECT_EQ(me.permissionSet.size(), 1);
    EXPECT_TRUE(me.can(RestaurantPermission::posView));
    EXPECT_FALSE(me.can(RestaurantPermission::posPayment));
    EXPECT_EQ(me.restaurantStaffRole, RestaurantStaffRole::cashier);
    EXPECT_EQ(me.kitchenStationIds, (QStringList {"s1"}));
    // Output comes from the raw list, so duplicates and unknown names are passed on; the
    // non-string entries 2 and 5 are gone for good.
    EXPECT_EQ(me.toJson().dump(), pos_test::q(R"({"userId":"u1","fullName":"Ayşe Yılmaz","restaurantStaffRole":"CASHIER","kitchenStationIds":["s1"],)"
                                              R"("permissions":["POS_VIEW","POS_VIEW","TIME_TRAVEL","pos_payment"],"deviceId":"d1"})")
                                      .toStdString());
    EXPECT_EQ(PosHubMe::fromJson(Json::object()).restaurantStaffRole, RestaurantStaffRole::unknown);
}

TEST(PosHubRecords, DevicesAndIsDevice)
{
    const PosHubDevice device = PosHubDevice::fromJson(
        parse(R"({"id":"r1","deviceId":"d1","userId":"u1","fullName":"Ayşe","deviceName":"KASA-1","platform":"windows",)"
              R"("createdAt":"2025-01-01T00:00:00.000Z","lastSeenAt":null,"revokedAt":"2025-02-01T00:00:00.000Z"})"));
    EXPECT_EQ(device.platform, PosDevicePlatform::windows);
    EXPECT_EQ(device.userId, "u1");
    // A revokedAt value is what marks the device as revoked; the record without one below is not.
    EXPECT_TRUE(device.revoked());
    EXPECT_TRUE(device.isDevice(QStringLiteral("d1")));
    EXPECT_FALSE(device.isDevice(QStringLiteral("D1")));
    EXPECT_FALSE(device.isDevice(QString()));
    EXPECT_FALSE(device.isDevice(std::nullopt));
    const PosHubDevice noId = PosHubDevice::fromJson(parse(R"({"platform":"Windows"})"));
    EXPECT_EQ(noId.platform, PosDevicePlatform::unknown);
    // A record without a deviceId must not match an empty id. If the two counted as equal, a
    // caller that does not know its own id would take such a record for itself.
    EXPECT_FALSE(noId.isDevice(QString()));
    EXPECT_FALSE(noId.revoked());
}

TEST(PosHubRecords, HubViewKindEpochAndRoundTrip)
{
    struct Case {
        const char* json;
        PosHubKind kind;
    };
    // Anything missing, mistyped or in the wrong case falls back to lan here, since this kind has
    // no unknown value to land on in these cases.
    const Case cases[] = {
        {R"({})", PosHubKind::lan},         {R"({"kind":"LAN"})", PosHubKind::lan},       {R"({"kind":"lan"})", PosHubKind::lan},
        {R"({"kind":5})", PosHubKind::lan}, {R"({"kind":"HOSTED"})", PosHubKind::hosted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(PosHubView::fromJson(parse(c.json)).kind, c.kind);
    }
    // A missing epoch reads as 1 in this record, while PosHubInfo keeps its missing hubEpoch as
    // null.
    EXPECT_EQ(PosHubView::fromJson(Json::object()).epoch, 1);

    const Json wire = parse(R"({"id":"hub-1","name":"Kasa bilgisayarı","epoch":3,"status":"ACTIVE","platform":"windows-x64",)"
                            R"("version":"0.2.4","lanAddresses":[{"ip":"192.168.1.20","port":7480},{"ip":"10.0.0.5","port":7490}],)"
                            R"("hostName":"KASA-PC","clockSuspect":false,"lastSeenAt":"2025-03-05T09:00:00.000Z","online":true,)"
                            R"("lastSeq":1042,"cloudAckedSeq":1040,"pendingOps":2,"createdAt":"2025-01-01T00:00:00.000Z","kind":"LAN"})");
    const PosHubView view = PosHubView::fromJson(wire);
    EXPECT_EQ(view.toJson().dump(), wire.dump());
    EXPECT_EQ(view.status, PosHubStatus::active);

    // The entry "x" is not an object and is skipped; the address without a port gets 7480. An
    // unfamiliar status becomes unknown, unlike kind, which falls back to lan.
    const PosHubView hosted = PosHubView::fromJson(
        parse(R"({"kind":"HOSTED","publicUrl":"https://hub.example.net","lanAddresses":[{"ip":"1.2.3.4"},"x"],"status":"PAUSED"})"));
    EXPECT_EQ(hosted.lanAddresses.size(), 1);
    EXPECT_EQ(hosted.lanAddresses[0].port, 7480);
    EXPECT_EQ(hosted.status, PosHubStatus::unknown);
    const Json written = hosted.toJson();
    EXPECT_EQ(written["publicUrl"], "https://hub.example.net");
    // Missing version and lastSeq are written as null, but a missing publicUrl is left out
    // altogether. Code that reads the output has to allow for both forms.
    EXPECT_TRUE(written["version"].is_null());
    EXPECT_TRUE(written["lastSeq"].is_null());
    EXPECT_FALSE(PosHubView::fromJson(Json::object()).toJson().contains("publicUrl"));
}

TEST(PosHubRecords, SyncStatusAndCloudViews)
{
    struct Case {
        const char* pushBlocked;
        bool blocked;
    };
    // Only a JSON object counts as blocked, and even an empty one does: its presence is the
    // signal, not its contents. A bare code string or an array reads as not blocked.
    const Case cases[] = {
        {"null", false}, {"\"SEQ_GAP\"", false}, {"[]", false}, {"{}", true}, {R"({"code":"SEQ_GAP","since":"2025-03-05T08:00:00.000Z"})", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pushBlocked);
        // The fragment is spliced in as raw JSON, so string cases carry their own quotes. The
        // other fields are checked each time to show that a bad pushBlocked does not spoil them.
        const auto status = PosHubSyncStatus::fromJson(
            parse((std::string(R"({"cloudOnline":true,"pendingOps":4,"clockSkewSeconds":90,"pushBlocked":)") + c.pushBlocked + "}").c_str()));
        EXPECT_EQ(status.pushBlocked.has_value(), c.blocked);
        EXPECT_TRUE(status.cloudOnline);
        EXPECT_EQ(status.pendingOps, 4);
    }

    const auto view = PosSyncStatusView::fromJson(
        parse(R"({"activeHub":{"id":"hub-1"},"anomalies":[{"code":"CLOCK_SKEW","opId":"op-9","createdAt":"x"},1],"openCheckCount":3})"));
    EXPECT_EQ(view.activeHub->id, "hub-1");
    // The stray 1 in the list is dropped, leaving one anomaly. In the same way, an activeHub that
    // is a string and not an object reads as no hub.
    ASSERT_EQ(view.anomalies.size(), 1);
    EXPECT_EQ(view.anomalies[0].opId, "op-9");
    EXPECT_EQ(view.lastOpReceivedAt, std::nullopt);
    EXPECT_FALSE(PosSyncStatusView::fromJson(parse(R"({"activeHub":"hub-1"})")).activeHub.has_value());

    const auto ticket = PosTicketView::fromJson(parse(R"({"ticket":"SECRET-TICKET","expiresAt":"2025-03-05T09:10:00.000Z"})"));
    // The text form gives the expiry alone, so printing a view does not reveal the ticket value. A
    // new field added to toString has to respect that.
    EXPECT_EQ(ticket.toString(), "PosTicketView(expiresAt: 2025-03-05T09:10:00.000Z)");
    EXPECT_FALSE(ticket.toString().contains(QStringLiteral("SECRET")));
}

TEST(PosHubRecords, HubKeyIsTheDigestPrefix)
{
    // The empty id is included because it still yields a full 16-character key, not an empty one.
    for (const QString& id : {QString(), QStringLiteral("hub-1"), QStringLiteral("01957a3c-7d10-7c11-9a0e-5b1f2c3d4e5f")}) {
        const QString key = posHubKey(id);
        EXPECT_EQ(key.size(), 16);
        // The key is recomputed here independently: SHA-256 over a fixed prefix plus the UTF-8 id,
        // cut to 16 lower-case hex digits, which is the first 8 bytes. Changing the prefix, the
        // order or the length would change the key of each existing hub.
        const QByteArray digest = QCryptographicHash::hash(QByteArray("velmora-hub-key") + id.toUtf8(), QCryptographicHash::Sha256);
        EXPECT_EQ(key, QString::fromLatin1(digest.toHex().left(16)));
    }
    EXPECT_NE(posHubKey(QStringLiteral("hub-1")), posHubKey(QStringLiteral("hub-2")));
}

TEST(PosHubRecords, VersionAtLeastTheAccountsThreshold)
{
    struct Case {
        // Optional, so that an absent version and an empty one are separate cases; both count as
        // too old.
        std::optional<QString> version;
        bool atLeast;
    };
    // Parts compare as numbers, so 0.10.1 passes although "10" sorts before "2" as text, and
    // missing parts count as 0, so 0.2 equals 0.2.0. A suffix after "-", "+" or a space does not
    // lower the result. Malformed text fails, and so does 99999999999999999999.0: its first part
    // exceeds 64 bits and is refused, not treated as very new.
    const Case cases[] = {
        {QStringLiteral("0.2.0"), true},
        {QStringLiteral("0.2"), true},
        {QStringLiteral("0.10.1"), true},
        {QStringLiteral("1.0.0-beta.1"), true},
        {QStringLiteral("0.2.0+7"), true},
        {QStringLiteral("0.2.0 (build 9)"), true},
        {QStringLiteral("0.2.0.1"), true},
        {QStringLiteral("0.1.99"), false},
        {QStringLiteral("0.1"), false},
        {QStringLiteral("v0.2.0"), false},
        {QStringLiteral("0..2"), false},
        {QString(), false},
        {std::nullopt, false},
        {QStringLiteral("99999999999999999999.0"), false},
        {QStringLiteral("0.2.x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(posVersionAtLeast(c.version), c.atLeast);
    }
    // With an explicit threshold the first differing part decides: 4 beats 3 whatever follows. 1.3
    // reads as 1.3.0 and so falls short of 1.3.1.
    EXPECT_TRUE(posVersionAtLeast(QStringLiteral("1.4"), QStringLiteral("1.3.9")));
    EXPECT_FALSE(posVersionAtLeast(QStringLiteral("1.3"), QStringLiteral("1.3.1")));
}
