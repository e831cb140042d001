#include "map_tiles/pipeline/prepared_tile.h"

#include "map_tiles/core/gzip.h"

namespace maps {

namespace {

// Estimates in bytes of what a prepared tile holds.
constexpr qint64 kTileCost = 128;
constexpr qint64 kAbsentTileCost = 64;
constexpr qint64 kFeatureCost = 32;
constexpr qint64 kPropertyCost = 48;
constexpr qint64 kPartCost = 16;
constexpr qint64 kRealCost = 4;

PreparedGeomType preparedType(MvtGeomType type)
{
    switch (type) {
    case MvtGeomType::lineString:
        return PreparedGeomType::line;
    case MvtGeomType::polygon:
        return PreparedGeomType::polygon;
    default:
        return PreparedGeomType::point;
    }
}

} // namespace

const PreparedSourceLayer* PreparedTile::layer(const QString& name) const
{
    for (const auto& entry : layers) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

PreparedTile PreparedTile::absent(const TileKey& key)
{
    return PreparedTile {key, {}, kAbsentTileCost};
}

PreparedTile prepareTileSync(const PrepareInput& input)
{
    MvtTile decoded = decodeMvt(maybeGunzip(input.bytes));
    PreparedTile tile;
    tile.key = TileKey(input.z, input.x, input.y);
    tile.memoryCost = kTileCost;

    for (MvtLayer& layer : decoded.layers) {
        const auto used = input.usedLayers.constFind(layer.name);
        if (used == input.usedLayers.constEnd())
            continue;
        const std::optional<QSet<QString>>& wanted = used.value();
        PreparedSourceLayer prepared;
        prepared.extent = layer.extent;
        prepared.features.reserve(layer.features.size());
        for (MvtFeature& feature : layer.features) {
            PreparedFeature out;
            out.type = preparedType(feature.type);
            if (!wanted)
                out.properties = decodeProperties(feature, layer);
            else if (!wanted->isEmpty())
                out.properties = decodeProperties(feature, layer, &*wanted);
            qint64 cost = kFeatureCost + kPropertyCost * qint64(out.properties.size());
            for (const auto& part : feature.parts)
                cost += kPartCost + kRealCost * qint64(part.size());
            tile.memoryCost += cost;
            if (feature.id != 0)
                out.id = feature.id;
            out.geometry = std::move(feature.parts);
            out.minX = feature.minX;
            out.minY = feature.minY;
            out.maxX = feature.maxX;
            out.maxY = feature.maxY;
            prepared.features.push_back(std::move(out));
        }
        if (prepared.features.empty())
            continue;
        bool replaced = false;
        for (auto& entry : tile.layers) {
            if (entry.first == layer.name) {
                entry.second = std::move(prepared);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            tile.layers.emplace_back(layer.name, std::move(prepared));
    }
    return tile;
}

} // namespace maps
