#pragma once

#include "base/cancellation.h"
#include "map_tiles/core/tile_key.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace maps {

/// The answer of a provider for one tile.
struct TileResponse {
    enum class Kind { data, notFound, error, cancelled };

    Kind kind = Kind::notFound;
    /// The tile's bytes (never empty) for `data`.
    QByteArray bytes;
    /// What went wrong, for diagnostics only, for `error`.
    QString error;

    [[nodiscard]] static TileResponse data(QByteArray bytes) { return {Kind::data, std::move(bytes), {}}; }
    [[nodiscard]] static TileResponse notFound() { return {Kind::notFound, {}, {}}; }
    [[nodiscard]] static TileResponse failure(QString error) { return {Kind::error, {}, std::move(error)}; }
    [[nodiscard]] static TileResponse cancelled() { return {Kind::cancelled, {}, {}}; }
};

/// Hands out the raw bytes of one tile of one map source: an encoded vector tile or an encoded
/// image. Loads never throw for outcomes of the source; every outcome is a `TileResponse`.
class VectorTileProvider {
public:
    virtual ~VectorTileProvider() = default;
    [[nodiscard]] virtual int minzoom() const = 0;
    [[nodiscard]] virtual int maxzoom() const = 0;
    /// Names the source in caches.
    [[nodiscard]] virtual QString cacheKey() const = 0;
    virtual QCoro::Task<TileResponse> load(TileKey key, core::CancellationTokenPtr token) = 0;
    virtual void dispose() = 0;
};

using VectorTileProviderPtr = std::shared_ptr<VectorTileProvider>;

/// The vector sources of a style, by source id.
class TileProviders final {
public:
    TileProviders() = default;
    explicit TileProviders(QHash<QString, VectorTileProviderPtr> providers)
        : m_providers(std::move(providers))
    {
    }
    [[nodiscard]] VectorTileProviderPtr operator[](const QString& sourceId) const { return m_providers.value(sourceId); }
    [[nodiscard]] const QHash<QString, VectorTileProviderPtr>& all() const { return m_providers; }
    void insert(const QString& sourceId, VectorTileProviderPtr provider) { m_providers.insert(sourceId, std::move(provider)); }
    void dispose()
    {
        for (const auto& provider : std::as_const(m_providers))
            provider->dispose();
    }

private:
    QHash<QString, VectorTileProviderPtr> m_providers;
};

/// One raster source of a style: its provider serves encoded images.
struct RasterTileSource {
    VectorTileProviderPtr provider;
    int tileSize = 512;
};

} // namespace maps
