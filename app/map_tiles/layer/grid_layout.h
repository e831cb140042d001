#pragma once

#include "map_tiles/core/tile_key.h"
#include "map_tiles/layer/map_camera.h"

#include <QRectF>

#include <vector>

namespace maps {

/// The display tiles of a camera: one integer zoom and an inclusive range of columns and rows.
/// Columns may run past the world's edges (wrapped copies of the world); rows never do.
struct GridLayout {
    /// The most columns or rows a grid spans: a view below zoom 0 or a huge view is cut to this
    /// many tiles around its centre (64 tiles are 16,384 pixels).
    static constexpr qint64 kMaxSpan = 64;

    qint64 z = 0;
    qint64 minX = 0;
    qint64 maxX = -1;
    qint64 minY = 0;
    qint64 maxY = -1;

    [[nodiscard]] static GridLayout forCamera(const MapCamera& camera);
    /// Every key of the range, nearest to the range's centre first.
    [[nodiscard]] std::vector<TileKey> keysByDistance() const;
    [[nodiscard]] bool contains(const TileKey& key) const
    {
        return key.z() == z && key.x() >= minX && key.x() <= maxX && key.y() >= minY && key.y() <= maxY;
    }
    [[nodiscard]] qint64 tileCount() const { return (maxX - minX + 1) * (maxY - minY + 1); }

    friend bool operator==(const GridLayout&, const GridLayout&) = default;
};

/// The display tile's rectangle in world pixels at `zoom`.
[[nodiscard]] QRectF displayTileRect(const TileKey& key, double zoom);

/// Whether the keys address the same tile or one is an ancestor of the other.
[[nodiscard]] bool keysRelated(const TileKey& a, const TileKey& b);

} // namespace maps

template <>
struct std::hash<maps::GridLayout> {
    std::size_t operator()(const maps::GridLayout& g) const noexcept
    {
        std::size_t h = std::hash<qint64> {}(g.z);
        for (qint64 v : {g.minX, g.maxX, g.minY, g.maxY})
            h = h * 1000003u ^ std::hash<qint64> {}(v);
        return h;
    }
};
