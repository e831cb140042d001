// Numbers and colours asked of an expression directly (the way paint properties read them) must
// be exactly what converting its value gives, for every node kind and every feature; and label
// lookups of "match" and literal "in" must give the same answers with a few labels as with many.

#include "style_test_support.h"

#include "map_tiles/style/style_property.h"

#include <gtest/gtest.h>

using namespace maps;
using style_testing::Feature;

namespace {

// Two results are compared as text so that NaN agrees with NaN, which it would not as a double,
// and an absent number becomes "none" and stays apart from 0.
std::string describeNumber(const std::optional<double>& number)
{
    return number ? numberText(*number).toStdString() : "none";
}

// The colour goes through its text form, where the channels are whole numbers from 0 to 255, so a
// difference too small to change that text does not fail a test.
std::string describeColor(const std::optional<Color>& color)
{
    return color ? toStringValue(Value(*color)).toStdString() : "none";
}

// The text must be JSON, so a string expression needs its own quotes inside the raw literal. The
// parser ends with this call while the returned expression goes on being evaluated.
Expr compile(const std::string& text)
{
    ExpressionParser parser;
    return parser.parse(style_testing::json(text));
}

} // namespace

// Runs 36 expressions against 6 features at 3 zooms, 648 combinations. It holds no expected values
// of its own: the plain evaluation followed by toNumber or toColor is the reference, so a wrong
// conversion shared by both ways is for the value tests to catch.
TEST(StyleTypedEvaluation, NumbersAndColoursAgreeWithConvertingTheValue)
{
    // Several entries change the kind of their result with the feature: the first "match" gives a
    // colour for "a", the number 3 for "b", the numeric text "12" for "c" and a useless word
    // otherwise. Entries that contain a parenthesis followed by a quote need the x delimiter, or
    // the raw string would end early.
    const char* expressions[] = {
        "5",
        R"("5")",
        R"(" 7.5 ")",
        R"("#abc")",
        R"("Red")",
        R"x("rgba(10, 20, 30, 0.5)")x",
        R"("not a colour")",
        "true",
        R"(["literal", [255, 0, 0]])",
        R"(["get", "n"])",
        R"(["get", "t"])",
        R"(["get", "c"])",
        R"(["get", "missing"])",
        R"(["zoom"])",
        R"(["match", ["get", "t"], "a", "#ff0000", "b", 3, "c", "12", "nothing"])",
        R"(["match", ["get", "n"], [1, 2], "#00ff00", 3, ["get", "c"], "blue"])",
        R"(["match", ["+", ["get", "n"], 0], 2, 20, 30])",
        R"(["case", ["==", ["get", "t"], "a"], "#123456", ["get", "n"], ["get", "t"], "x"])",
        R"(["step", ["get", "n"], "#000", 2, "#fff", 3, 9])",
        R"(["step", ["get", "t"], 1, 2, 5])",
        R"(["interpolate", ["linear"], ["get", "n"], 1, 10, 3, 30])",
        R"(["interpolate", ["linear"], ["get", "n"], 1, "10", 3, "30"])",
        R"(["interpolate", ["exponential", 2], ["zoom"], 0, 1, 20, 5])",
        R"(["interpolate", ["linear"], ["get", "n"], 1, "#000000", 3, "#ffffff"])",
        R"(["interpolate", ["linear"], ["get", "n"], 1, 5, 3, "#ffffff"])",
        R"(["interpolate", ["linear"], ["get", "n"], 1, ["literal", [0, 10]], 3, ["literal", [10, 20]]])",
        R"(["interpolate", ["linear"], ["get", "t"], 1, 5, 3, 7])",
        R"(["interpolate", ["linear"], ["get", "n"], 1, -1e308, 3, 1e308])",
        R"(["+", 2, ["/", ["get", "n"], 10]])",
        R"(["*", 1e308, 10])",
        R"(["max"])",
        R"(["-", ["get", "t"], 1])",
        R"(["/", 1, 0])",
        R"(["coalesce", ["get", "missing"], "#0000ff"])",
        R"(["let", "v", ["get", "n"], ["var", "v"]])",
        R"(["to-color", ["get", "c"]])",
    };
    // The values of "n" fall on the stop at 2, between stops (2.5), on the end stops 3 and 1, and
    // below the first one (-4). "t" is also a numeric text and a boolean, and the last feature has
    // no properties, so lookups of missing keys are covered.
    const char* features[] = {
        R"({"n": 2, "t": "a", "c": "#ff8800"})",
        R"x({"n": 2.5, "t": "b", "c": "rgb(1, 2, 3)"})x",
        R"({"n": 3, "t": "c", "c": "nonsense"})",
        R"({"n": 1, "t": "12"})",
        R"({"n": -4, "t": true})",
        R"({})",
    };
    for (const char* text : expressions) {
        // Compiled once and reused for the 18 feature and zoom pairs, so a result that leaked from
        // one evaluation into the next would show up as a mismatch.
        const Expr expr = compile(text);
        for (const char* props : features) {
            // 0 and 20 are the end stops of the exponential interpolation over zoom, and 7.3 lies
            // between them.
            for (const double zoom : {0.0, 7.3, 20.0}) {
                Feature feature;
                feature.props = style_testing::properties(props);
                feature.zoom = zoom;
                // The feature is a named local because the context refers to its property map; it
                // has to live until the checks below are done.
                const EvalContext context = feature.context();
                const Value value = expr(context);
                EXPECT_EQ(describeNumber(expr.evalNumber(context)), describeNumber(toNumber(value)))
                    << text << " with " << props << " at zoom " << zoom;
                // Colours are asked of numeric expressions too, and numbers of colour expressions:
                // for "5" both ways must agree that there is no colour.
                EXPECT_EQ(describeColor(expr.evalColor(context)), describeColor(toColor(value))) << text << " with " << props << " at zoom " << zoom;
            }
        }
    }
}

// Filters ask for a truth: every node must give what converting its value gives.
TEST(StyleTypedEvaluation, TruthsAgreeWithConvertingTheValue)
{
    // Most of these do not yield a boolean, so the truth has to come from the value's kind:
    // subtracting 2 from "n" gives 0, which is false, for the first feature and 0.5, which is
    // true, for the second.
    const char* expressions[] = {
        "0",
        R"("")",
        R"(["get", "n"])",
        R"(["get", "t"])",
        R"(["get", "missing"])",
        R"(["!", ["get", "n"]])",
        R"(["==", ["get", "t"], "a"])",
        R"(["!=", ["get", "n"], 2])",
        R"(["==", ["+", ["get", "n"], 0], 2])",
        R"(["<", ["get", "n"], 3])",
        R"([">=", 2, ["get", "n"]])",
        R"(["<", ["get", "t"], ["get", "c"]])",
        R"(["all", ["get", "n"], ["get", "t"]])",
        R"(["any", ["get", "missing"], ["==", ["get", "t"], "b"]])",
        R"(["in", ["get", "t"], ["literal", ["a", "c"]]])",
        R"(["in", ["get", "t"], "abc"])",
        R"(["has", "c"])",
        R"(["case", ["get", "n"], ["get", "t"], false])",
        R"(["match", ["get", "t"], "a", 0, "b", ["get", "n"], ["get", "c"]])",
        R"(["step", ["get", "n"], false, 2, true, 3, 0])",
        R"(["coalesce", ["get", "missing"], ["get", "t"]])",
        R"(["-", ["get", "n"], 2])",
        R"(["interpolate", ["linear"], ["get", "n"], 1, 0, 3, 1])",
    };
    // Unlike the features of the test above, these include 0 and empty texts, the values that
    // exist but count as false.
    const char* features[] = {
        R"({"n": 2, "t": "a", "c": "#ff8800"})",
        R"x({"n": 2.5, "t": "b", "c": "rgb(1, 2, 3)"})x",
        R"({"n": 3, "t": "c", "c": ""})",
        R"({"n": 0, "t": ""})",
        R"({"n": -4, "t": true})",
        R"({})",
    };
    for (const char* text : expressions) {
        const Expr expr = compile(text);
        for (const char* props : features) {
            // The zoom keeps its default here, since none of the expressions in this list reads
            // it.
            Feature feature;
            feature.props = style_testing::properties(props);
            const EvalContext context = feature.context();
            // A truth cannot be absent, so the two booleans are compared directly, without a text
            // helper.
            EXPECT_EQ(expr.evalBoolean(context), toBoolean(expr(context))) << text << " with " << props;
        }
    }
}

TEST(StyleTypedEvaluation, PropertiesReadTheBranchTakenAndFallBackOnUnusableResults)
{
    ExpressionParser parser;
    // Two fallbacks are in play. The last "match" argument, blue, answers when no label fits;
    // black, the property's default, answers when the chosen branch gives something that is no
    // colour.
    const auto color = ColorProp::fromFeatureExpression(
        parser.parse(style_testing::json(R"(["match", ["get", "k"], "park", "#00ff00", "bad", "no colour", "#0000ff"])")), Color::black());
    // The defaults differ from the "match" fallbacks (9 against 1.5) so that a row shows which of
    // the two was used.
    const auto width = DoubleProp::fromFeatureExpression(
        parser.parse(style_testing::json(R"(["match", ["get", "k"], "park", ["*", 2, ["get", "w"]], "bad", "wide", 1.5])")), 9);
    struct Row {
        const char* props;
        Color color;
        double width;
    };
    // fromBytes takes alpha first, so (255, 0, 255, 0) is opaque green. The first width is 2 * 4 =
    // 8. A feature without "k" takes the "match" fallback, not the property's default.
    const Row rows[] = {
        {R"({"k": "park", "w": 4})", Color::fromBytes(255, 0, 255, 0), 8},
        {R"({"k": "park"})", Color::fromBytes(255, 0, 255, 0), 9}, // a missing width: the default
        {R"({"k": "bad"})", Color::black(), 9}, // neither a colour nor a number: the defaults
        {R"({"k": "other"})", Color::fromBytes(255, 0, 0, 255), 1.5},
        {R"({})", Color::fromBytes(255, 0, 0, 255), 1.5},
    };
    for (const Row& row : rows) {
        Feature feature;
        feature.props = style_testing::properties(row.props);
        EXPECT_EQ(color.eval(feature.context()), row.color) << row.props;
        EXPECT_EQ(width.eval(feature.context()), row.width) << row.props;
    }
}

// A few labels are compared in place and many are hashed: both must find the same labels, with
// 2 and 2.0 as one label, the text "2" apart, and a repeated label taking its later output.
TEST(StyleTypedEvaluation, MatchAndLiteralSetsFindLabelsAlikeWithFewAndManyLabels)
{
    // With the six fixed labels, "x" among them twice, the rounds give "match" 6, 8 and 46 labels;
    // the literal set has 3, 5 and 43 members.
    for (const int extra : {0, 2, 40}) {
        std::string labels;
        std::string members;
        for (int i = 0; i < extra; ++i) {
            // A label with its output, ending in a comma because the fixed labels follow. The
            // members below start with a comma instead, because they come after the fixed ones.
            labels += R"("filler)" + std::to_string(i) + R"(", "f", )";
            members += R"(, "filler)" + std::to_string(i) + R"(")";
        }
        // "x" first appears in the group with "y" and then alone. The later output must replace it
        // for "x" without disturbing "y", which still gives "letters".
        const std::string match = R"(["match", ["get", "k"], )" + labels
                                  + R"(2, "two", "2", "text two", ["x", "y"], "letters", "x", "later x", true, "yes", "fallback"])";
        const std::string in = R"(["in", ["get", "k"], ["literal", [2, "x", true)" + members + "]]]";
        // Here the value looked up is the result of a sum, not a property read straight from the
        // feature; 2 + 0 must still find the member 2.
        const std::string computedIn = R"(["in", ["+", ["get", "k"], 0], ["literal", [2, "x", true)" + members + "]]]";
        struct Row {
            const char* props;
            const char* matched;
            const char* inSet;
        };
        // The expected text starts with the kind of the value. The number 1 must not find the
        // label true, and "X" must not find "x".
        const Row rows[] = {
            {R"({"k": 2})", "text:two", "bool:true"},         {R"({"k": 2.0})", "text:two", "bool:true"},
            {R"({"k": "2"})", "text:text two", "bool:false"}, {R"({"k": "x"})", "text:later x", "bool:true"},
            {R"({"k": "y"})", "text:letters", "bool:false"},  {R"({"k": true})", "text:yes", "bool:true"},
            {R"({"k": 1})", "text:fallback", "bool:false"},   {R"({"k": "X"})", "text:fallback", "bool:false"},
            {R"({})", "text:fallback", "bool:false"},
        };
        for (const Row& row : rows) {
            Feature feature;
            feature.props = style_testing::properties(row.props);
            EXPECT_EQ(style_testing::evalText(match, feature), row.matched) << extra << " extra labels, " << row.props;
            EXPECT_EQ(style_testing::evalText(in, feature), row.inSet) << extra << " extra labels, " << row.props;
        }
        Feature two;
        two.props = style_testing::properties(R"({"k": 2})");
        EXPECT_EQ(style_testing::evalText(computedIn, two), "bool:true") << extra << " extra labels";
        // "filler1" exists from two extra labels on, so the round without extras has nothing to
        // look up.
        if (extra > 0) {
            Feature filler;
            filler.props = style_testing::properties(R"({"k": "filler1"})");
            EXPECT_EQ(style_testing::evalText(match, filler), "text:f") << extra << " extra labels";
            EXPECT_EQ(style_testing::evalText(in, filler), "bool:true") << extra << " extra labels";
        }
    }
}
