// Which display tiles the layer shows for a camera, in which order they load, and what stays on
// screen from the previous zoom level until the new level is ready.

#include "map_tiles/layer/render_job.h"
#include "map_tiles/layer/vector_tile_layer.h"

#include <cmath>

namespace maps {

void VectorTileLayer::disposeTile(const DisplayTilePtr& tile)
{
    tile->dispose();
}

// Tiles are replaced only when the layout differs from the last one, but the retained tiles are
// pruned on every call, since the camera can move or zoom within one layout.
void VectorTileLayer::updateGrid(const MapCamera& camera)
{
    const GridLayout layout = GridLayout::forCamera(camera);
    if (!m_layout || !(*m_layout == layout)) {
        m_layout = layout;
        // After clearTiles the grid zoom is unset and m_tiles is empty, so the loop does nothing
        // and only the new zoom is recorded.
        if (m_gridZoom != layout.z) {
            // The integer zoom changed (or the grid was cleared): the current tiles stay on screen
            // under the new level, each keeping only the labels that were drawn.
            for (const DisplayTilePtr& tile : m_tiles.all()) {
                // A tile with this key may still be retained from an earlier zoom change. insert
                // would overwrite it without cleanup, so its labels are parked, its jobs removed
                // and the tile disposed first.
                if (DisplayTilePtr replaced = m_retained.take(tile->key)) {
                    parkGhostLabels(replaced);
                    m_queue->remove(replaced);
                    disposeTile(replaced);
                }
                tile->dropPreviousImage();
                tile->symbols = drawnLabels(tile->symbols, m_drawnLabels);
                m_retained.insert(tile);
            }
            m_tiles.clear();
            m_gridZoom = layout.z;
        }
        // take() erases from the order list, so the leaving tiles are gathered before any is
        // removed.
        std::vector<DisplayTilePtr> leaving;
        for (const DisplayTilePtr& tile : m_tiles.all()) {
            if (!layout.contains(tile->key))
                leaving.push_back(tile);
        }
        for (const DisplayTilePtr& tile : leaving) {
            m_tiles.take(tile->key);
            m_queue->remove(tile);
            disposeTile(tile);
        }
        // The centre lies on whole or half tile steps, so the squared distance times 4 is a whole
        // number. With x from 4 to 7 the centre is 5.5: on the centre row, x 5 gets 0.25 * 4 = 1
        // and x 4 gets 2.25 * 4 = 9. The smaller number is nearer the centre.
        const double cx = double(layout.minX + layout.maxX) / 2;
        const double cy = double(layout.minY + layout.maxY) / 2;
        for (const TileKey& key : layout.keysByDistance()) {
            if (m_tiles.get(key))
                continue;
            auto tile = std::make_shared<DisplayTile>(key, m_options->fadeDurationMs * 1000);
            m_tiles.insert(tile);
            const double dx = double(key.x()) - cx;
            const double dy = double(key.y()) - cy;
            startLoad(tile, int(std::lround((dx * dx + dy * dy) * 4)), true);
        }
        labelCandidatesChanged();
    }
    pruneRetained(camera);
}

// A retained tile goes when the new level is ready, when it has no image to fill a gap with, or
// when it has left the view. Keys are collected first because dropRetained changes the map being
// walked.
void VectorTileLayer::pruneRetained(const MapCamera& camera)
{
    if (m_retained.empty())
        return;
    const bool ready = currentLevelReady(currentStatuses(nowUs()));
    const QRectF bounds = camera.pixelBounds();
    std::vector<TileKey> drop;
    for (const DisplayTilePtr& tile : m_retained.all()) {
        const QRectF rect = displayTileRect(tile->key, camera.zoom);
        // The comparisons are strict, so a tile that merely touches the edge of the view does not
        // overlap it.
        const bool overlaps = rect.right() > bounds.left() && bounds.right() > rect.left() && rect.bottom() > bounds.top()
                              && bounds.bottom() > rect.top();
        if (ready || tile->image.isNull() || !overlaps)
            drop.push_back(tile->key);
    }
    dropRetained(drop);
}

// Labels are parked before the tile is disposed. Keys that are no longer retained are skipped, and
// an empty list leaves the label revision unchanged.
void VectorTileLayer::dropRetained(const std::vector<TileKey>& keys)
{
    if (keys.empty())
        return;
    for (const TileKey& key : keys) {
        if (DisplayTilePtr tile = m_retained.take(key)) {
            parkGhostLabels(tile);
            m_queue->remove(tile);
            disposeTile(tile);
        }
    }
    labelCandidatesChanged();
}

// Called after each finished or failed job, since that job may have been the last one the new
// level was waiting for.
void VectorTileLayer::releaseRetainedIfReady(qint64 now)
{
    if (m_retained.empty() || !currentLevelReady(currentStatuses(now)))
        return;
    dropRetained(retainedKeys());
}

// Placeholder symbols do not count as having symbols, and a tile whose image is done but whose
// labels are pending still counts as loading.
std::vector<VectorTileLayer::TileStatus> VectorTileLayer::currentStatuses(qint64 now) const
{
    std::vector<TileStatus> statuses;
    statuses.reserve(m_tiles.all().size());
    for (const DisplayTilePtr& tile : m_tiles.all()) {
        statuses.push_back({!tile->symbols.empty() && !tile->placeholderSymbols, tile->fadeProgress(now) >= 1,
                            tile->state == DisplayTileState::loading || tile->symbolsPending, tile->key});
    }
    return statuses;
}

// An empty list counts as ready, so without current tiles nothing holds the retained ones back.
bool VectorTileLayer::currentLevelReady(const std::vector<TileStatus>& statuses)
{
    return std::all_of(statuses.begin(), statuses.end(), [](const TileStatus& s) { return !s.isLoading && s.isFadedIn; });
}

// Labels of a retained tile are needed while a related current tile is still loading and has none
// of its own, or when no current tile is related at all. With four related tiles, one of them
// loading without labels is enough; once all four have labels or have finished, the answer is
// false.
bool VectorTileLayer::retainedSymbolsNeeded(const std::vector<TileStatus>& statuses, bool hasSymbols, const TileKey& key)
{
    if (!hasSymbols)
        return false;
    bool related = false;
    for (const TileStatus& status : statuses) {
        if (!keysRelated(status.key, key))
            continue;
        if (!status.hasSymbols && status.isLoading)
            return true;
        related = true;
    }
    return !related;
}

std::unordered_set<TileKey> VectorTileLayer::retainedKeysWithSymbols() const
{
    const std::vector<TileStatus> statuses = currentStatuses(nowUs());
    std::unordered_set<TileKey> keys;
    for (const DisplayTilePtr& tile : m_retained.all()) {
        if (retainedSymbolsNeeded(statuses, !tile->symbols.empty(), tile->key))
            keys.insert(tile->key);
    }
    return keys;
}

// loadTile asks this to decide whether a cached image fades in: a fade needs a retained image
// beneath it.
bool VectorTileLayer::coveredByRetained(const TileKey& key) const
{
    return std::any_of(m_retained.all().begin(), m_retained.all().end(),
                       [&key](const DisplayTilePtr& tile) { return !tile->image.isNull() && keysRelated(tile->key, key); });
}

} // namespace maps
