#pragma once

// A label's decision for one frame and its drawing: the icon from the sprite sheet (tinted and
// haloed on the fly for distance-field sprites), the text or its glyphs bent along a line, and the
// frame's drawing step that draws opaque labels first and each group of equally faded labels
// through one offscreen layer, so that a label's icon, halo and text fade as one.

#include "map_tiles/cache/lru_cache.h"
#include "map_tiles/labels/label_text.h"
#include "map_tiles/render/label_engine.h"
#include "map_tiles/style/sprite_atlas.h"

#include <QImage>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace maps {

/// Distance-field sprites tinted to a colour and an edge, kept across frames.
class SdfTints final {
public:
    SdfTints();
    /// The sprite's pixels in `color` with alpha k × (sheet alpha − cutoff) + 0.5.
    [[nodiscard]] QImage tinted(const SpriteAtlas& atlas, const Sprite& sprite, const QColor& color, double cutoff, double k);
    void clear() { m_images.clear(); }

private:
    LruCache<QString, QImage> m_images;
};

struct DrawableIcon {
    const SpriteAtlas* atlas = nullptr;
    Sprite sprite;
    /// On screen.
    QRectF rect;
    double opacity = 1;
    /// Distance-field sprites only.
    std::optional<QColor> tint;
    std::optional<QColor> haloColor;
    double haloWidth = 0;
    /// The "icon-size" factor.
    double size = 1;
    /// The symbol's anchor: the pivot of the rotation.
    QPointF anchor;
    double rotation = 0;

    [[nodiscard]] QRectF bounds() const;
    void draw(QPainter& painter, double devicePixelRatio, SdfTints& tints) const;
};

/// One grapheme of a label bent along its line.
struct CurvedGlyph {
    GlyphTextPtr painters;
    QPointF center;
    double angle = 0;
};

/// The decision for one candidate in one frame.
struct DrawableSymbol {
    PlacedSymbol placed;
    std::optional<DrawableIcon> icon;
    LaidOutTextPtr text;
    /// Unrotated text is drawn at its top left; text along a line is centred on the anchor.
    QRectF rect;
    double angle = 0;
    double scale = 1;
    /// Glyphs of a bent label; empty otherwise.
    std::vector<CurvedGlyph> glyphs;
    /// In eighths.
    double opacity = 1;
    /// Source, source layer and text of a line label; none otherwise.
    std::optional<QString> repeatKey;

    [[nodiscard]] bool hasText() const { return text || !glyphs.empty(); }
    [[nodiscard]] QRectF bounds() const;
    void draw(QPainter& painter, double devicePixelRatio, SdfTints& tints) const;
};

/// The w × h rectangle placed at `point` by an anchor name ("center", "top-left", …).
[[nodiscard]] QRectF anchoredRect(const QString& name, const QPointF& point, double w, double h);
/// The axis-aligned bounds of `rect` turned by `angle` (radians) about `pivot`.
[[nodiscard]] QRectF rotatedBounds(const QRectF& rect, const QPointF& pivot, double angle);

/// Draws the frame's decisions (lower layers under higher ones, faded ones above the opaque) and
/// answers the placed symbols of those drawn, in drawing order. `clip` bounds the offscreen layers.
std::vector<PlacedSymbol> drawDecisions(QPainter& painter, std::vector<DrawableSymbol>& decisions, double devicePixelRatio, const QRectF& clip,
                                        SdfTints& tints);

} // namespace maps
