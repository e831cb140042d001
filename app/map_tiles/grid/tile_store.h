#pragma once

#include "map_tiles/cache/lru_cache.h"
#include "map_tiles/core/single_flight.h"
#include "map_tiles/grid/tile_byte_loader.h"
#include "map_tiles/logger.h"
#include "map_tiles/pipeline/executor/tile_prepare_executor.h"
#include "map_tiles/pipeline/prepared_tile.h"

#include <QImage>

#include <functional>
#include <memory>
#include <unordered_set>

namespace maps {

using PreparedTileCache = LruCache<TileKey, PreparedTilePtr>;
using RasterImageCache = LruCache<TileKey, QImage>;

/// The memory budget of a store's cache in the application: 24 MiB.
inline constexpr qint64 kDefaultMemoryCacheBytes = 24 * 1024 * 1024;

/// Serves one vector source's prepared tiles: from the shared memory cache, else bytes through
/// the byte loader, prepared on the executor; stale copies are refreshed in the background.
class TileStore final : public std::enable_shared_from_this<TileStore> {
public:
    static constexpr int kMemoryEntries = 256;

    static std::shared_ptr<TileStore> create(PendingByteCache diskCache, std::shared_ptr<TilePrepareExecutor> executor,
        UsedLayers usedLayers, VectorTileProviderPtr provider, int tileOffset = -1,
        qint64 memoryCacheBytes = kDefaultMemoryCacheBytes, Logger* logger = nullptr);

    [[nodiscard]] std::optional<TileKey> dataKeyFor(const TileKey& display) const;
    /// The prepared tile, or null (failure, throttled, cancelled, disposed).
    QCoro::Task<PreparedTilePtr> obtain(TileKey key, CancellationTokenPtr token, int priority);
    [[nodiscard]] PreparedTilePtr peek(const TileKey& key);
    [[nodiscard]] PreparedTilePtr peekWithAncestors(const TileKey& key);
    /// Refreshes in the background when the disk copy has expired.
    void revalidateIfStale(const TileKey& key);
    void dispose();

    /// Called with a key whose tile a background refresh changed.
    std::function<void(const TileKey&)> onRefreshed;

    [[nodiscard]] PreparedTileCache& memoryCache() { return *m_memory; }
    [[nodiscard]] TileByteLoader& byteLoader() { return *m_loader; }
    [[nodiscard]] const QString& memorySignature() const { return m_signature; }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }

    /// The provider's cache key, then each used layer in text order: "|name:" and "*" or the
    /// sorted property keys joined by ",".
    [[nodiscard]] static QString memorySignatureOf(const QString& cacheKey, const UsedLayers& usedLayers);

private:
    TileStore(PendingByteCache diskCache, std::shared_ptr<TilePrepareExecutor> executor, UsedLayers usedLayers,
        VectorTileProviderPtr provider, int tileOffset, qint64 memoryCacheBytes, Logger* logger);

    QCoro::Task<PreparedTilePtr> load(TileKey key, int priority, CancellationTokenPtr token);
    QCoro::Task<PreparedTilePtr> prepare(const TileKey& key, const QByteArray& bytes, CancellationTokenPtr token, int priority);
    QCoro::Task<> backgroundRefresh(TileKey key, QByteArray previous, int priority);
    QCoro::Task<> revalidate(TileKey key);
    void startRefresh(const TileKey& key, const QByteArray& previous, int priority);

    VectorTileProviderPtr m_provider;
    std::shared_ptr<TilePrepareExecutor> m_executor;
    UsedLayers m_usedLayers;
    int m_tileOffset;
    Logger* m_logger;
    QString m_signature;
    std::shared_ptr<PreparedTileCache> m_memory;
    std::shared_ptr<TileByteLoader> m_loader;
    SingleFlight<TileKey, PreparedTilePtr> m_loads;
    CancellationTokenPtr m_ownToken = CancellationToken::create();
    bool m_disposed = false;
};

/// One raster tile handed out: the receiver's own copy of the image.
struct RasterTile {
    TileKey key;
    QImage image;
};

/// Serves one raster source's decoded images, like `TileStore` does for vector tiles.
class RasterTileStore final : public std::enable_shared_from_this<RasterTileStore> {
public:
    static constexpr int kMemoryEntries = 128;

    static std::shared_ptr<RasterTileStore> create(PendingByteCache diskCache, RasterTileSource source,
        qint64 memoryCacheBytes = kDefaultMemoryCacheBytes, Logger* logger = nullptr);

    [[nodiscard]] std::optional<TileKey> dataKeyFor(const TileKey& display) const;
    QCoro::Task<std::optional<RasterTile>> obtain(TileKey key, CancellationTokenPtr token);
    [[nodiscard]] std::optional<RasterTile> peek(const TileKey& key);
    [[nodiscard]] std::optional<RasterTile> peekWithAncestors(const TileKey& key);
    [[nodiscard]] bool knownAbsent(const TileKey& key) const { return m_knownAbsent.count(key) != 0; }
    void revalidateIfStale(const TileKey& key);
    void dispose();

    /// Empties every raster memory cache of the process.
    static void clearMemoryCaches();

    std::function<void(const TileKey&)> onRefreshed;

    [[nodiscard]] RasterImageCache& memoryCache() { return *m_memory; }
    [[nodiscard]] TileByteLoader& byteLoader() { return *m_loader; }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }

    /// Decodes the first frame of an encoded image (gzip-unpacked first when it looks gzipped);
    /// a null image when it cannot be decoded.
    [[nodiscard]] static QImage decodeImage(const QByteArray& bytes);

private:
    RasterTileStore(PendingByteCache diskCache, RasterTileSource source, qint64 memoryCacheBytes, Logger* logger);

    QCoro::Task<std::optional<QImage>> load(TileKey key, CancellationTokenPtr token);
    QCoro::Task<> backgroundRefresh(TileKey key, QByteArray previous);
    QCoro::Task<> revalidate(TileKey key);
    void startRefresh(const TileKey& key, const QByteArray& previous);

    RasterTileSource m_source;
    Logger* m_logger;
    std::shared_ptr<RasterImageCache> m_memory;
    std::shared_ptr<TileByteLoader> m_loader;
    SingleFlight<TileKey, std::optional<QImage>> m_loads;
    std::unordered_set<TileKey> m_knownAbsent;
    CancellationTokenPtr m_ownToken = CancellationToken::create();
    bool m_disposed = false;
};

} // namespace maps
