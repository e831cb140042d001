#pragma once

#include "map_tiles/core/tile_key.h"
#include "map_tiles/grid/tile_store.h"
#include "map_tiles/pipeline/prepared_tile.h"

#include <QHash>
#include <QString>

#include <vector>

namespace maps {

/// Everything one display tile is drawn from: its key, prepared vector tiles and raster tiles by
/// source, and finer cached data that stands in for sources without other data. It owns nothing:
/// the raster images belong to the render job that built it.
struct DisplayTileData {
    TileKey key;
    QHash<QString, PreparedTilePtr> sources;
    QHash<QString, RasterTile> rasters;
    QHash<QString, std::vector<PreparedTilePtr>> descendantSources;
    QHash<QString, std::vector<RasterTile>> descendantRasters;
};

} // namespace maps
