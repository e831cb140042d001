/*
 * Checks how raw vector tile bytes become a prepared tile: which layers and properties survive,
 * which of two duplicates wins, what memory cost is charged and which inputs are refused. The
 * tests build tile bytes in memory, wrap them with `input` and a map of used layers, and hand them
 * to `prepareTileSync`. In that map `std::nullopt` keeps every property of a layer, while a set
 * keeps just the keys it names. `gzipOf` supplies the compressed inputs, and the last test also
 * calls `maps::gunzip` directly for the size cap and joined streams.
 */
#include "map_tiles/core/gzip.h"
#include "map_tiles/pipeline/prepared_tile.h"
#include "mvt_builder.h"

#include <gtest/gtest.h>

#include <optional>

#include <zlib.h>

using namespace map_testing;
using maps::PrepareInput;
using maps::prepareTileSync;

namespace map_testing {

// The buffer is sized from `deflateBound`, so a single `Z_FINISH` call can take all the input and
// end the stream without a loop. It is then cut to `total_out`, as the rest is uninitialised
// memory that would otherwise follow the gzip trailer.
QByteArray gzipOf(const QByteArray& bytes)
{
    z_stream z {};
    // Adding 16 to the window bits selects the gzip wrapper; plain `MAX_WBITS` would write a zlib
    // header, which does not start with the byte 0x1F.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(bytes.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace map_testing

namespace {

// The layers share one key table and one value table, so the tag pair {1, 1} means `name` =
// İstiklal in each of them. The cost figures in `CostModel` count the tags and points of `roads`,
// so a change to that layer must be carried over there.
QByteArray sampleTile()
{
    const QStringList keys = {QStringLiteral("class"), QStringLiteral("name"), QStringLiteral("oneway")};
    const std::vector<QByteArray> values = {textValue(QStringLiteral("primary")), textValue(QStringLiteral("İstiklal")), boolValue(true)};
    return tile({
        layer({QStringLiteral("roads"), {squareFeature(0, 0, 10, {0, 0, 1, 1, 2, 2}), pointFeature(1, 1, {0, 0}, 7)}, keys, values, 4096}),
        layer({QStringLiteral("buildings"), {squareFeature(0, 0, 5, {0, 0})}, keys, values, 4096}),
        layer({QStringLiteral("water"), {pointFeature(3, 3, {1, 1})}, keys, values, 8192}),
    });
}

// The tile address is fixed, and the first test compares the prepared key with these same three
// numbers.
PrepareInput input(QByteArray bytes, maps::UsedLayers used)
{
    return PrepareInput {14, 9386, 6125, std::move(bytes), std::move(used)};
}

} // namespace

TEST(Preparation, KeepsOnlyUsedLayersAndWantedProperties)
{
    // Neither the property `missing` nor the layer `absent_layer` exists in the sample. Both must
    // vanish without an error or an empty entry, which is why two layers and two properties are
    // expected below.
    const auto tile = prepareTileSync(input(
        sampleTile(), {
                          {QStringLiteral("roads"), QSet<QString> {QStringLiteral("class"), QStringLiteral("oneway"), QStringLiteral("missing")}},
                          {QStringLiteral("water"), std::nullopt},
                          {QStringLiteral("absent_layer"), std::nullopt},
                      }));
    EXPECT_EQ(tile.key, maps::TileKey(14, 9386, 6125));
    ASSERT_EQ(tile.layers.size(), 2u);
    EXPECT_EQ(tile.layers[0].first, QStringLiteral("roads"));
    EXPECT_EQ(tile.layers[1].first, QStringLiteral("water"));
    EXPECT_EQ(tile.layer(QStringLiteral("buildings")), nullptr);

    const auto* roads = tile.layer(QStringLiteral("roads"));
    ASSERT_EQ(roads->features.size(), 2u);
    const auto& square = roads->features[0];
    EXPECT_EQ(square.type, maps::PreparedGeomType::polygon);
    EXPECT_FALSE(square.id);
    EXPECT_EQ(square.properties.size(), 2u);
    EXPECT_TRUE(square.properties.contains(QStringLiteral("class")));
    EXPECT_TRUE(square.properties.contains(QStringLiteral("oneway")));
    EXPECT_EQ(roads->features[1].id, 7);
    EXPECT_EQ(tile.layer(QStringLiteral("water"))->extent, 8192);
    EXPECT_TRUE(tile.layer(QStringLiteral("water"))->features[0].properties.contains(QStringLiteral("name")));
}

// Key indices 0 and 2 both spell `class`, so duplicates have to be matched by text and not by
// index. With {0, 0, 2, 1}, `class` is first primary and then İstiklal, and the later value stays.
TEST(Preparation, PropertiesTakeTheLaterValueOfARepeatedKeyAndSkipBadPairs)
{
    const QStringList keys = {QStringLiteral("class"), QStringLiteral("name"), QStringLiteral("class")};
    const std::vector<QByteArray> values = {textValue(QStringLiteral("primary")), textValue(QStringLiteral("İstiklal")), intValue(3)};
    // Tags are read as pairs of key index and value index. In {9, 0, 0, 9, 1, 1, 0} the first pair
    // has no such key, the second no such value, and the last 0 has no partner, so just `name`
    // from {1, 1} remains.
    struct Case {
        const char* name;
        std::vector<quint32> tags;
        std::optional<QSet<QString>> wanted;
        std::vector<std::pair<QString, maps::Value>> expected;
    } cases[] = {
        {"repeated index", {0, 0, 1, 1, 0, 2}, QSet<QString> {QStringLiteral("class")}, {{QStringLiteral("class"), maps::Value(qint64(3))}}},
        {"second key of the same text", {0, 0, 2, 1}, std::nullopt, {{QStringLiteral("class"), maps::Value(QStringLiteral("İstiklal"))}}},
        {"order of first sight",
         {1, 1, 0, 0, 1, 2},
         std::nullopt,
         {{QStringLiteral("name"), maps::Value(qint64(3))}, {QStringLiteral("class"), maps::Value(QStringLiteral("primary"))}}},
        {"pairs outside the tables", {9, 0, 0, 9, 1, 1, 0}, std::nullopt, {{QStringLiteral("name"), maps::Value(QStringLiteral("İstiklal"))}}},
        {"no wanted key", {1, 1}, QSet<QString> {QStringLiteral("class")}, {}},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = tile({layer({QStringLiteral("roads"), {pointFeature(1, 1, c.tags)}, keys, values, 4096})});
        const auto prepared = prepareTileSync(input(bytes, {{QStringLiteral("roads"), c.wanted}}));
        const auto& properties = prepared.layer(QStringLiteral("roads"))->features.at(0).properties;
        EXPECT_EQ(properties, maps::ValueMap(c.expected)) << c.name;
        // The cost follows the properties kept after filtering and merging, not the tag pairs
        // read: one property gives 128 + 32 + 48 + 16 + 8 = 232, none gives 184.
        EXPECT_EQ(prepared.memoryCost, 128 + 32 + 48 * qint64(c.expected.size()) + 16 + 2 * 4) << c.name;
    }
}

// The second `roads` layer replaces the first whole, with its extent and features, yet keeps the
// first one's position ahead of `water`. Features of the two are not merged: one is left, at (5,
// 6).
TEST(Preparation, ALaterLayerOfTheSameNameTakesThePlaceAndAFaultAnywhereFailsTheTile)
{
    const maps::UsedLayers used {{QStringLiteral("roads"), std::nullopt}, {QStringLiteral("water"), std::nullopt}};
    const QByteArray first = layer({QStringLiteral("roads"), {pointFeature(1, 1), pointFeature(2, 2)}, {}, {}, 4096});
    const QByteArray water = layer({QStringLiteral("water"), {pointFeature(3, 3)}, {}, {}, 4096});
    const QByteArray second = layer({QStringLiteral("roads"), {pointFeature(5, 6)}, {}, {}, 512});
    const auto prepared = prepareTileSync(input(tile({first, water, second}), used));
    ASSERT_EQ(prepared.layers.size(), 2u);
    EXPECT_EQ(prepared.layers[0].first, QStringLiteral("roads"));
    EXPECT_EQ(prepared.layers[0].second.extent, 512);
    ASSERT_EQ(prepared.layers[0].second.features.size(), 1u);
    EXPECT_EQ(prepared.layers[0].second.features[0].geometry, (std::vector<std::vector<float>> {{5, 6}}));
    EXPECT_EQ(prepared.layers[1].first, QStringLiteral("water"));

    // Layers are prepared one after another; a fault in a later one, even one the style does
    // not use, still fails the whole tile rather than answering the layers before it.
    const QByteArray unusedBroken = layer({QStringLiteral("buildings"), {}, {}, {}, 0});
    // The layer is empty and its extent of 0 is the fault; `buildings` is not in `used`, so this
    // shows that unused layers are checked as well.
    EXPECT_THROW((void)prepareTileSync(input(tile({first, water, unusedBroken}), used)), maps::MvtFormatError);
}

// The totals come to 456 with every property, 264 with none and 128 when the used layer is not in
// the tile. The gap of 192 between the first two is the four properties of the two road features
// at 48 each.
TEST(Preparation, CostModel)
{
    struct Case {
        const char* name;
        maps::UsedLayers used;
        qint64 cost;
    } cases[] = {
        // roads' square: 4-point open ring (3 points kept of a 4-corner square: 3 LineTo + MoveTo = 4 points).
        // 128 + square (32 + 3 × 48 + 16 + 8 × 4) + point (32 + 1 × 48 + 16 + 2 × 4)
        {"three properties kept", {{QStringLiteral("roads"), std::nullopt}}, 128 + (32 + 3 * 48 + 16 + 8 * 4) + (32 + 48 + 16 + 8)},
        {"empty wanted set", {{QStringLiteral("roads"), QSet<QString> {}}}, 128 + (32 + 16 + 8 * 4) + (32 + 16 + 8)},
        {"used layer without features", {{QStringLiteral("nothing"), std::nullopt}}, 128},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prepareTileSync(input(sampleTile(), c.used)).memoryCost, c.cost) << c.name;
    // A tile marked absent is still charged, at less than the 128 of a prepared tile without
    // layers.
    EXPECT_EQ(maps::PreparedTile::absent({1, 0, 0}).memoryCost, 64);
    // An empty wanted set strips the properties but keeps the features, unlike leaving the layer
    // out of the map.
    const auto empty = prepareTileSync(input(sampleTile(), {{QStringLiteral("roads"), QSet<QString> {}}}));
    EXPECT_TRUE(empty.layer(QStringLiteral("roads"))->features[0].properties.empty());
}

TEST(Preparation, GzippedAndPlainTilesPrepareAlike)
{
    const maps::UsedLayers used {{QStringLiteral("roads"), std::nullopt}, {QStringLiteral("water"), std::nullopt}};
    const auto plain = prepareTileSync(input(sampleTile(), used));
    const auto packed = prepareTileSync(input(gzipOf(sampleTile()), used));
    EXPECT_EQ(plain.memoryCost, packed.memoryCost);
    // The sizes are asserted, not just expected, because the loops index both tiles by the plain
    // one's counts.
    ASSERT_EQ(plain.layers.size(), packed.layers.size());
    for (std::size_t i = 0; i < plain.layers.size(); ++i) {
        const auto& a = plain.layers[i].second.features;
        const auto& b = packed.layers[i].second.features;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t f = 0; f < a.size(); ++f) {
            EXPECT_EQ(a[f].geometry, b[f].geometry);
            EXPECT_EQ(a[f].properties, b[f].properties);
        }
    }
    // A lone 0x1F byte is no gzip stream: it is decoded as it is (and is a truncated tag).
    EXPECT_THROW((void)prepareTileSync(input(QByteArray("\x1f", 1), used)), maps::MvtFormatError);
}

TEST(Preparation, DamagedAndOversizedGzipFailTheWholeTile)
{
    const maps::UsedLayers used {{QStringLiteral("roads"), std::nullopt}};
    QByteArray damaged = gzipOf(sampleTile());
    // Flipping bits in the middle leaves the gzip header intact, so the input is still taken for
    // gzip and the damage shows up while unpacking.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    EXPECT_ANY_THROW((void)prepareTileSync(input(damaged, used)));
    const QByteArray packed = gzipOf(sampleTile());
    // The gzip trailer is 8 bytes, so cutting 12 also removes the last 4 bytes of compressed data.
    EXPECT_THROW((void)prepareTileSync(input(packed.left(packed.size() - 12), used)), maps::GzipError);

    // A small download that unpacks to more than the cap is refused instead of filling memory.
    const QByteArray bomb = gzipOf(QByteArray(8 * 1024 * 1024, '\0'));
    // Proves that the packed input is far below the 1 MiB cap, so the refusal that follows can
    // only come from the unpacked size.
    EXPECT_LT(bomb.size(), 64 * 1024);
    EXPECT_THROW((void)maps::gunzip(bomb, 1024 * 1024), maps::GzipError);
    // Without an explicit cap the same 8 MiB must unpack in full, so the default limit may not
    // drop below that.
    EXPECT_EQ(maps::gunzip(bomb).size(), 8 * 1024 * 1024);
    // Concatenated members are joined.
    EXPECT_EQ(maps::gunzip(gzipOf("ab") + gzipOf("cd")), QByteArray("abcd"));
}
