#pragma once

#include "map_tiles/provider/vector_tile_provider.h"
#include "map_tiles/style/sprite_atlas.h"
#include "map_tiles/style/style_attribution.h"
#include "map_tiles/style/theme.h"

#include <QHash>
#include <QList>

#include <optional>

namespace maps {

struct StyleCenter {
    double latitude = 0;
    double longitude = 0;
};

/// A read map style: the theme, one provider per usable vector source and raster source, the
/// sprites and the attributions. It owns its providers and sprite sheet until `dispose`.
class Style {
public:
    Theme theme;
    TileProviders tileProviders;
    QHash<QString, RasterTileSource> rasterSources;
    std::optional<SpriteAtlas> sprites;
    /// In the order first seen, one per distinct plain text.
    QList<StyleAttribution> attributions;
    std::optional<StyleCenter> center;
    std::optional<double> zoom;
    std::optional<QString> name;

    /// Disposes the vector providers, then the raster sources' providers, then the sprite sheet.
    void dispose();
};

} // namespace maps
