/*
 * Exercises the network tile provider from address building to disposal, against a scripted client
 * and against a local HTTP server. In the scripted tests a load is started without waiting,
 * collect stores its answer in a vector, and moving the TestClock lets delayed answers and retry
 * waits run out. The tests then compare the answers with the requests the client recorded and the
 * warnings the logger kept. These tests create the clock before they start a load and move it by
 * hand, so the waits cost no real time. The server tests use runTask instead, which runs a load to
 * its end and returns the answer.
 */
#include "base/async.h"
#include "map_test_support.h"
#include "map_tiles/provider/core_tile_http_client.h"
#include "map_tiles/provider/network_tile_provider.h"
#include "net/http_client.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace map_testing;
using core::CancellationToken;
using maps::NetworkVectorTileProvider;
using maps::TileKey;
using maps::TileResponse;
using testing_support::runTask;
using testing_support::TestClock;

namespace {

// Takes the task by value so that this coroutine owns it while it is suspended. The vector must
// outlive the load, and answers land in the order in which the loads finish.
QCoro::Task<> collect(QCoro::Task<TileResponse> task, std::vector<TileResponse>* into)
{
    into->push_back(co_await std::move(task));
}

// Carries a key so that the tests can tell the address that is sent, which needs it, from the
// address that is logged, which must hide it.
const QString kTemplate = QStringLiteral("http://tiles.test/{z}/{x}/{y}.pbf?key=s3cret");

} // namespace

TEST(NetworkTileProvider, AddressTemplateReplacesEveryPlaceholder)
{
    // The template names {z} twice, so replacing only the first occurrence would show. The cache
    // key is the template itself, unexpanded.
    NetworkVectorTileProvider provider(QStringLiteral("http://h/{z}/{x}/{y}/{z}.mvt"), 14, 0, {}, std::make_shared<FakeHttpClient>());
    EXPECT_EQ(provider.urlFor(TileKey(14, 9386, 6125)), QStringLiteral("http://h/14/9386/6125/14.mvt"));
    EXPECT_EQ(provider.cacheKey(), QStringLiteral("http://h/{z}/{x}/{y}/{z}.mvt"));
}

TEST(NetworkTileProvider, AnswersByStatus)
{
    // The requests column counts the first try and its retries: 500 and 429 are tried three times,
    // while 401 and 403 fail at once. An empty body with status 200 counts as no tile, the same as
    // 204, and the answers without a tile log nothing.
    struct Case {
        int status;
        QByteArray body;
        TileResponse::Kind kind;
        int requests;
        int warnings;
    } cases[] = {
        {200, "tile", TileResponse::Kind::data, 1, 0},   {200, "", TileResponse::Kind::notFound, 1, 0}, {204, "", TileResponse::Kind::notFound, 1, 0},
        {404, "no", TileResponse::Kind::notFound, 1, 0}, {410, "", TileResponse::Kind::notFound, 1, 0}, {401, "", TileResponse::Kind::error, 1, 1},
        {403, "", TileResponse::Kind::error, 1, 1},      {500, "", TileResponse::Kind::error, 3, 1},    {429, "", TileResponse::Kind::error, 3, 1},
    };
    for (const auto& c : cases) {
        TestClock clock;
        const auto logger = std::make_shared<RecordingLogger>();
        auto client = std::make_shared<FakeHttpClient>([&](const maps::TileHttpRequest&) { return reply(c.status, c.body); });
        NetworkVectorTileProvider provider(kTemplate, 14, 0, {{QStringLiteral("Referer"), QStringLiteral("velmora")}}, client, logger);
        std::vector<TileResponse> got;
        core::fireAndForget(collect(provider.load(TileKey(3, 1, 2), nullptr), &got));
        // Far more than the 750 milliseconds of both retry waits, so no load is still running when
        // the counts are read.
        clock.advance(10000);
        ASSERT_EQ(got.size(), 1u) << c.status;
        EXPECT_EQ(got[0].kind, c.kind) << c.status;
        EXPECT_EQ(client->count(), c.requests) << c.status;
        EXPECT_EQ(logger->warnings.size(), c.warnings) << c.status;
        if (c.kind == TileResponse::Kind::data) {
            EXPECT_EQ(got[0].bytes, c.body);
        }
        if (c.kind == TileResponse::Kind::error) {
            EXPECT_EQ(got[0].error, QStringLiteral("HTTP %1").arg(c.status));
        }
        // The loop body runs only for the error cases. It checks both that the key is gone and
        // that the mask stands in its place, so a warning without the address would fail too.
        for (const QString& w : logger->warnings) {
            EXPECT_FALSE(w.contains(QStringLiteral("s3cret"))) << w.toStdString();
            EXPECT_TRUE(w.contains(QStringLiteral("key=***"))) << w.toStdString();
        }
        const auto& first = client->requests.at(0).request;
        EXPECT_EQ(first.url, QStringLiteral("http://tiles.test/3/1/2.pbf?key=s3cret"));
        EXPECT_EQ(first.headers, (maps::HttpHeaders {{"Referer", "velmora"}}));
        EXPECT_GT(first.timeoutMs, 0); // every request has a transfer deadline
    }
}

TEST(NetworkTileProvider, RetriesTwiceAfter250And500Milliseconds)
{
    TestClock clock;
    const auto logger = std::make_shared<RecordingLogger>();
    auto client = std::make_shared<FakeHttpClient>(); // every request raises a transport failure
    NetworkVectorTileProvider provider(kTemplate, 14, 0, {}, client, logger);
    std::vector<TileResponse> got;
    core::fireAndForget(collect(provider.load(TileKey(1, 0, 0), nullptr), &got));
    clock.advance(5000);
    // Fatal, because the next lines index the second and third request.
    ASSERT_EQ(client->count(), 3);
    // The failure comes back at once, so the gap between two requests is the wait alone: they go
    // out at 0, 250 and 750 milliseconds.
    EXPECT_EQ(client->requests[1].atMs - client->requests[0].atMs, 250);
    EXPECT_EQ(client->requests[2].atMs - client->requests[1].atMs, 500);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, TileResponse::Kind::error);
    // Comparing the whole list shows that three failed tries give one warning, not three.
    EXPECT_EQ(logger->warnings, QStringList {QStringLiteral("tile request failed: http://tiles.test/1/0/0.pbf?key=*** (connection refused)")});
}

TEST(NetworkTileProvider, ConcurrentLoadsShareOneRequestAndItsCancellation)
{
    TestClock clock;
    // Each answer is held back for 100 milliseconds of clock time, which leaves a flight open for
    // the second load to join and for tokens to cancel.
    auto client = std::make_shared<FakeHttpClient>([](const maps::TileHttpRequest&) { return reply(200, "bytes"); }, 100);
    NetworkVectorTileProvider provider(kTemplate, 14, 0, {}, client);
    std::vector<TileResponse> got;

    // One caller cancels, the other came without a token: the flight goes on.
    auto first = core::CancellationToken::create();
    core::fireAndForget(collect(provider.load(TileKey(2, 1, 1), first), &got));
    core::fireAndForget(collect(provider.load(TileKey(2, 1, 1), nullptr), &got));
    // Cancelled after both loads have joined. The caller without a token cannot withdraw, so the
    // request must finish, and the caller that cancelled still receives the data as well.
    first->cancel();
    clock.advance(100);
    EXPECT_EQ(client->count(), 1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, TileResponse::Kind::data);
    EXPECT_EQ(got[1].bytes, QByteArray("bytes"));

    // Finished flights leave the table: the next load asks again.
    got.clear();
    auto a = core::CancellationToken::create();
    auto b = core::CancellationToken::create();
    core::fireAndForget(collect(provider.load(TileKey(2, 1, 1), a), &got));
    core::fireAndForget(collect(provider.load(TileKey(2, 1, 1), b), &got));
    // One request from the first half and one shared by both new loads.
    EXPECT_EQ(client->count(), 2);
    // Both tokens are needed: the flight ends only when no caller is left who wants it, and then
    // both loads answer cancelled.
    a->cancel();
    b->cancel();
    clock.advance(100);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, TileResponse::Kind::cancelled);
    EXPECT_EQ(got[1].kind, TileResponse::Kind::cancelled);
}

TEST(NetworkTileProvider, DisposeDuringRetryWaitCancelsWithoutAnotherRequest)
{
    TestClock clock;
    // 503 is a status that is retried, which puts the load into its first wait as soon as it
    // starts.
    auto client = std::make_shared<FakeHttpClient>([](const maps::TileHttpRequest&) { return reply(503); });
    NetworkVectorTileProvider provider(kTemplate, 14, 0, {}, client);
    std::vector<TileResponse> got;
    core::fireAndForget(collect(provider.load(TileKey(1, 1, 1), nullptr), &got));
    EXPECT_EQ(client->count(), 1);
    provider.dispose();
    // Disposal closes the client that was handed in.
    EXPECT_TRUE(client->closed);
    EXPECT_TRUE(got.empty()); // the wait runs to its end
    // The end of the first wait. The provider has to notice the disposal here, before it would
    // send its second request.
    clock.advance(250);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, TileResponse::Kind::cancelled);
    EXPECT_EQ(client->count(), 1);
    // No clock step follows: after disposal a load answers cancelled at once.
    core::fireAndForget(collect(provider.load(TileKey(1, 1, 1), nullptr), &got));
    EXPECT_EQ(got.back().kind, TileResponse::Kind::cancelled);
    provider.dispose(); // a second call does nothing
}

TEST(NetworkTileProvider, FetchesFromARealServer)
{
    testing_support::FakeHttpServer server;
    // The target includes the query string, so the paths are compared by their start. Other
    // addresses get a 500, so a wrongly built one cannot pass for a missing tile.
    server.on("GET", "/*", [](const testing_support::RecordedRequest& request) {
        const QString path = QString::fromStdString(request.target);
        if (path.startsWith(QLatin1String("/3/4/5")))
            return testing_support::FakeResponse::file("protobuf");
        if (path.startsWith(QLatin1String("/3/4/6")))
            return testing_support::FakeResponse::empty(404);
        return testing_support::FakeResponse::empty(500);
    });
    auto client = std::make_shared<maps::CoreTileHttpClient>(std::make_shared<net::HttpClient>());
    NetworkVectorTileProvider provider(server.baseUrl() + QStringLiteral("/{z}/{x}/{y}?access_token=abc"), 14, 0,
                                       {{QStringLiteral("X-Map-Client"), QStringLiteral("velmora")}}, client);
    const auto data = runTask(provider.load(TileKey(3, 4, 5), nullptr));
    EXPECT_EQ(data.kind, TileResponse::Kind::data);
    EXPECT_EQ(data.bytes, QByteArray("protobuf"));
    EXPECT_EQ(runTask(provider.load(TileKey(3, 4, 6), nullptr)).kind, TileResponse::Kind::notFound);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The token reaches the server unmasked; the mask belongs to the log alone.
    EXPECT_EQ(requests[0].target, "/3/4/5?access_token=abc");
    EXPECT_EQ(requests[0].header("x-map-client"), "velmora");
    provider.dispose();
    EXPECT_TRUE(client->isClosed());
}

TEST(NetworkTileProvider, EveryCallerCancellingAbortsTheRunningExchange)
{
    auto first = CancellationToken::create();
    auto second = CancellationToken::create();
    // The server tells the test (on the test's thread) that the request arrived, then holds its
    // answer until the gate opens at the end of the test, far longer than the test waits.
    testing_support::Gate gate;
    // Declared after the gate and therefore destroyed before it, as the handler holds the gate by
    // reference.
    testing_support::FakeHttpServer server;
    server.on("GET", "/*", [first, second, &gate](const testing_support::RecordedRequest&) {
        // The handler only posts the cancellation. It runs on the application's thread once that
        // thread handles events, which it does while runTask waits.
        QMetaObject::invokeMethod(
            qApp,
            [first, second] {
                first->cancel();
                second->cancel();
            },
            Qt::QueuedConnection);
        // Longer than the limit of 600 given to runTask below, so a provider that merely waited
        // for the answer would fail the test.
        gate.wait(std::chrono::milliseconds(800));
        return testing_support::FakeResponse::text("late");
    });
    auto client = std::make_shared<maps::CoreTileHttpClient>(std::make_shared<net::HttpClient>());
    NetworkVectorTileProvider provider(server.baseUrl() + QStringLiteral("/{z}/{x}/{y}"), 14, 0, {}, client);
    std::vector<TileResponse> got;
    // Started first so that the load after it joins a request already on its way.
    core::fireAndForget(collect(provider.load(TileKey(3, 4, 5), first), &got));
    const auto joined = runTask(provider.load(TileKey(3, 4, 5), second), 600);
    EXPECT_EQ(joined.kind, TileResponse::Kind::cancelled);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, TileResponse::Kind::cancelled);
    // Releases the handler early instead of letting it sit out its full wait.
    gate.open();
    EXPECT_EQ(server.requests().size(), 1u);
}
