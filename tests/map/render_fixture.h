#pragma once

// Builders for rendering tests: vector tile features from point lists, prepared tiles made by the
// real preparation step, themes read from style JSON by the real theme reader, and colour probes.

#include "mvt_builder.h"

#include "base/json.h"
#include "map_tiles/logger.h"
#include "map_tiles/pipeline/prepared_tile.h"
#include "map_tiles/style/theme.h"
#include "map_tiles/style/theme_reader.h"

#include <QColor>
#include <QImage>
#include <QPoint>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace map_testing {

using Points = std::vector<QPoint>;

/// Geometry commands of one or more parts: each a move-to, line-tos and, for rings, a close.
inline std::vector<quint32> geometryOf(const std::vector<Points>& parts, bool closeParts)
{
    std::vector<quint32> out;
    QPoint cursor(0, 0);
    for (const Points& part : parts) {
        if (part.empty())
            continue;
        out.push_back(command(1, 1));
        out.push_back(zigzag(part[0].x() - cursor.x()));
        out.push_back(zigzag(part[0].y() - cursor.y()));
        cursor = part[0];
        if (part.size() > 1) {
            out.push_back(command(2, quint32(part.size() - 1)));
            for (std::size_t i = 1; i < part.size(); ++i) {
                out.push_back(zigzag(part[i].x() - cursor.x()));
                out.push_back(zigzag(part[i].y() - cursor.y()));
                cursor = part[i];
            }
        }
        if (closeParts)
            out.push_back(command(7, 1));
    }
    return out;
}

inline QByteArray lineFeature(const std::vector<Points>& parts, std::vector<quint32> tags = {})
{
    return feature({std::nullopt, 2, std::move(tags), geometryOf(parts, false)});
}

/// Rings are given open (the first point is not repeated); outer rings clockwise in tile space.
inline QByteArray polygonFeature(const std::vector<Points>& rings, std::vector<quint32> tags = {})
{
    return feature({std::nullopt, 3, std::move(tags), geometryOf(rings, true)});
}

inline QByteArray pointsFeature(const Points& points, std::vector<quint32> tags = {})
{
    std::vector<quint32> geometry {command(1, quint32(points.size()))};
    QPoint cursor(0, 0);
    for (const QPoint& p : points) {
        geometry.push_back(zigzag(p.x() - cursor.x()));
        geometry.push_back(zigzag(p.y() - cursor.y()));
        cursor = p;
    }
    return feature({std::nullopt, 1, std::move(tags), std::move(geometry)});
}

inline QByteArray namedLayer(const QString& name, std::vector<QByteArray> features, QStringList keys = {}, std::vector<QByteArray> values = {},
                             quint64 extent = 4096)
{
    return layer({name, std::move(features), std::move(keys), std::move(values), extent});
}

/// The tile prepared as the layer prepares it (every property kept).
inline maps::PreparedTilePtr prepared(const maps::TileKey& key, const std::vector<QByteArray>& layers)
{
    maps::PrepareInput input {key.z(), key.x(), key.y(), tile(layers), {}};
    // Every layer, every property.
    const maps::MvtTile decoded = maps::decodeMvt(input.bytes);
    for (const auto& l : decoded.layers)
        input.usedLayers.insert(l.name, std::nullopt);
    return std::make_shared<const maps::PreparedTile>(maps::prepareTileSync(input));
}

class SilentLogger final : public maps::Logger {
public:
    void warn(const QString& message) override { warnings.append(message); }
    QStringList warnings;
};

/// A theme read from a style document with the given layers (a JSON list text).
inline std::shared_ptr<const maps::Theme> themeOf(const std::string& layersJson)
{
    static SilentLogger logger;
    const Json style = core::parseJson(R"({"version": 8, "name": "test", "layers": )" + layersJson + "}");
    return std::make_shared<const maps::Theme>(maps::ThemeReader(logger).read(style));
}

/// Whether two colours are within `tolerance` on every channel.
inline bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance
           && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline QColor pixel(const QImage& image, double x, double y)
{
    return image.pixelColor(int(std::floor(x)), int(std::floor(y)));
}

inline std::string describe(QColor c)
{
    return c.name(QColor::HexArgb).toStdString();
}

} // namespace map_testing
