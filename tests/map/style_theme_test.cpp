// The theme reader against a realistic style document and the edge cases of single layers.

#include "base/json.h"
#include "style_recording_logger.h"
#include "style_test_support.h"

#include "map_tiles/style/css_color.h"
#include "map_tiles/style/theme_reader.h"
#include "support/test_data.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace maps;
using style_testing::RecordingLogger;

namespace {

// Loads the fixture style from disk and parses it. A gtest `ASSERT_*` needs a function returning
// void, so a failed open is recorded with `EXPECT_TRUE` and the parse still runs, on no bytes.
Json fixtureStyle()
{
    QFile file(testing_support::testDataPath(QStringLiteral("map/style.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The view borrows `bytes`, which lives until the function returns. Passing the length
    // explicitly means the text needs no terminator, and the cast turns Qt's signed size into the
    // unsigned one the view takes.
    return core::parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Finds the first layer with this id by linear search and casts it to the type the caller names.
// `Layer` can't be deduced, so it is written at each call. A missing id throws `runtime_error` and
// a layer of another type throws `std::bad_cast`, and gtest reports either as a failure of the
// running test. The result refers into `theme`, which must outlive it.
template <typename Layer>
const Layer& layerNamed(const Theme& theme, const QString& id)
{
    for (const auto& layer : theme.layers) {
        if (layer->id == id)
            return dynamic_cast<const Layer&>(*layer);
    }
    throw std::runtime_error("no layer " + id.toStdString());
}

// Wraps `layers`, the JSON text of the list itself, into a minimal style object. Messages from
// reading end up in the caller's `logger`.
Theme readLayers(const std::string& layers, RecordingLogger& logger)
{
    return ThemeReader(logger).read(style_testing::json(R"({"layers": )" + layers + "}"));
}

} // namespace

TEST(StyleTheme, ReadsARealisticStyle)
{
    RecordingLogger logger;
    const Theme theme = ThemeReader(logger).read(fixtureStyle());

    // The id is built as name@version#modified; here nothing follows the `#`.
    EXPECT_EQ(theme.id, QStringLiteral("Kadikoy Streets@8#"));
    QStringList ids;
    for (const auto& layer : theme.layers)
        ids.append(layer->id);
    // The comparison is exact and ordered: a skipped layer leaves no gap or placeholder in the
    // list.
    EXPECT_EQ(ids, (QStringList {"background", "water", "landuse", "building", "road", "rail", "aerial", "poi-dots", "poi-label", "place-label"}));
    // A malformed layer is a warning, while a recognised type without support is just a debug
    // line, so the two lists are checked separately.
    EXPECT_EQ(logger.warnings, (QStringList {"skipping layer \"42\": \"id\" must be a text"}));
    EXPECT_EQ(logger.debugs, (QStringList {
                                 "layer \"hillshade\": type \"hillshade\" not supported, skipped",
                                 "layer \"heat\": type \"heatmap\" not supported, skipped",
                             }));

    // Filters and properties per feature.
    const ValueMap park = style_testing::properties(R"({"class": "park"})");
    const ValueMap school = style_testing::properties(R"({"class": "school"})");
    const ValueMap parking = style_testing::properties(R"({"class": "parking"})");
    const auto& landuse = layerNamed<FillThemeLayer>(theme, "landuse");
    // The arguments are zoom, properties and geometry type. Where a value depends on zoom alone,
    // the checks below pass just the zoom.
    const EvalContext parkAt14(14, park, QStringLiteral("Polygon"));
    EXPECT_TRUE(toBoolean(landuse.filter(parkAt14)));
    EXPECT_FALSE(toBoolean(landuse.filter(EvalContext(14, parking, QStringLiteral("Polygon")))));
    // `fromBytes` takes alpha first, then red, green and blue.
    EXPECT_EQ(landuse.color.eval(parkAt14), Color::fromBytes(255, 0xd8, 0xe8, 0xc8));
    // Alpha 204 of 255 is 0.8, so this colour is partly transparent.
    EXPECT_EQ(landuse.color.eval(EvalContext(14, school, QStringLiteral("Polygon"))), Color::fromBytes(204, 255, 230, 230));
    EXPECT_EQ(landuse.opacity.eval(EvalContext(20)), 1);
    EXPECT_EQ(landuse.opacity.eval(EvalContext(8)), 0.3);
    EXPECT_TRUE(landuse.opacity.zoomOnly());
    ASSERT_TRUE(landuse.outlineColor.has_value());
    EXPECT_EQ(landuse.usedProperties, (QSet<QString> {"class"}));

    const auto& water = layerNamed<FillThemeLayer>(theme, "water");
    EXPECT_FALSE(water.antialias);
    EXPECT_FALSE(water.outlineColor.has_value());
    // The filter also tells polygons from lines, as checked below, yet the geometry type is not
    // listed: the set holds names of feature properties.
    EXPECT_EQ(water.usedProperties, (QSet<QString> {"intermittent"}));
    const ValueMap none;
    // A feature without `intermittent` still passes the filter; a missing property must not hide
    // the water.
    EXPECT_TRUE(toBoolean(water.filter(EvalContext(10, none, QStringLiteral("Polygon")))));
    EXPECT_FALSE(toBoolean(water.filter(EvalContext(10, none, QStringLiteral("LineString")))));

    const auto& building = layerNamed<FillThemeLayer>(theme, "building");
    EXPECT_EQ(building.minzoom, 14);
    EXPECT_EQ(building.opacity.eval(EvalContext(15)), 0.7);
    // The height is the text "55", not a number, which pins how the colour expression handles a
    // height stored as text.
    const ValueMap tower = style_testing::properties(R"({"render_height": "55"})");
    EXPECT_EQ(building.color.eval(EvalContext(15, tower, QStringLiteral("Polygon"))), Color::fromBytes(255, 0xd6, 0xcf, 0xc7));

    const auto& road = layerNamed<LineThemeLayer>(theme, "road");
    const ValueMap motorway = style_testing::properties(R"({"class": "motorway"})");
    const EvalContext motorwayAt18(18, motorway, QStringLiteral("LineString"));
    EXPECT_TRUE(toBoolean(road.filter(motorwayAt18)));
    EXPECT_FALSE(toBoolean(road.filter(EvalContext(18, motorway, QStringLiteral("Polygon")))));
    EXPECT_EQ(road.width.eval(motorwayAt18), 18);
    EXPECT_EQ(road.color.eval(motorwayAt18), Color::fromBytes(255, 0xff, 0xcc, 0x88));
    EXPECT_EQ(road.opacity.eval(EvalContext(11)), 0.6);
    EXPECT_EQ(road.cap.eval(EvalContext(11)), QStringLiteral("round"));
    EXPECT_FALSE(road.dashArray.has_value());

    const auto& rail = layerNamed<LineThemeLayer>(theme, "rail");
    // An assertion that ends the test, because the next line dereferences the optional and an
    // empty one would be undefined behaviour.
    ASSERT_TRUE(rail.dashArray.has_value());
    EXPECT_EQ(rail.dashArray->eval(EvalContext(15)), (QList<double> {2, 2}));
    EXPECT_EQ(rail.width.eval(EvalContext(17)), 2);

    const auto& dots = layerNamed<CircleThemeLayer>(theme, "poi-dots");
    const ValueMap ranked = style_testing::properties(R"({"rank": 30})");
    EXPECT_EQ(dots.radius.eval(EvalContext(15, ranked, QStringLiteral("Point"))), 5);
    EXPECT_EQ(dots.strokeWidth.eval(EvalContext(15)), 1);

    const auto& poi = layerNamed<SymbolThemeLayer>(theme, "poi-label");
    const ValueMap cafe = style_testing::properties(R"({"name": "Çiya", "class": "cafe", "rank": 3})");
    const EvalContext cafeContext(15, cafe, QStringLiteral("Point"));
    EXPECT_EQ(poi.textField.eval(cafeContext), QStringLiteral("Çiya (cafe)"));
    EXPECT_EQ(poi.iconImage->eval(cafeContext), QStringLiteral("cafe-15"));
    EXPECT_EQ(poi.textFont.eval(cafeContext), QStringList {"Noto Sans Regular"});
    EXPECT_EQ(poi.textOffset.eval(cafeContext), (QList<double> {0, 1.2}));
    EXPECT_EQ(poi.textVariableAnchor->eval(cafeContext), (QStringList {"top", "bottom"}));
    EXPECT_TRUE(poi.textOptional.eval(cafeContext));
    EXPECT_EQ(poi.textHaloColor.eval(cafeContext), Color::fromBytes(255, 255, 255, 255));
    EXPECT_EQ(poi.spacing.eval(cafeContext), 250);
    // The set covers the whole layer, so `rank` is listed although the label text and icon name
    // checked above show just the name and class.
    EXPECT_EQ(poi.usedProperties, (QSet<QString> {"name", "class", "rank"}));
    EXPECT_TRUE(poi.coversZoomBand(14));
    EXPECT_FALSE(poi.coversZoomBand(13));

    const auto& place = layerNamed<SymbolThemeLayer>(theme, "place-label");
    const ValueMap town = style_testing::properties(R"({"name": "Moda", "font": ["Noto Sans Bold"]})");
    EXPECT_EQ(place.textField.eval(EvalContext(12, town, QStringLiteral("Point"))), QStringLiteral("Moda"));
    EXPECT_EQ(place.textFont.eval(EvalContext(12, town, QStringLiteral("Point"))), QStringList {"Noto Sans Bold"});
    // Without a `font` property the layer falls back to its own font, whereas the town above
    // supplies its list as data.
    EXPECT_EQ(place.textFont.eval(EvalContext(12, none, QStringLiteral("Point"))), QStringList {"Open Sans Regular"});

    const auto& aerial = layerNamed<RasterThemeLayer>(theme, "aerial");
    EXPECT_EQ(aerial.maxzoom, 19);
    EXPECT_EQ(aerial.opacity.eval(EvalContext(3)), 0.85);
    EXPECT_EQ(aerial.usedProperties, QSet<QString>());

    // The background ramps from hsl(47, 26%, 88%) to hsl(47, 26%, 96%).
    const auto background = theme.backgroundColor(5);
    ASSERT_TRUE(background.has_value());
    // Zoom 5 gives exactly the start colour of the ramp. Parsing the expected value with the same
    // function avoids converting the hsl text to bytes by hand.
    EXPECT_EQ(*background, *parseCssColor(QStringLiteral("hsl(47, 26%, 88%)")));
}

TEST(StyleTheme, LayerEdgeCases)
{
    // Each row gives a layer list and everything reading it must produce. Hidden layers are
    // dropped before their type is judged, so a hidden "custom" is silent while a visible one
    // warns. Entries that aren't objects are skipped silently. An unsupported operator keeps its
    // layer and warns, but a legacy function with a non-text `property` drops the layer, and the
    // reader carries on with the next one.
    struct Case {
        // JSON text of the list, also printed to identify the row when a check fails.
        const char* layers;
        QStringList ids;
        QStringList warnings;
        QStringList debugs;
    } cases[] = {
        {R"([{"id": "x", "type": "line", "layout": {"visibility": "none"}}, {"id": "y", "type": "custom", "layout": {"visibility": "none"}}])",
         {},
         {},
         {}},
        {R"([{"id": "c", "type": "custom"}])", {}, {"layer \"c\": unknown type \"custom\", skipped"}, {}},
        {R"([{"id": "s", "type": "sky"}])", {}, {}, {"layer \"s\": type \"sky\" not supported, skipped"}},
        {R"([{"id": 7, "type": "fill"}, {"id": "ok", "type": "fill"}])", {"ok"}, {"skipping layer \"7\": \"id\" must be a text"}, {}},
        {R"([{"type": 1}])", {}, {"skipping layer \"null\": \"type\" must be a text"}, {}},
        {R"([{"id": "src", "type": "fill", "source": 3}])", {}, {"skipping layer \"src\": \"source\" must be a text"}, {}},
        {R"([5, "x", {"id": "f", "type": "fill", "paint": {"fill-color": ["nope"]}}])", {"f"}, {"layer \"f\": unsupported operator \"nope\""}, {}},
        {R"([{"id": "bad", "type": "fill", "paint": {"fill-opacity": {"property": 1, "stops": [[0, 1]]}}}, {"id": "good", "type": "line"}])",
         {"good"},
         {"skipping layer \"bad\": legacy function \"property\" must be a text"},
         {}},
    };
    for (const auto& c : cases) {
        // A fresh logger per row keeps messages of earlier rows out of the exact comparisons.
        RecordingLogger logger;
        const Theme theme = readLayers(c.layers, logger);
        QStringList ids;
        for (const auto& layer : theme.layers)
            ids.append(layer->id);
        EXPECT_EQ(ids, c.ids) << c.layers;
        EXPECT_EQ(logger.warnings, c.warnings) << c.layers;
        EXPECT_EQ(logger.debugs, c.debugs) << c.layers;
    }

    RecordingLogger logger;
    // An empty style still gets an id: the name defaults to "style", the version to 0 and the
    // modified part to nothing.
    EXPECT_EQ(ThemeReader(logger).read(style_testing::json("{}")).id, QStringLiteral("style@0#"));
    EXPECT_EQ(ThemeReader(logger).read(style_testing::json(R"({"name": "Bright", "version": 8, "modified": "2024"})")).id,
              QStringLiteral("Bright@8#2024"));
    // An object where the list belongs gives a theme without layers instead of an exception.
    EXPECT_TRUE(ThemeReader(logger).read(style_testing::json(R"({"layers": {}})")).layers.empty());
}

TEST(StyleTheme, PropertyForms)
{
    RecordingLogger logger;
    // The raw string needs the `j` delimiter because `({b})"` contains the sequence that would end
    // a plain one.
    const Theme theme = readLayers(R"j([
        {"id": "ext", "type": "fill-extrusion", "paint": {"fill-extrusion-color": "#f00", "fill-extrusion-pattern": "dots", "fill-color": "#0f0", "fill-outline-color": "#00f", "fill-antialias": false}},
        {"id": "t1", "type": "symbol", "minzoom": "5", "layout": {"text-field": "{name}", "text-font": ["get", "font"]}},
        {"id": "t2", "type": "symbol", "layout": {"text-field": "{a} ({b})"}},
        {"id": "t3", "type": "symbol", "layout": {"text-field": "{}", "icon-image": "x"}},
        {"id": "bg", "type": "background", "paint": {"background-color": "red", "background-opacity": 0.5}},
        {"id": "bg2", "type": "background", "minzoom": 10, "paint": {"background-color": "red", "background-opacity": 2}}
    ])j",
                                   logger);
    ASSERT_EQ(theme.layers.size(), 6u);

    const auto& ext = layerNamed<FillThemeLayer>(theme, "ext");
    // An extrusion is read as a fill layer. Its colour comes from `fill-extrusion-color`, so the
    // result is red and not the green of `fill-color`, while the outline and antialias settings
    // are still taken from the plain `fill-` keys.
    EXPECT_EQ(ext.color.eval(EvalContext(0)), Color::fromBytes(255, 255, 0, 0));
    EXPECT_EQ(ext.pattern->eval(EvalContext(0)), QStringLiteral("dots"));
    EXPECT_EQ(ext.outlineColor->eval(EvalContext(0)), Color::fromBytes(255, 0, 0, 255));
    EXPECT_FALSE(ext.antialias);

    const ValueMap props = style_testing::properties(R"({"name": 3.0, "a": "x", "b": true, "font": ["A", "B"]})");
    const EvalContext feature(10, props, QStringLiteral("Point"));
    const auto& t1 = layerNamed<SymbolThemeLayer>(theme, "t1");
    // The zoom limit is written as the text "5" and is read as a number.
    EXPECT_EQ(t1.minzoom, 5);
    // The token is replaced by the property's text form, in which 3.0 loses its fraction. With no
    // such property, as checked below, the label is empty.
    EXPECT_EQ(t1.textField.eval(feature), QStringLiteral("3"));
    EXPECT_FALSE(t1.textField.zoomOnly());
    EXPECT_EQ(t1.textField.eval(EvalContext(10)), QString());
    EXPECT_EQ(t1.textFont.eval(feature), (QStringList {"A", "B"}));
    EXPECT_EQ(t1.usedProperties, (QSet<QString> {"name", "font"}));
    EXPECT_EQ(layerNamed<SymbolThemeLayer>(theme, "t2").textField.eval(feature), QStringLiteral("x (true)"));
    // Empty braces name no property, so they stay as literal text and add nothing to
    // `usedProperties`.
    EXPECT_EQ(layerNamed<SymbolThemeLayer>(theme, "t3").textField.eval(feature), QStringLiteral("{}"));
    EXPECT_EQ(layerNamed<SymbolThemeLayer>(theme, "t3").usedProperties, QSet<QString>());

    EXPECT_EQ(theme.backgroundColor(3), (Color {0.5, 1, 0, 0}));
    // Both backgrounds cover zoom 12, and the first in the list wins: red with alpha 1 times
    // opacity 0.5. The second would have given full alpha.
    EXPECT_EQ(theme.backgroundColor(12), (Color {0.5, 1, 0, 0}));
    RecordingLogger other;
    // Reading the second background alone shows what the first one hid: opacity 2 is limited to 1,
    // and zoom 9, below its `minzoom` of 10, has no background colour.
    const Theme opaque = readLayers(
        R"([{"id": "bg", "type": "background", "minzoom": 10, "paint": {"background-color": "red", "background-opacity": 2}}])", other);
    EXPECT_EQ(opaque.backgroundColor(12), Color::fromBytes(255, 255, 0, 0));
    EXPECT_EQ(opaque.backgroundColor(9), std::nullopt);
}
