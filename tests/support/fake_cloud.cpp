/*
 * Joins a loopback server, an in-memory secret store, an HTTP client and an API object into one
 * fixture. The constructor builds them in dependency order, so the API ends up pointing at the
 * server's address and at a vault backed by the store. Routes and request queries pass through to
 * the server with the API prefix added, while session helpers build the JSON that sign-in writes
 * to the store.
 */
#include "support/fake_cloud.h"

#include "base/clock.h"
#include "cloud/session_vault.h"
#include "support/net_fixtures.h"
#include "support/run_task.h"

namespace testing_support {

namespace {
// Takes the time from core::Clock, so the expiry is relative to that clock; a negative offset
// gives a token that has already expired.
std::string isoIn(qint64 ms)
{
    return core::Clock::current().now().addMSecs(ms).toString(Qt::ISODateWithMs).toStdString();
}
} // namespace

FakeCloud::FakeCloud(FakeHttpServer::Mode mode, net::HttpClientOptions clientOptions)
    : server(mode)
    , store(std::make_shared<platform::MemorySecureStore>())
{
    // Only a caller who set no trust gets the test trust, so a test can still pass its own.
    if (!clientOptions.trust)
        clientOptions.trust = testTrust();
    // Forced off whatever the caller passed: a proxy named in the environment could otherwise
    // receive requests meant for the loopback server.
    clientOptions.useEnvironmentProxy = false;
    client = std::make_shared<net::HttpClient>(clientOptions);
    cloud::Api::Options options;
    options.baseUrl = apiBase();
    options.client = client;
    // The vault uses the same key and store that signIn() writes and storedSession() reads;
    // changing one of them alone would break sign-in.
    options.vault = cloud::createVault(cloud::kSessionKey, store);
    api = std::make_unique<cloud::Api>(options);
}

FakeCloud::~FakeCloud()
{
    // The client goes first (members are destroyed in reverse), so its connections close
    // before the server waits for them.
    api.reset();
    // This drops only the fixture's reference; a test that keeps its own copy of the pointer also
    // keeps the client alive past this point.
    client.reset();
}

Json FakeCloud::session(const SessionFields& fields)
{
    Json user = {{"id", fields.userId},
                 {"role", fields.role},
                 {"restaurantId", fields.restaurantId},
                 {"centerId", fields.centerId},
                 {"fullName", "Ayşe Yılmaz"}};
    Json tokenSet = Json::object();
    tokenSet["accessToken"] = fields.accessToken;
    if (fields.accessExpiresInMs)
        tokenSet["accessTokenExpiresAt"] = isoIn(*fields.accessExpiresInMs);
    tokenSet["refreshToken"] = fields.refreshToken;
    tokenSet["refreshTokenExpiresAt"] = isoIn(fields.refreshExpiresInMs);
    return {{"user", user}, {"tokens", tokenSet}};
}

Json FakeCloud::tokens(const std::string& access, const std::string& refresh, qint64 accessExpiresInMs)
{
    // Only the access token's lifetime can be chosen. The refresh token gets 30 days,
    // 2,592,000,000 ms, which overflows a 32-bit int, hence the LL.
    return {{"accessToken", access},
            {"accessTokenExpiresAt", isoIn(accessExpiresInMs)},
            {"refreshToken", refresh},
            {"refreshTokenExpiresAt", isoIn(30LL * 24 * 3600 * 1000)}};
}

void FakeCloud::signIn(const Json& sessionJson)
{
    // The text has to be in the store before restore() runs, because the API's vault is backed by
    // that store.
    store->setValue(cloud::kSessionKey, QString::fromStdString(sessionJson.dump()));
    runTask(api->restore());
}

void FakeCloud::serveQuietRestaurant()
{
    const auto wrap = [](const Json& data) { return Json {{"data", data}}; };
    onJson("GET", "/auth/me", wrap({{"id", "user-1"}, {"role", "RESTAURANT_STAFF"}, {"restaurantId", "rest-1"}, {"centerId", "center-1"}}));
    onJson("GET", "/restaurants", wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "ACTIVE"}, {"name", "Köfte Evi"}}})));
    onJson("GET", "/centers", wrap(Json::array({{{"id", "center-1"}, {"name", "Kadıköy Takip"}, {"operationsSetupStatus", "COMPLETED"}}})));
    onJson("GET", "/orders", wrap(Json::array()));
    onJson("GET", "/restaurants/rest-1/customers", wrap(Json::array()));
    onJson("GET", "/couriers", wrap(Json::array()));
    onJson("GET", "/orders/courier-arrivals", wrap(Json::array()));
    onJson("GET", "/orders/conversations/unread-summary", wrap({{"unreadMessageCount", 0}}));
    onJson("GET", "/broadcast-notifications/unread-summary", wrap({{"unreadCount", 0}}));
    onJson("GET", "/broadcast-notifications", wrap(Json::array()));
    onJson("GET", "/restaurants/rest-1/courier-availability", wrap({{"blockedReason", nullptr}}));
    onJson("GET", "/integrations/restaurants/rest-1/connections", wrap(Json::array()));
    onJson("GET", "/restaurants/rest-1/cash-returns", wrap({{"pendingKurus", 0}, {"items", Json::array()}}));
    onJson("GET", "/pos/restaurants/rest-1/config", wrap(Json::object()));
}

std::optional<Json> FakeCloud::storedSession() const
{
    // Reads the store directly rather than asking the API, so tests see what was really persisted.
    auto text = store->value(cloud::kSessionKey);
    if (!text)
        return std::nullopt;
    return core::parseJson(text->toStdString());
}

void FakeCloud::on(const std::string& method, const std::string& path, FakeHandler handler)
{
    // Paths are given without the prefix: "/v1/orders" would be registered as "/v1/v1/orders".
    server.on(method, full(path), std::move(handler));
}

void FakeCloud::onJson(const std::string& method, const std::string& path, const Json& body, int status)
{
    server.onJson(method, full(path), body, status);
}

std::vector<RecordedRequest> FakeCloud::requests(const std::string& method, const std::string& path) const
{
    return server.requests(method, full(path));
}

int FakeCloud::count(const std::string& method, const std::string& path) const
{
    return server.count(method, full(path));
}

} // namespace testing_support
