#pragma once

// Building blocks for tests of code that talks HTTP(S) to the fake servers: a trust store that
// holds the test certificate authority (added the way the built-in roots are), and resolvers
// whose "system" answers are scripted.

#include "net/http_client.h"
#include "net/resilient_dns.h"

#include "support/held_value.h"

#include <QHostAddress>
#include <QMap>
#include <QStringList>

#include <memory>

namespace testing_support {

/// Platform roots, the built-in roots and the test authority of the fake HTTPS servers.
std::shared_ptr<net::TlsTrust> testTrust();

/// A system resolver that answers from a table; unknown hosts fail.
net::ResilientDns::SystemLookup fixedLookup(QMap<QString, QStringList> table);
/// A system resolver that does not answer while it lives: its end fails every lookup still
/// waiting, so none is left parked when the test is over. Declare it after the test clock.
class HangingLookup {
public:
    HangingLookup() = default;
    ~HangingLookup();
    HangingLookup(const HangingLookup&) = delete;
    HangingLookup& operator=(const HangingLookup&) = delete;

    [[nodiscard]] net::ResilientDns::SystemLookup lookup() const;

private:
    HeldValue<bool> m_released;
};

/// A resolver over a scripted system lookup and the given DNS-over-HTTPS endpoints (none by
/// default, so nothing ever leaves the machine).
std::unique_ptr<net::ResilientDns> scriptedDns(net::ResilientDns::SystemLookup lookup, QStringList dohEndpoints = {});

/// Client options trusting the test authority, with an optional resolver and no proxy.
net::HttpClientOptions testClientOptions(net::ResilientDns* dns = nullptr);

} // namespace testing_support
