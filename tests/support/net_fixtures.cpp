#include "support/net_fixtures.h"

#include "net/tls_trust.h"
#include "support/fake_http_server.h"

#include <utility>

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

namespace {
QCoro::Task<QList<QHostAddress>> hangUntil(HeldValue<bool> released, QString host)
{
    const auto release = released.wait();
    co_await release;
    throw core::HttpError(core::HttpFailure::Network, QStringLiteral("lookup given up: ") + host);
}
} // namespace

HangingLookup::~HangingLookup()
{
    m_released.give(true);
}

core::ResilientDns::SystemLookup HangingLookup::lookup() const
{
    return [released = m_released](QString host) { return hangUntil(released, std::move(host)); };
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
