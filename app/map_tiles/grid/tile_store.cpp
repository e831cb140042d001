/*
 * Serves decoded map tiles from a memory cache shared across stores, and otherwise loads, decodes
 * and caches them. A store's obtain looks in memory, then at the failure throttle, and only then
 * joins or starts a flight that gets bytes from the loader and passes them to the derived store's
 * decode. An expired copy is served at once while a background refresh asks the source and calls
 * onRefreshed if the tile changed. Since coroutines resume after dispose, they check the disposed
 * flag after waiting and before touching the cache.
 */
#include "map_tiles/grid/tile_store.h"

#include "base/async.h"
#include "map_tiles/core/bounded_image.h"
#include "map_tiles/core/gzip.h"

#include <QHash>

#include <algorithm>

namespace maps {

namespace {

// Prepared tiles are shared by every store of one memory signature, decoded images by every
// raster store of one source; both live for the rest of the process.
QHash<QString, std::shared_ptr<PreparedTileCache>>& vectorCaches()
{
    static QHash<QString, std::shared_ptr<PreparedTileCache>> caches;
    return caches;
}

QHash<QString, std::shared_ptr<RasterImageCache>>& rasterCaches()
{
    static QHash<QString, std::shared_ptr<RasterImageCache>> caches;
    return caches;
}

// Counts four bytes a pixel: a 256 x 256 image costs 262144 bytes, so the default 24 MiB holds 96
// of them, fewer than the 128 entries allowed. The cast comes first so that the product is
// computed in 64 bits.
qint64 imageCost(const QImage& image)
{
    return qint64(image.width()) * image.height() * 4;
}

/// The process's cache under `key`, made on first use; its budget becomes `maxCost`.
template <typename Cache, typename MakeCache>
std::shared_ptr<Cache> sharedCache(QHash<QString, std::shared_ptr<Cache>>& caches, const QString& key, qint64 maxCost, MakeCache make)
{
    std::shared_ptr<Cache> cache = caches.value(key);
    if (!cache) {
        cache = make();
        caches.insert(key, cache);
    }
    // Also runs for a cache that exists already, so the store created last sets the budget for all
    // stores that share it.
    cache->setMaxCost(maxCost);
    return cache;
}

} // namespace

// ---- what both stores share ----

template <typename Derived, typename Value>
CachedTileStore<Derived, Value>::CachedTileStore(VectorTileProviderPtr provider, PendingByteCache diskCache, std::shared_ptr<MemoryCache> memory,
                                                 LoggerPtr logger)
    : m_logger(loggerOrConsole(std::move(logger)))
    , m_memory(std::move(memory))
    , m_loader(std::make_shared<TileByteLoader>(std::move(provider), std::move(diskCache)))
{
}

template <typename Derived, typename Value>
TileByteLoader::IsDisposed CachedTileStore<Derived, Value>::disposedCheck()
{
    // A weak pointer, so that a check held by a long request does not keep the store alive. A
    // store that no longer exists counts as disposed.
    const std::weak_ptr<Derived> weak = this->shared_from_this();
    return [weak] {
        auto s = weak.lock();
        return !s || s->m_disposed;
    };
}

template <typename Derived, typename Value>
QCoro::Task<Value> CachedTileStore<Derived, Value>::obtainValue(TileKey key, core::CancellationTokenPtr token, int priority)
{
    // Named locals, not temporaries inside the co_await: g++ 12 destroys such temporaries twice.
    typename core::SingleFlight<TileKey, Value>::Operation operation = [self = this->shared_from_this(), key,
                                                                        priority](std::shared_ptr<core::JoinedCancellationToken> joined) {
        // The flight gets the joined token instead of one caller's own, so a single caller that
        // cancels does not end the work for the others. The captured self keeps the store alive
        // until the operation has run.
        return self->load(key, priority, std::move(joined));
    };
    auto flight = m_loads.run(key, std::move(operation), std::move(token));
    co_return co_await std::move(flight);
}

template <typename Derived, typename Value>
QCoro::Task<Value> CachedTileStore<Derived, Value>::load(TileKey key, int priority, core::CancellationTokenPtr token)
{
    auto self = this->shared_from_this();
    if (m_disposed)
        co_return Value {};
    const TileByteLoader::IsDisposed isDisposed = disposedCheck();
    bool retried = false;
    // Runs at most twice. If a fresh disk copy does not decode, the first pass discards it and
    // sets retried; the second then normally reaches the provider. If that fails to decode too,
    // retried is set and the loop ends with a noted failure.
    while (true) {
        const TileBytesResult bytes = co_await m_loader->load(key, token, isDisposed);
        switch (bytes.kind) {
        case TileBytesResult::Kind::unavailable:
            co_return Value {};
        case TileBytesResult::Kind::absent: {
            Value absent = derived().loadedAbsent(key);
            // The empty previous bytes tell the refresh that the tile was absent, so another "not
            // found" counts as no change.
            if (bytes.stale)
                startRefresh(key, QByteArray(), priority);
            co_return absent;
        }
        case TileBytesResult::Kind::loaded:
            break;
        }
        Value decoded = co_await derived().decode(key, bytes.bytes, token, priority);
        if (m_disposed)
            co_return Value {};
        if (Derived::isUsable(decoded)) {
            m_memory->put(key, decoded);
            // Only now is the key cleared of failures: the loader may have noted one and still
            // returned a disk copy, and bytes that arrive may not decode.
            m_loader->noteSuccess(key);
            if (bytes.stale)
                startRefresh(key, bytes.bytes, priority);
            co_return decoded;
        }
        // Work that stops on cancel failed for no fault of the bytes when everyone went away.
        if (Derived::kDecodeStopsOnCancel && token->isCancelled())
            co_return Value {};
        if (bytes.fromDisk && !bytes.stale && !retried && !token->isCancelled()) {
            // A fresh disk copy that does not decode would stay broken for the cache's whole
            // lifetime: drop it and ask the source once more.
            retried = true;
            co_await m_loader->discardDiskCopy(key);
            if (m_disposed || token->isCancelled())
                co_return Value {};
            continue;
        }
        // Throttles further obtains of this key. For a stale copy the refresh below goes straight
        // to the provider, past the disk copy that did not decode, and lifts the throttle if it
        // brings usable bytes.
        m_loader->noteFailure(key);
        if (bytes.stale)
            startRefresh(key, bytes.bytes, priority);
        co_return Value {};
    }
}

template <typename Derived, typename Value>
void CachedTileStore<Derived, Value>::startRefresh(const TileKey& key, const QByteArray& previous, int priority)
{
    // The coroutine takes key and bytes by value, so the caller's references may end while it is
    // still running.
    core::fireAndForget(backgroundRefresh(key, previous, priority), QString::fromLatin1(Derived::kRefreshName));
}

template <typename Derived, typename Value>
QCoro::Task<> CachedTileStore<Derived, Value>::backgroundRefresh(TileKey key, QByteArray previous, int priority)
{
    // Nobody awaits a refresh for its outcome, so exceptions are caught and logged here.
    auto self = this->shared_from_this();
    try {
        TileByteLoader::IsDisposed isDisposed = disposedCheck();
        // Uses the store's own token: callers that cancel do not stop a refresh, dispose does.
        const auto result = co_await m_loader->refresh(key, previous, m_ownToken, std::move(isDisposed));
        // No result means that nothing changed or that no refresh ran, so the cached value stays
        // and onRefreshed is not called.
        if (!result || m_disposed)
            co_return;
        switch (result->kind) {
        case TileBytesResult::Kind::unavailable:
            // A tile with earlier bytes stays on show when the source fails. Only a remembered
            // absence is forgotten, because the tile may exist after all.
            if (previous.isEmpty())
                derived().refreshedUnavailable(key); // the next obtain tries again
            co_return;
        case TileBytesResult::Kind::absent:
            derived().refreshedAbsent(key);
            break;
        case TileBytesResult::Kind::loaded: {
            Value decoded = co_await derived().decode(key, result->bytes, m_ownToken, priority);
            if (m_disposed)
                co_return;
            // The old value is still in memory at this point, so new bytes that do not decode
            // leave the shown tile as it was.
            if (!Derived::isUsable(decoded)) {
                m_loader->noteFailure(key);
                co_return;
            }
            derived().refreshedLoaded(key);
            m_memory->put(key, decoded);
            m_loader->noteSuccess(key);
            break;
        }
        }
        if (onRefreshed)
            onRefreshed(key);
    } catch (const std::exception& e) {
        m_logger->warn(QStringLiteral("revalidation of %1 failed: %2").arg(key.toString(), QString::fromUtf8(e.what())));
    }
}

template <typename Derived, typename Value>
void CachedTileStore<Derived, Value>::revalidateIfStale(const TileKey& key)
{
    core::fireAndForget(revalidate(key), QString::fromLatin1(Derived::kRefreshName));
}

template <typename Derived, typename Value>
QCoro::Task<> CachedTileStore<Derived, Value>::revalidate(TileKey key)
{
    auto self = this->shared_from_this();
    const auto expired = co_await m_loader->expiredBytes(key);
    // Nothing to do for a fresh copy, no copy or no cache. Empty expired bytes do go on: they are
    // an expired absent mark.
    if (!expired || m_disposed)
        co_return;
    co_await backgroundRefresh(key, *expired, 0);
}

template <typename Derived, typename Value>
void CachedTileStore<Derived, Value>::dispose()
{
    if (m_disposed)
        return;
    // Set before the cancel, so that work which the cancel wakes already sees a disposed store.
    // The memory cache is left alone because other stores may share it.
    m_disposed = true;
    m_ownToken->cancel();
    m_loads.clear();
    m_loader->dispose();
}

// The member templates are defined in this source file and the header declares these instances
// extern, so a further kind of store needs its own line here to link.
template class CachedTileStore<TileStore, PreparedTilePtr>;
template class CachedTileStore<RasterTileStore, QImage>;

// ---- vector tiles ----

QString TileStore::memorySignatureOf(const QString& cacheKey, const UsedLayers& usedLayers)
{
    // Sorted, so that equal layer sets give the same text and share one cache whatever order the
    // container returns. With cache key "src", roads using name and class, and water without a key
    // set, the result is "src|roads:class,name|water:*". An empty key set leaves nothing after the
    // colon and so differs from "*".
    QStringList names = usedLayers.keys();
    std::sort(names.begin(), names.end());
    QString signature = cacheKey;
    for (const QString& name : names) {
        signature += QLatin1Char('|') + name + QLatin1Char(':');
        const auto& wanted = usedLayers.value(name);
        if (!wanted) {
            signature += QLatin1Char('*');
            continue;
        }
        QStringList keys = wanted->values();
        std::sort(keys.begin(), keys.end());
        signature += keys.join(QLatin1Char(','));
    }
    return signature;
}

std::shared_ptr<TileStore> TileStore::create(PendingByteCache diskCache, std::shared_ptr<TilePrepareExecutor> executor, UsedLayers usedLayers,
                                             VectorTileProviderPtr provider, int tileOffset, qint64 memoryCacheBytes, LoggerPtr logger)
{
    // Taken before the provider is moved into the new store. Tiles prepared for other layers or
    // properties get another signature and thus another cache.
    QString signature = memorySignatureOf(provider->cacheKey(), usedLayers);
    auto memory = sharedCache(vectorCaches(), signature, memoryCacheBytes, [memoryCacheBytes] {
        return std::make_shared<PreparedTileCache>(
            kMemoryEntries, [](const PreparedTilePtr& tile) { return tile ? tile->memoryCost : 0; }, memoryCacheBytes);
    });
    // The constructor is private, out of reach of make_shared, hence the plain new.
    return std::shared_ptr<TileStore>(new TileStore(std::move(diskCache), std::move(executor), std::move(usedLayers), std::move(provider), tileOffset,
                                                    std::move(signature), std::move(memory), std::move(logger)));
}

// The base is initialised first and gets a copy of the provider; moving it there would leave
// m_provider null.
TileStore::TileStore(PendingByteCache diskCache, std::shared_ptr<TilePrepareExecutor> executor, UsedLayers usedLayers, VectorTileProviderPtr provider,
                     int tileOffset, QString signature, std::shared_ptr<PreparedTileCache> memory, LoggerPtr logger)
    : CachedTileStore(provider, std::move(diskCache), std::move(memory), std::move(logger))
    , m_provider(std::move(provider))
    , m_executor(std::move(executor))
    , m_usedLayers(std::move(usedLayers))
    , m_tileOffset(tileOffset)
    , m_signature(std::move(signature))
{
}

std::optional<TileKey> TileStore::dataKeyFor(const TileKey& display) const
{
    return dataKeyForDisplay(display, m_tileOffset, m_provider->minzoom(), m_provider->maxzoom());
}

PreparedTilePtr TileStore::peek(const TileKey& key)
{
    return m_memory->get(key).value_or(nullptr);
}

PreparedTilePtr TileStore::peekWithAncestors(const TileKey& key)
{
    const TileLookup<PreparedTilePtr> lookup = [this](const TileKey& k) -> std::optional<PreparedTilePtr> {
        // A missing tile must become an empty optional: one that holds a null pointer would count
        // as found.
        if (auto tile = peek(k))
            return tile;
        return std::nullopt;
    };
    return findWithAncestors(key, m_provider->minzoom(), lookup).value_or(nullptr);
}

QCoro::Task<PreparedTilePtr> TileStore::obtain(TileKey key, core::CancellationTokenPtr token, int priority)
{
    // Memory comes before the throttle, so a cached tile is served even after a recent failure. An
    // absent tile is a non-null entry here and is answered without a new request.
    if (auto cached = m_memory->get(key))
        co_return *cached;
    if (m_loader->throttled(key))
        co_return PreparedTilePtr {};
    auto flight = obtainValue(key, std::move(token), priority);
    co_return co_await std::move(flight);
}

QCoro::Task<PreparedTilePtr> TileStore::decode(const TileKey& key, const QByteArray& bytes, core::CancellationTokenPtr token, int priority)
{
    PrepareInput input {key.z(), key.x(), key.y(), bytes, m_usedLayers};
    co_return co_await m_executor->prepare(std::move(input), std::move(token), priority);
}

PreparedTilePtr TileStore::loadedAbsent(const TileKey& key)
{
    auto absent = std::make_shared<const PreparedTile>(PreparedTile::absent(key));
    // In the shared cache the empty tile also answers other stores with the same signature.
    m_memory->put(key, absent);
    return absent;
}

void TileStore::refreshedAbsent(const TileKey& key)
{
    // Replaces the tile that was cached before, so the old content is no longer served.
    m_memory->put(key, std::make_shared<const PreparedTile>(PreparedTile::absent(key)));
}

// ---- raster tiles ----

std::shared_ptr<RasterTileStore> RasterTileStore::create(PendingByteCache diskCache, RasterTileSource source, qint64 memoryCacheBytes,
                                                         LoggerPtr logger)
{
    auto memory = sharedCache(rasterCaches(), source.provider->cacheKey(), memoryCacheBytes,
                              [memoryCacheBytes] { return std::make_shared<RasterImageCache>(kMemoryEntries, &imageCost, memoryCacheBytes); });
    return std::shared_ptr<RasterTileStore>(new RasterTileStore(std::move(diskCache), std::move(source), std::move(memory), std::move(logger)));
}

// Here too the base copies the provider before the source that holds it is moved into m_source.
RasterTileStore::RasterTileStore(PendingByteCache diskCache, RasterTileSource source, std::shared_ptr<RasterImageCache> memory, LoggerPtr logger)
    : CachedTileStore(source.provider, std::move(diskCache), std::move(memory), std::move(logger))
    , m_source(std::move(source))
{
}

void RasterTileStore::clearMemoryCaches()
{
    // The caches are emptied but stay registered, as living stores still hold them. Each store's
    // record of absent tiles is not touched.
    for (const auto& cache : std::as_const(rasterCaches()))
        cache->clear();
}

std::optional<TileKey> RasterTileStore::dataKeyFor(const TileKey& display) const
{
    // A source with 512 pixel tiles gets offset -1, one with 256 pixel tiles gets 0.
    const int offset = m_source.tileSize > 256 ? -1 : 0;
    return dataKeyForDisplay(display, offset, m_source.provider->minzoom(), m_source.provider->maxzoom(), true);
}

QImage RasterTileStore::decodeImage(const QByteArray& bytes)
{
    QByteArray data;
    try {
        data = maybeGunzip(bytes);
    } catch (const GzipError&) {
        // Broken gzip data ends as a null image, which the shared store treats as bytes that do
        // not decode.
        return {};
    }
    return decodeBoundedImage(data, kMaxRasterTilePixels); // the first frame
}

std::optional<RasterTile> RasterTileStore::peek(const TileKey& key)
{
    // A known absent tile is a miss here, unlike in TileStore, where peek returns its empty
    // prepared tile.
    if (auto image = m_memory->get(key))
        return RasterTile {key, *image};
    return std::nullopt;
}

std::optional<RasterTile> RasterTileStore::peekWithAncestors(const TileKey& key)
{
    const TileLookup<RasterTile> lookup = [this](const TileKey& k) { return peek(k); };
    return findWithAncestors(key, m_source.provider->minzoom(), lookup);
}

QCoro::Task<std::optional<RasterTile>> RasterTileStore::obtain(TileKey key, core::CancellationTokenPtr token)
{
    if (auto cached = m_memory->get(key))
        co_return RasterTile {key, *cached};
    // A known absent tile is not requested again until a refresh brings an image or fails, either
    // of which erases the mark.
    if (knownAbsent(key) || m_loader->throttled(key))
        co_return std::nullopt;
    auto flight = obtainValue(key, std::move(token), 0);
    const QImage image = co_await std::move(flight);
    // Null stands for failure, cancellation and absence alike; knownAbsent tells the last one
    // apart.
    if (image.isNull())
        co_return std::nullopt;
    co_return RasterTile {key, image};
}

QCoro::Task<QImage> RasterTileStore::decode(const TileKey&, const QByteArray& bytes, core::CancellationTokenPtr, int)
{
    co_return decodeImage(bytes);
}

QImage RasterTileStore::loadedAbsent(const TileKey& key)
{
    // Kept per store, since the shared image cache takes usable images only. The null image
    // returned makes obtain answer with none.
    m_knownAbsent.insert(key);
    return {};
}

void RasterTileStore::refreshedAbsent(const TileKey& key)
{
    m_knownAbsent.insert(key);
    // Without this, obtain and peek would go on serving the old image, because they look in memory
    // first.
    m_memory->remove(key);
}

} // namespace maps
