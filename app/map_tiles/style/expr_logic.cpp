// Logic, comparison and choice: !, ==, !=, <, <=, >, >=, all, any, case, match, coalesce.

#include "base/json.h"
#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expr_operators.h"

#include <optional>

namespace maps::expr_ops {

namespace {

// Compiles logic, comparison and choice expressions into trees of ExprNode objects and evaluates
// them against a context. The compile functions, reached through the operator table, turn the
// elements of the JSON array into child expressions and pick the node that holds them. A
// comparison of a plain property with a constant gets a node that keeps the key and the constant
// instead of child expressions. Nodes with a true or false result do their work in evalBoolean,
// and eval only wraps it. Case and Match select one child and pass on whichever typed evaluation
// was asked for.
class Not final : public ExprNode {
public:
    explicit Not(Expr value)
        : m_value(std::move(value))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override { return !m_value.evalBoolean(context); }

private:
    Expr m_value;
};

class Equals final : public ExprNode {
public:
    Equals(Expr a, Expr b, bool negate)
        : m_a(std::move(a))
        , m_b(std::move(b))
        , m_negate(negate)
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    // Comparing with m_negate flips the answer only for "!=": equal operands give true != false,
    // so true, for "==", and true != true, so false, for "!=".
    bool evalBoolean(const EvalContext& context) const override { return looseEquals(m_a(context), m_b(context)) != m_negate; }

private:
    Expr m_a;
    Expr m_b;
    bool m_negate;
};

// The most common filter shape, a property against a constant: compared in place, without
// copying the property's value.
class PropertyEquals final : public ExprNode {
public:
    PropertyEquals(QString key, Value constant, bool negate)
        : m_key(std::move(key))
        , m_constant(std::move(constant))
        , m_negate(negate)
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override
    {
        // A missing property does not end the test early. It enters looseEquals as null, and
        // m_negate then applies to that answer as to any other.
        const Value* found = context.properties().find(m_key);
        // A named constant rather than a temporary: both arms of the conditional below are then
        // const lvalues, so it yields a reference. With Value() in its place the property would be
        // copied.
        static const Value null;
        return looseEquals(found ? *found : null, m_constant) != m_negate;
    }

private:
    QString m_key;
    Value m_constant;
    bool m_negate;
};

class Compare final : public ExprNode {
public:
    Compare(CompareOp op, Expr a, Expr b)
        : m_op(op)
        , m_a(std::move(a))
        , m_b(std::move(b))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override { return compareValues(m_op, m_a(context), m_b(context)); }

private:
    CompareOp m_op;
    Expr m_a;
    Expr m_b;
};

// A property against a constant ("rank" <= 20, "level" >= 2), the ordering filters of real
// styles: compared in place, without copying either value.
class PropertyCompare final : public ExprNode {
public:
    PropertyCompare(CompareOp op, QString key, Value constant, bool propertyFirst)
        : m_op(op)
        , m_key(std::move(key))
        , m_constant(std::move(constant))
        , m_propertyFirst(propertyFirst)
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override
    {
        static const Value null;
        const Value* found = context.properties().find(m_key);
        const Value& property = found ? *found : null;
        // The written order has to survive, because ordering is not symmetric: ["<", 5, ["get",
        // "rank"]] asks whether 5 < rank, and swapping the sides without changing m_op would ask
        // whether rank < 5.
        return m_propertyFirst ? compareValues(m_op, property, m_constant) : compareValues(m_op, m_constant, property);
    }

private:
    CompareOp m_op;
    QString m_key;
    Value m_constant;
    bool m_propertyFirst;
};

class All final : public ExprNode {
public:
    explicit All(std::vector<Expr> values)
        : m_values(std::move(values))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    // Stops at the first operand that is false, so later ones are not evaluated. With no operands
    // the loop does not run and the result is true.
    bool evalBoolean(const EvalContext& context) const override
    {
        for (const Expr& value : m_values) {
            if (!value.evalBoolean(context))
                return false;
        }
        return true;
    }

private:
    std::vector<Expr> m_values;
};

class Any final : public ExprNode {
public:
    explicit Any(std::vector<Expr> values)
        : m_values(std::move(values))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    // The mirror of All: stops at the first true operand, and gives false when there are no
    // operands.
    bool evalBoolean(const EvalContext& context) const override
    {
        for (const Expr& value : m_values) {
            if (value.evalBoolean(context))
                return true;
        }
        return false;
    }

private:
    std::vector<Expr> m_values;
};

class Case final : public ExprNode {
public:
    Case(std::vector<std::pair<Expr, Expr>> branches, Expr fallback)
        : m_branches(std::move(branches))
        , m_fallback(std::move(fallback))
    {
    }
    Value eval(const EvalContext& context) const override { return choose(context)(context); }
    // Passing the typed call on lets the chosen output use its own number or colour evaluation,
    // instead of building a Value here and converting it afterwards.
    std::optional<double> evalNumber(const EvalContext& context) const override { return choose(context).evalNumber(context); }
    std::optional<Color> evalColor(const EvalContext& context) const override { return choose(context).evalColor(context); }
    bool evalBoolean(const EvalContext& context) const override { return choose(context).evalBoolean(context); }

private:
    // Conditions are tested in written order and the first true one wins, so a later branch may
    // rely on earlier conditions being false. Outputs that are not chosen are not evaluated. The
    // returned reference points into this node and lives as long as it does.
    const Expr& choose(const EvalContext& context) const
    {
        for (const auto& [condition, output] : m_branches) {
            if (condition.evalBoolean(context))
                return output;
        }
        return m_fallback;
    }

    std::vector<std::pair<Expr, Expr>> m_branches;
    Expr m_fallback;
};

class Match final : public ExprNode {
public:
    // Each label's slot in `outputs`.
    Match(Expr input, std::optional<QString> inputProperty, KeyIndex labels, std::vector<Expr> outputs, Expr fallback)
        : m_input(std::move(input))
        , m_inputProperty(std::move(inputProperty))
        , m_labels(std::move(labels))
        , m_outputs(std::move(outputs))
        , m_fallback(std::move(fallback))
    {
    }
    Value eval(const EvalContext& context) const override { return choose(context)(context); }
    std::optional<double> evalNumber(const EvalContext& context) const override { return choose(context).evalNumber(context); }
    std::optional<Color> evalColor(const EvalContext& context) const override { return choose(context).evalColor(context); }
    bool evalBoolean(const EvalContext& context) const override { return choose(context).evalBoolean(context); }

private:
    // Finds the output by one lookup of the input among the labels, whatever the number of pairs.
    // A negative slot means no label matched and selects the fallback.
    const Expr& choose(const EvalContext& context) const
    {
        int slot = -1;
        if (m_inputProperty) {
            // Matching on a property: look it up in place; only numbers need normalising.
            static const Value null;
            const Value* found = context.properties().find(*m_inputProperty);
            const Value& input = found ? *found : null;
            // Labels were stored through matchKey, so a number has to pass through it as well to
            // meet its label. Other values are looked up directly, which holds only while matchKey
            // leaves them as they are.
            slot = input.isNumber() ? m_labels.find(matchKey(input)) : m_labels.find(input);
        } else {
            slot = m_labels.find(matchKey(m_input(context)));
        }
        // The index needs no range check: compileMatch stores a slot only after pushing the output
        // it refers to, and m_outputs does not change afterwards.
        return slot < 0 ? m_fallback : m_outputs[static_cast<std::size_t>(slot)];
    }

    Expr m_input;
    // Set only when the input is a plain "get" with a literal key. choose then reads the property
    // itself and does not evaluate m_input.
    std::optional<QString> m_inputProperty;
    KeyIndex m_labels;
    std::vector<Expr> m_outputs;
    Expr m_fallback;
};

class Coalesce final : public ExprNode {
public:
    explicit Coalesce(std::vector<Expr> values)
        : m_values(std::move(values))
    {
    }
    // Operands are evaluated in order up to the first that is not null; the rest are skipped. Only
    // null is passed over, so a result of false or 0 ends the search. If nothing is found, or
    // there are no operands, the result is null.
    Value eval(const EvalContext& context) const override
    {
        for (const Expr& value : m_values) {
            Value result = value(context);
            if (!result.isNull())
                return result;
        }
        return Value();
    }

private:
    std::vector<Expr> m_values;
};

Expr compileNot(ExpressionParser& parser, const Json& array)
{
    return makeExpr<Not>(parser.argument(array, 1));
}

// ["get", key] with a literal key: the commonest input of comparisons and matches.
bool isPlainGet(const Json& json)
{
    return json.is_array() && json.size() == 2 && json[0] == "get" && json[1].is_string();
}

Expr compileEquality(ExpressionParser& parser, const Json& array, bool negate)
{
    // Both operands are compiled before the shape is examined, since constantValue can only be
    // asked of a compiled expression. For ["==", ["get", "class"], "motorway"] the compiled "get"
    // is then dropped and only its key is kept.
    Expr a = parser.argument(array, 1);
    Expr b = parser.argument(array, 2);
    // A property against a constant: the shape of nearly every filter in real styles.
    if (array.size() >= 3) {
        if (isPlainGet(array[1]) && b.constantValue())
            return makeExpr<PropertyEquals>(jsonText(array[1][1]), *b.constantValue(), negate);
        // The constant was written first here. The node still hands the property to looseEquals
        // first, which relies on equality giving the same answer either way round; compileCompare
        // has to record the order instead.
        if (isPlainGet(array[2]) && a.constantValue())
            return makeExpr<PropertyEquals>(jsonText(array[2][1]), *a.constantValue(), negate);
    }
    return makeExpr<Equals>(std::move(a), std::move(b), negate);
}

Expr compileEquals(ExpressionParser& parser, const Json& array)
{
    return compileEquality(parser, array, false);
}

Expr compileNotEquals(ExpressionParser& parser, const Json& array)
{
    return compileEquality(parser, array, true);
}

Expr compileCompare(ExpressionParser& parser, const Json& array)
{
    // The result is dereferenced below without a test, so this compiler may only be registered
    // under names that compareOpOf recognises.
    const auto op = compareOpOf(array[0].get_ref<const std::string&>());
    // A third (collator) argument is compiled for its warnings and otherwise ignored.
    Expr a = parser.argument(array, 1);
    Expr b = parser.argument(array, 2);
    if (array.size() > 3)
        (void)parser.argument(array, 3);
    if (array.size() >= 3) {
        // The last argument records which side the property was written on: true here, false in
        // the mirrored case below. Two properties, or any computed operand, fall through to the
        // general Compare.
        if (isPlainGet(array[1]) && b.constantValue())
            return makeExpr<PropertyCompare>(*op, jsonText(array[1][1]), *b.constantValue(), true);
        if (isPlainGet(array[2]) && a.constantValue())
            return makeExpr<PropertyCompare>(*op, jsonText(array[2][1]), *a.constantValue(), false);
    }
    return makeExpr<Compare>(*op, std::move(a), std::move(b));
}

Expr compileAll(ExpressionParser& parser, const Json& array)
{
    return makeExpr<All>(argumentsFrom(parser, array, 1));
}

Expr compileAny(ExpressionParser& parser, const Json& array)
{
    return makeExpr<Any>(argumentsFrom(parser, array, 1));
}

Expr compileCase(ExpressionParser& parser, const Json& array)
{
    std::vector<std::pair<Expr, Expr>> branches;
    std::size_t i = 1;
    // Takes pairs while a condition still has an output after it. For ["case", c1, o1, c2, o2, f]
    // the size is 6, i runs through 1 and 3 and stops at 5, which is the fallback's index.
    for (; i + 1 < array.size(); i += 2)
        branches.emplace_back(parser.parse(array[i]), parser.parse(array[i + 1]));
    Expr fallback = parser.argument(array, i);
    return makeExpr<Case>(std::move(branches), std::move(fallback));
}

Expr compileMatch(ExpressionParser& parser, const Json& array)
{
    if (array.size() < 4)
        return parser.unsupported(QStringLiteral("match needs input and fallback"));
    Expr input = parser.parse(array[1]);
    const std::size_t fallbackIndex = array.size() - 1;
    KeyIndex labels;
    std::vector<Expr> outputs;
    // The bound keeps the fallback out of the pairs. For ["match", input, "a", 1, "b", 2, 0]
    // fallbackIndex is 6: i = 2 fills slot 0, i = 4 fills slot 1, and i = 6 ends the loop.
    for (std::size_t i = 2; i + 1 < fallbackIndex; i += 2) {
        outputs.push_back(parser.parse(array[i + 1]));
        // Taken after the push, so it is the index of the output just added.
        const int slot = static_cast<int>(outputs.size() - 1);
        const Json& label = array[i];
        const auto put = [&labels, slot](const Json& one) {
            // A later pair with the same label replaces an earlier one.
            labels.insertOrAssign(matchKey(valueFromJson(one)), slot);
        };
        // An array lists alternatives that share one output: ["a", "b"] puts both labels on the
        // same slot. Labels are taken as literal data and not compiled, so an array here is not
        // read as an operator expression. An empty array adds no label, though its output still
        // occupies a slot.
        if (label.is_array()) {
            for (const auto& one : label)
                put(one);
        } else {
            put(label);
        }
    }
    Expr fallback = parser.parse(array[fallbackIndex]);
    std::optional<QString> inputProperty;
    if (isPlainGet(array[1]))
        inputProperty = jsonText(array[1][1]);
    return makeExpr<Match>(std::move(input), std::move(inputProperty), std::move(labels), std::move(outputs), std::move(fallback));
}

Expr compileCoalesce(ExpressionParser& parser, const Json& array)
{
    return makeExpr<Coalesce>(argumentsFrom(parser, array, 1));
}

} // namespace

// emplace leaves an existing entry alone, so a name already added by another operator family would
// keep that family's compiler.
void addLogicOperators(OperatorTable& table)
{
    table.emplace("!", compileNot);
    table.emplace("==", compileEquals);
    table.emplace("!=", compileNotEquals);
    // One compiler serves all four names, because it reads the operator back from the first
    // element of the array.
    for (const char* name : {"<", "<=", ">", ">="})
        table.emplace(name, compileCompare);
    table.emplace("all", compileAll);
    table.emplace("any", compileAny);
    table.emplace("case", compileCase);
    table.emplace("match", compileMatch);
    table.emplace("coalesce", compileCoalesce);
}

} // namespace maps::expr_ops
