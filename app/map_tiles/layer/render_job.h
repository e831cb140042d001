#pragma once

// One render job of a display tile (internal to the layer): the data to rasterise, or the symbols
// laid out and being prepared.

#include "map_tiles/layer/vector_tile_layer.h"

namespace maps {

struct VectorTileLayer::RenderJob {
    QHash<QString, PreparedTilePtr> sources;
    /// The job owns these images until it is disposed.
    QHash<QString, RasterTile> rasters;
    QHash<QString, std::vector<PreparedTilePtr>> descendantSources;
    QHash<QString, std::vector<RasterTile>> descendantRasters;
    bool placeholder = false;
    int priority = 0;
    bool fadeIn = true;
    /// No source was missing when the job was made; only complete jobs reach the result cache.
    bool complete = false;
    int epoch = 0;
    /// A symbols job restored from the result cache.
    bool fromCache = false;
    std::optional<SymbolList> symbols;
    int prewarmed = 0;

    /// Releases the raster images.
    void dispose()
    {
        rasters.clear();
        descendantRasters.clear();
    }
};

} // namespace maps
