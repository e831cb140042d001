/*
 * Backs the style's sources with the map layer's real providers. The logger goes to both kinds of
 * provider, while the client goes to PMTiles archives alone.
 */
#include "map_tiles/style/style_source_factory.h"

#include "map_tiles/provider/network_tile_provider.h"
#include "map_tiles/provider/pmtiles/pmtiles_provider.h"

namespace maps {

namespace {

class MapSourceFactory final : public StyleSourceFactory {
public:
    MapSourceFactory(TileHttpClientPtr client, LoggerPtr logger)
        : m_client(std::move(client))
        , m_logger(std::move(logger))
    {
    }

    VectorTileProviderPtr network(const QString& urlTemplate, int maxzoom, int minzoom) override
    {
        // m_client is left out on purpose: a network provider makes and owns its client, so the
        // shared one stays with the archives.
        return std::make_shared<NetworkVectorTileProvider>(urlTemplate, maxzoom, minzoom, QHash<QString, QString>(), nullptr, m_logger);
    }

    QCoro::Task<VectorTileProviderPtr> pmtiles(QString address, std::optional<int> maxzoom, std::optional<int> minzoom) override
    {
        QHash<QString, QString> headers;
        // The address is taken by value, so the coroutine's frame keeps it alive while the open is
        // suspended.
        co_return co_await PmTilesVectorTileProvider::open(address, m_client, maxzoom, minzoom, std::move(headers), m_logger);
    }

private:
    TileHttpClientPtr m_client;
    LoggerPtr m_logger;
};

} // namespace

std::shared_ptr<StyleSourceFactory> makeStyleSourceFactory(TileHttpClientPtr client, LoggerPtr logger)
{
    return std::make_shared<MapSourceFactory>(std::move(client), std::move(logger));
}

} // namespace maps
