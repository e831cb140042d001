// The render pump: every frame while jobs wait, about 4 ms of rasterising and symbol preparation,
// raster jobs first, nearest the view's centre first; finished tiles go to the result cache.

#include "map_tiles/layer/render_job.h"
#include "map_tiles/layer/vector_tile_layer.h"
#include "map_tiles/render/tile_rasterizer.h"

#include "base/timer.h"
#include "platform/trace_section.h"

#include <QLoggingCategory>

namespace maps {

namespace {

// Rethrowing is how the type behind an exception_ptr is reached. The pointer must hold an
// exception, because rethrowing a null one is undefined. Anything not derived from std::exception
// yields a fixed text.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Label layout calls this without rasters, and then the finer descendant tiles are left out too. A
// placeholder drawn from descendants alone therefore gets no labels from them, which matches
// symbolsFollow looking at job sources only.
DisplayTileData dataOf(const TileKey& key, const VectorTileLayer::RenderJob& job, bool withRasters)
{
    DisplayTileData data;
    data.key = key;
    data.sources = job.sources;
    if (withRasters) {
        data.rasters = job.rasters;
        data.descendantSources = job.descendantSources;
        data.descendantRasters = job.descendantRasters;
    }
    return data;
}

} // namespace

// Built on first use and kept until the sprites change, the rasters are discarded or the layer
// detaches. Those paths reset m_patterns, and the next call builds a resolver from the sprites
// then in the options. Null means the options hold no sprites.
PatternResolver* VectorTileLayer::patternResolver()
{
    if (!m_options->sprites)
        return nullptr;
    if (!m_patterns)
        m_patterns = std::make_unique<PatternResolver>(m_options->sprites);
    return m_patterns.get();
}

void VectorTileLayer::pumpRenderQueue()
{
    // While hidden, the queue keeps its jobs and only the ticker stops;
    // applicationLifecycleChanged starts it again when the layer becomes visible.
    if (!m_visible) {
        if (m_renderTicker)
            m_renderTicker->stop();
        return;
    }
    const platform::TraceSection section("VT render pump");
    // One start time serves both the elapsed function and symbolsJob, so rasterising done earlier
    // in this frame counts against label preparation.
    const qint64 start = m_workClock();
    RenderPumpSteps<DisplayTilePtr, RenderJob> steps;
    // refreshTiles and reloadRefreshed raise the tile's epoch, so a job stamped before that no
    // longer matches and its older data cannot replace newer data.
    steps.isCurrent = [](const DisplayTilePtr& tile, const std::shared_ptr<RenderJob>& job) {
        return !tile->token->isCancelled() && job->epoch == tile->epoch;
    };
    steps.raster = [this](const DisplayTilePtr& tile, const std::shared_ptr<RenderJob>& job) { rasterizeJob(tile, job); };
    steps.symbols = [this, start](const DisplayTilePtr& tile, const std::shared_ptr<RenderJob>& job) { return symbolsJob(tile, job, start); };
    steps.failed = [this](const DisplayTilePtr& tile, const std::shared_ptr<RenderJob>& job, RenderPhase phase, std::exception_ptr error) {
        renderJobFailed(tile, job, phase, std::move(error));
    };
    steps.dispose = [](const std::shared_ptr<RenderJob>& job) { job->dispose(); };
    const std::function<qint64()> elapsed = [this, start] { return m_workClock() - start; };
    maps::pumpRenderQueue(*m_queue, elapsed, steps);
    // Tested after the steps have run, because a raster step may have queued a symbols job. The
    // next enqueueRaster starts the ticker again.
    if (m_queue->isEmpty() && m_renderTicker)
        m_renderTicker->stop();
}

void VectorTileLayer::rasterizeJob(const DisplayTilePtr& tile, const std::shared_ptr<RenderJob>& job)
{
    const platform::TraceSection section("VT rasterize");
    const double zoom = styleZoomOf(double(tile->key.z()));
    const DisplayTileData data = dataOf(tile->key, *job, true);
    QImage image = TileRasterizer::rasterize(data, patternResolver(), *m_options->theme, devicePixelRatio(), zoom);
    const bool follow = symbolsFollow(tile, job->sources);
    tile->setImage(job->fadeIn, std::move(image), job->placeholder, follow, nowUs());
    if (follow) {
        // The image is shown at once and the labels follow as a job of their own. It takes the
        // raster job's epoch, so a refresh between the two phases makes it stale as well.
        auto symbols = std::make_shared<RenderJob>();
        symbols->sources = job->sources;
        symbols->placeholder = job->placeholder;
        symbols->priority = job->priority;
        symbols->fadeIn = job->fadeIn;
        symbols->complete = job->complete;
        symbols->epoch = job->epoch;
        m_queue->enqueueSymbols(tile, job->priority, std::move(symbols));
    } else {
        // With no labels to wait for, the tile is finished here and goes to the cache with an
        // empty symbol list.
        tile->setSymbols({}, job->placeholder);
        cacheResult(tile, *job, {});
    }
    labelCandidatesChanged();
    notifyRepaint();
    ensureFadeTicker();
    releaseRetainedIfReady(nowUs());
}

// Returns false when the frame's time ran out before all symbols were prepared. The layout and the
// prepared count stay in the job, so a later call resumes there, and the tile gets its labels only
// once the whole list is ready.
bool VectorTileLayer::symbolsJob(const DisplayTilePtr& tile, const std::shared_ptr<RenderJob>& job, qint64 frameStartUs)
{
    const platform::TraceSection section("VT symbols");
    const double zoom = styleZoomOf(double(tile->key.z()));
    // A job made from a cached result already carries its symbols, so layout is skipped for it.
    if (!job->symbols)
        job->symbols = m_labels ? m_labels->layout(dataOf(tile->key, *job, false), *m_options->theme, zoom) : SymbolList();
    if (m_labels && job->prewarmed < int(job->symbols->size())) {
        // In whole microseconds, "more than the budget minus one" means the budget has been
        // reached.
        const std::function<bool()> overBudget = [this, frameStartUs] { return m_workClock() - frameStartUs > kRenderBudgetMicros - 1; };
        job->prewarmed = m_labels->prewarm(*job->symbols, job->prewarmed, overBudget, zoom);
    } else {
        // Without a label engine, or with nothing left to prepare, the count is set to the list
        // size so that the check below passes.
        job->prewarmed = int(job->symbols->size());
    }
    if (job->prewarmed < int(job->symbols->size()))
        return false;
    tile->setSymbols(*job->symbols, job->placeholder);
    cacheResult(tile, *job, *job->symbols);
    labelCandidatesChanged();
    notifyRepaint();
    ensureFadeTicker();
    releaseRetainedIfReady(nowUs());
    return true;
}

void VectorTileLayer::renderJobFailed(const DisplayTilePtr& tile, const std::shared_ptr<RenderJob>& job, RenderPhase phase, std::exception_ptr error)
{
    ++m_failedJobs;
    const LoggerPtr logger = loggerOrConsole(m_options->logger);
    logger->warn(QStringLiteral("render job of %1 failed: %2").arg(tile->key.toString(), errorText(std::move(error))));
    // The tile settles with what it shows, so that its level can become ready and the retained
    // tiles go; nothing of the failed job reaches the result cache.
    if (phase == RenderPhase::symbols) {
        tile->setSymbols({}, job->placeholder);
    } else if (!job->placeholder) {
        // A failed real raster job never reached setImage, so the flags are settled by hand. An
        // image or labels left from a placeholder make the tile ready; with neither it is empty. A
        // failed placeholder raster job takes neither branch and leaves these fields alone.
        tile->placeholder = false;
        tile->symbolsPending = false;
        tile->state = tile->image.isNull() && tile->symbols.empty() ? DisplayTileState::empty : DisplayTileState::ready;
    }
    labelCandidatesChanged();
    notifyRepaint();
    releaseRetainedIfReady(nowUs());
}

void VectorTileLayer::cacheResult(const DisplayTilePtr& tile, const RenderJob& job, const SymbolList& symbols)
{
    // A placeholder or a result with missing sources would be served later as if it were final,
    // and a result from the cache is already there.
    if (job.placeholder || !job.complete || job.fromCache)
        return;
    auto cache = resultCache();
    if (!cache)
        return;
    // The source set goes in with the image so that loadTile can restore it on a hit.
    cache->put(tile->key, tile->image, tile->sourceSet.value_or(QSet<QString>()), symbols);
}

} // namespace maps
