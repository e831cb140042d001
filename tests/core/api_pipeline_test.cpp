/*
 * Follows single calls of the cloud client from the request it sends to the value or error the
 * caller gets. The plain exchange unwraps answers and turns statuses, server texts and transport
 * failures into messages that can be shown. Signed-in calls add a deadline, one repeat for lost
 * reads and the renewal of tokens, which parallel calls share. The session lives in memory and in
 * a store, and its generation decides whether a late answer still belongs to it. Gates in the fake
 * server and a hand-moved clock fix the order of events, so a test opens a gate or moves the clock
 * only after the request it concerns has arrived.
 */
#include "cloud/api.h"
#include "cloud/session_vault.h"
#include "net/http_client.h"
#include "net/tls_trust.h"

#include "support/fake_cloud.h"
#include "support/fake_websocket_server.h"
#include "support/net_fixtures.h"
#include "support/api_failure.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace testing_support;
using core::ApiException;

namespace {

// Starts the task without waiting for it, so that a test can act while the call is under way, ask
// whether it is done and take its result later through task().
template <typename T>
core::SharedResult<T> started(QCoro::Task<T> task)
{
    return core::SharedResult<T>::start(std::move(task));
}

} // namespace

// ----- answers

struct UnwrapCase {
    // A raw answer and the value that the caller must receive for it.
    const char* name;
    int status;
    std::string body;
    std::string contentType;
    Json expected;
};

class ApiUnwrap : public testing::TestWithParam<UnwrapCase> { };

// Uses the plain exchange, which needs no session, so nobody is signed in here.
TEST_P(ApiUnwrap, ReadsTheAnswerOfASuccessfulExchange)
{
    const UnwrapCase& c = GetParam();
    FakeCloud cloud;
    cloud.on("GET", "/thing", [c](const RecordedRequest&) { return FakeResponse::text(c.body, c.status, c.contentType); });
    EXPECT_EQ(runTask(cloud.api->raw("/thing")), c.expected);
}

// A "data" member is unwrapped and its neighbours are dropped; an object without one, or a list,
// is returned whole. An empty body, and one that is not JSON, give null and no error, as the
// status was a success. In the Latin-1 case byte C7 is "Ç". Its literal is split because the "a"
// that follows is a hex digit and would be taken into the escape.
INSTANTIATE_TEST_SUITE_P(Cases, ApiUnwrap,
                         testing::Values(UnwrapCase {"DataObject", 200, R"({"data":{"id":"7"},"meta":1})", "application/json", Json {{"id", "7"}}},
                                         UnwrapCase {"DataNull", 200, R"({"data":null})", "application/json", Json()},
                                         UnwrapCase {"ObjectWithoutData", 201, R"({"id":"8"})", "application/json", Json {{"id", "8"}}},
                                         UnwrapCase {"PlainList", 200, R"([1,2])", "application/json", Json {1, 2}},
                                         UnwrapCase {"EmptyNoContent", 204, "", "", Json()},
                                         UnwrapCase {"NotJson", 200, "<html>ok</html>", "text/html", Json()},
                                         // A named character set other than UTF-8 is honoured.
                                         UnwrapCase {"Latin1", 200, std::string("{\"name\":\"\xC7") + "ay\"}", "application/json; charset=ISO-8859-1",
                                                     Json {{"name", "Çay"}}}),
                         [](const testing::TestParamInfo<UnwrapCase>& param) { return std::string(param.param.name); });

// ----- error mapping

struct ErrorCase {
    // An error answer and the message and code it must become. An empty `code` means that the
    // server gave none.
    const char* name;
    int status;
    std::string body;
    QString message;
    QString code;
};

class ApiErrors : public testing::TestWithParam<ErrorCase> { };

TEST_P(ApiErrors, MapsStatusAndServerTextToAShowableMessage)
{
    const ErrorCase& c = GetParam();
    FakeCloud cloud;
    cloud.on("POST", "/thing", [c](const RecordedRequest&) { return FakeResponse::text(c.body, c.status, "application/json"); });
    const ApiException error = failureOf(cloud.api->raw("/thing", "POST", Json::object()));
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(error.statusCode(), c.status);
    EXPECT_EQ(error.code(), c.code);
    // The details hold the server's body when it is a JSON object and an empty object otherwise,
    // so callers can look up members without checking the type. The HTML page of the 503 case and
    // the empty body of the 404 case both give {}.
    const Json body = core::parseJson(c.body);
    EXPECT_EQ(error.details(), body.is_object() ? body : Json::object());
}

// Server text is shown only if it passes as plain language; otherwise the status picks the
// sentence. Of a list, the plain entries are kept and joined by a line feed, so "PHONE_REQUIRED"
// drops out beside a real sentence. A line feed inside one entry disqualifies it, however. "Hay"
// has three characters and is too short, so the 400 sentence takes its place. A numeric code of 42
// is turned into the text "42".
INSTANTIATE_TEST_SUITE_P(
    Cases, ApiErrors,
    testing::Values(ErrorCase {"PlainSentenceBesideErrorName", 400, R"({"message":["Telefon numarası eksik.","PHONE_REQUIRED"]})",
                               "Telefon numarası eksik.", ""},
                    ErrorCase {"TwoPlainSentencesJoined", 422, R"({"message":["Ad boş olamaz.","Tutar sıfırdan büyük olmalı."]})",
                               "Ad boş olamaz.\nTutar sıfırdan büyük olmalı.", ""},
                    ErrorCase {"TechnicalPhrase", 500, R"({"message":"Internal server error"})", "Sunucu şu an yanıt veremiyor.", ""},
                    ErrorCase {"CodeWithoutMessage", 409, R"({"code":"CHECK_VERSION_CONFLICT"})", "Bilgiler başka bir yerde değişti. Yenileyin.",
                               "CHECK_VERSION_CONFLICT"},
                    ErrorCase {"NotFoundEmpty", 404, "", "Aradığınız kayıt bulunamadı.", ""},
                    ErrorCase {"Forbidden", 403, R"({"message":"Forbidden"})", "Bu işlem için yetkiniz yok.", ""},
                    ErrorCase {"Unauthorized", 401, "{}", "Oturumunuz kapandı. Yeniden giriş yapın.", ""},
                    ErrorCase {"TooLarge", 413, "{}", "Gönderilen bilgi çok büyük.", ""},
                    ErrorCase {"TooMany", 429, R"({"message":"Too many requests"})", "Çok fazla deneme yapıldı. Biraz bekleyin.", ""},
                    ErrorCase {"OtherClientStatus", 418, "{}", "İşlem tamamlanamadı.", ""},
                    ErrorCase {"Gateway", 503, "<html>bad gateway</html>", "Sunucu şu an yanıt veremiyor.", ""},
                    ErrorCase {"ThreeCharacters", 400, R"({"message":"Hay"})", "Bilgileri kontrol edin.", ""},
                    ErrorCase {"LineFeedInside", 400, R"({"message":"Satır bir\nsatır iki"})", "Bilgileri kontrol edin.", ""},
                    ErrorCase {"NumericCode", 400, R"({"message":"Şube kapalı.","code":42})", "Şube kapalı.", "42"}),
    [](const testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

// The target is a second server that would answer happily. It must see no request at all, since
// following the redirect could carry the bearer token to another host. The 307 itself becomes the
// error.
TEST(ApiErrors, RedirectsAreNotFollowedAndCarryNoCredentials)
{
    FakeHttpServer elsewhere;
    elsewhere.onJson("GET", "/v1/orders", {{"data", "stolen"}});
    FakeCloud cloud;
    cloud.signIn();
    cloud.on("GET", "/orders", [&](const RecordedRequest&) {
        return FakeResponse::empty(307).withHeader("Location", (elsewhere.baseUrl() + "/v1/orders").toStdString());
    });
    const ApiException error = failureOf(cloud.api->get("/orders"));
    EXPECT_EQ(error.statusCode(), 307);
    EXPECT_EQ(error.message(), "İşlem tamamlanamadı.");
    EXPECT_TRUE(elsewhere.requests().empty());
}

// A missing `expected` means that the text must not be shown to the user.
struct PlainCase {
    const char* name;
    Json value;
    std::optional<QString> expected;
};

class PlainServerText : public testing::TestWithParam<PlainCase> { };

TEST_P(PlainServerText, ShowsOnlyPlainHumanText)
{
    EXPECT_EQ(core::plainServerText(GetParam().value), GetParam().expected);
}

// Spaces at the ends are trimmed first. Three characters are refused and five are shown; 300 are
// shown and 301 refused. Control characters, braces, arrows, addresses, versioned paths and names
// with underscores mark technical text. English error words count only as whole words, so
// "Nullable" passes although it contains "null". Values that are not text give no message.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainServerText,
    testing::Values(PlainCase {"Trimmed", "  Sipariş bulunamadı.  ", QStringLiteral("Sipariş bulunamadı.")},
                    PlainCase {"FourCharacters", "Olmaz", QStringLiteral("Olmaz")}, PlainCase {"ThreeCharacters", "Yok", std::nullopt},
                    PlainCase {"ThreeHundred", std::string(300, 'a'), QString(300, QLatin1Char('a'))},
                    PlainCase {"ThreeHundredOne", std::string(301, 'a'), std::nullopt}, PlainCase {"Tab", "Bir\tiki üç", std::nullopt},
                    PlainCase {"Delete", "Bir iki\x7f üç", std::nullopt}, PlainCase {"Braces", "Kayıt {id} yok", std::nullopt},
                    PlainCase {"Url", "Bkz. https://example.org", std::nullopt}, PlainCase {"VersionPath", "Yol /v1/orders hatalı", std::nullopt},
                    PlainCase {"UpperErrorName", "ORDER_NOT_FOUND oldu", std::nullopt},
                    PlainCase {"LowerErrorNameToo", "order_not_found oldu", std::nullopt}, PlainCase {"EnglishWord", "Request failed", std::nullopt},
                    PlainCase {"WordInsideAnotherIsFine", "Nullable alan değil ama sorun yok", QStringLiteral("Nullable alan değil ama sorun yok")},
                    PlainCase {"Arrow", "a => b olur", std::nullopt}, PlainCase {"NotText", 42, std::nullopt},
                    PlainCase {"Null", Json(), std::nullopt}),
    [](const testing::TestParamInfo<PlainCase>& param) { return std::string(param.param.name); });

// ----- the exchange

TEST(ApiRaw, SendsTheFixedHeadersTokenAndKey)
{
    FakeCloud cloud;
    cloud.onJson("POST", "/orders", {{"data", {{"ok", true}}}});
    // "b" is put before "a" on purpose: the body must keep the order of insertion. It must also be
    // compact and carry "ş" as UTF-8, not as an escape.
    runTask(cloud.api->raw("/orders", "POST", Json {{"b", 1}, {"a", "ş"}}, QStringLiteral("tok"), QStringLiteral("divavuda-v2-k")));
    const auto sent = cloud.requests("POST", "/orders");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Accept"), "application/json");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].header("x-velmora-app"), "restaurant-v2");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(sent[0].header("Idempotency-Key"), "divavuda-v2-k");
    EXPECT_EQ(sent[0].body, R"({"b":1,"a":"ş"})");

    // The same call without body, token or key. The server has recorded both calls, so this one is
    // at index 1.
    runTask(cloud.api->raw("/orders", "POST"));
    const auto bare = cloud.requests("POST", "/orders");
    EXPECT_FALSE(bare[1].hasHeader("Authorization"));
    EXPECT_FALSE(bare[1].hasHeader("Idempotency-Key"));
    // A missing body must send no bytes, not "null" or "{}".
    EXPECT_TRUE(bare[1].body.empty());
}

// The client is assembled by hand here, because the base address has to be empty. The failure
// comes from the client itself, hence a code of its own and status 0.
TEST(ApiRaw, EmptyBaseIsReportedWithoutAnyRequest)
{
    cloud::Api::Options options;
    options.baseUrl = QString();
    options.client = std::make_shared<net::HttpClient>(testClientOptions());
    options.vault = cloud::createVault(cloud::kSessionKey, std::make_shared<platform::MemorySecureStore>());
    cloud::Api api(options);
    const ApiException error = failureOf(api.raw("/orders"));
    EXPECT_EQ(error.message(), "Sunucu adresi ayarlanmamış (VELMORA_API_BASE).");
    EXPECT_EQ(error.code(), "API_BASE_MISSING");
    EXPECT_EQ(error.statusCode(), 0);
}

TEST(ApiRaw, UntrustedCertificateIsATlsFailure)
{
    net::HttpClientOptions untrusting;
    // The client trusts a root generated here, which did not sign the server's certificate.
    untrusting.trust = net::tlsContextWithBundledRoots(TestCertificates::generate("Someone Else").caPem);
    FakeCloud cloud(FakeHttpServer::Mode::Https, untrusting);
    cloud.onJson("GET", "/orders", Json::array());
    const ApiException error = failureOf(cloud.api->raw("/orders"));
    EXPECT_EQ(error.code(), "TLS");
    EXPECT_EQ(error.message(), "Güvenli bağlantı kurulamadı. Bilgisayarın tarih ve saatini kontrol edin.");
    // The handshake fails before any HTTP is sent, so the request and its headers never reach the
    // server.
    EXPECT_EQ(cloud.count("GET", "/orders"), 0);
}

TEST(ApiRaw, RefusedConnectionIsANetworkFailure)
{
    FakeCloud cloud;
    // Stopped after the client has been given the address, so the call goes to a port where
    // nothing listens any more.
    cloud.server.stop();
    const ApiException error = failureOf(cloud.api->raw("/orders"));
    EXPECT_EQ(error.code(), "NETWORK");
    EXPECT_EQ(error.message(), "Bağlantı kurulamadı.");
}

// ----- deadlines and the one repeat of reads

struct DeadlineCase {
    // `sends` is how many times the request must reach the server before the caller sees the
    // timeout.
    const char* method;
    qint64 deadlineMs;
    int sends;
};

class ApiDeadline : public testing::TestWithParam<DeadlineCase> { };

// Each send has the full deadline to itself. A GET is still open at 9999 ms, is sent again at
// 10000 ms and fails at 20000 ms. A write fails after its single 20000 ms, because repeating it
// could carry it out twice.
TEST_P(ApiDeadline, TimedOutReadIsSentOnceMoreAndWritesNever)
{
    const DeadlineCase& c = GetParam();
    TestClock clock;
    FakeCloud cloud;
    cloud.signIn();
    auto gate = cloud.server.gate();
    cloud.on(c.method, "/slow", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json({{"data", 1}});
    });
    // Reads go without a body, while the other methods send an empty object.
    auto call = started(cloud.api->request("/slow", c.method, std::string(c.method) == "GET" ? std::nullopt : std::optional<Json>(Json::object())));
    for (int send = 1; send <= c.sends; ++send) {
        // Waits until this send has arrived, because its deadline has to be running before the
        // clock moves.
        ASSERT_TRUE(cloud.server.waitForRequests(c.method, "/v1/slow", send));
        clock.advance(c.deadlineMs - 1);
        // One millisecond before the deadline the call must still be open; the next step of 1 ms
        // reaches the limit exactly.
        EXPECT_FALSE(call.isDone());
        clock.advance(1);
    }
    ASSERT_TRUE(waitUntil([&] { return call.isDone(); }));
    const ApiException error = failureOf(call.task());
    EXPECT_EQ(error.code(), "TIMEOUT");
    EXPECT_EQ(error.message(), "Sunucu geç yanıt verdi. İşlem durumunu kontrol edin.");
    EXPECT_EQ(cloud.count(c.method, "/slow"), c.sends);
    EXPECT_TRUE(cloud.api->signedIn()) << "a timeout never ends the session";
    // Releases the handlers that still wait in the server. Their answers come too late to matter.
    gate->open();
}

// The method doubles as the name of the case, so a method can appear only once in this list: gtest
// requires unique names.
INSTANTIATE_TEST_SUITE_P(Cases, ApiDeadline,
                         testing::Values(DeadlineCase {"GET", 10000, 2}, DeadlineCase {"POST", 20000, 1}, DeadlineCase {"PUT", 20000, 1},
                                         DeadlineCase {"DELETE", 20000, 1}),
                         [](const testing::TestParamInfo<DeadlineCase>& param) { return std::string(param.param.method); });

TEST(ApiRetry, LostReadAnswerIsSentOnceMoreButALostWriteIsNot)
{
    // Plain HTTP through a front that swallows the first request without answering.
    for (const char* method : {"GET", "POST"}) {
        SCOPED_TRACE(method);
        FakeHttpServer server;
        server.onJson(method, "/v1/orders", {{"data", "fine"}});
        // One fault is listed, so the first connection loses its request and later ones pass
        // through to the server.
        FlakyTcpFront front(static_cast<quint16>(server.port()), {FlakyTcpFront::Fault::SwallowRequest});
        cloud::Api::Options options;
        options.baseUrl = QStringLiteral("http://127.0.0.1:%1/v1").arg(front.port());
        options.client = std::make_shared<net::HttpClient>(testClientOptions());
        auto store = std::make_shared<platform::MemorySecureStore>();
        // The session is put straight into the store and loaded with restore(), so no sign-in
        // passes through the front and uses up its fault.
        store->setValue(cloud::kSessionKey, QString::fromStdString(FakeCloud::session().dump()));
        options.vault = cloud::createVault(cloud::kSessionKey, store);
        cloud::Api api(options);
        runTask(api.restore());
        if (std::string(method) == "GET") {
            EXPECT_EQ(runTask(api.request("/orders")), "fine");
            // Two connections: the one that was swallowed and the repeat that got the answer.
            EXPECT_EQ(front.accepted(), 2);
        } else {
            EXPECT_EQ(failureOf(api.request("/orders", "POST", Json::object())).code(), "NETWORK");
            EXPECT_EQ(front.accepted(), 1);
            // The write was lost before the server saw it, but the client cannot know that, so it
            // reports the failure and leaves a repeat to the caller.
            EXPECT_EQ(server.count("POST", "/v1/orders"), 0);
        }
    }
}

// ----- tokens

TEST(ApiTokens, ParallelUnauthorizedCallsShareOneRefresh)
{
    FakeCloud cloud;
    cloud.signIn();
    auto gate = cloud.server.gate();
    cloud.on("POST", "/auth/refresh", [gate](const RecordedRequest& r) {
        gate->wait();
        EXPECT_EQ(r.json()["refreshToken"], "refresh-1");
        return FakeResponse::json(FakeCloud::tokens("access-2", "refresh-2"));
    });
    cloud.on("GET", "/orders", [](const RecordedRequest& r) {
        if (r.header("Authorization") != "Bearer access-2")
            return FakeResponse::json({{"message", "Unauthorized"}}, 401);
        return FakeResponse::json({{"data", {{"n", r.queryValue("n")}}}});
    });
    auto first = started(cloud.api->get("/orders?n=1"));
    auto second = started(cloud.api->get("/orders?n=2"));
    // The refresh is held until both order requests have arrived, which makes sure that both were
    // sent with the old token.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1 && cloud.count("GET", "/orders") == 2; }));
    gate->open();
    EXPECT_EQ(runTask(first.task())["n"], "1");
    EXPECT_EQ(runTask(second.task())["n"], "2");
    EXPECT_EQ(cloud.count("POST", "/auth/refresh"), 1);
    EXPECT_EQ(cloud.api->tokens()["accessToken"], "access-2");
    EXPECT_EQ(cloud.api->user()["id"], "user-1") << "the refresh replaces only the tokens";
    // The new tokens must be in the store too, or the next start would restore the replaced ones.
    EXPECT_EQ((*cloud.storedSession())["tokens"]["refreshToken"], "refresh-2");
}

// The refusal of a call sent with the old token can arrive after another call's refresh has ended:
// that call is sent again with the new token, and the tokens are not rotated a second time.
TEST(ApiTokens, ARefusalThatArrivesAfterTheRefreshIsSentAgainWithTheNewToken)
{
    FakeCloud cloud;
    cloud.signIn();
    auto late = cloud.server.gate();
    cloud.on("POST", "/auth/refresh", [](const RecordedRequest&) { return FakeResponse::json(FakeCloud::tokens("access-2", "refresh-2")); });
    // Only the second call's old-token request is held. It is refused when "access-2" is already
    // in use, so the client has to compare the token it sent with the current one before it
    // decides to refresh.
    cloud.on("GET", "/orders", [late](const RecordedRequest& r) {
        const bool renewed = r.header("Authorization") == "Bearer access-2";
        if (!renewed && r.queryValue("n") == "2")
            late->wait(); // the second call's refusal is held until the first call has refreshed
        if (!renewed)
            return FakeResponse::json({{"message", "Unauthorized"}}, 401);
        return FakeResponse::json({{"data", {{"n", r.queryValue("n")}}}});
    });
    auto first = started(cloud.api->get("/orders?n=1"));
    auto second = started(cloud.api->get("/orders?n=2"));
    EXPECT_EQ(runTask(first.task())["n"], "1");
    // Checked before the gate opens, so the equal count at the end proves that the late refusal
    // caused no refresh.
    ASSERT_EQ(cloud.count("POST", "/auth/refresh"), 1);
    ASSERT_TRUE(waitUntil([&] { return late->waiting() == 1; }));
    late->open();
    EXPECT_EQ(runTask(second.task())["n"], "2");
    EXPECT_EQ(cloud.count("POST", "/auth/refresh"), 1);
    EXPECT_EQ(cloud.api->tokens()["refreshToken"], "refresh-2");
}

// Without an expiry the client cannot tell whether the token is still good, so it renews first.
// The two calls go out with "access-2" and "access-3", and "access-1" is never sent.
TEST(ApiTokens, TokenWithoutExpiryIsRefreshedBeforeEveryCall)
{
    FakeCloud cloud;
    SessionFields fields;
    fields.accessExpiresInMs = std::nullopt;
    cloud.signIn(FakeCloud::session(fields));
    int issued = 0;
    cloud.on("POST", "/auth/refresh", [&issued](const RecordedRequest&) {
        ++issued;
        Json t = FakeCloud::tokens("access-" + std::to_string(issued + 1), "refresh-" + std::to_string(issued + 1));
        // The renewed token has no expiry either; with one, the second call would not need a
        // refresh.
        t.erase("accessTokenExpiresAt");
        return FakeResponse::json(t);
    });
    cloud.onJson("GET", "/me", {{"data", {{"id", "user-1"}}}});
    runTask(cloud.api->get("/me"));
    runTask(cloud.api->get("/me"));
    EXPECT_EQ(cloud.count("POST", "/auth/refresh"), 2);
    const auto sent = cloud.requests("GET", "/me");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-2");
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer access-3");
}

// Here the token is renewed before the call is sent. When that renewal times out, the call fails
// with the same error and its own request is never made. A timeout does not mean the tokens were
// refused, so the session and the old token stay.
TEST(ApiTokens, ExpiringTokenWithUnreachableRefreshFailsWithoutSendingAndKeepsTheSession)
{
    TestClock clock;
    FakeCloud cloud;
    SessionFields fields;
    fields.accessExpiresInMs = 20000; // inside the 30 s margin
    cloud.signIn(FakeCloud::session(fields));
    auto gate = cloud.server.gate();
    cloud.on("POST", "/auth/refresh", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(FakeCloud::tokens("late", "late"));
    });
    auto call = started(cloud.api->get("/orders"));
    ASSERT_TRUE(cloud.server.waitForRequests("POST", "/v1/auth/refresh", 1));
    // The refresh is a POST, so it has the 20 second deadline of a write.
    clock.advance(20000);
    ASSERT_TRUE(waitUntil([&] { return call.isDone(); }));
    EXPECT_EQ(failureOf(call.task()).code(), "TIMEOUT");
    EXPECT_EQ(cloud.count("GET", "/orders"), 0);
    EXPECT_TRUE(cloud.api->signedIn());
    EXPECT_EQ(cloud.api->tokens()["accessToken"], "access-1");
    gate->open();
}

TEST(ApiTokens, RefusedRefreshEndsTheSession)
{
    FakeCloud cloud;
    cloud.signIn();
    // Attached after signing in, so the single signal counted below is the one for the end of the
    // session.
    QSignalSpy changed(cloud.api.get(), &cloud::Api::sessionChanged);
    cloud.onJson("GET", "/orders", {{"message", "Unauthorized"}}, 401);
    cloud.onJson("POST", "/auth/refresh", {{"message", "Oturum süresi doldu."}}, 401);
    const ApiException error = failureOf(cloud.api->get("/orders"));
    EXPECT_EQ(error.statusCode(), 401);
    // The caller sees the server's reason for refusing the refresh, not the "Unauthorized" of the
    // order request.
    EXPECT_EQ(error.message(), "Oturum süresi doldu.");
    EXPECT_FALSE(cloud.api->signedIn());
    // The stored session goes as well, or the next start would bring the refused tokens back.
    EXPECT_FALSE(cloud.storedSession().has_value());
    EXPECT_EQ(changed.count(), 1);
}

// The refresh succeeds, yet the renewed token is refused too. A second refresh could go round
// forever, so the client stops after two order requests and one refresh and closes the session.
TEST(ApiTokens, UnauthorizedAfterARefreshEndsTheSession)
{
    FakeCloud cloud;
    cloud.signIn();
    cloud.onJson("GET", "/orders", {{"message", "Unauthorized"}}, 401);
    cloud.onJson("POST", "/auth/refresh", FakeCloud::tokens("access-2", "refresh-2"));
    const ApiException error = failureOf(cloud.api->get("/orders"));
    EXPECT_EQ(error.statusCode(), 401);
    EXPECT_EQ(cloud.count("GET", "/orders"), 2);
    EXPECT_EQ(cloud.count("POST", "/auth/refresh"), 1);
    EXPECT_FALSE(cloud.api->signedIn());
}

// The refresh token may have been refused just because another instance already used it. Before
// closing the session the client looks in the store, finds different tokens there and goes on with
// them.
TEST(ApiTokens, RefusedRefreshAdoptsANewerSessionStoredByAnotherInstance)
{
    FakeCloud cloud;
    cloud.signIn();
    // Another instance refreshed meanwhile and stored its session.
    SessionFields newer;
    newer.accessToken = "other-access";
    newer.refreshToken = "other-refresh";
    newer.accessExpiresInMs = 1000; // about to expire too: the refresh is still tried first
    int refreshes = 0;
    cloud.on("POST", "/auth/refresh", [&](const RecordedRequest&) {
        // The newer session is written while the first refresh is being handled, so the client
        // still holds the old tokens when it asks and finds the new ones only after the refusal.
        if (++refreshes == 1)
            cloud.store->setValue(cloud::kSessionKey, QString::fromStdString(FakeCloud::session(newer).dump()));
        // This also refuses a refresh made with the adopted tokens. The store then holds nothing
        // newer, and the adopted access token must be used as it is.
        return FakeResponse::json({{"message", "Forbidden"}}, 403);
    });
    cloud.on("GET", "/orders", [](const RecordedRequest& r) {
        if (r.header("Authorization") == "Bearer other-access")
            return FakeResponse::json({{"data", "ok"}});
        return FakeResponse::json({}, 401);
    });
    EXPECT_EQ(runTask(cloud.api->get("/orders")), "ok");
    EXPECT_TRUE(cloud.api->signedIn());
    EXPECT_EQ(cloud.api->tokens()["refreshToken"], "other-refresh");
}

// Nobody has signed in, so the client itself produces the 401. Calling refresh() directly has a
// different message, as there is no closed session to speak of.
TEST(ApiTokens, SignedOutCallsFailAsClosedSessions)
{
    FakeCloud cloud;
    const ApiException error = failureOf(cloud.api->get("/orders"));
    EXPECT_EQ(error.statusCode(), 401);
    EXPECT_EQ(error.message(), "Oturumunuz kapandı. Yeniden giriş yapın.");
    EXPECT_EQ(failureOf(cloud.api->refresh()).message(), "Oturum açmanız gerekiyor.");
}

// ----- the session generation

TEST(ApiGeneration, AnswerArrivingAfterSignOutIsDropped)
{
    FakeCloud cloud;
    cloud.signIn();
    auto gate = cloud.server.gate();
    cloud.on("GET", "/orders", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json({{"data", {{"id", "o1"}}}});
    });
    cloud.on("POST", "/auth/logout", [](const RecordedRequest&) { return FakeResponse::empty(); });
    auto call = started(cloud.api->get("/orders"));
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/orders", 1));
    const quint64 before = cloud.api->generation();
    auto logout = started(cloud.api->logout());
    // The number has to rise as soon as the sign-out starts, not when the server confirms it, or
    // an answer arriving in between would still be accepted.
    EXPECT_GT(cloud.api->generation(), before);
    gate->open();
    runTask(logout.task());
    // The server answered with success, but the caller gets an error, so data of the closed
    // session cannot reach the window.
    const ApiException error = failureOf(call.task());
    EXPECT_EQ(error.message(), "Oturum değişti.");
    EXPECT_EQ(error.statusCode(), 401);
}

// Here the client is signed in again by the time the answer comes, so checking for a session would
// not be enough: the answer belongs to the first user and must not be shown to "user-2".
TEST(ApiGeneration, AnswerArrivingAfterASecondSignInIsDropped)
{
    FakeCloud cloud;
    cloud.signIn();
    auto gate = cloud.server.gate();
    cloud.on("GET", "/orders", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json({{"data", "old"}});
    });
    SessionFields other;
    other.userId = "user-2";
    cloud.onJson("POST", "/auth/login", FakeCloud::session(other));
    auto call = started(cloud.api->get("/orders"));
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/orders", 1));
    runTask(cloud.api->login("b@example.com", "parola123"));
    // Opened only after the second sign-in is complete, so the old answer is certain to meet the
    // new session.
    gate->open();
    EXPECT_EQ(failureOf(call.task()).message(), "Oturum değişti.");
    // Dropping the old answer must leave the new session untouched.
    EXPECT_EQ(cloud.api->user()["id"], "user-2");
}
