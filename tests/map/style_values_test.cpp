// The value model: conversions, text forms, equality, lookup keys and ordering.

#include "style_test_support.h"

#include "map_tiles/style/eval_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace maps;
using style_testing::describe;

namespace {

// Builds a new array at each call. The equality test depends on this: two calls with the same
// items give lists that are not loosely equal.
Value list(std::initializer_list<Value> items)
{
    return Value::array(ValueArray(items));
}

// NaN differs from itself, so a test that expects it must use std::isnan or compare text; a plain
// EXPECT_EQ on the number would fail.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(StyleValues, TruthOfEveryKind)
{
    // The false rows are null, false, zero of either sign, NaN and the empty text. Containers and
    // colours are true even when empty or fully transparent, and the text "0" is true although the
    // number 0 is not.
    struct Case {
        Value value;
        bool truth;
    } cases[] = {
        {Value(), false},
        {Value(true), true},
        {Value(false), false},
        {Value(qint64(0)), false},
        {Value(0.0), false},
        {Value(-0.0), false},
        {Value(kNaN), false},
        {Value(0.1), true},
        {Value(qint64(-3)), true},
        {Value(QString()), false},
        {Value("0"), true},
        {list({}), true},
        {Value(MapRef(std::make_shared<ValueMap>())), true},
        {Value(Color::transparent()), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toBoolean(c.value), c.truth) << describe(c.value);
}

TEST(StyleValues, NumbersFromEveryKind)
{
    // An infinity held as a number is refused, but the texts "Infinity" and "1e400" do convert to
    // one, the latter by overflow. Text may have blanks around it, a sign, or a point at either
    // end; hexadecimal, "inf" and a decimal comma are refused.
    struct Case {
        Value value;
        std::optional<double> number;
    } cases[] = {
        {Value(qint64(7)), 7.0},
        {Value(2.5), 2.5},
        {Value(kInf), std::nullopt},
        {Value(kNaN), std::nullopt},
        {Value(" 2.5 "), 2.5},
        {Value("-1e3"), -1000.0},
        {Value(".5"), 0.5},
        {Value("5."), 5.0},
        {Value("+4"), 4.0},
        {Value("1e400"), kInf},
        {Value("abc"), std::nullopt},
        {Value(""), std::nullopt},
        {Value("0x10"), std::nullopt},
        {Value("inf"), std::nullopt},
        {Value("1,5"), std::nullopt},
        {Value("Infinity"), kInf},
        {Value("-Infinity"), -kInf},
        {Value(true), 1.0},
        {Value(false), 0.0},
        {Value(), std::nullopt},
        {list({Value(1.0)}), std::nullopt},
        {Value(Color::black()), std::nullopt},
    };
    // Optionals are compared whole, so a value without a number must give nullopt; a 0 in its
    // place would fail.
    for (const auto& c : cases)
        EXPECT_EQ(toNumber(c.value), c.number) << describe(c.value);
    // Kept out of the table because two optionals holding NaN compare unequal. The ASSERT guards
    // the dereference on the line after it.
    const auto nan = toNumber(Value("NaN"));
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(StyleValues, NumberTextFollowsEcmaScript)
{
    // The digits are the fewest that read back as the same double, hence the long text for 0.1 +
    // 0.2. The rows stand on both sides of the switches to an exponent: 1e-6 is written out and
    // 1e-7 is not, 1e20 is written out and 1e21 is not. The smallest and largest doubles mark the
    // ends of the range.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {1e-6, "0.000001"},
        {123.456, "123.456"},
        {1.5e300, "1.5e+300"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {-2.25, "-2.25"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
        {0.0, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberText(c.value).toStdString(), c.text) << c.text;
}

TEST(StyleValues, TextForms)
{
    // Holds an integer, a double and a null, because a container writes these differently from a
    // value on its own.
    auto object = std::make_shared<ValueMap>();
    object->insert(QStringLiteral("a"), Value(qint64(1)));
    object->insert(QStringLiteral("b"), Value(2.0));
    object->insert(QStringLiteral("c"), Value());
    // Whole doubles lose their fraction alone but keep it inside a container: 3.0 is "3", yet 2.0
    // in a list is "2.0". Null is empty text alone and "null" inside. 1e21 is written with its
    // digits in full here, while numberText gives "1e+21". A channel of 0.5 is 127.5 of 255 and
    // shows as 128.
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value(), ""},
        {Value("abc"), "abc"},
        {Value(true), "true"},
        {Value(3.0), "3"},
        {Value(-0.0), "0"},
        {Value(1e21), "1000000000000000000000"},
        {Value(qint64(-42)), "-42"},
        {Value(0.1), "0.1"},
        {Value(1e-7), "1e-7"},
        {Value(kNaN), "NaN"},
        {Value(-kInf), "-Infinity"},
        {Value(Color::fromBytes(255, 255, 0, 0)), "rgba(255,0,0,1.0)"},
        {Value(Color {0.5, 0.5, 0.5, 0.5}), "rgba(128,128,128,0.5)"},
        {list({Value(qint64(1)), Value(2.0), Value(2.5), Value("x"), Value(), Value(true)}), "[1, 2.0, 2.5, x, null, true]"},
        {list({list({Value(1.0)}), Value(Color::black())}), "[[1.0], rgba(0,0,0,1.0)]"},
        {Value(MapRef(object)), "{a: 1, b: 2.0, c: null}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toStringValue(c.value).toStdString(), c.text) << c.text;
}

TEST(StyleValues, ColorsFromValues)
{
    // Three items are red, green and blue, and a fourth is alpha from 0 to 1. Out-of-range items
    // are clamped: 300 becomes 255, -5 becomes 0 and an alpha of 2 becomes 1. A null alpha counts
    // as opaque. Items are converted to numbers first, so " 10" is 10 and true is 1, while 2.5
    // counts as 3. Two items, or an item that is no number such as "red", give no colour.
    struct Case {
        Value value;
        std::optional<Color> color;
    } cases[] = {
        {list({Value(255.0), Value(0.0), Value(0.0)}), Color::fromBytes(255, 255, 0, 0)},
        {list({Value(300.0), Value(-5.0), Value(0.0), Value(2.0)}), Color::fromBytes(255, 255, 0, 0)},
        {list({Value(0.0), Value(0.0), Value(255.0), Value(0.5)}), Color::fromBytes(128, 0, 0, 255)},
        {list({Value(0.0), Value(0.0), Value(255.0), Value()}), Color::fromBytes(255, 0, 0, 255)},
        {list({Value(" 10"), Value(true), Value(2.5)}), Color::fromBytes(255, 10, 1, 3)},
        {list({Value(1.0), Value(2.0)}), std::nullopt},
        {list({Value("red"), Value(0.0), Value(0.0)}), std::nullopt},
        {Value("#00ff00"), Color::fromBytes(255, 0, 255, 0)},
        {Value("no colour"), std::nullopt},
        {Value(Color::black()), Color::black()},
        {Value(1.0), std::nullopt},
        {Value(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toColor(c.value), c.color) << describe(c.value);
}

TEST(StyleValues, LooseEqualityAndMatchKeys)
{
    // One list used on both sides of a row: lists are equal by identity, not by content.
    const Value shared = list({Value(1.0)});
    // The last pair differs by one just above 2 to the power 53. As doubles both would be
    // 9007199254740992 and look equal, so integers have to be compared as integers. Text never
    // equals a number here, even with the same digits.
    struct Case {
        Value a;
        Value b;
        bool equal;
    } cases[] = {
        {Value(qint64(1)), Value(1.0), true},
        {Value("1"), Value(qint64(1)), false},
        {Value(kNaN), Value(kNaN), false},
        {Value(), Value(), true},
        {Value(), Value(false), false},
        {Value("a"), Value("a"), true},
        {list({Value(1.0)}), list({Value(1.0)}), false},
        {shared, shared, true},
        {Value(Color::black()), Value(Color::black()), true},
        {Value(qint64(9007199254740993)), Value(qint64(9007199254740992)), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looseEquals(c.a, c.b), c.equal) << describe(c.a) << " vs " << describe(c.b);

    // A whole double becomes an integer key, so 3 and 3.0 meet in one lookup, and -0.0 joins 0.
    // 1e300 is whole too but does not fit 64 bits, so it stays a double. The text "3" keeps a key
    // of its own.
    EXPECT_EQ(describe(matchKey(Value(3.0))), "int:3");
    EXPECT_EQ(describe(matchKey(Value(-0.0))), "int:0");
    EXPECT_EQ(describe(matchKey(Value(3.5))), "double:3.5");
    EXPECT_EQ(describe(matchKey(Value("3"))), "text:3");
    EXPECT_EQ(describe(matchKey(Value(1e300))), "double:1e+300");
}

TEST(StyleValues, Ordering)
{
    // Two texts compare by character code, so "B" comes before "a" and "10" before "9". When one
    // side is a number the other is converted, so 2 is less than "10". If that conversion gives
    // nothing, as for "x" or null, both directions are false. The text "NaN" does convert, and
    // ranks above 1e308.
    struct Case {
        const char* op;
        Value a;
        Value b;
        bool holds;
    } cases[] = {
        {"<", Value("a"), Value("b"), true},  {"<", Value("B"), Value("a"), true},        {"<", Value("10"), Value("9"), true},
        {"<", Value(2.0), Value("10"), true}, {">=", Value(qint64(2)), Value(2.0), true}, {"<=", Value(2.0), Value(1.0), false},
        {">", Value(true), Value(0.0), true}, {"<", Value("x"), Value(5.0), false},       {">", Value("x"), Value(5.0), false},
        {"<", Value(), Value(5.0), false},    {">=", Value(5.0), Value(), false},         {">", Value("NaN"), Value(1e308), true},
    };
    // The operator is looked up from its text and dereferenced at once, so a new row must use one
    // that compareOpOf knows.
    for (const auto& c : cases)
        EXPECT_EQ(compareValues(*compareOpOf(c.op), c.a, c.b), c.holds) << c.op << " " << describe(c.a) << " " << describe(c.b);
}

TEST(StyleValues, WithVarsLetsInnerNamesWinAndLeavesTheOuterContextAlone)
{
    // A named local, because the context refers to this map and the last check compares its
    // address.
    const ValueMap props = style_testing::properties(R"({"a": 1})");
    const EvalContext outer(3, props, QStringLiteral("Polygon"), Value(qint64(9)));
    EXPECT_EQ(outer.vars(), nullptr);

    ValueMap first;
    first.insert(QStringLiteral("x"), Value(1.0));
    first.insert(QStringLiteral("y"), Value(2.0));
    const EvalContext middle = outer.withVars(first);
    ValueMap second;
    // Sets "x" again but not "y", so "y" can reach the inner context only from the middle one.
    second.insert(QStringLiteral("x"), Value(10.0));
    const EvalContext inner = middle.withVars(second);

    EXPECT_EQ(describe(*inner.vars()->find(QStringLiteral("x"))), "double:10");
    EXPECT_EQ(describe(*inner.vars()->find(QStringLiteral("y"))), "double:2");
    // withVars returns a new context: the middle one still sees its own "x", and the outer one
    // still has no variables at all, which is a null pointer and not an empty map.
    EXPECT_EQ(describe(*middle.vars()->find(QStringLiteral("x"))), "double:1");
    EXPECT_EQ(outer.vars(), nullptr);
    // Whatever is not a variable passes through both steps unchanged, the properties as the same
    // object and not as a copy.
    EXPECT_EQ(inner.zoom(), 3);
    EXPECT_EQ(inner.geometryType(), QStringLiteral("Polygon"));
    EXPECT_EQ(describe(inner.id()), "int:9");
    EXPECT_EQ(&inner.properties(), &props);
}

// Feature properties come from outside and may hold thousands of keys: the map keeps first-seen
// order and lets a repeated key take the later value, below and above the size where it starts
// hashing, in copies too.
TEST(StyleValues, PropertyMapsKeepOrderAndTheLaterValueAtAnySize)
{
    // The two middle sizes are the last one below the hashing threshold and the first one at it,
    // where an error in the switch would show.
    for (const std::size_t count : {std::size_t(3), ValueMap::kIndexedFrom - 1, ValueMap::kIndexedFrom, std::size_t(2000)}) {
        ValueMap map;
        for (std::size_t i = 0; i < count; ++i)
            map.insert(QStringLiteral("k%1").arg(i), Value(double(i)));
        // Every key again with a new value: no key is added, each keeps its place.
        for (std::size_t i = 0; i < count; i += 2)
            map.insert(QStringLiteral("k%1").arg(i), Value(QStringLiteral("again")));
        // Copied after the overwriting, and the lookups below go through the copy, so whatever
        // index the map keeps must still lead to the right entries there.
        const ValueMap copy = map;
        // Fails if a repeated key was added as a second entry, and stops the round before entries
        // are read by position.
        ASSERT_EQ(copy.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            EXPECT_EQ(copy.entries()[i].first, key) << count;
            const Value* found = copy.find(key);
            ASSERT_NE(found, nullptr) << count << " " << key.toStdString();
            // Even positions were overwritten and odd ones were not: "k4" holds "again" while "k5"
            // still holds 5.0.
            EXPECT_TRUE(found->strictlyEquals(i % 2 == 0 ? Value(QStringLiteral("again")) : Value(double(i)))) << key.toStdString();
        }
        EXPECT_EQ(copy.find(QStringLiteral("yok")), nullptr);
        EXPECT_TRUE(copy == map);
    }
}
