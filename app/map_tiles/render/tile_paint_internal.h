#pragma once

// Shared steps of the tile painters (fills, circles, lines, rasters); internal to render/.

#include "map_tiles/render/tile_rasterizer.h"
#include "map_tiles/style/conversions.h"

#include <QPainterPath>

#include <algorithm>
#include <optional>

namespace maps::tile_paint {

[[nodiscard]] inline double clamp01(double value)
{
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

[[nodiscard]] const QString& geometryTypeName(PreparedGeomType type);

/// Calls visit(feature, context, transform, clip) for every feature of the layer's source layer
/// that survives the bounding-box culling and the filter. Culling comes before any style value is
/// evaluated; `clip` is null unless the feature reaches beyond the clip rectangle.
template <typename Visit>
void eachFeature(const ThemeLayer& layer, const DisplayTileData& data, std::optional<PreparedGeomType> type, double zoom, Visit&& visit)
{
    if (!layer.source || !layer.sourceLayer)
        return;
    const Value* constantFilter = layer.filter.constantValue();
    if (constantFilter && !toBoolean(*constantFilter))
        return;

    auto eachIn = [&](const PreparedTile& tile) {
        const PreparedSourceLayer* sourceLayer = tile.layer(*layer.sourceLayer);
        if (!sourceLayer)
            return;
        const DataTileTransform transform = DataTileTransform::forDisplay(data.key, tile.key, sourceLayer->extent);
        const double left = (-64 - transform.dx) / transform.scale;
        const double right = (320 - transform.dx) / transform.scale;
        const double top = (-64 - transform.dy) / transform.scale;
        const double bottom = (320 - transform.dy) / transform.scale;
        const qint64 k = data.key.z() - tile.key.z();
        std::optional<ClipRect> clipRect;
        if (k < 0)
            clipRect = ClipRect {0, 0, double(sourceLayer->extent), double(sourceLayer->extent)};
        else if (k >= 2)
            clipRect = ClipRect {left, top, right, bottom};
        for (const PreparedFeature& feature : sourceLayer->features) {
            if (type && feature.type != *type)
                continue;
            if (feature.maxX < left || feature.minX > right || feature.maxY < top || feature.minY > bottom)
                continue;
            const EvalContext context(zoom, feature.properties, geometryTypeName(feature.type), feature.id ? Value(*feature.id) : Value());
            if (!constantFilter && !toBoolean(layer.filter(context)))
                continue;
            const ClipRect* clip = nullptr;
            if (clipRect
                && !(feature.minX >= clipRect->left && feature.maxX <= clipRect->right && feature.minY >= clipRect->top
                     && feature.maxY <= clipRect->bottom))
                clip = &*clipRect;
            visit(feature, context, transform, clip);
        }
    };

    const auto own = data.sources.constFind(*layer.source);
    if (own != data.sources.constEnd()) {
        if (*own)
            eachIn(**own);
        return;
    }
    const auto finer = data.descendantSources.constFind(*layer.source);
    if (finer == data.descendantSources.constEnd())
        return;
    for (const PreparedTilePtr& tile : *finer) {
        if (tile)
            eachIn(*tile);
    }
}

/// Adds a run of points (x, y pairs) mapped by the transform; nothing for fewer than two points.
void addRun(QPainterPath& path, const float* points, std::size_t count, const DataTileTransform& transform, bool closed);
inline void addRun(QPainterPath& path, const PointList& points, const DataTileTransform& transform, bool closed)
{
    addRun(path, points.data(), points.size() / 2, transform, closed);
}

bool paintLine(QPainter& painter, const LineThemeLayer& layer, const DisplayTileData& data, PatternResolver* patterns, double zoom);
bool paintRaster(QPainter& painter, const RasterThemeLayer& layer, const DisplayTileData& data, const EvalContext& layerContext);

} // namespace maps::tile_paint
