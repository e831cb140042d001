#include "map_tiles/grid/tile_store.h"

#include "base/async.h"
#include "map_tiles/core/gzip.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>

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

qint64 imageCost(const QImage& image)
{
    return qint64(image.width()) * image.height() * 4;
}

} // namespace

// ---- vector tiles ----

QString TileStore::memorySignatureOf(const QString& cacheKey, const UsedLayers& usedLayers)
{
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

std::shared_ptr<TileStore> TileStore::create(PendingByteCache diskCache, std::shared_ptr<TilePrepareExecutor> executor,
    UsedLayers usedLayers, VectorTileProviderPtr provider, int tileOffset, qint64 memoryCacheBytes, Logger* logger)
{
    return std::shared_ptr<TileStore>(new TileStore(std::move(diskCache), std::move(executor), std::move(usedLayers),
        std::move(provider), tileOffset, memoryCacheBytes, logger));
}

TileStore::TileStore(PendingByteCache diskCache, std::shared_ptr<TilePrepareExecutor> executor, UsedLayers usedLayers,
    VectorTileProviderPtr provider, int tileOffset, qint64 memoryCacheBytes, Logger* logger)
    : m_provider(std::move(provider))
    , m_executor(std::move(executor))
    , m_usedLayers(std::move(usedLayers))
    , m_tileOffset(tileOffset)
    , m_logger(logger ? logger : &consoleLogger())
    , m_signature(memorySignatureOf(m_provider->cacheKey(), m_usedLayers))
    , m_loader(std::make_shared<TileByteLoader>(m_provider, std::move(diskCache)))
{
    auto& caches = vectorCaches();
    m_memory = caches.value(m_signature);
    if (!m_memory) {
        m_memory = std::make_shared<PreparedTileCache>(
            kMemoryEntries, [](const PreparedTilePtr& tile) { return tile ? tile->memoryCost : 0; }, memoryCacheBytes);
        caches.insert(m_signature, m_memory);
    }
    m_memory->setMaxCost(memoryCacheBytes);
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
        if (auto tile = peek(k))
            return tile;
        return std::nullopt;
    };
    return findWithAncestors(key, m_provider->minzoom(), lookup).value_or(nullptr);
}

QCoro::Task<PreparedTilePtr> TileStore::obtain(TileKey key, CancellationTokenPtr token, int priority)
{
    if (auto cached = m_memory->get(key))
        co_return *cached;
    if (m_loader->throttled(key))
        co_return PreparedTilePtr {};
    // Named locals, not temporaries inside the co_await: g++ 12 destroys such temporaries twice.
    SingleFlight<TileKey, PreparedTilePtr>::Operation operation = [self = shared_from_this(), key, priority](
                                                                      std::shared_ptr<JoinedCancellationToken> joined) {
        return self->load(key, priority, std::move(joined));
    };
    auto flight = m_loads.run(key, std::move(operation), std::move(token));
    co_return co_await std::move(flight);
}

QCoro::Task<PreparedTilePtr> TileStore::prepare(const TileKey& key, const QByteArray& bytes, CancellationTokenPtr token, int priority)
{
    PrepareInput input {key.z(), key.x(), key.y(), bytes, m_usedLayers};
    co_return co_await m_executor->prepare(std::move(input), std::move(token), priority);
}

QCoro::Task<PreparedTilePtr> TileStore::load(TileKey key, int priority, CancellationTokenPtr token)
{
    auto self = shared_from_this();
    if (m_disposed)
        co_return PreparedTilePtr {};
    const std::weak_ptr<TileStore> weak = self;
    const TileByteLoader::IsDisposed isDisposed = [weak] {
        auto s = weak.lock();
        return !s || s->m_disposed;
    };
    bool retried = false;
    while (true) {
        const TileBytesResult bytes = co_await m_loader->load(key, token, isDisposed);
        switch (bytes.kind) {
        case TileBytesResult::Kind::unavailable:
            co_return PreparedTilePtr {};
        case TileBytesResult::Kind::absent: {
            auto absent = std::make_shared<const PreparedTile>(PreparedTile::absent(key));
            m_memory->put(key, absent);
            if (bytes.stale)
                startRefresh(key, QByteArray(), priority);
            co_return absent;
        }
        case TileBytesResult::Kind::loaded:
            break;
        }
        PreparedTilePtr prepared = co_await prepare(key, bytes.bytes, token, priority);
        if (m_disposed)
            co_return PreparedTilePtr {};
        if (prepared) {
            m_memory->put(key, prepared);
            m_loader->noteSuccess(key);
            if (bytes.stale)
                startRefresh(key, bytes.bytes, priority);
            co_return prepared;
        }
        if (token->isCancelled())
            co_return PreparedTilePtr {};
        if (bytes.fromDisk && !bytes.stale && !retried) {
            // A fresh disk copy that does not prepare would stay broken for the cache's whole
            // lifetime: drop it and ask the source once more.
            retried = true;
            co_await m_loader->discardDiskCopy(key);
            if (m_disposed || token->isCancelled())
                co_return PreparedTilePtr {};
            continue;
        }
        m_loader->noteFailure(key);
        if (bytes.stale)
            startRefresh(key, bytes.bytes, priority);
        co_return PreparedTilePtr {};
    }
}

void TileStore::startRefresh(const TileKey& key, const QByteArray& previous, int priority)
{
    core::fireAndForget(backgroundRefresh(key, previous, priority), QStringLiteral("tile revalidation"));
}

QCoro::Task<> TileStore::backgroundRefresh(TileKey key, QByteArray previous, int priority)
{
    auto self = shared_from_this();
    try {
        const std::weak_ptr<TileStore> weak = self;
        TileByteLoader::IsDisposed isDisposed = [weak] {
            auto s = weak.lock();
            return !s || s->m_disposed;
        };
        const auto result = co_await m_loader->refresh(key, previous, m_ownToken, std::move(isDisposed));
        if (!result || m_disposed)
            co_return;
        switch (result->kind) {
        case TileBytesResult::Kind::unavailable:
            if (previous.isEmpty())
                m_memory->remove(key); // the next obtain tries again
            co_return;
        case TileBytesResult::Kind::absent:
            m_memory->put(key, std::make_shared<const PreparedTile>(PreparedTile::absent(key)));
            break;
        case TileBytesResult::Kind::loaded: {
            PreparedTilePtr prepared = co_await prepare(key, result->bytes, m_ownToken, priority);
            if (m_disposed)
                co_return;
            if (!prepared) {
                if (!m_ownToken->isCancelled())
                    m_loader->noteFailure(key);
                co_return;
            }
            m_memory->put(key, prepared);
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

void TileStore::revalidateIfStale(const TileKey& key)
{
    core::fireAndForget(revalidate(key), QStringLiteral("tile revalidation"));
}

QCoro::Task<> TileStore::revalidate(TileKey key)
{
    auto self = shared_from_this();
    const auto expired = co_await m_loader->expiredBytes(key);
    if (!expired || m_disposed)
        co_return;
    co_await backgroundRefresh(key, *expired, 0);
}

void TileStore::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_ownToken->cancel();
    m_loads.clear();
    m_loader->dispose();
}

// ---- raster tiles ----

std::shared_ptr<RasterTileStore> RasterTileStore::create(PendingByteCache diskCache, RasterTileSource source, qint64 memoryCacheBytes,
    Logger* logger)
{
    return std::shared_ptr<RasterTileStore>(new RasterTileStore(std::move(diskCache), std::move(source), memoryCacheBytes, logger));
}

RasterTileStore::RasterTileStore(PendingByteCache diskCache, RasterTileSource source, qint64 memoryCacheBytes, Logger* logger)
    : m_source(std::move(source))
    , m_logger(logger ? logger : &consoleLogger())
    , m_loader(std::make_shared<TileByteLoader>(m_source.provider, std::move(diskCache)))
{
    auto& caches = rasterCaches();
    const QString key = m_source.provider->cacheKey();
    m_memory = caches.value(key);
    if (!m_memory) {
        m_memory = std::make_shared<RasterImageCache>(kMemoryEntries, &imageCost, memoryCacheBytes);
        caches.insert(key, m_memory);
    }
    m_memory->setMaxCost(memoryCacheBytes);
}

void RasterTileStore::clearMemoryCaches()
{
    for (const auto& cache : std::as_const(rasterCaches()))
        cache->clear();
}

std::optional<TileKey> RasterTileStore::dataKeyFor(const TileKey& display) const
{
    const int offset = m_source.tileSize > 256 ? -1 : 0;
    return dataKeyForDisplay(display, offset, m_source.provider->minzoom(), m_source.provider->maxzoom(), true);
}

QImage RasterTileStore::decodeImage(const QByteArray& bytes)
{
    QByteArray data;
    try {
        data = maybeGunzip(bytes);
    } catch (const GzipError&) {
        return {};
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read(); // the first frame; the reader goes with this scope
}

std::optional<RasterTile> RasterTileStore::peek(const TileKey& key)
{
    if (auto image = m_memory->get(key))
        return RasterTile {key, *image};
    return std::nullopt;
}

std::optional<RasterTile> RasterTileStore::peekWithAncestors(const TileKey& key)
{
    const TileLookup<RasterTile> lookup = [this](const TileKey& k) { return peek(k); };
    return findWithAncestors(key, m_source.provider->minzoom(), lookup);
}

QCoro::Task<std::optional<RasterTile>> RasterTileStore::obtain(TileKey key, CancellationTokenPtr token)
{
    if (auto cached = m_memory->get(key))
        co_return RasterTile {key, *cached};
    if (knownAbsent(key) || m_loader->throttled(key))
        co_return std::nullopt;
    SingleFlight<TileKey, std::optional<QImage>>::Operation operation = [self = shared_from_this(), key](
                                                                            std::shared_ptr<JoinedCancellationToken> joined) {
        return self->load(key, std::move(joined));
    };
    auto flight = m_loads.run(key, std::move(operation), std::move(token));
    const std::optional<QImage> image = co_await std::move(flight);
    if (!image)
        co_return std::nullopt;
    co_return RasterTile {key, *image};
}

QCoro::Task<std::optional<QImage>> RasterTileStore::load(TileKey key, CancellationTokenPtr token)
{
    auto self = shared_from_this();
    if (m_disposed)
        co_return std::nullopt;
    const std::weak_ptr<RasterTileStore> weak = self;
    const TileByteLoader::IsDisposed isDisposed = [weak] {
        auto s = weak.lock();
        return !s || s->m_disposed;
    };
    bool retried = false;
    while (true) {
        const TileBytesResult bytes = co_await m_loader->load(key, token, isDisposed);
        if (bytes.kind == TileBytesResult::Kind::unavailable)
            co_return std::nullopt;
        if (bytes.kind == TileBytesResult::Kind::absent) {
            m_knownAbsent.insert(key);
            if (bytes.stale)
                startRefresh(key, QByteArray());
            co_return std::nullopt;
        }
        QImage image = decodeImage(bytes.bytes);
        if (m_disposed)
            co_return std::nullopt;
        if (!image.isNull()) {
            m_memory->put(key, image);
            m_loader->noteSuccess(key);
            if (bytes.stale)
                startRefresh(key, bytes.bytes);
            co_return image;
        }
        if (bytes.fromDisk && !bytes.stale && !retried && !token->isCancelled()) {
            // A fresh disk copy that does not decode: drop it and ask the source once more.
            retried = true;
            co_await m_loader->discardDiskCopy(key);
            if (m_disposed || token->isCancelled())
                co_return std::nullopt;
            continue;
        }
        m_loader->noteFailure(key);
        if (bytes.stale)
            startRefresh(key, bytes.bytes);
        co_return std::nullopt;
    }
}

void RasterTileStore::startRefresh(const TileKey& key, const QByteArray& previous)
{
    core::fireAndForget(backgroundRefresh(key, previous), QStringLiteral("raster tile revalidation"));
}

QCoro::Task<> RasterTileStore::backgroundRefresh(TileKey key, QByteArray previous)
{
    auto self = shared_from_this();
    try {
        const std::weak_ptr<RasterTileStore> weak = self;
        TileByteLoader::IsDisposed isDisposed = [weak] {
            auto s = weak.lock();
            return !s || s->m_disposed;
        };
        const auto result = co_await m_loader->refresh(key, previous, m_ownToken, std::move(isDisposed));
        if (!result || m_disposed)
            co_return;
        switch (result->kind) {
        case TileBytesResult::Kind::unavailable:
            if (previous.isEmpty())
                m_knownAbsent.erase(key);
            co_return;
        case TileBytesResult::Kind::absent:
            m_knownAbsent.insert(key);
            m_memory->remove(key);
            break;
        case TileBytesResult::Kind::loaded: {
            QImage image = decodeImage(result->bytes);
            if (image.isNull()) {
                m_loader->noteFailure(key);
                co_return;
            }
            if (m_disposed)
                co_return;
            m_knownAbsent.erase(key);
            m_memory->put(key, image);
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

void RasterTileStore::revalidateIfStale(const TileKey& key)
{
    core::fireAndForget(revalidate(key), QStringLiteral("raster tile revalidation"));
}

QCoro::Task<> RasterTileStore::revalidate(TileKey key)
{
    auto self = shared_from_this();
    const auto expired = co_await m_loader->expiredBytes(key);
    if (!expired || m_disposed)
        co_return;
    co_await backgroundRefresh(key, *expired);
}

void RasterTileStore::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_ownToken->cancel();
    m_loads.clear();
    m_loader->dispose();
}

} // namespace maps
