#include "support/net_fixtures.h"

#include "net/tls_trust.h"
#include "support/fake_http_server.h"

#include <coroutine>
#include <utility>
#include <vector>

namespace testing_support {

std::shared_ptr<core::TlsTrust> testTrust()
{
    static std::shared_ptr<core::TlsTrust> trust = core::tlsContextWithBundledRoots(TestCertificates::shared().caPem);
    return trust;
}

namespace {
QCoro::Task<QList<QHostAddress>> answerFrom(QStringList addresses, QString host)
{
    if (addresses.isEmpty())
        throw core::HttpError(core::HttpFailure::Network, QStringLiteral("no such host: ") + host);
    QList<QHostAddress> out;
    for (const QString& a : addresses)
        out.append(QHostAddress(a));
    co_return out;
}
} // namespace

core::ResilientDns::SystemLookup fixedLookup(QMap<QString, QStringList> table)
{
    return [table](QString host) { return answerFrom(table.value(host), host); };
}

struct HangingLookup::Parked {
    bool released = false;
    std::vector<std::coroutine_handle<>> waiters;
};

namespace {
class ParkedAwaiter {
public:
    explicit ParkedAwaiter(std::shared_ptr<HangingLookup::Parked> parked)
        : m_parked(std::move(parked))
    {
    }
    bool await_ready() const noexcept { return m_parked->released; }
    void await_suspend(std::coroutine_handle<> handle) const { m_parked->waiters.push_back(handle); }
    void await_resume() const { }

private:
    std::shared_ptr<HangingLookup::Parked> m_parked;
};

QCoro::Task<QList<QHostAddress>> parkedUntilReleased(std::shared_ptr<HangingLookup::Parked> parked, QString host)
{
    const ParkedAwaiter awaiter(std::move(parked));
    co_await awaiter;
    throw core::HttpError(core::HttpFailure::Network, QStringLiteral("lookup given up: ") + host);
}
} // namespace

HangingLookup::HangingLookup()
    : m_parked(std::make_shared<Parked>())
{
}

HangingLookup::~HangingLookup()
{
    m_parked->released = true;
    for (auto handle : std::exchange(m_parked->waiters, {}))
        handle.resume();
}

core::ResilientDns::SystemLookup HangingLookup::lookup() const
{
    return [parked = m_parked](QString host) { return parkedUntilReleased(parked, std::move(host)); };
}

std::unique_ptr<core::ResilientDns> scriptedDns(core::ResilientDns::SystemLookup lookup, QStringList dohEndpoints)
{
    core::ResilientDns::Settings settings;
    settings.systemLookup = std::move(lookup);
    settings.dohEndpoints = std::move(dohEndpoints);
    settings.trust = testTrust();
    return std::make_unique<core::ResilientDns>(std::move(settings));
}

core::HttpClientOptions testClientOptions(core::ResilientDns* dns)
{
    core::HttpClientOptions options;
    options.trust = testTrust();
    options.dns = dns;
    options.useEnvironmentProxy = false;
    return options;
}

} // namespace testing_support
