/*
 * Turns the prepared tiles behind one display tile into label and icon candidates, anchored in
 * that tile's 256-pixel space. The layout method walks the theme's symbol layers in order; for
 * each, layoutLayer finds the source data, filters features, evaluates text, icon and placement,
 * and passes the geometry to a placement helper. Every candidate is built by addAnchor, which
 * drops anchors outside the tile. Anchors on one line part share a path whose running distances
 * must never decrease, because the path functions search them by bisection. Data derived from a
 * candidate is attached to it on the first call of memoOf.
 */
#include "map_tiles/labels/symbol_layouter.h"

#include "map_tiles/labels/symbol_memo.h"
#include "map_tiles/style/conversions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maps {

namespace {

// Anchors are kept in [-0.5, 256.5) on both axes, half a pixel beyond the tile on each side. The
// culling of whole features and line parts uses the same bounds, so it cannot discard something
// whose anchor would be accepted.
constexpr double kLow = -0.5;
constexpr double kHigh = 256.5;

// The strings are function statics, so the returned reference stays valid and no string is built
// per feature. Any type other than line or polygon reads as "Point".
const QString& geometryTypeText(PreparedGeomType type)
{
    static const QString point = QStringLiteral("Point");
    static const QString line = QStringLiteral("LineString");
    static const QString polygon = QStringLiteral("Polygon");
    switch (type) {
    case PreparedGeomType::line:
        return line;
    case PreparedGeomType::polygon:
        return polygon;
    default:
        return point;
    }
}

/// Data units of one prepared tile into the display tile's pixels.
struct Mapping {
    double scale = 1;
    double dx = 0;
    double dy = 0;

    [[nodiscard]] double x(double u) const { return u * scale + dx; }
    [[nodiscard]] double y(double v) const { return v * scale + dy; }
    [[nodiscard]] double u(double x) const { return (x - dx) / scale; }
    [[nodiscard]] double v(double y) const { return (y - dy) / scale; }
};

Mapping mappingOf(const TileKey& display, const TileKey& data, qint64 extent)
{
    const auto [fx, fy, size] = display.fractionOf(data);
    const double e = extent > 0 ? double(extent) : 4096.0;
    Mapping m;
    m.scale = 256.0 / (e * size);
    m.dx = -fx * 256.0 / size;
    m.dy = -fy * 256.0 / size;
    return m;
}

// A NaN coordinate fails these comparisons and is rejected.
bool accepted(const QPointF& p)
{
    return p.x() >= kLow && p.y() >= kLow && p.x() < kHigh && p.y() < kHigh;
}

/// Everything the anchors of one feature share.
struct FeatureSymbol {
    const SymbolThemeLayer* layer = nullptr;
    std::shared_ptr<const SymbolThemeLayer> layerPtr;
    int layerIndex = 0;
    QString text;
    std::optional<QString> icon;
    double sortKey = 0;
    const PreparedFeature* feature = nullptr;
    PreparedTilePtr tile;
};

// Appends one candidate, or nothing when the anchor is outside the accepted range. The distance is
// kept only together with a path; otherwise it is 0.
void addAnchor(SymbolList& out, const FeatureSymbol& f, const QPointF& anchor, double angle, bool alongLine, std::shared_ptr<const SymbolPath> path,
               double pathDistance)
{
    if (!accepted(anchor))
        return;
    auto instance = std::make_shared<SymbolInstance>();
    instance->layer = f.layerPtr;
    instance->layerIndex = f.layerIndex;
    instance->anchor = anchor;
    instance->angle = angle;
    instance->alongLine = alongLine;
    instance->path = std::move(path);
    instance->pathDistance = instance->path ? pathDistance : 0;
    instance->text = f.text;
    instance->icon = f.icon;
    instance->sortKey = f.sortKey;
    // This is a plain pointer into the feature, which belongs to the tile stored in the next line;
    // the two must stay together.
    instance->properties = &f.feature->properties;
    instance->tile = f.tile;
    instance->geometryType = geometryTypeText(f.feature->type);
    instance->featureId = f.feature->id ? Value(*f.feature->id) : Value();
    out.push_back(std::move(instance));
}

// Works in display pixels: converts the part, records the running length at each vertex, then
// spaces anchors along it. Parts with fewer than two vertices yield nothing.
void placeAlongLine(SymbolList& out, const FeatureSymbol& f, const std::vector<float>& part, const Mapping& m, double spacing)
{
    const std::size_t n = part.size() / 2;
    if (n < 2)
        return;
    auto path = std::make_shared<SymbolPath>();
    path->points.resize(n * 2);
    path->distances.resize(n);
    float minX = std::numeric_limits<float>::infinity();
    float minY = minX;
    float maxX = -minX;
    float maxY = -minX;
    float total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = float(m.x(part[2 * i]));
        const float y = float(m.y(part[2 * i + 1]));
        path->points[2 * i] = x;
        path->points[2 * i + 1] = y;
        if (i > 0) {
            const float ddx = x - path->points[2 * i - 2];
            const float ddy = y - path->points[2 * i - 1];
            const float step = std::sqrt(ddx * ddx + ddy * ddy);
            // A NaN or infinite step adds no length, so one bad vertex cannot spoil the distances
            // after it.
            if (std::isfinite(step))
                total += step;
        }
        path->distances[i] = total;
        // The running value comes first on purpose: with a NaN as second argument, std::min and
        // std::max return the first, so bad vertices leave the box unchanged.
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    // Skips parts shorter than one pixel and parts whose bounding box misses the accepted range.
    if (!(total >= 1) || maxX < kLow || minX >= kHigh || maxY < kLow || minY >= kHigh)
        return;
    const std::shared_ptr<const SymbolPath> shared = path;
    const double length = total;
    // One anchor goes in the middle when the spacing is unusable or longer than the line: length
    // 100 with spacing 250 gives a single anchor at 50. Infinite spacing, used for "line-center",
    // also ends here and never reaches the stepping loop.
    if (!std::isfinite(spacing) || !(spacing > 0) || spacing > length) {
        const double d = length / 2;
        addAnchor(out, f, pathPointAt(*path, d), pathAngleAt(*path, d), true, shared, d);
        return;
    }
    const double half = spacing / 2;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double x0 = path->points[2 * i];
        const double y0 = path->points[2 * i + 1];
        const double x1 = path->points[2 * i + 2];
        const double y1 = path->points[2 * i + 3];
        if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1))
            continue;
        const double d0 = path->distances[i];
        const double d1 = path->distances[i + 1];
        const double segment = d1 - d0;
        if (!(segment > 0))
            continue;
        // Anchors sit at half + k * spacing from the start of the whole part, so spacing carries
        // on across vertices. This finds the first k at or after the segment's start; the two
        // loops correct a rounding slip in the division. With spacing 100 and a segment from 120
        // to 300, k is ceil(0.7) = 1, giving anchors at 150 and 250.
        double k = std::max(0.0, std::ceil((d0 - half) / spacing));
        while (k > 0 && half + (k - 1) * spacing >= d0)
            k -= 1;
        while (half + k * spacing < d0)
            k += 1;
        const double angle = std::atan2(y1 - y0, x1 - x0);
        // Computing d afresh from k keeps rounding errors from piling up. The end is exclusive, so
        // an anchor on a shared vertex is placed once, by the following segment, and one exactly
        // at the line's end is left out: length 150 with spacing 100 gives only 50.
        for (double d = half + k * spacing; d < d1; k += 1, d = half + k * spacing) {
            const double t = std::clamp((d - d0) / segment, 0.0, 1.0);
            addAnchor(out, f, QPointF(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t), angle, true, shared, d);
        }
    }
}

/// The point at half the length of a line part, in data units; the first vertex without length.
QPointF midpointOf(const std::vector<float>& part)
{
    const std::size_t n = part.size() / 2;
    if (n == 0)
        return {};
    double total = 0;
    for (std::size_t i = 0; i + 1 < n; ++i)
        total += std::hypot(double(part[2 * i + 2]) - part[2 * i], double(part[2 * i + 3]) - part[2 * i + 1]);
    const double half = total / 2;
    double walked = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double x0 = part[2 * i];
        const double y0 = part[2 * i + 1];
        const double x1 = part[2 * i + 2];
        const double y1 = part[2 * i + 3];
        const double segment = std::hypot(x1 - x0, y1 - y0);
        if (segment > 0 && walked + segment >= half) {
            const double t = std::clamp((half - walked) / segment, 0.0, 1.0);
            return {x0 + (x1 - x0) * t, y0 + (y1 - y0) * t};
        }
        walked += segment;
    }
    return {part[0], part[1]};
}

/// The area-weighted centroid of a closed ring, in data units; the first vertex when it has no area.
QPointF centroidOf(const std::vector<float>& ring)
{
    const std::size_t n = ring.size() / 2;
    if (n == 0)
        return {};
    double area = 0;
    double cx = 0;
    double cy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const double xi = ring[2 * i];
        const double yi = ring[2 * i + 1];
        const double xj = ring[2 * j];
        const double yj = ring[2 * j + 1];
        const double c = xi * yj - xj * yi;
        area += c;
        cx += (xi + xj) * c;
        cy += (yi + yj) * c;
    }
    // Guards the division below for degenerate rings.
    if (std::abs(area) < 1e-7)
        return {ring[0], ring[1]};
    // Here area is twice the signed area, hence 3 instead of the usual 6. Its sign cancels, so
    // winding direction does not matter. A square of side 2 at the origin gives area 8 and cx 24,
    // so x is 24 / 24 = 1.
    return {cx / (3 * area), cy / (3 * area)};
}

void layoutLayer(SymbolList& out, const std::shared_ptr<const SymbolThemeLayer>& layerPtr, int layerIndex, const DisplayTileData& data, double zoom)
{
    const SymbolThemeLayer& layer = *layerPtr;
    if (!layer.coversZoomBand(zoom) || !layer.source || !layer.sourceLayer)
        return;
    const auto found = data.sources.constFind(*layer.source);
    if (found == data.sources.constEnd() || !*found)
        return;
    const PreparedTilePtr& tile = *found;
    const PreparedSourceLayer* sourceLayer = tile->layer(*layer.sourceLayer);
    if (!sourceLayer)
        return;
    // A constant filter is decided once for the layer; only a varying one is evaluated per
    // feature.
    const Value* constantFilter = layer.filter.constantValue();
    if (constantFilter && !toBoolean(*constantFilter))
        return;
    const Mapping m = mappingOf(data.key, tile->key, sourceLayer->extent);
    // The accepted range is taken back into data units, so feature boxes can be compared without
    // converting them, before any expression is evaluated.
    const double left = m.u(kLow);
    const double right = m.u(kHigh);
    const double top = m.v(kLow);
    const double bottom = m.v(kHigh);

    FeatureSymbol f;
    f.layer = &layer;
    f.layerPtr = layerPtr;
    f.layerIndex = layerIndex;
    f.tile = tile;
    for (const PreparedFeature& feature : sourceLayer->features) {
        if (feature.maxX < left || feature.minX >= right || feature.maxY < top || feature.minY >= bottom)
            continue;
        const EvalContext context(zoom, feature.properties, geometryTypeText(feature.type), feature.id ? Value(*feature.id) : Value());
        if (!constantFilter && !toBoolean(layer.filter(context)))
            continue;
        QString text = layer.textField.eval(context).trimmed();
        if (!text.isEmpty()) {
            const QString transform = layer.textTransform.eval(context);
            if (transform == QLatin1String("uppercase"))
                text = text.toUpper();
            else if (transform == QLatin1String("lowercase"))
                text = text.toLower();
        }
        // An empty image name counts as no icon, so a set icon always has a name.
        std::optional<QString> icon;
        if (layer.iconImage) {
            QString name = layer.iconImage->eval(context);
            if (!name.isEmpty())
                icon = std::move(name);
        }
        if (text.isEmpty() && !icon)
            continue;
        const QString placement = layer.placement.eval(context);
        // The record is reused for all features, so each per-feature field must be overwritten
        // here before anchors are added.
        f.text = std::move(text);
        f.icon = std::move(icon);
        f.sortKey = layer.sortKey.eval(context);
        f.feature = &feature;
        const bool isPoint = feature.type == PreparedGeomType::point;
        // Polygons are allowed here: their rings are followed like lines. Points have no direction
        // and are skipped.
        if (placement == QLatin1String("line") || placement == QLatin1String("line-center")) {
            if (isPoint)
                continue;
            const double spacing = placement == QLatin1String("line-center") ? std::numeric_limits<double>::infinity() : layer.spacing.eval(context);
            for (const auto& part : feature.geometry)
                placeAlongLine(out, f, part, m, spacing);
        } else if (placement == QLatin1String("point")) {
            if (isPoint) {
                // Each coordinate pair gets its own anchor, so a multipoint yields several
                // candidates.
                for (const auto& part : feature.geometry) {
                    for (std::size_t i = 0; i + 1 < part.size(); i += 2)
                        addAnchor(out, f, QPointF(m.x(part[i]), m.y(part[i + 1])), 0, false, nullptr, 0);
                }
            } else if (feature.type == PreparedGeomType::line) {
                for (const auto& part : feature.geometry) {
                    if (part.size() < 2)
                        continue;
                    const QPointF p = midpointOf(part);
                    addAnchor(out, f, QPointF(m.x(p.x()), m.y(p.y())), 0, false, nullptr, 0);
                }
            } else if (!feature.geometry.empty() && feature.geometry.front().size() >= 2) {
                // Only the first ring counts; holes and further rings neither shift the centroid
                // nor get an anchor.
                const QPointF p = centroidOf(feature.geometry.front());
                addAnchor(out, f, QPointF(m.x(p.x()), m.y(p.y())), 0, false, nullptr, 0);
            }
        }
    }
}

/// The last vertex index in 0 … n − 2 whose distance is not above `d` (NaN counts as above).
std::size_t segmentIndexOf(const SymbolPath& path, double d)
{
    const std::size_t n = path.distances.size();
    std::size_t lo = 0;
    std::size_t hi = n - 2;
    while (lo < hi) {
        // Rounding up is essential: with hi = lo + 1, rounding down would give mid = lo and the
        // loop would never end.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (double(path.distances[mid]) <= d) // false for NaN
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

} // namespace

// Candidates come out in theme order, then feature order; the sort key is stored but not applied
// here. The layer index counts all theme layers, not just symbol layers.
SymbolList SymbolLayouter::layout(const DisplayTileData& data, const Theme& theme, double zoom)
{
    SymbolList out;
    for (std::size_t i = 0; i < theme.layers.size(); ++i) {
        const auto& layer = theme.layers[i];
        if (!layer || layer->kind() != ThemeLayerKind::Symbol)
            continue;
        layoutLayer(out, std::static_pointer_cast<const SymbolThemeLayer>(layer), int(i), data, zoom);
    }
    return out;
}

// Distances before the start or past the end give the first or last point. A NaN distance selects
// segment 0 with t = 0, hence the first point.
QPointF pathPointAt(const SymbolPath& path, double distance)
{
    const std::size_t n = path.distances.size();
    if (n == 0)
        return {};
    if (n == 1)
        return {path.points[0], path.points[1]};
    const std::size_t i = segmentIndexOf(path, distance);
    const double d0 = path.distances[i];
    const double d1 = path.distances[i + 1];
    double t = 0;
    if (d1 - d0 > 0)
        t = std::clamp((distance - d0) / (d1 - d0), 0.0, 1.0);
    if (std::isnan(t))
        t = 0;
    const double x0 = path.points[2 * i];
    const double y0 = path.points[2 * i + 1];
    return {x0 + (path.points[2 * i + 2] - x0) * t, y0 + (path.points[2 * i + 3] - y0) * t};
}

// The angle, in radians, is constant along a segment; exactly at an inner vertex it is that of the
// segment that follows.
double pathAngleAt(const SymbolPath& path, double distance)
{
    if (path.distances.size() < 2)
        return 0;
    const std::size_t i = segmentIndexOf(path, distance);
    return std::atan2(double(path.points[2 * i + 3]) - path.points[2 * i + 1], double(path.points[2 * i + 2]) - path.points[2 * i]);
}

double pathLength(const SymbolPath& path)
{
    return path.distances.empty() ? 0 : double(path.distances.back());
}

// True only when every code point is in a listed range, so empty text passes while Hebrew, Arabic
// and everything above U+FFFF fail. Converting to UCS-4 first joins surrogate pairs, so whole code
// points are tested.
bool isCurveSafe(const QString& text)
{
    const auto ucs4 = text.toUcs4();
    for (const char32_t c : ucs4) {
        if (c <= 0x58F)
            continue;
        if ((c >= 0x1E00 && c <= 0x2BFF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF)
            || (c >= 0xFF00 && c <= 0xFFEF))
            continue;
        return false;
    }
    return true;
}

// Position is not part of the key, so equal labels of one layer share it wherever they stand.
ContinuityKey continuityKeyOf(int layerIndex, const QString& text, const std::optional<QString>& icon)
{
    ContinuityKey key;
    key.layerIndex = layerIndex;
    key.text = text;
    key.icon = icon;
    std::size_t h = qHash(layerIndex);
    h = h * 1000003u ^ qHash(text);
    // Adding 1 keeps an icon whose hash is 0 distinct from no icon.
    h = h * 1000003u ^ (icon ? qHash(*icon) + 1 : 0);
    key.hash = h;
    return key;
}

// The memo is built once from the layer index, text and icon, so these must be final before the
// first call; later changes are not picked up. The cast relies on engineMemo holding nothing but a
// SymbolMemo.
SymbolMemo& memoOf(const SymbolInstance& instance)
{
    if (!instance.engineMemo) {
        auto memo = std::make_shared<SymbolMemo>();
        memo->continuityKey = continuityKeyOf(instance.layerIndex, instance.text, instance.icon);
        memo->curveSafe = isCurveSafe(instance.text);
        instance.engineMemo = memo;
    }
    return *static_cast<SymbolMemo*>(instance.engineMemo.get());
}

} // namespace maps
