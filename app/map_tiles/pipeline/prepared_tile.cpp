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

Value styleValueOf(const MvtValue& value)
{
    if (const auto* text = std::get_if<QString>(&value))
        return Value(*text);
    if (const auto* real = std::get_if<double>(&value))
        return Value(*real);
    if (const auto* integer = std::get_if<qint64>(&value))
        return Value(*integer);
    if (const auto* boolean = std::get_if<bool>(&value))
        return Value(*boolean);
    return Value();
}

// The feature's wanted properties as style values (every one when `wanted` is null; else the
// keys whose flag is set, one flag per entry of the layer's key table), keys in first-seen order,
// a repeated key taking the later value; tag pairs outside the layer's tables are skipped, as
// the decoder's own property reader does.
ValueMap styleProperties(const MvtFeature& feature, const MvtLayer& layer, const std::vector<Value>& values, const std::vector<char>* wanted)
{
    const std::size_t keyCount = std::size_t(layer.keys.size());
    const auto kept = [&](quint32 key, quint32 value) { return key < keyCount && value < values.size() && (!wanted || (*wanted)[key]); };
    // Counted first, so that the map is sized once and a feature without wanted keys allocates
    // nothing: a tile keeps its features in memory.
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < feature.tags.size(); i += 2)
        count += kept(feature.tags[i], feature.tags[i + 1]) ? 1 : 0;
    ValueMap properties;
    if (count == 0)
        return properties;
    properties.reserve(count);
    for (std::size_t i = 0; i + 1 < feature.tags.size(); i += 2) {
        if (kept(feature.tags[i], feature.tags[i + 1]))
            properties.insert(layer.keys[qsizetype(feature.tags[i])], values[feature.tags[i + 1]]);
    }
    return properties;
}

// Which entries of the layer's key table are wanted: asked once per layer, not per feature.
std::vector<char> wantedKeys(const MvtLayer& layer, const QSet<QString>& wanted)
{
    std::vector<char> flags;
    flags.reserve(std::size_t(layer.keys.size()));
    for (const QString& key : layer.keys)
        flags.push_back(wanted.contains(key) ? 1 : 0);
    return flags;
}

// Adds the layer's kept features to `tile` when the style uses the layer; a later layer of the
// same name takes the earlier one's place.
void prepareLayer(PreparedTile& tile, MvtLayer layer, const UsedLayers& usedLayers)
{
    const auto used = usedLayers.constFind(layer.name);
    if (used == usedLayers.constEnd())
        return;
    const std::optional<QSet<QString>>& wanted = used.value();
    PreparedSourceLayer prepared;
    prepared.extent = layer.extent;
    // Each value of the layer's table becomes a style value once; features share them.
    std::vector<Value> values;
    std::vector<char> wantedFlags;
    if (wanted && !wanted->isEmpty())
        wantedFlags = wantedKeys(layer, *wanted);
    if (!wanted || !wanted->isEmpty()) {
        values.reserve(layer.values.size());
        for (const MvtValue& value : layer.values)
            values.push_back(styleValueOf(value));
    }
    prepared.features.reserve(layer.features.size());
    for (MvtFeature& feature : layer.features) {
        PreparedFeature out;
        out.type = preparedType(feature.type);
        if (!wanted)
            out.properties = styleProperties(feature, layer, values, nullptr);
        else if (!wanted->isEmpty())
            out.properties = styleProperties(feature, layer, values, &wantedFlags);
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
        return;
    for (auto& entry : tile.layers) {
        if (entry.first == layer.name) {
            entry.second = std::move(prepared);
            return;
        }
    }
    tile.layers.emplace_back(layer.name, std::move(prepared));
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
    const QByteArray bytes = maybeGunzip(input.bytes);
    PreparedTile tile;
    tile.key = TileKey(input.z, input.x, input.y);
    tile.memoryCost = kTileCost;
    // Layer by layer: each decoded layer is reduced and let go before the next one is read.
    decodeMvtLayers(bytes.constData(), std::size_t(bytes.size()),
                    [&tile, &input](MvtLayer&& layer) { prepareLayer(tile, std::move(layer), input.usedLayers); });
    return tile;
}

} // namespace maps
