#pragma once

// Symbol layout: turns the features of one display tile into label candidates. For every symbol
// layer of the theme and every feature its filter accepts it finds the anchors in the tile's
// 256-pixel square ("point" at points, line middles and polygon centroids; "line" every
// "symbol-spacing" along each line piece; "line-center" at the middle of each piece) with the
// line's direction, the label text after "text-transform", the icon name and the sort key.
// Collision, fading and drawing are the label painter's. Runs on the user-interface thread, once
// per display tile.

#include "map_tiles/render/display_tile_data.h"
#include "map_tiles/render/symbol_instance.h"
#include "map_tiles/style/theme.h"

#include <QPointF>
#include <QString>

namespace maps {

class SymbolLayouter final {
public:
    SymbolLayouter() = delete;

    /// The tile's candidates in theme layer order, then feature order, then anchor order. `zoom`
    /// is the tile's style zoom: the layers' zoom band and every evaluation use it.
    [[nodiscard]] static SymbolList layout(const DisplayTileData& data, const Theme& theme, double zoom);
};

/// The point at `distance` along the path (clamped to its segments).
[[nodiscard]] QPointF pathPointAt(const SymbolPath& path, double distance);
/// The direction (radians) of the path's segment that holds `distance`.
[[nodiscard]] double pathAngleAt(const SymbolPath& path, double distance);
/// The path's total length; 0 for an empty path.
[[nodiscard]] double pathLength(const SymbolPath& path);

/// Whether every code point of the text can be drawn glyph by glyph along a curve: scripts that
/// join or reorder their letters (Hebrew, Arabic, Indic, Thai, …) cannot.
[[nodiscard]] bool isCurveSafe(const QString& text);

} // namespace maps
