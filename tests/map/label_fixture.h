#pragma once

// Builders for label tests: symbol layers read from style JSON by the real theme reader, symbol
// instances placed by hand, frames painted into images with the time and revision a test sets,
// and a sprite sheet drawn in memory.

#include "render_fixture.h"

#include "map_tiles/labels/label_painter.h"
#include "map_tiles/labels/label_text.h"
#include "map_tiles/labels/symbol_layouter.h"
#include "map_tiles/labels/symbol_memo.h"

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

namespace map_testing {

/// Label tests use the process-wide label font the map view uses.
inline void useLabelFont()
{
    maps::setLabelFontFamily(QStringLiteral("Noto Sans"));
}

/// The symbol layers of a theme, by position.
struct SymbolLayers {
    std::shared_ptr<const maps::Theme> theme;

    explicit SymbolLayers(const std::string& layersJson)
        : theme(themeOf(layersJson))
    {
    }
    [[nodiscard]] std::shared_ptr<const maps::SymbolThemeLayer> operator[](int index) const
    {
        return std::dynamic_pointer_cast<const maps::SymbolThemeLayer>(theme->layers.at(std::size_t(index)));
    }
};

/// A point candidate of a layer.
inline maps::SymbolInstancePtr pointSymbol(const SymbolLayers& layers, int layerIndex, const QString& text,
                                           std::optional<QString> icon = std::nullopt, double sortKey = 0)
{
    auto s = std::make_shared<maps::SymbolInstance>();
    s->layer = layers[layerIndex];
    s->layerIndex = layerIndex;
    s->text = text;
    s->icon = std::move(icon);
    s->sortKey = sortKey;
    s->geometryType = QStringLiteral("Point");
    return s;
}

/// A path through display-tile points.
inline std::shared_ptr<const maps::SymbolPath> pathThrough(const std::vector<QPointF>& points)
{
    auto path = std::make_shared<maps::SymbolPath>();
    float total = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            total += float(std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y()));
        path->points.push_back(float(points[i].x()));
        path->points.push_back(float(points[i].y()));
        path->distances.push_back(total);
    }
    return path;
}

/// A candidate along `path` at `distance`.
inline maps::SymbolInstancePtr lineSymbol(const SymbolLayers& layers, int layerIndex, const QString& text,
                                          std::shared_ptr<const maps::SymbolPath> path, double distance)
{
    auto s = std::make_shared<maps::SymbolInstance>();
    s->layer = layers[layerIndex];
    s->layerIndex = layerIndex;
    s->text = text;
    s->geometryType = QStringLiteral("LineString");
    s->alongLine = true;
    s->anchor = maps::pathPointAt(*path, distance);
    s->angle = maps::pathAngleAt(*path, distance);
    s->path = std::move(path);
    s->pathDistance = distance;
    return s;
}

/// The tile transform of a tile drawn unrotated with its top left at `origin`, `scale` screen
/// pixels per tile unit.
inline maps::TileTransform tileAt(QPointF origin, double scale = 1, double rotation = 0)
{
    maps::TileTransform t;
    t.origin = origin;
    t.scale = scale;
    t.rotation = rotation;
    t.cos = std::cos(rotation);
    t.sin = std::sin(rotation);
    return t;
}

/// The candidate of an instance as the map painter makes it.
inline maps::PlacedSymbol placed(const maps::SymbolInstancePtr& symbol, const maps::TileTransform& tile, int order = 0)
{
    maps::PlacedSymbol p;
    p.symbol = symbol;
    p.anchor = tile.apply(symbol->anchor);
    p.angle = symbol->angle + tile.rotation;
    if (symbol->alongLine)
        p.transform = tile;
    p.order = order;
    return p;
}

/// A candidate at a screen position (point labels).
inline maps::PlacedSymbol placedAt(const maps::SymbolInstancePtr& symbol, QPointF anchor, int order = 0)
{
    maps::PlacedSymbol p;
    p.symbol = symbol;
    p.anchor = anchor;
    p.angle = symbol->angle;
    p.order = order;
    return p;
}

/// Candidates numbered in list order.
inline std::vector<maps::PlacedSymbol> ordered(std::vector<maps::PlacedSymbol> list)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].order = int(i);
    return list;
}

/// Paints frames of a label painter into an image; the time and the revision are the test's.
struct LabelStage {
    maps::LabelPainter painter;
    QImage image;
    qint64 nowUs = 1'000'000;
    qint64 revision = 1;
    double zoom = 14;
    const maps::SpriteAtlas* sprites = nullptr;

    explicit LabelStage(QSize size = {400, 300}, qint64 fadeMs = 150)
        : painter(fadeMs)
        , image(size, QImage::Format_ARGB32_Premultiplied)
    {
        useLabelFont();
    }

    std::vector<maps::PlacedSymbol> frame(const std::vector<maps::PlacedSymbol>& candidates)
    {
        image.fill(Qt::white);
        QPainter p(&image);
        return painter.paint(p, nowUs, revision, QSizeF(image.size()), sprites, 1, zoom, candidates);
    }
    /// A frame `ms` after the last one.
    std::vector<maps::PlacedSymbol> after(qint64 ms, const std::vector<maps::PlacedSymbol>& candidates)
    {
        nowUs += ms * 1000;
        return frame(candidates);
    }
    /// Frames 16 ms apart until `done` or `limit` frames.
    int framesUntil(const std::vector<maps::PlacedSymbol>& candidates, const std::function<bool()>& done, int limit = 40)
    {
        for (int i = 1; i <= limit; ++i) {
            after(16, candidates);
            if (done())
                return i;
        }
        return -1;
    }
    /// The last frame's decision showing `text`, or null.
    [[nodiscard]] const maps::DrawableSymbol* shown(const QString& text) const
    {
        for (const maps::DrawableSymbol& d : painter.lastFrame()) {
            if (d.placed.symbol->text == text)
                return &d;
        }
        return nullptr;
    }
    [[nodiscard]] int countShown(const QString& text) const
    {
        int n = 0;
        for (const maps::DrawableSymbol& d : painter.lastFrame())
            n += d.placed.symbol->text == text ? 1 : 0;
        return n;
    }
};

/// Counts pixels in `rect` that differ from white.
inline int inkIn(const QImage& image, const QRect& rect)
{
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    }
    return n;
}

/// A sprite sheet drawn in memory: "restaurant" a filled orange disc, `size` × `size` logical
/// pixels at `ratio`, and "pin" a distance-field disc.
inline std::shared_ptr<maps::SpriteAtlas> spriteSheet(int size = 20, int ratio = 1)
{
    auto atlas = std::make_shared<maps::SpriteAtlas>();
    const int px = size * ratio;
    atlas->image = QImage(px * 2, px, QImage::Format_ARGB32_Premultiplied);
    atlas->image.fill(Qt::transparent);
    {
        QPainter p(&atlas->image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe0, 0x6a, 0x1b));
        p.drawEllipse(QRectF(0, 0, px, px));
        // A distance field: alpha falls off from the centre.
        for (int y = 0; y < px; ++y) {
            for (int x = 0; x < px; ++x) {
                const double d = std::hypot(x + 0.5 - px / 2.0, y + 0.5 - px / 2.0) / (px / 2.0);
                const int a = std::clamp(int(std::lround((1 - d * 0.5) * 255)), 0, 255);
                atlas->image.setPixel(px + x, y, qRgba(a, a, a, a));
            }
        }
    }
    atlas->pixelRatio = ratio;
    atlas->sprites.insert(QStringLiteral("restaurant"), maps::Sprite {0, 0, double(px), double(px), double(ratio), false});
    atlas->sprites.insert(QStringLiteral("pin"), maps::Sprite {double(px), 0, double(px), double(px), double(ratio), true});
    return atlas;
}

} // namespace map_testing
