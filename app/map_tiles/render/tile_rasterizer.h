#pragma once

// Paints everything of one display tile except its labels into one square image: background,
// fills, lines, circles and raster imagery, layer by layer in the theme's order, from the prepared
// vector tiles and raster tiles a render job gathered. Data of the tile's own zoom, of a coarser
// tile (over-zoomed) or of finer tiles is mapped into the tile's 256-unit square by one transform.
// Runs on the user-interface thread, one synchronous call per tile; errors of style values reach
// the caller.

#include "map_tiles/render/display_tile_data.h"
#include "map_tiles/render/geometry_clipper.h"
#include "map_tiles/render/pattern_resolver.h"
#include "map_tiles/style/theme.h"

#include <QColor>
#include <QImage>

class QPainter;
class QPainterPath;

namespace maps {

/// Maps a point of a data tile (in its extent's units) into the display tile's logical square.
struct DataTileTransform {
    double scale = 1;
    double dx = 0;
    double dy = 0;

    [[nodiscard]] double mapX(double x) const { return x * scale + dx; }
    [[nodiscard]] double mapY(double y) const { return y * scale + dy; }

    /// The transform of data tile `data` (extent `extent`) into display tile `display`; columns
    /// wrap around the world, rows do not.
    [[nodiscard]] static DataTileTransform forDisplay(const TileKey& display, const TileKey& data, qint64 extent);
};

class TileRasterizer final {
public:
    TileRasterizer() = delete;

    /// The tile's image, ⌈devicePixelRatio × 256⌉ pixels square, or a null image when nothing was
    /// drawn. `zoom` is the tile's style zoom.
    [[nodiscard]] static QImage rasterize(const DisplayTileData& data, PatternResolver* patterns, const Theme& theme, double devicePixelRatio,
                                          double zoom);
    /// Paints the tile into `painter`, whose logical space is the tile's 256-unit square; answers
    /// whether anything was drawn.
    static bool paint(QPainter& painter, const DisplayTileData& data, PatternResolver* patterns, const Theme& theme, double zoom);
};

/// `color` with its alpha multiplied by `opacity` when that is below 1.
[[nodiscard]] QColor withOpacity(const Color& color, double opacity);

} // namespace maps
