// Loading a display tile: from the finished-tile cache, else from the vector and raster stores;
// while sources load, a placeholder is rendered from cached coarser or finer data; when the loads
// end the real image is rendered, and missing sources are retried.

#include "base/async.h"
#include "map_tiles/layer/render_job.h"
#include "map_tiles/layer/vector_tile_layer.h"

namespace maps {

namespace {

/// The load retry delay: the byte loader's failure throttle (15 s) and one second.
constexpr qint64 kLoadRetryDelayMs = 16000;
// Counts retries in a row that change nothing. A tile whose sources stay missing is tried again 4
// times, 16 s after each attempt ends, so the waiting adds up to 64 s before it stops.
constexpr int kMaxRetries = 4;

// The prefix keeps a raster source apart from a vector source with the same id, as both share one
// source set.
QString rasterSourceName(const QString& id)
{
    return QStringLiteral("raster:") + id;
}

} // namespace

// The count goes up before the coroutine starts and comes down in its InFlight guard. isSettled
// relies on the two staying paired.
void VectorTileLayer::startLoad(const DisplayTilePtr& tile, int priority, bool fadeIn)
{
    ++m_loadsInFlight;
    core::fireAndForget(loadTile(QPointer<VectorTileLayer>(this), tile, priority, fadeIn), QStringLiteral("map tile load"));
}

// Takes its arguments by value, because the coroutine can outlive the caller's variables and the
// layer itself. It either finishes from the result cache, or gathers sources, may queue a
// placeholder, awaits the loads and queues the real image.
QCoro::Task<> VectorTileLayer::loadTile(QPointer<VectorTileLayer> layer, DisplayTilePtr tile, int priority, bool fadeIn)
{
    // Lowers the count on every way out, early returns and exceptions included. The layer may be
    // gone by then, hence the QPointer.
    struct InFlight {
        QPointer<VectorTileLayer> layer;
        ~InFlight()
        {
            if (layer)
                --layer->m_loadsInFlight;
        }
    } inFlight {layer};

    // The raw pointer holds up to the first co_await; after the awaits it has to be read again
    // from the QPointer.
    VectorTileLayer* self = layer.data();
    if (!self || !self->m_attached || tile->isDisposed())
        co_return;
    // Taken before anything can suspend and compared after the awaits, to notice stores that were
    // rebuilt or a tile that was refreshed meanwhile.
    const int generation = self->m_generation;
    const int epoch = tile->epoch;

    // Finished tiles kept across layers.
    if (!tile->sourceSet) {
        // A retry arrives with its source set filled, so it passes the cache by and asks the
        // stores. A refresh empties the set first and may use the cache again.
        if (auto cache = self->resultCache()) {
            if (std::optional<TileResult> result = cache->get(tile->key)) {
                tile->sourceSet = result->sourceSet;
                // Without a retained image beneath, the cached image appears at once instead of
                // fading in over nothing.
                const bool fade = fadeIn && self->coveredByRetained(tile->key);
                tile->setImage(fade, result->image, false, !result->symbols.empty(), self->nowUs());
                if (!result->symbols.empty()) {
                    // The symbols are laid out already, so this job only has them prepared for
                    // drawing. fromCache keeps cacheResult from storing the same result again.
                    auto job = std::make_shared<RenderJob>();
                    job->priority = priority;
                    job->fadeIn = fadeIn;
                    job->complete = true;
                    job->epoch = tile->epoch;
                    job->fromCache = true;
                    job->symbols = result->symbols;
                    self->m_queue->enqueueSymbols(tile, priority, std::move(job));
                    self->startRenderTicker();
                } else {
                    tile->setSymbols({}, false);
                }
                self->labelCandidatesChanged();
                self->notifyRepaint();
                self->ensureFadeTicker();
                // The cached result was shown without asking the stores, so the age of its sources
                // is checked separately. If a store refreshes one, its onRefreshed callback leads
                // to reloadRefreshed.
                self->revalidateSourcesOf(tile);
                co_return;
            }
        }
    }

    // Keeps a started load together with what is needed later: the store and data key for finding
    // a placeholder, and the id under which the result is filed.
    struct PendingVector {
        QString id;
        std::shared_ptr<TileStore> store;
        TileKey dataKey;
        QCoro::Task<PreparedTilePtr> load;
    };
    struct PendingRaster {
        QString id;
        std::shared_ptr<RasterTileStore> store;
        TileKey dataKey;
        QCoro::Task<std::optional<RasterTile>> load;
    };
    QHash<QString, PreparedTilePtr> vectors;
    QHash<QString, RasterTile> rasters;
    std::vector<PendingVector> pendingVectors;
    std::vector<PendingRaster> pendingRasters;

    for (const auto& [id, store] : self->m_vectorStores) {
        // A store without a data key for this tile is left out altogether. It does not count as
        // missing and causes no retry.
        const std::optional<TileKey> dataKey = store->dataKeyFor(tile->key);
        if (!dataKey)
            continue;
        if (PreparedTilePtr hit = store->peek(*dataKey)) {
            vectors.insert(id, std::move(hit));
            continue;
        }
        // The load starts here and is awaited further down. The tile's token goes with it, so the
        // load can learn that the tile was cancelled.
        pendingVectors.push_back({id, store, *dataKey, store->obtain(*dataKey, tile->token, priority)});
    }
    for (const auto& [id, store] : self->m_rasterStores) {
        const std::optional<TileKey> dataKey = store->dataKeyFor(tile->key);
        if (!dataKey)
            continue;
        if (std::optional<RasterTile> hit = store->peek(*dataKey)) {
            rasters.insert(id, std::move(*hit));
            continue;
        }
        pendingRasters.push_back({id, store, *dataKey, store->obtain(*dataKey, tile->token)});
    }

    // Loads run on; meanwhile show what the memory caches hold nearby.
    if (!pendingVectors.empty() || !pendingRasters.empty()) {
        // Copies, because the exact hits in vectors and rasters are needed again for the real
        // image.
        QHash<QString, PreparedTilePtr> placeholderVectors = vectors;
        QHash<QString, RasterTile> placeholderRasters = rasters;
        QHash<QString, std::vector<PreparedTilePtr>> finerVectors;
        QHash<QString, std::vector<RasterTile>> finerRasters;
        // Coarser data is tried first for each pending source. The finer tiles are searched only
        // for sources that found no ancestor, so a source never gets both.
        for (const PendingVector& pending : pendingVectors) {
            if (PreparedTilePtr near = pending.store->peekWithAncestors(pending.dataKey))
                placeholderVectors.insert(pending.id, std::move(near));
        }
        for (const PendingRaster& pending : pendingRasters) {
            if (std::optional<RasterTile> near = pending.store->peekWithAncestors(pending.dataKey))
                placeholderRasters.insert(pending.id, std::move(*near));
        }
        for (const PendingVector& pending : pendingVectors) {
            if (placeholderVectors.contains(pending.id))
                continue;
            PreparedTileCache& memory = pending.store->memoryCache();
            // A cached null pointer is turned into "not found", so that findDescendants does not
            // take it for a usable tile.
            const TileLookup<PreparedTilePtr> lookup = [&memory](const TileKey& key) -> std::optional<PreparedTilePtr> {
                if (auto found = memory.get(key); found && *found)
                    return *found;
                return std::nullopt;
            };
            auto found = findDescendants(pending.dataKey, pending.store->byteLoader().provider()->maxzoom(), lookup);
            if (!found.empty())
                finerVectors.insert(pending.id, std::move(found));
        }
        for (const PendingRaster& pending : pendingRasters) {
            if (placeholderRasters.contains(pending.id))
                continue;
            RasterTileStore* store = pending.store.get();
            const TileLookup<RasterTile> lookup = [store](const TileKey& key) { return store->peek(key); };
            auto found = findDescendants(pending.dataKey, store->byteLoader().provider()->maxzoom(), lookup);
            if (!found.empty())
                finerRasters.insert(pending.id, std::move(found));
        }
        // If nothing is cached nearby, no placeholder is queued and the tile waits for its loads.
        // The job is marked incomplete as well as placeholder, and either mark keeps it out of the
        // result cache.
        if (!placeholderVectors.isEmpty() || !placeholderRasters.isEmpty() || !finerVectors.isEmpty() || !finerRasters.isEmpty()) {
            self->enqueueRaster(tile, std::move(placeholderVectors), priority, true, std::move(placeholderRasters), false, std::move(finerRasters),
                                std::move(finerVectors), fadeIn);
        }
    }

    // All loads run side by side; only the awaiting is in order.
    std::vector<QString> unresolvedVectors;
    for (PendingVector& pending : pendingVectors) {
        // A null result means the source could not be had this time. It is noted as unresolved,
        // which later allows a retry.
        PreparedTilePtr prepared = co_await std::move(pending.load);
        if (prepared)
            vectors.insert(pending.id, std::move(prepared));
        else
            unresolvedVectors.push_back(pending.id);
    }
    bool rasterMissing = false;
    // A raster tile the store knows to be absent is not missing: it neither causes retries nor
    // keeps the result out of the cache.
    for (PendingRaster& pending : pendingRasters) {
        std::optional<RasterTile> raster = co_await std::move(pending.load);
        if (raster)
            rasters.insert(pending.id, std::move(*raster));
        else if (!pending.store->knownAbsent(pending.dataKey))
            rasterMissing = true;
    }

    // While the loads were awaited the layer may have been destroyed, detached or given new
    // stores, and the tile cancelled or refreshed. A refresh has started a load of its own, so
    // this one must not queue its older data.
    self = layer.data();
    if (!self || !self->m_attached || self->m_generation != generation || tile->epoch != epoch || tile->token->isCancelled())
        co_return; // the resolved raster images go with this frame

    const bool missing = !unresolvedVectors.empty() || rasterMissing;
    QSet<QString> sourceSet;
    for (auto it = vectors.constBegin(); it != vectors.constEnd(); ++it)
        sourceSet.insert(it.key());
    for (auto it = rasters.constBegin(); it != rasters.constEnd(); ++it)
        sourceSet.insert(rasterSourceName(it.key()));
    // A retry that brought nothing new leaves the picture and the retry count alone. Say sources a
    // and b are wanted and b fails: {a} is drawn as incomplete. When a retry yields {a, b}, the
    // sets differ, so the tile is drawn again, this time as complete. A first load is drawn even
    // with an empty set, which lets the tile leave its loading state.
    if (!tile->sourceSet || *tile->sourceSet != sourceSet) {
        tile->sourceSet = sourceSet;
        tile->retries = 0;
        self->enqueueRaster(tile, std::move(vectors), priority, false, std::move(rasters), !missing, {}, {}, fadeIn);
    }

    if (missing && tile->retries < kMaxRetries) {
        ++tile->retries;
        // A weak pointer, so that a waiting retry does not keep a dropped tile alive.
        std::weak_ptr<DisplayTile> weakTile = tile;
        // The generation is checked again when the timer fires, because the stores may have been
        // rebuilt during the wait.
        tile->scheduleRetry(kLoadRetryDelayMs, [layer, weakTile, generation, priority] {
            DisplayTilePtr retried = weakTile.lock();
            if (!retried || !layer || !layer->m_attached || layer->m_generation != generation)
                return;
            layer->startLoad(retried, priority, true);
        });
    }
}

// Stamps the job with the tile's current epoch, then either hands it to the queue or disposes of
// it. Whoever holds a job that will not be queued has to dispose of it, as it carries raster
// images.
void VectorTileLayer::enqueueRaster(const DisplayTilePtr& tile, QHash<QString, PreparedTilePtr> sources, int priority, bool placeholder,
                                    QHash<QString, RasterTile> rasters, bool complete, QHash<QString, std::vector<RasterTile>> descendantRasters,
                                    QHash<QString, std::vector<PreparedTilePtr>> descendantSources, bool fadeIn)
{
    auto job = std::make_shared<RenderJob>();
    job->sources = std::move(sources);
    job->rasters = std::move(rasters);
    job->descendantSources = std::move(descendantSources);
    job->descendantRasters = std::move(descendantRasters);
    job->placeholder = placeholder;
    job->priority = priority;
    job->fadeIn = fadeIn;
    job->complete = complete;
    job->epoch = tile->epoch;

    if (tile->token->isCancelled()) {
        job->dispose();
        return;
    }
    if (placeholder) {
        // A placeholder must not take the place of something better: a real raster job or real
        // symbols job still waiting, or a real image already on the tile. The last case arises
        // when a refreshed tile loads again while its old image is on screen.
        const auto raster = m_queue->pendingRaster(tile);
        const auto symbols = m_queue->pendingSymbols(tile);
        if ((raster && !raster->placeholder) || (symbols && !symbols->placeholder) || (!tile->image.isNull() && !tile->placeholder)) {
            job->dispose();
            return;
        }
    }
    // Worked out before the job is moved into the queue, since the pointer is empty after that.
    const bool follow = symbolsFollow(tile, job->sources);
    m_queue->enqueueRaster(tile, priority, std::move(job));
    // Marks the labels as pending from now on, so the level does not count as ready in the gap
    // between the image and its labels.
    tile->symbolsPending = follow;
    labelCandidatesChanged();
    startRenderTicker();
}

// Labels follow only with a label engine, at least one vector source, and a symbol layer in the
// theme for this style zoom. enqueueRaster and rasterizeJob both ask this, so they agree for the
// same job and options.
bool VectorTileLayer::symbolsFollow(const DisplayTilePtr& tile, const QHash<QString, PreparedTilePtr>& sources) const
{
    return m_labels && !sources.isEmpty() && anySymbolLayerCovers(*m_options->theme, styleZoomOf(double(tile->key.z())));
}

// Loads every current tile again while its old image stays up. Clearing the source set makes
// loadTile draw even if the same sources come back, and the raised epoch makes queued jobs and
// running loads stale.
void VectorTileLayer::refreshTiles()
{
    const std::vector<DisplayTilePtr> tiles = m_tiles.all();
    for (const DisplayTilePtr& tile : tiles) {
        tile->sourceSet.reset();
        ++tile->epoch;
        startLoad(tile, 0, false);
    }
}

// keyOf maps a display tile to the data tile it is drawn from, and several display tiles may share
// one data tile. Each of them is reloaded.
void VectorTileLayer::reloadRefreshed(const std::function<std::optional<TileKey>(const TileKey&)>& keyOf, const TileKey& dataKey)
{
    if (!m_attached)
        return;
    auto mapsToData = [&](const TileKey& key) {
        const std::optional<TileKey> mapped = keyOf(key);
        return mapped && *mapped == dataKey;
    };
    // The cached results must go before the loads start, or startLoad would find the outdated
    // image and show it again.
    if (auto cache = resultCache())
        cache->removeWhere(mapsToData);
    const std::vector<DisplayTilePtr> tiles = m_tiles.all();
    for (const DisplayTilePtr& tile : tiles) {
        if (!mapsToData(tile->key))
            continue;
        tile->sourceSet.reset();
        ++tile->epoch;
        startLoad(tile, 0, true);
    }
    // Retained tiles are on their way out and are not reloaded. The raised epoch only makes their
    // queued jobs stale.
    for (const DisplayTilePtr& tile : m_retained.all()) {
        if (mapsToData(tile->key))
            ++tile->epoch;
    }
}

// Asks each store to check the data behind a cached result, except for data still in that store's
// memory cache. Disposed stores and stores without a key for this tile are passed over.
void VectorTileLayer::revalidateSourcesOf(const DisplayTilePtr& tile)
{
    for (const auto& [id, store] : m_vectorStores) {
        if (store->isDisposed())
            continue;
        if (const std::optional<TileKey> dataKey = store->dataKeyFor(tile->key); dataKey && !store->memoryCache().contains(*dataKey))
            store->revalidateIfStale(*dataKey);
    }
    for (const auto& [id, store] : m_rasterStores) {
        if (store->isDisposed())
            continue;
        if (const std::optional<TileKey> dataKey = store->dataKeyFor(tile->key); dataKey && !store->memoryCache().contains(*dataKey))
            store->revalidateIfStale(*dataKey);
    }
}

} // namespace maps
