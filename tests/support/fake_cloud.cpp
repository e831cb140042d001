#include "support/fake_cloud.h"

#include "core/clock.h"
#include "core/session_vault.h"
#include "support/net_fixtures.h"
#include "support/run_task.h"

namespace testing_support {

namespace {
std::string isoIn(qint64 ms)
{
    return core::Clock::current().now().addMSecs(ms).toString(Qt::ISODateWithMs).toStdString();
}
} // namespace

FakeCloud::FakeCloud(FakeHttpServer::Mode mode, core::HttpClientOptions clientOptions)
    : server(mode)
    , store(std::make_shared<platform::MemorySecureStore>())
{
    if (!clientOptions.trust)
        clientOptions.trust = testTrust();
    clientOptions.useEnvironmentProxy = false;
    client = std::make_shared<core::HttpClient>(clientOptions);
    core::Api::Options options;
    options.baseUrl = apiBase();
    options.client = client;
    options.vault = core::createVault(core::kSessionKey, store);
    api = std::make_unique<core::Api>(options);
}

FakeCloud::~FakeCloud()
{
    // The client goes first (members are destroyed in reverse), so its connections close
    // before the server waits for them.
    api.reset();
    client.reset();
}

Json FakeCloud::session(const SessionSpec& spec)
{
    Json user = {{"id", spec.userId}, {"role", spec.role}, {"restaurantId", spec.restaurantId}, {"centerId", spec.centerId}, {"fullName", "Ayşe Yılmaz"}};
    Json tokenSet = Json::object();
    tokenSet["accessToken"] = spec.accessToken;
    if (spec.accessExpiresInMs)
        tokenSet["accessTokenExpiresAt"] = isoIn(*spec.accessExpiresInMs);
    tokenSet["refreshToken"] = spec.refreshToken;
    tokenSet["refreshTokenExpiresAt"] = isoIn(spec.refreshExpiresInMs);
    return {{"user", user}, {"tokens", tokenSet}};
}

Json FakeCloud::tokens(const std::string& access, const std::string& refresh, qint64 accessExpiresInMs)
{
    return {{"accessToken", access}, {"accessTokenExpiresAt", isoIn(accessExpiresInMs)}, {"refreshToken", refresh},
        {"refreshTokenExpiresAt", isoIn(30LL * 24 * 3600 * 1000)}};
}

void FakeCloud::signIn(const Json& sessionJson)
{
    store->setValue(core::kSessionKey, QString::fromStdString(sessionJson.dump()));
    runTask(api->restore());
}

std::optional<Json> FakeCloud::storedSession() const
{
    auto text = store->value(core::kSessionKey);
    if (!text)
        return std::nullopt;
    return core::parseJson(text->toStdString());
}

void FakeCloud::on(const std::string& method, const std::string& path, FakeHandler handler)
{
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
