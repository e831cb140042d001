#pragma once

// Reads a map style document (the published vector map style format: "sources", "layers",
// "sprite", "center", "zoom", "name") into a `Style`. Everything the reader fetches itself (the
// style, TileJSON documents, sprite files) goes through the style cache, which serves expired
// copies at once while it revalidates them in the background.

#include "map_tiles/cache/disk_cache.h"
#include "map_tiles/logger.h"
#include "map_tiles/provider/tile_http_client.h"
#include "map_tiles/style/style.h"
#include "map_tiles/style/style_source_factory.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace maps {

class StyleReaderException : public std::runtime_error {
public:
    explicit StyleReaderException(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    [[nodiscard]] const QString& message() const { return m_message; }
    /// "StyleReaderException: " and the message.
    [[nodiscard]] QString toString() const { return QStringLiteral("StyleReaderException: ") + m_message; }

private:
    QString m_message;
};

class StyleReader {
public:
    static constexpr qint64 kStyleCacheLifetimeSeconds = 43200; // 12 hours

    using AssetReader = std::function<std::optional<QByteArray>(const QString& name)>;
    using CacheOpener = std::function<QCoro::Task<ByteCachePtr>(LoggerPtr logger)>;

    StyleReader(QString styleAddress, std::optional<QString> apiKey, QHash<QString, QString> headers, LoggerPtr logger, TileHttpClientPtr client,
                bool useStyleCache = true, qint64 styleCacheLifetimeSeconds = kStyleCacheLifetimeSeconds);

    /// Reads the style; throws `StyleReaderException` (or the transport's error) when the document
    /// cannot be had, is no JSON object, has no usable source or has members of the wrong kind.
    /// Every text it logs or throws has its keys redacted.
    QCoro::Task<std::shared_ptr<Style>> read();

    // Seams for the application and tests.
    /// Where "asset://" names are read; the application's packaged resources by default.
    void setAssetReader(AssetReader reader) { m_assets = std::move(reader); }
    /// How the style cache is opened; by default the "style" folder of the map cache, its entries
    /// fresh for the lifetime given to the constructor.
    void setCacheOpener(CacheOpener opener) { m_openCache = std::move(opener); }
    void setSourceFactory(std::shared_ptr<StyleSourceFactory> factory) { m_sources = std::move(factory); }
    /// The public map service's API base for "mapbox://" addresses.
    void setMapboxApiBase(QString base) { m_mapboxApiBase = std::move(base); }

    [[nodiscard]] const QString& styleAddress() const { return m_styleAddress; }

private:
    QString m_styleAddress;
    std::optional<QString> m_apiKey;
    QHash<QString, QString> m_headers;
    LoggerPtr m_logger;
    TileHttpClientPtr m_client;
    bool m_useStyleCache;
    AssetReader m_assets;
    CacheOpener m_openCache;
    std::shared_ptr<StyleSourceFactory> m_sources;
    QString m_mapboxApiBase;
};

} // namespace maps
