/*
 * Holds the one factory slot of the process: installing swaps it and hands back the previous
 * factory, and making calls it or answers null while empty.
 */
#include "map_tiles/provider/tile_http_client.h"

namespace maps {

namespace {
TileHttpClientFactory& installedFactory()
{
    static TileHttpClientFactory factory;
    return factory;
}
} // namespace

TileHttpClientFactory setTileHttpClientFactory(TileHttpClientFactory factory)
{
    return std::exchange(installedFactory(), std::move(factory));
}

TileHttpClientPtr makeTileHttpClient()
{
    const auto& factory = installedFactory();
    return factory ? factory() : nullptr;
}

} // namespace maps
