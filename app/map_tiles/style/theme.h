/*
 * Holds the result of reading a style as plain data: ThemeReader fills the members of one
 * ThemeLayer subclass per style layer, and Theme then keeps them as pointers to const. Code that
 * walks the list asks kind() for the concrete class and casts to it. The member initialisers are
 * the values a layer has when the style leaves a member out. The reader passes the same values
 * again as its fallbacks, so a default has to be changed in both places.
 */
#pragma once

// The drawable part of a map style: its layers in drawing order, each a typed theme layer whose
// paint and layout values are style properties evaluated per zoom and per feature.

#include "map_tiles/style/style_property.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace maps {

// Each value stands for exactly one final subclass below, which is what makes a static_cast after
// a check of kind() valid. A new kind needs its subclass here and a branch in
// ThemeReader::readLayer.
enum class ThemeLayerKind { Background, Fill, Line, Circle, Symbol, Raster };

class ThemeLayer {
public:
    virtual ~ThemeLayer() = default;

    [[nodiscard]] virtual ThemeLayerKind kind() const = 0;

    /// Whether [minzoom, maxzoom) overlaps [zoom, zoom + 1).
    [[nodiscard]] bool coversZoomBand(double zoom) const { return minzoom < zoom + 1 && zoom < maxzoom; }

    // Empty when the style gives the layer no id; the reader does not require one, nor does it
    // check that ids are unique.
    QString id;
    // The reader leaves this and sourceLayer empty for background layers, even when the style
    // names a source.
    std::optional<QString> source;
    std::optional<QString> sourceLayer;
    // The range is half open: minzoom is in it, maxzoom is not. With 5 and 7, coversZoomBand is
    // false at 4 (5 < 5 fails), true at 4.5 and 6, and false at 7.
    double minzoom = 0;
    double maxzoom = 24;
    /// Whose truth decides whether a feature is drawn.
    Expr filter;
    /// The feature properties the filter and properties read; none when they may read any.
    std::optional<QSet<QString>> usedProperties;
};

// Needs no source or feature: Theme::backgroundColor evaluates both properties with nothing but
// the zoom.
class BackgroundThemeLayer final : public ThemeLayer {
public:
    ThemeLayerKind kind() const override { return ThemeLayerKind::Background; }
    ColorProp color = ColorProp::constant(Color::black());
    DoubleProp opacity = DoubleProp::constant(1);
};

/// "fill" and "fill-extrusion" (extrusions are drawn flat).
class FillThemeLayer final : public ThemeLayer {
public:
    ThemeLayerKind kind() const override { return ThemeLayerKind::Fill; }
    ColorProp color = ColorProp::constant(Color::black());
    DoubleProp opacity = DoubleProp::constant(1);
    // None when the style sets no outline colour, which a drawer can tell apart from an outline
    // that is set but transparent.
    std::optional<ColorProp> outlineColor;
    // A plain flag, not a property: it is fixed when the style is read and cannot vary by zoom or
    // feature.
    bool antialias = true;
    std::optional<StringProp> pattern;
};

class LineThemeLayer final : public ThemeLayer {
public:
    ThemeLayerKind kind() const override { return ThemeLayerKind::Line; }
    ColorProp color = ColorProp::constant(Color::black());
    DoubleProp width = DoubleProp::constant(1);
    DoubleProp opacity = DoubleProp::constant(1);
    DoubleProp gapWidth = DoubleProp::constant(0);
    // None means the style gives no dash pattern; an optional is used because no constant list
    // stands for a solid line here.
    std::optional<NumListProp> dashArray;
    StringProp cap = StringProp::constant(QStringLiteral("butt"));
    StringProp join = StringProp::constant(QStringLiteral("miter"));
    std::optional<StringProp> pattern;
};

class CircleThemeLayer final : public ThemeLayer {
public:
    ThemeLayerKind kind() const override { return ThemeLayerKind::Circle; }
    DoubleProp radius = DoubleProp::constant(5);
    ColorProp color = ColorProp::constant(Color::black());
    DoubleProp opacity = DoubleProp::constant(1);
    ColorProp strokeColor = ColorProp::constant(Color::black());
    DoubleProp strokeWidth = DoubleProp::constant(0);
    DoubleProp strokeOpacity = DoubleProp::constant(1);
};

// Carries text and icon settings side by side, as one style layer may have both. Text is absent
// when textField evaluates to an empty text, while an absent icon is an empty optional.
class SymbolThemeLayer final : public ThemeLayer {
public:
    ThemeLayerKind kind() const override { return ThemeLayerKind::Symbol; }
    StringProp placement = StringProp::constant(QStringLiteral("point"));
    DoubleProp sortKey = DoubleProp::constant(0);
    DoubleProp spacing = DoubleProp::constant(250);
    StringProp textField = StringProp::constant(QString());
    DoubleProp textSize = DoubleProp::constant(16);
    StringListProp textFont = StringListProp::constant({QStringLiteral("Open Sans Regular")});
    DoubleProp textMaxWidth = DoubleProp::constant(10);
    DoubleProp textLetterSpacing = DoubleProp::constant(0);
    StringProp textTransform = StringProp::constant(QStringLiteral("none"));
    StringProp textAnchor = StringProp::constant(QStringLiteral("center"));
    // None unless the style lists variable anchors; textAnchor keeps its own value either way, so
    // both can be set at once.
    std::optional<StringListProp> textVariableAnchor;
    DoubleProp textRadialOffset = DoubleProp::constant(0);
    NumListProp textOffset = NumListProp::constant({0, 0});
    DoubleProp textPadding = DoubleProp::constant(2);
    BoolProp textAllowOverlap = BoolProp::constant(false);
    BoolProp textOptional = BoolProp::constant(false);
    DoubleProp textMaxAngle = DoubleProp::constant(45);
    BoolProp textKeepUpright = BoolProp::constant(true);
    StringProp textRotationAlignment = StringProp::constant(QStringLiteral("auto"));
    std::optional<StringProp> iconImage;
    DoubleProp iconSize = DoubleProp::constant(1);
    StringProp iconAnchor = StringProp::constant(QStringLiteral("center"));
    NumListProp iconOffset = NumListProp::constant({0, 0});
    BoolProp iconAllowOverlap = BoolProp::constant(false);
    DoubleProp iconRotate = DoubleProp::constant(0);
    StringProp iconRotationAlignment = StringProp::constant(QStringLiteral("auto"));
    ColorProp textColor = ColorProp::constant(Color::black());
    ColorProp textHaloColor = ColorProp::constant(Color::transparent());
    DoubleProp textHaloWidth = DoubleProp::constant(0);
    DoubleProp textOpacity = DoubleProp::constant(1);
    DoubleProp iconOpacity = DoubleProp::constant(1);
    ColorProp iconColor = ColorProp::constant(Color::black());
    ColorProp iconHaloColor = ColorProp::constant(Color::transparent());
    DoubleProp iconHaloWidth = DoubleProp::constant(0);
};

class RasterThemeLayer final : public ThemeLayer {
public:
    ThemeLayerKind kind() const override { return ThemeLayerKind::Raster; }
    DoubleProp opacity = DoubleProp::constant(1);
    DoubleProp brightnessMin = DoubleProp::constant(0);
    DoubleProp brightnessMax = DoubleProp::constant(1);
    DoubleProp contrast = DoubleProp::constant(0);
    DoubleProp saturation = DoubleProp::constant(0);
    DoubleProp hueRotate = DoubleProp::constant(0);
};

class Theme {
public:
    /// "name@version#modified" of the style.
    QString id;
    // Kept in the style's order, less the layers the reader left out, so an index here need not
    // match the index in the style document.
    std::vector<std::shared_ptr<const ThemeLayer>> layers;

    /// The colour to clear the map with at `zoom`: the first background layer whose range holds
    /// the zoom, with its opacity applied; none without one.
    [[nodiscard]] std::optional<Color> backgroundColor(double zoom) const;
};

} // namespace maps
