/*
 * Builds HTTP clients that resolve names through the one ResilientDns instance, and keeps one such
 * client for maps.
 */
#include "net/desktop_http.h"

#include "net/resilient_dns.h"

namespace net {

std::shared_ptr<HttpClient> createDesktopHttpClient(qint64 connectTimeoutMs, std::shared_ptr<HttpClient> transport)
{
    if (transport) {
        transport->setConnectTimeoutMs(connectTimeoutMs);
        return transport;
    }
    HttpClientOptions options;
    options.connectTimeoutMs = connectTimeoutMs; // the trust store: the application's, at the first request
    options.dns = &ResilientDns::instance();
    return std::make_shared<HttpClient>(options);
}

std::shared_ptr<HttpClient> mapHttpClient()
{
    // The static holds its own reference, so the client and its kept connections outlast each
    // caller.
    static std::shared_ptr<HttpClient> shared = createDesktopHttpClient(10000);
    return shared;
}

} // namespace net
