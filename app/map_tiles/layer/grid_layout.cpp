/*
 * Works out which tiles a camera needs and how tile keys relate in space. The grid is computed in
 * world pixels of the integer level z, so the view size is first divided by the scale between z
 * and the camera's fractional zoom. The range gets a margin, is clamped to the world's rows and is
 * then cut to kMaxSpan, which also limits how many keys keysByDistance can list.
 */
#include "map_tiles/layer/grid_layout.h"

#include <algorithm>
#include <cmath>

namespace maps {

namespace {

// Shrinks [low, high] to at most `span` values around its middle.
void bound(qint64& low, qint64& high, qint64 span)
{
    if (high - low + 1 <= span)
        return;
    // With low 0, high 99 and span 64, the middle is 49 and the range becomes 17 to 80, exactly 64
    // values.
    const qint64 middle = low + (high - low) / 2;
    low = middle - span / 2;
    high = low + span - 1;
}

qint64 toIndex(double value)
{
    // Far beyond any grid a view can need; keeps the conversion defined for absurd cameras.
    return qint64(std::clamp(value, -4.0e15, 4.0e15));
}

} // namespace

GridLayout GridLayout::forCamera(const MapCamera& camera)
{
    const double zoom = std::isfinite(camera.zoom) ? camera.zoom : 0;
    GridLayout layout;
    layout.z = qint64(std::clamp(std::floor(zoom), 0.0, 30.0));
    // z is clamped but s uses the raw zoom: at zoom -1, z is 0 and s is 0.5, so the view covers
    // twice its width in level 0 pixels.
    const double s = std::exp2(zoom - double(layout.z));
    const QPointF c = MapCamera::project(camera.center, double(layout.z));
    const QSizeF size = camera.rotatedViewSize();
    const double w = std::isfinite(size.width()) ? std::max(0.0, size.width()) : 0;
    const double h = std::isfinite(size.height()) ? std::max(0.0, size.height()) : 0;
    // One spare column is kept on either side. With s = 1, a centre at x 1024 and w 512, columns 3
    // and 4 are visible and the range is 2 to 5.
    layout.minX = toIndex(std::floor((c.x() - w / (2 * s)) / 256)) - 1;
    layout.maxX = toIndex(std::ceil((c.x() + w / (2 * s)) / 256));
    const qint64 lastRow = (qint64(1) << layout.z) - 1;
    layout.minY = std::max<qint64>(0, toIndex(std::floor((c.y() - h / (2 * s)) / 256)) - 1);
    layout.maxY = std::min<qint64>(lastRow, toIndex(std::ceil((c.y() + h / (2 * s)) / 256)));
    bound(layout.minX, layout.maxX, kMaxSpan);
    bound(layout.minY, layout.maxY, kMaxSpan);
    return layout;
}

std::vector<TileKey> GridLayout::keysByDistance() const
{
    std::vector<TileKey> keys;
    if (maxX < minX || maxY < minY)
        return keys;
    keys.reserve(std::size_t(tileCount()));
    for (qint64 y = minY; y <= maxY; ++y) {
        for (qint64 x = minX; x <= maxX; ++x)
            keys.emplace_back(z, x, y);
    }
    const double cx = double(minX + maxX) / 2;
    const double cy = double(minY + maxY) / 2;
    // The stable sort keeps keys at equal distance in row order, so the result is the same for the
    // same grid.
    std::stable_sort(keys.begin(), keys.end(), [cx, cy](const TileKey& a, const TileKey& b) {
        const double da = (a.x() - cx) * (a.x() - cx) + (a.y() - cy) * (a.y() - cy);
        const double db = (b.x() - cx) * (b.x() - cx) + (b.y() - cy) * (b.y() - cy);
        return da < db;
    });
    return keys;
}

QRectF displayTileRect(const TileKey& key, double zoom)
{
    const double size = 256 * std::exp2(zoom - double(key.z()));
    return QRectF(double(key.x()) * size, double(key.y()) * size, size, size);
}

bool keysRelated(const TileKey& a, const TileKey& b)
{
    if (a.z() == b.z())
        return a.x() == b.x() && a.y() == b.y();
    const TileKey& deep = a.z() > b.z() ? a : b;
    const TileKey& shallow = a.z() > b.z() ? b : a;
    // Shifting the deeper key right by d gives its ancestor d levels up: column 13 at level 4 lies
    // in column 3 at level 2. The cap at 63 keeps the shift defined for a 64-bit value.
    const qint64 d = std::min<qint64>(deep.z() - shallow.z(), 63);
    return (deep.x() >> d) == shallow.x() && (deep.y() >> d) == shallow.y();
}

} // namespace maps
