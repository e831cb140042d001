/*
 * Runs the life of a map layer: attaching, building for a camera, taking new options, detaching,
 * and keeping the stores, tile maps and result cache in step. attach creates the executor, timers
 * and stores; build records the view and passes the camera to updateGrid, which starts the loads
 * whose jobs the render ticker works off. Rebuilding the stores raises m_generation, so loads
 * begun earlier drop their results. Suspensions are counted for the whole process, and each layer
 * compares that count with its own to discard its rasters once after a suspension.
 */
#include "map_tiles/layer/vector_tile_layer.h"

#include "base/timer.h"
#include "map_tiles/layer/render_job.h"
#include "map_tiles/pipeline/executor/tile_prepare_executor.h"
#include "map_tiles/style/conversions.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace maps {

namespace {

// Shared by every layer of the process: suspensions seen, and whether the application is taken
// to be suspended and not yet resumed.
qint64 g_suspendEpoch = 0;
bool g_suspended = false;

constexpr qint64 kFrameMs = 16;
constexpr qint64 kMinResultCacheBytes = 67108864; // 64 MiB
constexpr qint64 kMaxResultCacheBytes = 268435456; // 256 MiB

AppLifecycle lifecycleOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationSuspended:
        return AppLifecycle::paused;
    case Qt::ApplicationHidden:
        return AppLifecycle::hidden;
    default:
        // A desktop window that merely lost the focus is still on screen: keep rendering.
        return AppLifecycle::resumed;
    }
}

// Arguments are taken by value because the coroutine may suspend while the cache opens. The
// wrapper turns the DiskCache pointer into the general ByteCachePtr that PendingByteCache expects.
QCoro::Task<ByteCachePtr> openSharedDiskCache(LoggerPtr logger, qint64 maxBytes, qint64 lifetimeSeconds)
{
    std::shared_ptr<DiskCache> cache = co_await DiskCacheRegistry::obtain(std::move(logger), maxBytes, lifetimeSeconds);
    co_return cache;
}

// Whole ratios always get one decimal, so 2 becomes "2.0", while 1.5 goes through numberText. The
// finite check comes first because infinity equals its own floor and must not reach the integer
// cast.
QString ratioText(double ratio)
{
    if (std::isfinite(ratio) && ratio == std::floor(ratio))
        return QString::number(qint64(ratio)) + QStringLiteral(".0");
    return numberText(ratio);
}

} // namespace

// Every call copies the style into new shared objects. reconfigure compares pointers, so options
// made twice from an equal style still cause the stores to be rebuilt.
VectorTileLayerOptions VectorTileLayerOptions::forStyle(const Style& style)
{
    VectorTileLayerOptions options;
    options.theme = std::make_shared<const Theme>(style.theme);
    options.tileProviders = std::make_shared<const TileProviders>(style.tileProviders);
    options.rasterSources = std::make_shared<const RasterSources>(style.rasterSources);
    if (style.sprites)
        options.sprites = std::make_shared<const SpriteAtlas>(*style.sprites);
    return options;
}

// ---- tile map ----

DisplayTilePtr VectorTileLayer::TileMap::get(const TileKey& key) const
{
    const auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : it->second;
}

void VectorTileLayer::TileMap::insert(const DisplayTilePtr& tile)
{
    // A tile with the same key takes over the old one's place in the order. The order list is
    // changed first, because the index entry still holds the old pointer to look for.
    if (auto existing = m_index.find(tile->key); existing != m_index.end()) {
        std::replace(m_order.begin(), m_order.end(), existing->second, tile);
        existing->second = tile;
        return;
    }
    m_index.emplace(tile->key, tile);
    m_order.push_back(tile);
}

DisplayTilePtr VectorTileLayer::TileMap::take(const TileKey& key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return nullptr;
    // Copied out before the erase, which destroys the index entry. The pointer is then used to
    // find the tile in the order list.
    DisplayTilePtr tile = it->second;
    m_index.erase(it);
    m_order.erase(std::find(m_order.begin(), m_order.end(), tile));
    return tile;
}

void VectorTileLayer::TileMap::clear()
{
    m_order.clear();
    m_index.clear();
}

// ---- life ----

VectorTileLayer::VectorTileLayer(LayerOptionsPtr options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_queue(std::make_unique<Queue>([](const std::shared_ptr<RenderJob>& job) { job->dispose(); }))
{
    // The clock closure owns its timer. It counts microseconds from construction, the unit in
    // which the pump measures its budget.
    Q_ASSERT(m_options && m_options->theme);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_workClock = [timer] { return timer->nsecsElapsed() / 1000; };
}

VectorTileLayer::~VectorTileLayer()
{
    if (m_attached)
        detach();
}

void VectorTileLayer::attach()
{
    if (m_attached)
        return;
    m_attached = true;
    AppLifecycle state = AppLifecycle::resumed;
    // Without a GUI application there are no state changes to follow, and the layer counts as
    // resumed.
    if (qGuiApp) {
        state = lifecycleOf(QGuiApplication::applicationState());
        m_lifecycleConnection = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                        [this](Qt::ApplicationState changed) { applicationLifecycleChanged(lifecycleOf(changed)); });
    }
    m_visible = state == AppLifecycle::resumed;
    // A layer attached during a suspension starts one count behind, so that recoverIfSuspect acts
    // once it is visible. With a count of 3 it starts at 2 if suspended and at 3 if not.
    m_recovered = g_suspended ? g_suspendEpoch - 1 : g_suspendEpoch;
    if (m_visible)
        g_suspended = false;

    // At least one worker, even if the options ask for zero or fewer.
    const int workers = std::max(1, m_options->workers);
    m_executor = m_options->executorFactory ? m_options->executorFactory(workers) : std::make_shared<PlatformExecutor>(workers);
    m_fadeTicker = new core::Timer(this);
    connect(m_fadeTicker, &core::Timer::timeout, this, &VectorTileLayer::onFadeTick);
    m_renderTicker = new core::Timer(this);
    connect(m_renderTicker, &core::Timer::timeout, this, &VectorTileLayer::pumpRenderQueue);
    m_labels = m_options->labels ? m_options->labels() : nullptr;

    LoggerPtr logger = m_options->logger;
    // The cache opens in the background. The stores are given the pending handle and need not wait
    // for it.
    m_diskCache = PendingByteCache::start(m_options->diskCacheOpener
                                              ? m_options->diskCacheOpener(logger)
                                              : openSharedDiskCache(logger, m_options->diskCacheBytes, m_options->diskCacheMaxAgeSeconds));
    buildStores();
    recoverIfSuspect();
}

// The order matters. The timers go first so that no tick meets half-removed state, clearTiles
// still needs the label engine, and the stores are disposed before the executor they were created
// with. Loads still waiting see m_attached false and stop; after a new attach, the raised
// generation stops them.
void VectorTileLayer::detach()
{
    if (!m_attached)
        return;
    disconnect(m_lifecycleConnection);
    delete m_fadeTicker;
    m_fadeTicker = nullptr;
    delete m_renderTicker;
    m_renderTicker = nullptr;
    m_fadeActive = false;
    clearTiles();
    disposeStores();
    if (m_executor)
        m_executor->dispose();
    m_executor.reset();
    if (m_labels)
        m_labels->dispose();
    m_labels.reset();
    if (m_patterns)
        m_patterns->dispose();
    m_patterns.reset();
    m_attached = false;
}

void VectorTileLayer::build(const MapCamera& camera, double devicePixelRatio)
{
    if (!m_attached)
        return;
    // The ratio and view size are set before updateGrid, because the loads it starts look into the
    // result cache, whose signature and size depend on them.
    m_viewRatio = devicePixelRatio;
    updateLabelCamera(camera);
    m_viewSize = camera.viewSize;
    updateGrid(camera);
}

// Compares shared pointers, not contents: each part that has a new pointer counts as changed. The
// label factory and worker count are read in attach, so a change to those alone triggers nothing
// here.
void VectorTileLayer::reconfigure(LayerOptionsPtr options)
{
    if (!options || options == m_options)
        return;
    const LayerOptionsPtr old = std::exchange(m_options, std::move(options));
    bool refresh = false;
    if (old->sprites != m_options->sprites) {
        if (m_patterns)
            m_patterns->dispose();
        m_patterns.reset();
        refresh = true;
    }
    // Each configuration at the ratio it renders at: the old one's tiles are kept under the
    // signature they were made with.
    auto budgetOf = [this](const VectorTileLayerOptions& o) {
        return o.rasterCacheBytes >= 0 ? o.rasterCacheBytes : autoRasterCacheBytesFor(m_viewSize, ratioFor(o));
    };
    const qint64 newBudget = budgetOf(*m_options);
    // Once the new options turn the result cache off, resultCache returns null and no longer
    // reaches the old entries. They are released here under the old signature.
    if (budgetOf(*old) != newBudget && newBudget < 1)
        TileResultCache::releaseSignature(signatureOf(*old, ratioFor(*old)));
    // Everything above also applies to a detached layer; the stores are built from the new options
    // at the next attach.
    if (!m_attached)
        return;
    // buildStores clears all tiles, which also covers changed sprites. If the sprites alone
    // changed, the tiles stay and are drawn again.
    if (old->theme != m_options->theme || old->tileProviders != m_options->tileProviders || old->rasterSources != m_options->rasterSources)
        buildStores();
    else if (refresh)
        refreshTiles();
}

// The g_suspended flag lets only the first layer that sees a suspension raise the count. If it
// goes from 4 to 5, each layer still holding 4 discards its rasters once on resuming. The inactive
// state hides the layer without counting as a suspension.
void VectorTileLayer::applicationLifecycleChanged(AppLifecycle state)
{
    if (!m_attached)
        return;
    m_visible = state == AppLifecycle::resumed;
    if (m_visible) {
        g_suspended = false;
        recoverIfSuspect();
        if (!m_queue->isEmpty())
            startRenderTicker();
    } else if (state != AppLifecycle::inactive && !g_suspended) {
        g_suspended = true;
        ++g_suspendEpoch;
    }
}

void VectorTileLayer::resetSuspensionForTests()
{
    g_suspendEpoch = 0;
    g_suspended = false;
}

void VectorTileLayer::setWorkClock(std::function<qint64()> micros)
{
    m_workClock = std::move(micros);
}

// ---- stores ----

void VectorTileLayer::disposeStores()
{
    for (auto& [id, store] : m_vectorStores)
        store->dispose();
    for (auto& [id, store] : m_rasterStores)
        store->dispose();
    m_vectorStores.clear();
    m_rasterStores.clear();
}

// Creates stores only for sources that the theme's layers use, each told which source layers and
// properties are needed. It also clears every tile, so the next updateGrid starts from nothing.
void VectorTileLayer::buildStores()
{
    disposeStores();
    const Theme& theme = *m_options->theme;

    QHash<QString, UsedLayers> used;
    QSet<QString> rasterIds;
    for (const auto& layer : theme.layers) {
        if (layer->kind() == ThemeLayerKind::Raster && layer->source)
            rasterIds.insert(*layer->source);
        if (!layer->source || !layer->sourceLayer)
            continue;
        UsedLayers& layers = used[*layer->source];
        auto entry = layers.find(*layer->sourceLayer);
        // An empty optional stands for a source layer whose properties cannot be narrowed down,
        // and it stays that way whatever follows. Otherwise the sets are joined: {name} and
        // {class} give {name, class}.
        if (!layer->usedProperties) {
            layers.insert(*layer->sourceLayer, std::nullopt);
        } else if (entry == layers.end()) {
            layers.insert(*layer->sourceLayer, *layer->usedProperties);
        } else if (entry.value()) {
            entry.value()->unite(*layer->usedProperties);
        }
    }

    QPointer<VectorTileLayer> self(this);
    if (m_options->tileProviders) {
        const auto& providers = m_options->tileProviders->all();
        for (auto it = providers.constBegin(); it != providers.constEnd(); ++it) {
            if (!used.contains(it.key()) || !it.value())
                continue;
            auto store = TileStore::create(m_diskCache, m_executor, used.value(it.key()), it.value(), m_options->tileOffset,
                                           m_options->memoryCacheBytes, m_options->logger);
            // The store holds this callback, so capturing it strongly would make a cycle that
            // keeps the store alive for good.
            std::weak_ptr<TileStore> weak = store;
            store->onRefreshed = [self, weak](const TileKey& dataKey) {
                auto s = weak.lock();
                if (!self || !s)
                    return;
                self->reloadRefreshed([s](const TileKey& key) { return s->dataKeyFor(key); }, dataKey);
            };
            m_vectorStores.emplace(it.key(), std::move(store));
        }
    }
    if (m_options->rasterSources) {
        for (auto it = m_options->rasterSources->constBegin(); it != m_options->rasterSources->constEnd(); ++it) {
            if (!rasterIds.contains(it.key()) || !it.value().provider)
                continue;
            auto store = RasterTileStore::create(m_diskCache, it.value(), m_options->memoryCacheBytes, m_options->logger);
            std::weak_ptr<RasterTileStore> weak = store;
            store->onRefreshed = [self, weak](const TileKey& dataKey) {
                auto s = weak.lock();
                if (!self || !s)
                    return;
                self->reloadRefreshed([s](const TileKey& key) { return s->dataKeyFor(key); }, dataKey);
            };
            m_rasterStores.emplace(it.key(), std::move(store));
        }
    }
    // Raised so that loads still awaiting the old stores fail their generation check and queue
    // nothing.
    ++m_generation;
    clearTiles();
}

// The queue is emptied before the tiles it refers to are disposed. Resetting the layout and grid
// zoom makes updateGrid fill the grid again even for an unchanged camera.
void VectorTileLayer::clearTiles()
{
    m_queue->clear();
    for (const DisplayTilePtr& tile : m_tiles.all())
        disposeTile(tile);
    for (const DisplayTilePtr& tile : m_retained.all())
        disposeTile(tile);
    m_tiles.clear();
    m_retained.clear();
    labelCandidatesChanged();
    m_ghostLabels.clear();
    if (m_labels)
        m_labels->reset();
    m_drawnLabels.clear();
    m_gridZoom.reset();
    m_layout.reset();
}

// Must follow every change to tiles or their symbols: it drops the remembered set of retained keys
// and moves the revision on.
void VectorTileLayer::labelCandidatesChanged()
{
    m_retainedWithSymbols.reset();
    ++m_labelRevision;
}

// The new count is stored before discarding, so each suspension is answered once per layer.
void VectorTileLayer::recoverIfSuspect()
{
    if (m_visible && m_recovered != g_suspendEpoch) {
        m_recovered = g_suspendEpoch;
        discardSuspectRasters();
    }
}

// The caches are emptied before refreshTiles, or the new loads would find the same images there.
// The first two calls reach beyond this layer, since they act on whole classes.
void VectorTileLayer::discardSuspectRasters()
{
    TileResultCache::clearAll();
    RasterTileStore::clearMemoryCaches();
    if (m_patterns)
        m_patterns->dispose();
    m_patterns.reset();
    refreshTiles();
}

// ---- the finished-tile cache ----

qint64 VectorTileLayer::autoRasterCacheBytesFor(const QSizeF& viewSize, double ratio)
{
    // The tiles that cover the view plus 3 each way, times a factor for several screens' worth.
    // For 1920 by 1080 at ratio 1 that is 11 * 8 tiles and 57671680 bytes, raised to the 64 MiB
    // minimum. At ratio 2 it is 230686720 bytes, which lies within the limits.
    const double columns = std::ceil(std::max(0.0, viewSize.width()) / 256) + 3;
    const double rows = std::ceil(std::max(0.0, viewSize.height()) / 256) + 3;
    const double side = ratio * 256;
    const double bytes = std::round(columns * rows * side * side * 4 * 2.5);
    // A view of infinite size gets the maximum. The 1e18 bound below keeps the value within the
    // integer's range before it is converted.
    if (!std::isfinite(bytes))
        return kMaxResultCacheBytes;
    return std::clamp<qint64>(qint64(std::min(bytes, 1e18)), kMinResultCacheBytes, kMaxResultCacheBytes);
}

// A negative option asks for the automatic size, and zero turns the cache off.
qint64 VectorTileLayer::rasterCacheBytes() const
{
    return m_options->rasterCacheBytes >= 0 ? m_options->rasterCacheBytes : autoRasterCacheBytesFor(m_viewSize, devicePixelRatio());
}

// Names the set of cached results that layers with equal settings share. Anything that changes the
// finished image has to be part of it; a theme is told apart by its id alone.
QString VectorTileLayer::signatureOf(const VectorTileLayerOptions& options, double ratio)
{
    QStringList parts;
    if (options.tileProviders) {
        const auto& providers = options.tileProviders->all();
        for (auto it = providers.constBegin(); it != providers.constEnd(); ++it)
            parts.append(it.key() + QLatin1Char('=') + (it.value() ? it.value()->cacheKey() : QString()));
    }
    if (options.rasterSources) {
        for (auto it = options.rasterSources->constBegin(); it != options.rasterSources->constEnd(); ++it)
            parts.append(QStringLiteral("raster:") + it.key() + QLatin1Char('=')
                         + (it.value().provider ? it.value().provider->cacheKey() : QString()));
    }
    // Sorted so that the order in which the sources are walked does not change the signature.
    std::sort(parts.begin(), parts.end());
    const QStringList fields {
        options.theme ? options.theme->id : QString(),
        QString::number(options.tileOffset),
        ratioText(ratio),
        options.deviceResolution ? QStringLiteral("true") : QStringLiteral("false"),
        options.sprites ? options.sprites->address : QStringLiteral("null"),
        parts.join(QLatin1Char(',')),
    };
    return fields.join(QLatin1Char('|'));
}

QString VectorTileLayer::resultSignature()
{
    const double ratio = devicePixelRatio();
    // The text is rebuilt only when the options object or the ratio differs from last time,
    // because resultCache asks for it on every load and every stored result.
    if (m_signatureConfig != m_options.get() || m_signatureRatio != ratio || m_signature.isEmpty()) {
        m_signature = signatureOf(*m_options, ratio);
        m_signatureConfig = m_options.get();
        m_signatureRatio = ratio;
    }
    return m_signature;
}

std::shared_ptr<TileResultCache> VectorTileLayer::resultCache()
{
    // The budget is worked out anew on each call, so a resized view takes effect at once. Callers
    // must expect null, which means caching is off.
    const qint64 budget = rasterCacheBytes();
    if (budget <= 0)
        return nullptr;
    return TileResultCache::forSignature(resultSignature(), budget);
}

double VectorTileLayer::devicePixelRatio() const
{
    return ratioFor(*m_options);
}

double VectorTileLayer::ratioFor(const VectorTileLayerOptions& options) const
{
    if (!options.deviceResolution)
        return 1.0;
    // Until build has supplied a positive ratio, 2.0 is assumed.
    return m_viewRatio > 0 ? m_viewRatio : 2.0;
}

double VectorTileLayer::styleZoomOf(double zoom) const
{
    // A negative tile offset could push low zooms below zero: zoom 0 with offset -1 gives 0.
    return std::max(0.0, zoom + m_options->tileOffset);
}

// Times fades, in microseconds but with millisecond steps. It is a different clock from
// m_workClock, so values of the two must not be compared.
qint64 VectorTileLayer::nowUs() const
{
    return core::Clock::current().monotonicMs() * 1000;
}

void VectorTileLayer::notifyRepaint()
{
    Q_EMIT repaintRequested();
}

// ---- observation ----

std::vector<TileKey> VectorTileLayer::currentKeys() const
{
    std::vector<TileKey> keys;
    for (const DisplayTilePtr& tile : m_tiles.all())
        keys.push_back(tile->key);
    return keys;
}

std::vector<TileKey> VectorTileLayer::retainedKeys() const
{
    std::vector<TileKey> keys;
    for (const DisplayTilePtr& tile : m_retained.all())
        keys.push_back(tile->key);
    return keys;
}

DisplayTilePtr VectorTileLayer::currentTile(const TileKey& key) const
{
    return m_tiles.get(key);
}

DisplayTilePtr VectorTileLayer::retainedTile(const TileKey& key) const
{
    return m_retained.get(key);
}

bool VectorTileLayer::renderTickerRunning() const
{
    return m_renderTicker && m_renderTicker->isActive();
}

bool VectorTileLayer::fadeTickerRunning() const
{
    return m_fadeTicker && m_fadeTicker->isActive();
}

// True once nothing is left to happen: no loads, queued jobs, fades or retained tiles, and every
// current tile has its image and labels. A retry waiting for its delay is not counted.
bool VectorTileLayer::isSettled() const
{
    if (m_loadsInFlight > 0 || !m_queue->isEmpty() || m_fadeActive || !m_retained.empty())
        return false;
    const qint64 now = nowUs();
    for (const DisplayTilePtr& tile : m_tiles.all()) {
        if (tile->state == DisplayTileState::loading || tile->symbolsPending || tile->fadeProgress(now) < 1)
            return false;
    }
    return true;
}

void VectorTileLayer::startRenderTicker()
{
    // Does nothing while hidden, so jobs queued then wait until applicationLifecycleChanged calls
    // this again.
    if (m_visible && m_renderTicker && !m_renderTicker->isActive())
        m_renderTicker->startPeriodic(kFrameMs);
}

} // namespace maps
