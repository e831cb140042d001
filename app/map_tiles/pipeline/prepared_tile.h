#pragma once

#include "map_tiles/core/tile_key.h"
#include "map_tiles/mvt/mvt_tile.h"
#include "map_tiles/style/value.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace maps {

/// For each source layer that the style uses, the property keys it reads, or none for all.
using UsedLayers = QHash<QString, std::optional<QSet<QString>>>;

enum class PreparedGeomType { point, line, polygon };

struct PreparedFeature {
    std::optional<qint64> id;
    PreparedGeomType type = PreparedGeomType::point;
    /// One array per point set, line or ring: x, y, x, y … in tile units, as decoded.
    std::vector<std::vector<float>> geometry;
    /// The kept properties as style values: the renderer evaluates expressions on them directly,
    /// so the decoder's property values are turned into style values once, here, on the worker.
    ValueMap properties;
    float minX = 0;
    float minY = 0;
    float maxX = 0;
    float maxY = 0;
};

struct PreparedSourceLayer {
    qint64 extent = 4096;
    std::vector<PreparedFeature> features;
};

/// A vector tile reduced to what the style uses, with an estimate of its size in memory.
struct PreparedTile {
    TileKey key;
    /// Source layers in order of first appearance; only used layers with features.
    std::vector<std::pair<QString, PreparedSourceLayer>> layers;
    qint64 memoryCost = 0;

    [[nodiscard]] const PreparedSourceLayer* layer(const QString& name) const;
    [[nodiscard]] bool isAbsent() const { return layers.empty(); }

    /// The tile for a place the source has no data: no layers, a cost of 64.
    [[nodiscard]] static PreparedTile absent(const TileKey& key);
};

using PreparedTilePtr = std::shared_ptr<const PreparedTile>;

/// One preparation job; plain data, so it can be copied to a worker.
struct PrepareInput {
    qint64 z = 0;
    qint64 x = 0;
    qint64 y = 0;
    QByteArray bytes;
    UsedLayers usedLayers;
};

/// Unpacks (when gzipped), decodes and reduces one tile. Throws the decompressor's or the
/// decoder's error; no partial tile is produced.
[[nodiscard]] PreparedTile prepareTileSync(const PrepareInput& input);

} // namespace maps
