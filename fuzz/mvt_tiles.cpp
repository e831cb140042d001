// Vector map tiles from a tile server: decoding, properties and the preparation for drawing.

#include "fuzz.h"
#include "map_seeds.h"

#include "map_tiles/mvt/mvt_tile.h"
#include "map_tiles/pipeline/prepared_tile.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    try {
        const maps::MvtTile tile = maps::decodeMvt(bytes);
        const QSet<QString> wanted {QStringLiteral("class"), QStringLiteral("name")};
        for (const maps::MvtLayer& layer : tile.layers) {
            for (const maps::MvtFeature& feature : layer.features) {
                const maps::PropertyMap all = maps::decodeProperties(feature, layer);
                const maps::PropertyMap some = maps::decodeProperties(feature, layer, &wanted);
                if (some.size() > all.size())
                    fuzz::fail("the wanted keys outnumber all keys");
                // The entry itself, not an equal value: a NaN read from a tile equals nothing.
                for (const auto& entry : all.entries()) {
                    if (all.find(entry.first) != &entry.second)
                        fuzz::fail("a property is not found under its own key");
                }
            }
        }
    } catch (const maps::MvtFormatError&) {
    }
    maps::PrepareInput input;
    input.z = 14;
    input.x = 9345;
    input.y = 6132;
    input.bytes = bytes;
    input.usedLayers.insert(QStringLiteral("roads"), std::nullopt);
    input.usedLayers.insert(QStringLiteral("water"), QSet<QString> {QStringLiteral("class")});
    try {
        (void)maps::prepareTileSync(input);
    } catch (const std::exception&) {
        // Malformed tiles and broken compression are refused with an error, never half-read.
    }
    return 0;
}

QByteArray map_testing::gzipOf(const QByteArray& bytes)
{
    return gzipBytes(bytes);
}

std::vector<QByteArray> fuzz::builtinSeeds()
{
    const QByteArray plain = map_testing::roadsAndWater();
    return {plain, map_testing::gzipBytes(plain)};
}
