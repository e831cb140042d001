// The expression language, one table per operator family: each row is an expression, the
// feature it is evaluated for, and the exact result (kind and text form).

#include "style_test_support.h"

#include <gtest/gtest.h>

using namespace maps;
using style_testing::evalText;
using style_testing::Feature;

namespace {

// One table line: the expected text holds the result's kind, a colon and its value, so int:1 and
// double:1 are different outcomes.
struct Row {
    const char* expression;
    const char* expected;
    const char* props = "{}";
};

// Builds a new Feature per row, so properties do not carry over from one row to the next.
void checkTable(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        Feature feature;
        feature.props = style_testing::properties(row.props);
        EXPECT_EQ(evalText(row.expression, feature), row.expected) << row.expression << " with " << row.props;
    }
}

struct Compiled {
    // Must stay declared before expr: members are initialised in declaration order, and expr's
    // initialiser calls parser.parse. Keeping it also lets a test read warnings and recorded names
    // afterwards.
    ExpressionParser parser;
    Expr expr;
    explicit Compiled(const std::string& text)
        : expr(parser.parse(style_testing::json(text)))
    {
    }
};

} // namespace

// Bindings of one let do not see each other: y bound to var x gives null, while a nested let
// shadows the outer x and gives 2. A let with nothing but a body returns the body's value, here 3.
TEST(StyleExpressions, DataAccessAndVariables)
{
    // A third argument to get or has replaces the feature as the place to look; when it is no
    // object the answer is null or false. has asks for presence, so a property stored as null
    // still gives true. Properties keep their int or double kind, whereas arithmetic gives a
    // double.
    checkTable({
        {R"(["literal", [1, 2.5, "a"]])", "array:[1, 2.5, a]"},
        {R"(["literal", {"k": 1}])", "object:{k: 1}"},
        {R"(["literal"])", "null"},
        {R"(["get", "height"])", "int:10", R"({"height": 10})"},
        {R"(["get", "height"])", "double:10.5", R"({"height": 10.5})"},
        {R"(["get", "missing"])", "null", R"({"height": 10})"},
        {R"(["get", ["concat", "na", "me"]])", "text:x", R"({"name": "x"})"},
        {R"(["get", "k", ["literal", {"k": "v"}]])", "text:v"},
        {R"(["get", "k", ["literal", [1]]])", "null"},
        {R"(["has", "name"])", "bool:true", R"({"name": null})"},
        {R"(["has", "name"])", "bool:false"},
        {R"(["has", "k", ["literal", {"k": 0}]])", "bool:true"},
        {R"(["has", "k", "text"])", "bool:false"},
        {R"(["properties"])", "object:{a: 1, b: x}", R"({"a": 1, "b": "x"})"},
        {R"(["zoom"])", "double:10"},
        {R"(["let", "x", 2, ["*", ["var", "x"], 3]])", "double:6"},
        {R"(["let", "x", 2, "y", ["var", "x"], ["var", "y"]])", "null"},
        {R"(["let", "x", 1, ["let", "x", 2, ["var", "x"]]])", "double:2"},
        {R"(["let", ["+", 1, 2]])", "double:3"},
        {R"(["var", "nothing"])", "null"},
        {R"(["var"])", "null"},
    });

    Feature feature;
    feature.geometryType = QStringLiteral("LineString");
    feature.id = Value(qint64(77));
    EXPECT_EQ(evalText(R"(["geometry-type"])", feature), "text:LineString");
    EXPECT_EQ(evalText(R"(["id"])", feature), "int:77");
    EXPECT_EQ(evalText(R"(["id"])"), "null");
}

// The parser notes what an expression reads while compiling it. A name known at that point is
// listed; a computed one, as in get of concat, cannot be, so the parser asks for the whole
// property set instead. id and geometry-type depend on the feature but need no property.
TEST(StyleExpressions, WhatTheParserRecords)
{
    // get with its own object argument does not touch the feature, so the flag stays false and the
    // name unlisted. Stops without a property run over zoom and record nothing either.
    struct Case {
        const char* expression;
        bool featureDependent;
        bool needsAll;
        QStringList names;
    } cases[] = {
        {R"(["zoom"])", false, false, {}},
        {R"(["get", "a"])", true, false, {"a"}},
        {R"(["has", "b"])", true, false, {"b"}},
        {R"(["get", ["concat", "a"]])", true, true, {}},
        {R"(["get"])", true, true, {}},
        {R"(["get", "a", ["literal", {}]])", false, false, {}},
        {R"(["properties"])", true, true, {}},
        {R"(["id"])", true, false, {}},
        {R"(["geometry-type"])", true, false, {}},
        {R"(["let", "v", ["zoom"], ["var", "v"]])", false, false, {}},
        {R"({"property": "rank", "stops": [[0, 1]]})", true, false, {"rank"}},
        {R"({"stops": [[0, 1], [10, 2]]})", false, false, {}},
        {R"({"type": "identity", "property": "p"})", true, false, {"p"}},
    };
    for (const auto& c : cases) {
        Compiled compiled(c.expression);
        EXPECT_EQ(compiled.parser.featureDependent(), c.featureDependent) << c.expression;
        EXPECT_EQ(compiled.parser.needsAllProperties(), c.needsAll) << c.expression;
        QStringList names = compiled.parser.propertyNames().values();
        // Makes the comparison independent of the order in which the parser returns the names.
        names.sort();
        EXPECT_EQ(names, c.names) << c.expression;
    }

    // Shared by several parse calls, as for the properties of one layer: zoomOnly describes the
    // single call, while featureDependent adds up over the calls.
    ExpressionParser parser;
    (void)parser.parse(style_testing::json(R"(["get", "a"])"));
    EXPECT_TRUE(parser.parseForProperty(style_testing::json(R"(["interpolate", ["linear"], ["zoom"], 0, 1, 10, 2])")).zoomOnly);
    EXPECT_FALSE(parser.parseForProperty(style_testing::json(R"(["get", "b"])")).zoomOnly);
    // The flag of the layer stays set after a zoom-only property.
    EXPECT_TRUE(parser.parseForProperty(style_testing::json(R"(["zoom"])")).zoomOnly);
    EXPECT_TRUE(parser.featureDependent());
}

// Equality is strict about kind but not about int against double: 1 equals 1.0, yet the text "1"
// does not equal 1. Arrays are unequal even with the same content. In conditions null counts as
// false, while 1 and a non-empty text count as true.
TEST(StyleExpressions, LogicComparisonAndChoice)
{
    // Two texts are ordered as texts, so "9" < "10" is false; if one side is a number, a numeric
    // text is converted, so "9" < 10 is true. A missing value gives false whichever side it is on,
    // which means that < cannot be replaced by a negated >=.
    checkTable({
        {R"(["!", true])", "bool:false"},
        {R"(["!"])", "bool:true"},
        {R"(["!", ["get", "x"]])", "bool:true"},
        {R"(["==", 1, ["get", "n"]])", "bool:true", R"({"n": 1})"},
        {R"(["==", ["get", "n"], 1])", "bool:true", R"({"n": 1.0})"},
        {R"(["==", ["get", "n"], 1])", "bool:false", R"({"n": "1"})"},
        {R"(["==", ["get", "n"], null])", "bool:true"},
        {R"(["!=", ["get", "n"], "a"])", "bool:true", R"({"n": "b"})"},
        {R"(["!=", ["get", "n"], "a"])", "bool:false", R"({"n": "a"})"},
        {R"(["==", ["literal", [1]], ["literal", [1]]])", "bool:false"},
        {R"(["==", ["+", 1, 1], 2])", "bool:true"},
        {R"(["<", "a", "b"])", "bool:true"},
        {R"(["<", 2, "10"])", "bool:true"},
        {R"([">", "abc", 1])", "bool:false"},
        {R"(["<=", ["get", "missing"], 1])", "bool:false"},
        {R"([">", 3, ["get", "n"]])", "bool:true", R"({"n": 2})"},
        {R"(["<", 3, ["get", "n"]])", "bool:false", R"({"n": 2})"},
        {R"(["<", "b", ["get", "t"]])", "bool:true", R"({"t": "c"})"},
        {R"([">=", ["get", "t"], "b"])", "bool:false", R"({"t": "a"})"},
        {R"(["<", ["get", "n"], 10])", "bool:true", R"({"n": "9"})"},
        {R"(["<", ["get", "t"], "10"])", "bool:false", R"({"t": "9"})"},
        {R"([">=", 1, ["get", "missing"]])", "bool:false"},
        {R"([">=", 3, 3, ["collator", {}]])", "bool:true"},
        {R"(["all"])", "bool:true"},
        {R"(["any"])", "bool:false"},
        {R"(["all", true, null])", "bool:false"},
        {R"(["all", true, 1, "x"])", "bool:true"},
        {R"(["any", null, 0, "x"])", "bool:true"},
        {R"(["any", null, false])", "bool:false"},
        {R"(["case", false, "a", null, "b", "c"])", "text:c"},
        {R"(["case", false, "a", true, "b", "c"])", "text:b"},
        {R"(["case", false, "a"])", "null"},
        {R"(["coalesce", null, ["get", "x"], "y", "z"])", "text:y"},
        {R"(["coalesce"])", "null"},
    });
}

// Labels compare like ==, so 2.0 finds the label 2 but the text "2" does not. With a repeated
// label the last one wins: "a" gives "later" and not "letter".
TEST(StyleExpressions, Match)
{
    const char* byClass = R"(["match", ["get", "c"], [1, 2], "small", 3, "three", "a", "letter", "a", "later", "other"])";
    checkTable({
        {byClass, "text:small", R"({"c": 2.0})"},
        {byClass, "text:small", R"({"c": 1})"},
        {byClass, "text:other", R"({"c": "2"})"},
        {byClass, "text:three", R"({"c": 3})"},
        {byClass, "text:later", R"({"c": "a"})"},
        {byClass, "text:other", R"({"c": 2.5})"},
        {byClass, "text:other"},
        {R"(["match", "x", "x", "y", "z", "fallback"])", "text:y"},
        {R"(["match", true, true, "yes", "no"])", "text:yes"},
    });
    Compiled tooShort(R"(["match", 1, 2])");
    EXPECT_EQ(style_testing::describe(tooShort.expr(EvalContext(0))), "null");
    EXPECT_EQ(tooShort.parser.warnings(), QStringList {"match needs input and fallback"});
}

// Positions past the end or below zero do not raise and do not count from the end: at gives null,
// slice an empty text or list. A fractional index is cut, so 1.9 reads element 1, which is 20. A
// null start counts as 0.
TEST(StyleExpressions, ArraysAndTexts)
{
    // Lengths are in UTF-16 units, so the emoji counts as 2. A number sought in a text is turned
    // into text first. A plain 5 cannot be searched and gives false or -1, but slice and length
    // answer it with null.
    checkTable({
        {R"(["in", "b", "abc"])", "bool:true"},
        {R"(["in", "d", "abc"])", "bool:false"},
        {R"(["in", 2, ["literal", [1, 2, 3]]])", "bool:true"},
        {R"(["in", ["get", "c"], ["literal", ["a", 2]]])", "bool:true", R"({"c": 2.0})"},
        {R"(["in", ["get", "c"], ["literal", ["a", 2]]])", "bool:false", R"({"c": "2"})"},
        {R"(["in", 1, ["get", "list"]])", "bool:true", R"({"list": [3, 1.0]})"},
        {R"(["in", 1, 5])", "bool:false"},
        {R"(["in", 1, "a1b"])", "bool:true"},
        {R"(["index-of", "c", "abc"])", "int:2"},
        {R"(["index-of", "z", "abc"])", "int:-1"},
        {R"(["index-of", 2, ["literal", [1, 2.0, 2]]])", "int:1"},
        {R"(["index-of", 1, 5])", "int:-1"},
        {R"(["at", 1.9, ["literal", [10, 20, 30]]])", "int:20"},
        {R"(["at", 3, ["literal", [10, 20, 30]]])", "null"},
        {R"(["at", -1, ["literal", [10, 20, 30]]])", "null"},
        {R"(["at", 0, "abc"])", "null"},
        {R"(["slice", "abcdef", 2, 4])", "text:cd"},
        {R"(["slice", "abcdef", 2])", "text:cdef"},
        {R"(["slice", "abcdef", -1])", "text:"},
        {R"(["slice", "abcdef", 7])", "text:"},
        {R"(["slice", "abcdef", 4, 2])", "text:"},
        {R"(["slice", "abcdef", 1, 100])", "text:bcdef"},
        {R"(["slice", "abcdef", null, 2])", "text:ab"},
        {R"(["slice", "abcdef", 1e300])", "text:"},
        {R"(["slice", ["literal", [1, 2, 3]], 1])", "array:[2, 3]"},
        {R"(["slice", ["literal", [1, 2, 3]], 5])", "array:[]"},
        {R"(["slice", 5, 1])", "null"},
        {R"(["length", "ağaç"])", "int:4"},
        {R"(["length", "😀"])", "int:2"},
        {R"(["length", ["literal", [1, 2]]])", "int:2"},
        {R"(["length", 5])", "null"},
    });
}

// The "to-" forms convert, trying their arguments in turn: to-number fails on "abc" and takes true
// as 1. With nothing convertible to-number gives 0, but to-color gives null. Typed forms such as
// number do not convert; they pick the first argument that already has the kind, so "1" is passed
// over for 4.
TEST(StyleExpressions, ConversionsAndTypes)
{
    checkTable({
        {R"(["to-string", 3])", "text:3"},
        {R"(["to-string", 0.1])", "text:0.1"},
        {R"(["to-string", ["rgb", 255, 0, 0]])", "text:rgba(255,0,0,1.0)"},
        {R"(["to-string", null])", "text:"},
        {R"(["to-number", "abc", true])", "double:1"},
        {R"(["to-number", "abc"])", "double:0"},
        {R"(["to-number", " 7 "])", "double:7"},
        {R"(["to-boolean", ""])", "bool:false"},
        {R"(["to-boolean", "false"])", "bool:true"},
        {R"(["to-color", "nope", "#f00"])", "color:rgba(255,0,0,1.0)"},
        {R"(["to-color", "nope"])", "null"},
        {R"(["typeof", ["literal", {}]])", "text:object"},
        {R"(["typeof", ["rgb", 0, 0, 0]])", "text:color"},
        {R"(["typeof", null])", "text:null"},
        {R"(["typeof", 1])", "text:number"},
        {R"(["typeof", "1"])", "text:string"},
        {R"(["typeof", ["literal", []]])", "text:array"},
        {R"(["typeof", false])", "text:boolean"},
        {R"(["string", 1, "a", "b"])", "text:a"},
        {R"(["string", 1])", "null"},
        {R"(["number", "1", ["get", "n"]])", "int:4", R"({"n": 4})"},
        {R"(["boolean", 0, false])", "bool:false"},
        {R"(["object", ["literal", {"a": 1}]])", "object:{a: 1}"},
        {R"(["array", "x", ["literal", [1]]])", "array:[1]"},
    });
}

// null adds nothing to a concat, and format drops its style objects and joins the texts. Case
// mapping ignores Turkish rules: "istanbul" gets a plain I.
TEST(StyleExpressions, TextsAndColors)
{
    // Alpha goes through a byte: 0.5 becomes 128, and 128 / 255 is the 0.50196 in the results. rgb
    // accepts a fourth argument as alpha, just as rgba does.
    checkTable({
        {R"(["concat", "a", 1, true, null])", "text:a1true"},
        {R"(["concat", ["get", "n"], "-", 2.5])", "text:7-2.5", R"({"n": 7})"},
        {R"(["concat"])", "text:"},
        {R"(["format", "a", {"font-scale": 1.2}, ["get", "n"], {}])", "text:ab", R"({"n": "b"})"},
        {R"(["upcase", "istanbul"])", "text:ISTANBUL"},
        {R"(["downcase", "ISPARTA"])", "text:isparta"},
        {R"(["image", "marker-15"])", "text:marker-15"},
        {R"(["rgb", 255, 0, 0])", "color:rgba(255,0,0,1.0)"},
        {R"(["rgba", 0, 0, 255, 0.5])", "color:rgba(0,0,255,0.5019607843137255)"},
        {R"(["rgb", 0, 0, 255, 0.5])", "color:rgba(0,0,255,0.5019607843137255)"},
        {R"(["rgb", ["get", "r"], 0, 0])", "color:rgba(200,0,0,1.0)", R"({"r": 200})"},
        {R"(["rgb", ["get", "r"], 0, 0])", "null", R"({"r": "x"})"},
        {R"(["rgb", 1, 2])", "null"},
        {R"(["to-rgba", "#ff800080"])", "array:[255.0, 128.0, 0.0, 0.5019607843137255]"},
        {R"(["to-rgba", "nope"])", "null"},
    });

    // An all-literal "concat" is joined once, when compiled.
    Compiled folded(R"(["concat", "a", 1, true, null])");
    // Guards the dereference below; a null pointer would mean that the value is not known at
    // compile time.
    ASSERT_NE(folded.expr.constantValue(), nullptr);
    EXPECT_EQ(folded.expr.constantValue()->text(), QStringLiteral("a1true"));
    Compiled literalRgb(R"(["rgb", 1, 2, 3])");
    EXPECT_NE(literalRgb.expr.constantValue(), nullptr);
    Compiled computed(R"(["concat", ["get", "a"]])");
    EXPECT_EQ(computed.expr.constantValue(), nullptr);
}

// Results without a finite value, such as 1 / 0, 10 ^ 400 or ln 0, become null, as does a sum with
// a text that is no number. Numeric texts are converted, so 1 + "2" is 3. Without operands + gives
// 0 and * gives 1, their neutral values, but min has none and gives null.
TEST(StyleExpressions, Arithmetic)
{
    // The remainder is non-negative for either sign of the divisor: -5 = -2 * 3 + 1 and 5 = -1 *
    // -3 + 2. round moves halves away from zero. The log10 row expects the double that ln(1000) /
    // ln(10) yields, so a direct base-10 logarithm would change the result.
    checkTable({
        {R"(["-", 5])", "double:-5"},
        {R"(["-", 5, 2, 1])", "double:3"},
        {R"(["-", "x"])", "null"},
        {R"(["/", 1, 0])", "null"},
        {R"(["/", 1, 4])", "double:0.25"},
        {R"(["%", -5, 3])", "double:1"},
        {R"(["%", 5, -3])", "double:2"},
        {R"(["%", 5, 0])", "null"},
        {R"(["^", 2, 10])", "double:1024"},
        {R"(["^", 10, 400])", "null"},
        {R"(["round", -1.5])", "double:-2"},
        {R"(["round", 2.5])", "double:3"},
        {R"(["sqrt", -1])", "null"},
        {R"(["ln", 0])", "null"},
        {R"(["log2", 8])", "double:3"},
        {R"(["log10", 1000])", "double:2.9999999999999996"},
        {R"(["abs", -3])", "double:3"},
        {R"(["ceil", 1.2])", "double:2"},
        {R"(["floor", -1.2])", "double:-2"},
        {R"(["sin", 0])", "double:0"},
        {R"(["acos", 2])", "null"},
        {R"(["+"])", "double:0"},
        {R"(["*"])", "double:1"},
        {R"(["min"])", "null"},
        {R"(["+", 1, "2"])", "double:3"},
        {R"(["+", 1, "x"])", "null"},
        {R"(["*", 2, 3, 4])", "double:24"},
        {R"(["min", 3, 1, 2])", "double:1"},
        {R"(["max", 3, "7", 2])", "double:7"},
        {R"(["max", 3, null])", "null"},
        {R"(["e"])", "double:2.718281828459045"},
        {R"(["pi"])", "double:3.141592653589793"},
        {R"(["ln2"])", "double:0.6931471805599453"},
        {R"(["+", ["get", "a"], 1])", "double:3", R"({"a": 2})"},
    });
}

// An array that starts with a number is data, since an operator call has a text in first place.
// Operators such as heatmap-density and feature-state yield a fixed 0 or null here.
TEST(StyleExpressions, ConstantsAndFixedOperators)
{
    checkTable({
        {"3", "double:3"},
        {"true", "bool:true"},
        {R"("red")", "text:red"},
        {"null", "null"},
        {R"([1, 2, 3])", "array:[1, 2, 3]"},
        {R"(["feature-state", "hover"])", "null"},
        {R"(["collator", {}])", "null"},
        {R"(["heatmap-density"])", "double:0"},
        {R"(["line-progress"])", "double:0"},
        {R"(["accumulated"])", "double:0"},
        {R"(["is-supported-script", "x"])", "bool:true"},
        {R"(["resolved-locale", ["collator", {}]])", "text:en"},
    });
}

// A fault does not stop parsing: the sum with two bad operands reports both, left to right, and as
// a whole evaluates to null. Operator names are case-sensitive, so "Get" is unknown.
TEST(StyleExpressions, FaultsGiveNullAndWarnings)
{
    struct Case {
        const char* expression;
        QStringList warnings;
    } cases[] = {
        {R"([])", {"empty expression"}},
        {R"(["within", {}])", {"within is not supported"}},
        {R"(["frobnicate", 1])", {"unsupported operator \"frobnicate\""}},
        {R"(["Get", "a"])", {"unsupported operator \"Get\""}},
        {R"(["+", 1, ["nope"], ["within"]])", {"unsupported operator \"nope\"", "within is not supported"}},
        {R"(["interpolate", ["linear"], ["zoom"], 0])", {"interpolate needs stops"}},
        {R"(["step", ["zoom"]])", {"step needs input and base output"}},
        {R"({"type": "exponential"})", {"unsupported legacy function {type: exponential}"}},
    };
    for (const auto& c : cases) {
        Compiled compiled(c.expression);
        EXPECT_EQ(compiled.parser.warnings(), c.warnings) << c.expression;
        EXPECT_EQ(style_testing::describe(compiled.expr(EvalContext(5))), "null") << c.expression;
    }
}

// These throw instead of warning. A property that is no text stops the compile, and so does a type
// that is no text once stops are present.
TEST(StyleExpressions, LegacyFunctionObjectsThatStopTheLayer)
{
    for (const char* text : {
             R"({"property": 5, "stops": [[0, 1]]})",
             R"({"property": null, "type": "identity"})",
             R"({"type": 3, "stops": [[0, 1]]})",
         }) {
        ExpressionParser parser;
        EXPECT_THROW((void)parser.parse(style_testing::json(text)), StyleCompileError) << text;
    }
    // Without stops a "type" that is no text is simply not "identity".
    Compiled compiled(R"({"type": 3})");
    EXPECT_EQ(compiled.parser.warnings().size(), 1);
}
