#pragma once

// The cloud as tests see it: a fake HTTPS server under "/v1", an `Api` that trusts it, an
// in-memory secret store, and ready-made sessions.

#include "cloud/api.h"
#include "net/http_client.h"
#include "platform/secure_store.h"
#include "support/fake_http_server.h"

#include <QDateTime>

#include <memory>

namespace testing_support {

/// A cloud answer's envelope: {"data": data}.
inline Json wrap(const Json& data)
{
    return {{"data", data}};
}

struct SessionFields {
    std::string userId = "user-1";
    std::string accessToken = "access-1";
    /// Milliseconds from now until the access token expires; nullopt leaves the field out.
    std::optional<qint64> accessExpiresInMs = 3600 * 1000;
    std::string refreshToken = "refresh-1";
    qint64 refreshExpiresInMs = 30LL * 24 * 3600 * 1000;
    std::string role = "RESTAURANT_STAFF";
    std::string restaurantId = "rest-1";
    std::string centerId = "center-1";
};

class FakeCloud {
public:
    explicit FakeCloud(FakeHttpServer::Mode mode = FakeHttpServer::Mode::Https, net::HttpClientOptions clientOptions = {});
    ~FakeCloud();

    /// A sign-in answer as the cloud sends it.
    static Json session(const SessionFields& fields = {});
    /// A "tokens" object as "/auth/refresh" answers it.
    static Json tokens(const std::string& access, const std::string& refresh, qint64 accessExpiresInMs = 3600 * 1000);

    /// Puts the session in the secret store and restores it (no request is made).
    void signIn(const Json& session = FakeCloud::session());
    /// The stored session text, if any.
    [[nodiscard]] std::optional<Json> storedSession() const;
    /// Answers every read of a workspace's full refresh for the member of `session()` (user-1,
    /// staff of rest-1 at center-1): the active restaurant "Köfte Evi", its center "Kadıköy
    /// Takip", and nothing else: no orders, customers, couriers, arrivals, unread messages or
    /// announcements, marketplace connections, courier block or cash returns, and an empty
    /// point-of-sale configuration. Tests then route what they need (a later route replaces).
    void serveQuietRestaurant();

    /// Routes under the API base ("/orders" answers "/v1/orders").
    void on(const std::string& method, const std::string& path, FakeHandler handler);
    void onJson(const std::string& method, const std::string& path, const Json& body, int status = 200);
    [[nodiscard]] std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const;
    [[nodiscard]] int count(const std::string& method, const std::string& path) const;
    [[nodiscard]] QString apiBase() const { return server.baseUrl() + QStringLiteral("/v1"); }
    /// Passes a marker request through the client the program under test sends with (see
    /// `FakeHttpServer::passMarker`): the proof a test waits on before asserting a request did not
    /// go out.
    void passMarker() { server.passMarker(*client); }
    static std::string full(const std::string& path) { return "/v1" + path; }

    FakeHttpServer server;
    std::shared_ptr<platform::MemorySecureStore> store;
    std::shared_ptr<net::HttpClient> client;
    std::unique_ptr<cloud::Api> api;
};

} // namespace testing_support
