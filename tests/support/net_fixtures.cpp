#include "support/net_fixtures.h"

#include "net/tls_trust.h"
#include "support/fake_http_server.h"

#include <coroutine>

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

struct Never {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept { }
    void await_resume() const noexcept { }
};

QCoro::Task<QList<QHostAddress>> never()
{
    const Never parked;
    co_await parked;
    co_return {};
}
} // namespace

core::ResilientDns::SystemLookup fixedLookup(QMap<QString, QStringList> table)
{
    return [table](QString host) { return answerFrom(table.value(host), host); };
}

core::ResilientDns::SystemLookup hangingLookup()
{
    return [](QString) { return never(); };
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
