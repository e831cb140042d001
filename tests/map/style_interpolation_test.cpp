// Stops over an input: interpolate (linear, exponential, cubic-bezier), step, and blending.

#include "style_test_support.h"

#include "map_tiles/style/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace maps;
using style_testing::describe;
using style_testing::evalText;

namespace {

// Sets the zoom and leaves the rest of the feature at its defaults, so it suits expressions whose
// one input is ["zoom"].
std::string atZoom(const std::string& expression, double zoom)
{
    style_testing::Feature feature;
    feature.zoom = zoom;
    return evalText(expression, feature);
}

// The properties come as JSON text, and "{}" gives a feature on which ["get", "v"] finds nothing.
// The zoom stays at the feature's default.
std::string withInput(const std::string& expression, const char* props)
{
    style_testing::Feature feature;
    feature.props = style_testing::properties(props);
    return evalText(expression, feature);
}

} // namespace

TEST(StyleInterpolation, ZoomRamps)
{
    const std::string linear = R"(["interpolate", ["linear"], ["zoom"], 0, 0, 10, 100])";
    // With base 2 the share at zoom 5 is (2^5 - 1) / (2^10 - 1) = 31/1023, so a top stop of 1023
    // makes the result a whole 31.
    const std::string exponential = R"(["interpolate", ["exponential", 2], ["zoom"], 0, 0, 10, 1023])";
    const std::string baseOne = R"(["interpolate", ["exponential", 1], ["zoom"], 0, 0, 10, 100])";
    // Two stops share the input 5. At exactly 5 the first of them wins; above it the ramp runs
    // from "c" to "d", and as texts cannot be mixed the result switches halfway, at 7.5.
    const std::string repeated = R"(["interpolate", ["linear"], ["zoom"], 0, "a", 5, "b", 5, "c", 10, "d"])";
    // A curve name that is not known falls back to a linear ramp, so zoom 5 gives 50.
    const std::string unknownType = R"(["interpolate", ["smooth"], ["zoom"], 0, 0, 10, 100])";
    // The curve needs four numbers; with three the ramp is linear too, and zoom 2.5 gives 25.
    const std::string shortBezier = R"(["interpolate", ["cubic-bezier", 0.42, 0, 0.58], ["zoom"], 0, 0, 10, 100])";
    struct Case {
        const std::string& expression;
        double zoom;
        const char* expected;
    } cases[] = {
        {linear, 5, "double:50"},      {linear, -1, "double:0"},         {linear, 20, "double:100"},    {linear, 2.5, "double:25"},
        {exponential, 5, "double:31"}, {exponential, 10, "double:1023"}, {baseOne, 5, "double:50"},     {repeated, 5, "text:b"},
        {repeated, 7, "text:c"},       {repeated, 7.5, "text:d"},        {unknownType, 5, "double:50"}, {shortBezier, 2.5, "double:25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(atZoom(c.expression, c.zoom), c.expected) << c.expression << " at " << c.zoom;

    // A missing input makes the whole ramp null instead of taking the first stop, while the text
    // "4" counts as a number and gives 40.
    EXPECT_EQ(withInput(R"(["interpolate", ["linear"], ["get", "v"], 0, 0, 10, 100])", "{}"), "null");
    EXPECT_EQ(withInput(R"(["interpolate", ["linear"], ["get", "v"], 0, 0, 10, 100])", R"({"v": "4"})"), "double:40");
}

// A compiled ramp is evaluated over and over, at one zoom for many features and then at the next:
// each evaluation must follow its own input, as a freshly compiled ramp does.
TEST(StyleInterpolation, ACompiledRampFollowsItsInputFromOneEvaluationToTheNext)
{
    // The first ramp takes its input from the zoom but its outputs from the feature, so a result
    // remembered by zoom alone would be wrong for the next feature. The second has stops of
    // different kinds, and the third takes its input from the feature.
    const std::string ramps[] = {
        R"(["interpolate", ["exponential", 1.2], ["zoom"], 10, ["match", ["get", "k"], "big", 2, 0.5], 18, ["match", ["get", "k"], "big", 18, 8]])",
        R"(["interpolate", ["cubic-bezier", 0.42, 0, 0.58, 1], ["zoom"], 0, 0, 5, "#ff0000", 10, 100])",
        R"(["interpolate", ["linear"], ["get", "v"], 0, 0, 10, 100, 20, 150])",
    };
    // The list repeats a zoom at once, comes back to an earlier one, leaves the stops at either
    // end and holds 0 next to -0.0, which compare equal.
    const double zooms[] = {14.5, 14.5, 12, 14.5, 5, 17.25, 2.5, 2.5, 7.5, 0, -0.0, 15};
    // The last feature has no "k" and takes the fallback of "match". The values 5 and 15 fall
    // between different stops of the third ramp.
    const char* features[] = {R"({"k": "big", "v": 5})", R"({"k": "small", "v": 15})", R"({"v": 5})"};
    for (const std::string& ramp : ramps) {
        ExpressionParser parser;
        const Expr compiled = parser.parse(style_testing::json(ramp));
        for (const double zoom : zooms) {
            for (const char* props : features) {
                style_testing::Feature feature;
                feature.zoom = zoom;
                feature.props = style_testing::properties(props);
                const EvalContext context = feature.context();
                // The reference is parsed anew for this one evaluation, so it cannot carry
                // anything over from an earlier input.
                ExpressionParser freshParser;
                const Value fresh = freshParser.parse(style_testing::json(ramp))(context);
                EXPECT_EQ(describe(compiled(context)), describe(fresh)) << ramp << " at " << zoom << " with " << props;
                // evalNumber is a second way into the same compiled ramp and has to agree with
                // converting the general result to a number.
                EXPECT_EQ(compiled.evalNumber(context), toNumber(fresh)) << ramp << " at " << zoom << " with " << props;
            }
        }
    }
}

TEST(StyleInterpolation, CubicBezierEasing)
{
    const std::string easeInOut = R"(["interpolate", ["cubic-bezier", 0.42, 0, 0.58, 1], ["zoom"], 0, 0, 10, 1])";
    EXPECT_EQ(atZoom(easeInOut, 5), "double:0.5");
    // Ease-in-out is slow at the ends: below the straight line early, above it late.
    const double early = std::stod(atZoom(easeInOut, 2).substr(7));
    // substr(7) drops the seven characters of "double:", leaving std::stod just the number.
    const double late = std::stod(atZoom(easeInOut, 8).substr(7));
    EXPECT_LT(early, 0.2);
    EXPECT_GT(late, 0.8);
    // The control points (0.42, 0) and (0.58, 1) mirror each other about the middle, so the values
    // at 0.2 and 0.8 add up to 1.
    EXPECT_NEAR(early + late, 1.0, 1e-6);

    // The first four numbers are the two control points, x is the input and y the expected result.
    // The comparison allows 1e-5 because the solver approaches its answer in steps.
    struct Case {
        double x1, y1, x2, y2, x, y;
    } cases[] = {
        {0.42, 0, 0.58, 1, 0.5, 0.5}, {0, 0, 1, 1, 0.3, 0.3}, {0.25, 0.1, 0.25, 1, 0.5, 0.8024033877399112}, {0.25, 0.1, 0.25, 1, 0, 0},
        {0.25, 0.1, 0.25, 1, 1, 1},   {1, 0, 0, 1, 0.5, 0.5}, // a flat slope at the middle: Newton gives up, bisection finds it
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CubicBezier(c.x1, c.y1, c.x2, c.y2).solve(c.x), c.y, 1e-5) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " at " << c.x;
}

TEST(StyleInterpolation, Blending)
{
    const Value black(Color::black());
    const Value white(Color::fromBytes(255, 255, 255, 255));
    // Values that both read as numbers blend as numbers, so "0" and true give 0.5. Colour channels
    // round, 127.5 to 128, and are not weighted by alpha. Other pairs, lists of unequal length
    // included, keep the first value below 0.5 and take the second otherwise, which is also where
    // NaN lands.
    struct Case {
        Value a;
        Value b;
        double t;
        const char* expected;
    } cases[] = {
        {Value(0.0), Value(10.0), 0.25, "double:2.5"},
        {Value("0"), Value(true), 0.5, "double:0.5"},
        {black, white, 0.5, "color:rgba(128,128,128,1.0)"},
        {Value("#000000"), Value("rgba(255,255,255,0)"), 0.5, "color:rgba(128,128,128,0.5)"},
        {Value("a"), Value("b"), 0.49, "text:a"},
        {Value("a"), Value("b"), 0.5, "text:b"},
        {Value::array({Value(0.0), Value(0.0)}), Value::array({Value(10.0), Value(20.0)}), 0.5, "array:[5.0, 10.0]"},
        {Value::array({Value(0.0)}), Value::array({Value(10.0), Value(20.0)}), 0.4, "array:[0.0]"},
        {Value("a"), Value("b"), std::nan(""), "text:b"},
        {Value(), Value(1.0), 0.2, "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(interpolateValues(c.a, c.b, c.t)), c.expected) << describe(c.a) << " " << describe(c.b) << " " << c.t;
}

TEST(StyleInterpolation, ColourSpaceVariantsBlendLikeLinear)
{
    for (const char* op : {"interpolate-hcl", "interpolate-lab"}) {
        const std::string variant = std::string(R"([")") + op + R"(", ["linear"], ["zoom"], 0, "red", 10, "blue"])";
        const std::string plain = R"(["interpolate", ["linear"], ["zoom"], 0, "red", 10, "blue"])";
        for (double zoom : {0.0, 2.5, 5.0, 9.0})
            EXPECT_EQ(atZoom(variant, zoom), atZoom(plain, zoom)) << op << " at " << zoom;
    }
    // Red falls from 255 and blue rises to 255, so both are 127.5 halfway and round to 128.
    EXPECT_EQ(atZoom(R"(["interpolate", ["linear"], ["zoom"], 0, "red", 10, "blue"])", 5), "color:rgba(128,0,128,1.0)");
}

TEST(StyleInterpolation, Steps)
{
    // The first output has no input of its own and covers what lies below 5. A stop includes its
    // own input, so 5 gives "b" while 9.9 has not reached "c". A text or missing input also gives
    // the first output.
    const std::string step = R"(["step", ["get", "v"], "a", 5, "b", 10, "c"])";
    struct Case {
        const char* props;
        const char* expected;
    } cases[] = {
        {R"({"v": 4})", "text:a"},   {R"({"v": 5})", "text:b"}, {R"({"v": 9.9})", "text:b"}, {R"({"v": 10})", "text:c"}, {R"({"v": 1000})", "text:c"},
        {R"({"v": "x"})", "text:a"}, {"{}", "text:a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withInput(step, c.props), c.expected) << c.props;
    // Stop inputs are taken as written: an expression there counts as 0.
    EXPECT_EQ(atZoom(R"(["step", ["zoom"], "a", ["+", 5, 5], "b"])", 1), "text:b");
    // An unpaired last element is ignored.
    EXPECT_EQ(atZoom(R"(["step", ["zoom"], "a", 5, "b", 10])", 20), "text:b");
    // With no stops at all the first output holds at any zoom.
    EXPECT_EQ(atZoom(R"(["step", ["zoom"], "only"])", 20), "text:only");
}

TEST(StyleInterpolation, Denominators)
{
    // With base 2 the three gaps have the widths 2^10 - 1 = 1023, 0 and 2^2 - 1 = 3. The empty gap
    // gets 0 as its inverse, not infinity, so its factor is 0 as well.
    const std::vector<double> stops {0, 10, 10, 12};
    const auto inverse = inverseDenominators(stops, 2);
    ASSERT_EQ(inverse.size(), 3u);
    EXPECT_DOUBLE_EQ(inverse[0], 1.0 / 1023);
    EXPECT_EQ(inverse[1], 0.0);
    EXPECT_DOUBLE_EQ(inverse[2], 1.0 / 3);
    // The factor is (2^5 - 1) times the prepared inverse 1/1023.
    EXPECT_DOUBLE_EQ(intervalFactor(stops, 0, &inverse, 5, 2), 31.0 / 1023);
    EXPECT_EQ(intervalFactor(stops, 1, &inverse, 10, 2), 0.0);
    EXPECT_EQ(intervalFactor(stops, 1, nullptr, 10, 1), 0.0);
    // Without prepared inverses the factor is worked out on the spot; base 1 is linear, so 11
    // between 10 and 12 gives 0.5.
    EXPECT_DOUBLE_EQ(intervalFactor(stops, 2, nullptr, 11, 1), 0.5);
}
