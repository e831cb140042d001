/*
 * Builds the desktop `HttpClient` with the app's TLS context and the shared resolver, or only sets
 * the connect timeout on a transport the caller passes in.
 */
#include "core/net/desktop_http.h"

#include "core/net/resilient_dns.h"
#include "core/net/tls_trust.h"

namespace core {

std::shared_ptr<HttpClient> createDesktopHttpClient(qint64 connectTimeoutMs, std::shared_ptr<HttpClient> transport)
{
    if (transport) {
        transport->setConnectTimeoutMs(connectTimeoutMs);
        return transport;
    }
    HttpClientOptions options;
    options.connectTimeoutMs = connectTimeoutMs;
    options.trust = appTlsContext();
    options.dns = &ResilientDns::instance();
    return std::make_shared<HttpClient>(options);
}

std::shared_ptr<HttpClient> mapHttpClient()
{
    // Built on the first call, then shared by later callers.
    static std::shared_ptr<HttpClient> shared = createDesktopHttpClient(10000);
    return shared;
}

} // namespace core
