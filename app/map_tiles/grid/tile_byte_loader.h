#pragma once

#include "base/cancellation.h"
#include "map_tiles/cache/disk_cache.h"
#include "map_tiles/core/tile_key.h"
#include "map_tiles/provider/vector_tile_provider.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace maps {

/// The answer of a byte load.
struct TileBytesResult {
    enum class Kind { loaded, absent, unavailable };

    Kind kind = Kind::unavailable;
    /// The tile's bytes (never empty) for `loaded`.
    QByteArray bytes;
    /// The bytes or the absent mark came from an expired disk copy.
    bool stale = false;
    /// The bytes came from the disk cache, not from the source just now.
    bool fromDisk = false;

    [[nodiscard]] static TileBytesResult loaded(QByteArray bytes, bool stale, bool fromDisk = false)
    {
        return {Kind::loaded, std::move(bytes), stale, fromDisk};
    }
    [[nodiscard]] static TileBytesResult absent(bool stale) { return {Kind::absent, {}, stale, false}; }
    [[nodiscard]] static TileBytesResult unavailable() { return {Kind::unavailable, {}, false, false}; }
};

/// Gets a store's tile bytes: a fresh disk copy first, then an expired one (served at once and
/// marked stale), then the provider. Keeps the failure times that throttle repeated requests.
class TileByteLoader final : public std::enable_shared_from_this<TileByteLoader> {
public:
    static constexpr qint64 kErrorRetryDelayMs = 15000;

    using IsDisposed = std::function<bool()>;

    TileByteLoader(VectorTileProviderPtr provider, PendingByteCache diskCache);

    QCoro::Task<TileBytesResult> load(TileKey key, core::CancellationTokenPtr token, IsDisposed isDisposed);
    /// Revalidates a tile whose bytes the store shows now; none when nothing changed or no
    /// refresh ran (one already running, or the last failed less than 15 s ago).
    QCoro::Task<std::optional<TileBytesResult>> refresh(TileKey key, QByteArray currentBytes, core::CancellationTokenPtr token,
                                                        IsDisposed isDisposed);
    /// The expired disk copy's bytes; none without a cache, with a fresh copy or with no copy.
    QCoro::Task<std::optional<QByteArray>> expiredBytes(TileKey key);
    /// Removes the key's disk copy (it did not decode), so the next load asks the provider.
    QCoro::Task<> discardDiskCopy(TileKey key);

    [[nodiscard]] bool throttled(const TileKey& key) const;
    void noteFailure(const TileKey& key);
    void noteSuccess(const TileKey& key);
    [[nodiscard]] QString cacheKeyOf(const TileKey& key) const;
    void dispose();

    [[nodiscard]] const VectorTileProviderPtr& provider() const { return m_provider; }

private:
    [[nodiscard]] bool recent(const std::unordered_map<TileKey, qint64>& times, const TileKey& key) const;
    void write(const ByteCachePtr& cache, const TileKey& key, QByteArray bytes) const;

    VectorTileProviderPtr m_provider;
    PendingByteCache m_diskCache;
    std::unordered_map<TileKey, qint64> m_loadFailures;
    std::unordered_set<TileKey> m_revalidating;
    std::unordered_map<TileKey, qint64> m_refreshFailures;
};

} // namespace maps
