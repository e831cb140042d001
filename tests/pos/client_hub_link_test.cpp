// The live hub link on its own, against a fake hub: the stream's reopening back-off on the test
// clock (restarted by any event, spent in one call), no reopening off the hub, and the sync
// status read as a liveness check that reports a silent hub.

#include "pos/client/hub_api.h"
#include "pos/client/pos_hub_link.h"
#include "pos_test_support.h"
#include "support/fake_hub.h"
#include "support/app_window.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::client;
using testing_support::FakeHub;
using testing_support::FakeResponse;
using testing_support::runTask;
using testing_support::passPostedMarker;
using testing_support::waitUntil;

namespace {

class HubLinkTest : public ::testing::Test {
protected:
    testing_support::TestClock clock;
    FakeHub hub;
    PosStore store;
    HubPairing pairing {QStringLiteral("hub-1"),  hub.address(), QStringLiteral("device-1"), QStringLiteral("token-1"),
                        QStringLiteral("user-1"), std::nullopt};
    bool onHub = true;
    int onHubAsked = 0; // the link asks when its stream ends
    int spent = 0;
    int unauthorized = 0;
    int superseded = 0;
    int silent = 0;
    std::unique_ptr<PosHubLink> link;

    void SetUp() override
    {
        PosHubLink::Context context;
        context.store = &store;
        context.reconnectDelaysMs = {1000, 2000};
        context.eventsUriRewrite = hub.eventsRewrite();
        context.pairing = [this] { return &pairing; };
        context.disposed = [] { return false; };
        context.onHub = [this] {
            ++onHubAsked;
            return onHub;
        };
        context.changed = [] {};
        context.unauthorized = [this] { ++unauthorized; };
        context.superseded = [this] { ++superseded; };
        context.reconnectsSpent = [this] { ++spent; };
        context.hubSilent = [this] { ++silent; };
        context.activeHubCheckDue = [] {};
        link = std::make_unique<PosHubLink>(std::move(context));
    }

    void TearDown() override { link->dispose(); }

    /// Bootstraps from the hub and follows its stream.
    void linkUp()
    {
        auto api = std::make_shared<const HubApi>(hub.address(), createHubHttpClient(), pairing.deviceId, pairing.deviceToken);
        const PosBootstrap bootstrap = runTask(api->bootstrap());
        link->attach(api, bootstrap);
        link->follow(bootstrap.cursor);
        ASSERT_TRUE(hub.ws.waitForClients(1));
    }

    /// Ends the stream and checks it is reopened exactly `delayMs` later.
    void endAndExpectReopenAfter(qint64 delayMs, int attempt)
    {
        const int clients = hub.ws.clientCount();
        hub.ws.closeAll();
        ASSERT_TRUE(waitUntil([&] { return link->reconnectAttempts() == attempt; })) << attempt;
        clock.advance(delayMs - 1);
        EXPECT_EQ(hub.ws.clientCount(), clients) << "reopened too early";
        clock.advance(1);
        ASSERT_TRUE(hub.ws.waitForClients(clients + 1));
    }
};

TEST_F(HubLinkTest, AnEventRestartsTheBackOffAndASpentOneIsReportedOnce)
{
    linkUp();
    endAndExpectReopenAfter(1000, 1);
    hub.sendEvent(Json {{"type", "sync"}, {"cloudOnline", true}, {"pendingOps", 7}, {"clockSuspect", false}});
    ASSERT_TRUE(waitUntil([&] { return link->reconnectAttempts() == 0; }));
    EXPECT_EQ(store.sync().pendingOps, 7);

    // After the event the back-off begins again at its first pause.
    endAndExpectReopenAfter(1000, 1);
    endAndExpectReopenAfter(2000, 2);

    // The next end finds the pauses spent: the owner hears it once and nothing is reopened.
    hub.ws.closeAll();
    ASSERT_TRUE(waitUntil([&] { return spent == 1; }));
    const int clients = hub.ws.clientCount();
    const int asked = hub.socketsAsked();
    clock.advance(60000);
    passPostedMarker();
    EXPECT_EQ(hub.socketsAsked(), asked) << "a stream was reopened";
    EXPECT_EQ(spent, 1);
    EXPECT_EQ(hub.ws.clientCount(), clients);
}

TEST_F(HubLinkTest, OffTheHubAnEndedStreamIsNotReopened)
{
    linkUp();
    onHub = false;
    const int asked = hub.socketsAsked();
    const int endsSeen = onHubAsked;
    hub.ws.closeAll();
    ASSERT_TRUE(waitUntil([&] { return onHubAsked > endsSeen; })) << "the link never saw its stream end";
    clock.advance(10000);
    passPostedMarker();
    EXPECT_EQ(hub.socketsAsked(), asked) << "the stream was reopened";
    EXPECT_EQ(link->reconnectAttempts(), 0);
    EXPECT_EQ(hub.ws.clientCount(), 1);
    EXPECT_EQ(spent, 0);
}

TEST_F(HubLinkTest, SupersededHubIsHandedToTheOwner)
{
    linkUp();
    hub.sendEvent(Json {{"type", "superseded"}});
    ASSERT_TRUE(waitUntil([&] { return superseded == 1; }));
}

TEST_F(HubLinkTest, SyncStatusCarriesPushBlockedAndRefusalsReachTheOwner)
{
    hub.http.on("GET", "/hub/v1/sync-status", [](const testing_support::RecordedRequest&) {
        return FakeResponse::json(Json {{"cloudOnline", false},
                                        {"pendingOps", 3},
                                        {"clockSuspect", true},
                                        {"pushBlocked", Json {{"code", "CLOCK"}, {"since", "2025-03-05T08:00:00Z"}}}});
    });
    linkUp();
    runTask(link->refreshSyncStatus(false));
    EXPECT_TRUE(link->pushBlocked());
    EXPECT_EQ(store.sync().pendingOps, 3);
    EXPECT_TRUE(store.sync().clockSuspect);

    hub.http.onJson("GET", "/hub/v1/sync-status", Json {{"code", "HUB_TOKEN_INVALID"}}, 401);
    runTask(link->refreshSyncStatus(true));
    EXPECT_EQ(unauthorized, 1);

    // Letting go of the hub forgets the blocked pushes and the api.
    EXPECT_TRUE(link->detach());
    EXPECT_FALSE(link->pushBlocked());
    EXPECT_EQ(link->api(), nullptr);
    EXPECT_FALSE(link->detach());
}

TEST_F(HubLinkTest, UnreachableHubIsReportedSilentOnlyByTheLivenessCheck)
{
    linkUp();
    hub.http.stop();
    // A plain read passes the network failure on.
    EXPECT_THROW(runTask(link->refreshSyncStatus(false)), core::ApiException);
    EXPECT_EQ(silent, 0);
    EXPECT_EQ(hub.ws.clientCount(), 1);
    // The liveness check closes the stream and hands the silent hub to the owner at once, without
    // waiting out reopenings of a stream to a hub that does not answer.
    runTask(link->refreshSyncStatus(true));
    EXPECT_EQ(silent, 1);
    EXPECT_EQ(link->reconnectAttempts(), 0);
    const int asked = hub.socketsAsked();
    clock.advance(20000);
    passPostedMarker();
    EXPECT_EQ(hub.socketsAsked(), asked) << "no reopening";
    EXPECT_EQ(hub.ws.clientCount(), 1) << "no reopening";
    EXPECT_EQ(spent, 0);
}

TEST_F(HubLinkTest, OffTheHubASilentHubIsNotReported)
{
    linkUp();
    hub.http.stop();
    onHub = false;
    runTask(link->refreshSyncStatus(true));
    EXPECT_EQ(silent, 0);
}

} // namespace
