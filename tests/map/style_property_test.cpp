// Style properties: constants, zoom-only memory, feature values and defaults per kind.

#include "style_test_support.h"

#include "map_tiles/style/style_property.h"

#include <gtest/gtest.h>

using namespace maps;

namespace {

// An expression that counts its evaluations, to see what the zoom memory saves.
class CountingNode final : public ExprNode {
public:
    // The counter belongs to the test and has to outlive the node and the property that holds it.
    explicit CountingNode(int* count)
        : m_count(count)
    {
    }
    // Returning twice the zoom shows which zoom a remembered result was computed for: 10 belongs
    // to zoom 5 and 12 to zoom 6.
    Value eval(const EvalContext& context) const override
    {
        ++*m_count;
        return Value(context.zoom() * 2);
    }

private:
    // A pointer lets the const eval count, and lets the test set the count back while the node
    // lives on.
    int* m_count;
};

// Goes through parseForProperty, whose result also tells the property whether the expression
// depends on the zoom alone.
template <typename Prop>
Prop fromText(const std::string& expression, typename Prop::Type fallback)
{
    ExpressionParser parser;
    return Prop::fromExpression(parser.parseForProperty(style_testing::json(expression)), std::move(fallback));
}

EvalContext featureContext(const ValueMap& props)
{
    return EvalContext(10, props, QStringLiteral("Point"));
}

} // namespace

TEST(StyleProperties, ConstantsEvaluateNothing)
{
    const DoubleProp width = DoubleProp::constant(3.5);
    EXPECT_TRUE(width.isConstant());
    EXPECT_EQ(width.eval(EvalContext(1)), 3.5);
    EXPECT_EQ(width.eval(EvalContext(20)), 3.5);
    const ColorProp color = ColorProp::constant(Color::black());
    EXPECT_EQ(color.eval(EvalContext(0)), Color::black());
    const StringListProp fonts = StringListProp::constant({"Noto Sans Regular"});
    EXPECT_EQ(fonts.eval(EvalContext(0)), QStringList {"Noto Sans Regular"});
}

TEST(StyleProperties, ZoomOnlyValuesAreComputedOncePerZoom)
{
    int count = 0;
    // The flag beside the expression declares it zoom-only by hand; the property trusts it and
    // does not look into the node.
    const DoubleProp prop = DoubleProp::fromExpression({makeExpr<CountingNode>(&count), true}, 0);
    EXPECT_EQ(prop.eval(EvalContext(5)), 10);
    EXPECT_EQ(prop.eval(EvalContext(5)), 10);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(prop.eval(EvalContext(6)), 12);
    EXPECT_EQ(count, 2);
    // Zoom 6 is already remembered, yet evalUncached computes it again, so the count rises to 3.
    EXPECT_EQ(prop.evalUncached(EvalContext(6)), 12);
    EXPECT_EQ(count, 3);

    // The same expression marked as reading feature data is evaluated every time.
    count = 0;
    const DoubleProp perFeature = DoubleProp::fromFeatureExpression(makeExpr<CountingNode>(&count), 0);
    (void)perFeature.eval(EvalContext(5));
    (void)perFeature.eval(EvalContext(5));
    EXPECT_EQ(count, 2);

    // A zoom ramp parsed from a style is zoom-only; a property read is not.
    EXPECT_TRUE(fromText<DoubleProp>(R"(["interpolate", ["linear"], ["zoom"], 0, 1, 10, 2])", 0).zoomOnly());
    EXPECT_FALSE(fromText<DoubleProp>(R"(["get", "w"])", 0).zoomOnly());
}

TEST(StyleProperties, ResultsOfTheWrongKindGiveTheDefault)
{
    const ValueMap props = style_testing::properties(R"({"w": 4, "name": "Kadıköy"})");
    const EvalContext context = featureContext(props);

    // A missing property and a text that is no number both give the default, here 1.5, which
    // differs from the real value 4.
    EXPECT_EQ(fromText<DoubleProp>(R"(["get", "w"])", 1).eval(context), 4);
    EXPECT_EQ(fromText<DoubleProp>(R"(["get", "missing"])", 1.5).eval(context), 1.5);
    EXPECT_EQ(fromText<DoubleProp>(R"(["get", "name"])", 1.5).eval(context), 1.5);

    EXPECT_EQ(fromText<ColorProp>(R"(["literal", "not a colour"])", Color::black()).eval(context), Color::black());
    // A list of three numbers is read as a colour, so the black default is not used.
    EXPECT_EQ(fromText<ColorProp>(R"(["literal", [0, 0, 255]])", Color::black()).eval(context), Color::fromBytes(255, 0, 0, 255));

    // The result 0 is converted to false. The default is true here, so a fallback would show.
    EXPECT_FALSE(fromText<BoolProp>(R"(["-", 2, 2])", true).eval(context));
    EXPECT_TRUE(fromText<BoolProp>(R"(["get", "missing"])", true).eval(context));

    // A number becomes text without a decimal part, "3" and not "3.0".
    EXPECT_EQ(fromText<StringProp>(R"(["+", 1, 2])", "d").eval(context), QStringLiteral("3"));
    EXPECT_EQ(fromText<StringProp>(R"(["get", "missing"])", "d").eval(context), QStringLiteral("d"));
    EXPECT_EQ(fromText<StringProp>(R"(["get", "name"])", "d").evalUncached(context), QStringLiteral("Kadıköy"));

    const QStringList fonts {"Default"};
    // A lone text becomes a list of one and numbers inside a list become texts, but a lone number
    // is no list and gives the default.
    EXPECT_EQ(fromText<StringListProp>(R"(["literal", "One"])", fonts).eval(context), QStringList {"One"});
    EXPECT_EQ(fromText<StringListProp>(R"(["literal", [1, "a"]])", fonts).eval(context), (QStringList {"1", "a"}));
    EXPECT_EQ(fromText<StringListProp>("5", fonts).eval(context), fonts);

    const QList<double> dashes {2, 2};
    // The text "2" counts as 2, but one item that is no number rejects the whole list instead of
    // being left out. A text such as "1,2" is not split.
    EXPECT_EQ(fromText<NumListProp>(R"(["literal", [1, "2"]])", dashes).eval(context), (QList<double> {1, 2}));
    EXPECT_EQ(fromText<NumListProp>(R"(["literal", [1, "a"]])", dashes).eval(context), dashes);
    EXPECT_EQ(fromText<NumListProp>(R"("1,2")", dashes).eval(context), dashes);

    // A list property the style does not set always gives its default.
    const NumListProp unset = NumListProp::fromExpression({constExpr(Value()), true}, dashes);
    EXPECT_EQ(unset.eval(context), dashes);
}
