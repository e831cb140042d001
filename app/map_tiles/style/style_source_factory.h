#pragma once

// How the style reader makes the providers of its sources; the map layer's network and PMTiles
// providers by default, a recording fake in tests.

#include "map_tiles/logger.h"
#include "map_tiles/provider/tile_http_client.h"
#include "map_tiles/provider/vector_tile_provider.h"

#include <QHash>

#include <optional>

namespace maps {

class StyleSourceFactory {
public:
    virtual ~StyleSourceFactory() = default;
    /// A provider fetching tiles from `urlTemplate`; it makes and owns its own HTTP client.
    [[nodiscard]] virtual VectorTileProviderPtr network(const QString& urlTemplate, int maxzoom, int minzoom) = 0;
    /// Opens the PMTiles archive at `address`; missing zooms come from the archive. Throws when
    /// the archive cannot be opened.
    virtual QCoro::Task<VectorTileProviderPtr> pmtiles(QString address, std::optional<int> maxzoom, std::optional<int> minzoom) = 0;
};

/// The network and PMTiles providers of the map layer; PMTiles archives are read through
/// `client`, which the providers never close.
[[nodiscard]] std::shared_ptr<StyleSourceFactory> makeStyleSourceFactory(TileHttpClientPtr client, LoggerPtr logger);

} // namespace maps
