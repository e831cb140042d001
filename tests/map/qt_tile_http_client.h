#pragma once

#include "map_tiles/provider/tile_http_client.h"

#include <QNetworkAccessManager>

#include <memory>

namespace map_testing {

/// A stand-in for the application's HTTP client in tests: a `QNetworkAccessManager` behind the
/// map layer's byte-fetching interface, with the same contract (any status answered, deadline,
/// body limit, no redirects).
class QtTileHttpClient final : public maps::TileHttpClient {
public:
    QtTileHttpClient();
    ~QtTileHttpClient() override;

    QCoro::Task<maps::TileHttpResponse> get(maps::TileHttpRequest request) override;
    void close() override;

    [[nodiscard]] bool isClosed() const { return m_closed; }

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
    bool m_closed = false;
};

} // namespace map_testing
