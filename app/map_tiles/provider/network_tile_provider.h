#pragma once

#include "base/async.h"
#include "map_tiles/logger.h"
#include "map_tiles/provider/tile_http_client.h"
#include "map_tiles/provider/vector_tile_provider.h"

#include <QHash>

namespace maps {

/// Fetches tiles from an address template ("{z}", "{x}", "{y}") over HTTP, joining concurrent
/// requests for one address and retrying failures twice (after 250 ms and 500 ms).
class NetworkVectorTileProvider final : public VectorTileProvider {
public:
    /// Every request must end within this; a stalled host then counts as a failed attempt.
    static constexpr qint64 kRequestTimeoutMs = 30000;
    static constexpr int kRetries = 2;

    /// Makes and owns its own HTTP client of the installed kind unless one is given.
    NetworkVectorTileProvider(QString urlTemplate, int maxzoom, int minzoom, QHash<QString, QString> headers = {}, TileHttpClientPtr client = nullptr,
                              LoggerPtr logger = nullptr);
    ~NetworkVectorTileProvider() override;

    [[nodiscard]] int minzoom() const override { return m_minzoom; }
    [[nodiscard]] int maxzoom() const override { return m_maxzoom; }
    [[nodiscard]] QString cacheKey() const override { return m_state->urlTemplate; }
    [[nodiscard]] const QString& urlTemplate() const { return m_state->urlTemplate; }

    QCoro::Task<TileResponse> load(TileKey key, core::CancellationTokenPtr token) override;
    void dispose() override;

    /// The template with every "{z}", "{x}" and "{y}" replaced by the key's numbers.
    [[nodiscard]] QString urlFor(const TileKey& key) const;

private:
    // What a running load needs; it outlives the provider when a load is still on the wire.
    struct State {
        QString urlTemplate;
        HttpHeaders headers;
        LoggerPtr logger;
        TileHttpClientPtr client;
        bool disposed = false;
    };

    static QCoro::Task<TileResponse> loadAddress(std::shared_ptr<State> state, QString address, std::shared_ptr<core::JoinedCancellationToken> token);

    std::shared_ptr<State> m_state;
    int m_maxzoom;
    int m_minzoom;
    core::SingleFlight<QString, TileResponse> m_flights;
};

/// Request headers from a text map, in a stable order.
[[nodiscard]] HttpHeaders toHttpHeaders(const QHash<QString, QString>& headers);

} // namespace maps
