// Labels bent along their lines: each grapheme cluster stands on the line at its own position and
// angle, as long as neighbouring glyphs turn by no more than "text-max-angle"; a label whose line is
// practically straight is drawn as one rotated text. Labels read left to right: on a line drawn
// right to left the glyphs are placed from the end backwards and turned round.

#include "map_tiles/labels/label_painter.h"
#include "map_tiles/labels/symbol_layouter.h"

#include <cmath>

namespace maps {

namespace {

// In radians, a little over one degree.
constexpr double kStraightTolerance = 0.02;
constexpr double kGlyphBoxHeight = 1.2;

} // namespace

std::optional<DrawableSymbol> LabelPainter::prepareCurved(const PlacedSymbol& placed, const SymbolThemeLayer& layer, const EvalContext& context,
                                                          const LaidOutTextPtr& text, const std::optional<DrawableIcon>& icon, double size,
                                                          double scale, CollisionIndex& index, SittingPlacement& placement)
{
    // Once there are clusters, each refusal of the text goes through here, so the icon may still
    // get its chance alone.
    const auto fallback = [&] { return iconFallback(placed, layer, context, icon, true, index, placement); };
    const std::vector<LabelCluster>& clusters = text->clusters();
    if (clusters.empty())
        return std::nullopt;
    const SymbolPath& path = *placed.symbol->path;
    const TileTransform& transform = *placed.transform;
    // Path distances are in path units and text widths in screen pixels; dividing by s converts
    // the latter. A width of 80 at s = 2 around middle 100 covers 80 to 120.
    const double s = transform.scale > 0 ? transform.scale : 1;
    const double width = text->size.width() * scale;
    const double middle = placed.symbol->pathDistance;
    const double start = middle - width / 2 / s;
    const double end = middle + width / 2 / s;
    // The label must fit on the line entirely; it is not shifted along it to make room.
    if (start < 0 || end > pathLength(path))
        return fallback();

    // Reading direction from the chord of the label's stretch of line.
    const QPointF from = transform.apply(pathPointAt(path, start));
    const QPointF to = transform.apply(pathPointAt(path, end));
    const QPointF chord = to - from;
    const double chordLength = std::hypot(chord.x(), chord.y());
    bool backwards;
    // Passes the horizontal part of the unit chord. When both ends meet, as on a closed loop,
    // there is no direction, so the remembered verdict stands.
    if (chordLength > 0)
        backwards = readsBackwards(placement, chord.x() / chordLength);
    else
        backwards = placement.verdict == ReadingVerdict::backwards;
    const bool flip = layer.textKeepUpright.eval(context) && backwards;
    const QList<double> offset = layer.textOffset.eval(context);
    // In multiples of the text size. Only the second component, across the line, is used here.
    const double h = offset.size() == 2 ? offset[1] * size : 0;
    const double maxTurn = layer.textMaxAngle.eval(context) * M_PI / 180;

    struct Record {
        double angle;
        const LabelCluster* cluster;
        QPointF position;
        double width;
    };
    std::vector<Record> records;
    records.reserve(clusters.size());
    double deviation = 0;
    for (const LabelCluster& cluster : clusters) {
        const double d = cluster.centerX * scale / s;
        // For a stretch from 80 to 120, a cluster 5 units in stands at 85, or at 115 when flipped,
        // with half a turn added to its angle.
        const double distance = flip ? end - d : start + d;
        const double angle = foldAngle(pathAngleAt(path, distance) + transform.rotation + (flip ? M_PI : 0));
        if (!records.empty()) {
            // The limit applies between neighbours, whereas the deviation is measured against the
            // first glyph. Many small turns thus pass the limit and still count as a bend: angles
            // 0, 0.01 and 0.03 give a deviation of 0.03.
            if (std::abs(foldAngle(angle - records.back().angle)) > maxTurn)
                return fallback();
            deviation = std::max(deviation, std::abs(foldAngle(angle - records.front().angle)));
        }
        QPointF position = transform.apply(pathPointAt(path, distance));
        if (h != 0)
            position += QPointF(-std::sin(angle) * h, std::cos(angle) * h);
        records.push_back({angle, &cluster, position, cluster.width * scale});
    }
    if (records.empty())
        return std::nullopt;

    const double padding = layer.textPadding.eval(context);
    const bool allowOverlap = layer.textAllowOverlap.eval(context);
    std::vector<QRectF> boxes;
    // A label with an offset takes this way even on a straight line, because the single-text form
    // below is centred on the anchor and knows no offset.
    if (deviation >= kStraightTolerance || h != 0) {
        boxes.reserve(records.size() + 1);
        for (const Record& r : records) {
            const double glyphHeight = kGlyphBoxHeight * size;
            const QRectF box(r.position.x() - r.width / 2, r.position.y() - glyphHeight / 2, r.width, glyphHeight);
            boxes.push_back(rotatedBounds(box, r.position, r.angle).adjusted(-padding, -padding, padding, padding));
        }
        // Icon and glyph boxes go into one call, so they are accepted or refused together.
        if (icon)
            boxes.push_back(icon->bounds().adjusted(-2, -2, 2, 2));
        // With overlap allowed the index is not consulted at all, so these boxes are not stored
        // either and do not block later labels.
        if (!allowOverlap && !index.tryPlaceAll(boxes))
            return fallback();
        DrawableSymbol decision;
        decision.placed = placed;
        decision.icon = icon;
        decision.scale = scale;
        decision.glyphs.reserve(records.size());
        // Only the glyphs are set and the text stays empty; drawing then takes its glyph branch,
        // centring each painter on its position.
        for (const Record& r : records)
            decision.glyphs.push_back({m_shaper.glyphPainters(r.cluster->grapheme, *text), r.position, r.angle});
        return decision;
    }

    // On a nearly straight line the whole text is drawn once at the symbol's angle, and one
    // rotated box stands for all glyphs in the collision test.
    const double angle = orientAngle(backwards, placed.angle);
    const double w = text->size.width() * scale;
    const double ht = text->size.height() * scale;
    const QRectF rect(placed.anchor.x() - w / 2, placed.anchor.y() - ht / 2, w, ht);
    boxes.push_back(rotatedBounds(rect, placed.anchor, angle).adjusted(-padding, -padding, padding, padding));
    if (icon)
        boxes.push_back(icon->bounds().adjusted(-2, -2, 2, 2));
    if (!allowOverlap && !index.tryPlaceAll(boxes))
        return fallback();
    DrawableSymbol decision;
    decision.placed = placed;
    decision.icon = icon;
    decision.text = text;
    decision.rect = rect;
    decision.angle = angle;
    decision.scale = scale;
    return decision;
}

} // namespace maps
