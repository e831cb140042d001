/*
 * Feeds hand-built tiles to the decoder and checks the layers, geometry, values and properties
 * that come out, or the exact error text. Most tests encode bytes with the builder, decode them,
 * and then resolve a feature's tags through decodeProperties, which needs the feature together
 * with its own layer. The expectations separate two outcomes: malformed bytes or a bad extent
 * throw MvtFormatError, while unusable geometry or a bad tag index costs only that feature, part
 * or property. The last tests cover cut and damaged input and very large property lists.
 */
#include "map_tiles/mvt/mvt_tile.h"
#include "mvt_builder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>
#include <limits>

using namespace map_testing;
using maps::decodeMvt;
using maps::MvtFormatError;
using maps::MvtGeomType;
using maps::MvtValue;

namespace {

// Turns the outcome into a string so that tables can compare it. Only MvtFormatError is caught:
// another exception type would escape and fail the test. A tile that decodes gives "decoded",
// which matches none of the expected messages.
std::string errorOf(const QByteArray& bytes)
{
    try {
        (void)decodeMvt(bytes);
    } catch (const MvtFormatError& e) {
        return e.what();
    }
    return "decoded";
}

// Wraps encoded features in a single layer with a valid name and extent, so a test can vary one
// thing at a time. The features are written before the keys and values, since featuresFirst keeps
// its default.
QByteArray oneLayer(std::vector<QByteArray> features, QStringList keys = {}, std::vector<QByteArray> values = {})
{
    return tile({layer({QStringLiteral("roads"), std::move(features), std::move(keys), std::move(values), 4096})});
}

} // namespace

TEST(MvtDecoder, LayerDefaultsAndLateKeysStillCount)
{
    // Empty input is a valid tile with no layers, not an error.
    EXPECT_TRUE(decodeMvt(QByteArray()).layers.empty());

    // No name, no extent; the feature comes before the keys and values it points at.
    LayerFields fields;
    // The tags {0, 0} pair key index 0 with value index 0, neither of which has been read when the
    // feature arrives. The feature therefore keeps raw indexes, and decodeProperties looks them up
    // once the layer is complete.
    fields.features = {pointFeature(1, 2, {0, 0}, 7)};
    fields.keys = {QStringLiteral("name")};
    fields.values = {textValue(QStringLiteral("Kadıköy"))};
    const auto decoded = decodeMvt(tile({layer(fields)}));
    ASSERT_EQ(decoded.layers.size(), 1u);
    const auto& l = decoded.layers[0];
    EXPECT_EQ(l.name, QString());
    // With no extent field in the bytes the decoder falls back to 4096.
    EXPECT_EQ(l.extent, 4096);
    ASSERT_EQ(l.features.size(), 1u);
    EXPECT_EQ(l.features[0].id, 7);
    const auto props = maps::decodeProperties(l.features[0], l);
    ASSERT_TRUE(props.contains(QStringLiteral("name")));
    EXPECT_EQ(std::get<QString>(*props.find(QStringLiteral("name"))), QStringLiteral("Kadıköy"));
}

// One row of the geometry table. Each part is a flat list x0, y0, x1, y1 in absolute tile units,
// whereas geometry holds the encoded commands and relative steps. The name becomes part of the
// test name, so it must be unique and use only letters, digits and underscores.
struct GeometryCase {
    const char* name;
    quint64 type;
    std::vector<quint32> geometry;
    std::vector<std::vector<float>> parts; // empty: the feature is dropped
};

class MvtGeometry : public testing::TestWithParam<GeometryCase> { };

TEST_P(MvtGeometry, DecodesOrDrops)
{
    const GeometryCase& c = GetParam();
    const auto decoded = decodeMvt(oneLayer({feature({std::nullopt, c.type, {}, c.geometry})}));
    // Dropping a feature must not drop its layer, so one layer is expected even for the rows
    // without parts.
    ASSERT_EQ(decoded.layers.size(), 1u);
    const auto& features = decoded.layers[0].features;
    if (c.parts.empty()) {
        EXPECT_TRUE(features.empty());
        return;
    }
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].parts, c.parts);
}

// In the first row 9 is one MoveTo, and 50 and 34 unzigzag to 25 and 17. Steps add up across
// parts: the two-part line ends its first part at (3, 1), so a move by (0, 5) starts the next at
// (3, 6). Counts are cut to the pairs present, so 5 with two pairs gives two points. A short ring
// goes alone, but an unknown command or a leading LineTo drops the whole feature. In the last row
// the cursor must stay exact: summing in float would lose the 70099 after the step to -1999929900.
INSTANTIATE_TEST_SUITE_P(
    Cases, MvtGeometry,
    testing::Values(
        GeometryCase {"point", 1, {9, 50, 34}, {{25, 17}}},
        GeometryCase {
            "multipoint_one_part", 1, {command(1, 3), zigzag(1), zigzag(1), zigzag(2), zigzag(0), zigzag(-1), zigzag(3)}, {{1, 1, 3, 1, 2, 4}}},
        GeometryCase {"count_cut_to_pairs_left", 1, {command(1, 5), zigzag(1), zigzag(1), zigzag(2), zigzag(2)}, {{1, 1, 3, 3}}},
        GeometryCase {"count_cut_drops_half_pair", 1, {command(1, 1), zigzag(4)}, {}},
        GeometryCase {"line_moveto_only_dropped", 2, {command(1, 2), zigzag(1), zigzag(1), zigzag(2), zigzag(2)}, {}},
        GeometryCase {"line_starting_with_lineto_dropped", 2, {command(2, 1), zigzag(1), zigzag(1), command(1, 1), 0, 0, command(2, 1), 2, 2}, {}},
        GeometryCase {"line_two_parts_cursor_carried",
                      2,
                      {command(1, 1), zigzag(1), zigzag(1), command(2, 1), zigzag(2), zigzag(0), command(1, 1), zigzag(0), zigzag(5), command(2, 1),
                       zigzag(-3), zigzag(0)},
                      {{1, 1, 3, 1}, {3, 6, 0, 6}}},
        GeometryCase {
            "polygon_ring_kept_open", 3, {command(1, 1), 0, 0, command(2, 2), zigzag(4), 0, 0, zigzag(4), command(7, 1)}, {{0, 0, 4, 0, 4, 4}}},
        GeometryCase {"polygon_two_point_ring_dropped", 3, {command(1, 1), 0, 0, command(2, 1), zigzag(4), 0, command(7, 1)}, {}},
        GeometryCase {"polygon_short_ring_discarded_other_kept",
                      3,
                      {command(1, 1), 0, 0, command(2, 2), zigzag(4), 0, 0, zigzag(4), command(7, 1), command(1, 1), 0, 0, command(2, 1), zigzag(1),
                       0, command(7, 1)},
                      {{0, 0, 4, 0, 4, 4}}},
        GeometryCase {"unknown_command_drops", 2, {command(1, 1), 0, 0, command(3, 1), 0, 0}, {}},
        GeometryCase {"type_out_of_range_dropped", 5, {9, 50, 34}, {}}, GeometryCase {"unknown_type_dropped", 0, {9, 50, 34}, {}},
        GeometryCase {"empty_geometry_dropped", 3, {}, {}},
        GeometryCase {"huge_count_no_overallocation", 1, {command(1, 0x1FFFFFFF), zigzag(3), zigzag(4)}, {{3, 4}}},
        // Deltas of two, three and five bytes on the wire, and back.
        GeometryCase {"long_varint_deltas",
                      2,
                      {command(1, 1), zigzag(100), zigzag(-70), command(2, 3), zigzag(70000), zigzag(-8191), zigzag(-2000000000), zigzag(8192),
                       zigzag(1999999999), zigzag(0)},
                      {{100, -70, 70100, -8261, float(-1999929900), -69, 70099, -69}}}),
    [](const testing::TestParamInfo<GeometryCase>& param) { return std::string(param.param.name); });

// Features are read with buffers reused from one feature to the next: a small feature after a
// large one keeps only its own tags, points and box.
TEST(MvtDecoder, EachFeatureKeepsOnlyItsOwnTagsAndPoints)
{
    // The command announces 200 line points before any are written; the loop below must add
    // exactly that many pairs to match it.
    std::vector<quint32> longLine = {command(1, 1), zigzag(5), zigzag(5), command(2, 200)};
    std::vector<quint32> manyTags;
    for (quint32 i = 0; i < 200; ++i) {
        longLine.insert(longLine.end(), {zigzag(1), zigzag(2)});
        manyTags.insert(manyTags.end(), {i, i});
    }
    QStringList keys;
    std::vector<QByteArray> values;
    // Key i is named after its index and value i equals its index, so a wrong lookup shows up as a
    // wrong number.
    for (int i = 0; i < 200; ++i) {
        keys.append(QStringLiteral("k%1").arg(i));
        values.push_back(intValue(i));
    }
    const auto decoded = decodeMvt(
        oneLayer({feature({1, 2, manyTags, longLine}), feature({2, 2, {150, 130}, {command(1, 1), 0, 0, command(2, 1), zigzag(3), zigzag(4)}}),
                  pointFeature(7, 8)},
                 keys, values));
    const auto& features = decoded.layers.at(0).features;
    ASSERT_EQ(features.size(), 3u);
    EXPECT_EQ(features[0].tags, manyTags);
    ASSERT_EQ(features[0].parts.size(), 1u);
    // The start plus 200 steps is 201 points, or 402 floats. The last is 5 + 200 * 1 = 205 and 5 +
    // 200 * 2 = 405.
    EXPECT_EQ(features[0].parts[0].size(), 402u);
    EXPECT_EQ(std::make_tuple(features[0].parts[0][400], features[0].parts[0][401]), std::make_tuple(205.f, 405.f));

    EXPECT_EQ(features[1].tags, (std::vector<quint32> {150, 130}));
    EXPECT_EQ(features[1].parts, (std::vector<std::vector<float>> {{0, 0, 3, 4}}));
    // The box must start afresh for each feature: one carried over from the long line would reach
    // to (205, 405).
    EXPECT_EQ(std::make_tuple(features[1].minX, features[1].minY, features[1].maxX, features[1].maxY), std::make_tuple(0.f, 0.f, 3.f, 4.f));
    const auto props = maps::decodeProperties(features[1], decoded.layers[0]);
    ASSERT_EQ(props.size(), 1u);
    // The tags {150, 130} join key 150 to value 130, so the key and value indexes cannot be
    // swapped unnoticed.
    EXPECT_EQ(props.entries()[0].first, QStringLiteral("k150"));
    EXPECT_EQ(std::get<qint64>(props.entries()[0].second), 130);

    EXPECT_TRUE(features[2].tags.empty());
    EXPECT_EQ(features[2].parts, (std::vector<std::vector<float>> {{7, 8}}));
}

TEST(MvtDecoder, LayersAreHandedOnInOrderUntilTheFirstFault)
{
    const QByteArray good = layer({QStringLiteral("roads"), {pointFeature(1, 1)}, {}, {}, 4096});
    const QByteArray water = layer({QStringLiteral("water"), {squareFeature(0, 0, 4)}, {}, {}, 8192});
    // An extent of 0 is the only fault here, and it sits third so that valid layers stand on both
    // sides of it.
    const QByteArray broken = layer({QStringLiteral("broken"), {}, {}, {}, 0});
    const QByteArray bytes = tile({good, water, broken, good});
    QStringList taken;
    const auto take = [&taken](maps::MvtLayer&& l) { taken.append(l.name); };
    // Layers reach the callback as they are completed, so roads and water have already been taken
    // when the third one throws, and the fourth is not reached. A caller of decodeMvtLayers must
    // therefore expect partial results before an exception.
    EXPECT_THROW(maps::decodeMvtLayers(bytes.constData(), std::size_t(bytes.size()), take), MvtFormatError);
    EXPECT_EQ(taken, (QStringList {QStringLiteral("roads"), QStringLiteral("water")}));
    EXPECT_EQ(errorOf(bytes), "invalid layer extent");

    // Without the fault every layer is taken, as the whole-tile decoder returns them.
    const QByteArray whole = tile({good, water, good});
    // The failed run left two names in the list, which would otherwise come before the three
    // expected here.
    taken.clear();
    maps::decodeMvtLayers(whole.constData(), std::size_t(whole.size()), take);
    EXPECT_EQ(taken, (QStringList {QStringLiteral("roads"), QStringLiteral("water"), QStringLiteral("roads")}));
    const auto decoded = decodeMvt(whole);
    ASSERT_EQ(decoded.layers.size(), 3u);
    EXPECT_EQ(decoded.layers[1].extent, 8192);
    EXPECT_EQ(decoded.layers[1].features.at(0).parts, (std::vector<std::vector<float>> {{0, 0, 4, 0, 4, 4, 0, 4}}));
}

TEST(MvtDecoder, BoundingBoxCoversKeptParts)
{
    const auto decoded = decodeMvt(oneLayer({squareFeature(10, 20, 30)}));
    const auto& f = decoded.layers[0].features.at(0);
    EXPECT_EQ(f.type, MvtGeomType::polygon);
    // The ring runs from (10, 20) to (10 + 30, 20 + 30), so the far corner is (40, 50).
    EXPECT_EQ(std::make_tuple(f.minX, f.minY, f.maxX, f.maxY), std::make_tuple(10.f, 20.f, 40.f, 50.f));
}

TEST(MvtDecoder, ValuesLastFieldWinsAndIntegerKinds)
{
    // One value message carrying two fields: the later one, the bool, replaces the text.
    const QByteArray textThenBool = Pb().textField(1, QStringLiteral("x")).varintField(7, 1).bytes();
    // Field 6 is zigzag encoded, so the 3 on the wire reads back as -2.
    const QByteArray sint3 = Pb().varintField(6, 3).bytes();
    // All 64 bits set do not fit a signed integer, and the expected result is the same bit pattern
    // read as -1.
    const QByteArray uintMax = Pb().varintField(5, ~quint64(0)).bytes();
    const QByteArray fl = Pb().floatField(2, 1.5f).bytes();
    const QByteArray dbl = Pb().doubleField(3, -2.25).bytes();
    const QByteArray unknownOnly = Pb().varintField(9, 1).bytes();
    // The literal is split because the b would otherwise be read as another hex digit of the
    // escape. The lone FF byte is not valid UTF-8 and comes back as the replacement character.
    const QByteArray badUtf8 = Pb().bytesField(1, QByteArray("a\xff"
                                                             "b"))
                                   .bytes();
    const auto decoded = decodeMvt(oneLayer({pointFeature(0, 0)}, {}, {textThenBool, sint3, uintMax, fl, dbl, unknownOnly, badUtf8}));
    const auto& v = decoded.layers[0].values;
    // The value with only an unknown field still takes its slot, as an empty variant. Tags refer
    // to values by position, so leaving it out would shift the ones after it.
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[0], MvtValue(true));
    EXPECT_EQ(v[1], MvtValue(qint64(-2)));
    EXPECT_EQ(v[2], MvtValue(qint64(-1)));
    EXPECT_EQ(v[3], MvtValue(1.5));
    EXPECT_EQ(v[4], MvtValue(-2.25));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(v[5]));
    EXPECT_EQ(std::get<QString>(v[6]), QStringLiteral("a\uFFFDb"));
}

TEST(MvtDecoder, PropertiesSkipBadIndexesAndKeepFirstSeenOrder)
{
    const QStringList keys = {QStringLiteral("a"), QStringLiteral("b")};
    const std::vector<QByteArray> values = {intValue(1), intValue(2)};
    // With two keys and two values, index 7 or 9 is out of range and only that pair is skipped; in
    // the second row the odd last tag has no partner and is ignored. The last row sets b to 1, a
    // to 2, then b to 2: b keeps its first place but takes the later value.
    struct Case {
        std::vector<quint32> tags;
        std::vector<std::pair<QString, qint64>> expected;
    } cases[] = {
        {{0, 0, 7, 0}, {{"a", 1}}},
        {{0, 0, 0}, {{"a", 1}}},
        {{0, 0, 1, 9}, {{"a", 1}}},
        {{1, 0, 0, 1, 1, 1}, {{"b", 2}, {"a", 2}}},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeMvt(oneLayer({pointFeature(0, 0, c.tags)}, keys, values));
        const auto& l = decoded.layers[0];
        const auto props = maps::decodeProperties(l.features[0], l);
        std::vector<std::pair<QString, qint64>> got;
        for (const auto& [k, val] : props.entries())
            got.emplace_back(k, std::get<qint64>(val));
        EXPECT_EQ(got, c.expected);
    }
    // Only wanted keys.
    const auto decoded = decodeMvt(oneLayer({pointFeature(0, 0, {0, 0, 1, 1})}, keys, values));
    const QSet<QString> wanted {QStringLiteral("b")};
    // The optional third argument points to a set of key names; a, which is present in the
    // feature, is left out because it is not in the set.
    const auto props = maps::decodeProperties(decoded.layers[0].features[0], decoded.layers[0], &wanted);
    EXPECT_EQ(props.size(), 1u);
    EXPECT_TRUE(props.contains(QStringLiteral("b")));
}

TEST(MvtDecoder, NotANumberValuesAreKeptAndFoundUnderTheirKey)
{
    // A tile may carry NaN in a float or double value; it is a value like any other.
    const QByteArray nanFloat = Pb().floatField(2, std::numeric_limits<float>::quiet_NaN()).bytes();
    const QByteArray nanDouble = Pb().doubleField(3, -std::numeric_limits<double>::quiet_NaN()).bytes();
    const QStringList keys = {QStringLiteral("a"), QStringLiteral("b")};
    const auto decoded = decodeMvt(oneLayer({pointFeature(0, 0, {0, 0, 1, 1})}, keys, {nanFloat, nanDouble}));
    const auto& l = decoded.layers[0];
    const auto props = maps::decodeProperties(l.features[0], l);
    ASSERT_EQ(props.size(), 2u);
    for (const auto& entry : props.entries()) {
        // Compares addresses, since NaN is not equal to itself and comparing values would fail
        // even for the right entry.
        EXPECT_EQ(props.find(entry.first), &entry.second) << entry.first.toStdString();
        ASSERT_TRUE(std::holds_alternative<double>(entry.second));
        EXPECT_TRUE(std::isnan(std::get<double>(entry.second)));
    }
}

TEST(MvtDecoder, FormatErrorsCarryTheirExactMessages)
{
    const QByteArray layerBytes = layer({QStringLiteral("l"), {pointFeature(1, 1)}, {}, {}, 4096});
    // The prefix claims one byte more than follows, so the decoder has to compare a length with
    // the bytes left before reading the message.
    QByteArray layerTooLong = Pb().tag(3, 2).varint(quint64(layerBytes.size() + 1)).raw(layerBytes).bytes();
    // A 64-bit value needs at most ten varint bytes. Here all ten ask for another byte, so the
    // eleventh must be refused.
    QByteArray elevenByteVarint(10, char(0x80));
    elevenByteVarint.append(char(0x01));
    // Field 9 is unknown to the decoder, so its rows go through the code that skips fields, while
    // known fields report their own message for a cut string, float, double or packed list. An
    // unsigned length of all ones must not turn into -1 and pass the bounds check. In the packed
    // row the single byte 0x89 has its continuation bit set, so the list ends in the middle of a
    // varint although its declared length is right.
    struct Case {
        const char* name;
        QByteArray bytes;
        std::string error;
    } cases[] = {
        {"layer one byte too long", layerTooLong, "truncated message"},
        {"truncated tag", QByteArray("\x80", 1), "truncated varint"},
        {"eleven byte varint", elevenByteVarint, "varint too long"},
        {"wire type 3", Pb().tag(9, 3).bytes(), "unsupported wire type 3"},
        {"wire type 7", Pb().tag(9, 7).bytes(), "unsupported wire type 7"},
        {"fixed64 past end", Pb().tag(9, 1).raw("abc").bytes(), "truncated field"},
        {"bytes past end", Pb().tag(9, 2).varint(5).raw("ab").bytes(), "truncated field"},
        {"negative length", Pb().tag(9, 2).varint(~quint64(0)).bytes(), "truncated field"},
        {"name past end", tile({Pb().tag(1, 2).varint(10).raw("ab").bytes()}), "truncated string"},
        {"value past end", tile({Pb().tag(4, 2).varint(10).bytes()}), "truncated message"},
        {"float short", tile({Pb().bytesField(4, Pb().tag(2, 5).raw("ab").bytes()).bytes()}), "truncated float"},
        {"double short", tile({Pb().bytesField(4, Pb().tag(3, 1).raw("abcd").bytes()).bytes()}), "truncated double"},
        {"packed past end", tile({Pb().bytesField(2, Pb().tag(4, 2).varint(9).raw("\x09").bytes()).bytes()}), "truncated packed field"},
        {"varint cut in packed", tile({Pb().bytesField(2, Pb().tag(4, 2).varint(1).raw("\x89").bytes()).bytes()}),
         "truncated varint in packed field"},
        {"zero extent", tile({layer({QStringLiteral("l"), {}, {}, {}, 0})}), "invalid layer extent"},
        {"negative extent", tile({layer({QStringLiteral("l"), {}, {}, {}, ~quint64(0)})}), "invalid layer extent"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.bytes), c.error) << c.name;
}

TEST(MvtDecoder, EveryTruncationOfARealisticTileFailsCleanlyOrDecodes)
{
    const QStringList keys = {QStringLiteral("class"), QStringLiteral("name")};
    const std::vector<QByteArray> values = {textValue(QStringLiteral("primary")), textValue(QStringLiteral("Bağdat Caddesi")), intValue(42)};
    const QByteArray bytes = tile({
        layer({QStringLiteral("roads"), {squareFeature(0, 0, 100, {0, 0, 1, 1}), pointFeature(5, 5, {1, 2}, 9)}, keys, values, 4096}),
        layer({QStringLiteral("water"), {squareFeature(10, 10, 50)}, {}, {}, 8192}),
    });
    // The uncut tile must decode first, otherwise the loop could pass merely because the input was
    // malformed from the start.
    const auto full = decodeMvt(bytes);
    ASSERT_EQ(full.layers.size(), 2u);
    // Every strict prefix is read within its bounds: it decodes to less, or fails with a format error.
    for (int cut = 0; cut < bytes.size(); ++cut) {
        const QByteArray prefix(bytes.constData(), cut); // its own allocation: overreads show under sanitizers
        try {
            const auto partial = decodeMvt(prefix);
            EXPECT_LE(partial.layers.size(), 2u);
        } catch (const MvtFormatError&) {
        }
    }
}

TEST(MvtDecoder, RandomlyDamagedTilesNeverCrash)
{
    const QByteArray bytes = tile({layer({QStringLiteral("roads"),
                                          {squareFeature(0, 0, 100, {0, 0}), pointFeature(5, 5, {0, 0}, 9)},
                                          {QStringLiteral("k")},
                                          {textValue(QStringLiteral("v"))},
                                          4096})});
    // A fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    QRandomGenerator random(20250305);
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = bytes;
        // Between one and four bytes are overwritten. A position may be hit twice or receive the
        // value it already had, so some rounds may leave the tile unchanged.
        const int flips = 1 + random.bounded(4);
        for (int i = 0; i < flips; ++i)
            damaged[random.bounded(damaged.size())] = char(random.bounded(256));
        try {
            (void)decodeMvt(damaged);
        } catch (const MvtFormatError&) {
            ++failures;
        }
    }
    EXPECT_GT(failures, 0); // damage is noticed, not just survived
}

// Past the size where the map indexes its keys the meaning stays the same: first-seen order,
// a repeated key (by index or by a second key of the same text) keeps its place and takes the
// later value. A feature with 100,000 keys decodes in linear time (the old search per key
// took minutes at this size).
TEST(MvtDecoder, ManyPropertiesKeepTheirMeaningAndDecodeInLinearTime)
{
    // Small and large sizes, including the neighbours 16 and 17, run through the same checks, so a
    // change in how the map searches its keys must not show in the results.
    for (const int n : {3, 16, 17, 40, 100000}) {
        SCOPED_TRACE(n);
        // The layer and feature are filled in directly rather than encoded, so this exercises only
        // decodeProperties and the map.
        maps::MvtLayer layer;
        maps::MvtFeature feature;
        for (int i = 0; i < n; ++i) {
            layer.keys.append(QStringLiteral("k%1").arg(i));
            layer.values.emplace_back(qint64(i));
        }
        // Index n now repeats the text of index 0 and brings the value -1, so the list has n + 1
        // keys but only n distinct names.
        layer.keys.append(QStringLiteral("k0")); // a second key with the first one's text
        layer.values.emplace_back(qint64(-1));
        for (int i = 0; i < n; ++i) {
            feature.tags.push_back(quint32(i));
            feature.tags.push_back(quint32(i));
        }
        // The first pair repeats an index already used, the second reaches k0 through its other
        // index. For n = 3 the result is k0 = -1, k1 = 1, k2 = -1, still in that order.
        feature.tags.insert(feature.tags.end(), {quint32(n - 1), quint32(n), quint32(n), quint32(n)}); // k(n-1) = -1, k0 = -1
        const maps::PropertyMap props = maps::decodeProperties(feature, layer);
        // The two extra pairs must overwrite entries rather than append, so the size stays n.
        ASSERT_EQ(props.size(), std::size_t(n));
        for (int i = 0; i < n; ++i) {
            const qint64 expected = i == 0 || i == n - 1 ? -1 : i;
            ASSERT_EQ(props.entries()[std::size_t(i)].first, layer.keys[i]);
            ASSERT_EQ(std::get<qint64>(props.entries()[std::size_t(i)].second), expected) << i;
            // Lookup by key must agree with the entry list, including for the two overwritten
            // keys.
            ASSERT_EQ(std::get<qint64>(*props.find(layer.keys[i])), expected) << i;
        }
        EXPECT_FALSE(props.contains(QStringLiteral("missing")));

        // Maps built in different ways compare by their entries alone.
        maps::PropertyMap same;
        // This map receives each key once with its final value, while props had two entries
        // overwritten; equality must not depend on that difference.
        for (const auto& [key, value] : props.entries())
            same.set(key, value);
        EXPECT_EQ(same, props);
    }
}
