#pragma once

// A small world for end-to-end map tests: water west of a shore, land east of it, one road, and
// no data at all east of a cut. Geometry is given in world pixels at zoom 13 around a z11 tile
// boundary near the seeded restaurant (Kadıköy) and cut into vector tiles of zooms 11 to 13.

#include "pmtiles_builder.h"
#include "render_fixture.h"

#include "map_tiles/layer/map_camera.h"
#include "map_tiles/provider/pmtiles/pmtiles_format.h"
#include "map_tiles/render/geometry_clipper.h"

#include <QPointF>

#include <cmath>
#include <map>

namespace map_testing {

struct FixtureWorld {
    static constexpr int kMinZoom = 11;
    static constexpr int kMaxZoom = 13;

    /// The z11 tile boundary (in zoom-13 pixels) next to the restaurant, and the restaurant's row.
    double boundary = 0;
    double row = 0;

    FixtureWorld()
    {
        const QPointF restaurant = maps::MapCamera::project({40.9871, 29.0267}, 13);
        boundary = std::round(restaurant.x() / 1024) * 1024;
        row = std::round(restaurant.y());
    }

    [[nodiscard]] double shore() const { return boundary - 300; }
    [[nodiscard]] double roadY() const { return row + 40; }
    /// Tiles whose left edge lies at or east of this have no data.
    [[nodiscard]] double cut() const { return boundary + 1024; }
    [[nodiscard]] maps::GeoPoint geo(double x13, double y13) const { return maps::MapCamera::unproject({x13, y13}, 13); }

    /// The tile's bytes, or empty when the world has no tile there.
    [[nodiscard]] QByteArray tileBytes(int z, qint64 tx, qint64 ty) const
    {
        const double scale = std::exp2(z - 13);
        const double left13 = double(tx) * 256 / scale;
        const double top13 = double(ty) * 256 / scale;
        if (left13 >= cut() || left13 + 256 / scale <= boundary - 1500 || top13 + 256 / scale <= row - 1500 || top13 >= row + 1500)
            return {};
        auto toTile = [&](double x13, double y13) { return QPointF((x13 * scale - double(tx) * 256) * 16, (y13 * scale - double(ty) * 256) * 16); };
        const maps::ClipRect buffer {-256, -256, 4352, 4352};
        auto ring = [&](double x0, double y0, double x1, double y1) {
            maps::PointList points;
            for (QPointF p : {toTile(x0, y0), toTile(x1, y0), toTile(x1, y1), toTile(x0, y1)}) {
                points.push_back(float(p.x()));
                points.push_back(float(p.y()));
            }
            const maps::PointList cut = maps::clipRing(points, buffer);
            Points out;
            for (std::size_t i = 0; i + 1 < cut.size(); i += 2)
                out.emplace_back(int(std::lround(cut[i])), int(std::lround(cut[i + 1])));
            return out;
        };
        std::vector<QByteArray> layers;
        const Points water = ring(boundary - 3000, row - 3000, shore(), row + 3000);
        if (water.size() >= 3)
            layers.push_back(namedLayer(QStringLiteral("water"), {polygonFeature({water})}));
        const Points land = ring(shore(), row - 3000, boundary + 3000, row + 3000);
        if (land.size() >= 3)
            layers.push_back(namedLayer(QStringLiteral("land"), {polygonFeature({land})}));
        const QPointF a = toTile(boundary - 250, roadY());
        const QPointF b = toTile(boundary + 3000, roadY());
        const maps::ClippedRuns road = maps::clipPolyline({float(a.x()), float(a.y()), float(b.x()), float(b.y())}, buffer, false);
        if (!road.runs.empty()) {
            const auto& run = road.runs.front();
            const Points points {{int(std::lround(run[0])), int(std::lround(run[1]))}, {int(std::lround(run[2])), int(std::lround(run[3]))}};
            layers.push_back(namedLayer(QStringLiteral("roads"), {lineFeature({points}, {0, 0})}, {QStringLiteral("name")},
                                        {textValue(QStringLiteral("Moda Caddesi"))}));
        }
        return tile(layers);
    }

    /// Every tile of zooms 11 to 13, as a PMTiles archive.
    [[nodiscard]] QByteArray archive() const
    {
        std::map<quint64, QByteArray> tiles;
        for (int z = kMinZoom; z <= kMaxZoom; ++z) {
            const double scale = std::exp2(z - 13);
            const qint64 x0 = qint64(std::floor((boundary - 1500) * scale / 256));
            const qint64 x1 = qint64(std::floor((boundary + 1500) * scale / 256));
            const qint64 y0 = qint64(std::floor((row - 1500) * scale / 256));
            const qint64 y1 = qint64(std::floor((row + 1500) * scale / 256));
            for (qint64 x = x0; x <= x1; ++x) {
                for (qint64 y = y0; y <= y1; ++y) {
                    const QByteArray bytes = tileBytes(z, x, y);
                    if (!bytes.isEmpty())
                        tiles.emplace(maps::zxyToTileId(z, quint64(x), quint64(y)), bytes);
                }
            }
        }
        return buildArchive(tiles, 0, false, kMinZoom, kMaxZoom);
    }
};

} // namespace map_testing
