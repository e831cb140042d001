/*
 * Runs net::HttpClient against fake servers on the loopback address and checks what arrives at the
 * server, what comes back and which HttpFailure a broken exchange ends in. Simple cases await
 * send() through runTask. Cases that must act in the middle of a request start it as a
 * SharedResult, wait until the server or the front has seen it, and only then advance the clock,
 * cancel or destroy the client. Handlers held at a gate keep an answer back for as long as a test
 * needs, and the gate is opened at the end. The parameterized suites cover answer limits and the
 * move to a second address.
 */
#include "net/http_client.h"
#include "net/resilient_dns.h"
#include "net/tls_trust.h"

#include "support/fake_http_server.h"
#include "support/fake_websocket_server.h"
#include "support/net_fixtures.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QElapsedTimer>

#include <QTimer>

using namespace testing_support;
using net::HttpClient;
using net::HttpError;
using net::HttpFailure;
using net::HttpRequest;

namespace {

// Builds the plain request that the tests then adjust, by setting another method, a body, headers
// or a limit. The streaming tests pass 0 as the timeout, because their exchange has no natural end
// that a deadline could cover.
HttpRequest get(const QString& url, qint64 timeoutMs = 5000)
{
    HttpRequest r;
    r.url = QUrl(url);
    r.timeoutMs = timeoutMs;
    return r;
}

// Sends the request and turns the HttpError it throws into its kind, so that a test can compare it
// in one line. An exception of another type passes through and fails the test. The default wait of
// 10000 ms is longer than the 5000 ms deadline of get(), so a stuck request fails by its own
// deadline first.
HttpFailure failureOf(HttpClient& client, HttpRequest request, int waitMs = 10000)
{
    try {
        runTask(client.send(std::move(request)), waitMs);
    } catch (const HttpError& error) {
        return error.kind();
    }
    // ASSERT and FAIL cannot be used in a function that returns a value, so the failure is
    // recorded and some kind is returned. Even a test that expects Cancelled still fails here.
    ADD_FAILURE() << "the request did not fail";
    return HttpFailure::Cancelled;
}

} // namespace

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheAnswer)
{
    FakeHttpServer server;
    // The handler sends back the body and one header it received, so a single answer shows that
    // both travelled in each direction.
    server.on("PATCH", "/things/7", [](const RecordedRequest& r) {
        return FakeResponse::json({{"echo", r.json()}}, 201).withHeader("X-Seen", r.header("X-Custom"));
    });
    HttpClient client(testClientOptions());
    HttpRequest request = get(server.baseUrl() + "/things/7?a=1&b=two");
    request.method = "PATCH";
    request.headers = {{"X-Custom", "value 1"}, {"Content-Type", "application/json"}};
    // "Ç" takes two bytes in UTF-8, so a body length counted in characters would cut the JSON
    // short.
    request.body = R"({"name":"Çay"})";

    const net::HttpResponse response = runTask(client.send(request));

    EXPECT_EQ(response.status, 201);
    // Asked for in lower case although the server sent "X-Seen": header names are matched without
    // regard to case.
    EXPECT_EQ(response.header("x-seen"), "value 1");
    EXPECT_EQ(core::parseJson(response.body.toStdString())["echo"]["name"], "Çay");
    const auto recorded = server.requests("PATCH", "/things/7");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].queryValue("b"), "two");
    EXPECT_EQ(recorded[0].header("content-type"), "application/json");
    // An Expect header would have the client wait for an interim answer before it sends the body.
    EXPECT_FALSE(recorded[0].hasHeader("Expect"));
}

// One client sends request after request on kept handles: nothing of one request (method,
// body, headers, answer limit, a HEAD's "no body") may reach the next.
TEST(HttpClient, EachRequestOnAKeptHandleCarriesOnlyItsOwnSettings)
{
    FakeHttpServer server;
    for (const char* method : {"GET", "HEAD", "PATCH", "DELETE", "POST"})
        server.on(method, "/echo", [](const RecordedRequest&) { return FakeResponse::json({{"n", "0123456789"}}); });
    HttpClient client(testClientOptions());

    // One request of the sequence and what it should lead to. A missing body and an empty one are
    // different values here: GET has nullopt, while POST has an empty QByteArray. A maxAnswerBytes
    // of 0 sets no limit of its own, since the steps that leave it at 0 still read their whole
    // answer.
    struct Step {
        QByteArray method;
        std::optional<QByteArray> body;
        net::HttpHeaders headers;
        qint64 maxAnswerBytes = 0;
        bool failsTooLarge = false;
    };
    // The order matters, as each special request is followed by one that would show its leftovers.
    // A GET after the PATCH would reveal its body and headers, a GET after HEAD would come back
    // without a body, the DELETE after the 4-byte limit would fail as too large, and the last GET
    // would repeat the POST's method. Reordering the steps can make the test pass without proving
    // anything.
    const std::vector<Step> steps = {
        {"PATCH", QByteArray(R"({"a":1})"), {{"X-Only-Once", "1"}, {"Idempotency-Key", "k1"}}},
        {"GET", std::nullopt, {}},
        {"HEAD", std::nullopt, {}},
        {"GET", std::nullopt, {}, 4, true},
        {"DELETE", std::nullopt, {}},
        {"GET", std::nullopt, {{"X-Second", "2"}}},
        {"POST", QByteArray(), {}},
        {"GET", std::nullopt, {}},
    };
    std::size_t sent = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.method.toStdString() + " #" + std::to_string(sent));
        HttpRequest request = get(server.baseUrl() + "/echo");
        request.method = step.method;
        request.body = step.body;
        request.headers = step.headers;
        request.maxAnswerBytes = step.maxAnswerBytes;
        // The answer carries at least the ten digits, so a limit of 4 bytes must fail. If "no
        // body" were left over from the HEAD just before, nothing would exceed the limit and this
        // step would not fail.
        if (step.failsTooLarge) {
            EXPECT_EQ(failureOf(client, request), HttpFailure::TooLarge);
        } else {
            const net::HttpResponse response = runTask(client.send(request));
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.body.isEmpty(), step.method == "HEAD") << "a HEAD before must not cut this answer's body";
        }
        const auto all = server.requests();
        // The server's total grows by exactly one for each step, the too large one included. That
        // rules out a hidden repeat and makes the last recorded request the one of this step.
        ASSERT_EQ(all.size(), ++sent);
        const RecordedRequest& seen = all.back();
        EXPECT_EQ(seen.method, step.method.toStdString());
        EXPECT_EQ(seen.body, step.body.value_or(QByteArray()).toStdString());
        for (const char* name : {"X-Only-Once", "Idempotency-Key", "X-Second"}) {
            // The comparison works both ways: a header given in this step must arrive, and one
            // given only in another step must not.
            const bool given = std::any_of(step.headers.begin(), step.headers.end(), [&](const auto& h) { return h.first == name; });
            EXPECT_EQ(seen.hasHeader(name), given) << name;
        }
    }
}

TEST(HttpClient, HandsBackRedirectsWithoutFollowingThem)
{
    FakeHttpServer elsewhere;
    FakeHttpServer server;
    server.on("GET", "/moved", [&](const RecordedRequest&) {
        // The target is a second server on its own port. A client that followed the redirect would
        // contact it, perhaps with the Authorization header, and the check on its request list
        // would catch that.
        return FakeResponse::empty(302).withHeader("Location", (elsewhere.baseUrl() + "/steal").toStdString());
    });
    HttpClient client(testClientOptions());
    HttpRequest request = get(server.baseUrl() + "/moved");
    request.headers = {{"Authorization", "Bearer secret-token"}};

    const net::HttpResponse response = runTask(client.send(request));

    EXPECT_EQ(response.status, 302);
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(HttpClient, TrustsTheTestAuthorityOnlyThroughTheGivenRoots)
{
    FakeHttpServer server(FakeHttpServer::Mode::Https);
    server.onJson("GET", "/ok", {{"ok", true}});

    // testClientOptions brings the test authority's root. The certificate holds both the IP
    // literal and "localhost", so both forms of the URL pass.
    HttpClient trusting(testClientOptions());
    EXPECT_EQ(runTask(trusting.send(get(server.baseUrl() + "/ok"))).status, 200);
    EXPECT_EQ(runTask(trusting.send(get(server.baseUrlFor("localhost") + "/ok"))).status, 200);

    // Filled in by hand rather than taken from testClientOptions, so that the test authority's
    // root is absent and the server's certificate has no known issuer.
    net::HttpClientOptions platformOnly;
    platformOnly.trust = net::tlsContextWithBundledRoots();
    // A proxy set in the environment of the machine could otherwise take the request and change
    // the kind of failure.
    platformOnly.useEnvironmentProxy = false;
    HttpClient stranger(platformOnly);
    EXPECT_EQ(failureOf(stranger, get(server.baseUrl() + "/ok")), HttpFailure::Tls);
}

TEST(HttpClient, PinnedAddressKeepsTheHostNameForCertificateChecks)
{
    FakeHttpServer server(FakeHttpServer::Mode::Https);
    server.onJson("GET", "/ok", {{"ok", true}});
    // Two names lead to the same address and "nowhere.invalid" is left out of the table. Since
    // address and server are equal for the first two, only the host name used in the certificate
    // check can make their results differ.
    auto dns = scriptedDns(fixedLookup({{"localhost", {"127.0.0.1"}}, {"cloud.invalid", {"127.0.0.1"}}}));
    HttpClient client(testClientOptions(dns.get()));

    // "localhost" is in the certificate: the pinned connection verifies against it.
    EXPECT_EQ(runTask(client.send(get(server.baseUrlFor("localhost") + "/ok"))).status, 200);
    // The same address under a name the certificate does not hold is refused.
    EXPECT_EQ(failureOf(client, get(server.baseUrlFor("cloud.invalid") + "/ok")), HttpFailure::Tls);
    // A name nobody resolves fails as a network failure before any connection.
    EXPECT_EQ(failureOf(client, get(server.baseUrlFor("nowhere.invalid") + "/ok")), HttpFailure::Network);
}

TEST(HttpClient, ConnectionRefusedIsANetworkFailure)
{
    int port = 0;
    {
        // The inner block destroys the server before the client connects. Its port was valid a
        // moment ago and now has no listener, so the connection is refused.
        FakeHttpServer gone;
        port = gone.port();
    }
    HttpClient client(testClientOptions());
    EXPECT_EQ(failureOf(client, get(QStringLiteral("http://127.0.0.1:%1/x").arg(port))), HttpFailure::Network);
}

TEST(HttpClient, WholeExchangeDeadlineAbortsOnTheClock)
{
    // The deadline runs on this clock, so 10000 ms pass without real waiting and the edge can be
    // tested to the millisecond: still pending at 9999, ended at 10000.
    TestClock clock;
    FakeHttpServer server;
    auto gate = server.gate();
    server.on("GET", "/slow", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json({{"late", true}});
    });
    HttpClient client(testClientOptions());
    auto shared = core::SharedResult<net::HttpResponse>::start(client.send(get(server.baseUrl() + "/slow", 10000)));
    // The request has to be at the server before the clock moves, so that the timeout hits an
    // exchange that is under way rather than one still being set up.
    ASSERT_TRUE(server.waitForRequests("GET", "/slow", 1));
    clock.advance(9999);
    EXPECT_FALSE(shared.isDone());
    clock.advance(1);
    // Advancing the clock makes the deadline due, but the abort reaches the result through the
    // event loop, so the test waits for it instead of checking at once.
    ASSERT_TRUE(waitUntil([&] { return shared.isDone(); }));
    try {
        runTask(shared.task());
        FAIL() << "expected a timeout";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpFailure::Timeout);
    }
    // Releases the handler thread, which is still blocked in wait() although the client has given
    // up.
    gate->open();
}

TEST(HttpClient, TricklingServerStillTimesOutOnTime)
{
    // The deadline covers the whole body, not the gaps between bytes.
    FakeHttpServer server;
    server.on("GET", "/trickle", [](const RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return FakeResponse::text(std::string(10, 'x'));
    });
    auto stream = server.stream("/drip");
    HttpClient client(testClientOptions());
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] { stream->sendRaw("x"); });
    // A byte every 50 ms is far more often than the 400 ms deadline, so a timeout that started
    // again with each byte would not fire. Around eight bytes arrive before the deadline for the
    // whole exchange ends the request.
    drip.start(50);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(failureOf(client, get(server.baseUrl() + "/drip", 400)), HttpFailure::Timeout);
    // This test runs in real time. The upper bound leaves room for a slow machine yet stays well
    // under the 10000 ms that failureOf waits. The lower bound of 350 allows some timer inaccuracy
    // below 400 and shows that the request did not fail straight away.
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_GE(elapsed.elapsed(), 350);
}

TEST(HttpClient, CancelAbortsARequestInFlight)
{
    FakeHttpServer server;
    auto gate = server.gate();
    server.on("GET", "/held", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::empty();
    });
    HttpClient client(testClientOptions());
    HttpRequest request = get(server.baseUrl() + "/held");
    // send() gets a copy of the request, but the token is held by pointer, so cancelling through
    // the local request also reaches the copy in flight.
    request.cancel = core::CancellationToken::create();
    auto shared = core::SharedResult<net::HttpResponse>::start(client.send(request));
    ASSERT_TRUE(server.waitForRequests("GET", "/held", 1));
    request.cancel->cancel();
    ASSERT_TRUE(waitUntil([&] { return shared.isDone(); }));
    // By the time the caller sees the result, the transfer must already be gone from the client,
    // not left to be cleaned up later.
    EXPECT_EQ(client.activeTransfers(), 0);
    try {
        runTask(shared.task());
        FAIL() << "expected cancellation";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpFailure::Cancelled);
    }
    gate->open();
}

TEST(HttpClient, DestroyingTheClientFailsItsRequestsAsCancelled)
{
    FakeHttpServer server;
    auto gate = server.gate();
    server.on("GET", "/held", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::empty();
    });
    auto client = std::make_unique<HttpClient>(testClientOptions());
    auto shared = core::SharedResult<net::HttpResponse>::start(client->send(get(server.baseUrl() + "/held")));
    // Waiting for the server makes sure that the client is destroyed with a transfer under way.
    ASSERT_TRUE(server.waitForRequests("GET", "/held", 1));
    // The pending coroutine outlives its client. It has to end with an error, because a result
    // that never completes would leave its awaiter hanging.
    client.reset();
    ASSERT_TRUE(waitUntil([&] { return shared.isDone(); }));
    EXPECT_THROW(runTask(shared.task()), HttpError);
    gate->open();
}

TEST(HttpClient, AnswersBeyondTheLimitFail)
{
    FakeHttpServer server;
    server.on("GET", "/big", [](const RecordedRequest&) { return FakeResponse::text(std::string(4096, 'z')); });
    net::HttpClientOptions options = testClientOptions();
    // The request sets no limit of its own, so the client's 1000 bytes apply and the 4096-byte
    // answer is too large.
    options.maxBodyBytes = 1000;
    HttpClient client(options);
    EXPECT_EQ(failureOf(client, get(server.baseUrl() + "/big")), HttpFailure::TooLarge);
}

// ----- each request's own answer limit

namespace {

// 1 << 20 is 1048576 bytes, or 1 MiB.
constexpr qint64 kRequestLimit = 1 << 20;

/// Pieces of 64 KiB of "x" up to `total` bytes (the last one cut to fit).
std::function<std::string(std::size_t)> piecesUpTo(std::size_t total)
{
    // Gives the piece that starts at an offset. With a total of 100000, offset 0 gives 65536
    // bytes, offset 65536 gives the remaining 34464 and offset 100000 gives an empty string. The
    // inner min keeps the unsigned subtraction from wrapping round to a huge size when the offset
    // is past the total.
    return [total](std::size_t offset) { return std::string(std::min<std::size_t>(64 << 10, total - std::min(offset, total)), 'x'); };
}

// One row of the limit table. The name becomes part of the test's name, where GoogleTest accepts
// only letters and digits.
struct LimitCase {
    const char* name;
    bool announced; ///< Content-Length given, or chunked without one
    std::size_t size;
    bool tooLarge;
};

} // namespace

class HttpRequestLimit : public testing::TestWithParam<LimitCase> { };

TEST_P(HttpRequestLimit, AnAnswerOverTheRequestsLimitStopsEarlyAndOneAtItIsRead)
{
    const LimitCase& c = GetParam();
    FakeHttpServer server;
    FakeResponse answer = c.announced ? FakeResponse::text(std::string(c.size, 'x')) : FakeResponse::chunked(piecesUpTo(c.size), "text/plain");
    // Taken before the handler captures its own copy of the answer. It is a shared counter, so it
    // shows how much the server handed out, and it can be null, which is why it is tested before
    // use.
    const auto taken = answer.taken;
    server.on("GET", "/list", [answer](const RecordedRequest&) { return answer; });
    HttpClient client(testClientOptions()); // the client's own limit is far larger
    HttpRequest request = get(server.baseUrl() + "/list");
    request.maxAnswerBytes = kRequestLimit;

    if (c.tooLarge) {
        EXPECT_EQ(failureOf(client, request), HttpFailure::TooLarge);
        if (taken) {
            // The connection is dropped at the limit: what the server got rid of is the limit and
            // what the sockets between hold, not the half gigabyte it had to send.
            EXPECT_LT(taken->load(), kRequestLimit + loopbackBufferedBytes());
        }
    } else {
        const net::HttpResponse response = runTask(client.send(request));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body.size(), static_cast<qsizetype>(c.size));
    }
    // Running over the limit is final: the client must not fetch the same answer again.
    EXPECT_EQ(server.count("GET", "/list"), 1);
}

// The edge is tested from both sides: exactly 1048576 bytes are read and one more byte fails. The
// unannounced answer of 512 << 20, or 536870912 bytes, is produced piece by piece, so it need not
// be held in memory, and its size makes an early stop easy to tell from reading to the end.
INSTANTIATE_TEST_SUITE_P(Cases, HttpRequestLimit,
                         testing::Values(LimitCase {"AnnouncedOver", true, kRequestLimit + 1, true},
                                         LimitCase {"UnannouncedOver", false, std::size_t(512) << 20, true},
                                         LimitCase {"AnnouncedAtTheLimit", true, kRequestLimit, false},
                                         LimitCase {"UnannouncedAtTheLimit", false, kRequestLimit, false}),
                         [](const testing::TestParamInfo<LimitCase>& param) { return std::string(param.param.name); });

TEST(HttpRequestLimit, ARequestMayAllowMoreThanTheClient)
{
    FakeHttpServer server;
    server.on("GET", "/big", [](const RecordedRequest&) { return FakeResponse::text(std::string(4096, 'z')); });
    net::HttpClientOptions options = testClientOptions();
    options.maxBodyBytes = 1000;
    HttpClient client(options);
    HttpRequest request = get(server.baseUrl() + "/big");
    // The request's limit replaces the client's instead of the smaller one winning: 4096 bytes are
    // over 1000 but under 8192, so the answer is read in full.
    request.maxAnswerBytes = 8192;
    EXPECT_EQ(runTask(client.send(request)).body.size(), 4096);
}

TEST(HttpClient, StreamsServerSentEventsAsTheyArrive)
{
    FakeHttpServer server;
    auto events = server.stream("/events");
    HttpClient client(testClientOptions());
    HttpRequest request = get(server.baseUrl() + "/events", 0);
    request.headers = {{"Accept", "text/event-stream"}};
    // open() completes once status and headers are there. No event has been sent at this point, so
    // waiting for the body here would hang.
    std::unique_ptr<net::HttpStream> stream = runTask(client.open(request));
    ASSERT_EQ(stream->status(), 200);
    EXPECT_TRUE(stream->header("content-type").startsWith("text/event-stream"));

    // The event is sent only once the server counts a listener, since otherwise it could go out
    // before anybody receives it.
    ASSERT_TRUE(events->waitForConnections(1));
    events->send(R"({"type":"order.updated"})", "change", "41");
    QByteArray seen;
    // A chunk can end anywhere in the text, so pieces are joined until the blank line that closes
    // an event. An empty optional would mean that the stream ended early.
    while (!seen.contains("\n\n")) {
        auto chunk = runTask(stream->next());
        ASSERT_TRUE(chunk.has_value());
        seen += *chunk;
    }
    EXPECT_EQ(seen, "id: 41\nevent: change\ndata: {\"type\":\"order.updated\"}\n\n");

    events->send("second");
    events->close();
    // readAll() returns only what next() has not handed out yet and finishes because the server
    // closed the stream. The first event must not show up again.
    EXPECT_EQ(runTask(stream->readAll()), "data: second\n\n");
}

TEST(HttpClient, DroppingAStreamClosesTheConnection)
{
    FakeHttpServer server;
    auto events = server.stream("/events");
    HttpClient client(testClientOptions());
    auto stream = runTask(client.open(get(server.baseUrl() + "/events", 0)));
    ASSERT_TRUE(events->waitForConnections(1));
    // Dropping the owning pointer is the only signal given, without a cancel or close call. The
    // server notices the closed connection a little later, hence the wait below.
    stream.reset();
    EXPECT_TRUE(waitUntil([&] { return events->connections() == 0; }));
    EXPECT_EQ(client.activeTransfers(), 0);
}

TEST(HttpClient, HundredConcurrentRequestsAllComplete)
{
    // A worker for each request: with fewer, a worker holds an idle kept-alive connection for its
    // second before taking the next, and on loaded cores the last requests waited out their deadline
    // in the server's queue, which says nothing of the client.
    FakeHttpServer server(FakeHttpServer::Mode::Http, 100);
    server.on("GET", "/n", [](const RecordedRequest& r) { return FakeResponse::json({{"n", std::stoi(r.queryValue("i"))}}); });
    HttpClient client(testClientOptions());
    std::vector<core::SharedResult<net::HttpResponse>> all;
    for (int i = 0; i < 100; ++i)
        all.push_back(core::SharedResult<net::HttpResponse>::start(client.send(get(server.baseUrl() + QStringLiteral("/n?i=%1").arg(i), 20000))));
    // The wait of 30000 ms is longer than the 20000 ms deadline of each request, so a lost request
    // ends with its own timeout error rather than as a vague failure here.
    ASSERT_TRUE(waitUntil([&] { return std::all_of(all.begin(), all.end(), [](auto& s) { return s.isDone(); }); }, 30000));
    // Every answer carries the number from its own query, so bodies swapped between parallel
    // transfers would be noticed.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(core::parseJson(runTask(all[static_cast<std::size_t>(i)].task()).body.toStdString())["n"], i);
}

// One attempt per resolved address: a broken first address must not sink the request.
struct FallbackCase {
    const char* name;
    FlakyTcpFront::Fault fault;
    QByteArray method;
    bool https;
    bool succeeds;
    // Read only when succeeds is false, so the rows that succeed leave it at the default.
    HttpFailure failure = HttpFailure::Network;
};

// Suite for a client whose host name has two addresses, of which the first connection is broken in
// the way the row names.
class HttpFallback : public testing::TestWithParam<FallbackCase> { };

TEST_P(HttpFallback, MovesToTheNextAddressOnlyWhenSafe)
{
    const FallbackCase& c = GetParam();
    FakeHttpServer server(c.https ? FakeHttpServer::Mode::Https : FakeHttpServer::Mode::Http);
    server.on("GET", "/ok", [](const RecordedRequest&) { return FakeResponse::json({{"ok", true}}); });
    server.on("POST", "/ok", [](const RecordedRequest&) { return FakeResponse::json({{"ok", true}}); });
    // The list holds one fault for the first connection. Connections after it are passed through
    // to the real server.
    FlakyTcpFront front(static_cast<quint16>(server.port()), {c.fault});
    // Both "addresses" reach the same front; it breaks the first connection and passes the next.
    auto dns = scriptedDns(fixedLookup({{"localhost", {"127.0.0.1", "127.0.0.1"}}}));
    HttpClient client(testClientOptions(dns.get()));
    HttpRequest request = get(QStringLiteral("%1://localhost:%2/ok").arg(c.https ? "https" : "http").arg(front.port()));
    request.method = c.method;
    if (c.method == "POST")
        request.body = "{}";

    if (c.succeeds) {
        EXPECT_EQ(runTask(client.send(request)).status, 200);
        // Two connections: the broken one and the one that brought the answer.
        EXPECT_EQ(front.accepted(), 2);
    } else {
        EXPECT_EQ(failureOf(client, request), c.failure);
        // A single connection shows that the second address was not tried. The front kept the
        // request to itself, so the server behind it saw nothing.
        EXPECT_EQ(front.accepted(), 1);
        EXPECT_EQ(server.requests().size(), 0u);
    }
}

// The swallowed cases use plain HTTP, where the request is the first thing the client sends. In
// the HTTPS cases the fault hits the handshake, before any request bytes exist.
INSTANTIATE_TEST_SUITE_P(Cases, HttpFallback,
                         testing::Values(FallbackCase {"GarbageInsteadOfTls", FlakyTcpFront::Fault::Garbage, "GET", true, true},
                                         FallbackCase {"ClosedDuringHandshake", FlakyTcpFront::Fault::CloseAtOnce, "GET", true, true},
                                         // Nothing of the request was sent before TLS failed, so even a write may move on.
                                         FallbackCase {"WriteBeforeAnyByteSent", FlakyTcpFront::Fault::Garbage, "POST", true, true},
                                         // The request went out and the answer never came: a read may be repeated elsewhere...
                                         FallbackCase {"ReadSwallowed", FlakyTcpFront::Fault::SwallowRequest, "GET", false, true},
                                         // ...a write may not, because the server may have done it.
                                         FallbackCase {"WriteSwallowed", FlakyTcpFront::Fault::SwallowRequest, "POST", false, false,
                                                       HttpFailure::Network}),
                         [](const testing::TestParamInfo<FallbackCase>& param) { return std::string(param.param.name); });

TEST(HttpClient, CancellingWhileTheFirstAddressHangsNeverTriesTheSecond)
{
    FakeHttpServer server(FakeHttpServer::Mode::Https);
    server.onJson("GET", "/ok", {{"ok", true}});
    FlakyTcpFront front(static_cast<quint16>(server.port()), {FlakyTcpFront::Fault::Hang});
    auto dns = scriptedDns(fixedLookup({{"localhost", {"127.0.0.1", "127.0.0.1"}}}));
    HttpClient client(testClientOptions(dns.get()));
    HttpRequest request = get(QStringLiteral("https://localhost:%1/ok").arg(front.port()));
    request.cancel = core::CancellationToken::create();
    auto shared = core::SharedResult<net::HttpResponse>::start(client.send(request));
    // Once the front has accepted, the client is stuck in a TLS handshake that gets no reply,
    // which is the moment at which the cancel must take effect.
    ASSERT_TRUE(waitUntil([&] { return front.accepted() == 1; }));
    request.cancel->cancel();
    ASSERT_TRUE(waitUntil([&] { return shared.isDone(); }));
    // A marker through the same client and the same front: a connection for the second address
    // would have been accepted before the marker's.
    server.passMarker(client, QStringLiteral("https://localhost:%1").arg(front.port()));
    EXPECT_EQ(front.accepted(), 2) << "the hanging attempt and the marker, nothing between them";
}

TEST(HttpClient, ConnectTimeoutOnOneAddressMovesToTheNext)
{
    FakeHttpServer server(FakeHttpServer::Mode::Https);
    server.onJson("GET", "/ok", {{"ok", true}});
    FlakyTcpFront front(static_cast<quint16>(server.port()), {FlakyTcpFront::Fault::Hang});
    auto dns = scriptedDns(fixedLookup({{"localhost", {"127.0.0.1", "127.0.0.1"}}}));
    net::HttpClientOptions options = testClientOptions(dns.get());
    // 300 ms is far below the 5000 ms of the whole request, so after giving up on the first
    // address there is still time for the second.
    options.connectTimeoutMs = 300; // covers the TLS handshake that never comes
    HttpClient client(options);
    EXPECT_EQ(runTask(client.send(get(QStringLiteral("https://localhost:%1/ok").arg(front.port()), 5000))).status, 200);
    EXPECT_EQ(front.accepted(), 2);
}
