/*
 * Paints the layers of a theme, in their order, into one display tile. rasterize() creates the
 * image and scales the painter so that everything below it works in a square of 256 units,
 * whatever the pixel size. paint() picks the layers visible at the zoom and sends each to the
 * painter for its kind. Fills and circles visit their features through eachFeature(), which
 * supplies the style context, the transform into tile units and, where needed, a clip rectangle.
 * Each painter reports whether it drew, and a tile on which nothing was drawn becomes a null
 * image.
 */
#include "map_tiles/render/tile_rasterizer.h"

#include "map_tiles/render/tile_paint_internal.h"

#include <QPainter>

#include <cmath>

namespace maps {

namespace {

using tile_paint::clamp01;

// Brings a column offset into 0..modulus - 1, so tiles on either side of the world's edge still
// match: -3 with modulus 8 becomes 5.
qint64 positiveModulo(qint64 value, qint64 modulus)
{
    const qint64 r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// The exponent is held at 62 because a shift by 63 would leave the positive range of qint64.
qint64 pow2(qint64 exponent)
{
    return qint64(1) << std::clamp<qint64>(exponent, 0, 62);
}

// Fill paths are built into one path per thread whose storage is reused from feature to feature.
QPainterPath& scratchPath()
{
    // The next call on the same thread empties this very path, so a caller must be done with the
    // reference before asking again.
    thread_local QPainterPath path;
    path.clear();
    // With the winding rule, rings of the same direction merge where they overlap, and a ring of
    // the opposite direction cuts a hole.
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Returns false when no ring is left after clipping, so the caller can skip the feature before
// evaluating any colour.
bool polygonPath(QPainterPath& path, const PreparedFeature& feature, const DataTileTransform& transform, const ClipRect* clip)
{
    bool added = false;
    for (const auto& ring : feature.geometry) {
        if (clip) {
            const PointList cut = clipRing(ring, *clip);
            if (cut.empty())
                continue;
            tile_paint::addRun(path, cut, transform, true);
        } else {
            // Sizes count floats, not points: fewer than 4 means fewer than two x, y pairs.
            if (ring.size() < 4)
                continue;
            tile_paint::addRun(path, ring, transform, true);
        }
        added = true;
    }
    return added;
}

// The image must not be null, since its size divides the tile's position below.
QBrush patternBrush(const QImage& image, const TileKey& key, double ratio)
{
    const double r = ratio > 0 ? ratio : 1;
    const double w = image.width() / r;
    const double h = image.height() / r;
    // Shifts the pattern to start at the world's origin, so it runs on unbroken into the next
    // tile. For column 3 and a pattern 100 units wide, 768 mod 100 is 68 and the offset is -68.
    const double ox = -std::fmod(double(key.x()) * 256.0, w);
    const double oy = -std::fmod(double(key.y()) * 256.0, h);
    QBrush brush(image);
    QTransform transform;
    // Qt applies the call made last to the points first: the image is scaled to logical units and
    // then moved, so the offset is not scaled.
    transform.translate(ox, oy);
    transform.scale(1 / r, 1 / r);
    brush.setTransform(transform);
    return brush;
}

bool paintFill(QPainter& painter, const FillThemeLayer& layer, const DisplayTileData& data, PatternResolver* patterns, double zoom)
{
    const EvalContext layerContext(zoom);
    // The colour is worked out once for the whole layer when colour and opacity are constant or
    // the layer's set of used properties is known and empty. Pattern layers always go feature by
    // feature.
    const bool shared = !layer.pattern
                        && ((layer.color.isConstant() && layer.opacity.isConstant()) || (layer.usedProperties && layer.usedProperties->isEmpty()));
    QColor sharedColor;
    if (shared) {
        sharedColor = withOpacity(layer.color.eval(layerContext), clamp01(layer.opacity.eval(layerContext)));
        // An invisible fill ends the layer early only without an outline, which may still be
        // visible.
        if (sharedColor.alpha() == 0 && !layer.outlineColor)
            return false;
    }
    painter.setRenderHint(QPainter::Antialiasing, layer.antialias);
    bool painted = false;
    tile_paint::eachFeature(
        layer, data, PreparedGeomType::polygon, zoom,
        [&](const PreparedFeature& feature, const EvalContext& context, const DataTileTransform& transform, const ClipRect* clip) {
            QPainterPath& path = scratchPath();
            if (!polygonPath(path, feature, transform, clip))
                return;
            if (layer.pattern && patterns) {
                const QString name = layer.pattern->eval(context);
                // An empty name or a null image falls through to the plain colour fill below.
                const QImage image = name.isEmpty() ? QImage() : patterns->imageFor(name);
                if (!image.isNull()) {
                    const double opacity = clamp01(layer.opacity.eval(context));
                    if (opacity > 0) {
                        painter.setOpacity(opacity);
                        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                        painter.fillPath(path, patternBrush(image, data.key, patterns->pixelRatio()));
                        // The painter must be opaque again for the next feature, whose plain
                        // colour already carries its opacity in its alpha.
                        painter.setOpacity(1);
                        painted = true;
                    }
                    // A pattern that was found replaces the colour fill, even when its opacity is
                    // 0 and nothing was drawn.
                    return;
                }
            }
            const QColor color = shared ? sharedColor : withOpacity(layer.color.eval(context), clamp01(layer.opacity.eval(context)));
            if (color.alpha() > 0) {
                painter.fillPath(path, color);
                painted = true;
            }
            // A layer with a fill pattern never gets an outline, also where its sprite is missing.
            if (layer.outlineColor && !layer.pattern) {
                const QColor outline = withOpacity(layer.outlineColor->eval(context), 1);
                if (outline.alpha() > 0) {
                    // The width is in tile units, so it grows with the image: 1.2 pixels at a
                    // device pixel ratio of 2.
                    painter.strokePath(path, QPen(outline, 0.6));
                    painted = true;
                }
            }
        });
    return painted;
}

bool paintCircles(QPainter& painter, const CircleThemeLayer& layer, const DisplayTileData& data, double zoom)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    bool painted = false;
    tile_paint::eachFeature(layer, data, PreparedGeomType::point, zoom,
                            [&](const PreparedFeature& feature, const EvalContext& context, const DataTileTransform& transform, const ClipRect*) {
                                const double r = layer.radius.eval(context);
                                // Written as a negation so that a NaN radius is rejected too.
                                if (!(r > 0))
                                    return;
                                const QColor fill = withOpacity(layer.color.eval(context), clamp01(layer.opacity.eval(context)));
                                const double sw = layer.strokeWidth.eval(context);
                                QColor stroke;
                                if (sw > 0)
                                    stroke = withOpacity(layer.strokeColor.eval(context), clamp01(layer.strokeOpacity.eval(context)));
                                const bool hasFill = fill.alpha() > 0;
                                const bool hasStroke = sw > 0 && stroke.isValid() && stroke.alpha() > 0;
                                if (!hasFill && !hasStroke)
                                    return;
                                // Circles centred outside the tile are still drawn when they may
                                // reach into it, or they would be cut off at the border. Radius 5
                                // and stroke 2 give a reach of 7, so a centre at x = -4 is kept
                                // and one at -8 is skipped. Half the stroke lies inside the
                                // radius, so this errs on the generous side.
                                const double reach = r + (sw > 0 ? sw : 0);
                                for (const auto& part : feature.geometry) {
                                    // The bound needs a full x, y pair, so a stray last number is
                                    // ignored.
                                    for (std::size_t i = 0; i + 1 < part.size(); i += 2) {
                                        const double x = transform.mapX(part[i]);
                                        const double y = transform.mapY(part[i + 1]);
                                        if (x < -reach || x > 256 + reach || y < -reach || y > 256 + reach)
                                            continue;
                                        const QPointF centre(x, y);
                                        if (hasFill) {
                                            painter.setPen(Qt::NoPen);
                                            painter.setBrush(fill);
                                            painter.drawEllipse(centre, r, r);
                                        }
                                        if (hasStroke) {
                                            painter.setPen(QPen(stroke, sw));
                                            painter.setBrush(Qt::NoBrush);
                                            painter.drawEllipse(centre, r, r);
                                        }
                                        painted = true;
                                    }
                                }
                            });
    // The painter is shared by all layers, so the last circle's pen and brush are not left on it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    return painted;
}

} // namespace

// Multiplies the colour's own alpha by the opacity: 0.5 at opacity 0.4 gives 0.2. An opacity of 1
// or more leaves alpha as it is, and a negative one makes the colour transparent.
QColor withOpacity(const Color& color, double opacity)
{
    double alpha = color.a;
    if (opacity < 1)
        alpha *= std::max(0.0, opacity);
    return QColor::fromRgbF(float(clamp01(color.r)), float(clamp01(color.g)), float(clamp01(color.b)), float(clamp01(alpha)));
}

// Finds the scale and shift from data units to the 256 units of the display tile, for data finer
// than, equal to or coarser than it.
DataTileTransform DataTileTransform::forDisplay(const TileKey& display, const TileKey& data, qint64 extent)
{
    // A zero or negative extent is replaced so that the divisions below stay valid.
    const double e = extent > 0 ? double(extent) : 4096.0;
    DataTileTransform t;
    if (data.z() > display.z()) {
        // Finer data shrinks into one cell. Two levels finer in the second column, with extent
        // 4096, n is 4, the scale 1/64 and dx 64, so data x 0..4096 covers 64..128.
        const qint64 n = pow2(data.z() - display.z());
        const qint64 ox = positiveModulo(data.x() - display.x() * n, pow2(data.z()));
        const qint64 oy = data.y() - display.y() * n;
        t.scale = (1.0 / double(n)) * 256.0 / e;
        t.dx = double(ox) / double(n) * 256.0;
        t.dy = double(oy) / double(n) * 256.0;
    } else {
        // Coarser data is enlarged and shifted left and up. Two levels coarser in the second
        // column, with extent 4096, the scale is 0.25 and dx -256, so data x 1024..2048 covers
        // 0..256.
        const qint64 n = pow2(display.z() - data.z());
        const qint64 ox = positiveModulo(display.x() - data.x() * n, pow2(display.z()));
        const qint64 oy = display.y() - data.y() * n;
        t.scale = 256.0 / (e * (1.0 / double(n)));
        t.dx = -double(ox) * 256.0;
        t.dy = -double(oy) * 256.0;
    }
    return t;
}

QImage TileRasterizer::rasterize(const DisplayTileData& data, PatternResolver* patterns, const Theme& theme, double devicePixelRatio, double zoom)
{
    // Partial pixels round up: ratio 1.1 gives 281.6 and so 282. The small subtraction stops a
    // rounding error just above a whole number from adding a pixel.
    const int size = int(std::ceil(devicePixelRatio * 256 - 1e-9));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bool painted = false;
    {
        QPainter painter(&image);
        painter.setClipRect(QRect(0, 0, size, size));
        // Uses the rounded size rather than the ratio, so 256 units fill the image exactly.
        painter.scale(size / 256.0, size / 256.0);
        painted = paint(painter, data, patterns, theme, zoom);
    }
    if (!painted)
        return {};
    return image;
}

bool TileRasterizer::paint(QPainter& painter, const DisplayTileData& data, PatternResolver* patterns, const Theme& theme, double zoom)
{
    const EvalContext layerContext(zoom);
    bool painted = false;
    for (const auto& layer : theme.layers) {
        // The upper bound is exclusive: where one layer ends at zoom 12 and another begins there,
        // only the second is drawn at 12.
        if (!(layer->minzoom <= zoom && zoom < layer->maxzoom))
            continue;
        switch (layer->kind()) {
        case ThemeLayerKind::Background: {
            const auto& background = static_cast<const BackgroundThemeLayer&>(*layer);
            const QColor color = withOpacity(background.color.eval(layerContext), clamp01(background.opacity.eval(layerContext)));
            if (color.alpha() == 0)
                break;
            // Reaches 4 units past each side, so the border pixels are fully covered.
            painter.fillRect(QRectF(-4, -4, 264, 264), color);
            painted = true;
            break;
        }
        case ThemeLayerKind::Fill:
            // The |= operator does not short-circuit, so the layer is painted even if `painted` is
            // already true.
            painted |= paintFill(painter, static_cast<const FillThemeLayer&>(*layer), data, patterns, zoom);
            break;
        case ThemeLayerKind::Line:
            painted |= tile_paint::paintLine(painter, static_cast<const LineThemeLayer&>(*layer), data, patterns, zoom);
            break;
        case ThemeLayerKind::Circle:
            painted |= paintCircles(painter, static_cast<const CircleThemeLayer&>(*layer), data, zoom);
            break;
        case ThemeLayerKind::Raster:
            painted |= tile_paint::paintRaster(painter, static_cast<const RasterThemeLayer&>(*layer), data, layerContext);
            break;
        case ThemeLayerKind::Symbol:
            break; // the label engine draws symbols
        }
    }
    return painted;
}

namespace tile_paint {

// The strings are static, so the returned references stay valid after the call. Types other than
// line and polygon count as points.
const QString& geometryTypeName(PreparedGeomType type)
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

// `count` is the number of points, so `points` must hold twice as many floats. Each run starts its
// own subpath, which lets one path collect several rings.
void addRun(QPainterPath& path, const float* points, std::size_t count, const DataTileTransform& transform, bool closed)
{
    if (count < 2)
        return;
    path.moveTo(transform.mapX(points[0]), transform.mapY(points[1]));
    for (std::size_t i = 1; i < count; ++i)
        path.lineTo(transform.mapX(points[2 * i]), transform.mapY(points[2 * i + 1]));
    if (closed)
        path.closeSubpath();
}

} // namespace tile_paint

} // namespace maps
