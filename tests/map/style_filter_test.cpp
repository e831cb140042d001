// Layer filters (expression and legacy grammars) and legacy function objects.

#include "style_test_support.h"

#include <gtest/gtest.h>

using namespace maps;
using style_testing::Feature;

namespace {

// The defaults describe a point without an id, which the $id rows rely on.
Feature feature(const char* props, const char* type = "Point", Value id = {})
{
    Feature f;
    f.props = style_testing::properties(props);
    f.geometryType = QString::fromUtf8(type);
    f.id = std::move(id);
    return f;
}

// The result goes through toBoolean, so a filter that yields a text or null still decides: get of
// class keeps features whose class is a non-empty text.
bool keeps(const std::string& filter, const Feature& f)
{
    ExpressionParser parser;
    const Expr compiled = parser.parseFilter(style_testing::json(filter));
    return toBoolean(compiled(f.context()));
}

} // namespace

// In the legacy grammar a bare text names a property, and $type and $id stand for the geometry
// type and the id. !in also keeps features that lack the property. == on height rejects the text
// "10", but < 11 accepts it, since ordering converts numeric texts.
TEST(StyleFilters, KeepsFeaturesByFilter)
{
    // height is the number 10.0 here and the text "10" on the line. The polygon alone has an id,
    // and the last feature has no properties.
    const Feature polygon = feature(R"({"class": "a", "height": 10.0})", "Polygon", Value(qint64(4)));
    const Feature line = feature(R"({"class": "c", "height": "10"})", "LineString");
    const Feature bare = feature("{}", "Point");
    // Values that are no filter, such as null, 5 or an empty list, keep the feature, but an
    // unknown operator evaluates to null and drops it. The grammar is chosen per nested condition,
    // so an all can mix both. With a literal list, in looks for the text "class" itself and finds
    // nothing.
    struct Case {
        const char* filter;
        bool polygon;
        bool line;
        bool bare;
    } cases[] = {
        {"null", true, true, true},
        {"[]", true, true, true},
        {"true", true, true, true},
        {"false", false, false, false},
        {R"("text")", true, true, true},
        {"5", true, true, true},
        {"{}", true, true, true},
        // legacy grammar
        {R"(["==", "$type", "Polygon"])", true, false, false},
        {R"(["!=", "$type", "Polygon"])", false, true, true},
        {R"(["has", "$type"])", true, true, true},
        {R"(["!has", "$type"])", false, false, false},
        {R"(["has", "$id"])", true, false, false},
        {R"(["!has", "$id"])", false, true, true},
        {R"(["==", "$id", 4])", true, false, false},
        {R"(["==", "height", 10])", true, false, false},
        {R"(["<", "height", 11])", true, true, false},
        {R"([">=", "class", "b"])", false, true, false},
        {R"(["in", "class", "a", "b"])", true, false, false},
        {R"(["!in", "class", "a", "b"])", false, true, true},
        {R"(["in", "$type", "Polygon", "Point"])", true, false, true},
        {R"(["in", "height", 10])", true, false, false},
        {R"(["has", "class"])", true, true, false},
        {R"(["!has", "class"])", false, false, true},
        {R"(["none", ["==", "class", "a"], ["==", "class", "c"]])", false, false, true},
        {R"(["any", ["==", "class", "a"], ["==", "class", "c"]])", true, true, false},
        {R"(["all", ["==", "class", "a"], ["==", ["get", "height"], 10]])", true, false, false},
        {R"(["all"])", true, true, true},
        {R"(["any", false, ["!has", "class"]])", false, false, true},
        // expression grammar
        {R"(["==", ["get", "class"], "a"])", true, false, false},
        {R"(["in", ["get", "class"], ["literal", ["a", "c"]]])", true, true, false},
        {R"(["in", "class", ["literal", ["a"]]])", false, false, false},
        {R"(["has", "class"])", true, true, false},
        {R"(["==", ["geometry-type"], "LineString"])", false, true, false},
        {R"(["all", true, ["==", ["get", "class"], "c"]])", false, true, false},
        {R"(["get", "class"])", true, true, false},
        {R"(["get", "nothing"])", false, false, false},
        {R"(["frobnicate", "class"])", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keeps(c.filter, polygon), c.polygon) << c.filter << " (polygon)";
        EXPECT_EQ(keeps(c.filter, line), c.line) << c.filter << " (line)";
        EXPECT_EQ(keeps(c.filter, bare), c.bare) << c.filter << " (bare)";
    }
}

// With a third operand == is not read as the legacy form, so "a" is a plain text and no name is
// recorded. has on $type is settled without a feature, while $id still depends on one.
TEST(StyleFilters, TellsTheGrammarsApart)
{
    struct Case {
        const char* filter;
        bool featureDependent;
        QStringList names;
        QStringList warnings;
    } cases[] = {
        {R"(["==", "$type", "Polygon"])", true, {}, {}},
        {R"(["==", "kind", "x"])", true, {"kind"}, {}},
        {R"(["has", "$type"])", false, {}, {}},
        {R"(["has", "$id"])", true, {}, {}},
        {R"(["in", "kind", "a"])", true, {"kind"}, {}},
        {R"(["==", ["get", "kind"], "x"])", true, {"kind"}, {}},
        {R"(["frobnicate", "class"])", false, {}, {"unsupported operator \"frobnicate\""}},
        {R"(["==", "a", "b", "c"])", false, {}, {}},
    };
    for (const auto& c : cases) {
        ExpressionParser parser;
        (void)parser.parseFilter(style_testing::json(c.filter));
        EXPECT_EQ(parser.featureDependent(), c.featureDependent) << c.filter;
        QStringList names = parser.propertyNames().values();
        names.sort();
        EXPECT_EQ(names, c.names) << c.filter;
        EXPECT_EQ(parser.warnings(), c.warnings) << c.filter;
    }
}

// Between stops a number comes out as a double; at or beyond the ends it is the stop's own value,
// so zoom 0 gives int:1. With base 2 at zoom 5 the share is (2^5 - 1) / (2^10 - 1) = 31 / 1023,
// which times 1023 is 31. A base that is no number falls back to linear.
TEST(StyleLegacyFunctions, StopsOverZoomAndProperties)
{
    // Texts cannot be blended: at zoom 6 the upper stop is already chosen, where an interval
    // function would still give the lower. Intervals include their start, so 9.99 gives "a" and 10
    // gives "b". In categorical stops the first of two equal keys wins, the reverse of match.
    struct Case {
        // Malformed stops are skipped, and with none left the default applies. The stop key "a"
        // counts as 0, so zoom 5 gives 1 + 0.5 * 4 = 3. An exponential type without stops gives
        // null despite its default, and an object with no function keys is returned as plain data.
        const char* function;
        // Also the input for functions without a property; identity then returns the zoom itself.
        double zoom;
        const char* props;
        const char* expected;
    } cases[] = {
        {R"({"stops": [[0, 1], [10, 5]]})", 5, "{}", "double:3"},
        {R"({"stops": [[0, 1], [10, 5]]})", 0, "{}", "int:1"},
        {R"({"stops": [[0, 1], [10, 5]]})", 20, "{}", "int:5"},
        {R"({"base": 2, "stops": [[0, 0], [10, 1023]]})", 5, "{}", "double:31"},
        {R"({"base": "x", "stops": [[0, 0], [10, 100]]})", 5, "{}", "double:50"},
        {R"({"stops": [[0, "#000000"], [10, "#ffffff"]]})", 5, "{}", "color:rgba(128,128,128,1.0)"},
        {R"({"stops": [[0, "a"], [10, "b"]]})", 6, "{}", "text:b"},
        {R"({"type": "interval", "property": "v", "stops": [[0, "a"], [10, "b"]], "default": "d"})", 0, R"({"v": 9.99})", "text:a"},
        {R"({"type": "interval", "property": "v", "stops": [[0, "a"], [10, "b"]], "default": "d"})", 0, R"({"v": 10})", "text:b"},
        {R"({"type": "interval", "property": "v", "stops": [[0, "a"], [10, "b"]], "default": "d"})", 0, "{}", "text:d"},
        {R"({"type": "interval", "property": "v", "stops": [[0, "a"], [10, "b"], [20, "c"]]})", 0, R"({"v": 15})", "text:b"},
        {R"({"type": "categorical", "property": "k", "stops": [[1, "first"], [1, "second"], ["x", "ex"]], "default": "d"})", 0, R"({"k": 1.0})",
         "text:first"},
        {R"({"type": "categorical", "property": "k", "stops": [[1, "first"], ["x", "ex"]], "default": "d"})", 0, R"({"k": "x"})", "text:ex"},
        {R"({"type": "categorical", "property": "k", "stops": [[1, "first"]], "default": "d"})", 0, R"({"k": "1"})", "text:d"},
        {R"({"type": "identity", "property": "k", "default": 7})", 0, R"({"k": "v"})", "text:v"},
        {R"({"type": "identity", "property": "k", "default": 7})", 0, "{}", "int:7"},
        {R"({"type": "identity"})", 13, "{}", "double:13"},
        {R"({"stops": [[0], "x"], "default": "d"})", 5, "{}", "text:d"},
        {R"({"stops": [["a", 1], [10, 5]]})", 5, "{}", "double:3"},
        {R"({"color": "red", "width": 2})", 5, "{}", "object:{color: red, width: 2}"},
        {R"({"type": "exponential", "default": 1})", 5, "{}", "null"},
    };
    for (const auto& c : cases) {
        Feature f;
        f.zoom = c.zoom;
        f.props = style_testing::properties(c.props);
        EXPECT_EQ(style_testing::evalText(c.function, f), c.expected) << c.function << " at " << c.zoom << " with " << c.props;
    }
}
