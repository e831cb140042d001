#pragma once

// The vector map layer of a map view. Each time the view's camera changes it keeps a grid of
// 256-pixel display tiles for it, loads each tile from the style's vector and raster sources
// through the tile stores, renders tiles to images in a per-frame render pump, and paints the tile
// images (cross-fading new ones, keeping the previous zoom level until the new one is ready) and
// hands the label candidates to its label engine.
//
// `VectorTileLayerOptions` is the layer's immutable configuration; `VectorTileLayer` is the state
// that lives while the layer is on screen (attach … detach). Everything runs on the
// user-interface thread except tile preparation, which runs on the layer's own workers.

#include "map_tiles/cache/disk_cache.h"
#include "map_tiles/cache/tile_result_cache.h"
#include "map_tiles/grid/tile_store.h"
#include "map_tiles/layer/display_tile.h"
#include "map_tiles/layer/grid_layout.h"
#include "map_tiles/layer/map_camera.h"
#include "map_tiles/layer/render_job_queue.h"
#include "map_tiles/logger.h"
#include "map_tiles/render/label_engine.h"
#include "map_tiles/render/pattern_resolver.h"
#include "map_tiles/style/style.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPainter;

namespace core {
class Timer;
}

namespace maps {

using RasterSources = QHash<QString, RasterTileSource>;

struct VectorTileLayerOptions {
    /// Layers to draw, background colour, style identifier.
    std::shared_ptr<const Theme> theme;
    /// Vector tile providers by source identifier.
    std::shared_ptr<const TileProviders> tileProviders;
    /// Raster tile sources by source identifier.
    std::shared_ptr<const RasterSources> rasterSources;
    /// Icons and fill or line patterns; none without a sprite sheet.
    std::shared_ptr<const SpriteAtlas> sprites;
    /// Vector data tiles are taken this many zoom levels off the display tile, and the style is
    /// evaluated at the display zoom plus this offset, never below 0.
    int tileOffset = -1;
    /// The cap on background preparation workers.
    int workers = 2;
    /// The shared disk cache's size limit and the lifetime of its entries; the cache is made once
    /// per process, by the first layer that opens it.
    qint64 diskCacheBytes = DiskCache::kTileMaxBytes;
    qint64 diskCacheMaxAgeSeconds = DiskCache::kTileLifetimeSeconds;
    /// The cost budget of each shared store memory cache, vector and raster.
    qint64 memoryCacheBytes = kDefaultMemoryCacheBytes;
    /// Fade-in of a newly drawn tile image.
    qint64 fadeDurationMs = 150;
    /// Fade of labels in the label engine.
    qint64 labelFadeDurationMs = 150;
    /// Budget of the finished-tile cache: negative selects `autoRasterCacheBytesFor`, 0 switches
    /// the cache off.
    qint64 rasterCacheBytes = -1;
    /// Tiles are rendered at the view's device pixel ratio; off renders them at ratio 1 (cheaper,
    /// softer). Part of the finished-tile cache's signature.
    bool deviceResolution = true;
    /// Where the stores and caches write their warnings; the console when none. Shared: the stores'
    /// revalidations and the cache's sweeps may run on after the layer has gone.
    LoggerPtr logger;
    /// Makes the layer's label engine; without one the layer draws no labels.
    LabelEngineFactory labels;
    /// Makes the layer's preparation executor; the platform's worker threads by default.
    std::function<std::shared_ptr<TilePrepareExecutor>(int workers)> executorFactory;
    /// Opens the shared disk cache; the process's tile cache by default.
    std::function<QCoro::Task<ByteCachePtr>(LoggerPtr)> diskCacheOpener;

    /// The options the map pin picker uses for a read style.
    [[nodiscard]] static VectorTileLayerOptions forStyle(const Style& style);
};

using LayerOptionsPtr = std::shared_ptr<const VectorTileLayerOptions>;

/// The application's lifecycle as the layer follows it.
enum class AppLifecycle { resumed, inactive, hidden, paused, detached };

class VectorTileLayer final : public QObject {
    Q_OBJECT
public:
    struct RenderJob;
    using Queue = RenderJobQueue<DisplayTilePtr, RenderJob>;

    explicit VectorTileLayer(LayerOptionsPtr options, QObject* parent = nullptr);
    ~VectorTileLayer() override;

    /// Starts following the application lifecycle, makes the executor, tickers, disk cache and
    /// stores. Once, before the first build.
    void attach();
    /// Releases tiles, jobs, stores, executor, label engine and patterns. The shared caches stay.
    void detach();
    [[nodiscard]] bool isAttached() const { return m_attached; }

    /// Follows a camera: the label camera, the view size and the tile grid. `devicePixelRatio` is
    /// the view's (0 when it has none).
    void build(const MapCamera& camera, double devicePixelRatio);
    /// Takes a new configuration.
    void reconfigure(LayerOptionsPtr options);
    void applicationLifecycleChanged(AppLifecycle state);
    /// Paints one frame of the layer for `camera` into `size`.
    void paint(QPainter& painter, const QSizeF& size, const MapCamera& camera);

    /// The automatic budget of the finished-tile cache for a view.
    [[nodiscard]] static qint64 autoRasterCacheBytesFor(const QSizeF& viewSize, double ratio);
    /// The finished-tile cache signature of a configuration at a ratio.
    [[nodiscard]] static QString signatureOf(const VectorTileLayerOptions& options, double ratio);

    /// How the pump measures its frame budget: microseconds since an arbitrary start. Tests
    /// replace it; the default is a monotonic timer.
    void setWorkClock(std::function<qint64()> micros);

    // What the layer holds, for the view and for tests.
    [[nodiscard]] const VectorTileLayerOptions& options() const { return *m_options; }
    [[nodiscard]] std::vector<TileKey> currentKeys() const;
    [[nodiscard]] std::vector<TileKey> retainedKeys() const;
    [[nodiscard]] DisplayTilePtr currentTile(const TileKey& key) const;
    [[nodiscard]] DisplayTilePtr retainedTile(const TileKey& key) const;
    [[nodiscard]] std::optional<GridLayout> layout() const { return m_layout; }
    [[nodiscard]] int generation() const { return m_generation; }
    [[nodiscard]] qint64 labelRevision() const { return m_labelRevision; }
    [[nodiscard]] const Queue& renderQueue() const { return *m_queue; }
    [[nodiscard]] int loadsInFlight() const { return m_loadsInFlight; }
    [[nodiscard]] bool isVisible() const { return m_visible; }
    [[nodiscard]] bool renderTickerRunning() const;
    [[nodiscard]] bool fadeTickerRunning() const;
    [[nodiscard]] double devicePixelRatio() const;
    [[nodiscard]] std::size_t ghostLabelCount() const { return m_ghostLabels.size(); }
    [[nodiscard]] const std::unordered_map<QString, std::shared_ptr<TileStore>>& vectorStores() const { return m_vectorStores; }
    [[nodiscard]] const std::unordered_map<QString, std::shared_ptr<RasterTileStore>>& rasterStores() const { return m_rasterStores; }
    [[nodiscard]] LabelEngine* labelEngine() const { return m_labels.get(); }
    /// True when nothing is loading, queued, fading or waiting for a retry's first answer.
    [[nodiscard]] bool isSettled() const;
    /// Render jobs that raised (each was dropped; the pump went on).
    [[nodiscard]] int failedJobs() const { return m_failedJobs; }
    /// The style zoom of a display zoom: the zoom plus the tile offset, not below 0.
    [[nodiscard]] double styleZoomOf(double zoom) const;

    /// Suspension bookkeeping shared by every layer of the process; for tests.
    static void resetSuspensionForTests();

Q_SIGNALS:
    /// The layer's picture changed: the view repaints.
    void repaintRequested();

private:
    struct GhostLabels {
        TileKey key;
        qint64 sinceUs;
        SymbolList symbols;
    };
    struct TileStatus {
        bool hasSymbols;
        bool isFadedIn;
        bool isLoading;
        TileKey key;
    };
    /// Display tiles in insertion order.
    class TileMap {
    public:
        [[nodiscard]] DisplayTilePtr get(const TileKey& key) const;
        void insert(const DisplayTilePtr& tile);
        DisplayTilePtr take(const TileKey& key);
        [[nodiscard]] const std::vector<DisplayTilePtr>& all() const { return m_order; }
        [[nodiscard]] bool empty() const { return m_order.empty(); }
        void clear();

    private:
        std::vector<DisplayTilePtr> m_order;
        std::unordered_map<TileKey, DisplayTilePtr> m_index;
    };

    // lifecycle, stores and caches (vector_tile_layer.cpp)
    void buildStores();
    void disposeStores();
    void clearTiles();
    void labelCandidatesChanged();
    void recoverIfSuspect();
    void discardSuspectRasters();
    [[nodiscard]] qint64 rasterCacheBytes() const;
    /// The ratio tiles of a configuration are rendered at in this view.
    [[nodiscard]] double ratioFor(const VectorTileLayerOptions& options) const;
    [[nodiscard]] QString resultSignature();
    std::shared_ptr<TileResultCache> resultCache();
    [[nodiscard]] qint64 nowUs() const;
    void notifyRepaint();

    // grid and retention (tile_grid.cpp)
    void updateGrid(const MapCamera& camera);
    void pruneRetained(const MapCamera& camera);
    void dropRetained(const std::vector<TileKey>& keys);
    void releaseRetainedIfReady(qint64 nowUs);
    [[nodiscard]] std::vector<TileStatus> currentStatuses(qint64 nowUs) const;
    [[nodiscard]] static bool currentLevelReady(const std::vector<TileStatus>& statuses);
    [[nodiscard]] static bool retainedSymbolsNeeded(const std::vector<TileStatus>& statuses, bool hasSymbols, const TileKey& key);
    [[nodiscard]] std::unordered_set<TileKey> retainedKeysWithSymbols() const;
    [[nodiscard]] bool coveredByRetained(const TileKey& key) const;
    void disposeTile(const DisplayTilePtr& tile);

    // loading (tile_loading.cpp)
    void startLoad(const DisplayTilePtr& tile, int priority, bool fadeIn);
    static QCoro::Task<> loadTile(QPointer<VectorTileLayer> layer, DisplayTilePtr tile, int priority, bool fadeIn);
    void enqueueRaster(const DisplayTilePtr& tile, QHash<QString, PreparedTilePtr> sources, int priority, bool placeholder,
                       QHash<QString, RasterTile> rasters, bool complete, QHash<QString, std::vector<RasterTile>> descendantRasters,
                       QHash<QString, std::vector<PreparedTilePtr>> descendantSources, bool fadeIn);
    [[nodiscard]] bool symbolsFollow(const DisplayTilePtr& tile, const QHash<QString, PreparedTilePtr>& sources) const;
    void refreshTiles();
    void reloadRefreshed(const std::function<std::optional<TileKey>(const TileKey&)>& keyOf, const TileKey& dataKey);
    void revalidateSourcesOf(const DisplayTilePtr& tile);
    void startRenderTicker();

    // render pump (render_pump.cpp)
    void pumpRenderQueue();
    void rasterizeJob(const DisplayTilePtr& tile, const std::shared_ptr<RenderJob>& job);
    bool symbolsJob(const DisplayTilePtr& tile, const std::shared_ptr<RenderJob>& job, qint64 frameStartUs);
    void renderJobFailed(const DisplayTilePtr& tile, const std::shared_ptr<RenderJob>& job, RenderPhase phase, std::exception_ptr error);
    void cacheResult(const DisplayTilePtr& tile, const RenderJob& job, const SymbolList& symbols);
    PatternResolver* patternResolver();

    // painting and fades (map_painter.cpp)
    void updateLabelCamera(const MapCamera& camera);
    void parkGhostLabels(const DisplayTilePtr& tile);
    bool expireGhostLabels(qint64 nowUs);
    void ensureFadeTicker();
    void requestFadeFrames();
    void onFadeTick();
    void drawTileImage(QPainter& painter, const DisplayTile& tile, const QPointF& origin, double zoom, double opacity, double dpr) const;
    void paintLabels(QPainter& painter, const QSizeF& size, const QPointF& centre, const QPointF& origin, const MapCamera& camera, double styleZoom);

    LayerOptionsPtr m_options;
    bool m_attached = false;
    std::shared_ptr<TilePrepareExecutor> m_executor;
    PendingByteCache m_diskCache;
    std::unordered_map<QString, std::shared_ptr<TileStore>> m_vectorStores;
    std::unordered_map<QString, std::shared_ptr<RasterTileStore>> m_rasterStores;
    TileMap m_tiles;
    TileMap m_retained;
    std::unique_ptr<Queue> m_queue;
    std::unique_ptr<LabelEngine> m_labels;
    std::unique_ptr<PatternResolver> m_patterns;
    core::Timer* m_fadeTicker = nullptr;
    core::Timer* m_renderTicker = nullptr;
    bool m_fadeActive = false;
    bool m_fadeFramesRequested = false;
    std::optional<qint64> m_gridZoom;
    int m_generation = 0;
    std::optional<GridLayout> m_layout;
    mutable std::optional<std::unordered_set<TileKey>> m_retainedWithSymbols;
    qint64 m_labelRevision = 0;
    std::optional<MapCamera> m_labelCamera;
    std::vector<GhostLabels> m_ghostLabels;
    std::unordered_set<const SymbolInstance*> m_drawnLabels;
    bool m_visible = true;
    qint64 m_recovered = 0;
    QString m_signature;
    const VectorTileLayerOptions* m_signatureConfig = nullptr;
    double m_signatureRatio = 0;
    QSizeF m_viewSize;
    double m_viewRatio = 0;
    int m_loadsInFlight = 0;
    int m_failedJobs = 0;
    std::function<qint64()> m_workClock;
    QMetaObject::Connection m_lifecycleConnection;
};

} // namespace maps
