#include "map_tiles/style/style_reader.h"

#include "base/json.h"
#include "map_tiles/core/bounded_image.h"

#include "map_tiles/provider/network_tile_provider.h"
#include "map_tiles/style/style_address.h"
#include "map_tiles/style/theme_reader.h"

#include "base/async.h"

#include <QFile>

#include <cmath>
#include <vector>

namespace maps {

namespace {

constexpr qint64 kRequestTimeoutMs = 30000;
constexpr qint64 kMaxDocumentBytes = 32 * 1024 * 1024;

// Every line the reader logs goes through here, so no key reaches a log however it got there.
// It is handed to the style cache, whose sweeps and writes outlive the read: it keeps the logger
// it forwards to.
class RedactingLogger final : public Logger {
public:
    RedactingLogger(LoggerPtr inner, QString apiKey)
        : m_inner(std::move(inner))
        , m_apiKey(std::move(apiKey))
    {
    }
    void warn(const QString& message) override { m_inner->warn(redactLine(message, m_apiKey)); }
    void debug(const QString& message) override { m_inner->debug(redactLine(message, m_apiKey)); }

private:
    LoggerPtr m_inner;
    QString m_apiKey;
};

QString errorText(const std::exception& error)
{
    if (const auto* reader = dynamic_cast<const StyleReaderException*>(&error))
        return reader->toString();
    return QString::fromUtf8(error.what());
}

struct Loader {
    TileHttpClientPtr client;
    ByteCachePtr cache;
    LoggerPtr logger;
    HttpHeaders headers;
    StyleReader::AssetReader assets;
    // Only a packaged style may name packaged files; a style from the network may not.
    bool assetsAllowed = false;
    QString apiKey;
    std::vector<core::SharedResult<void>> pendingRefreshes;

    [[nodiscard]] QString redact(const QString& text) const { return redactLine(redactKey(text), apiKey); }
};
using LoaderPtr = std::shared_ptr<Loader>;

QCoro::Task<QByteArray> fetch(LoaderPtr loader, QString address)
{
    TileHttpRequest request;
    request.url = address;
    request.headers = loader->headers;
    request.timeoutMs = kRequestTimeoutMs;
    request.maxBodyBytes = kMaxDocumentBytes;
    TileHttpResponse response;
    try {
        response = co_await loader->client->get(std::move(request));
    } catch (const std::exception& error) {
        // The transport's text may carry the address with its key.
        throw TileHttpError(loader->redact(QString::fromUtf8(error.what())).toStdString());
    }
    if (response.status != 200)
        throw StyleReaderException(QStringLiteral("HTTP %1 for %2").arg(response.status).arg(loader->redact(address)));
    co_return response.body;
}

QCoro::Task<> refresh(LoaderPtr loader, QString address)
{
    try {
        const QByteArray bytes = co_await fetch(loader, address);
        co_await loader->cache->put(address, bytes);
    } catch (const std::exception& error) {
        loader->logger->debug(QStringLiteral("style revalidation failed for %1: %2").arg(loader->redact(address), errorText(error)));
    }
}

QCoro::Task<QByteArray> loadBytes(LoaderPtr loader, QString address)
{
    if (address.startsWith(QLatin1String("asset://"))) {
        if (!loader->assetsAllowed)
            throw StyleReaderException(QStringLiteral("packaged asset not allowed for a style from the network: ") + loader->redact(address));
        const QString name = address.mid(8);
        const auto bytes = loader->assets ? loader->assets(name) : std::nullopt;
        if (!bytes)
            throw StyleReaderException(QStringLiteral("asset not found: ") + loader->redact(name));
        co_return *bytes;
    }
    if (!loader->cache)
        co_return co_await fetch(loader, address);
    if (auto fresh = co_await loader->cache->get(address))
        co_return *fresh;
    if (auto stale = co_await loader->cache->getStale(address)) {
        // Served at once; the new copy only reaches the cache for the next read.
        loader->pendingRefreshes.push_back(core::SharedResult<void>::start(refresh(loader, address)));
        co_return *stale;
    }
    QByteArray bytes = co_await fetch(loader, address);
    co_await loader->cache->put(address, bytes);
    co_return bytes;
}

QCoro::Task<Json> loadJson(LoaderPtr loader, QString address)
{
    const QByteArray bytes = co_await loadBytes(loader, address);
    Json document = core::parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), kMaxDocumentBytes);
    if (!document.is_object())
        throw StyleReaderException(QStringLiteral("expected JSON object from ") + loader->redact(address));
    co_return document;
}

// A number cut to an integer; kept to a sane range so that the cut is always defined.
int cutToInt(const Json& number)
{
    const double value = number.get<double>();
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(value, -1e6, 1e6)));
}

std::optional<int> optionalZoom(const Json& source, const char* key)
{
    const Json& value = core::field(source, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        throw StyleReaderException(QStringLiteral("source member \"%1\" must be a number").arg(QLatin1String(key)));
    return cutToInt(value);
}

struct CreatedSource {
    VectorTileProviderPtr provider;
    std::optional<QString> attribution;
};

struct SourceContext {
    LoaderPtr loader;
    std::shared_ptr<StyleSourceFactory> factory;
    QString mapboxApiBase;
};

QCoro::Task<std::optional<CreatedSource>> createProvider(SourceContext context, Json source, QString base, int defaultMaxZoom)
{
    const Json& tilesMember = core::field(source, "tiles");
    if (!tilesMember.is_null() && !tilesMember.is_array())
        throw StyleReaderException(QStringLiteral("source member \"tiles\" must be a list"));
    std::optional<int> minzoom = optionalZoom(source, "minzoom");
    std::optional<int> maxzoom = optionalZoom(source, "maxzoom");
    const Json& urlMember = core::field(source, "url");
    if (!urlMember.is_null() && !urlMember.is_string())
        throw StyleReaderException(QStringLiteral("source member \"url\" must be a text"));
    const QString url = urlMember.is_string() ? jsonText(urlMember) : QString();
    const LoaderPtr& loader = context.loader;

    if (url.startsWith(QLatin1String("pmtiles://"))) {
        const QString address = substituteKey(resolveAddress(url.mid(10), base), loader->apiKey);
        auto provider = co_await context.factory->pmtiles(address, maxzoom, minzoom);
        co_return CreatedSource {std::move(provider), std::nullopt};
    }

    Json tiles = tilesMember;
    std::optional<QString> attribution;
    if (tiles.is_null() && !url.isEmpty()) {
        const QString address = substituteKey(expandMapboxUri(resolveAddress(url, base), context.mapboxApiBase), loader->apiKey);
        const Json tileJson = co_await loadJson(loader, address);
        tiles = core::field(tileJson, "tiles");
        if (!minzoom)
            minzoom = optionalZoom(tileJson, "minzoom");
        if (!maxzoom)
            maxzoom = optionalZoom(tileJson, "maxzoom");
        const Json& given = core::field(tileJson, "attribution");
        if (given.is_string())
            attribution = jsonText(given);
        base = address;
    }

    QString templateText;
    if (tiles.is_array()) {
        for (const auto& item : tiles) {
            if (item.is_string()) {
                templateText = jsonText(item);
                break;
            }
        }
    }
    if (templateText.isEmpty())
        co_return std::nullopt;
    const QString urlTemplate = substituteKey(resolveTemplate(templateText, base), loader->apiKey);
    if (urlTemplate.startsWith(QLatin1String("asset://")) && !loader->assetsAllowed)
        throw StyleReaderException(QStringLiteral("packaged asset not allowed for a style from the network: ") + loader->redact(urlTemplate));
    auto provider = context.factory->network(urlTemplate, maxzoom.value_or(defaultMaxZoom), minzoom.value_or(0));
    co_return CreatedSource {std::move(provider), attribution};
}

// The sprite file of a variant: the variant and extension go just before the query.
QString spriteFile(const QString& base, const QString& variant, const QString& extension)
{
    const qsizetype query = base.indexOf(QLatin1Char('?'));
    if (query < 0)
        return base + variant + extension;
    return base.left(query) + variant + extension + base.mid(query);
}

QCoro::Task<std::optional<SpriteAtlas>> loadSprites(SourceContext context, QString sprite, QString styleAddress)
{
    const LoaderPtr& loader = context.loader;
    const QString base = substituteKey(expandMapboxUri(resolveAddress(sprite, styleAddress), context.mapboxApiBase), loader->apiKey);
    const std::pair<QString, int> variants[] = {{QStringLiteral("@2x"), 2}, {QString(), 1}};
    for (const auto& [variant, ratio] : variants) {
        const QString indexAddress = spriteFile(base, variant, QStringLiteral(".json"));
        const QString imageAddress = spriteFile(base, variant, QStringLiteral(".png"));
        try {
            const Json index = co_await loadJson(loader, indexAddress);
            QByteArray bytes = co_await loadBytes(loader, imageAddress);
            QString why;
            QImage image = decodeBoundedImage(bytes, kMaxSpriteSheetPixels, &why);
            if (image.isNull())
                throw StyleReaderException(QStringLiteral("sprite image cannot be decoded: ") + why);
            SpriteAtlas atlas;
            atlas.sprites = readSpriteIndex(index);
            atlas.image = std::move(image);
            atlas.pixelRatio = ratio;
            atlas.address = imageAddress;
            co_return atlas;
        } catch (const std::exception& error) {
            loader->logger->debug(QStringLiteral("sprite sheet %1 not usable: %2").arg(loader->redact(indexAddress), errorText(error)));
        }
    }
    co_return std::nullopt;
}

void readTail(Style& style, const Json& document)
{
    const Json& center = core::field(document, "center");
    if (center.is_array() && center.size() >= 2) {
        const Json& longitude = center[0];
        const Json& latitude = center[1];
        if ((!longitude.is_null() && !longitude.is_number()) || (!latitude.is_null() && !latitude.is_number()))
            throw StyleReaderException(QStringLiteral("style member \"center\" must hold numbers"));
        if (longitude.is_number() && latitude.is_number())
            style.center = StyleCenter {latitude.get<double>(), longitude.get<double>()};
    }
    const Json& zoom = core::field(document, "zoom");
    if (!zoom.is_null()) {
        if (!zoom.is_number())
            throw StyleReaderException(QStringLiteral("style member \"zoom\" must be a number"));
        style.zoom = zoom.get<double>();
    }
    const Json& name = core::field(document, "name");
    if (!name.is_null()) {
        if (!name.is_string())
            throw StyleReaderException(QStringLiteral("style member \"name\" must be a text"));
        style.name = jsonText(name);
    }
}

QCoro::Task<std::shared_ptr<Style>> readStyle(QString styleAddress, LoaderPtr loader, SourceContext context)
{
    const QString address = substituteKey(expandMapboxUri(styleAddress, context.mapboxApiBase), loader->apiKey);
    const Json document = co_await loadJson(loader, address);
    auto style = std::make_shared<Style>();
    style->theme = ThemeReader(*loader->logger).read(document);

    const Json& sources = core::field(document, "sources");
    if (sources.is_object()) {
        for (const auto& [key, source] : sources.items()) {
            const QString id = QString::fromStdString(key);
            if (!source.is_object())
                continue;
            const Json& typeMember = core::field(source, "type");
            // A source without a type is logged as "null", so it reads apart from one typed "".
            const QString type = typeMember.is_string() ? jsonText(typeMember)
                                 : typeMember.is_null() ? QStringLiteral("null")
                                                        : toStringValue(valueFromJson(typeMember));
            if (type != QLatin1String("vector") && type != QLatin1String("raster")) {
                loader->logger->debug(
                    QStringLiteral("source \"%1\": type \"%2\" skipped (only vector and raster sources are rendered)").arg(id, type));
                continue;
            }
            try {
                const bool raster = type == QLatin1String("raster");
                const Json& tileSize = core::field(source, "tileSize");
                if (raster && !tileSize.is_null() && !tileSize.is_number())
                    throw StyleReaderException(QStringLiteral("source member \"tileSize\" must be a number"));
                const auto created = co_await createProvider(context, source, address, raster ? 22 : 14);
                if (!created)
                    continue;
                if (raster) {
                    style->rasterSources.insert(id, RasterTileSource {created->provider, tileSize.is_number() ? cutToInt(tileSize) : 512});
                } else {
                    style->tileProviders.insert(id, created->provider);
                }
                const Json& own = core::field(source, "attribution");
                const std::optional<QString> text = own.is_string() ? std::optional<QString>(jsonText(own)) : created->attribution;
                if (text && !text->trimmed().isEmpty()) {
                    StyleAttribution attribution = StyleAttribution::parse(*text);
                    const bool seen = std::any_of(style->attributions.begin(), style->attributions.end(),
                                                  [&attribution](const StyleAttribution& earlier) { return earlier.text == attribution.text; });
                    if (!attribution.text.isEmpty() && !seen)
                        style->attributions.append(std::move(attribution));
                }
            } catch (const std::exception& error) {
                loader->logger->warn(QStringLiteral("source \"%1\" unavailable: %2").arg(id, errorText(error)));
            }
        }
    }
    if (style->tileProviders.all().isEmpty() && style->rasterSources.isEmpty())
        throw StyleReaderException(QStringLiteral("style contains no usable sources"));

    const Json& sprite = core::field(document, "sprite");
    if (sprite.is_string() && !sprite.get_ref<const std::string&>().empty()) {
        try {
            style->sprites = co_await loadSprites(context, jsonText(sprite), address);
        } catch (const std::exception& error) {
            loader->logger->warn(QStringLiteral("sprites unavailable: ") + errorText(error));
        }
    }

    try {
        readTail(*style, document);
    } catch (...) {
        style->dispose();
        throw;
    }
    co_return style;
}

QCoro::Task<ByteCachePtr> openDefaultStyleCache(LoggerPtr logger, qint64 lifetimeSeconds)
{
    co_return co_await openStyleCache(std::move(logger), lifetimeSeconds);
}

std::optional<QByteArray> readPackagedAsset(const QString& name)
{
    QFile file(QStringLiteral(":/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

void Style::dispose()
{
    tileProviders.dispose();
    for (const auto& source : std::as_const(rasterSources)) {
        if (source.provider)
            source.provider->dispose();
    }
    if (sprites)
        sprites->dispose();
}

StyleReader::StyleReader(QString styleAddress, std::optional<QString> apiKey, QHash<QString, QString> headers, LoggerPtr logger,
                         TileHttpClientPtr client, bool useStyleCache, qint64 styleCacheLifetimeSeconds)
    : m_styleAddress(std::move(styleAddress))
    , m_apiKey(std::move(apiKey))
    , m_headers(std::move(headers))
    , m_logger(loggerOrConsole(std::move(logger)))
    , m_client(std::move(client))
    , m_useStyleCache(useStyleCache)
    , m_assets(readPackagedAsset)
    , m_openCache(
          [styleCacheLifetimeSeconds](LoggerPtr cacheLogger) { return openDefaultStyleCache(std::move(cacheLogger), styleCacheLifetimeSeconds); })
    , m_mapboxApiBase(QString::fromLatin1(kMapboxApiBase))
{
}

QCoro::Task<std::shared_ptr<Style>> StyleReader::read()
{
    auto loader = std::make_shared<Loader>();
    loader->apiKey = m_apiKey.value_or(QString());
    loader->logger = std::make_shared<RedactingLogger>(m_logger, loader->apiKey);
    loader->client = m_client;
    loader->headers = toHttpHeaders(m_headers);
    loader->assets = m_assets;
    loader->assetsAllowed = m_styleAddress.startsWith(QLatin1String("asset://"));
    if (m_useStyleCache && m_openCache) {
        try {
            // The cache keeps the logger: its sweep and background writes outlive this read.
            loader->cache = co_await m_openCache(loader->logger);
        } catch (const std::exception& error) {
            loader->logger->warn(QStringLiteral("style cache unavailable: ") + errorText(error));
        }
    }
    // Providers outlive this read, so they log to the reader's own logger (and redact themselves).
    SourceContext context {loader, m_sources ? m_sources : makeStyleSourceFactory(m_client, m_logger), m_mapboxApiBase};
    co_return co_await readStyle(m_styleAddress, loader, std::move(context));
}

} // namespace maps
