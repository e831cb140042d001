// One frame of the layer: the style's background, the retained tiles of earlier zoom levels, the
// current tiles with their fade-in, then the label candidates of all tiles handed to the label
// engine in screen coordinates. The fade ticker keeps frames coming while anything fades.

#include "map_tiles/layer/render_job.h"
#include "map_tiles/layer/vector_tile_layer.h"
#include "map_tiles/render/tile_rasterizer.h"

#include "base/timer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace maps {

namespace {

constexpr qint64 kFrameMs = 16;

// Tile edges land on whole device pixels, so that neighbouring tiles meet without a seam.
QRectF snapped(const QPainter& painter, const QRectF& rect)
{
    const QTransform device = painter.deviceTransform();
    // Under rotation, mapRect would return an enclosing box instead of the tile's own shape, so
    // the rectangle stays as it is.
    if (device.type() > QTransform::TxScale)
        return rect;
    const QRectF mapped = device.mapRect(rect);
    // Neighbours share an edge, so both round it to the same pixel. At a device scale of 1.5, an
    // edge at 100.3 maps to 150.45, rounds to 150 and comes back as 100.
    const QRectF whole(QPointF(std::round(mapped.left()), std::round(mapped.top())),
                       QPointF(std::round(mapped.right()), std::round(mapped.bottom())));
    return device.inverted().mapRect(whole);
}

void paintTileImage(QPainter& painter, const QImage& image, const QRectF& rect, double opacity)
{
    painter.setOpacity(std::min(1.0, opacity));
    painter.drawImage(rect, image, QRectF(0, 0, image.width(), image.height()));
}

} // namespace

void VectorTileLayer::paint(QPainter& painter, const QSizeF& size, const MapCamera& camera)
{
    const qint64 now = nowUs();
    const double zoom = camera.zoom;
    const double styleZoom = styleZoomOf(zoom);
    // The background is filled before the attachment check, so a detached layer still paints it.
    if (const std::optional<Color> background = m_options->theme->backgroundColor(styleZoom); background && background->a > 0)
        painter.fillRect(QRectF(QPointF(0, 0), size), withOpacity(*background, 1));
    if (!m_attached)
        return;

    const QPointF centre(size.width() / 2, size.height() / 2);
    const QPointF origin = MapCamera::project(camera.center, zoom);
    const double dpr = devicePixelRatio();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.translate(centre);
    if (camera.rotation != 0)
        painter.rotate(camera.rotation);
    std::vector<DisplayTilePtr> retained = m_retained.all();
    // Shallow levels go first so that sharper, deeper tiles cover them. Retained tiles are drawn
    // at full opacity beneath the current ones, which fade in over them.
    std::stable_sort(retained.begin(), retained.end(), [](const DisplayTilePtr& a, const DisplayTilePtr& b) { return a->key.z() < b->key.z(); });
    for (const DisplayTilePtr& tile : retained)
        drawTileImage(painter, *tile, origin, zoom, 1, dpr);
    for (const DisplayTilePtr& tile : m_tiles.all())
        drawTileImage(painter, *tile, origin, zoom, tile->fadeProgress(now), dpr);
    // The translation and rotation apply to tile images only. paintLabels gets the painter
    // unrotated and turns the anchors itself, so it needs centre and origin as arguments.
    painter.restore();

    paintLabels(painter, size, centre, origin, camera, styleZoom);
}

void VectorTileLayer::drawTileImage(QPainter& painter, const DisplayTile& tile, const QPointF& origin, double zoom, double opacity, double) const
{
    if (tile.image.isNull())
        return;
    const QRectF rect = snapped(painter, displayTileRect(tile.key, zoom).translated(-origin));
    // The old image stays fully opaque while the new one is blended over it. Fading both would let
    // the background shine through halfway.
    if (!tile.previousImage.isNull() && opacity < 1)
        paintTileImage(painter, tile.previousImage, rect, 1);
    if (opacity > 0)
        paintTileImage(painter, tile.image, rect, opacity);
    painter.setOpacity(1);
}

void VectorTileLayer::paintLabels(QPainter& painter, const QSizeF& size, const QPointF& centre, const QPointF& origin, const MapCamera& camera,
                                  double styleZoom)
{
    if (!m_labels) {
        m_drawnLabels.clear();
        return;
    }
    const double r = camera.rotation * M_PI / 180;
    const double c = std::cos(r);
    const double s = std::sin(r);
    std::vector<PlacedSymbol> candidates;

    auto add = [&](const TileKey& key, const SymbolList& symbols, bool ghostOnly, bool retained) {
        if (symbols.empty())
            return;
        const QRectF rect = displayTileRect(key, camera.zoom);
        const QPointF corner = rect.topLeft() - origin;
        TileTransform transform;
        // Rotates the tile's corner around the view's centre by hand, matching the painter's
        // rotation of the images. At 90 degrees a corner offset of (100, 0) becomes (0, 100),
        // which is clockwise because y points down.
        transform.origin = centre + QPointF(corner.x() * c - corner.y() * s, corner.x() * s + corner.y() * c);
        // Symbols are laid out in a 256-pixel square. A level 3 tile at zoom 3.5 is about 362
        // pixels wide, so its scale is about 1.414.
        transform.scale = rect.width() / 256;
        transform.rotation = r;
        transform.cos = c;
        transform.sin = s;
        for (const SymbolInstancePtr& symbol : symbols) {
            PlacedSymbol placed;
            placed.symbol = symbol;
            placed.anchor = transform.apply(symbol->anchor);
            placed.angle = symbol->angle + r;
            if (symbol->alongLine)
                placed.transform = transform;
            placed.ghostOnly = ghostOnly;
            placed.retained = retained;
            // The order counts across all tiles: candidates of current tiles come first, then
            // those of retained tiles, then parked ghosts.
            placed.order = int(candidates.size());
            candidates.push_back(std::move(placed));
        }
    };

    for (const DisplayTilePtr& tile : m_tiles.all())
        add(tile->key, tile->symbols, false, false);
    if (!m_retained.empty()) {
        // The key set is computed on first need and kept between frames. Retained tiles whose key
        // is not in it offer their labels as ghosts only.
        if (!m_retainedWithSymbols)
            m_retainedWithSymbols = retainedKeysWithSymbols();
        for (const DisplayTilePtr& tile : m_retained.all())
            add(tile->key, tile->symbols, m_retainedWithSymbols->count(tile->key) == 0, true);
    }
    for (const GhostLabels& ghost : m_ghostLabels)
        add(ghost.key, ghost.symbols, true, false);

    // With no candidates the engine is reset instead of painted, and the set of drawn labels is
    // emptied to match.
    if (candidates.empty()) {
        m_drawnLabels.clear();
        m_labels->reset();
        return;
    }
    const std::vector<PlacedSymbol> drawn = m_labels->paint(painter, nowUs(), m_labelRevision, size, m_options->sprites.get(), devicePixelRatio(),
                                                            styleZoom, candidates);
    m_drawnLabels.clear();
    // The set holds raw pointers to the symbols of the latest frame; it is rebuilt on each paint
    // that draws labels.
    for (const PlacedSymbol& placed : drawn)
        m_drawnLabels.insert(placed.symbol.get());
    if (m_labels->hasActiveFades() || m_labels->placementPending())
        requestFadeFrames();
}

void VectorTileLayer::updateLabelCamera(const MapCamera& camera)
{
    // viewSize is left at its default in the record, so resizing the view alone does not raise the
    // label revision; a change of centre, zoom or rotation does.
    MapCamera record;
    record.center = camera.center;
    record.rotation = camera.rotation;
    record.zoom = camera.zoom;
    if (!m_labelCamera || !(*m_labelCamera == record)) {
        m_labelCamera = record;
        ++m_labelRevision;
    }
}

void VectorTileLayer::parkGhostLabels(const DisplayTilePtr& tile)
{
    if (tile->symbols.empty())
        return;
    // The symbol list is stored with its key and start time, so the labels can still be offered
    // after the tile itself has gone. The ticker must run, since expiry happens in onFadeTick.
    m_ghostLabels.push_back({tile->key, nowUs(), tile->symbols});
    ensureFadeTicker();
}

bool VectorTileLayer::expireGhostLabels(qint64 now)
{
    // The option is in milliseconds while ghost times are in microseconds.
    const qint64 duration = m_options->fadeDurationMs * 1000;
    std::erase_if(m_ghostLabels, [&](const GhostLabels& ghost) { return fadeProgressOf(ghost.sinceUs, now, duration) >= 1; });
    return !m_ghostLabels.empty();
}

void VectorTileLayer::ensureFadeTicker()
{
    // m_fadeActive stays set until a tick finds nothing left to fade, so repeated calls do not
    // restart the timer.
    if (m_fadeActive)
        return;
    m_fadeActive = true;
    if (m_fadeTicker && !m_fadeTicker->isActive())
        m_fadeTicker->startPeriodic(kFrameMs);
}

void VectorTileLayer::requestFadeFrames()
{
    if (m_fadeActive || !m_attached || m_fadeFramesRequested)
        return;
    // Called from painting, so the ticker starts from a zero-delay timer after the current call
    // has returned. The flag merges several requests into one, and attachment is checked again
    // because the layer may be detached in between.
    m_fadeFramesRequested = true;
    core::Timer::singleShot(0, this, [this] {
        m_fadeFramesRequested = false;
        if (m_attached)
            ensureFadeTicker();
    });
}

void VectorTileLayer::onFadeTick()
{
    const qint64 now = nowUs();
    releaseRetainedIfReady(now);
    bool more = expireGhostLabels(now);
    for (const DisplayTilePtr& tile : m_tiles.all()) {
        // A finished tile gives up its previous image here, not in paint, which merely stops
        // drawing it once the progress reaches 1.
        if (tile->fadeProgress(now) >= 1)
            tile->dropPreviousImage();
        else
            more = true;
    }
    if (m_labels && (m_labels->hasActiveFades() || m_labels->placementPending()))
        more = true;
    // The repaint is requested even on the last tick, so the finished state is drawn before the
    // ticker rests.
    notifyRepaint();
    if (!more) {
        m_fadeActive = false;
        if (m_fadeTicker)
            m_fadeTicker->stop();
    }
}

} // namespace maps
