#pragma once

#include "base/async.h"
#include "map_tiles/cache/lru_cache.h"
#include "map_tiles/logger.h"
#include "map_tiles/provider/pmtiles/pmtiles_format.h"
#include "map_tiles/provider/tile_http_client.h"
#include "map_tiles/provider/vector_tile_provider.h"

#include <QHash>

#include <optional>

namespace maps {

/// A host that ignored a range request and answered less than the asked range.
/// Shown as "RangeNotSupported: <message>".
class RangeNotSupportedException final : public std::runtime_error {
public:
    explicit RangeNotSupportedException(const QString& message)
        : std::runtime_error(("RangeNotSupported: " + message).toStdString())
        , m_message(message)
    {
    }
    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};

/// Reads tiles out of one PMTiles (version 3) archive on a web server with range requests: the
/// header and root directory once at opening, leaf directories on demand (kept in a small LRU),
/// then the tile's bytes, handed on as stored.
class PmTilesVectorTileProvider final : public VectorTileProvider {
public:
    static constexpr qint64 kFirstReadBytes = 16384;
    static constexpr int kRetries = 2;
    static constexpr int kLeafCacheEntries = 32;
    static constexpr qint64 kLeafCacheCost = 2097152;
    static constexpr qint64 kLeafEntryCost = 48;
    static constexpr qint64 kRequestTimeoutMs = 30000;

    /// Opens the archive at `address` (without the "pmtiles://" prefix) through the style
    /// reader's client, which it does not own. Throws `PmTilesException`,
    /// `RangeNotSupportedException` or `TileHttpError`; opening makes no retries.
    static QCoro::Task<std::shared_ptr<PmTilesVectorTileProvider>> open(QString address, TileHttpClientPtr client,
                                                                        std::optional<int> maxzoom = std::nullopt,
                                                                        std::optional<int> minzoom = std::nullopt,
                                                                        QHash<QString, QString> headers = {}, LoggerPtr logger = nullptr);

    ~PmTilesVectorTileProvider() override;

    [[nodiscard]] int minzoom() const override { return m_minzoom; }
    [[nodiscard]] int maxzoom() const override { return m_maxzoom; }
    [[nodiscard]] QString cacheKey() const override { return QStringLiteral("pmtiles:") + m_state->address; }
    [[nodiscard]] const PmTilesHeader& header() const { return m_state->header; }

    QCoro::Task<TileResponse> load(TileKey key, core::CancellationTokenPtr token) override;
    void dispose() override;

    /// One range read: 206 answers the body; a 200 answer is cut to the range (or taken whole for a
    /// small archive when `tolerateShort`); 416 with `tolerateShort` asks again without a range.
    static QCoro::Task<QByteArray> fetch(TileHttpClientPtr client, QString address, HttpHeaders headers, qint64 offset, qint64 length,
                                         bool tolerateShort = false);

private:
    using DirectoryPtr = std::shared_ptr<const PmTilesDirectory>;

    struct State {
        QString address;
        HttpHeaders headers;
        PmTilesHeader header;
        LoggerPtr logger;
        TileHttpClientPtr client;
        DirectoryPtr root;
        LruCache<qint64, DirectoryPtr> leaves {kLeafCacheEntries, [](const DirectoryPtr& d) { return kLeafEntryCost * qint64(d->entries.size()); },
                                               kLeafCacheCost};
        core::SingleFlight<qint64, DirectoryPtr> leafFlights;
        bool disposed = false;
    };

    PmTilesVectorTileProvider(std::shared_ptr<State> state, int minzoom, int maxzoom);

    static QCoro::Task<TileResponse> loadTile(std::shared_ptr<State> state, quint64 tileId, std::shared_ptr<core::JoinedCancellationToken> token);
    static QCoro::Task<std::optional<QByteArray>> fetchRetrying(std::shared_ptr<State> state, qint64 offset, qint64 length,
                                                                core::CancellationTokenPtr token);
    static QCoro::Task<DirectoryPtr> leafDirectory(std::shared_ptr<State> state, PmTilesEntry entry);
    static QCoro::Task<DirectoryPtr> readLeaf(std::shared_ptr<State> state, PmTilesEntry entry);
    static DirectoryPtr decodeDirectory(const State& state, const QByteArray& bytes);

    std::shared_ptr<State> m_state;
    int m_minzoom;
    int m_maxzoom;
    core::SingleFlight<quint64, TileResponse> m_tileFlights;
};

} // namespace maps
