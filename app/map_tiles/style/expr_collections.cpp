// Arrays and texts: in, index-of, at, slice, length.

#include "base/json.h"
#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expr_operators.h"

#include <cmath>
#include <optional>

namespace maps::expr_ops {

namespace {

// A number truncated toward zero, kept inside a range where index arithmetic cannot overflow.
std::optional<qint64> position(const Value& value)
{
    const auto number = toNumber(value);
    if (!number)
        return std::nullopt;
    // Truncation makes 2.9 into 2 and -0.5 into 0.
    const double truncated = std::trunc(*number);
    constexpr double kLimit = 1e15;
    // Clamping comes before the cast because casting a double outside the range of qint64 is
    // undefined. An index of 1e20 becomes 1e15, which is still past the end of any real array or
    // text.
    return static_cast<qint64>(std::clamp(truncated, -kLimit, kLimit));
}

// Membership in a list known when the style is compiled: one lookup per evaluation instead of a
// scan. Members sit in slot 0, so a find result of 0 or more means present.
class InSet final : public ExprNode {
public:
    using Set = KeyIndex; // every member in slot 0
    InSet(Expr needle, std::optional<QString> needleProperty, Set set)
        : m_needle(std::move(needle))
        , m_needleProperty(std::move(needleProperty))
        , m_set(std::move(set))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override
    {
        if (m_needleProperty) {
            // A property as the needle: looked up in place, only numbers normalised.
            static const Value null;
            const Value* found = context.properties().find(*m_needleProperty);
            // A missing property is looked up as null, which is also what evaluating the "get"
            // would give, so both paths answer alike.
            const Value& needle = found ? *found : null;
            // The members were stored through matchKey, so a number has to take the same form
            // before the lookup or it could miss an equal member.
            return (needle.isNumber() ? m_set.find(matchKey(needle)) : m_set.find(needle)) >= 0;
        }
        return m_set.find(matchKey(m_needle(context))) >= 0;
    }

private:
    Expr m_needle;
    std::optional<QString> m_needleProperty;
    Set m_set;
};

// The general form, for a haystack known only at evaluation. It scans arrays with looseEquals; a
// haystack that is neither array nor text contains nothing.
class In final : public ExprNode {
public:
    In(Expr needle, Expr haystack)
        : m_needle(std::move(needle))
        , m_haystack(std::move(haystack))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override
    {
        const Value needle = m_needle(context);
        const Value haystack = m_haystack(context);
        if (haystack.isArray()) {
            for (const Value& item : haystack.arrayItems()) {
                if (looseEquals(item, needle))
                    return true;
            }
            return false;
        }
        // In a text the needle is searched by its text form and may match inside a word: "oa" is
        // in "road".
        if (haystack.isText())
            return haystack.text().contains(toStringValue(needle));
        return false;
    }

private:
    Expr m_needle;
    Expr m_haystack;
};

// Finds the first match and gives its zero-based position. The result is -1 both when nothing
// matches and when the haystack is neither array nor text, so callers cannot tell these cases
// apart.
class IndexOf final : public ExprNode {
public:
    IndexOf(Expr needle, Expr haystack)
        : m_needle(std::move(needle))
        , m_haystack(std::move(haystack))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const Value needle = m_needle(context);
        const Value haystack = m_haystack(context);
        if (haystack.isArray()) {
            const ValueArray& items = haystack.arrayItems();
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (looseEquals(items[i], needle))
                    return Value(static_cast<qint64>(i));
            }
            return Value(qint64(-1));
        }
        // Positions in a text count the UTF-16 units of QString, the same unit that slice and
        // length use, so the three can be combined.
        if (haystack.isText())
            return Value(static_cast<qint64>(haystack.text().indexOf(toStringValue(needle))));
        return Value(qint64(-1));
    }

private:
    Expr m_needle;
    Expr m_haystack;
};

// Reads one array item by zero-based index. A non-number index, a non-array or an index outside
// the array gives null.
class At final : public ExprNode {
public:
    At(Expr index, Expr array)
        : m_index(std::move(index))
        , m_array(std::move(array))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const auto index = position(m_index(context));
        const Value array = m_array(context);
        // The sign is tested here because the later cast to size_t would turn a negative index
        // into a huge one.
        if (!index || !array.isArray() || *index < 0)
            return Value();
        const ValueArray& items = array.arrayItems();
        if (*index >= static_cast<qint64>(items.size()))
            return Value();
        return items[static_cast<std::size_t>(*index)];
    }

private:
    Expr m_index;
    Expr m_array;
};

// Copies the part from start up to but not including end, for texts and arrays alike; other input
// gives null.
class Slice final : public ExprNode {
public:
    Slice(Expr input, Expr start, Expr end, bool hasEnd)
        : m_input(std::move(input))
        , m_start(std::move(start))
        , m_end(std::move(end))
        , m_hasEnd(hasEnd)
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const Value input = m_input(context);
        // A start that is not a number counts as 0. An end that is not a number is treated like an
        // omitted one and means the full length.
        const qint64 start = position(m_start(context)).value_or(0);
        std::optional<qint64> end;
        if (m_hasEnd)
            end = position(m_end(context));
        if (input.isText()) {
            const qint64 length = input.text().size();
            if (start < 0 || start > length)
                return Value(QString());
            // The check above keeps start within the length, which std::clamp needs: its lower
            // bound must not exceed the upper. For "abcdef" and start 2, end 4 gives "cd", end 99
            // is cut to 6 and gives "cdef", and end 1 is raised to 2 and gives an empty text.
            const qint64 stop = std::clamp(end.value_or(length), start, length);
            return Value(input.text().mid(start, stop - start));
        }
        if (input.isArray()) {
            const ValueArray& items = input.arrayItems();
            const qint64 length = static_cast<qint64>(items.size());
            if (start < 0 || start > length)
                return Value::array({});
            const qint64 stop = std::clamp(end.value_or(length), start, length);
            return Value::array(ValueArray(items.begin() + start, items.begin() + stop));
        }
        return Value();
    }

private:
    Expr m_input;
    Expr m_start;
    Expr m_end;
    bool m_hasEnd;
};

// Counts UTF-16 units of a text or items of an array; other kinds give null, not 0.
class Length final : public ExprNode {
public:
    explicit Length(Expr value)
        : m_value(std::move(value))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const Value value = m_value(context);
        if (value.isText())
            return Value(static_cast<qint64>(value.text().size()));
        if (value.isArray())
            return Value(static_cast<qint64>(value.arrayItems().size()));
        return Value();
    }

private:
    Expr m_value;
};

Expr compileIn(ExpressionParser& parser, const Json& array)
{
    // The needle is parsed even if InSet later reads the property directly, because compiling a
    // "get" is what reports its key to the parser.
    Expr needle = parser.argument(array, 1);
    if (array.size() > 2) {
        const Json& haystack = array[2];
        // Only a haystack written as ["literal", [...]] is fixed at compile time and can become a
        // set; other forms fall through to the scan in In.
        if (haystack.is_array() && haystack.size() >= 2 && haystack[0] == "literal" && haystack[1].is_array()) {
            InSet::Set set;
            // Duplicate members fall together on one key, which is harmless because only presence
            // is asked for.
            for (const auto& item : haystack[1])
                set.insertOrAssign(matchKey(valueFromJson(item)), 0);
            std::optional<QString> needleProperty;
            const Json& first = array[1];
            // Exactly two elements, as in ["get", "class"]: with a third, "get" reads from an
            // object and not from the feature, so the shortcut would look in the wrong map.
            if (first.is_array() && first.size() == 2 && first[0] == "get" && first[1].is_string())
                needleProperty = jsonText(first[1]);
            return makeExpr<InSet>(std::move(needle), std::move(needleProperty), std::move(set));
        }
    }
    return makeExpr<In>(std::move(needle), parser.argument(array, 2));
}

Expr compileIndexOf(ExpressionParser& parser, const Json& array)
{
    return makeExpr<IndexOf>(parser.argument(array, 1), parser.argument(array, 2));
}

Expr compileAt(ExpressionParser& parser, const Json& array)
{
    return makeExpr<At>(parser.argument(array, 1), parser.argument(array, 2));
}

Expr compileSlice(ExpressionParser& parser, const Json& array)
{
    // The flag records whether an end was written, so that Slice skips evaluating it when there is
    // none.
    return makeExpr<Slice>(parser.argument(array, 1), parser.argument(array, 2), parser.argument(array, 3), array.size() > 3);
}

Expr compileLength(ExpressionParser& parser, const Json& array)
{
    return makeExpr<Length>(parser.argument(array, 1));
}

} // namespace

void addCollectionOperators(OperatorTable& table)
{
    table.emplace("in", compileIn);
    table.emplace("index-of", compileIndexOf);
    table.emplace("at", compileAt);
    table.emplace("slice", compileSlice);
    table.emplace("length", compileLength);
}

} // namespace maps::expr_ops
