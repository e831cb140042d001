/*
 * Turns a frame's candidates into drawing decisions and draws them. paint() filters and sorts a
 * copy of the candidates, sends each through prepare(), which builds text, icon and boxes and asks
 * the collision index for room, then gives the accepted ones an opacity and hands the list to
 * drawDecisions. Placing frames fill m_incumbents, m_repeatAnchors and the placement memory; the
 * frames between read them and prepare against an index that accepts everything, so they come to
 * the same choices. Refused candidates whose label is still held by the fade tracker wait in
 * m_fallbacks until the end of the frame, where the sweep may draw them as ghosts.
 */
#include "map_tiles/labels/label_painter.h"

#include "map_tiles/labels/symbol_layouter.h"
#include "map_tiles/render/tile_rasterizer.h"
#include "platform/trace_section.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace maps {

namespace {

// Pixels added on each side of an icon before the collision test: a 20 by 20 icon claims 24 by 24.
constexpr double kIconBoxMargin = 2;
// A cosine, not an angle: a line label must pass the vertical by about 4.6 degrees before its
// verdict flips.
constexpr double kReadingHysteresis = 0.08;
constexpr double kIncumbentRadiusSquared = kLabelMatchRadius * kLabelMatchRadius;
// Squared, so that it compares with squaredDistance without a root: a ghost is sought within 64
// pixels of the fading label.
constexpr double kFallbackRadiusSquared = 64.0 * 64.0;

/// Doubles in the order of a total comparison: −0.0 before 0.0, NaN after everything.
int compareDoubles(double a, double b)
{
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    // −0.0 and 0.0 compare equal, so the sign bit has to separate them.
    if (a == b) {
        const bool na = std::signbit(a);
        const bool nb = std::signbit(b);
        return na == nb ? 0 : (na ? -1 : 1);
    }
    // Comparisons with NaN are false, so this point is reached only if at least one operand is
    // NaN. Two NaNs count as equal, which keeps the ordering strict enough for std::sort.
    const bool an = std::isnan(a);
    const bool bn = std::isnan(b);
    return an == bn ? 0 : (an ? 1 : -1);
}

double clamp01(double value)
{
    // std::clamp hands NaN back unchanged, so it is turned into 0 first; callers then treat the
    // value as invisible.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

QRectF grown(const QRectF& rect, double by)
{
    return rect.adjusted(-by, -by, by, by);
}

double squaredDistance(const QPointF& a, const QPointF& b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

// Fills everything except opacity and repeatKey, which prepare() and paint() set afterwards where
// they apply.
DrawableSymbol decisionOf(const PlacedSymbol& placed, const std::optional<DrawableIcon>& icon, LaidOutTextPtr text, const QRectF& rect, double angle,
                          double scale)
{
    DrawableSymbol d;
    d.placed = placed;
    d.icon = icon;
    d.text = std::move(text);
    d.rect = rect;
    d.angle = angle;
    d.scale = scale;
    return d;
}

} // namespace

// Negative durations become 0, which switches fading off, while the tracker still gets at least
// one microsecond. m_fades reads m_fadeDurationUs, so that member must stay declared before it.
LabelPainter::LabelPainter(qint64 fadeDurationMs)
    : m_fadeDurationUs(std::max<qint64>(0, fadeDurationMs) * 1000)
    , m_fades(std::max<qint64>(1, m_fadeDurationUs))
{
}

LabelPainter::~LabelPainter() = default;

LabelEngineFactory labelPainterFactory(qint64 fadeDurationMs)
{
    return [fadeDurationMs] { return std::make_unique<LabelPainter>(fadeDurationMs); };
}

SymbolList LabelPainter::layout(const DisplayTileData& data, const Theme& theme, double zoom)
{
    return SymbolLayouter::layout(data, theme, zoom);
}

// Returns the index to pass as `start` next time; the texts land in the same shaper caches that
// paint() reads.
int LabelPainter::prewarm(const SymbolList& symbols, int start, const std::function<bool()>& overBudget, double zoom)
{
    return m_shaper.prewarm(symbols, start, overBudget, zoom);
}

// Forgets placement and fades, so the next frame starts without incumbents. Shaped texts, tints
// and the last frame's decisions stay.
void LabelPainter::reset()
{
    m_fades.clear();
    m_fallbacks.clear();
    m_incumbents.clear();
    m_memory.clear();
    m_throttle.reset();
    m_repeatAnchors.clear();
}

// The last frame's decisions share ownership of laid-out texts, so they go before the shaper
// empties its caches.
void LabelPainter::dispose()
{
    reset();
    m_lastFrame.clear();
    m_tints.clear();
    m_shaper.dispose();
}

// ---- angles ----

double LabelPainter::foldAngle(double angle)
{
    // An infinite angle would never leave the loops below, since subtracting a turn leaves it
    // infinite.
    if (!std::isfinite(angle))
        return angle;
    // Brings −π itself up to π, so each direction has one value; 3π/2 becomes −π/2 in the second
    // loop.
    while (angle <= -M_PI)
        angle += 2 * M_PI;
    while (angle > M_PI)
        angle -= 2 * M_PI;
    return angle;
}

// Between −0.08 and 0.08 the last verdict stands: a cosine of 0.05 stays backwards after
// backwards, and −0.05 stays forwards after forwards. This keeps a nearly vertical street name
// from flipping back and forth as the map turns.
bool LabelPainter::readsBackwards(SittingPlacement& placement, double c)
{
    bool backwards;
    switch (placement.verdict) {
    case ReadingVerdict::backwards:
        backwards = c < kReadingHysteresis;
        break;
    case ReadingVerdict::forwards:
        backwards = c < -kReadingHysteresis;
        break;
    // Without an earlier verdict the sign decides, and an exactly vertical line reads forwards.
    default:
        backwards = c < 0;
        break;
    }
    // Stored on each call, so the next call is measured against this verdict.
    placement.verdict = backwards ? ReadingVerdict::backwards : ReadingVerdict::forwards;
    return backwards;
}

double LabelPainter::orientAngle(bool backwards, double angle)
{
    // The half turn can leave the range, so the sum is folded again: 170 degrees read backwards
    // becomes 350, then −10.
    const double folded = foldAngle(angle);
    return backwards ? foldAngle(folded + M_PI) : folded;
}

double LabelPainter::uprightAngle(SittingPlacement& placement, double angle)
{
    return orientAngle(readsBackwards(placement, std::cos(angle)), angle);
}

// The name tells which side of the box faces the anchor, so the box moves the opposite way: "top"
// pushes it down by r, as y grows downwards.
QPointF LabelPainter::radialShift(const QString& name, double r)
{
    if (r == 0)
        return {0, 0};
    // Diagonals move by r/√2 on each axis, so the distance stays r: for r = 10 both parts are
    // about 7.07.
    const double s = r * 0.7071067811865476;
    if (name == QLatin1String("top"))
        return {0, r};
    if (name == QLatin1String("bottom"))
        return {0, -r};
    if (name == QLatin1String("left"))
        return {r, 0};
    if (name == QLatin1String("right"))
        return {-r, 0};
    if (name == QLatin1String("top-left"))
        return {s, s};
    if (name == QLatin1String("top-right"))
        return {-s, s};
    if (name == QLatin1String("bottom-left"))
        return {s, -s};
    if (name == QLatin1String("bottom-right"))
        return {-s, -s};
    // Other names, "center" among them, leave the box where it is.
    return {0, 0};
}

// ---- one frame ----

std::vector<PlacedSymbol> LabelPainter::paint(QPainter& painter, qint64 nowUs, qint64 revision, const QSizeF& viewport, const SpriteAtlas* sprites,
                                              double devicePixelRatio, double zoom, const std::vector<PlacedSymbol>& symbols)
{
    const platform::TraceSection section("VT labels");
    // Texts pushed out of the shaper's caches during earlier work are released at the start of a
    // frame, before new ones are prepared.
    m_shaper.disposeRetired();
    const bool fadesOn = m_fadeDurationUs > 0;
    if (fadesOn)
        m_fades.beginFrame(nowUs);
    else
        m_fades.clear();
    // Settles the kind of frame; the index, the memory, the incumbents and the sweep below all
    // follow this one answer.
    const bool placing = m_throttle.shouldPlace(revision, kPlacementIntervalUs, nowUs, viewport);
    m_memory.beginFrame(placing);
    m_lastPlaced = placing;

    Frame frame;
    frame.viewport = viewport;
    frame.sprites = sprites;
    // Styles are evaluated at a zoom stepped in eighths so that text memos keep matching; the
    // exact zoom still decides the layers' zoom ranges.
    frame.zoomQ = quantizedZoom(zoom);
    frame.zoom = zoom;
    // Between placing frames nothing is tested again: this index accepts every box and tells
    // prepare() to replay.
    CollisionIndex index = placing ? CollisionIndex(viewport) : CollisionIndex::acceptAll();

    // Copied because the flags, the order and the length change below, while the caller's list is
    // const.
    std::vector<PlacedSymbol> candidates = symbols;
    if (placing) {
        for (PlacedSymbol& c : candidates) {
            c.incumbent = false;
            if (c.ghostOnly || !c.symbol)
                continue;
            if (isIncumbent(c.symbol.get())) {
                c.incumbent = true;
            } else if (fadesOn) {
                // A new instance inherits the rank of a fully faded-in label with the same key
                // close by, so a tile being replaced does not cost its labels their places.
                const LabelFadeTracker::Fade* fade = m_fades.nearest(memoOf(*c.symbol).continuityKey, c.anchor);
                c.incumbent = fade && fade->opacity >= 1 && squaredDistance(fade->anchor, c.anchor) < kIncumbentRadiusSquared;
            }
        }
    }
    // The sort and everything after it dereference the symbol and its layer without asking again.
    std::erase_if(candidates, [](const PlacedSymbol& c) { return !c.symbol || !c.symbol->layer; });
    // Incumbents lead only within their own layer, and a smaller y, higher on screen, goes first.
    // `order` settles the last ties so that equal candidates do not trade places between frames.
    // Plain `<` on a NaN sort key would break the ordering std::sort relies on, hence
    // compareDoubles.
    std::sort(candidates.begin(), candidates.end(), [](const PlacedSymbol& a, const PlacedSymbol& b) {
        if (a.symbol->layerIndex != b.symbol->layerIndex)
            return a.symbol->layerIndex > b.symbol->layerIndex;
        if (a.incumbent != b.incumbent)
            return a.incumbent;
        if (const int c = compareDoubles(a.symbol->sortKey, b.symbol->sortKey))
            return c < 0;
        if (const int c = compareDoubles(a.anchor.y(), b.anchor.y()))
            return c < 0;
        return a.order < b.order;
    });
    if (placing && !m_incumbents.empty()) {
        // The very instance shown before goes ahead of a look-alike of the same label from another tile.
        std::unordered_map<ContinuityKey, std::size_t, ContinuityKeyHash> firstNew;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const PlacedSymbol& c = candidates[i];
            if (c.ghostOnly)
                continue;
            const ContinuityKey& key = memoOf(*c.symbol).continuityKey;
            if (!isIncumbent(c.symbol.get())) {
                // With a new instance at position 2 and the shown one of the same key at 5, the
                // two trade places. The entry is then dropped, so a second incumbent cannot be
                // swapped into the same slot.
                firstNew.try_emplace(key, i);
            } else if (const auto it = firstNew.find(key); it != firstNew.end()) {
                std::swap(candidates[it->second], candidates[i]);
                firstNew.erase(it);
            }
        }
    }
    // Emptied only now, because the flags and the swap above still needed the previous incumbents.
    // Both fill again as candidates are accepted, so a label sees the repeats of those ranked
    // before it.
    if (placing) {
        m_incumbents.clear();
        m_repeatAnchors.clear();
    }

    std::vector<DrawableSymbol> decisions;
    for (const PlacedSymbol& placed : candidates) {
        std::optional<DrawableSymbol> decision;
        // A replaying frame prepares just the instances accepted by the last placing frame;
        // ghost-only candidates go straight to the fallbacks.
        if (!placed.ghostOnly && (placing || isIncumbent(placed.symbol.get())))
            decision = prepare(placed, index, frame, true);
        if (!decision) {
            // Kept only if the tracker still holds the label, as otherwise there is nothing to
            // fade out.
            if (fadesOn && m_fades.holds(memoOf(*placed.symbol).continuityKey))
                m_fallbacks[memoOf(*placed.symbol).continuityKey].push_back(placed);
            continue;
        }
        const SymbolInstance& instance = *placed.symbol;
        const double z = zoomRangeOpacity(*instance.layer, zoom);
        if (placing) {
            m_incumbents.emplace(placed.symbol.get(), placed.symbol);
            // A label at zero zoom opacity, or one reduced to its icon, is not recorded and so
            // does not suppress repeats.
            if (decision->repeatKey && decision->hasText() && z > 0)
                m_repeatAnchors[*decision->repeatKey].push_back({placed.anchor, std::cos(placed.angle), std::sin(placed.angle), instance.path});
        }
        double f = fadesOn ? m_fades.showAt(memoOf(instance).continuityKey, placed.anchor) : 1;
        // A label whose fade is still at zero is drawn at one eighth, so it shows in the very
        // frame that accepts it.
        if (!(f > 0))
            f = 1.0 / 8;
        // Opacity moves in eighths, with 1/8 as the least visible step: 0.5 × 0.6 gives 2.4
        // eighths and becomes 0.25, while 0.02 becomes 0.125. Outside the zoom range it is 0, but
        // the decision stays in the list.
        decision->opacity = z > 0 && f * z > 0 ? std::max(1.0, std::round(f * z * 8)) / 8 : 0;
        decisions.push_back(std::move(*decision));
    }

    if (fadesOn) {
        std::optional<CollisionIndex> ghostIndex;
        // The callback looks for a candidate to carry a fading label. It answers with the anchor
        // of the ghost it added, or with nothing if no ghost can be drawn.
        m_fades.sweep(
            [&](const ContinuityKey& key, const QPointF& anchor, double opacity) -> std::optional<QPointF> {
                const auto it = m_fallbacks.find(key);
                if (it == m_fallbacks.end())
                    return std::nullopt;
                const PlacedSymbol* nearest = nullptr;
                double best = kFallbackRadiusSquared;
                for (const PlacedSymbol& c : it->second) {
                    const double d = squaredDistance(c.anchor, anchor);
                    // Strictly nearer wins, so a candidate exactly 64 pixels away is not used.
                    if (d < best) {
                        best = d;
                        nearest = &c;
                    }
                }
                if (!nearest)
                    return std::nullopt;
                const double z = zoomRangeOpacity(*nearest->symbol->layer, zoom);
                if (!(z > 0))
                    return std::nullopt;
                // Rounded down, unlike the fade in, so that a ghost can vanish: 0.3 gives 2
                // eighths, and 0.1 gives none.
                const double e = std::floor(opacity * z * 8);
                if (!(e > 0))
                    return std::nullopt;
                if (!ghostIndex)
                    ghostIndex = CollisionIndex::acceptAll();
                // The accepting index makes prepare() reuse the remembered anchor and icon-only
                // choice, and the ghost takes no room from placed labels. The zoom gate is off
                // because the range opacity was checked above.
                std::optional<DrawableSymbol> ghost = prepare(*nearest, *ghostIndex, frame, false);
                if (!ghost)
                    return std::nullopt;
                ghost->opacity = e / 8;
                const QPointF at = nearest->anchor;
                decisions.push_back(std::move(*ghost));
                return at;
            },
            placing);
        // The candidates belong to this frame; the next one collects its own.
        m_fallbacks.clear();
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setOpacity(1);
    const QRectF clip(QPointF(0, 0), viewport);
    std::vector<PlacedSymbol> drawn = drawDecisions(painter, decisions, devicePixelRatio, clip, m_tints);
    painter.restore();
    // Moved only after drawing, which still reads the list.
    m_lastFrame = std::move(decisions);
    return drawn;
}

// ---- one candidate ----

std::optional<DrawableIcon> LabelPainter::buildIcon(const PlacedSymbol& placed, const SymbolThemeLayer& layer, const EvalContext& context,
                                                    const SpriteAtlas* sprites) const
{
    // Gives nothing if the atlas, the sprite, a positive size or a visible opacity is missing; the
    // negated comparisons also catch NaN.
    const SymbolInstance& instance = *placed.symbol;
    if (!instance.icon || !sprites || !layer.iconImage)
        return std::nullopt;
    const std::optional<Sprite> sprite = (*sprites)[*instance.icon];
    if (!sprite)
        return std::nullopt;
    const double size = layer.iconSize.eval(context);
    if (!(size > 0))
        return std::nullopt;
    const double opacity = clamp01(layer.iconOpacity.eval(context));
    if (!(opacity > 0))
        return std::nullopt;
    const QList<double> offset = layer.iconOffset.eval(context);
    // The offset is scaled along with the icon, and components absent from the list count as 0.
    const QPointF at = placed.anchor + QPointF(offset.value(0) * size, offset.value(1) * size);
    const double ratio = sprite->pixelRatio > 0 ? sprite->pixelRatio : 1;
    DrawableIcon icon;
    icon.atlas = sprites;
    icon.sprite = *sprite;
    // The sprite's pixels are divided by its own pixel ratio: 48 pixels at ratio 2 and size 1.5
    // make a box 36 wide.
    icon.rect = anchoredRect(layer.iconAnchor.eval(context), at, sprite->width / ratio * size, sprite->height / ratio * size);
    icon.opacity = opacity;
    icon.size = size;
    icon.anchor = placed.anchor;
    const QString alignment = layer.iconRotationAlignment.eval(context);
    // "auto" turns the icon with the line for symbols along a line and leaves other symbols
    // upright.
    const bool withMap = alignment == QLatin1String("map") || (alignment == QLatin1String("auto") && instance.alongLine);
    icon.rotation = layer.iconRotate.eval(context) * M_PI / 180 + (withMap ? placed.angle : 0);
    if (!std::isfinite(icon.rotation))
        icon.rotation = 0;
    // Tint and halo are filled in for distance-field sprites alone; other sprites keep the
    // defaults.
    if (sprite->sdf) {
        icon.tint = withOpacity(layer.iconColor.eval(context), 1);
        icon.haloColor = withOpacity(layer.iconHaloColor.eval(context), 1);
        icon.haloWidth = layer.iconHaloWidth.eval(context);
    }
    return icon;
}

// Reports a repeat if an accepted label with the same key is closer than minDistance and the two
// lie roughly on one line. A distance that is zero, negative or not finite turns the check off.
bool LabelPainter::repeatSuppressed(const QString& key, const PlacedSymbol& placed, double minDistance, double height) const
{
    const auto it = m_repeatAnchors.constFind(key);
    if (it == m_repeatAnchors.constEnd() || !std::isfinite(minDistance) || !(minDistance > 0))
        return false;
    const double cosC = std::cos(placed.angle);
    const double sinC = std::sin(placed.angle);
    for (const RepeatAnchor& recorded : *it) {
        // Labels on the same path object do not suppress each other.
        if (recorded.path && recorded.path == placed.symbol->path)
            continue;
        const double dx = placed.anchor.x() - recorded.anchor.x();
        const double dy = placed.anchor.y() - recorded.anchor.y();
        if (std::hypot(dx, dy) >= minDistance)
            continue;
        // The sideways distance of each anchor from the line through the other label, of which the
        // smaller counts. With both angles 0, height 12 and anchors 100 apart in x, a y difference
        // of 5 suppresses the label and one of 40 does not.
        const double e = std::abs(recorded.sin * dx - recorded.cos * dy);
        const double f = std::abs(dx * sinC - dy * cosC);
        if (std::min(e, f) <= height)
            return true;
    }
    return false;
}

// Second chance after text and icon together found no room: the icon goes alone if the layer calls
// its text optional.
std::optional<DrawableSymbol> LabelPainter::iconFallback(const PlacedSymbol& placed, const SymbolThemeLayer& layer, const EvalContext& context,
                                                         const std::optional<DrawableIcon>& icon, bool hasText, CollisionIndex& index,
                                                         SittingPlacement& placement)
{
    if (!hasText || !icon || !layer.textOptional.eval(context))
        return std::nullopt;
    if (!index.tryPlaceAll({grown(icon->bounds(), kIconBoxMargin)}))
        return std::nullopt;
    // Remembered so that replaying frames leave the text out too, although their index would
    // accept it.
    placement.iconOnly = true;
    return decisionOf(placed, icon, nullptr, QRectF(), 0, 1);
}

// Returns nothing for a candidate that is off screen, out of its zoom range, empty, a repeat or
// without room. With a testing index it chooses and writes the choice to the placement; with the
// accepting one it reads that choice back.
std::optional<DrawableSymbol> LabelPainter::prepare(const PlacedSymbol& placed, CollisionIndex& index, const Frame& frame, bool gateZoom)
{
    const QPointF anchor = placed.anchor;
    if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y()) || anchor.x() < -kViewportMargin || anchor.y() < -kViewportMargin
        || anchor.x() > frame.viewport.width() + kViewportMargin || anchor.y() > frame.viewport.height() + kViewportMargin)
        return std::nullopt;
    const SymbolInstance& instance = *placed.symbol;
    const SymbolThemeLayer& layer = *instance.layer;
    // The range is half open: with minzoom 5 and maxzoom 10, zoom 5 shows the layer and zoom 10
    // does not.
    if (gateZoom && !(layer.minzoom <= frame.zoom && frame.zoom < layer.maxzoom))
        return std::nullopt;
    SymbolMemo& memo = memoOf(instance);
    SittingPlacement& placement = m_memory.sitting(memo.continuityKey, anchor);
    const EvalContext context(frame.zoomQ, *instance.properties, instance.geometryType, instance.featureId);
    const bool testing = !index.isAcceptAll();
    // Each placing frame gives the text a new chance; a replaying frame must keep the flag, as it
    // is read just below.
    if (testing)
        placement.iconOnly = false;

    // Text.
    LaidOutTextPtr text;
    double size = 0;
    double scale = 1;
    if ((testing || !placement.iconOnly) && !instance.text.isEmpty() && layer.textOpacity.eval(context) > 0) {
        const double evaluated = layer.textSize.eval(context);
        if (evaluated >= 1) {
            size = std::clamp(evaluated, 1.0, 96.0);
            text = m_shaper.layoutText(instance, layer, context, size);
            // Text is laid out at the base size, so this factor turns its measures into screen
            // pixels.
            scale = size / kLabelBaseSize;
        }
    }
    // Icon.
    const std::optional<DrawableIcon> icon = buildIcon(placed, layer, context, frame.sprites);
    if (!text && !icon)
        return std::nullopt;

    // Repeats of a line label on other pieces of the same road.
    std::optional<QString> repeatKey;
    // Checked only while testing: in a replay the label would meet its own recorded neighbours
    // again. Retained candidates are exempt.
    if (text && instance.alongLine && testing && !placed.retained && layer.source && layer.sourceLayer
        && layer.placement.eval(context) == QLatin1String("line")) {
        // The separator character keeps the three parts apart, so "a" and "bc" cannot give the
        // same key as "ab" and "c".
        repeatKey = *layer.source + QChar(0x1f) + *layer.sourceLayer + QChar(0x1f) + instance.text;
        // Half the spacing is the limit: a spacing of 250 suppresses repeats nearer than 125
        // pixels.
        if (repeatSuppressed(*repeatKey, placed, layer.spacing.eval(context) / 2, text->size.height() * scale))
            return std::nullopt;
    }

    if (text && !instance.alongLine && layer.textVariableAnchor) {
        const QStringList anchors = layer.textVariableAnchor->eval(context);
        // An empty list falls through to the layer's fixed anchor below.
        if (!anchors.isEmpty())
            return prepareVariableAnchor(placed, layer, context, text, icon, size, scale, index, placement, anchors);
    }

    double angle = 0;
    if (text && instance.alongLine && layer.textRotationAlignment.eval(context) != QLatin1String("viewport")) {
        if (instance.path && placed.transform && memo.curveSafe) {
            std::optional<DrawableSymbol> curved = prepareCurved(placed, layer, context, text, icon, size, scale, index, placement);
            if (curved)
                curved->repeatKey = repeatKey;
            // Returned even when empty: a name that cannot be placed along its curve is not tried
            // straight.
            return curved;
        }
        angle = uprightAngle(placement, placed.angle);
    }

    std::vector<QRectF> boxes;
    QRectF rect;
    if (text) {
        const QList<double> offset = layer.textOffset.eval(context);
        const double w = text->size.width() * scale;
        const double h = text->size.height() * scale;
        QRectF box;
        if (instance.alongLine) {
            // Line labels are centred on the anchor and ignore the text offset. The rectangle
            // stays unrotated for drawing, while the index gets the bounds of the turned one.
            rect = QRectF(anchor.x() - w / 2, anchor.y() - h / 2, w, h);
            box = rotatedBounds(rect, anchor, angle);
        } else {
            // Text offsets are in multiples of the text size: 1.5 at size 12 moves the label by 18
            // pixels.
            rect = anchoredRect(layer.textAnchor.eval(context), anchor + QPointF(offset.value(0) * size, offset.value(1) * size), w, h);
            box = rect;
            angle = 0;
        }
        boxes.push_back(grown(box, layer.textPadding.eval(context)));
    } else {
        angle = 0;
    }
    if (icon)
        boxes.push_back(grown(icon->bounds(), kIconBoxMargin));

    const bool allowOverlap = text ? layer.textAllowOverlap.eval(context) : layer.iconAllowOverlap.eval(context);
    // With overlap allowed the index is not asked at all, so such a label also claims no room.
    // Otherwise text and icon are offered in one call, and a refusal concerns both.
    if (!allowOverlap && !index.tryPlaceAll(boxes))
        return iconFallback(placed, layer, context, icon, bool(text), index, placement);

    DrawableSymbol decision = decisionOf(placed, icon, text, rect, angle, scale);
    decision.repeatKey = repeatKey;
    return decision;
}

std::optional<DrawableSymbol> LabelPainter::prepareVariableAnchor(const PlacedSymbol& placed, const SymbolThemeLayer& layer,
                                                                  const EvalContext& context, const LaidOutTextPtr& text,
                                                                  const std::optional<DrawableIcon>& icon, double size, double scale,
                                                                  CollisionIndex& index, SittingPlacement& placement, const QStringList& anchors)
{
    // The radial offset is a multiple of the text size too: 0.5 at size 16 gives 8 pixels.
    const double r = layer.textRadialOffset.eval(context) * size;
    QStringList order;
    // The anchor used last is tried first, so a label stays on its side while there is room.
    // Replay depends on this as well, since its index accepts the first name in the list.
    if (placement.variableAnchor && anchors.contains(*placement.variableAnchor))
        order.append(*placement.variableAnchor);
    for (const QString& name : anchors) {
        if (!order.contains(name))
            order.append(name);
    }
    const double w = text->size.width() * scale;
    const double h = text->size.height() * scale;
    const double padding = layer.textPadding.eval(context);
    const bool allowOverlap = layer.textAllowOverlap.eval(context);
    for (const QString& name : order) {
        const QRectF rect = anchoredRect(name, placed.anchor + radialShift(name, r), w, h);
        std::vector<QRectF> boxes {grown(rect, padding)};
        if (icon)
            boxes.push_back(grown(icon->bounds(), kIconBoxMargin));
        // The first anchor with room wins and is remembered; with overlap allowed that is the
        // first in the order.
        if (allowOverlap || index.tryPlaceAll(boxes)) {
            placement.variableAnchor = name;
            return decisionOf(placed, icon, text, rect, 0, scale);
        }
    }
    return iconFallback(placed, layer, context, icon, true, index, placement);
}

} // namespace maps
