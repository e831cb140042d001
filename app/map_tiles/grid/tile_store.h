#pragma once

#include "base/async.h"
#include "map_tiles/cache/lru_cache.h"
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

/// What a vector and a raster store share: the memory cache of decoded values, the byte loader,
/// one flight per key, the retry of a broken fresh disk copy and the refresh of stale copies in
/// the background. `Derived` decodes bytes into a `Value` (empty when they do not decode) and
/// keeps its own record of absent tiles through the hooks it declares (see the two stores).
template <typename Derived, typename Value>
class CachedTileStore : public std::enable_shared_from_this<Derived> {
public:
    using MemoryCache = LruCache<TileKey, Value>;

    CachedTileStore(const CachedTileStore&) = delete;
    CachedTileStore& operator=(const CachedTileStore&) = delete;

    /// Refreshes in the background when the disk copy has expired.
    void revalidateIfStale(const TileKey& key);
    void dispose();

    /// Called with a key whose tile a background refresh changed.
    std::function<void(const TileKey&)> onRefreshed;

    [[nodiscard]] MemoryCache& memoryCache() { return *m_memory; }
    [[nodiscard]] TileByteLoader& byteLoader() { return *m_loader; }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }

protected:
    CachedTileStore(VectorTileProviderPtr provider, PendingByteCache diskCache, std::shared_ptr<MemoryCache> memory, LoggerPtr logger);
    ~CachedTileStore() = default;

    /// The value of one flight for `key` (the caller has looked in the memory cache already).
    QCoro::Task<Value> obtainValue(TileKey key, core::CancellationTokenPtr token, int priority);

    LoggerPtr m_logger;
    std::shared_ptr<MemoryCache> m_memory;
    std::shared_ptr<TileByteLoader> m_loader;
    bool m_disposed = false;

private:
    QCoro::Task<Value> load(TileKey key, int priority, core::CancellationTokenPtr token);
    QCoro::Task<> backgroundRefresh(TileKey key, QByteArray previous, int priority);
    QCoro::Task<> revalidate(TileKey key);
    void startRefresh(const TileKey& key, const QByteArray& previous, int priority);
    [[nodiscard]] TileByteLoader::IsDisposed disposedCheck();
    [[nodiscard]] Derived& derived() { return static_cast<Derived&>(*this); }

    core::SingleFlight<TileKey, Value> m_loads;
    core::CancellationTokenPtr m_ownToken = core::CancellationToken::create();
};

/// Serves one vector source's prepared tiles: from the shared memory cache, else bytes through
/// the byte loader, prepared on the executor; stale copies are refreshed in the background.
class TileStore final : public CachedTileStore<TileStore, PreparedTilePtr> {
public:
    static constexpr int kMemoryEntries = 256;

    static std::shared_ptr<TileStore> create(PendingByteCache diskCache, std::shared_ptr<TilePrepareExecutor> executor, UsedLayers usedLayers,
                                             VectorTileProviderPtr provider, int tileOffset = -1, qint64 memoryCacheBytes = kDefaultMemoryCacheBytes,
                                             LoggerPtr logger = nullptr);

    [[nodiscard]] std::optional<TileKey> dataKeyFor(const TileKey& display) const;
    /// The prepared tile, or null (failure, throttled, cancelled, disposed).
    QCoro::Task<PreparedTilePtr> obtain(TileKey key, core::CancellationTokenPtr token, int priority);
    [[nodiscard]] PreparedTilePtr peek(const TileKey& key);
    [[nodiscard]] PreparedTilePtr peekWithAncestors(const TileKey& key);

    [[nodiscard]] const QString& memorySignature() const { return m_signature; }

    /// The provider's cache key, then each used layer in text order: "|name:" and "*" or the
    /// sorted property keys joined by ",".
    [[nodiscard]] static QString memorySignatureOf(const QString& cacheKey, const UsedLayers& usedLayers);

private:
    friend class CachedTileStore<TileStore, PreparedTilePtr>;

    TileStore(PendingByteCache diskCache, std::shared_ptr<TilePrepareExecutor> executor, UsedLayers usedLayers, VectorTileProviderPtr provider,
              int tileOffset, QString signature, std::shared_ptr<PreparedTileCache> memory, LoggerPtr logger);

    // Hooks of the shared store. Preparing runs on the executor, where a cancelled token ends it.
    static constexpr bool kDecodeStopsOnCancel = true;
    static constexpr const char* kRefreshName = "tile revalidation";
    QCoro::Task<PreparedTilePtr> decode(const TileKey& key, const QByteArray& bytes, core::CancellationTokenPtr token, int priority);
    static bool isUsable(const PreparedTilePtr& tile) { return tile != nullptr; }
    /// Absent tiles are kept in the memory cache as empty prepared tiles.
    PreparedTilePtr loadedAbsent(const TileKey& key);
    void refreshedUnavailable(const TileKey& key) { m_memory->remove(key); }
    void refreshedAbsent(const TileKey& key);
    void refreshedLoaded(const TileKey&) { }

    VectorTileProviderPtr m_provider;
    std::shared_ptr<TilePrepareExecutor> m_executor;
    UsedLayers m_usedLayers;
    int m_tileOffset;
    QString m_signature;
};

/// One raster tile handed out: the receiver's own copy of the image.
struct RasterTile {
    TileKey key;
    QImage image;
};

/// Serves one raster source's decoded images, like `TileStore` does for vector tiles.
class RasterTileStore final : public CachedTileStore<RasterTileStore, QImage> {
public:
    static constexpr int kMemoryEntries = 128;

    static std::shared_ptr<RasterTileStore> create(PendingByteCache diskCache, RasterTileSource source,
                                                   qint64 memoryCacheBytes = kDefaultMemoryCacheBytes, LoggerPtr logger = nullptr);

    [[nodiscard]] std::optional<TileKey> dataKeyFor(const TileKey& display) const;
    QCoro::Task<std::optional<RasterTile>> obtain(TileKey key, core::CancellationTokenPtr token);
    [[nodiscard]] std::optional<RasterTile> peek(const TileKey& key);
    [[nodiscard]] std::optional<RasterTile> peekWithAncestors(const TileKey& key);
    [[nodiscard]] bool knownAbsent(const TileKey& key) const { return m_knownAbsent.count(key) != 0; }

    /// Empties every raster memory cache of the process.
    static void clearMemoryCaches();

    /// Decodes the first frame of an encoded image (gzip-unpacked first when it looks gzipped);
    /// a null image when it cannot be decoded.
    [[nodiscard]] static QImage decodeImage(const QByteArray& bytes);

private:
    friend class CachedTileStore<RasterTileStore, QImage>;

    RasterTileStore(PendingByteCache diskCache, RasterTileSource source, std::shared_ptr<RasterImageCache> memory, LoggerPtr logger);

    // Hooks of the shared store. Decoding is immediate: a tile that does not decode failed,
    // cancelled or not.
    static constexpr bool kDecodeStopsOnCancel = false;
    static constexpr const char* kRefreshName = "raster tile revalidation";
    QCoro::Task<QImage> decode(const TileKey& key, const QByteArray& bytes, core::CancellationTokenPtr token, int priority);
    static bool isUsable(const QImage& image) { return !image.isNull(); }
    /// Absent tiles are remembered apart from the memory cache.
    QImage loadedAbsent(const TileKey& key);
    void refreshedUnavailable(const TileKey& key) { m_knownAbsent.erase(key); }
    void refreshedAbsent(const TileKey& key);
    void refreshedLoaded(const TileKey& key) { m_knownAbsent.erase(key); }

    RasterTileSource m_source;
    std::unordered_set<TileKey> m_knownAbsent;
};

extern template class CachedTileStore<TileStore, PreparedTilePtr>;
extern template class CachedTileStore<RasterTileStore, QImage>;

} // namespace maps
