/*
 * Builds resolvers and client options for network code under test. Each scripted lookup is a
 * function that starts a coroutine: one answers from a table, the other parks on a held value
 * until its HangingLookup is destroyed. Resolvers and options share one trust store, created on
 * first use.
 */
#include "support/net_fixtures.h"

#include "net/tls_trust.h"
#include "support/fake_http_server.h"

#include <utility>

namespace testing_support {

std::shared_ptr<net::TlsTrust> testTrust()
{
    static std::shared_ptr<net::TlsTrust> trust = net::tlsContextWithBundledRoots(TestCertificates::shared().caPem);
    return trust;
}

namespace {
// Parameters are taken by value so that they live in the coroutine's frame; a reference could
// dangle across a suspension.
QCoro::Task<QList<QHostAddress>> answerFrom(QStringList addresses, QString host)
{
    if (addresses.isEmpty())
        throw net::HttpError(net::HttpFailure::Network, QStringLiteral("no such host: ") + host);
    QList<QHostAddress> out;
    for (const QString& a : addresses)
        out.append(QHostAddress(a));
    co_return out;
}
} // namespace

net::ResilientDns::SystemLookup fixedLookup(QMap<QString, QStringList> table)
{
    return [table](QString host) { return answerFrom(table.value(host), host); };
}

namespace {
QCoro::Task<QList<QHostAddress>> hangUntil(HeldValue<bool> released, QString host)
{
    const auto release = released.wait();
    co_await release;
    throw net::HttpError(net::HttpFailure::Network, QStringLiteral("lookup given up: ") + host);
}
} // namespace

HangingLookup::~HangingLookup()
{
    m_released.give(true);
}

net::ResilientDns::SystemLookup HangingLookup::lookup() const
{
    // The function shares the held value instead of pointing at this object, so it may outlive it;
    // a lookup started after that fails at once.
    return [released = m_released](QString host) { return hangUntil(released, std::move(host)); };
}

std::unique_ptr<net::ResilientDns> scriptedDns(net::ResilientDns::SystemLookup lookup, QStringList dohEndpoints)
{
    net::ResilientDns::Settings settings;
    settings.systemLookup = std::move(lookup);
    settings.dohEndpoints = std::move(dohEndpoints);
    settings.trust = testTrust();
    return std::make_unique<net::ResilientDns>(std::move(settings));
}

net::HttpClientOptions testClientOptions(net::ResilientDns* dns)
{
    net::HttpClientOptions options;
    options.trust = testTrust();
    options.dns = dns;
    options.useEnvironmentProxy = false;
    return options;
}

} // namespace testing_support
