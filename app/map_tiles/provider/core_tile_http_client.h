#pragma once

#include "map_tiles/provider/tile_http_client.h"

#include <QSet>

namespace net {
class HttpClient;
} // namespace net

namespace maps {

/// The map layer's HTTP client over the application's one HTTP stack (libcurl, shared trust store,
/// resilient resolver). A cancelled token aborts its exchange at once.
class CoreTileHttpClient final : public TileHttpClient {
public:
    explicit CoreTileHttpClient(std::shared_ptr<net::HttpClient> http);
    ~CoreTileHttpClient() override;

    QCoro::Task<TileHttpResponse> get(TileHttpRequest request) override;
    void close() override;
    [[nodiscard]] bool isClosed() const { return *m_closed; }

private:
    std::shared_ptr<net::HttpClient> m_http;
    std::shared_ptr<QSet<core::CancellationToken*>> m_inFlight;
    std::shared_ptr<bool> m_closed;
};

/// Installs the application's HTTP client as the one network tile providers make for themselves.
void installCoreTileHttpClient();

} // namespace maps
