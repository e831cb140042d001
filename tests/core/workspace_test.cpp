/*
 * Exercises Workspace, the client-side state of one restaurant, against a fake HTTP cloud and a
 * clock that the tests move by hand. A refresh reads the member, the restaurant and then the
 * lists; some smaller reads run on after it has returned. Writes merge their answer into that
 * state and then reload, while a realtime stream triggers further reloads. Tests that call
 * refresh() have neither poll nor stream, whereas start() brings both. To show that something did
 * not happen, a test moves the clock past the timers, sends marker requests and then counts what
 * the cloud received.
 */
#include "cloud/workspace.h"

#include "base/api_exception.h"
#include "cloud/marketplace.h"
#include "net/http_client.h"

#include "support/answer_fault.h"
#include "support/fake_cloud.h"
#include "support/app_window.h"
#include "support/log_capture.h"
#include "support/oversized_answer.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/test_workspace.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace testing_support;
using cloud::Workspace;

namespace {

// This is the full path on the server. Calls on cloud.server take paths with the /v1 prefix, while
// the helpers of cloud itself, such as onJson and count, take them without it.
const std::string kEvents = "/v1/realtime/events";

// The record /auth/me answers with. With an empty staffRole the key is left out, which makes the
// member an owner.
Json member(const std::string& staffRole = {})
{
    Json me = {{"id", "user-1"}, {"role", "RESTAURANT_STAFF"}, {"restaurantId", "rest-1"}, {"centerId", "center-1"}, {"fullName", "Ayşe Yılmaz"}};
    if (!staffRole.empty())
        me["restaurantStaffRole"] = staffRole;
    return me;
}

// A minimal order of rest-1. Orders built with the defaults share one creation time, so a test
// that depends on the order of the list passes createdAt itself.
Json order(const std::string& id, qint64 version, const std::string& status = "CREATED", const std::string& createdAt = "2025-03-05T08:00:00Z")
{
    return {{"id", id}, {"restaurantId", "rest-1"}, {"status", status}, {"version", version}, {"createdAt", createdAt}};
}

} // namespace

// Holds the cloud, the clock and the workspace of one test. w is declared after clock and cloud
// and is therefore destroyed before them, which matters because it is built on cloud.api. A test
// may change an answer at any time; the next read of that path gets the new one.
class WorkspaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        cloud.signIn(FakeCloud::session(sessionFields()));
        serveDefaults();
    }

    /// The answers of a signed-in restaurant with one order, one courier and one connection.
    void serveDefaults()
    {
        // The staff role served here has to match the one in the signed-in session, because a
        // refresh that finds them different signs the member out. Tests for another role therefore
        // replace both.
        cloud.onJson("GET", "/auth/me", wrap(member(staffRole())));
        cloud.onJson("GET", "/restaurants",
                     wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "ACTIVE"}, {"name", "Köfte Evi"}},
                                       {{"id", "rest-2"}, {"centerId", "center-1"}, {"status", "ACTIVE"}}})));
        cloud.onJson("GET", "/centers",
                     wrap(Json::array({{{"id", "center-1"}, {"name", "  Kadıköy   Takip "}, {"operationsSetupStatus", "COMPLETED"}}})));
        // One order at version 4 is the starting point that many tests build on; their writes
        // answer with version 5 to count as newer.
        serveOrders(Json::array({order("o1", 4)}));
        cloud.onJson("GET", "/restaurants/rest-1/customers", wrap(Json::array()));
        cloud.onJson("GET", "/couriers", wrap(Json::array({{{"id", "c1"}, {"fullName", "Mehmet Kurye"}}})));
        cloud.onJson("GET", "/orders/courier-arrivals", wrap(Json::array()));
        // The counts and the single connection below are also the values waitSideReads waits for.
        // Changing them here means changing that helper too.
        cloud.onJson("GET", "/orders/conversations/unread-summary", wrap({{"unreadMessageCount", 2}}));
        cloud.onJson("GET", "/broadcast-notifications/unread-summary", wrap({{"unreadCount", 0}}));
        cloud.onJson("GET", "/broadcast-notifications", wrap(Json::array()));
        cloud.onJson("GET", "/restaurants/rest-1/courier-availability", wrap({{"blockedReason", nullptr}}));
        cloud.onJson("GET", "/integrations/restaurants/rest-1/connections", wrap(Json::array({{{"id", "k1"}, {"provider", "YEMEKSEPETI"}}})));
    }

    virtual std::string staffRole() const { return {}; }
    SessionFields sessionFields() const { return {}; }

    void serveOrders(const Json& list) { cloud.onJson("GET", "/orders", wrap(list)); }

    // Builds a fresh workspace and may be called repeatedly, so that each case of a table starts
    // with nothing loaded. The new workspace is complete before the assignment destroys the old
    // one. Nothing is read until the test calls refresh() or start().
    void make()
    {
        // The stream route is set up once per test and kept for later workspaces. With
        // ownEventRoute set it is skipped, so that the test's own route stays in force.
        if (!events && !ownEventRoute)
            events = cloud.server.stream(kEvents);
        // Each connection of the realtime stream gets a client of its own: the newest one is kept
        // (without keeping it alive) so that a marker can follow whatever it was asked to send.
        Workspace::Options options = testWorkspaceOptions();
        // The capture takes the factory out of the options before the assignment overwrites it, so
        // the wrapper calls the former factory and not itself.
        options.eventClientFactory = [this, makeClient = options.eventClientFactory] {
            std::shared_ptr<net::HttpClient> client = makeClient();
            eventClient = client;
            ++eventClients;
            return client;
        };
        w = std::make_unique<Workspace>(*cloud.api, std::move(options));
        // w is also the context object, so the connection ends with this workspace and a later
        // make() does not record events twice.
        QObject::connect(w.get(), &Workspace::realtimeEvent, w.get(), [this](const Json& e) { published.push_back(e); });
    }

    /// Starts the workspace and waits until its realtime stream is live.
    void startLive()
    {
        // start() returns without waiting for the stream, so live() is awaited separately. The
        // second wait makes sure that the server side has its connection too, since an event sent
        // before that would reach nobody.
        make();
        runTask(w->start());
        ASSERT_TRUE(waitUntil([&] { return w->live(); }));
        ASSERT_TRUE(events->waitForConnections(1));
    }

    // Counts full refreshes since the requests were last cleared. Each full refresh reads
    // /auth/me, while a reload of the orders alone does not.
    int reloads() const { return cloud.count("GET", "/auth/me"); }
    /// The proof before asserting that no read and no stream request went out: a marker through
    /// the cloud client and one through the stream's newest client, if the link still holds one
    /// (a client it let go of can send nothing more). Advance the clock past every timer that
    /// could send first.
    void passMarkers()
    {
        // A request that had already been sent arrives no later than the marker, so counts taken
        // after this call are final for what the clock has set off.
        cloud.passMarker();
        if (std::shared_ptr<net::HttpClient> client = eventClient.lock())
            cloud.server.passMarker(*client);
    }
    void waitIdle()
    {
        ASSERT_TRUE(waitUntil([&] { return !w->loading(); }));
    }
    /// Waits until the reads a refresh starts after itself (unread counts, connections, courier
    /// availability) have come back, so that the next answer read is one the test asks for.
    void waitSideReads()
    {
        // These are the values from serveDefaults. A test that serves other unread counts or
        // connections cannot use this helper, as the wait would not come true.
        ASSERT_TRUE(waitUntil([&] { return w->unreadMessages() == 2 && w->connections().size() == 1 && w->courierAvailability().has_value(); }));
    }

    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<SseChannel> events;
    /// Set by tests that answer the realtime address themselves.
    bool ownEventRoute = false;
    std::unique_ptr<Workspace> w;
    std::vector<Json> published;
    // Weak on purpose of the checks: expired() tells that the link has let go of its client, which
    // two stream tests wait for.
    std::weak_ptr<net::HttpClient> eventClient;
    int eventClients = 0;
};

// ----- full refresh

TEST_F(WorkspaceTest, FirstRefreshLoadsTheRestaurantsState)
{
    const Json orders = Json::array({
        order("text-first", 1, "CREATED", "2025-03-05T11:30:00+03:00"), // 08:30 UTC, though it sorts first as text
        order("latest", 1, "CREATED", "2025-03-05T09:00:00.500Z"),
        order("unreadable", 1, "CREATED", "soon"),
        order("middle", 1, "CREATED", "2025-03-05T09:00:00Z"),
        {{"id", "foreign"}, {"restaurantId", "rest-2"}, {"status", "CREATED"}, {"createdAt", "2025-03-05T10:00:00Z"}},
    });
    serveOrders(orders);
    cloud.onJson("GET", "/restaurants/rest-1/customers",
                 wrap(Json::array({{{"id", "m1"}, {"restaurantId", "rest-1"}, {"fullName", "Zeynep"}, {"phone", "+905551112233"}},
                                   {{"id", "m2"}, {"restaurantId", "rest-1"}, {"fullName", "Silinmiş"}, {"phone", "anonim:7f2c"}},
                                   {{"id", "m3"}, {"restaurantId", "rest-2"}, {"fullName", "Başkası"}}})));
    make();
    // Attached before the start so that the signals of the first load are counted.
    WorkspaceSignals told(*w);
    runTask(w->start());

    EXPECT_TRUE(w->online());
    EXPECT_FALSE(w->errorText());
    // The cloud sends the name with spaces around it and three in the middle. They are trimmed and
    // collapsed.
    EXPECT_EQ(w->centerName(), "Kadıköy Takip");
    EXPECT_EQ(w->restaurant().name, "Köfte Evi");
    std::vector<std::string> ids;
    for (const cloud::Order& o : w->orders())
        ids.push_back(o.id.toStdString());
    // Newest first by point in time: 09:00:00.500, 09:00:00, then 08:30 UTC. The order whose time
    // cannot be read goes last, and the one of rest-2 is left out although it is the newest.
    EXPECT_EQ(ids, (std::vector<std::string> {"latest", "middle", "text-first", "unreadable"}));
    // m2 is dropped because its phone begins with the mark of an anonymised customer, m3 because
    // it belongs to another restaurant.
    ASSERT_EQ(w->customers().size(), 1u);
    EXPECT_EQ(w->customers()[0].id, "m1");
    EXPECT_EQ(w->couriers().size(), 1u);
    EXPECT_GT(w->revision(), 0u);
    EXPECT_GT(told.total(), 0);
    // These reads are started by the refresh but not awaited by it, so their results may come
    // after start() has returned.
    EXPECT_TRUE(waitUntil([&] { return w->unreadMessages() == 2 && w->connections().size() == 1; }));
    EXPECT_EQ(cloud.requests("GET", "/orders").at(0).queryValue("scope"), "ACTIVE");
}

TEST_F(WorkspaceTest, TheMemberRestaurantAndCenterAreEmptyUntilLoadedAndWritesReadTheRestaurantAgain)
{
    cloud.onJson("GET", "/restaurants",
                 wrap(Json::array({{{"id", "rest-1"},
                                    {"centerId", "center-1"},
                                    {"status", "ACTIVE"},
                                    {"name", "Köfte Evi"},
                                    {"marketplaceAutoAccept", true},
                                    {"updatedAt", "2025-03-05T08:00:00Z"},
                                    {"receiptSettings", {{"copies", 2}}}}})));
    make();
    EXPECT_FALSE(w->me().loaded());
    EXPECT_FALSE(w->restaurant().loaded());
    EXPECT_FALSE(w->center().loaded());
    // Before the first load raw is an empty object and not null, so a lookup by key behaves the
    // same before and after loading.
    EXPECT_EQ(w->restaurant().raw, Json::object());

    runTask(w->refresh());
    EXPECT_TRUE(w->me().loaded());
    EXPECT_EQ(w->me().fullName, QStringLiteral("Ayşe Yılmaz"));
    EXPECT_EQ(w->me().id, QStringLiteral("user-1"));
    EXPECT_TRUE(w->restaurant().loaded());
    EXPECT_TRUE(w->restaurant().marketplaceAutoAccept);
    EXPECT_EQ(w->restaurant().raw["receiptSettings"]["copies"], 2);
    EXPECT_EQ(w->center().displayName(), QStringLiteral("Kadıköy Takip"));

    // A write's answer replaces the keys it names; the fields are read again from the whole.
    w->applyRestaurant(Json({{"id", "rest-1"}, {"marketplaceAutoAccept", false}, {"updatedAt", "2025-03-05T09:00:00Z"}}));
    EXPECT_FALSE(w->restaurant().marketplaceAutoAccept);
    // updatedAt is named in the write's answer and moves on, while the name and the receipt
    // settings are not named and stay.
    EXPECT_EQ(w->restaurant().updatedAt, "2025-03-05T09:00:00Z");
    EXPECT_EQ(w->restaurant().name, QStringLiteral("Köfte Evi"));
    EXPECT_EQ(w->restaurant().raw["receiptSettings"]["copies"], 2);
    // Another restaurant's record is not taken.
    w->applyRestaurant(Json({{"id", "rest-2"}, {"name", "Başka"}}));
    EXPECT_EQ(w->restaurant().name, QStringLiteral("Köfte Evi"));
}

TEST_F(WorkspaceTest, TheCenterIsTheMembersOneOfTheListOrAnEmptyRecord)
{
    struct Case {
        const char* name;
        Json centers;
        bool loaded;
        bool setupPending;
        const char* centerName;
    };
    // A center that was found counts as being set up until its status is COMPLETED, so a missing
    // status is pending as well. If the member's center is not in the list, nothing is pending and
    // the record stays empty. In both situations without a name the general label is shown.
    const Case cases[] = {
        {"set up", Json::array({{{"id", "center-1"}, {"name", "Kadıköy"}, {"operationsSetupStatus", "COMPLETED"}}}), true, false, "Kadıköy"},
        {"setting up", Json::array({{{"id", "center-1"}, {"name", "Kadıköy"}, {"operationsSetupStatus", "IN_PROGRESS"}}}), true, true, "Kadıköy"},
        {"no status", Json::array({{{"id", "center-1"}}}), true, true, "Takip merkezi"},
        {"only another center", Json::array({{{"id", "center-9"}, {"name", "Başka"}}}), false, false, "Takip merkezi"},
        {"no centers", Json::array(), false, false, "Takip merkezi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.onJson("GET", "/centers", wrap(c.centers));
        make();
        runTask(w->refresh());
        // A missing center does not fail the refresh: the restaurant is loaded and the workspace
        // is online.
        EXPECT_TRUE(w->online());
        EXPECT_TRUE(w->restaurant().loaded());
        EXPECT_EQ(w->center().loaded(), c.loaded);
        EXPECT_EQ(w->centerSetupPending(), c.setupPending);
        EXPECT_EQ(w->centerName(), QString::fromUtf8(c.centerName));
    }
}

TEST_F(WorkspaceTest, AMemberWhoseRoleChangedIsSignedOut)
{
    Json session = FakeCloud::session();
    // The stored session says cashier while /auth/me will answer waiter. That difference alone
    // ends the session.
    session["user"]["restaurantStaffRole"] = "CASHIER";
    cloud.signIn(session);
    cloud.onJson("GET", "/auth/me", wrap(member("WAITER")));
    make();
    runTask(w->refresh());
    // The session is gone, so the application returns to sign-in; nothing else was read.
    EXPECT_FALSE(cloud.api->signedIn());
    EXPECT_FALSE(cloud.storedSession());
    EXPECT_EQ(cloud.count("GET", "/restaurants"), 0);
    EXPECT_FALSE(w->online());
}

TEST_F(WorkspaceTest, ArchivedOrSuspendedRestaurantLoadsNothingElse)
{
    for (const auto& [status, state] : std::vector<std::pair<std::string, QString>> {{"ARCHIVED", "REMOVED"}, {"SUSPENDED", "PASSIVE"}}) {
        SCOPED_TRACE(status);
        // Clearing the requests makes the counts below belong to this case alone.
        cloud.server.clearRequests();
        cloud.onJson("GET", "/restaurants", wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", status}}})));
        make();
        runTask(w->refresh());
        EXPECT_EQ(w->accessState(), state);
        // The cloud did answer, so the workspace is online. The access state, not an error, tells
        // why there is nothing to show.
        EXPECT_TRUE(w->online());
        EXPECT_EQ(cloud.count("GET", "/orders"), 0);
        EXPECT_EQ(cloud.count("GET", "/centers"), 0);
    }
}

TEST_F(WorkspaceTest, RestaurantThatIsNotActiveIsShownWithoutRetry)
{
    cloud.onJson("GET", "/restaurants", wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "PENDING"}}})));
    make();
    runTask(w->refresh());
    EXPECT_EQ(w->errorText(), QStringLiteral("Aktif restoran üyeliği bulunamadı. Takip merkezinizle görüşün."));
    EXPECT_FALSE(w->online());
    cloud.server.clearRequests();
    // 15 s is the longest delay a quick retry has, so a retry scheduled by this refresh would have
    // been sent by now.
    clock.advance(15000);
    passMarkers();
    EXPECT_EQ(reloads(), 0);
}

TEST_F(WorkspaceTest, FourPassingFailuresInARowShowTheErrorAndASuccessClearsIt)
{
    make();
    runTask(w->refresh());
    ASSERT_TRUE(w->online());

    // A 503 is a failure that may pass. It is counted, and since something has been loaded before,
    // the screen keeps its state for now.
    cloud.onJson("GET", "/auth/me", Json({{"message", "Sunucu bakımda."}}), 503);
    runTask(w->refresh());
    EXPECT_EQ(w->failures(), 1);
    // Quick retries after 2, 5 and 10 s; nothing visible changes before the fourth failure.
    for (const auto& [waitMs, failures] : std::vector<std::pair<qint64, int>> {{2000, 2}, {5000, 3}}) {
        const int reads = reloads();
        // Stopping 1 ms short of the delay and then adding that 1 ms pins the retry to its exact
        // time. With the first wait this means no read at 1999 ms and one at 2000 ms.
        clock.advance(waitMs - 1);
        passMarkers();
        EXPECT_EQ(reloads(), reads) << "a retry before its time";
        EXPECT_EQ(w->failures(), failures - 1);
        clock.advance(1);
        // The next delay is counted from the end of the failed refresh, so the loop goes on only
        // when loading is over. Moving the clock sooner would run before the retry is scheduled.
        ASSERT_TRUE(waitUntil([&] { return w->failures() == failures && !w->loading(); }));
        EXPECT_TRUE(w->online());
        EXPECT_FALSE(w->errorText());
    }
    // The third retry brings the fourth failure, and with it the cloud's own message becomes
    // visible.
    clock.advance(10000);
    ASSERT_TRUE(waitUntil([&] { return w->failures() == 4 && !w->loading(); }));
    EXPECT_FALSE(w->online());
    EXPECT_EQ(w->errorText(), QStringLiteral("Sunucu bakımda."));
    // Once the workspace is offline, a write ends in an ApiException that its caller has to
    // handle.
    EXPECT_THROW(runTask(w->mutate(QStringLiteral("/orders/o1/prepared"), Json::object())), core::ApiException);

    cloud.onJson("GET", "/auth/me", wrap(member()));
    // One good refresh is enough to come back online. It also sets the count to zero, so the next
    // failure starts a new row of four.
    runTask(w->refresh());
    EXPECT_TRUE(w->online());
    EXPECT_FALSE(w->errorText());
    EXPECT_EQ(w->failures(), 0);
}

TEST_F(WorkspaceTest, AFaultInARefreshIsShownAtOnceAsTheGenericMessageAndNotRetried)
{
    make();
    runTask(w->refresh());
    ASSERT_TRUE(w->online());
    waitSideReads();

    AnswerFault fault;
    LogCapture log;
    // Armed only now that the side reads are in, because the fault strikes an answer that is read,
    // whichever request it belongs to.
    fault.arm();
    runTask(w->refresh());
    ASSERT_TRUE(fault.struck());
    EXPECT_FALSE(w->online());
    // The screen gets the generic text, while the log line checked below keeps the real cause.
    EXPECT_EQ(w->errorText(), core::apiText::somethingWrong);
    EXPECT_EQ(w->failures(), 0) << "a fault is not counted as a failure that may pass";
    const QStringList logged = log.messagesOf(QStringLiteral("velmora.failure"));
    ASSERT_EQ(logged.size(), 1) << logged.join(u'|').toStdString();
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("workspace refresh failed: "))) << logged[0].toStdString();
    // type_error is part of the name of the JSON library's exception, so the cause can be found
    // from the log.
    EXPECT_TRUE(logged[0].contains(QStringLiteral("type_error"))) << logged[0].toStdString();

    // No quick retry (this workspace has no poll: it was never started).
    cloud.server.clearRequests();
    clock.advance(60000);
    passMarkers();
    EXPECT_EQ(reloads(), 0);
}

TEST_F(WorkspaceTest, AnOrderListTooLargeToReadIsShownAtOnceAndNotRetried)
{
    make();
    runTask(w->refresh());
    ASSERT_TRUE(w->online());
    waitSideReads();

    // From here on the orders answer exceeds what the client accepts, while the other reads of the
    // refresh still succeed.
    cloud.on("GET", "/orders", [](const RecordedRequest&) { return beyondEveryLimit(); });
    runTask(w->refresh());
    // The cloud answered: its answer is said at once, not hidden as a blip that may pass.
    EXPECT_EQ(w->errorText(), QStringLiteral("Sunucunun yanıtı çok büyük."));
    EXPECT_FALSE(w->online());
    EXPECT_EQ(w->failures(), 0) << "counted as a failure that may pass";
    // The order from the first refresh is still there: a refresh that fails partway does not empty
    // the list.
    EXPECT_EQ(w->orders().size(), 1u);

    // No quick retry would read anything else (this workspace has no poll: it was never started).
    cloud.server.clearRequests();
    clock.advance(60000);
    passMarkers();
    EXPECT_EQ(reloads(), 0);
}

TEST_F(WorkspaceTest, APartialReloadLetsAnOutsideFailurePassAndShowsAFaultAtOnce)
{
    struct Case {
        const char* name;
        std::string path;
        Json answer;
        // A pointer to the member coroutine lets both partial reloads run through the same steps.
        QCoro::Task<void> (Workspace::*reload)();
        QString logged;
        QByteArray marker; // in this answer only, so that a side read still in flight passes
    };
    const std::vector<Case> cases {
        {"orders", "/orders", wrap(Json::array({order("o1", 4)})), &Workspace::refreshOrders, QStringLiteral("orders reload failed: "), "\"o1\""},
        {"unread", "/orders/conversations/unread-summary", wrap({{"unreadMessageCount", 2}}), &Workspace::refreshUnread,
         QStringLiteral("unread counts read failed: "), "unreadMessageCount"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        runTask(w->refresh());
        waitSideReads();
        const std::size_t orders = w->orders().size();

        // The cloud fails on its side: what is on screen stays, and nothing is said.
        cloud.onJson("GET", c.path, Json({{"message", "Sunucu bakımda."}}), 503);
        runTask(((*w).*c.reload)());
        EXPECT_TRUE(w->online());
        EXPECT_FALSE(w->errorText());
        EXPECT_EQ(w->orders().size(), orders);
        EXPECT_EQ(w->unreadMessages(), 2);
        // The good answer has to be back before the fault is armed, because the marker that it
        // looks for is found in that answer and not in the 503.
        cloud.onJson("GET", c.path, c.answer);

        AnswerFault fault;
        LogCapture log;
        fault.armFor(c.marker);
        runTask(((*w).*c.reload)());
        ASSERT_TRUE(fault.struck());
        // A fault turns even a partial reload into a visible error, whereas the 503 a few lines up
        // left the workspace online.
        EXPECT_FALSE(w->online());
        EXPECT_EQ(w->errorText(), core::apiText::somethingWrong);
        const QStringList logged = log.messagesOf(QStringLiteral("velmora.failure"));
        ASSERT_EQ(logged.size(), 1) << logged.join(u'|').toStdString();
        EXPECT_TRUE(logged[0].startsWith(c.logged)) << logged[0].toStdString();
    }
}

TEST_F(WorkspaceTest, ACloudThatStopsAnsweringTurnsTheWorkspaceOfflineAtTheFourthUnansweredRefresh)
{
    startLive();
    ASSERT_TRUE(w->online());
    const int answeredReads = reloads();
    // From now on the cloud takes every read and never answers it.
    auto gate = cloud.server.gate();
    // The handler holds the gate by value, so the gate lives as long as a held request needs it.
    cloud.on("GET", "/auth/me", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(wrap(member()));
    });
    // The poll sends the first read that goes unanswered 20 s on.
    clock.advance(20000);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() >= 1; }));
    // A read gives up after 10 s and is sent once more (20 s in all); refreshes are tried again
    // after 2, 5 and 10 s, and the fourth failure in a row is shown:
    // 20 + 2 + 20 + 5 + 20 + 10 + 20 = 97 s after the first unanswered read (the 20 s poll may
    // start one of those refreshes a little before its retry does).
    // Each step of the clock waits until what it set off has come through: either a refresh
    // waits for its one read, which has reached the cloud, or no refresh runs and no read is in
    // flight (a read given up is sent again, and a refresh that failed schedules its retry, on
    // the turns after its deadline).
    const auto settled = [&] {
        const int inFlight = cloud.client->activeTransfers();
        // The gate keeps holding requests that the client has already given up, so waiting() grows
        // with each read sent. When it equals the number of reads since the gate was set, the
        // newest one has reached the cloud, and the single active transfer is that read.
        return !w->online() || (w->loading() ? inFlight == 1 && gate->waiting() == reloads() - answeredReads : inFlight == 0);
    };
    qint64 elapsed = 0;
    // The limit of 150 s ends the loop if the workspace does not go offline. The checks after the
    // loop then fail instead of the test hanging.
    while (w->online() && elapsed < 150000) {
        clock.advance(500);
        elapsed += 500;
        ASSERT_TRUE(waitUntil(settled)) << "at " << elapsed << " ms";
    }
    EXPECT_FALSE(w->online());
    // The lower bound leaves 7 s for a poll that starts a refresh ahead of its retry. The upper
    // bound is the 97 s worked out above plus one step of 500 ms.
    EXPECT_GE(elapsed, 90000);
    EXPECT_LE(elapsed, 97500) << "the Parts' time, not longer";
    EXPECT_EQ(w->errorText(), core::apiText::timeout);

    // Lets all held requests finish. The next poll then gets an answer, which alone brings the
    // workspace back.
    gate->open();
    clock.advance(20000); // the next poll
    ASSERT_TRUE(waitUntil([&] { return w->online() && !w->loading(); }));
}

TEST_F(WorkspaceTest, PassingFailuresStopRetryingAfterTheFourth)
{
    make();
    runTask(w->refresh());
    // The delays grow with the count: 2, 5, 10 and 15 s after the first, second, third and fourth
    // failure. Each step below waits for the failure to be counted before it moves the clock on.
    cloud.onJson("GET", "/auth/me", Json({{"message", "Sunucu bakımda."}}), 503);
    runTask(w->refresh());
    clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return w->failures() == 2 && !w->loading(); }));
    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return w->failures() == 3 && !w->loading(); }));
    clock.advance(10000);
    ASSERT_TRUE(waitUntil([&] { return w->failures() == 4 && !w->loading(); }));
    clock.advance(15000); // the last quick retry
    ASSERT_TRUE(waitUntil([&] { return w->failures() == 5 && !w->loading(); }));
    // The fifth failure schedules nothing (this workspace has no poll: it was never started).
    cloud.server.clearRequests();
    // Four times the longest delay passes without another read.
    clock.advance(60000);
    passMarkers();
    EXPECT_EQ(reloads(), 0);
    EXPECT_FALSE(w->online());
}

TEST_F(WorkspaceTest, FailuresBeforeAnythingLoadedAndDefiniteAnswersAreShownAtOnce)
{
    struct Case {
        int status;
        bool quickRetry;
    };
    // With nothing loaded yet there is no earlier state to keep on screen, so each status shows
    // its message at the first failure. The statuses differ in what follows: 503 and 429 may pass
    // and are retried after 2 s, while 404 and 400 are definite.
    for (const Case& c : std::vector<Case> {{503, true}, {429, true}, {404, false}, {400, false}}) {
        SCOPED_TRACE(c.status);
        cloud.onJson("GET", "/auth/me", Json({{"message", "Üyelik okunamadı."}}), c.status);
        make();
        runTask(w->refresh());
        EXPECT_FALSE(w->online());
        EXPECT_EQ(w->errorText(), QStringLiteral("Üyelik okunamadı."));
        cloud.server.clearRequests();
        clock.advance(2000);
        if (c.quickRetry) {
            EXPECT_TRUE(waitUntil([&] { return reloads() > 0; }));
        } else {
            clock.advance(60000); // past every quick retry
            passMarkers();
        }
        EXPECT_EQ(reloads() > 0, c.quickRetry);
        waitIdle();
    }
}

// ----- writes

TEST_F(WorkspaceTest, WrittenOrdersMergeByVersion)
{
    struct Case {
        const char* name;
        Json answer;
        std::vector<std::pair<std::string, qint64>> orders;
    };
    // The loaded list is o1 at version 4, then o0 at version 2. The answer may hold one order
    // under "order", several under "orders" or be the order itself. Several are put in front one
    // after the other, so o2 followed by o1 ends as o1, o2, o0. A version that is a text counts as
    // none and does not replace the known 4.
    const std::vector<Case> cases = {
        {"an older version is not merged", wrap({{"order", order("o1", 3, "PREPARED")}}), {{"o1", 4}, {"o0", 2}}},
        {"the same version replaces", wrap({{"order", order("o1", 4, "PREPARED")}}), {{"o1", 4}, {"o0", 2}}},
        {"a newer one goes to the front", wrap({{"orders", Json::array({order("o2", 1), order("o1", 5)})}}), {{"o1", 5}, {"o2", 1}, {"o0", 2}}},
        {"a delivered order leaves", wrap(order("o1", 6, "DELIVERED")), {{"o0", 2}}},
        {"another restaurant's order is ignored",
         wrap({{"order", {{"id", "o1"}, {"restaurantId", "rest-2"}, {"status", "CREATED"}, {"version", 9}}}}),
         {{"o1", 4}, {"o0", 2}}},
        {"a text version is no version",
         wrap({{"order", {{"id", "o1"}, {"restaurantId", "rest-1"}, {"status", "X"}, {"version", "9"}}}}),
         {{"o1", 4}, {"o0", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // o1 was created half an hour after o0 and so stands first in the list, which makes the
        // expected sequences definite.
        serveOrders(Json::array({order("o1", 4, "CREATED", "2025-03-05T08:30:00Z"), order("o0", 2)}));
        make();
        runTask(w->refresh());
        cloud.onJson("POST", "/orders/o1/prepared", c.answer);
        // What the write itself left, before the reload that follows it reads the cloud again.
        std::optional<std::vector<cloud::Order>> afterWrite;
        // The first ordersChanged after the write shows the merged list, before the reload
        // replaces it. If the answer changed nothing, the list is unchanged too, and value_or
        // below reads it directly.
        QObject::connect(w.get(), &Workspace::ordersChanged, w.get(), [&] {
            if (w->writeEpoch() == 1 && !afterWrite)
                afterWrite = w->orders();
        });
        runTask(w->mutate(QStringLiteral("/orders/o1/prepared"), Json({{"expectedVersion", 4}})));
        std::vector<std::pair<std::string, qint64>> seen;
        for (const cloud::Order& o : afterWrite.value_or(w->orders()))
            seen.emplace_back(o.id.toStdString(), o.version.value_or(0));
        // Ids and versions look the same whether or not this answer was taken, so the status has
        // to show it.
        if (std::string(c.name) == "the same version replaces") {
            EXPECT_EQ(afterWrite.value_or(w->orders()).at(0).status, "PREPARED");
        }
        EXPECT_EQ(seen, c.orders);
        EXPECT_EQ(w->writeEpoch(), 1u);
        waitIdle();
    }
}

TEST_F(WorkspaceTest, OrderStampsMoveOnlyForOrdersThatChanged)
{
    // Stamps stand at the same index as their orders, and the size check guards that pairing.
    // Keyed by id they can be compared after orders have moved within the list.
    const auto stampsById = [&] {
        std::map<std::string, quint64> stamps;
        EXPECT_EQ(w->orderStamps().size(), w->orders().size());
        for (std::size_t i = 0; i < w->orders().size() && i < w->orderStamps().size(); ++i)
            stamps[w->orders()[i].id.toStdString()] = w->orderStamps()[i];
        return stamps;
    };
    serveOrders(Json::array({order("o1", 4), order("o0", 2)}));
    make();
    runTask(w->refresh());
    const auto first = stampsById();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first.at("o1"), first.at("o0"));

    // A reload: one order unchanged, one changed in a field, one new.
    Json changed = order("o0", 2);
    // The version stays 2 and just one field is new. The stamp still has to change, so it follows
    // the content and not the version alone.
    changed["preparedAt"] = "2025-03-05T08:10:00Z";
    serveOrders(Json::array({order("o2", 1), order("o1", 4), changed}));
    runTask(w->refreshOrders());
    const auto second = stampsById();
    // o1 has moved to another place in the list but is the same record, so it keeps its stamp.
    EXPECT_EQ(second.at("o1"), first.at("o1"));
    EXPECT_NE(second.at("o0"), first.at("o0"));
    EXPECT_NE(second.at("o2"), second.at("o0"));
    EXPECT_NE(second.at("o2"), first.at("o1"));

    // An order merged from a write's answer gets a new stamp and stays beside its order.
    cloud.onJson("POST", "/orders/o1/prepared", wrap({{"order", order("o1", 5, "PREPARED")}}));
    std::optional<std::map<std::string, quint64>> afterWrite;
    std::string firstAfterWrite;
    // Taken at the first signal after the write, since the reload that follows reads the served
    // list, in which o1 is still at version 4.
    QObject::connect(w.get(), &Workspace::ordersChanged, w.get(), [&] {
        if (w->writeEpoch() == 1 && !afterWrite) {
            afterWrite = stampsById();
            firstAfterWrite = w->orders().front().id.toStdString();
        }
    });
    runTask(w->mutate(QStringLiteral("/orders/o1/prepared"), Json({{"expectedVersion", 4}})));
    ASSERT_TRUE(afterWrite);
    EXPECT_EQ(firstAfterWrite, "o1");
    EXPECT_NE(afterWrite->at("o1"), second.at("o1"));
    EXPECT_EQ(afterWrite->at("o2"), second.at("o2"));
    waitIdle();
}

TEST_F(WorkspaceTest, LookupsRevisionMovesWhenCustomersCouriersOrArrivalsChange)
{
    make();
    runTask(w->refresh());
    // The value itself has no meaning here; the test only compares whether it moved.
    const quint64 loaded = w->lookupsRevision();

    // Reading equal records again leaves the revision alone, so whatever is derived from the
    // lookups can be kept.
    runTask(w->refreshOrders()); // the same arrivals again
    EXPECT_EQ(w->lookupsRevision(), loaded);

    cloud.onJson("GET", "/orders/courier-arrivals",
                 wrap(Json::array({{{"orderId", "o1"}, {"courierId", "c1"}, {"status", "AVAILABLE"}, {"durationSeconds", 300}}})));
    runTask(w->refreshOrders());
    const quint64 arrived = w->lookupsRevision();
    EXPECT_NE(arrived, loaded);

    cloud.onJson("GET", "/couriers", wrap(Json::array({{{"id", "c1"}, {"fullName", "Mehmet Yılmaz"}}})));
    runTask(w->refresh());
    EXPECT_NE(w->lookupsRevision(), arrived);
}

// A reload tells only of the parts whose records changed: a screen that reads the connections
// is not redrawn because an order moved. The load state is told on every reload (loading, then
// loaded).
TEST_F(WorkspaceTest, AReloadTellsOnlyOfThePartsThatChanged)
{
    struct Case {
        const char* name;
        std::function<void(FakeCloud&)> change;
        std::set<std::string> told;
    };
    // Changes to the center and to the member are told as "restaurant", and courier arrivals as
    // "lookups". Another restaurant's order is filtered out before the comparison, so it tells of
    // nothing beyond the load state.
    const std::vector<Case> cases = {
        {"nothing changed", [](FakeCloud&) {}, {"loadState"}},
        {"an order changed",
         [](FakeCloud& c) { c.onJson("GET", "/orders", wrap(Json::array({order("o1", 5, "PREPARING")}))); },
         {"orders", "loadState"}},
        {"an order came",
         [](FakeCloud& c) {
             c.onJson("GET", "/orders", wrap(Json::array({order("o1", 4), order("o2", 1)})));
         },
         {"orders", "loadState"}},
        {"another restaurant's order came",
         [](FakeCloud& c) {
             Json foreign = order("o9", 1);
             foreign["restaurantId"] = "rest-2";
             c.onJson("GET", "/orders", wrap(Json::array({order("o1", 4), foreign})));
         },
         {"loadState"}},
        {"a courier was renamed",
         [](FakeCloud& c) {
             c.onJson("GET", "/couriers", wrap(Json::array({{{"id", "c1"}, {"fullName", "Mehmet Yıldız"}}})));
         },
         {"lookups", "loadState"}},
        {"a courier is on the way",
         [](FakeCloud& c) {
             c.onJson("GET", "/orders/courier-arrivals",
                      wrap(Json::array({{{"orderId", "o1"}, {"courierId", "c1"}, {"status", "AVAILABLE"}, {"durationSeconds", 300}}})));
         },
         {"lookups", "loadState"}},
        {"the restaurant was renamed",
         [](FakeCloud& c) {
             c.onJson("GET", "/restaurants",
                      wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "ACTIVE"}, {"name", "Köfte Sarayı"}}})));
         },
         {"restaurant", "loadState"}},
        {"the center was renamed",
         [](FakeCloud& c) {
             c.onJson("GET", "/centers", wrap(Json::array({{{"id", "center-1"}, {"name", "Moda Takip"}, {"operationsSetupStatus", "COMPLETED"}}})));
         },
         {"restaurant", "loadState"}},
        {"the member was renamed",
         [](FakeCloud& c) {
             Json me = member();
             me["fullName"] = "Ayşe Kaya";
             c.onJson("GET", "/auth/me", wrap(me));
         },
         {"restaurant", "loadState"}},
        {"a connection was added",
         [](FakeCloud& c) {
             c.onJson("GET", "/integrations/restaurants/rest-1/connections",
                      wrap(Json::array({{{"id", "k1"}, {"provider", "YEMEKSEPETI"}}, {{"id", "k2"}, {"provider", "TRENDYOL"}}})));
         },
         {"connections", "loadState"}},
        {"the courier credits ran out",
         [](FakeCloud& c) {
             c.onJson("GET", "/restaurants/rest-1/courier-availability", wrap({{"blockedReason", "PACKAGE_CREDITS_EXHAUSTED"}}));
         },
         {"courierAvailability", "loadState"}},
        {"a message came",
         [](FakeCloud& c) {
             c.onJson("GET", "/orders/conversations/unread-summary", wrap({{"unreadMessageCount", 3}}));
         },
         {"unread", "loadState"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the answer that the case before has changed, so that each case differs from
        // the defaults in one point.
        serveDefaults();
        make();
        runTask(w->refresh());
        // The reads a refresh starts after itself (unread counts, connections, availability).
        waitUntilQuiet(*cloud.client);
        c.change(cloud);
        // Attached after the first load has gone quiet, so it records the second refresh and the
        // reads that follow it and nothing earlier.
        WorkspaceSignals told(*w);
        runTask(w->refresh());
        waitUntilQuiet(*cloud.client);
        EXPECT_EQ(told.told(), c.told);
        // Each part once: the refresh and the reads after it tell of one change once.
        for (const std::string& part : c.told) {
            // loadState is left out of the count because it is told when loading begins and again
            // when it ends.
            if (part != "loadState") {
                EXPECT_EQ(told.count(part), 1) << part;
            }
        }
    }
}

// Writes tell of what they changed: an order merged from the answer, a restaurant record taken
// over the loaded one; the same restaurant again tells of nothing.
TEST_F(WorkspaceTest, WritesTellOnlyOfThePartsTheyChanged)
{
    make();
    runTask(w->refresh());
    waitUntilQuiet(*cloud.client);

    WorkspaceSignals told(*w);
    cloud.onJson("POST", "/orders/o1/prepared", wrap({{"order", order("o1", 5, "PREPARED")}}));
    std::set<std::string> toldByWrite;
    // Qt runs the slots of a signal in the order they were connected. told was attached first, so
    // it has already noted the orders when this slot copies the set.
    QObject::connect(w.get(), &Workspace::ordersChanged, w.get(), [&] {
        if (toldByWrite.empty())
            toldByWrite = told.told();
    });
    runTask(w->mutate(QStringLiteral("/orders/o1/prepared"), Json({{"expectedVersion", 4}})));
    EXPECT_EQ(toldByWrite, (std::set<std::string> {"orders"})) << "the merged answer, before any reload";
    waitUntilQuiet(*cloud.client);

    told.clear();
    // Applying the record that is already held changes nothing, and so no part is told.
    w->applyRestaurant(w->restaurant().raw);
    EXPECT_EQ(told.total(), 0);
    w->applyRestaurant(Json({{"id", "rest-1"}, {"selfDeliveryEnabled", true}}));
    EXPECT_EQ(told.told(), (std::set<std::string> {"restaurant"}));
    EXPECT_TRUE(w->selfDeliveryEnabled());
}

TEST_F(WorkspaceTest, AWritesMergedAnswerIsNotOverwrittenByAPollThatStartedBeforeIt)
{
    make();
    runTask(w->refresh());
    ASSERT_EQ(w->orders().at(0).version.value_or(0), 4);

    // The poll's order list is held by the cloud while the write is answered.
    auto gate = cloud.server.gate();
    // Shared with the route, not a local it points to: the workspace outlives this body and a
    // read it started last may reach the route after the body has ended.
    auto holdOld = std::make_shared<std::atomic<bool>>(true);
    cloud.on("GET", "/orders", [gate, holdOld](const RecordedRequest&) {
        // exchange lets exactly one request see true, even if requests overlap. The first read of
        // the orders is held and later answered with version 4; the reads after it get version 5.
        if (holdOld->exchange(false)) {
            gate->wait();
            return FakeResponse::json(wrap(Json::array({order("o1", 4)})));
        }
        return FakeResponse::json(wrap(Json::array({order("o1", 5, "PREPARED")})));
    });
    cloud.onJson("POST", "/orders/o1/prepared", wrap({{"order", order("o1", 5, "PREPARED")}}));
    std::vector<qint64> shown;
    QObject::connect(w.get(), &Workspace::ordersChanged, w.get(), [&] {
        if (!w->orders().empty())
            shown.push_back(w->orders()[0].version.value_or(0));
    });

    // The refresh is started but not awaited, so that the write can run while it is under way.
    auto poll = w->refresh();
    // The write may begin only when the old read has reached the cloud. Otherwise that read could
    // come after the write and would not be out of date.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    runTask(w->mutate(QStringLiteral("/orders/o1/prepared"), Json({{"expectedVersion", 4}})));
    EXPECT_EQ(w->orders().at(0).version.value_or(0), 5);
    // Taken before the gate opens, so that the extra read waited for below is one that follows the
    // dropped answer.
    const int ordersReadsBefore = cloud.count("GET", "/orders");
    gate->open();
    runTask(std::move(poll));
    // A fresh read of the orders follows the dropped one.
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/orders", ordersReadsBefore + 1));
    ASSERT_TRUE(waitUntil([&] { return std::find(shown.begin(), shown.end(), 5) != shown.end() && !w->loading(); }));
    ASSERT_FALSE(shown.empty());
    // Version 4 may be shown before the write has been merged. From the first 5 onwards it must
    // not appear again.
    const auto merged = std::find(shown.begin(), shown.end(), 5);
    ASSERT_NE(merged, shown.end());
    EXPECT_EQ(std::count(merged, shown.end(), 4), 0) << "an answer older than the write was shown";
    EXPECT_EQ(w->orders().at(0).version.value_or(0), 5);
}

TEST_F(WorkspaceTest, WritesReloadWhatTheyTouch)
{
    // Writes to orders reload the orders alone, while a write to the settings needs a full
    // refresh. The flag states whether /auth/me is read again.
    for (const auto& [path, fullReload] : std::vector<std::pair<std::string, bool>> {
             {"/restaurants/rest-1/manual-orders", false}, {"/orders/o1/prepared", false}, {"/restaurants/rest-1/settings", true}}) {
        SCOPED_TRACE(path);
        make();
        runTask(w->refresh());
        waitIdle();
        // Reads the refresh started in the background end before the requests are counted anew.
        ASSERT_TRUE(waitUntil([&] { return cloud.client->activeTransfers() == 0; }));
        cloud.server.clearRequests();
        cloud.onJson("POST", path, wrap({{"ok", true}}));
        runTask(w->mutate(QString::fromStdString(path), Json::object()));
        // The courier arrivals are read along with the orders in both kinds of reload, so this
        // wait suits all three paths.
        ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/orders/courier-arrivals", 1));
        ASSERT_TRUE(waitUntil([&] { return reloads() == (fullReload ? 1 : 0) && cloud.count("GET", "/orders") == 1; }));
        // And no further read follows, however long the clock runs (this workspace has no poll).
        // The clock moves once the reload's reads have ended: it also times their deadlines.
        waitUntilQuiet(*cloud.client);
        clock.advance(60000);
        passMarkers();
        EXPECT_EQ(reloads(), fullReload ? 1 : 0);
        EXPECT_EQ(cloud.count("GET", "/orders"), 1);
        const auto written = cloud.requests("POST", path);
        ASSERT_EQ(written.size(), 1u);
        // The key lets the cloud recognise a write that is sent again.
        EXPECT_TRUE(written[0].hasHeader("Idempotency-Key"));
        waitIdle();
    }
}

TEST_F(WorkspaceTest, WrittenCustomersReplaceTheirOldRecordUnlessAnonymised)
{
    cloud.onJson("GET", "/restaurants/rest-1/customers",
                 wrap(Json::array({{{"id", "m1"}, {"restaurantId", "rest-1"}, {"fullName", "Eski"}}, {{"id", "m2"}, {"restaurantId", "rest-1"}}})));
    make();
    runTask(w->refresh());
    // Returns "?" for a customer without a name and "-" for one that is not in the list, so the
    // two can be told apart.
    const auto nameOf = [&](const std::string& id) {
        for (const cloud::Customer& c : w->customers())
            if (c.id == QString::fromStdString(id))
                return c.fullName.value_or(QStringLiteral("?"));
        return QStringLiteral("-");
    };
    // The cloud lists what it stored; the reload that follows a write reads the same.
    const Json renamed = {{"id", "m1"}, {"restaurantId", "rest-1"}, {"fullName", "Yeni"}};
    const Json anonymised = {{"id", "m9"}, {"restaurantId", "rest-1"}, {"phone", "anonim:1"}};
    // The served list includes the anonymised customer, so the size of 2 below shows that the
    // reload leaves it out as well as the merge.
    cloud.onJson("GET", "/restaurants/rest-1/customers", wrap(Json::array({renamed, {{"id", "m2"}, {"restaurantId", "rest-1"}}, anonymised})));

    cloud.onJson("POST", "/restaurants/rest-1/customers", wrap({{"customer", renamed}}));
    runTask(w->mutate(QStringLiteral("/restaurants/rest-1/customers"), Json::object()));
    EXPECT_EQ(w->customers().size(), 2u);
    EXPECT_EQ(nameOf("m1"), "Yeni");
    cloud.onJson("POST", "/restaurants/rest-1/customers", wrap({{"customer", anonymised}}));
    runTask(w->mutate(QStringLiteral("/restaurants/rest-1/customers"), Json::object()));
    EXPECT_EQ(w->customers().size(), 2u);
    EXPECT_EQ(nameOf("m9"), "-");
    waitIdle();
}

// ----- unread counts and lookups

TEST_F(WorkspaceTest, UnreadCountsAreClampedAndOnlyUnreadAnnouncementsKept)
{
    // Five million is cut to the upper limit of one million. The text "-3" for announcements ends
    // as 0.
    cloud.onJson("GET", "/orders/conversations/unread-summary", wrap({{"unreadMessageCount", 5000000}}));
    cloud.onJson("GET", "/broadcast-notifications/unread-summary", wrap({{"unreadCount", "-3"}}));
    make();
    runTask(w->refresh());
    ASSERT_TRUE(waitUntil([&] { return w->unreadMessages() == 1000000; }));
    EXPECT_EQ(w->unreadAnnouncements(), 0);
    // With no unread announcements their list is not requested at all.
    EXPECT_EQ(cloud.count("GET", "/broadcast-notifications"), 0);

    cloud.onJson("GET", "/broadcast-notifications/unread-summary", wrap({{"unreadCount", 2}}));
    cloud.onJson("GET", "/broadcast-notifications",
                 wrap(Json::array({{{"id", "b1"}, {"publishedAt", "2025-03-05T10:00:00+03:00"}},
                                   {{"id", "b2"}, {"publishedAt", "2025-03-05T08:00:00Z"}, {"readAt", nullptr}},
                                   {{"id", "b3"}, {"publishedAt", "2025-03-05T09:00:00Z"}, {"readAt", "2025-03-05T09:01:00Z"}}})));
    runTask(w->refreshUnread());
    // b3 has a read time and is dropped; a missing readAt and a null one both count as unread.
    ASSERT_EQ(w->unreadBroadcasts().size(), 2u);
    EXPECT_EQ(w->unreadBroadcasts()[0].id, "b2"); // 08:00 UTC is later than 10:00+03:00
    EXPECT_EQ(w->unreadBroadcasts()[1].id, "b1");
}

TEST_F(WorkspaceTest, MalformedEntriesAreLeftOutOnceLoggedAndTheRestKept)
{
    // The number 5 and the entry without an id are the two left out. The first connection carries
    // a key the record does not know, to show that raw keeps it.
    cloud.onJson("GET", "/integrations/restaurants/rest-1/connections",
                 wrap(Json::array({{{"id", "k1"}, {"provider", "YEMEKSEPETI"}, {"vendorCode", "V-1"}},
                                   5,
                                   {{"provider", "UBER_EATS"}},
                                   {{"id", "k3"}, {"provider", "UBER_EATS"}, {"status", "ACTIVE"}}})));
    cloud.onJson("GET", "/broadcast-notifications/unread-summary", wrap({{"unreadCount", 2}}));
    cloud.onJson("GET", "/broadcast-notifications",
                 wrap(Json::array({{{"title", "No id"}}, {{"id", "b1"}, {"title", "Duyuru"}, {"publishedAt", "2025-03-05T08:00:00Z"}}})));
    make();
    LogCapture log;
    runTask(w->refresh());
    waitIdle();
    // Repeats the reads with the same malformed answers. The log must not grow with them.
    for (int round = 0; round < 2; ++round) {
        runTask(w->refreshHomeStatus());
        runTask(w->refreshUnread());
    }

    ASSERT_EQ(w->connections().size(), 2u);
    EXPECT_EQ(w->connections()[0].id, "k1");
    EXPECT_EQ(w->connections()[0].raw["vendorCode"], "V-1") << "keys the record does not name stay in raw";
    EXPECT_EQ(w->connections()[1].id, "k3");
    EXPECT_TRUE(w->connections()[1].active());
    ASSERT_EQ(w->unreadBroadcasts().size(), 1u);
    EXPECT_EQ(w->unreadBroadcasts()[0].title, "Duyuru");
    const QStringList logged = log.messagesOf(QStringLiteral("velmora.workspace"));
    ASSERT_EQ(logged.size(), 2) << "one line per answer, not one per poll: " << logged.join(u'|').toStdString();
    EXPECT_TRUE(logged.filter(QStringLiteral("marketplace connections left out 2 entries")).size() == 1) << logged.join(u'|').toStdString();
    EXPECT_TRUE(logged.filter(QStringLiteral("announcements left out 1 entries")).size() == 1) << logged.join(u'|').toStdString();
}

TEST_F(WorkspaceTest, CustomersThatAreNoCustomerAreLeftOutLoggedAndTheOthersShown)
{
    // An entry without an id, or with a number as its id, is no customer and is left out. m2 has a
    // usable id, so it stays, and its unreadable name and addresses are read as absent.
    cloud.onJson("GET", "/restaurants/rest-1/customers",
                 wrap(Json::array({{{"id", "m1"}, {"restaurantId", "rest-1"}, {"fullName", "Zeynep"}, {"loyaltyTier", "GOLD"}},
                                   {{"restaurantId", "rest-1"}, {"fullName", "Kimliksiz"}},
                                   {{"id", "m2"}, {"restaurantId", "rest-1"}, {"fullName", 5}, {"phone", "0532 000 00 00"}, {"addresses", "none"}},
                                   {{"id", 12}, {"restaurantId", "rest-1"}, {"fullName", "Sayı"}}})));
    make();
    LogCapture log;
    runTask(w->refresh());
    runTask(w->refresh());

    ASSERT_EQ(w->customers().size(), 2u);
    EXPECT_EQ(w->customers()[0].name(), "Zeynep");
    EXPECT_EQ(w->customers()[0].raw["loyaltyTier"], "GOLD") << "keys the record does not name stay in raw";
    EXPECT_EQ(w->customers()[1].id, "m2");
    EXPECT_FALSE(w->customers()[1].fullName) << "a name that is no text reads as none";
    // A customer without a usable name is shown under the general label.
    EXPECT_EQ(w->customerName({{"customerId", "m2"}}), "Müşteri");
    EXPECT_TRUE(w->customers()[1].addresses.empty());
    QStringList logged = log.messagesOf(QStringLiteral("velmora.workspace"));
    ASSERT_EQ(logged.filter(QStringLiteral("customers left out 2 entries")).size(), 1) << "once, not per poll: " << logged.join(u'|').toStdString();

    // A write whose answer names a customer that is none leaves the list as it was, and says so.
    const quint64 before = w->lookupsRevision();
    cloud.onJson("POST", "/restaurants/rest-1/customers", wrap({{"customer", {{"restaurantId", "rest-1"}, {"fullName", "Kimliksiz"}}}}));
    runTask(w->mutate(QStringLiteral("/restaurants/rest-1/customers"), Json::object()));
    // An unchanged revision shows that neither the merge nor the reload after it altered the
    // customers.
    EXPECT_EQ(w->lookupsRevision(), before);
    EXPECT_EQ(w->customers().size(), 2u);
    logged = log.messagesOf(QStringLiteral("velmora.workspace"));
    EXPECT_EQ(logged.filter(QStringLiteral("the customer a write answered with was left out: no id")).size(), 1) << logged.join(u'|').toStdString();
    waitIdle();
}

TEST_F(WorkspaceTest, OrdersAndArrivalsThatAreNoneAreLeftOutOnceLoggedAndTheOthersShown)
{
    Json later = order("o2", 1, "PREPARED", "2025-03-05T09:00:00Z");
    later["futureField"] = {{"kept", true}};
    // Two of the four orders are unusable: one has no id, the other an id made of spaces. The
    // order without an id has the latest time, so it would stand first if it were kept.
    serveOrders(Json::array({order("o1", 4),
                             {{"restaurantId", "rest-1"}, {"status", "CREATED"}, {"createdAt", "2025-03-05T10:00:00Z"}},
                             {{"id", "  "}, {"restaurantId", "rest-1"}, {"status", "CREATED"}},
                             later}));
    cloud.onJson("GET", "/orders/courier-arrivals",
                 wrap(Json::array({{{"orderId", "o1"}, {"courierId", "c1"}, {"status", "ARRIVED"}}, {{"courierId", "c1"}}})));
    make();
    LogCapture log;
    runTask(w->refresh());
    waitIdle();

    const auto ids = [&] {
        std::vector<std::string> shown;
        for (const cloud::Order& o : w->orders())
            shown.push_back(o.id.toStdString());
        return shown;
    };
    EXPECT_EQ(ids(), (std::vector<std::string> {"o2", "o1"}));
    ASSERT_EQ(w->orders().size(), 2u);
    EXPECT_EQ(w->orders()[0].status, QStringLiteral("PREPARED"));
    EXPECT_EQ(core::field(w->orders()[0].raw, "futureField"), Json({{"kept", true}})) << "keys the record does not name stay in raw";
    // The stamps are built for the kept orders, so that each index still belongs to the same order
    // in both lists.
    EXPECT_EQ(w->orderStamps().size(), 2u);
    ASSERT_EQ(w->arrivals().size(), 1u);
    EXPECT_EQ(w->arrivals()[0].orderId, QStringLiteral("o1"));

    // A partial reload reads the same answers: the same orders stay, nothing is logged again.
    runTask(w->refreshOrders());
    EXPECT_EQ(w->orders().size(), 2u);
    EXPECT_EQ(w->arrivals().size(), 1u);
    const QStringList logged = log.messagesOf(QStringLiteral("velmora.workspace"));
    EXPECT_EQ(logged.filter(QStringLiteral("orders left out 2 entries")).size(), 1) << logged.join(u'|').toStdString();
    EXPECT_EQ(logged.filter(QStringLiteral("courier arrivals left out 1 entries")).size(), 1) << logged.join(u'|').toStdString();
    EXPECT_EQ(logged.size(), 2) << "one line per answer, not one per reload: " << logged.join(u'|').toStdString();
}

TEST_F(WorkspaceTest, LookupsForAnOrder)
{
    cloud.onJson("GET", "/restaurants/rest-1/customers",
                 wrap(Json::array({{{"id", "m1"}, {"restaurantId", "rest-1"}, {"fullName", "Zeynep"}}, {{"id", "m2"}, {"restaurantId", "rest-1"}}})));
    make();
    runTask(w->refresh());
    struct Case {
        Json order;
        QString customerName;
        QString courierName;
    };
    // An order still waiting in CREATED shows that a courier is expected. For a delivered or
    // cancelled order whose courier is absent or unknown, such as c9, it says that none was
    // assigned. A customer id that is not in the list gives the general label.
    const std::vector<Case> cases = {
        {{{"status", "CREATED"}}, "Müşteri", "Kurye bekleniyor"},
        {{{"customerId", "m1"}, {"activeCourierId", "c1"}, {"status", "ASSIGNED"}}, "Zeynep", "Mehmet Kurye"},
        {{{"customerId", "m2"}, {"activeCourierId", "c9"}, {"status", "DELIVERED"}}, "Müşteri", "Atama yapılmadı"},
        {{{"customerId", "m7"}, {"status", "CANCELLED"}}, "Müşteri", "Atama yapılmadı"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.dump());
        EXPECT_EQ(w->customerName(c.order), c.customerName);
        // These records have no id, which the list reads would leave out. readAny still gives an
        // order that the lookup can work with.
        EXPECT_EQ(w->courierName(cloud::Order::readAny(c.order)), c.courierName);
    }
    const Json pickup = {{"source", "YEMEKSEPETI"}, {"marketplaceFulfillment", "CUSTOMER_PICKUP"}, {"status", "CREATED"}};
    // Pickup by the customer takes precedence over the status: the same CREATED would otherwise
    // read as waiting for a courier. For such an order neither view shows an arrival.
    EXPECT_EQ(w->courierName(cloud::Order::readAny(pickup)), "Müşteri gelip alacak");
    EXPECT_FALSE(w->detailArrival(cloud::Order::readAny(pickup)));
    EXPECT_FALSE(w->cardArrival(cloud::Order::readAny(pickup)));
}

TEST_F(WorkspaceTest, KitchenMemberLoadsNoOrdersAndOpensNoStream)
{
    Json session = FakeCloud::session();
    // The session and /auth/me must both say KITCHEN, or the first refresh would sign the member
    // out and the counts below would be zero for the wrong reason.
    session["user"]["restaurantStaffRole"] = "KITCHEN";
    cloud.signIn(session);
    cloud.onJson("GET", "/auth/me", wrap(member("KITCHEN")));
    make();
    runTask(w->start());
    EXPECT_TRUE(w->online());
    waitUntilQuiet(*cloud.client); // the clock also times the deadlines of reads in flight
    clock.advance(20000); // the first poll
    waitIdle();
    passMarkers();
    // Counted in the factory, so it also covers a stream that was created but whose request did
    // not reach the server.
    EXPECT_EQ(eventClients, 0) << "no stream was ever opened";
    for (const char* path : {"/orders", "/couriers", "/orders/courier-arrivals", "/restaurants/rest-1/customers", "/realtime/events",
                             "/orders/conversations/unread-summary"})
        EXPECT_EQ(cloud.count("GET", path), 0) << path;
    EXPECT_FALSE(w->live());
}

// ----- realtime stream

TEST_F(WorkspaceTest, StreamIsOpenedWithTheAppsHeaders)
{
    startLive();
    const auto opened = cloud.server.requests("GET", kEvents);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(opened[0].header("Accept"), "text/event-stream");
    EXPECT_EQ(opened[0].header("x-velmora-app"), "restaurant-v2");
    // The first connection has no cursor to resume from, so the header is absent and not empty.
    EXPECT_FALSE(opened[0].hasHeader("Last-Event-ID"));
}

TEST_F(WorkspaceTest, BurstOfStatusEventsMakesOneReloadAfterEightHundredMilliseconds)
{
    startLive();
    cloud.server.clearRequests();
    // Version 7 replaces the 4 loaded at the start, so seeing it later proves that the reload has
    // read the list again.
    serveOrders(Json::array({order("o1", 7, "PREPARED")}));
    for (int i = 1; i <= 5; ++i)
        events->send(Json({{"id", "evt-" + std::to_string(i)}, {"payload", {{"restaurantId", "rest-1"}, {"orderId", "o1"}}}}).dump(),
                     "order.status.updated");
    // Events are published as they arrive and do not wait for the reload.
    ASSERT_TRUE(waitUntil([&] { return published.size() == 5; }));
    EXPECT_EQ(published[4]["type"], "order.status.updated");
    EXPECT_EQ(w->lastEventId(), QStringLiteral("evt-5"));
    // The five events share one delay: there is nothing at 799 ms and one reload at 800.
    clock.advance(799);
    passMarkers();
    EXPECT_EQ(reloads(), 0);
    clock.advance(1);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/auth/me", 1));
    ASSERT_TRUE(waitUntil([&] { return !w->loading() && !w->orders().empty() && w->orders().at(0).version.value_or(0) == 7; }));
    // And no second reload follows: the clock runs on to just before the next poll, once the
    // reload's reads have ended (it also times their deadlines).
    waitUntilQuiet(*cloud.client);
    // Together with the 800 ms already passed this stops at 19999 ms, 1 ms short of the 20 s poll.
    clock.advance(20000 - 800 - 1);
    passMarkers();
    EXPECT_EQ(reloads(), 1);
    EXPECT_EQ(w->orders().at(0).version.value_or(0), 7);
}

TEST_F(WorkspaceTest, EventsArePublishedByRestaurantAndOnlyStateChangesReload)
{
    startLive();
    struct Case {
        const char* name;
        std::string event;
        Json data;
        bool published;
        bool reloads;
        // nullopt means that the cursor stays where the case before left it.
        std::optional<QString> cursor;
    };
    // Publishing, reloading and moving the cursor are decided separately. A heartbeat is published
    // but neither reloads nor moves the cursor, even with an id. An event of another restaurant is
    // withheld, yet it moves the cursor and reloads. A null restaurant does not withhold the
    // event. Data that cannot be parsed is not published, but it still reloads because the event's
    // name is known.
    const std::vector<Case> cases = {
        {"a heartbeat with data", "heartbeat", {{"id", "evt-h"}}, true, false, std::nullopt},
        {"connected", "connected", Json::object(), true, false, std::nullopt},
        {"another restaurant's event",
         "order.status.updated",
         {{"id", "evt-x"}, {"payload", {{"restaurantId", "rest-2"}}}},
         false,
         true,
         QStringLiteral("evt-x")},
        {"a null restaurant",
         "restaurant.staff.updated",
         {{"id", "evt-n"}, {"payload", {{"restaurantId", nullptr}}}},
         true,
         true,
         QStringLiteral("evt-n")},
        {"data that is not JSON", "order.message.created", Json(), false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        published.clear();
        cloud.server.clearRequests();
        const std::optional<QString> before = w->lastEventId();
        // A null Json stands for the row whose data is broken, which has to be written to the
        // stream by hand.
        if (c.data.is_null())
            events->sendRaw("event: " + c.event + "\ndata: {nope\n\n");
        else
            events->send(c.data.dump(), c.event);
        // A marker event that is always published shows that the case has been read.
        events->send(Json({{"payload", {{"restaurantId", "rest-1"}}}}).dump(), "heartbeat");
        // The marker has no id. That tells it apart from the heartbeat of the first case, which
        // does.
        ASSERT_TRUE(waitUntil([&] { return !published.empty() && published.back()["type"] == "heartbeat" && !published.back().contains("id"); }));
        EXPECT_EQ(published.size(), c.published ? 2u : 1u);
        EXPECT_EQ(w->lastEventId(), c.cursor ? c.cursor : before);
        // Moves past the reload delay. For the cases without a reload, the markers then show that
        // none was sent.
        clock.advance(800);
        if (c.reloads)
            EXPECT_TRUE(waitUntil([&] { return reloads() == 1; }));
        else
            passMarkers();
        EXPECT_EQ(reloads(), c.reloads ? 1 : 0);
        waitIdle();
    }
}

TEST_F(WorkspaceTest, DroppedStreamReconnectsAfterFiveSecondsWithTheLastCursor)
{
    startLive();
    events->send(Json({{"id", "evt-41"}, {"payload", Json::object()}}).dump(), "order.status.updated");
    ASSERT_TRUE(waitUntil([&] { return w->lastEventId() == QStringLiteral("evt-41"); }));
    cloud.server.clearRequests();
    events->close();
    ASSERT_TRUE(waitUntil([&] { return !w->live(); }));
    // The wait before reconnecting is exactly 5 s: no request at 4999 ms, one at 5000.
    clock.advance(4999);
    passMarkers();
    EXPECT_EQ(cloud.server.count("GET", kEvents), 0);
    clock.advance(1);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", kEvents, 1));
    EXPECT_EQ(cloud.server.requests("GET", kEvents)[0].header("Last-Event-ID"), "evt-41");
    ASSERT_TRUE(waitUntil([&] { return w->live(); }));

    // After a snapshot request the next connection starts from scratch.
    events->send(Json({{"id", "evt-42"}}).dump(), "realtime.snapshot-required");
    // The event carries an id, but instead of moving the cursor to evt-42 it clears it.
    ASSERT_TRUE(waitUntil([&] { return !w->lastEventId(); }));
    cloud.server.clearRequests();
    events->close();
    ASSERT_TRUE(waitUntil([&] { return !w->live(); }));
    clock.advance(5000);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", kEvents, 1));
    EXPECT_FALSE(cloud.server.requests("GET", kEvents)[0].hasHeader("Last-Event-ID"));
    waitIdle();
}

TEST_F(WorkspaceTest, OversizedEventIsDroppedAndTheStreamResumesFromTheCursor)
{
    startLive();
    events->send(Json({{"id", "evt-1"}}).dump(), "order.status.updated");
    ASSERT_TRUE(waitUntil([&] { return w->lastEventId() == QStringLiteral("evt-1"); }));
    published.clear();
    cloud.server.clearRequests();
    // The event exceeds the size the stream reader accepts. It is lost as a whole and the
    // connection goes with it, so evt-big does not become the cursor.
    events->sendRaw("event: order.status.updated\ndata: {\"id\":\"evt-big\",\"blob\":\"" + std::string(1100000, 'x') + "\"}\n\n");
    ASSERT_TRUE(waitUntil([&] { return !w->live(); }));
    clock.advance(5000);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", kEvents, 1));
    EXPECT_EQ(cloud.server.requests("GET", kEvents)[0].header("Last-Event-ID"), "evt-1");
    ASSERT_TRUE(waitUntil([&] { return w->live(); }));
    events->send(Json({{"id", "evt-2"}}).dump(), "order.status.updated");
    ASSERT_TRUE(waitUntil([&] { return !published.empty(); }));
    // One published event after the reconnect shows that nothing of the oversized one was passed
    // on.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]["id"], "evt-2");
    waitIdle();
}

TEST_F(WorkspaceTest, StreamWithoutHeadersOrBytesIsRetried)
{
    // The server takes the request but sends no headers: given up after 20 s, retried 5 s later.
    ownEventRoute = true;
    auto gate = cloud.server.gate();
    cloud.server.on("GET", kEvents, [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::text("", 200, "text/event-stream");
    });
    make();
    runTask(w->start());
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    // 1 ms before the limit of 20 s the first request is still the only one.
    clock.advance(19999);
    passMarkers();
    EXPECT_EQ(cloud.server.count("GET", kEvents), 1);
    // The request is given up; its retry is timed from when its failure has come through, which
    // lets go of its client.
    clock.advance(1);
    // Without this wait the clock could move before the retry has been scheduled, and the 5 s
    // would be measured from the wrong moment.
    ASSERT_TRUE(waitUntil([&] { return eventClient.expired(); }));
    clock.advance(4999);
    passMarkers();
    EXPECT_EQ(cloud.server.count("GET", kEvents), 1);
    clock.advance(1);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", kEvents, 2));
    EXPECT_FALSE(w->live());
    // Releases the held handlers so that they can finish before the server goes away.
    gate->open();
}

TEST_F(WorkspaceTest, SilentStreamIsDroppedAfterSixtyFiveSeconds)
{
    startLive();
    cloud.server.clearRequests();
    // The stream has sent nothing since it opened. At 1 ms below the limit it must still be live.
    clock.advance(64999);
    // A stream dropped by its idle limit is let go on the turn its cancellation is delivered.
    passPostedMarker();
    EXPECT_TRUE(w->live());
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return !w->live(); }));
    // A stream dropped for silence follows the same 5 s reconnect as one that the cloud closed.
    clock.advance(5000);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", kEvents, 1));
    ASSERT_TRUE(waitUntil([&] { return w->live(); }));
    waitIdle();
}

TEST_F(WorkspaceTest, PausingWhileTheStreamWaitsForHeadersLeavesNoLiveStream)
{
    ownEventRoute = true;
    auto gate = cloud.server.gate();
    cloud.server.on("GET", kEvents, [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::text("event: connected\ndata: {}\n\n", 200, "text/event-stream");
    });
    make();
    runTask(w->start());
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    // Pauses between the request and its headers, when a connection exists but is not yet live.
    w->pause();
    // The paused link let go of its client, so the answer now written has nobody to reach.
    ASSERT_TRUE(waitUntil([&] { return eventClient.expired(); }));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 0; }));
    // Lets events already posted to the loop run, so that a late answer would have taken effect
    // before the checks.
    passPostedMarker();
    EXPECT_FALSE(w->live());
    EXPECT_TRUE(published.empty());
    cloud.server.clearRequests();
    // 25 s covers both the 20 s poll and the 5 s reconnect, and neither may run during a pause.
    clock.advance(25000);
    passMarkers();
    EXPECT_EQ(cloud.server.count("GET", kEvents), 0);
    EXPECT_EQ(reloads(), 0);

    // Resuming opens the stream and refreshes at once; the clock is not moved before the two
    // waits.
    w->resume();
    ASSERT_TRUE(cloud.server.waitForRequests("GET", kEvents, 1));
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/auth/me", 1));
    waitIdle();
}

TEST_F(WorkspaceTest, DisposeClosesTheStreamAndEndsNotifications)
{
    startLive();
    // Attached before dispose(), so a signal sent by the disposal itself would be counted as well.
    WorkspaceSignals told(*w);
    w->dispose();
    ASSERT_TRUE(waitUntil([&] { return events->connections() == 0; }));
    events->send(Json({{"id", "evt-9"}}).dump(), "order.status.updated");
    // A refresh after disposal still completes for its caller but reads nothing.
    runTask(w->refresh());
    // Runs past the poll and the reconnect delay, so a timer that survived the disposal would show
    // in the counts.
    clock.advance(30000);
    passMarkers();
    passPostedMarker();
    EXPECT_EQ(reloads(), 1) << "only the first refresh read the cloud";
    EXPECT_EQ(told.total(), 0);
    EXPECT_TRUE(published.empty());
    EXPECT_FALSE(w->live());
}
