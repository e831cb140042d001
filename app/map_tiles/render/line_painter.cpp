// Line layers of a tile: open lines and the outlines of polygon rings, with width, colour,
// opacity, caps, joins, dashes, an inner gap and patterns stamped along the line. Where the
// rasterizer clips a feature, each visible run keeps the dash or pattern phase of the uncut line.

#include "map_tiles/render/tile_paint_internal.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace maps::tile_paint {

namespace {

// The evaluated look of a line, either shared by a whole layer or made for one feature.
struct LineStyle {
    double width = 0;
    double gapWidth = 0;
    // Still in multiples of the line width; `paintLine` scales it before use.
    std::optional<QList<double>> dashArray;
    QPen pen;
};

// Any other name, an unknown one included, gives a flat cap.
Qt::PenCapStyle capOf(const QString& cap)
{
    if (cap == QLatin1String("round"))
        return Qt::RoundCap;
    if (cap == QLatin1String("square"))
        return Qt::SquareCap;
    return Qt::FlatCap;
}

// Any other name gives a mitred join.
Qt::PenJoinStyle joinOf(const QString& join)
{
    if (join == QLatin1String("round"))
        return Qt::RoundJoin;
    if (join == QLatin1String("bevel"))
        return Qt::BevelJoin;
    return Qt::MiterJoin;
}

// Answers nothing when the line would be invisible, so that callers can skip building its path.
std::optional<LineStyle> lineStyle(const LineThemeLayer& layer, const EvalContext& context)
{
    const double width = layer.width.eval(context);
    // Written as a negation so that a width that is not a number is turned away too.
    if (!(width > 0))
        return std::nullopt;
    const double opacity = clamp01(layer.opacity.eval(context));
    if (opacity <= 0)
        return std::nullopt;
    const QColor color = withOpacity(layer.color.eval(context), opacity);
    // The colour may be transparent itself, or a tiny opacity may have rounded its alpha to 0.
    if (color.alpha() == 0)
        return std::nullopt;
    LineStyle style;
    style.width = width;
    style.gapWidth = layer.gapWidth.eval(context);
    if (layer.dashArray)
        style.dashArray = layer.dashArray->eval(context);
    // The pen is solid even for dashed lines: `dashRun` puts the dashes into the path as separate
    // pieces, so the cap applies to both ends of each dash.
    style.pen = QPen(QBrush(color), width, Qt::SolidLine, capOf(layer.cap.eval(context)), joinOf(layer.join.eval(context)));
    return style;
}

/// Adds the dashes of one run to the path: `phase` logical units into the pattern at its start.
void dashRun(QPainterPath& path, const float* points, std::size_t count, const DataTileTransform& transform, const std::vector<double>& dashes,
             bool closed, double phase)
{
    if (count < 2 || dashes.empty())
        return;
    // The lengths must be above zero, which `paintLine` ensures by clamping them. If all were
    // zero, the walk below would switch on and off without ever advancing.
    const std::size_t n = dashes.size();
    std::size_t index = 0;
    bool on = true;
    double left = dashes[0];
    if (phase > 0) {
        double period = 0;
        for (double d : dashes)
            period += d;
        // With an odd count, dashes and gaps trade places on every round, so the pattern repeats
        // after two: 3, 1, 2 runs on 3, off 1, on 2, off 3, on 1, off 2, a period of 12.
        if (n % 2 == 1)
            period *= 2;
        double p = std::fmod(phase, period);
        // Finds the entry the phase falls into. For dashes 4, 2 and phase 11 the period is 6 and p
        // is 5; taking off the 4 leaves p = 1 in the gap, with 1 unit of it to go.
        while (p >= dashes[index]) {
            p -= dashes[index];
            on = !on;
            index = (index + 1) % n;
        }
        left = dashes[index] - p;
    }
    // Kept across segments, like the rest of the dash state, so a dash that passes a vertex stays
    // one piece with a join there instead of two capped ends.
    bool penDown = false;
    const std::size_t segments = closed ? count : count - 1;
    for (std::size_t s = 0; s < segments; ++s) {
        const std::size_t a = s;
        const std::size_t b = (s + 1) % count;
        const double x0 = transform.mapX(points[2 * a]);
        const double y0 = transform.mapY(points[2 * a + 1]);
        const double x1 = transform.mapX(points[2 * b]);
        const double y1 = transform.mapY(points[2 * b + 1]);
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const double length = std::sqrt(dx * dx + dy * dy);
        double v = 0;
        while (v < length) {
            const double step = std::min(left, length - v);
            if (on) {
                if (!penDown)
                    path.moveTo(x0 + dx * v / length, y0 + dy * v / length);
                path.lineTo(x0 + dx * (v + step) / length, y0 + dy * (v + step) / length);
                penDown = true;
            }
            left -= step;
            // The segment ended before the dash or gap did, so the remainder carries over to the
            // next segment.
            if (left > 0) {
                v += step;
                continue;
            }
            on = !on;
            index = (index + 1) % n;
            left = dashes[index];
            // The dash is complete; the next one must begin with its own move.
            if (!on)
                penDown = false;
            v += step;
        }
    }
}

/// One contour of mapped points for pattern stamping.
struct Contour {
    std::vector<QPointF> points;
    bool closed = false;
};

void addContour(std::vector<Contour>& contours, const float* points, std::size_t count, const DataTileTransform& transform, bool closed)
{
    if (count < 2)
        return;
    Contour contour;
    contour.closed = closed;
    contour.points.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i)
        contour.points.emplace_back(transform.mapX(points[2 * i]), transform.mapY(points[2 * i + 1]));
    // Repeats the first point so that stamping covers the closing edge by walking plain point
    // pairs.
    if (closed)
        contour.points.push_back(contour.points.front());
    contours.push_back(std::move(contour));
}

/// Stamps the image along each contour, centred every `step` units from (step / 2 − phase) on,
/// turned along the line; answers whether any stamp was drawn.
bool stampLinePattern(QPainter& painter, const std::vector<Contour>& contours, const QImage& image, double width, double opacity, double phase)
{
    const double wi = image.width();
    const double hi = image.height();
    if (wi <= 0 || hi <= 0)
        return false;
    const double s = width / hi;
    const double step = wi * s;
    // Tiny steps would mean a huge number of stamps, and a step of zero would never end the loop
    // below.
    if (step < 0.5)
        return false;
    // With a step of 16 the uncut line has centres at 8, 24 and so on. A run starting at 10 gets
    // −2, and so 14 after the correction, which is again 24 on the uncut line. The correction is
    // needed because `fmod` keeps the sign of its first argument.
    double first = std::fmod(step / 2 - phase, step);
    if (first < 0)
        first += step;
    const QTransform base = painter.transform();
    bool drawn = false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (opacity < 1)
        painter.setOpacity(opacity);
    for (const Contour& contour : contours) {
        // Each contour starts the pattern anew, while within a contour `m` runs on across
        // vertices, so the spacing is measured along the line.
        double m = first;
        double travelled = 0;
        for (std::size_t i = 0; i + 1 < contour.points.size(); ++i) {
            const QPointF a = contour.points[i];
            const QPointF b = contour.points[i + 1];
            const double dx = b.x() - a.x();
            const double dy = b.y() - a.y();
            const double length = std::sqrt(dx * dx + dy * dy);
            if (length <= 0)
                continue;
            const double angle = std::atan2(dy, dx);
            const double c = std::cos(angle);
            const double sn = std::sin(angle);
            while (m < travelled + length) {
                const double t = (m - travelled) / length;
                const QPointF p(a.x() + dx * t, a.y() + dy * t);
                // Scales and turns the image, then moves it so that its centre, not its corner,
                // lands on p.
                const QTransform stamp(s * c, s * sn, -s * sn, s * c, p.x() - s * c * wi / 2 + s * sn * hi / 2,
                                       p.y() - s * sn * wi / 2 - s * c * hi / 2);
                // `setTransform` replaces the current transform, so the painter's own one is
                // applied after the stamp's.
                painter.setTransform(stamp * base);
                painter.drawImage(QPointF(0, 0), image);
                drawn = true;
                m += step;
            }
            travelled += length;
        }
    }
    painter.restore();
    return drawn;
}

// The path is shared by all calls on a thread: the next call empties it, so a caller must finish
// with it first.
QPainterPath& scratchPath()
{
    thread_local QPainterPath path;
    path.clear();
    return path;
}

/// Strokes a cased line: two lines of width w around a transparent gap of width g, drawn through
/// a layer so that the gap does not cut into what lies under the line.
void strokeCased(QPainter& painter, const QPainterPath& path, const LineStyle& style)
{
    // For width 3 and gap 4 the outer stroke is 10 wide, and clearing 4 along its middle leaves 3
    // on either side.
    const double outer = 2 * style.width + style.gapWidth;
    // The bounding box covers the bare path, so this leaves room for the stroke's width, caps and
    // mitred corners.
    const double margin = 2 * outer;
    const QRectF logical = path.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QTransform toDevice = painter.transform();
    QRect device = toDevice.mapRect(logical).toAlignedRect();
    // Keeps the layer no larger than the target, however far the path reaches beyond it.
    if (painter.device())
        device = device.intersected(QRect(0, 0, painter.device()->width(), painter.device()->height()));
    if (device.isEmpty())
        return;
    QImage layer(device.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer image is drawn.
        QPainter inner(&layer);
        inner.setRenderHint(QPainter::Antialiasing, true);
        // The shift comes after the device transform, so it counts in device pixels and puts the
        // area's corner at the layer's origin.
        inner.setTransform(toDevice * QTransform::fromTranslate(-device.left(), -device.top()));
        QPen pen = style.pen;
        pen.setWidthF(outer);
        inner.strokePath(path, pen);
        // Clearing starts after the whole path is stroked, so where parts of a line cross, their
        // gaps open into each other.
        inner.setCompositionMode(QPainter::CompositionMode_Clear);
        pen.setWidthF(style.gapWidth);
        pen.setColor(Qt::black);
        inner.strokePath(path, pen);
    }
    painter.save();
    // The layer is already in device pixels, so the painter's transform must not apply a second
    // time.
    painter.resetTransform();
    painter.drawImage(device.topLeft(), layer);
    painter.restore();
}

} // namespace

// Strokes or stamps the layer's features one after another and answers whether anything was
// painted. Without a clip rectangle a part is drawn whole from phase 0; with one, `clipPolyline`
// cuts it into runs that bring their own phase.
bool paintLine(QPainter& painter, const LineThemeLayer& layer, const DisplayTileData& data, PatternResolver* patterns, double zoom)
{
    std::optional<LineStyle> sharedStyle;
    // A style that uses no feature properties depends on the zoom alone, so it is evaluated once,
    // and an invisible one ends the layer early. When the used properties are not given, the style
    // is evaluated for each feature.
    const bool shared = !layer.pattern && layer.usedProperties && layer.usedProperties->isEmpty();
    if (shared) {
        sharedStyle = lineStyle(layer, EvalContext(zoom));
        if (!sharedStyle)
            return false;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    bool painted = false;
    std::vector<double> dashes;

    tile_paint::eachFeature(
        layer, data, std::nullopt, zoom,
        [&](const PreparedFeature& feature, const EvalContext& context, const DataTileTransform& transform, const ClipRect* clip) {
            if (feature.type == PreparedGeomType::point)
                return;
            const bool closed = feature.type == PreparedGeomType::polygon;

            if (layer.pattern && patterns) {
                const double width = layer.width.eval(context);
                if (!(width > 0))
                    return;
                const double opacity = clamp01(layer.opacity.eval(context));
                if (opacity <= 0)
                    return;
                const QString name = layer.pattern->eval(context);
                const QImage image = name.isEmpty() ? QImage() : patterns->imageFor(name);
                // Without an image the feature falls through to the plain line below.
                if (!image.isNull()) {
                    if (!clip) {
                        std::vector<Contour> contours;
                        for (const auto& part : feature.geometry)
                            addContour(contours, part.data(), part.size() / 2, transform, closed);
                        painted |= stampLinePattern(painter, contours, image, width, opacity, 0);
                    } else {
                        for (const auto& part : feature.geometry) {
                            const ClippedRuns runs = clipPolyline(part, *clip, closed);
                            for (std::size_t j = 0; j < runs.runs.size(); ++j) {
                                // Runs are stamped one by one because each has its own phase; the
                                // scale turns its start from tile units into the units of the
                                // mapped points.
                                std::vector<Contour> contours;
                                addContour(contours, runs.runs[j].data(), runs.runs[j].size() / 2, transform, runs.closed[j]);
                                painted |= stampLinePattern(painter, contours, image, width, opacity, runs.starts[j] * transform.scale);
                            }
                        }
                    }
                    return;
                }
            }

            std::optional<LineStyle> own;
            const LineStyle* style = nullptr;
            if (sharedStyle) {
                style = &*sharedStyle;
            } else {
                own = lineStyle(layer, context);
                if (!own)
                    return;
                style = &*own;
            }
            dashes.clear();
            // Fewer than two entries draw a solid line.
            if (style->dashArray && style->dashArray->size() >= 2) {
                for (double d : *style->dashArray)
                    dashes.push_back(std::clamp(std::isnan(d) ? 0.0 : d * style->width, 0.01, 4096.0));
            }
            const bool dashed = !dashes.empty();

            // All parts of the feature gather in one path and are stroked together.
            QPainterPath& path = scratchPath();
            for (const auto& part : feature.geometry) {
                const std::size_t count = part.size() / 2;
                if (!clip) {
                    if (dashed)
                        dashRun(path, part.data(), count, transform, dashes, closed, 0);
                    else
                        addRun(path, part.data(), count, transform, closed);
                    continue;
                }
                const ClippedRuns runs = clipPolyline(part, *clip, closed);
                for (std::size_t j = 0; j < runs.runs.size(); ++j) {
                    const PointList& run = runs.runs[j];
                    if (dashed)
                        dashRun(path, run.data(), run.size() / 2, transform, dashes, runs.closed[j], runs.starts[j] * transform.scale);
                    else
                        addRun(path, run.data(), run.size() / 2, transform, runs.closed[j]);
                }
            }
            // Clipping may leave nothing of the feature, which then does not count as painted.
            if (path.isEmpty())
                return;
            if (style->gapWidth > 0)
                strokeCased(painter, path, *style);
            else
                painter.strokePath(path, style->pen);
            painted = true;
        });
    return painted;
}

} // namespace maps::tile_paint
