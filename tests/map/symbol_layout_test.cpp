// Symbol layout: anchors of "point", "line" and "line-center" placement, spacing, the tile's
// extended square, texts, icons, filters and zoom bands, paths and curve safety.

#include "label_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace map_testing;
using maps::SymbolLayouter;
using maps::TileKey;

namespace {

// Used both as the display tile and as the tile the data comes from, so positions need no shift
// between tiles, just the scaling from the extent to 256 pixels.
const TileKey kKey(14, 9500, 6100);

/// The candidates of one tile whose source layer "things" holds `features` (extent 256 unless given:
/// tile units are then display pixels).
maps::SymbolList layoutOf(const std::string& layersJson, std::vector<QByteArray> features, QStringList keys = {}, std::vector<QByteArray> values = {},
                          quint64 extent = 256, double zoom = 14)
{
    // The theme and the tile data end with this call, while the returned candidates are examined
    // afterwards by the tests.
    const auto theme = themeOf(layersJson);
    maps::DisplayTileData data;
    data.key = kKey;
    // The source name must match the "source" that symbolLayer writes, and the layer name its
    // "source-layer"; otherwise the style layer finds no features and a test that expects an empty
    // result would pass for the wrong reason.
    data.sources.insert(QStringLiteral("city"),
                        prepared(kKey, {namedLayer(QStringLiteral("things"), std::move(features), std::move(keys), std::move(values), extent)}));
    return SymbolLayouter::layout(data, *theme, zoom);
}

// The layout text may go on after its own closing brace with further members of the layer. The
// filter and zoom band tests use this: they pass a layout followed by "minzoom" or "filter", and
// the brace added here closes the layer.
std::string symbolLayer(const std::string& layout, const std::string& extra = {})
{
    return R"([{"id": "labels", "type": "symbol", "source": "city", "source-layer": "things", "layout": )" + layout + "}" + extra + "]";
}

// Feature tags are pairs of indexes into the layer's key and value tables: key 0, "name", has
// value 0. A feature given these tags needs kNameKey and nameValue passed along with it.
const std::vector<quint32> kNamed {0, 0};
const QStringList kNameKey {QStringLiteral("name")};
// A value table with a single entry, the one that kNamed points to.
std::vector<QByteArray> nameValue(const QString& name)
{
    return {textValue(name)};
}

TEST(SymbolLayout, LineSpacingPutsAnchorsAtHalfASpacingAndThenEverySpacing)
{
    // A 600-pixel line folded inside the tile: 200 right, 200 down, 200 left.
    const auto symbols = layoutOf(symbolLayer(R"({"symbol-placement": "line", "symbol-spacing": 250, "text-field": ["get", "name"]})"),
                                  {lineFeature({{{10, 50}, {210, 50}, {210, 250}, {10, 250}}}, kNamed)}, kNameKey,
                                  nameValue(QStringLiteral("Bahariye Caddesi")));
    // An ASSERT, because the checks below index both candidates. With spacing 250 the anchors are
    // at 125 and 375; the next would be at 625, past the 600-pixel end.
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_DOUBLE_EQ(symbols[0]->pathDistance, 125);
    EXPECT_DOUBLE_EQ(symbols[1]->pathDistance, 375);
    // 375 is 175 pixels into the second segment, which starts at (210, 50) and runs down, hence y
    // = 225. As y grows downwards, that direction is a quarter turn, not minus one.
    EXPECT_EQ(symbols[0]->anchor, QPointF(135, 50));
    EXPECT_EQ(symbols[1]->anchor, QPointF(210, 225));
    EXPECT_DOUBLE_EQ(symbols[0]->angle, 0);
    EXPECT_DOUBLE_EQ(symbols[1]->angle, M_PI / 2);
    EXPECT_TRUE(symbols[0]->alongLine);
    // Both anchors stand on the same path, which keeps every vertex and its running length.
    ASSERT_TRUE(symbols[0]->path);
    // Compares the pointers, not the contents: the candidates of one line share a single path
    // object.
    EXPECT_EQ(symbols[0]->path, symbols[1]->path);
    EXPECT_EQ(symbols[0]->path->distances, (std::vector<float> {0, 200, 400, 600}));
    EXPECT_EQ(symbols[0]->text, QStringLiteral("Bahariye Caddesi"));
    EXPECT_EQ(symbols[0]->geometryType, QStringLiteral("LineString"));
}

TEST(SymbolLayout, OneAnchorInTheMiddleWhenSpacingCannotApply)
{
    struct Case {
        const char* name;
        std::string layout;
    };
    // The spacing of 900 exceeds both parts, which are 200 and 100 pixels long. A spacing of zero
    // or less gives no usable step either, and "line-center" ignores its spacing of 20, which
    // would otherwise fit several times.
    const std::vector<Case> cases {
        {"line-center", R"({"symbol-placement": "line-center", "symbol-spacing": 20, "text-field": "x"})"},
        {"spacing beyond the length", R"({"symbol-placement": "line", "symbol-spacing": 900, "text-field": "x"})"},
        {"spacing 0", R"({"symbol-placement": "line", "symbol-spacing": 0, "text-field": "x"})"},
        {"negative spacing", R"({"symbol-placement": "line", "symbol-spacing": -5, "text-field": "x"})"},
    };
    for (const Case& c : cases) {
        // Two parts: each gets exactly one candidate at its middle.
        const auto symbols = layoutOf(symbolLayer(c.layout), {lineFeature({{{20, 40}, {220, 40}}, {{30, 100}, {30, 200}}})});
        ASSERT_EQ(symbols.size(), 2u) << c.name;
        // Candidates come in the order of the parts. The first part runs from x = 20 to 220, so
        // its middle is at 120, 100 pixels along.
        EXPECT_EQ(symbols[0]->anchor, QPointF(120, 40)) << c.name;
        EXPECT_DOUBLE_EQ(symbols[0]->pathDistance, 100) << c.name;
        EXPECT_EQ(symbols[1]->anchor, QPointF(30, 150)) << c.name;
    }
}

TEST(SymbolLayout, LinePlacementMakesNothingOnPointsAndLabelsEveryRing)
{
    // The same layer serves both checks: "line" placement has no line to follow on a point
    // feature, while the rings of a polygon give it two.
    const std::string layout = symbolLayer(R"({"symbol-placement": "line", "text-field": "x"})");
    EXPECT_TRUE(layoutOf(layout, {pointsFeature({{100, 100}})}).empty());
    // A polygon with an outer ring and a hole: both rings are lines.
    const auto rings = layoutOf(layout,
                                {polygonFeature({{{20, 20}, {200, 20}, {200, 200}, {20, 200}}, {{60, 60}, {60, 120}, {120, 120}, {120, 60}}})});
    // Counts distinct paths and not candidates, because a ring can carry more than one anchor: the
    // outer one is 720 pixels around and the hole 240.
    std::set<const maps::SymbolPath*> paths;
    for (const auto& s : rings)
        paths.insert(s->path.get());
    EXPECT_EQ(paths.size(), 2u);
}

TEST(SymbolLayout, PointPlacementUsesPointsLineMiddlesAndTheFirstRingsCentroid)
{
    const std::string layout = symbolLayer(R"({"text-field": "x"})");
    // A feature with two points gives two candidates, in the order of its points. Point placement
    // leaves them without a path.
    const auto points = layoutOf(layout, {pointsFeature({{10, 20}, {30, 40}})});
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1]->anchor, QPointF(30, 40));
    EXPECT_FALSE(points[0]->alongLine);
    EXPECT_FALSE(points[0]->path);

    // The line is 200 pixels long, so its middle falls exactly on the corner at (100, 10). The
    // label stays level there, with angle 0, although the next segment runs down.
    const auto line = layoutOf(layout, {lineFeature({{{0, 10}, {100, 10}, {100, 110}}})});
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0]->anchor, QPointF(100, 10));
    EXPECT_EQ(line[0]->angle, 0);

    // Two rings: one candidate at the centroid of the first only.
    const auto polygon = layoutOf(layout,
                                  {polygonFeature({{{20, 20}, {120, 20}, {120, 60}, {20, 60}}, {{150, 150}, {250, 150}, {250, 250}, {150, 250}}})});
    // The first ring spans x from 20 to 120 and y from 20 to 60, so its centroid is (70, 40). The
    // second ring, whose centroid would be (200, 200), adds nothing.
    ASSERT_EQ(polygon.size(), 1u);
    EXPECT_NEAR(polygon[0]->anchor.x(), 70, 1e-9);
    EXPECT_NEAR(polygon[0]->anchor.y(), 40, 1e-9);
    EXPECT_EQ(polygon[0]->geometryType, QStringLiteral("Polygon"));
}

TEST(SymbolLayout, AnchorsStayInsideTheTilesExtendedSquare)
{
    // Extent 2560: one tile unit is a tenth of a display pixel.
    const auto symbols = layoutOf(symbolLayer(R"({"text-field": "x"})"), {pointsFeature({{2564, 100}, {2565, 100}, {-5, 100}, {-6, 100}})}, {}, {},
                                  2560);
    // The limits reach half a pixel beyond the tile, with the lower one included and the upper one
    // not: 256.4 and -0.5 stay, 256.5 and -0.6 are dropped.
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_NEAR(symbols[0]->anchor.x(), 256.4, 1e-9);
    EXPECT_NEAR(symbols[1]->anchor.x(), -0.5, 1e-9);
}

TEST(SymbolLayout, ShortOrOutsideLinesMakeNothing)
{
    const std::string layout = symbolLayer(R"({"symbol-placement": "line", "text-field": "x"})");
    // Two equal vertices make a line of no length, which has no direction to set a label along.
    EXPECT_TRUE(layoutOf(layout, {lineFeature({{{10, 10}, {10, 10}}})}).empty());
    // The line runs from x = 300 to 500, wholly to the right of the 256-pixel tile.
    EXPECT_TRUE(layoutOf(layout, {lineFeature({{{300, 10}, {500, 10}}})}).empty());
    // Extent 2560: eight tenths of a pixel.
    EXPECT_TRUE(layoutOf(layout, {lineFeature({{{100, 100}, {108, 100}}})}, {}, {}, 2560).empty());
}

TEST(SymbolLayout, TextsIconsTransformsFiltersAndZoomBands)
{
    // Blank text with an icon: an icon-only candidate; without an icon: nothing.
    auto blank = layoutOf(symbolLayer(R"({"text-field": ["get", "name"], "icon-image": "restaurant"})"), {pointsFeature({{5, 5}}, kNamed)}, kNameKey,
                          nameValue(QStringLiteral("   ")));
    ASSERT_EQ(blank.size(), 1u);
    // The text is emptied and not kept as three blanks, so later code can tell an icon-only
    // candidate by isEmpty.
    EXPECT_TRUE(blank[0]->text.isEmpty());
    EXPECT_EQ(blank[0]->icon, QStringLiteral("restaurant"));
    EXPECT_TRUE(
        layoutOf(symbolLayer(R"({"text-field": ["get", "name"]})"), {pointsFeature({{5, 5}}, kNamed)}, kNameKey, nameValue(QStringLiteral("  ")))
            .empty());
    // An icon name that evaluates to nothing is no icon.
    auto noIcon = layoutOf(symbolLayer(R"({"text-field": "a", "icon-image": ["get", "missing"]})"), {pointsFeature({{5, 5}})});
    ASSERT_EQ(noIcon.size(), 1u);
    // The icon is absent and not an empty name, and the text alone still makes a candidate.
    EXPECT_FALSE(noIcon[0]->icon);

    // Upper case without the Turkish rules: a lower-case i becomes the plain capital I.
    const auto upper = layoutOf(symbolLayer(R"({"text-field": ["get", "name"], "text-transform": "uppercase"})"), {pointsFeature({{5, 5}}, kNamed)},
                                kNameKey, nameValue(QStringLiteral("  istanbul iğdır ")));
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(upper[0]->text, QStringLiteral("ISTANBUL IĞDIR"));
    const auto lower = layoutOf(symbolLayer(R"({"text-field": "İSTANBUL", "text-transform": "lowercase"})"), {pointsFeature({{5, 5}})});
    ASSERT_EQ(lower.size(), 1u);
    // The reverse does not restore the plain letter: the dotted capital becomes an i followed by a
    // combining dot, so the result has one character more than the input.
    EXPECT_EQ(lower[0]->text, QStringLiteral("i\u0307stanbul"));

    // The filter and the zoom band.
    EXPECT_TRUE(layoutOf(symbolLayer(R"({"text-field": "x"}, "filter": ["==", ["get", "name"], "yes"])"), {pointsFeature({{5, 5}}, kNamed)}, kNameKey,
                         nameValue(QStringLiteral("no")))
                    .empty());
    // The same filter with a matching name, which shows that the empty result above came from the
    // filter and not from a broken layer.
    EXPECT_EQ(layoutOf(symbolLayer(R"({"text-field": "x"}, "filter": ["==", ["get", "name"], "yes"])"), {pointsFeature({{5, 5}}, kNamed)}, kNameKey,
                       nameValue(QStringLiteral("yes")))
                  .size(),
              1u);
    // Layout runs at zoom 14, below this minimum of 16.
    EXPECT_TRUE(layoutOf(symbolLayer(R"({"text-field": "x"}, "minzoom": 16)"), {pointsFeature({{5, 5}})}).empty());
    // The upper limit is exclusive: at exactly 14 a layer with "maxzoom" 14 is already gone.
    EXPECT_TRUE(layoutOf(symbolLayer(R"({"text-field": "x"}, "maxzoom": 14)"), {pointsFeature({{5, 5}})}).empty());

    // Sort keys are evaluated per feature; the layer's position orders later placement.
    const auto sorted = layoutOf(R"([{"id": "bg", "type": "background"},
        {"id": "labels", "type": "symbol", "source": "city", "source-layer": "things",
         "layout": {"text-field": "x", "symbol-sort-key": ["length", ["get", "name"]]}}])",
                                 {pointsFeature({{5, 5}}, kNamed)}, kNameKey, nameValue(QStringLiteral("abc")));
    ASSERT_EQ(sorted.size(), 1u);
    // The key is computed from the feature's own name: "abc" has length 3.
    EXPECT_EQ(sorted[0]->sortKey, 3);
    // The index counts the background layer too, although it makes no symbols, so it is the
    // position in the style and not among the symbol layers.
    EXPECT_EQ(sorted[0]->layerIndex, 1);
}

TEST(SymbolLayout, AncestorDataIsMappedIntoTheDisplayTile)
{
    // The display tile is the bottom-right quarter of its parent's data.
    const TileKey parent(13, 4750, 3050);
    // Twice the parent's column and row plus one each: 2 * 4750 + 1 = 9501 and 2 * 3050 + 1 =
    // 6101, which is the right and lower half.
    const TileKey child(14, 9501, 6101);
    const auto theme = themeOf(symbolLayer(R"({"text-field": "x"})"));
    maps::DisplayTileData data;
    data.key = child;
    // The source carries the parent's key while the display data carries the child's; the
    // difference between the two tells the layouter which part to take and how far to enlarge it.
    data.sources.insert(QStringLiteral("city"),
                        prepared(parent, {namedLayer(QStringLiteral("things"), {pointsFeature({{3072, 2560}, {1000, 1000}})})}));
    const auto symbols = SymbolLayouter::layout(data, *theme, 13);
    // The parent is 4096 units wide and covers 512 display pixels, so x is 3072 / 8 - 256 = 128
    // and y is 2560 / 8 - 256 = 64. The point (1000, 1000) lands at -131, in another quarter, and
    // is dropped.
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_NEAR(symbols[0]->anchor.x(), 128, 1e-9);
    EXPECT_NEAR(symbols[0]->anchor.y(), 64, 1e-9);
}

TEST(SymbolLayout, PathsAnswerPointsAndDirections)
{
    // Two segments of 100 pixels, one to the right and one down, so a distance of 150 is halfway
    // down the second.
    const auto path = pathThrough({{0, 0}, {100, 0}, {100, 100}});
    EXPECT_EQ(maps::pathPointAt(*path, 50), QPointF(50, 0));
    EXPECT_EQ(maps::pathPointAt(*path, 150), QPointF(100, 50));
    // Distances beyond either end are held at that end; the path is not extended past its last
    // vertex or before its first.
    EXPECT_EQ(maps::pathPointAt(*path, 500), QPointF(100, 100));
    EXPECT_EQ(maps::pathPointAt(*path, -20), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(maps::pathAngleAt(*path, 99), 0);
    // A distance on a vertex belongs to the segment that starts there.
    EXPECT_DOUBLE_EQ(maps::pathAngleAt(*path, 100), M_PI / 2);
    EXPECT_DOUBLE_EQ(maps::pathLength(*path), 200);
}

TEST(SymbolLayout, CurveSafetyFollowsTheScript)
{
    struct Case {
        QString text;
        bool safe;
    };
    // Curved labels set their characters one by one. That suits scripts whose letters stand alone,
    // but it would break the joins of Arabic, the right-to-left order of Hebrew and the marks of
    // Devanagari and Thai. The flag row shows that a single unsuitable character makes the whole
    // text unsafe; in a QString it takes two UTF-16 units, which must not be parted.
    const std::vector<Case> cases {
        {QStringLiteral("Kadıköy – Moda 12"), true},
        {QStringLiteral("Ἀθῆναι"), true},
        {QStringLiteral("Москва"), true},
        {QStringLiteral("東京"), true},
        {QStringLiteral("서울"), true},
        {QStringLiteral("bir 🚩 iki"), false},
        {QStringLiteral("شارع بغداد"), false},
        {QStringLiteral("תל אביב"), false},
        {QStringLiteral("दिल्ली"), false},
        {QStringLiteral("กรุงเทพ"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maps::isCurveSafe(c.text), c.safe) << c.text.toStdString();
}

} // namespace
