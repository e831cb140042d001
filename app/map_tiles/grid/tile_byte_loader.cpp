/*
 * Fetches a tile's raw bytes from disk or the provider and remembers recent failures. An empty
 * byte array on disk marks a tile the source does not have, so absence is cached like data. Loads
 * and refreshes time their failures apart: a failed refresh does not throttle loads. A load notes
 * its own failure, but the caller reports success, once the bytes have decoded. The coroutines
 * hold a shared pointer to the loader while suspended, so it must be owned by a shared_ptr.
 */
#include "map_tiles/grid/tile_byte_loader.h"

#include "base/async.h"
#include "base/clock.h"

namespace maps {

namespace {
qint64 nowMs()
{
    // Monotonic time keeps the retry delay right when the wall clock is changed.
    return core::Clock::current().monotonicMs();
}
} // namespace

TileByteLoader::TileByteLoader(VectorTileProviderPtr provider, PendingByteCache diskCache)
    : m_provider(std::move(provider))
    , m_diskCache(std::move(diskCache))
{
}

QString TileByteLoader::cacheKeyOf(const TileKey& key) const
{
    // For a provider key "base", zoom 5, x 10 and y 12 this gives "base/5/10/12".
    return QStringLiteral("%1/%2/%3/%4").arg(m_provider->cacheKey()).arg(key.z()).arg(key.x()).arg(key.y());
}

bool TileByteLoader::recent(const std::unordered_map<TileKey, qint64>& times, const TileKey& key) const
{
    auto it = times.find(key);
    // A failure noted at 100000 ms counts as recent up to 114999 and no longer at 115000. A key
    // without an entry is not recent.
    return it != times.end() && nowMs() - it->second < kErrorRetryDelayMs;
}

bool TileByteLoader::throttled(const TileKey& key) const
{
    return recent(m_loadFailures, key);
}

void TileByteLoader::noteFailure(const TileKey& key)
{
    m_loadFailures[key] = nowMs();
}

void TileByteLoader::noteSuccess(const TileKey& key)
{
    m_loadFailures.erase(key);
}

void TileByteLoader::write(const ByteCachePtr& cache, const TileKey& key, QByteArray bytes) const
{
    // The put is not awaited, so a slow disk does not hold up the tile. Without a cache nothing is
    // written.
    if (cache)
        core::fireAndForget(cache->put(cacheKeyOf(key), std::move(bytes)), QStringLiteral("tile cache write"));
}

QCoro::Task<TileBytesResult> TileByteLoader::load(TileKey key, core::CancellationTokenPtr token, IsDisposed isDisposed)
{
    auto self = shared_from_this();
    const QString cacheKey = cacheKeyOf(key);
    const ByteCachePtr cache = co_await m_diskCache;
    auto gone = [&] { return (isDisposed && isDisposed()) || core::isCancelled(token); };
    if (gone())
        co_return TileBytesResult::unavailable();

    if (cache) {
        const auto fresh = co_await cache->get(cacheKey);
        if (gone())
            co_return TileBytesResult::unavailable();
        if (fresh)
            co_return fresh->isEmpty() ? TileBytesResult::absent(false) : TileBytesResult::loaded(*fresh, false, true);
        const auto old = co_await cache->getStale(cacheKey);
        if (gone())
            co_return TileBytesResult::unavailable();
        // Stale is true here, which tells the store to start a refresh after it has served the old
        // copy.
        if (old)
            co_return old->isEmpty() ? TileBytesResult::absent(true) : TileBytesResult::loaded(*old, true, true);
    }

    const TileResponse response = co_await m_provider->load(key, token);
    const bool disposed = isDisposed && isDisposed();
    switch (response.kind) {
    case TileResponse::Kind::data:
        // Written before the disposed check takes effect, so a finished download reaches the disk
        // even when its store is gone.
        write(cache, key, response.bytes);
        co_return disposed ? TileBytesResult::unavailable() : TileBytesResult::loaded(response.bytes, false);
    case TileResponse::Kind::notFound:
        write(cache, key, QByteArray());
        co_return disposed ? TileBytesResult::unavailable() : TileBytesResult::absent(false);
    case TileResponse::Kind::error: {
        noteFailure(key);
        // Another writer may have stored a copy meanwhile.
        std::optional<QByteArray> copy;
        if (cache)
            copy = co_await cache->getStale(cacheKey);
        if ((isDisposed && isDisposed()) || !copy)
            co_return TileBytesResult::unavailable();
        // Reported as not stale although it may have expired: the store then starts no refresh
        // against a source that has just failed.
        co_return copy->isEmpty() ? TileBytesResult::absent(false) : TileBytesResult::loaded(*copy, false, true);
    }
    // A cancelled request notes no failure, so the next one is not throttled.
    case TileResponse::Kind::cancelled:
        break;
    }
    co_return TileBytesResult::unavailable();
}

QCoro::Task<std::optional<TileBytesResult>> TileByteLoader::refresh(TileKey key, QByteArray currentBytes, core::CancellationTokenPtr token,
                                                                    IsDisposed isDisposed)
{
    auto self = shared_from_this();
    if (recent(m_refreshFailures, key) || m_revalidating.count(key))
        co_return std::nullopt;
    // No co_await stands between the check above and this insert, so two refreshes of one key
    // cannot both pass.
    m_revalidating.insert(key);
    // Clears the running mark on every way out, exceptions included. It is declared after self and
    // so destroyed before it, while the loader still exists.
    struct Leave {
        TileByteLoader* loader;
        TileKey key;
        ~Leave() { loader->m_revalidating.erase(key); }
    } leave {this, key};

    const TileResponse response = co_await m_provider->load(key, token);
    const ByteCachePtr cache = co_await m_diskCache;
    const bool disposed = isDisposed && isDisposed();
    switch (response.kind) {
    case TileResponse::Kind::data:
        write(cache, key, response.bytes);
        m_loadFailures.erase(key);
        m_refreshFailures.erase(key);
        // The same bytes again are no change: the store need not decode them or notify anyone.
        if (disposed || response.bytes == currentBytes)
            co_return std::nullopt;
        co_return TileBytesResult::loaded(response.bytes, false);
    case TileResponse::Kind::notFound:
        write(cache, key, QByteArray());
        m_loadFailures.erase(key);
        m_refreshFailures.erase(key);
        if (disposed || currentBytes.isEmpty())
            co_return std::nullopt;
        co_return TileBytesResult::absent(false);
    case TileResponse::Kind::error:
        // Goes to the refresh times only, so the tile on show stays loadable while further
        // refreshes wait.
        m_refreshFailures[key] = nowMs();
        co_return TileBytesResult::unavailable();
    case TileResponse::Kind::cancelled:
        break;
    }
    co_return TileBytesResult::unavailable();
}

QCoro::Task<std::optional<QByteArray>> TileByteLoader::expiredBytes(TileKey key)
{
    auto self = shared_from_this();
    const ByteCachePtr cache = co_await m_diskCache;
    if (!cache)
        co_return std::nullopt;
    const QString cacheKey = cacheKeyOf(key);
    const std::optional<QByteArray> fresh = co_await cache->get(cacheKey);
    if (fresh)
        co_return std::nullopt;
    co_return co_await cache->getStale(cacheKey);
}

QCoro::Task<> TileByteLoader::discardDiskCopy(TileKey key)
{
    auto self = shared_from_this();
    const ByteCachePtr cache = co_await m_diskCache;
    if (cache)
        co_await cache->remove(cacheKeyOf(key));
}

void TileByteLoader::dispose()
{
    m_loadFailures.clear();
    m_revalidating.clear();
    m_refreshFailures.clear();
}

} // namespace maps
