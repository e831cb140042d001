// The whole connection against a fake hub and the fake cloud: discovery, automatic pairing,
// the event stream and its reopenings, the cloud read-only fallback and sign-out.

#include "base/preferences.h"
#include "platform/host_os.h"
#include "platform/secure_store.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_workspace.h"
#include "pos/models/ids.h"
#include "pos_test_support.h"
#include "support/answer_fault.h"
#include "support/fake_cloud.h"
#include "support/fake_hub.h"
#include "support/app_window.h"
#include "support/log_capture.h"
#include "support/oversized_answer.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::client;
using testing_support::FakeCloud;
using testing_support::FakeHub;
using testing_support::FakeResponse;
using testing_support::waitUntil;

namespace {

Json cloudCheck(const char* id, qint64 number)
{
    return Json {{"id", id}, {"hubEpoch", 1}, {"version", 3}, {"status", "OPEN"}, {"number", number}, {"tableId", "t1"}};
}

class ConnectionTest : public ::testing::Test {
protected:
    testing_support::TestClock clock;
    FakeCloud cloud;
    FakeHub hub;
    core::MemoryPreferences prefs;
    std::shared_ptr<platform::MemorySecureStore> secrets = std::make_shared<platform::MemorySecureStore>();
    std::unique_ptr<PosConnection> connection;

    void SetUp() override
    {
        cloud.signIn();
        const int hubPort = hub.http.port();
        cloud.onJson("GET", "/pos/restaurants/rest-1/hubs",
                     Json::array({Json {
                         {"id", "hub-1"}, {"status", "ACTIVE"}, {"lanAddresses", Json::array({Json {{"ip", "127.0.0.1"}, {"port", hubPort}}})}}}));
        cloud.onJson("POST", "/pos/restaurants/rest-1/hubs/hub-1/pair-tickets", Json {{"ticket", "ticket-1"}, {"expiresAt", "2025-03-05T09:05:00Z"}});
        cloud.onJson("GET", "/pos/restaurants/rest-1/checks", Json {{"items", Json::array({cloudCheck("cloud-c1", 4)})}, {"next", nullptr}});
        cloud.onJson("GET", "/pos/restaurants/rest-1/sync-status", Json {{"lastOpReceivedAt", "2025-03-05T08:59:00Z"}});
        cloud.onJson("GET", "/pos/restaurants/rest-1/config", Json::object());
        cloud.onJson("GET", "/pos/restaurants/rest-1/shifts", Json::array());
        cloud.onJson("GET", "/pos/restaurants/rest-1/day-closures", Json::array());
        cloud.onJson("GET", "/pos/restaurants/rest-1/stock", Json::object());
    }

    void TearDown() override
    {
        if (connection)
            connection->dispose();
    }

    void makeConnection(core::RestaurantStaffRole role = core::RestaurantStaffRole::owner, PosConnectionTimings timings = {})
    {
        PosConnection::Environment environment;
        environment.timings = std::move(timings);
        environment.secureStore = secrets;
        environment.hostOs = platform::HostOs::android; // no loopback candidate: only the fake hub is probed
        environment.eventsUriRewrite = hub.eventsRewrite();
        environment.hostName = QStringLiteral("KASA-1");
        connection = std::make_unique<PosConnection>([role] { return core::StaffAccess(role); },
                                                     PosCloudApi(cloud.api.get(), QStringLiteral("rest-1")), prefs, QStringLiteral("user-1"),
                                                     std::move(environment));
    }

    bool reach(PosConnectionState state, int timeoutMs = 8000)
    {
        return waitUntil([&] { return connection->state() == state; }, timeoutMs);
    }
};

TEST_F(ConnectionTest, FindsPairsAndFollowsTheHub)
{
    makeConnection();
    EXPECT_EQ(connection->state(), PosConnectionState::discovering);
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::hub)) << posConnectionStateName(connection->state()).toStdString();

    EXPECT_EQ(connection->hubAddress(), std::optional<QString>(hub.address() + QString()));
    EXPECT_EQ(cloud.count("POST", "/pos/restaurants/rest-1/hubs/hub-1/pair-tickets"), 1);
    const auto pairs = hub.http.requests("POST", "/hub/v1/pair");
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].json()["pairTicket"], "ticket-1");
    EXPECT_EQ(pairs[0].json()["platform"], "windows");
    EXPECT_EQ(pairs[0].json()["deviceName"], "KASA-1");
    // The pairing is kept in the secret slot, the device id in preferences.
    const std::optional<QString> stored = secrets->value(kHubPairingSlot);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->contains(QStringLiteral("\"deviceToken\":\"token-1\"")));
    EXPECT_EQ(prefs.value(kPosDeviceIdKey).toString(), connection->deviceId().value_or(QString()));
    EXPECT_EQ(prefs.value(kPosHubAddressKey).toString(), hub.address());

    ASSERT_TRUE(hub.ws.waitForClients(1));
    const QUrlQuery query(hub.ws.client(0).request.url());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("after")), QStringLiteral("1.10"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("token")), QStringLiteral("token-1"));
    EXPECT_EQ(hub.ws.client(0).request.url().path(), QStringLiteral("/hub/v1/events"));
    ASSERT_TRUE(waitUntil([&] { return connection->pendingOps() == 2; })); // the sync status was read

    // An op event newer than the bootstrap enters the store; a stale one is dropped by version.
    hub.sendEvent(Json {
        {"type", "op"},
        {"cursor", Json {{"hubEpoch", 1}, {"seq", 11}}},
        {"after", Json {{"checks", Json::array({Json {{"id", "c1"}, {"hubEpoch", 1}, {"version", 5}, {"status", "OPEN"}, {"note", "yeni"}}})}}}});
    ASSERT_TRUE(waitUntil([&] { return connection->store()->check(QStringLiteral("c1")).has_value(); }));
    hub.sendEvent(Json {
        {"type", "op"},
        {"cursor", Json {{"hubEpoch", 1}, {"seq", 9}}},
        {"after", Json {{"checks", Json::array({Json {{"id", "c1"}, {"hubEpoch", 1}, {"version", 4}, {"status", "OPEN"}, {"note", "eski"}}})}}}});
    hub.sendEvent(Json {{"type", "hello"}, {"cursor", Json {{"hubEpoch", 1}, {"seq", 11}}}});
    ASSERT_TRUE(waitUntil([&] { return connection->store()->cursor() == std::optional<PosCursor>(PosCursor {1, 11}); }));
    EXPECT_EQ(connection->store()->check(QStringLiteral("c1"))->note, std::optional<QString>(QStringLiteral("yeni")));
    EXPECT_EQ(connection->store()->cursor(), std::optional<PosCursor>(PosCursor {1, 11}));
}

// The connection's own word on the cloud is unknown until it has asked, not "out of reach".
TEST_F(ConnectionTest, ItsFindingOnTheCloudIsUnknownUntilItHasAsked)
{
    auto cloudGate = cloud.server.gate();
    const int hubPort = hub.http.port();
    cloud.on("GET", "/pos/restaurants/rest-1/hubs", [cloudGate, hubPort](const auto&) {
        cloudGate->wait();
        return FakeResponse::json(Json::array(
            {Json {{"id", "hub-1"}, {"status", "ACTIVE"}, {"lanAddresses", Json::array({Json {{"ip", "127.0.0.1"}, {"port", hubPort}}})}}}));
    });
    makeConnection();
    connection->start();
    ASSERT_TRUE(cloud.server.waitForRequests("GET", FakeCloud::full("/pos/restaurants/rest-1/hubs"), 1));
    EXPECT_EQ(connection->cloudFinding(), std::nullopt);
    EXPECT_FALSE(connection->cloudReachable());
    cloudGate->open();
    ASSERT_TRUE(reach(PosConnectionState::hub));
    EXPECT_EQ(connection->cloudFinding(), std::optional<bool>(true));
}

TEST_F(ConnectionTest, StoppedHubReopensWithBackOffThenCloudReadOnlyThenBack)
{
    makeConnection();
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::hub));
    ASSERT_TRUE(hub.ws.waitForClients(1));

    hub.setDown(true);
    hub.ws.closeAll();
    const qint64 delays[] = {1000, 2000, 5000, 10000};
    for (int attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return connection->reconnectAttempts() == attempt; })) << attempt;
        EXPECT_EQ(connection->state(), PosConnectionState::hub);
        clock.advance(delays[attempt - 1] - 1);
        EXPECT_EQ(hub.ws.clientCount(), attempt); // not reopened a moment too early
        clock.advance(1);
        ASSERT_TRUE(hub.ws.waitForClients(attempt + 1)) << attempt;
    }
    // The fifth end drops the hub; the hub does not answer, the cloud does.
    ASSERT_TRUE(reach(PosConnectionState::cloudReadOnly));
    ASSERT_TRUE(waitUntil([&] { return connection->store()->dataSource() == PosDataSource::cloud; }));
    const QList<PosCheck> shown = connection->store()->openChecks();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].id, QStringLiteral("cloud-c1"));
    EXPECT_EQ(connection->store()->cloudUpdatedAt(), std::optional<QString>(QStringLiteral("2025-03-05T08:59:00Z")));
    EXPECT_TRUE(connection->cloudPollActive());

    // Writes are refused while the data is the cloud's.
    EXPECT_THROW(testing_support::runTask(connection->store()->send(PosOpType::checkOpened, Json::object())), core::ApiException);

    hub.setDown(false);
    connection->retry(); // what the hub connection screen's button does
    ASSERT_TRUE(reach(PosConnectionState::hub)) << posConnectionStateName(connection->state()).toStdString() << " info probes "
                                                << hub.http.count("GET", "/hub/v1/info") << " lookups "
                                                << cloud.count("GET", "/pos/restaurants/rest-1/hubs");
    EXPECT_EQ(connection->store()->dataSource(), PosDataSource::hub);
    EXPECT_FALSE(connection->cloudPollActive());
    EXPECT_EQ(cloud.count("POST", "/pos/restaurants/rest-1/hubs/hub-1/pair-tickets"), 1); // the pairing was kept
}

TEST_F(ConnectionTest, FrozenHubShowsItsLossAtTheLivenessCheckThoughTheCloudIsSilentToo)
{
    // The hub's computer (and the cloud's answer) stops without closing anything: sockets stay
    // open and silent. The real deadlines are shortened; the cloud keeps its own 10 s.
    PosConnectionTimings timings;
    timings.hubRequestTimeoutMs = 300;
    timings.lanProbeTimeoutMs = 300;
    makeConnection(core::RestaurantStaffRole::owner, timings);
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::hub));
    ASSERT_TRUE(hub.ws.waitForClients(1));

    const int hubPort = hub.http.port();
    auto cloudGate = cloud.server.gate();
    cloud.on("GET", "/pos/restaurants/rest-1/hubs", [cloudGate, hubPort](const auto&) {
        cloudGate->wait();
        return FakeResponse::json(Json::array(
            {Json {{"id", "hub-1"}, {"status", "ACTIVE"}, {"lanAddresses", Json::array({Json {{"ip", "127.0.0.1"}, {"port", hubPort}}})}}}));
    });
    // The reads that followed the connection (its sync status among them) have ended.
    ASSERT_TRUE(connection->hubApi());
    testing_support::waitUntilQuiet(*connection->hubApi()->client());
    hub.setFrozen(true);
    const int checks = hub.http.count("GET", "/hub/v1/sync-status");
    clock.advance(59999);
    // The frozen hub still takes the marker: a liveness check sent before it would be recorded.
    ASSERT_TRUE(connection->hubApi());
    hub.http.passMarker(*connection->hubApi()->client());
    EXPECT_EQ(hub.http.count("GET", "/hub/v1/sync-status"), checks) << "a liveness check before its time";
    EXPECT_EQ(connection->state(), PosConnectionState::hub);
    EXPECT_EQ(hub.ws.clientCount(), 1) << "the silent stream is not noticed by itself";

    // The liveness check is due: the hub's deadline passes long before the cloud's.
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return connection->state() != PosConnectionState::hub; }, 3000));
    // A command now says at once that it cannot be sent.
    try {
        testing_support::runTask(connection->store()->send(PosOpType::checkOpened, Json::object()));
        FAIL() << "sent without a hub";
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("POS_NOT_CONNECTED"));
        EXPECT_EQ(error.message(), QStringLiteral("Ana bilgisayara bağlı değilsiniz; değişiklik yapılamaz."));
    }
    // The discovery that follows waits its grace for the silent cloud, finds no hub answering and
    // falls back: the cloud's copy read-only, or offline once the cloud's lookups fail too.
    ASSERT_TRUE(waitUntil(
        [&] {
            clock.advance(250);
            return connection->state() == PosConnectionState::cloudReadOnly || connection->state() == PosConnectionState::offline;
        },
        6000))
        << posConnectionStateName(connection->state()).toStdString();

    hub.setFrozen(false);
    cloudGate->open();
    connection->retry();
    ASSERT_TRUE(reach(PosConnectionState::hub));
    EXPECT_EQ(connection->store()->dataSource(), PosDataSource::hub);
}

TEST_F(ConnectionTest, AnswerTooLargeIsTheHubsOwnFailureNotItsAbsence)
{
    testing_support::LogCapture log;
    makeConnection();
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::hub));
    ASSERT_TRUE(hub.ws.waitForClients(1));
    ASSERT_TRUE(waitUntil([&] { return connection->pendingOps() == 2; }));
    const int cloudReads = cloud.count("GET", "/pos/restaurants/rest-1/checks");

    // The hub answers commands and its sync status with more than the client reads (64 MB).
    const auto huge = [](const testing_support::RecordedRequest&) { return testing_support::beyondEveryLimit(); };
    hub.http.on("POST", "/hub/v1/commands", huge);
    hub.http.on("GET", "/hub/v1/sync-status", huge);

    try {
        testing_support::runTask(connection->store()->send(PosOpType::checkOpened, Json {{"checkId", newPosId().toStdString()}}));
        FAIL() << "no failure";
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Sunucunun yanıtı çok büyük."));
        EXPECT_EQ(error.code(), QStringLiteral("TOO_LARGE"));
        EXPECT_EQ(error.statusCode(), 0);
    }
    // Not sent again as a lost answer would be: past every retry wait, one command reached the hub.
    clock.advance(10000);
    hub.http.passMarker(*connection->store()->hubApi()->client());
    EXPECT_EQ(hub.http.count("POST", "/hub/v1/commands"), 1);
    EXPECT_EQ(connection->state(), PosConnectionState::hub);

    // The liveness check gets the same kind of answer: the hub is there, so the connection stays on
    // it with its stream, and the cloud's read-only copy is not read.
    clock.advance(50000);
    ASSERT_TRUE(waitUntil([&] { return log.messagesOf(QStringLiteral("velmora.async")).join(u'\n').contains(u"hub liveness"); }, 10000));
    // What the failure set going (a drop, a cloud read) has had its turn.
    testing_support::passPostedMarker();
    cloud.passMarker();
    EXPECT_EQ(connection->state(), PosConnectionState::hub);
    EXPECT_EQ(connection->store()->dataSource(), PosDataSource::hub);
    EXPECT_EQ(hub.ws.clientCount(), 1);
    EXPECT_EQ(hub.ws.openClients(), 1);
    EXPECT_EQ(cloud.count("GET", "/pos/restaurants/rest-1/checks"), cloudReads);
}

TEST_F(ConnectionTest, AnActiveHubAnswerTooLargeToReadKeepsTheCloudInReach)
{
    const std::string lookups = "/pos/restaurants/rest-1/hubs";
    makeConnection();
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::hub));
    ASSERT_TRUE(hub.ws.waitForClients(1));
    ASSERT_TRUE(connection->cloudReachable());
    // The reads that followed the connection have ended: one still in flight at the minute's step
    // below would pass its deadline (on the test clock) at once, the hub would seem silent, and
    // the connection would leave it for a discovery.
    ASSERT_TRUE(connection->hubApi());
    testing_support::waitUntilQuiet(*connection->hubApi()->client());

    // At the next check the cloud fails on its side: by the check's rule it is out of reach.
    cloud.onJson("GET", lookups, Json {{"message", "Sunucu bakımda."}}, 503);
    clock.advance(60000);
    ASSERT_TRUE(waitUntil([&] { return !connection->cloudReachable(); }));
    // The check's hub read ends too: still in flight at the next minute's step, its deadline (on the
    // test clock) would pass at once and the hub would seem silent, with a lookup of its own.
    ASSERT_TRUE(connection->hubApi());
    testing_support::waitUntilQuiet(*connection->hubApi()->client());

    // At the one after, it answers with more than can be read: it did answer, so it is in reach
    // again (a fallback would show its copy, not offline), and the connection stays on its hub.
    cloud.on("GET", lookups, [](const testing_support::RecordedRequest&) { return testing_support::beyondEveryLimit(); });
    const int asked = cloud.count("GET", lookups);
    clock.advance(60000);
    ASSERT_TRUE(waitUntil([&] { return connection->cloudReachable(); }, 10000));
    EXPECT_EQ(cloud.count("GET", lookups), asked + 1) << "sent again as if the answer were lost";
    EXPECT_EQ(connection->state(), PosConnectionState::hub);
}

TEST_F(ConnectionTest, ADiscoveryWhoseActiveHubAnswerIsTooLargeFallsBackToTheCloudsCopy)
{
    // No pairing yet and the cloud's list of hubs cannot be read: no hub to look for, but the
    // cloud answered, so its read-only copy is shown rather than offline.
    cloud.on("GET", "/pos/restaurants/rest-1/hubs", [](const testing_support::RecordedRequest&) { return testing_support::beyondEveryLimit(); });
    makeConnection();
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::cloudReadOnly)) << posConnectionStateName(connection->state()).toStdString();
    EXPECT_TRUE(connection->cloudReachable());
    ASSERT_TRUE(waitUntil([&] { return connection->store()->dataSource() == PosDataSource::cloud; }));
    EXPECT_EQ(connection->store()->openChecks().size(), 1);
}

TEST_F(ConnectionTest, SignOutTellsTheHubAndEndsNotApplicable)
{
    makeConnection();
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::hub));
    const QString deviceId = *connection->deviceId();
    connection->sessionEnded();
    EXPECT_EQ(connection->state(), PosConnectionState::notApplicable);
    ASSERT_TRUE(hub.http.waitForRequests("POST", "/hub/v1/unpair", 1));
    EXPECT_EQ(hub.http.requests("POST", "/hub/v1/unpair")[0].header("Authorization"), "Bearer token-1");
    ASSERT_TRUE(waitUntil([&] { return !secrets->value(kHubPairingSlot).has_value(); }));
    EXPECT_EQ(connection->store()->dataSource(), PosDataSource::none);
    // Later requests do nothing, and the device id survives.
    testing_support::runTask(connection->requestDiscovery());
    EXPECT_EQ(connection->state(), PosConnectionState::notApplicable);
    EXPECT_EQ(prefs.value(kPosDeviceIdKey).toString(), deviceId);
}

TEST_F(ConnectionTest, HubThatKeepsRefusingIsPairedOnlyOnceMore)
{
    hub.setRefuseTokens(true);
    makeConnection();
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::pairingRequired));
    // It pairs once more: the hub refuses the second pairing's first read like the first one's,
    // and the pairing is forgotten again.
    ASSERT_TRUE(waitUntil([&] { return hub.http.count("GET", "/hub/v1/bootstrap") == 2 && !connection->pairing().has_value(); }));
    // A third pairing would begin with a ticket from the cloud: none is asked for until the next
    // rediscovery is due.
    clock.advance(connection->timings().rediscoveryIntervalMs - 1);
    cloud.passMarker();
    EXPECT_EQ(connection->state(), PosConnectionState::pairingRequired);
    EXPECT_EQ(cloud.count("POST", "/pos/restaurants/rest-1/hubs/hub-1/pair-tickets"), 2);
    EXPECT_FALSE(connection->pairing().has_value());
}

TEST_F(ConnectionTest, AFailedAutomaticPairingKeepsThePromptAndSaysWhy)
{
    // The cloud refuses the pairing ticket: the prompt stays, with the cloud's own words.
    cloud.onJson("POST", "/pos/restaurants/rest-1/hubs/hub-1/pair-tickets", Json {{"message", "Bu cihaz eşleştirilemez."}}, 403);
    makeConnection();
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::pairingRequired));
    ASSERT_TRUE(waitUntil([&] { return connection->lastError().has_value(); }));
    EXPECT_EQ(connection->lastError(), std::optional<QString>(QStringLiteral("Bu cihaz eşleştirilemez.")));
    EXPECT_FALSE(connection->pairing().has_value());
    EXPECT_EQ(hub.http.count("POST", "/hub/v1/pair"), 0);
}

TEST_F(ConnectionTest, AFaultInTheAutomaticPairingIsLoggedAndShownAsTheGenericMessage)
{
    // Only the ticket's answer is this long: the fault strikes the pairing and nothing before it.
    cloud.onJson("POST", "/pos/restaurants/rest-1/hubs/hub-1/pair-tickets",
                 Json {{"ticket", "ticket-1"}, {"expiresAt", "2025-03-05T09:05:00Z"}, {"note", std::string(8192, 'x')}});
    testing_support::AnswerFault fault;
    testing_support::LogCapture log;
    fault.arm(8192);
    makeConnection();
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::pairingRequired));
    ASSERT_TRUE(waitUntil([&] { return connection->lastError().has_value(); }));
    EXPECT_TRUE(fault.struck());
    EXPECT_EQ(connection->lastError(), std::optional<QString>(QStringLiteral("Bir sorun oluştu.")));
    EXPECT_EQ(hub.http.count("POST", "/hub/v1/pair"), 0);
    const QStringList logged = log.messagesOf(QStringLiteral("velmora.failure"));
    ASSERT_EQ(logged.size(), 1) << logged.join(u'|').toStdString();
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("automatic hub pairing failed: "))) << logged[0].toStdString();
}

TEST_F(ConnectionTest, WrongHubIdInBootstrapFallsBack)
{
    Json other = hub.defaultBootstrap();
    other["hub"]["hubId"] = "hub-other";
    hub.setBootstrap(other);
    makeConnection();
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::cloudReadOnly));
    EXPECT_EQ(connection->lastError(), std::optional<QString>(posConnectionText::wrongHub));
}

TEST_F(ConnectionTest, MemberWithoutPosPermissionIsNotApplicable)
{
    makeConnection(core::RestaurantStaffRole::unknown);
    connection->start();
    ASSERT_TRUE(reach(PosConnectionState::notApplicable));
    EXPECT_EQ(hub.http.count("GET", "/hub/v1/info"), 0);
    clock.advance(60000);
    EXPECT_EQ(connection->state(), PosConnectionState::notApplicable);
}

// A hub that answered as not yet set up is claimed and this device paired with it in one step.
// The pairing is kept once the cloud lists the restaurant's active hub, unless the claim's answer
// names another hub's key; an answer that names no key is taken, and the connection that follows
// reaches the hub.
TEST_F(ConnectionTest, AClaimIsKeptForTheActiveHubUnlessItsAnswerNamesAnotherKey)
{
    struct Case {
        const char* name;
        const char* info; // "none": no "info"; "keyless": an "info" without a key; "own" or "other" key
        bool cloudListsIt;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"answer without info", "none", true, true},         {"info without a key", "keyless", true, true},
        {"the claimed hub's key", "own", true, true},        {"another hub's key", "other", true, false},
        {"no active hub in the cloud", "own", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHub claimed {"hub-2", "token-2"};
        claimed.setState("UNREGISTERED");
        const std::string mode = c.info;
        Json answer {{"deviceToken", "token-2"}, {"me", Json {{"userId", "user-1"}}}};
        if (mode == "keyless")
            answer["info"] = Json {{"hubEpoch", 1}, {"state", "READY"}};
        else if (mode != "none")
            answer["info"] = Json {{"hubKey", mode == "own" ? claimed.hubKey() : posHubKey(QStringLiteral("hub-9")).toStdString()}};
        claimed.http.on("POST", "/hub/v1/setup/claim", [answer, &claimed](const testing_support::RecordedRequest&) {
            claimed.setState("READY");
            return FakeResponse::json(answer);
        });
        const Json listed = c.cloudListsIt
                                ? Json::array({Json {{"id", "hub-2"},
                                                     {"status", "ACTIVE"},
                                                     {"lanAddresses", Json::array({Json {{"ip", "127.0.0.1"}, {"port", claimed.http.port()}}})}}})
                                : Json::array();
        cloud.onJson("GET", "/pos/restaurants/rest-1/hubs", listed);
        secrets = std::make_shared<platform::MemorySecureStore>();
        prefs.remove(kPosHubAddressKey);
        prefs.remove(kPosHubLastActiveKey);
        makeConnection();

        std::optional<QString> refusal;
        try {
            testing_support::runTask(connection->claimSetup(claimed.address(), QStringLiteral("  Kasa 2 "), QStringLiteral("reg-ticket")));
        } catch (const core::ApiException& error) {
            refusal = error.message();
        }
        const auto claims = claimed.http.requests("POST", "/hub/v1/setup/claim");
        ASSERT_EQ(claims.size(), 1u);
        EXPECT_EQ(claims[0].json()["hubName"], "Kasa 2");
        EXPECT_EQ(claims[0].json()["registrationTicket"], "reg-ticket");
        const std::optional<QString> slot = secrets->value(kHubPairingSlot);
        if (c.kept) {
            EXPECT_FALSE(refusal.has_value()) << refusal.value_or(QString()).toStdString();
            ASSERT_TRUE(slot.has_value());
            EXPECT_TRUE(slot->contains(QStringLiteral("\"hubId\":\"hub-2\"")));
            EXPECT_TRUE(slot->contains(QStringLiteral("\"deviceToken\":\"token-2\"")));
            EXPECT_EQ(prefs.value(kPosHubAddressKey).toString(), claimed.address());
            ASSERT_TRUE(reach(PosConnectionState::hub)) << posConnectionStateName(connection->state()).toStdString();
            EXPECT_EQ(connection->hubApi()->deviceToken(), QStringLiteral("token-2"));
        } else {
            EXPECT_EQ(refusal, std::optional<QString>(posConnectionText::claimUnconfirmed));
            EXPECT_FALSE(slot.has_value());
            EXPECT_FALSE(connection->pairing().has_value());
            EXPECT_FALSE(prefs.contains(kPosHubAddressKey));
        }
        connection->dispose();
        connection.reset();
    }
}

TEST_F(ConnectionTest, ManualAddressIsNormalisedOrRefused)
{
    makeConnection();
    EXPECT_FALSE(connection->setManualAddress(QStringLiteral("http://10.0.0.5/hub")));
    EXPECT_FALSE(prefs.contains(kPosHubManualAddressKey));
    EXPECT_TRUE(connection->setManualAddress(QStringLiteral("10.0.0.5")));
    EXPECT_EQ(prefs.value(kPosHubManualAddressKey).toString(), QStringLiteral("http://10.0.0.5:7480"));
    EXPECT_TRUE(connection->setManualAddress(QStringLiteral("   ")));
    EXPECT_FALSE(prefs.contains(kPosHubManualAddressKey));
}

TEST(PosConnectionFactory, NoRestaurantGivesTheFixedView)
{
    struct Workspace final : PosWorkspace {
        cloud::Api* apiPtr = nullptr;
        cloud::Api* api() const override { return apiPtr; }
        QString restaurantId() const override { return {}; }
        core::StaffAccess access() const override { return core::StaffAccess(core::RestaurantStaffRole::owner); }
        bool online() const override { return true; }
    } workspace;
    core::MemoryPreferences prefs;
    std::unique_ptr<PosConnectionView> view(createPosConnection(prefs, &workspace));
    EXPECT_EQ(view->state(), PosConnectionState::notApplicable);
    EXPECT_EQ(qobject_cast<PosConnection*>(view.get()), nullptr);
    EXPECT_FALSE(posHostedHub(view.get()));
    view->retry();
    EXPECT_EQ(static_cast<FixedPosConnectionView*>(view.get())->retries(), 1);
}

} // namespace
