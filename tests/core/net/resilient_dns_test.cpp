/*
 * Checks how ResilientDns picks its source for an address: the fresh cache first, then the system
 * resolver, then an older cache entry, and DNS-over-HTTPS last. The system resolver is replaced by
 * a table that counts its calls or by one that never answers, and the DNS-over-HTTPS endpoints are
 * fake HTTPS servers. Call counts on both sides show which source was used. Where ages and
 * deadlines matter, a TestClock moves time, and one test goes through cloud::Api to show that
 * certificate checks still use the host name.
 */
#include "base/timer.h"
#include "cloud/api.h"
#include "cloud/session_vault.h"
#include "net/http_client.h"
#include "net/resilient_dns.h"

#include "support/fake_http_server.h"
#include "support/net_fixtures.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace testing_support;
using net::HttpError;
using net::ResilientDns;

namespace {

// Turns addresses into text, so that lists compare easily, order included, and failures print
// readably.
QStringList texts(const QList<QHostAddress>& addresses)
{
    QStringList out;
    for (const auto& a : addresses)
        out.append(a.toString());
    return out;
}

/// A system resolver that counts its calls and answers from a table that the test can change.
struct CountingLookup {
    // Counter and table are shared pointers because the lookup function keeps its own copies of
    // them. It can therefore outlive this struct, and the test still sees each call and can change
    // the answers later.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::shared_ptr<QMap<QString, QStringList>> table = std::make_shared<QMap<QString, QStringList>>();

    ResilientDns::SystemLookup lookup() const
    {
        // The table is read anew at each call, so an edit takes effect at the next lookup. A host
        // missing from the table makes the lookup fail.
        return [calls = calls, table = table](QString host) {
            ++*calls;
            return fixedLookup(*table)(host);
        };
    }
};

/// A fake DNS-over-HTTPS endpoint on the HTTPS fake server, answering the JSON format.
void serveDoh(FakeHttpServer& server, const std::string& path, Json answer)
{
    // The checks run for every query that arrives, so each test using this endpoint also verifies
    // the Accept header and the record type.
    server.on("GET", path, [answer](const RecordedRequest& r) {
        EXPECT_EQ(r.header("accept"), "application/dns-json");
        EXPECT_EQ(r.queryValue("type"), "A");
        return FakeResponse::text(answer.dump(), 200, "application/dns-json");
    });
}

} // namespace

TEST(ParseDohAnswer, KeepsOnlyAddressRecords)
{
    // Type 1 is an address record and type 5 an alias. Only two entries survive, in their original
    // order. The alias, the unparsable text, the number and the bare string are skipped without
    // spoiling the rest.
    const QByteArray text = R"({"Status":0,"Answer":[
        {"name":"api.example.","type":5,"data":"edge.example."},
        {"name":"edge.example.","type":1,"data":"203.0.113.7"},
        {"type":1,"data":"not an address"},
        {"type":1,"data":7},
        "junk",
        {"type":1,"data":"198.51.100.2"}]})";
    EXPECT_EQ(texts(net::parseDohAnswer(text)), (QStringList {"203.0.113.7", "198.51.100.2"}));
    // Valid JSON without a usable Answer list gives an empty result, while text that is not JSON
    // throws.
    EXPECT_TRUE(net::parseDohAnswer(R"({"Status":3})").isEmpty());
    EXPECT_TRUE(net::parseDohAnswer(R"([1])").isEmpty());
    EXPECT_TRUE(net::parseDohAnswer(R"({"Answer":{}})").isEmpty());
    EXPECT_ANY_THROW(net::parseDohAnswer("<html>"));
}

TEST(ResilientDns, IpLiteralsAnswerThemselvesAndIpv4ComesFirst)
{
    CountingLookup system;
    *system.table = {{"dual.test", {"2001:db8::1", "192.0.2.1", "2001:db8::2", "192.0.2.2"}}};
    auto dns = scriptedDns(system.lookup());
    EXPECT_EQ(texts(runTask(dns->resolve("127.0.0.1"))), QStringList {"127.0.0.1"});
    EXPECT_EQ(*system.calls, 0);
    // IPv4 addresses move to the front, and within each family the order of the resolver is kept.
    EXPECT_EQ(texts(runTask(dns->resolve("dual.test"))), (QStringList {"192.0.2.1", "192.0.2.2", "2001:db8::1", "2001:db8::2"}));
}

TEST(ResilientDns, CacheAnswersForFiveMinutes)
{
    TestClock clock;
    CountingLookup system;
    *system.table = {{"api.test", {"192.0.2.1"}}};
    auto dns = scriptedDns(system.lookup());
    runTask(dns->resolve("api.test"));
    // One millisecond before the limit the entry still answers, and at exactly kFreshMs it no
    // longer does. The table is changed in between, so the new address proves that a real lookup
    // took place.
    clock.advance(ResilientDns::kFreshMs - 1);
    runTask(dns->resolve("api.test"));
    EXPECT_EQ(*system.calls, 1);
    clock.advance(1);
    (*system.table)["api.test"] = {"192.0.2.9"};
    EXPECT_EQ(texts(runTask(dns->resolve("api.test"))), QStringList {"192.0.2.9"});
    EXPECT_EQ(*system.calls, 2);
}

TEST(ResilientDns, FailingSystemResolverFallsBackToAnEntryUpToADayOld)
{
    FakeHttpServer doh(FakeHttpServer::Mode::Https);
    serveDoh(doh, "/dns-query", {{"Answer", {{{"type", 1}, {"data", "198.51.100.5"}}}}});
    // After 2 hours the entry is no longer fresh but less than a day old, so it answers and the
    // endpoint stays unasked. After 25 hours it is too old even for that.
    for (const auto& [ageHours, viaDoh] : std::vector<std::pair<int, bool>> {{2, false}, {25, true}}) {
        SCOPED_TRACE(ageHours);
        TestClock clock;
        // The server is shared by both rounds, so its record is emptied to let the counts start at
        // zero.
        doh.clearRequests();
        CountingLookup system;
        *system.table = {{"api.test", {"192.0.2.1"}}};
        auto dns = scriptedDns(system.lookup(), {doh.baseUrl() + "/dns-query"});
        runTask(dns->resolve("api.test"));
        clock.advance(qint64(ageHours) * 3600 * 1000);
        system.table->clear(); // the system resolver fails from now on
        const QStringList got = texts(runTask(dns->resolve("api.test")));
        EXPECT_EQ(got, viaDoh ? QStringList {"198.51.100.5"} : QStringList {"192.0.2.1"});
        EXPECT_EQ(doh.count("GET", "/dns-query"), viaDoh ? 1 : 0);
        if (viaDoh) {
            EXPECT_EQ(doh.requests("GET", "/dns-query")[0].queryValue("name"), "api.test");
        }
    }
}

TEST(ResilientDns, FailedSystemResolverIsSkippedForTenMinutes)
{
    TestClock clock;
    FakeHttpServer doh(FakeHttpServer::Mode::Https);
    serveDoh(doh, "/dns-query", {{"Answer", {{{"type", 1}, {"data", "198.51.100.5"}}}}});
    CountingLookup system;
    // The table is empty, so the first lookup fails, DNS-over-HTTPS answers and the skip period
    // begins.
    auto dns = scriptedDns(system.lookup(), {doh.baseUrl() + "/dns-query"});
    runTask(dns->resolve("api.test"));
    EXPECT_EQ(*system.calls, 1);
    clock.advance(ResilientDns::kFreshMs); // cache no longer fresh
    runTask(dns->resolve("api.test"));
    EXPECT_EQ(*system.calls, 1) << "still inside the ten-minute skip";
    // Now kFreshMs plus kSystemSkipMs have passed since the failure. Both the skip and the entry
    // cached by the second resolve are over, so the system resolver is asked again.
    clock.advance(ResilientDns::kSystemSkipMs);
    (*system.table)["api.test"] = {"192.0.2.1"};
    EXPECT_EQ(texts(runTask(dns->resolve("api.test"))), QStringList {"192.0.2.1"});
    EXPECT_EQ(*system.calls, 2);
}

TEST(ResilientDns, BothResolversFailingNamesTheLastFailure)
{
    FakeHttpServer doh(FakeHttpServer::Mode::Https);
    doh.onJson("GET", "/dns-query", {{"Answer", Json::array()}});
    doh.on("GET", "/resolve", [](const RecordedRequest&) { return FakeResponse::text("no", 502); });
    // The first endpoint answers properly but with no addresses, which counts as a failure and
    // leads to the second. That one returns 502, and it is this last failure that the error text
    // names.
    auto dns = scriptedDns(CountingLookup().lookup(), {doh.baseUrl() + "/dns-query", doh.baseUrl() + "/resolve"});
    try {
        runTask(dns->resolve("api.test"));
        FAIL();
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), net::HttpFailure::Network);
        EXPECT_EQ(error.detail(), "DNS-over-HTTPS başarısız: DoH 502");
    }
    EXPECT_EQ(doh.count("GET", "/dns-query"), 1);
    EXPECT_EQ(doh.count("GET", "/resolve"), 1);
}

TEST(ResilientDns, ConcurrentResolutionsOfOneHostShareOneLookup)
{
    CountingLookup system;
    *system.table = {{"api.test", {"192.0.2.1"}}};
    auto dns = scriptedDns([inner = system.lookup()](QString host) -> QCoro::Task<QList<QHostAddress>> {
        // The delay keeps the first lookup pending while the second resolve starts. If it finished
        // at once, the cache could answer the second call and the count would be 1 without any
        // sharing.
        co_await core::delay(5);
        co_return co_await inner(host);
    });
    (void)system;
    auto a = core::SharedResult<QList<QHostAddress>>::start(dns->resolve("api.test"));
    auto b = core::SharedResult<QList<QHostAddress>>::start(dns->resolve("api.test"));
    runTask(a.task());
    runTask(b.task());
    EXPECT_EQ(*system.calls, 1);
}

TEST(ResilientDns, HangingSystemResolverFallsBackToDohAndStillChecksTheHostName)
{
    TestClock clock;
    HangingLookup hanging;
    // The cloud answers under "localhost", which its certificate names; the DNS-over-HTTPS
    // endpoint is the same kind of fake, reached by its IP literal.
    FakeHttpServer cloudServer(FakeHttpServer::Mode::Https);
    cloudServer.onJson("GET", "/v1/ping", {{"data", "pong"}});
    FakeHttpServer doh(FakeHttpServer::Mode::Https);
    serveDoh(doh, "/dns-query", {{"Answer", {{{"type", 5}, {"data", "alias."}}, {{"type", 1}, {"data", "127.0.0.1"}}}}});
    auto dns = scriptedDns(hanging.lookup(), {doh.baseUrl() + "/dns-query"});
    cloud::Api::Options options;
    options.baseUrl = cloudServer.baseUrlFor("localhost") + "/v1";
    options.client = std::make_shared<net::HttpClient>(testClientOptions(dns.get()));
    // The session lives in memory, so the test neither reads nor changes a stored sign-in on the
    // machine.
    options.vault = cloud::createVault(cloud::kSessionKey, std::make_shared<platform::MemorySecureStore>());
    cloud::Api api(options);

    auto call = core::SharedResult<Json>::start(api.raw("/ping"));
    // Until the system resolver's time is up, nothing asks the DNS-over-HTTPS endpoint: a marker
    // sent to it after that moment arrives with nothing before it.
    clock.advance(ResilientDns::kSystemDeadlineMs - 1);
    net::HttpClient markerClient(testClientOptions());
    doh.passMarker(markerClient);
    EXPECT_EQ(doh.count("GET", "/dns-query"), 0);
    // This last millisecond reaches the system resolver's deadline and starts the DNS-over-HTTPS
    // query.
    clock.advance(1);
    EXPECT_EQ(runTask(call.task()), "pong");
    EXPECT_EQ(doh.count("GET", "/dns-query"), 1);

    // The same address under a name the certificate does not hold is refused.
    auto wrongDns = scriptedDns(hanging.lookup(), {doh.baseUrl() + "/dns-query"});
    options.baseUrl = cloudServer.baseUrlFor("cloud.invalid") + "/v1";
    options.client = std::make_shared<net::HttpClient>(testClientOptions(wrongDns.get()));
    cloud::Api wrong(options);
    auto refused = core::SharedResult<Json>::start(wrong.raw("/ping"));
    clock.advance(ResilientDns::kSystemDeadlineMs);
    try {
        runTask(refused.task());
        FAIL();
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.code(), "TLS");
    }
    // Still 1 from the first call: the refused connection ended in the handshake, so no request
    // reached the cloud server.
    EXPECT_EQ(cloudServer.count("GET", "/v1/ping"), 1);
}

TEST(ResilientDns, SlowDohIsATimeoutOfTheCall)
{
    TestClock clock;
    HangingLookup hanging;
    FakeHttpServer doh(FakeHttpServer::Mode::Https);
    auto gate = doh.gate();
    doh.on("GET", "/dns-query", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json({});
    });
    auto dns = scriptedDns(hanging.lookup(), {doh.baseUrl() + "/dns-query"});
    auto resolving = core::SharedResult<QList<QHostAddress>>::start(dns->resolve("api.test"));
    clock.advance(ResilientDns::kSystemDeadlineMs);
    // The query must be at the endpoint before the clock moves again, because its deadline starts
    // only with the query.
    ASSERT_TRUE(doh.waitForRequests("GET", "/dns-query", 1));
    clock.advance(ResilientDns::kDohDeadlineMs);
    ASSERT_TRUE(waitUntil([&] { return resolving.isDone(); }));
    try {
        runTask(resolving.task());
        FAIL();
    } catch (const HttpError& error) {
        // The kind is Timeout, unlike the Network of endpoints that answer badly, so a caller can
        // tell the two apart.
        EXPECT_EQ(error.kind(), net::HttpFailure::Timeout);
    }
    gate->open();
}
