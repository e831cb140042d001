/*
 * Draws a frame's labels in layer order and computes the rectangles and tinted images this needs.
 * The frame step sorts the decisions, paints the opaque ones straight away and collects the others
 * by opacity, then renders each such group into an offscreen image that is blended once. Each
 * label paints its icon first and its text or glyphs over it. Tinted sprites come from a cache
 * shared through the tints argument, and the painter's transform and opacity are put back after
 * each change.
 */
#include "map_tiles/labels/drawable_symbol.h"

#include "map_tiles/style/conversions.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace maps {

namespace {

// Room around a faded group for whatever is painted beyond the measured boxes, which would
// otherwise be cut off at the layer's edge.
constexpr double kGhostMargin = 16;

/// Paints with the world transform `base` moved to `at`, turned by `angle` and scaled by `scale`.
template <typename Paint>
void transformed(QPainter& painter, const QTransform& base, const QPointF& at, double angle, double scale, Paint&& paint)
{
    // QTransform applies the last added operation first: a point is scaled, then turned, then
    // moved to `at`. The paint callback therefore works in unscaled coordinates around the origin.
    QTransform t = base;
    t.translate(at.x(), at.y());
    if (angle != 0)
        t.rotateRadians(angle);
    if (scale != 1)
        t.scale(scale, scale);
    painter.setWorldTransform(t);
    paint();
    painter.setWorldTransform(base);
}

QRectF centredSquare(const QPointF& centre, double side)
{
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

double diagonalOf(const QSizeF& size)
{
    return std::hypot(size.width(), size.height());
}

} // namespace

// ---- rectangles ----

QRectF anchoredRect(const QString& name, const QPointF& point, double w, double h)
{
    // The name tells which part of the rectangle sits on the point; an unknown name centres it.
    // For 40 × 20 at (100, 50), "right" gives dx = −40 and dy = −10, so the top left is (60, 40).
    double dx = -w / 2;
    if (name == QLatin1String("left") || name == QLatin1String("top-left") || name == QLatin1String("bottom-left"))
        dx = 0;
    else if (name == QLatin1String("right") || name == QLatin1String("top-right") || name == QLatin1String("bottom-right"))
        dx = -w;
    double dy = -h / 2;
    if (name == QLatin1String("top") || name == QLatin1String("top-left") || name == QLatin1String("top-right"))
        dy = 0;
    else if (name == QLatin1String("bottom") || name == QLatin1String("bottom-left") || name == QLatin1String("bottom-right"))
        dy = -h;
    return QRectF(point.x() + dx, point.y() + dy, w, h);
}

QRectF rotatedBounds(const QRectF& rect, const QPointF& pivot, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Only the centre travels around the pivot; the size depends on the angle alone. A 40 × 20 box
    // turned by a quarter becomes 20 wide and 40 high.
    const QPointF d = rect.center() - pivot;
    const QPointF centre = pivot + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
    const double w = rect.width() * std::abs(c) + rect.height() * std::abs(s);
    const double h = rect.width() * std::abs(s) + rect.height() * std::abs(c);
    return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

// ---- distance-field tints ----

SdfTints::SdfTints()
    : m_images(64)
{
}

QImage SdfTints::tinted(const SpriteAtlas& atlas, const Sprite& sprite, const QColor& color, double cutoff, double k)
{
    // The key holds everything the pixels depend on. The image's cache key differs for another
    // sheet, so a replaced atlas does not get tints of the old one.
    const QString key = QStringList {QString::number(atlas.image.cacheKey()),
                                     numberText(sprite.x),
                                     numberText(sprite.y),
                                     numberText(sprite.width),
                                     numberText(sprite.height),
                                     QString::number(color.rgba()),
                                     numberText(cutoff),
                                     numberText(k)}
                            .join(u'|');
    if (auto cached = m_images.get(key))
        return *cached;
    const QRect source = sprite.sourceRect().toAlignedRect().intersected(atlas.image.rect());
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (!source.isEmpty()) {
        const QImage sheet = atlas.image.copy(source).convertToFormat(QImage::Format_ARGB32);
        const double r = color.redF();
        const double g = color.greenF();
        const double b = color.blueF();
        const double a = color.alphaF();
        for (int y = 0; y < sheet.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(sheet.constScanLine(y));
            QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < sheet.width(); ++x) {
                // The edge is a ramp 1/k wide around the cutoff. With cutoff 0.75 and k = 8, sheet
                // alpha 0.6875 gives 0, 0.75 gives one half and 0.8125 gives full cover, before
                // the colour's own alpha is applied.
                const double alpha = std::clamp(k * (qAlpha(in[x]) / 255.0 - cutoff) + 0.5, 0.0, 1.0) * a;
                // The output format is premultiplied, so the colour channels must carry the alpha
                // too.
                line[x] = qRgba(int(std::lround(r * alpha * 255)), int(std::lround(g * alpha * 255)), int(std::lround(b * alpha * 255)),
                                int(std::lround(alpha * 255)));
            }
        }
    }
    m_images.put(key, out);
    return out;
}

// ---- icons ----

QRectF DrawableIcon::bounds() const
{
    return rotation == 0 ? rect : rotatedBounds(rect, anchor, rotation);
}

void DrawableIcon::draw(QPainter& painter, double devicePixelRatio, SdfTints& tints) const
{
    if (!atlas || opacity <= 0)
        return;
    const QTransform base = painter.worldTransform();
    if (rotation != 0) {
        // Moves the anchor to the origin, turns, and moves it back, so the icon swings around the
        // symbol's anchor and not around its own centre.
        QTransform t = base;
        t.translate(anchor.x(), anchor.y());
        t.rotateRadians(rotation);
        t.translate(-anchor.x(), -anchor.y());
        painter.setWorldTransform(t);
    }
    const double previous = painter.opacity();
    if (!sprite.sdf) {
        painter.setOpacity(previous * opacity);
        painter.drawImage(rect, atlas->image, sprite.sourceRect());
    } else {
        auto paintSdf = [&](const QColor& color, double cutoff) {
            if (color.alpha() == 0 || sprite.width <= 0)
                return;
            // The ramp gets steeper the larger the sprite is drawn, which keeps the edge about
            // equally sharp on screen. A sprite 24 wide drawn 24 wide at pixel ratio 2 gives k =
            // 16.
            const double k = std::clamp(rect.width() * devicePixelRatio / sprite.width * 8, 4.0, 128.0);
            const QImage image = tints.tinted(*atlas, sprite, color, cutoff, k);
            painter.setOpacity(previous * opacity);
            painter.drawImage(rect, image, QRectF(image.rect()));
        };
        if (haloColor && haloColor->alpha() > 0 && haloWidth > 0) {
            // A wider halo lowers the cutoff from the fill's 0.75 by one eighth for each sprite
            // pixel, hence the division by the icon's size. Width 2 at size 1 gives (6 − 2) / 8 =
            // 0.5; from width 6 the cutoff stays at 0. The halo also covers the icon's inside, so
            // the fill has to be painted after it.
            const double cutoff = std::clamp((6 - haloWidth / size) / 8, 0.0, 0.75);
            paintSdf(*haloColor, cutoff);
        }
        if (tint)
            paintSdf(*tint, 0.75);
    }
    painter.setOpacity(previous);
    if (rotation != 0)
        painter.setWorldTransform(base);
}

// ---- decisions ----

QRectF DrawableSymbol::bounds() const
{
    QRectF out;
    auto extend = [&out](const QRectF& r) { out = out.isNull() ? r : out.united(r); };
    if (icon)
        extend(icon->bounds());
    if (!glyphs.empty()) {
        for (const CurvedGlyph& glyph : glyphs) {
            // A square with the glyph's diagonal as its side holds the glyph at every angle: 30 ×
            // 40 needs a side of 50. Being too large only enlarges the offscreen layer.
            if (glyph.painters && glyph.painters->fill)
                extend(centredSquare(glyph.center, diagonalOf(glyph.painters->fill->size()) * scale));
        }
    } else if (text) {
        if (angle == 0)
            extend(rect);
        else
            extend(centredSquare(placed.anchor, diagonalOf(text->size) * scale));
    }
    return out;
}

void DrawableSymbol::draw(QPainter& painter, double devicePixelRatio, SdfTints& tints) const
{
    if (icon)
        icon->draw(painter, devicePixelRatio, tints);
    const QTransform base = painter.worldTransform();
    if (!glyphs.empty()) {
        // All halos go down before the first fill; otherwise a glyph's halo would cover part of
        // its neighbour.
        for (const bool haloPass : {true, false}) {
            for (const CurvedGlyph& glyph : glyphs) {
                const TextPainterPtr& p = haloPass ? glyph.painters->halo : glyph.painters->fill;
                if (!p)
                    continue;
                // The halo is centred by the fill's size as well, so both passes share one origin.
                const QSizeF size = glyph.painters->fill->size();
                transformed(painter, base, glyph.center, glyph.angle, scale,
                            [&] { p->paint(painter, QPointF(-size.width() / 2, -size.height() / 2)); });
            }
        }
        return;
    }
    if (!text)
        return;
    for (const TextPainterPtr& p : {text->halo, text->fill}) {
        if (!p)
            continue;
        // Rotated text is centred on the anchor, while unrotated text hangs from its rectangle's
        // top left. At scale 1 the transform needs no change at all.
        if (angle != 0) {
            transformed(painter, base, placed.anchor, angle, scale,
                        [&] { p->paint(painter, QPointF(-text->size.width() / 2, -text->size.height() / 2)); });
        } else if (scale == 1) {
            p->paint(painter, rect.topLeft());
        } else {
            transformed(painter, base, rect.topLeft(), 0, scale, [&] { p->paint(painter, QPointF(0, 0)); });
        }
    }
}

std::vector<PlacedSymbol> drawDecisions(QPainter& painter, std::vector<DrawableSymbol>& decisions, double devicePixelRatio, const QRectF& clip,
                                        SdfTints& tints)
{
    // The caller's vector is reordered in place. This must come before the grouping below, which
    // keeps pointers to its elements.
    std::sort(decisions.begin(), decisions.end(), [](const DrawableSymbol& a, const DrawableSymbol& b) {
        if (a.placed.symbol->layerIndex != b.placed.symbol->layerIndex)
            return a.placed.symbol->layerIndex < b.placed.symbol->layerIndex;
        return a.placed.order < b.placed.order;
    });
    std::vector<PlacedSymbol> drawn;
    drawn.reserve(decisions.size());
    std::map<double, std::vector<const DrawableSymbol*>> faded;
    for (const DrawableSymbol& decision : decisions) {
        // Drawing a decision does not apply its opacity, so faded ones must go through a layer.
        // Those at zero or below are neither drawn nor reported.
        if (decision.opacity >= 1) {
            decision.draw(painter, devicePixelRatio, tints);
            drawn.push_back(decision.placed);
        } else if (decision.opacity > 0) {
            faded[decision.opacity].push_back(&decision);
        }
    }
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    for (const auto& [opacity, group] : faded) {
        QRectF bounds;
        for (const DrawableSymbol* decision : group) {
            const QRectF b = decision->bounds();
            bounds = bounds.isNull() ? b : bounds.united(b);
        }
        bounds = bounds.adjusted(-kGhostMargin, -kGhostMargin, kGhostMargin, kGhostMargin).intersected(clip);
        if (!bounds.isEmpty()) {
            // Grown outwards to whole logical pixels, so that no edge is lost. Edges 10.3 and 50.2
            // become 10 and 51; at ratio 1.5 the 41 units need 62 device pixels.
            const QRectF whole(QPointF(std::floor(bounds.left()), std::floor(bounds.top())),
                               QPointF(std::ceil(bounds.right()), std::ceil(bounds.bottom())));
            QImage layer(QSize(int(std::ceil(whole.width() * ratio)), int(std::ceil(whole.height() * ratio))), QImage::Format_ARGB32_Premultiplied);
            layer.setDevicePixelRatio(ratio);
            layer.fill(Qt::transparent);
            {
                // The inner scope ends this painter before the layer is read as an image.
                QPainter offscreen(&layer);
                offscreen.setRenderHints(painter.renderHints());
                offscreen.translate(-whole.topLeft());
                for (const DrawableSymbol* decision : group)
                    decision->draw(offscreen, devicePixelRatio, tints);
            }
            const double previous = painter.opacity();
            // The group's opacity is applied once to the finished picture, so overlapping halo,
            // icon and text do not show through each other.
            painter.setOpacity(previous * opacity);
            painter.drawImage(whole.topLeft(), layer);
            painter.setOpacity(previous);
        }
        // A group wholly outside the clip is still reported as drawn.
        for (const DrawableSymbol* decision : group)
            drawn.push_back(decision->placed);
    }
    return drawn;
}

} // namespace maps
