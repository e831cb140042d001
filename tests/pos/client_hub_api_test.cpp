// The hub client against a real HTTP server on loopback: addresses, headers, deadlines and the
// mapping of every failure to a user-ready ApiException.

#include "base/api_exception.h"
#include "base/clock.h"
#include "net/http_client.h"
#include "pos/client/hub_api.h"
#include "pos_test_support.h"
#include "support/fake_http_server.h"
#include "support/net_fixtures.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

using namespace pos;
using namespace pos::client;
using testing_support::FakeHttpServer;
using testing_support::FakeResponse;
using testing_support::runTask;

namespace {

struct AddressCase {
    const char* input;
    const char* expected; // nullptr: rejected
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.input;
}

class NormalizeHubAddress : public ::testing::TestWithParam<AddressCase> { };

TEST_P(NormalizeHubAddress, GivesCanonicalFormOrNothing)
{
    const AddressCase& c = GetParam();
    // Reading the input as UTF-8 turns the bytes \xc3\xa7 of one row into the letter ç, so the
    // function sees a real non-ASCII host name.
    const std::optional<QString> got = normalizeHubAddress(QString::fromUtf8(c.input));
    // The message of the second check dereferences got. gtest evaluates streamed text only when
    // the check fails, and then got does hold a value.
    if (c.expected)
        EXPECT_EQ(got, std::optional<QString>(QString::fromUtf8(c.expected))) << c.input;
    else
        EXPECT_FALSE(got.has_value()) << c.input << " gave " << got->toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeHubAddress,
    ::testing::Values(AddressCase {"192.168.1.40", "http://192.168.1.40:7480"}, AddressCase {"192.168.1.40:8080", "http://192.168.1.40:8080"},
                      AddressCase {"http://192.168.1.40", "http://192.168.1.40:80"}, AddressCase {"http://192.168.1.40:80", "http://192.168.1.40:80"},
                      AddressCase {"https://hub.example.com", "https://hub.example.com:443"},
                      AddressCase {"https://hub.example.com:443/", "https://hub.example.com:443"},
                      AddressCase {"  HTTPS://Hub.Example.com/pre-fix/x_y/  ", "https://hub.example.com:443/pre-fix/x_y"},
                      AddressCase {"http://[fe80::1]:7480/", "http://[fe80::1]:7480"}, AddressCase {"KASA-PC", "http://kasa-pc:7480"},
                      AddressCase {"http://192.168.1.40/hub", nullptr}, AddressCase {"https://hub.example.com/a/../b", nullptr},
                      AddressCase {"https://hub.example.com/./b", nullptr}, AddressCase {"http://192.168.1.40:0", nullptr},
                      AddressCase {"http://192.168.1.40:65536", nullptr}, AddressCase {"http://192.168.1.40:99999999999999999999", nullptr},
                      AddressCase {"ftp://192.168.1.40", nullptr}, AddressCase {"http://user@192.168.1.40", nullptr},
                      AddressCase {"http://192.168.1.40/?a=1", nullptr}, AddressCase {"http://192.168.1.40#x", nullptr},
                      AddressCase {"http://kasa_pc", nullptr}, AddressCase {"http://kasa\xc3\xa7.local", nullptr}, AddressCase {"   ", nullptr}));

TEST(HubAddress, PublicOnlyForHttps)
{
    EXPECT_TRUE(isPublicHubAddress(QStringLiteral("  HTTPS://10.0.0.5")));
    EXPECT_FALSE(isPublicHubAddress(QStringLiteral("http://10.0.0.5")));
    EXPECT_FALSE(isPublicHubAddress(QStringLiteral("10.0.0.5")));
}

class HubApiTest : public ::testing::Test {
protected:
    FakeHttpServer server;
    std::shared_ptr<net::HttpClient> client = std::make_shared<net::HttpClient>();

    // The added slash must be normalised away: TextFormsLeaveSecretsOut expects toString() to show
    // baseUrl() without it. Tests call methods on the returned temporary, which lives until the
    // full expression, including runTask, is over.
    HubApi paired(qint64 timeoutMs = HubApi::kDefaultTimeoutMs)
    {
        return HubApi(server.baseUrl() + QStringLiteral("/"), client, QStringLiteral("dev-1"), QStringLiteral("secret-token"), timeoutMs);
    }
};

TEST_F(HubApiTest, AuthenticatedCallWithoutTokenFailsBeforeSending)
{
    // The route exists, so a request sent by mistake would be answered and counted. That gives the
    // count of 0 below its meaning.
    server.onJson("GET", "/hub/v1/bootstrap", Json::object());
    const HubApi api(server.baseUrl(), client, QStringLiteral("dev-1"));
    try {
        runTask(api.bootstrap());
        FAIL() << "no failure";
    } catch (const core::ApiException& error) {
        // No hub gave this 401: the client builds it itself, with the same status and code as a
        // hub that refuses the token, so callers can handle both alike.
        EXPECT_EQ(error.statusCode(), 401);
        EXPECT_EQ(error.code(), QStringLiteral("HUB_TOKEN_INVALID"));
        EXPECT_EQ(error.message(), QStringLiteral("Bu cihaz ana bilgisayara bağlı değil."));
    }
    EXPECT_EQ(server.count("GET", "/hub/v1/bootstrap"), 0);
}

TEST_F(HubApiTest, SendsCredentialsAndOrderedCommandBody)
{
    server.onJson("POST", "/hub/v1/commands", Json {{"seq", 42}, {"checks", Json::array({Json {{"id", "c1"}, {"version", 3}}})}});
    // The std::nullopt argument leaves no member in the body, while 7 becomes
    // targetExpectedVersion and checkMerged the type CHECK_MERGED.
    const PosCommandResult result = runTask(
        paired().command(QStringLiteral("cmd-1"), std::nullopt, Json {{"checkId", "c1"}}, std::optional<qint64>(7), PosOpType::checkMerged));
    EXPECT_EQ(result.seq, 42);
    ASSERT_TRUE(result.after.checks);
    EXPECT_EQ(result.after.checks->first().version, 3);

    const auto requests = server.requests("POST", "/hub/v1/commands");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(requests[0].header("X-Velmora-Device"), "dev-1");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    // Compared as text rather than as parsed JSON, so the order of the members is part of the
    // check.
    EXPECT_EQ(requests[0].body, R"({"commandId":"cmd-1","type":"CHECK_MERGED","targetExpectedVersion":7,"payload":{"checkId":"c1"}})");
}

TEST_F(HubApiTest, UnauthenticatedCallsCarryNoCredentials)
{
    server.onJson("GET", "/hub/v1/info", Json {{"hubKey", "abc"}, {"state", "READY"}});
    // paired() has a token and a device id, so the missing headers show that info() leaves them
    // out rather than lacking them.
    const PosHubInfo info = runTask(paired().info());
    EXPECT_EQ(info.hubKey, std::optional<QString>(QStringLiteral("abc")));
    const auto requests = server.requests("GET", "/hub/v1/info");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_FALSE(requests[0].hasHeader("X-Velmora-Device"));
}

TEST_F(HubApiTest, QueriesAndPathSegments)
{
    // The array holds one object and the number 5. kitchen() must skip the entry that is no
    // object, hence the size of 1 below.
    server.onJson("GET", "/hub/v1/kitchen", Json::array({Json {{"id", "t1"}}, 5}));
    server.onJson("GET", "/hub/v1/reports/top-products", Json::object());
    // The wildcard has to match "a/b ç/retry", since the server works on the decoded path, in
    // which the id's slash looks like a separator.
    server.onJson("POST", "/hub/v1/print-jobs/*", Json {{"jobId", "job-9"}});

    EXPECT_EQ(runTask(paired().kitchen(std::nullopt)).size(), 1);
    runTask(paired().topProducts(std::nullopt));
    EXPECT_EQ(runTask(paired().retryPrintJob(QStringLiteral("a/b ç"))), QStringLiteral("job-9"));

    EXPECT_TRUE(server.requests("GET", "/hub/v1/kitchen")[0].query.empty());
    const auto top = server.requests("GET", "/hub/v1/reports/top-products")[0];
    ASSERT_EQ(top.query.size(), 1u);
    // Unlike kitchen(), which sends no query for std::nullopt, topProducts() falls back to a limit
    // of 8.
    EXPECT_EQ(top.queryValue("limit"), "8");
    // The slash inside the id stays inside its segment.
    int retries = 0;
    for (const auto& r : server.requests()) {
        if (r.method == "POST") {
            ++retries;
            EXPECT_TRUE(r.path == "/hub/v1/print-jobs/a/b ç/retry") << r.path; // the server decodes the path
        }
    }
    EXPECT_EQ(retries, 1);
    // Checks the encoding itself, which the decoded path cannot show: the slash becomes %2F, the
    // space %20 and ç its two UTF-8 bytes, %C3%A7.
    EXPECT_EQ(HubApi::pathSegment(QStringLiteral("a/b ç")), QStringLiteral("a%2Fb%20%C3%A7"));
}

struct FailureCase {
    int status;
    std::string body;
    const char* message;
    const char* code;
};

// Prints the size of the body, not its text, which may be HTML or hundreds of characters long. The
// 413 row reads 413_nocode_2bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.status << "_" << (c.code[0] ? c.code : "nocode") << "_" << c.body.size() << "bytes";
}

class HubFailures : public HubApiTest, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(HubFailures, BecomeUserReadyApiExceptions)
{
    const FailureCase& c = GetParam();
    server.on("GET", "/hub/v1/sync-status", [c](const auto&) { return FakeResponse::text(c.body, c.status, "application/json"); });
    try {
        runTask(paired().syncStatus());
        FAIL() << "no failure";
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.statusCode(), c.status);
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(error.code(), QString::fromUtf8(c.code));
        EXPECT_TRUE(error.details().is_object());
    }
}

// Without a usable message the status picks the text; "[1,2]" is valid JSON but no object, so it
// has none to offer. A 409 may show the hub's own sentence, but one that reads like a program
// error or runs to 320 characters gives way to the standard 409 text. The code is kept even then,
// as X shows.
INSTANTIATE_TEST_SUITE_P(Cases, HubFailures,
                         ::testing::Values(FailureCase {500, "<html>oops</html>", "Ana bilgisayar şu an yanıt veremiyor.", ""},
                                           FailureCase {401, "", "Ana bilgisayar bağlantısı yenilenmeli.", ""},
                                           FailureCase {403, "[1,2]", "Bu işlem için yetkiniz yok.", ""},
                                           FailureCase {404, "{}", "Kayıt bulunamadı.", ""},
                                           FailureCase {413, "{}", "Gönderilen bilgi çok büyük.", ""},
                                           FailureCase {422, "{}", "İşlem tamamlanamadı.", ""},
                                           FailureCase {409, R"({"code":"CHECK_VERSION_CONFLICT","message":"Adisyon başka bir cihazda değişti."})",
                                                        "Adisyon başka bir cihazda değişti.", "CHECK_VERSION_CONFLICT"},
                                           FailureCase {409, R"({"code":"X","message":"TypeError: cannot read property of undefined at https://x"})",
                                                        "İşlem ana bilgisayarda kabul edilmedi.", "X"},
                                           FailureCase {409, std::string(R"({"message":")") + std::string(320, 'a') + R"("})",
                                                        "İşlem ana bilgisayarda kabul edilmedi.", ""}));

TEST_F(HubApiTest, EmptyAnswersGiveDefaults)
{
    // One 200 has no body, the other is not JSON. Neither may throw: bootstrap() gives what an
    // empty object would, devices() an empty list.
    server.on("GET", "/hub/v1/bootstrap", [](const auto&) { return FakeResponse::empty(200); });
    server.on("GET", "/hub/v1/devices", [](const auto&) { return FakeResponse::text("not json", 200); });
    const PosBootstrap bootstrap = runTask(paired().bootstrap());
    EXPECT_EQ(bootstrap, PosBootstrap::fromJson(Json::object()));
    EXPECT_TRUE(runTask(paired().devices()).isEmpty());
}

TEST_F(HubApiTest, DeadlineAbortsWithTimeout)
{
    // The handler waits at the gate until the test opens it, so no answer can beat the 200 ms
    // deadline, however the machine is loaded.
    auto gate = server.gate();
    server.on("GET", "/hub/v1/sync-status", [gate](const auto&) {
        gate->wait();
        return FakeResponse::json(Json::object());
    });
    try {
        runTask(paired(200).syncStatus());
        FAIL() << "no failure";
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.statusCode(), 0);
        EXPECT_EQ(error.code(), QStringLiteral("TIMEOUT"));
        EXPECT_EQ(error.message(), QStringLiteral("Ana bilgisayar geç yanıt verdi."));
        EXPECT_FALSE(error.message().contains(QStringLiteral("secret-token")));
    }
    // Lets the blocked handler finish before the fixture destroys the server.
    gate->open();
}

TEST_F(HubApiTest, UnreachableHubIsNetwork)
{
    // The port is read before stop(), so that the api aims at an address where the server has just
    // ceased to listen.
    const int port = server.port();
    server.stop();
    const HubApi api(QStringLiteral("http://127.0.0.1:%1").arg(port), client, QStringLiteral("d"), QStringLiteral("t"));
    try {
        runTask(api.syncStatus());
        FAIL() << "no failure";
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.statusCode(), 0);
        EXPECT_EQ(error.code(), QStringLiteral("NETWORK"));
    }
}

// A hub of the local network is reached as that network names it: the application's resilient
// resolver (its cache, its public DNS-over-HTTPS servers) is asked only for "https" hubs.
TEST(HubTransport, ALocalHubIsResolvedByTheSystemAndOnlyAPublicHubByTheResilientResolver)
{
    FakeHttpServer hub;
    hub.onJson("GET", "/hub/v1/info", Json {{"hubKey", "abc"}, {"state", "READY"}});
    auto asked = std::make_shared<QStringList>();
    // Wrong on purpose: a name this resolver answers leads nowhere (nothing listens at .3).
    const auto scripted = testing_support::fixedLookup({{QStringLiteral("localhost"), {QStringLiteral("127.0.0.3")}}});
    const auto dns = testing_support::scriptedDns([asked, scripted](QString host) {
        asked->append(host);
        return scripted(std::move(host));
    });
    // The client gets a bare pointer to the resolver. dns is declared first and so is destroyed
    // after the client that uses it.
    const auto client = createHubIoClient(dns.get());

    const HubApi local(QStringLiteral("http://localhost:%1").arg(hub.port()), client, QString());
    EXPECT_EQ(runTask(local.info()).hubKey, std::optional<QString>(QStringLiteral("abc")));
    EXPECT_TRUE(asked->isEmpty()) << asked->join(u' ').toStdString();

    // The script has no address for hub.example, so the call fails, but only after the resolver
    // was asked once, for the host without its port.
    const HubApi published(QStringLiteral("https://hub.example:%1").arg(hub.port()), client, QString());
    EXPECT_THROW(runTask(published.info()), core::ApiException);
    EXPECT_EQ(*asked, QStringList {QStringLiteral("hub.example")});
}

/// A clock that breaks when the HTTP client arms a request's deadline: a fault of this program on
/// the way to the hub, while the hub itself is there and would answer.
class DeadlineFault final : public core::Clock {
public:
    // setCurrent() returns the clock it replaces and the destructor puts that one back, so the
    // fault lasts exactly as long as the object.
    DeadlineFault()
        : m_previous(core::Clock::setCurrent(this))
    {
    }
    ~DeadlineFault() override { core::Clock::setCurrent(m_previous); }
    DeadlineFault(const DeadlineFault&) = delete;
    DeadlineFault& operator=(const DeadlineFault&) = delete;

    // Time itself stays real, so that arming the deadline is the one thing that goes wrong.
    [[nodiscard]] QDateTime now() const override { return core::Clock::system().now(); }
    [[nodiscard]] qint64 monotonicMs() const override { return core::Clock::system().monotonicMs(); }
    [[nodiscard]] std::unique_ptr<core::ScheduledCall> callAfter(qint64, std::function<void()>) override
    {
        throw std::logic_error("deadline armed on a finished timer");
    }

private:
    core::Clock* m_previous;
};

TEST_F(HubApiTest, AFaultOnTheWayIsNotAnUnreachableHub)
{
    // Only a transport failure says the hub may be away: a fault goes to the caller as it is, so
    // that nothing retries it or falls back to the cloud.
    server.onJson("GET", "/hub/v1/sync-status", Json::object());
    {
        // The block ends the fault before the second request, which needs a working clock for its
        // own deadline.
        const DeadlineFault fault;
        EXPECT_THROW(runTask(paired().syncStatus()), std::logic_error);
    }
    // The same request without the fault reaches the hub.
    runTask(paired().syncStatus());
    // One request, not two: the first broke off before it reached the hub.
    EXPECT_EQ(server.count("GET", "/hub/v1/sync-status"), 1);
}

TEST_F(HubApiTest, TextFormsLeaveSecretsOut)
{
    EXPECT_EQ(paired().toString(), QStringLiteral("HubApi(") + server.baseUrl() + QStringLiteral(")"));
    HubPairResult result;
    // Set so that a leak would show: the exact comparison below allows the user id and nothing
    // else.
    result.deviceToken = QStringLiteral("secret-token");
    result.me.userId = QStringLiteral("u1");
    EXPECT_EQ(result.toString(), QStringLiteral("HubPairResult(userId: u1)"));
}

} // namespace
